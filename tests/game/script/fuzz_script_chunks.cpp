// The profile chunks of the scripts, timers, commands and command lists read from any bytes;
// whatever loads saves again.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "tests/game/script/ScriptChunkFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static ScriptChunkWorld* world = new ScriptChunkWorld();
    if (size < 1 || size > (1 << 20))
        return 0;
    int reader = data[0] % FUZZ_READER_COUNT;
    std::vector<uint8_t> copy(data + 1, data + size);
    CStreamStatic in(STREAM_MEMORY | STREAM_READ, copy.data(), (uint32_t)copy.size(), 0);
    in.Open();
    {
        CChunkDocument doc(&in, 0);
        CChunk* chunk = doc.ReadFirstChunk();
        if (chunk && QSucceeded(world->Load(reader, &doc, chunk))) {
            CStreamStatic out(STREAM_MEMORY | STREAM_GROW | STREAM_READ | STREAM_WRITE, nullptr, 0, 0);
            out.Open();
            CChunkDocument saved(&out, 0);
            CChunk* again = saved.CreateChunk(ScriptChunkWorld::ChunkId(reader), nullptr);
            if (again)
                world->Save(reader, &saved, again);
        }
    }
    // Back to an empty state for the next input.
    world->scripts.ClearState();
    world->scripts.GetMainScript()->StopFunction("");
    world->timers.Release();
    world->commands.Release();
    world->list.Release();
    return 0;
}
