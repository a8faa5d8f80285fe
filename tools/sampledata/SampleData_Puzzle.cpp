// The sample game's picture puzzle: a picture of 2 x 2 pieces scattered by the script's "reset";
// each piece dropped near its place snaps there, and when all are home the picture shows whole
// and the script goes back to the hidden-object scene.
#include <cmath>
#include <string>
#include <vector>

#include "QualtroUtils/UtilsFile.h"
#include "tools/fixtures/Fixtures.h"
#include "tools/packtools/PackTools.h"
#include "tools/sampledata/SampleData_LevelScene.h"

namespace {

typedef std::vector<uint8_t> Bytes;

// The picture is drawn at twice the texture's size.
constexpr uint32_t kPictureTexels = 256;
constexpr float kMarkerRadius = 14.0f;   // texels

// The picture at texel (x, y): the piece's colour darkening towards the bottom, a dark rim at the
// pieces' edges and the marker at each piece's centre.
uint32_t PictureTexel(uint32_t x, uint32_t y)
{
    const uint32_t half = kPictureTexels / 2, piece = (y / half) * 2 + x / half;
    const uint32_t px = x % half, py = y % half;
    if (px < 3 || py < 3 || px >= half - 3 || py >= half - 3)
        return 0xFF181818u;
    const float dx = (float)px + 0.5f - half / 2.0f, dy = (float)py + 0.5f - half / 2.0f;
    if (std::sqrt(dx * dx + dy * dy) < kMarkerRadius)
        return 0xFF000000u | SamplePuzzleMarkerColor(piece);
    // Stripes of a slightly darker shade show how a piece is turned.
    const uint32_t rgb = SamplePuzzlePieceColor(piece);
    return 0xFF000000u | ((py / 16) % 2 ? rgb : (rgb >> 1 & 0x7F7F7F) + (rgb >> 2 & 0x3F3F3F));
}

std::string SourceFile(const std::string& sourceDir, const char* name)
{
    return sourceDir + "/scripts/" + name;
}

}  // namespace

void SamplePuzzleHome(uint32_t piece, float* x, float* y)
{
    *x = 512.0f + ((piece % 2) ? 0.5f : -0.5f) * kSamplePuzzlePiece;
    *y = 384.0f + ((piece / 2) ? 0.5f : -0.5f) * kSamplePuzzlePiece;
}

uint32_t SamplePuzzlePieceColor(uint32_t piece)
{
    static const uint32_t colours[kSamplePuzzlePieces] = {0xD04040, 0x40B040, 0x4060D0, 0xD0B030};
    return colours[piece % kSamplePuzzlePieces];
}

uint32_t SamplePuzzleMarkerColor(uint32_t piece)
{
    static const uint32_t colours[kSamplePuzzlePieces] = {0x20F0F0, 0xF020F0, 0xF08020, 0xFFFFFF};
    return colours[piece % kSamplePuzzlePieces];
}

bool AddPuzzleSampleData(CPackWriter& pack, const std::string& appName, const std::string& sourceDir,
                         std::string* error)
{
    Bytes script;
    if (!ReadWholeFile(SourceFile(sourceDir, "puzzle.brix"), script)) {
        *error = "missing " + SourceFile(sourceDir, "puzzle.brix");
        return false;
    }
    const float side = 2 * kSamplePuzzlePiece;
    std::vector<SampleLevelElement> elements = {
        {"background", "puzzle/background.png", 512.0f, 384.0f, 1024.0f, 768.0f},
        {"frame", "puzzle/frame.png", 512.0f, 384.0f, side + 16.0f, side + 16.0f},
        {"picture", "puzzle/picture.png", 512.0f, 384.0f, side, side},
    };
    for (uint32_t k = 0; k < kSamplePuzzlePieces; k++) {
        SampleLevelElement piece;
        piece.name = "piece_0" + std::to_string(k + 1);
        piece.picture = "puzzle/" + piece.name + ".png";
        SamplePuzzleHome(k, &piece.x, &piece.y);
        piece.width = piece.height = kSamplePuzzlePiece;
        piece.pickable = 1;
        piece.pivot = true;
        elements.push_back(piece);
    }
    Bytes png = qfix::MakePngOfArgb(1024, 1024, [](uint32_t x, uint32_t y) -> uint32_t {
        const uint32_t g = 40 + (y * 30) / 1024, b = 36 + (x * 20) / 1024;
        return 0xFF000000u | (28u << 16) | (g << 8) | b;
    });
    pack.Add("puzzle/background.png", png.data(), png.size());
    png = qfix::MakePngOfArgb(64, 64, [](uint32_t x, uint32_t y) -> uint32_t {
        const bool rim = x < 2 || y < 2 || x >= 62 || y >= 62;
        return rim ? 0xFFB0A080u : 0xFF101410u;
    });
    pack.Add("puzzle/frame.png", png.data(), png.size());
    png = qfix::MakePngOfArgb(kPictureTexels, kPictureTexels, PictureTexel);
    pack.Add("puzzle/picture.png", png.data(), png.size());
    const uint32_t half = kPictureTexels / 2;
    for (uint32_t k = 0; k < kSamplePuzzlePieces; k++) {
        const uint32_t ox = (k % 2) * half, oy = (k / 2) * half;
        png = qfix::MakePngOfArgb(half, half, [&](uint32_t x, uint32_t y) { return PictureTexel(ox + x, oy + y); });
        pack.Add("puzzle/piece_0" + std::to_string(k + 1) + ".png", png.data(), png.size());
    }
    return AddLevelSceneFiles(pack, appName, kSamplePuzzleObject, "puzzle", elements, script, error);
}
