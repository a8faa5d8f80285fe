// The saved records of the puzzle and sliding levels: the first byte picks the record, the rest
// is the chunk's data read into a fresh model. A record read whole is then played (a press, a
// move and a release on every piece or cell) and saved and read again.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "HiddenObjects/src.v3/levels/PuzzleModel.h"
#include "HiddenObjects/src.v3/levels/SlidingModel.h"
#include "QualtroUtils/ChunkSync.h"
#include "tests/support/ChunkRoundTrip.h"

namespace {

constexpr uint32_t kElements = 24;

template <class Model>
bool Read(const std::vector<uint8_t>& bytes, Model* model)
{
    LoadedChunk loaded(bytes);
    if (!loaded.chunk)
        return false;
    CChunkSync s(loaded.chunk, false);
    return model->Sync(s, kElements);
}

template <class Model>
std::vector<uint8_t> Write(Model& model)
{
    return SaveOneChunk(1, [&](CChunkDocument&, CChunk* chunk) {
        CChunkSync s(chunk, true);
        return model.Sync(s, kElements);
    });
}

void PlayPuzzle(CPuzzleModel& m)
{
    const SPuzzleRect screen = {0.0f, 0.0f, 1024.0f, 768.0f};
    for (uint32_t i = 0; i < m.PieceCount(); i++) {
        m.Press({10.0f, 10.0f, 0.0f}, [i](uint32_t piece) { return piece == i; });
        m.Move({40.0f, -20.0f, 0.0f}, screen);
        m.Release();
    }
    std::vector<uint32_t> order(m.PieceCount());
    m.DrawOrder(order.data());
}

void PlaySliding(CSlidingModel& m)
{
    for (uint32_t r = 0; r < m.m_nBoardRows; r++)
        for (uint32_t c = 0; c < m.m_nBoardCols; c++) {
            const float x = m.m_fOriginX + (c + 0.5f) * m.m_fTileWidth, y = m.m_fOriginY + (r + 0.5f) * m.m_fTileHeight;
            if (!m.Press(x, y))
                continue;
            m.Move(x + m.m_fTileWidth * 1.6f, y + 1.0f);
            m.Move(x + 1.0f, y - m.m_fTileHeight * 1.6f);
            m.Release();
        }
    m.IsSolved();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > 1 << 16)
        return 0;
    // One chunk around the data.
    std::vector<uint8_t> bytes(20 + size - 1);
    const uint32_t header[5] = {0, 0, 1, (uint32_t)bytes.size(), (uint32_t)(size - 1)};
    for (int k = 0; k < 5; k++)
        for (int b = 0; b < 4; b++)
            bytes[(size_t)k * 4 + b] = (uint8_t)(header[k] >> (8 * b));
    for (size_t k = 1; k < size; k++)
        bytes[19 + k] = data[k];
    if (data[0] & 1) {
        CSlidingModel m;
        if (!Read(bytes, &m))
            return 0;
        PlaySliding(m);
        CSlidingModel again;
        if (!Read(Write(m), &again))
            __builtin_trap();
    } else {
        CPuzzleModel m;
        if (!Read(bytes, &m))
            return 0;
        PlayPuzzle(m);
        CPuzzleModel again;
        if (!Read(Write(m), &again))
            __builtin_trap();
    }
    return 0;
}
