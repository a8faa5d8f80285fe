// The sample game's pipe scene: object 2 of the construction, a pipe board of 4 x 3 tiles over a
// dark floor with a title, reached through the door of the first scene. Its tile sheet (dry pipes)
// and water sheet (the same pipes filled) are generated, with the element-info file, the drawn
// and collision models (one quad per element) and the scene's script.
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
#include "tools/sampledata/SampleData.h"

namespace {

typedef std::vector<uint8_t> Bytes;

std::string TubingFile(const std::string& appName, const char* suffix)
{
    return "_raw.full.Win32/" + appName + "_object_" + std::to_string(kSampleTubingObject) + suffix;
}

// Openings of the sheet's tiles by tile number (1 left, 2 right, 4 top, 8 bottom): 1 a straight
// pipe, 2 a corner, 3 a tee, 4 a cross, 5 a fixed straight pipe (the inlet and the outlet).
uint32_t TileOpenings(uint32_t number)
{
    static const uint32_t openings[6] = {0, 1 | 2, 1 | 8, 1 | 2 | 8, 15, 1 | 2};
    return number < 6 ? openings[number] : 0;
}

// The sheet's tile number at a sheet cell (4 x 2 cells).
uint32_t SheetNumber(uint32_t column, uint32_t row) { return row == 0 ? column + 1 : (column == 0 ? 5 : 0); }

// One sheet picture of 4 x 2 cells of 128 pixels: a stone tile with its pipe (dry), or only the
// water in the pipe on transparent (filled).
Bytes SheetPicture(bool water)
{
    return qfix::MakePngOfArgb(512, 256, [water](uint32_t x, uint32_t y) -> uint32_t {
        const uint32_t number = SheetNumber(x / 128, y / 128);
        const float px = (float)(x % 128) - 63.5f, py = (float)(y % 128) - 63.5f;
        const uint32_t open = TileOpenings(number);
        const float half = water ? 12.0f : 22.0f;
        bool pipe = number != 0 && std::fabs(px) < half && std::fabs(py) < half;
        if (number != 0) {
            pipe |= (open & 1) && px <= 0 && std::fabs(py) < half;
            pipe |= (open & 2) && px >= 0 && std::fabs(py) < half;
            pipe |= (open & 4) && py <= 0 && std::fabs(px) < half;
            pipe |= (open & 8) && py >= 0 && std::fabs(px) < half;
        }
        if (water)
            return pipe ? 0xFF000000u | kSampleTubingWaterColor : 0;
        if (pipe)
            return 0xFF000000u | (number == 5 ? kSampleTubingFixedColor : kSampleTubingPipeColor);
        const bool rim = (x % 128) < 4 || (y % 128) < 4 || (x % 128) >= 124 || (y % 128) >= 124;
        return rim ? 0xFF202830u : 0xFF000000u | kSampleTubingStoneColor;
    });
}

struct TubingElement {
    const char* name;
    const char* picture;
    float x, y, width, height;
};

// The board covers 4 x 3 cells of 120 units.
const TubingElement kElements[] = {
    {"background", "tubing/floor.png", 512.0f, 384.0f, 1024.0f, 768.0f},
    {"board", "tubing/pipes.png", kSampleTubingBoardX, kSampleTubingBoardY, 480.0f, 360.0f},
    {"water", "tubing/water.png", kSampleTubingBoardX, kSampleTubingBoardY, 480.0f, 360.0f},
    {"title", "tubing/title.png", 512.0f, 100.0f, 512.0f, 64.0f},
};

Bytes ElementInfo()
{
    EIFile f;
    f.name = "tubing";
    f.steps = {1};
    for (const TubingElement& t : kElements) {
        EIElement e;
        e.name = t.name;
        e.pickable = std::string(t.name) == "board" ? 1 : 0;
        e.positions = {EIPosition{t.x, t.y, 0.0f, ""}};
        const float hw = t.width / 2.0f, hh = t.height / 2.0f;
        e.bounds = {{-hw, -hh, hw, hh}};
        e.size = {{t.width, t.height, 0.0f}};
        f.elements.push_back(e);
    }
    return WriteElementInfo(f);
}

Bytes Model(bool textured)
{
    C3DObjectRaw raw(nullptr);
    for (const TubingElement& t : kElements)
        raw.AddSubMeshes(1, PRIM_TRIANGLELIST, 0, nullptr, t.name);
    uint32_t s = 0;
    for (const TubingElement& t : kElements) {
        const float hw = t.width / 2.0f, hh = t.height / 2.0f;
        const float quad[6][2] = {{-hw, -hh}, {hw, -hh}, {hw, hh}, {-hw, -hh}, {hw, hh}, {-hw, hh}};
        for (const auto& v : quad)
            raw.AddVertex(s, v[0], v[1], 0.0f, 0xFFFFFFFFu, v[0] < 0 ? 0.0f : 1.0f, v[1] < 0 ? 0.0f : 1.0f, 0, 0, -1,
                          0xFF000000u);
        if (textured)
            raw.SetSubMeshTexture(s, t.picture, TEXFLAG_SHARED, TEXTYPE_SPRITE);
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

}  // namespace

const std::vector<SampleTubingClick>& SampleTubingSolution()
{
    // The turns from the registered start that join the inlet to the outlet.
    static const std::vector<SampleTubingClick> clicks = {{1, 0, 3}, {1, 1, 1}, {1, 2, 2}, {2, 2, 1}};
    return clicks;
}

void SampleTubingCellCentre(uint32_t column, uint32_t row, float* x, float* y)
{
    *x = kSampleTubingBoardX - 240.0f + 60.0f + 120.0f * (float)column;
    *y = kSampleTubingBoardY - 180.0f + 60.0f + 120.0f * (float)row;
}

bool AddTubingSampleData(CPackWriter& pack, const std::string& appName, std::string* error)
{
    Bytes png = qfix::MakePngOfArgb(256, 256, [](uint32_t x, uint32_t y) -> uint32_t {
        return 0xFF000000u | ((16 + y / 16) << 16) | ((40 + x / 16) << 8) | 48u;
    });
    pack.Add("tubing/floor.png", png.data(), png.size());
    png = SheetPicture(false);
    pack.Add("tubing/pipes.png", png.data(), png.size());
    png = SheetPicture(true);
    pack.Add("tubing/water.png", png.data(), png.size());
    png = qfix::MakePngOfArgb(256, 32, [](uint32_t x, uint32_t y) -> uint32_t {
        const bool rim = x < 3 || y < 3 || x >= 253 || y >= 29;
        return rim ? 0xFFE0E0E0u : 0x80102030u;
    });
    pack.Add("tubing/title.png", png.data(), png.size());
    const Bytes info = ElementInfo(), model = Model(true), collision = Model(false);
    if (model.empty() || collision.empty()) {
        *error = "cannot build the pipe scene's models";
        return false;
    }
    pack.Add(TubingFile(appName, ".raw"), info.data(), info.size());
    pack.Add(TubingFile(appName, ".obj.3dx"), model.data(), model.size());
    pack.Add(TubingFile(appName, ".col.3dx"), collision.data(), collision.size());
    return true;
}

void AddTubingScript(CPackWriter& pack, const std::string& appName, const std::vector<uint8_t>& script)
{
    pack.Add(TubingFile(appName, ".0.script"), script.data(), script.size());
}
