// Item effects in the sample game: the alpha the renderer receives for an item follows its pulse,
// storm or global dim, the scroll moves the item's texture, and a removed effect leaves the item
// as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "HiddenObjects/src.v3/motion/EffectManager.h"
#include "HiddenObjects/src.v3/objects/ObjectsBase.h"
#include "HiddenObjects/src.v3/objects/ObjectsManager.h"
#include "HiddenObjects/src.v3/profile/ProfileManager.h"
#include "HiddenObjects/src.v3/world/HiddenObjectsWorld.h"
#include "Qualtro3D/3DObject.h"
#include "Qualtro3D/3DObjectIndex.h"
#include "QualtroUtils/UtilsString.h"
#include "tests/game/support/GameFixture.h"
#include "tests/support/MemoryRenderer.h"
#include "tools/sampledata/SampleData.h"

namespace {

// The sample game played up to its scene.
struct SceneGame {
    FakeClock clock;
    GameFixture f;
    CObjectsBase* scene = nullptr;
    CMemEngine* engine = nullptr;

    void Start()
    {
        ASSERT_EQ(QS_OK, f.Start());
        ASSERT_TRUE(f.PlayFromTitle([&] { return Frame(); }));
        ASSERT_EQ(WORLD_STATE_PLAYING, f.world->GetState());
        scene = f.world->m_pObjectsManager->GetObject((int32_t)kSampleSceneObject);
        ASSERT_NE(nullptr, scene);
        ASSERT_EQ(scene, f.world->m_pObjectsManager->m_pCurrent);
        engine = static_cast<CMemEngine*>(f.world->m_p3DEngine);
    }
    // The sample's own effects again: the profile the game saves at its end keeps the scene.
    ~SceneGame()
    {
        if (!scene)
            return;
        const std::vector<SampleSceneElement>& elements = SampleSceneElements();
        for (size_t i = 0; i < elements.size(); i++)
            scene->SetElementEffect((int32_t)i, elements[i].effect);
    }
    QSTATUS Frame()
    {
        clock.Advance(FakeClock::s_frequency / 30);
        return f.world->RunFrame();
    }
    int32_t Item(const char* name) const { return scene->FindElementIndex(name); }
    // The alphas the renderer receives for the items in the next frame (-1: not drawn).
    std::vector<int> DrawnAlphas(const std::vector<int32_t>& items)
    {
        engine->ClearRecords();
        EXPECT_EQ(QS_OK, Frame());
        std::vector<int> alphas(items.size(), -1);
        for (const MemDrawCall& d : engine->m_draws)
            for (size_t i = 0; i < items.size(); i++)
                if (d.object == scene->m_pModel && d.range == (uint32_t)items[i])
                    alphas[i] = (int)(d.color >> 24);
        return alphas;
    }
    int DrawnAlpha(int32_t item) { return DrawnAlphas({item})[0]; }
    // Gives an item an effect with its settings.
    void SetEffect(int32_t item, int32_t kind, float period, uint8_t low, uint8_t high, float angle = 0.0f)
    {
        SElementInfo* e = scene->GetElement((uint32_t)item);
        ASSERT_NE(nullptr, e);
        if (!e->m_pEffectParams)
            e->m_pEffectParams = (SEffectParams*)QCALLOC(1, sizeof(SEffectParams));
        ASSERT_NE(nullptr, e->m_pEffectParams);
        *e->m_pEffectParams = SEffectParams{period, low, high, angle};
        ASSERT_TRUE(scene->SetElementEffect(item, kind));
        ASSERT_NE(0u, e->m_hEffect);
    }
};

TEST(ItemEffects, TheSampleLanternPulsesBetweenItsBoundsAndTheItemsStayOpaque)
{
    SceneGame g;
    ASSERT_NO_FATAL_FAILURE(g.Start());
    const int32_t lantern = g.Item("lantern"), key = g.Item("key");
    ASSERT_GE(lantern, 0);
    EXPECT_EQ(EFFECT_PULSE, g.scene->GetElement((uint32_t)lantern)->m_nEffect);
    // Two seconds: the pulse's period, within which it reaches both bounds.
    int low = 255, high = 0;
    std::vector<int> seen;
    for (int frame = 0; frame < 70; frame++) {
        std::vector<int> alphas = g.DrawnAlphas({lantern, key});
        ASSERT_GE(alphas[0], 0) << frame;
        low = std::min(low, alphas[0]);
        high = std::max(high, alphas[0]);
        seen.push_back(alphas[0]);
        EXPECT_EQ(255, alphas[1]) << frame;
    }
    EXPECT_LE(low, 45);
    EXPECT_GE(high, 250);
    // It moves from frame to frame, not in jumps.
    for (size_t i = 1; i < seen.size(); i++)
        EXPECT_LE(std::abs(seen[i] - seen[i - 1]), 40) << i;

    // Without its effect the lantern is drawn as it is.
    ASSERT_TRUE(g.scene->SetElementEffect(lantern, EFFECT_NONE));
    EXPECT_EQ(255, g.DrawnAlpha(lantern));
    EXPECT_EQ(255, g.DrawnAlpha(lantern));
}

TEST(ItemEffects, AProfileSavedWhileTheModelWasOutKeepsTheLanternPulsing)
{
    SceneGame g;
    ASSERT_NO_FATAL_FAILURE(g.Start());
    const int32_t lantern = g.Item("lantern");
    CProfileManager* profiles = g.f.world->m_pProfileManager;
    const int32_t profile = profiles->GetCurrentIndex();
    ASSERT_GE(profile, 0);
    // Saved without its model, the scene's record holds no running effect.
    ASSERT_EQ(QS_OK, g.scene->ReleaseModel(false));
    ASSERT_EQ(QS_OK, profiles->SaveProfile(profile));
    ASSERT_EQ(QS_OK, g.scene->LoadReleaseModel((int32_t)kSampleSceneObject));
    ASSERT_EQ(QS_OK, profiles->LoadProfile(profile, nullptr));
    ASSERT_NE(0u, g.scene->GetElement((uint32_t)lantern)->m_hEffect);
    std::vector<int> alphas;
    for (int frame = 0; frame < 20; frame++)
        alphas.push_back(g.DrawnAlpha(lantern));
    EXPECT_NE(*std::min_element(alphas.begin(), alphas.end()), *std::max_element(alphas.begin(), alphas.end()));
}

TEST(ItemEffects, AStormLightsItsItemWhenItBreaksAndLeavesItAtItsLowAlphaBetween)
{
    SceneGame g;
    ASSERT_NO_FATAL_FAILURE(g.Start());
    const int32_t cup = g.Item("cup");
    ASSERT_NO_FATAL_FAILURE(g.SetEffect(cup, EFFECT_STORM, 0.0f, 60, 240));
    // Waiting for the storm: the low alpha.
    for (int frame = 0; frame < 5; frame++)
        EXPECT_NEAR(60, g.DrawnAlpha(cup), 1) << frame;
    // The game's storm is about to break.
    SSharedEffects& shared = g.f.world->GetSharedInfos()->m_effects;
    ASSERT_EQ(STORM_WAITING, shared.storm.nPhase);
    shared.storm.fTimer = 0.99f;
    int high = 0;
    bool flashed = false;
    for (int frame = 0; frame < 40; frame++) {
        int alpha = g.DrawnAlpha(cup);
        EXPECT_GE(alpha, 59) << frame;
        EXPECT_LE(alpha, 240) << frame;
        high = std::max(high, alpha);
        flashed = flashed || shared.storm.nPhase == STORM_FLASHING;
    }
    EXPECT_TRUE(flashed);
    EXPECT_GE(high, 150);
    EXPECT_EQ(STORM_WAITING, shared.storm.nPhase);  // over again
    EXPECT_NEAR(60, g.DrawnAlpha(cup), 1);

    ASSERT_TRUE(g.scene->SetElementEffect(cup, EFFECT_NONE));
    EXPECT_EQ(255, g.DrawnAlpha(cup));
}

TEST(ItemEffects, TheGlobalDimDimsItsItemsTogetherAndAClickBringsThemBack)
{
    SceneGame g;
    ASSERT_NO_FATAL_FAILURE(g.Start());
    const int32_t key = g.Item("key"), book = g.Item("book"), lamp = g.Item("lamp");
    // Bounds of 255: the items show exactly the shared dim.
    ASSERT_NO_FATAL_FAILURE(g.SetEffect(key, EFFECT_GLOBAL_DIM, 1.0f, 255, 255));
    ASSERT_NO_FATAL_FAILURE(g.SetEffect(book, EFFECT_GLOBAL_DIM, 1.0f, 255, 255));
    // The dim waits dark: both dimmed out, the lamp untouched.
    EXPECT_EQ((std::vector<int>{0, 0, 255}), g.DrawnAlphas({key, book, lamp}));
    // A restart (as a click on an item gives) makes it rise for both at once.
    g.scene->RefreshGlobalDim();
    std::vector<int> alphas;
    bool between = false;
    for (int frame = 0; frame < 30; frame++) {
        alphas = g.DrawnAlphas({key, book, lamp});
        EXPECT_EQ(alphas[0], alphas[1]) << frame;
        EXPECT_EQ(255, alphas[2]) << frame;
        between = between || (alphas[0] > 0 && alphas[0] < 255);
    }
    EXPECT_TRUE(between);
    EXPECT_EQ((std::vector<int>{255, 255, 255}), alphas);
    EXPECT_EQ(DIM_HOLDING, g.f.world->GetSharedInfos()->m_effects.dim.nPhase);

    ASSERT_TRUE(g.scene->SetElementEffect(key, EFFECT_NONE));
    g.f.world->GetSharedInfos()->m_effects.dim.nPhase = DIM_WAITING;
    g.f.world->GetSharedInfos()->m_effects.dim.fTimer = 0.0f;
    EXPECT_EQ((std::vector<int>{255, 0, 255}), g.DrawnAlphas({key, book, lamp}));
}

TEST(ItemEffects, AScrollMovesTheTextureOfItsItemOnlyAndItComesBack)
{
    SceneGame g;
    ASSERT_NO_FATAL_FAILURE(g.Start());
    const int32_t vase = g.Item("vase"), clock = g.Item("clock");
    C3DObject* model = g.scene->m_pModel;
    C3DObjectIndex* index = model->GetObjectIndex();
    ASSERT_NE(nullptr, index);
    // The texture coordinates of an item's draw range.
    auto uvs = [&](int32_t item) {
        std::vector<C3DVector2> out;
        const C3DMaterialRange* range = index->GetRange((uint32_t)item);
        for (int32_t i = range->nStartIndex; i < range->nStartIndex + range->nIndexCount; i++) {
            C3DVector2 uv;
            model->GetVertexUV(&uv, index->GetIndex((uint32_t)i) + (uint32_t)range->nBaseVertex);
            out.push_back(uv);
        }
        return out;
    };
    const std::vector<C3DVector2> vaseStart = uvs(vase), clockStart = uvs(clock);
    ASSERT_FALSE(vaseStart.empty());
    // Angle 0: along -u, a whole texture every 4 seconds.
    ASSERT_NO_FATAL_FAILURE(g.SetEffect(vase, EFFECT_SWING, 4.0f, 0, 255, 0.0f));
    for (int frame = 0; frame < 30; frame++)
        ASSERT_EQ(QS_OK, g.Frame());
    std::vector<C3DVector2> moved = uvs(vase);
    for (size_t i = 0; i < moved.size(); i++) {
        EXPECT_NEAR(vaseStart[i].x - 0.25f, moved[i].x, 0.02f) << i;
        EXPECT_NEAR(vaseStart[i].y, moved[i].y, 1e-5f) << i;
    }
    std::vector<C3DVector2> others = uvs(clock);
    for (size_t i = 0; i < others.size(); i++)
        EXPECT_EQ(clockStart[i].x, others[i].x) << i;
    // The texture keeps its alpha: the scroll writes none.
    EXPECT_EQ(255, g.DrawnAlpha(vase));
    // After its period the texture is back where it started.
    for (int frame = 31; frame < 121; frame++)
        ASSERT_EQ(QS_OK, g.Frame());
    moved = uvs(vase);
    for (size_t i = 0; i < moved.size(); i++)
        EXPECT_NEAR(vaseStart[i].x, moved[i].x, 0.05f) << i;
}

}  // namespace
