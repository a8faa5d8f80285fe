// String records and reads of a memory stream, driven by the input's first bytes.
#include <cstddef>
#include <cstdint>

#include "QualtroUtils/UtilsStream.h"
#include "QualtroUtils/UtilsString.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2 || size > 1 << 20)
        return 0;
    // ops picks the first operation, then they rotate: ops = 2 gives 2, 3, 0, 1. Of flags, bit 0
    // swaps, bit 1 inverts, bits 2-3 choose the seek mode, and the high four bits the read count.
    uint8_t ops = data[0], flags = data[1];
    CStreamStatic s(STREAM_READ | ((flags & 1) ? STREAM_SWAP_READ : 0), (void*)(data + 2),
                    (uint32_t)(size - 2), 0);
    if (s.Open() != QS_OK)
        return 0;
    bool inverted = (flags & 2) != 0;
    for (int i = 0; i < 64; i++) {
        bool ok;
        switch ((ops + i) & 3) {
        case 0: {
            char16_t* w = nullptr;
            ok = s.ReadStringW(&w, inverted);
            QFREE(w);
            break;
        }
        case 1: {
            char* a = nullptr;
            ok = s.ReadStringA(&a, inverted);
            QFREE(a);
            break;
        }
        case 2: {
            uint32_t v[3];
            // The count stays within 1 to 3, the size of v: flags 0x20 gives 3, 0x30 gives 1.
            ok = s.Read(v, 4, (flags >> 4) % 3 + 1);
            break;
        }
        default: {
            uint16_t off = 0;
            // The offset is signed, so 0xFFFE seeks by -2.
            ok = s.Read(&off, 2, 1) && s.Seek((int16_t)off, (flags >> 2) & 3);
            break;
        }
        }
        // After a failure the loop goes on from the rewound stream, unless bit 7 ends it.
        if (!ok && !s.Rewind())
            break;
        if (!ok && (flags & 0x80))
            break;
    }
    return 0;
}
