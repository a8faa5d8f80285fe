// Click effects in the sample game: items faded out by clicks get the effect at their own place,
// each from the start of the effect's animation, until the animation ends; an object change drops
// them.
#include <gtest/gtest.h>

#include <cmath>

#include "HiddenObjects/src.v3/interface/ObjectsInterfaceEffects.h"
#include "tests/game/interface/frames/InterfaceGame.h"

namespace {

struct EffectsGame : InterfaceGame {
    CObjectsInterfaceEffects* effects = nullptr;
    int32_t sparkle = -1;

    void StartEffects()
    {
        ASSERT_NO_FATAL_FAILURE(Start());
        effects = dynamic_cast<CObjectsInterfaceEffects*>(Object(kSampleEffectsObject));
        ASSERT_NE(effects, nullptr);
        sparkle = effects->FindElementIndex("sparkle");
        ASSERT_EQ(effects->m_nEffectElement, sparkle);
        ASSERT_EQ(effects->GetPendingCount(), 0u);
    }
    void Find(const char* item) { ASSERT_EQ(QS_OK, scene->OnElementClicked(scene->FindElementIndex(item))); }
    // The effect draws of one frame.
    std::vector<MemDrawCall> EffectDraws()
    {
        std::vector<MemDrawCall> mine;
        for (const MemDrawCall& d : DrawsOf(FrameDraws(), effects))
            if (d.range == (uint32_t)sparkle)
                mine.push_back(d);
        return mine;
    }
    const SElementInfo* Item(const char* name) { return scene->GetElement((uint32_t)scene->FindElementIndex(name)); }
};

float Scale(const MemDrawCall& d)
{
    return std::sqrt(d.matrix.m[0] * d.matrix.m[0] + d.matrix.m[1] * d.matrix.m[1]);
}

}  // namespace

TEST(ClickEffects, TwoItemsFoundInOneFrameGetTheirEffectsAtTheirOwnPlaces)
{
    EffectsGame g;
    ASSERT_NO_FATAL_FAILURE(g.StartEffects());
    ASSERT_NO_FATAL_FAILURE(g.Find("key"));
    ASSERT_NO_FATAL_FAILURE(g.Find("cup"));
    EXPECT_EQ(g.effects->GetPendingCount(), 2u);
    const std::vector<MemDrawCall> draws = g.EffectDraws();
    ASSERT_EQ(draws.size(), 2u);
    const char* items[] = {"key", "cup"};
    for (size_t i = 0; i < 2; i++) {
        const SElementInfo* item = g.Item(items[i]);
        EXPECT_NEAR(draws[i].matrix.m[12], item->m_mWorldView.m[12], 0.5f) << items[i];
        EXPECT_NEAR(draws[i].matrix.m[13], item->m_mWorldView.m[13], 0.5f) << items[i];
    }
    EXPECT_FLOAT_EQ(Scale(draws[0]), Scale(draws[1]));
}

TEST(ClickEffects, EachEffectStartsAtTheBeginningAndEndsWithItsAnimation)
{
    EffectsGame g;
    ASSERT_NO_FATAL_FAILURE(g.StartEffects());
    ASSERT_NO_FATAL_FAILURE(g.Find("key"));
    ASSERT_NO_FATAL_FAILURE(g.Frames(20));
    ASSERT_NO_FATAL_FAILURE(g.Find("cup"));
    EXPECT_EQ(g.effects->GetPendingCount(), 2u);
    std::vector<MemDrawCall> draws = g.EffectDraws();
    ASSERT_EQ(draws.size(), 2u);
    // The key's ring has grown; the cup's starts small, as the key's did.
    EXPECT_LT(Scale(draws[1]), Scale(draws[0]) * 0.8f);
    // The key's effect ends about two seconds after its click, the cup's twenty frames later.
    int frames = 21;
    while (g.effects->GetPendingCount() == 2 && frames < 200) {
        g.EffectDraws();
        frames++;
    }
    EXPECT_GE(frames, 55);
    EXPECT_LE(frames, 70);
    draws = g.EffectDraws();
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_NEAR(draws[0].matrix.m[12], g.Item("cup")->m_mWorldView.m[12], 0.5f);
    ASSERT_NO_FATAL_FAILURE(g.Frames(30));
    EXPECT_EQ(g.effects->GetPendingCount(), 0u);
    EXPECT_TRUE(g.EffectDraws().empty());
}

TEST(ClickEffects, TheManagersResetDropsThePendingEffects)
{
    EffectsGame g;
    ASSERT_NO_FATAL_FAILURE(g.StartEffects());
    ASSERT_NO_FATAL_FAILURE(g.Find("lamp"));
    ASSERT_NO_FATAL_FAILURE(g.Frames(5));
    EXPECT_EQ(g.effects->GetPendingCount(), 1u);
    ASSERT_EQ(QS_OK, g.objects->ResetManagers(false));
    EXPECT_EQ(g.effects->GetPendingCount(), 0u);
    EXPECT_TRUE(g.EffectDraws().empty());
    // A click after it plays from the start again.
    ASSERT_NO_FATAL_FAILURE(g.Find("vase"));
    EXPECT_EQ(g.effects->GetPendingCount(), 1u);
}

TEST(ClickEffects, TheEffectsObjectTakesNoClickAndAnUnregisteredOneQueuesNothing)
{
    EffectsGame g;
    ASSERT_NO_FATAL_FAILURE(g.StartEffects());
    EXPECT_EQ(g.effects->OnClick(512.0f, 384.0f, 0), QS_FAIL);
    EXPECT_EQ(g.effects->UpdateElementTransform(g.sparkle, 1.0f, true), QS_FAIL);
    // Queued while the object flags are gone (a new registration), an effect waits without its
    // flag: it is not drawn until the next start, and the others keep theirs.
    uintptr_t args[SCRIPT_MAX_ARGS] = {(uintptr_t)"register_click_effect", (uintptr_t)"sparkle"};
    ScriptCallRecord call{};
    call.pArgs = args;
    call.nArgCount = 2;
    ASSERT_EQ(QS_HANDLED, g.effects->SetObjectParameters(&call));
    ASSERT_NO_FATAL_FAILURE(g.Find("clock"));
    EXPECT_EQ(g.effects->GetPendingCount(), 1u);
    EXPECT_TRUE(g.EffectDraws().empty());
    ASSERT_EQ(QS_OK, g.effects->PrepareRun());
    EXPECT_TRUE(g.EffectDraws().empty());
    ASSERT_NO_FATAL_FAILURE(g.Find("book"));
    EXPECT_EQ(g.EffectDraws().size(), 2u);
}
