// The tile board's rules without drawing: shuffles that always end unsolved or refuse, the
// moves of each game type, the drag rules, and solving a shuffled board through its own moves.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "tests/game/levels/tiles/TileTestSupport.h"

namespace {

constexpr float CELL = 10.0f;

// A board of columns x rows cells of CELL units from (0, 0).
struct Board {
    CTileBoard b;
    SeededRandom random{7};
    explicit Board(bool links, int columns, int rows, uint16_t flags, int32_t type, uint8_t count = 12) : b(links)
    {
        b.SetGridSize(columns, rows);
        b.SetGeometry(0.0f, 0.0f, CELL, CELL);
        b.State().m_nMoveFlags = flags;
        b.State().m_nGameType = type;
        b.State().m_nRandomCount = count;
    }
    void Centre(uint32_t cell, float* x, float* y) const
    {
        *x = (float)(cell % b.State().m_nColumns) * CELL + CELL / 2;
        *y = (float)(cell / b.State().m_nColumns) * CELL + CELL / 2;
    }
    STileOutcome Click(uint32_t cell)
    {
        float x, y;
        Centre(cell, &x, &y);
        if (QSucceeded(b.Press(x, y)))
            return b.Release(x, y);
        return b.Click(x, y);
    }
    STileOutcome Drag(uint32_t cell, float dx, float dy)
    {
        float x, y;
        Centre(cell, &x, &y);
        b.Press(x, y);
        const int steps = 8;
        for (int i = 1; i <= steps; i++)
            b.Move(x + dx * CELL * i / steps, y + dy * CELL * i / steps);
        return b.Release(x + dx * CELL, y + dy * CELL);
    }
    int finishes = 0;
    void Settle()
    {
        for (int i = 0; i < 10; i++)
            finishes += b.Step(1.0) ? 1 : 0;
    }
    TileGestures Gestures()
    {
        return {[this](uint32_t c) { Click(c); }, [this](uint32_t c, float dx, float dy) { Drag(c, dx, dy); },
                [this]() { Settle(); }};
    }
    void SetTiles(const std::vector<uint16_t>& tiles)
    {
        const char* reason = nullptr;
        ConstantRandom none(0);
        const uint16_t flags = b.State().m_nMoveFlags;
        b.State().m_nMoveFlags = 0;
        ASSERT_EQ(QS_OK, b.Shuffle(&none, &reason));
        b.State().m_nMoveFlags = flags;
        for (size_t i = 0; i < tiles.size(); i++)
            b.State().m_pCells[i].m_nTile = tiles[i];
    }
};

}  // namespace

TEST(TileShuffle, EveryShuffleEndsUnsolvedOrIsRefusedWithAReason)
{
    struct Case {
        const char* name;
        bool links;
        uint16_t flags;
        uint8_t count;
        const char* list;       // switch: the one link list
        uint16_t blank;
        const char* refusal;    // NULL: shuffles
    } cases[] = {
        {"switch, one list of the whole grid", true, TILE_MOVE_SWITCH, 10, "1,2,3,4,5,6,7,8,9", TILE_NONE, nullptr},
        {"switch, one pair swapped twice a round", true, TILE_MOVE_SWITCH, 2, "1,2", TILE_NONE, nullptr},
        {"switch, a list of one cell", true, TILE_MOVE_SWITCH, 3, "5", TILE_NONE, "no link list holds two cells"},
        {"switch without lists", true, TILE_MOVE_SWITCH, 3, nullptr, TILE_NONE, "no link list holds two cells"},
        {"rotate", true, TILE_MOVE_ROTATE, 4, nullptr, TILE_NONE, nullptr},
        {"no random count", true, TILE_MOVE_ROTATE, 0, nullptr, TILE_NONE, "no random count was given"},
        {"jigsaw slide", false, TILE_MOVE_SLIDE | TILE_MOVE_SLIDE_X | TILE_MOVE_SLIDE_Y, 20, nullptr, 8, nullptr},
        {"jigsaw slide without a blank", false, TILE_MOVE_SLIDE | TILE_MOVE_SLIDE_X, 20, nullptr, TILE_NONE,
         "no move kind can shuffle the grid"},
        {"jigsaw rows turning", false, TILE_MOVE_REPEAT | TILE_MOVE_SLIDE_X, 5, nullptr, TILE_NONE, nullptr},
        {"jigsaw repeat alone", false, TILE_MOVE_REPEAT, 5, nullptr, TILE_NONE, "no move kind can shuffle the grid"},
        {"jigsaw blank outside the grid", false, TILE_MOVE_SWITCH, 5, nullptr, 40, "the blank cell lies outside the grid"},
        {"jigsaw any two swap", false, TILE_MOVE_SWITCH, 1, nullptr, TILE_NONE, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Board t(c.links, 3, 3, c.flags, TILE_GAME_SWITCH, c.count);
        t.b.State().m_nBlankTile = c.blank;
        if (c.list) {
            ASSERT_EQ(QS_OK, t.b.SetLinkCount(1));
            ASSERT_EQ(QS_OK, t.b.FillLinkList(c.list));
        }
        for (uint64_t seed : {1u, 2u, 3u}) {
            SeededRandom random(seed);
            const char* reason = nullptr;
            const QSTATUS status = t.b.Shuffle(&random, &reason);
            if (c.refusal) {
                EXPECT_EQ(QS_FAIL, status);
                EXPECT_STREQ(c.refusal, reason ? reason : "");
                EXPECT_FALSE(t.b.HasCells());
            } else {
                ASSERT_EQ(QS_OK, status) << (reason ? reason : "");
                EXPECT_FALSE(t.b.IsSolved());
                std::vector<uint16_t> tiles = Tiles(t.b);
                std::sort(tiles.begin(), tiles.end());
                for (uint32_t i = 0; i < tiles.size(); i++)
                    EXPECT_EQ(i, tiles[i]);
            }
        }
        // A source stuck on one value ends too (first allowed kind, first allowed direction).
        ConstantRandom stuck(0);
        const char* reason = nullptr;
        const QSTATUS status = t.b.Shuffle(&stuck, &reason);
        EXPECT_TRUE(status == QS_OK || status == QS_FAIL);
    }
}

// A board whose grid the script has not given yet (a saved game may hold one) has no cell to move.
TEST(TileShuffle, ABoardWithoutItsGridRefusesToShuffle)
{
    for (uint16_t flags : {(uint16_t)TILE_MOVE_ROTATE, (uint16_t)TILE_MOVE_SWITCH}) {
        CTileBoard b(false);
        b.State().m_nMoveFlags = flags;
        b.State().m_nRandomCount = 4;
        SeededRandom random(1);
        const char* reason = nullptr;
        EXPECT_EQ(QS_FAIL, b.Shuffle(&random, &reason));
        EXPECT_STREQ("no grid was given", reason ? reason : "");
        EXPECT_FALSE(b.HasCells());
    }
}

TEST(TileShuffle, SwapsStayInsideTheLinkLists)
{
    Board t(true, 4, 2, TILE_MOVE_SWITCH, TILE_GAME_SWITCH, 30);
    ASSERT_EQ(QS_OK, t.b.SetLinkCount(2));
    ASSERT_EQ(QS_OK, t.b.FillLinkList("1,2,3,4"));
    ASSERT_EQ(QS_OK, t.b.FillLinkList("5,6,7,8"));
    EXPECT_EQ(QS_FAIL, t.b.FillLinkList("1,2")) << "more lists than announced";
    const char* reason = nullptr;
    ASSERT_EQ(QS_OK, t.b.Shuffle(&t.random, &reason));
    for (uint32_t i = 0; i < 8; i++)
        EXPECT_EQ(i / 4, t.b.State().m_pCells[i].m_nTile / 4u);
}

TEST(TileSolve, EachGameTypeIsSolvedThroughItsOwnMovesAndEndsOnce)
{
    // Switch by link lists (rows), clicks.
    {
        Board t(true, 4, 3, TILE_MOVE_SWITCH, TILE_GAME_SWITCH, 20);
        ASSERT_EQ(QS_OK, t.b.SetLinkCount(3));
        for (const char* list : {"1,2,3,4", "5,6,7,8", "9,10,11,12"})
            ASSERT_EQ(QS_OK, t.b.FillLinkList(list));
        const char* reason = nullptr;
        ASSERT_EQ(QS_OK, t.b.Shuffle(&t.random, &reason));
        EXPECT_TRUE(SolveBySwaps(t.b, t.Gestures()));
        EXPECT_EQ(1, t.finishes);
        EXPECT_EQ(1, t.b.State().m_bSolved);
    }
    // Switch by drags onto the target cell.
    {
        Board t(false, 3, 3, TILE_MOVE_SWITCH, TILE_GAME_SWITCH, 20);
        const char* reason = nullptr;
        ASSERT_EQ(QS_OK, t.b.Shuffle(&t.random, &reason));
        TileGestures g = t.Gestures();
        g.click = [&](uint32_t) {};
        for (uint32_t c = 0; c < 9; c++)
            for (uint32_t d = 0; d < 9; d++)
                if (t.b.State().m_pCells[d].m_nTile == c && d != c) {
                    t.Drag(d, (float)((int)(c % 3) - (int)(d % 3)), (float)((int)(c / 3) - (int)(d / 3)));
                    t.Settle();
                }
        EXPECT_TRUE(t.b.IsSolved());
        EXPECT_EQ(1, t.finishes);
    }
    // Rotate.
    {
        Board t(true, 3, 3, TILE_MOVE_ROTATE, TILE_GAME_ROTATE, 9);
        const char* reason = nullptr;
        ASSERT_EQ(QS_OK, t.b.Shuffle(&t.random, &reason));
        SolveByTurns(t.b, t.Gestures());
        EXPECT_TRUE(t.b.IsSolved());
        EXPECT_EQ(1, t.finishes);
    }
    // Jigsaw slide, clicks next to the blank, on a 3 x 2 grid.
    {
        Board t(false, 3, 2, TILE_MOVE_SLIDE | TILE_MOVE_SLIDE_X | TILE_MOVE_SLIDE_Y, TILE_GAME_SLIDE, 30);
        t.b.State().m_nBlankTile = 5;
        const char* reason = nullptr;
        ASSERT_EQ(QS_OK, t.b.Shuffle(&t.random, &reason));
        // Move m: click the tile at offset m (up, down, left, right) of the blank.
        const int offsets[4][2] = {{0, -1}, {0, 1}, {-1, 0}, {1, 0}};
        std::vector<std::function<bool(std::vector<uint16_t>&)>> moves;
        for (auto& o : offsets)
            moves.push_back([o](std::vector<uint16_t>& tiles) {
                size_t blank = 0;
                while (tiles[blank] != 5)
                    blank++;
                const int c = (int)(blank % 3) + o[0], r = (int)(blank / 3) + o[1];
                if (c < 0 || c >= 3 || r < 0 || r >= 2)
                    return false;
                std::swap(tiles[blank], tiles[(size_t)(c + r * 3)]);
                return true;
            });
        const std::vector<int> path = SearchMoves(Tiles(t.b), 5, moves);
        ASSERT_FALSE(path.empty());
        for (int m : path) {
            uint32_t blank = 0;
            while (t.b.State().m_pCells[blank].m_nTile != 5)
                blank++;
            t.Click(blank + (uint32_t)(offsets[m][0] + 3 * offsets[m][1]));
            t.Settle();
        }
        EXPECT_TRUE(t.b.IsSolved());
        EXPECT_EQ(1, t.finishes);
    }
    // Jigsaw rows and columns turning by drags, 3 x 2 without a blank: the last drag solves it
    // at once (no animation), so the release reports it.
    {
        Board t(false, 3, 2, TILE_MOVE_SLIDE | TILE_MOVE_SLIDE_X | TILE_MOVE_SLIDE_Y | TILE_MOVE_REPEAT,
                TILE_GAME_SLIDE, 3);
        const char* reason = nullptr;
        ASSERT_EQ(QS_OK, t.b.Shuffle(&t.random, &reason));
        struct LineMove {
            bool row;
            int line, steps;
        };
        std::vector<LineMove> lines;
        std::vector<std::function<bool(std::vector<uint16_t>&)>> moves;
        for (int r = 0; r < 2; r++)
            lines.push_back({true, r, 1});
        for (int c = 0; c < 3; c++)
            lines.push_back({false, c, 1});
        for (const LineMove& l : lines)
            moves.push_back([l](std::vector<uint16_t>& tiles) {
                std::vector<uint16_t> before = tiles;
                if (l.row)
                    for (int c = 0; c < 3; c++)
                        tiles[(size_t)(((c + l.steps) % 3) + l.line * 3)] = before[(size_t)(c + l.line * 3)];
                else
                    for (int r = 0; r < 2; r++)
                        tiles[(size_t)(l.line + ((r + l.steps) % 2) * 3)] = before[(size_t)(l.line + r * 3)];
                return true;
            });
        const std::vector<int> path = SearchMoves(Tiles(t.b), TILE_NONE, moves);
        ASSERT_FALSE(path.empty());
        int solvedByRelease = 0;
        for (int m : path) {
            const LineMove& l = lines[(size_t)m];
            const STileOutcome o = l.row ? t.Drag((uint32_t)(l.line * 3), 1.0f, 0.0f)
                                         : t.Drag((uint32_t)l.line, 0.0f, 1.0f);
            solvedByRelease += o.solved ? 1 : 0;
        }
        EXPECT_TRUE(t.b.IsSolved());
        EXPECT_EQ(1, solvedByRelease);
    }
}

TEST(TileSlide, ClicksAndDragsMoveTilesTowardsTheBlank)
{
    // A 4 x 2 grid with the blank in cell 0.
    Board t(false, 4, 2, TILE_MOVE_SLIDE | TILE_MOVE_SLIDE_X | TILE_MOVE_SLIDE_Y, TILE_GAME_SLIDE);
    t.b.State().m_nBlankTile = 0;
    t.SetTiles({0, 1, 2, 3, 4, 5, 6, 7});
    // Two cells away: nothing.
    EXPECT_EQ(TILE_SOUND_NONE, t.Click(2).sound);
    EXPECT_EQ(0, t.b.State().m_pCells[0].m_nTile);
    // Next to it: slides with an animation.
    t.Click(1);
    EXPECT_EQ(TILE_ANIM_SLIDE, t.b.State().m_nAnimType);
    EXPECT_EQ((std::vector<uint16_t>{1, 0, 2, 3, 4, 5, 6, 7}), Tiles(t.b));
    t.Settle();
    // A drag of the tile two cells away towards the blank by more than half a cell moves both.
    t.SetTiles({0, 1, 2, 3, 4, 5, 6, 7});
    t.Drag(2, -0.6f, 0.0f);
    EXPECT_EQ((std::vector<uint16_t>{1, 2, 0, 3, 4, 5, 6, 7}), Tiles(t.b));
    // By less than half a cell: nothing.
    t.SetTiles({0, 1, 2, 3, 4, 5, 6, 7});
    t.Drag(2, -0.4f, 0.0f);
    EXPECT_EQ((std::vector<uint16_t>{0, 1, 2, 3, 4, 5, 6, 7}), Tiles(t.b));
    // A tile out of line with the blank: its release moves the blank's row up to its column.
    t.SetTiles({0, 1, 2, 3, 4, 5, 6, 7});
    float x, y;
    t.Centre(6, &x, &y);
    t.b.Press(x, y);
    EXPECT_EQ(0, t.b.State().m_pCells[6].m_nCellFlags);
    t.b.Move(x - 6.0f, y);
    uint32_t moving = 0;
    t.b.ForEachPlacement([&](const STilePlacement& p) {
        float cx, cy;
        t.Centre(p.tile, &cx, &cy);
        moving += p.x != cx ? 1 : 0;
    });
    EXPECT_EQ(0u, moving) << "no tile follows the drag";
    t.b.Release(x - 6.0f, y);
    EXPECT_EQ((std::vector<uint16_t>{1, 2, 0, 3, 4, 5, 6, 7}), Tiles(t.b));
}

TEST(TileLines, ADragTurnsItsRowByTheCellsDraggedHalvesRoundedDown)
{
    const struct {
        float cells;
        int turn;
    } cases[] = {{1.6f, 2}, {1.5f, 1}, {0.5f, 0}, {0.51f, 1}, {-1.6f, -2}, {2.4f, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cells);
        Board t(false, 4, 2, TILE_MOVE_SLIDE | TILE_MOVE_SLIDE_X | TILE_MOVE_REPEAT, TILE_GAME_SLIDE);
        t.SetTiles({0, 1, 2, 3, 4, 5, 6, 7});
        t.Drag(1, c.cells, 0.0f);
        std::vector<uint16_t> expected = {0, 1, 2, 3, 4, 5, 6, 7};
        for (int col = 0; col < 4; col++)
            expected[(size_t)(((col + c.turn) % 4 + 4) % 4)] = (uint16_t)col;
        EXPECT_EQ(expected, Tiles(t.b));
    }
}

TEST(TileSwitch, ShortDragsClickAndDropsOnUnlinkedCellsGoBack)
{
    Board t(true, 3, 2, TILE_MOVE_SWITCH, TILE_GAME_SWITCH);
    ASSERT_EQ(QS_OK, t.b.SetLinkCount(1));
    ASSERT_EQ(QS_OK, t.b.FillLinkList("1,2"));
    t.SetTiles({0, 1, 2, 3, 4, 5});
    // Shorter than an eighth of a cell: a click, which selects.
    t.Drag(0, 0.1f, 0.0f);
    EXPECT_EQ(0, t.b.State().m_nSelected);
    t.Click(0);
    EXPECT_EQ(TILE_NONE, t.b.State().m_nSelected);
    // Onto a linked cell: swapped with the drop animation.
    STileOutcome o = t.Drag(0, 1.0f, 0.0f);
    EXPECT_EQ(TILE_SOUND_CLICK, o.sound);
    EXPECT_EQ(TILE_ANIM_DROP, t.b.State().m_nAnimType);
    EXPECT_EQ((std::vector<uint16_t>{1, 0, 2, 3, 4, 5}), Tiles(t.b));
    t.Settle();
    // Onto a cell of no common list: back, with the null click.
    o = t.Drag(0, 2.0f, 0.0f);
    EXPECT_EQ(TILE_SOUND_NULL, o.sound);
    EXPECT_EQ(TILE_ANIM_RETURN, t.b.State().m_nAnimType);
    EXPECT_EQ((std::vector<uint16_t>{1, 0, 2, 3, 4, 5}), Tiles(t.b));
    t.Settle();
    // Outside the grid: back.
    o = t.Drag(0, -3.0f, 0.0f);
    EXPECT_EQ(TILE_SOUND_NULL, o.sound);
    // Select then an unlinked cell: the selection moves.
    t.Settle();
    t.Click(0);
    t.Click(4);
    EXPECT_EQ(4, t.b.State().m_nSelected);
    EXPECT_EQ(0, t.finishes);
}

TEST(TileDraw, PlacementsFollowTheSelectionTheDragAndTheAnimations)
{
    Board t(false, 2, 2, TILE_MOVE_SWITCH, TILE_GAME_SWITCH);
    t.SetTiles({1, 0, 2, 3});
    t.Click(0);
    std::vector<STilePlacement> seen;
    auto collect = [&]() {
        seen.clear();
        t.b.ForEachPlacement([&](const STilePlacement& p) { seen.push_back(p); });
    };
    collect();
    ASSERT_EQ(4u, seen.size());
    EXPECT_TRUE(seen[0].selected);
    // A drag under way: the dragged cell at half alpha, its tile once more at the offset.
    float x, y;
    t.Centre(3, &x, &y);
    t.b.Press(x, y);
    t.b.Move(x + 3.0f, y + 1.0f);
    collect();
    ASSERT_EQ(5u, seen.size());
    EXPECT_EQ(128, seen[3].alpha);
    EXPECT_FLOAT_EQ(x + 3.0f, seen[4].x);
    t.b.Release(x + 3.0f, y + 1.0f);
    // Halfway through a swap both tiles are between their cells.
    t.Click(0);
    t.Click(1);
    t.b.Step(1.0 / 0.3);
    collect();
    ASSERT_EQ(4u, seen.size());
    EXPECT_NEAR(10.0f, seen[2].x, 0.01f);
    EXPECT_NEAR(10.0f, seen[3].x, 0.01f);
}
