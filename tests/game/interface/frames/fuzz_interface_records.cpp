// The profile records of the interface objects: the first byte picks the class (toolbar base,
// popup, toolbox or tutorial frame, labels, click effects), the rest follows a valid common state
// as the object's own record. A record read whole is used and saved again.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "HiddenObjects/src.v3/interface/ObjectsInterfaceBase.h"
#include "tests/game/interface/frames/InterfaceFixtures.h"

namespace {

class CFuzzToolbar : public CObjectsInterfaceToolbarBase {
public:
    CFuzzToolbar(WorldContext* context, int32_t index) : CObjectsInterfaceToolbarBase(context, OBJECT_KIND_ITEMS_LIST, index) {}
};

const int32_t kKinds[] = {0, OBJECT_KIND_POPUPS, OBJECT_KIND_TOOLBOX, OBJECT_KIND_TUTO, OBJECT_KIND_LABELS,
                          OBJECT_KIND_EFFECTS};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static ObjectWorld* world = new ObjectWorld();
    if (size < 1 || size > 1 << 12)
        return 0;
    const int32_t kind = kKinds[data[0] % (sizeof(kKinds) / sizeof(kKinds[0]))];
    std::unique_ptr<CObjectsBase> o;
    if (kind == 0) {
        o.reset(new CFuzzToolbar(world->ctx.get(), 0));
        const std::vector<uint8_t> bytes = WriteElementInfo(MakeElementInfo(kFrameElements));
        if (QFailed(o->Load()) || QFailed(o->ReadElementInfosFromMemory(bytes.data(), bytes.size())))
            return 0;
    } else {
        o = MakeInterfaceObject(*world, kind);
    }
    if (!o)
        return 0;
    const std::vector<uint8_t> record(data + 1, data + size);
    if (QSucceeded(LoadObjectChunk(o.get(), ChunkWithRecord(*world, record))))
        SaveObjectChunk(o.get());
    o->Release();
    return 0;
}
