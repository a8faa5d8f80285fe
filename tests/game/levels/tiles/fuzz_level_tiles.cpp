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
#include "tests/game/levels/tiles/TileTestSupport.h"
#include "tests/game/objects/ObjectFixtures.h"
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

namespace {

// A level of each kind with a game under way, and the bytes of its chunk: the common state and
// the record, which fills in what an input leaves out.
struct FuzzLevel {
    std::unique_ptr<CObjectsLevelTiles> level;
    std::vector<uint8_t> common, record;
};

FuzzLevel MakeFuzzLevel(ObjectWorld* world, bool jigsaw)
{
    FuzzLevel f;
    f.level = MakeLevel(world, jigsaw);
    if (!f.level)
        return f;
    CTileBoard& b = f.level->Board();
    b.SetGridSize(3, 3);
    b.SetGeometry(-10.0f, -10.0f, 20.0f / 3, 20.0f / 3);
    STileState& s = b.State();
    s.m_nRandomCount = 5;
    if (jigsaw) {
        s.m_nMoveFlags = TILE_MOVE_SLIDE | TILE_MOVE_SLIDE_X | TILE_MOVE_SLIDE_Y | TILE_MOVE_SWITCH;
        s.m_nGameType = TILE_GAME_SLIDE;
        s.m_nBlankTile = 8;
    } else {
        s.m_nMoveFlags = TILE_MOVE_SWITCH | TILE_MOVE_ROTATE;
        s.m_nGameType = TILE_GAME_SWITCH;
        b.SetLinkCount(2);
        b.FillLinkList("1,2,3,4,5");
        b.FillLinkList("5,6,7,8,9");
    }
    SeededRandom random(3);
    const char* reason = nullptr;
    b.Shuffle(&random, &reason);
    f.common = CommonState(f.level.get());
    const std::vector<uint8_t> saved = SaveOneChunk(1, [&f](CChunkDocument& doc, CChunk* chunk) {
        return QSucceeded(f.level->SaveToProfile(&doc, chunk));
    });
    LoadedChunk loaded(saved);
    std::vector<uint8_t> data(loaded.chunk ? loaded.chunk->GetDataLength() : 0);
    if (!data.empty() && loaded.chunk->Read(data.data(), 1, (uint32_t)data.size()) && data.size() > f.common.size())
        f.record.assign(data.begin() + (std::ptrdiff_t)f.common.size(), data.end());
    return f;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static ObjectWorld* world = [] {
        ObjectWorld* w = new ObjectWorld();
        w->PutObject(0, MakeElementInfo(2), ModelRecipe{2});
        return w;
    }();
    static FuzzLevel levels[2] = {MakeFuzzLevel(world, false), MakeFuzzLevel(world, true)};
    if (size < 1 || size > 1 << 16)
        return 0;
    FuzzLevel& f = levels[data[0] & 1];
    if (!f.level || f.common.empty())
        return 0;
    CObjectsLevelTiles* level = f.level.get();
    // The input replaces the start of the record; a longer input runs past it.
    std::vector<uint8_t> bytes = f.common;
    std::vector<uint8_t> record(data + 1, data + size);
    if (record.size() < f.record.size())
        record.insert(record.end(), f.record.begin() + (std::ptrdiff_t)record.size(), f.record.end());
    bytes.insert(bytes.end(), record.begin(), record.end());
    const std::vector<uint8_t> chunk = SaveOneChunk(1, [&](CChunkDocument&, CChunk* c) {
        return c->Write(bytes.data(), 1, (uint32_t)bytes.size());
    });
    LoadedChunk loaded(chunk);
    if (!loaded.chunk || QFailed(level->LoadFromProfile(loaded.chunk)))
        return 0;
    CTileBoard& board = level->Board();
    uint32_t drawn = 0;
    board.ForEachPlacement([&](const STilePlacement& p) { drawn += p.tile < board.CellCount() ? 1 : 0; });
    level->Update();
    level->Render();
    const STileState& s = board.State();
    for (float at : {0.5f, 1.5f, 2.5f}) {
        const float x = s.m_fGridX + at * s.m_fCellWidth, y = s.m_fGridY + at * s.m_fCellHeight;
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
    SaveOneChunk(1, [&](CChunkDocument& doc, CChunk* c) { return QSucceeded(level->SaveToProfile(&doc, c)); });
    return 0;
}
