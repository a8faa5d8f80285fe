// The rings model: clicks and links turn rings by their own divisions, drags snap to the nearest
// division and hand their turn to linked rings, the shuffle leaves playable rings off their ends,
// the offsets run out over the steps and the win fires once.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tests/game/levels/wheels/WheelsTestSupport.h"

namespace {

constexpr float PI = 3.14159265f;

std::vector<int32_t> Divisions(const CWheelsBoard& b)
{
    std::vector<int32_t> d;
    for (const SWheelRing& r : b.rings)
        d.push_back(r.division);
    return d;
}

// Three rings A (8), B (6) and C (4) with the given links (source, destination).
CWheelsBoard ThreeRings(const std::vector<std::pair<int, int>>& links, int32_t gameType = WHEELS_GAME_CLICK)
{
    CWheelsBoard b;
    b.gameType = gameType;
    b.radius = 100.0f;
    AddTestRing(b, "A", 8, 0, false, 1.0f, 0.66f);
    AddTestRing(b, "B", 6, 0, false, 0.66f, 0.33f);
    AddTestRing(b, "C", 4, 0, false, 0.33f, 0.0f);
    for (auto l : links)
        b.Link(l.first, l.second);
    return b;
}

}  // namespace

TEST(WheelsModel, ClicksTurnTheRingAndItsLinkedRingsOneDivisionEach)
{
    struct Row {
        const char* name;
        std::vector<std::pair<int, int>> links;
        std::vector<int> clicks;
        std::vector<int32_t> divisions;
    } rows[] = {
        {"no links", {}, {0, 0, 1}, {2, 1, 0}},
        {"A drives B and C", {{0, 1}, {0, 2}}, {0}, {1, 1, 1}},
        {"A drives B and C, four clicks wrap C", {{0, 1}, {0, 2}}, {0, 0, 0, 0}, {4, 4, 0}},
        {"links are one-way", {{0, 1}}, {1, 1}, {0, 2, 0}},
        {"a chain is not followed", {{0, 1}, {1, 2}}, {0}, {1, 1, 0}},
        {"eight clicks of A wrap it", {{0, 1}}, {0, 0, 0, 0, 0, 0, 0, 0}, {0, 2, 0}},
        {"a link given twice counts once", {{0, 1}, {0, 1}}, {0}, {1, 1, 0}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CWheelsBoard b = ThreeRings(row.links);
        for (int c : row.clicks)
            EXPECT_EQ(WHEELS_SOUND_CLICK, b.Click(c));
        EXPECT_EQ(row.divisions, Divisions(b));
        // Each ring eases from where it was drawn: its drawn angle moves only as the offset runs out.
        for (const SWheelRing& r : b.rings)
            EXPECT_LE(r.offset, 2.0f * PI + 1e-4f);
        Settle(b);
        for (const SWheelRing& r : b.rings)
            EXPECT_EQ(0.0f, r.offset);
    }
    CWheelsBoard b = ThreeRings({});
    EXPECT_EQ(WHEELS_SOUND_NULL, b.Click(-1)) << "a click outside every ring";
    EXPECT_EQ(std::vector<int32_t>({0, 0, 0}), Divisions(b));
}

TEST(WheelsModel, RingsAreFoundByTheirBandsAndLockedRingsAreSkipped)
{
    CWheelsBoard b = ThreeRings({});
    const struct {
        float d;
        int32_t ring;
    } rows[] = {{99.0f, 0}, {70.0f, 0}, {66.0f, -1}, {50.0f, 1}, {10.0f, 2}, {0.0f, -1}, {100.0f, -1}, {150.0f, -1}};
    for (auto r : rows)
        EXPECT_EQ(r.ring, b.RingAtDistance(r.d)) << r.d;
    b.rings[1].locked = 1;
    EXPECT_EQ(-1, b.RingAtDistance(50.0f));
}

TEST(WheelsModel, ADraggedRingSnapsToTheNearestDivisionAndTheRestRunsOut)
{
    const float step = 2.0f * PI / 8.0f;
    struct Row {
        float steps;          // the angle swept, in steps of the dragged ring
        int32_t division;     // after the release
        int32_t linked;       // the locked ring linked to it (12 divisions, ratio 1)
    } rows[] = {
        {0.6f, 7, 11},    // a little past half a step: the neighbouring division
        {0.5f, 0, 0},     // exactly half: back
        {-0.6f, 1, 1},    // the other way
        {2.4f, 6, 10},    // whole steps
        {3.9f, 4, 8},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.steps);
        CWheelsBoard b;
        b.gameType = WHEELS_GAME_ROTATE;
        AddTestRing(b, "A", 8);
        AddTestRing(b, "L", 12, 0, true);
        b.Link(0, 1);
        ASSERT_TRUE(b.Press(0));
        // The pointer sweeps in small moves, as drags do.
        const float total = row.steps * step;
        for (int i = 1; i <= 20; i++) {
            float f = total * (float)i / 20.0f;
            while (f > PI)
                f -= 2.0f * PI;
            b.DragTo(f);
        }
        EXPECT_EQ(0, Settle(b, 1)) << "nothing comes to rest while dragged";
        EXPECT_EQ(WHEELS_SOUND_CLICK, b.Release());
        EXPECT_FALSE(b.IsDragging());
        EXPECT_EQ(row.division, b.rings[0].division);
        EXPECT_EQ(row.linked, b.rings[1].division);
        // The drawn angle stays where the pointer left it; the offset then runs out.
        const float rest = row.steps - std::round(row.steps);
        EXPECT_NEAR(std::fabs(rest * step), std::fabs(b.rings[0].offset), 1e-3f);
        const int ticks = (int)std::ceil(std::fabs(b.rings[0].offset) / WHEELS_REST_SPEED);
        for (int i = 0; i < ticks - 1; i++)
            b.Step(1.0);
        if (ticks > 1) {
            EXPECT_NE(0.0f, b.rings[0].offset);
        }
        b.Step(1.0);
        EXPECT_EQ(0.0f, b.rings[0].offset);
    }
}

TEST(WheelsModel, TheShuffleLeavesEveryPlayableRingOffItsEndAndTurnsLinkedRings)
{
    for (uint64_t seed = 1; seed <= 50; seed++) {
        CWheelsBoard b = ThreeRings({{0, 1}});
        b.rings[0].endDivision = 3;
        b.rings[2].endDivision = 1;
        SeededWheelsRandom random(seed);
        b.solved = 1;
        b.paused = 1;
        b.Shuffle(&random);
        EXPECT_EQ(0, b.solved);
        EXPECT_EQ(0, b.paused);
        EXPECT_NE(3, b.rings[0].division) << seed;
        EXPECT_NE(1, b.rings[2].division) << seed;
        for (const SWheelRing& r : b.rings) {
            EXPECT_EQ(0.0f, r.offset);
            EXPECT_GE(r.division, 0);
            EXPECT_LT(r.division, r.divisions);
        }
    }
    // A draw that lands on the end takes the next division; a locked ring linked to it follows
    // its total angle (5 steps of 8 back: 5 steps of 4 back, division 1).
    CWheelsBoard b = ThreeRings({{0, 2}});
    b.rings[0].endDivision = 4;
    b.rings[2].locked = 1;
    ConstantWheelsRandom half(0x80000000u);   // division 8 * 1/2 = 4
    b.Shuffle(&half);
    EXPECT_EQ(5, b.rings[0].division);
    EXPECT_NEAR(-5.0f * 2.0f * PI / 8.0f, b.rings[0].totalAngle, 1e-5f);
    EXPECT_EQ(1, b.rings[2].division);
    EXPECT_EQ(0.0f, b.rings[2].offset);
}

TEST(WheelsModel, ASolutionFromTheShuffleSolvesOnceAndFiresOnce)
{
    CWheelsBoard b = ThreeRings({{0, 1}});
    SeededWheelsRandom random(7);
    b.Shuffle(&random);
    EXPECT_FALSE(b.IsSolved());
    // The outer ring first (it drives the middle one), then the middle and the inner ones.
    int solves = 0;
    for (int ring = 0; ring < 3; ring++)
        for (int guard = 0; guard < 16 && b.rings[(size_t)ring].division != b.rings[(size_t)ring].endDivision;
             guard++) {
            EXPECT_EQ(0, solves);
            b.Click(ring);
            solves += Settle(b, 20);
        }
    solves += Settle(b);
    EXPECT_TRUE(b.IsSolved());
    EXPECT_EQ(1, b.solved);
    EXPECT_EQ(1, solves);
    EXPECT_FALSE(b.IsActive()) << "a solved level takes no more input";
}

TEST(WheelsModel, ALockedRingTurnedByAClickEasesToItsDivision)
{
    CWheelsBoard b;
    b.gameType = WHEELS_GAME_CLICK;
    AddTestRing(b, "A", 8, 1);
    AddTestRing(b, "L", 4, 1, true);
    b.Link(0, 1);
    b.Click(0);
    EXPECT_EQ(1, b.rings[1].division);
    EXPECT_EQ(1, Settle(b));
    EXPECT_EQ(0.0f, b.rings[1].offset) << "the locked ring is drawn on its division";
    EXPECT_NEAR(2.0f * PI / 4.0f, b.rings[1].DrawnAngle(), 1e-5f);
}

TEST(WheelsModel, HelpersFoldSnapAndPassTurns)
{
    CWheelsBoard b;
    SWheelRing& r = AddTestRing(b, "A", 4);
    const float step = PI / 2.0f;
    const struct {
        float offset;
        int32_t division;
        float rest;
    } folds[] = {{0.0f, 0, 0.0f}, {0.6f * step, 3, -0.4f * step}, {0.5f * step, 0, 0.5f * step},
                 {-2.2f * step, 2, -0.2f * step}, {4000.0f * step, 0, 0.0f}, {NAN, 0, 0.0f}};
    for (auto f : folds) {
        r.division = 0;
        r.offset = f.offset;
        const float drawn = r.DrawnAngle();
        b.FoldOffset(r);
        EXPECT_EQ(f.division, r.division) << f.offset;
        EXPECT_NEAR(f.rest, r.offset, 1e-3f) << f.offset;
        if (std::isfinite(f.offset) && std::fabs(f.offset) < 100.0f) {
            EXPECT_NEAR(std::remainder(drawn - r.DrawnAngle(), 2.0f * PI), 0.0f, 1e-3f);
        }
    }
    EXPECT_NEAR(step, b.SnapAngle(r, 0.51f * step), 1e-5f);
    EXPECT_NEAR(0.0f, b.SnapAngle(r, 0.5f * step), 1e-5f);
    EXPECT_NEAR(-2.0f * step, b.SnapAngle(r, -1.7f * step), 1e-5f);
    SWheelRing& to = AddTestRing(b, "B", 8);
    to.angleRatio = 2.0f;
    EXPECT_NEAR(0.25f, b.LinkedTurn(b.rings[0], to, 1.0f), 1e-6f);   // 4/8 * 1/2
    EXPECT_TRUE(CWheelsBoard().IsSolved()) << "no rings";
    EXPECT_FALSE(b.Link(0, 5));
}
