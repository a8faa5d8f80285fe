// The sample game's spider scene: object 2 of the construction, a green table and the card atlas
// (9 x 6 cells of 110 x 169 pixels in a 1024 x 1024 picture), with its element-info file, drawn
// and collision models and its script.
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "Qualtro3D/3DObjectRaw.h"
#include "Qualtro3D/3DTexture.h"
#include "QualtroUtils/UtilsStream.h"
#include "tools/fixtures/Fixtures.h"
#include "tools/fixtures/FixturesObjects.h"
#include "tools/packtools/PackTools.h"
#include "tools/sampledata/SampleData_Spider.h"

namespace {

typedef std::vector<uint8_t> Bytes;

constexpr uint32_t CELL_W = 110, CELL_H = 169, ATLAS = 1024;
constexpr uint32_t QUAD_HIGHLIGHT = 44, QUAD_BACK = 53;

std::string SpiderFile(const std::string& appName, const char* suffix)
{
    return "_raw.full.Win32/" + appName + "_object_" + std::to_string(kSampleSpiderObject) + suffix;
}

struct SpiderElement {
    const char* name;
    const char* picture;
    float x, y, width, height;
};
const SpiderElement SpiderElements[] = {
    {"background", "spider/table.png", 512.0f, 384.0f, 1024.0f, 768.0f},
    // The atlas: its texture is what the level draws; the item itself is never drawn.
    {"cards", "spider/cards.png", -512.0f, -512.0f, 16.0f, 16.0f},
};

// Suit colours: spades, hearts, diamonds, clubs.
const uint32_t SuitColors[4] = {0x202020, 0xC02020, 0x2050D0, 0x208040};

// Rank and suit of an atlas quad, or false for the highlight and the back.
bool QuadCard(uint32_t q, uint32_t* rank, uint32_t* suit)
{
    if (q < 36) {
        *suit = q / 9;
        *rank = q % 9;
        return true;
    }
    if (q == QUAD_HIGHLIGHT || q >= QUAD_BACK)
        return false;
    // Tens to kings alternate: suits 0 and 1 from 36, suits 3 and 2 from 45.
    const uint32_t first = q < QUAD_HIGHLIGHT ? 36 : 45;
    *rank = 9 + (q - first) / 2;
    *suit = q < QUAD_HIGHLIGHT ? (q - first) % 2 : 3 - (q - first) % 2;
    return true;
}

// One pixel of a card face: a rim, the suit's band with one small square per rank (what shows
// of a card covered by the next one), and one large square per rank below (a disc for a king).
uint32_t CardFace(uint32_t rank, uint32_t suit, uint32_t x, uint32_t y)
{
    const uint32_t ink = 0xFF000000u | SuitColors[suit];
    if (x < 3 || y < 3 || x >= CELL_W - 3 || y >= CELL_H - 3)
        return 0xFF404040u;
    if (y < 30) {
        const bool pip = x >= 4 && y >= 10 && y < 20 && (x - 4) % 8 < 6 && (x - 4) / 8 <= rank;
        return pip ? 0xFFFFFFFFu : ink;
    }
    if (rank == 12) {
        const float dx = (float)x - 55.0f, dy = (float)y - 95.0f;
        return dx * dx + dy * dy < 38.0f * 38.0f ? ink : 0xFF000000u | kSampleSpiderCardFace;
    }
    const uint32_t cx = (x - 10) / 23, cy = (y - 36) / 26;
    const bool mark = x >= 10 && y >= 36 && cx < 4 && cy < 5 && (x - 10) % 23 < 16 && (y - 36) % 26 < 18;
    return mark && cy * 4 + cx <= rank ? ink : 0xFF000000u | kSampleSpiderCardFace;
}

uint32_t AtlasPixel(uint32_t x, uint32_t y)
{
    const uint32_t col = x / CELL_W, row = y / CELL_H, cx = x % CELL_W, cy = y % CELL_H;
    if (col >= 9 || row >= 6)
        return 0;
    const uint32_t q = row * 9 + col;
    uint32_t rank = 0, suit = 0;
    if (QuadCard(q, &rank, &suit))
        return CardFace(rank, suit, cx, cy);
    const bool rim = cx < 6 || cy < 6 || cx >= CELL_W - 6 || cy >= CELL_H - 6;
    if (q == QUAD_HIGHLIGHT)
        return rim ? 0xE0FFE040u : 0x30FFF0A0u;
    if (cx < 3 || cy < 3 || cx >= CELL_W - 3 || cy >= CELL_H - 3)
        return 0xFFF0F0F0u;
    return ((cx / 8 + cy / 8) % 2) ? 0xFF3050A0u : 0xFF203070u;
}

// One quad per element, of the element's size and centred on its origin, with its picture.
Bytes SpiderModel(bool textured)
{
    C3DObjectRaw raw(nullptr);
    for (const SpiderElement& e : SpiderElements)
        raw.AddSubMeshes(1, PRIM_TRIANGLELIST, 0, nullptr, e.name);
    uint32_t s = 0;
    for (const SpiderElement& e : SpiderElements) {
        const float hw = e.width / 2.0f, hh = e.height / 2.0f;
        const float quad[6][2] = {{-hw, -hh}, {hw, -hh}, {hw, hh}, {-hw, -hh}, {hw, hh}, {-hw, hh}};
        for (const auto& v : quad)
            raw.AddVertex(s, v[0], v[1], 0.0f, 0xFFFFFFFFu, v[0] < 0 ? 0.0f : 1.0f, v[1] < 0 ? 0.0f : 1.0f, 0, 0, -1,
                          0xFF000000u);
        if (textured)
            raw.SetSubMeshTexture(s, e.picture, TEXFLAG_SHARED, TEXTYPE_SPRITE);
        s++;
    }
    raw.BuildRanges();
    CStreamStatic out(STREAM_MEMORY | STREAM_GROW | STREAM_WRITE, nullptr, 0, 0);
    out.Open();
    Bytes bytes;
    if (raw.GetMesh() && QSucceeded(raw.WriteStream(&out, RAW3DX_ALL)))
        bytes.assign(out.GetBuffer(), out.GetBuffer() + out.GetSize());
    out.Close();
    raw.Release();
    return bytes;
}

Bytes SpiderElementInfo()
{
    EIFile info;
    info.name = kSampleSpiderName;
    for (const SpiderElement& s : SpiderElements) {
        EIElement e;
        e.name = s.name;
        e.pickable = 0;
        e.positions = {EIPosition{s.x, s.y, 0.0f, ""}};
        e.bounds = {{-s.width / 2, -s.height / 2, s.width / 2, s.height / 2}};
        e.size = {{s.width, s.height, 0.0f}};
        info.elements.push_back(e);
    }
    info.steps = {1};
    return WriteElementInfo(info);
}

}  // namespace

uint32_t SampleSpiderAtlasPixel(uint32_t x, uint32_t y)
{
    return AtlasPixel(x, y);
}

bool AddSpiderSampleData(CPackWriter& pack, const std::string& appName, const std::vector<uint8_t>& script,
                         std::string* error)
{
    Bytes png = qfix::MakePngOfArgb(ATLAS, ATLAS, AtlasPixel);
    pack.Add("spider/cards.png", png.data(), png.size());
    png = qfix::MakePngOfArgb(256, 256, [](uint32_t x, uint32_t y) -> uint32_t {
        return 0xFF000000u | (((x / 16 + y / 16) % 2) ? kSampleSpiderTable : kSampleSpiderTable + 0x040604);
    });
    pack.Add("spider/table.png", png.data(), png.size());
    const Bytes info = SpiderElementInfo(), model = SpiderModel(true), collision = SpiderModel(false);
    if (model.empty() || collision.empty()) {
        *error = "cannot build the spider scene's models";
        return false;
    }
    pack.Add(SpiderFile(appName, ".raw"), info.data(), info.size());
    pack.Add(SpiderFile(appName, ".obj.3dx"), model.data(), model.size());
    pack.Add(SpiderFile(appName, ".col.3dx"), collision.data(), collision.size());
    pack.Add(SpiderFile(appName, ".0.script"), script.data(), script.size());
    return true;
}
