// The tile levels' profile record: the first byte picks the switch grid or the jigsaw, the rest
// is read as the level's record after a valid common state. A record that loads is then played:
// drawn, stepped, pressed, dragged, released, clicked, shuffled and saved again.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "HiddenObjects/src.v3/levels/ObjectsLevelJigsaw.h"
#include "HiddenObjects/src.v3/levels/ObjectsLevelSwitch.h"
#include "tests/levels/tiles/TileTestSupport.h"
#include "tests/objects/ObjectFixtures.h"
#include "tests/support/ChunkRoundTrip.h"

namespace {

std::unique_ptr<CObjectsLevelTiles> MakeLevel(ObjectWorld* world, bool jigsaw)
{
    std::unique_ptr<CObjectsLevelTiles> level(jigsaw ? (CObjectsLevelTiles*)new CObjectsLevelJigsaw(world->ctx.get(), 0)
                                                     : new CObjectsLevelSwitch(world->ctx.get(), 0));
    if (QFailed(level->Load()) || QFailed(level->ReadElementInfos(ObjectWorld::FileName(0, u".raw").c_str())) ||
        QFailed(level->LoadReleaseModel(0)))
        return nullptr;
    return level;
}

// The object's saved data up to the end of its common state (its closing marker).
std::vector<uint8_t> CommonState(CObjectsLevelTiles* level)
{
    const std::vector<uint8_t> saved = SaveOneChunk(1, [level](CChunkDocument& doc, CChunk* chunk) {
        return QSucceeded(level->SaveToProfile(&doc, chunk));
    });
    LoadedChunk original(saved);
    if (!original.chunk)
        return {};
    std::vector<uint8_t> bytes(original.chunk->GetDataLength());
    if (bytes.empty() || !original.chunk->Read(bytes.data(), 1, (uint32_t)bytes.size()))
        return {};
    const uint8_t marker[4] = {0xBE, 0xBA, 0xFE, 0xCA};
    for (size_t i = 0; i + 4 <= bytes.size(); i++)
        if (std::memcmp(&bytes[i], marker, 4) == 0)
            return std::vector<uint8_t>(bytes.begin(), bytes.begin() + (std::ptrdiff_t)(i + 4));
    return {};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static ObjectWorld* world = [] {
        ObjectWorld* w = new ObjectWorld();
        w->PutObject(0, MakeElementInfo(2), ModelRecipe{2});
        return w;
    }();
    if (size < 1 || size > 1 << 16)
        return 0;
    std::unique_ptr<CObjectsLevelTiles> level = MakeLevel(world, data[0] & 1);
    if (!level)
        return 0;
    // The record follows the common state in the object's chunk.
    std::vector<uint8_t> bytes = CommonState(level.get());
    if (bytes.empty())
        return 0;
    bytes.insert(bytes.end(), data + 1, data + size);
    const std::vector<uint8_t> prefix = SaveOneChunk(1, [&](CChunkDocument&, CChunk* chunk) {
        return chunk->Write(bytes.data(), 1, (uint32_t)bytes.size());
    });
    LoadedChunk loaded(prefix);
    if (!loaded.chunk || QFailed(level->LoadFromProfile(loaded.chunk)))
        return 0;
    CTileBoard& board = level->Board();
    uint32_t drawn = 0;
    board.ForEachPlacement([&](const STilePlacement& p) { drawn += p.tile < board.CellCount() ? 1 : 0; });
    level->Update();
    level->Render();
    const STileState& s = board.State();
    for (float f : {0.5f, 1.5f, 2.5f}) {
        const float x = s.m_fGridX + f * s.m_fCellWidth, y = s.m_fGridY + f * s.m_fCellHeight;
        board.Press(x, y);
        board.Move(x + s.m_fCellWidth, y);
        board.Move(x + s.m_fCellWidth * 2, y + s.m_fCellHeight);
        board.Release(x + s.m_fCellWidth * 2, y + s.m_fCellHeight);
        board.Press(x, y);
        board.Click(x, y);
        board.Step(3.0);
    }
    SeededRandom random(size);
    const char* reason = nullptr;
    board.Shuffle(&random, &reason);
    SaveOneChunk(1, [&](CChunkDocument& doc, CChunk* chunk) { return QSucceeded(level->SaveToProfile(&doc, chunk)); });
    level->Release();
    return 0;
}
