// One frame (update and render) of each tile level with a 10 x 10 grid and one animation running,
// beside the frame of a hidden-object scene that draws as many quads, in the same run, on the
// memory renderer.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

#include "HiddenObjects/src.v3/levels/ObjectsLevelJigsaw.h"
#include "HiddenObjects/src.v3/levels/ObjectsLevelSwitch.h"
#include "tests/game/levels/tiles/TileTestSupport.h"
#include "tests/game/objects/ObjectFixtures.h"
#include "tests/support/MemoryRenderer.h"

namespace {

// Times a tile level against a plain scene and reports the cost of both per frame. BenchWorld
// loads the two objects into one world, and LevelFrame runs a batch of scene frames and then a
// batch of level frames in each benchmark iteration, so both are measured under like conditions.
// Only the level's batch is handed to the benchmark as its time; the scene's appears in the
// counters. A failed setup leaves a null pointer, which LevelFrame checks before it starts timing.
constexpr uint32_t SIDE = 10;
// The level draws its background and the grid's tiles; the scene as many elements.
constexpr uint32_t QUADS = SIDE * SIDE + 1;
// Frames per batch. The time reported for an iteration covers all 50, while the counters are
// divided down to one frame.
constexpr int FRAMES = 50;

double Seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

struct BenchWorld {
    // Declared first so that it is destroyed last: both objects below are built on its context.
    ObjectWorld world;
    std::unique_ptr<CObjectsLevelExploration> scene;
    std::unique_ptr<CObjectsLevelTiles> level;

    explicit BenchWorld(bool jigsaw)
    {
        world.PutObject(0, MakeElementInfo(QUADS), ModelRecipe{QUADS});
        world.PutObject(1, MakeElementInfo(2), ModelRecipe{2});
        scene.reset(new CObjectsLevelExploration(world.ctx.get(), 0));
        if (QFailed(scene->Load()) || QFailed(scene->ReadElementInfos(ObjectWorld::FileName(0, u".raw").c_str())) ||
            QFailed(scene->LoadReleaseModel(0)))
            scene.reset();
        // The cast gives the conditional a common type, as pointers to two sibling classes don't
        // convert to each other.
        level.reset(jigsaw ? (CObjectsLevelTiles*)new CObjectsLevelJigsaw(world.ctx.get(), 1)
                           : new CObjectsLevelSwitch(world.ctx.get(), 1));
        if (QFailed(level->Load()) || QFailed(level->ReadElementInfos(ObjectWorld::FileName(1, u".raw").c_str())) ||
            QFailed(level->LoadReleaseModel(1))) {
            level.reset();
            return;
        }
        // The grid element's 10 x 10 game, shuffled by swaps.
        ScriptCallRecord call = {};
        const char* args[2] = {jigsaw ? "jigsaw_game_play" : "switch_game_play", "e1"};
        call.pArgs = (uintptr_t*)args;
        call.nArgCount = 2;
        CTileBoard& b = level->Board();
        b.SetGridSize(SIDE, SIDE);
        STileState& s = b.State();
        s.m_nMoveFlags = TILE_MOVE_SWITCH;
        s.m_nGameType = TILE_GAME_SWITCH;
        s.m_nRandomCount = 50;
        if (!jigsaw) {
            b.SetLinkCount(1);
            b.FillLinkList("1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20");
        }
        // The fixed seed gives every run the same shuffle.
        SeededRandom random(5);
        const char* reason = nullptr;
        if (level->SetObjectParameters(&call) != QS_HANDLED || QFailed(level->BuildTileMesh()) ||
            QFailed(b.Shuffle(&random, &reason)))
            level.reset();
    }
    // One animation under way at every frame.
    void KeepAnimating()
    {
        // Called before each Update, this puts the swap of cells 3 and 4 back to a quarter done,
        // so progress never adds up from frame to frame and the animation can't run out during a
        // batch.
        STileState& s = level->Board().State();
        s.m_nAnimType = TILE_ANIM_SWAP;
        s.m_nAnimCellA = 3;
        s.m_nAnimCellB = 4;
        s.m_fAnimProgress = 0.25f;
    }
};

void LevelFrame(benchmark::State& state, bool jigsaw)
{
    BenchWorld w(jigsaw);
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
            // Cleared every frame, so the size read after Render counts one frame's draws and the
            // list doesn't grow over the batch.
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
        state.SetIterationTime(levelSeconds);
        ours += levelSeconds;
        plain += sceneSeconds;
    }
    const double frames = (double)state.iterations() * FRAMES;
    // Seconds to microseconds per frame: 0.01 s over 2 iterations is 10000 us / 100 frames = 100
    // us.
    state.counters["level_frame_us"] = ours * 1e6 / frames;
    state.counters["scene_frame_us"] = plain * 1e6 / frames;
    state.counters["level_draws"] = (double)levelDraws;
    state.counters["scene_draws"] = (double)sceneDraws;
    // Above 1 means the level's frame costs more than the scene's; a zero scene time gives 0
    // instead of a division by zero.
    state.counters["level_over_scene"] = plain > 0.0 ? ours / plain : 0.0;
}

void BM_SwitchFrame(benchmark::State& state)
{
    LevelFrame(state, false);
}
void BM_JigsawFrame(benchmark::State& state)
{
    LevelFrame(state, true);
}
BENCHMARK(BM_SwitchFrame)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_JigsawFrame)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
