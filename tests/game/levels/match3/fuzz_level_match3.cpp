// The match-3 level's profile record: the input is read as the level's record after a valid
// common state, in place of the record of a game under way (which fills in what the input leaves
// out). A record that loads is then played: drawn, stepped, pressed, dragged, released, clicked,
// started again and saved again.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "HiddenObjects/src.v3/levels/ObjectsLevelMatch3.h"
#include "tests/game/levels/match3/Match3TestSupport.h"
#include "tests/game/objects/ObjectFixtures.h"
#include "tests/support/ChunkRoundTrip.h"

namespace {

std::vector<uint8_t> ChunkData(CObjectsLevelMatch3* level)
{
    const std::vector<uint8_t> saved = SaveOneChunk(1, [level](CChunkDocument& doc, CChunk* chunk) {
        return QSucceeded(level->SaveToProfile(&doc, chunk));
    });
    LoadedChunk loaded(saved);
    std::vector<uint8_t> data(loaded.chunk ? loaded.chunk->GetDataLength() : 0);
    if (data.empty() || !loaded.chunk->Read(data.data(), 1, (uint32_t)data.size()))
        return {};
    return data;
}

// A level with a game under way, and the bytes of its chunk: the common state and the record.
struct FuzzLevel {
    std::unique_ptr<CObjectsLevelMatch3> level;
    Match3SeededRandom random{5};
    std::vector<uint8_t> common, record;
};

bool MakeFuzzLevel(ObjectWorld* world, FuzzLevel* f)
{
    f->level.reset(new CObjectsLevelMatch3(world->ctx.get(), 0));
    CObjectsLevelMatch3* level = f->level.get();
    if (QFailed(level->Load()) || QFailed(level->ReadElementInfos(ObjectWorld::FileName(0, u".raw").c_str())) ||
        QFailed(level->LoadReleaseModel(0)))
        return false;
    ScriptCallRecord call = {};
    const char* args[2] = {"match3_game_play", "e1"};
    call.pArgs = (uintptr_t*)args;
    call.nArgCount = 2;
    SMatch3State& s = level->Board().State();
    s.m_nAtlasColumns = 4;
    s.m_nAtlasRows = 2;
    s.m_nColumns = s.m_nRows = 6;
    s.m_nKindCount = 6;
    s.m_nGameType = MATCH3_PLAY_SLIDE | MATCH3_PLAY_SWITCH;
    s.m_nPointsPerMatch = 10;
    s.m_nPointsToWin = 1000;
    s.m_fHintDelay = 2.0f;
    level->Board().SetRandom(&f->random);
    if (level->SetObjectParameters(&call) != QS_HANDLED || QFailed(level->BuildKindsMesh()) ||
        QFailed(level->Board().NewBoard(false)))
        return false;
    level->Board().Step(25.0);
    const std::vector<uint8_t> data = ChunkData(level);
    const uint8_t marker[4] = {0xBE, 0xBA, 0xFE, 0xCA};
    for (size_t i = 0; i + 4 <= data.size(); i++)
        if (std::memcmp(&data[i], marker, 4) == 0) {
            f->common.assign(data.begin(), data.begin() + (std::ptrdiff_t)(i + 4));
            f->record.assign(data.begin() + (std::ptrdiff_t)(i + 4), data.end());
            return true;
        }
    return false;
}

void Play(CObjectsLevelMatch3* level, FuzzLevel& f)
{
    CMatch3Board& board = level->Board();
    board.SetRandom(&f.random);
    level->DrawElement(level->BoardElement());
    level->Update();
    level->Render();
    const SMatch3State& s = board.State();
    const float w = s.m_fCellWidth, h = s.m_fCellHeight;
    Match3Sound sound;
    for (float at : {0.5f, 1.5f, 2.5f}) {
        const float x = s.m_fOriginX + at * w, y = s.m_fOriginY + at * h;
        board.Press(x, y);
        board.Move(x + w, y);
        board.Move(x + w * 2, y + h);
        board.Release(x + w * 2, y + h, &sound);
        board.Press(x, y);
        board.Release(x, y, &sound);
        board.Press(x, y);
        board.Click(x, y, &sound);
        for (int i = 0; i < 8; i++)
            board.Step(3.0);
        level->DrawElement(level->BoardElement());
    }
    board.CountPossibleMoves();
    board.NewBoard(true);
    board.Step(30.0);
    ChunkData(level);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static ObjectWorld* world = [] {
        ObjectWorld* w = new ObjectWorld();
        w->PutObject(0, MakeElementInfo(2), ModelRecipe{2});
        return w;
    }();
    static FuzzLevel f;
    static const bool made = MakeFuzzLevel(world, &f);
    if (!made || size > 1 << 16)
        return 0;
    CObjectsLevelMatch3* level = f.level.get();
    // The input replaces the start of the record; a longer input runs past it.
    std::vector<uint8_t> bytes = f.common;
    std::vector<uint8_t> record(data, data + size);
    if (record.size() < f.record.size())
        record.insert(record.end(), f.record.begin() + (std::ptrdiff_t)record.size(), f.record.end());
    bytes.insert(bytes.end(), record.begin(), record.end());
    const std::vector<uint8_t> chunk = SaveOneChunk(1, [&](CChunkDocument&, CChunk* c) {
        return c->Write(bytes.data(), 1, (uint32_t)bytes.size());
    });
    LoadedChunk loaded(chunk);
    if (loaded.chunk && QSucceeded(level->LoadFromProfile(loaded.chunk)))
        Play(level, f);
    return 0;
}
