// Element-info files: the reader, then what an object does with what it read (name look-ups,
// layers, positions, layout and the draw pass over a model of the same element count).
#include <cstddef>
#include <cstdint>
#include <memory>

#include "HiddenObjects/src.v3/objects/ObjectsBase.h"
#include "Qualtro3D/3DObject.h"
#include "tests/game/objects/ObjectFixtures.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static ObjectWorld* world = new ObjectWorld();
    if (size > 1 << 20)
        return 0;
    std::unique_ptr<CTestObject> o(new CTestObject(world->ctx.get(), 513, 0));
    if (QFailed(o->Load()) || QFailed(o->ReadElementInfosFromMemory(data, size)))
        return 0;
    o->UpdateLayerRange();
    for (uint32_t i = 0; i < o->m_nElementCount && i < 64; i++) {
        const SElementInfo* e = o->GetElement(i);
        o->FindElementIndex(e->m_pszName);
        o->FindElementPosition((int32_t)i, "default");
        float rect[4];
        o->GetElementRect(rect, (int32_t)i, e->m_nTextZone, true);
        o->IsOutsideElementZone((int32_t)i, 10.0f, 10.0f);
    }
    // A model of as many quads: layout and one draw pass.
    if (o->m_nElementCount <= 64) {
        world->Put(0, u".obj.3dx", WriteModel(world->ctx.get(), ModelRecipe{o->m_nElementCount}));
        if (QSucceeded(o->LoadModelFile(o->m_pModel, ObjectWorld::FileName(0, u".obj.3dx").c_str())) &&
            QSucceeded(o->UpdateComponents()))
            o->Render();
    }
    o->Release();
    return 0;
}
