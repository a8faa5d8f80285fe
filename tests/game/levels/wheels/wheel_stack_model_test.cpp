// The wheel stack model: clicks turn wheels and move the top piece of a column along its link to
// the first free slot of the target column, refusals play the null click, drags turn wheels by
// whole steps and carry pieces to their targets, "reset" brings the start back, the animations
// end by steps and the win fires once.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <vector>

#include "HiddenObjects/src.v3/levels/WheelStackBoard.h"

namespace {

constexpr float PI = 3.14159265f;

// Elements of the test layout.
enum : int32_t { DISC = 1, P0 = 3, P1, P2, P3, S0, S1, S2, A = 10, B, C, ELEMENTS = 13 };

class FakeGeometry : public CWheelStackGeometry {
public:
    void SlotPosition(int32_t element, float out[3]) override
    {
        auto it = places.find(element);
        out[0] = it == places.end() ? 0.0f : it->second.first;
        out[1] = it == places.end() ? 0.0f : it->second.second;
        out[2] = 0.0f;
    }
    std::map<int32_t, std::pair<float, float>> places = {
        {P0, {140.0f, 0.0f}}, {P1, {0.0f, 140.0f}}, {P2, {-140.0f, 0.0f}}, {P3, {0.0f, -140.0f}},
        {S0, {440.0f, 120.0f}}, {S1, {440.0f, 0.0f}}, {S2, {440.0f, -120.0f}},
    };
};

// A wheel of four positions holding b, a and c, and a stack of three slots to fill with a, b, c;
// the right position and the stack are linked both ways.
CWheelStackBoard Layout()
{
    CWheelStackBoard b;
    b.Clear(ELEMENTS);
    EXPECT_EQ(WS_OK, b.AddGroup("wheel", true, DISC));
    for (const char* name : {"right", "below", "left", "above"})
        EXPECT_EQ(WS_OK, b.AddSubGroup(0, name));
    EXPECT_EQ(WS_OK, b.AddGroup("stack", false, -1));
    const int32_t slots[4] = {P0, P1, P2, P3}, items[4] = {B, A, C, -1};
    for (int32_t s = 0; s < 4; s++) {
        b.AddSlot(0, s, slots[s]);
        if (items[s] >= 0)
            b.SetLastSlotItem(0, s, items[s]);
    }
    const int32_t stack[3] = {S0, S1, S2}, finished[3] = {A, B, C};
    for (int i = 0; i < 3; i++) {
        b.AddSlot(1, -1, stack[i]);
        b.SetLastSlotFinished(1, -1, finished[i]);
    }
    EXPECT_EQ(WS_OK, b.AddLink(0, 0, 1, -1));
    EXPECT_EQ(WS_OK, b.AddLink(1, -1, 0, 0));
    return b;
}

// The pieces of the wheel's four data columns, then of the stack's three slots.
std::vector<int32_t> Contents(CWheelStackBoard& b)
{
    std::vector<int32_t> c;
    for (int s = 0; s < 4; s++)
        c.push_back(b.Slot(SWheelStackSlotRef{0, s, 0})->m_nItem);
    for (int i = 0; i < 3; i++)
        c.push_back(b.Slot(SWheelStackSlotRef{1, -1, i})->m_nItem);
    return c;
}

int Settle(CWheelStackBoard& b)
{
    int solves = 0;
    for (int i = 0; i < 10; i++)
        solves += b.Step(1.0) ? 1 : 0;
    return solves;
}

}  // namespace

TEST(WheelStackModel, ClicksTurnWheelsAndMoveTopPiecesAlongLinks)
{
    FakeGeometry geometry;
    struct Row {
        const char* name;
        std::vector<int32_t> clicks;   // settled after each
        std::vector<int32_t> contents;
        int32_t rotation;
        bool lastNull;                 // the last click played the null click
    } rows[] = {
        {"the right piece goes to the stack", {P0}, {-1, A, C, -1, B, -1, -1}, 0, false},
        {"the disc turns a step", {DISC}, {B, A, C, -1, -1, -1, -1}, 1, false},
        {"an empty position turns the wheel", {DISC, P0}, {B, A, C, -1, -1, -1, -1}, 2, false},
        {"a position without links refuses", {P1}, {B, A, C, -1, -1, -1, -1}, 0, true},
        {"after a turn the right position shows the data come round", {DISC, DISC, DISC, P0}, {B, -1, C, -1, A, -1, -1}, 3, false},
        {"the stack's top goes back to the right position", {P0, S0}, {B, A, C, -1, -1, -1, -1}, 0, false},
        {"back onto whatever the right position shows", {P0, DISC, S0}, {-1, A, C, B, -1, -1, -1}, 1, false},
        {"a covered piece stays", {P0, DISC, DISC, P0, S0}, {-1, A, -1, -1, B, C, -1}, 2, true},
        {"the stack fills upwards", {P0, DISC, DISC, DISC, P0, DISC, DISC, DISC, P0},
         {-1, -1, -1, -1, B, A, C}, 2, false},
        {"a piece is never clicked itself", {A}, {B, A, C, -1, -1, -1, -1}, 0, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CWheelStackBoard b = Layout();
        SWheelStackOutcome last = {};
        for (int32_t e : row.clicks) {
            last = b.Click(e, &geometry);
            EXPECT_EQ(QS_OK, last.status);
            Settle(b);
        }
        EXPECT_EQ(row.contents, Contents(b));
        EXPECT_EQ(row.rotation, b.groups[0].m_nRotation);
        EXPECT_EQ(row.lastNull, last.nullClick);
    }
    CWheelStackBoard b = Layout();
    EXPECT_EQ(QS_NOTHANDLED, b.Click(0, &geometry).status) << "an ordinary element";
    EXPECT_EQ(QS_FAIL, b.Click(-1, &geometry).status) << "nothing under the pointer";
}

TEST(WheelStackModel, APieceMovesWithAnAnimationDuringWhichClicksAreRefused)
{
    FakeGeometry geometry;
    CWheelStackBoard b = Layout();
    const SWheelStackOutcome moved = b.Click(P0, &geometry);
    EXPECT_TRUE(moved.sound);
    EXPECT_EQ(P0, moved.soundElement);
    EXPECT_EQ(WHEEL_STACK_MOVING, b.animState);
    EXPECT_TRUE((b.moveSlot == SWheelStackSlotRef{1, -1, 0}));
    EXPECT_FLOAT_EQ(140.0f - 440.0f, b.offset[0]);
    EXPECT_FLOAT_EQ(-120.0f, b.offset[1]);
    EXPECT_TRUE(b.Click(DISC, &geometry).nullClick) << "no turn while a piece moves";
    EXPECT_EQ(QS_FAIL, b.Press(DISC, &geometry).status) << "nor a drag: the move ends by its steps";
    EXPECT_EQ(WHEEL_STACK_MOVING, b.animState);
    EXPECT_EQ(0, b.groups[0].m_nRotation);
    // 1 / 0.15 ticks: still moving after 6, done after 7.
    for (int i = 0; i < 6; i++)
        EXPECT_FALSE(b.Step(1.0));
    EXPECT_EQ(WHEEL_STACK_MOVING, b.animState);
    b.Step(1.0);
    EXPECT_EQ(WHEEL_STACK_IDLE, b.animState);
    EXPECT_FALSE(b.moveSlot.IsSet());
    // A wheel turn eases from the step before.
    b.Click(DISC, &geometry);
    EXPECT_NEAR(0.0f, b.DiscAngle(0), 1e-5f);
    Settle(b);
    EXPECT_NEAR(PI / 2.0f, b.DiscAngle(0), 1e-5f);
}

TEST(WheelStackModel, ASolutionFromTheStartSolvesOnceAndResetBringsTheStartBack)
{
    FakeGeometry geometry;
    CWheelStackBoard b = Layout();
    EXPECT_FALSE(b.IsSolved());
    int solves = 0;
    for (int32_t e : {DISC, DISC, DISC, P0, DISC, P0, DISC, DISC, P0}) {
        EXPECT_EQ(0, solves);
        EXPECT_EQ(QS_OK, b.Click(e, &geometry).status);
        solves += Settle(b);
    }
    EXPECT_EQ(std::vector<int32_t>({-1, -1, -1, -1, A, B, C}), Contents(b));
    EXPECT_EQ(1, solves);
    EXPECT_EQ(1, b.solved);
    b.Restart();
    EXPECT_EQ(std::vector<int32_t>({B, A, C, -1, -1, -1, -1}), Contents(b));
    EXPECT_EQ(0, b.groups[0].m_nRotation);
    EXPECT_EQ(1, b.solved) << "reset leaves the level finished";
    // A slot without a finished piece never blocks; an empty table is solved.
    CWheelStackBoard empty;
    empty.Clear(4);
    EXPECT_TRUE(empty.IsSolved());
}

TEST(WheelStackModel, AStackWithTwoLinksIsEmptiedByDragsOnly)
{
    FakeGeometry geometry;
    CWheelStackBoard b = Layout();
    b.Click(P0, &geometry);
    Settle(b);
    ASSERT_EQ(B, Contents(b)[4]);
    ASSERT_EQ(WS_OK, b.AddLink(1, -1, 0, 3));
    EXPECT_TRUE(b.Click(S0, &geometry).nullClick);
    EXPECT_EQ(B, Contents(b)[4]);
    // A drag towards the upper position's slot: its target is the nearer of the two.
    ASSERT_EQ(QS_OK, b.Press(S0, &geometry).status);
    ASSERT_EQ(2u, b.targets.size());
    EXPECT_EQ(WHEEL_STACK_DRAGGED, b.animState);
    const float dx = 0.0f - 440.0f, dy = -140.0f - 120.0f;   // upper slot minus the stack's bottom slot
    for (int i = 1; i <= 5; i++)
        EXPECT_EQ(QS_OK, b.DragPiece(dx * (float)i / 5.0f, dy * (float)i / 5.0f));
    const SWheelStackOutcome out = b.Release(dx, dy);
    EXPECT_EQ(QS_OK, out.status);
    EXPECT_TRUE(out.sound);
    EXPECT_EQ(std::vector<int32_t>({-1, A, C, B, -1, -1, -1}), Contents(b));
    EXPECT_EQ(WHEEL_STACK_IDLE, b.animState) << "a drag moves the piece at once";
}

TEST(WheelStackModel, DragsTurnWheelsByWholeStepsAndReleasesEitherMoveReturnOrPassAsClicks)
{
    FakeGeometry geometry;
    const float h = PI / 2.0f;
    const struct {
        float steps;
        int32_t rotation;
        float rest;   // in steps, eased off afterwards
    } turns[] = {{0.6f, 1, -0.4f}, {0.5f, 0, 0.5f}, {-0.7f, 3, 0.3f}, {1.8f, 2, -0.2f}};
    for (auto t : turns) {
        SCOPED_TRACE(t.steps);
        CWheelStackBoard b = Layout();
        ASSERT_EQ(QS_OK, b.Press(DISC, &geometry).status);
        b.DragWheel(t.steps * h);
        EXPECT_NEAR(t.steps * h, b.DiscAngle(0), 1e-5f);
        const SWheelStackOutcome out = b.Release(0.0f, 0.0f);
        EXPECT_EQ(QS_OK, out.status);
        EXPECT_EQ(t.rotation, b.groups[0].m_nRotation);
        EXPECT_NEAR(t.rest * h, b.angleOffset, 1e-4f);
        Settle(b);
        EXPECT_NEAR(h * (float)t.rotation, b.DiscAngle(0), 1e-5f);
    }
    // A press on an empty position drags its wheel; a release without a turn is not taken.
    CWheelStackBoard b = Layout();
    ASSERT_EQ(QS_OK, b.Press(P3, &geometry).status);
    EXPECT_EQ(DISC, b.draggedWheel);
    EXPECT_EQ(QS_FAIL, b.Release(0.0f, 0.0f).status);

    // A piece dragged half way and back: too short, it returns and the release passes as a click.
    ASSERT_EQ(QS_OK, b.Press(P0, &geometry).status);
    ASSERT_EQ(1u, b.targets.size());
    b.DragPiece(30.0f, 12.0f);
    EXPECT_EQ(QS_FAIL, b.Release(3.0f, 1.0f).status);
    EXPECT_EQ(B, Contents(b)[0]);
    // Past half way once, then let go short of a tenth: it returns without a click.
    ASSERT_EQ(QS_OK, b.Press(P0, &geometry).status);
    b.DragPiece(200.0f, 80.0f);
    EXPECT_EQ(QS_OK, b.Release(10.0f, 4.0f).status);
    EXPECT_EQ(B, Contents(b)[0]);
    // Between a tenth and a half: the null click, and it returns.
    ASSERT_EQ(QS_OK, b.Press(P0, &geometry).status);
    b.DragPiece(100.0f, 40.0f);
    EXPECT_TRUE(b.Release(100.0f, 40.0f).nullClick);
    EXPECT_EQ(B, Contents(b)[0]);
    // A covered piece, a piece itself and an ordinary element cannot be pressed.
    CWheelStackBoard two = Layout();
    two.AddSlot(0, 0, 2);
    two.SetLastSlotItem(0, 0, 0);
    EXPECT_EQ(QS_FAIL, two.Press(P0, &geometry).status) << "the right column's bottom piece is covered";
    EXPECT_TRUE(two.Click(P0, &geometry).nullClick);
    EXPECT_EQ(QS_FAIL, b.Press(A, &geometry).status);
    EXPECT_EQ(QS_FAIL, b.Press(0, &geometry).status);
    // Straight down (no x in the delta) never completes.
    CWheelStackBoard v = Layout();
    geometry.places[S0] = {140.0f, 300.0f};
    ASSERT_EQ(QS_OK, v.Press(P0, &geometry).status);
    v.DragPiece(0.0f, 300.0f);
    EXPECT_EQ(QS_OK, v.Release(0.0f, 300.0f).status);
    EXPECT_EQ(B, Contents(v)[0]);
}

TEST(WheelStackModel, RegistrationKeepsItsLimits)
{
    CWheelStackBoard b;
    b.Clear(300);
    for (uint32_t g = 0; g < WHEEL_STACK_MAX_GROUPS; g++)
        ASSERT_EQ(WS_OK, b.AddGroup(("g" + std::to_string(g)).c_str(), false, -1));
    EXPECT_EQ(WS_GROUP_LIMIT, b.AddGroup("one more", false, -1));
    EXPECT_EQ(WS_NAME_EXISTS, b.AddSubGroup(0, "g3"));
    for (uint32_t s = 0; s < WHEEL_STACK_MAX_SUB_GROUPS; s++)
        ASSERT_EQ(WS_OK, b.AddSubGroup(0, ("s" + std::to_string(s)).c_str()));
    EXPECT_EQ(WS_SUB_GROUP_LIMIT, b.AddSubGroup(0, "s999"));
    for (uint32_t i = 0; i < WHEEL_STACK_MAX_SLOTS; i++)
        ASSERT_EQ(WS_OK, b.AddSlot(1, -1, 5));
    EXPECT_EQ(WS_SLOT_LIMIT, b.AddSlot(1, -1, 5));
    EXPECT_EQ(WheelStackSlotTag(1, 255, 253), b.Tag(5));
    CWheelStackBoard w = Layout();
    EXPECT_EQ(WS_TARGET_IS_WHEEL, w.AddLink(1, -1, 0, -1));
    EXPECT_EQ(WS_OK, w.AddGroup("right", false, -1)) << "a group may repeat a sub-group's name";
    int32_t g = -1, s = -1;
    EXPECT_TRUE(w.FindGroupByName("left", true, &g, &s));
    EXPECT_EQ(0, g);
    EXPECT_EQ(2, s);
    EXPECT_FALSE(w.FindGroupByName("left", false, &g, &s));
}
