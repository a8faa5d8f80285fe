// The pipe mini-game's rules on the model alone: water per cell and the win test on boards, a
// start never left solved, a solution played from the registered start, the timed game's
// exchanges and release, and the limits of the parameter lines.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "HiddenObjects/src.v3/levels/TubingModel.h"
#include "tests/game/levels/tubing/TubingBoards.h"

namespace {

// Sets the rotations of every cell (after a reset) and lets the water run.
void TurnTo(CTubingModel& m, const std::vector<int>& rotations)
{
    for (size_t i = 0; i < rotations.size(); i++)
        m.m_states[i].rotation = (uint8_t)rotations[i];
}

std::string Reached(const CTubingModel& m)
{
    std::string out;
    for (uint32_t i = 0; i < m.CellCount(); i++)
        out += "0123456789abcdef"[m.ReachedSetOf((int32_t)i) & 0xF];
    return out;
}

struct FlowCase {
    const char* name;
    TestBoard board;
    std::vector<int> rotations;
    const char* reached;  // reached set per cell, row by row
    bool flows;           // some wave got past the inputs
    bool solved;
};

}  // namespace

TEST(TubingModel, WaterReachesTheCellsOfItsNetworkAndTheWinTestReadsTheOutputs)
{
    const FlowCase cases[] = {
        {"straight line",
         {3, 2, {"*1, 1, @1", "0, 0, 0"}, "*=left, @=right"},
         {0, 0, 0, 0, 0, 0},
         "111000",
         true,
         true},
        {"middle turned",
         {3, 2, {"*1, 1, @1", "0, 0, 0"}, "*=left, @=right"},
         {0, 1, 0, 0, 0, 0},
         "100000",
         false,
         false},
        {"input side never given counts as left",
         {3, 2, {"*1, 1, @1", "0, 0, 0"}, "@=right"},
         {0, 0, 0, 0, 0, 0},
         "111000",
         true,
         true},
        {"input facing away",
         {3, 2, {"*1, 1, @1", "0, 0, 0"}, "*=top, @=right"},
         {0, 0, 0, 0, 0, 0},
         "000000",
         false,
         false},
        {"two inputs meet at a tee",
         {3, 2, {"*1, 4, *1", "0, @1, 0"}, "*=left, *=right, @=bottom"},
         {0, 0, 0, 0, 1, 0},
         "333030",
         true,
         true},
        {"two networks, one output each",
         {3, 2, {"*1, 1, @1", "*1, 1, @1"}, "*=left, *=left, @=right, @=right"},
         {0, 0, 0, 0, 0, 0},
         "111222",
         true,
         true},
        {"one output misses an input",
         {3, 2, {"*1, 1, @1", "*1, 1, 1"}, "*=left, *=left, @=right"},
         {0, 0, 0, 0, 0, 0},
         "111222",
         true,
         false},
        {"output does not open on its side",
         {3, 2, {"*1, 1, @3", "0, 0, 0"}, "*=left, @=right"},
         {0, 0, 0, 0, 0, 0},
         "111000",
         true,
         false},
        {"corner turned down to a bottom output",
         {2, 2, {"*1, 3", "0, @1"}, "*=left, @=bottom"},
         {0, 0, 0, 1},
         "1101",
         true,
         true},
        {"no inputs and no outputs", {2, 2, {"1, 1", "1, 1"}, ""}, {0, 0, 0, 0}, "0000", false, true},
    };
    for (const FlowCase& c : cases) {
        SCOPED_TRACE(c.name);
        CTubingModel m;
        ASSERT_TRUE(BuildBoard(m, c.board));
        m.SetGameType(TUBING_TYPE_TIMED);  // no water until asked
        ASSERT_EQ(QS_OK, m.Reset());
        TurnTo(m, c.rotations);
        EXPECT_EQ(c.flows ? QS_OK : QS_FAIL, m.ComputeFlow());
        EXPECT_EQ(c.reached, Reached(m));
        EXPECT_EQ(c.solved, m.WouldBeSolved());
        Settle(m);
        EXPECT_EQ(c.solved, m.CheckSolved());
        // Reached cells are full once the water settles, the others dry.
        for (uint32_t i = 0; i < m.CellCount(); i++)
            EXPECT_EQ(c.reached[i] != '0' ? FILL_FULL : FILL_DRY, m.m_states[i].fillState) << i;
    }
}

TEST(TubingModel, FillWaitsOneStepOfTenTicksPerWaveAndDrainsWhenCut)
{
    CTubingModel m;
    ASSERT_TRUE(BuildBoard(m, {4, 2, {"*1=0, 1=0, 1=0, @1=0", "0, 0, 0, 0"}, "*=left, @=right", TUBING_TYPE_TIMED}));
    ASSERT_EQ(QS_OK, m.Reset());
    TurnTo(m, {0, 0, 0, 0, 0, 0, 0, 0});  // the reset turned the solved start away
    ASSERT_EQ(QS_OK, m.ComputeFlow());
    // The seed and the first ring start at once, each later wave one step (10 ticks) after.
    EXPECT_EQ(0.0f, m.m_states[0].fillDelay);
    EXPECT_EQ(0.0f, m.m_states[1].fillDelay);
    EXPECT_EQ(1.0f, m.m_states[2].fillDelay);
    EXPECT_EQ(2.0f, m.m_states[3].fillDelay);
    Settle(m);
    EXPECT_TRUE(m.CheckSolved());
    // Cut the pipe behind the first cell: the rest drains.
    m.m_states[1].rotation = 1;
    EXPECT_EQ(QS_FAIL, m.ComputeFlow());
    EXPECT_EQ(FILL_FULL, m.m_states[0].fillState);
    EXPECT_EQ(FILL_DRAINING, m.m_states[3].fillState);
    EXPECT_FALSE(m.CheckSolved());
    Settle(m);
    EXPECT_EQ(FILL_DRY, m.m_states[3].fillState);
}

TEST(TubingModel, AResetBoardIsNeverLeftSolved)
{
    struct Case {
        const char* name;
        TestBoard board;
        bool canBeUnsolved;
    } cases[] = {
        {"registered start solved", {3, 2, {"*1=0, 1=0, @1=0", "1=0, 1=0, 1=0"}, "*=left, @=right"}, true},
        // Only the cross can turn, and it looks the same every way round.
        {"nothing can undo it", {3, 2, {"*7=0, 5=0, @7=0", "0, 0, 0"}, "*=left, @=right"}, false},
        // A quarter of the whole board keeps it solved (crosses), one tile more does not.
        {"crosses and one straight pipe", {3, 2, {"*5=0, 5=0, @1=0", "0, 0, 0"}, "*=left, @=right"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CTubingModel m;
        ASSERT_TRUE(BuildBoard(m, c.board));
        ASSERT_EQ(QS_OK, m.Reset());
        EXPECT_EQ(c.canBeUnsolved, !m.WouldBeSolved());
        // Static tiles are never turned.
        for (uint32_t i = 0; i < m.CellCount(); i++) {
            if (!m.IsMovable((int32_t)i)) {
                EXPECT_EQ(m.m_board[i].startRotation, m.m_states[i].rotation);
            }
        }
    }
    // Random start rotations: whatever the draw, the start is not solved.
    for (uint32_t seed = 1; seed <= 200; seed++) {
        CTubingModel m;
        m.Seed(seed);
        ASSERT_TRUE(BuildBoard(m, {3, 2, {"*1, 1, @1", "0, 0, 0"}, "*=left, @=right"}));
        ASSERT_EQ(QS_OK, m.Reset());
        EXPECT_FALSE(m.WouldBeSolved()) << seed;
    }
}

TEST(TubingModel, ResetPutsExchangedTilesBackHome)
{
    CTubingModel m;
    ASSERT_TRUE(BuildBoard(m, {3, 2, {"*1=0, 3=90, @1=0", "4=0, 5=0, 7=0"}, "*=left, @=right", TUBING_TYPE_TIMED}));
    ASSERT_EQ(QS_OK, m.Reset());
    const std::vector<STubingBoardCell> start = m.m_board;
    m.StartMove(MOVE_EXCHANGE, 1, 3, 0, 0, 0);
    m.StartMove(MOVE_DROP, 0, 4, 0, 0, 0);
    EXPECT_NE(start[1].tile, m.m_board[1].tile);
    ASSERT_EQ(QS_OK, m.Reset());
    for (size_t i = 0; i < start.size(); i++) {
        EXPECT_EQ(start[i].tile, m.m_board[i].tile) << i;
        EXPECT_EQ(i, m.m_board[i].home);
    }
    // Two records claiming one home: the reset fails.
    m.m_board[2].home = 1;
    EXPECT_EQ(QS_FAIL, m.PrepareBoard());
}

// Finds rotations of the turnable cells that solve the board, trying every combination.
static bool FindSolution(const CTubingModel& start, std::vector<int>* turns)
{
    std::vector<int32_t> turnable;
    for (uint32_t i = 0; i < start.CellCount(); i++)
        if (start.IsTurnable((int32_t)i))
            turnable.push_back((int32_t)i);
    const uint32_t combinations = 1u << (2 * turnable.size());
    for (uint32_t code = 0; code < combinations; code++) {
        CTubingModel trial = start;
        std::vector<int> clicks(start.CellCount(), 0);
        for (size_t k = 0; k < turnable.size(); k++) {
            clicks[(size_t)turnable[k]] = (int)((code >> (2 * k)) & 3);
            trial.m_states[(size_t)turnable[k]].rotation =
                (uint8_t)((trial.m_states[(size_t)turnable[k]].rotation + clicks[(size_t)turnable[k]]) & 3);
        }
        if (trial.WouldBeSolved()) {
            *turns = clicks;
            return true;
        }
    }
    return false;
}

TEST(TubingModel, ASolutionClickedFromTheRegisteredStartFinishesOnce)
{
    CTubingModel m;
    ASSERT_TRUE(BuildBoard(m, {3, 3, {"*1=0, 3=90, 0", "0, 4=180, 1=90", "0, 3=270, @1=0"}, "*=left, @=right"}));
    m.SetGeometry(0.0f, 0.0f, 300.0f, 300.0f);
    ASSERT_EQ(QS_OK, m.Reset());
    ASSERT_FALSE(m.WouldBeSolved());
    std::vector<int> clicks;
    ASSERT_TRUE(FindSolution(m, &clicks));
    std::vector<int32_t> finishes;
    auto run = [&](int ticks) {
        for (int t = 0; t < ticks; t++) {
            STubingStepEvents e = m.Step(1.0f);
            if (e.nFinish != -1)
                finishes.push_back(e.nFinish);
        }
    };
    for (uint32_t cell = 0; cell < m.CellCount(); cell++)
        for (int k = 0; k < clicks[cell]; k++) {
            float x = 0, y = 0;
            m.CellCentre((int32_t)cell, &x, &y);
            int32_t sound = -1;
            ASSERT_EQ(QS_OK, m.Click(x, y, &sound)) << cell;
            EXPECT_EQ(TUBING_SOUND_NONE, sound);
            run(3);  // clicks come faster than a turn ends
        }
    run(400);
    EXPECT_TRUE(m.CheckSolved());
    EXPECT_EQ(std::vector<int32_t>{1}, finishes);
    EXPECT_TRUE(m.m_bSuccess);
    EXPECT_FALSE(m.m_bRunning);
    // Solved, the board takes no more clicks.
    float x = 0, y = 0;
    m.CellCentre(1, &x, &y);
    int32_t sound = 0;
    EXPECT_EQ(QS_FAIL, m.Click(x, y, &sound));
}

TEST(TubingModel, TheResponseCallbackHearsTheFirstMovingAndTheFirstStillStep)
{
    CTubingModel m;
    ASSERT_TRUE(BuildBoard(m, {3, 2, {"*1=0, 1=90, @1=0", "0, 0, 0"}, "*=left, @=right"}));
    ASSERT_EQ(QS_OK, m.Reset());
    std::vector<int32_t> calls;
    for (int t = 0; t < 200; t++) {
        if (t == 50)
            m.QuarterTurn(1);
        STubingStepEvents e = m.Step(1.0f);
        if (e.nCallback != -1)
            calls.push_back(e.nCallback);
    }
    // The first fill, then the turn that lets the water on.
    EXPECT_EQ((std::vector<int32_t>{1, 0, 1, 0}), calls);
}

TEST(TubingModel, TimedGameExchangesByClicksAndDragsAndReleasesTheWaterWhenFinished)
{
    CTubingModel m;
    ASSERT_TRUE(BuildBoard(m, {3, 2, {"*1=0, 1=90, @1=0", "1=0, 0, 0"}, "*=left, @=right", TUBING_TYPE_TIMED}));
    m.SetGeometry(0.0f, 0.0f, 300.0f, 200.0f);
    ASSERT_EQ(QS_OK, m.Reset());
    auto centre = [&](int32_t cell) {
        float x = 0, y = 0;
        m.CellCentre(cell, &x, &y);
        return std::make_pair(x, y);
    };
    auto click = [&](int32_t cell) {
        auto p = centre(cell);
        EXPECT_EQ(QS_OK, m.PointerDown(p.first, p.second));
        int32_t sound = -1;
        bool asClick = false;
        EXPECT_EQ(QS_OK, m.PointerUp(p.first, p.second, &sound, &asClick));
        EXPECT_TRUE(asClick);
        EXPECT_EQ(QS_OK, m.Click(p.first, p.second, &sound));
        EXPECT_EQ(TUBING_SOUND_CLICK, sound);
        m.EndPointerUp(false, &sound);
        EXPECT_EQ(TUBING_SOUND_NONE, sound);
    };
    // Select, deselect, then exchange cell 1 (turned pipe) with cell 3 (straight pipe).
    click(1);
    EXPECT_EQ(1, m.m_nSelection);
    click(1);
    EXPECT_EQ(-1, m.m_nSelection);
    const uint16_t straight = m.m_board[3].tile;
    click(1);
    click(3);
    EXPECT_EQ(MOVE_EXCHANGE, m.m_nMoveKind);
    EXPECT_EQ(straight, m.m_board[1].tile);
    EXPECT_EQ(1, m.m_states[1].rotation ^ 1);  // the states went with the tiles
    EXPECT_TRUE(Settle(m).empty());            // no water while the player works
    EXPECT_EQ(FILL_DRY, m.m_states[0].fillState);
    EXPECT_EQ(MOVE_NONE, m.m_nMoveKind);

    // A drag released on another tile drops it there; released off the board it glides back.
    auto a = centre(0), b = centre(2);
    ASSERT_EQ(QS_OK, m.PointerDown(a.first, a.second));
    ASSERT_EQ(QS_OK, m.PointerMove(b.first, b.second));
    EXPECT_EQ(2, m.m_nSelection);  // the drop target
    int32_t sound = -1;
    bool asClick = true;
    ASSERT_EQ(QS_OK, m.PointerUp(b.first, b.second, &sound, &asClick));
    EXPECT_FALSE(asClick);
    EXPECT_EQ(TUBING_SOUND_CLICK, sound);
    EXPECT_EQ(MOVE_DROP, m.m_nMoveKind);
    m.StartMove(MOVE_DROP, 0, 2, 0, 0, 0);  // and back
    ASSERT_EQ(QS_OK, m.PointerDown(a.first, a.second));
    ASSERT_EQ(QS_OK, m.PointerMove(a.first + 20.0f, 500.0f));
    ASSERT_EQ(QS_OK, m.PointerUp(a.first + 20.0f, 500.0f, &sound, &asClick));
    EXPECT_EQ(TUBING_SOUND_NULL_CLICK, sound);
    EXPECT_EQ(MOVE_RETURN, m.m_nMoveKind);
    EXPECT_EQ(500.0f - a.second, m.m_vReturnOffset[1]);
    // A drag within an eighth of a cell counts as a click.
    Settle(m);
    ASSERT_EQ(QS_OK, m.PointerDown(a.first, a.second));
    ASSERT_EQ(QS_OK, m.PointerMove(a.first + 3.0f, a.second + 3.0f));
    ASSERT_EQ(QS_OK, m.PointerUp(a.first + 3.0f, a.second + 3.0f, &sound, &asClick));
    EXPECT_TRUE(asClick);
    m.EndPointerUp(false, &sound);

    // "finished": the water runs, the level finishes solved once it settles.
    ASSERT_TRUE(m.ReleaseWater());
    EXPECT_FALSE(m.m_bRunning);
    EXPECT_EQ(QS_FAIL, m.PointerDown(a.first, a.second));
    EXPECT_EQ(std::vector<int32_t>{1}, Settle(m));
    EXPECT_TRUE(m.m_bSuccess);

    // A board whose water cannot leave the input finishes at once, unsolved.
    ASSERT_EQ(QS_OK, m.Reset());
    m.m_states[0].rotation = 1;
    EXPECT_FALSE(m.ReleaseWater());
    EXPECT_FALSE(m.m_bFinishedCommand);
    EXPECT_TRUE(Settle(m).empty());
}

TEST(TubingModel, RowAndColumnEventsTurnTheirTilesOnly)
{
    CTubingModel m;
    ASSERT_TRUE(BuildBoard(m, {3, 2, {"*1=0, 7=0, @1=0", "1=0, 0, 5=0"}, "*=left, @=right"}));
    EXPECT_TRUE(m.TurnRow(0));  // no tile states before the first reset: nothing turns
    EXPECT_TRUE(m.m_states.empty());
    ASSERT_EQ(QS_OK, m.Reset());
    std::vector<uint8_t> before;
    for (const STubingTileState& s : m.m_states)
        before.push_back(s.rotation);
    m.Pause(true);
    EXPECT_TRUE(m.TurnRow(1));
    EXPECT_FALSE(m.TurnRow(2));
    EXPECT_TRUE(m.TurnColumn(1));
    EXPECT_FALSE(m.TurnColumn(-1));
    // Row 1: the straight pipe and the cross turn, the blank does not; column 1: the static
    // pipe and the blank do not.
    const uint8_t turned[6] = {0, 0, 0, 1, 0, 1};
    for (int i = 0; i < 6; i++)
        EXPECT_EQ((before[(size_t)i] + turned[i]) & 3, m.m_states[(size_t)i].rotation) << i;
    EXPECT_EQ(-1.0f, m.m_states[3].turnOffset);
}

TEST(TubingModel, CellsAreOpenRectanglesAndBordersBelongToNone)
{
    CTubingModel m;
    ASSERT_TRUE(BuildBoard(m, {3, 2, {}, ""}));
    m.SetGeometry(10.0f, 20.0f, 310.0f, 220.0f);
    const struct {
        float x, y;
        int32_t cell;
    } points[] = {{60, 70, 0},  {160, 70, 1}, {260, 170, 5}, {110, 70, -1}, {60, 120, -1},
                  {10, 70, -1}, {9, 70, -1},  {311, 70, -1}, {60, 221, -1}, {309.9f, 219.9f, 5}};
    for (const auto& p : points)
        EXPECT_EQ(p.cell, m.CellAtPoint(p.x, p.y)) << p.x << "," << p.y;
    float x = 0, y = 0;
    m.CellCentre(4, &x, &y);
    EXPECT_EQ(160.0f, x);
    EXPECT_EQ(170.0f, y);
}
