// The pipe level's speed: the water of a 32 x 32 board beside a plain breadth-first search over
// the same openings, and a frame of the level beside a frame of a hidden-object scene that draws
// as many quads, both on the memory renderer; each reports the ratio.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "HiddenObjects/src.v3/levels/ObjectsLevelTubing.h"
#include "HiddenObjects/src.v3/objects/ScriptCall.h"
#include "tests/game/levels/tubing/TubingBoards.h"
#include "tests/game/objects/ObjectFixtures.h"
#include "tests/support/MemoryRenderer.h"

namespace {

// Times two pairs of equal work and reports each as our time divided by the reference time, so a
// ratio above 1 means the pipe code is the slower one. The water pair runs ComputeFlow and
// PlainSearch on one board from RandomBoard; the frame pair runs the level and the scene of one
// FrameWorld through Frame. Boards and worlds are built before the measuring loops, and the
// seconds are summed by Since, so setup stays out of the ratios.
double Since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A board of side x side random tiles of the test sheet, four inputs on the left and four outputs
// on the right, reset with random turns.
void RandomBoard(CTubingModel& m, int side, uint32_t seed)
{
    AddTestSheet(m);
    m.SetBoardSize(side, side);
    const char* tiles[] = {"1", "3", "4", "5"};
    uint32_t x = seed;
    for (int r = 0; r < side; r++) {
        std::string line;
        for (int c = 0; c < side; c++) {
            // Unsigned overflow wraps, so a seed gives the same tiles on every run. The tile is
            // picked from bits 24 and 25, since the low bits of such a generator repeat after a
            // few steps.
            x = x * 1664525u + 1013904223u;
            std::string word = tiles[(x >> 24) & 3];
            // With side 32 the inputs fall on rows 0, 8, 16 and 24 and the outputs on rows 4, 12,
            // 20 and 28, which matches the four sides of each kind given to SetEndSides. A side
            // outside 29 to 32 gives other counts.
            if (c == 0 && r % 8 == 0)
                word = "*" + word;
            else if (c == side - 1 && r % 8 == 4)
                word = "@" + word;
            line += (c ? ", " : "") + word;
        }
        m.AddBoardLine(line.c_str());
    }
    m.SetEndSides("*=left, *=left, *=left, *=left, @=right, @=right, @=right, @=right");
    m.SetGameType(TUBING_TYPE_TIMED);
    // Seeded before the reset, because the reset makes the random turns.
    m.Seed(seed);
    m.Reset();
}

// The plain search: from the inputs, over the same turned openings.
uint32_t PlainSearch(const std::vector<uint8_t>& open, const CTubingModel& m, std::vector<int32_t>& queue,
                     std::vector<uint8_t>& seen)
{
    const int32_t cols = m.m_nBoardColumns, rows = m.m_nBoardRows;
    seen.assign(open.size(), 0);
    queue.clear();
    for (const STubingEnd& in : m.m_inputs)
        if (open[in.cell] & (in.side ? in.side : 1) && !seen[in.cell]) {
            // Cells are marked when queued, not when visited, so a cell reached from two
            // neighbours enters the queue once. An input whose tile has no opening on its side
            // starts nothing; a side of 0 counts as left.
            seen[in.cell] = 1;
            queue.push_back(in.cell);
        }
    for (size_t head = 0; head < queue.size(); head++) {
        // The cell is copied out because push_back below may move the queue's memory. On 32
        // columns cell 33 is column 1, row 1, and its neighbours are 32, 34, 1 and 65.
        const int32_t cell = queue[head], c = cell % cols, r = cell / cols;
        const struct {
            uint8_t side, opposite;
            bool inside;
            int32_t next;
        } ways[4] = {{1, 2, c > 0, cell - 1},
                     {2, 1, c + 1 < cols, cell + 1},
                     {4, 8, r > 0, cell - cols},
                     {8, 4, r + 1 < rows, cell + cols}};
        // Water passes only if both tiles open toward each other. The inside test stands before
        // open[w.next], since next can lie off the board, as -1 does for the left of cell 0.
        for (const auto& w : ways)
            if ((open[cell] & w.side) && w.inside && (open[w.next] & w.opposite) && !seen[w.next]) {
                seen[w.next] = 1;
                queue.push_back(w.next);
            }
    }
    // Nothing is removed from the queue, so its size is the number of cells reached.
    return (uint32_t)queue.size();
}

void BM_ComputeFlow32(benchmark::State& state)
{
    CTubingModel m;
    RandomBoard(m, 32, 7);
    // The openings are read once, after the reset has turned the tiles, so the plain search pays
    // nothing for working them out.
    std::vector<uint8_t> open(m.CellCount());
    for (uint32_t i = 0; i < m.CellCount(); i++)
        for (uint8_t side : {1, 2, 4, 8})
            open[i] |= m.OpensToward((int32_t)i, side) ? side : 0;
    // Kept across runs so that the search reuses their memory instead of allocating each time.
    std::vector<int32_t> queue;
    std::vector<uint8_t> seen;
    double ours = 0.0, plain = 0.0;
    uint32_t reached = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        // Fifty runs per clock reading keep the cost of reading the clock small beside the work.
        for (int k = 0; k < 50; k++)
            benchmark::DoNotOptimize(m.ComputeFlow());
        ours += Since(start);
        start = std::chrono::steady_clock::now();
        for (int k = 0; k < 50; k++)
            benchmark::DoNotOptimize(reached = PlainSearch(open, m, queue, seen));
        plain += Since(start);
    }
    state.counters["cells_reached"] = reached;
    state.counters["ratio"] = plain > 0.0 ? ours / plain : 0.0;
}
BENCHMARK(BM_ComputeFlow32);

// ---------------------------------------------------------------------------------------------
// Frames

constexpr int SIDE = 16;  // the level draws SIDE x SIDE tiles, each with its water: 512 quads

QSTATUS Parameter(CObjectsLevelTubing& level, const char* name, const char* value)
{
    // The arguments are passed as addresses, name first and value second, so both strings must
    // live until the call returns.
    uintptr_t args[SCRIPT_MAX_ARGS] = {(uintptr_t)name, (uintptr_t)value};
    ScriptCallRecord call = {};
    call.pArgs = args;
    call.nArgCount = 2;
    return level.SetObjectParameters(&call);
}

struct FrameWorld {
    // Declared first, so it is destroyed last, after the scene and the level made from it.
    ObjectWorld world;
    std::unique_ptr<CTestObject> scene;
    std::unique_ptr<CObjectsLevelTubing> level;

    FrameWorld()
    {
        // Two quads for each of 16 x 16 tiles, 512 in all, to give the scene the level's load.
        const uint32_t quads = 2 * SIDE * SIDE;
        world.PutObject(0, MakeElementInfo(quads), ModelRecipe{quads, 4.0f});
        scene = world.MakeObject(0, OBJECT_KIND_EXPLORATION);
        EIFile info = MakeElementInfo(2);
        info.elements[0].name = "board";
        info.elements[1].name = "water";
        world.PutObject(1, info, ModelRecipe{2, 200.0f});
        level.reset(new CObjectsLevelTubing(world.ctx.get(), 1));
        if (!scene || QFailed(scene->LoadReleaseModel(0)) || QFailed(level->Load()) ||
            QFailed(level->ReadElementInfos(ObjectWorld::FileName(1, u".raw").c_str())) ||
            QFailed(level->LoadReleaseModel(1)))
            return;
        level->PrepareStart();
        Parameter(*level, "tubing_first_item_name", "board");
        Parameter(*level, "tubing_second_item_name", "water");
        Parameter(*level, "tubing_game_type", "timed");
        AddTestSheet(level->Model());
        level->Model().SetBoardSize(SIDE, SIDE);
        std::string line;
        for (int c = 0; c < SIDE; c++)
            line += c ? ", 5" : "5";
        for (int r = 0; r < SIDE; r++)
            level->Model().AddBoardLine(line.c_str());
        level->PrepareRun();
        // The states filled below are those of the reset board, so the filling has to come after
        // this.
        level->ExecuteCommand("reset");
        // Every tile full of water: two quads each.
        for (STubingTileState& s : level->Model().m_states) {
            s.fillState = FILL_FULL;
            s.fillLevel = 1.0f;
        }
    }
    // The level pointer is set even when loading fails and the constructor returns early, so the
    // board's states are checked too.
    bool Ready() const { return scene && level && level->Model().HasStates(); }
};

double Frame(CObjectsBase& o, CMemEngine* engine, uint32_t* drawn)
{
    // Emptied before the clock starts, so the count is this frame's alone and the clearing is not
    // timed.
    engine->m_draws.clear();
    const auto start = std::chrono::steady_clock::now();
    o.Update();
    o.Render();
    const double seconds = Since(start);
    *drawn = (uint32_t)engine->m_draws.size();
    return seconds;
}

void BM_LevelFrame(benchmark::State& state)
{
    FrameWorld w;
    if (!w.Ready()) {
        state.SkipWithError("the level could not be built");
        // SkipWithError does not leave the function, so the return keeps the loop from using a
        // half-built world.
        return;
    }
    double level = 0.0, scene = 0.0;
    uint32_t levelQuads = 0, sceneQuads = 0;
    for (auto _ : state) {
        // Level and scene take turns within one iteration, so a change in the machine's speed
        // touches both sums alike.
        level += Frame(*w.level, w.world.engine, &levelQuads);
        scene += Frame(*w.scene, w.world.engine, &sceneQuads);
    }
    // Both counts come from the last frames and show whether the two loads were equal, without
    // which the ratio says little.
    state.counters["level_quads"] = levelQuads;
    state.counters["scene_quads"] = sceneQuads;
    state.counters["ratio"] = scene > 0.0 ? level / scene : 0.0;
}
BENCHMARK(BM_LevelFrame);

}  // namespace
