// Engine core benchmarks: matrix products, point transforms and the frame overhead of an empty
// world drawn by the memory renderer.
#include <benchmark/benchmark.h>

#include <vector>

#include "Qualtro3D/3DMath.h"
#include "Qualtro3D/3DWorld.h"
#include "tests/support/MemoryRenderer.h"

// Measures three costs: one matrix product, 10000 point transforms and a whole RunFrame with
// nothing to draw. The inputs are built before each timed loop, so the loops hold little but the
// measured call. The frame benchmark needs the memory renderer registered and selected before
// Load, and unloads the world once timing ends.
static void BM_MatrixMultiply(benchmark::State& state)
{
    C3DMath math;
    C3DMatrix a, b, out;
    math.Identity(&a);
    math.RotateX(&a, 0.3f);
    math.Translate(&a, 1, 2, 3);
    math.Identity(&b);
    math.RotateY(&b, -0.7f);
    for (auto _ : state) {
        math.Multiply(&out, &a, &b);
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_MatrixMultiply);

static void BM_Transform10000Points(benchmark::State& state)
{
    C3DMath math;
    C3DMatrix m;
    math.Identity(&m);
    math.RotateZ(&m, 0.5f);
    math.Scale(&m, 2, 2, 2);
    math.Translate(&m, 5, 6, 7);
    std::vector<C3DVector> in(10000), out(10000);
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = {(float)i, (float)(i % 17), (float)(i % 5)};
    for (auto _ : state) {
        for (size_t i = 0; i < in.size(); ++i)
            math.TransformCoordV(&out[i], &in[i], &m);
        // Makes the results count as used, so the optimiser cannot drop the transform loop.
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * (int64_t)in.size());
}
BENCHMARK(BM_Transform10000Points);

// The engine's own cost of a frame: timer, update, begin and end of the scene, event clearing.
static void BM_RunFrameEmptyWorld(benchmark::State& state)
{
    CWorld world;
    WorldContext* ctx = world.GetContext();
    RegisterModule3D_Memory(ctx, 7);
    if (QFailed(ValidPlatform(7, 0, 0, 0, ctx)) ||
        QFailed(world.Load(nullptr, 1024, 768, 32, 0, false, false, false, 1, u"", 0xFFFF, 0xFFFF))) {
        state.SkipWithError("world load failed");
        return;
    }
    CMemEngine* engine = static_cast<CMemEngine*>(world.Get3DEngine());
    for (auto _ : state) {
        world.RunFrame();
        // The renderer's call record grows as frames run; emptying it now and then bounds the
        // memory. clear() keeps the vector's capacity, so refilling it does not reallocate the
        // array.
        if (engine->m_calls.size() > 4096)
            engine->m_calls.clear();
    }
    world.Unload();
}
BENCHMARK(BM_RunFrameEmptyWorld)->Unit(benchmark::kMicrosecond);
