// PickElement over 200 items with collision meshes, once per pointer move, beside a plain loop
// of the same ray-triangle tests over the same vertices in the same run.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

#include "HiddenObjects/src.v3/objects/ObjectsBase.h"
#include "Qualtro3D/3DMath.h"
#include "Qualtro3D/3DObject.h"
#include "Qualtro3D/3DWorld.h"
#include "tests/game/objects/ObjectFixtures.h"

namespace {

constexpr uint32_t ITEMS = 200;

// Holds the same 200 quads twice: as a loaded object for PickElement and as flat arrays for the
// plain loop. If loading fails, object is left null and the benchmark skips.
struct PickBench {
    ObjectWorld world;
    std::unique_ptr<CTestObject> object;
    std::vector<C3DMatrix> matrices;           // plain loop: the items' matrices
    std::vector<C3DVector> triangles;          // and their triangles, six vertices an item

    PickBench()
    {
        world.PutObject(0, MakeElementInfo(ITEMS), ModelRecipe{ITEMS, 10.0f});
        object = world.MakeObject(0);
        if (!object || QFailed(object->LoadReleaseModel(0))) {
            object.reset();
            return;
        }
        for (uint32_t i = 0; i < ITEMS; i++) {
            SElementInfo* e = object->GetElement(i);
            // Pass, flags and matrix are set by hand, as no frame update runs here to fill them
            // in.
            e->m_nDrawPass = DRAWPASS_VISIBLE;
            e->m_nFlags = ELEMENT_CLICKABLE;
            MatrixIdentity(&e->m_mWorldView);
            // A 20 x 10 grid of 20-unit quads 40 units apart.
            e->m_mWorldView.m[12] = (float)(i % 20) * 40.0f;
            // Integer division gives the row: item 47 is in column 7, row 2, so its centre is
            // (280, 80) and it covers 270 to 290 by 70 to 90.
            e->m_mWorldView.m[13] = (float)(i / 20) * 40.0f;
            matrices.push_back(e->m_mWorldView);
            // Must match the corners and triangle order WriteModel produces for a half size of 10,
            // or the two searches would test different shapes.
            const float q[6][2] = {{-10, -10}, {10, -10}, {10, 10}, {-10, -10}, {10, 10}, {-10, 10}};
            for (const auto& v : q)
                triangles.push_back({v[0], v[1], 0.0f});
        }
    }
};

// Pointer positions over the grid, most of them between items (a miss walks every item).
float PointerX(uint64_t n)
{
    // 37 and 800 share no factor, so x takes all 800 whole values before it repeats; n = 22 gives
    // 814 % 800 = 14.
    return (float)((n * 37) % 800);
}
float PointerY(uint64_t n)
{
    // Repeats every 400 steps, so the whole pointer path repeats every 800 and is the same in each
    // run.
    return (float)((n * 53) % 400);
}

void BM_PickElement200(benchmark::State& state)
{
    static PickBench bench;
    if (!bench.object) {
        state.SkipWithError("the object did not load");
        return;
    }
    C3DMath* math = bench.world.math.get();
    // The rays start at z = 1 and point down to the quads at z = 0.
    const C3DVector down = {0.0f, 0.0f, -1.0f};
    double ours = 0.0, plain = 0.0;
    uint64_t n = 0, hits = 0;
    for (auto _ : state) {
        const float x = PointerX(n), y = PointerY(n);
        n++;
        auto start = std::chrono::steady_clock::now();
        // Plain: the same inverses, transforms and ray tests, topmost first, over flat arrays.
        int32_t plainHit = -1;
        for (uint32_t p = 0; p < ITEMS && plainHit < 0; p++) {
            // Walks from item 199 down to 0, and the loop ends at the first hit.
            const uint32_t i = ITEMS - p - 1;
            C3DMatrix inverse;
            math->Inverse(&inverse, nullptr, &bench.matrices[i]);
            C3DVector local;
            // The pointer is moved into the item's space instead of moving its triangles: for item
            // 47, (285, 85) becomes (5, 5), inside the quad. The direction can stay as it is
            // because these matrices only translate.
            math->TransformCoord(&local, x, y, 1.0f, &inverse);
            const C3DVector* t = &bench.triangles[i * 6];
            float u, v, d;
            if (math->RayTriangleHit(&local, &down, &t[0], &t[1], &t[2], &u, &v, &d) ||
                math->RayTriangleHit(&local, &down, &t[3], &t[4], &t[5], &u, &v, &d))
                plainHit = (int32_t)i;
        }
        benchmark::DoNotOptimize(plainHit);
        const double plainSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

        start = std::chrono::steady_clock::now();
        SPickRecord pick = PICK_NONE;
        const QSTATUS status = bench.object->PickElement(x, y, &pick, 0.0f, -1, nullptr, nullptr);
        benchmark::DoNotOptimize(pick);
        const double oursSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // A failed pick counts as -1, the plain loop's value for a miss, so both must agree on
        // misses too. The check comes after both clocks are read and adds nothing to either time.
        if ((QSucceeded(status) ? pick.nElement : -1) != plainHit) {
            state.SkipWithError("the pick and the plain loop disagree");
            return;
        }
        // Adds 1 for a successful pick and 0 otherwise; divided by the iterations, this becomes
        // hit_ratio.
        hits += QSucceeded(status);
        state.SetIterationTime(oursSeconds);
        ours += oursSeconds;
        plain += plainSeconds;
    }
    const double count = (double)state.iterations();
    state.counters["pick_us"] = ours * 1e6 / count;
    state.counters["plain_us"] = plain * 1e6 / count;
    state.counters["pick_over_plain"] = plain > 0.0 ? ours / plain : 0.0;
    state.counters["hit_ratio"] = (double)hits / count;
}
BENCHMARK(BM_PickElement200)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
