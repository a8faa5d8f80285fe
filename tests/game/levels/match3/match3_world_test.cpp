// The match-3 level in the sample game, through the real world on the memory renderer: the door
// leads to it, its script sets it up and starts a board, drags through the world's messages swap
// pieces until the target is reached, the finish fires once and the scene comes back; a new visit
// starts a new board. The parameters, the start checks, the drawing, the hint star, the reshuffle
// message and the level's profile record with damaged records.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <system_error>

#include "HiddenObjects/src.v3/interface/ObjectsInterfaceMonitor.h"
#include "HiddenObjects/src.v3/levels/ObjectsLevelMatch3.h"
#include "HiddenObjects/src.v3/objects/ObjectsManager.h"
#include "HiddenObjects/src.v3/screen/PopupManager.h"
#include "HiddenObjects/src.v3/objects/ScriptBase.h"
#include "QualtroUtils/Chunk.h"
#include "tests/game/support/GameFixture.h"
#include "tests/game/levels/match3/Match3TestSupport.h"
#include "tests/support/ChunkRoundTrip.h"
#include "tests/support/MemoryRenderer.h"
#include "tests/utils_core/ScratchFolder.h"
#include "tools/sampledata/SampleData.h"
#include "tools/sampledata/SampleData_Match3.h"

namespace {

// Plays the level inside the running sample game: the world is started on a fake clock, led from
// the title to the scene and through the door, and then gets mouse messages as a window would send
// them. The game advances only through Frames, so input is followed by frames, and by Settle where
// the board has to come to rest before it is read. Tests look into the level's board to find a
// legal swap or to set up a rare position. The later ones call the level directly with script
// parameters, commands and saved bytes. Saved profiles are removed before each world starts.
struct Match3World {
    FakeClock clock;
    GameFixture f;

    // The clock moves before the frame runs, so each frame sees exactly one new tick; 30 of them
    // make a second of play. A failed assertion leaves only this function, which is why callers
    // wrap it in ASSERT_NO_FATAL_FAILURE when they must not go on.
    void Frames(int n)
    {
        for (int i = 0; i < n; i++) {
            clock.Advance(100000);   // one tick
            const QSTATUS status = f.world->RunFrame();
            // The log is reported before the assertion because the assertion returns at once.
            if (status != QS_OK)
                for (const std::string& line : f.LogLines())
                    ADD_FAILURE() << line;
            ASSERT_EQ(QS_OK, status);
        }
    }
    CObjectsBase* Current() const { return f.world->m_pObjectsManager->m_pCurrent; }
    // The cast gives null when the object is not a match-3 level, so a wrong object in the sample
    // data shows up as a failed test and not as a wild call.
    CObjectsLevelMatch3* Level() const
    {
        CObjectsManager* objects = f.world->m_pObjectsManager;
        return dynamic_cast<CObjectsLevelMatch3*>(objects->GetObject(objects->FindObjectIndex("match3")));
    }
    // Adding a half before cutting off the fraction rounds screen positions to the nearest pixel:
    // 100.6 becomes 101.
    void Send(uint32_t message, float x, float y)
    {
        SWorldMessage m = {nullptr, message, 0, WorldMessagePair((int32_t)(x + 0.5f), (int32_t)(y + 0.5f))};
        f.world->OnMessage(&m);
    }
    void Click(float x, float y)
    {
        Send(WORLDMSG_MOUSEMOVE, x, y);
        Send(WORLDMSG_LBUTTONDOWN, x, y);
        Send(WORLDMSG_LBUTTONUP, x, y);
        Frames(1);
    }
    // A frame runs after each of the eight moves, so the level handles the drag spread over
    // several ticks and not as one jump. The release is sent at the exact target.
    void Drag(float x, float y, float toX, float toY)
    {
        Send(WORLDMSG_MOUSEMOVE, x, y);
        Send(WORLDMSG_LBUTTONDOWN, x, y);
        for (int i = 1; i <= 8; i++) {
            Send(WORLDMSG_MOUSEMOVE, x + (toX - x) * (float)i / 8, y + (toY - y) * (float)i / 8);
            Frames(1);
        }
        Send(WORLDMSG_LBUTTONUP, toX, toY);
        Frames(1);
    }
    void StartToScene()
    {
        ASSERT_EQ(QS_OK, f.Start());
        // The fixture calls this back while it waits, and each call runs one frame; without it the
        // clock would stand still.
        ASSERT_TRUE(f.PlayFromTitle([&] {
            Frames(1);
            return QS_OK;
        }));
        ASSERT_NE(nullptr, Current());
        ASSERT_STREQ("scene", Current()->m_pszName);
        Frames(40);
    }
    // Waits until the board waits for the player (or the game is over).
    void Settle(CObjectsLevelMatch3* level)
    {
        // A won board may not become ready again, so being over ends the wait as well. The limit
        // of 400 frames keeps a board that never rests from hanging the test; the checks of the
        // caller then fail instead.
        for (int i = 0; i < 400 && !level->Board().IsReady() && !level->Board().State().m_bOver; i++)
            Frames(1);
    }
    // Clicks the scene's door and waits until the level's board has fallen in.
    CObjectsLevelMatch3* Enter()
    {
        CObjectsBase* scene = Current();
        const SElementInfo* e = scene->GetElement((uint32_t)scene->FindElementIndex(kSampleMatch3Door));
        // Elements 12 and 13 of the matrix are the translation, so the click lands on the origin
        // of the door.
        Click(e->m_mWorldView.m[12], e->m_mWorldView.m[13]);
        CObjectsLevelMatch3* level = Level();
        // Waits for both: the level has to be the current object and its board has to exist. After
        // 200 frames the function gives up and returns null, which the tests check first.
        for (int i = 0; i < 200 && !(Current() == level && level->Board().HasCells()); i++)
            Frames(1);
        if (Current() != level || !level->Board().HasCells())
            return nullptr;
        // The script's "reset" starts the board.
        Frames(30);
        Settle(level);
        return level;
    }
    // Drags a piece onto a neighbour.
    void DragSwap(CObjectsLevelMatch3* level, int32_t a, int32_t b)
    {
        float ax, ay, bx, by;
        level->CellCentreOnScreen(a, &ax, &ay);
        level->CellCentreOnScreen(b, &bx, &by);
        Drag(ax, ay, bx, by);
    }
    // The script keeps the number unsigned; the cast brings negative values back.
    int32_t ScriptLong(CObjectsBase* o, const char* name)
    {
        uint32_t value = 0;
        EXPECT_EQ(QS_OK, o->m_pScript->GetLong(name, &value, true));
        return (int32_t)value;
    }
};

// The folder may not exist on a first run, so the error is ignored. It has to happen before the
// world starts, or a game saved by an earlier test could be continued.
void ForgetProfiles()
{
    std::error_code ignored;
    std::filesystem::remove_all(std::filesystem::u8path(ScratchDir() + "appdata"), ignored);
}

// The first legal swap of the board, or false.
bool LegalSwap(const CMatch3Board& b, int32_t* a, int32_t* c)
{
    // Going right from the last column gives the first cell of the next row. That pair needs no
    // check here, since IsLegalSwap refuses it. When nothing is found the two results are left
    // untouched.
    const int32_t columns = b.State().m_nColumns, n = (int32_t)b.CellCount();
    for (int32_t i = 0; i < n; i++)
        for (int32_t j : {i + 1, i + columns})
            if (j < n && b.IsLegalSwap(i, j)) {
                *a = i;
                *c = j;
                return true;
            }
    return false;
}

// An element that is not found counts as not shown.
bool ElementShown(CObjectsBase* o, const char* name)
{
    const SElementInfo* e = o->GetElement((uint32_t)o->FindElementIndex(name));
    return e && (e->m_nFlags & ELEMENT_HIDDEN) == 0;
}

}  // namespace

TEST(Match3World, TheSceneIsPlayedByDragsUntilWonFinishesOnceAndStartsAgainOnTheNextVisit)
{
    ForgetProfiles();
    Match3World w;
    ASSERT_NO_FATAL_FAILURE(w.StartToScene());
    CObjectsLevelMatch3* level = w.Enter();
    ASSERT_NE(nullptr, level);
    // A reference to the live state, not a copy: the checks below see each change the game makes
    // without asking for it again.
    const SMatch3State& s = level->Board().State();
    EXPECT_EQ(kSampleMatch3Side, s.m_nColumns);
    EXPECT_EQ(MATCH3_PLAY_SWITCH, s.m_nGameType);
    EXPECT_EQ(0, s.m_nScore);
    EXPECT_FALSE(Match3HasRun(level->Board()));
    EXPECT_FALSE(ElementShown(level, "lamp_1"));
    // The board's pieces are drawn over the board element, one quad each, from the kinds mesh.
    CMemEngine* engine = static_cast<CMemEngine*>(w.f.world->GetContext()->m_p3DEngine);
    // The renderer collects draw calls until they are cleared, so the list is emptied and exactly
    // one frame is drawn before counting.
    engine->m_draws.clear();
    ASSERT_NO_FATAL_FAILURE(w.Frames(1));
    uint32_t pieces = 0;
    for (const MemDrawCall& d : engine->m_draws)
        pieces += d.object == level->KindsMesh() ? 1 : 0;
    EXPECT_EQ(level->Board().CellCount(), pieces);
    // The developer overlay draws every cell's kind once more, in green, without its texture.
    SharedInfos* shared = w.f.world->GetSharedInfos();
    shared->m_bDeveloperMode = shared->m_bShowLevelLine = shared->m_bShowObjectText = 1;
    engine->m_draws.clear();
    ASSERT_NO_FATAL_FAILURE(w.Frames(1));
    uint32_t green = 0;
    // The overlay uses the same mesh as the pieces, so the mesh alone cannot tell them apart; the
    // colour and the two flag bits pick out the overlay's calls.
    for (const MemDrawCall& d : engine->m_draws)
        if (d.object == level->KindsMesh() && d.color == 0xFF00FF00u && (d.renderFlags & 0x4000) &&
            !(d.renderFlags & 0x800))
            green++;
    EXPECT_EQ(level->Board().CellCount(), green);
    shared->m_bDeveloperMode = shared->m_bShowLevelLine = shared->m_bShowObjectText = 0;

    int32_t scores = 0, swaps = 0;
    // The loop counter includes rounds that only waited for a new board, while scores counts the
    // swaps really played. Forty rounds are the limit.
    for (; swaps < 40 && !s.m_bOver; swaps++) {
        int32_t a = -1, b = -1;
        if (!LegalSwap(level->Board(), &a, &b)) {
            ASSERT_NO_FATAL_FAILURE(w.Frames(2));   // the reshuffle
            w.Settle(level);
            continue;
        }
        const int32_t before = s.m_nScore;
        ASSERT_NO_FATAL_FAILURE(w.DragSwap(level, a, b));
        w.Settle(level);
        // The loop ends with the win, so the score is still below the target here and the cap
        // cannot hide the points of a swap.
        EXPECT_GT(s.m_nScore, before) << "a legal swap scores";
        scores++;
    }
    ASSERT_EQ(1, s.m_bOver) << swaps << " swaps";
    // Equal and not merely at least: the last swap may be worth more than was needed, and the
    // score is cut off at the target.
    EXPECT_EQ(kSampleMatch3PointsToWin, s.m_nScore);
    EXPECT_EQ(1, level->m_bFinished);
    // Gives the script a few frames to run its callbacks before its variables are read.
    ASSERT_NO_FATAL_FAILURE(w.Frames(5));
    EXPECT_EQ(kSampleMatch3PointsToWin, w.ScriptLong(level, "g_nScore")) << "the response callback reads the score";
    // A legal swap clears three pieces or more, so five swaps must have reported at least 15. Runs
    // made by falling pieces come on top.
    EXPECT_GE(w.ScriptLong(level, "g_nMatched"), 3 * scores);
    EXPECT_TRUE(ElementShown(level, "lamp_3"));
    EXPECT_EQ(1, w.ScriptLong(level, "g_nFinished"));
    // The way back to the scene takes a while, so it is waited for, for at most 300 frames.
    for (int i = 0; i < 300 && w.Current() == level; i++)
        ASSERT_NO_FATAL_FAILURE(w.Frames(1));
    ASSERT_STREQ("scene", w.Current()->m_pszName);
    ASSERT_NO_FATAL_FAILURE(w.Frames(30));
    // A new visit: a new board, the score and the finish cleared.
    ASSERT_EQ(level, w.Enter());
    // Enter returned the same level object, so the reference taken on the first visit still shows
    // its board.
    EXPECT_EQ(0, s.m_nScore);
    EXPECT_EQ(0, s.m_bOver);
    EXPECT_EQ(0, level->m_bFinished);
    EXPECT_FALSE(ElementShown(level, "lamp_1"));
}

TEST(Match3World, TheGamesMonitorShowsTheScoreAndRefusingItFailsTheBoardsDrawing)
{
    ForgetProfiles();
    Match3World w;
    ASSERT_NO_FATAL_FAILURE(w.StartToScene());
    CObjectsLevelMatch3* level = w.Enter();
    ASSERT_NE(nullptr, level);
    CObjectsManager* objects = w.f.world->m_pObjectsManager;
    auto* monitor = dynamic_cast<CObjectsInterfaceMonitor*>(objects->GetObject(level->MonitorObject()));
    ASSERT_NE(nullptr, monitor);
    EXPECT_STREQ("monitor", monitor->m_pszName);
    // The monitor keeps one record per object, found by the object index of the level.
    const SMonitorRecord* record = monitor->GetRecord(level->m_nObjectIndex);
    ASSERT_NE(nullptr, record);
    EXPECT_EQ(MONITOR_SCORE, record->nType);
    EXPECT_EQ(u"0", std::u16string(record->szText));
    // A swap that scores raises the shown score with the board's.
    int32_t a = -1, b = -1;
    ASSERT_TRUE(LegalSwap(level->Board(), &a, &b));
    ASSERT_NO_FATAL_FAILURE(w.DragSwap(level, a, b));
    w.Settle(level);
    ASSERT_NO_FATAL_FAILURE(w.Frames(1));
    const int32_t score = level->Board().State().m_nScore;
    ASSERT_GT(score, 0);
    // The record taken before the swap is read again, so the monitor has to update it in place.
    EXPECT_EQ((float)score, record->fValue);
    // The digits are plain ASCII, so they can be widened one by one to compare them with the
    // UTF-16 text.
    const std::string digits = std::to_string(score);
    EXPECT_EQ(std::u16string(digits.begin(), digits.end()), std::u16string(record->szText));
    // A monitor without the level's record refuses the score: the board's drawing fails.
    EXPECT_EQ(QS_OK, level->DrawElement(level->BoardElement()));
    // Drawing worked just before, so the failure that follows can only come from the removed
    // record. The pointer record is no longer valid from here on.
    monitor->m_records[(size_t)level->m_nObjectIndex].reset();
    EXPECT_EQ(QS_FAIL, level->DrawElement(level->BoardElement()));
}

TEST(Match3World, AHintStarComesAfterTheDelayAndANewBoardIsAnnouncedWhenMovesRunOut)
{
    ForgetProfiles();
    Match3World w;
    ASSERT_NO_FATAL_FAILURE(w.StartToScene());
    CObjectsLevelMatch3* level = w.Enter();
    ASSERT_NE(nullptr, level);
    CMatch3Board& board = level->Board();
    // With fewer than two moves the level would deal a new board instead of waiting long enough
    // for the hint.
    ASSERT_GE(board.CountPossibleMoves(), 2u);
    EXPECT_EQ(nullptr, level->HintParticle());
    // Eight seconds of 30 ticks, and two more frames because the delay has to be passed and not
    // just reached.
    ASSERT_NO_FATAL_FAILURE(w.Frames(8 * 30 + 2));
    EXPECT_NE(nullptr, level->HintParticle()) << "8 seconds without a move";
    // A legal drag swap takes the star away.
    int32_t a = -1, b = -1;
    ASSERT_TRUE(LegalSwap(board, &a, &b));
    float ax, ay, bx, by;
    level->CellCentreOnScreen(a, &ax, &ay);
    level->CellCentreOnScreen(b, &bx, &by);
    // The swap is played with two clicks, not with a drag: the first selects piece a, the second
    // on its neighbour b starts the swap. The state after each click can be checked that way.
    w.Send(WORLDMSG_MOUSEMOVE, ax, ay);
    w.Send(WORLDMSG_LBUTTONDOWN, ax, ay);
    w.Send(WORLDMSG_LBUTTONUP, ax, ay);
    ASSERT_NO_FATAL_FAILURE(w.Frames(1));
    EXPECT_EQ(a, board.State().m_nSelected) << "a click selects";
    w.Click(bx, by);
    EXPECT_EQ(MATCH3_CLICK_SWAP, board.State().m_nState);
    EXPECT_EQ(nullptr, level->HintParticle());
    // The swap has to play out before the board is overwritten below, or its clearing would go on
    // in the new pieces.
    w.Settle(level);

    // A board without two moves: the next fall's end announces a new board, which falls in at the
    // next frame with the score kept.
    Match3Fill(board, {"012345", "345012", "012345", "345012", "012345", "345012"});
    board.State().m_nGameType = MATCH3_PLAY_SWITCH;
    board.State().m_nScore = 20;
    // The two kinds in each column alternate, like 0, 3, 0, 3, so a swap brings at most two equal
    // pieces together and no move exists. The moves are counted when a fall ends; a progress of
    // 0.99 lets that happen in the very next frame.
    board.State().m_nState = MATCH3_FALLING;
    board.State().m_fProgress = 0.99f;
    ASSERT_NO_FATAL_FAILURE(w.Frames(1));
    EXPECT_EQ(1, board.State().m_bReshufflePending);
    const CNarratorLine& narrator = w.f.world->m_pPopupManager->GetNarrator();
    EXPECT_TRUE(narrator.IsShown());
    EXPECT_EQ(u"No more moves: here comes a new board.", narrator.GetText());
    // The announcement and the deal are one frame apart: the pending flag set by the first frame
    // is used up by the second.
    ASSERT_NO_FATAL_FAILURE(w.Frames(1));
    EXPECT_EQ(0, board.State().m_bReshufflePending);
    EXPECT_EQ(MATCH3_FALLING, board.State().m_nState);
    EXPECT_EQ(20, board.State().m_nScore);
}

namespace {

// Global because the report hook is a plain function pointer, which cannot carry a list of its
// own.
std::vector<std::string> g_reports;

// Puts the message together as the game would, as far as the tests need it: %S is replaced by the
// argument, or by nothing when that is null, and the other characters are cut to one byte, enough
// for English text. With the argument "nothing", "element %S" becomes "element nothing".
void RecordReport(const char16_t* builtin, const char16_t* format, const char* argument)
{
    std::string text;
    for (const char16_t* p = format; p && *p; p++) {
        if (p[0] == u'%' && p[1] == u'S') {
            text += argument ? argument : "";
            p++;
        } else {
            text += (char)*p;
        }
    }
    g_reports.push_back(text);
}

// Builds the record of a script call with two string arguments, so a parameter can be set without
// running a script. The arguments live on the stack and are valid only during the call.
QSTATUS Param(CObjectsBase* level, const char* name, const char* value)
{
    ScriptCallRecord call = {};
    const char* args[2] = {name, value};
    call.pArgs = (uintptr_t*)args;
    call.nArgCount = 2;
    return level->SetObjectParameters(&call);
}

typedef std::vector<std::pair<const char*, const char*>> Calls;

// The sample script's parameters.
const Calls kSampleCalls = {{"match3_game_play", "board"},        {"match3_monitor_name", "monitor"},
                            {"match3_popup_name", "popups"}, {"match3_game_type", "switch"},
                            {"match3_row_col", "4x2"},              {"match3_grid_row_col", "6x6"},
                            {"match3_elem_used_count", "6"},        {"match3_points_to_win", "90"}};

}  // namespace

TEST(Match3World, ParametersSetTheBoardAndTheStartChecksRefuseWhatCannotBePlayed)
{
    ForgetProfiles();
    Match3World w;
    ASSERT_NO_FATAL_FAILURE(w.StartToScene());
    CObjectsLevelMatch3* level = w.Enter();
    ASSERT_NE(nullptr, level);
    // Odd numbers are bent into range and not refused. The first number is the columns: 1x9 gives
    // 2 columns and 9 rows, and 300x8 keeps only a byte of the 300, 300 - 256 = 44. A count of 0
    // and points of -4 both become 1, and 1.5 seconds become 45 ticks. An unknown parameter is
    // accepted without a report; only names of elements and objects that do not fit are refused.
    struct Row {
        const char* name;
        const char* value;
        QSTATUS result;
        const char* report;   // part of the report, "" for none
        std::function<void(CObjectsLevelMatch3*, const SMatch3State&)> check;
    } rows[] = {
        {"match3_game_play", "board", QS_HANDLED, "", [](CObjectsLevelMatch3* l, const SMatch3State&) {
             EXPECT_EQ(l->FindElementIndex("board"), l->BoardElement());
         }},
        {"match3_game_play", "nothing", QS_FAIL, "unrecognize element nothing",
         [](CObjectsLevelMatch3* l, const SMatch3State&) { EXPECT_EQ(-1, l->BoardElement()); }},
        {"match3_monitor_name", "monitor", QS_HANDLED, "",
         [](CObjectsLevelMatch3* l, const SMatch3State&) { EXPECT_EQ((int32_t)kSampleMonitorObject, l->MonitorObject()); }},
        {"match3_monitor_name", "popups", QS_FAIL, "unrecognized monitor object popups", nullptr},
        {"match3_popup_name", "popups", QS_HANDLED, "",
         [](CObjectsLevelMatch3* l, const SMatch3State&) { EXPECT_EQ((int32_t)kSamplePopupsObject, l->PopupObject()); }},
        {"match3_popup_name", "scene", QS_FAIL, "unrecognized popup object scene", nullptr},
        {"match3_game_type", "slide, switch,jump", QS_HANDLED, "",
         [](CObjectsLevelMatch3*, const SMatch3State& s) { EXPECT_EQ(MATCH3_PLAY_SLIDE | MATCH3_PLAY_SWITCH, s.m_nGameType); }},
        {"match3_game_type", "slide_one", QS_HANDLED, "",
         [](CObjectsLevelMatch3*, const SMatch3State& s) { EXPECT_EQ(MATCH3_PLAY_SLIDE | MATCH3_PLAY_ONE_CELL, s.m_nGameType); }},
        {"match3_row_col", "1x9", QS_HANDLED, "",
         [](CObjectsLevelMatch3*, const SMatch3State& s) { EXPECT_EQ(2, s.m_nAtlasColumns); EXPECT_EQ(9, s.m_nAtlasRows); }},
        {"match3_grid_row_col", "1x9", QS_HANDLED, "",
         [](CObjectsLevelMatch3*, const SMatch3State& s) { EXPECT_EQ(2, s.m_nColumns); EXPECT_EQ(9, s.m_nRows); }},
        {"match3_grid_row_col", "wide", QS_HANDLED, "",
         [](CObjectsLevelMatch3*, const SMatch3State& s) { EXPECT_EQ(2, s.m_nColumns); EXPECT_EQ(2, s.m_nRows); }},
        {"match3_grid_row_col", "300x8", QS_HANDLED, "",
         [](CObjectsLevelMatch3*, const SMatch3State& s) { EXPECT_EQ(44, s.m_nColumns); EXPECT_EQ(8, s.m_nRows); }},
        {"match3_elem_used_count", "0", QS_HANDLED, "",
         [](CObjectsLevelMatch3*, const SMatch3State& s) { EXPECT_EQ(1, s.m_nKindCount); }},
        {"match3_elem_used_offset", "2", QS_HANDLED, "",
         [](CObjectsLevelMatch3*, const SMatch3State& s) { EXPECT_EQ(2, s.m_nKindOffset); }},
        {"match3_selected_color", "0x80ff0000", QS_HANDLED, "",
         [](CObjectsLevelMatch3*, const SMatch3State& s) { EXPECT_EQ(0x80FF0000u, s.m_nSelectedColor); }},
        {"match3_selected_color", "red", QS_HANDLED, "",
         [](CObjectsLevelMatch3*, const SMatch3State& s) { EXPECT_EQ(0xFFFFFFFFu, s.m_nSelectedColor); }},
        {"match3_points_per_match", "-4", QS_HANDLED, "",
         [](CObjectsLevelMatch3*, const SMatch3State& s) { EXPECT_EQ(1, s.m_nPointsPerMatch); }},
        {"match3_points_to_win", "250", QS_HANDLED, "",
         [](CObjectsLevelMatch3*, const SMatch3State& s) { EXPECT_EQ(250, s.m_nPointsToWin); }},
        {"match3_points_on_hint", "5", QS_HANDLED, "",
         [](CObjectsLevelMatch3*, const SMatch3State& s) { EXPECT_EQ(5, s.m_nPointsOnHint); }},
        {"match3_help_seconds", "1.5", QS_HANDLED, "",
         [](CObjectsLevelMatch3*, const SMatch3State& s) { EXPECT_FLOAT_EQ(45.0f, s.m_fHintDelay); }},
        {"match3_response_callback", "OnScore", QS_HANDLED, "",
         [](CObjectsLevelMatch3* l, const SMatch3State&) { EXPECT_EQ("OnScore", l->ResponseCallback()); }},
        {"match3_unknown", "1", QS_HANDLED, "", nullptr},
    };
    g_pfnScriptErrorHook = RecordReport;
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.name) + " " + row.value);
        // Each row starts from a level prepared afresh, and the game type is cleared by hand, so
        // the flags found afterwards come from this row alone.
        level->PrepareStart();
        level->Board().State().m_nGameType = 0;
        g_reports.clear();
        EXPECT_EQ(row.result, Param(level, row.name, row.value));
        if (*row.report) {
            // A refusal must be reported exactly once, and the text must name the value that did
            // not fit.
            ASSERT_EQ(1u, g_reports.size());
            EXPECT_NE(std::string::npos, g_reports[0].find(row.report)) << g_reports[0];
        } else {
            // The text after the arrows is evaluated only when the check fails, so the first
            // report is not touched while the list is empty.
            EXPECT_TRUE(g_reports.empty()) << g_reports[0];
        }
        if (row.check)
            row.check(level, level->Board().State());
    }

    // The start checks: the sample's parameters pass; each change below is refused, and "reset"
    // then starts nothing.
    struct Start {
        const char* name;
        // Applied on top of the sample's parameters, so each case breaks one rule. Six kinds do
        // not fit an atlas of 2 by 2 = 4 pictures; offset 3 + 6 kinds = 9 goes past the 8 pictures
        // of 4 by 2; five kinds are more than the 4 cells of a 2 by 2 board, where the atlas is
        // enlarged so that it is not the reason.
        Calls changes;
        bool runs;
    } starts[] = {
        {"the sample", {}, true},
        {"atlas of 2 by 2", {{"match3_row_col", "2x2"}}, false},
        {"three kinds", {{"match3_elem_used_count", "3"}}, false},
        {"kinds beyond the atlas", {{"match3_elem_used_offset", "3"}}, false},
        {"fewer cells than kinds", {{"match3_grid_row_col", "2x2"}, {"match3_elem_used_count", "5"},
                                    {"match3_row_col", "4x4"}}, false},
    };
    for (const Start& start : starts) {
        SCOPED_TRACE(start.name);
        level->PrepareStart();
        // The sample sets no offset, so one left by the case before has to be cleared by hand.
        level->Board().State().m_nKindOffset = 0;
        for (const auto& call : kSampleCalls)
            ASSERT_EQ(QS_HANDLED, Param(level, call.first, call.second)) << call.first;
        for (const auto& call : start.changes)
            ASSERT_EQ(QS_HANDLED, Param(level, call.first, call.second)) << call.first;
        EXPECT_EQ(start.runs ? QS_OK : QS_FAIL, level->PrepareRun());
        // Drops whatever the refused start reported, so that the count below belongs to the
        // command alone: one report when it fails, none when it starts.
        g_reports.clear();
        EXPECT_EQ(start.runs ? QS_OK : QS_FAIL, level->ExecuteCommand("reset"));
        EXPECT_EQ(start.runs, level->Board().HasCells());
        EXPECT_EQ(start.runs ? 0u : 1u, g_reports.size());
    }
    // Without the monitor or the popup object the level does not start either.
    level->PrepareStart();
    for (const auto& call : kSampleCalls) {
        // Only the name of the popup object is left out, so everything else is valid and the
        // refusal must come from that.
        if (std::strcmp(call.first, "match3_popup_name") != 0) {
            ASSERT_EQ(QS_HANDLED, Param(level, call.first, call.second));
        }
    }
    EXPECT_EQ(QS_FAIL, level->PrepareRun());
    // Later tests must not write into the list through a hook left behind.
    g_pfnScriptErrorHook = nullptr;
    // A new board size drops the board made for the old one.
    for (const auto& call : kSampleCalls)
        Param(level, call.first, call.second);
    Param(level, "match3_popup_name", "popups");
    ASSERT_EQ(QS_OK, level->PrepareRun());
    ASSERT_EQ(QS_OK, level->ExecuteCommand("reset"));
    ASSERT_TRUE(level->Board().HasCells());
    // Cells made for 6 by 6 would not match a width of 7, so the change throws the board away
    // until the next reset.
    Param(level, "match3_grid_row_col", "7x7");
    EXPECT_FALSE(level->Board().HasCells());
    // Pausing works on the state and needs no board; the one from before was just dropped.
    EXPECT_EQ(QS_OK, level->ExecuteCommand("pause"));
    EXPECT_EQ(1, level->Board().State().m_bPaused);
    EXPECT_EQ(QS_OK, level->ExecuteCommand("resume"));
    EXPECT_EQ(0, level->Board().State().m_bPaused);
    EXPECT_EQ(QS_FAIL, level->ExecuteCommand("jump"));
}

namespace {

// The level's record: the bytes after the common state's closing marker.
size_t RecordOffset(const std::vector<uint8_t>& bytes)
{
    // Finds the first place where these four bytes occur and returns the position behind them. A
    // hit gives 4 or more, so 0 can stand for not found. Adding 4 to the index, rather than taking
    // it from the size, keeps the loop right for data shorter than the marker.
    const uint8_t marker[4] = {0xBE, 0xBA, 0xFE, 0xCA};
    for (size_t i = 0; i + 4 <= bytes.size(); i++)
        if (std::memcmp(&bytes[i], marker, 4) == 0)
            return i + 4;
    return 0;
}

std::vector<uint8_t> SaveLevel(CObjectsLevelMatch3* level)
{
    return SaveOneChunk(1, [level](CChunkDocument& doc, CChunk* chunk) {
        return QSucceeded(level->SaveToProfile(&doc, chunk));
    });
}

}  // namespace

TEST(Match3World, AGameInProgressGoesThroughTheProfileAndDamagedRecordsAreRefused)
{
    ForgetProfiles();
    Match3World w;
    ASSERT_NO_FATAL_FAILURE(w.StartToScene());
    CObjectsLevelMatch3* level = w.Enter();
    ASSERT_NE(nullptr, level);
    // A known value that differs from a new game's 0 and fits in one byte, so it can be found
    // again in the saved bytes.
    level->Board().State().m_nScore = 40;
    const std::vector<std::string> board = Match3Kinds(level->Board());
    const std::vector<uint8_t> saved = SaveLevel(level);
    ASSERT_FALSE(saved.empty());
    const size_t record = RecordOffset(saved);
    ASSERT_GT(record, 0u);

    // Round trip onto a level that started a new board meanwhile.
    ASSERT_EQ(QS_OK, level->ExecuteCommand("reset"));
    {
        LoadedChunk loaded(saved);
        ASSERT_EQ(QS_OK, level->LoadFromProfile(loaded.chunk));
    }
    EXPECT_EQ(board, Match3Kinds(level->Board()));
    EXPECT_EQ(40, level->Board().State().m_nScore);
    EXPECT_EQ("OnMatch", level->ResponseCallback());
    EXPECT_EQ((int32_t)kSampleMonitorObject, level->MonitorObject());
    // A drag is not part of a saved game: after loading no line is held.
    EXPECT_EQ(-1, level->Board().State().m_nPressedCol);
    ASSERT_NO_FATAL_FAILURE(w.Frames(2));   // the mesh is built again and drawn
    EXPECT_EQ(board, Match3Kinds(level->Board()));

    // Offsets in the record: the callback "OnMatch" is a record of 4 + 1 + 8 bytes.
    const size_t cells = record + 64 + 13, firstCell = cells + 4;
    const size_t score = firstCell + 11 * kSampleMatch3Side * kSampleMatch3Side;
    ASSERT_LE(score + 7, saved.size());
    // Ties the computed offsets to the real record: if the layout changes, this fails before the
    // mutations hit the wrong fields.
    EXPECT_EQ(40, saved[score]) << "the score where the record keeps it";
    // Each entry overwrites one field, lowest byte first, and leaves the rest intact, so the
    // refusal has a single cause. {91, 0, 0, 0} makes the score 91, one more than the target of
    // 90.
    struct Mutation {
        const char* name;
        size_t offset;
        std::vector<uint8_t> bytes;
    } mutations[] = {
        {"board element past the elements", record, {0x40, 0, 0, 0}},
        {"monitor that is the scene", record + 4, {1, 0, 0, 0}},
        {"popup object past the objects", record + 8, {0x70, 0, 0, 0}},
        {"unknown state", record + 12, {8, 0, 0, 0}},
        {"cell width not a number", record + 16, {0, 0, 0xC0, 0x7F}},
        {"negative cell height", record + 20, {0, 0, 0x80, 0xBF}},
        {"one column", record + 34, {1}},
        {"game type 8", record + 38, {8, 0}},
        {"negative points to win", record + 48, {0xFF, 0xFF, 0xFF, 0xFF}},
        {"hint delay infinite", record + 60, {0, 0, 0x80, 0x7F}},
        {"callback longer than the chunk", record + 64, {0xFF, 0xFF, 0, 0}},
        {"cell count off the board", cells, {35, 0, 0, 0}},
        {"cell count beyond the bytes", cells, {0xFF, 0xFF, 0, 0}},
        {"fall offset not a number", firstCell, {0, 0, 0xC0, 0x7F}},
        {"kind beyond the kinds in play", firstCell + 4, {6, 0}},
        {"negative kind", firstCell + 4, {0xFF, 0xFF}},
        {"cell state 3", firstCell + 6, {3, 0, 0, 0}},
        {"movable 2", firstCell + 10, {2}},
        {"score above the target", score, {91, 0, 0, 0}},
        {"paused 2", score + 4, {2}},
        {"reshuffle pending 7", score + 6, {7}},
    };
    for (const Mutation& m : mutations) {
        SCOPED_TRACE(m.name);
        ASSERT_LE(m.offset + m.bytes.size(), saved.size());
        std::vector<uint8_t> bad = saved;
        std::copy(m.bytes.begin(), m.bytes.end(), bad.begin() + (std::ptrdiff_t)m.offset);
        {
            // The intact record is loaded first so that the level has a game. Only then does the
            // missing board afterwards show that the refused record took it away.
            LoadedChunk intact(saved);
            ASSERT_EQ(QS_OK, level->LoadFromProfile(intact.chunk));
        }
        LoadedChunk loaded(bad);
        ASSERT_NE(nullptr, loaded.chunk);
        EXPECT_TRUE(QFailed(level->LoadFromProfile(loaded.chunk)));
        EXPECT_FALSE(level->Board().HasCells()) << "a refused record leaves the level without a game";
        // The level must also get through a frame without a board; Frames fails if the world
        // reports an error.
        ASSERT_NO_FATAL_FAILURE(w.Frames(1));
    }
    // Truncated records.
    for (size_t cut : {record + 3, record + 66, cells + 2, firstCell + 20, score + 5}) {
        std::vector<uint8_t> bad(saved.begin(), saved.begin() + (std::ptrdiff_t)cut);
        LoadedChunk loaded(bad);
        // A cut may already keep the document from giving a chunk, and then there is nothing to
        // hand to the level.
        if (loaded.chunk) {
            EXPECT_TRUE(QFailed(level->LoadFromProfile(loaded.chunk))) << cut;
        }
    }
    // The intact record still loads and plays on.
    LoadedChunk loaded(saved);
    // Loaded into a level that has just refused a row of bad records, which shows that nothing of
    // them stays behind to disturb a good one.
    ASSERT_EQ(QS_OK, level->LoadFromProfile(loaded.chunk));
    EXPECT_EQ(board, Match3Kinds(level->Board()));
    ASSERT_NO_FATAL_FAILURE(w.Frames(2));
}
