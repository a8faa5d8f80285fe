// Item effects: the shared storm and dim, flicker and pulse alphas, the scrolling texture and the
// profile record of an object's effects.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

#include "HiddenObjects/src.v3/motion/EffectManager.h"
#include "HiddenObjects/src.v3/sound/SurroundManager.h"
#include "Qualtro3D/3DAudio.h"
#include "Qualtro3D/3DObject.h"
#include "Qualtro3D/3DObjectIndex.h"
#include "Qualtro3D/3DTimer.h"
#include "QualtroUtils/EaseCurves.h"
#include "QualtroUtils/UtilsParameters.h"
#include "QualtroUtils/UtilsString.h"
#include "tests/game/support/GameFixture.h"
#include "tests/game/support/ScreenflowFixture.h"

namespace {

// Frames timed by the frame timer over a fake clock: one tick each.
struct FrameClock {
    FakeClock clock;
    CTimerFactor timer;
    WorldContext* ctx;
    // The fake clock is set before Init, so whatever the timer reads there is the known start.
    // 3000 counts a second with steps of 100 make each frame 1/30 s, which is why the tests below
    // count 30 frames to a second.
    explicit FrameClock(WorldContext* context) : timer(context), ctx(context)
    {
        FakeClock::s_frequency = 3000;
        FakeClock::s_counter = 1000;
        timer.Init();
        ctx->m_pTimerFactor = &timer;
    }
    // The context outlives this struct in the tests, but the timer does not, so the pointer to it
    // is cleared here and cannot dangle. This needs the world to be declared before the
    // FrameClock.
    ~FrameClock() { ctx->m_pTimerFactor = nullptr; }
    void Next()
    {
        clock.Advance(100);
        timer.Update();
    }
};

// The shared storm and dim of one test, at their start.
struct SharedEffects : SSharedEffects {
    // Each test builds its own copy, so a storm or dim left in mid-phase by one test cannot leak
    // into the next.
    SharedEffects() { ResetSharedEffects(this); }
};

// Phases of the shared storm frame by frame, as (phase, frames) runs.
std::vector<std::pair<uint32_t, int>> Runs(const std::vector<uint32_t>& phases)
{
    std::vector<std::pair<uint32_t, int>> runs;
    for (uint32_t p : phases) {
        // The check for empty comes first because back() on an empty vector is undefined. A new
        // run is pushed with a count of 0 and the increment below counts the current frame, so
        // phases 0, 0, 1 give (0, 2), (1, 1).
        if (runs.empty() || runs.back().first != p)
            runs.push_back({p, 0});
        runs.back().second++;
    }
    return runs;
}

// Both managers point at the same shared state and both are updated every frame. If each update
// moved the storm on, the wait would last about 150 frames instead of 300, and the flashes and the
// fade would shrink alike.
TEST(EffectStorm, WaitsItsPeriodThenFlashesThreeTimesAndFadesOnceAFrameForAllObjects)
{
    SharedEffects shared;
    BareWorld w;
    FakeItemAccess items(w.shared);
    RandomSeed(w.ctx, 7);
    FrameClock frames(w.ctx);
    items.Item(0, 1).effectLow = 40;
    items.Item(0, 1).effectHigh = 200;
    // Two objects hold storms: the one storm still runs at its own pace.
    CEffectManager first(w.ctx, &shared), second(w.ctx, &shared);
    uint32_t handle = first.AddEffect(EFFECT_KIND_STORM, 0, 1);
    ASSERT_EQ(1u, handle);
    // Handles are counted per manager, so the second manager also gives out 1.
    ASSERT_EQ(1u, second.AddEffect(EFFECT_KIND_STORM, 1, 0));
    auto* storm = static_cast<CEffectStorm*>(first.GetEffect(handle));
    std::vector<uint32_t> phases;
    bool boundsInside = true;
    // A wait of 300 frames, then 4 + 8 + 7 frames of flashes and fade, ends near frame 319. The
    // 330 frames therefore reach into the next wait, which gives the fifth run and leaves the
    // storm waiting for the checks on its bounds.
    for (int f = 0; f < 330; f++) {
        frames.Next();
        first.Update();
        second.Update();
        // The phase is sampled once both managers have been updated, so each entry stands for one
        // whole frame.
        phases.push_back(shared.storm.nPhase);
        if (shared.storm.nPhase == STORM_FLASHING)
            boundsInside &= storm->GetLow() >= 40 && storm->GetLow() <= storm->GetHigh() && storm->GetHigh() <= 200;
        float alpha = items.Item(0, 1).effectAlpha;
        ASSERT_TRUE(alpha >= 0.0f && alpha <= 1.0f) << f;
    }
    auto runs = Runs(phases);
    // This has to be an ASSERT, because the lines below index runs[0] to runs[4].
    ASSERT_GE(runs.size(), 5u);
    EXPECT_EQ(STORM_WAITING, runs[0].first);
    EXPECT_NEAR(300, runs[0].second, 1);  // period 10 s, not half of it
    EXPECT_EQ((std::pair<uint32_t, int>{STORM_FIRST_FLASH, 4}), runs[1]);
    EXPECT_EQ((std::pair<uint32_t, int>{STORM_FLASHING, 8}), runs[2]);  // two more flashes
    EXPECT_EQ((std::pair<uint32_t, int>{STORM_FADING, 7}), runs[3]);
    EXPECT_EQ(STORM_WAITING, runs[4].first);
    EXPECT_TRUE(boundsInside);
    // Out of the flashes the item's own bounds hold again.
    EXPECT_EQ(40, storm->GetLow());
    EXPECT_EQ(200, storm->GetHigh());
    EXPECT_EQ(10.0f, items.Item(0, 1).effectPeriod);
    EXPECT_GE(shared.storm.fSpeed, 0.5f);
    EXPECT_LT(shared.storm.fSpeed, 1.0f);
}

// Every kind meets every pair of period and step, 20 combinations in all. Dividing by a period of
// 0 would give an infinity or, with a step of 0 as well, a NaN, and either would then stay in the
// effect's state from frame to frame.
TEST(EffectItems, PeriodsOfZeroOrLessAndStillFramesGiveFiniteAlphas)
{
    const float kNaN = std::numeric_limits<float>::quiet_NaN();
    const struct {
        float period;
        double step;
    } cases[] = {{0.0f, 0.0}, {0.0f, 1.0}, {-2.0f, 1.0}, {kNaN, 1.0}, {1.0f, 0.0}};
    for (uint32_t kind : {EFFECT_KIND_FLICKER, EFFECT_KIND_PULSE, EFFECT_KIND_GLOBAL_DIM, EFFECT_KIND_STORM}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << "kind " << kind << " period " << c.period << " step " << c.step);
            SharedEffects shared;
            BareWorld w;
            FakeItemAccess items(w.shared);
            // The step is written straight into the context with no frame timer, so it holds for
            // all 100 updates.
            w.ctx->m_dFrameStep = c.step;
            items.Item(0, 0).effectPeriod = c.period;
            CEffectManager effects(w.ctx, &shared);
            ASSERT_EQ(1u, effects.AddEffect((int32_t)kind, 0, 0));
            for (int f = 0; f < 100; f++)
                effects.Update();
            float alpha = items.Item(0, 0).effectAlpha;
            // A NaN fails both comparisons, so this one check also catches alphas that are not
            // numbers.
            EXPECT_TRUE(alpha >= 0.0f && alpha <= 1.0f) << alpha;
        }
    }
}

// The bounds are bytes and the alpha is a fraction of 255: 51 / 255 = 0.2 and 204 / 255 = 0.8,
// with 153 between them. The expected alpha is rebuilt each frame from the pulse's own level, so
// the test does not depend on where in its period the pulse starts.
TEST(EffectItems, APulseRunsBetweenTheItemsBoundsOnceAPeriod)
{
    BareWorld w;
    FakeItemAccess items(w.shared);
    RandomSeed(w.ctx, 3);
    FakeItem& item = items.Item(1, 2);
    item.effectLow = 51;
    item.effectHigh = 204;
    item.effectPeriod = 2.0f;
    SharedEffects shared;
    CEffectManager effects(w.ctx, &shared);
    uint32_t handle = effects.AddEffect(EFFECT_KIND_PULSE, 1, 2);
    auto* pulse = static_cast<CEffectPulse*>(effects.GetEffect(handle));
    // The extremes start at the wrong ends, so the first alpha replaces them both.
    float low = 1.0f, high = 0.0f;
    // A period of 2 s is 60 frames; ten more leave room for a start anywhere in the period.
    for (int f = 0; f < 70; f++) {
        effects.Update();
        low = std::fmin(low, item.effectAlpha);
        high = std::fmax(high, item.effectAlpha);
        EXPECT_NEAR((51 + EaseInSin(pulse->GetLevel()) * 153) / 255.0f, item.effectAlpha, 1e-6f) << f;
    }
    // A level runs 0 to 1 in 30 ticks: within a 60-tick period it reaches both bounds.
    EXPECT_NEAR(0.2f, low, 1e-6f);
    EXPECT_NEAR(0.8f, high, 1e-6f);
    effects.RemoveEffect(handle);
    EXPECT_EQ(1.0f, item.effectAlpha);  // a removed effect leaves the item as it was
}

TEST(EffectItems, TheGlobalDimHoldsFlickersAndClicksRestartIt)
{
    SharedEffects shared;
    BareWorld w;
    FakeItemAccess items(w.shared);
    CEffectManager effects(w.ctx, &shared);
    uint32_t handle = effects.AddEffect(EFFECT_KIND_GLOBAL_DIM, 0, 0);
    ASSERT_NE(0u, handle);
    EXPECT_EQ(1, effects.GetGlobalDimCount());
    SGlobalDimState& dim = shared.dim;
    // The loops follow the phase rather than a number of frames, so the test does not depend on
    // how long the wait and the rise last.
    while (dim.nPhase == DIM_WAITING)
        effects.Update();
    EXPECT_EQ(0.0f, items.Item(0, 0).effectAlpha);  // dimmed out while waiting
    while (dim.nPhase == DIM_RISING)
        effects.Update();
    EXPECT_NEAR(1.0f, dim.fValue, 1e-6f);
    for (int f = 0; f < 50; f++)
        effects.Update();
    // The 50 frames must end inside the hold, otherwise the restart below would test another
    // phase.
    ASSERT_EQ(DIM_HOLDING, dim.nPhase);
    effects.RestartGlobalDim();
    EXPECT_EQ(1.0f, dim.fTimer);  // the hold starts again
    // Outside the hold a restart leads to the rise: a waiting or falling dim is sent there, and a
    // rising one stays in it.
    const struct {
        uint32_t phase;
        uint32_t after;
    } restarts[] = {{DIM_WAITING, DIM_RISING}, {DIM_RISING, DIM_RISING}, {DIM_FALLING, DIM_RISING}};
    for (const auto& r : restarts) {
        // The phase is forced by hand, which spares the test from running the dim through a full
        // cycle for each case.
        dim.nPhase = r.phase;
        effects.RestartGlobalDim();
        EXPECT_EQ(r.after, dim.nPhase) << r.phase;
    }
}

// An object mesh of two items: item 1 is a quad of two triangles that share two corners.
C3DObject* TwoItemMesh(BareWorld& w)
{
    // A null or half-built mesh is handed back as it is, and the caller asserts that the pointer
    // is not null.
    C3DObject* mesh = w.engine->CreateObject(OBJCREATE_NORMAL, 0);
    if (!mesh || QFailed(mesh->InitConstruct(2, 8, 12)))
        return mesh;
    mesh->Lock();
    // Only the texture coordinates matter here, so all positions are 0. Each group of four
    // vertices gets the corners (0,0), (1,0), (0,1), (1,1); vertex 6, for example, has 6 % 2 = 0
    // and 6 % 4 / 2 = 1.
    for (uint32_t v = 0; v < 8; v++)
        mesh->SetVertex(v, 0.0f, 0.0f, 0.0f, 0xFFFFFFFFu, (float)(v % 2), (float)(v % 4 / 2), 0.0f, 0.0f, -1.0f,
                        0xFFFFFFFFu);
    // Corners 1 and 2 appear in both triangles. Code that moved vertices by walking the indices
    // would move these two twice, which is what the scroll test looks for.
    const uint32_t quad[6] = {0, 1, 2, 2, 1, 3};
    for (uint32_t range = 0; range < 2; range++) {
        for (uint32_t k = 0; k < 6; k++)
            mesh->GetObjectIndex()->SetIndex(6 * range + k, quad[k]);
        // The indices run from 0 to 3 in both ranges and count from the range's base vertex. Range
        // 1 thus covers vertices 4 to 7 and indices 6 to 11.
        mesh->SetMaterialRange(range, (int32_t)(4 * range), 4, (int32_t)(6 * range), 6, 2, PRIM_TRIANGLELIST, 1,
                               (int32_t)range);
    }
    mesh->CommitVertices(1);
    return mesh;
}

TEST(EffectScroll, MovesEachVertexOnceAlongItsAngleAndReturnsAfterAPeriod)
{
    BareWorld w;
    FakeItemAccess items(w.shared);
    C3DObject* mesh = TwoItemMesh(w);
    ASSERT_NE(nullptr, mesh);
    items.objects[0].mesh = mesh;
    items.Item(0, 1).effectPeriod = 2.0f;
    items.Item(0, 1).effectAngle = 90.0f;  // along v
    // The coordinates are saved before the effect is added, because adding it already scrolls one
    // frame.
    std::vector<C3DVector2> start(8);
    for (uint32_t v = 0; v < 8; v++)
        mesh->GetVertexUV(&start[v], v);
    SharedEffects shared;
    CEffectManager effects(w.ctx, &shared);
    uint32_t handle = effects.AddEffect(EFFECT_KIND_SCROLL, 0, 1);  // one frame at once
    // Counting from 1 makes 29 updates, which with the frame run by the add gives 30 frames, or
    // one second.
    for (int f = 1; f < 30; f++)
        effects.Update();
    // One second of a 2-second period: half the direction, each shared corner moved once.
    for (uint32_t v = 0; v < 8; v++) {
        C3DVector2 uv;
        mesh->GetVertexUV(&uv, v);
        EXPECT_NEAR(start[v].x, uv.x, 1e-5f) << v;
        // Vertices 4 to 7 belong to item 1 and have moved by 30 / 60 = 0.5; item 0 must not move
        // at all. A shared corner moved twice would show 1.0 here.
        EXPECT_NEAR(start[v].y + (v >= 4 ? 0.5f : 0.0f), uv.y, 1e-5f) << v;
    }
    // It runs on until its progress wraps.
    auto* scroll = static_cast<CEffectScroll*>(effects.GetEffect(handle));
    int frames = 30;
    double before;
    // Progress grows until it wraps, so the first frame that does not raise it ends the period.
    // That frame is counted too, and the limit of 100 stops the loop if no wrap comes.
    do {
        before = scroll->GetProgress();
        effects.Update();
        frames++;
    } while (scroll->GetProgress() > before && frames < 100);
    EXPECT_NEAR(60, frames, 1);
    for (uint32_t v = 0; v < 8; v++) {
        C3DVector2 uv;
        mesh->GetVertexUV(&uv, v);
        EXPECT_NEAR(start[v].y, uv.y, 1e-5f) << v;
    }
    // The effects go first, while the mesh they scroll still exists.
    effects.Release();
    w.engine->DeleteObject(mesh);
}

TEST(EffectManager, HandlesAreSlotPlusOneAndAStormInAFreedSlotIsCounted)
{
    SharedEffects shared;
    BareWorld w;
    FakeItemAccess items(w.shared);
    CEffectManager effects(w.ctx, &shared);
    // Kinds 0 and 6 lie just outside the range of kinds. They must take no slot either, since the
    // storm added next still has to get handle 1.
    EXPECT_EQ(0u, effects.AddEffect(0, 0, 0));
    EXPECT_EQ(0u, effects.AddEffect(6, 0, 0));
    uint32_t storm = effects.AddEffect(EFFECT_KIND_STORM, 0, 0);
    uint32_t pulse = effects.AddEffect(EFFECT_KIND_PULSE, 0, 1);
    EXPECT_EQ(1u, storm);
    EXPECT_EQ(2u, pulse);
    effects.RemoveEffect(storm);
    EXPECT_EQ(0, effects.GetStormCount());
    // A second removal must not lower the storm count again: at -1, the storm added below would
    // bring it only to 0.
    effects.RemoveEffect(storm);  // nothing there any more
    effects.RemoveEffect(99);
    EXPECT_EQ(1u, effects.AddEffect(EFFECT_KIND_STORM, 0, 0));
    EXPECT_EQ(1, effects.GetStormCount());
    EXPECT_EQ(2u, effects.GetEffectCount());
}

// Without the item access no effect starts, and effects started before it went write nothing.
TEST(EffectManager, WithoutTheItemAccessNoEffectStartsAndRunningOnesWriteNothing)
{
    SharedEffects shared;
    BareWorld w;
    CEffectManager effects(w.ctx, &shared);
    for (uint32_t kind = EFFECT_KIND_STORM; kind <= EFFECT_KIND_SCROLL; kind++)
        EXPECT_EQ(0u, effects.AddEffect((int32_t)kind, 0, 0)) << kind;
    EXPECT_EQ(0u, effects.GetEffectCount());

    FakeItemAccess items(w.shared, 1, 5);
    std::vector<uint32_t> handles;
    // Kinds count from 1 and items from 0, so kind - 1 gives each effect an item of its own among
    // the five.
    for (uint32_t kind = EFFECT_KIND_STORM; kind <= EFFECT_KIND_SCROLL; kind++)
        handles.push_back(effects.AddEffect((int32_t)kind, 0, (int32_t)kind - 1));
    for (uint32_t handle : handles)
        ASSERT_NE(0u, handle);
    w.shared->m_pItemAccess = nullptr;
    // The marker is set after the access has gone, so any later write by an update, a removal or
    // the release would show.
    for (FakeItem& item : items.objects[0].items)
        item.effectAlpha = 0.25f;
    for (int f = 0; f < 40; f++)
        effects.Update();
    // Removing an effect normally sets the item's alpha back to 1, so this path has to do without
    // the item access as well.
    effects.RemoveEffect(handles[1]);
    effects.Release();
    for (FakeItem& item : items.objects[0].items)
        EXPECT_EQ(0.25f, item.effectAlpha);
}

// One effect of each kind in a manager, with a free slot.
void AddOneOfEach(CEffectManager& effects)
{
    for (uint32_t kind = EFFECT_KIND_STORM; kind <= EFFECT_KIND_SCROLL; kind++)
        effects.AddEffect((int32_t)kind, 1, (int32_t)kind - 1);
    // The five kinds hold handles 1 to 5, this pulse 6 and the flicker 7. The pulse is removed
    // only after the flicker has been added; otherwise the flicker would take its slot and leave
    // no gap. The result is 7 slots with 6 effects.
    uint32_t freed = effects.AddEffect(EFFECT_KIND_PULSE, 0, 0);
    effects.AddEffect(EFFECT_KIND_FLICKER, 0, 1);
    effects.RemoveEffect(freed);
    // A few frames move the effects off their starting state, so the record has more than start
    // values to carry.
    for (int f = 0; f < 5; f++)
        effects.Update();
}

TEST(EffectProfile, RoundTripsAndRecountsTheKindsItReads)
{
    SharedEffects shared;
    BareWorld w;
    FakeItemAccess items(w.shared, 2, 6);
    CEffectManager saved(w.ctx, &shared);
    AddOneOfEach(saved);
    ChunkBench bench;
    CChunk* chunk = bench.NewChunk(EFFECTS_PROFILE_CHUNK);
    ASSERT_EQ(QS_OK, saved.SaveToProfile(&bench.document, chunk));
    std::vector<uint8_t> good = ChunkBench::Bytes(chunk);

    CEffectManager restored(w.ctx, &shared);
    ASSERT_EQ(QS_OK, restored.LoadFromProfile(bench.ChunkOf(good)));
    EXPECT_EQ(7u, restored.GetSlotCount());
    EXPECT_EQ(6u, restored.GetEffectCount());
    // Handles must survive a load, so the slots are compared one by one. Handle 6 is the gap, and
    // counts as kind 0 on both sides.
    for (uint32_t h = 1; h <= 7; h++) {
        CEffectItem* a = saved.GetEffect(h);
        CEffectItem* b = restored.GetEffect(h);
        EXPECT_EQ(a ? a->GetKind() : 0u, b ? b->GetKind() : 0u) << h;
    }
    CChunk* again = bench.NewChunk(EFFECTS_PROFILE_CHUNK);
    ASSERT_EQ(QS_OK, restored.SaveToProfile(&bench.document, again));
    // Saving the restored effects must give the same bytes, which also covers the fields that have
    // no getter in this test.
    EXPECT_EQ(good, ChunkBench::Bytes(again));

    // The counts at the end of the record are not trusted: the kinds read decide.
    std::vector<uint8_t> lying = good;
    const int32_t counts[2] = {0, 7};
    std::memcpy(&lying[lying.size() - 8], counts, 8);
    CEffectManager recounted(w.ctx, &shared);
    ASSERT_EQ(QS_OK, recounted.LoadFromProfile(bench.ChunkOf(lying)));
    EXPECT_EQ(1, recounted.GetStormCount());
    EXPECT_EQ(1, recounted.GetGlobalDimCount());

    // Every truncation fails and restores nothing.
    for (size_t n = 0; n < good.size(); n++) {
        CEffectManager cut(w.ctx, &shared);
        // The manager already holds an effect when the load fails, so 0 slots afterwards shows
        // that the failed load cleared it and not merely that it added nothing.
        cut.AddEffect(EFFECT_KIND_PULSE, 0, 0);
        std::vector<uint8_t> part(good.begin(), good.begin() + (long)n);
        EXPECT_TRUE(QFailed(cut.LoadFromProfile(bench.ChunkOf(part)))) << n;
        EXPECT_EQ(0u, cut.GetSlotCount()) << n;
    }
    // slot count at 0, first kind at 4, its object at 8, item at 12, kind again at 16, storm phase at 20.
    const struct {
        const char* name;
        size_t at;
        uint32_t value;
    } patches[] = {
        {"unknown kind", 4, 9},
        {"slot count beyond the bound", 0, 0xFFFFFFFFu},
        {"negative object", 8, 0xFFFFFFFFu},
        {"record of another kind", 16, 2},
        {"storm phase out of range", 20, 4},
    };
    for (const auto& p : patches) {
        SCOPED_TRACE(p.name);
        // Every case starts from a fresh copy, so only one field is wrong at a time.
        std::vector<uint8_t> bad = good;
        std::memcpy(&bad[p.at], &p.value, 4);
        CEffectManager effects(w.ctx, &shared);
        EXPECT_TRUE(QFailed(effects.LoadFromProfile(bench.ChunkOf(bad))));
        EXPECT_EQ(0u, effects.GetEffectCount());
    }
}

// The storm's sound: registered by the first storm of a world with audio, kept through a scene
// change and played when a storm breaks.
TEST(EffectStorm, RegistersItsSoundAndPlaysItWhenTheStormBreaks)
{
    SharedEffects shared;
    GameFixture f;
    f.withAudio = true;
    ASSERT_EQ(QS_OK, f.Start());
    ASSERT_EQ(QS_OK, f.world->RunFrame());  // the world loads
    WorldContext* ctx = f.world->GetContext();
    const char settings[] = "[EFFECT_STORM]\nSTORM_SOUND_FILE_NAME = default_click.wav\n";
    CParametersStaticCopy params(settings, (uint32_t)std::strlen(settings), QUALTRO_KEY);
    CParameters* saved = ctx->m_pAppParams;
    // The settings are swapped in only while the storm is added. They live on this test's stack
    // and are destroyed before the fixture, so the old pointer goes back right after.
    ctx->m_pAppParams = &params;
    FakeItemAccess items(f.world->GetSharedInfos());
    CEffectManager effects(ctx, &shared);
    ASSERT_NE(0u, effects.AddEffect(EFFECT_KIND_STORM, 0, 0));
    ctx->m_pAppParams = saved;
    CSurroundManager* surround = f.world->m_pSurroundManager;
    // The sound's number is kept in the shared storm and not in the manager, so it does not go
    // away with one manager's effects.
    SurroundSound* sound = surround->GetSound(shared.storm.nSound);
    ASSERT_NE(nullptr, sound);
    EXPECT_STREQ("default_click.wav", GetFileNameA(sound->szName));
    EXPECT_EQ(QS_OK, effects.PrepareSounds());
    ASSERT_NE(nullptr, sound->pSound);
    // The sound is stopped first, so that if it plays below, the update must have started it.
    sound->pSound->Stop();
    shared.storm.fTimer = 1.0f;  // the wait is over
    effects.Update();
    EXPECT_EQ(STORM_FIRST_FLASH, shared.storm.nPhase);
    EXPECT_TRUE(sound->pSound->IsPlaying());
    effects.Release();
}

}  // namespace
