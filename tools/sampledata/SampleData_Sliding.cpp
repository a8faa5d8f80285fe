// The sample game's sliding blocks: a board of 4 x 4 cells on which the red key block must reach
// the exit in the last column; when it does, the whole picture shows and the script goes back to
// the hidden-object scene.
#include <string>
#include <vector>

#include "QualtroUtils/UtilsFile.h"
#include "tools/fixtures/Fixtures.h"
#include "tools/packtools/PackTools.h"
#include "tools/sampledata/SampleData_LevelScene.h"

namespace {

typedef std::vector<uint8_t> Bytes;

constexpr uint32_t kPictureTexels = 256;

// Block number of each reference cell (the script's "sliding_add_ref_line" rows).
const uint32_t kReference[kSampleSlidingSide][kSampleSlidingSide] = {
    {1, 1, 2, 0},
    {3, 3, 2, 0},
    {4, 0, 0, 0},
    {0, 0, 0, 0},
};

uint32_t PictureTexel(uint32_t x, uint32_t y)
{
    const uint32_t cell = kPictureTexels / kSampleSlidingSide, cx = x % cell, cy = y % cell;
    if (cx < 3 || cy < 3 || cx >= cell - 3 || cy >= cell - 3)
        return 0xFF202020u;
    return 0xFF000000u | SampleSlidingCellColor(x / cell, y / cell);
}

}  // namespace

uint32_t SampleSlidingCellColor(uint32_t column, uint32_t row)
{
    static const uint32_t blocks[5] = {0x909090, 0xE03030, 0x3050E0, 0x30B040, 0xE0C030};
    const uint32_t block = column < kSampleSlidingSide && row < kSampleSlidingSide ? kReference[row][column] : 0;
    return blocks[block];
}

const std::vector<SampleSlidingMove>& SampleSlidingSolution()
{
    // The green block to the left, the blue one down, the red key to the exit.
    static const std::vector<SampleSlidingMove> moves = {{3, 2, -2, 0}, {2, 0, 0, 2}, {0, 1, 2, 0}};
    return moves;
}

bool AddSlidingSampleData(CPackWriter& pack, const std::string& appName, const std::string& sourceDir,
                          std::string* error)
{
    const std::string source = sourceDir + "/scripts/sliding.brix";
    Bytes script;
    if (!ReadWholeFile(source, script)) {
        *error = "missing " + source;
        return false;
    }
    const float side = kSampleSlidingSide * kSampleSlidingCell;
    const float cx = kSampleSlidingLeft + side / 2.0f, cy = kSampleSlidingTop + side / 2.0f;
    const std::vector<SampleLevelElement> elements = {
        {"background", "sliding/background.png", 512.0f, 384.0f, 1024.0f, 768.0f},
        {"frame", "sliding/frame.png", cx, cy, side + 16.0f, side + 16.0f},
        {"board", "sliding/picture.png", cx, cy, side, side, 1},
        {"picture", "sliding/picture.png", cx, cy, side, side},
    };
    Bytes png = qfix::MakePngOfArgb(1024, 1024, [](uint32_t x, uint32_t y) -> uint32_t {
        const uint32_t r = 30 + (x * 20) / 1024, b = 50 + (y * 30) / 1024;
        return 0xFF000000u | (r << 16) | (34u << 8) | b;
    });
    pack.Add("sliding/background.png", png.data(), png.size());
    png = qfix::MakePngOfArgb(64, 64, [](uint32_t x, uint32_t y) -> uint32_t {
        // The exit: a gap in the rim at the right of row 1.
        const bool exit = x >= 62 && y >= 18 && y < 32;
        const bool rim = x < 2 || y < 2 || x >= 62 || y >= 62;
        return rim && !exit ? 0xFFC0C0C0u : 0xFF141414u;
    });
    pack.Add("sliding/frame.png", png.data(), png.size());
    png = qfix::MakePngOfArgb(kPictureTexels, kPictureTexels, PictureTexel);
    pack.Add("sliding/picture.png", png.data(), png.size());
    return AddLevelSceneFiles(pack, appName, kSampleSlidingObject, "sliding", elements, script, error);
}
