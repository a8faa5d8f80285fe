// Loading and releasing an object and its models: the checks of the models against the elements,
// the modifiers file and the play positions kept over an unload, the script of the current step
// and the start states.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "HiddenObjects/src.v3/core/SharedInfos.h"
#include "HiddenObjects/src.v3/objects/ObjectServices.h"
#include "HiddenObjects/src.v3/objects/ObjectsBase.h"
#include "Qualtro3D/3DMath.h"
#include "Qualtro3D/3DObject.h"
#include "Qualtro3D/3DObjectModifier.h"
#include "Qualtro3D/3DObjectRaw.h"
#include "Qualtro3D/3DTexture.h"
#include "Qualtro3D/3DWorld.h"
#include "Qualtro3D_ToolBox/ManagedWorld/StringsManager.h"
#include "QualtroUtils/UtilsFile.h"
#include "QualtroUtils/UtilsString.h"
#include "tests/game/objects/ObjectFixtures.h"
#include "tests/support/ChunkRoundTrip.h"
#include "tests/support/MemoryRenderer.h"
#include "tools/fixtures/Fixtures.h"

namespace {

// Builds the seven modifier slots of one element with the scale slot filled and the other six left
// empty. A record pairs a duration with the scale at its start: {{10, 1}, {10, 3}} runs from 1
// towards 3 over the first 10 units of time.
std::array<AniSlot, 7> ScaleSlot(const std::vector<std::pair<float, float>>& records)
{
    std::array<AniSlot, 7> slots;
    // The record count is stored beside the bytes, not derived from them on reading, so a test can
    // change one of the two and make them disagree.
    slots[SLOT_SCALE] = {(uint32_t)records.size(), ScaleModifierBytes(records)};
    return slots;
}

}  // namespace

TEST(ObjectLoad, LoadMakesModelsScriptCommandsAndTheDefaultPosition)
{
    ObjectWorld w;
    CTestObject o(w.ctx.get(), 513, 4);
    ASSERT_EQ(o.Load(), QS_OK);
    EXPECT_NE(o.m_pModel, nullptr);
    EXPECT_NE(o.m_pCollision, nullptr);
    EXPECT_EQ(o.m_pModel->GetCreateFlags(), 0x28011u);
    EXPECT_EQ(o.m_pModel->GetRenderFlags(), 0x20C29u);
    // The collision model is drawn with flags of its own: compared with 0x20C29 of the drawn
    // model, 0x24429 has bit 0x4000 set and bit 0x800 cleared.
    EXPECT_EQ(o.m_pCollision->GetRenderFlags(), 0x24429u);
    EXPECT_NE(o.m_pScript, nullptr);
    EXPECT_EQ(o.m_cmdActivate.nAction, COMMAND_ACTION_SHOW_OBJECT);
    EXPECT_EQ(o.m_cmdFinish.nAction, COMMAND_ACTION_SCRIPT_EVENT);
    EXPECT_EQ(w.services.Count("RegisterBuiltins"), 1u);
    EXPECT_EQ(o.m_nChapterStepCount, 4u);
    o.Release();
    EXPECT_EQ(o.m_pModel, nullptr);
    EXPECT_EQ(w.services.Count("DeleteScript"), 1u);
    // Read while the object and its world are still in scope, so it is Release, not a destructor,
    // that has to bring the count of live objects back to zero.
    EXPECT_EQ(CMemObject::s_nLive, 0);
}

// Breaks one step of Load at a time: making the script, registering with it, and making the engine
// objects. The blocks share one world, so each fault is switched off again at the end of its
// block; left on, it would also hit the cases after it.
TEST(ObjectLoad, LoadFailures)
{
    ObjectWorld w;
    {
        w.services.failCreateScript = true;
        CTestObject o(w.ctx.get(), 513, 0);
        // Failing to make the script is reported as out of memory, which callers can tell apart
        // from the plain QS_FAIL of the other two faults.
        EXPECT_EQ(o.Load(), QS_OUTOFMEMORY);
        w.services.failCreateScript = false;
    }
    {
        w.services.failRegister = true;
        CTestObject o(w.ctx.get(), 513, 0);
        EXPECT_EQ(o.Load(), QS_FAIL);
        w.services.failRegister = false;
    }
    {
        w.engine->m_faults.failCreateObject = true;
        CTestObject o(w.ctx.get(), 513, 0);
        EXPECT_EQ(o.Load(), QS_FAIL);
        w.engine->m_faults.failCreateObject = false;
    }
    // Release is not called in the blocks above, so whatever a Load that stopped half way had
    // already made must be gone by the time its object is destroyed.
    EXPECT_EQ(CMemObject::s_nLive, 0);
}

TEST(ObjectModel, LoadsBothModelsAndLaysOutOnce)
{
    ObjectWorld w;
    w.PutObject(0, MakeElementInfo(3), ModelRecipe{3});
    auto o = w.MakeObject(0);
    ASSERT_NE(o, nullptr);
    // A value other than zero, so that the check after the load can show that loading sets the
    // shift back to 0.
    w.ctx->m_nTextureReduceShift = 9;
    ASSERT_EQ(o->LoadReleaseModel(0), QS_OK);
    EXPECT_TRUE(o->IsModelLoaded());
    EXPECT_EQ(o->m_pModel->GetMaterialCount(), 3u);
    EXPECT_EQ(w.ctx->m_nTextureReduceShift, 0);
    EXPECT_EQ(w.services.Count("AddLoadedObject"), 1u);
    // Loaded already: nothing is read again.
    w.files.clear();
    EXPECT_EQ(o->LoadReleaseModel(0), QS_OK);
    EXPECT_EQ(o->ReleaseModel(false), QS_OK);
    EXPECT_FALSE(o->IsModelLoaded());
    // ReleaseModel empties the model but keeps the model object itself, so m_pModel can still be
    // used here. The full Release in the first test sets the pointer to null.
    EXPECT_EQ(o->m_pModel->GetMaterialCount(), 0u);
    // Releasing an unloaded model succeeds and does nothing: RemoveLoadedObject is still counted
    // once afterwards, matching the single AddLoadedObject.
    EXPECT_EQ(o->ReleaseModel(false), QS_OK);
    EXPECT_EQ(w.services.Count("RemoveLoadedObject"), 1u);
}

// The element infos fix how many sub-objects the models need. The drawn model must have exactly
// one for each element, while the collision model may have more but not fewer. Parent indices must
// be -1 or name an existing element, and following them must come to an end: {2, 0, 1} goes 0, 2,
// 1 and back to 0, so it is refused.
TEST(ObjectModel, ModelsThatDoNotMatchTheElementsAreRefused)
{
    const struct {
        const char* what;
        ModelRecipe drawn;
        // Number of sub-objects in the collision model, set apart from the drawn one so that
        // either can be wrong alone.
        uint32_t collision;
        bool loads;
    } cases[] = {
        {"as many sub-objects as elements", ModelRecipe{3}, 3, true},
        {"a collision model with more", ModelRecipe{3}, 5, true},
        {"a drawn model with fewer", ModelRecipe{2}, 3, false},
        {"a drawn model with more", ModelRecipe{4}, 4, false},
        {"a collision model with fewer", ModelRecipe{3}, 2, false},
        {"parents within the elements", ModelRecipe{3, 10.0f, {-1, 0, 1}}, 3, true},
        {"a parent past the elements", ModelRecipe{3, 10.0f, {-1, 3, -1}, ""}, 3, false},
        {"a parent cycle", ModelRecipe{3, 10.0f, {2, 0, 1}}, 3, false},
        {"a parent of itself", ModelRecipe{3, 10.0f, {-1, 1, -1}}, 3, false},
    };
    for (const auto& c : cases) {
        ObjectWorld w;
        w.PutObject(0, MakeElementInfo(3), c.drawn);
        // Replaces the collision file that PutObject has just written, so this line must come
        // after that call.
        w.Put(0, u".col.3dx", WriteModel(w.ctx.get(), ModelRecipe{c.collision}));
        auto o = w.MakeObject(0);
        ASSERT_NE(o, nullptr);
        EXPECT_EQ(QSucceeded(o->LoadReleaseModel(0)), c.loads) << c.what;
        EXPECT_EQ(o->IsModelLoaded(), c.loads) << c.what;
        // Holds for the refused models too: a failed load must not leave a shift behind in the
        // context, which is shared with other loads.
        EXPECT_EQ(w.ctx->m_nTextureReduceShift, 0) << c.what;
    }
}

TEST(ObjectModel, MissingModelFilesFail)
{
    for (const char16_t* missing : {u".obj.3dx", u".col.3dx"}) {
        ObjectWorld w;
        w.PutObject(0, MakeElementInfo(1), ModelRecipe{1});
        // PutObject writes a complete set of files first, so the erased one is the single reason
        // for the failure. Both models are required, unlike the modifiers file, which may be
        // missing.
        w.files.erase(ObjectWorld::FileName(0, missing));
        auto o = w.MakeObject(0);
        ASSERT_NE(o, nullptr);
        EXPECT_EQ(o->LoadReleaseModel(0), QS_FAIL);
        EXPECT_FALSE(o->IsModelLoaded());
    }
}

// Checks the renaming twice: through a full model load, where the texture really is read, and by
// calling LocaliseModelTextures on a raw mesh, where the resulting names can be read directly.
TEST(ObjectModel, TexturesTakeTheLanguageVariantThePackHolds)
{
    // Static because the lookup below is stored as a plain function pointer: a lambda converted to
    // one cannot capture, so it could not reach a local vector. Static data outlives the test
    // body, hence the clear for repeated runs.
    static std::vector<std::u16string> s_packNames;
    s_packNames.clear();
    ObjectWorld w;
    class CLanguage : public CStringsManager {
    public:
        explicit CLanguage(WorldContext* ctx) : CStringsManager(ctx, nullptr) { SetLanguage(1); }
    } strings(w.ctx.get());
    w.services.strings = &strings;
    // Stands in for the pack index. It notes each name asked for and knows a single entry, so
    // cup.png has a variant while wall.png has none.
    w.ctx->m_pfnFindPackerEntry = [](const char16_t* name, ResPacker*) -> QSTATUS {
        s_packNames.push_back(name);
        return std::u16string(name) == u"cup.fr.png" ? QS_OK : QS_FAIL;
    };
    // The variant needs real image data because the load below reads it: 2 by 2 pixels of 4 bytes
    // make the 16 bytes given. No plain cup.png is provided here.
    w.files[u"cup.fr.png"] = qfix::MakePngSimple(2, 2, 4, qfix::Bytes(16, 0xFF));
    w.PutObject(0, MakeElementInfo(2), ModelRecipe{2, 10.0f, {}, "cup.png"});
    auto cup = w.MakeObject(0);
    ASSERT_NE(cup, nullptr);
    ASSERT_EQ(cup->LoadReleaseModel(0), QS_OK);
    ASSERT_NE(cup->m_pModel->GetTexture(1, 0), nullptr);
    EXPECT_EQ(QUtf16ToUtf8(cup->m_pModel->GetTexture(1, 0)->GetName()), "cup.fr.png");
    // The same name twice is looked up once.
    EXPECT_EQ(std::count(s_packNames.begin(), s_packNames.end(), u"cup.fr.png"), 1);

    // Names without an extension or without a variant in the pack stay as they are.
    C3DObjectRaw raw(w.ctx.get());
    // Four sub-meshes but three names: the last one keeps a null name, which the renaming has to
    // step over and leave null.
    raw.AddSubMeshes(4, PRIM_TRIANGLELIST, 0, nullptr, "s");
    raw.SetSubMeshTexture(0, "plain", 0, 0);
    raw.SetSubMeshTexture(1, "wall.png", 0, 0);
    raw.SetSubMeshTexture(2, "cup.png", 0, 0);
    EXPECT_EQ(cup->LocaliseModelTextures(&raw), QS_OK);
    // Points into raw, so the names must be compared before raw is released.
    C3DObjectRawMesh* m = raw.GetMesh();
    EXPECT_STREQ(m->ppTextureNames[0], "plain");
    EXPECT_STREQ(m->ppTextureNames[1], "wall.png");
    EXPECT_STREQ(m->ppTextureNames[2], "cup.fr.png");
    EXPECT_EQ(m->ppTextureNames[3], nullptr);
    raw.Release();
    // The strings object was declared after the world and is therefore destroyed before it.
    // Without this line the services would hold a pointer to a dead object while the world is torn
    // down.
    w.services.strings = nullptr;
}

TEST(ObjectModifiers, TheFileGivesEachElementItsSlots)
{
    ObjectWorld w;
    w.PutObject(0, MakeElementInfo(2), ModelRecipe{2});
    std::array<AniSlot, 7> none;
    // The file lists the elements in order. Element 0 gets seven empty slots and element 1 a
    // scale, so a mix-up of the two shows in the checks on GetModifier.
    w.Put(0, u".ani.raw", WriteAniRaw(2, {none, ScaleSlot({{10.0f, 1.0f}, {10.0f, 3.0f}})}));
    auto o = w.MakeObject(0);
    ASSERT_NE(o, nullptr);
    ASSERT_EQ(o->LoadReleaseModel(0), QS_OK);
    // An empty slot makes no modifier at all, so callers of GetModifier must be ready for null.
    EXPECT_EQ(o->GetModifier(0, SLOT_SCALE), nullptr);
    C3DObjectModifier* scale = o->GetModifier(1, SLOT_SCALE);
    ASSERT_NE(scale, nullptr);
    EXPECT_EQ(scale->GetTarget(), 1u);
    EXPECT_EQ(scale->GetObject(), o->m_pModel);
    // Half way through the first record the element is scaled by 2.
    for (int i = 0; i < 5; i++)
        o->UpdateElementTransform(1, 1.0f, false);
    // Five steps of 1.0 are half of the first record's 10, and the value moves linearly to the
    // next record's: 1 + (3 - 1) * 5 / 10 = 2. The first matrix entry is the scale along x.
    EXPECT_NEAR(o->GetElement(1)->m_mWorld.m[0], 2.0f, 1e-4f);
}

// The modifiers file may be missing, which means an object without animations. Once it is present
// it must be whole and agree with the element infos, otherwise the entire model load fails; a bad
// file is not treated like a missing one.
TEST(ObjectModifiers, RefusedAndMissingFiles)
{
    std::array<AniSlot, 7> none;
    std::array<AniSlot, 7> bad = ScaleSlot({{1.0f, 1.0f}});
    bad[SLOT_SCALE].bytes[0] = 4;  // version
    std::array<AniSlot, 7> tooMany = ScaleSlot({{1.0f, 1.0f}});
    // The slot still holds the bytes of one record, so the count promises far more than the file
    // contains and the reader has to check it against what is left.
    tooMany[SLOT_SCALE].records = 0x40000000;
    std::vector<uint8_t> cut = WriteAniRaw(1, {none});
    // Starts from a file that loads, the same content as the second case, and drops its last two
    // bytes so that the end falls inside the slot data.
    cut.resize(cut.size() - 2);
    const struct {
        const char* what;
        bool present;
        std::vector<uint8_t> bytes;
        bool loads;
    } cases[] = {
        {"missing: no animations", false, {}, true},
        {"element count of the element infos", true, WriteAniRaw(1, {none}), true},
        {"another element count", true, WriteAniRaw(2, {none, none}), false},
        {"short", true, {1, 0, 0}, false},
        {"a slot cut short", true, cut, false},
        {"a modifier of another version", true, WriteAniRaw(1, {bad}), false},
        {"a record count past the end", true, WriteAniRaw(1, {tooMany}), false},
    };
    for (const auto& c : cases) {
        ObjectWorld w;
        w.PutObject(0, MakeElementInfo(1), ModelRecipe{1});
        if (c.present)
            w.Put(0, u".ani.raw", c.bytes);
        auto o = w.MakeObject(0);
        ASSERT_NE(o, nullptr);
        EXPECT_EQ(QSucceeded(o->LoadReleaseModel(0)), c.loads) << c.what;
        // Release is called after refused loads as well, so it has to cope with an object whose
        // model was only partly read.
        o->Release();
    }
}

// ReleaseModel stores the record and time of the modifiers in the element, and the next
// LoadReleaseModel puts them into the newly read ones. Without this an object would start its
// animations again after each unload.
TEST(ObjectModifiers, PlayPositionsSurviveAModelReload)
{
    ObjectWorld w;
    EIFile f = MakeElementInfo(2);
    // Gives element 1 an animation entry of its own while element 0 has none. Both must come back
    // at the saved position, so the entry must not restart element 1 when the model is loaded
    // again.
    f.elements[1].animations = {{MODIFIER_MODE_LOOP, 0, 0.0f, 0, 0, ""}};
    w.PutObject(0, f, ModelRecipe{2});
    const auto slot = ScaleSlot({{10.0f, 1.0f}, {10.0f, 2.0f}, {10.0f, 3.0f}});
    w.Put(0, u".ani.raw", WriteAniRaw(2, {slot, slot}));
    auto o = w.MakeObject(0);
    ASSERT_NE(o, nullptr);
    ASSERT_EQ(o->LoadReleaseModel(0), QS_OK);
    // Fifteen steps of 1.0 use up the first record of 10 and go 5 into the second, which gives
    // record 1 and time 5 below.
    for (int i = 0; i < 15; i++) {
        o->UpdateElementTransform(0, 1.0f, false);
        o->UpdateElementTransform(1, 1.0f, false);
    }
    ASSERT_EQ(o->ReleaseModel(false), QS_OK);
    ASSERT_NE(o->GetElement(0)->m_pSavedModifiers, nullptr);
    ASSERT_EQ(o->LoadReleaseModel(0), QS_OK);
    for (int32_t e = 0; e < 2; e++) {
        uint32_t record = 0;
        float time = 0.0f;
        o->GetModifier(e, SLOT_SCALE)->GetPlayPosition(&record, &time);
        EXPECT_EQ(record, 1u) << e;
        EXPECT_NEAR(time, 5.0f, 1e-4f) << e;
        // The saved state is used up by the reload. If it stayed, an old position could be applied
        // a second time later.
        EXPECT_EQ(o->GetElement(e)->m_pSavedModifiers, nullptr) << e;
    }
}

TEST(ObjectModifiers, RangeModeAndRandomPosition)
{
    ObjectWorld w;
    w.PutObject(0, MakeElementInfo(1), ModelRecipe{1});
    std::array<AniSlot, 7> slots = ScaleSlot({{1.0f, 1.0f}, {1.0f, 2.0f}, {1.0f, 4.0f}});
    w.Put(0, u".ani.raw", WriteAniRaw(1, {slots}));
    auto o = w.MakeObject(0);
    ASSERT_NE(o, nullptr);
    ASSERT_EQ(o->LoadReleaseModel(0), QS_OK);
    EXPECT_EQ(o->SetElementModifiersRange(0, 1, 2, 0.0f, true), 3u);
    C3DObjectModifier* m = o->GetModifier(0, SLOT_SCALE);
    // Range keys are record indices counted from zero, so 1 and 2 are the second and the last of
    // the three records.
    EXPECT_EQ(m->GetState()->nStartKey, 1u);
    EXPECT_EQ(m->GetState()->nEndKey, 2u);
    o->SetElementModifiersMode(0, MODIFIER_MODE_ONCE, true, true, true, false);
    EXPECT_EQ(m->GetState()->nMode, MODIFIER_MODE_ONCE);  // only the texture slot loops the texture
    EXPECT_TRUE(m->GetState()->nFlags & MODIFIER_FLAG_PAUSED);
    o->SetElementAnimationRandomSpeed(0);
    // A random place between 5 % and 95 % of the whole run.
    const float t = (float)m->GetState()->nRecord + m->GetState()->fTime;
    EXPECT_GE(t, 0.15f - 1e-4f);
    EXPECT_LE(t, 2.85f + 1e-4f);
    EXPECT_EQ(o->SetElementModifiersRange(5, 0, 0, 0.0f, true), 0u);  // no such element
}

// A step table holds one byte per chapter step, nonzero where a script exists. The search goes
// down from the chapter asked for to the nearest such step: with {1, 0, 0, 1, 0, 0}, chapter 5
// finds 3 and chapter 2 finds 0. It fails when it reaches the start without one, as {0, 0, 1} does
// from chapter 1, and for a negative chapter.
TEST(ObjectScript, TheHighestStepWithAScriptIsLoaded)
{
    const struct {
        std::vector<uint8_t> steps;
        int32_t chapter;
        int32_t loaded;   // -1: refused
    } cases[] = {
        {{1, 0, 0, 1, 0, 0}, 5, 3},
        {{1, 0, 0, 1, 0, 0}, 3, 3},
        {{1, 0, 0, 1, 0, 0}, 2, 0},
        {{1, 0, 0, 1, 0, 0}, 0, 0},
        {{1}, 3, 0},                 // a step past a one-byte table
        {{0, 0, 1}, 1, -1},
        {{1, 1}, -1, -1},
    };
    for (const auto& c : cases) {
        ObjectWorld w;
        EIFile f = MakeElementInfo(1);
        f.steps = c.steps;
        w.Put(0, u".raw", WriteElementInfo(f));
        auto o = w.MakeObject(0);
        ASSERT_NE(o, nullptr);
        const QSTATUS status = o->LoadReleaseParam(c.chapter, false);
        if (c.loaded < 0) {
            EXPECT_EQ(status, QS_FAIL) << c.chapter;
            // A refused chapter must fail before any script is run, not after trying a file.
            EXPECT_EQ(w.services.Count("RunScriptFile"), 0u);
        } else {
            EXPECT_EQ(status, QS_OK) << c.chapter;
            EXPECT_EQ(o->m_nLoadedStep, c.loaded);
            // The file name carries the step that was found, not the chapter that was asked for:
            // chapter 5 in the first case runs the script of step 3.
            const std::string file = "RunScriptFile _raw.full.Win32/Test_object_0." + std::to_string(c.loaded) + ".script";
            EXPECT_EQ(w.services.Count(file), 1u) << file;
        }
    }
}

// With zero chapters there is no step table at all, so the pointer is null and the search must not
// touch it. Forcing the load makes no difference.
TEST(ObjectScript, NoChaptersMeansNoScript)
{
    ObjectWorld w;
    w.services.chapters = 0;
    EIFile f = MakeElementInfo(1);
    f.steps.clear();
    w.Put(0, u".raw", WriteElementInfo(f));
    auto o = w.MakeObject(0);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->m_pChapterSteps, nullptr);
    EXPECT_EQ(o->LoadReleaseParam(0, false), QS_FAIL);
    EXPECT_EQ(o->LoadReleaseParam(3, true), QS_FAIL);
}

TEST(ObjectScript, ALoadedStepIsLoadedAgainOnlyWhenForced)
{
    ObjectWorld w;
    w.Put(0, u".raw", WriteElementInfo(MakeElementInfo(1)));
    auto o = w.MakeObject(0);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->LoadReleaseParam(0, false), QS_OK);
    EXPECT_EQ(o->LoadReleaseParam(0, false), QS_OK);
    EXPECT_EQ(w.services.Count("RunScriptFile"), 1u);
    EXPECT_EQ(o->LoadReleaseParam(0, true), QS_OK);
    EXPECT_EQ(w.services.Count("RunScriptFile"), 2u);
    // ResetScript forgets which step is loaded, so the same step is read again although the next
    // call does not force it.
    o->ResetScript();
    EXPECT_EQ(o->LoadReleaseParam(0, false), QS_OK);
    EXPECT_EQ(w.services.Count("RunScriptFile"), 3u);
}

// AutoLoadReleaseModel does the whole start in one call: it loads the model and the script and
// carries the start state to 2, calling OnStart and OnRun on the way. A later Update finds state 2
// and must not call them again.
TEST(ObjectScript, AutoLoadRunsTheStartStepsOnce)
{
    ObjectWorld w;
    w.PutObject(0, MakeElementInfo(1), ModelRecipe{1});
    auto o = w.MakeObject(0, OBJECT_KIND_LABELS);
    ASSERT_NE(o, nullptr);
    ASSERT_EQ(o->AutoLoadReleaseModel(0), QS_OK);
    EXPECT_TRUE(o->IsModelLoaded());
    EXPECT_EQ(o->m_bInUse, 1);
    EXPECT_EQ(o->m_bLocked, 0);
    EXPECT_EQ(o->m_nStartState, 2);
    EXPECT_EQ(w.services.Count("Call OnStart"), 1u);
    EXPECT_EQ(w.services.Count("Call OnRun"), 1u);
    o->Update();
    EXPECT_EQ(w.services.Count("Call OnStart"), 1u);
}

TEST(ObjectScript, UpdateMovesTheStartStates)
{
    ObjectWorld w;
    w.Put(0, u".raw", WriteElementInfo(MakeElementInfo(1)));
    auto o = w.MakeObject(0);
    ASSERT_NE(o, nullptr);
    // Without a script the start state has to wait at 0. Moving on here would mean that OnStart is
    // never called once the script arrives.
    o->Update();
    EXPECT_EQ(o->m_nStartState, 0);  // no script yet
    ASSERT_EQ(o->LoadScript(0, false), QS_OK);
    w.services.failCall = true;      // failing entries do not hold the states back
    // One Update goes through both start steps, from 0 to 2. No model is loaded in this test, so
    // the states depend on the script alone.
    o->Update();
    EXPECT_EQ(o->m_nStartState, 2);
    EXPECT_EQ(w.services.Count("Call OnStart"), 1u);
    EXPECT_EQ(w.services.Count("Call OnRun"), 1u);
}

// An object made without the world's services (none in its shared block, or no context) has no
// script: making one and every call of it fail instead of reaching for missing services.
TEST(ObjectScript, WithoutServicesTheScriptCallsFail)
{
    ObjectWorld w;
    w.shared->m_pObjectServices = nullptr;
    CTestObject inWorld(w.ctx.get(), 513, 0);
    CTestObject alone(nullptr, 513, 0);
    for (CTestObject* o : {&inWorld, &alone}) {
        // Goes through the full range of script entries, so an entry added later is covered
        // without a change here.
        for (int32_t event = 0; event < SCRIPT_ENTRY_COUNT; event++)
            EXPECT_EQ(o->CallScriptEvent(event), QS_FAIL) << event;
        EXPECT_EQ(o->CallScriptFunction("onClick", 0, true, nullptr, 0), QS_FAIL);
        EXPECT_EQ(o->CallScriptFunctionByIndex(0, 0, false, nullptr, 0), QS_FAIL);
        EXPECT_EQ(o->CreateScriptContext(), QS_FAIL);
        EXPECT_EQ(o->m_pScript, nullptr);
    }
    // The failures are reported through return values only; the context's last error stays
    // untouched.
    EXPECT_EQ(w.ctx->m_nLastError, QS_OK);
}

// Objects made without the world's services: one in a context whose shared block names none (its
// elements read from memory), one without a context, and a loaded one whose services went away.
// No entry point crashes, and those that need the services report failure.
TEST(ObjectServices, WithoutServicesNoEntryPointCrashesAndTheServicedOnesFail)
{
    ObjectWorld w;
    // Kept so that the services can be put back at the end, where the loaded object still needs
    // them to free its effects and tutorial entries.
    CObjectServices* services = w.shared->m_pObjectServices;
    EIFile f = MakeElementInfo(3);
    w.PutObject(0, f, ModelRecipe{3, 10.0f});
    std::unique_ptr<CTestObject> loaded = w.MakeObject(0);
    ASSERT_NE(loaded, nullptr);
    ASSERT_EQ(loaded->LoadReleaseModel(0), QS_OK);
    const CommandHandle handle = {COMMAND_ACTION_SCRIPT_EVENT, 1, 0x1001u, 0, 0};
    ASSERT_EQ(loaded->AddClickedCommand(&handle), QS_OK);
    ASSERT_EQ(loaded->AddElementClickedCommand(2, &handle), QS_OK);
    ASSERT_EQ(loaded->AddElementAnimationCommand(0, &handle), QS_OK);
    // One kind of interaction per element, matching the table below: 0 is clicked, 1 is turned and
    // 2 is dragged. Their commands and handles are set up here so that those calls have something
    // to work on.
    const uint32_t flags[3] = {ELEMENT_CLICKABLE, ELEMENT_ROTABLE, ELEMENT_DRAGGABLE | ELEMENT_CLICKABLE};
    for (uint32_t i = 0; i < 3; i++) {
        SElementInfo* e = loaded->GetElement(i);
        e->m_nFlags = flags[i];
        e->m_nMode = 2;
        // Made-up handles. They only have to be nonzero, so that the stop and remove calls of the
        // table see running effects and reach the point where they would use the services.
        e->m_hFade = 5;
        e->m_hPositionMove = e->m_hRotation = e->m_hScale = e->m_hDropTarget = 6;
        MatrixIdentity(&e->m_mWorldView);
    }
    loaded->GetElement(0)->m_nTextIndex = 1;
    loaded->GetElement(1)->m_nScoreParam = 0;
    const STutoEntryRecord entry = {{0, 0, 0, 4, 120, 2, 0x41200000u, 0x10000004u}, {nullptr, nullptr}, 0};
    ASSERT_EQ(loaded->m_listTutoEntries.AddTail(services->MakeTutoEntry(&entry)), QS_OK);
    // Saved while the services are still there, since the tutorial entry is made by them. The
    // chunk is read back at the end by an object that has none.
    const std::vector<uint8_t> profileWithEntry = SaveOneChunk(1, [&](CChunkDocument& doc, CChunk* chunk) {
        return QSucceeded(loaded->SaveToProfile(&doc, chunk));
    });
    ASSERT_FALSE(profileWithEntry.empty());

    w.shared->m_pObjectServices = nullptr;
    CTestObject inWorld(w.ctx.get(), 513, 1);
    const std::vector<uint8_t> infos = WriteElementInfo(f);
    // Read from memory because ReadElementInfos fails without services, as the table checks. This
    // gives inWorld three elements, while the object without a context has none.
    ASSERT_EQ(inWorld.ReadElementInfosFromMemory(infos.data(), infos.size()), QS_OK);
    CTestObject alone(nullptr, 513, 2);

    // FAILS demands a failure status. ANY only demands that the call returns, because its result
    // may differ between the three objects.
    enum Answer { FAILS, ANY };
    const struct {
        const char* name;
        Answer answer;
        std::function<QSTATUS(CTestObject&)> call;
    } entryPoints[] = {
        {"render", ANY, [](CTestObject& o) { o.Render(); return QS_OK; }},
        {"update", ANY, [](CTestObject& o) { return o.Update(); }},
        {"pick", ANY, [](CTestObject& o) {
             SPickRecord pick = PICK_NONE;
             return o.PickElement(0.0f, 0.0f, &pick, 0.0f, -1, nullptr, nullptr);
         }},
        {"cursor", FAILS, [](CTestObject& o) { return o.UpdateCursor(0.0f, 0.0f, nullptr); }},
        {"mouse down", FAILS, [](CTestObject& o) { return o.OnMouseDown(0.0f, 0.0f, 0); }},
        {"mouse move", ANY, [](CTestObject& o) {
             // Puts the object into a drag, so that the move takes the dragging path. For the
             // object without elements the index also lies past the end.
             o.m_nDraggedElement = 2;
             return o.OnMouseMove(3.0f, 0.0f, 0);
         }},
        {"mouse up", ANY, [](CTestObject& o) { return o.OnMouseUp(3.0f, 0.0f, 0); }},
        {"click", FAILS, [](CTestObject& o) { return o.OnClick(0.0f, 0.0f, 0); }},
        {"item clicked", FAILS, [](CTestObject& o) { return o.OnElementClicked(0); }},
        {"item dragged", FAILS, [](CTestObject& o) { return o.OnElementDragged(2); }},
        {"item turned", FAILS, [](CTestObject& o) { return o.OnElementTurned(1); }},
        {"item reset", ANY, [](CTestObject& o) { return o.ResetElementState(2); }},
        {"item effect", FAILS, [](CTestObject& o) { return o.SetElementEffect(0, EFFECT_PULSE) ? QS_OK : QS_FAIL; }},
        {"item text", FAILS, [](CTestObject& o) { return o.UpdateElementText(0, 1, 0); }},
        {"item score", FAILS, [](CTestObject& o) { return o.UpdateElementScore(1, 0, 5, 0.0f, 0); }},
        {"item layout", ANY, [](CTestObject& o) { return o.LayoutElement(0); }},
        {"finish", FAILS, [](CTestObject& o) { return o.Finish(1) ? QS_OK : QS_FAIL; }},
        {"commands", ANY, [&](CTestObject& o) { return o.DispatchCommand(&handle, 0, 0, 0, 0) ? QS_OK : QS_FAIL; }},
        {"cheat step", FAILS, [](CTestObject& o) { return o.CheatStep(true); }},
        {"stops", ANY, [](CTestObject& o) {
             o.StopObjectMove();
             for (int32_t i = 0; i < 3; i++) {
                 o.StopElementFade(i);
                 o.RemoveElementDragDrop(i);
                 o.StopElementMove(i);
                 o.StopElementRotation(i);
                 o.StopElementScale(i);
             }
             o.RefreshGlobalDim();
             return QS_OK;
         }},
        {"profile", ANY, [](CTestObject& o) {
             const std::vector<uint8_t> saved = SaveOneChunk(1, [&](CChunkDocument& doc, CChunk* chunk) {
                 return QSucceeded(o.SaveToProfile(&doc, chunk));
             });
             LoadedChunk read(saved);
             return read.chunk ? o.LoadFromProfile(read.chunk) : QS_FAIL;
         }},
        {"load", FAILS, [](CTestObject& o) { return o.Load(); }},
        {"start", FAILS, [](CTestObject& o) { return o.AutoLoadReleaseModel(0); }},
        {"sounds", FAILS, [](CTestObject& o) { return o.LoadReleaseSounds(); }},
        {"element infos", FAILS, [](CTestObject& o) { return o.ReadElementInfos(u"_raw.full.Win32/Test_object_0.raw"); }},
        {"script reload", FAILS, [](CTestObject& o) { return o.ReloadScript(); }},
        {"model reload", FAILS, [](CTestObject& o) {
             // A loaded model makes LoadReleaseModel return QS_OK at once, so it is unloaded first
             // to force a real load, which then needs the services.
             o.ReleaseModel(false);
             return o.LoadReleaseModel(0);
         }},
        {"infos reload", FAILS, [](CTestObject& o) { return o.ReloadElementInfos(); }},
        {"release", ANY, [](CTestObject& o) { return o.Release(); }},
    };
    // The calls run in table order on the same object and build on each other's state. Those that
    // want a loaded model must stand before the model reload, which leaves it unloaded, and the
    // release must stay last.
    for (CTestObject* o : {loaded.get(), &inWorld, &alone}) {
        for (const auto& p : entryPoints) {
            SCOPED_TRACE(std::string(p.name) + (o == &alone ? " without a context" : o == &inWorld ? " in the world" : " after load"));
            const QSTATUS status = p.call(*o);
            if (p.answer == FAILS) {
                EXPECT_TRUE(QFailed(status));
            }
        }
    }
    // The tutorial entries of a profile are made through the services: the record is refused.
    LoadedChunk read(profileWithEntry);
    ASSERT_NE(read.chunk, nullptr);
    EXPECT_EQ(inWorld.LoadFromProfile(read.chunk), QS_FAIL);
    EXPECT_EQ(inWorld.m_listTutoEntries.GetFirst(), 0u);
    EXPECT_EQ(w.ctx->m_nLastError, QS_OK);
    // What only the services free waited for them.
    w.shared->m_pObjectServices = services;
    // The table has already called Release on this object without services. The effects are still
    // there, so that call left them alone instead of losing them, and the second Release can
    // finish the work.
    EXPECT_NE(loaded->m_pEffects, nullptr);
    EXPECT_EQ(loaded->Release(), QS_OK);
    EXPECT_EQ(loaded->m_pEffects, nullptr);
    EXPECT_EQ(loaded->m_listTutoEntries.GetFirst(), 0u);
}

TEST(ObjectEffects, AnElementEffectIsAddedOnceAndReplaced)
{
    ObjectWorld w;
    EIFile f = MakeElementInfo(2);
    f.elements[1].effect = EFFECT_PULSE;
    w.PutObject(0, f, ModelRecipe{2});
    auto o = w.MakeObject(0);
    ASSERT_NE(o, nullptr);
    ASSERT_EQ(o->LoadReleaseModel(0), QS_OK);
    EXPECT_EQ(w.services.Count("AddEffect 3 1"), 1u);  // re-applied with the model
    // Element 1 already has this effect from its element info, so setting it again changes nothing
    // and returns false.
    EXPECT_FALSE(o->SetElementEffect(1, EFFECT_PULSE));
    EXPECT_TRUE(o->SetElementEffect(0, EFFECT_SWING));
    EXPECT_NE(o->GetElement(0)->m_pEffectParams, nullptr);
    EXPECT_NE(o->GetElement(0)->m_hEffect, 0u);
    // EFFECT_NONE takes the effect away: it counts as a change, clears the handle and causes the
    // one RemoveEffect call.
    EXPECT_TRUE(o->SetElementEffect(0, EFFECT_NONE));
    EXPECT_EQ(o->GetElement(0)->m_hEffect, 0u);
    EXPECT_EQ(w.services.Count("RemoveEffect"), 1u);
}
