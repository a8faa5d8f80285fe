// The spider game's saved record: the input is the record read back; a record that loads is
// played on (steps, a press and release, an undo) and saved again.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "HiddenObjects/src.v3/levels/SpiderGame.h"
#include "QualtroUtils/ChunkSync.h"
#include "tests/support/ChunkRoundTrip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 1 << 20)
        return 0;
    const std::vector<uint8_t> bytes = SaveOneChunk(7, [&](CChunkDocument&, CChunk* chunk) {
        CChunkSync s(chunk, true);
        return size == 0 || s.Bytes(const_cast<uint8_t*>(data), (uint32_t)size);
    });
    LoadedChunk loaded(bytes);
    if (!loaded.chunk)
        return 0;
    CSpiderGame game;
    CChunkSync s(loaded.chunk, false);
    int32_t cards = -1;
    if (!game.Sync(s, cards, 4))
        return 0;
    for (int tick = 0; tick < 40; tick++)
        game.Step(1.0f);
    const SpiderPoint card = game.PileCardPosition(2, 3);
    game.Press(card.x, card.y);
    game.Move(card.x + game.m_layout.stepX, card.y);
    game.Release(card.x, card.y, card.x + game.m_layout.stepX, card.y);
    game.Undo();
    for (int tick = 0; tick < 40; tick++)
        game.Step(1.0f);
    SaveOneChunk(7, [&](CChunkDocument&, CChunk* chunk) {
        CChunkSync out(chunk, true);
        return game.Sync(out, cards, 4);
    });
    return 0;
}
