// Seeds of fuzz_level_puzzle_sliding: the saved records of a puzzle of four pieces in play and of a
// sliding board after a move, each behind the byte that picks its level.
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "HiddenObjects/src.v3/levels/PuzzleModel.h"
#include "HiddenObjects/src.v3/levels/SlidingModel.h"
#include "QualtroUtils/Chunk.h"
#include "QualtroUtils/ChunkSync.h"
#include "QualtroUtils/UtilsStream.h"
#include "tools/packtools/PackTools.h"

namespace fs = std::filesystem;

namespace {

// Brings two level models into a playable state through their own calls and writes the saved
// record of each as a seed. Host supplies the element lookup and a report callback that drops its
// messages, both handed to SetParameter. Record runs the model's Sync on a chunk and puts a
// selector byte in front of the data, 0 for the puzzle and 1 for the sliding board. It returns an
// empty vector on failure, which makes LevelSeeds return false.
SLevelParameterHost Host()
{
    SLevelParameterHost host;
    host.findElement = [](const char* name) -> int32_t {
        const std::string n = name;
        if (n == "board")
            return 0;
        // Accepts exactly two characters after the prefix, so "piece_03" gives 3 while "piece_3"
        // gives -1. Those two must start with a number, as std::stoi throws otherwise.
        return n.size() == 8 && n.compare(0, 6, "piece_") == 0 ? std::stoi(n.substr(6)) : -1;
    };
    host.report = [](const char16_t*, const char*) {};
    return host;
}

// The chunk data a model's record gives, behind the selector byte.
template <class Model>
std::vector<uint8_t> Record(Model& model, uint8_t selector)
{
    CStreamStatic out(STREAM_MEMORY | STREAM_GROW | STREAM_READ | STREAM_WRITE, nullptr, 0, 0);
    std::vector<uint8_t> bytes;
    if (QFailed(out.Open()))
        return bytes;
    CChunkDocument doc(&out, 0);
    CChunk* chunk = doc.CreateChunk(1, nullptr);
    CChunkSync s(chunk, true);
    if (chunk && model.Sync(s, 24) && doc.Save()) {
        bytes.push_back(selector);
        // The first 20 bytes of the saved document are left out, so the selector is followed
        // directly by what comes after them.
        bytes.insert(bytes.end(), out.GetBuffer() + 20, out.GetBuffer() + out.GetSize());
    }
    out.Close();
    return bytes;
}

std::vector<uint8_t> PuzzleSeed()
{
    CPuzzleModel m;
    const SLevelParameterHost host = Host();
    const char* const calls[][2] = {
        {"puzzle_game_play", "board"},
        {"puzzle_number_element", "4"},
        {"puzzle_game_element", "piece"},
        {"puzzle_snap_range", "20"},
        {"puzzle_snap", "4"},
        {"snap_piece", "2,3"},
        {"snap_piece", "1,4"},
        {"puzzle_rotate", "1"},
    };
    for (const auto& kv : calls)
        m.SetParameter(kv[0], kv[1], host);
    const SPuzzlePieceShape shapes[4] = {{{100, 100, 0}, 50, 50}, {{200, 100, 0}, 50, 50},
                                         {{100, 200, 0}, 50, 50}, {{200, 200, 0}, 50, 50}};
    // A fixed start value makes the scatter repeatable, as the standard defines the exact sequence
    // of mt19937.
    std::mt19937 gen(5);
    m.Scatter(shapes, {0, 0, 1024, 768}, [&]() { return (uint32_t)gen(); });
    return Record(m, 0);
}

std::vector<uint8_t> SlidingSeed()
{
    CSlidingModel m;
    const SLevelParameterHost host = Host();
    const char* const calls[][2] = {
        {"sliding_game_play", "board"},
        {"sliding_ref_row_col", "3x2"},
        {"sliding_add_ref_line", "1,1,2"},
        {"sliding_add_ref_line", "0,0,2"},
        {"sliding_board_row_col", "3x3"},
        {"sliding_add_board_line", "*1,*1,0"},
        {"sliding_add_board_line", "0,0,@0"},
        {"sliding_add_board_line", "2,0,0"},
    };
    for (const auto& kv : calls)
        m.SetParameter(kv[0], kv[1], host);
    // Building waits until all parameters are in, and the board gets its rectangle before the
    // reset.
    m.Build();
    m.SetBoardRect(0, 0, 300, 300);
    m.Reset();
    return Record(m, 1);
}

}  // namespace

bool LevelSeeds(const std::string& out, int& count)
{
    const fs::path dir = fs::path(out) / "fuzz_level_puzzle_sliding";
    std::error_code ec;
    fs::create_directories(dir, ec);
    // Both records are built here, before the first file is written, and their order matches the
    // selector bytes 0 and 1.
    const std::pair<const char*, std::vector<uint8_t>> seeds[] = {{"puzzle.record", PuzzleSeed()},
                                                                  {"sliding.record", SlidingSeed()}};
    for (const auto& seed : seeds) {
        if (seed.second.empty() || !WriteWholeFile((dir / seed.first).string(), seed.second.data(), seed.second.size()))
            return false;
        count++;
    }
    return true;
}
