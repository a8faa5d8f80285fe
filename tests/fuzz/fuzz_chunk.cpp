// Chunk files: sequential read, whole-tree load, lookups, records and saving again.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "QualtroUtils/Chunk.h"
#include "QualtroUtils/UtilsString.h"

namespace {

// Four reads cover both string kinds with the flag off and on: i = 0 wide/off, 1 narrow/off, 2
// wide/on, 3 narrow/on.
void ReadRecords(CChunk* c)
{
    for (int i = 0; i < 4; i++) {
        char16_t* w = nullptr;
        char* a = nullptr;
        bool ok = (i & 1) ? c->ReadStringA(&a, i & 2) : c->ReadStringW(&w, i & 2);
        // Freed before ok is tested, so whatever a failing read left behind is released too; the
        // pointer not read into is still null.
        QFREE(w);
        QFREE(a);
        if (!ok)
            break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 1 << 20)
        return 0;
    // libFuzzer forbids changing its input, so the stream gets a writable copy, which must outlive
    // both documents.
    std::vector<uint8_t> copy(data, data + size);
    CStreamStatic in(STREAM_MEMORY | STREAM_READ, copy.data(), (uint32_t)copy.size(), 0);
    {
        // Sequential, as the profile loader reads.
        CChunkDocument doc(&in, 0);
        // A chunk's children are walked to the end before its next sibling is asked for, three
        // levels deep.
        for (CChunk* c = doc.ReadFirstChunk(); c; c = doc.ReadNextChunk()) {
            ReadRecords(c);
            for (CChunk* k = c->ReadFirstChild(); k; k = c->ReadNextChild()) {
                ReadRecords(k);
                for (CChunk* g = k->ReadFirstChild(); g; g = k->ReadNextChild())
                    ReadRecords(g);
            }
        }
    }
    {
        // Whole tree, lookups, then saved to memory.
        CChunkDocument doc(&in, 0);
        CChunk* first = doc.ReadFirstChunk();
        if (!first)
            return 0;
        doc.LoadTree(first);
        // Ids the tree lacks are skipped.
        for (int32_t id = 0; id < 8; id++)
            if (CChunk* c = doc.FindChunk(id))
                ReadRecords(c);
        CStreamStatic out(STREAM_MEMORY | STREAM_GROW | STREAM_READ | STREAM_WRITE, nullptr, 0, 0);
        // The list holds chunk pointers as integers; the first failed save ends the walk.
        for (uintptr_t v = doc.GetChunks()->GetFirst(); v; v = doc.GetChunks()->GetNext())
            if (!((CChunk*)v)->Save(&out, (uint32_t)out.Tell()))
                break;
        out.Close();
    }
    return 0;
}
