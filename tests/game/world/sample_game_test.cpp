// The sample game through its main script: the title shows, its play button starts the game and
// the change of the current object brings its scene in front.
#include <gtest/gtest.h>

#include "HiddenObjects/src.v3/objects/ObjectsBase.h"
#include "HiddenObjects/src.v3/objects/ObjectsManager.h"
#include "HiddenObjects/src.v3/world/HiddenObjectsWorld.h"
#include "tests/game/support/GameFixture.h"
#include "tests/support/MemoryRenderer.h"
#include "tools/sampledata/SampleData.h"

TEST(SampleGame, TheMainScriptShowsTheTitleWhosePlayButtonStartsTheGameAtItsScene)
{
    FakeClock clock;
    GameFixture f;
    ASSERT_EQ(QS_OK, f.Start());
    CHiddenObjectsWorld* w = f.world;
    CObjectsBase* scene = nullptr;
    ASSERT_TRUE(f.PlayFromTitle([&] {
        clock.Advance(FakeClock::s_frequency / 30);
        return w->RunFrame();
    }));
    ASSERT_EQ(WORLD_STATE_PLAYING, w->GetState());
    CObjectsManager* objects = w->m_pObjectsManager;
    scene = objects->GetObject((int32_t)kSampleSceneObject);
    ASSERT_NE(nullptr, scene);
    EXPECT_EQ(scene, objects->m_pCurrent);
    EXPECT_TRUE(scene->IsModelLoaded());
    EXPECT_TRUE(scene->m_bShown);
    EXPECT_FALSE(scene->m_bLocked);
    EXPECT_EQ(2, scene->m_nStartState);
    // The scene is the last level of the active list; only interface objects are over it.
    bool sceneMet = false;
    for (uintptr_t v = objects->GetActiveList()->GetFirst(); v; v = objects->GetActiveList()->GetNext()) {
        const CObjectsBase* o = (const CObjectsBase*)v;
        if (sceneMet) {
            EXPECT_TRUE(o->IsInterface()) << o->m_nObjectIndex;
        }
        sceneMet = sceneMet || o == scene;
    }
    EXPECT_TRUE(sceneMet);
}
