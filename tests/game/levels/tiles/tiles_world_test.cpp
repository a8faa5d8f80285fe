// The tile levels in the sample game, through the real world on the memory renderer: the door
// items lead to them, their scripts set them up and shuffle them, the pointer solves them through
// the world's messages, the finish fires once and the scene comes back; a new visit shuffles
// again; the level's record goes through the profile and damaged records are refused.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <system_error>

#include "HiddenObjects/src.v3/objects/ObjectsManager.h"
#include "HiddenObjects/src.v3/objects/ScriptBase.h"
#include "HiddenObjects/src.v3/levels/ObjectsLevelTiles.h"
#include "QualtroUtils/Chunk.h"
#include "tests/game/support/GameFixture.h"
#include "tests/game/levels/tiles/TileTestSupport.h"
#include "tests/support/ChunkRoundTrip.h"
#include "tests/support/MemoryRenderer.h"
#include "tests/utils_core/ScratchFolder.h"
#include "tools/sampledata/SampleData.h"

namespace {

// Pointer input goes in as world messages and time passes in Frames, so a test controls how many
// ticks lie between two actions. Members are built in the order declared, so the clock exists
// before the fixture and outlives it.
struct TileWorld {
    FakeClock clock;
    GameFixture f;

    // A fatal failure here returns from this method alone. Callers that must stop wrap the call in
    // ASSERT_NO_FATAL_FAILURE, while the gesture helpers go on and leave the failure recorded.
    void Frames(int n)
    {
        for (int i = 0; i < n; i++) {
            clock.Advance(100000);   // one tick
            const QSTATUS status = f.world->RunFrame();
            // The log goes out before the assertion below, which leaves the method at once on a
            // failed frame.
            if (status != QS_OK)
                for (const std::string& line : f.LogLines())
                    ADD_FAILURE() << line;
            ASSERT_EQ(QS_OK, status);
        }
    }
    CObjectsBase* Current() const { return f.world->m_pObjectsManager->m_pCurrent; }
    // The cast gives null for an object of another class, so tests check the result before they
    // use it.
    CObjectsLevelTiles* Level(const char* name) const
    {
        CObjectsManager* objects = f.world->m_pObjectsManager;
        return dynamic_cast<CObjectsLevelTiles*>(objects->GetObject(objects->FindObjectIndex(name)));
    }
    void Send(uint32_t message, float x, float y)
    {
        // Adding a half before the cut to whole numbers rounds to the nearest pixel: 12.6 becomes
        // 13.1, then 13. This holds for positions from zero up, since the cast cuts towards zero.
        SWorldMessage m = {nullptr, message, 0, WorldMessagePair((int32_t)(x + 0.5f), (int32_t)(y + 0.5f))};
        f.world->OnMessage(&m);
    }
    // The move comes first so that the pointer already stands at the place when the button goes
    // down. All three messages are sent before the frame runs, so no time passes between press and
    // release.
    void Click(float x, float y)
    {
        Send(WORLDMSG_MOUSEMOVE, x, y);
        Send(WORLDMSG_LBUTTONDOWN, x, y);
        Send(WORLDMSG_LBUTTONUP, x, y);
        Frames(1);
    }
    // The way is cut into eight equal moves with a frame after each, so the level is drawn and
    // stepped while the drag is under way. From x 100 to 180 the moves go to 110, 120 and so on;
    // the last one lands on the target, where the button is released.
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
        ASSERT_TRUE(f.PlayFromTitle([&] {
            // A failed frame has already been recorded by Frames, so the callback can report
            // success whatever happened.
            Frames(1);
            return QS_OK;
        }));
        ASSERT_NE(nullptr, Current());
        ASSERT_STREQ("scene", Current()->m_pszName);
        Frames(40);
    }
    // Clicks the scene's door and waits until the level has shuffled its grid.
    CObjectsLevelTiles* Enter(const char* door, const char* level)
    {
        // The scene is taken before the click, because the current object changes once the door
        // has led to the level.
        CObjectsBase* scene = Current();
        // The door must name an element of the current scene, as the index is used without a
        // check.
        const SElementInfo* e = scene->GetElement((uint32_t)scene->FindElementIndex(door));
        // Elements 12 and 13 of the world matrix hold its translation, which gives the door's
        // place for the click.
        Click(e->m_mWorldView.m[12], e->m_mWorldView.m[13]);
        CObjectsLevelTiles* tiles = Level(level);
        // Becoming current is not enough: the grid has no cells until it is shuffled, so both are
        // awaited. The bound of 200 frames turns a level that never starts into a null result
        // instead of an endless loop.
        for (int i = 0; i < 200 && !(Current() == tiles && tiles->Board().HasCells()); i++)
            Frames(1);
        Frames(30);
        // Both conditions are tested again because the loop may have run out of frames, and thirty
        // more have passed since.
        return Current() == tiles && tiles->Board().HasCells() ? tiles : nullptr;
    }
    // Adapts the pointer to the callbacks that the shared solvers expect. The callbacks keep this
    // world and the level by pointer, so both must outlive the result. Cell centres are asked for
    // at each gesture and not stored.
    TileGestures Gestures(CObjectsLevelTiles* level)
    {
        auto centre = [level](uint32_t cell, float* x, float* y) { level->CellCentreOnScreen(cell, x, y); };
        TileGestures g;
        g.click = [this, centre](uint32_t cell) {
            float x, y;
            centre(cell, &x, &y);
            Click(x, y);
        };
        g.drag = [this, level, centre](uint32_t cell, float dx, float dy) {
            float x, y;
            centre(cell, &x, &y);
            // The distances dx and dy count cells, so 1.0 across means one cell width to the
            // right.
            const STileState& s = level->Board().State();
            // Grid units are screen units: the scene is drawn at design size here.
            Drag(x, y, x + dx * s.m_fCellWidth, y + dy * s.m_fCellHeight);
        };
        // Ten ticks let the animation of one move end before the next gesture.
        g.settle = [this]() { Frames(10); };
        return g;
    }
    // A method that returns a value cannot use the ASSERT macros, so a failed read is recorded and
    // the starting 0 is returned. The script's value is read as unsigned and turned back into a
    // signed number.
    int32_t ScriptLong(CObjectsBase* o, const char* name)
    {
        uint32_t value = 0;
        EXPECT_EQ(QS_OK, o->m_pScript->GetLong(name, &value, true));
        return (int32_t)value;
    }
};

// Called before the world is built, so that a profile left by an earlier test cannot change how
// the game starts. The error code overload does not throw, and a folder that does not exist yet is
// no error.
void ForgetProfiles()
{
    std::error_code ignored;
    std::filesystem::remove_all(std::filesystem::u8path(ScratchDir() + "appdata"), ignored);
}

// Solves the jigsaw of the sample (slides into the blank) by clicks next to the blank.
void SolveSlides(CObjectsLevelTiles* level, const TileGestures& g)
{
    // This is a reference to the live board, so reads after a click see the tiles in their new
    // places.
    const CTileBoard& b = level->Board();
    const uint32_t columns = b.State().m_nColumns, rows = b.State().m_nRows;
    const uint16_t blankTile = b.State().m_nBlankTile;
    // Column and row steps from the blank to the tile that slides: up, down, left, right. The
    // index into this table is also the move's number in the search path, so the order of the
    // moves below must match it.
    const int offsets[4][2] = {{0, -1}, {0, 1}, {-1, 0}, {1, 0}};
    std::vector<std::function<bool(std::vector<uint16_t>&)>> moves;
    // Each move works on a plain list of tiles, so the search can try it without touching the
    // level. The offset pair is captured by value and copied into the move.
    for (auto& o : offsets)
        moves.push_back([o, columns, rows, blankTile](std::vector<uint16_t>& tiles) {
            size_t blank = 0;
            while (tiles[blank] != blankTile)
                blank++;
            // With three columns and the blank in cell 5, the blank is at column 2, row 1; the
            // step up gives column 2, row 0, which is cell 2. A step over an edge is refused, so
            // the blank cannot wrap into the next row.
            const int c = (int)(blank % columns) + o[0], r = (int)(blank / columns) + o[1];
            if (c < 0 || c >= (int)columns || r < 0 || r >= (int)rows)
                return false;
            std::swap(tiles[blank], tiles[(size_t)c + (size_t)r * columns]);
            return true;
        });
    const std::vector<int> path = SearchMoves(Tiles(b), blankTile, moves);
    ASSERT_FALSE(path.empty());
    for (int m : path) {
        // The blank is looked up again for each move, because the click before has moved it.
        uint32_t blank = 0;
        while (b.State().m_pCells[blank].m_nTile != blankTile)
            blank++;
        // The sum is signed because steps up and left are negative: blank 5 with three columns and
        // the step up gives 5 - 3 = 2.
        g.click((uint32_t)((int)blank + offsets[m][0] + offsets[m][1] * (int)columns));
        g.settle();
    }
}

}  // namespace

// One world runs through all the scenes, and each is visited twice: the first visit is played to
// its end, the second is skipped. The second visit shows which values start afresh and which the
// script keeps.
TEST(TileWorld, EachTileSceneIsSolvedByThePointerFinishesOnceAndShufflesAgainOnTheNextVisit)
{
    ForgetProfiles();
    TileWorld w;
    ASSERT_NO_FATAL_FAILURE(w.StartToScene());
    for (const SampleTileScene& scene : SampleTileScenes()) {
        SCOPED_TRACE(scene.name);
        CObjectsLevelTiles* level = w.Enter(scene.door, scene.name);
        ASSERT_NE(nullptr, level);
        EXPECT_FALSE(level->Board().IsSolved());
        EXPECT_EQ(scene.columns, level->Board().State().m_nColumns);
        // Any scene not named "switch" is solved by slides, so a new sample scene with other moves
        // needs its own branch here.
        if (std::strcmp(scene.name, "switch") == 0)
            EXPECT_TRUE(SolveBySwaps(level->Board(), w.Gestures(level)));
        else
            SolveSlides(level, w.Gestures(level));
        EXPECT_TRUE(level->Board().IsSolved());
        EXPECT_EQ(1, level->Board().State().m_bSolved);
        EXPECT_EQ(1, level->m_bFinished);
        ASSERT_NO_FATAL_FAILURE(w.Frames(10));
        // Ten more frames have passed since the solution, so a finish that fired again on later
        // ticks would show as a count above 1.
        EXPECT_EQ(1, w.ScriptLong(level, "g_nFinished"));
        // The whole picture for a few seconds, then the scene.
        for (int i = 0; i < 300 && w.Current() == level; i++)
            ASSERT_NO_FATAL_FAILURE(w.Frames(1));
        ASSERT_STREQ("scene", w.Current()->m_pszName);
        ASSERT_NO_FATAL_FAILURE(w.Frames(30));
        // A new visit: shuffled again, neither solved nor finished.
        ASSERT_EQ(level, w.Enter(scene.door, scene.name));
        EXPECT_FALSE(level->Board().IsSolved());
        EXPECT_EQ(0, level->Board().State().m_bSolved);
        EXPECT_EQ(0, level->m_bFinished);
        // The script's counter survives leaving and entering the level, while the board's solved
        // flag and the level's finished flag are cleared. The skip below must therefore bring it
        // to 2.
        EXPECT_EQ(1, w.ScriptLong(level, "g_nFinished"));
        // Skipped: finished at once, back to the scene.
        ScriptCallRecord call = {};
        // The array must live until the call returns, since the record holds just a pointer to it.
        const char* args[2] = {"event", "skip"};
        call.pArgs = (uintptr_t*)args;
        call.nArgCount = 2;
        EXPECT_EQ(QS_HANDLED, level->SetObjectExtraRender(&call));
        for (int i = 0; i < 300 && w.Current() == level; i++)
            ASSERT_NO_FATAL_FAILURE(w.Frames(1));
        ASSERT_STREQ("scene", w.Current()->m_pszName);
        EXPECT_EQ(2, w.ScriptLong(level, "g_nFinished"));
        ASSERT_NO_FATAL_FAILURE(w.Frames(30));
    }
}

namespace {

// The level's record: the bytes after the common state's closing marker.
size_t RecordOffset(const std::vector<uint8_t>& bytes)
{
    // The first match is taken. A hit returns at least 4, so the 0 at the end can only mean that
    // no marker was found.
    const uint8_t marker[4] = {0xBE, 0xBA, 0xFE, 0xCA};
    for (size_t i = 0; i + 4 <= bytes.size(); i++)
        if (std::memcmp(&bytes[i], marker, 4) == 0)
            return i + 4;
    return 0;
}

std::vector<uint8_t> SaveLevel(CObjectsLevelTiles* level)
{
    return SaveOneChunk(1, [level](CChunkDocument& doc, CChunk* chunk) {
        return QSucceeded(level->SaveToProfile(&doc, chunk));
    });
}

}  // namespace

TEST(TileWorld, AGameInProgressGoesThroughTheProfileAndDamagedRecordsAreRefused)
{
    ForgetProfiles();
    TileWorld w;
    ASSERT_NO_FATAL_FAILURE(w.StartToScene());
    CObjectsLevelTiles* level = w.Enter("door_switch", "switch");
    ASSERT_NE(nullptr, level);
    // One swap under way: selection on a cell.
    float x, y;
    // A first click on a cell only selects it, so the tiles stay as they are while the state is no
    // longer at rest.
    level->CellCentreOnScreen(4, &x, &y);
    w.Click(x, y);
    ASSERT_EQ(4, level->Board().State().m_nSelected);
    // Kept as the expected order for the round trip and again for the last load at the end of the
    // test.
    const std::vector<uint16_t> board = Tiles(level->Board());
    const std::vector<uint8_t> saved = SaveLevel(level);
    ASSERT_FALSE(saved.empty());
    const size_t record = RecordOffset(saved);
    ASSERT_GT(record, 0u);

    // Round trip onto a level that was reshuffled meanwhile.
    ASSERT_EQ(QS_OK, level->ExecuteCommand("reset"));
    {
        LoadedChunk loaded(saved);
        ASSERT_EQ(QS_OK, level->LoadFromProfile(loaded.chunk));
    }
    EXPECT_EQ(board, Tiles(level->Board()));
    EXPECT_EQ(TILE_GAME_SWITCH, level->Board().State().m_nGameType);
    EXPECT_EQ(TILE_NONE, level->Board().State().m_nSelected) << "a loaded record starts without a selection";
    EXPECT_EQ(1, level->Board().State().m_nLinkCount);
    ASSERT_NO_FATAL_FAILURE(w.Frames(2));   // the mesh is built again and drawn

    // Damaged records: each is refused whole and leaves nothing half read.
    const uint32_t cells = level->Board().CellCount();
    // The fields before the table add up to 62 bytes. The rows below use the same layout: the cell
    // width is at 28, the paused byte at 44, the move flags at 50 and the table's four-byte size
    // at 58, just before the table.
    const size_t linkTable = record + 28 + 16 + 4 + 4 + 1 + 4 + 1 + 4;   // the link table's bytes
    // The table has one byte per cell for each list, and this level has one list, so the cell
    // count follows after as many bytes as there are cells. After its four bytes each cell takes
    // four: two for the tile, one for the turn, one for the flags. The second cell's tile is thus
    // at cellCount + 8.
    const size_t cellCount = linkTable + cells;
    struct Mutation {
        const char* name;
        // Counted from the start of the saved bytes, not from the record. The new bytes replace as
        // many old ones, so the total length and the places of the other fields stay the same.
        size_t offset;
        std::vector<uint8_t> bytes;
    } mutations[] = {
        {"grid element past the elements", record, {0x40, 0, 0, 0}},
        {"game type slide in a switch record", record + 4, {1, 0, 0, 0}},
        {"unknown animation", record + 8, {3, 0, 0, 0}},
        {"animation cell past the grid", record + 12, {99, 0, 0, 0}},
        {"animation progress not a number", record + 20, {0, 0, 0xC0, 0x7F}},
        {"cell width infinite", record + 28, {0, 0, 0x80, 0x7F}},
        {"paused byte 2", record + 44, {2}},
        {"one column", record + 46, {1}},
        {"blank tile in a switch record", record + 48, {0, 0}},
        {"jigsaw move flags", record + 50, {0x01, 0}},
        {"link table size off the grid", linkTable - 4, {8, 0, 0, 0}},
        {"link flag 2", linkTable, {2}},
        {"cell count off the grid", cellCount, {4, 0, 0, 0}},
        {"cell count beyond the bytes", cellCount, {0xFF, 0xFF, 0, 0}},
        {"tile past the grid", cellCount + 4, {9, 0}},
        {"a tile twice", cellCount + 4 + 4, {(uint8_t)board[0], 0}},
        {"turn 4", cellCount + 4 + 2, {4}},
        {"cell flags 0x10", cellCount + 4 + 3, {0x10}},
    };
    for (const Mutation& m : mutations) {
        SCOPED_TRACE(m.name);
        ASSERT_LE(m.offset + m.bytes.size(), saved.size());
        // Each row damages a fresh copy, so a refusal can come from that one change alone.
        std::vector<uint8_t> bad = saved;
        std::copy(m.bytes.begin(), m.bytes.end(), bad.begin() + (std::ptrdiff_t)m.offset);
        {
            // The intact record goes in first so that the board has cells again. Without this, the
            // check for no cells below would pass just because the row before had cleared the
            // board.
            LoadedChunk intact(saved);
            ASSERT_EQ(QS_OK, level->LoadFromProfile(intact.chunk));
        }
        LoadedChunk loaded(bad);
        // The damage lies inside the level's own data, so the chunk around it must still load;
        // otherwise the level would never see the bad value.
        ASSERT_NE(nullptr, loaded.chunk);
        EXPECT_TRUE(QFailed(level->LoadFromProfile(loaded.chunk)));
        EXPECT_FALSE(level->Board().HasCells()) << "a refused record leaves the level without a game";
    }
    // Truncated records.
    for (size_t cut : {record + 3, linkTable, cellCount + 6}) {
        std::vector<uint8_t> bad(saved.begin(), saved.begin() + (std::ptrdiff_t)cut);
        LoadedChunk loaded(bad);
        // A cut file may already fail as a chunk, which leaves nothing to hand to the level. When
        // the chunk does load, the level itself has to refuse it.
        if (loaded.chunk) {
            EXPECT_TRUE(QFailed(level->LoadFromProfile(loaded.chunk))) << cut;
        }
    }
    // The intact record still loads.
    LoadedChunk loaded(saved);
    // The refusals before left the level without a game, so this load also shows that they do no
    // lasting harm.
    ASSERT_EQ(QS_OK, level->LoadFromProfile(loaded.chunk));
    EXPECT_EQ(board, Tiles(level->Board()));
}

namespace {

// Filled by the error hook and emptied before each call under test, so its size is the number of
// reports from that call.
std::vector<std::string> g_reports;

// Builds the text that the tests search, replacing each %S with the argument: "invalid %S" with
// "7" gives "invalid 7". A null format gives an empty report and a null argument adds nothing.
void RecordReport(const char16_t* builtin, const char16_t* format, const char* argument)
{
    std::string text;
    for (const char16_t* p = format; p && *p; p++) {
        if (p[0] == u'%' && p[1] == u'S') {
            text += argument ? argument : "";
            p++;
        } else {
            // Cutting to one byte keeps plain ASCII text as it is, which is enough for the
            // messages compared here.
            text += (char)*p;
        }
    }
    g_reports.push_back(text);
}

// Makes the call a script would make with a name and a value, without running a script. The
// argument array lives on the stack and is valid just for the duration of the call.
QSTATUS Param(CObjectsBase* level, const char* name, const char* value)
{
    ScriptCallRecord call = {};
    const char* args[2] = {name, value};
    call.pArgs = (uintptr_t*)args;
    call.nArgCount = 2;
    return level->SetObjectParameters(&call);
}

// One call under test with its stage, its expected status and its expected report. A nullptr check
// leaves the function empty, and the runner then skips it.
struct ParamRow {
    std::vector<std::pair<const char*, const char*>> before;   // calls that set the stage
    const char* name;
    const char* value;
    QSTATUS result;
    const char* report;    // part of the report, "" for none
    std::function<void(const STileState&)> check;
};

// Runs each row from the same empty stage, so rows do not depend on their order. The hook is
// replaced during the table to catch the reports.
void RunParamTable(CObjectsLevelTiles* level, const std::vector<ParamRow>& rows)
{
    PFN_SCRIPTERRORHOOK old = g_pfnScriptErrorHook;
    g_pfnScriptErrorHook = RecordReport;
    for (const ParamRow& row : rows) {
        SCOPED_TRACE(std::string(row.name) + " " + row.value);
        level->PrepareStart();
        // These fields are zeroed directly because rows rely on it: the calls that need a grid
        // first must find none, and a refused random count must leave the 0 in place.
        level->Board().State().m_nColumns = level->Board().State().m_nRows = 0;
        level->Board().State().m_nMoveFlags = 0;
        level->Board().State().m_nRandomCount = 0;
        for (const auto& call : row.before)
            ASSERT_EQ(QS_HANDLED, Param(level, call.first, call.second)) << call.first;
        // Reports from the stage calls are dropped, so the count below belongs to the tested call
        // alone.
        g_reports.clear();
        EXPECT_EQ(row.result, Param(level, row.name, row.value));
        if (*row.report) {
            // The count is asserted before the first report is read, as reading from an empty list
            // would be undefined.
            ASSERT_EQ(1u, g_reports.size());
            EXPECT_NE(std::string::npos, g_reports[0].find(row.report)) << g_reports[0];
        } else {
            // The streamed report is evaluated only when the expectation fails, and then the list
            // has a first element.
            EXPECT_TRUE(g_reports.empty()) << g_reports[0];
        }
        if (row.check)
            row.check(level->Board().State());
    }
    g_pfnScriptErrorHook = old;
}

}  // namespace

TEST(TileWorld, SwitchParametersSetTheGridAndRefuseWhatBreaksItsLimits)
{
    ForgetProfiles();
    TileWorld w;
    ASSERT_NO_FATAL_FAILURE(w.StartToScene());
    // The level is fetched by name while the scene is still current, so its parameters are tested
    // without a visit through the door.
    CObjectsLevelTiles* level = w.Level("switch");
    ASSERT_NE(nullptr, level);
    // Three columns by two rows give six cells, numbered from 1 in link lists. The list "1,6"
    // therefore marks cells 0 and 5, while 0 and 7 are refused.
    const std::pair<const char*, const char*> grid = {"switch_row_col", "3x2"};
    const std::pair<const char*, const char*> count = {"switch_link_count", "1"};
    // Sizes and counts are not all limited in the same way. A size of 1 is raised to 2, but 300
    // columns keep the low byte, 300 - 256 = 44, and a word gives 255. A random count of 0 becomes
    // 1, whereas 256 is refused and leaves the old value.
    RunParamTable(level, {
        {{}, "switch_game_play", "picture", QS_HANDLED, "", nullptr},
        {{}, "switch_game_play", "nothing", QS_FAIL, "unrecognize element nothing", nullptr},
        {{}, "switch_row_col", "1x1", QS_HANDLED, "",
         [](const STileState& s) { EXPECT_EQ(2, s.m_nColumns); EXPECT_EQ(2, s.m_nRows); }},
        {{}, "switch_row_col", "300x4", QS_HANDLED, "",
         [](const STileState& s) { EXPECT_EQ(44, s.m_nColumns); EXPECT_EQ(4, s.m_nRows); }},
        {{}, "switch_row_col", "wide", QS_HANDLED, "", [](const STileState& s) { EXPECT_EQ(255, s.m_nColumns); }},
        {{}, "switch_game_type", "rotate,switch", QS_HANDLED, "",
         [](const STileState& s) { EXPECT_EQ(TILE_GAME_ROTATE, s.m_nGameType); EXPECT_EQ(0x30, s.m_nMoveFlags); }},
        {{}, "switch_selected_color", "0x80FF0000", QS_HANDLED, "",
         [](const STileState& s) { EXPECT_EQ(0x80FF0000u, s.m_nSelectedColor); }},
        {{}, "switch_selected_color", "red", QS_HANDLED, "",
         [](const STileState& s) { EXPECT_EQ(0xFFFFFFFFu, s.m_nSelectedColor); }},
        {{}, "switch_random_count", "0", QS_HANDLED, "", [](const STileState& s) { EXPECT_EQ(1, s.m_nRandomCount); }},
        {{}, "switch_random_count", "256", QS_FAIL, "above 255", [](const STileState& s) { EXPECT_EQ(0, s.m_nRandomCount); }},
        {{}, "switch_link_count", "2", QS_FAIL, "must be called after \"switch_row_col\"", nullptr},
        {{grid}, "switch_link_count", "0", QS_HANDLED, "", [](const STileState& s) { EXPECT_EQ(1, s.m_nLinkCount); }},
        {{grid}, "switch_link_count", "300", QS_FAIL, "above 255", nullptr},
        {{grid}, "switch_link_list", "1,2", QS_FAIL, "beyond the lists announced", nullptr},
        {{grid, count}, "switch_link_list", "1,6", QS_HANDLED, "",
         [](const STileState& s) { EXPECT_EQ(1, s.m_pLinkLists[0]); EXPECT_EQ(0, s.m_pLinkLists[1]); EXPECT_EQ(1, s.m_pLinkLists[5]); }},
        {{grid, count}, "switch_link_list", "", QS_HANDLED, "", [](const STileState& s) { EXPECT_EQ(1u, s.m_nLinkListsFilled); }},
        {{grid, count}, "switch_link_list", "0,1", QS_FAIL, "invalid switch_link_list 0,1", nullptr},
        {{grid, count}, "switch_link_list", "7", QS_FAIL, "invalid switch_link_list 7", nullptr},
        {{grid, count, {"switch_link_list", "1,2"}}, "switch_link_list", "3,4", QS_FAIL, "beyond the lists announced", nullptr},
        {{grid, count}, "switch_row_col", "4x4", QS_FAIL, "must come before", [](const STileState& s) { EXPECT_EQ(3, s.m_nColumns); }},
        {{}, "switch_unknown", "1", QS_FAIL, "", nullptr},
    });
    // "reset" with switching and no list that holds two cells is refused, and so is a start
    // without a random count; a shuffle that can run starts and clears the finish.
    g_pfnScriptErrorHook = RecordReport;
    level->PrepareStart();
    // The list "2" holds a single cell, so there is nothing to swap it with and the shuffle has no
    // move.
    for (auto call : {grid, std::make_pair("switch_game_type", "switch"), count, std::make_pair("switch_link_list", "2")})
        ASSERT_EQ(QS_HANDLED, Param(level, call.first, call.second));
    // Written straight into the state, since the parameter would turn a 0 into 1 and the missing
    // count could not be reached.
    level->Board().State().m_nRandomCount = 0;
    g_reports.clear();
    // Both the count and the list are wrong at this point, and the report names the count, so that
    // is checked first. Once the count is given, the second reset gets as far as the list.
    EXPECT_EQ(QS_FAIL, level->ExecuteCommand("reset"));
    ASSERT_EQ(1u, g_reports.size());
    EXPECT_NE(std::string::npos, g_reports[0].find("no random count")) << g_reports[0];
    ASSERT_EQ(QS_HANDLED, Param(level, "switch_random_count", "4"));
    g_reports.clear();
    EXPECT_EQ(QS_FAIL, level->ExecuteCommand("reset"));
    ASSERT_EQ(1u, g_reports.size());
    EXPECT_NE(std::string::npos, g_reports[0].find("no link list holds two cells")) << g_reports[0];
    g_pfnScriptErrorHook = nullptr;
    EXPECT_EQ(QS_OK, level->ExecuteCommand("pause"));
    EXPECT_EQ(1, level->Board().State().m_bPaused);
    EXPECT_EQ(QS_OK, level->ExecuteCommand("resume"));
    EXPECT_EQ(QS_FAIL, level->ExecuteCommand("jump"));
}

TEST(TileWorld, JigsawParametersSetTheGridAndTheBlank)
{
    ForgetProfiles();
    TileWorld w;
    ASSERT_NO_FATAL_FAILURE(w.StartToScene());
    CObjectsLevelTiles* level = w.Level("jigsaw");
    ASSERT_NE(nullptr, level);
    const std::pair<const char*, const char*> grid = {"jigsaw_row_col", "3x2"};
    // The blank is given as column x row counted from 1: 3x2 gives (3 - 1) + (2 - 1) * 3 = cell 5,
    // and 0x0 is raised to the first cell. Column 4 is outside the three columns and refused. A
    // new 2x2 grid drops the blank, as cell 5 does not exist in four cells.
    RunParamTable(level, {
        {{}, "jigsaw_game_play", "picture", QS_HANDLED, "", nullptr},
        {{}, "jigsaw_game_play", "frame", QS_FAIL, "unrecognize element frame", nullptr},
        {{}, "jigsaw_row_col", "0x9", QS_HANDLED, "", [](const STileState& s) { EXPECT_EQ(2, s.m_nColumns); EXPECT_EQ(9, s.m_nRows); }},
        {{}, "jigsaw_random_count", "-3", QS_HANDLED, "", [](const STileState& s) { EXPECT_EQ(1, s.m_nRandomCount); }},
        {{}, "jigsaw_random_count", "1000", QS_FAIL, "above 255", nullptr},
        {{}, "jigsaw_game_type", "blank=1x1", QS_FAIL, "must be called after \"jigsaw_row_col\"", nullptr},
        {{grid}, "jigsaw_game_type", "slide_x,blank=1x1", QS_HANDLED, "",
         [](const STileState& s) { EXPECT_EQ(0, s.m_nBlankTile); EXPECT_EQ(0x03, s.m_nMoveFlags); EXPECT_EQ(TILE_GAME_SLIDE, s.m_nGameType); }},
        {{grid}, "jigsaw_game_type", "blank=0x0", QS_HANDLED, "", [](const STileState& s) { EXPECT_EQ(0, s.m_nBlankTile); }},
        {{grid}, "jigsaw_game_type", "blank=3x2", QS_HANDLED, "", [](const STileState& s) { EXPECT_EQ(5, s.m_nBlankTile); }},
        {{grid}, "jigsaw_game_type", "blank=4x1", QS_FAIL, "blank cell outside the grid", nullptr},
        {{grid}, "jigsaw_game_type", "rotate, slide_y,slide_repeat,switch", QS_HANDLED, "",
         [](const STileState& s) { EXPECT_EQ(TILE_GAME_ROTATE, s.m_nGameType); EXPECT_EQ(0x3D, s.m_nMoveFlags); }},
        {{grid, {"jigsaw_game_type", "slide_x,blank=3x2"}}, "jigsaw_row_col", "2x2", QS_HANDLED, "",
         [](const STileState& s) { EXPECT_EQ(TILE_NONE, s.m_nBlankTile); }},
        {{}, "switch_row_col", "3x3", QS_FAIL, "", nullptr},
    });
    // Repeat alone moves nothing: refused at "reset".
    PFN_SCRIPTERRORHOOK old = g_pfnScriptErrorHook;
    g_pfnScriptErrorHook = RecordReport;
    level->PrepareStart();
    // The flags must start empty so that repeat is the sole move flag set; a slide or swap left
    // over would give the shuffle a move and hide the refusal.
    level->Board().State().m_nMoveFlags = 0;
    for (auto call : {grid, std::make_pair("jigsaw_game_type", "slide_repeat"), std::make_pair("jigsaw_random_count", "5")})
        ASSERT_EQ(QS_HANDLED, Param(level, call.first, call.second));
    g_reports.clear();
    EXPECT_EQ(QS_FAIL, level->ExecuteCommand("reset"));
    ASSERT_EQ(1u, g_reports.size());
    EXPECT_NE(std::string::npos, g_reports[0].find("no move kind")) << g_reports[0];
    g_pfnScriptErrorHook = old;
}
