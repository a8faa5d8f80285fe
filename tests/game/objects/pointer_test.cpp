// Picking, hit tests, commands and the pointer on a game object's items: each element is a
// 20 x 20 quad of the collision model placed by its world-view matrix.
#include <gtest/gtest.h>

#include <cmath>

#include "HiddenObjects/src.v3/core/SharedInfos.h"
#include "HiddenObjects/src.v3/objects/CommandList.h"
#include "HiddenObjects/src.v3/objects/ObjectsBase.h"
#include "Qualtro3D/3DMath.h"
#include "Qualtro3D/3DWorld.h"
#include "tests/game/objects/ObjectFixtures.h"

namespace {

// Stands in for the pointer's services and writes each recorded call as a line of text, in the
// order received. Tests compare the whole list, which checks the order and the absence of other
// calls at once; the public fields set what the fake answers.
class CFakePointer : public CPointerServices {
public:
    std::vector<std::string> calls;
    // By default no restriction flag is set, and object and element are -1. Tests fill in the
    // object, the element and the flags of a tutorial step.
    STutoRestriction restriction{0, -1, -1, 0};
    bool dropSucceeds = false;
    int32_t dropObject = -1, dropElement = -1;
    bool burnResult = true;

    STutoRestriction GetTutoRestriction() override { return restriction; }
    void CompleteTutoStep() override { calls.push_back("StepDone"); }
    bool TutoWaitsClickOn(int32_t) override { return false; }
    // The target is written to both outputs even when the drop is set to fail, so a caller has to
    // look at the result before using them.
    bool DropItem(float, float, uint32_t row, int32_t, int32_t element, int32_t* to, int32_t* te) override
    {
        calls.push_back("Drop " + std::to_string(row) + " " + std::to_string(element));
        *to = dropObject;
        *te = dropElement;
        return dropSucceeds;
    }
    void EndDrag() override { calls.push_back("EndDrag"); }
    void PlayObjectSound(int32_t, uint32_t position) override { calls.push_back("Sound " + std::to_string(position)); }
    void PlayDefaultClick() override { calls.push_back("DefaultClick"); }
    void PlayNullClick() override { calls.push_back("NullClick"); }
    QSTATUS PrepareObjectSound(int32_t, uint32_t position) override
    {
        calls.push_back("Prepare " + std::to_string(position));
        return QS_OK;
    }
    // The step is logged as a whole number, so 90.0 reads "Rotate 90". The returned 7 is a
    // recognisable non-zero handle that the turning test looks for in the item.
    uint32_t AddRotation(float step, float, int32_t, int32_t element) override
    {
        calls.push_back("Rotate " + std::to_string((int)step) + " " + std::to_string(element));
        return 7;
    }
    void AddClickEffect(int32_t, int32_t) override { calls.push_back("ClickEffect"); }
    void CountAbuseClick() override { calls.push_back("Abuse"); }
    void RequestObjectChange(int32_t objectIndex) override { calls.push_back("Change " + std::to_string(objectIndex)); }
    void QueueScriptEvent(CObjectsBase*, int32_t function, int32_t) override
    {
        calls.push_back("Queue " + std::to_string(function));
    }
    bool BurnCommand(const CommandHandle*, int32_t, int32_t, int32_t, int32_t value) override
    {
        calls.push_back("Burn " + std::to_string(value));
        return burnResult;
    }
    // Counts the calls that start with the prefix, so "Drop" also finds "Drop 2 0". Each
    // comparison adds 0 or 1, and a call shorter than the prefix does not match.
    size_t Count(const std::string& prefix) const
    {
        size_t n = 0;
        for (const std::string& c : calls)
            n += c.compare(0, prefix.size(), prefix) == 0;
        return n;
    }
};

// Records whether an item's function stays registered after its call.
class CKeepServices : public CFakeServices {
public:
    std::vector<bool> keeps;
    // Notes the flag, then passes the call on to the base fake, which still logs it and decides
    // its result.
    QSTATUS CallFunctionByIndex(CObjectsBase* object, int32_t index, uint32_t callTag, bool keep,
                                const uintptr_t* values, uint32_t typeWord) override
    {
        keeps.push_back(keep);
        return CFakeServices::CallFunctionByIndex(object, index, callTag, keep, values, typeWord);
    }
};

// One object with its world and fake pointer. The object is declared last and so destroyed first,
// while the services it uses still exist.
struct PointerScene {
    ObjectWorld w;
    CFakePointer pointer;
    std::unique_ptr<CTestObject> o;

    // count elements, all at the origin, transformed in the draw pass and clickable.
    explicit PointerScene(uint32_t count, const std::vector<EIZone>& zones = {})
    {
        // Set before the object is made, so that a service call during its creation or loading
        // already reaches the fake.
        w.shared->m_pPointerServices = &pointer;
        EIFile f = MakeElementInfo(count);
        f.zones = zones;
        w.PutObject(0, f, ModelRecipe{count, 10.0f});
        o = w.MakeObject(0);
        // A constructor cannot use the fatal assertions, so a failed load clears the object
        // instead. Each test therefore checks o for null before it goes on.
        if (!o || QFailed(o->LoadReleaseModel(0)))
            o.reset();
        for (uint32_t i = 0; o && i < count; i++) {
            // Nothing is drawn in these tests, so the state that drawing would leave is set by
            // hand. An element without its draw pass is skipped by picking.
            SElementInfo* e = o->GetElement(i);
            e->m_nDrawPass = DRAWPASS_VISIBLE;
            e->m_nFlags = ELEMENT_CLICKABLE;
            Place(i, 0.0f, 0.0f);
        }
    }
    SElementInfo* E(uint32_t i) { return o->GetElement(i); }
    // Starts from the identity, so an earlier placement is dropped and not added to. Entries 12
    // and 13 of the matrix hold the x and y translation.
    void Place(uint32_t i, float x, float y)
    {
        MatrixIdentity(&E(i)->m_mWorldView);
        E(i)->m_mWorldView.m[12] = x;
        E(i)->m_mWorldView.m[13] = y;
    }
    // The pointer moved from (x0, y0) to (x1, y1).
    void Move(float x0, float y0, float x1, float y1)
    {
        // A drag or turn works from the step between the previous and the current position, so
        // both must be in the context before the handler runs. The handler's result is dropped
        // here; a test that needs it sets these fields itself.
        w.ctx->m_fPrevMouseX = x0;
        w.ctx->m_fPrevMouseY = y0;
        w.ctx->m_fMouseX = x1;
        w.ctx->m_fMouseY = y1;
        o->OnMouseMove(x1, y1, 0);
    }
    // Only records where the button went down. The test calls OnMouseDown or OnClick afterwards,
    // and a click is judged against this press point.
    void Press(float x, float y)
    {
        w.ctx->m_fPressX = x;
        w.ctx->m_fPressY = y;
        w.ctx->m_fMouseX = x;
        w.ctx->m_fMouseY = y;
    }
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// Picking and hit tests

TEST(ObjectPick, TheItemDrawnLastFirstThenTheOneBelow)
{
    PointerScene s(3);
    ASSERT_NE(s.o, nullptr);
    s.Place(2, 100.0f, 100.0f);        // elsewhere
    // The record is input as well as output. PICK_NONE starts the search at the item drawn last,
    // and passing the filled record back continues below it: 1, then 0, then nothing.
    SPickRecord pick = PICK_NONE;
    ASSERT_EQ(s.o->PickElement(5.0f, -3.0f, &pick, 0.0f, -1, nullptr, nullptr), QS_OK);
    EXPECT_EQ(pick.nObject, 0);
    EXPECT_EQ(pick.nElement, 1);
    EXPECT_EQ(pick.nDrawPosition, 1);
    EXPECT_FLOAT_EQ(pick.x, 5.0f);
    EXPECT_FLOAT_EQ(pick.y, -3.0f);
    ASSERT_EQ(s.o->PickElement(5.0f, -3.0f, &pick, 0.0f, -1, nullptr, nullptr), QS_OK);
    EXPECT_EQ(pick.nElement, 0);
    EXPECT_EQ(s.o->PickElement(5.0f, -3.0f, &pick, 0.0f, -1, nullptr, nullptr), QS_FAIL);

    // Not transformed in this draw pass, or excluded: never picked.
    s.E(1)->m_nDrawPass = DRAWPASS_NONE;
    // Without this reset the search would go on below the previous pick instead of starting from
    // the top again.
    pick = PICK_NONE;
    ASSERT_EQ(s.o->PickElement(5.0f, -3.0f, &pick, 0.0f, -1, nullptr, nullptr), QS_OK);
    EXPECT_EQ(pick.nElement, 0);
    pick = PICK_NONE;
    // Element 0 is excluded by index and element 1 is not in the draw pass, so nothing is left
    // under the point.
    EXPECT_EQ(s.o->PickElement(5.0f, -3.0f, &pick, 0.0f, 0, nullptr, nullptr), QS_FAIL);
}

TEST(ObjectPick, HitTestCases)
{
    const struct {
        const char* what;
        uint32_t flags;
        uint8_t auxiliary, pickable;
        float x, y, radius, depth;
        QSTATUS expected;
    } cases[] = {
        {"inside the quad", ELEMENT_CLICKABLE, 0, 1, 9.0f, -9.0f, 0.0f, 0.0f, QS_OK},
        {"outside the quad", ELEMENT_CLICKABLE, 0, 1, 11.0f, 0.0f, 0.0f, 0.0f, QS_FAIL},
        {"draggable", ELEMENT_DRAGGABLE, 0, 1, 0.0f, 0.0f, 0.0f, 0.0f, QS_OK},
        {"rotable", ELEMENT_ROTABLE, 0, 1, 0.0f, 0.0f, 0.0f, 0.0f, QS_OK},
        {"no pointer flag", ELEMENT_DROP_TARGET, 0, 1, 0.0f, 0.0f, 0.0f, 0.0f, QS_FAIL},
        {"consumed", ELEMENT_CLICKABLE | ELEMENT_CONSUMED, 0, 1, 0.0f, 0.0f, 0.0f, 0.0f, QS_FAIL},
        {"auxiliary", ELEMENT_CLICKABLE, 1, 1, 0.0f, 0.0f, 0.0f, 0.0f, QS_FAIL},
        {"not pickable", ELEMENT_CLICKABLE, 0, 0, 0.0f, 0.0f, 0.0f, 0.0f, QS_FAIL},
        // Radius: (radius + depth) / 2 around the origin, beyond the quad.
        {"within the radius", ELEMENT_CLICKABLE, 0, 1, 15.0f, 0.0f, 30.0f, 4.0f, QS_OK},
        {"beyond the radius", ELEMENT_CLICKABLE, 0, 1, 18.0f, 0.0f, 30.0f, 4.0f, QS_FAIL},
    };
    // Each case gets a new scene, so flags and depth set for one case cannot reach the next.
    for (const auto& c : cases) {
        PointerScene s(1);
        ASSERT_NE(s.o, nullptr);
        SElementInfo* e = s.E(0);
        e->m_nFlags = c.flags;
        e->m_bAuxiliary = c.auxiliary;
        e->m_bPickable = c.pickable;
        e->m_fDepth = c.depth;
        // The item sits at y = 1 and the test adds 1 to y, so the cases are written relative to
        // its centre. For the radius cases the limit is (30 + 4) / 2 = 17: x = 15 gives a length
        // of about 15.03 and hits, x = 18 gives about 18.03 and misses.
        s.Place(0, 0.0f, 1.0f);
        // The local point is (x, y - 1, 1): its length counts z too.
        EXPECT_EQ(s.o->HitTestElement(c.x, c.y + 1.0f, 0, nullptr, c.radius, -1, nullptr, nullptr), c.expected)
            << c.what;
    }
}

TEST(ObjectPick, MeshHitGivesTextureCoordinatesAndAProxyStandsIn)
{
    PointerScene s(2);
    ASSERT_NE(s.o, nullptr);
    s.Place(0, 100.0f, 100.0f);
    float u = -1.0f, v = -1.0f;
    // The quad's corners (-10, -10) and (10, 10) have texture coordinates (0, 0) and (1, 1).
    ASSERT_EQ(s.o->HitTestElement(105.0f, 95.0f, 0, nullptr, 0.0f, -1, &u, &v), QS_OK);
    // The item's centre is at (100, 100), so the point is (5, -5) in its own space: u = (5 + 10) /
    // 20 = 0.75 and v = (-5 + 10) / 20 = 0.25.
    EXPECT_NEAR(u, 0.75f, 1e-5f);
    EXPECT_NEAR(v, 0.25f, 1e-5f);

    // Element 1 is hit where element 0 is.
    s.Place(1, -100.0f, -100.0f);
    // The proxy replaces the element's own shape and does not add to it: the point at element 1's
    // own place stops hitting.
    s.E(1)->m_nHitElement = 0;
    EXPECT_EQ(s.o->HitTestElement(100.0f, 100.0f, 1, nullptr, 0.0f, -1, nullptr, nullptr), QS_OK);
    EXPECT_EQ(s.o->HitTestElement(-100.0f, -100.0f, 1, nullptr, 0.0f, -1, nullptr, nullptr), QS_FAIL);
}

TEST(ObjectPick, ARectangleHitsOnlyStrictlyInside)
{
    EIZone zone;
    zone.x0 = 50.0f, zone.y0 = 60.0f, zone.x1 = 150.0f, zone.y1 = 160.0f;
    PointerScene s(1, {zone});
    ASSERT_NE(s.o, nullptr);
    // The rectangle takes the place of the mesh. (100, 100) hits although the quad lies at the
    // origin, and (0, 0) misses although it is inside the quad. Points exactly on an edge count as
    // outside.
    s.E(0)->m_nHitZone = 0;
    const struct {
        float x, y;
        QSTATUS expected;
    } points[] = {{100, 100, QS_OK}, {50, 100, QS_FAIL}, {150, 100, QS_FAIL}, {100, 60, QS_FAIL},
                  {100, 160, QS_FAIL}, {51, 159, QS_OK}, {0, 0, QS_FAIL}};
    for (const auto& p : points)
        EXPECT_EQ(s.o->HitTestElement(p.x, p.y, 0, nullptr, 0.0f, -1, nullptr, nullptr), p.expected)
            << p.x << "," << p.y;
    // Names object 0 and element 0 directly, as an earlier pick would have left them.
    SPickRecord pick = {0, 0, 0, 0.0f, 0.0f, 0.0f};
    EXPECT_EQ(s.o->HitTestPickedElement(100.0f, 100.0f, &pick), QS_OK);
    // The picked test skips the state tests, not the auxiliary one.
    s.E(0)->m_nFlags = ELEMENT_CONSUMED;
    EXPECT_EQ(s.o->HitTestPickedElement(100.0f, 100.0f, &pick), QS_OK);
    s.E(0)->m_bAuxiliary = 1;
    EXPECT_EQ(s.o->HitTestPickedElement(100.0f, 100.0f, &pick), QS_FAIL);
}

// ---------------------------------------------------------------------------------------------
// Commands

TEST(ObjectCommands, ListsAreMadeOnFirstUseAndRefuseDuplicates)
{
    PointerScene s(2);
    ASSERT_NE(s.o, nullptr);
    const CommandHandle h = {COMMAND_ACTION_SCRIPT_EVENT, 3, 77, 5, 0};
    // No list exists until a command is added, so code that reads these pointers must expect null.
    EXPECT_EQ(s.o->m_pClickedList, nullptr);
    ASSERT_EQ(s.o->AddClickedCommand(&h), QS_OK);
    ASSERT_NE(s.o->m_pClickedList, nullptr);
    // Adding the same handle again reports success but stores nothing, so the count stays at 1.
    ASSERT_EQ(s.o->AddClickedCommand(&h), QS_OK);
    EXPECT_EQ(s.o->m_pClickedList->GetCount(), 1u);
    ASSERT_EQ(s.o->AddElementClickedCommand(1, &h), QS_OK);
    EXPECT_EQ(s.o->m_ppElementClicked[0], nullptr);
    ASSERT_NE(s.o->m_ppElementClicked[1], nullptr);
    // With two elements the valid indexes are 0 and 1; 2 and -1 are refused.
    EXPECT_EQ(s.o->AddElementClickedCommand(2, &h), QS_FAIL);
    EXPECT_EQ(s.o->AddElementAnimationCommand(-1, &h), QS_FAIL);
    for (auto add : {&CObjectsBase::AddDraggedCommand, &CObjectsBase::AddTurnedCommand,
                     &CObjectsBase::AddLoadedCommand})
        EXPECT_EQ((s.o.get()->*add)(&h), QS_OK);
    EXPECT_NE(s.o->m_pLoadedList, nullptr);
}

TEST(ObjectCommands, AnItemFunctionStaysBoundOnlyWithoutAFade)
{
    PointerScene s(1);
    ASSERT_NE(s.o, nullptr);
    CKeepServices services;
    // These services replace the world's own for this test only and need the same context before
    // they are put in place.
    services.context = s.w.ctx.get();
    s.w.shared->m_pObjectServices = &services;
    const CommandHandle h = {COMMAND_ACTION_CALL_ITEM, 1, 1, 9, 0};
    // The result says whether the command is used up, and keep whether the function stays
    // registered. Without a fade the function stays and the command is not spent. With a fade keep
    // is false, and the command is spent only if the call succeeds and the item is neither a drop
    // target nor droppable.
    const struct {
        uint32_t mode, flags;
        bool failCall, spent, keep;
    } cases[] = {
        {0, ELEMENT_CLICKABLE, false, false, true},                         // no fade: stays
        {2, ELEMENT_CLICKABLE, false, true, false},                         // fade_hide: once
        {2, ELEMENT_CLICKABLE | ELEMENT_DROP_TARGET, false, false, false},  // a drop target keeps it
        {2, ELEMENT_CLICKABLE | ELEMENT_DROPPABLE, false, false, false},    // so does an unused droppable
        {2, ELEMENT_CLICKABLE, true, false, false},                         // a failed call keeps it
    };
    for (const auto& c : cases) {
        s.E(0)->m_nMode = c.mode;
        s.E(0)->m_nFlags = c.flags;
        services.failCall = c.failCall;
        services.keeps.clear();
        EXPECT_EQ(s.o->DispatchCommand(&h, COMMAND_EVENT_ITEM, 0, 0, -1), c.spent) << c.mode << " " << c.flags;
        // Exactly one call for each dispatch; the assertion also guards the access to the first
        // entry below.
        ASSERT_EQ(services.keeps.size(), 1u);
        EXPECT_EQ(services.keeps[0], c.keep);
    }
    // The 9 is the handle's fourth value, the function's index. The failed call is logged too,
    // which makes five.
    EXPECT_EQ(services.Count("CallIndex 9"), 5u);
    // The local services are destroyed before the scene, so the shared pointer must go back to the
    // world's own before the object is torn down.
    s.w.shared->m_pObjectServices = &s.w.services;
}

TEST(ObjectCommands, DispatchOfTheOtherTypes)
{
    PointerScene s(1);
    ASSERT_NE(s.o, nullptr);
    CommandHandle h = {COMMAND_ACTION_SHOW_OBJECT, 1, 1, 4, 0};
    EXPECT_FALSE(s.o->DispatchCommand(&h, COMMAND_EVENT_ITEM, 0, 0, -1));
    h.nAction = COMMAND_ACTION_SCRIPT_EVENT;
    EXPECT_TRUE(s.o->DispatchCommand(&h, COMMAND_EVENT_ITEM, 0, 0, -1));
    // An action that is not known counts as spent, so it is not kept for another try, and it calls
    // no service.
    h.nAction = 9;
    EXPECT_TRUE(s.o->DispatchCommand(&h, COMMAND_EVENT_ITEM, 0, 0, -1));
    EXPECT_EQ(s.pointer.calls, (std::vector<std::string>{"Change 0", "Queue 4"}));
}

TEST(ObjectCommands, FinishFiresOnceUntilReset)
{
    PointerScene s(1);
    ASSERT_NE(s.o, nullptr);
    s.pointer.burnResult = false;
    // The first call passes its argument on to the burn service. A second one returns true without
    // burning again, until Reset arms the object once more.
    EXPECT_FALSE(s.o->Finish(1));
    EXPECT_TRUE(s.o->Finish(1));
    EXPECT_EQ(s.pointer.Count("Burn"), 1u);
    s.o->Reset();
    EXPECT_FALSE(s.o->Finish(0));
    EXPECT_EQ(s.pointer.calls, (std::vector<std::string>{"Burn 1", "Burn 0"}));
}

TEST(ObjectCommands, ClickSoundsOfPlainItemsArePrepared)
{
    PointerScene s(3);
    ASSERT_NE(s.o, nullptr);
    // Only element 0 is prepared: element 1 has a sound but is auxiliary, and element 2 is given
    // none.
    s.E(0)->m_nClickSound = 2;
    s.E(1)->m_nClickSound = 1;
    s.E(1)->m_bAuxiliary = 1;
    EXPECT_EQ(s.o->PrepareElementSounds(), QS_OK);
    EXPECT_EQ(s.pointer.calls, (std::vector<std::string>{"Prepare 2"}));
}

// ---------------------------------------------------------------------------------------------
// Pointer

TEST(ObjectMouse, ADragFollowsThePointerScaledByZoomAndScales)
{
    // The pointer moves 40 pixels, which are divided by the scales in force. A scene item uses
    // zoom, screen scale and base scale: 40 / (2 * 2) = 10. An interface item uses its interface
    // scale and ignores zoom and screen scale: 40 / 0.5 = 80.
    const struct {
        const char* what;
        int32_t kind;
        float zoom, screenScale, interfaceScale, baseScale, dx;
    } cases[] = {
        {"plain", 513, 1.0f, 1.0f, 1.0f, 1.0f, 40.0f},
        {"zoomed twice", 513, 2.0f, 1.0f, 1.0f, 1.0f, 20.0f},
        {"zoomed, scene scale 2", 513, 2.0f, 2.0f, 1.0f, 1.0f, 10.0f},
        {"base scale 4", 513, 1.0f, 1.0f, 1.0f, 4.0f, 10.0f},
        {"interface: no zoom", OBJECT_KIND_HINT, 2.0f, 2.0f, 0.5f, 1.0f, 80.0f},
    };
    for (const auto& c : cases) {
        PointerScene s(1);
        ASSERT_NE(s.o, nullptr);
        // Changing the kind after creation is enough, since the kind selects which scales a drag
        // uses.
        s.o->m_nKind = c.kind;
        s.w.shared->m_fZoom = c.zoom;
        s.w.shared->m_fScreenScaleX = s.w.shared->m_fScreenScaleY = c.screenScale;
        s.w.shared->m_fInterfaceScaleX = s.w.shared->m_fInterfaceScaleY = c.interfaceScale;
        SElementInfo* e = s.E(0);
        e->m_nFlags = ELEMENT_DRAGGABLE;
        if (c.baseScale != 1.0f) {
            ASSERT_GE(e->m_nScaleCount, 1u);
            e->m_pScales[0].fValue = c.baseScale;
        }
        s.Press(0.0f, 0.0f);
        ASSERT_EQ(s.o->OnMouseDown(0.0f, 0.0f, 0), QS_OK) << c.what;
        EXPECT_EQ(s.o->m_nDraggedElement, 0);
        // The y movement is the negative of the x one, so an axis mixed up or a sign turned round
        // shows in the two offsets.
        s.Move(0.0f, 0.0f, 40.0f, -40.0f);
        EXPECT_FLOAT_EQ(e->m_vDragOffset.x, c.dx) << c.what;
        EXPECT_FLOAT_EQ(e->m_vDragOffset.y, -c.dx) << c.what;
        EXPECT_EQ(s.pointer.Count("EndDrag"), 1u);
    }
}

TEST(ObjectMouse, OutsideTheClipZoneTheDragWaitsAndThenLags)
{
    EIZone zone;
    zone.x0 = -50.0f, zone.y0 = -50.0f, zone.x1 = 50.0f, zone.y1 = 50.0f;
    PointerScene s(1, {zone});
    ASSERT_NE(s.o, nullptr);
    SElementInfo* e = s.E(0);
    e->m_nFlags = ELEMENT_DRAGGABLE;
    // This is the zone that limits the drag, a different field from the hit zone that replaces the
    // mesh.
    e->m_nZone = 0;
    s.Press(0.0f, 0.0f);
    ASSERT_EQ(s.o->OnMouseDown(0.0f, 0.0f, 0), QS_OK);
    s.Move(0.0f, 0.0f, 30.0f, 0.0f);
    EXPECT_FLOAT_EQ(e->m_vDragOffset.x, 30.0f);
    // Out of the zone: held back.
    s.w.ctx->m_fMouseX = 70.0f;
    // The context is set by hand because Move drops the handler's result, and here that result is
    // the point.
    s.w.ctx->m_fPrevMouseX = 30.0f;
    EXPECT_EQ(s.o->OnMouseMove(70.0f, 0.0f, 0), QS_FAIL);
    EXPECT_FLOAT_EQ(e->m_vDragOffset.x, 30.0f);
    // Back inside: only the later movement counts.
    s.Move(70.0f, 0.0f, 40.0f, 0.0f);
    // The move from 70 back to 40 adds -30 to the held offset of 30, which gives 0. The stretch
    // from 30 to 70 was never applied, so the item now trails the pointer.
    EXPECT_FLOAT_EQ(e->m_vDragOffset.x, 0.0f);
    // A looped strip ignores the zone and wraps its offset within the item's width.
    e->m_nMode = ELEMENT_MODE_LOOPED | ELEMENT_MODE_STRIP_X;
    // The wrap needs a width. The step of 35 is longer than the 20 of the item, so the offset has
    // to be brought back into range.
    e->m_fWidth = 20.0f;
    e->m_vDragOffset.x = 0.0f;
    s.w.ctx->m_fPrevMouseX = 40.0f;
    s.w.ctx->m_fMouseX = 75.0f;
    s.w.ctx->m_fPrevMouseY = 0.0f;
    s.w.ctx->m_fMouseY = 30.0f;
    EXPECT_EQ(s.o->OnMouseMove(75.0f, 30.0f, 0), QS_OK);
    EXPECT_LT(std::fabs(e->m_vDragOffset.x), 20.0f);
    // The pointer also moved 30 in y, but a strip along x does not follow it.
    EXPECT_FLOAT_EQ(e->m_vDragOffset.y, 0.0f);
}

TEST(ObjectMouse, TurningIsContinuousAndNeverNaN)
{
    PointerScene s(1);
    ASSERT_NE(s.o, nullptr);
    SElementInfo* e = s.E(0);
    e->m_nFlags = ELEMENT_ROTABLE;
    s.Place(0, 100.0f, 100.0f);
    s.Press(100.0f, 100.0f);
    ASSERT_EQ(s.o->OnMouseDown(100.0f, 100.0f, 0), QS_OK);
    ASSERT_EQ(s.o->m_nTurnElement, 0);
    // Exactly at the centre, from it and back to it.
    s.Move(100.0f, 100.0f, 110.0f, 100.0f);
    s.Move(110.0f, 100.0f, 100.0f, 100.0f);
    // At the centre the pointer has no direction to measure an angle from, so a step that starts
    // or ends there turns by nothing.
    EXPECT_FLOAT_EQ(e->m_fTurnAngle, 0.0f);
    // Across the vertical line below the centre: a small turn, not pi.
    s.Move(99.0f, 110.0f, 101.0f, 110.0f);
    // Relative to the centre the pointer goes from (-1, 10) to (1, 10), atan(0.1) on either side
    // of the vertical, about 0.199 in all. The stored angle has the opposite sign of a turn from x
    // towards y...
    EXPECT_NEAR(e->m_fTurnAngle, -2.0f * std::atan(0.1f), 1e-5f);
    // Across the line above it, where atan2 jumps from pi to -pi.
    e->m_fTurnAngle = 0.0f;
    s.Move(90.0f, 99.0f, 90.0f, 101.0f);
    EXPECT_NEAR(e->m_fTurnAngle, -2.0f * std::atan(0.1f), 1e-5f);
    // Opposite directions give pi, and a vector of zero or nearly zero length gives 0. The last
    // pair crosses the line where atan2 jumps and must still give the short way round, 0.002.
    const struct {
        float ax, ay, bx, by, turn;
    } turns[] = {{1, 0, 0, 1, 1.5707964f}, {1, 0, -1, 0, 3.1415927f}, {0, 0, 1, 1, 0.0f}, {1e-6f, 0, 0, 1, 0.0f},
                 {-1, 0.001f, -1, -0.001f, 0.002f}};
    for (const auto& t : turns)
        EXPECT_NEAR(TurnBetween(t.ax, t.ay, t.bx, t.by), t.turn, 1e-5f) << t.ax << "," << t.ay;

    // The release passes the captured turned item on.
    s.o->m_pTurnedList = nullptr;
    // With a rotation step set, the release asks the pointer's services for a rotation and keeps
    // the handle they return in the item. The turned element is then forgotten.
    e->m_nRotationStep = 90;
    EXPECT_EQ(s.o->OnMouseUp(100.0f, 100.0f, 0), QS_OK);
    EXPECT_EQ(s.pointer.Count("Rotate 90 0"), 1u);
    EXPECT_EQ(e->m_hRotation, 7u);
    EXPECT_EQ(s.o->m_nTurnElement, -1);
}

TEST(ObjectMouse, APressThatBeganOnAnotherItemIsNoClick)
{
    PointerScene s(2);
    ASSERT_NE(s.o, nullptr);
    s.Place(1, 100.0f, 0.0f);
    // Gives item 0 a fade, so that an accepted click leaves a visible mark in its flags.
    s.E(0)->m_nMode = 2;
    s.Press(0.0f, 0.0f);
    // The release point lies on item 1 but the press point on item 0, so the click is refused
    // before it reaches a sound or a list.
    EXPECT_EQ(s.o->OnClick(100.0f, 0.0f, 0), QS_FAIL);
    EXPECT_EQ(s.w.services.Count("Burn"), 0u);
    EXPECT_EQ(s.pointer.calls.size(), 0u);
    // Pressed and released on the same item: its fade starts, its sound plays and its lists fire.
    s.o->m_ppElementClicked[0] = new CCommandList(s.w.ctx.get());
    s.E(0)->m_nClickSound = 3;
    // Press and release points need not be equal, only on the same item: (0, 0) and (1, 1) are
    // both inside the quad.
    EXPECT_EQ(s.o->OnClick(1.0f, 1.0f, 0), QS_OK);
    EXPECT_TRUE(s.E(0)->m_nFlags & ELEMENT_CONSUMED);
    EXPECT_EQ(s.pointer.calls, (std::vector<std::string>{"Sound 3"}));
    // Lists burn through the object services, not through the fake pointer, which is why this is
    // counted in another log than the sound.
    EXPECT_EQ(s.w.services.Count("Burn 0"), 1u);
}

TEST(ObjectMouse, AClickableDropTargetOnlyFiresItsList)
{
    PointerScene s(1);
    ASSERT_NE(s.o, nullptr);
    s.E(0)->m_nFlags = ELEMENT_CLICKABLE | ELEMENT_DROP_TARGET;
    // A mode that would start a fade on a plain clickable item. On a drop target neither the fade
    // nor a sound follows; only its own list is burned.
    s.E(0)->m_nMode = 2;
    s.o->m_ppElementClicked[0] = new CCommandList(s.w.ctx.get());
    s.Press(50.0f, 50.0f);   // even a press elsewhere
    EXPECT_EQ(s.o->OnClick(0.0f, 0.0f, 0), QS_OK);
    EXPECT_EQ(s.E(0)->m_hFade, 0u);
    EXPECT_EQ(s.pointer.calls.size(), 0u);
    EXPECT_EQ(s.w.services.Count("Burn 0"), 1u);
}

TEST(ObjectMouse, AnEmptyClickIsTakenOnlyWithItemEffects)
{
    PointerScene s(1);
    ASSERT_NE(s.o, nullptr);
    s.o->m_bLevel = 1;
    // With no item under the pointer and no item effects, the click is refused and no sound or
    // abuse count is made.
    EXPECT_EQ(s.o->OnClick(500.0f, 500.0f, 0), QS_FAIL);
    EXPECT_TRUE(s.pointer.calls.empty());
}

TEST(ObjectMouse, TutorialRestrictions)
{
    PointerScene s(2);
    ASSERT_NE(s.o, nullptr);
    s.Place(1, 100.0f, 0.0f);
    s.E(1)->m_nFlags = ELEMENT_DRAGGABLE;
    s.o->m_bLevel = 1;
    // The step names element 0 of object 0 and allows only a click on it.
    s.pointer.restriction = {1, 0, 0, TUTO_RESTRICT | TUTO_ALLOW_CLICK};

    // A click on another item than the step's: the null click, nothing else.
    s.E(1)->m_nFlags = ELEMENT_CLICKABLE;
    // The fade mode makes a wrongly accepted click visible through the fade handle checked below.
    s.E(1)->m_nMode = 2;
    s.Press(100.0f, 0.0f);
    // The result is QS_OK although nothing was clicked: the object swallows the click, plays the
    // null sound and counts it as abuse.
    EXPECT_EQ(s.o->OnClick(100.0f, 0.0f, 0), QS_OK);
    EXPECT_EQ(s.pointer.calls, (std::vector<std::string>{"NullClick", "Abuse"}));
    EXPECT_EQ(s.E(1)->m_hFade, 0u);

    // The step's item: clicked, and the step is done.
    s.pointer.calls.clear();
    s.Press(0.0f, 0.0f);
    EXPECT_EQ(s.o->OnClick(0.0f, 0.0f, 0), QS_OK);
    // Item 0 has no sound of its own, so the default click is played, and only after it is the
    // step reported as done.
    EXPECT_EQ(s.pointer.calls, (std::vector<std::string>{"DefaultClick", "StepDone"}));

    // A draggable item the step does not allow: the press is swallowed without a drag.
    s.E(1)->m_nFlags = ELEMENT_DRAGGABLE;
    s.pointer.calls.clear();
    EXPECT_EQ(s.o->OnMouseDown(100.0f, 0.0f, 0), QS_OK);
    EXPECT_EQ(s.o->m_nDraggedElement, -1);
    // Drag allowed for it by name, or drops allowed for any.
    for (const STutoRestriction& r : {STutoRestriction{1, 0, 1, TUTO_RESTRICT | TUTO_ALLOW_DRAG},
                                      STutoRestriction{1, 5, 0, TUTO_RESTRICT | TUTO_ALLOW_DROP}}) {
        s.pointer.restriction = r;
        EXPECT_EQ(s.o->OnMouseDown(100.0f, 0.0f, 0), QS_OK);
        // The first restriction names element 1 and allows its drag. The second names another
        // object but allows drops, which is enough for this item to be picked up.
        EXPECT_EQ(s.o->m_nDraggedElement, 1);
    }
    // The hover cursor follows the same rule.
    s.pointer.restriction = {1, 0, 0, TUTO_RESTRICT};
    s.w.services.calls.clear();
    // The restricted item is still found, so the result is QS_OK, but the cursor is not changed.
    EXPECT_EQ(s.o->UpdateCursor(100.0f, 0.0f, nullptr), QS_OK);
    EXPECT_EQ(s.w.services.Count("Cursor"), 0u);
    s.pointer.restriction = {0, -1, -1, 0};
    SPickRecord pick = PICK_NONE;
    EXPECT_EQ(s.o->UpdateCursor(100.0f, 0.0f, &pick), QS_OK);
    EXPECT_EQ(pick.nElement, 1);
    EXPECT_EQ(s.w.services.calls, (std::vector<std::string>{"Cursor draggable"}));
    // No item lies at this point, so the call fails.
    EXPECT_EQ(s.o->UpdateCursor(300.0f, 0.0f, nullptr), QS_FAIL);
}

TEST(ObjectMouse, AReleaseDropsOrGivesDragFeedback)
{
    PointerScene s(1);
    ASSERT_NE(s.o, nullptr);
    SElementInfo* e = s.E(0);
    e->m_nFlags = ELEMENT_DRAGGABLE | ELEMENT_DROPPABLE;
    // This value reaches DropItem as the row and appears as the 2 in "Drop 2 0"; the 0 is the
    // element.
    e->m_hDropTarget = 2;
    s.pointer.dropSucceeds = true;
    s.pointer.dropObject = 4;
    s.pointer.dropElement = 6;
    // The step names the target that the fake reports, object 4 and element 6, so a successful
    // drop there also completes the step.
    s.pointer.restriction = {1, 4, 6, TUTO_RESTRICT | TUTO_ALLOW_DROP};
    s.Press(3.0f, 4.0f);
    ASSERT_EQ(s.o->OnMouseDown(3.0f, 4.0f, 0), QS_OK);
    // The item's origin jumps under the pointer.
    EXPECT_FLOAT_EQ(e->m_vDragOffset.x, 3.0f);
    EXPECT_FLOAT_EQ(e->m_vDragOffset.y, 4.0f);
    EXPECT_EQ(s.o->OnMouseUp(3.0f, 4.0f, 0), QS_OK);
    EXPECT_EQ(s.pointer.calls, (std::vector<std::string>{"EndDrag", "Drop 2 0", "StepDone"}));
    // The drag state is cleared by the release, which lets the next press start a new drag.
    EXPECT_EQ(s.o->m_nDraggedElement, -1);

    // Not droppable: the drag feedback, and the offset returns to zero.
    e->m_nFlags = ELEMENT_DRAGGABLE;
    s.pointer.calls.clear();
    // Lifts the tutorial step, so that the next press and release are judged by the item's own
    // flags alone.
    s.pointer.restriction = {0, -1, -1, 0};
    ASSERT_EQ(s.o->OnMouseDown(0.0f, 0.0f, 0), QS_OK);
    s.Move(0.0f, 0.0f, 5.0f, 5.0f);
    EXPECT_EQ(s.o->OnMouseUp(5.0f, 5.0f, 0), QS_OK);
    EXPECT_FLOAT_EQ(e->m_vDragOffset.x, 0.0f);
    // Without the droppable flag no drop is even tried.
    EXPECT_EQ(s.pointer.Count("Drop"), 0u);
    // The default click is the feedback for a drag that ends without a drop.
    EXPECT_EQ(s.pointer.Count("DefaultClick"), 1u);
}
