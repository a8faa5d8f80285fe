// The profile records of the items list, the inventory, the hint and the monitor. The first byte
// picks the class and the form: the rest is either the object's own record after a valid common
// state, or pairs (offset, byte) written over a valid saved chunk of a game under way. A record
// read whole is used (the shown list laid out again) and saved again.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "tests/game/interface/toolbars/ToolbarFixtures.h"

namespace {

// A saved chunk of each class with its state filled.
const std::vector<uint8_t>& GameUnderWay(ObjectWorld& w, size_t kind)
{
    static std::vector<uint8_t> saved[4];
    if (saved[kind].empty()) {
        std::unique_ptr<CObjectsBase> o = MakeToolbarObject(w, kToolbarKinds[kind]);
        if (o) {
            FillToolbarState(o.get());
            saved[kind] = SaveObjectChunk(o.get());
            o->Release();
        }
    }
    return saved[kind];
}

}  // namespace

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
    const size_t kind = data[0] % 4;
    std::unique_ptr<CObjectsBase> o = MakeToolbarObject(*world, kToolbarKinds[kind]);
    if (!o)
        return 0;
    std::vector<uint8_t> chunk;
    if (data[0] & 0x4) {
        chunk = GameUnderWay(*world, kind);
        for (size_t i = 1; i + 2 < size && !chunk.empty(); i += 3)
            chunk[((size_t)data[i] << 8 | data[i + 1]) % chunk.size()] = data[i + 2];
    } else {
        chunk = ChunkWithRecord(*world, std::vector<uint8_t>(data + 1, data + size));
    }
    if (QSucceeded(LoadObjectChunk(o.get(), chunk)))
        SaveObjectChunk(o.get());
    o->Release();
    return 0;
}
