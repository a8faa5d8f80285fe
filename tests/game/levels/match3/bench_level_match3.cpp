// The match-3 level's cost, each beside a plain reference in the same run:
// - the rules: FindMatches on a 10 x 10 board with runs plus CountPossibleMoves (switch) on a
//   10 x 10 board without, beside a plain implementation of the same two rules written here;
// - a frame (update and render) of the level with a 10 x 10 board and one animation running,
//   beside the frame of a hidden-object scene that draws as many quads, on the memory renderer.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <vector>

#include "HiddenObjects/src.v3/levels/ObjectsLevelMatch3.h"
#include "tests/game/levels/match3/Match3TestSupport.h"
#include "tests/game/objects/ObjectFixtures.h"
#include "tests/support/MemoryRenderer.h"

namespace {

constexpr int SIDE = 10;
// One timed pass repeats the work this often, so that reading the clock weighs little; the
// counters divide by it again.
constexpr int ROUNDS = 200;

double Seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// ---------------------------------------------------------------------------------------------
// The plain rules: kinds in a flat array.

struct PlainBoard {
    // Row after row: column 3 of row 2 is at 3 + 2 * 10 = 23.
    int kinds[SIDE * SIDE];
    bool matched[SIDE * SIDE];
    int At(int c, int r) const { return kinds[c + r * SIDE]; }
};

// Cells in runs of three or more, in rows and columns.
int PlainFindMatches(PlainBoard& b)
{
    // Cleared on each call, so repeated calls on one board do the same work and give the same
    // count.
    std::memset(b.matched, 0, sizeof(b.matched));
    int marked = 0;
    for (int line = 0; line < SIDE; line++)
        for (int vertical = 0; vertical < 2; vertical++) {
            int start = 0;
            // Goes one past the last cell, so that a run reaching the edge is closed like one
            // ended by another kind.
            for (int p = 1; p <= SIDE; p++) {
                auto cell = [&](int q) { return vertical ? line + q * SIDE : q + line * SIDE; };
                if (p < SIDE && b.kinds[cell(p)] == b.kinds[cell(start)])
                    continue;
                // The run is [start, p). For kinds 4 4 4 1 the change shows at p = 3, the length
                // is 3 and cells 0 to 2 are marked.
                if (p - start >= 3)
                    for (int q = start; q < p; q++)
                        if (!b.matched[cell(q)]) {
                            // A cell where a row run and a column run cross is marked by the first
                            // and not counted again by the second.
                            b.matched[cell(q)] = true;
                            marked++;
                        }
                start = p;
            }
        }
    return marked;
}

// Equal kinds from (c, r) on in direction (dc, dr), (c, r) excluded.
int PlainSame(const PlainBoard& b, int c, int r, int dc, int dr, int kind)
{
    int n = 0;
    // Steps before it tests, so the count starts at the neighbour; it ends at the board's edge or
    // at the first other kind.
    for (c += dc, r += dr; c >= 0 && c < SIDE && r >= 0 && r < SIDE && b.At(c, r) == kind; c += dc, r += dr)
        n++;
    return n;
}

// Pieces that one swap with a neighbour puts in a run.
int PlainCountMoves(PlainBoard& b)
{
    bool movable[SIDE * SIDE] = {};
    for (int a = 0; a < SIDE * SIDE; a++)
        for (int other : {a + 1, a + SIDE}) {
            // Trying the right and lower neighbours meets each pair once. Cell 19 has no right
            // neighbour, since 20 starts the next row, and cell 95 none below, since 105 is off
            // the board. Swapping equal kinds would change nothing.
            if (other >= SIDE * SIDE || (other == a + 1 && other % SIDE == 0) || b.kinds[a] == b.kinds[other])
                continue;
            // Swaps on the board itself; the second swap below puts it back before the next pair
            // is tried.
            std::swap(b.kinds[a], b.kinds[other]);
            for (int to : {a, other}) {
                const int c = to % SIDE, r = to / SIDE, k = b.kinds[to];
                // Two equal kinds beside the piece, on both sides together, make a run of three
                // with it. The piece now at one cell came from the other, so the mark goes to the
                // cell it started from.
                if (PlainSame(b, c, r, -1, 0, k) + PlainSame(b, c, r, 1, 0, k) >= 2 ||
                    PlainSame(b, c, r, 0, -1, k) + PlainSame(b, c, r, 0, 1, k) >= 2)
                    movable[to == a ? other : a] = true;
            }
            std::swap(b.kinds[a], b.kinds[other]);
        }
    // Counts pieces, not swaps: a piece with two good swaps adds one, and a swap that helps both
    // of its pieces adds two.
    int count = 0;
    for (bool m : movable)
        count += m ? 1 : 0;
    return count;
}

// The two boards: one with runs (a new board with a few runs laid in), one without.
void MakeBoards(CMatch3Board& runs, CMatch3Board& quiet)
{
    for (CMatch3Board* b : {&runs, &quiet}) {
        // Fixed seeds give the same two boards in every run, so results can be compared between
        // runs.
        Match3SeededRandom random(b == &runs ? 3 : 4);
        SMatch3State& s = b->State();
        s.m_nColumns = s.m_nRows = SIDE;
        s.m_nKindCount = 6;
        s.m_nGameType = MATCH3_PLAY_SWITCH;
        s.m_nPointsPerMatch = 1;
        // The largest int, so that points from the repeated matches do not end the game.
        s.m_nPointsToWin = 0x7FFFFFFF;
        b->SetGeometry(0.0f, 0.0f, 10.0f, 10.0f);
        b->SetRandom(&random);
        b->NewBoard(false);
        // The random source ends with this pass of the loop, so the board must not keep its
        // address.
        b->SetRandom(nullptr);
        // A new board's pieces are still falling; they are set in place so that the rules work on
        // a board at rest.
        b->ReplaceCellState(MATCH3_CELL_FALLING, MATCH3_CELL_IN_PLACE);
    }
    // Lays in three runs of three: row 2 from column 0, column 7 from row 3, and row 8 from column
    // 2. They share no cell.
    for (int i = 0; i < 3; i++) {
        runs.Cell(i, 2).m_nKind = 4;
        runs.Cell(7, 3 + i).m_nKind = 1;
        runs.Cell(2 + i, 8).m_nKind = 5;
    }
}

// Copies only the kinds, as the plain rules do not look at a cell's state.
void ToPlain(const CMatch3Board& b, PlainBoard* p)
{
    for (int i = 0; i < SIDE * SIDE; i++)
        p->kinds[i] = b.State().m_pCells[i].m_nKind;
}

void BM_Match3Rules(benchmark::State& state)
{
    CMatch3Board runs, quiet;
    MakeBoards(runs, quiet);
    // Taken before FindMatches first runs, so it holds the cells without match marks.
    std::vector<SMatch3Cell> runCells(runs.State().m_pCells, runs.State().m_pCells + SIDE * SIDE);
    PlainBoard plainRuns, plainQuiet;
    ToPlain(runs, &plainRuns);
    ToPlain(quiet, &plainQuiet);
    // Both give the same answers.
    const int plainMarked = PlainFindMatches(plainRuns), plainMoves = PlainCountMoves(plainQuiet);
    // The times mean something only if both sides do the same work. Zero answers are refused too,
    // as then there would be no runs or no moves to measure.
    if (plainMarked != (int)runs.FindMatches() || plainMoves != (int)quiet.CountPossibleMoves() || !plainMarked ||
        !plainMoves) {
        state.SkipWithError("the plain rules and the board disagree");
        return;
    }
    SMatch3Events events;
    double ours = 0.0, plain = 0.0;
    // Gathers the results of both sides, so that the compiler cannot drop the work as unused.
    int64_t sink = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < ROUNDS; i++) {
            // FindMatches marks cells, so each round starts again from the saved ones. This copy
            // is inside the timed part and counts toward the board's time.
            std::memcpy(runs.State().m_pCells, runCells.data(), runCells.size() * sizeof(SMatch3Cell));
            sink += runs.FindMatches() + quiet.CountPossibleMoves();
            runs.TakeEvents(&events);
        }
        const double oursSeconds = Seconds(start);
        start = std::chrono::steady_clock::now();
        for (int i = 0; i < ROUNDS; i++)
            sink += PlainFindMatches(plainRuns) + PlainCountMoves(plainQuiet);
        const double plainSeconds = Seconds(start);
        // The benchmark's own time is that of the board alone; the plain rules show up in the
        // counters.
        state.SetIterationTime(oursSeconds);
        ours += oursSeconds;
        plain += plainSeconds;
    }
    benchmark::DoNotOptimize(sink);
    // For one round: 0.002 s measured over one iteration is 2000 us / 200 = 10 us.
    const double rounds = (double)state.iterations() * ROUNDS;
    state.counters["board_us"] = ours * 1e6 / rounds;
    state.counters["plain_us"] = plain * 1e6 / rounds;
    // Above 1 the board is slower than the plain rules; the test avoids a division by zero.
    state.counters["board_over_plain"] = plain > 0.0 ? ours / plain : 0.0;
}
// Manual time makes the library use the value from SetIterationTime, which covers all 200 rounds,
// while the counters are for one.
BENCHMARK(BM_Match3Rules)->UseManualTime()->Unit(benchmark::kMicrosecond);

// ---------------------------------------------------------------------------------------------
// A frame

constexpr uint32_t QUADS = SIDE * SIDE + 1;   // the background and the pieces
constexpr int FRAMES = 50;

// The world is declared first, so it is destroyed after the two objects that use its context. An
// object that fails to load is left null, which the benchmark checks before it starts.
struct BenchWorld {
    ObjectWorld world;
    std::unique_ptr<CObjectsLevelExploration> scene;
    std::unique_ptr<CObjectsLevelMatch3> level;
    Match3SeededRandom random{9};

    BenchWorld()
    {
        // The scene gets its 101 quads as elements of its own. The level's object has just two,
        // since its pieces are drawn from the board.
        world.PutObject(0, MakeElementInfo(QUADS), ModelRecipe{QUADS});
        world.PutObject(1, MakeElementInfo(2), ModelRecipe{2});
        scene.reset(new CObjectsLevelExploration(world.ctx.get(), 0));
        if (QFailed(scene->Load()) || QFailed(scene->ReadElementInfos(ObjectWorld::FileName(0, u".raw").c_str())) ||
            QFailed(scene->LoadReleaseModel(0)))
            scene.reset();
        level.reset(new CObjectsLevelMatch3(world.ctx.get(), 1));
        if (QFailed(level->Load()) || QFailed(level->ReadElementInfos(ObjectWorld::FileName(1, u".raw").c_str())) ||
            QFailed(level->LoadReleaseModel(1))) {
            level.reset();
            return;
        }
        ScriptCallRecord call = {};
        const char* args[2] = {"match3_game_play", "e1"};
        call.pArgs = (uintptr_t*)args;
        call.nArgCount = 2;
        SMatch3State& s = level->Board().State();
        // These fields come before the calls below, which build the mesh of the kinds and the
        // board from them. The atlas has 4 * 2 = 8 places, enough for the 6 kinds.
        s.m_nAtlasColumns = 4;
        s.m_nAtlasRows = 2;
        s.m_nColumns = s.m_nRows = SIDE;
        s.m_nKindCount = 6;
        s.m_nGameType = MATCH3_PLAY_SWITCH;
        // This source is a member, so the board can keep it for as long as the frames run.
        level->Board().SetRandom(&random);
        // Evaluated from left to right and stopped at the first failure, so the board is filled
        // only when the board item and the mesh are there.
        if (level->SetObjectParameters(&call) != QS_HANDLED || QFailed(level->BuildKindsMesh()) ||
            QFailed(level->Board().NewBoard(false)))
            level.reset();
        else
            level->Board().ReplaceCellState(MATCH3_CELL_FALLING, MATCH3_CELL_IN_PLACE);
    }
    // One animation under way at every frame: two clicked pieces exchanging places.
    void KeepAnimating()
    {
        // Set again before each frame, so the exchange stays a quarter done and does not end
        // during the measurement. Cells 33 and 34 are neighbours: columns 3 and 4 of row 3.
        SMatch3State& s = level->Board().State();
        s.m_nState = MATCH3_CLICK_SWAP;
        s.m_nCellA = 33;
        s.m_nCellB = 34;
        s.m_fProgress = 0.25f;
    }
};

void BM_Match3Frame(benchmark::State& state)
{
    BenchWorld w;
    if (!w.scene || !w.level) {
        state.SkipWithError("the objects did not load");
        return;
    }
    CMemEngine* engine = w.world.engine;
    double ours = 0.0, plain = 0.0;
    size_t levelDraws = 0, sceneDraws = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < FRAMES; i++) {
            // Empties the recorded draws, so that the list does not grow with the frames; the
            // level's loop does the same and bears the same cost.
            engine->m_draws.clear();
            w.scene->Update();
            w.scene->Render();
            sceneDraws = engine->m_draws.size();
        }
        const double sceneSeconds = Seconds(start);
        start = std::chrono::steady_clock::now();
        for (int i = 0; i < FRAMES; i++) {
            engine->m_draws.clear();
            w.KeepAnimating();
            w.level->Update();
            w.level->Render();
            levelDraws = engine->m_draws.size();
        }
        const double levelSeconds = Seconds(start);
        // Only the level's frames count as the benchmark's time; the scene's go to the counters.
        state.SetIterationTime(levelSeconds);
        ours += levelSeconds;
        plain += sceneSeconds;
    }
    const double frames = (double)state.iterations() * FRAMES;
    state.counters["level_frame_us"] = ours * 1e6 / frames;
    state.counters["scene_frame_us"] = plain * 1e6 / frames;
    // Draws of the last frame on each side, to show how much drawing stands behind the two times.
    state.counters["level_draws"] = (double)levelDraws;
    state.counters["scene_draws"] = (double)sceneDraws;
    state.counters["level_over_scene"] = plain > 0.0 ? ours / plain : 0.0;
}
BENCHMARK(BM_Match3Frame)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
