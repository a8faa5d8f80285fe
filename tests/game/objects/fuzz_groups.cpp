// Group, label and extra-text files, and the chapters of the construction file. The first byte
// picks the reader; the rest is the file after its construction header.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "HiddenObjects/src.v3/objects/ChaptersManager.h"
#include "HiddenObjects/src.v3/objects/GroupFile.h"
#include "QualtroUtils/ChunkSync.h"
#include "QualtroUtils/UtilsStream.h"

namespace {

QSTATUS ResolveNumbers(void*, const char* reference, int32_t* object, int32_t* element)
{
    char* end = nullptr;
    if (reference[0] != '@')
        return QS_FAIL;
    *object = (int32_t)std::strtol(reference + 1, &end, 10);
    if (*end != '@')
        return QS_FAIL;
    *element = (int32_t)std::strtol(end + 1, &end, 10);
    return *end == 0 ? QS_OK : QS_FAIL;
}

template <class Record>
void Search(GroupTable<Record>& table)
{
    // The stored index need not be sorted: a search may miss, never read outside the table.
    for (uint32_t i = 0; i < table.nCount; i++)
        table.Find(table.pRecords[i].szName);
    table.Find("");
    table.Find("\xFF");
    table.Free();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > 1 << 20)
        return 0;
    std::vector<uint8_t> body(data + 1, data + size);
    CStreamStatic stream(STREAM_READ, body.data(), (uint32_t)body.size(), 0);
    stream.Open();
    switch (data[0] % 4) {
    case 0: {
        GroupTable<GroupRecord> table;
        ReadGroupFile(&stream, ResolveNumbers, nullptr, &table);
        Search(table);
        break;
    }
    case 1: {
        GroupTable<LabelRecord> table;
        ReadGroupFile(&stream, ResolveNumbers, nullptr, &table);
        Search(table);
        break;
    }
    case 2: {
        GroupTable<ExtraTextRecord> table;
        ReadGroupFile(&stream, &table);
        table.Free();
        break;
    }
    default: {
        CChaptersManager chapters(nullptr);
        if (QSucceeded(chapters.LoadChapters(&stream))) {
            chapters.CheckScenes(8);
            for (int32_t c = -2; c <= chapters.GetChapterCount(); c++)
                chapters.SetCurrentChapter(c);
        }
        break;
    }
    }
    stream.Close();
    return 0;
}
