// The sample game's match-3 scene: a background, the board element whose picture is the atlas of
// the pieces (four columns by two rows, six kinds used), three score lamps the script lights as
// the score grows, and two spare objects after it; its script sets the board up with the game's
// monitor showing the score and the game's popups frame, starts it and goes back to the
// hidden-object scene once the target is reached.
#include <string>
#include <vector>

#include "Qualtro3D/3DObjectRaw.h"
#include "Qualtro3D/3DTexture.h"
#include "QualtroUtils/UtilsFile.h"
#include "QualtroUtils/UtilsStream.h"
#include "tools/fixtures/Fixtures.h"
#include "tools/fixtures/FixturesObjects.h"
#include "tools/packtools/PackTools.h"
#include "tools/sampledata/SampleData.h"
#include "tools/sampledata/SampleData_Match3.h"

namespace {

typedef std::vector<uint8_t> Bytes;

struct Match3Part {
    std::string name;
    std::string picture;
    float x, y, width, height;
};

const std::vector<Match3Part>& Parts()
{
    static const std::vector<Match3Part> parts = {
        {"background", "levels/match3/background.png", 512.0f, 384.0f, 1024.0f, 768.0f},
        {"board", "levels/match3/pieces.png", kSampleMatch3BoardX, kSampleMatch3BoardY, kSampleMatch3BoardSize,
         kSampleMatch3BoardSize},
        {"lamp_1", "levels/match3/lamp.png", 120.0f, 250.0f, 64.0f, 64.0f},
        {"lamp_2", "levels/match3/lamp.png", 120.0f, 384.0f, 64.0f, 64.0f},
        {"lamp_3", "levels/match3/lamp.png", 120.0f, 518.0f, 64.0f, 64.0f},
    };
    return parts;
}

// One quad per element, of the element's size and centred on its origin, with its picture.
Bytes ModelFile(bool textured)
{
    const std::vector<Match3Part>& parts = Parts();
    C3DObjectRaw raw(nullptr);
    for (const Match3Part& p : parts)
        raw.AddSubMeshes(1, PRIM_TRIANGLELIST, 0, nullptr, p.name.c_str());
    for (uint32_t s = 0; s < parts.size(); s++) {
        const float hw = parts[s].width / 2.0f, hh = parts[s].height / 2.0f;
        const float quad[6][2] = {{-hw, -hh}, {hw, -hh}, {hw, hh}, {-hw, -hh}, {hw, hh}, {-hw, hh}};
        for (const auto& v : quad)
            raw.AddVertex(s, v[0], v[1], 0.0f, 0xFFFFFFFFu, v[0] < 0 ? 0.0f : 1.0f, v[1] < 0 ? 0.0f : 1.0f, 0, 0, -1,
                          0xFF000000u);
        if (textured)
            raw.SetSubMeshTexture(s, parts[s].picture.c_str(), TEXFLAG_SHARED, TEXTYPE_SPRITE);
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

// Unix paths given to the Windows build run under Wine, whose Z: drive is the root.
std::string Native(const std::string& path)
{
#ifdef _WIN32
    if (!path.empty() && path[0] == '/')
        return "Z:" + path;
#endif
    return path;
}

std::string ObjectFile(const std::string& appName, uint32_t object, const char* suffix)
{
    return "_raw.full.Win32/" + appName + "_object_" + std::to_string(object) + suffix;
}

void AddPlainObject(CPackWriter& pack, const std::string& appName, uint32_t object, const char* name)
{
    EIFile info;
    info.name = name;
    const Bytes bytes = WriteElementInfo(info);
    pack.Add(ObjectFile(appName, object, ".raw"), bytes.data(), bytes.size());
}

}  // namespace

uint32_t SampleMatch3KindColor(uint32_t kind)
{
    static const uint32_t colors[kSampleMatch3AtlasColumns * kSampleMatch3AtlasRows] = {
        0xE03030, 0x30C040, 0x3060E0, 0xE0D030, 0xA040D0, 0x30D0D0, 0x808080, 0x808080};
    return colors[kind % (kSampleMatch3AtlasColumns * kSampleMatch3AtlasRows)];
}

uint32_t SampleMatch3PiecesColor(uint32_t x, uint32_t y)
{
    // Each atlas cell a square of its kind's colour inside a dark frame.
    const uint32_t cw = kSampleMatch3AtlasWidth / kSampleMatch3AtlasColumns;
    const uint32_t ch = kSampleMatch3AtlasHeight / kSampleMatch3AtlasRows;
    const uint32_t cx = x % cw, cy = y % ch;
    if (cx < 6 || cy < 6 || cx + 6 >= cw || cy + 6 >= ch)
        return kSampleMatch3FrameColor;
    return SampleMatch3KindColor(x / cw + (y / ch) * kSampleMatch3AtlasColumns);
}

bool AddMatch3SampleData(CPackWriter& pack, const std::string& appName, const std::string& sourceDir,
                         std::string* error)
{
    Bytes png = qfix::MakePngOfArgb(256, 256, [](uint32_t x, uint32_t y) -> uint32_t {
        return 0xFF000000u | (((x / 32 + y / 32) % 2) ? 0x203028u : 0x182820u);
    });
    pack.Add(Parts()[0].picture, png.data(), png.size());
    png = qfix::MakePngOfArgb(kSampleMatch3AtlasWidth, kSampleMatch3AtlasHeight,
                              [](uint32_t x, uint32_t y) { return 0xFF000000u | SampleMatch3PiecesColor(x, y); });
    pack.Add(Parts()[1].picture, png.data(), png.size());
    png = qfix::MakePngOfArgb(32, 32, [](uint32_t, uint32_t) { return 0xFF000000u | kSampleMatch3LampColor; });
    pack.Add(Parts()[2].picture, png.data(), png.size());

    EIFile info;
    info.name = "match3";
    for (const Match3Part& p : Parts()) {
        EIElement e;
        e.name = p.name;
        e.pickable = p.name == "board" ? 1 : 0;
        e.positions = {EIPosition{p.x, p.y, 0.0f, ""}};
        e.bounds = {{-p.width / 2.0f, -p.height / 2.0f, p.width / 2.0f, p.height / 2.0f}};
        e.size = {{p.width, p.height, 0.0f}};
        info.elements.push_back(e);
    }
    info.steps = {1};
    const Bytes infoBytes = WriteElementInfo(info), model = ModelFile(true), collision = ModelFile(false);
    if (model.empty() || collision.empty()) {
        *error = "cannot build the models of the match-3 scene";
        return false;
    }
    pack.Add(ObjectFile(appName, kSampleMatch3Object, ".raw"), infoBytes.data(), infoBytes.size());
    pack.Add(ObjectFile(appName, kSampleMatch3Object, ".obj.3dx"), model.data(), model.size());
    pack.Add(ObjectFile(appName, kSampleMatch3Object, ".col.3dx"), collision.data(), collision.size());
    // No modifiers: seven empty slots per element.
    ByteWriter modifiers;
    modifiers.U32((uint32_t)Parts().size());
    for (size_t i = 0; i < 7 * Parts().size(); i++)
        modifiers.U32(0);
    pack.Add(ObjectFile(appName, kSampleMatch3Object, ".ani.raw"), modifiers.bytes.data(), modifiers.bytes.size());
    Bytes script;
    const std::string path = sourceDir + "/scripts/match3.brix";
    if (!ReadWholeFile(Native(path), script)) {
        *error = "missing " + path;
        return false;
    }
    pack.Add(ObjectFile(appName, kSampleMatch3Object, ".0.script"), script.data(), script.size());
    AddPlainObject(pack, appName, kSampleMatch3MonitorObject, kSampleMatch3MonitorName);
    AddPlainObject(pack, appName, kSampleMatch3PopupsObject, kSampleMatch3PopupsName);
    return true;
}
