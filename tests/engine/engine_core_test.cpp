// Math, frame timer, random generator and world tests.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>

#include "Qualtro3D/3DMath.h"
#include "Qualtro3D/3DTimer.h"
#include "Qualtro3D/3DWorld.h"
#include "QualtroUtils/UtilsParameters.h"
#include "QualtroUtils/UtilsString.h"
#include "tests/support/MemoryRenderer.h"

// Checks the engine core: matrix and ray math, the frame timer, the random generator, and the
// world's load, messages, frames and unload. The math tests compare C3DMath with hand-worked
// numbers, a plain reference product or a second routine of its own. The timer and world fixtures
// hold a FakeClock, whose static counter the tests move by hand to get exact frame steps. World
// tests register and select the memory renderer before Load, then read its call record and the
// WorldContext. Fault switches and engine counters are globals, so the world fixture resets them
// before and after each test.
static const float kPi = 3.14159265358979323846f;

// Fills the matrix row by row. The list has to hold exactly 16 values, as the count is not
// checked.
static C3DMatrix Mat(std::initializer_list<float> v)
{
    C3DMatrix m;
    int i = 0;
    for (float f : v)
        m.m[i++] = f;
    return m;
}

// Reference product by the definition: row i of a times column j of b. It sums in double and
// rounds to float once per element, so its own error stays well below the tolerance of ExpectNear.
static C3DMatrix NaiveMultiply(const C3DMatrix& a, const C3DMatrix& b)
{
    C3DMatrix r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            double s = 0;
            for (int k = 0; k < 4; ++k)
                s += (double)a.m[4 * i + k] * b.m[4 * k + j];
            r.m[4 * i + j] = (float)s;
        }
    return r;
}

static void ExpectNear(const C3DMatrix& a, const C3DMatrix& b, float eps = 1e-4f)
{
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(a.m[i], b.m[i], eps) << "element " << i;
}

static void ExpectVec(const C3DVector& v, float x, float y, float z, float eps = 1e-5f)
{
    EXPECT_NEAR(v.x, x, eps);
    EXPECT_NEAR(v.y, y, eps);
    EXPECT_NEAR(v.z, z, eps);
}

// ---------------------------------------------------------------------------------------------
// Math

TEST(Math, NormalizeKeepsZeroVector)
{
    C3DMath math;
    C3DVector z = {0, 0, 0}, v = {3, 0, 4}, out;
    // A zero vector has no direction, and dividing by its length would give NaN; the result has to
    // stay zero instead. The second vector has length 5, so 3 / 5 and 4 / 5 come out.
    ExpectVec(*math.Vec3Normalize(&out, &z), 0, 0, 0);
    ExpectVec(*math.Vec3Normalize(&out, &v), 0.6f, 0, 0.8f);
}

TEST(Math, MultiplyMatchesClosedFormAndAliases)
{
    C3DMath math;
    // Both matrices have 0, 0, 0, 1 as their last column, so this covers affine products and says
    // nothing about projective ones.
    C3DMatrix a = Mat({1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 10, 0, 1, -2, 3, 1});
    C3DMatrix b = Mat({0.5f, 0, 1, 0, 2, 1, 0, 0, 0, 3, 1, 0, 4, 5, 6, 1});
    C3DMatrix out;
    math.Multiply(&out, &a, &b);
    ExpectNear(out, NaiveMultiply(a, b));
    // The output is first the left operand, then the right one. A product that wrote elements
    // before it had read all its inputs would pass the check above and fail here.
    C3DMatrix alias = a;
    math.Multiply(&alias, &alias, &b);
    ExpectNear(alias, out);
    alias = b;
    math.Multiply(&alias, &a, &alias);
    ExpectNear(alias, out);
}

TEST(Math, BuildersPreMultiply)
{
    C3DMath math;
    C3DMatrix m;
    math.Identity(&m);
    math.Translate(&m, 1, 2, 3);
    math.Scale(&m, 2, 2, 2);
    C3DVector t, s;
    // The scale comes after the translation yet leaves it at (1, 2, 3): each builder puts its own
    // matrix in front of the existing one. Multiplying on the other side would give (2, 4, 6).
    ExpectVec(*math.GetTranslation(&t, &m), 1, 2, 3);
    ExpectVec(*math.GetScale(&s, &m), 2, 2, 2);

    math.Identity(&m);
    math.RotateZ(&m, kPi / 2);
    C3DVector p;
    ExpectVec(*math.TransformCoord(&p, 1, 0, 0, &m), 0, 1, 0);
}

TEST(Math, RotationsMatchFullMultiply)
{
    C3DMath math;
    // An affine base that is not the identity, so that a wrong order of multiplication or a row
    // left out would change the result. Starting from the identity could hide both.
    C3DMatrix base = Mat({1, 2, 3, 0, 0, 1, 4, 0, 5, 6, 0, 0, 7, 8, 9, 1});
    struct Case {
        C3DMatrix* (C3DMath::*fast)(C3DMatrix*, float);
        C3DMatrix* (C3DMath::*full)(C3DMatrix*, float);
    } cases[] = {{&C3DMath::RotateX, &C3DMath::MulRotateX},
                 {&C3DMath::RotateY, &C3DMath::MulRotateY},
                 {&C3DMath::RotateZ, &C3DMath::MulRotateZ}};
    // Each pair applies the same angle to its own copy of the base: the first routine directly,
    // the second as the reference.
    for (const Case& c : cases) {
        C3DMatrix a = base, b = base;
        (math.*c.fast)(&a, 0.7f);
        (math.*c.full)(&b, 0.7f);
        ExpectNear(a, b);
    }
    C3DVector angles = {0.3f, -0.4f, 1.1f};
    C3DMatrix a = base, b = base;
    math.RotateEuler(&a, &angles);
    math.RotateXYZ(&b, &angles);
    ExpectNear(a, b);
}

TEST(Math, InverseRoundTrip)
{
    C3DMath math;
    C3DMatrix m;
    math.Identity(&m);
    math.RotateX(&m, 0.5f);
    math.RotateY(&m, -1.2f);
    math.Scale(&m, 2, 3, 0.5f);
    math.Translate(&m, 10, -4, 2);
    C3DMatrix inv, prod, id;
    float scale = 0;
    math.Inverse(&inv, &scale, &m);
    // The second argument receives the reciprocal of the determinant. Rotations and translations
    // leave the determinant alone and the scale makes it 2 * 3 * 0.5 = 3, so about 0.3333 is
    // expected.
    EXPECT_NEAR(scale, 1.0f / math.Determinant(&m), 1e-5f);
    math.Multiply(&prod, &m, &inv);
    math.Identity(&id);
    ExpectNear(prod, id);
    math.Invert(&inv);
    ExpectNear(inv, m);
}

TEST(Math, IdentityTestsAndProjections)
{
    C3DMath math;
    C3DMatrix m;
    math.Identity(&m);
    // Negative zero equals zero by value but not by bits, so the test for identity must not
    // compare raw memory. The 1e-30 below shows the other side: there is no tolerance either.
    m.m[1] = -0.0f;
    EXPECT_TRUE(math.IsIdentity(&m));
    m.m[1] = 1e-30f;
    EXPECT_FALSE(math.IsIdentity(&m));

    C3DMatrix p;
    math.PerspectiveLH(&p, kPi / 2, 2.0f, 1.0f, 3.0f);
    // Half of the 90 degree angle has cotangent 1, which gives m[5] = 1 and, divided by the aspect
    // ratio 2, m[0] = 0.5. Depth maps to -1..1: z = 1 gives (2 * 1 - 3) / 1 = -1 and z = 3 gives
    // (2 * 3 - 3) / 3 = 1.
    EXPECT_NEAR(p.m[0], 0.5f, 1e-6f);
    EXPECT_NEAR(p.m[5], 1.0f, 1e-6f);
    EXPECT_NEAR(p.m[10], 2.0f, 1e-6f);
    EXPECT_EQ(p.m[11], 1.0f);
    EXPECT_NEAR(p.m[14], -3.0f, 1e-6f);
    EXPECT_EQ(p.m[15], 0.0f);

    // A clip w of exactly 0 projects to (0, 0, -1).
    C3DMatrix zero;
    std::memset(&zero, 0, sizeof(zero));
    C3DVector pt = {1, 2, 3}, out;
    math.Project(&out, 640, 480, &zero, &zero, &pt, nullptr);
    ExpectVec(out, 0, 0, -1);
}

TEST(Math, RayTriangleCases)
{
    C3DMath math;
    C3DVector v0 = {0, 0, 0}, v1 = {1, 0, 0}, v2 = {0, 1, 0};
    struct Case {
        C3DVector origin, dir;
        float expected;  // NAN: any non-zero value with this sign test below
        const char* what;
    } cases[] = {
        {{0.2f, 0.2f, -5}, {0, 0, 1}, 5.0f, "hit in front"},
        {{0.2f, 0.2f, 5}, {0, 0, 1}, -5.0f, "triangle behind"},
        {{0.2f, 0.2f, -5}, {1, 0, 0}, 0.0f, "parallel ray"},
        {{2.0f, 2.0f, -5}, {0, 0, 1}, 0.0f, "outside"},
        {{0.2f, 0.2f, -5}, {0, 0, 10}, 5.0f, "unnormalised direction"},
    };
    // The result is a signed distance: negative when the triangle lies behind the origin, and 0
    // for a miss. It is a true length, not a multiple of the direction: with (0, 0, 10) the answer
    // is still 5, not 0.5.
    for (const Case& c : cases) {
        float u = -1, v = -1;
        float d = math.RayTriangle(&c.origin, &c.dir, &v0, &v1, &v2, &u, &v);
        EXPECT_NEAR(d, c.expected, 1e-4f) << c.what;
        if (c.expected != 0.0f) {
            // u and v are the weights of v1 and v2. With v1 on the x axis and v2 on the y axis,
            // both at length 1, they equal the x and y of the hit point.
            EXPECT_NEAR(u, 0.2f, 1e-4f) << c.what;
            EXPECT_NEAR(v, 0.2f, 1e-4f) << c.what;
        }
    }
}

TEST(Math, RayTriangleHitAtDistanceZero)
{
    C3DMath math;
    C3DVector v0 = {0, 0, 0}, v1 = {1, 0, 0}, v2 = {0, 1, 0};
    const C3DVector on = {0.25f, 0.5f, 0}, beside = {2.0f, 0.5f, 0}, dir = {0, 0, -1};
    float u = -1, v = -1, distance = -1;
    // The origin lies on the triangle: a hit at distance 0, which the distance alone cannot tell.
    EXPECT_TRUE(math.RayTriangleHit(&on, &dir, &v0, &v1, &v2, &u, &v, &distance));
    EXPECT_FLOAT_EQ(distance, 0.0f);
    EXPECT_NEAR(u, 0.25f, 1e-5f);
    EXPECT_NEAR(v, 0.5f, 1e-5f);
    // At x = 2 the weight u would be 2, beyond the edge, so the same plane at distance 0 is now a
    // miss. The return value tells these two cases apart.
    EXPECT_FALSE(math.RayTriangleHit(&beside, &dir, &v0, &v1, &v2, &u, &v, &distance));
    const C3DVector front = {0.25f, 0.5f, 3}, parallel = {1, 0, 0};
    // u and v may be null when the caller wants just the distance.
    EXPECT_TRUE(math.RayTriangleHit(&front, &dir, &v0, &v1, &v2, nullptr, nullptr, &distance));
    EXPECT_FLOAT_EQ(distance, 3.0f);
    EXPECT_FALSE(math.RayTriangleHit(&front, &parallel, &v0, &v1, &v2, nullptr, nullptr, &distance));
}

// The pick ray's own test answers as the general one with the direction (0, 0, -1), to the bit.
TEST(Math, DownRayTriangleHitMatchesTheGeneralTest)
{
    C3DMath math;
    // A fixed seed gives the same triangles on every run, so the index printed on a failure leads
    // back to the same case.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> coordinate(-4.0f, 4.0f);
    const C3DVector down = {0, 0, -1};
    int hits = 0;
    for (int n = 0; n < 20000; n++) {
        C3DVector t[3], origin = {coordinate(random), coordinate(random), coordinate(random)};
        for (C3DVector& p : t)
            p = {coordinate(random), coordinate(random), coordinate(random)};
        // Every fourth triangle gets a third corner whose x and y lie on the line through the
        // first two. Seen along z it has no area, so the ray runs parallel to its plane, up to
        // rounding, and both routines have to decide alike.
        if (n % 4 == 0)
            t[2] = {t[0].x + (t[1].x - t[0].x) * 2.0f, t[0].y + (t[1].y - t[0].y) * 2.0f, t[2].z};  // degenerate
        float u1 = -1, v1 = -1, d = 0, u2 = -1, v2 = -1;
        const bool general = math.RayTriangleHit(&origin, &down, &t[0], &t[1], &t[2], &u1, &v1, &d);
        ASSERT_EQ(math.DownRayTriangleHit(&origin, &t[0], &t[1], &t[2], &u2, &v2), general) << n;
        if (general) {
            hits++;
            // Comparing the bytes allows no rounding difference and also tells 0 from -0, which a
            // float comparison would not.
            EXPECT_EQ(std::memcmp(&u1, &u2, sizeof(float)), 0) << n;
            EXPECT_EQ(std::memcmp(&v1, &v2, sizeof(float)), 0) << n;
        }
    }
    // Guards against an empty success: if nearly all rays missed, the comparison of u and v above
    // would hardly ever run.
    EXPECT_GT(hits, 1000);
}

TEST(Math, DistancesAndCircles)
{
    C3DMath math;
    C3DVector a = {0, 0, 0}, b = {2, 0, 0};
    C3DVector beyond = {5, 4, 0}, before = {-3, 4, 0}, above = {1, 3, 0};
    // Past either end of the segment the nearest point is that end: from (5, 4) to (2, 0) the
    // offsets are 3 and 4, so the distance is 5. Beside the segment it is the perpendicular, here
    // 3.
    EXPECT_NEAR(math.PointSegmentDistance(&beyond, &a, &b), 5.0f, 1e-5f);
    EXPECT_NEAR(math.PointSegmentDistance(&before, &a, &b), 5.0f, 1e-5f);
    EXPECT_NEAR(math.PointSegmentDistance(&above, &a, &b), 3.0f, 1e-5f);
    // This circle is far too small to reach an edge, the nearest being 0.2 away, so it is found by
    // the inside test alone. The next two have centres outside and lie 0.5 from an edge and from a
    // corner, within the radius of 0.6.
    EXPECT_TRUE(math.CircleTouchesTriangle(0.2f, 0.2f, 0.01f, 0, 0, 0, 1, 1, 0));   // inside (winding)
    EXPECT_TRUE(math.CircleTouchesTriangle(-0.5f, 0.5f, 0.6f, 0, 0, 0, 1, 1, 0));  // touches an edge
    EXPECT_TRUE(math.CircleTouchesTriangle(1.5f, 0, 0.6f, 0, 0, 0, 1, 1, 0));      // reaches a corner
    EXPECT_FALSE(math.CircleTouchesTriangle(5, 5, 1, 0, 0, 0, 1, 1, 0));
}

TEST(Math, BoxVisibility)
{
    C3DMath math;
    C3DMatrix view, proj;
    math.Identity(&view);
    math.PerspectiveLH(&proj, kPi / 2, 1.0f, 1.0f, 100.0f);
    C3DVector half = {1, 1, 1};
    C3DVector inFront = {0, 0, 10}, behind = {0, 0, -50}, farLeft = {-500, 0, 10};
    EXPECT_TRUE(math.IsBoxVisible(&view, &proj, &inFront, &half));
    // The view is the identity, so the camera sits at the origin and looks along +z. At 90 degrees
    // and depth 10 the visible half-width is 10: a box at x = -500 is well outside, even with its
    // half size of 1.
    EXPECT_FALSE(math.IsBoxVisible(&view, &proj, &behind, &half));
    EXPECT_FALSE(math.IsBoxVisible(&view, &proj, &farLeft, &half));
}

// ---------------------------------------------------------------------------------------------
// Frame timer and random generator

class TimerTest : public ::testing::Test {
protected:
    FakeClock clock;
    WorldContext ctx{};
};

TEST_F(TimerTest, StepAndRate)
{
    CTimerFactor timer(&ctx);
    ASSERT_EQ(timer.Init(), QS_OK);
    // 100000 counts make a step of 1.0, which reads as 30 frames per second. Steps grow in
    // proportion, so 200000 counts give 2.0 in the tests below.
    clock.Advance(100000);
    timer.Update();
    EXPECT_DOUBLE_EQ(ctx.m_dFrameStep, 1.0);
    EXPECT_DOUBLE_EQ(ctx.m_dFramesPerSecond, 30.0);
    // A step of 0 leaves the rate unchanged.
    timer.Update();
    EXPECT_DOUBLE_EQ(ctx.m_dFrameStep, 0.0);
    EXPECT_DOUBLE_EQ(ctx.m_dFramesPerSecond, 30.0);
}

TEST_F(TimerTest, ClockGoingBackGivesZeroStep)
{
    CTimerFactor timer(&ctx);
    FakeClock::s_counter = 1000000;
    ASSERT_EQ(timer.Init(), QS_OK);
    ctx.m_dFramesPerSecond = 60.0;
    // The counter now lies before the value Init took. The update has to report 0, not a negative
    // step, and leave the rate alone. It also takes 500 as its new reference, which is why the
    // next 200000 counts give exactly 2.0.
    FakeClock::s_counter = 500;
    timer.Update();
    EXPECT_EQ(ctx.m_dFrameStep, 0.0);
    EXPECT_EQ(ctx.m_dFramesPerSecond, 60.0);
    FakeClock::s_counter += 200000;
    timer.Update();
    EXPECT_DOUBLE_EQ(ctx.m_dFrameStep, 2.0);
}

TEST_F(TimerTest, SkipsDropIntervals)
{
    CTimerFactor timer(&ctx);
    ASSERT_EQ(timer.Init(), QS_OK);
    auto frame = [&]() {
        clock.Advance(100000);
        timer.Update();
        return ctx.m_dFrameStep;
    };
    // Two calls of SkipNextFrame do not add up: one frame reports 0 and the next one is normal
    // again.
    timer.SkipNextFrame();
    timer.SkipNextFrame();
    EXPECT_EQ(frame(), 0.0);
    EXPECT_EQ(frame(), 1.0);

    timer.SkipNextFrame();
    // SkipFrames does add to a pending SkipNextFrame: 1 + 3 gives four zero steps. Time spent in
    // skipped frames is dropped, so the fifth step is 1.0 and not 5.0.
    timer.SkipFrames(3);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(frame(), 0.0) << i;
    EXPECT_EQ(frame(), 1.0);
}

TEST_F(TimerTest, InitFailsWithoutCounter)
{
    CTimerFactor timer(&ctx);
    FakeClock::s_failFrequency = true;
    EXPECT_EQ(timer.Init(), QS_FAIL);
}

TEST_F(TimerTest, MersenneTwisterMatchesStandard)
{
    // The list takes in small seeds, both sides of the sign bit and the largest value. Zero is
    // left out because it asks for a seed from the tick count. The 2000 draws per seed cross the
    // 624-word state several times, so the refill is checked as well as the seeding.
    const uint32_t seeds[] = {1u, 5489u, 42u, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu, 123456789u};
    for (uint32_t seed : seeds) {
        std::mt19937 ref(seed);
        RandomSeed(&ctx, seed);
        for (int i = 0; i < 2000; ++i)
            ASSERT_EQ(RandomNext(&ctx), ref()) << "seed " << seed << " draw " << i;
    }
    RandomSeed(&ctx, 5489);
    // 5489 is the default seed of the standard generator, and this is its first output; the check
    // does not depend on the library's std::mt19937.
    EXPECT_EQ(RandomNext(&ctx), 3499211612u);
    // Random seeds across the whole range.
    std::mt19937 pick(7);
    for (int k = 0; k < 50; ++k) {
        // Setting the lowest bit keeps the seed away from 0, which would make RandomSeed choose
        // one itself. 700 draws are enough to pass one refill of the state.
        uint32_t seed = pick() | 1u;
        std::mt19937 ref(seed);
        RandomSeed(&ctx, seed);
        for (int i = 0; i < 700; ++i)
            ASSERT_EQ(RandomNext(&ctx), ref()) << "seed " << seed;
    }
}

TEST_F(TimerTest, TickSeedIsFifteenBits)
{
    // The tick count is frozen, so repeated calls agree. That lets the last check work out which
    // seed RandomSeed picked when given 0: the one RandomTickSeed returns.
    FakeClock::s_ticks = 123456;
    int a = RandomTickSeed();
    int b = RandomTickSeed();
    EXPECT_EQ(a, b);
    EXPECT_GE(a, 0);
    EXPECT_LE(a, 32767);
    RandomSeed(&ctx, 0);
    std::mt19937 ref((uint32_t)a);
    EXPECT_EQ(RandomNext(&ctx), ref());
}

TEST(Random, RangeMappingStaysInside)
{
    // The largest draw must give 6, not 7, since both ends belong to the integer range. The middle
    // draw 0x80000000 is half the range: 1 + 0.5 * 6 = 4. The floating-point version leaves its
    // upper end out.
    EXPECT_EQ(RandomToRangeInt(0xFFFFFFFFu, 1, 6), 6);
    EXPECT_EQ(RandomToRangeInt(0u, 1, 6), 1);
    EXPECT_EQ(RandomToRangeInt(0x80000000u, 1, 6), 4);
    EXPECT_LT(RandomToRange(0xFFFFFFFFu, 0.0, 1.0), 1.0);
    EXPECT_EQ(RandomToRange(0u, 2.0, 3.0), 2.0);
}

// ---------------------------------------------------------------------------------------------
// World

class TestWorld : public CWorld {
public:
    // Runs the base update, then on request a whole frame from inside this one, as a modal loop
    // would. The return value is decided last, so a forced failure still lets the base update and
    // any nested frames run.
    QSTATUS Update() override
    {
        ++updates;
        CWorld::Update();
        if (nested > 0) {
            // Counted down before the call, because the inner frame enters Update again; otherwise
            // the recursion would not end.
            --nested;
            RunFrame();
        }
        return failUpdate ? QS_FAIL : QS_OK;
    }
    // Counts the call and draws nothing, so the renderer's records show what the frame itself
    // does.
    QSTATUS Render() override
    {
        ++renders;
        return QS_OK;
    }
    int updates = 0;
    int renders = 0;
    int nested = 0;
    bool failUpdate = false;
};

class WorldTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CFakeEngine::ResetCounters();
        g_memModuleFaults = MemEngineFaults();
        g_memModuleFailCreate = false;
    }
    // Unload comes first, while the engines still exist. It also runs after tests that unloaded
    // the world themselves or did not load it, so it has to accept both. The globals are reset
    // afterwards so that no fault or count reaches the next test.
    void TearDown() override
    {
        world.Unload();
        g_memModuleFaults = MemEngineFaults();
        g_memModuleFailCreate = false;
        CFakeEngine::ResetCounters();
    }
    // The order matters: a module is registered under an id, ValidPlatform selects by that id, and
    // Load creates what was selected. An id of 0 leaves that kind of module out.
    QSTATUS LoadWorld(bool withAudio = false)
    {
        WorldContext* ctx = world.GetContext();
        RegisterModule3D_Memory(ctx, 7);
        if (withAudio)
            RegisterModuleAudio_Fake(ctx, 2);
        EXPECT_EQ(ValidPlatform(7, withAudio ? 2 : 0, 0, 0, ctx), QS_OK);
        return world.Load(nullptr, 1024, 768, 32, 0, false, true, true, 1, u"", 0xFFFF, 0xFFFF);
    }
    // The cast is unchecked and relies on the memory renderer being the selected module. It gives
    // null once the world is unloaded.
    CMemEngine* Engine() { return static_cast<CMemEngine*>(world.Get3DEngine()); }
    void Send(uint32_t message, uintptr_t wParam = 0, intptr_t lParam = 0)
    {
        SWorldMessage msg = {nullptr, message, wParam, lParam};
        EXPECT_EQ(world.OnMessage(&msg), QS_FAIL);  // the base handler always answers "not handled"
    }
    FakeClock clock;
    TestWorld world;
};

TEST_F(WorldTest, LoadRunsTheSequence)
{
    ASSERT_EQ(LoadWorld(), QS_OK);
    WorldContext* ctx = world.GetContext();
    CMemEngine* e = Engine();
    ASSERT_NE(e, nullptr);
    // The whole list is compared, so an extra, missing or reordered renderer call during Load
    // fails the test. ClearRecords is what later tests use to drop these entries.
    std::vector<std::string> expected = {"Load", "FogingInit", "PointSpriteInit", "SetLight 0", "SetLight 1"};
    EXPECT_EQ(e->m_calls, expected);
    EXPECT_EQ(ctx->m_nRenderState, 1);
    EXPECT_EQ(ctx->m_fog.color, 0xFFD4DDEEu);
    EXPECT_EQ(ctx->m_colorClear, 0x00969696u);
    EXPECT_EQ(ctx->m_fog.bTableFog, 1);
    EXPECT_EQ(ctx->m_depthWrite.bCurrent, 1);
    EXPECT_EQ(ctx->m_savedLights[1].position[1], 8000.0f);
    EXPECT_EQ(ctx->m_p3DMath, world.m_p3DMath);
    EXPECT_EQ(e->Camera()->m_viewport[2], 1024);
    EXPECT_EQ(e->Camera()->m_viewport[3], 768);
    // The index stands at the end of the state: the generator is seeded but nothing has been
    // drawn, and the first draw will refill it.
    EXPECT_EQ(ctx->m_mtIndex, MT_STATE_SIZE);
    EXPECT_EQ(ctx->m_pModules[MODULE_3D], nullptr);  // freed by ValidPlatform
}

TEST_F(WorldTest, LoadSizesAndOrientation)
{
    WorldContext* ctx = world.GetContext();
    RegisterModule3D_Memory(ctx, 7);
    ASSERT_EQ(ValidPlatform(7, 0, 0, 0, ctx), QS_OK);
    // Virtual layout 1024 x 768 in a 640 x 480 window, turned a quarter.
    ASSERT_EQ(world.Load(nullptr, 1024, 768, 32, 0, true, false, true, 3, u"", 640, 480), QS_OK);
    EXPECT_EQ(ctx->m_nVirtualWidth, 1024);
    EXPECT_EQ(ctx->m_nVirtualHeight, 768);
    EXPECT_EQ(ctx->m_nRealWidth, 480);  // swapped by the quarter turn
    EXPECT_EQ(ctx->m_nRealHeight, 640);
    EXPECT_EQ(ctx->m_bFullscreen, 1);
    EXPECT_EQ(ctx->m_bVSync, 1);
    EXPECT_EQ(ctx->m_nOrientation, 3);
    EXPECT_FLOAT_EQ(Engine()->Camera()->m_fAngle, -kPi / 2);
    // The quarter turn swaps the real size but not the virtual one, and the camera's viewport
    // follows the virtual layout.
    EXPECT_EQ(Engine()->Camera()->m_viewport[2], 1024);
    EXPECT_EQ(Engine()->Camera()->m_viewport[3], 768);
    EXPECT_TRUE(world.m_p3DMath->IsIdentity(&ctx->m_matScreenView));
    EXPECT_TRUE(world.m_p3DMath->IsIdentity(&ctx->m_matView));
}

TEST_F(WorldTest, InputEngineOwnsTheKeys)
{
    WorldContext* ctx = world.GetContext();
    RegisterModule3D_Memory(ctx, 7);
    RegisterModuleInput_Fake(ctx, 3);
    ASSERT_EQ(ValidPlatform(7, 0, 3, 0, ctx), QS_OK);
    ASSERT_EQ(world.Load(nullptr, 800, 600, 32, 0, false, false, false, 1, u"", 0xFFFF, 0xFFFF), QS_OK);
    ASSERT_NE(world.m_pInputEngine, nullptr);
    // With an input engine loaded, key messages must leave the key tables and counters alone;
    // otherwise one key press could be counted from two sources.
    Send(WORLDMSG_KEYDOWN, KEY_A);
    Send(WORLDMSG_KEYUP, KEY_SPACE);
    EXPECT_EQ(ctx->m_abKeyHeld[KEY_A], 0);
    EXPECT_EQ(ctx->m_nKeysPressed, 0);
    EXPECT_EQ(ctx->m_nKeysReleased, 0);
    // Characters and the mouse still come through the messages.
    Send(WORLDMSG_CHAR, u'q');
    Send(WORLDMSG_LBUTTONDOWN, 0, WorldMessagePair(34, 12));
    EXPECT_EQ(ctx->m_wTypedChar, u'q');
    EXPECT_EQ(ctx->m_abButtonHeld[MOUSE_LEFT], 1);
    EXPECT_EQ(ctx->m_fMouseX, 34.0f);
    EXPECT_EQ(ctx->m_fMouseY, 12.0f);
    EXPECT_EQ(world.Unload(), QS_OK);
    EXPECT_EQ(world.m_pInputEngine, nullptr);
    EXPECT_EQ(CFakeEngine::s_nDeleted, 1);
}

TEST_F(WorldTest, LoadReadsWorldParameters)
{
    static const char text[] = "[FOG]\nFOG_COLOR_A=1\nFOG_COLOR_R=2\nFOG_COLOR_G=3\nFOG_COLOR_B=4\n"
                               "[GAMMA_CORRECTION]\nGAMMA_CORRECTION_ENABLE=1\n[POINT_SPRITE]\nMAX_SIZE=64\nMIN_SIZE=1\n";
    CParametersStatic params(text, sizeof(text) - 1);
    world.SetParameters(&params, nullptr, nullptr, nullptr, 0, nullptr, nullptr);
    ASSERT_EQ(LoadWorld(), QS_OK);
    // The four fog values are packed as A, R, G, B from the top byte down: 1, 2, 3, 4 become
    // 0x01020304.
    EXPECT_EQ(world.GetContext()->m_fog.color, 0x01020304u);
    EXPECT_EQ(Engine()->Camera()->m_nGamma, 1);
    C3DObject* o = Engine()->CreateObject(OBJCREATE_NORMAL, 0);
    ASSERT_NE(o, nullptr);
    o->SetPointSize(0.5f);
    // The size is a fraction of the span between the limits: 0.5 * (64 - 1) = 31.5. The minimum is
    // not added, which would give 32.5.
    EXPECT_FLOAT_EQ(o->m_fPointSize, 31.5f);
}

TEST_F(WorldTest, LoadFailures)
{
    struct Case {
        const char* what;
        bool renderer, audio, failCreate3D, failCreateAudio, failAudioLoad, failEngineLoad, failFog;
        QSTATUS expected;
        // Last and with a default, so the rows that do not concern the timer can leave it out.
        bool failTimer = false;
    } cases[] = {
        {"no renderer selected", false, false, false, false, false, false, false, QS_NOMODULE},
        {"renderer create fails", true, false, true, false, false, false, false, QS_OUTOFMEMORY},
        {"audio create fails", true, true, false, true, false, false, false, QS_FAIL},
        {"renderer load fails", true, false, false, false, false, true, false, QS_FAIL},
        {"fog init fails", true, false, false, false, false, false, true, QS_FAIL},
        {"audio load fails: silent world", true, true, false, false, true, false, false, QS_OK},
        {"timer cannot start", true, false, false, false, false, false, false, QS_FAIL, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new world for each case, so an error text or engine left by one row cannot satisfy the
        // checks of the next. The static switches below are set anew for the same reason.
        TestWorld w;
        WorldContext* ctx = w.GetContext();
        CFakeEngine::ResetCounters();
        g_memModuleFaults = MemEngineFaults();
        g_memModuleFaults.failLoad = c.failEngineLoad;
        g_memModuleFaults.failFog = c.failFog;
        g_memModuleFailCreate = c.failCreate3D;
        CFakeEngine::s_bFailCreate = c.failCreateAudio;
        CFakeEngine::s_bFailLoad = c.failAudioLoad;
        FakeClock::s_failFrequency = c.failTimer;
        if (c.renderer) {
            RegisterModule3D_Memory(ctx, 7);
            if (c.audio)
                RegisterModuleAudio_Fake(ctx, 2);
            ASSERT_EQ(ValidPlatform(7, c.audio ? 2 : 0, 0, 0, ctx), QS_OK);
        }
        EXPECT_EQ(w.Load(nullptr, 800, 600, 32, 0, false, false, false, 1, u"", 0xFFFF, 0xFFFF), c.expected);
        if (!c.renderer) {
            EXPECT_EQ(ctx->m_nLastError, QS_NOMODULE);
            EXPECT_EQ(StrCompareW(ctx->m_szLastError, u"The main module is not correctly registered"), 0);
        }
        if (c.failCreate3D) {
            EXPECT_EQ(ctx->m_nLastError, QS_OUTOFMEMORY);
        }
        // A missing sound device does not stop the load: the audio engine is released and deleted,
        // the message is kept as the last error, and Load still returns QS_OK. The world must then
        // run frames without it.
        if (c.failAudioLoad) {
            EXPECT_EQ(w.m_pAudioEngine, nullptr);
            EXPECT_EQ(StrCompareW(ctx->m_szLastError, u"No audio device was found"), 0);
            EXPECT_EQ(CFakeEngine::s_nReleased, 1);
            EXPECT_EQ(CFakeEngine::s_nDeleted, 1);
            EXPECT_EQ(w.RunFrame(), QS_OK);
        }
        if (c.failTimer) {
            // Stopped before the renderer's load; the engine stays for Unload.
            ASSERT_NE(w.m_p3DEngine, nullptr);
            EXPECT_TRUE(static_cast<CMemEngine*>(w.m_p3DEngine)->m_calls.empty());
        }
        FakeClock::s_failFrequency = false;
        EXPECT_EQ(w.Unload(), QS_OK);
        EXPECT_EQ(w.m_p3DEngine, nullptr);
        // Whatever point the load stopped at, each audio engine that was created has been deleted
        // by now.
        EXPECT_EQ(CFakeEngine::s_nCreated, CFakeEngine::s_nDeleted);
    }
}

TEST_F(WorldTest, UnloadReleasesEngines)
{
    ASSERT_EQ(LoadWorld(true), QS_OK);
    EXPECT_NE(world.m_pAudioEngine, nullptr);
    EXPECT_EQ(world.Unload(), QS_OK);
    // The fake audio engine is the one these counters follow here; the memory renderer does not
    // add to them.
    EXPECT_EQ(CFakeEngine::s_nReleased, 1);
    EXPECT_EQ(CFakeEngine::s_nDeleted, 1);
    EXPECT_EQ(world.m_pAudioEngine, nullptr);
    EXPECT_EQ(world.m_pTimerFactor, nullptr);
}

TEST_F(WorldTest, KeyPressedAndReleasedBetweenFrames)
{
    ASSERT_EQ(LoadWorld(), QS_OK);
    WorldContext* ctx = world.GetContext();
    Send(WORLDMSG_KEYDOWN, KEY_A);
    Send(WORLDMSG_KEYUP, KEY_A);
    // Both edges fall into the same frame. The held state is back to 0, but the pressed and
    // released marks stay until the frame ends, so a quick tap is not lost to code that looks once
    // per frame.
    EXPECT_EQ(ctx->m_abKeyHeld[KEY_A], 0);
    EXPECT_EQ(ctx->m_abKeyPressed[KEY_A], 1);
    EXPECT_EQ(ctx->m_abKeyReleased[KEY_A], 1);
    EXPECT_EQ(ctx->m_nKeysPressed, 1);
    EXPECT_EQ(ctx->m_nKeysReleased, 1);
    ASSERT_EQ(world.RunFrame(), QS_OK);
    EXPECT_EQ(ctx->m_abKeyPressed[KEY_A], 0);
    EXPECT_EQ(ctx->m_abKeyReleased[KEY_A], 0);
    EXPECT_EQ(ctx->m_nKeysPressed, 0);

    // Released without being held: counted, no entry.
    Send(WORLDMSG_KEYUP, KEY_SPACE);
    EXPECT_EQ(ctx->m_nKeysReleased, 1);
    EXPECT_EQ(ctx->m_abKeyReleased[KEY_SPACE], 0);

    // A held key survives the frame; out-of-table codes land on code 0.
    Send(WORLDMSG_KEYDOWN, KEY_LEFT);
    Send(WORLDMSG_KEYDOWN, KEY_QUOTE);
    world.RunFrame();
    EXPECT_EQ(ctx->m_abKeyHeld[KEY_LEFT], 1);
    EXPECT_EQ(ctx->m_abKeyHeld[KEY_NONE], 1);
    Send(WORLDMSG_CHAR, u'x');
    EXPECT_EQ(ctx->m_wTypedChar, u'x');
    world.RunFrame();
    EXPECT_EQ(ctx->m_wTypedChar, 0);
}

TEST_F(WorldTest, MouseButtonsPositionsAndCapture)
{
    ASSERT_EQ(LoadWorld(), QS_OK);
    WorldContext* ctx = world.GetContext();
    Send(WORLDMSG_MOUSEMOVE, 0, WorldMessagePair(10, 20));
    Send(WORLDMSG_LBUTTONDOWN, 0, WorldMessagePair(-5, -7));  // signed 16-bit positions
    EXPECT_EQ(ctx->m_fMouseX, -5.0f);
    EXPECT_EQ(ctx->m_fMouseY, -7.0f);
    // A button message also moves the mouse: the position from the move before it becomes the
    // previous one, and the new one is kept as the press point too.
    EXPECT_EQ(ctx->m_fPrevMouseX, 10.0f);
    EXPECT_EQ(ctx->m_fPressX, -5.0f);
    EXPECT_EQ(ctx->m_bMouseCaptured, 1);
    Send(WORLDMSG_RBUTTONDOWN);
    Send(WORLDMSG_RBUTTONUP);
    EXPECT_EQ(ctx->m_bMouseCaptured, 1);  // the left button still holds the capture
    EXPECT_EQ(ctx->m_abButtonReleased[MOUSE_RIGHT], 1);
    Send(WORLDMSG_LBUTTONUP);
    EXPECT_EQ(ctx->m_bMouseCaptured, 0);
    EXPECT_EQ(ctx->m_abButtonReleased[MOUSE_LEFT], 1);
    Send(WORLDMSG_MBUTTONUP);  // never held
    EXPECT_EQ(ctx->m_abButtonReleased[MOUSE_MIDDLE], 0);
    // The end of the frame clears the button marks but keeps the position, which is state and not
    // an event.
    world.RunFrame();
    EXPECT_EQ(ctx->m_abButtonReleased[MOUSE_LEFT], 0);
    EXPECT_EQ(ctx->m_abButtonPressed[MOUSE_LEFT], 0);
    EXPECT_EQ(ctx->m_fMouseX, -5.0f);
}

TEST_F(WorldTest, RunFrameDrawsAndMeasures)
{
    ASSERT_EQ(LoadWorld(), QS_OK);
    CMemEngine* e = Engine();
    e->ClearRecords();
    clock.Advance(100000);
    ASSERT_EQ(world.RunFrame(), QS_OK);
    EXPECT_EQ(world.updates, 1);
    EXPECT_EQ(world.renders, 1);
    EXPECT_EQ(e->m_nScenes, 1);
    EXPECT_DOUBLE_EQ(world.GetContext()->m_dFrameStep, 1.0);
    EXPECT_EQ(world.GetContext()->m_bInFrame, 0);

    // Iconic: no update, no render, the timer still measures and the events stay.
    world.GetContext()->m_bIconic = 1;
    Send(WORLDMSG_KEYDOWN, KEY_A);
    clock.Advance(200000);
    ASSERT_EQ(world.RunFrame(), QS_OK);
    EXPECT_EQ(world.updates, 1);
    EXPECT_EQ(world.renders, 1);
    // 200000 counts have passed since the last frame, so the step is 2.0. Measuring while iconic
    // keeps that time from piling up into one huge step when the window comes back.
    EXPECT_DOUBLE_EQ(world.GetContext()->m_dFrameStep, 2.0);
    EXPECT_EQ(world.GetContext()->m_abKeyPressed[KEY_A], 1);
    world.GetContext()->m_bIconic = 0;

    // A failing begin-scene skips render and present but clears the events.
    e->m_faults.failBeginScene = true;
    ASSERT_EQ(world.RunFrame(), QS_OK);
    EXPECT_EQ(world.renders, 1);
    // The one call comes from the first frame. A scene that could not begin must not be ended.
    EXPECT_EQ(e->CountCalls("EndScene"), 1u);
    EXPECT_EQ(world.GetContext()->m_abKeyPressed[KEY_A], 0);

    // A failing update ends the frame with a failure.
    world.failUpdate = true;
    EXPECT_EQ(world.RunFrame(), QS_FAIL);
    // The failing path has to clear the flag too, or the world would look as if it were still
    // inside a frame.
    EXPECT_EQ(world.GetContext()->m_bInFrame, 0);
}

TEST_F(WorldTest, NestedFramesKeepOuterInput)
{
    ASSERT_EQ(LoadWorld(), QS_OK);
    WorldContext* ctx = world.GetContext();
    Send(WORLDMSG_KEYDOWN, KEY_ESCAPE);
    world.nested = 2;
    ASSERT_EQ(world.RunFrame(), QS_OK);
    // One outer frame and two nested ones, each calling Update once. The depth counter must be
    // back at 0 afterwards.
    EXPECT_EQ(world.updates, 3);
    EXPECT_EQ(ctx->m_nFrameDepth, 0);
    EXPECT_EQ(ctx->m_bInFrame, 0);
    // The outer frame cleared the events only once it ended.
    EXPECT_EQ(ctx->m_abKeyPressed[KEY_ESCAPE], 0);
}

class InputProbeWorld : public TestWorld {
public:
    // Samples the context between the end of the inner frame and the end of the outer one. Checks
    // made after RunFrame returns come too late for this, because by then the outer frame has
    // cleared its events.
    QSTATUS Update() override
    {
        if (nested > 0) {
            --nested;
            RunFrame();
            // Still within the outer frame: its input must be intact.
            pressedAfterInner = m_pContext->m_abKeyPressed[KEY_ESCAPE];
            inFrameAfterInner = m_pContext->m_bInFrame;
        }
        return QS_OK;
    }
    uint8_t pressedAfterInner = 0;
    uint8_t inFrameAfterInner = 0;
};

TEST_F(WorldTest, InnerFrameDoesNotClearOuterEvents)
{
    // A world of its own in place of the fixture's, so the test registers, loads and unloads it by
    // hand.
    InputProbeWorld w;
    WorldContext* ctx = w.GetContext();
    RegisterModule3D_Memory(ctx, 7);
    ASSERT_EQ(ValidPlatform(7, 0, 0, 0, ctx), QS_OK);
    ASSERT_EQ(w.Load(nullptr, 640, 480, 32, 0, false, false, false, 1, u"", 0xFFFF, 0xFFFF), QS_OK);
    SWorldMessage msg = {nullptr, WORLDMSG_KEYDOWN, KEY_ESCAPE, 0};
    w.OnMessage(&msg);
    w.nested = 1;
    ASSERT_EQ(w.RunFrame(), QS_OK);
    EXPECT_EQ(w.pressedAfterInner, 1);
    // The inner frame must leave the flag set, since the outer one is still running.
    EXPECT_EQ(w.inFrameAfterInner, 1);
    EXPECT_EQ(ctx->m_abKeyPressed[KEY_ESCAPE], 0);
    w.Unload();
}

TEST_F(WorldTest, ResizeScales)
{
    ASSERT_EQ(LoadWorld(), QS_OK);
    ASSERT_EQ(world.Resize(2048, 1536, true), QS_OK);
    WorldContext* ctx = world.GetContext();
    // The scale is the new size over the virtual size: 2048 / 1024 and 1536 / 768 are both 2.
    // Depth is not scaled.
    EXPECT_EQ(ctx->m_fScaleX, 2.0f);
    EXPECT_EQ(ctx->m_fScaleY, 2.0f);
    EXPECT_EQ(ctx->m_fScaleZ, 1.0f);
    EXPECT_EQ(Engine()->Camera()->m_viewport[2], 2048);

    TestWorld fresh;
    // Resizing a world that was not loaded has no engine to pass the size to; it must still return
    // and leaves the render state at 2.
    fresh.Resize(100, 100, false);
    EXPECT_EQ(fresh.GetContext()->m_nRenderState, 2);
}

TEST_F(WorldTest, MissingPackIsReported)
{
    QSTATUS s = world.SetParameters(nullptr, nullptr, nullptr, u"/nonexistent/dir/game.pak", 0, FindResPackerEntry,
                                    nullptr);
    EXPECT_EQ(s, QS_PACKMISSING);
    EXPECT_EQ(world.GetContext()->m_nLastError, QS_PACKMISSING);
    EXPECT_EQ(StrCompareW(world.GetContext()->m_szLastError, u"Missing file: /nonexistent/dir/game.pak"), 0);
    // No locator: nothing to open.
    EXPECT_EQ(world.SetParameters(nullptr, nullptr, nullptr, u"x.pak", 0, nullptr, nullptr), QS_OK);
    // A log path that does not fit is refused, not cut.
    std::u16string longPath(400, u'a');
    // 400 characters exceed the path buffer. The stored path stays empty, so no log can end up
    // under a shortened name.
    EXPECT_EQ(world.SetParameters(nullptr, nullptr, nullptr, nullptr, 0, nullptr, longPath.c_str()), QS_FAIL);
    EXPECT_EQ(world.GetContext()->m_szLogPath[0], 0);
}

TEST_F(WorldTest, PackIsOpenedOnceAndClosedAtUnload)
{
    const char* file = "r4_world_pack.pak";
    FILE* f = std::fopen(file, "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("pack", f);
    std::fclose(f);
    WorldContext* ctx = world.GetContext();
    ASSERT_EQ(world.SetParameters(nullptr, nullptr, nullptr, u"r4_world_pack.pak", 12, FindResPackerEntry,
                                  u"r4.log"),
              QS_OK);
    // Kept to compare with the handle after the second call: an equal pointer shows that the pack
    // was not opened again.
    FILE* opened = ctx->m_resPacker.pFile;
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(ctx->m_resPacker.nStartOffset, 12u);
    EXPECT_EQ(StrCompareW(ctx->m_szLogPath, u"r4.log"), 0);
    // The same path again keeps the open file and takes the new start offset.
    ASSERT_EQ(world.SetParameters(nullptr, nullptr, nullptr, u"r4_world_pack.pak", 20, FindResPackerEntry, nullptr),
              QS_OK);
    EXPECT_EQ(ctx->m_resPacker.pFile, opened);
    EXPECT_EQ(ctx->m_resPacker.nStartOffset, 20u);
    ASSERT_EQ(LoadWorld(), QS_OK);
    EXPECT_EQ(world.Unload(), QS_OK);
    EXPECT_EQ(ctx->m_resPacker.pFile, nullptr);
    // Comes after Unload has closed the pack, because Windows does not delete a file that is still
    // open this way.
    std::remove(file);
}

TEST_F(WorldTest, CameraOrientation)
{
    ASSERT_EQ(LoadWorld(), QS_OK);
    WorldContext* ctx = world.GetContext();
    C3DCamera* cam = Engine()->GetCamera();
    cam->ComputeProjections();
    EXPECT_FLOAT_EQ(ctx->m_fAspectRatio, 1024.0f / 768.0f);
    cam->SetScreenOrientation(3);
    // Orientations 3 and 4 both lie sideways. The first change swaps 1024 x 768 to 768 x 1024 and
    // the second must not swap it back; returning to 1 does.
    cam->SetScreenOrientation(4);
    EXPECT_EQ(ctx->m_nVirtualWidth, 768);
    EXPECT_EQ(ctx->m_nVirtualHeight, 1024);
    EXPECT_FLOAT_EQ(ctx->m_fAspectRatio, 768.0f / 1024.0f);
    cam->SetScreenOrientation(1);
    EXPECT_EQ(ctx->m_nVirtualWidth, 1024);

    // The screen matrix maps the virtual top-left corner to clip (-1, 1).
    C3DVector p;
    world.m_p3DMath->TransformCoord(&p, 0, 0, 0, &ctx->m_matScreen);
    EXPECT_NEAR(p.x, -1.0f, 1e-5f);
    EXPECT_NEAR(p.y, 1.0f, 1e-5f);

    // Element 12 is the x translation. The view is the inverse of the camera matrix, so a camera
    // at x = 5 gives -5 in the view.
    ctx->m_matCamera.m[12] = 5.0f;
    cam->Update();
    C3DMatrix a = ctx->m_matView;
    cam->ResetView();
    // ResetView has to rebuild the same view from the camera matrix, bit for bit, and not fall
    // back to the identity.
    EXPECT_EQ(std::memcmp(&a, &ctx->m_matView, sizeof(a)), 0);
    EXPECT_FLOAT_EQ(ctx->m_matView.m[12], -5.0f);
}
