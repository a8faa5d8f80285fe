// The sample game played in a whole world on the memory renderer: the scene shown by the main
// script, items found by clicks sent as window messages, and the finds kept through a save and a
// load into a fresh world.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "HiddenObjects/src.v3/objects/ObjectsBase.h"
#include "HiddenObjects/src.v3/objects/ObjectsManager.h"
#include "HiddenObjects/src.v3/objects/ScriptBase.h"
#include "HiddenObjects/src.v3/profile/ProfileManager.h"
#include "tests/game/support/GameFixture.h"
#include "tests/support/MemoryRenderer.h"
#include "tools/sampledata/SampleData.h"

namespace {

struct PlayedWorld {
    FakeClock clock;
    GameFixture f;

    void Frames(int n)
    {
        for (int i = 0; i < n; i++) {
            clock.Advance(100000);   // one tick
            ASSERT_EQ(QS_OK, f.world->RunFrame());
        }
    }
    CObjectsBase* Current() const { return f.world->m_pObjectsManager->m_pCurrent; }
    // Starts the world and runs frames until the main script has brought the scene.
    void StartToScene()
    {
        ASSERT_EQ(QS_OK, f.Start());
        ASSERT_TRUE(f.PlayFromTitle([&] {
            Frames(1);
            return QS_OK;
        }));
        ASSERT_EQ(WORLD_STATE_PLAYING, f.world->GetState());
        ASSERT_NE(nullptr, Current());
        ASSERT_STREQ("scene", Current()->m_pszName);
        Frames(40);   // the transition ends
    }
    void Send(uint32_t message, float x, float y)
    {
        SWorldMessage m = {nullptr, message, 0, WorldMessagePair((int32_t)x, (int32_t)y)};
        f.world->OnMessage(&m);
    }
    // A click where an item is drawn.
    void Click(const char* item)
    {
        CObjectsBase* scene = Current();
        const SElementInfo* e = scene->GetElement((uint32_t)scene->FindElementIndex(item));
        ASSERT_NE(nullptr, e);
        const float x = e->m_mWorldView.m[12], y = e->m_mWorldView.m[13];
        Send(WORLDMSG_MOUSEMOVE, x, y);
        Send(WORLDMSG_LBUTTONDOWN, x, y);
        Send(WORLDMSG_LBUTTONUP, x, y);
        Frames(30);   // the fade, and the script's answer on the next update
    }
    // Items found: consumed, as the scene's script counts them.
    uint32_t Found(const std::vector<std::string>& items)
    {
        uint32_t n = 0;
        for (const std::string& item : items)
            n += (Flags(item) & ELEMENT_CONSUMED) != 0;
        return n;
    }
    // The scene script's own count of found items.
    uint32_t ScriptCount()
    {
        uint32_t n = 0;
        EXPECT_EQ(QS_OK, Current()->m_pScript->GetLong("g_nFound", &n, false));
        return n;
    }
    // The banner that the script fades in once every item is found.
    bool BannerShown()
    {
        return !(Flags("banner") & ELEMENT_HIDDEN);
    }
    uint32_t Flags(const std::string& item)
    {
        CObjectsBase* scene = Current();
        return scene->GetElement((uint32_t)scene->FindElementIndex(item.c_str()))->m_nFlags;
    }
};

std::vector<std::string> ItemsToFind()
{
    std::vector<std::string> items;
    for (const SampleSceneElement& e : SampleSceneElements())
        if (IsSampleItemToFind(e))
            items.push_back(e.name);
    return items;
}

}  // namespace

TEST(WorldPlay, FoundItemsStayFoundThroughASaveAndALoad)
{
    const std::vector<std::string> items = ItemsToFind();
    ASSERT_EQ(6u, items.size());
    int32_t profile = -1;
    {
        PlayedWorld w;
        ASSERT_NO_FATAL_FAILURE(w.StartToScene());
        // The script made every item to find clickable with a transition fade (and hintable; the
        // items-to-find list takes their roll-over).
        for (const std::string& item : items) {
            EXPECT_EQ(ELEMENT_CLICKABLE, w.Flags(item) & ~(ELEMENT_HINTABLE | ELEMENT_NO_ROLLOVER)) << item;
            CObjectsBase* scene = w.Current();
            EXPECT_EQ(512u, scene->GetElement((uint32_t)scene->FindElementIndex(item.c_str()))->m_nMode) << item;
        }
        for (size_t i = 0; i < 5; i++) {
            SCOPED_TRACE(items[i]);
            ASSERT_NO_FATAL_FAILURE(w.Click(items[i].c_str()));
            EXPECT_EQ(i + 1, w.Found(items));
            EXPECT_EQ(i + 1, w.ScriptCount());
            EXPECT_FALSE(w.BannerShown());
            EXPECT_TRUE(w.Flags(items[i]) & ELEMENT_CONSUMED);
            EXPECT_TRUE(w.Flags(items[i]) & ELEMENT_HIDDEN);
        }
        EXPECT_FALSE(w.Flags(items[5]) & ELEMENT_CONSUMED);
        CProfileManager* profiles = w.f.world->m_pProfileManager;
        profile = profiles->GetCurrentIndex();
        ASSERT_GE(profile, 0);
        ASSERT_EQ(QS_OK, profiles->SaveProfile(profile));
    }
    PlayedWorld w;
    ASSERT_NO_FATAL_FAILURE(w.StartToScene());
    EXPECT_EQ(profile, w.f.world->m_pProfileManager->GetCurrentIndex());
    EXPECT_EQ(5u, w.Found(items));
    EXPECT_EQ(5u, w.ScriptCount());
    for (size_t i = 0; i < items.size(); i++) {
        EXPECT_EQ(i < 5, (w.Flags(items[i]) & ELEMENT_CONSUMED) != 0) << items[i];
        EXPECT_EQ(i < 5, (w.Flags(items[i]) & ELEMENT_HIDDEN) != 0) << items[i];
    }
    // Found items take no more clicks.
    for (size_t i = 0; i < 5; i++)
        ASSERT_NO_FATAL_FAILURE(w.Click(items[i].c_str()));
    EXPECT_EQ(5u, w.Found(items));
    EXPECT_EQ(5u, w.ScriptCount());
    EXPECT_FALSE(w.BannerShown());
    // The last one is still there to find, and finding it shows the banner.
    ASSERT_NO_FATAL_FAILURE(w.Click(items[5].c_str()));
    EXPECT_EQ(6u, w.Found(items));
    EXPECT_EQ(6u, w.ScriptCount());
    EXPECT_TRUE(w.BannerShown());
}
