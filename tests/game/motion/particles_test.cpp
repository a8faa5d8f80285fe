// Particles: lifetimes and alpha curves of each kind, the sprite mesh and drawing, the game's
// explosions, emitters and score texts.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "HiddenObjects/src.v3/motion/Particules.h"
#include "Qualtro3D/3DTimer.h"
#include "Qualtro3D_ToolBox/ManagedWorld/ParticuleText.h"
#include "QualtroUtils/EaseCurves.h"
#include "QualtroUtils/UtilsString.h"
#include "tests/game/support/ScreenflowFixture.h"

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kFrame = 1.0f / 30.0f;
constexpr float kPi = 3.14159265f;

// The game's particles with textures that the test makes itself (no pack behind the context).
class TestParticules : public CParticules {
public:
    // The constructor is separate from Build because Build uses ASSERT, which needs a function
    // that returns void.
    explicit TestParticules(WorldContext* ctx) : CParticules(ctx) {}
    // The sprite mesh and a plain texture in the given slots.
    void Build(uint32_t kindFlags, std::initializer_list<uint32_t> slots)
    {
        SetKindFlags(kindFlags & ~0x3Fu);   // no texture loads
        ASSERT_EQ(QS_OK, Init(GameParticuleSprites, 0));
        // The real flags go back in after Init, since they also decide which kinds the test may
        // add later.
        SetKindFlags(kindFlags);
        // Slots that are not named get no texture, which lets a test check what happens when one
        // is missing.
        for (uint32_t slot : slots)
            m_apTextures[slot] = m_pContext->m_p3DEngine->CreateTexture(1, 82);
    }
};

// The list is walked with a cursor of its own that ends at 0. Copying the pointers out first frees
// the tests to call the particles while they loop; the pointers hold only as long as the particles
// stay listed.
std::vector<CParticule*> Listed(CParticulesBase& p)
{
    std::vector<CParticule*> out;
    for (uintptr_t v = p.GetList()->GetFirst(); v; v = p.GetList()->GetNext())
        out.push_back((CParticule*)v);
    return out;
}

// ---------------------------------------------------------------------------------------------
// Rules of each kind

TEST(ParticuleCurves, AlphaCurvesRiseHoldAndFallWithinZeroAndOne)
{
    struct Case {
        int32_t curve;
        float t, alpha;
    };
    // Rises and falls are cubic. On curve 0, t = 0.2 is 0.6 of a rise that takes a third of the
    // life, and 0.6 cubed is 0.216; its fall at 0.8 has gone (0.8 - 0.66) * 3 = 0.42 of the way.
    // The many 0.125 values are points halfway along a rise or fall, 0.5 cubed. Curves 4 and 7
    // give back the constant 0.3 passed in below, whatever the time.
    const Case cases[] = {
        {0, 0.0f, 0.0f},   {0, 0.2f, 0.216f}, {0, 0.5f, 1.0f},   {0, 0.8f, 1.0f - 0.42f * 0.42f * 0.42f},
        {0, 1.0f, 0.0f},   {1, 0.1f, 0.125f}, {1, 0.5f, 1.0f},   {1, 0.85f, 1.0f - 0.125f},
        {2, 0.05f, 0.125f}, {2, 0.3f, 1.0f},  {3, 0.25f, 0.125f}, {3, 0.75f, 1.0f - 0.125f},
        {3, 1.0f, 0.0f},   {4, 0.5f, 0.3f},   {7, 0.1f, 0.3f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(c.alpha, ParticuleAlpha(c.curve, c.t, 0.3f), 1e-4f) << c.curve << " at " << c.t;
}

// The frames to finish are the life times 30. A life shorter than one frame runs out in the frame
// that the add itself runs, so the add returns null and lists nothing, just as it does for lives
// that are 0, negative or NaN.
TEST(Particules, LifetimeTable)
{
    struct Case {
        const char* name;
        uint32_t kind;        // 1 firework, 2 star, 4 pulse, 8 spangle, 16 text
        float life;           // life, or period for pulses
        bool listed;
        int framesToFinish;   // -1: never finishes
    };
    const Case cases[] = {
        {"firework of 1 s", 1, 1.0f, true, 30},
        {"star of 2 s", 2, 2.0f, true, 60},
        {"spangle of 0.5 s", 8, 0.5f, true, 15},
        {"text of 1 s", 16, 1.0f, true, 30},
        {"life shorter than a frame", 2, 0.02f, false, 0},
        {"life of 0", 1, 0.0f, false, 0},
        {"negative life", 8, -1.0f, false, 0},
        {"NaN life", 16, kNaN, false, 0},
        {"pulse of 1 s lives on", 4, 1.0f, true, -1},
        {"pulse of period 0", 4, 0.0f, false, 0},
        {"pulse of NaN period", 4, kNaN, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BareWorld w;
        RandomSeed(w.ctx, 7);
        CParticulesBase p(w.ctx);
        C3DVector at = {10.0f, 20.0f, 0.0f};
        CParticule* made = nullptr;
        switch (c.kind) {
        case 1: made = p.AddFirework(at, 0, 3, 0, c.life, 0xFFFFFFFF, nullptr); break;
        case 2: made = p.AddStar(at, 1, 3, 0, c.life, 0xFFFFFFFF, nullptr); break;
        case 4: made = p.AddPulse(at, 2, 3, 3, c.life, true, 0xFFFFFFFF, nullptr); break;
        case 8: made = p.AddSpangle(at, 1, 3, 0, {1, -1, 0}, 0.5f, c.life, 0xFFFFFFFF, nullptr, true); break;
        default: made = p.AddText(at, u"+5", true, {20, 30}, 0x103, c.life, 0xFF00FF00); break;
        }
        // The returned pointer and the list must agree: either a particle was made and is listed,
        // or neither.
        EXPECT_EQ(c.listed, made != nullptr);
        EXPECT_EQ(c.listed ? 1 : 0, p.GetCount());
        if (!made)
            continue;
        // The add ran one frame already.
        int frames = c.framesToFinish < 0 ? 300 : c.framesToFinish;
        // With the frame run by the add this makes frames - 1, so the particle must still be
        // there. Two more go one past the end: a life of 1 s is checked at 29 and at 31 frames,
        // which leaves room for rounding on the last one. From here on only the count is read,
        // because the particle itself may be gone.
        w.Frames(p, frames - 2);
        EXPECT_EQ(1, p.GetCount());
        w.Frames(p, 2);
        EXPECT_EQ(c.framesToFinish < 0 ? 1 : 0, p.GetCount());
    }
}

TEST(Particules, FireworkGrowsAlongInSinAndIsFullyVisibleInTheMiddleThird)
{
    BareWorld w;
    CParticulesBase p(w.ctx);
    auto* firework = static_cast<CParticuleFirework*>(p.AddFirework({0, 0, 0}, 0, 0, 0, 1.0f, 0xFFFFFFFF, nullptr));
    ASSERT_NE(nullptr, firework);
    // The add ran the first frame, so 14 more make 15 of 30.
    w.Frames(p, 14);   // t = 0.5
    EXPECT_NEAR(EaseInSin(0.5f), firework->GetScale(), 1e-4f);
    EXPECT_NEAR(1.0f, firework->GetAlpha(), 1e-6f);
    w.Frames(p, 5);    // t = 20 / 30
    // The tolerance is wider here because 20 / 30 lies just past the start of the fall at 0.66.
    // The fall has gone 0.02 of its way, and its cube takes off less than 0.00001.
    EXPECT_NEAR(1.0f, firework->GetAlpha(), 1e-3f);
}

// Two very different lives must give the same turn, so the angle has to follow time and not the
// fraction of life used. The test compares two readings 30 frames apart, which makes it
// independent of the starting angle. The shorter life is 45 frames, so the star is still alive at
// the second reading.
TEST(Particules, AStarTurnsHalfATurnPerSecondWhateverItsLife)
{
    const float lives[] = {1.5f, 4.0f};
    for (float life : lives) {
        BareWorld w;
        RandomSeed(w.ctx, 3);
        CParticulesBase p(w.ctx);
        auto* star = static_cast<CParticuleStar*>(p.AddStar({0, 0, 0}, 1, 0, 0, life, 0xFFFFFFFF, nullptr));
        ASSERT_NE(nullptr, star);
        float first = star->GetAngle();
        w.Frames(p, 30);
        EXPECT_NEAR(kPi, star->GetAngle() - first, 1e-3f) << life;
    }
}

TEST(Particules, APulseWithARandomPhaseStartsInsideItsPeriod)
{
    BareWorld w;
    RandomSeed(w.ctx, 99);
    CParticulesBase p(w.ctx);
    // One seed is drawn from twenty times, so the range is checked for many phases and not just
    // for one lucky start.
    for (int i = 0; i < 20; i++) {
        CParticule* pulse = p.AddPulse({0, 0, 0}, 2, 0, 3, 2.0f, true, 0xFFFFFFFF, nullptr);
        ASSERT_NE(nullptr, pulse);
        EXPECT_GE(pulse->GetRemaining(), 0.0f);
        EXPECT_LE(pulse->GetRemaining(), 2.0f);
    }
}

TEST(Particules, TwinklingSparklesNeverGetANegativeAlphaAndFallUnderGravity)
{
    BareWorld w;
    CParticulesBase p(w.ctx);
    auto* s = static_cast<CParticuleSpangle*>(
        p.AddSpangle({0, 0, 0}, 1, 0, 1, {2.0f, -4.0f, 0.0f}, 0.8f, 3.0f, 0xFFFFFFFF, nullptr, true));
    ASSERT_NE(nullptr, s);
    // One frame ran: moved by the velocity, then gravity added 0.6 per tick.
    EXPECT_NEAR(-4.0f, s->GetPosition().y, 1e-5f);
    EXPECT_NEAR(-3.4f, s->GetVelocity().y, 1e-5f);
    bool dark = false;
    // These 85 updates and the frame run by the add make 86, short of the 90 frames that a life of
    // 3 s lasts, so the sparkle's pointer stays valid to the end.
    for (int i = 0; i < 85; i++) {
        p.Update();
        EXPECT_GE(s->GetAlpha(), 0.0f);
        EXPECT_LE(s->GetAlpha(), 1.0f);
        dark = dark || s->GetAlpha() == 0.0f;
    }
    EXPECT_TRUE(dark);   // the twinkle does dip
    // Gravity acts on y alone, so x moves by 2 in each of the 86 frames.
    EXPECT_NEAR(2.0f * 86.0f, s->GetPosition().x, 1e-3f);
}

TEST(Particules, TextRisesOneLineAndFades)
{
    BareWorld w;
    CParticulesBase p(w.ctx);
    // The text is passed with the copy flag off, so this array has to outlive the particle.
    char16_t text[] = u"-5";
    auto* t = static_cast<CParticuleText*>(p.AddText({100, 200, 0}, text, false, {10.0f, 30.0f}, 0x103, 1.0f,
                                                     0xFFFF0000));
    ASSERT_NE(nullptr, t);
    // This compares the two addresses, not the characters.
    EXPECT_EQ(text, t->GetText());   // borrowed
    w.Frames(p, 14);
    // At 15 of 30 frames the text has risen half of its line height of 30, from 200 to 185.
    EXPECT_NEAR(185.0f, t->GetCurrentPosition().y, 1e-3f);
    EXPECT_EQ(0xFFFF0000u, t->GetColor());
    w.Frames(p, 9);   // t = 0.8
    // At t = 0.8 the fade gives 1 - 0.42 cubed = 0.9259, and times 255 that is 236.1, cut down to
    // 236. The cast in the expected value must cut in the same way, because rounding could differ
    // by one.
    EXPECT_EQ((uint32_t)(255.0f * (1.0f - std::pow(0.42f, 3.0f))), t->GetColor() >> 24);
    EXPECT_EQ(0x00FF0000u, t->GetColor() & 0x00FFFFFFu);
}

TEST(Particules, KindFlagsAndMasks)
{
    BareWorld w;
    CParticulesBase p(w.ctx);
    // A kind whose flag is off is refused when it is added, so it returns null and never enters
    // the list.
    p.SetKindFlags(PARTICULE_ALLOW_TEXT);
    EXPECT_EQ(nullptr, p.AddFirework({0, 0, 0}, 0, 0, 0, 1.0f, 0xFFFFFFFF, nullptr));
    EXPECT_EQ(nullptr, p.AddSpangle({0, 0, 0}, 1, 0, 0, {0, 0, 0}, 0, 1.0f, 0xFFFFFFFF, nullptr, false));
    EXPECT_NE(nullptr, p.AddText({0, 0, 0}, u"1", true, {1, 1}, 0, 1.0f, 0xFFFFFFFF));
    // Without fireworks no firework texture is asked for.
    ASSERT_EQ(QS_OK, p.Init(GameParticuleSprites, 0));

    p.SetKindFlags(0xFFFFFFFF);
    p.AddFirework({0, 0, 0}, 0, 0, 0, 1.0f, 0xFFFFFFFF, nullptr);
    p.AddStar({0, 0, 0}, 1, 0, 0, 1.0f, 0xFFFFFFFF, nullptr);
    p.AddSpangle({0, 0, 0}, 1, 0, 0, {0, 0, 0}, 0, 1.0f, 0xFFFFFFFF, nullptr, false);
    CParticule* pulse = p.AddPulse({0, 0, 0}, 2, 0, 0, 1.0f, false, 0xFFFFFFFF, nullptr);
    // The text added under the narrower flags is still listed, which makes five with the four new
    // ones.
    EXPECT_EQ(5, p.GetCount());
    // The text and the pulse are left, in the order they were added: this mask takes the spangle
    // along with the firework and the star.
    p.ClearByMask(0x3);
    ASSERT_EQ(2, p.GetCount());
    EXPECT_EQ(PARTICULE_KIND_TEXT, Listed(p)[0]->GetKind());
    EXPECT_EQ(pulse, Listed(p)[1]);
    EXPECT_EQ(QS_OK, p.RemoveParticle(pulse));
    // The pulse is no longer listed, so a second removal fails and leaves the count alone.
    EXPECT_EQ(QS_FAIL, p.RemoveParticle(pulse));
    EXPECT_EQ(1, p.GetCount());
    p.Release();
}

// ---------------------------------------------------------------------------------------------
// Sprite mesh and drawing

TEST(ParticulesDrawing, TheMeshHasTwentySpritesOfTheirSizeAndQuarter)
{
    BareWorld w;
    TestParticules p(w.ctx);
    p.Build(GAME_PARTICULE_KINDS, {1, 2, 3});
    auto* mesh = static_cast<CMemObject*>(p.GetMesh());
    // Twenty sprites of four vertices each; sprite s starts at vertex 4 * s.
    ASSERT_EQ(80u, mesh->m_vertices.size());
    struct Case {
        uint32_t sprite;
        float half;
        float u0, v0, u1, v1;
    };
    // Sprites 0 and 3 show the whole texture, while 4, 9, 14 and 19 each show a different quarter
    // of it. Half is half the side of the square, which is centred on the origin, so the corners
    // lie at -half and +half.
    const Case cases[] = {{0, 7.5f, 0, 0, 1, 1},        {3, 50.0f, 0, 0, 1, 1},       {4, 7.5f, 0, 0, 0.5f, 0.5f},
                          {9, 10.0f, 0.5f, 0, 1, 0.5f},  {14, 12.5f, 0, 0.5f, 0.5f, 1}, {19, 25.0f, 0.5f, 0.5f, 1, 1}};
    for (const Case& c : cases) {
        const MemVertex& first = mesh->m_vertices[4 * c.sprite];
        // The first and the fourth vertex are opposite corners, so these two are enough to give
        // the size and the texture rectangle.
        const MemVertex& last = mesh->m_vertices[4 * c.sprite + 3];
        EXPECT_EQ(-c.half, first.pos.x) << c.sprite;
        EXPECT_EQ(-c.half, first.pos.y) << c.sprite;
        EXPECT_EQ(c.half, last.pos.x) << c.sprite;
        EXPECT_EQ(c.u0, first.uv.x) << c.sprite;
        EXPECT_EQ(c.v0, first.uv.y) << c.sprite;
        EXPECT_EQ(c.u1, last.uv.x) << c.sprite;
        EXPECT_EQ(c.v1, last.uv.y) << c.sprite;
        C3DMaterialRange r;
        mesh->GetMaterialRange(c.sprite, &r);
        EXPECT_EQ((int32_t)(4 * c.sprite), r.nBaseVertex);
        EXPECT_EQ(PRIM_TRIANGLESTRIP, r.nPrimitiveType);
        // Four vertices in a strip make two triangles.
        EXPECT_EQ(2, r.nPrimitiveCount);
    }
    p.Release();
}

TEST(ParticulesDrawing, ParticlesDrawByMaskAndASlotWithoutTextureDrawsNothing)
{
    BareWorld w;
    TestParticules p(w.ctx);
    p.Build(0xFFFFFFFF, {1, 2});   // no firework texture
    std::vector<C3DVector2> texts;
    // The callback is a plain function pointer, so the lambda captures nothing and reaches the
    // vector through the data pointer set below.
    p.SetTextCallback([](const C3DVector* at, C3DColor, const C3DVector2*, uint16_t, const char16_t*, void* data) {
        static_cast<std::vector<C3DVector2>*>(data)->push_back({at->x, at->y});
    });
    p.SetTextCallbackData(&texts);
    C3DMatrix parent;
    w.math.Identity(&parent);
    // Element 12 is the x shift of the matrix, so a star at x = 2 must be drawn at 1002.
    parent.m[12] = 1000.0f;
    p.AddFirework({1, 1, 0}, 0, 0, 0, 1.0f, 0xFFFFFFFF, nullptr);
    p.AddStar({2, 2, 0}, 1, 5, 4, 1.0f, 0xFF102030, &parent);
    p.AddPulse({3, 3, 0}, 2, 6, 4, 1.0f, false, 0xFFFFFFFF, nullptr);
    p.AddText({4, 4, 0}, u"x", true, {1, 1}, 0, 1.0f, 0xFFFFFFFF);
    // The records are cleared before each pass, so the counts belong to that pass alone.
    w.engine->ClearRecords();
    p.RenderLayers(PARTICULE_KIND_PULSE);
    ASSERT_EQ(1u, w.engine->m_draws.size());
    EXPECT_EQ(6u, w.engine->m_draws[0].range);
    EXPECT_EQ(p.GetTexture(2), w.engine->m_draws[0].textures[0]);
    EXPECT_TRUE(texts.empty());
    w.engine->ClearRecords();
    p.RenderLayers(~PARTICULE_KIND_PULSE);
    // The firework's slot has no texture: only the star is drawn, inside its parent's frame.
    ASSERT_EQ(1u, w.engine->m_draws.size());
    const MemDrawCall& star = w.engine->m_draws[0];
    EXPECT_EQ(5u, star.range);
    EXPECT_EQ(1002.0f, star.matrix.m[12]);
    // The top byte is the alpha, which follows the star's age, so only the colour below it is
    // compared.
    EXPECT_EQ(0x102030u, star.color & 0xFFFFFFu);
    // The text goes out through the callback and not as a draw call, so it does not count among
    // the draws above.
    EXPECT_EQ(1u, texts.size());
    p.Release();
}

// ---------------------------------------------------------------------------------------------
// The game's effects

TEST(GameParticules, ASeededUpwardExplosionMakesItsCountOfRisingSparkles)
{
    BareWorld w;
    RandomSeed(w.ctx, 12345);
    CParticules p(w.ctx);
    // The first two numbers bound the count; making them equal fixes it at 30 whatever the seed.
    p.SetUpSettings({30, 30, 0.5f, 0.8f, 5.0f, 10.0f});
    EXPECT_EQ(QS_OK, p.AddExplosionUp({500, 400, 0}, 1, 4, 0, 1.0f, 0xFF0000FF, nullptr));
    std::vector<CParticule*> sparkles = Listed(p);
    ASSERT_EQ(30u, sparkles.size());
    for (CParticule* s : sparkles) {
        auto* spangle = static_cast<CParticuleSpangle*>(s);
        // Moved one frame upward already (the velocity before this frame's gravity).
        EXPECT_LT(spangle->GetPosition().y, 400.0f);
        // The sprite asked for is 4, and a sparkle may get one 4 or 8 further on, which is another
        // quarter of the texture.
        EXPECT_TRUE(s->GetSprite() == 4 || s->GetSprite() == 8 || s->GetSprite() == 12) << s->GetSprite();
    }
    auto* first = static_cast<CParticuleSpangle*>(sparkles[0]);
    // The first sparkle's draws (gravity, direction, speed, sprite, life) of seed 12345: its first
    // velocity, which one frame moved it by.
    EXPECT_NEAR(-1.086975f, first->GetVelocity().x, 1e-4f);
    // Sideways there is no gravity, so the distance moved in the first frame equals the velocity
    // exactly. In y the position shows the velocity as it was before gravity was added.
    EXPECT_NEAR(-1.086975f, first->GetPosition().x - 500.0f, 1e-4f);
    EXPECT_NEAR(-3.346649f, first->GetPosition().y - 400.0f, 1e-4f);
    EXPECT_EQ(4u, first->GetSprite());
    // Both counts at 0: nothing.
    p.SetUpSettings({0, 0, 0.5f, 0.8f, 5.0f, 10.0f});
    p.AddExplosionUp({0, 0, 0}, 1, 4, 0, 1.0f, 0, nullptr);
    EXPECT_EQ(30, p.GetCount());
}

TEST(GameParticules, AllAroundExplosionsSpreadWithoutGravity)
{
    BareWorld w;
    RandomSeed(w.ctx, 5);
    CParticules p(w.ctx);
    p.SetAroundSettings({20, 20, 0, 0, 3.0f, 8.0f});
    p.AddExplosionAround({0, 0, 0}, 1, 8, 0, 2.0f, 0, nullptr);
    ASSERT_EQ(20, p.GetCount());
    int up = 0, down = 0;
    for (CParticule* s : Listed(p)) {
        // Every sparkle started at 0 and moved one frame, so its position equals its velocity
        // unless gravity has changed the velocity since.
        C3DVector v = static_cast<CParticuleSpangle*>(s)->GetVelocity();
        EXPECT_NEAR(v.y, s->GetPosition().y, 1e-5f);   // no gravity
        (v.y < 0 ? up : down)++;
    }
    // How many go each way depends on the draws, so the test asks only that both directions occur.
    EXPECT_GT(up, 0);
    EXPECT_GT(down, 0);
}

TEST(GameParticules, ATwoSecondEmitterLastsSixtyTicksAndSpawnsAtMostOnePairAFrame)
{
    BareWorld w;
    RandomSeed(w.ctx, 1);
    CParticules p(w.ctx);
    EXPECT_EQ(QS_OK, p.AddHintParticle({300, 300, 0}, nullptr, 2.0f, -1));
    EXPECT_FALSE(p.HasNoEmitter());
    // With whole ticks the accumulator passes 1 every second frame.
    p.Update();
    EXPECT_EQ(0, p.GetCount());
    p.Update();
    EXPECT_EQ(2, p.GetCount());
    p.Update();
    EXPECT_EQ(2, p.GetCount());
    // Three updates have run already, so these 57 reach tick 60, where the emitter still stands;
    // the next update ends it.
    w.Frames(p, 57);
    EXPECT_FALSE(p.HasNoEmitter());
    p.Update();
    EXPECT_TRUE(p.HasNoEmitter());
    // The emitter has gone, but sparkles it spawned are still alive, and being idle requires both
    // to be gone.
    EXPECT_FALSE(p.IsIdle());
    p.ClearAll();
    EXPECT_TRUE(p.IsIdle());

    // A long frame still spawns one pair.
    p.ClearAll();
    p.AddHintParticle({0, 0, 0}, nullptr, 10.0f, -1);
    w.ctx->m_dFrameStep = 7.0;
    p.Update();
    EXPECT_EQ(2, p.GetCount());
    // Durations that would never end start nothing.
    const float bad[] = {0.0f, -3.0f, kNaN};
    for (float seconds : bad)
        p.AddHintParticle({0, 0, 0}, nullptr, seconds, -1);
    // The one emitter left is the 10-second one added above.
    EXPECT_EQ(1, p.GetEmitterCount());
}

TEST(GameParticules, ParticlesAndEmittersLeaveWithTheMatrixTheyFollow)
{
    BareWorld w;
    CParticules p(w.ctx);
    C3DMatrix item, other;
    w.math.Identity(&item);
    w.math.Identity(&other);
    p.AddPulseAt({0, 0, 0}, 2, 0, 3, 1.0f, false, 0xFF0000FF, &item);
    p.AddStarAt({0, 0, 0}, 1, 0, 3, 1.0f, 0xFFFFFFFF, &other);
    p.AddHintParticle({0, 0, 0}, &item, 3.0f, -1);
    p.AddHintParticle({0, 0, 0}, &other, 3.0f, -1);
    // Particles and emitters keep a pointer to the matrix they follow, so both must go before that
    // matrix does. The match is by address: the two matrices hold equal values, yet only the
    // followers of item leave.
    p.ReleaseParentMatrix(&item);
    ASSERT_EQ(1, p.GetCount());
    EXPECT_EQ(&other, Listed(p)[0]->GetParentMatrix());
    EXPECT_EQ(1, p.GetEmitterCount());
    // A profile load drops the emitters and nothing else.
    p.LoadFromProfile(nullptr);
    EXPECT_EQ(0, p.GetEmitterCount());
    EXPECT_EQ(1, p.GetCount());
}

TEST(GameParticules, ScoreTextsAreSignedGreenOrRed)
{
    BareWorld w;
    CParticules p(w.ctx);
    struct Case {
        int32_t value;
        const char16_t* text;
        C3DColor color;
    };
    // Zero counts as a gain, so it gets a plus sign and green.
    const Case cases[] = {{0, u"+0", 0xFF00FF00}, {10, u"+10", 0xFF00FF00}, {-5, u"-5", 0xFFFF0000}};
    for (const Case& c : cases) {
        p.ClearAll();
        p.AddScoreText({0, 0, 0}, c.value, {20, 30}, 1.0f);
        ASSERT_EQ(1, p.GetCount());
        auto* text = static_cast<CParticuleText*>(Listed(p)[0]);
        EXPECT_EQ(0, StrCompareW(c.text, text->GetText())) << c.value;
        // The text must have storage of its own, since a particle pointing into the scratch buffer
        // would change with the next write there.
        EXPECT_NE(w.ctx->m_szScratchPath, text->GetText());   // a copy
        EXPECT_EQ(c.color & 0xFFFFFF, text->GetColor() & 0xFFFFFF) << c.value;
    }
}

TEST(GameParticules, PulsesAreWhiteAndFireworksAreOffInTheGame)
{
    BareWorld w;
    TestParticules p(w.ctx);
    p.Build(GAME_PARTICULE_KINDS, {1, 2, 3});
    // The game's kind flags leave fireworks out, so the add is refused and only the pulse can
    // account for the single draw below.
    EXPECT_EQ(nullptr, p.AddFireworkShortcut({0, 0, 0}, 0, 0, 0, 1.0f, 0xFFFFFFFF, nullptr));
    // The pulse is asked for in blue, 0xFF0000FF, so the white found below shows that the colour
    // passed in is not the one drawn.
    ASSERT_NE(nullptr, p.AddPulseAt({0, 0, 0}, 2, 4, 4, 1.0f, false, 0xFF0000FF, nullptr));
    w.engine->ClearRecords();
    p.Render();
    ASSERT_EQ(1u, w.engine->m_draws.size());
    EXPECT_EQ(0xFFFFFFu, w.engine->m_draws[0].color & 0xFFFFFF);
    p.Release();
}

}  // namespace
