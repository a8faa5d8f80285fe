// Seeds of fuzz_level_spider: the saved records of a game just dealt, of one some moves in with
// its history, and of one clearing a run.
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "HiddenObjects/src.v3/levels/SpiderGame.h"
#include "QualtroUtils/Chunk.h"
#include "QualtroUtils/ChunkSync.h"
#include "QualtroUtils/UtilsStream.h"
#include "tools/packtools/PackTools.h"

namespace fs = std::filesystem;

namespace {

// The record alone, as the level writes it after the common object state.
std::vector<uint8_t> Record(CSpiderGame& game)
{
    CStreamStatic out(STREAM_MEMORY | STREAM_GROW | STREAM_READ | STREAM_WRITE, nullptr, 0, 0);
    std::vector<uint8_t> bytes;
    if (QFailed(out.Open()))
        return bytes;
    {
        CChunkDocument doc(&out, 0);
        CChunk* chunk = doc.CreateChunk(7, nullptr);
        CChunkSync s(chunk, true);
        int32_t cards = 1;
        if (chunk && game.Sync(s, cards, 4) && doc.Save()) {
            const uint32_t header[4] = {2, SPIDER_PILES, SPIDER_CARDS, SPIDER_RUNS};
            const uint8_t* b = out.GetBuffer();
            for (uint32_t at = 0; at + sizeof(header) <= out.GetSize(); at++)
                if (std::memcmp(b + at, header, sizeof(header)) == 0) {
                    bytes.assign(b + at, b + out.GetSize());
                    break;
                }
        }
    }
    out.Close();
    return bytes;
}

void Steps(CSpiderGame& game, int ticks)
{
    for (int t = 0; t < ticks; t++)
        game.Step(1.0f);
}

}  // namespace

bool SpiderSeeds(const std::string& out, int& count)
{
    const fs::path dir = fs::path(out) / "fuzz_level_spider";
    std::error_code ec;
    fs::create_directories(dir, ec);
    CSpiderGame game;
    game.m_nSuitMode = SPIDER_ONE_SUIT;
    CSpiderSeededRandom random(10);
    game.NewGame(&random);
    std::vector<std::pair<std::string, std::vector<uint8_t>>> seeds;
    Steps(game, 10);
    seeds.push_back({"dealing.record", Record(game)});
    Steps(game, 200);
    // Moves of single top cards onto cards one rank higher, for a history.
    for (uint32_t p = 0; p < SPIDER_PILES; p++)
        for (uint32_t q = 0; q < SPIDER_PILES; q++)
            if (game.m_live.piles[p].nCount)
                game.MoveRun(p, game.m_live.piles[p].nCount - 1u, q);
    Steps(game, 200);
    seeds.push_back({"played.record", Record(game)});
    for (const auto& seed : seeds) {
        if (seed.second.empty() || !WriteWholeFile((dir / seed.first).string(), seed.second.data(), seed.second.size()))
            return false;
        count++;
    }
    return true;
}
