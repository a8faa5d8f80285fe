// The sample game's scene in a whole world on the memory renderer, loaded through the object
// core: its element-info file, models, pulse and pictures, and its script driving the items.
#include <gtest/gtest.h>

#include <string>

#include "HiddenObjects/src.v3/motion/FadeManager.h"
#include "HiddenObjects/src.v3/objects/Groups.h"
#include "HiddenObjects/src.v3/objects/ObjectsBase.h"
#include "HiddenObjects/src.v3/objects/ObjectsBase_Files.h"
#include "HiddenObjects/src.v3/objects/ObjectsManager.h"
#include "tests/game/support/GameFixture.h"
#include "tests/support/MemoryRenderer.h"
#include "tools/sampledata/SampleData.h"

namespace {

// The scene object made by hand in the loaded world, on the object base (the objects manager
// builds it with the construction's objects).
struct SceneWorld {
    FakeClock clock;
    GameFixture f;
    CObjectsBase* scene = nullptr;
    CObjectsBase** previous = nullptr;
    int32_t previousCount = 0;

    QSTATUS Start()
    {
        if (QFailed(f.Start()))
            return QS_FAIL;
        clock.Advance(100000);
        if (QFailed(f.world->RunFrame()) || !f.world->IsLoadComplete())
            return QS_FAIL;
        CObjectsManager* objects = f.world->m_pObjectsManager;
        previous = objects->m_ppObjects;
        previousCount = objects->m_nObjectCount;
        static CObjectsBase* table[2];
        scene = new CObjectsBase(f.world->GetContext(), OBJECT_KIND_EXPLORATION, (int32_t)kSampleSceneObject);
        table[0] = nullptr;
        table[1] = scene;
        objects->m_ppObjects = table;
        objects->m_nObjectCount = 2;
        if (QFailed(scene->Load()))
            return QS_FAIL;
        char16_t name[WORLD_TEXT_SIZE];
        FormatObjectFileName(name, f.world->GetContext(), (int32_t)kSampleSceneObject, u".raw");
        return scene->ReadElementInfos(name);
    }
    ~SceneWorld()
    {
        if (scene) {
            scene->Release();
            delete scene;
        }
        if (f.world && f.world->m_pObjectsManager) {
            f.world->m_pObjectsManager->m_ppObjects = previous;
            f.world->m_pObjectsManager->m_nObjectCount = previousCount;
        }
    }
};

}  // namespace

TEST(WorldScene, TheSampleSceneLoadsAndItsScriptFindsTheItems)
{
    SceneWorld s;
    ASSERT_EQ(QS_OK, s.Start());
    CObjectsBase* scene = s.scene;
    const std::vector<SampleSceneElement>& elements = SampleSceneElements();
    ASSERT_EQ(elements.size(), scene->m_nElementCount);
    EXPECT_STREQ("scene", scene->m_pszName);
    for (size_t i = 0; i < elements.size(); i++)
        EXPECT_EQ((int32_t)i, scene->FindElementIndex(elements[i].name.c_str())) << elements[i].name;

    // The group of items to find names the six items of the scene.
    CGroups* groups = s.f.world->m_pGroups;
    const GroupRecord* toFind = groups ? groups->GetGroup(groups->FindGroup("to_find")) : nullptr;
    ASSERT_NE(nullptr, toFind);
    ASSERT_EQ(6u, toFind->nItemCount);
    for (uint32_t i = 0; i < toFind->nItemCount; i++) {
        EXPECT_EQ(0, toFind->pItems[i].bUnresolved) << i;
        EXPECT_EQ((int32_t)kSampleSceneObject, toFind->pItems[i].nObjectIndex) << i;
        EXPECT_TRUE(elements[(size_t)toFind->pItems[i].nElementIndex].pickable) << i;
    }

    // The models hold one quad per element; the items pulse.
    ASSERT_EQ(QS_OK, scene->LoadReleaseModel((int32_t)kSampleSceneObject));
    EXPECT_EQ(elements.size(), scene->m_pModel->GetMaterialCount());
    EXPECT_EQ(elements.size(), scene->m_pCollision->GetMaterialCount());
    EXPECT_EQ(nullptr, scene->GetModifier(0, SLOT_SCALE));
    EXPECT_NE(nullptr, scene->GetModifier(1, SLOT_SCALE));
    EXPECT_NE(nullptr, scene->m_pModel->GetTexture(0, 0));

    // The script of the first chapter: the banner hidden, the six items clickable with a
    // transition fade (which plays the click effect).
    ASSERT_EQ(QS_OK, scene->LoadScript(0, false));
    ASSERT_EQ(QS_OK, scene->CallScriptEvent(SCRIPT_ENTRY_START));
    const int32_t banner = scene->FindElementIndex("banner");
    EXPECT_TRUE(scene->GetElement((uint32_t)banner)->m_nFlags & ELEMENT_HIDDEN);
    for (size_t i = 0; i < elements.size(); i++)
        if (IsSampleItemToFind(elements[i])) {
            EXPECT_EQ(ELEMENT_CLICKABLE, scene->GetElement((uint32_t)i)->m_nFlags) << i;
            EXPECT_EQ(512u, scene->GetElement((uint32_t)i)->m_nMode) << i;
        }

    // Each find is counted; the banner fades in after the last.
    int found = 0;
    for (size_t i = 0; i < elements.size(); i++) {
        if (!IsSampleItemToFind(elements[i]))
            continue;
        // As a click calls it: the return slot (integer 0) and the item's name.
        uintptr_t values[2] = {0, (uintptr_t)elements[i].name.c_str()};
        ASSERT_EQ(QS_OK, scene->CallScriptFunction("OnItemFound", 0, false, values, 0x20000041));
        found++;
        uint32_t expected = found < 6 ? 0u : 1u;
        EXPECT_EQ(expected, (uint32_t)s.f.world->m_pFadeManager->GetFadeCount()) << found;
    }
    EXPECT_EQ(6, found);
    EXPECT_NE(0u, scene->GetElement((uint32_t)banner)->m_hFade);
}
