// Drag and drop in the sample game, through the real world on the memory renderer: the scene's
// script makes the gem droppable on the chest, the pointer drags it there through the world's
// messages, and the rule is kept in the profile.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "HiddenObjects/src.v3/objects/DragDropManager.h"
#include "HiddenObjects/src.v3/objects/ObjectsBase.h"
#include "HiddenObjects/src.v3/objects/ObjectsManager.h"
#include "HiddenObjects/src.v3/profile/ProfileManager.h"
#include "HiddenObjects/src.v3/objects/ScriptBase.h"
#include "tests/game/support/GameFixture.h"
#include "tests/support/MemoryRenderer.h"
#include "tests/utils_core/ScratchFolder.h"
#include "tools/sampledata/SampleData.h"

namespace {

// A new player: no profile of an earlier test of the program.
void ForgetProfiles()
{
    std::error_code ignored;
    std::filesystem::remove_all(std::filesystem::u8path(ScratchDir() + "appdata"), ignored);
}

struct DragWorld {
    FakeClock clock;
    GameFixture f;

    void Frames(int n)
    {
        for (int i = 0; i < n; i++) {
            clock.Advance(100000);   // one tick
            ASSERT_EQ(QS_OK, f.world->RunFrame());
        }
    }
    CObjectsBase* Scene() const { return f.world->m_pObjectsManager->m_pCurrent; }
    CDragDropManager* Drops() const { return f.world->m_pDragDropManager; }
    void StartToScene()
    {
        ASSERT_EQ(QS_OK, f.Start());
        ASSERT_TRUE(f.PlayFromTitle([&] {
            Frames(1);
            return QS_OK;
        }));
        ASSERT_EQ(WORLD_STATE_PLAYING, f.world->GetState());
        ASSERT_NE(nullptr, Scene());
        ASSERT_STREQ("scene", Scene()->m_pszName);
        Frames(40);   // the transition ends
    }
    int32_t Index(const char* item) const { return Scene()->FindElementIndex(item); }
    SElementInfo* Element(const char* item) const { return Scene()->GetElement((uint32_t)Index(item)); }
    // Where an item is drawn now.
    void At(const char* item, float* x, float* y) const
    {
        const SElementInfo* e = Element(item);
        *x = e->m_mWorldView.m[12];
        *y = e->m_mWorldView.m[13];
    }
    void Send(uint32_t message, float x, float y)
    {
        SWorldMessage m = {nullptr, message, 0, WorldMessagePair((int32_t)x, (int32_t)y)};
        f.world->OnMessage(&m);
    }
    // Presses on the item, moves the pointer to (x, y) in a few steps with a frame after each,
    // and releases there.
    void Drag(const char* item, float x, float y)
    {
        float fromX = 0.0f, fromY = 0.0f;
        At(item, &fromX, &fromY);
        Send(WORLDMSG_MOUSEMOVE, fromX, fromY);
        Send(WORLDMSG_LBUTTONDOWN, fromX, fromY);
        const int steps = 8;
        for (int i = 1; i <= steps; i++) {
            Send(WORLDMSG_MOUSEMOVE, fromX + (x - fromX) * (float)i / steps, fromY + (y - fromY) * (float)i / steps);
            ASSERT_NO_FATAL_FAILURE(Frames(1));
        }
        Send(WORLDMSG_LBUTTONUP, x, y);
    }
    // The scene script's counts of drops on the chest and beside it, and what it missed on.
    uint32_t ScriptCount(const char* name)
    {
        uint32_t n = 0;
        EXPECT_EQ(QS_OK, Scene()->m_pScript->GetLong(name, &n, false));
        return n;
    }
    uint32_t GemDropped() { return ScriptCount("g_nGemDropped"); }
    uint32_t GemMissed() { return ScriptCount("g_nGemMissed"); }
    std::string GemMissedOn()
    {
        const char* other = nullptr;
        EXPECT_EQ(QS_OK, Scene()->m_pScript->GetString("g_sGemMissedOn", &other, false));
        return other ? other : "";
    }
    // The scene's rule: the gem, droppable on the chest once.
    void ExpectGemRule()
    {
        const SElementInfo* gem = Element(kSampleDragItem);
        const SElementInfo* chest = Element(kSampleDropPlace);
        EXPECT_EQ(ELEMENT_DRAGGABLE | ELEMENT_DROPPABLE, gem->m_nFlags);
        ASSERT_NE(0u, gem->m_hDropTarget);
        const DropRule* rule = Drops()->GetRule(gem->m_hDropTarget - 1);
        ASSERT_NE(nullptr, rule);
        EXPECT_EQ((int32_t)kSampleSceneObject, rule->nObject);
        EXPECT_EQ(Index(kSampleDragItem), rule->nElement);
        EXPECT_EQ(1u, rule->nItemsToConsume);
        ASSERT_EQ(1u, rule->nPlaceCount);
        EXPECT_EQ((int32_t)kSampleSceneObject, rule->pPlaces[0].nObject);
        EXPECT_EQ(Index(kSampleDropPlace), rule->pPlaces[0].nElement);
        EXPECT_EQ(1u, rule->pPlaces[0].nUsesLeft);
        EXPECT_STREQ("OnGemDropped", rule->pPlaces[0].szFunction);
        EXPECT_STREQ("OnGemMissed", rule->szFunction);
        EXPECT_EQ(ELEMENT_CLICKABLE | ELEMENT_DROP_TARGET, chest->m_nFlags);
        EXPECT_EQ(1u, chest->m_nDropRefs);
    }
};

}  // namespace

TEST(DragDropWorld, TheGemFliesBackFromBesideTheChestAndIsUsedOnIt)
{
    ForgetProfiles();
    DragWorld w;
    ASSERT_NO_FATAL_FAILURE(w.StartToScene());
    ASSERT_NO_FATAL_FAILURE(w.ExpectGemRule());
    SElementInfo* gem = w.Element(kSampleDragItem);
    float restX = 0.0f, restY = 0.0f, chestX = 0.0f, chestY = 0.0f;
    w.At(kSampleDragItem, &restX, &restY);
    w.At(kSampleDropPlace, &chestX, &chestY);

    // Dropped on the empty floor, then on the lamp: the gem follows the pointer, the miss
    // function hears what is under it (not the gem itself), and the gem flies back to its place.
    const struct {
        float x, y;
        const char* missedOn;
    } misses[] = {{450.0f, 260.0f, ""}, {0.0f, 0.0f, "lamp"}};
    uint32_t missed = 0;
    for (auto miss : misses) {
        if (miss.missedOn[0])
            w.At(miss.missedOn, &miss.x, &miss.y);
        ASSERT_NO_FATAL_FAILURE(w.Drag(kSampleDragItem, miss.x, miss.y));
        EXPECT_EQ(++missed, w.GemMissed());
        EXPECT_EQ(miss.missedOn, w.GemMissedOn());
        EXPECT_NE(0.0f, gem->m_vDragOffset.x);
        EXPECT_TRUE(w.Drops()->IsCarried((int32_t)kSampleSceneObject, w.Index(kSampleDragItem)));
        ASSERT_NO_FATAL_FAILURE(w.Frames(10));
        EXPECT_FALSE(w.Drops()->IsDragging());
        EXPECT_EQ(0.0f, gem->m_vDragOffset.x);
        EXPECT_EQ(0.0f, gem->m_vDragOffset.y);
        float x = 0.0f, y = 0.0f;
        w.At(kSampleDragItem, &x, &y);
        EXPECT_NEAR(restX, x, 0.5f);
        EXPECT_NEAR(restY, y, 0.5f);
        EXPECT_EQ(0u, w.GemDropped());
        EXPECT_FALSE(w.Element("lamp")->m_nFlags & ELEMENT_CONSUMED);
        ASSERT_NO_FATAL_FAILURE(w.ExpectGemRule());
    }

    // Dropped on the chest: accepted, the rule is gone, and the place function uses the gem up
    // and fades it out.
    ASSERT_NO_FATAL_FAILURE(w.Drag(kSampleDragItem, chestX, chestY));
    EXPECT_EQ(1u, w.GemDropped());
    EXPECT_EQ(2u, w.GemMissed());
    EXPECT_EQ(0u, gem->m_hDropTarget);
    EXPECT_EQ(-1, w.Drops()->GetRule(0)->nRule);
    const SElementInfo* chest = w.Element(kSampleDropPlace);
    EXPECT_EQ(ELEMENT_CLICKABLE, chest->m_nFlags);
    EXPECT_EQ(0u, chest->m_nDropRefs);
    EXPECT_TRUE(gem->m_nFlags & ELEMENT_CONSUMED);
    EXPECT_FALSE(gem->m_nFlags & ELEMENT_LOCKED);
    ASSERT_NO_FATAL_FAILURE(w.Frames(30));
    EXPECT_TRUE(gem->m_nFlags & ELEMENT_HIDDEN);
    EXPECT_EQ(0.0f, gem->m_fAlpha);

    // A used gem takes no drag any more.
    ASSERT_NO_FATAL_FAILURE(w.Drag(kSampleDragItem, 450.0f, 260.0f));
    EXPECT_EQ(0.0f, gem->m_vDragOffset.x);
    EXPECT_FALSE(w.Drops()->IsDragging());
}

// A saved game with a pending drop rule resumes with it: the load does not fail into a restart
// (the item found before the save stays found) and the restored rule takes the drop.
TEST(DragDropWorld, APendingDropRuleIsResumedFromTheProfile)
{
    ForgetProfiles();
    int32_t profile = -1;
    {
        DragWorld w;
        ASSERT_NO_FATAL_FAILURE(w.StartToScene());
        // One item found before the save.
        float x = 0.0f, y = 0.0f;
        w.At("key", &x, &y);
        w.Send(WORLDMSG_MOUSEMOVE, x, y);
        w.Send(WORLDMSG_LBUTTONDOWN, x, y);
        w.Send(WORLDMSG_LBUTTONUP, x, y);
        ASSERT_NO_FATAL_FAILURE(w.Frames(30));
        ASSERT_TRUE(w.Element("key")->m_nFlags & ELEMENT_CONSUMED);
        ASSERT_NO_FATAL_FAILURE(w.ExpectGemRule());
        CProfileManager* profiles = w.f.world->m_pProfileManager;
        profile = profiles->GetCurrentIndex();
        ASSERT_GE(profile, 0);
        ASSERT_EQ(QS_OK, profiles->SaveProfile(profile));
    }
    DragWorld w;
    ASSERT_NO_FATAL_FAILURE(w.StartToScene());
    CProfileManager* profiles = w.f.world->m_pProfileManager;
    ASSERT_EQ(profile, profiles->GetCurrentIndex());
    EXPECT_EQ(0, profiles->GetCurrentProfile()->bRestartMode);
    EXPECT_TRUE(w.Element("key")->m_nFlags & ELEMENT_CONSUMED);
    ASSERT_NO_FATAL_FAILURE(w.ExpectGemRule());
    // The gem's rule and the inventory key's.
    EXPECT_EQ(2u, w.Drops()->GetRuleCount());

    float chestX = 0.0f, chestY = 0.0f;
    w.At(kSampleDropPlace, &chestX, &chestY);
    ASSERT_NO_FATAL_FAILURE(w.Drag(kSampleDragItem, chestX, chestY));
    EXPECT_EQ(1u, w.GemDropped());
    EXPECT_TRUE(w.Element(kSampleDragItem)->m_nFlags & ELEMENT_CONSUMED);
}

// A rule that uses up its place on the same objects: the drop gives the chest its click.
TEST(DragDropWorld, ADropThatUsesUpItsPlaceClicksIt)
{
    ForgetProfiles();
    DragWorld w;
    ASSERT_NO_FATAL_FAILURE(w.StartToScene());
    CObjectsBase* scene = w.Scene();
    const int32_t gemIndex = w.Index(kSampleDragItem);
    scene->RemoveElementDragDrop(gemIndex);
    SElementInfo* chest = w.Element(kSampleDropPlace);
    EXPECT_EQ(0u, chest->m_nDropRefs);
    chest->m_nMode = 2;   // a click fades it out
    ASSERT_EQ(QS_OK, w.Drops()->AddDropTarget(scene->m_nObjectIndex, kSampleDragItem, kSampleDropPlace,
                                              "consume_src, consume_dst", "OnGemDropped", "OnGemMissed",
                                              u"setItemDroppable", 0, 1));
    EXPECT_EQ(1u, chest->m_nDropRefs);

    float x = 0.0f, y = 0.0f;
    w.At(kSampleDropPlace, &x, &y);
    ASSERT_NO_FATAL_FAILURE(w.Drag(kSampleDragItem, x, y));
    EXPECT_EQ(1u, w.GemDropped());
    EXPECT_EQ(0u, chest->m_nDropRefs);
    EXPECT_TRUE(chest->m_nFlags & ELEMENT_CONSUMED);
    EXPECT_NE(0u, chest->m_hFade);
    ASSERT_NO_FATAL_FAILURE(w.Frames(30));
    EXPECT_TRUE(chest->m_nFlags & ELEMENT_HIDDEN);
    EXPECT_TRUE(w.Element(kSampleDragItem)->m_nFlags & ELEMENT_HIDDEN);
}
