// The maze level in the sample game, through the real world on the memory renderer: the scene's
// door leads to it, its script builds the maze, keys, arrow items and swipes move the token, the
// pieces are drawn over the board, a solution ends the level once and the game goes back to the
// scene; the level's record goes through the object's profile state.
#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "HiddenObjects/src.v3/objects/ExtraDimTextString.h"
#include "HiddenObjects/src.v3/world/HiddenObjectsWorld.h"
#include "HiddenObjects/src.v3/objects/ObjectsManager.h"
#include "HiddenObjects/src.v3/objects/ScriptBase.h"
#include "HiddenObjects/src.v3/levels/ObjectsLevelLabyrinthe.h"
#include "Qualtro3D/3DWorld.h"
#include "Qualtro3D_ToolBox/ManagedWorld/StringsManager.h"
#include "Qualtro3D_ToolBox/ManagedWorld/StringsRaw.h"
#include "tests/game/support/GameFixture.h"
#include "tests/game/levels/labyrinthe/LabyrintheFixture.h"
#include "tests/support/MemoryRenderer.h"
#include "tests/utils_core/ScratchFolder.h"
#include "tools/sampledata/SampleData.h"

namespace {

// Filled by RecordReport, which the hook calls as a plain function and which therefore has no
// object to write to. MazeWorld's constructor empties it, so no test sees the reports of the one
// before.
std::vector<std::string> g_reports;
// Joins the raw format and the argument with '|' and leaves the format unexpanded: "unrecognize
// element %S" with "nothing" becomes "unrecognize element %S|nothing". A null argument leaves
// nothing after the bar.
void RecordReport(const char16_t*, const char16_t* format, const char* argument)
{
    std::u16string f(format);
    g_reports.push_back(std::string(f.begin(), f.end()) + "|" + (argument ? argument : ""));
}

// The clock is declared before the game, so it is constructed first and destroyed last.
struct MazeWorld {
    FakeClock clock;
    GameFixture f;

    // The body runs after the game fixture is constructed but before StartToMaze starts the game,
    // which is the moment to remove what an earlier run left in the appdata folder. The error code
    // overload reports a failed removal there instead of throwing, and the code goes on.
    MazeWorld()
    {
        std::error_code ignored;
        std::filesystem::remove_all(std::filesystem::u8path(ScratchDir() + "appdata"), ignored);
        g_reports.clear();
        g_pfnScriptErrorHook = RecordReport;
    }
    // Runs before the members are destroyed, so the game's teardown no longer reports to
    // g_reports.
    ~MazeWorld() { g_pfnScriptErrorHook = nullptr; }

    // Each frame is a thirtieth of a second on the fake clock, so Frames(12) passes 0.4 s. A
    // failed frame ends this loop, but the calling test goes on with its next statement.
    void Frames(int n)
    {
        for (int i = 0; i < n; i++) {
            clock.Advance(FakeClock::s_frequency / 30);
            ASSERT_EQ(QS_OK, f.world->RunFrame());
        }
    }
    CObjectsBase* Current() const { return f.world->m_pObjectsManager->m_pCurrent; }
    // Looks the maze up by its id, not through the current object, so the tests can still reach it
    // when the scene is current again.
    CObjectsLevelLabyrinthe* Maze() const
    {
        return static_cast<CObjectsLevelLabyrinthe*>(f.world->m_pObjectsManager->GetObject((int32_t)kSampleLabyrintheObject));
    }
    CLabyrintheModel& Model() const { return Maze()->Model(); }
    // The casts cut the coordinates to whole pixels, so a swipe's length counts in whole pixels
    // too.
    void Send(uint32_t message, float x, float y)
    {
        SWorldMessage m = {nullptr, message, 0, WorldMessagePair((int32_t)x, (int32_t)y)};
        f.world->OnMessage(&m);
    }
    // Takes the item's place on the screen from the translation part of its world-view matrix. The
    // name must be one of the object's items, as the index is used unchecked.
    void Where(CObjectsBase* o, const char* item, float* x, float* y) const
    {
        const SElementInfo* e = o->GetElement((uint32_t)o->FindElementIndex(item));
        *x = e->m_mWorldView.m[12];
        *y = e->m_mWorldView.m[13];
    }
    // Sends the move first, so the pointer is already over the item when the button goes down. No
    // frame runs here; callers run frames to see the effect.
    void Click(CObjectsBase* o, const char* item)
    {
        float x = 0.0f, y = 0.0f;
        Where(o, item, &x, &y);
        Send(WORLDMSG_MOUSEMOVE, x, y);
        Send(WORLDMSG_LBUTTONDOWN, x, y);
        Send(WORLDMSG_LBUTTONUP, x, y);
    }
    // The button goes down at the first point and up at the second, with one move between them
    // while it is held.
    void Swipe(float x0, float y0, float x1, float y1)
    {
        Send(WORLDMSG_MOUSEMOVE, x0, y0);
        Send(WORLDMSG_LBUTTONDOWN, x0, y0);
        Send(WORLDMSG_MOUSEMOVE, x1, y1);
        Send(WORLDMSG_LBUTTONUP, x1, y1);
    }
    // Sets the flag that a released key leaves in the context, then runs the one frame that reads
    // it. A move begun by the key is therefore still under way on return.
    void Key(int key)
    {
        f.world->GetContext()->m_abKeyReleased[key] = 1;
        Frames(1);
    }
    // EXPECT is used because gtest's ASSERT macros return without a value and so fit only void
    // functions.
    uint32_t ScriptLong(CObjectsBase* o, const char* name)
    {
        uint32_t n = 0;
        EXPECT_EQ(QS_OK, o->m_pScript->GetLong(name, &n, false));
        return n;
    }
    // The game up to the scene, then through its door to the maze.
    void StartToMaze()
    {
        ASSERT_EQ(QS_OK, f.Start());
        // PlayFromTitle gets the frame step as a callback, so the fake clock goes on while it
        // plays through the title.
        ASSERT_TRUE(f.PlayFromTitle([&] {
            Frames(1);
            return QS_OK;
        }));
        ASSERT_STREQ("scene", Current()->m_pszName);
        Frames(40);
        // The door is found by its item name in whichever object is current, which the check above
        // has made sure is the scene.
        Click(Current(), kSampleLabyrintheDoor);
        // Stops after 200 frames, about 6.7 s of game time, so a door that leads nowhere ends in
        // the failed check below and not in an endless loop.
        for (int i = 0; i < 200 && Current() != Maze(); i++)
            Frames(1);
        ASSERT_EQ(Maze(), Current());
        Frames(40);
        // The pieces come from the level's script, so an empty list means the maze was not built.
        ASSERT_FALSE(Model().m_pieces.empty());
    }
};

// Indexed by direction number, so its order must stay that of the LABY_ direction constants.
const int kKeys[LABY_DIRECTIONS] = {KEY_UP, KEY_DOWN, KEY_LEFT, KEY_RIGHT};

// The level's items for copies of its model, without its script.
class CSearchHost : public CLabyrintheHost {
public:
    // The level is borrowed and must outlive the host.
    explicit CSearchHost(CObjectsBase* level) : m_pLevel(level) {}
    int32_t FindItem(const char* name) override { return m_pLevel->FindElementIndex(name); }
    uint32_t GetItemCount() override { return m_pLevel->m_nElementCount; }
    bool GetItemSize(int32_t item, float* width, float* height) override
    {
        // The search models get the real item sizes, so they are set up with the same measures as
        // the level's own model.
        const SElementInfo* e = m_pLevel->GetElement((uint32_t)item);
        *width = e->m_fWidth;
        *height = e->m_fHeight;
        return true;
    }
    // Does nothing, so trying a move in the search leaves the arrows of the running level as they
    // are.
    void SetArrowEnabled(int32_t, bool) override {}
    // Reports success without calling the script, so moves tried in the search do not reach the
    // script's counters, which the tests read later.
    QSTATUS CallPieceFunction(const char*, uint8_t) override { return QS_OK; }
    CObjectsBase* m_pLevel;
};

// A shortest solution from the model's state, found over copies made through its record.
std::vector<int32_t> Solve(CObjectsBase* level, CLabyrintheModel& start)
{
    // One host serves all the copies, so it is declared outside the loop and outlives them.
    CSearchHost host(level);
    // A state waits in the queue as its saved bytes, with the directions that led to it; a model
    // is built from them again when its moves are tried.
    struct Node {
        std::vector<uint8_t> record;
        std::vector<int32_t> path;
    };
    // First in, first out: all paths of one length are tried before longer ones, which makes the
    // first solution found a shortest one.
    std::deque<Node> open{{SaveRecord(start), {}}};
    // States are told apart by their picture. The start is in the set from the beginning, so a
    // move that leads back to it is not queued.
    std::set<std::vector<std::string>> seen{Picture(start)};
    while (!open.empty()) {
        Node node = open.front();
        open.pop_front();
        // Paths of 16 moves are not extended, which bounds the search. Between solutions of equal
        // length, the direction numbers decide which is found first.
        for (int32_t d = 0; d < LABY_DIRECTIONS && node.path.size() < 16; d++) {
            // A fresh copy for each direction, because the move changes the model.
            CLabyrintheModel m(&host);
            if (QFailed(LoadRecord(m, node.record)) || QFailed(m.RequestMove(d)))
                continue;
            // Steps until nothing is moving, so that the state compared and saved is one at rest.
            while (m.m_nMoving)
                m.Step(1.0f);
            std::vector<int32_t> path = node.path;
            path.push_back(d);
            if (m.m_bSolved)
                return path;
            // insert reports false for a picture seen before, by a path that is no longer than
            // this one, so the state is dropped.
            if (seen.insert(Picture(m)).second)
                open.push_back({SaveRecord(m), path});
        }
    }
    // No solution within the limit; the caller's comparison with the expected moves then fails.
    return {};
}

TEST(LabyrintheWorld, TheDoorLeadsToTheMazeBuiltByItsScript)
{
    MazeWorld w;
    // A fatal failure inside StartToMaze leaves only that method; this wrapper ends the test as
    // well, before it uses a maze that may not be there.
    ASSERT_NO_FATAL_FAILURE(w.StartToMaze());
    CLabyrintheModel& m = w.Model();
    EXPECT_EQ(Picture(m), SampleLabyrintheRows());
    EXPECT_EQ(m.m_nColumns, 9);
    EXPECT_EQ(m.m_fCellWidth, kSampleLabyrintheCell);
    EXPECT_EQ(m.m_bGestures, 1);
    // The streamed g_reports[0] is evaluated only when the check fails, and then the list has a
    // first entry.
    EXPECT_TRUE(g_reports.empty()) << g_reports[0];
    CObjectsLevelLabyrinthe* maze = w.Maze();
    // Pieces and arrows are drawn by the level only; a refused direction's arrow is dimmed.
    for (const char* item : {"token", "block", "gate_closed", "gate_open", "switch_up", "arrow_up", "arrow_reset"})
        EXPECT_EQ(maze->GetElement((uint32_t)maze->FindElementIndex(item))->m_bSkipMesh, 1) << item;
    EXPECT_EQ(maze->GetElement((uint32_t)maze->FindElementIndex("board"))->m_bSkipMesh, 0);
    // The token starts in row 1 with the wall above it and an open cell to its right, so one arrow
    // is refused and the other is not.
    const SElementInfo* up = maze->GetElement((uint32_t)maze->FindElementIndex("arrow_up"));
    const SElementInfo* right = maze->GetElement((uint32_t)maze->FindElementIndex("arrow_right"));
    EXPECT_TRUE(up->m_nFlags & ELEMENT_CONSUMED);
    EXPECT_EQ(up->m_fElementBrightness, 0.5f);
    EXPECT_FALSE(right->m_nFlags & ELEMENT_CONSUMED);
    // The token is drawn over its cell of the board: column 1, row 1.
    const SElementInfo* token = maze->GetElement((uint32_t)maze->FindElementIndex("token"));
    const float cell = kSampleLabyrintheCell;
    // The board's place is its centre. Half of 9 columns back is the left edge, and 1.5 cells on
    // is the middle of column 1, so x is 3 cells left of the centre; with 5 rows, y is 1 cell from
    // it.
    EXPECT_NEAR(token->m_mWorld.m[12], kSampleLabyrintheBoardX - 4.5f * cell + 1.5f * cell, 0.01f);
    EXPECT_NEAR(token->m_mWorld.m[13], kSampleLabyrintheBoardY - 2.5f * cell + 1.5f * cell, 0.01f);
    // Its mesh is skipped in the ordinary drawing, so this mark shows that the level itself drew
    // it.
    EXPECT_EQ(token->m_nDrawPass, DRAWPASS_DRAWN);
    // The title shows the sample's string in the player's language.
    const SElementInfo* title = maze->GetElement((uint32_t)maze->FindElementIndex("title"));
    ASSERT_NE(title->m_pText, nullptr);
    EXPECT_EQ(u"Slide the red token onto the star",
              std::u16string(w.f.world->m_pStringsManager->GetStrings()->GetString((uint32_t)title->m_pText->GetStringId())));
}

TEST(LabyrintheWorld, ParametersOfTheObjectAnswerAndReport)
{
    MazeWorld w;
    ASSERT_NO_FATAL_FAILURE(w.StartToMaze());
    CObjectsLevelLabyrinthe* maze = w.Maze();
    // An empty report means that none is expected, whatever the status: the sliding block with an
    // unknown item fails without one.
    struct Case {
        const char* key;
        const char* value;
        QSTATUS status;
        const char* report;
    } cases[] = {
        {"labyrinthe_item_name", "nothing", QS_FAIL, "unrecognize element %S|nothing"},
        {"labyrinthe_register_arrow_left", "nothing", QS_FAIL, "unrecognize element %S|nothing"},
        {"labyrinthe_unknown_key", "x", QS_HANDLED, ""},
        {"labyrinthe_add_row", "#########", QS_FAIL, "too many call of \"labyrinthe_add_row\"|"},
        {"labyrinthe_register_token", "char=U", QS_FAIL, "already configured element \"labyrinthe_register_token\"|"},
        {"labyrinthe_register_sliding_block", "char=W, item=ghost", QS_FAIL, ""},
        {"labyrinthe_enable_gestures", "maybe", QS_HANDLED, ""},
        {"labyrinthe_enable_gestures", "off", QS_HANDLED, ""},
    };
    // The cases run in order on one level and their effects add up; the checks after the loop read
    // the final state.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " " + c.value);
        g_reports.clear();
        // Laid out like a call from a script: the key first, then its value, both as addresses of
        // strings.
        uintptr_t args[SCRIPT_MAX_ARGS] = {(uintptr_t)c.key, (uintptr_t)c.value};
        ScriptCallRecord call = {};
        call.pArgs = args;
        call.nArgCount = 2;
        EXPECT_EQ(maze->SetObjectParameters(&call), c.status);
        if (c.report[0]) {
            // Must stop the test on a wrong count, as the next line reads the first entry.
            ASSERT_EQ(g_reports.size(), 1u);
            EXPECT_EQ(g_reports[0], c.report);
        } else {
            EXPECT_TRUE(g_reports.empty());
        }
    }
    // The failed labyrinthe_item_name above must leave the board item that the script chose.
    EXPECT_EQ(w.Model().m_nBoard, maze->FindElementIndex("board"));
    EXPECT_EQ(w.Model().m_bGestures, 0);
    // Commands: pause stops the keys, resume lets them in again; another word is refused.
    EXPECT_EQ(maze->ExecuteCommand("pause"), QS_OK);
    // Right is open from the start position, so only the pause can keep the token still.
    w.Key(KEY_RIGHT);
    EXPECT_EQ(w.Model().m_nMoving, 0);
    EXPECT_EQ(Picture(w.Model()), SampleLabyrintheRows());
    EXPECT_EQ(maze->ExecuteCommand("resume"), QS_OK);
    EXPECT_EQ(maze->ExecuteCommand("jump"), QS_FAIL);
}

TEST(LabyrintheWorld, ASolutionByKeysEndsTheLevelOnceAndGoesBackToTheScene)
{
    MazeWorld w;
    ASSERT_NO_FATAL_FAILURE(w.StartToMaze());
    // The search plays on copies, so the level still stands at its start. Right takes the token to
    // column 4 of row 1, down to row 3, and left ends the maze.
    const std::vector<int32_t> solution = Solve(w.Maze(), w.Model());
    // The program test under Wine sends these keys.
    ASSERT_EQ(solution, (std::vector<int32_t>{LABY_RIGHT, LABY_DOWN, LABY_LEFT}));
    CObjectsLevelLabyrinthe* maze = w.Maze();
    for (int32_t d : solution) {
        ASSERT_FALSE(w.Model().m_bSolved);
        w.Key(kKeys[d]);
        // Key has run one frame, so the token is still on its way; the 12 frames after it let it
        // arrive before the next key.
        EXPECT_EQ(w.Model().m_nMoving, 1);
        w.Frames(12);
        EXPECT_EQ(w.Model().m_nMoving, 0);
    }
    EXPECT_TRUE(w.Model().m_bSolved);
    EXPECT_TRUE(maze->m_bFinished);
    EXPECT_EQ(w.ScriptLong(maze, "g_nTokenMoves"), solution.size());
    for (int i = 0; i < 200 && w.Current() == maze; i++)
        w.Frames(1);
    ASSERT_NE(w.Current(), maze);
    EXPECT_STREQ("scene", w.Current()->m_pszName);
    // Another second of frames after the return, so that a second report of the solution would
    // show in g_nSolved.
    w.Frames(30);
    EXPECT_EQ(w.ScriptLong(maze, "g_nSolved"), 1u);
}

TEST(LabyrintheWorld, ArrowItemsAndSwipesMoveTheToken)
{
    MazeWorld w;
    ASSERT_NO_FATAL_FAILURE(w.StartToMaze());
    CObjectsLevelLabyrinthe* maze = w.Maze();
    // A refused arrow: nothing moves.
    w.Click(maze, "arrow_left");
    w.Frames(12);
    EXPECT_EQ(Picture(w.Model()), SampleLabyrintheRows());
    // The right arrow: the token rolls over the switch to the opening below it.
    w.Click(maze, "arrow_right");
    w.Frames(12);
    // The token has rolled from column 1 to column 4 and stopped there, though the cells beyond
    // are free.
    EXPECT_EQ(Picture(w.Model())[1], "#...T...#");
    EXPECT_EQ(Picture(w.Model())[3], "#G./..B.#");
    // A swipe down on the board; a one-pixel swipe is no move.
    float x = 0.0f, y = 0.0f;
    // Swipes start at the middle of the board, not on the token: their direction counts, not their
    // place.
    w.Where(maze, "board", &x, &y);
    w.Swipe(x, y, x, y + 1.0f);
    w.Frames(12);
    EXPECT_EQ(Picture(w.Model())[1], "#...T...#");
    // Goes 60 pixels down and 10 to the right. Right is open from here too, so the picture shows
    // that the longer part decides.
    w.Swipe(x, y, x + 10.0f, y + 60.0f);
    w.Frames(12);
    EXPECT_EQ(Picture(w.Model())[3], "#G./T.B.#");
    // The reset arrow's click goes to the script, which resets the maze.
    const uint32_t resets = w.ScriptLong(maze, "g_nResets");
    // The earlier arrow clicks ran with gestures on; this one must work with them off.
    maze->Model().m_bGestures = 0;
    w.Click(maze, "arrow_reset");
    w.Frames(12);
    EXPECT_EQ(w.ScriptLong(maze, "g_nResets"), resets + 1);
    EXPECT_EQ(Picture(w.Model()), SampleLabyrintheRows());
}

TEST(LabyrintheWorld, TheObjectsProfileStateKeepsAGameInProgress)
{
    MazeWorld w;
    ASSERT_NO_FATAL_FAILURE(w.StartToMaze());
    CObjectsLevelLabyrinthe* maze = w.Maze();
    w.Key(KEY_RIGHT);
    w.Frames(12);
    const std::vector<std::string> played = Picture(w.Model());
    const std::vector<uint8_t> saved =
        SaveOneChunk(20000, [&](CChunkDocument& doc, CChunk* chunk) { return QSucceeded(maze->SaveToProfile(&doc, chunk)); });
    ASSERT_FALSE(saved.empty());
    // Puts the maze back to its start, so that the match with the played picture below can come
    // only from the load.
    ASSERT_EQ(maze->ExecuteCommand("reset"), QS_OK);
    ASSERT_EQ(Picture(w.Model()), SampleLabyrintheRows());
    {
        // The block destroys the loaded chunk before the checks, so the level has to stand without
        // it.
        LoadedChunk loaded(saved);
        ASSERT_EQ(maze->LoadFromProfile(loaded.chunk), QS_OK);
    }
    EXPECT_EQ(Picture(w.Model()), played);
    // The token goes on from there.
    w.Key(KEY_DOWN);
    w.Frames(12);
    EXPECT_EQ(Picture(w.Model())[3], "#G./T.B.#");
    // A record whose token stands outside the grid fails the load and leaves the level cleared.
    w.Model().m_pToken->m_cells[0].nColumn = 40;
    // Saving writes the changed column as it is, which gives a well-formed chunk with one
    // impossible value.
    const std::vector<uint8_t> bad =
        SaveOneChunk(20000, [&](CChunkDocument& doc, CChunk* chunk) { return QSucceeded(maze->SaveToProfile(&doc, chunk)); });
    LoadedChunk damaged(bad);
    // Makes sure that the failure below comes from the record's content and not from a missing
    // chunk.
    ASSERT_NE(damaged.chunk, nullptr);
    EXPECT_EQ(maze->LoadFromProfile(damaged.chunk), QS_FAIL);
    EXPECT_TRUE(w.Model().m_pieces.empty());
    EXPECT_EQ(w.Model().m_nColumns, 0);
    // A cleared level must still take a key and run its frames; the status check in Frames is the
    // test here.
    w.Key(KEY_LEFT);
    w.Frames(2);
}

}  // namespace
