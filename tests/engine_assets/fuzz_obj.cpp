// libFuzzer: the ".obj" importer over any text; the bounds of an imported mesh are measured.
#include <cstddef>
#include <cstdint>

#include "Qualtro3D/3DObjectRaw.h"
#include "Qualtro3D/3DWorld.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static WorldContext* ctx = new WorldContext();
    C3DObjectRaw raw(ctx);
    if (QSucceeded(raw.ImportObjFromAddress(data, (uint32_t)size))) {
        C3DVector lo, hi;
        raw.GetBounds(&lo, &hi);
        for (uint32_t i = 0; i < raw.GetMesh()->nSubMeshes; i++)
            raw.GetSubMeshBounds(i, &lo, &hi);
    }
    raw.Release();
    return 0;
}
