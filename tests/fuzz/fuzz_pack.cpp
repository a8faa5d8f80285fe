// Resource packs: walk lookups, index build, indexed lookups and entry reads.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

#include "QualtroUtils/ResPacker.h"
#include "QualtroUtils/UtilsStream.h"

namespace {

const char16_t* const kNames[] = {u"a.txt", u"b.txt", u"dir/c.bin", u"params.ini", u"z", u"*=1", u"x"};

void ReadEntry(ResPacker* p)
{
    CStreamPacker s(STREAM_READ, p);
    if (s.Open() != QS_OK)
        return;
    uint8_t buf[64];
    while (s.Read(buf, 1, sizeof(buf))) {
    }
    s.Rewind();
    s.Read(buf, 4, 1);
}

std::u16string Widen(const char* s)
{
    std::u16string w;
    for (; *s; s++)
        w.push_back((unsigned char)*s);
    return w;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0 || size > 1 << 20)
        return 0;
    // The reader works on a C stream: a memory-backed one keeps the fuzzer off the disk.
    FILE* f = fmemopen((void*)data, size, "rb");
    if (!f)
        return 0;
    ResPacker p = {};
    p.pFile = f;
    for (const char16_t* n : kNames)
        if (FindResPackerEntry(n, &p) == QS_OK)
            ReadEntry(&p);
    QSTATUS last = 0;
    if (LoadResPackerDichotomy(&p, &last) == QS_OK) {
        for (const char16_t* n : kNames)
            if (FindResPackerEntry(n, &p) == QS_OK)
                ReadEntry(&p);
        // Every indexed name is found again.
        ResPackerIndex* idx = p.pIndex;
        for (uint32_t i = 0; i < idx->nEntries && i < 64; i++) {
            std::u16string w = Widen(idx->pNames + idx->pEntries[i].nNameOffset);
            if (w.empty())
                continue;
            if (FindResPackerEntry(w.c_str(), &p) != QS_OK)
                __builtin_trap();
            ReadEntry(&p);
        }
    }
    CloseResPacker(&p);
    return 0;
}
