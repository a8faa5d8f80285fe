// The plain levels (empty and mixture) and what every level gets from the level base: the slots
// it forwards answer 0 or the general failure, and its extra-render word "abuse".
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "HiddenObjects/src.v3/levels/ObjectsLevelBase.h"
#include "HiddenObjects/src.v3/objects/ScriptCall.h"
#include "HiddenObjects/src.v3/world/ObjectKinds.h"
#include "QualtroUtils/Chunk.h"
#include "tests/game/objects/ObjectFixtures.h"
#include "tests/support/ChunkRoundTrip.h"

namespace {

// A built-in call record of a name and a value.
QSTATUS Call(QSTATUS (CObjectsBase::*handler)(ScriptCallRecord*), CObjectsBase* o, const char* name,
             const char* value)
{
    // The handler reads both arguments as pointers stored in integer slots, and the rest of the
    // array is zero. The array and the record live on this stack frame, so they hold only for the
    // length of the call.
    uintptr_t args[SCRIPT_MAX_ARGS] = {(uintptr_t)name, (uintptr_t)value};
    ScriptCallRecord record{};
    record.pArgs = args;
    record.nArgCount = 2;
    // If the member is virtual, a call through the pointer dispatches on the object's real type,
    // so naming the CObjectsBase member at the call site still reaches a level's override.
    return (o->*handler)(&record);
}

// Gives null when any step fails. The world must already hold object 0, whose files are read here,
// and must outlive the result, which is built on the world's context.
std::unique_ptr<CObjectsBase> LoadedLevel(ObjectWorld* w, int32_t kind)
{
    std::unique_ptr<CObjectsBase> o(CreateObjectOfKind(w->ctx.get(), kind, 0, 0));
    // The steps run left to right and stop at the first failure: the object's own load, then its
    // element infos, then the model.
    if (!o || QFailed(o->Load()) || QFailed(o->ReadElementInfos(ObjectWorld::FileName(0, u".raw").c_str())) ||
        QFailed(o->LoadReleaseModel(0)))
        return nullptr;
    return o;
}

// The object's profile state as bytes, so that two states can be compared whole. Callers check for
// an empty result first, because two empty saves would compare equal and prove nothing.
std::vector<uint8_t> Saved(CObjectsBase* o)
{
    return SaveOneChunk(1, [o](CChunkDocument& doc, CChunk* chunk) { return QSucceeded(o->SaveToProfile(&doc, chunk)); });
}

}  // namespace

TEST(PlainLevels, EmptyAndMixtureTakeResetAndEveryParameterAndNoWordOfTheirOwn)
{
    ObjectWorld w;
    w.PutObject(0, MakeElementInfo(2), ModelRecipe{2});
    for (int32_t kind : {(int32_t)OBJECT_KIND_EMPTY, (int32_t)OBJECT_KIND_MIXTURE}) {
        SCOPED_TRACE(kind);
        std::unique_ptr<CObjectsBase> level = LoadedLevel(&w, kind);
        ASSERT_NE(nullptr, level);
        // Both kinds have to be built as the plain level class or a class derived from it.
        ASSERT_NE(nullptr, dynamic_cast<CObjectsLevelPlain*>(level.get()));
        EXPECT_EQ(1, level->m_bLevel) << "a level counts click abuse from its load";

        // Commands: "reset" clears the finish, any other word is refused and changes nothing.
        const struct {
            const char* word;
            QSTATUS answer;
        } words[] = {{"reset", QS_OK}, {"jump", QS_FAIL}, {"Reset", QS_FAIL}, {"", QS_FAIL}};
        for (const auto& c : words) {
            // Set before each word, so that a clearing shows: "reset" must turn the 1 into 0,
            // while "Reset", which differs only in case, must leave it at 1.
            level->m_bFinished = 1;
            EXPECT_EQ(c.answer, level->ExecuteCommand(c.word)) << c.word;
            EXPECT_EQ(c.answer == QS_OK ? 0 : 1, level->m_bFinished) << c.word;
        }
        // The last word is refused and leaves the finish at 1, so it is cleared by hand before the
        // states below are saved.
        level->m_bFinished = 0;

        // Every parameter is taken and nothing is kept of it: the saved object stays the same.
        const std::vector<uint8_t> before = Saved(level.get());
        ASSERT_FALSE(before.empty());
        for (const char* name : {"switch_row_col", "anything", ""})
            EXPECT_EQ(QS_HANDLED, Call(&CObjectsBase::SetObjectParameters, level.get(), name, "3x3")) << name;
        EXPECT_EQ(before, Saved(level.get()));

        // Extra renders: the level base's "abuse" only.
        const struct {
            const char* name;
            const char* value;
            QSTATUS answer;
            // The value of m_bLevel expected after the row.
            uint8_t abuse;
        } extras[] = {
            {"abuse", "off", QS_HANDLED, 0},       {"abuse", "maybe", QS_HANDLED, 0},
            {"abuse", "on", QS_HANDLED, 1},        {"flashlight", "on", QS_NOTHANDLED, 1},
            {"flashlight", "off", QS_NOTHANDLED, 1},
        };
        // The rows share one object, so their order counts. The flag starts at 1, "off" takes it
        // to 0, "maybe" is handled and leaves 0, "on" brings back 1, and the two flashlight rows
        // must keep that 1.
        for (const auto& e : extras) {
            EXPECT_EQ(e.answer, Call(&CObjectsBase::SetObjectExtraRender, level.get(), e.name, e.value))
                << e.name << " " << e.value;
            EXPECT_EQ(e.abuse, level->m_bLevel) << e.name << " " << e.value;
            EXPECT_EQ(0u, level->m_nObjectFlags & OBJECT_FLAG_FLASHLIGHT) << e.name << " " << e.value;
        }

        // The profile: the object's common state and nothing of its own, read back whole; a cut
        // record fails the load.
        const std::vector<uint8_t> saved = Saved(level.get());
        // A reference object with the same kind, index and files; the level's save has to match
        // its save byte for byte.
        CTestObject plain(w.ctx.get(), kind, 0);
        ASSERT_EQ(QS_OK, plain.Load());
        ASSERT_EQ(QS_OK, plain.ReadElementInfos(ObjectWorld::FileName(0, u".raw").c_str()));
        ASSERT_EQ(QS_OK, plain.LoadReleaseModel(0));
        // The extra-render rows changed this flag on the level, so it is copied to keep it from
        // causing a difference between the two saves.
        plain.m_bLevel = level->m_bLevel;
        EXPECT_EQ(saved, Saved(&plain)) << "no record of its own";
        plain.Release();
        {
            LoadedChunk loaded(saved);
            EXPECT_EQ(QS_OK, level->LoadFromProfile(loaded.chunk));
        }
        std::vector<uint8_t> cut = saved;
        // The division rounds down, so 101 bytes would leave 50.
        cut.resize(saved.size() / 2);
        LoadedChunk damaged(cut);
        // A cut record may give no chunk at all, and then there is nothing to hand to the level.
        if (damaged.chunk) {
            EXPECT_EQ(QS_FAIL, level->LoadFromProfile(damaged.chunk));
        }
        level->Release();
    }
}

TEST(LevelBase, EverySlotItForwardsAnswersZeroOrTheGeneralFailure)
{
    ObjectWorld w;
    w.PutObject(0, MakeElementInfo(2), ModelRecipe{2});
    std::unique_ptr<CObjectsBase> owned = LoadedLevel(&w, OBJECT_KIND_EMPTY);
    ASSERT_NE(nullptr, owned);
    // The cast has no run-time check and relies on the empty kind deriving from the level base.
    CObjectsLevelBase* level = static_cast<CObjectsLevelBase*>(owned.get());
    const std::vector<uint8_t> saved = Saved(level);
    ASSERT_FALSE(saved.empty());
    // Each row runs the level's slot and the object base's slot on the same object.
    const struct {
        const char* name;
        // The qualified call in each row switches off virtual dispatch and runs the base's code;
        // the plain call goes through the level. The object has two elements, so index 1 is the
        // last one and 9 is past the end. ReleaseModel stays last because it would take the model
        // away from the rows before it.
        std::function<QSTATUS(bool)> call;   // true: the object base's own slot
    } slots[] = {
        {"OnClick nowhere", [&](bool b) { return b ? level->CObjectsBase::OnClick(-5000.0f, -5000.0f, 0) : level->OnClick(-5000.0f, -5000.0f, 0); }},
        {"UpdateElementTransform", [&](bool b) { return b ? level->CObjectsBase::UpdateElementTransform(0, 1.0f, false) : level->UpdateElementTransform(0, 1.0f, false); }},
        {"UpdateElementTransform past the elements", [&](bool b) { return b ? level->CObjectsBase::UpdateElementTransform(9, 1.0f, false) : level->UpdateElementTransform(9, 1.0f, false); }},
        {"DrawElement", [&](bool b) { return b ? level->CObjectsBase::DrawElement(1) : level->DrawElement(1); }},
        {"DrawElement past the elements", [&](bool b) { return b ? level->CObjectsBase::DrawElement(9) : level->DrawElement(9); }},
        {"CheatStep", [&](bool b) { return b ? level->CObjectsBase::CheatStep(true) : level->CheatStep(true); }},
        {"OnMouseDown nowhere", [&](bool b) { return b ? level->CObjectsBase::OnMouseDown(-5000.0f, -5000.0f, 0) : level->OnMouseDown(-5000.0f, -5000.0f, 0); }},
        {"OnMouseMove", [&](bool b) { return b ? level->CObjectsBase::OnMouseMove(10.0f, 10.0f, 0) : level->OnMouseMove(10.0f, 10.0f, 0); }},
        {"OnMouseUp", [&](bool b) { return b ? level->CObjectsBase::OnMouseUp(10.0f, 10.0f, 0) : level->OnMouseUp(10.0f, 10.0f, 0); }},
        {"LoadReleaseModel loaded", [&](bool b) { return b ? level->CObjectsBase::LoadReleaseModel(0) : level->LoadReleaseModel(0); }},
        {"LoadElementFromProfile without a chunk", [&](bool b) { return b ? level->CObjectsBase::LoadElementFromProfile(nullptr, 0) : level->LoadElementFromProfile(nullptr, 0); }},
        {"SaveElementToProfile without a chunk", [&](bool b) { return b ? level->CObjectsBase::SaveElementToProfile(nullptr, nullptr, 0) : level->SaveElementToProfile(nullptr, nullptr, 0); }},
        {"LoadFromProfile without a chunk", [&](bool b) { return b ? level->CObjectsBase::LoadFromProfile(nullptr) : level->LoadFromProfile(nullptr); }},
        {"LoadFromProfile", [&](bool b) {
             // Opened anew for each call, so the second load does not start from a chunk the first
             // has already read.
             LoadedChunk loaded(saved);
             return b ? level->CObjectsBase::LoadFromProfile(loaded.chunk) : level->LoadFromProfile(loaded.chunk);
         }},
        {"ReleaseModel", [&](bool b) { return b ? level->CObjectsBase::ReleaseModel(false) : level->ReleaseModel(false); }},
    };
    // Without a failing and a succeeding row, one half of the mapping checked below would go
    // untested.
    bool failures = false, successes = false;
    for (const auto& slot : slots) {
        // The base runs first and the level then meets the state it left, so a row must be one
        // that can be called twice in succession.
        const QSTATUS base = slot.call(true), mapped = slot.call(false);
        // Only success or failure survives the forwarding: a specific failure code becomes
        // QS_FAIL, and a success code other than QS_OK becomes QS_OK.
        EXPECT_EQ(QFailed(base) ? QS_FAIL : QS_OK, mapped) << slot.name << " base " << std::hex << base;
        failures = failures || QFailed(base);
        successes = successes || QSucceeded(base);
    }
    EXPECT_TRUE(failures && successes) << "the table holds both answers";
    level->Release();
}
