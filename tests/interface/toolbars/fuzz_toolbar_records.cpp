// The profile records of the items list, the inventory, the hint and the monitor: the first byte
// picks the class, the rest follows a valid common state as the object's own record. A record
// read whole is used (drawn state laid out) and saved again.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "tests/interface/toolbars/ToolbarFixtures.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static ObjectWorld* world = [] {
        ObjectWorld* w = new ObjectWorld();
        w->services.objectCount = 3;
        w->services.objectElements = 14;
        return w;
    }();
    if (size < 1 || size > 1 << 12)
        return 0;
    const int32_t kind = kToolbarKinds[data[0] % 4];
    std::unique_ptr<CObjectsBase> o = MakeToolbarObject(*world, kind);
    if (!o)
        return 0;
    // The toolbars' own records start with the toolbar base's three elements.
    const std::vector<uint8_t> record(data + 1, data + size);
    if (QSucceeded(LoadObjectChunk(o.get(), ChunkWithRecord(*world, record))))
        SaveObjectChunk(o.get());
    o->Release();
    return 0;
}
