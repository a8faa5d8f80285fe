// The pipe level's record: the input is the record's bytes in a chunk. A record the model takes is
// then played: the water computed, steps run, the pointer pressed, dragged and clicked over the
// board, rows turned, a reset, and the record written again.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "HiddenObjects/src.v3/levels/TubingModel.h"
#include "QualtroUtils/ChunkSync.h"
#include "tests/support/ChunkRoundTrip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 1 << 18)
        return 0;
    std::vector<uint8_t> bytes = SaveOneChunk(20000, [&](CChunkDocument&, CChunk* chunk) {
        CChunkSync s(chunk, true);
        return size == 0 || s.Bytes((void*)data, (uint32_t)size);
    });
    LoadedChunk loaded(bytes);
    if (!loaded.chunk)
        return 0;
    CTubingModel m;
    CChunkSync s(loaded.chunk, false);
    if (!m.Sync(s))
        return 0;
    m.ComputeFlow();
    m.CheckSolved();
    m.WouldBeSolved();
    for (int i = 0; i < 4; i++)
        m.Step(3.0f);
    const float w = m.m_fCellWidth, h = m.m_fCellHeight, x = m.m_fOriginX + w / 2, y = m.m_fOriginY + h / 2;
    int32_t sound = 0;
    bool click = false;
    m.PointerDown(x, y);
    m.PointerMove(x + w, y + h);
    m.PointerUp(x + w, y + h, &sound, &click);
    m.Click(x, y, &sound);
    m.TurnRow(0);
    m.TurnColumn(1);
    m.ReleaseWater();
    m.Step(20.0f);
    m.Reset();
    m.Step(1.0f);
    SaveOneChunk(20000, [&](CChunkDocument&, CChunk* chunk) {
        CChunkSync out(chunk, true);
        return m.Sync(out);
    });
    return 0;
}
