// One frame (update and render) of each rings level with an animation under way, beside the
// frame of a hidden-object scene that draws as many quads, in the same run, on the memory
// renderer: twelve rings turning, and the wheel stack's disc turning under its pieces. The wheel
// stack has more elements than it draws (its slots are pick targets drawn as their pieces), so
// it is also put beside a scene of as many elements.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

#include "tests/game/levels/wheels/LevelFixtures.h"
#include "tests/support/MemoryRenderer.h"

namespace {

constexpr uint32_t RINGS = 12;
constexpr int FRAMES = 50;

double Seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

struct BenchWorld {
    std::unique_ptr<ObjectWorld> world;
    std::unique_ptr<CObjectsBase> level;
    std::unique_ptr<CObjectsLevelExploration> scene, sameElements;
    size_t levelDraws = 0;

    explicit BenchWorld(bool stack) : world(MakeLevelWorld())
    {
        if (stack)
            level.reset(MakeStackLevel(world.get(), 1));
        else
            level.reset(MakeRingsLevel(world.get(), 0, RINGS));
        if (!level)
            return;
        KeepAnimating();
        world->engine->m_draws.clear();
        level->Update();
        level->Render();
        levelDraws = world->engine->m_draws.size();
        // The scene draws as many quads as the level.
        scene = MakeScene(2, (uint32_t)levelDraws);
        sameElements = MakeScene(3, level->m_nElementCount);
    }
    std::unique_ptr<CObjectsLevelExploration> MakeScene(int32_t index, uint32_t elements)
    {
        world->PutObject(index, MakeElementInfo(elements), ModelRecipe{elements});
        std::unique_ptr<CObjectsLevelExploration> s(new CObjectsLevelExploration(world->ctx.get(), index));
        if (QFailed(s->Load()) || QFailed(s->ReadElementInfos(ObjectWorld::FileName(index, u".raw").c_str())) ||
            QFailed(s->LoadReleaseModel(index)))
            s.reset();
        return s;
    }
    // One animation under way at every frame.
    void KeepAnimating()
    {
        if (CObjectsLevelWheels* rings = dynamic_cast<CObjectsLevelWheels*>(level.get())) {
            for (SWheelRing& r : rings->Board().rings)
                r.offset = 0.5f;
        } else if (CObjectsLevelWheelStack* stack = dynamic_cast<CObjectsLevelWheelStack*>(level.get())) {
            CWheelStackBoard& b = stack->Board();
            b.animState = WHEEL_STACK_TURNING;
            b.animGroup = 0;
            b.animRatio = 0.5f;
            b.angleOffset = -0.5f;
        }
    }
};

void LevelFrame(benchmark::State& state, bool stack)
{
    BenchWorld w(stack);
    if (!w.scene || !w.sameElements || !w.level) {
        state.SkipWithError("the objects did not load");
        return;
    }
    CMemEngine* engine = w.world->engine;
    double ours = 0.0, plain = 0.0, plainElements = 0.0;
    size_t sceneDraws = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < FRAMES; i++) {
            engine->m_draws.clear();
            w.scene->Update();
            w.scene->Render();
            sceneDraws = engine->m_draws.size();
        }
        const double sceneSeconds = Seconds(start);
        start = std::chrono::steady_clock::now();
        for (int i = 0; i < FRAMES; i++) {
            w.sameElements->Update();
            w.sameElements->Render();
        }
        plainElements += Seconds(start);
        start = std::chrono::steady_clock::now();
        for (int i = 0; i < FRAMES; i++) {
            engine->m_draws.clear();
            w.KeepAnimating();
            w.level->Update();
            w.level->Render();
        }
        const double levelSeconds = Seconds(start);
        state.SetIterationTime(levelSeconds);
        ours += levelSeconds;
        plain += sceneSeconds;
    }
    const double frames = (double)state.iterations() * FRAMES;
    state.counters["level_frame_us"] = ours * 1e6 / frames;
    state.counters["scene_frame_us"] = plain * 1e6 / frames;
    state.counters["level_draws"] = (double)w.levelDraws;
    state.counters["scene_draws"] = (double)sceneDraws;
    state.counters["level_over_scene"] = plain > 0.0 ? ours / plain : 0.0;
    state.counters["level_over_scene_of_as_many_elements"] = plainElements > 0.0 ? ours / plainElements : 0.0;
}

void BM_RingsFrame(benchmark::State& state)
{
    LevelFrame(state, false);
}
void BM_WheelStackFrame(benchmark::State& state)
{
    LevelFrame(state, true);
}
BENCHMARK(BM_RingsFrame)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WheelStackFrame)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
