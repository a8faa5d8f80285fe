// A profile file from any bytes: the header read of the menu's listing, then the full read into
// a world of object doubles and the managers a profile holds. Whatever the bytes, the read ends
// in a state the game can use.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "tests/game/profile/ProfileFuzzWorld.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static profilefuzz::FuzzWorld* w = new profilefuzz::FuzzWorld();
    if (size > (1 << 20))
        return 0;
    std::vector<uint8_t> copy(data, data + size);
    for (bool headerOnly : {true, false}) {
        CStreamStatic in(STREAM_MEMORY | STREAM_READ, copy.data(), (uint32_t)copy.size(), 0);
        if (QFailed(in.Open()))
            return 0;
        ProfileRecord record = {};
        record.nChapter = -1;
        {
            CChunkDocument document(&in, 0);
            w->profiles->ReadProfile(&record, &document, headerOnly);
        }
        in.Close();
        QFREE(record.szName);
    }
    w->world.m_pToolboxManager->CloseToolbox(false);
    return 0;
}
