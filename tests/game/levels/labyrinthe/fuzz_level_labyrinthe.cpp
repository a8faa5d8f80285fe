// The labyrinthe's record: the input is read as a record, and as a list of byte edits of a record
// of a game in progress (so the search starts from a valid record without a seed). A record that
// loads is played on and must save and load again.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "tests/game/levels/labyrinthe/LabyrintheFixture.h"

namespace {

typedef std::vector<uint8_t> Bytes;

Bytes ChunkData(const Bytes& document)
{
    LoadedChunk loaded(document);
    if (!loaded.chunk)
        return {};
    const int64_t left = loaded.chunk->GetDataStream()->GetBytesLeft();
    Bytes data(left > 0 ? (size_t)left : 0);
    if (!data.empty() && !loaded.chunk->Read(data.data(), 1, (uint32_t)data.size()))
        return {};
    return data;
}

Bytes Wrap(const Bytes& data)
{
    return SaveOneChunk(1, [&](CChunkDocument&, CChunk* chunk) {
        return data.empty() || chunk->Write(data.data(), 1, (uint32_t)data.size());
    });
}

const Bytes& GameInProgress()
{
    static const Bytes data = [] {
        MazeFixture f;
        f.Build({"#########", "#T..#...#", "#.B.#.#.#", "#..S#.#G#", "#...D.#.#", "#########"});
        f.Move(LABY_DOWN);
        f.Move(LABY_RIGHT);
        return ChunkData(SaveRecord(f.model));
    }();
    return data;
}

void Exercise(const Bytes& data)
{
    CFakeLabyrintheHost host;
    CLabyrintheModel model(&host);
    if (QFailed(LoadRecord(model, Wrap(data))))
        return;
    for (int32_t d = 0; d < LABY_DIRECTIONS; d++) {
        model.RequestMove(d);
        for (int i = 0; i < 8; i++)
            model.Step(1.0f);
    }
    CLabyrintheModel again(&host);
    if (QFailed(LoadRecord(again, SaveRecord(model))))
        __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 1 << 16)
        return 0;
    if (size && (data[0] & 1)) {
        Exercise(Bytes(data + 1, data + size));
        return 0;
    }
    // Edits: (offset low, offset high, value) triples, then a cut when one byte is left over.
    Bytes record = GameInProgress();
    size_t i = size ? 1 : 0;
    for (; i + 3 <= size && !record.empty(); i += 3)
        record[((size_t)data[i] | (size_t)data[i + 1] << 8) % record.size()] = data[i + 2];
    if (i < size)
        record.resize(record.size() * data[i] / 256);
    Exercise(record);
    return 0;
}
