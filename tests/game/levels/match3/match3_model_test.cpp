// The match-3 board's rules without drawing: run detection, falls and refill, scoring and the
// win, the legality of swaps and slides checked against playing them out, the moves left and
// the reshuffle, boards created without runs, the pointer in each way of playing and the states.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/game/levels/match3/Match3TestSupport.h"

namespace {

// Builds small boards from rows of digits, one digit per cell, and compares what the model leaves
// behind: kinds, cell states, score and events. The Board helper fills the model, gives it a
// seeded random source and wraps presses, drags and ticks; those wrappers drain the model's events
// into its own totals, while a test that calls the model directly calls Collect itself. Rule tests
// either set cell states by hand or compare the model's quick answers with a swap or slide really
// played on a copy. Pointer tests aim at cell centres and read the state, selection and offsets
// that remain after the release.
typedef std::vector<std::string> Rows;

// Boards of the tests, without runs.
const Rows kBase = {"23450", "34501", "45012", "50123", "01234"};
// Row 2 slid toward column 0 by one cell puts its 5 under the two 5s of column 1.
const Rows kSlide = {"05123", "15230", "23540", "34012", "40123"};
// Swaps: cells 2-3 and 2-7 are legal (a 0 next to the two 0s of row 0).
const Rows kSwap = {"00102", "20045", "31453", "45012"};

// The totals grow over the whole life of the object, so a test that expects no further hint
// compares against the old size of the list rather than against an empty one.
struct Board {
    CMatch3Board b;
    Match3SeededRandom random{11};
    std::vector<uint32_t> matches;
    int wins = 0, reshuffles = 0;
    std::vector<int32_t> hints;

    // The rows are filled in first and the rules set on top of them. A matched piece is worth 10
    // points, so a run of four gives 40, and the target of 1000 keeps the short tests away from a
    // win unless they lower it.
    explicit Board(const Rows& rows, uint16_t gameType = MATCH3_PLAY_SWITCH)
    {
        Match3Fill(b, rows);
        b.SetRandom(&random);
        b.State().m_nGameType = gameType;
        b.State().m_nPointsPerMatch = 10;
        b.State().m_nPointsToWin = 1000;
    }
    void Collect()
    {
        SMatch3Events e;
        b.TakeEvents(&e);
        matches.insert(matches.end(), e.matches.begin(), e.matches.end());
        wins += e.won ? 1 : 0;
        reshuffles += e.reshuffle ? 1 : 0;
        // Cell 0 is a valid hint, so only a negative number means that no hint came.
        if (e.hintCell >= 0)
            hints.push_back(e.hintCell);
    }
    void Centre(int32_t cell, float* x, float* y) const { b.CentreOf(cell, x, y); }
    // Press and release fall on the same point, which the model takes as a click and not as a
    // drag. Both calls have to succeed, even when the click only selects or is refused; the answer
    // to the player is in the sound.
    Match3Sound Click(int32_t cell)
    {
        float x, y;
        Centre(cell, &x, &y);
        Match3Sound sound = MATCH3_SOUND_NONE;
        EXPECT_EQ(QS_OK, b.Press(x, y));
        EXPECT_EQ(QS_OK, b.Release(x, y, &sound));
        Collect();
        return sound;
    }
    // Press on a cell, move by (dx, dy) cells in steps (the first step as given), release there.
    Match3Sound Drag(int32_t cell, float dx, float dy, bool release = true)
    {
        float x, y;
        Centre(cell, &x, &y);
        b.Press(x, y);
        // The way is split into eight equal moves because the model fixes the direction of a drag
        // from its first move. A drag of -1.6 cells therefore starts with a move of -0.2 cells,
        // already on the right axis.
        for (int i = 1; i <= 8; i++)
            b.Move(x + dx * MATCH3_CELL * (float)i / 8, y + dy * MATCH3_CELL * (float)i / 8);
        Match3Sound sound = MATCH3_SOUND_NONE;
        // Without the release the drag stays open, so that a test can look at the placements in
        // the middle of it; the sound then remains MATCH3_SOUND_NONE.
        if (release)
            b.Release(x + dx * MATCH3_CELL, y + dy * MATCH3_CELL, &sound);
        Collect();
        return sound;
    }
    // Events are taken after each step because the win and the reshuffle are flags: two of them
    // between two collections would count once. A large value for ticks lets a single step run
    // through a whole fall.
    void Steps(int n, double ticks = 1.0)
    {
        for (int i = 0; i < n; i++) {
            b.Step(ticks);
            Collect();
        }
    }
};

}  // namespace

TEST(Match3Rules, FindMatchesMarksRowsColumnsCrossesAndLongRunsOnce)
{
    struct Case {
        const char* name;
        Rows kinds;
        int32_t fallingCell;   // a cell not in place, -1 none
        // One letter per cell as Match3States writes them: x is matched, o is in place and a dot
        // is falling.
        Rows states;
        // Cells, not runs: the cross is two runs of three that share their centre, so 3 + 3 - 1 =
        // 5 cells are marked.
        uint32_t marked;
    } cases[] = {
        {"none", kBase, -1, {"ooooo", "ooooo", "ooooo", "ooooo", "ooooo"}, 0},
        {"row of three", {"11123", "23450", "34501", "45012", "50123"}, -1,
         {"xxxoo", "ooooo", "ooooo", "ooooo", "ooooo"}, 3},
        {"column of three", {"12345", "13450", "14501", "45012", "50123"}, -1,
         {"xoooo", "xoooo", "xoooo", "ooooo", "ooooo"}, 3},
        {"cross", {"23450", "34120", "41115", "50132", "02345"}, -1,
         {"ooooo", "ooxoo", "oxxxo", "ooxoo", "ooooo"}, 5},
        {"run of four", {"11112", "23450", "34501", "45012", "50123"}, -1,
         {"xxxxo", "ooooo", "ooooo", "ooooo", "ooooo"}, 4},
        {"run of five", {"11111", "23450", "34501", "45012", "50123"}, -1,
         {"xxxxx", "ooooo", "ooooo", "ooooo", "ooooo"}, 5},
        {"a falling piece is passed over", {"11213", "23450", "34501", "45012", "50123"}, 2,
         {"xx.xo", "ooooo", "ooooo", "ooooo", "ooooo"}, 3},
        {"two runs", {"11123", "23450", "34501", "45012", "50333"}, -1,
         {"xxxoo", "ooooo", "ooooo", "ooooo", "ooxxx"}, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Board t(c.kinds);
        // In that case the row reads 1 1 2 1 3 with the 2 still falling. The search skips it and
        // joins the 1s on both sides of it, so three cells are marked and the falling one keeps
        // its state.
        if (c.fallingCell >= 0)
            t.b.State().m_pCells[c.fallingCell].m_nState = MATCH3_CELL_FALLING;
        EXPECT_EQ(c.marked, t.b.FindMatches());
        EXPECT_EQ(c.states, Match3States(t.b));
        EXPECT_EQ(0u, t.b.FindMatches()) << "marked cells count once";
        // Read after two searches, so it also proves that the second one added no points.
        EXPECT_EQ((int32_t)c.marked * 10, t.b.State().m_nScore);
        t.Collect();
        // One search reports one total: the two separate runs of three give a single entry of 6,
        // and a search without a find gives no entry at all.
        EXPECT_EQ(c.marked ? std::vector<uint32_t>{c.marked} : std::vector<uint32_t>{}, t.matches);
    }
}

TEST(Match3Rules, TheScoreStopsAtTheTargetAndTheWinComesOnce)
{
    Board t({"11112", "23450", "34501", "45012", "50123"});
    t.b.State().m_nPointsToWin = 100;
    EXPECT_EQ(4u, t.b.FindMatches());
    EXPECT_EQ(40, t.b.State().m_nScore);
    EXPECT_EQ(0, t.b.State().m_bOver);
    // Four 1s in the first row and three in the last make 7 pieces, worth 70. From 80 that would
    // be 150, and the score has to stop at 100. The score is set after the filling so that it
    // starts from a known value.
    Match3Fill(t.b, {"11112", "23450", "34501", "45012", "50111"});
    t.b.State().m_nScore = 80;
    EXPECT_EQ(7u, t.b.FindMatches());
    EXPECT_EQ(100, t.b.State().m_nScore);
    EXPECT_EQ(1, t.b.State().m_bOver);
    // A further run after the win is still searched, but its 30 points must not move the score
    // past the target.
    Match3Fill(t.b, {"11123", "23450", "34501", "45012", "50123"});
    t.b.FindMatches();
    EXPECT_EQ(100, t.b.State().m_nScore);
    t.Collect();
    EXPECT_EQ(1, t.wins);
}

TEST(Match3Rules, ClearedPiecesAreReplacedFromAboveAndTheRestFalls)
{
    Board t({"012", "345", "123", "450"});
    // The only value in the list stands for kind 5 of 6, so all three refilled cells become 5 and
    // are easy to tell from the pieces that fell.
    Match3ListRandom fives({Match3ValueOfKind(5, 6)});
    t.b.SetRandom(&fives);
    // Column 1 loses its two middle pieces and column 0 its lowest one; column 2 loses nothing and
    // must stay as it is.
    t.b.Cell(1, 1).m_nState = t.b.Cell(1, 2).m_nState = t.b.Cell(0, 3).m_nState = MATCH3_CELL_MATCHED;
    t.b.DropAndRefill();
    EXPECT_EQ((Rows{"552", "055", "313", "150"}), Match3Kinds(t.b));
    EXPECT_EQ((Rows{"..o", "..o", "..o", ".oo"}), Match3States(t.b));
    // The offset is the distance still to fall, 10 units per cell. In column 1 the piece 1 drops
    // from row 0 to row 2 and the two new 5s come in behind it, so all three have 20; the 5 in row
    // 3 had no gap below it and keeps 0. Column 0 closes one gap, so its four pieces have 10.
    const float expected[4][3] = {{10, 20, 0}, {10, 20, 0}, {10, 20, 0}, {10, 0, 0}};
    for (int32_t r = 0; r < 4; r++)
        for (int32_t c = 0; c < 3; c++)
            EXPECT_EQ(expected[r][c], t.b.Cell(c, r).m_fFallOffset) << c << "," << r;
    t.b.ReplaceCellState(MATCH3_CELL_FALLING, MATCH3_CELL_IN_PLACE);
    EXPECT_EQ((Rows{"ooo", "ooo", "ooo", "ooo"}), Match3States(t.b));
    // Putting the pieces in place also clears what was left of their fall; this cell had 10
    // before.
    EXPECT_EQ(0.0f, t.b.Cell(0, 0).m_fFallOffset);
}

namespace {

// A run anywhere after playing f on a copy of the board's kinds.
bool RunAfter(const CMatch3Board& b, const std::function<void(CMatch3Board&)>& play)
{
    // Only the kinds are carried over, so the board under test keeps its own cells and states
    // while the play is tried out.
    CMatch3Board copy;
    Match3Fill(copy, Match3Kinds(b));
    play(copy);
    return Match3HasRun(copy);
}

// A board without runs, every piece in place.
void RandomBoard(Board& t, uint64_t seed, uint8_t columns, uint8_t rows, uint8_t kinds)
{
    Match3SeededRandom random(seed);
    SMatch3State& s = t.b.State();
    s.m_nColumns = columns;
    s.m_nRows = rows;
    s.m_nKindCount = kinds;
    // The seeded source lives only in this function. It is used for the deal alone and replaced by
    // the one inside the Board before the function returns, or the model would be left with a
    // dangling source.
    t.b.SetRandom(&random);
    ASSERT_EQ(QS_OK, t.b.NewBoard(false));
    t.b.SetRandom(&t.random);
    // A fresh deal leaves the pieces falling, and falling pieces are passed over when runs are
    // searched. They are put down at once so that the legality checks see a board at rest.
    t.b.ReplaceCellState(MATCH3_CELL_FALLING, MATCH3_CELL_IN_PLACE);
    t.b.State().m_nState = MATCH3_READY;
}

}  // namespace

TEST(Match3Rules, SwapLegalityAndMovablePiecesAgreeWithPlayingTheSwapOut)
{
    // The refused pairs have different reasons: 0-2 are no neighbours, 0-1 are both 0, and 13-14
    // and 4-9 make no run. Cells 4 and 5 follow each other by number but are the end of row 0 and
    // the start of row 1, and the last two pairs leave the board.
    struct Case {
        int32_t a, b;
        bool legal;
    } cases[] = {{2, 3, true}, {2, 7, true}, {3, 2, true}, {0, 2, false}, {0, 1, false},
                 {13, 14, false}, {4, 9, false}, {4, 5, false}, {-1, 0, false}, {19, 20, false}};
    Board t(kSwap);
    for (const Case& c : cases)
        EXPECT_EQ(c.legal, t.b.IsLegalSwap(c.a, c.b)) << c.a << "-" << c.b;
    // Equal kinds are refused even beside a run.
    Board equal({"0012", "0345", "0123"});
    // Column 0 reads 0, 0, 0, so there is a run to be found, yet exchanging two 0s changes nothing
    // and may not pass as a move.
    EXPECT_TRUE(equal.b.MakesRun(0, 0, 0, 0, 1));
    EXPECT_FALSE(equal.b.IsLegalSwap(0, 1));

    // Random boards: a swap is legal exactly when it makes a run, and a piece is movable exactly
    // when one of its swaps makes a run that holds it.
    for (uint64_t seed = 1; seed <= 40; seed++) {
        Board r(kBase);
        ASSERT_NO_FATAL_FAILURE(RandomBoard(r, seed, 7, 6, 5));
        const int32_t columns = 7, n = 42;
        std::vector<uint8_t> movable(n, 0);
        for (int32_t a = 0; a < n; a++)
            for (int32_t b : {a + 1, a + columns}) {
                // Looking only right and down visits each pair of neighbours once. The second test
                // drops the step from the end of one row to the start of the next, such as 6 to 7
                // on seven columns.
                if (b >= n || (b == a + 1 && b % columns == 0))
                    continue;
                const bool differ = r.b.State().m_pCells[a].m_nKind != r.b.State().m_pCells[b].m_nKind;
                const bool run = RunAfter(r.b, [&](CMatch3Board& c) { c.SwapCells(a, b); });
                ASSERT_EQ(differ && run, r.b.IsLegalSwap(a, b)) << seed << ": " << a << "-" << b;
                for (int32_t moved : {a, b}) {
                    // Each of the two pieces is followed to the cell it lands on, because a swap
                    // may make a run for one of them and not for the other.
                    const int32_t to = moved == a ? b : a;
                    CMatch3Board c;
                    Match3Fill(c, Match3Kinds(r.b));
                    c.SwapCells(a, b);
                    const int16_t k = c.State().m_pCells[to].m_nKind;
                    const int32_t tc = to % columns, tr = to / columns;
                    auto same = [&](int32_t cc, int32_t rr) {
                        return cc >= 0 && cc < columns && rr >= 0 && rr < 6 && c.Cell(cc, rr).m_nKind == k;
                    };
                    bool holds = false;
                    // The three windows of three cells that contain the new place: starting two
                    // before it, one before it and at it, along the row and along the column.
                    for (int32_t d = -2; d <= 0; d++) {
                        holds |= same(tc + d, tr) && same(tc + d + 1, tr) && same(tc + d + 2, tr);
                        holds |= same(tc, tr + d) && same(tc, tr + d + 1) && same(tc, tr + d + 2);
                    }
                    movable[(size_t)moved] |= holds && differ ? 1 : 0;
                }
            }
        uint32_t expected = 0;
        for (uint8_t m : movable)
            expected += m;
        // The count is of pieces, not of swaps. The same call writes the movable flag of the
        // cells, so it has to come before the loop that reads them.
        ASSERT_EQ(expected, r.b.CountPossibleMoves()) << seed;
        for (int32_t i = 0; i < n; i++)
            ASSERT_EQ(movable[(size_t)i], r.b.State().m_pCells[i].m_bMovable) << seed << ": " << i;
    }
}

TEST(Match3Rules, ASlideMakesARunExactlyWhenTheRotatedLineShowsOne)
{
    Board t(kSlide);
    // The arguments are column, row and shift, with -1 for the direction not used. A positive
    // shift goes toward column 0: row 2 turns from 23540 into 35402 and its 5 lands in column 1
    // below the other two. By two cells it becomes 54023 and the 5 misses that column.
    EXPECT_TRUE(t.b.SlideMakesRun(-1, 2, 1));
    EXPECT_FALSE(t.b.SlideMakesRun(-1, 2, 2));
    EXPECT_FALSE(t.b.SlideMakesRun(-1, 2, -1));
    EXPECT_FALSE(t.b.SlideMakesRun(-1, 9, 1)) << "a row off the board";
    for (uint64_t seed = 1; seed <= 30; seed++) {
        Board r(kBase);
        ASSERT_NO_FATAL_FAILURE(RandomBoard(r, seed, 6, 5, 4));
        for (int32_t line = 0; line < 6; line++)
            for (int32_t shift = -5; shift <= 5; shift++) {
                if (line < 5) {
                    ASSERT_EQ(RunAfter(r.b, [&](CMatch3Board& c) { c.RotateRow(line, shift); }),
                              r.b.SlideMakesRun(-1, line, shift))
                        << seed << ": row " << line << " by " << shift;
                }
                ASSERT_EQ(RunAfter(r.b, [&](CMatch3Board& c) { c.RotateColumn(line, shift); }),
                          r.b.SlideMakesRun(line, -1, shift))
                    << seed << ": column " << line << " by " << shift;
            }
    }
}

TEST(Match3Rules, NewBoardsHaveNoRunWhateverTheSeedAndTheKinds)
{
    struct Case {
        uint8_t columns, rows, count, offset;
    } cases[] = {{8, 8, 6, 0}, {8, 8, 4, 3}, {5, 9, 4, 1}, {10, 10, 5, 2}};
    for (const Case& c : cases)
        for (uint64_t seed = 1; seed <= 1000; seed++) {
            Board t(kBase);
            Match3SeededRandom random(seed);
            SMatch3State& s = t.b.State();
            s.m_nColumns = c.columns;
            s.m_nRows = c.rows;
            s.m_nKindCount = c.count;
            s.m_nKindOffset = c.offset;
            t.b.SetRandom(&random);
            ASSERT_EQ(QS_OK, t.b.NewBoard(false));
            ASSERT_FALSE(Match3HasRun(t.b)) << seed << " " << (int)c.offset;
            for (uint32_t i = 0; i < t.b.CellCount(); i++) {
                const SMatch3Cell& cell = s.m_pCells[i];
                // The kinds in play are a window that starts at the offset: 4 kinds from offset 3
                // are the kinds 3 to 6.
                ASSERT_GE(cell.m_nKind, c.offset);
                ASSERT_LT(cell.m_nKind, c.offset + c.count);
                ASSERT_EQ(MATCH3_CELL_FALLING, cell.m_nState);
                // The division gives the row. On eight rows a piece of row 0 starts with (8 - 0 +
                // 0.5) * 10 = 85 units to fall and one of row 7 with 15.
                ASSERT_EQ(((float)(c.rows - i / c.columns) + 0.5f) * MATCH3_CELL, cell.m_fFallOffset);
            }
            ASSERT_EQ(MATCH3_FALLING, s.m_nState);
        }
}

TEST(Match3Rules, AFallWithFewerThanTwoMovesLeftDealsANewBoardKeepingTheScore)
{
    // No kind occurs three times here, so no swap can make a run.
    Board t({"012", "345", "201"});
    t.b.State().m_nScore = 30;
    t.b.State().m_bPaused = 1;
    t.b.ReplaceCellState(MATCH3_CELL_IN_PLACE, MATCH3_CELL_FALLING);
    t.b.State().m_nState = MATCH3_FALLING;
    // Twenty ticks at once finish the fall. The moves are counted at that moment, but the new
    // board is only announced; it is dealt by the next step.
    t.Steps(1, 20.0);
    EXPECT_EQ(MATCH3_READY, t.b.State().m_nState);
    EXPECT_EQ(0u, t.b.CountPossibleMoves());
    EXPECT_EQ(1, t.b.State().m_bReshufflePending);
    EXPECT_EQ(1, t.reshuffles);
    t.Steps(1);
    EXPECT_EQ(0, t.b.State().m_bReshufflePending);
    EXPECT_EQ(MATCH3_FALLING, t.b.State().m_nState);
    EXPECT_EQ(30, t.b.State().m_nScore);
    EXPECT_EQ(0, t.b.State().m_bPaused);
    EXPECT_FALSE(Match3HasRun(t.b));
    // A won board is not dealt again.
    Board won({"012", "345", "201"});
    // The same board without moves, but already won: the end of the fall must not announce a new
    // deal.
    won.b.State().m_bOver = 1;
    won.b.State().m_nState = MATCH3_FALLING;
    won.Steps(1, 20.0);
    EXPECT_EQ(0, won.b.State().m_bReshufflePending);
    EXPECT_EQ(1, won.b.State().m_bOver);
}

TEST(Match3Rules, AClickSwapClearsFallsAndComesBackReadyWithTheScore)
{
    Board t(kSwap);
    EXPECT_EQ(MATCH3_SOUND_CLICK, t.Click(2));
    EXPECT_EQ(2, t.b.State().m_nSelected);
    EXPECT_EQ(MATCH3_SOUND_CLICK, t.Click(3));
    EXPECT_EQ(MATCH3_CLICK_SWAP, t.b.State().m_nState);
    EXPECT_EQ(-1, t.b.State().m_nSelected);
    // The kinds change places as soon as the swap is accepted; the swap state that follows only
    // shows it.
    EXPECT_EQ("00012", Match3Kinds(t.b)[0]);
    std::vector<int32_t> states;
    // Records each change of state until the board is ready again. The test for an empty list
    // makes sure the first state is recorded, and 200 steps bound the wait.
    for (int i = 0; i < 200 && (states.empty() || t.b.State().m_nState != MATCH3_READY); i++) {
        if (states.empty() || states.back() != t.b.State().m_nState)
            states.push_back(t.b.State().m_nState);
        t.Steps(1);
    }
    ASSERT_GE(states.size(), 3u);
    EXPECT_EQ((std::vector<int32_t>{MATCH3_CLICK_SWAP, MATCH3_CLEARING, MATCH3_FALLING}),
              std::vector<int32_t>(states.begin(), states.begin() + 3));
    EXPECT_EQ(MATCH3_READY, t.b.State().m_nState);
    ASSERT_FALSE(t.matches.empty());
    EXPECT_EQ(3u, t.matches[0]);
    // The swap's own three pieces give 30, and refilled pieces may happen to make further runs, so
    // the score can be higher.
    EXPECT_GE(t.b.State().m_nScore, 30);
    EXPECT_FALSE(Match3HasRun(t.b));
    EXPECT_EQ((Rows{"ooooo", "ooooo", "ooooo", "ooooo"}), Match3States(t.b));
}

TEST(Match3Rules, HintsShowAMovablePieceAfterTheDelay)
{
    Board t(kSwap);
    t.b.State().m_fHintDelay = 30.0f;
    // This count sets the movable flags that the hinted cell is checked against.
    t.b.CountPossibleMoves();
    // The delay has to be exceeded: after exactly 30 ticks there is no hint, and the next tick
    // brings it.
    t.Steps(30);
    EXPECT_TRUE(t.hints.empty());
    t.Steps(1);
    ASSERT_EQ(1u, t.hints.size());
    EXPECT_EQ(1, t.b.State().m_pCells[t.hints[0]].m_bMovable);
    // Not while a cell is pressed, nor once the game is over.
    float x, y;
    t.Centre(0, &x, &y);
    t.b.Press(x, y);
    t.Steps(40);
    EXPECT_EQ(1u, t.hints.size());
    Match3Sound sound;
    t.b.Release(x, y, &sound);
    t.b.State().m_bOver = 1;
    t.Steps(40);
    EXPECT_EQ(1u, t.hints.size());
}

TEST(Match3Pointer, ASlidMovesByTheNearestCountOfCellsOrSpringsBack)
{
    // The drag is rounded to whole cells, and the row moves only if that count makes a run. So
    // -1.4 counts as one cell and clears, while -1.6 counts as two, makes no run and springs back
    // from -16 units. With MATCH3_PLAY_ONE_CELL even -3 cells count as one; without
    // MATCH3_PLAY_SLIDE the row stays where it is.
    struct Case {
        float cells;        // drag along row 2, in cells
        uint16_t type;
        int32_t state;      // after the release
        float settleValue;
        const char* row2;   // kinds of row 2 after the release
    } cases[] = {
        {-0.5f, MATCH3_PLAY_SLIDE, MATCH3_READY, 0.0f, "23540"},
        {-0.6f, MATCH3_PLAY_SLIDE, MATCH3_CLEARING, 0.0f, "35402"},
        {-1.4f, MATCH3_PLAY_SLIDE, MATCH3_CLEARING, 0.0f, "35402"},
        {-1.6f, MATCH3_PLAY_SLIDE, MATCH3_LINE_SETTLING, -16.0f, "23540"},
        {0.6f, MATCH3_PLAY_SLIDE, MATCH3_LINE_SETTLING, 6.0f, "23540"},
        {-3.0f, MATCH3_PLAY_SLIDE | MATCH3_PLAY_ONE_CELL, MATCH3_CLEARING, 0.0f, "35402"},
        {-0.6f, MATCH3_PLAY_ONE_CELL, MATCH3_READY, 0.0f, "23540"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cells);
        Board t(kSlide, c.type);
        EXPECT_EQ(MATCH3_SOUND_CLICK, t.Drag(12, c.cells, 0.0f));
        EXPECT_EQ(c.state, t.b.State().m_nState);
        EXPECT_EQ(c.row2, Match3Kinds(t.b)[2]);
        EXPECT_FLOAT_EQ(c.settleValue, t.b.State().m_fAnimValue);
        if (c.state == MATCH3_LINE_SETTLING) {
            // For a settling line the two cell fields hold column and row: no column, row 2.
            EXPECT_EQ(-1, t.b.State().m_nCellA);
            EXPECT_EQ(2, t.b.State().m_nCellB);
        }
        if (c.state == MATCH3_CLEARING) {
            EXPECT_EQ(std::vector<uint32_t>{3}, t.matches);
        }
        EXPECT_EQ(-1, t.b.State().m_nPressedRow);
        EXPECT_EQ(0.0f, t.b.State().m_vecSlide[0]);
    }
    // A first move exactly diagonal slides the column; the wrap-around copy follows it.
    Board t(kSlide, MATCH3_PLAY_SLIDE);
    float x, y;
    t.Centre(12, &x, &y);
    t.b.Press(x, y);
    t.b.Move(x + 3.0f, y + 3.0f);
    // The second move goes further across than down, but the column stays chosen, and only the 7
    // units downward count.
    t.b.Move(x + 9.0f, y + 7.0f);
    EXPECT_EQ(2, t.b.State().m_nPressedCol);
    EXPECT_EQ(-1, t.b.State().m_nPressedRow);
    EXPECT_FLOAT_EQ(7.0f, t.b.State().m_vecSlide[1]);
    int drawn = 0, shifted = 0;
    t.b.ForEachPlacement([&](const SMatch3Placement& p) {
        drawn++;
        // The last piece of column 2 has its centre at 45. Moved by 7 it is at 52, and one board
        // height of 50 above that is 2.
        shifted += p.x == 25.0f && p.y == 2.0f ? 1 : 0;
    });
    EXPECT_EQ(25 + 5, drawn) << "the column once more, one board height above";
    EXPECT_EQ(1, shifted) << "the column's last piece shows again at the top";
}

TEST(Match3Pointer, SwitchClicksSelectSwapOrRefuse)
{
    Board t(kSwap);
    EXPECT_EQ(MATCH3_SOUND_CLICK, t.Click(0));
    EXPECT_EQ(0, t.b.State().m_nSelected);
    uint32_t tinted = 0;
    t.b.ForEachPlacement([&](const SMatch3Placement& p) { tinted += p.selected ? 1 : 0; });
    EXPECT_EQ(1u, tinted);
    EXPECT_EQ(MATCH3_SOUND_CLICK, t.Click(0));
    EXPECT_EQ(-1, t.b.State().m_nSelected);
    t.Click(0);
    t.Click(2);
    EXPECT_EQ(2, t.b.State().m_nSelected) << "a cell that is no neighbour is selected instead";
    // Cell 13 is no neighbour of the selected 2, so it becomes the selection; only then is 14 a
    // neighbour to swap with, and that swap makes no run.
    t.Click(13);
    EXPECT_EQ(MATCH3_SOUND_NULL, t.Click(14));
    EXPECT_EQ(MATCH3_CLICK_SWAP_REFUSED, t.b.State().m_nState);
    EXPECT_EQ(kSwap, Match3Kinds(t.b));
    EXPECT_EQ(-1, t.b.State().m_nSelected);
    // A click that does not land on the pressed cell does nothing.
    Match3Sound sound;
    float x, y;
    t.Centre(3, &x, &y);
    EXPECT_EQ(QS_FAIL, t.b.Click(x, y, &sound));
}

TEST(Match3Pointer, SwitchDragsSwapNeighboursOrReturn)
{
    struct Case {
        const char* name;
        int32_t cell;
        float dx, dy;
        int32_t state;
        int32_t cellB;
        // What is left of the drag when the button goes up. A refused piece keeps its way back, 10
        // units for one cell; at the left edge it has none, since it never left its cell.
        float offsetX, offsetY;
        Match3Sound sound;
    } cases[] = {
        {"legal drag down", 2, 0.0f, 1.0f, MATCH3_DRAG_SWAP, 7, 0.0f, 0.0f, MATCH3_SOUND_CLICK},
        {"no run", 13, 1.0f, 0.0f, MATCH3_DRAG_SWAP_REFUSED, 14, 10.0f, 0.0f, MATCH3_SOUND_NULL},
        {"column 0 to the left", 5, -1.0f, 0.0f, MATCH3_DRAG_SWAP_REFUSED, -1, 0.0f, 0.0f, MATCH3_SOUND_NULL},
        {"as far across as down", 13, 0.6f, 0.6f, MATCH3_DRAG_SWAP_REFUSED, 19, 6.0f, 0.0f, MATCH3_SOUND_NULL},
        {"short drag is a click", 13, 0.1f, 0.0f, MATCH3_READY, -1, 0.0f, 0.0f, MATCH3_SOUND_CLICK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Board t(kSwap);
        EXPECT_EQ(c.sound, t.Drag(c.cell, c.dx, c.dy));
        EXPECT_EQ(c.state, t.b.State().m_nState);
        if (c.state != MATCH3_READY) {
            EXPECT_EQ(c.cell, t.b.State().m_nCellA);
            EXPECT_EQ(c.cellB, t.b.State().m_nCellB);
            EXPECT_FLOAT_EQ(c.offsetX, t.b.State().m_vecSwapOffset[0]);
            EXPECT_FLOAT_EQ(c.offsetY, t.b.State().m_vecSwapOffset[1]);
            EXPECT_EQ(-1, t.b.State().m_nSelected);
        } else {
            // A drag of a tenth of a cell is too short to be one and selects the cell as a click
            // does.
            EXPECT_EQ(c.cell, t.b.State().m_nSelected);
        }
    }
    // While dragged toward the left edge the piece stays drawn at its own place.
    Board t(kSwap);
    t.Drag(5, -1.0f, 0.0f, false);
    float x, y;
    t.Centre(5, &x, &y);
    int atHome = 0;
    t.b.ForEachPlacement([&](const SMatch3Placement& p) { atHome += p.alpha == 255 && p.x == x && p.y == y; });
    EXPECT_EQ(1, atHome);
}
