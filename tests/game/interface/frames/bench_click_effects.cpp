// A frame of the sample scene with 64 click effects running, beside the same frame without them
// and the plain drawing of 64 quads of the effect's model on the memory renderer. The counter
// "ratio" is the frame with effects over the frame without them plus the 64 quads.
#include <benchmark/benchmark.h>

#include <chrono>

#include "HiddenObjects/src.v3/interface/ObjectsInterfaceEffects.h"
#include "HiddenObjects/src.v3/world/HiddenObjectsWorld.h"
#include "HiddenObjects/src.v3/objects/ObjectsManager.h"
#include "tests/game/support/GameFixture.h"
#include "tests/support/MemoryRenderer.h"
#include "tools/sampledata/SampleData.h"

namespace {

using Clock = std::chrono::steady_clock;

// Measures what 64 pending click effects add to a frame. The game's time comes from a fake clock
// that moves a thirtieth of a second per frame, while the cost is read from the real steady clock.
// Each iteration times a plain frame, tops the effect queue up to 64, times a second frame and
// then 64 direct draws, and empties the queue so that the next plain frame starts without effects.
double Seconds(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

void BM_FrameWith64ClickEffects(benchmark::State& state)
{
    FakeClock clock;
    GameFixture f;
    auto frame = [&]() {
        clock.Advance(FakeClock::s_frequency / 30);
        return f.world->RunFrame();
    };
    if (QFailed(f.Start())) {
        state.SkipWithError("no game");
        return;
    }
    f.PlayFromTitle(frame);
    CObjectsBase* scene = f.world->m_pObjectsManager->GetObject((int32_t)kSampleSceneObject);
    auto* effects =
        dynamic_cast<CObjectsInterfaceEffects*>(f.world->m_pObjectsManager->GetObject((int32_t)kSampleEffectsObject));
    if (!effects || !scene) {
        state.SkipWithError("no sample scene");
        return;
    }
    const int32_t sparkle = effects->m_nEffectElement;
    const int32_t items[] = {scene->FindElementIndex("key"), scene->FindElementIndex("cup"),
                             scene->FindElementIndex("lamp"), scene->FindElementIndex("book")};
    double without = 0.0, with = 0.0, quads = 0.0;
    for (auto _ : state) {
        Clock::time_point t0 = Clock::now();
        frame();
        Clock::time_point t1 = Clock::now();
        state.PauseTiming();
        // Starts at the count already pending, so the queue is filled up to 64 and not past it;
        // from zero, i % 4 gives each of the four items 16 effects.
        for (uint32_t i = effects->GetPendingCount(); i < 64; i++)
            effects->AddClickEffect(scene->m_nObjectIndex, items[i % 4]);
        state.ResumeTiming();
        // Read after the queue is filled, so the cost of adding the effects falls into neither
        // frame.
        Clock::time_point t2 = Clock::now();
        frame();
        Clock::time_point t3 = Clock::now();
        for (int i = 0; i < 64; i++)
            effects->DrawElement(sparkle);
        Clock::time_point t4 = Clock::now();
        state.PauseTiming();
        effects->ClearClickEffects();
        state.ResumeTiming();
        without += Seconds(t1 - t0);
        with += Seconds(t3 - t2);
        quads += Seconds(t4 - t3);
    }
    state.counters["frame_us"] = 1e6 * without / (double)state.iterations();
    state.counters["frame_64_effects_us"] = 1e6 * with / (double)state.iterations();
    state.counters["quads_64_us"] = 1e6 * quads / (double)state.iterations();
    // With 200 us for the plain frame, 50 us for the quads and 300 us with effects this is 300 /
    // 250 = 1.2. The sums cover the same iterations, so they need no division here.
    state.counters["ratio"] = with / (without + quads);
}
BENCHMARK(BM_FrameWith64ClickEffects)->Unit(benchmark::kMicrosecond);

}  // namespace
