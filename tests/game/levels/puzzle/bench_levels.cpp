// One frame (update and render) of the puzzle with 100 pieces while a piece is dragged, and of a
// sliding board of 99 tiles while a block is dragged, each beside the frame of a hidden-object
// scene drawing as many quads, on the memory renderer in the same run; the counter "ratio" is
// the level's fastest frame over the scene's fastest frame.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>

#include "HiddenObjects/src.v3/levels/ObjectsLevelPuzzle.h"
#include "HiddenObjects/src.v3/levels/ObjectsLevelSliding.h"
#include "tests/game/objects/ObjectFixtures.h"
#include "tests/support/MemoryRenderer.h"

namespace {

constexpr uint32_t QUADS = 100;

double Seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

SLevelParameterHost Host(CObjectsBase* o)
{
    SLevelParameterHost host;
    host.findElement = [o](const char* name) { return o->FindElementIndex(name); };
    host.report = [](const char16_t*, const char*) {};
    return host;
}

// Elements of 20 x 20 units on a grid over the screen; names from name(i).
template <class Name>
EIFile Grid(uint32_t count, Name name)
{
    EIFile f = MakeElementInfo(count);
    for (uint32_t i = 0; i < count; i++) {
        f.elements[i].name = name(i);
        f.elements[i].pivot = {{40.0f + (float)(i % 10) * 90.0f, 40.0f + (float)(i / 10) * 70.0f, 0.0f}};
    }
    return f;
}

template <class T>
std::unique_ptr<T> Make(ObjectWorld& world, int32_t index)
{
    std::unique_ptr<T> o(new T(world.ctx.get(), index));
    if (QFailed(o->Load()) || QFailed(o->ReadElementInfos(ObjectWorld::FileName(index, u".raw").c_str())) ||
        QFailed(o->LoadReleaseModel(index)))
        return nullptr;
    return o;
}

struct Levels {
    ObjectWorld world;
    std::unique_ptr<CObjectsLevelExploration> scene;
    std::unique_ptr<CObjectsLevelPuzzle> puzzle;
    std::unique_ptr<CObjectsLevelSliding> sliding;

    Levels()
    {
        world.PutObject(0, Grid(QUADS, [](uint32_t i) { return "e" + std::to_string(i); }), ModelRecipe{QUADS});
        // The play element and 100 pieces.
        world.PutObject(1, Grid(QUADS + 1, [](uint32_t i) {
                            char name[16];
                            std::snprintf(name, sizeof(name), "piece_%02u", i);
                            return i ? std::string(name) : std::string("play");
                        }),
                        ModelRecipe{QUADS + 1});
        world.PutObject(2, Grid(2, [](uint32_t i) { return i ? std::string("board") : std::string("frame"); }),
                        ModelRecipe{2, 200.0f});
        scene = Make<CObjectsLevelExploration>(world, 0);
        puzzle = Make<CObjectsLevelPuzzle>(world, 1);
        sliding = Make<CObjectsLevelSliding>(world, 2);
        if (!scene || !puzzle || !sliding)
            return;
        for (CObjectsBase* o : {(CObjectsBase*)scene.get(), (CObjectsBase*)puzzle.get(), (CObjectsBase*)sliding.get()})
            for (uint32_t i = 0; i < o->m_nElementCount; i++)
                o->GetElement(i)->m_fAlpha = 1.0f;
        const SLevelParameterHost ph = Host(puzzle.get());
        CPuzzleModel& pm = puzzle->Model();
        pm.SetParameter("puzzle_game_play", "play", ph);
        pm.SetParameter("puzzle_number_element", std::to_string(QUADS).c_str(), ph);
        pm.SetParameter("puzzle_game_element", "piece", ph);
        pm.SetParameter("puzzle_snap_range", "5", ph);
        puzzle->ExecuteCommand("reset");
        // Every cell its own block but the last; the key in the first, the exit in the last
        // column.
        const SLevelParameterHost sh = Host(sliding.get());
        CSlidingModel& sm = sliding->Model();
        sm.SetParameter("sliding_game_play", "board", sh);
        sm.SetParameter("sliding_ref_row_col", "10x10", sh);
        sm.SetParameter("sliding_board_row_col", "10x10", sh);
        for (uint32_t r = 0; r < 10; r++) {
            std::string ref, board;
            for (uint32_t c = 0; c < 10; c++) {
                const uint32_t n = r * 10 + c + 1 < 100 ? r * 10 + c + 1 : 0;
                ref += (c ? "," : "") + std::to_string(n);
                board += std::string(c ? "," : "") + (n == 1 ? "*" : (c == 9 && r == 0 ? "@" : "")) + std::to_string(n);
            }
            sm.SetParameter("sliding_add_ref_line", ref.c_str(), sh);
            sm.SetParameter("sliding_add_board_line", board.c_str(), sh);
        }
        sliding->PrepareRun();
        sliding->ExecuteCommand("reset");
    }
};

// The level's frame: a drag step, then update and render.
template <class Step>
void Frame(CObjectsBase* o, Step step)
{
    step();
    o->Update();
    o->Render();
}

template <class Step>
void RunBeside(benchmark::State& state, CObjectsBase* level, Step step, Levels& l)
{
    if (!level || !l.scene) {
        state.SkipWithError("the levels did not load");
        return;
    }
    double ours = 0.0, scene = 0.0, fastestOurs = 1e9, fastestScene = 1e9;
    for (auto _ : state) {
        // The memory renderer keeps a record of every call: emptied outside the timed frames.
        l.world.engine->ClearRecords();
        auto start = std::chrono::steady_clock::now();
        Frame(l.scene.get(), [] {});
        const double sceneSeconds = Seconds(start);
        l.world.engine->ClearRecords();
        start = std::chrono::steady_clock::now();
        Frame(level, step);
        const double levelSeconds = Seconds(start);
        state.SetIterationTime(levelSeconds);
        ours += levelSeconds;
        scene += sceneSeconds;
        fastestOurs = std::min(fastestOurs, levelSeconds);
        fastestScene = std::min(fastestScene, sceneSeconds);
    }
    state.counters["scene_us"] = scene * 1e6 / (double)state.iterations();
    state.counters["level_us"] = ours * 1e6 / (double)state.iterations();
    // The fastest frames of each, so that other work on the machine does not weigh on one side.
    state.counters["ratio"] = fastestScene > 0.0 ? fastestOurs / fastestScene : 0.0;
    state.counters["mean_ratio"] = scene > 0.0 ? ours / scene : 0.0;
}

void BM_PuzzleFrame(benchmark::State& state)
{
    static Levels l;
    CPuzzleModel& m = l.puzzle->Model();
    // A piece taken and dragged back and forth.
    m.Press({0.0f, 0.0f, 0.0f}, [](uint32_t piece) { return piece == 0; });
    float x = 0.0f;
    RunBeside(state, l.puzzle.get(), [&] { m.Move({x = x > 100.0f ? 0.0f : x + 1.0f, 0.0f, 0.0f}, l.puzzle->ScreenRect()); }, l);
}
BENCHMARK(BM_PuzzleFrame)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_SlidingFrame(benchmark::State& state)
{
    static Levels l;
    CSlidingModel& m = l.sliding->Model();
    // The block left of the empty cell dragged towards it and back.
    float cx = 0.0f, cy = 0.0f;
    l.sliding->CellCentre(8, 9, &cx, &cy);
    m.Press(cx, cy);
    float x = cx;
    RunBeside(state, l.sliding.get(), [&] { m.Move(x = x > cx + 30.0f ? cx : x + 1.0f, cy); }, l);
}
BENCHMARK(BM_SlidingFrame)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
