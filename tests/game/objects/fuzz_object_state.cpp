// An object's profile state: a chunk document whose first chunk is read as the object's state
// and its element chunks as the states of its elements, into an object of three elements with
// a loaded model and modifiers.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "HiddenObjects/src.v3/objects/ObjectsBase.h"
#include "tests/game/objects/ObjectFixtures.h"
#include "tests/support/ChunkRoundTrip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static ObjectWorld* world = [] {
        ObjectWorld* w = new ObjectWorld();
        EIFile f = MakeElementInfo(3);
        f.elements[1].animations = {{1, 0, 0.0f, 0, 1, ""}};
        w->PutObject(0, f, ModelRecipe{3});
        std::array<AniSlot, 7> slots;
        slots[SLOT_SCALE] = {2, ScaleModifierBytes({{10.0f, 1.0f}, {10.0f, 2.0f}})};
        w->Put(0, u".ani.raw", WriteAniRaw(3, {slots, slots, slots}));
        return w;
    }();
    if (size > 1 << 16)
        return 0;
    std::unique_ptr<CTestObject> o = world->MakeObject(0);
    if (!o || QFailed(o->LoadReleaseModel(0)))
        return 0;
    LoadedChunk loaded(std::vector<uint8_t>(data, data + size));
    bool read = loaded.chunk && QSucceeded(o->LoadFromProfile(loaded.chunk));
    int32_t element = 0;
    for (CChunk* c = read ? loaded.chunk->ReadFirstChild() : nullptr; c && read && element < 3;
         c = loaded.chunk->ReadNextChild())
        if (c->GetId() == 20001)
            read = QSucceeded(o->LoadElementFromProfile(c, element++));
    // A failed load is undone by the profile manager; what a whole load read is used: the
    // elements drawn and the object saved again.
    if (read) {
        for (uint32_t i = 0; i < o->m_nElementCount; i++)
            o->UpdateElementTransform((int32_t)i, 1.0f, false);
        SaveOneChunk(20000, [&](CChunkDocument& doc, CChunk* chunk) { return QSucceeded(o->SaveToProfile(&doc, chunk)); });
    }
    o->Release();
    return 0;
}
