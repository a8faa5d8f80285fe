// Particles: 2,000 twinkling sparkles advanced and drawn per frame on the memory renderer, beside a
// plain loop that advances the same sparkles and writes their four corner vertices into a vector.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "HiddenObjects/src.v3/motion/Particules.h"
#include "Qualtro3D/3DMath.h"
#include "Qualtro3D/3DTimer.h"
#include "tests/support/MemoryRenderer.h"

namespace {

// Each iteration runs one Update and Render of a CParticules, then PlainFrame over a vector seeded
// with the same positions and velocities. Both sets carry their state into the next iteration, so
// the sparkles keep moving from frame to frame. Only the first half is handed to the benchmark as
// its time; the plain half appears in the counters.
constexpr int kSparkles = 2000;

class BenchParticules : public CParticules {
public:
    explicit BenchParticules(WorldContext* ctx) : CParticules(ctx) {}
    bool Build()
    {
        // Init runs with no kinds set; they are switched on only once it has succeeded, and the
        // star slot then gets its texture by hand.
        SetKindFlags(0);
        if (QFailed(Init(GameParticuleSprites, 0)))
            return false;
        SetKindFlags(GAME_PARTICULE_KINDS);
        m_apTextures[PARTICULE_SLOT_STAR] = m_pContext->m_p3DEngine->CreateTexture(1, 82);
        return m_apTextures[PARTICULE_SLOT_STAR] != nullptr;
    }
};

struct PlainVertex {
    float x, y, z;
    uint32_t color;
    float u, v;
};

struct PlainSparkle {
    float x, y, vx, vy, gravity, remaining, total, alpha;
    uint32_t sprite;
};

// The plain loop: the same motion and twinkle, then four vertices per sparkle.
void PlainFrame(std::vector<PlainSparkle>& sparkles, std::vector<PlainVertex>& out, float seconds)
{
    out.clear();
    // Velocities are per thirtieth of a second: a frame of 1/30 s gives ticks = 1.
    float ticks = seconds * 30.0f;
    for (PlainSparkle& s : sparkles) {
        s.remaining -= seconds;
        float t = (s.total - s.remaining) / s.total;
        // Negative half waves clamp to 0, so a sparkle is dark for part of each cycle. At t =
        // 0.01, sin(0.5) is about 0.479, which gives an alpha byte of 122.
        float a = std::sin(50.0f * t);
        s.alpha = a > 0.0f ? (a < 1.0f ? a : 1.0f) : 0.0f;
        s.x += ticks * s.vx;
        s.y += ticks * s.vy;
        // Changed after the position, so gravity first shows in the next frame's movement.
        s.vy += ticks * s.gravity * 0.75f;
        uint32_t color = ((uint32_t)(s.alpha * 255.0f) << 24) | 0xFFFFFFu;
        const float h = 25.0f;
        out.push_back({s.x - h, s.y - h, 0.0f, color, 0.5f, 0.5f});
        out.push_back({s.x + h, s.y - h, 0.0f, color, 1.0f, 0.5f});
        out.push_back({s.x - h, s.y + h, 0.0f, color, 0.5f, 1.0f});
        out.push_back({s.x + h, s.y + h, 0.0f, color, 1.0f, 1.0f});
    }
}

void BM_Spangles2000BesidePlainLoop(benchmark::State& state)
{
    WorldContext* ctx = static_cast<WorldContext*>(std::calloc(1, sizeof(WorldContext)));
    C3DMath math;
    ctx->m_p3DMath = &math;
    ctx->m_dFrameStep = 1.0;
    RandomSeed(ctx, 1);
    CMemEngine* engine = new CMemEngine(ctx);
    engine->Load(nullptr);
    BenchParticules particles(ctx);
    if (!particles.Build()) {
        state.SkipWithError("no sprite mesh");
        return;
    }
    std::vector<PlainSparkle> plain;
    for (int i = 0; i < kSparkles; i++) {
        // vx runs from -8 to 8 and vy from 0 down to -10; i = 20 gives (-5, -9).
        float vx = (float)(i % 17) - 8.0f, vy = -(float)(i % 11);
        particles.AddSpangle({512.0f, 384.0f, 0.0f}, PARTICULE_SLOT_STAR, 19, 3, {vx, vy, 0.0f}, 0.0f, 1.0e6f,
                             0xFFFFFFFFu, nullptr, true);
        plain.push_back({512.0f, 384.0f, vx, vy, 0.0f, 1.0e6f, 1.0e6f, 1.0f, 19});
    }
    std::vector<PlainVertex> vertices;
    // PlainFrame's clear keeps this capacity, so no timed frame pays for growing the vector.
    vertices.reserve(4 * kSparkles);
    double ours = 0.0, peer = 0.0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        particles.Update();
        particles.Render();
        // Exactly one draw per sparkle is expected. The list is emptied below, inside the timed
        // span, so the count covers one frame.
        if (engine->m_draws.size() != (size_t)kSparkles) {
            state.SkipWithError("not every sparkle was drawn");
            break;
        }
        engine->m_draws.clear();
        auto t1 = std::chrono::steady_clock::now();
        PlainFrame(plain, vertices, 1.0f / 30.0f);
        benchmark::DoNotOptimize(vertices.data());
        auto t2 = std::chrono::steady_clock::now();
        ours += std::chrono::duration<double>(t1 - t0).count();
        peer += std::chrono::duration<double>(t2 - t1).count();
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    }
    double n = (double)state.iterations();
    state.counters["ours_ms"] = ours / n * 1000.0;
    state.counters["plain_ms"] = peer / n * 1000.0;
    state.counters["ratio"] = peer > 0.0 ? ours / peer : 0.0;
    // The particles go first, then the engine that made their texture, and last the context the
    // engine was built with.
    particles.Release();
    engine->Release();
    delete engine;
    std::free(ctx);
}

}  // namespace

BENCHMARK(BM_Spangles2000BesidePlainLoop)->Unit(benchmark::kMillisecond)->UseManualTime();
