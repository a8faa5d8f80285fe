// The sliding-block puzzle's rules through its model: the parameters with their limits, the
// blocks and board built from them, drags with their axes, collisions and rounding, a solver
// that plays a board to its end, and the saved record.
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "HiddenObjects/src.v3/levels/SlidingModel.h"
#include "QualtroUtils/ChunkSync.h"
#include "QualtroUtils/UtilsFile.h"
#include "tests/support/ChunkRoundTrip.h"

namespace {

// Handed to Sync as the number of elements, so a saved board element may be at most 2; the damaged
// record that stores 3 depends on this.
constexpr uint32_t kElements = 3;   // "frame" 0, "board" 1, "other" 2

// Stands in for the level loader: it resolves element names and collects the messages that
// SetParameter sends. The report callback captures this, so a copied or moved Host would still
// write into the original's list; keep it in place while its callbacks are used.
struct Host {
    std::vector<std::string> reports;
    SLevelParameterHost host;
    Host()
    {
        // A name outside the table gives -1, which the parameter table uses to check how an
        // unknown board element is refused.
        host.findElement = [](const char* name) -> int32_t {
            static const std::map<std::string, int32_t> names = {{"frame", 0}, {"board", 1}, {"other", 2}};
            auto it = names.find(name);
            return it == names.end() ? -1 : it->second;
        };
        host.report = [this](const char16_t* format, const char* argument) {
            std::string text = QUtf16ToUtf8(format);
            // Puts the argument in place of the first %S, two characters long; a null argument
            // leaves nothing there. The texts in the parameter table are compared after this step,
            // so they contain the offending value itself.
            const size_t at = text.find("%S");
            if (at != std::string::npos)
                text.replace(at, 2, argument ? argument : "");
            reports.push_back(text);
        };
    }
};

// A vector of pairs and not a map, because the order of the calls matters and the same key comes
// back once for each line of a grid.
typedef std::vector<std::pair<const char*, const char*>> Calls;

// Returns void because ASSERT_EQ needs that. A refused call ends this function alone: the calls
// after it are not made, while the test that called it goes on with a half-configured model.
void Apply(CSlidingModel& m, Host& h, const Calls& calls)
{
    for (const auto& c : calls)
        ASSERT_EQ(QS_HANDLED, m.SetParameter(c.first, c.second, h.host)) << c.first << "=" << c.second;
}

// A 4 x 4 board: the key block (1, two cells wide) must reach the exit in the last column of row
// 1; block 2 (upright) stands in its way, and block 3 below keeps block 2 from moving down.
const Calls kPuzzle = {
    {"sliding_game_play", "board"},
    {"sliding_ref_row_col", "4x4"},
    {"sliding_add_ref_line", "1,1,2,0"},
    {"sliding_add_ref_line", "3,3,2,0"},
    {"sliding_add_ref_line", "4,0,0,0"},
    {"sliding_add_ref_line", "0,0,0,0"},
    {"sliding_board_row_col", "4x4"},
    {"sliding_add_board_line", "0,0,2,0"},
    {"sliding_add_board_line", "*1,*1,2,@0"},
    {"sliding_add_board_line", "0,0,3,3"},
    {"sliding_add_board_line", "0,4,0,0"},
};

// A 4 x 2 board with a one-cell key that slides both ways and two exit cells in the last column.
const Calls kTwoExits = {
    {"sliding_game_play", "board"},
    {"sliding_ref_row_col", "2x2"},
    {"sliding_add_ref_line", "1,0"},
    {"sliding_add_ref_line", "0,0"},
    {"sliding_set_ref_type", "char=1,mode=slide_xy"},
    {"sliding_board_row_col", "4x2"},
    {"sliding_add_board_line", "*1,0,0,@0"},
    {"sliding_add_board_line", "0,0,0,@0"},
};

// Brings a model to a playable state in the order it needs: parameters, Build for the blocks and
// the exit side, the board rectangle for pointer positions, then Reset to lay out the tiles.
void Start(CSlidingModel& m, const Calls& calls)
{
    Host h;
    Apply(m, h, calls);
    ASSERT_EQ(QS_OK, m.Build());
    // Makes every tile 100 units square with the board's corner at 0,0, the scale that Drag and
    // the direct Press calls count on. Cell (2, 1) then covers x 200 to 300 and y 100 to 200.
    m.SetBoardRect(0.0f, 0.0f, 100.0f * m.m_nBoardCols, 100.0f * m.m_nBoardRows);
    ASSERT_EQ(QS_OK, m.Reset());
}

// Presses the centre of a cell, moves the pointer by (dx, dy) tile sizes in steps, releases.
SSlidingRelease Drag(CSlidingModel& m, uint32_t column, uint32_t row, float dx, float dy, int steps = 4)
{
    // The centre leaves half a tile to each side, so the press hits the wanted cell. Column 3, row
    // 0 gives (350, 50).
    const float x = column * 100.0f + 50.0f, y = row * 100.0f + 50.0f;
    // A refused press hands back a default release and sends no Move or Release to the model.
    if (!m.Press(x, y))
        return {};
    // Each position is measured from the press and not from the previous step. With dx = 3 and
    // four steps the pointer stands 75, 150, 225 and 300 units away, so the last one is the exact
    // distance asked for.
    for (int s = 1; s <= steps; s++)
        m.Move(x + dx * 100.0f * s / steps, y + dy * 100.0f * s / steps);
    return m.Release();
}

// Writes the layout as one character per cell, row after row: a dot for an empty cell, otherwise a
// letter for the block in it. Equal strings mean that the blocks stand alike, which the solver
// uses as its key for visited positions; flags such as the exit are left out.
std::string Instances(const CSlidingModel& m)
{
    std::string key;
    for (uint32_t k = 0; k < m.BoardCells(); k++)
        key += m.Tile(k).IsEmpty() ? '.' : (char)('a' + m.Tile(k).block);
    return key;
}

// Finds the key by the sign of its flags and gives the leftmost column it covers in this row, or
// -1 when the row has none. The test for an empty tile has to stay, because an exit cell the key
// has left can still carry the key's negative flags.
int32_t KeyColumn(const CSlidingModel& m, uint32_t row)
{
    for (uint32_t c = 0; c < m.m_nBoardCols; c++)
        if (!m.Tile(row * m.m_nBoardCols + c).IsEmpty() && m.Tile(row * m.m_nBoardCols + c).flags < 0)
            return (int32_t)c;
    return -1;
}

}  // namespace

// Every row of the table gets a new model and host: the calls in before must succeed, then one
// further call is compared by status, by message and by what it left in the model.
TEST(SlidingModel, ParametersTakeTheirValuesAndRefuseWhatBreaksTheGrids)
{
    struct Row {
        Calls before;
        const char* key;
        const char* value;
        QSTATUS result;
        const char* report;
        // Runs after refused calls too, which is how the table shows that a bad line leaves the
        // line count and the grid as they were.
        std::function<void(const CSlidingModel&)> check;
    };
    const Calls ref2x2 = {{"sliding_ref_row_col", "2x2"}};
    // A finished reference with block 1 as a single cell, and a board of three columns without a
    // line yet. Rows that start from it fill the first line: four values are too many, and 257 is
    // stored as 1, its remainder modulo 256.
    const Calls board = {{"sliding_ref_row_col", "2x2"}, {"sliding_add_ref_line", "1,0"}, {"sliding_add_ref_line", "0,0"},
                         {"sliding_board_row_col", "3x2"}};
    const std::vector<Row> rows = {
        {{}, "sliding_game_play", "board", QS_HANDLED, "", [](const CSlidingModel& m) { EXPECT_EQ(1, m.m_nBoardElement); }},
        {{}, "sliding_game_play", "nothing", QS_FAIL, "unrecognize element nothing",
         [](const CSlidingModel& m) { EXPECT_EQ(-1, m.m_nBoardElement); }},
        {{}, "sliding_ref_row_col", "4x3", QS_HANDLED, "",
         [](const CSlidingModel& m) {
             EXPECT_EQ(4, m.m_nRefCols);
             EXPECT_EQ(3, m.m_nRefRows);
             EXPECT_EQ(12u, m.m_refGrid.size());
             // There is one mode for each reference cell, so index 11 is the last of the 4 x 3
             // grid.
             EXPECT_EQ(SLIDING_MODE_AUTO, m.m_blockModes[11]);
         }},
        {{}, "sliding_ref_row_col", "1x260", QS_HANDLED, "",
         [](const CSlidingModel& m) {
             // Out-of-range sides are changed and not refused: 1 comes out as 2, and 260 comes out
             // as 4, its remainder modulo 256.
             EXPECT_EQ(2, m.m_nRefCols);
             EXPECT_EQ(4, m.m_nRefRows);
         }},
        {{}, "sliding_ref_row_col", "junk", QS_HANDLED, "", [](const CSlidingModel& m) { EXPECT_EQ(255, m.m_nRefCols); }},
        {ref2x2, "sliding_add_ref_line", " 1, +2", QS_HANDLED, "",
         [](const CSlidingModel& m) {
             // The blank and the plus sign in front of the numbers are accepted.
             EXPECT_EQ(1, m.m_refGrid[0]);
             EXPECT_EQ(2, m.m_refGrid[1]);
             EXPECT_EQ(1, m.m_nRefLines);
         }},
        {ref2x2, "sliding_add_ref_line", "1,2,3", QS_FAIL, "too many values in the line 1,2,3",
         [](const CSlidingModel& m) { EXPECT_EQ(0, m.m_nRefLines); }},
        {ref2x2, "sliding_add_ref_line", "1,4", QS_FAIL, "value outside the reference cells in 1,4",
         [](const CSlidingModel& m) { EXPECT_EQ(0, m.m_refGrid[0]); }},
        {ref2x2, "sliding_add_ref_line", "-1", QS_FAIL, "value outside the reference cells in -1",
         [](const CSlidingModel&) {}},
        {{{"sliding_ref_row_col", "2x2"}, {"sliding_add_ref_line", "1"}}, "sliding_add_ref_line", "3", QS_FAIL,
         "block numbers of the reference must run from 1 without gaps",
         [](const CSlidingModel& m) {
             // The value 3 comes with the last row while no cell holds 2. The whole line is taken
             // back: the count stays at 1 and cell 2, the first of the second row, is 0 again.
             EXPECT_EQ(1, m.m_nRefLines);
             EXPECT_EQ(0, m.m_refGrid[2]);
         }},
        {{{"sliding_ref_row_col", "2x2"}, {"sliding_add_ref_line", "1"}, {"sliding_add_ref_line", "2"}},
         "sliding_add_ref_line", "1", QS_FAIL, "too many call of \"sliding_add_ref_line\"", [](const CSlidingModel&) {}},
        {{}, "sliding_add_ref_line", "1", QS_FAIL, "too many call of \"sliding_add_ref_line\"", [](const CSlidingModel&) {}},
        {ref2x2, "sliding_set_ref_type", "char=2, mode=slide_y, char=3,mode=static", QS_HANDLED, "",
         [](const CSlidingModel& m) {
             // Block numbers in the text count from 1 and the modes from 0, so char=2 lands at
             // index 1. One value may set several blocks, each mode going to the char before it.
             EXPECT_EQ(SLIDING_MODE_Y, m.m_blockModes[1]);
             EXPECT_EQ(SLIDING_MODE_STATIC, m.m_blockModes[2]);
         }},
        {ref2x2, "sliding_set_ref_type", "char=5,mode=slide_x", QS_FAIL,
         "invalid char call of \"sliding_set_ref_type\"", [](const CSlidingModel&) {}},
        {ref2x2, "sliding_set_ref_type", "mode=slide_x", QS_FAIL, "undefined char call of \"sliding_set_ref_type\"",
         [](const CSlidingModel&) {}},
        {ref2x2, "sliding_set_ref_type", "char=1,mode=diagonal", QS_FAIL,
         "invalid mode call of \"sliding_set_ref_type\"",
         [](const CSlidingModel& m) { EXPECT_EQ(SLIDING_MODE_AUTO, m.m_blockModes[0]); }},
        {board, "sliding_add_board_line", "@0,*1", QS_HANDLED, "",
         [](const CSlidingModel& m) {
             // The marks travel with the number in the same cell: @ in front of 0 leaves just the
             // exit flag, and * in front of 1 joins the key flag to block number 1.
             EXPECT_EQ(SLIDING_EXIT, m.m_layout[0]);
             EXPECT_EQ(SLIDING_KEY | 1, m.m_layout[1]);
         }},
        {board, "sliding_add_board_line", "1,0,0,0", QS_FAIL, "too many values in the line 1,0,0,0",
         [](const CSlidingModel& m) { EXPECT_EQ(0, m.m_nBoardLines); }},
        {board, "sliding_add_board_line", "257", QS_HANDLED, "", [](const CSlidingModel& m) { EXPECT_EQ(1, m.m_layout[0]); }},
        // The last line completes the board: a block number the reference lacks is refused.
        {{{"sliding_ref_row_col", "2x2"}, {"sliding_add_ref_line", "1"}, {"sliding_add_ref_line", "0"},
          {"sliding_board_row_col", "2x2"}, {"sliding_add_board_line", "1"}},
         "sliding_add_board_line", "0,2", QS_FAIL, "a block of the board is not in the reference",
         [](const CSlidingModel& m) {
             // Cell 3 would have held the unknown block 2. The check needs the full board, yet it
             // still undoes the line that completed it.
             EXPECT_EQ(1, m.m_nBoardLines);
             EXPECT_EQ(0, m.m_layout[3]);
         }},
        // An upright block whose lower cell would fall below the board.
        {{{"sliding_ref_row_col", "2x2"}, {"sliding_add_ref_line", "1"}, {"sliding_add_ref_line", "1"},
          {"sliding_board_row_col", "2x2"}, {"sliding_add_board_line", "0"}},
         "sliding_add_board_line", "1", QS_FAIL, "a block of the board does not fit its place",
         [](const CSlidingModel& m) { EXPECT_EQ(1, m.m_nBoardLines); }},
        {{{"sliding_board_row_col", "2x2"}, {"sliding_add_board_line", "0"}, {"sliding_add_board_line", "0"}},
         "sliding_add_board_line", "0", QS_FAIL, "too many call of \"sliding_add_board_line\"",
         [](const CSlidingModel&) {}},
        {{}, "another", "1", QS_HANDLED, "", [](const CSlidingModel&) {}},
    };
    for (size_t r = 0; r < rows.size(); r++) {
        SCOPED_TRACE("row " + std::to_string(r) + " " + rows[r].key + "=" + rows[r].value);
        CSlidingModel m;
        Host h;
        // Uses the same host as the call under test, so the setup must not cause a report itself,
        // or the count of one below would be wrong.
        Apply(m, h, rows[r].before);
        EXPECT_EQ(rows[r].result, m.SetParameter(rows[r].key, rows[r].value, h.host));
        if (rows[r].report[0]) {
            // Has to be an ASSERT: with no report collected, the next line would read past the end
            // of the list.
            ASSERT_EQ(1u, h.reports.size());
            EXPECT_EQ(rows[r].report, h.reports[0]);
        } else {
            // The streamed reports[0] is evaluated on failure alone, and then at least one report
            // exists.
            EXPECT_TRUE(h.reports.empty()) << h.reports[0];
        }
        rows[r].check(m);
    }
}

// The puzzle sets no modes, so the axes checked here come from each block's shape during Build.
// Blocks are numbered from 1 in the parameters and from 0 in m_blocks, which makes m_blocks[3]
// block 4.
TEST(SlidingModel, BlocksTakeTheirAxesAndTheBoardItsInstances)
{
    CSlidingModel m;
    Start(m, kPuzzle);
    ASSERT_EQ(4u, m.m_blocks.size());
    EXPECT_EQ(SLIDING_MODE_X, m.m_blocks[0].mode);    // two cells wide
    EXPECT_EQ(SLIDING_MODE_Y, m.m_blocks[1].mode);    // two cells tall
    EXPECT_EQ(SLIDING_MODE_XY, m.m_blocks[3].mode);   // one cell
    EXPECT_EQ(4, m.m_nExitSide);
    // Read it in fours: "..b." is row 0, "aab." row 1 with the key as a, "..cc" row 2 and ".d.."
    // row 3. The exit at cell 7 shows as a dot because no block stands on it.
    EXPECT_EQ("..b.aab...cc.d..", Instances(m));
    EXPECT_LT(m.Tile(4).flags, 0);
    EXPECT_EQ(SLIDING_EXIT, m.Tile(7).flags);
    // No exit in the first or last column: the board does not build.
    CSlidingModel none;
    Host h;
    // The board has three columns and its exit sits in the middle one. The parameters accept it,
    // so the refusal comes from Build, along with a reason text.
    Apply(none, h, {{"sliding_ref_row_col", "2x2"}, {"sliding_add_ref_line", "1"}, {"sliding_add_ref_line", "0"},
                    {"sliding_board_row_col", "3x2"}, {"sliding_add_board_line", "1,@0"}, {"sliding_add_board_line", "0"}});
    const char* reason = nullptr;
    EXPECT_EQ(QS_FAIL, none.Build(&reason));
    EXPECT_STREQ("no exit cell in the first or last column", reason);
}

// Each row drags on a new board, so its end position depends on that one drag. An exact half goes
// back towards the start: 0.5 gives 0 cells and 1.5 gives 1. The drag of 9 tiles stops at column
// 3, the last of four, and the drag to the left stays at column 0.
TEST(SlidingModel, DragsMoveByWholeCellsAlongOneAxisAndStopAtOtherBlocks)
{
    struct Row {
        float dx, dy;
        int32_t column, row;   // where the key ends
    };
    // The one-cell key from (0, 0): half a tile stays, 0.51 moves one, 1.5 one, 1.51 two; the
    // first dominant direction locks the axis.
    const std::vector<Row> rows = {
        {0.5f, 0.0f, 0, 0}, {0.51f, 0.0f, 1, 0}, {1.5f, 0.0f, 1, 0}, {1.51f, 0.0f, 2, 0},
        {9.0f, 0.0f, 3, 0}, {0.0f, 0.8f, 0, 1},  {-1.0f, 0.0f, 0, 0},
    };
    for (const Row& r : rows) {
        CSlidingModel m;
        Start(m, kTwoExits);
        Drag(m, 0, 0, r.dx, r.dy);
        // Looks in row 0 first and otherwise takes row 1. If the key stood in neither, KeyColumn
        // would give -1 and the column check would fail.
        const int32_t row = KeyColumn(m, 0) >= 0 ? 0 : 1;
        EXPECT_EQ(r.column, KeyColumn(m, (uint32_t)row)) << r.dx << "," << r.dy;
        EXPECT_EQ(r.row, row) << r.dx << "," << r.dy;
    }
    // Axis lock: a drag that starts sideways does not turn downwards.
    CSlidingModel m;
    Start(m, kTwoExits);
    ASSERT_TRUE(m.Press(50.0f, 50.0f));
    // 30 units sideways against 2 downwards fixes the horizontal axis. The next move goes a full
    // tile down but still only 30 units across, and 0.3 of a tile rounds to none, so the key ends
    // where it began.
    m.Move(80.0f, 52.0f);
    m.Move(80.0f, 150.0f);
    m.Release();
    EXPECT_EQ(0, KeyColumn(m, 0));
    // In the puzzle, the wide key cannot move up, and moves right only as far as block 2 allows
    // (not at all); upright block 2 does not move sideways; an empty cell takes the press.
    CSlidingModel p;
    Start(p, kPuzzle);
    const std::string before = Instances(p);
    Drag(p, 0, 1, 0.0f, -1.0f);
    Drag(p, 0, 1, 2.0f, 0.0f);
    Drag(p, 2, 0, 1.0f, 0.0f);
    // One comparison serves all three drags, since a block moved by any of them would change the
    // string.
    EXPECT_EQ(before, Instances(p));
    EXPECT_TRUE(p.Press(50.0f, 50.0f));
    EXPECT_EQ(-1, p.DraggedInstance());
    p.Release();
    // The board rectangle begins at x = 0, so -5 lies outside and the press is refused, unlike a
    // press on an empty cell.
    EXPECT_FALSE(p.Press(-5.0f, 50.0f));
}

// The exits are cells 3 and 7 while the key covers one cell, so no position covers both. A solved
// result here could only come from counting the flags left behind at cell 3.
TEST(SlidingModel, AnExitCellTheKeyHasLeftDoesNotCountAsCovered)
{
    CSlidingModel m;
    Start(m, kTwoExits);
    EXPECT_FALSE(Drag(m, 0, 0, 3.0f, 0.0f).bSolved);
    EXPECT_EQ(3, KeyColumn(m, 0));
    // Down one: the upper exit keeps the key's flags but holds no tile.
    EXPECT_FALSE(Drag(m, 3, 0, 0.0f, 1.0f).bSolved);
    // Reaching row 1 also shows that a new press chooses its axis afresh: this block slid sideways
    // in the drag before.
    EXPECT_EQ(3, KeyColumn(m, 1));
    EXPECT_FALSE(m.IsSolved());
}

// Positions are taken from the front of the queue and new ones added at the back, so shorter paths
// are tried first and the first solution found uses the fewest drags.
TEST(SlidingModel, ASolverPlaysTheBoardToItsEndAndResetStartsAgain)
{
    // Breadth-first search over the model's own moves.
    CSlidingModel start;
    Start(start, kPuzzle);
    // Keeps a full copy of the model with the drags that led to it. The search relies on copies
    // being independent, because every attempt plays on its own.
    struct Node {
        CSlidingModel model;
        std::vector<std::vector<float>> path;
    };
    std::deque<Node> queue;
    std::map<std::string, bool> seen;
    queue.push_back({start, {}});
    seen[Instances(start)] = true;
    std::vector<std::vector<float>> solution;
    bool found = false;
    while (!queue.empty() && !found) {
        Node node = queue.front();
        queue.pop_front();
        // A block of two cells is tried from both of them; the second attempt ends in a layout
        // already seen and is dropped.
        for (uint32_t cell = 0; cell < node.model.BoardCells() && !found; cell++) {
            if (node.model.Tile(cell).IsEmpty())
                continue;
            for (const auto& d : std::vector<std::pair<float, float>>{{1, 0}, {-1, 0}, {0, 1}, {0, -1}})
                for (float steps = 1; steps <= 3 && !found; steps++) {
                    // Drag changes the model it is given, so each attempt starts from a new copy
                    // and the node stays as it was for the next one. Three tiles are the furthest
                    // a block can travel on a side of four.
                    CSlidingModel next = node.model;
                    const uint32_t c = cell % next.m_nBoardCols, r = cell / next.m_nBoardCols;
                    const SSlidingRelease rel = Drag(next, c, r, d.first * steps, d.second * steps);
                    // Looking up a new layout inserts it as false, and the line after this check
                    // turns it to true. A blocked drag ends here as well, since it moved nothing.
                    if (!rel.bMoved || seen[Instances(next)])
                        continue;
                    seen[Instances(next)] = true;
                    Node child = {next, node.path};
                    // Records the pressed cell and the distance in tiles, the same four arguments
                    // that Drag takes when the solution is played again.
                    child.path.push_back({(float)c, (float)r, d.first * steps, d.second * steps});
                    if (rel.bSolved) {
                        solution = child.path;
                        found = true;
                    }
                    queue.push_back(child);
                }
        }
    }
    ASSERT_TRUE(found);
    // Block 3 goes two left, block 2 two down, the key two right. Fewer cannot do: block 2 must
    // drop two rows to clear row 1, and block 3 covers the column it needs.
    EXPECT_EQ(3u, solution.size());
    // Played again, only the last move solves.
    CSlidingModel play;
    Start(play, kPuzzle);
    int solved = 0;
    for (size_t k = 0; k < solution.size(); k++) {
        const std::vector<float>& mv = solution[k];
        const SSlidingRelease rel = Drag(play, (uint32_t)mv[0], (uint32_t)mv[1], mv[2], mv[3]);
        EXPECT_TRUE(rel.bMoved);
        // Compares both ways: the last drag must report the solution and every earlier one must
        // not.
        EXPECT_EQ(k + 1 == solution.size(), rel.bSolved);
        solved += rel.bSolved;
    }
    EXPECT_EQ(1, solved);
    EXPECT_EQ(1, play.m_bSolved);
    // Reset must clear the solved flag and bring back the starting layout without another Build.
    ASSERT_EQ(QS_OK, play.Reset());
    EXPECT_EQ(0, play.m_bSolved);
    EXPECT_EQ(Instances(start), Instances(play));
}

// ---------------------------------------------------------------------------------------------
// Saved record

namespace {

// Takes the model by non-const reference because Sync serves both directions; the true given to
// CChunkSync selects writing, and Load passes false.
std::vector<uint8_t> Save(CSlidingModel& m)
{
    return SaveOneChunk(1, [&](CChunkDocument&, CChunk* chunk) {
        CChunkSync s(chunk, true);
        return m.Sync(s, kElements);
    });
}

// Gives false both when the bytes hold no chunk and when Sync refuses its contents. The chunk
// comes from loaded, which therefore stays in scope until Sync is done.
bool Load(const std::vector<uint8_t>& bytes, CSlidingModel* out)
{
    LoadedChunk loaded(bytes);
    if (!loaded.chunk)
        return false;
    CChunkSync s(loaded.chunk, false);
    return out->Sync(s, kElements);
}

}  // namespace

TEST(SlidingModel, AGameInProgressComesBackWhole)
{
    CSlidingModel m;
    Start(m, kPuzzle);
    // Moves block 3 out of the way before saving, so the current tiles differ from the initial
    // ones and a record that mixed them up would show.
    Drag(m, 2, 2, -2.0f, 0.0f);
    const std::vector<uint8_t> bytes = Save(m);
    ASSERT_FALSE(bytes.empty());
    // Gets no parameters, no Build and no SetBoardRect, so all that the later drags need, the tile
    // size included, has to come from the record.
    CSlidingModel back;
    ASSERT_TRUE(Load(bytes, &back));
    // Saving the loaded model again must give the same bytes, which also covers fields that the
    // layout string does not show.
    EXPECT_EQ(Save(back), bytes);
    EXPECT_EQ(Instances(m), Instances(back));
    // The game goes on from there.
    EXPECT_TRUE(Drag(back, 2, 0, 0.0f, 2.0f).bMoved);
    EXPECT_TRUE(Drag(back, 1, 1, 2.0f, 0.0f).bSolved);
    // A level that never started saves and loads too.
    CSlidingModel idle;
    const std::vector<uint8_t> empty = Save(idle);
    CSlidingModel idleBack;
    EXPECT_TRUE(Load(empty, &idleBack));
    EXPECT_FALSE(idleBack.HasGame());
}

TEST(SlidingModel, DamagedRecordsAreRefused)
{
    CSlidingModel m;
    Start(m, kPuzzle);
    const std::vector<uint8_t> good = Save(m);
    // Offsets: header 20, board element 4, sides 4, grid 32, block count 2, then the blocks.
    const size_t grid = 20 + 8, blocks = grid + 32 + 2;
    // Copies with memcpy because the offsets need not be aligned for the type; the value is
    // written in the byte order of the machine.
    auto put16 = [](std::vector<uint8_t>& b, size_t at, uint16_t v) { std::memcpy(&b[at], &v, 2); };
    auto put32 = [](std::vector<uint8_t>& b, size_t at, uint32_t v) { std::memcpy(&b[at], &v, 4); };
    // A block: origin 4, cell count 2, 12 per cell, mode 1; blocks 0 to 2 have two cells, 3 one.
    const size_t block0Cells = blocks + 6, afterBlocks = blocks + 3 * 31 + 19;
    // The initial tiles are found from the front, at 62 + 112 + 8 = 182, and the current ones from
    // the end, as the last 16 tiles of 12 bytes.
    const size_t initial = afterBlocks + 8, current = good.size() - 16 * 12;
    // Each entry spoils one thing in a good record, mostly with the first value past the limit:
    // element 3 of three, column 4 of four, piece 16 of sixteen cells. The tile entries use cell
    // 2, where block 2 stands; an empty cell would not test the same rule. The half-empty tile
    // loses its piece but keeps its block.
    const std::vector<std::pair<const char*, std::function<void(std::vector<uint8_t>&)>>> mutations = {
        {"board element beyond the elements", [&](std::vector<uint8_t>& b) { put32(b, 20, 3); }},
        {"reference side 1", [&](std::vector<uint8_t>& b) { put16(b, 24, 1); }},
        {"reference value beyond the cells", [&](std::vector<uint8_t>& b) { put16(b, grid + 6, 16); }},
        {"more blocks than cells", [&](std::vector<uint8_t>& b) { put16(b, blocks - 2, 17); }},
        {"block origin outside", [&](std::vector<uint8_t>& b) { put16(b, blocks, 4); }},
        {"no cells", [&](std::vector<uint8_t>& b) { put16(b, blocks + 4, 0); }},
        {"cell offset outside", [&](std::vector<uint8_t>& b) { put32(b, block0Cells + 12, 0xFFFFFFF0u); }},
        {"cell reference beyond the cells", [&](std::vector<uint8_t>& b) { put32(b, block0Cells + 8, 99); }},
        {"mode 4", [&](std::vector<uint8_t>& b) { b[blocks + 30] = 4; }},
        {"exit side 5", [&](std::vector<uint8_t>& b) { put32(b, afterBlocks + 4, 5); }},
        {"tile column outside", [&](std::vector<uint8_t>& b) { put16(b, initial + 2 * 12, 4); }},
        {"tile piece beyond the cells", [&](std::vector<uint8_t>& b) { put16(b, initial + 2 * 12 + 4, 16); }},
        {"tile block beyond the blocks", [&](std::vector<uint8_t>& b) { put16(b, initial + 2 * 12 + 6, 4); }},
        {"tile flags", [&](std::vector<uint8_t>& b) { put16(b, initial + 2 * 12 + 10, 1); }},
        {"current count other than the board", [&](std::vector<uint8_t>& b) { put32(b, current - 4, 15); }},
        {"current tile half empty", [&](std::vector<uint8_t>& b) { put16(b, current + 2 * 12 + 4, 0xFFFF); }},
        {"cut short", [&](std::vector<uint8_t>& b) { b.resize(b.size() - 1); }},
    };
    for (const auto& mu : mutations) {
        std::vector<uint8_t> bad = good;
        mu.second(bad);
        if (bad.size() != good.size()) {
            // Shortening the data would also contradict the sizes in the 20-byte header. Both are
            // rewritten, the total at 12 and the data size at 16, so the header agrees with the
            // shorter record and the missing byte itself has to be noticed.
            const uint32_t size = (uint32_t)bad.size(), data = size - 20;
            std::memcpy(&bad[12], &size, 4);
            std::memcpy(&bad[16], &data, 4);
        }
        CSlidingModel back;
        EXPECT_FALSE(Load(bad, &back)) << mu.first;
    }
    CSlidingModel back;
    // The untouched record still loads, so the refusals above come from the changes and not from
    // the way the record was made.
    EXPECT_TRUE(Load(good, &back));
}
