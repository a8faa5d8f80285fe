// A game object's state in a profile: the round trip of its common state, command lists,
// messages, effects, tutorial entries and element states with their modifiers, the records that
// are refused, and the objects manager's special indexes.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "HiddenObjects/src.v3/core/SharedInfos.h"
#include "HiddenObjects/src.v3/motion/EffectManager.h"
#include "HiddenObjects/src.v3/objects/CommandList.h"
#include "HiddenObjects/src.v3/objects/ObjectItemAccess.h"
#include "HiddenObjects/src.v3/objects/ObjectsBase.h"
#include "HiddenObjects/src.v3/objects/ObjectsManager.h"
#include "HiddenObjects/src.v3/profile/ProfileObjects.h"
#include "Qualtro3D/3DObjectModifier.h"
#include "QualtroUtils/ChunkSync.h"
#include "QualtroUtils/UtilsString.h"
#include "tests/game/objects/ObjectFixtures.h"
#include "tests/support/ChunkRoundTrip.h"

namespace {

// The ids tell the object's children apart. Element chunks sit directly under the object's chunk
// beside others such as 20004 and 20006, so readers here compare ids and don't count on position
// alone.
constexpr int32_t kObjectChunk = 20000;
constexpr int32_t kElementChunk = 20001;
constexpr uint32_t kElements = 3;

// Services that know the scene: objects 0 to 3, each of kElements elements.
class CSceneServices : public CFakeServices {
public:
    int32_t GetObjectCount() override { return 4; }
    // An index outside 0 to 3 gives -1. The refused tutorial entries lean on these answers: object
    // 4 is beyond the scene and element 3 is beyond an object of three elements.
    int32_t GetObjectElementCount(int32_t index) override { return index >= 0 && index < 4 ? (int32_t)kElements : -1; }
};

std::array<AniSlot, 7> ScaleSlot()
{
    std::array<AniSlot, 7> slots;
    // Three records of length 10 each, so twelve updates of 1.0f end in record 1. A restored play
    // position can then be told from the start position of a fresh modifier.
    slots[SLOT_SCALE] = {3, ScaleModifierBytes({{10.0f, 1.0f}, {10.0f, 2.0f}, {10.0f, 3.0f}})};
    return slots;
}

// Object 0 with kElements elements (element 1 animated) and a scale modifier on each; object 1
// is the same with one element more.
struct ProfileScene {
    ObjectWorld w;
    CSceneServices services;

    ProfileScene()
    {
        services.context = w.ctx.get();
        // The shared infos keep a raw pointer to this scene's services, so the object calls made
        // in the tests reach the scene counts above.
        w.shared->m_pObjectServices = &services;
        // The effects an object saves are started through the object model's access, as in the game.
        w.shared->m_pItemAccess = GetObjectModelItemAccess();
        for (uint32_t index = 0; index < 2; index++) {
            // Object 0 gets 3 elements and object 1 gets 4. The model, the element info and the
            // modifier data are built from the same count so that they agree.
            const uint32_t count = kElements + index;
            EIFile f = MakeElementInfo(count);
            f.elements[1].animations = {{MODIFIER_MODE_LOOP, 0, 0.0f, 0, 2, ""}};
            w.PutObject((int32_t)index, f, ModelRecipe{count});
            w.Put((int32_t)index, u".ani.raw", WriteAniRaw(count, std::vector<std::array<AniSlot, 7>>(count, ScaleSlot())));
        }
    }
    // Members are destroyed in reverse order, so services goes before w. Putting the world's own
    // services back first keeps the shared infos from pointing at a destroyed object while w is
    // torn down.
    ~ProfileScene() { w.shared->m_pObjectServices = &w.services; }

    // Gives null when the object can't be made or its model fails to load, which the callers
    // check. The object uses the scene's world, so it must be destroyed before the scene;
    // declaring it after the scene in a test ensures that.
    std::unique_ptr<CTestObject> Make(bool modelLoaded, int32_t index = 0)
    {
        auto o = w.MakeObject(index);
        if (o && modelLoaded && QFailed(o->LoadReleaseModel(index)))
            return nullptr;
        return o;
    }
};

// The object's chunk with one element chunk per element.
std::vector<uint8_t> SaveObject(CObjectsBase& o)
{
    // A false from the callback ends the save with an empty byte vector, and the tests take an
    // empty result as a failed save.
    return SaveOneChunk(kObjectChunk, [&](CChunkDocument& doc, CChunk* chunk) {
        if (QFailed(o.SaveToProfile(&doc, chunk)))
            return false;
        // The element index is not written here. It is implied by the order of the chunks, so they
        // must be created in ascending order for LoadObject to hand each one to the right element.
        for (uint32_t i = 0; i < o.m_nElementCount; i++)
            if (QFailed(o.SaveElementToProfile(&doc, doc.CreateChunk(kElementChunk, chunk), (int32_t)i)))
                return false;
        return true;
    });
}

// Reads the object back, then each element chunk in order; the first failure.
QSTATUS LoadObject(CObjectsBase& o, const std::vector<uint8_t>& bytes)
{
    LoadedChunk loaded(bytes);
    if (!loaded.chunk)
        return QS_FAIL;
    // The object's common state goes first, because a record refused there must stop the load
    // before an element is touched.
    QSTATUS result = o.LoadFromProfile(loaded.chunk);
    int32_t element = 0;
    // The loop ends at the first failed element and returns that status. Children with other ids
    // are skipped without advancing the element number, so element 2 is the third chunk of id
    // 20001 wherever it stands among the children.
    for (CChunk* c = loaded.chunk->ReadFirstChild(); c && QSucceeded(result); c = loaded.chunk->ReadNextChild())
        if (c->GetId() == kElementChunk)
            result = o.LoadElementFromProfile(c, element++);
    return result;
}

// Where the data of a chunk starts in the saved bytes: the object's (no ids) or the element's
// chunk of that index, or one of its children.
size_t DataOffset(const std::vector<uint8_t>& bytes, int32_t element = -1, int32_t child = 0)
{
    // With element -1 and child 0 both searches are skipped and the object's own data is found.
    // DataOffset(b, 1, 20002) goes to the second element chunk and then to its child 20002, while
    // DataOffset(b, -1, 20006) looks among the object's children directly.
    LoadedChunk loaded(bytes);
    CChunk* at = loaded.chunk;
    int32_t seen = 0;
    // The loop steps through the children of at, so it must break as soon as at moves down to the
    // element. If no child matches, at stays on the enclosing chunk.
    for (CChunk* c = at->ReadFirstChild(); element >= 0 && c; c = at->ReadNextChild())
        if (c->GetId() == kElementChunk && seen++ == element) {
            at = c;
            break;
        }
    for (CChunk* c = at->ReadFirstChild(); child && c; c = at->ReadNextChild())
        if (c->GetId() == child) {
            at = c;
            break;
        }
    return at->GetHeaderOffset() + CHUNK_HEADER_SIZE;
}

// Replaces the word at that offset, which must hold the value expected there.
void PutU32(std::vector<uint8_t>& bytes, size_t at, uint32_t expected, uint32_t v)
{
    // The word is copied with memcpy because offsets such as 59 are not aligned. Checking the old
    // value catches an offset that no longer fits the record layout, which could otherwise make a
    // refusal test pass for the wrong reason.
    uint32_t old = 0;
    std::memcpy(&old, &bytes[at], 4);
    EXPECT_EQ(old, expected) << "at " << at;
    std::memcpy(&bytes[at], &v, 4);
}

CommandHandle Handle(int32_t slot)
{
    // The values differ by slot and by field: Handle(3) carries 3, 0x1003, 6 and 9. A handle
    // restored from another list, or with fields swapped, therefore shows up in a comparison.
    return CommandHandle{COMMAND_ACTION_SCRIPT_EVENT, slot, 0x1000u + (uint32_t)slot, slot * 2, slot * 3};
}

STutoEntryRecord TutoEntry(uint32_t element, const char* popup, uint8_t done)
{
    // Word 1 is the object index and word 2 the element index. Chunk 20006 has four bytes before
    // the first entry's words, so the refusal cases edit them at 4 + 4 and 4 + 8. The record
    // borrows the popup text, which must outlive it.
    STutoEntryRecord r = {{0, 0, element, 4, 120, 2, 0x41200000u, 0x10000004u}, {const_cast<char*>(popup), nullptr}, done};
    return r;
}

// Offsets in the object's data of an object without command lists.
constexpr size_t kElementCountAt = 59;
constexpr size_t kOpacityAt = 9;
constexpr size_t kDraggedElementAt = 13;

}  // namespace

TEST(ObjectProfile, RoundTripOfListsMessagesEffectsTutorialEntriesAndElements)
{
    ProfileScene scene;
    auto a = scene.Make(true);
    ASSERT_NE(a, nullptr);
    const CommandHandle h1 = Handle(1), h2 = Handle(2), h3 = Handle(3);
    // Two commands on element 0 check count and order, while element 1 gets none so that its list
    // must come back null.
    ASSERT_EQ(a->AddElementClickedCommand(0, &h1), QS_OK);
    ASSERT_EQ(a->AddElementClickedCommand(0, &h2), QS_OK);
    ASSERT_EQ(a->AddElementAnimationCommand(2, &h3), QS_OK);
    ASSERT_EQ(a->AddLoadedCommand(&h2), QS_OK);
    // The messages are passed as heap copies and the test frees neither of them.
    a->PostObjectMessage(StrDuplicateA("first"), 1, 2);
    a->PostObjectMessage(StrDuplicateA("second"), -3, 4);
    ASSERT_NE(a->m_pEffects->AddEffect(EFFECT_PULSE, 0, 1), 0u);
    // The finished entry stands between two pending ones, so dropping it must not disturb the
    // order or lose the entry after it.
    for (const STutoEntryRecord& r : {TutoEntry(1, "pending", 0), TutoEntry(2, "done", 1), TutoEntry(0, nullptr, 0)})
        a->m_listTutoEntries.AddTail(scene.services.MakeTutoEntry(&r));
    a->m_nMouseConfig = 3;
    a->m_fOpacity = 0.25f;
    a->m_nDraggedElement = 2;
    a->m_nObjectFlags = 0x203;
    a->m_bFinished = 1;
    // Element 0 keeps its default mode and stands for a free drag; element 1 is switched to a
    // strip below. The two differ in whether the saved drag offset is applied on load.
    SElementInfo* freeDrag = a->GetElement(0);
    SElementInfo* strip = a->GetElement(1);
    freeDrag->m_vDragOffset = {5.0f, 6.0f, 0.0f};
    freeDrag->m_fTurnAngle = 1.5f;
    freeDrag->m_nFlags = ELEMENT_CLICKABLE | ELEMENT_DRAGGABLE;
    freeDrag->m_nLayerMask = 0x0F0F;
    freeDrag->m_fElementBrightness = 0.5f;
    freeDrag->m_hFade = 7;
    freeDrag->m_nDragPartner = 2;
    // The element holds a bare array with a separate count, so m_nGroupCount must match the two
    // integers allocated here.
    freeDrag->m_pGroup = (int32_t*)QCALLOC(2, sizeof(int32_t));
    freeDrag->m_pGroup[0] = 1;
    freeDrag->m_pGroup[1] = 2;
    freeDrag->m_nGroupCount = 2;
    strip->m_nMode = ELEMENT_MODE_STRIP_X;
    strip->m_vDragOffset = {-40.0f, 0.0f, 0.0f};
    strip->m_nCurrentAnimation = 0;
    for (int i = 0; i < 12; i++)
        a->UpdateElementTransform(1, 1.0f, false);
    uint32_t record = 0;
    float time = 0.0f;
    a->GetModifier(1, SLOT_SCALE)->GetPlayPosition(&record, &time);
    // Were the position still in record 0, a load that restored nothing would pass the comparison
    // at the end.
    ASSERT_EQ(record, 1u);

    const std::vector<uint8_t> bytes = SaveObject(*a);
    ASSERT_FALSE(bytes.empty());

    auto b = scene.Make(true);
    ASSERT_NE(b, nullptr);
    // These values differ from the saved 5.0f and 1.5f on purpose. Finding them unchanged after
    // the load proves that the record did not overwrite them.
    b->GetElement(0)->m_vDragOffset = {1.0f, 1.0f, 0.0f};
    b->GetElement(0)->m_fTurnAngle = -0.5f;
    ASSERT_EQ(LoadObject(*b, bytes), QS_OK);

    EXPECT_EQ(b->m_nMouseConfig, 3);
    EXPECT_EQ(b->m_fOpacity, 0.25f);
    EXPECT_EQ(b->m_nDraggedElement, 2);
    EXPECT_EQ(b->m_nObjectFlags, 0x203u);
    EXPECT_EQ(b->m_bFinished, 1);
    ASSERT_NE(b->m_ppElementClicked[0], nullptr);
    ASSERT_EQ(b->m_ppElementClicked[0]->GetCount(), 2u);
    // The handle at position 1 must be the second one added, which shows that a list keeps its
    // order.
    EXPECT_EQ(b->m_ppElementClicked[0]->GetHandle(1)->nMagic, h2.nMagic);
    EXPECT_EQ(b->m_ppElementClicked[1], nullptr);
    ASSERT_NE(b->m_ppElementAnimation[2], nullptr);
    EXPECT_EQ(b->m_ppElementAnimation[2]->GetHandle(0)->nUserB, h3.nUserB);
    EXPECT_EQ(b->m_pClickedList, nullptr);
    ASSERT_NE(b->m_pLoadedList, nullptr);
    EXPECT_EQ(b->m_pLoadedList->GetCount(), 1u);

    ASSERT_EQ(b->m_listMessages.GetCount(), 2);
    const SObjectMessage* second = (const SObjectMessage*)b->m_listMessages.GetLast();
    EXPECT_STREQ(second->pszText, "second");
    EXPECT_EQ(second->nValueA, -3);
    EXPECT_EQ(b->m_pEffects->GetEffectCount(), 1u);

    // The done entry is not kept; the others come back pending, in order.
    ASSERT_EQ(b->m_listTutoEntries.GetCount(), 2);
    STutoEntryRecord r;
    scene.services.GetTutoEntryRecord(b->m_listTutoEntries.GetFirst(), &r);
    EXPECT_STREQ(r.apszTexts[0], "pending");
    EXPECT_EQ(r.apszTexts[1], nullptr);
    EXPECT_EQ(r.anWords[TUTO_WORD_ELEMENT], 1u);
    EXPECT_EQ(r.anWords[7], 0x10000004u);
    EXPECT_EQ(r.bDone, 0);

    const SElementInfo* e0 = b->GetElement(0);
    EXPECT_EQ(e0->m_nFlags, freeDrag->m_nFlags);
    EXPECT_EQ(e0->m_nLayerMask, 0x0F0Fu);
    EXPECT_EQ(e0->m_fElementBrightness, 0.5f);
    EXPECT_EQ(e0->m_hFade, 7u);
    EXPECT_EQ(e0->m_nDragPartner, 2);
    ASSERT_EQ(e0->m_nGroupCount, 2u);
    EXPECT_EQ(e0->m_pGroup[1], 2);
    // A free drag keeps the offset it had, and no turn angle is taken.
    EXPECT_EQ(e0->m_vDragOffset.x, 1.0f);
    EXPECT_EQ(e0->m_fTurnAngle, -0.5f);
    // The second object was never given the strip mode or an offset, so -40 can come from nowhere
    // but the record.
    EXPECT_EQ(b->GetElement(1)->m_vDragOffset.x, -40.0f);
    uint32_t readRecord = 0;
    float readTime = 0.0f;
    b->GetModifier(1, SLOT_SCALE)->GetPlayPosition(&readRecord, &readTime);
    EXPECT_EQ(readRecord, record);
    // Exact equality is meant: the time must survive the save without rounding.
    EXPECT_EQ(readTime, time);
}

TEST(ObjectProfile, AnObjectWithoutListsWritesOnlyPresenceBytes)
{
    ProfileScene scene;
    // The model stays unloaded, which shows that saving and loading the common state does not need
    // it.
    auto a = scene.Make(false);
    ASSERT_NE(a, nullptr);
    const std::vector<uint8_t> bytes = SaveObject(*a);
    const size_t at = DataOffset(bytes);
    uint32_t count = 0;
    std::memcpy(&count, &bytes[at + kElementCountAt], 4);
    EXPECT_EQ(count, kElements);
    for (size_t i = 0; i < kElements; i++)
        EXPECT_EQ(bytes[at + kElementCountAt + 4 + i], 0) << i;
    // Two blocks of a count and three presence bytes, then four more bytes, lead to the closing
    // marker: 59 + 2 * 7 + 4 = 77.
    const size_t closing = at + kElementCountAt + 2 * (4 + kElements) + 4;
    uint32_t marker = 0;
    std::memcpy(&marker, &bytes[closing], 4);
    EXPECT_EQ(marker, 0xCAFEBABEu);
    auto b = scene.Make(false);
    ASSERT_EQ(LoadObject(*b, bytes), QS_OK);
    EXPECT_EQ(b->m_pClickedList, nullptr);
    EXPECT_EQ(b->m_ppElementClicked[0], nullptr);
}

// Saved without the model, restored into a loaded model: the kept play positions come back.
TEST(ObjectProfile, PlayPositionsKeptOverAnUnloadComeBack)
{
    ProfileScene scene;
    auto a = scene.Make(true);
    ASSERT_NE(a, nullptr);
    for (int i = 0; i < 12; i++)
        a->UpdateElementTransform(2, 1.0f, false);
    // Releasing the model takes the live modifiers away. Their play positions move to
    // m_pSavedModifiers, which is where the save below has to find them.
    ASSERT_EQ(a->ReleaseModel(false), QS_OK);
    ASSERT_NE(a->GetElement(2)->m_pSavedModifiers, nullptr);
    const SSavedModifier kept = a->GetElement(2)->m_pSavedModifiers[SLOT_SCALE];
    const std::vector<uint8_t> bytes = SaveObject(*a);

    auto loaded = scene.Make(true);
    ASSERT_EQ(LoadObject(*loaded, bytes), QS_OK);
    uint32_t record = 0;
    float time = 0.0f;
    loaded->GetModifier(2, SLOT_SCALE)->GetPlayPosition(&record, &time);
    EXPECT_EQ(record, kept.nRecord);
    EXPECT_EQ(time, kept.fTime);
    // Positions applied to live modifiers leave nothing waiting; a kept array is for an object
    // whose model is still to be loaded.
    EXPECT_EQ(loaded->GetElement(2)->m_pSavedModifiers, nullptr);
}

// Saved with live modifiers, read into an object whose model is not loaded: the modifier states
// are passed over and the play positions are kept for the model's next load.
TEST(ObjectProfile, AModelNotLoadedAtLoadTimeKeepsThePlayPositions)
{
    ProfileScene scene;
    auto a = scene.Make(true);
    ASSERT_NE(a, nullptr);
    for (int i = 0; i < 12; i++)
        a->UpdateElementTransform(2, 1.0f, false);
    uint32_t record = 0;
    float time = 0.0f;
    a->GetModifier(2, SLOT_SCALE)->GetPlayPosition(&record, &time);
    const std::vector<uint8_t> bytes = SaveObject(*a);

    auto b = scene.Make(false);
    ASSERT_EQ(LoadObject(*b, bytes), QS_OK);
    ASSERT_NE(b->GetElement(2)->m_pSavedModifiers, nullptr);
    EXPECT_EQ(b->GetElement(2)->m_pSavedModifiers[SLOT_SCALE].nRecord, record);
    // Loading the model applies the kept positions to the new modifiers, so the element goes on
    // from where it was saved.
    ASSERT_EQ(b->LoadReleaseModel(0), QS_OK);
    uint32_t readRecord = 0;
    float readTime = 0.0f;
    b->GetModifier(2, SLOT_SCALE)->GetPlayPosition(&readRecord, &readTime);
    EXPECT_EQ(readRecord, record);
    EXPECT_EQ(readTime, time);
}

TEST(ObjectProfile, RefusedRecords)
{
    // Each edit breaks one value and names the one it replaces. The dragged element goes from -1
    // to 3, one past the last index, and the opacity from the bits of 1.0f to those of a NaN.
    // Chunk 20002 holds a presence byte and then the count 7; chunk 20003 starts with its count. A
    // wrong count in 20002 is accepted while the model is not loaded, because that chunk is then
    // passed over.
    const struct {
        const char* what;
        // Decides whether the reading object has its model; the saving object has it in each case,
        // so both modifier chunks are there to edit.
        bool modelLoadedAtLoad;
        std::function<void(std::vector<uint8_t>&)> edit;
        QSTATUS expected;
    } cases[] = {
        {"element count N+1", true, [](std::vector<uint8_t>& b) { PutU32(b, DataOffset(b) + kElementCountAt, kElements, kElements + 1); }, QS_FAIL},
        {"second element count N+1", true,
         [](std::vector<uint8_t>& b) { PutU32(b, DataOffset(b) + kElementCountAt + 4 + kElements, kElements, kElements + 1); }, QS_FAIL},
        {"opening marker", true, [](std::vector<uint8_t>& b) { b[DataOffset(b)] ^= 1; }, QS_FAIL},
        {"closing marker", true,
         [](std::vector<uint8_t>& b) { b[DataOffset(b) + kElementCountAt + 2 * (4 + kElements) + 4] ^= 1; }, QS_FAIL},
        {"presence byte 2", true, [](std::vector<uint8_t>& b) { b[DataOffset(b) + kElementCountAt + 4] = 2; }, QS_FAIL},
        {"opacity not a number", true, [](std::vector<uint8_t>& b) { PutU32(b, DataOffset(b) + kOpacityAt, 0x3F800000u, 0x7FC00000u); }, QS_FAIL},
        {"dragged element beyond the elements", true,
         [](std::vector<uint8_t>& b) { PutU32(b, DataOffset(b) + kDraggedElementAt, 0xFFFFFFFFu, kElements); }, QS_FAIL},
        {"modifier count 6", true, [](std::vector<uint8_t>& b) { PutU32(b, DataOffset(b, 1, 20002) + 1, 7, 6); }, QS_FAIL},
        {"modifier presence byte 2", true, [](std::vector<uint8_t>& b) { b[DataOffset(b, 1, 20002)] = 2; }, QS_FAIL},
        {"play-position count 3", false, [](std::vector<uint8_t>& b) { PutU32(b, DataOffset(b, 1, 20003), 7, 3); }, QS_FAIL},
        {"modifier count 6 with the model not loaded", false,
         [](std::vector<uint8_t>& b) { PutU32(b, DataOffset(b, 1, 20002) + 1, 7, 6); }, QS_OK},
        {"tutorial entry of an element beyond the object", true,
         [](std::vector<uint8_t>& b) { PutU32(b, DataOffset(b, -1, 20006) + 4 + 8, 1, kElements); }, QS_FAIL},
        {"tutorial entry of an object beyond the scene", true,
         [](std::vector<uint8_t>& b) { PutU32(b, DataOffset(b, -1, 20006) + 4 + 4, 0, 4); }, QS_FAIL},
        {"message count beyond the chunk", true, [](std::vector<uint8_t>& b) { PutU32(b, DataOffset(b, -1, 20004), 0, 1000); }, QS_FAIL},
    };
    for (const auto& c : cases) {
        ProfileScene scene;
        auto a = scene.Make(true);
        ASSERT_NE(a, nullptr) << c.what;
        // An entry for element 1 of object 0 gives the two tutorial cases the old values they
        // expect, 1 and 0.
        const STutoEntryRecord entry = TutoEntry(1, "step", 0);
        a->m_listTutoEntries.AddTail(scene.services.MakeTutoEntry(&entry));
        std::vector<uint8_t> bytes = SaveObject(*a);
        ASSERT_FALSE(bytes.empty()) << c.what;
        auto b = scene.Make(c.modelLoadedAtLoad);
        // The untouched record must load first, so that a refusal afterwards can be put down to
        // the edit alone. The edited record is then read into the same object.
        ASSERT_EQ(LoadObject(*b, bytes), QS_OK) << c.what;
        c.edit(bytes);
        EXPECT_EQ(LoadObject(*b, bytes), c.expected) << c.what;
    }
}

TEST(ObjectProfile, AProfileOfALargerObjectIsRefused)
{
    ProfileScene scene;
    auto larger = scene.Make(true, 1);
    ASSERT_NE(larger, nullptr);
    const CommandHandle h = Handle(5);
    // Index 3 exists in the larger object alone, so the record carries a list that the smaller
    // object has no element for.
    ASSERT_EQ(larger->AddElementClickedCommand((int32_t)kElements, &h), QS_OK);
    const std::vector<uint8_t> bytes = SaveObject(*larger);
    auto o = scene.Make(true);
    EXPECT_EQ(LoadObject(*o, bytes), QS_FAIL);
}

TEST(ObjectProfile, EveryTruncatedRecordFails)
{
    ProfileScene scene;
    auto a = scene.Make(true);
    ASSERT_NE(a, nullptr);
    const CommandHandle h = Handle(1);
    // The list on element 1 puts a command list inside the object's data, so some of the cuts fall
    // within it.
    ASSERT_EQ(a->AddElementClickedCommand(1, &h), QS_OK);
    a->PostObjectMessage(StrDuplicateA("note"), 1, 2);
    const std::vector<uint8_t> bytes = SaveObject(*a);
    // The object's own data, cut short at every length (the chunk sizes kept in step).
    const size_t data = DataOffset(bytes);
    uint32_t length = 0;
    // The last word of the chunk header, just before the data, is the data's length.
    std::memcpy(&length, &bytes[data - 4], 4);
    // Cuts run from no data at all up to one byte short. The full length is left out because that
    // data is complete.
    for (uint32_t cut = 0; cut < length; cut++) {
        std::vector<uint8_t> shortened = SaveOneChunk(kObjectChunk, [&](CChunkDocument&, CChunk* chunk) {
            return chunk->Write(&bytes[data], 1, cut);
        });
        // A new object for each cut keeps state from an earlier partial load out of the result.
        auto b = scene.Make(true);
        EXPECT_NE(LoadObject(*b, shortened), QS_OK) << cut;
    }
}

TEST(ObjectProfile, AFailedExtraStateFailsTheSave)
{
    struct CFailingExtra : public CTestObject {
        using CTestObject::CTestObject;
        // The failure of this hook has to travel up through the object's save; swallowing it would
        // leave a profile with part of the state missing.
        QSTATUS SaveExtraToProfile(CChunkDocument*, CChunk*) override { return QS_FAIL; }
    };
    ProfileScene scene;
    // Make builds plain test objects, so this one is constructed directly and needs its own call
    // to Load.
    CFailingExtra o(scene.w.ctx.get(), 513, 0);
    ASSERT_EQ(o.Load(), QS_OK);
    EXPECT_TRUE(SaveObject(o).empty());
}

TEST(ObjectProfile, StateVersionsComeFromTheKindTable)
{
    ObjectWorld w;
    // The versions are asked for by kind with no object loaded, so they can't depend on an
    // object's state. The level kind gives 0.
    CWorldProfileObjects objects(w.ctx.get());
    EXPECT_EQ(objects.GetStateVersion(OBJECT_KIND_TUBING), 5u);
    EXPECT_EQ(objects.GetStateVersion(OBJECT_KIND_MENU), 1u);
    EXPECT_EQ(objects.GetStateVersion(OBJECT_KIND_LEVEL), 0u);
}

TEST(ObjectsManagerProfile, SpecialIndexesRoundTripAndRefusals)
{
    ObjectWorld w;
    CObjectsManager manager(w.ctx.get());
    // The manager's array is filled by hand instead of loading a scene. The objects are left
    // unloaded, since the checks here need just their kinds and their number.
    manager.m_ppObjects = (CObjectsBase**)QCALLOC(3, sizeof(CObjectsBase*));
    const int32_t kinds[3] = {OBJECT_KIND_MENU, OBJECT_KIND_EXPLORATION, OBJECT_KIND_HINT};
    for (int32_t i = 0; i < 3; i++)
        manager.m_ppObjects[i] = new CTestObject(w.ctx.get(), kinds[i], i);
    manager.m_nObjectCount = 3;
    // The other five special indexes stay at -1, meaning no such object.
    manager.m_nMenuObject = 0;
    manager.m_nHintObject = 2;
    const std::vector<uint8_t> bytes =
        SaveOneChunk(40000, [&](CChunkDocument& doc, CChunk* chunk) { return QSucceeded(manager.SaveToProfile(&doc, chunk)); });
    // The record is seven 32-bit indexes in a fixed order, 28 bytes in all, with no count or
    // marker around them.
    ASSERT_EQ(bytes.size(), CHUNK_HEADER_SIZE + 7 * 4);

    // Clearing both indexes makes sure that the values checked below come from the record.
    manager.m_nMenuObject = manager.m_nHintObject = -1;
    {
        LoadedChunk loaded(bytes);
        ASSERT_EQ(manager.LoadFromProfile(loaded.chunk), QS_OK);
    }
    EXPECT_EQ(manager.m_nMenuObject, 0);
    EXPECT_EQ(manager.m_nHintObject, 2);
    EXPECT_EQ(manager.m_nPopupsObject, -1);

    const struct {
        const char* what;
        size_t row;
        int32_t value;
    } refused[] = {{"menu of another kind", 0, 1}, {"beyond the objects", 5, 3}, {"below -1", 2, -2}};
    // The saved rows in record order, used as the old values that PutU32 checks before it replaces
    // one.
    const int32_t saved[7] = {0, -1, -1, -1, -1, 2, -1};
    for (const auto& c : refused) {
        std::vector<uint8_t> changed = bytes;
        PutU32(changed, CHUNK_HEADER_SIZE + 4 * c.row, (uint32_t)saved[c.row], (uint32_t)c.value);
        LoadedChunk loaded(changed);
        EXPECT_EQ(manager.LoadFromProfile(loaded.chunk), QS_FAIL) << c.what;
        // A refused record must change neither index: the 1 offered for the menu and the 3 offered
        // for the hint may not be left behind.
        EXPECT_EQ(manager.m_nMenuObject, 0) << c.what;
        EXPECT_EQ(manager.m_nHintObject, 2) << c.what;
    }
    std::vector<uint8_t> shortened = SaveOneChunk(40000, [&](CChunkDocument&, CChunk* chunk) {
        // Six of the seven rows are written, 24 of 28 bytes, so the last index is missing and the
        // load must fail instead of using a default.
        return chunk->Write(&bytes[CHUNK_HEADER_SIZE], 1, 6 * 4);
    });
    LoadedChunk loaded(shortened);
    EXPECT_EQ(manager.LoadFromProfile(loaded.chunk), QS_FAIL);
}
