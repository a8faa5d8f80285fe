// The drag-inertia tracker on a stopwatch the test sets.
#include <gtest/gtest.h>

#include "HiddenObjects/src.v3/objects/DraggingInertia.h"
#include "Qualtro3D/3DWorld.h"

namespace {

// The two overrides take the real clock out of the tracker, so a velocity depends only on the
// moves and on the duration a case sets.
class CTestInertia : public CDraggingInertia {
public:
    using CDraggingInertia::CDraggingInertia;
    uint64_t microseconds = 0;   // what every sample measures

protected:
    uint64_t ElapsedMicroseconds() override { return microseconds; }
    // Doing nothing here keeps the set duration through every restart, so all samples of one
    // gesture read the same time.
    void RestartClock() override {}
};

}  // namespace

TEST(DraggingInertia, ThrowsOnlyAfterSeveralQuickMoves)
{
    WorldContext ctx{};
    ctx.m_dFrameStep = 1.0;
    const struct {
        const char* what;
        int moves;
        float step;
        uint64_t microseconds;
        float velocity;
    } cases[] = {
        {"one sample", 1, 40.0f, 33333, 0.0f},
        {"four moves of 40 in a tick each", 4, 40.0f, 33333, 40.0f},
        {"four moves of 40 in two ticks each", 4, 40.0f, 66666, 20.0f},
        {"no time measured", 4, 40.0f, 0, 0.0f},
        {"moves not above the reference", 4, 30.0f, 33333, 0.0f},
    };
    for (const auto& c : cases) {
        CTestInertia inertia(&ctx);
        ASSERT_EQ(inertia.Load(), QS_OK);
        inertia.microseconds = c.microseconds;
        inertia.OnPress(0.0f, 0.0f);
        // OnMove takes positions, not distances, so x adds up: four moves of 40 pass 40, 80, 120
        // and 160. At 33333 microseconds each that is a velocity of 40, and in twice the time 20.
        float x = 0.0f;
        for (int i = 0; i < c.moves; i++)
            inertia.OnMove(x += c.step, 0.0f);
        inertia.OnRelease(x, 0.0f);
        EXPECT_NEAR(inertia.GetVelocityX(), c.velocity, 1e-3f) << c.what;
        EXPECT_EQ(inertia.GetVelocityY(), 0.0f) << c.what;
    }
}

TEST(DraggingInertia, TheThrowSlowsDownEveryFrame)
{
    WorldContext ctx{};
    ctx.m_dFrameStep = 2.0;
    CTestInertia inertia(&ctx);
    ASSERT_EQ(inertia.Load(), QS_OK);
    inertia.microseconds = 33333;
    inertia.OnPress(0.0f, 0.0f);
    for (float y : {-50.0f, -100.0f, -150.0f})
        inertia.OnMove(0.0f, y);
    inertia.OnRelease(0.0f, -150.0f);
    C3DVector out;
    inertia.GetInertiaOffset(&out);
    // The first offset is the 50 moved per sample times the frame step of 2. The next is 5 percent
    // smaller: 100 * 0.95 = 95.
    EXPECT_NEAR(out.y, -100.0f, 1e-2f);
    EXPECT_EQ(out.z, 0.0f);
    inertia.GetInertiaOffset(&out);
    EXPECT_NEAR(out.y, -95.0f, 1e-2f);
    // A new press stops the throw.
    inertia.OnPress(0.0f, 0.0f);
    inertia.GetInertiaOffset(&out);
    EXPECT_EQ(out.y, 0.0f);
}
