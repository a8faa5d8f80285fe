// The object table of the construction file: the objects built by kind, their first load, the
// name index and the look-ups.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "HiddenObjects/src.v3/objects/ObjectsManager.h"
#include "QualtroUtils/UtilsStream.h"
#include "tests/game/objects/ObjectFixtures.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static ObjectWorld* world = nullptr;
    if (!world) {
        // Every object has a small element-info file; names repeat every seven objects.
        world = new ObjectWorld();
        EIFile info = MakeElementInfo(2);
        info.steps = {1};
        for (int32_t i = 0; i < 16; i++) {
            info.name = "o" + std::to_string(i % 7);
            world->Put(i, u".raw", WriteElementInfo(info));
        }
    }
    if (size > 1 << 16)
        return 0;
    std::vector<uint8_t> bytes(data, data + size);
    CObjectsManager manager(world->ctx.get());
    CStreamStatic stream(STREAM_READ, bytes.data(), (uint32_t)bytes.size(), 0);
    if (QSucceeded(stream.Open()) && QSucceeded(manager.LoadObjects(&stream)) && manager.m_nObjectCount <= 16 &&
        QSucceeded(manager.PostLoadObjects()) && QSucceeded(manager.BuildNameIndex())) {
        int32_t object, element;
        for (const char* name : {"o0", "o3", "o6", "o7", ""})
            manager.FindObjectIndex(name);
        manager.FindObjectByKind(nullptr, 267);
        manager.ResolveElementReference("@o1@e1", &object, &element);
    }
    stream.Close();
    manager.Release();
    return 0;
}
