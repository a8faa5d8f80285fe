// Object messages, named positions, the clip-zone test and the drag-offset rules.
#include <gtest/gtest.h>

#include <cmath>

#include "HiddenObjects/src.v3/core/SharedInfos.h"
#include "HiddenObjects/src.v3/objects/CommandList.h"
#include "HiddenObjects/src.v3/objects/ObjectsBase.h"
#include "HiddenObjects/src.v3/objects/ScriptCall.h"
#include "Qualtro3D/3DWorld.h"
#include "QualtroUtils/UtilsString.h"
#include "tests/game/objects/ObjectFixtures.h"

namespace {

// An object of one element of the given size.
std::unique_ptr<CTestObject> OneElement(ObjectWorld& w, float width, float height)
{
    EIFile f = MakeElementInfo(1);
    f.elements[0].size = {{width, height, 0.0f}};
    w.Put(0, u".raw", WriteElementInfo(f));
    return w.MakeObject(0);
}

}  // namespace

TEST(ObjectMessages, DeliveredInOrderAtTheNextUpdate)
{
    ObjectWorld w;
    w.Put(0, u".raw", WriteElementInfo(MakeElementInfo(1)));
    // A hint is used because a level would hold its messages until it is the current object.
    auto o = w.MakeObject(0, OBJECT_KIND_HINT);
    ASSERT_NE(o, nullptr);
    ASSERT_EQ(o->LoadScript(0, false), QS_OK);
    // Each post passes its own copy of the text, which the test does not free. Two equal messages
    // are both kept; duplicates are not merged.
    o->PostObjectMessage(StrDuplicateA("first"), 1, 2);
    o->PostObjectMessage(StrDuplicateA("first"), 1, 2);
    o->PostObjectMessage(StrDuplicateA("second"), 3, 4);
    EXPECT_TRUE(w.services.messages.empty());
    o->Update();
    EXPECT_EQ(w.services.messages, (std::vector<std::string>{"first", "first", "second"}));
    EXPECT_EQ(o->m_listMessages.GetCount(), 0);
}

TEST(ObjectMessages, AMessagePostedWhileDeliveringWaitsForTheNextUpdate)
{
    ObjectWorld w;
    w.Put(0, u".raw", WriteElementInfo(MakeElementInfo(1)));
    auto o = w.MakeObject(0, OBJECT_KIND_HINT);
    ASSERT_NE(o, nullptr);
    ASSERT_EQ(o->LoadScript(0, false), QS_OK);
    // The fake services post "again" to this object while they deliver "ping". It stays queued,
    // which leaves a count of 1, so a handler that answers with a new message cannot keep a single
    // Update running forever.
    w.services.postOnDelivery = o.get();
    o->PostObjectMessage(StrDuplicateA("ping"), 0, 0);
    o->Update();
    EXPECT_EQ(w.services.messages, (std::vector<std::string>{"ping"}));
    EXPECT_EQ(o->m_listMessages.GetCount(), 1);
    o->Update();
    EXPECT_EQ(w.services.messages, (std::vector<std::string>{"ping", "again"}));
}

TEST(ObjectMessages, ALevelHearsOnlyWhileCurrentAndFailuresAreReported)
{
    // The hook is a plain function pointer, so its lambda cannot capture a local; the counter has
    // to be static to be reachable.
    static int s_reports = 0;
    ObjectWorld w;
    w.Put(0, u".raw", WriteElementInfo(MakeElementInfo(1)));
    auto o = w.MakeObject(0, 513);
    ASSERT_NE(o, nullptr);
    ASSERT_EQ(o->LoadScript(0, false), QS_OK);
    o->PostObjectMessage(StrDuplicateA("hello"), 0, 0);
    // The level is not current yet, so the message stays queued and is not lost; the second Update
    // below delivers it.
    o->Update();
    EXPECT_TRUE(w.services.messages.empty());
    w.services.current = o.get();
    w.services.failCall = true;
    g_pfnScriptErrorHook = [](const char16_t*, const char16_t*, const char*) { s_reports++; };
    o->Update();
    // The hook is global: left set, it would go on counting the errors of later tests.
    g_pfnScriptErrorHook = nullptr;
    EXPECT_EQ(w.services.messages.size(), 1u);
    EXPECT_EQ(s_reports, 1);
    // A failed call still takes its message off the queue, so it is not tried again at the next
    // update.
    EXPECT_EQ(o->m_listMessages.GetCount(), 0);
    o->PostObjectMessage(StrDuplicateA("dropped"), 0, 0);
    o->FlushMessages();
    EXPECT_EQ(o->m_listMessages.GetCount(), 0);
}

TEST(ObjectPositions, DefaultIsFoundOrAppendedAndNamesUseUnderscores)
{
    ObjectWorld w;
    EIFile f = MakeElementInfo(1);
    f.positions = {{1.0f, 2.0f, 3.0f, "start"}};
    f.elements[0].positions = {{0.0f, 0.0f, 0.0f, "up"}, {1.0f, 1.0f, 0.0f, ""}};
    w.Put(0, u".raw", WriteElementInfo(f));
    auto o = w.MakeObject(0);
    ASSERT_NE(o, nullptr);
    // The file had no "default": one is appended at (0, 0, 0).
    EXPECT_EQ(o->FindOrAddObjectPosition(nullptr), 1);
    EXPECT_EQ(o->m_nPositionCount, 2u);
    EXPECT_EQ(o->FindOrAddObjectPosition("default"), 1);
    EXPECT_EQ(o->FindOrAddObjectPosition("start"), 0);
    EXPECT_EQ(o->FindOrAddObjectPosition("far away"), 2);
    EXPECT_STREQ(o->m_pPositions[2].pszName, "far_away");
    EXPECT_FLOAT_EQ(o->m_pPositions[2].x, 0.0f);
    EXPECT_EQ(o->FindElementPosition(0, "default"), 1);
    EXPECT_EQ(o->FindElementPosition(0, nullptr), 1);
    EXPECT_EQ(o->FindElementPosition(0, "up"), 0);
    // Unlike the object's lookup, the element's does not add: an unknown name gives -1, and so
    // does element 5 of a file that has only one.
    EXPECT_EQ(o->FindElementPosition(0, "down"), -1);
    EXPECT_EQ(o->FindElementPosition(5, "up"), -1);
}

TEST(ObjectZones, OutsideTheClipZoneBordersIncluded)
{
    ObjectWorld w;
    w.shared->m_matScene.m[0] = w.shared->m_matScene.m[5] = 2.0f;
    EIFile f = MakeElementInfo(2);
    // The scene matrix scales x and y by 2, so the zone from (10, 20) to (30, 40) covers 20 to 60
    // across and 40 to 80 down in the tested points. The corners (20, 40) and (60, 80) still count
    // as inside; an x of 19 or 61 or a y of 81 is out.
    f.zones = {{"clip", 0, 0, 10.0f, 20.0f, 30.0f, 40.0f}};
    f.elements[0].zone = 0;
    w.Put(0, u".raw", WriteElementInfo(f));
    auto o = w.MakeObject(0);
    ASSERT_NE(o, nullptr);
    const struct {
        float x, y;
        bool outside;
    } cases[] = {{40, 60, false}, {20, 40, false}, {60, 80, false}, {19, 50, true}, {61, 50, true}, {40, 81, true}};
    for (const auto& c : cases)
        EXPECT_EQ(o->IsOutsideElementZone(0, c.x, c.y), c.outside) << c.x << "," << c.y;
    EXPECT_FALSE(o->IsOutsideElementZone(1, 1000.0f, 1000.0f));  // no zone
}

TEST(DragOffsets, SnapTable)
{
    ObjectWorld w;
    auto o = OneElement(w, 100.0f, 40.0f);
    ASSERT_NE(o, nullptr);
    SElementInfo* e = o->GetElement(0);
    const struct {
        float snap, x, y, expectedX, expectedY;
    } cases[] = {
        {0.25f, 37.5f, 0.0f, 50.0f, 0.0f}, {0.25f, -37.5f, 0.0f, -25.0f, 0.0f}, {0.25f, 30.0f, 0.0f, 25.0f, 0.0f},
        {0.25f, 0.0f, 15.0f, 0.0f, 20.0f}, {0.25f, -12.0f, -14.0f, 0.0f, -10.0f},
        {0.0f, 33.0f, 7.0f, 33.0f, 7.0f},  // no snap
    };
    // The grid step is the snap times the size: 25 across and 10 down. Halves round towards plus:
    // 37.5 is 1.5 steps and goes to 50, while -37.5 goes to -25, not -50. A y of -14 is -1.4 steps
    // and goes to -10.
    for (const auto& c : cases) {
        e->m_fSnap = c.snap;
        e->m_vDragOffset = {c.x, c.y, 0.0f};
        o->SnapElementDragOffset(0);
        EXPECT_FLOAT_EQ(e->m_vDragOffset.x, c.expectedX) << c.snap << " " << c.x;
        EXPECT_FLOAT_EQ(e->m_vDragOffset.y, c.expectedY) << c.snap << " " << c.y;
    }
    // An element without size has no grid.
    e->m_fWidth = 0.0f;
    e->m_fSnap = 0.5f;
    // With a width of 0 the step would be 0 * 0.5 = 0, which the offset cannot be divided by, so
    // 12 stays.
    e->m_vDragOffset = {12.0f, 0.0f, 0.0f};
    o->SnapElementDragOffset(0);
    EXPECT_FLOAT_EQ(e->m_vDragOffset.x, 12.0f);
}

TEST(DragOffsets, WrapTable)
{
    ObjectWorld w;
    auto o = OneElement(w, 300.0f, 90.0f);
    ASSERT_NE(o, nullptr);
    SElementInfo* e = o->GetElement(0);
    const struct {
        uint32_t mode;
        float x, y, expectedX, expectedY;
    } cases[] = {
        {ELEMENT_MODE_STRIP_X, 160.0f, 160.0f, -40.0f, 160.0f},
        {ELEMENT_MODE_STRIP_X, -160.0f, 0.0f, 40.0f, 0.0f},
        {ELEMENT_MODE_STRIP_X, 50.0f, 0.0f, 50.0f, 0.0f},
        {ELEMENT_MODE_STRIP_X, 12345678.0f, 0.0f, -22.0f, 0.0f},  // one step, not a hundred thousand
        {ELEMENT_MODE_STRIP_Y, 160.0f, 20.0f, 160.0f, -10.0f},
        {0, 160.0f, 20.0f, 160.0f, 20.0f},
    };
    // A strip repeats after a third of its size: 100 along x and 30 along y. Whole periods are
    // taken off until the offset is at most half a period from zero: 160 - 200 = -40 and 20 - 30 =
    // -10, while 50 is exactly half and stays. The axis the mode does not name is left alone.
    for (const auto& c : cases) {
        e->m_nMode = c.mode;
        e->m_vDragOffset = {c.x, c.y, 0.0f};
        o->WrapElementDragOffset(0);
        EXPECT_FLOAT_EQ(e->m_vDragOffset.x, c.expectedX) << c.mode << " " << c.x;
        EXPECT_FLOAT_EQ(e->m_vDragOffset.y, c.expectedY) << c.mode << " " << c.y;
    }
    // A strip without size keeps its offset.
    e->m_fWidth = -3.0f;
    e->m_nMode = ELEMENT_MODE_STRIP_X;
    e->m_vDragOffset = {160.0f, 0.0f, 0.0f};
    o->WrapElementDragOffset(0);
    EXPECT_FLOAT_EQ(e->m_vDragOffset.x, 160.0f);
}

TEST(DragOffsets, StripPositionInSnapSteps)
{
    ObjectWorld w;
    auto o = OneElement(w, 100.0f, 40.0f);
    ASSERT_NE(o, nullptr);
    SElementInfo* e = o->GetElement(0);
    e->m_fSnap = 0.25f;
    const struct {
        float x, y;
        bool vertical;
        int32_t base;
        QSTATUS status;
        int32_t steps;
    } cases[] = {
        {-75.0f, 0.0f, false, 4, QS_OK, 3},    // three steps to the left
        {75.0f, 0.0f, false, 4, QS_OK, 1},     // three to the right
        {-500.0f, 0.0f, false, 4, QS_OK, 0},
        {0.0f, 30.0f, true, 5, QS_OK, 2},
        {-75.0f, 0.0f, false, 0, QS_FAIL, 0},  // a base below 1
        {-75.0f, 0.0f, false, -3, QS_FAIL, 0},
    };
    // A step is 25 across or 10 down, counted against the offset and wrapped into 0 to base - 1.
    // So -75 gives 3; 75 gives -3, which is 1 with base 4; -500 gives 20, a multiple of 4, so 0;
    // and 30 down gives -3, which is 2 with base 5.
    for (const auto& c : cases) {
        e->m_vDragOffset = {c.x, c.y, 0.0f};
        int32_t steps = -1;
        EXPECT_EQ(o->GetElementDragSteps(0, c.vertical, c.base, &steps), c.status) << c.x << " " << c.base;
        if (c.status == QS_OK) {
            EXPECT_EQ(steps, c.steps) << c.x << " " << c.base;
        }
    }
    // Without a snap there is no step length to count in, so the call fails even with a valid
    // base.
    e->m_fSnap = 0.0f;
    int32_t steps = 0;
    EXPECT_EQ(o->GetElementDragSteps(0, false, 4, &steps), QS_FAIL);
    // A scale of 0 where it divides counts as 1.
    e->m_pScales[0].fValue = 0.0f;
    EXPECT_FLOAT_EQ(o->GetElementBaseScale(0), 1.0f);
    e->m_pScales[0].fValue = 2.0f;
    EXPECT_FLOAT_EQ(o->GetElementBaseScale(0), 2.0f);
}

TEST(DragOffsets, RandomPlacementStaysWithinTheMargin)
{
    ObjectWorld w;
    auto o = OneElement(w, 100.0f, 50.0f);
    ASSERT_NE(o, nullptr);
    SElementInfo* e = o->GetElement(0);
    for (int i = 0; i < 200; i++) {
        // -1 lies outside both ranges, so an axis that was not placed shows. The margin of 0.1
        // leaves 10 to 90 of the width 100 and 5 to 45 of the height 50. The two flags choose the
        // axes, so odd rounds leave y as it was.
        e->m_vDragOffset = {-1.0f, -1.0f, 0.0f};
        o->RandomizeElementDragOffset(0, true, i % 2 == 0, 0.1f);
        EXPECT_GE(e->m_vDragOffset.x, 10.0f);
        EXPECT_LE(e->m_vDragOffset.x, 90.0f);
        if (i % 2 == 0) {
            EXPECT_GE(e->m_vDragOffset.y, 5.0f);
            EXPECT_LE(e->m_vDragOffset.y, 45.0f);
        } else {
            EXPECT_FLOAT_EQ(e->m_vDragOffset.y, -1.0f);
        }
    }
}

TEST(ObjectCheat, FiresThePendingClickableElements)
{
    ObjectWorld w;
    EIFile f = MakeElementInfo(4);
    w.Put(0, u".raw", WriteElementInfo(f));
    auto o = w.MakeObject(0);
    ASSERT_NE(o, nullptr);
    ASSERT_EQ(o->LoadScript(0, false), QS_OK);
    // Every element has a clicked list; element 3 is consumed and element 2 not interactive.
    for (uint32_t i = 0; i < 4; i++)
        o->m_ppElementClicked[i] = new CCommandList(w.ctx.get());
    o->GetElement(0)->m_nFlags = ELEMENT_CLICKABLE;
    o->GetElement(1)->m_nFlags = ELEMENT_DRAGGABLE;
    o->GetElement(1)->m_nMode = 2;          // fades out when found
    o->GetElement(3)->m_nFlags = ELEMENT_CLICKABLE | ELEMENT_CONSUMED;
    // Clearing drops whatever loading recorded, so the counts below belong to the cheat alone.
    w.services.calls.clear();
    EXPECT_EQ(o->CheatStep(true), QS_OK);
    EXPECT_EQ(w.services.Count("Call OnCheatCodes"), 1u);
    EXPECT_EQ(w.services.Count("Burn 0"), 1u);
    EXPECT_EQ(w.services.Count("Burn 1"), 1u);
    EXPECT_EQ(w.services.Count("Burn 2") + w.services.Count("Burn 3"), 0u);
    // Element 1 is only draggable, yet the cheat fires it like a clickable one and marks it as
    // used up.
    EXPECT_TRUE(o->GetElement(1)->m_nFlags & ELEMENT_CONSUMED);
    // A list holding a command other than a plain one is left to its script.
    const CommandHandle call = {COMMAND_ACTION_CALL_ITEM, 1, 1, 0, 0};
    o->m_ppElementClicked[0]->AddCommand(&call);
    // Assigning the flags anew removes the ELEMENT_CONSUMED left by the first cheat. Element 1 is
    // pending again and shows that the pass goes on after leaving out element 0.
    o->GetElement(1)->m_nFlags = ELEMENT_CLICKABLE;
    w.services.calls.clear();
    o->CheatStep(false);
    EXPECT_EQ(w.services.Count("Burn 0"), 0u);
    EXPECT_EQ(w.services.Count("Burn 1"), 1u);
}

TEST(ObjectScript, ReloadKeepsTheSynchronizedValuesThroughAMemoryChunk)
{
    ObjectWorld w;
    w.PutObject(0, MakeElementInfo(1), ModelRecipe{1});
    auto o = w.MakeObject(0);
    ASSERT_NE(o, nullptr);
    ASSERT_EQ(o->LoadScript(0, false), QS_OK);
    // The pointer is taken before the reload and read after it, which holds only while
    // ReloadScript resets the script object in place and does not replace it.
    CFakeScript* script = static_cast<CFakeScript*>(o->m_pScript);
    script->m_nSynchronized = 42;
    w.services.calls.clear();
    EXPECT_EQ(o->ReloadScript(), QS_OK);
    EXPECT_EQ(w.services.Count("ResetScript"), 1u);    // the values were dropped with the script,
    EXPECT_EQ(w.services.Count("RunScriptFile"), 1u);
    EXPECT_EQ(script->m_nSynchronized, 42u);           // and came back through the chunk
    // A reload needs the element file again, so it fails once that is gone, even though the object
    // was loaded from it before.
    w.files.erase(ObjectWorld::FileName(0, u".raw"));
    EXPECT_EQ(o->ReloadScript(), QS_FAIL);
}
