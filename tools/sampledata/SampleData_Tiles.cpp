// The sample game's tile scenes: a switch grid and a jigsaw, each a background and a picture cut
// into tiles by the level, with a generated picture whose every tile differs, and a script that
// sets the puzzle up, starts it and goes back to the hidden-object scene once it is solved.
#include <cmath>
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

namespace {

typedef std::vector<uint8_t> Bytes;

// One element of a scene. Its place in the parts list is also its sub-mesh number in both models.
struct TilePart {
    std::string name;
    std::string picture;
    float width, height;
};

// One quad per element, of the element's size and centred on its origin, with its picture.
Bytes ModelFile(const std::vector<TilePart>& parts, bool textured)
{
    C3DObjectRaw raw(nullptr);
    // All sub-meshes are created first, in list order, so that index s in the next loop addresses
    // the mesh named after parts[s].
    for (const TilePart& p : parts)
        raw.AddSubMeshes(1, PRIM_TRIANGLELIST, 0, nullptr, p.name.c_str());
    for (uint32_t s = 0; s < parts.size(); s++) {
        const float hw = parts[s].width / 2.0f, hh = parts[s].height / 2.0f;
        // Two triangles sharing the diagonal from (-hw, -hh) to (hw, hh). The sign of each
        // coordinate then picks the texture edge: negative gives 0, positive gives 1.
        const float quad[6][2] = {{-hw, -hh}, {hw, -hh}, {hw, hh}, {-hw, -hh}, {hw, hh}, {-hw, hh}};
        for (const auto& v : quad)
            raw.AddVertex(s, v[0], v[1], 0.0f, 0xFFFFFFFFu, v[0] < 0 ? 0.0f : 1.0f, v[1] < 0 ? 0.0f : 1.0f, 0, 0, -1,
                          0xFF000000u);
        // The collision model has the same geometry and differs only in carrying no picture.
        if (textured)
            raw.SetSubMeshTexture(s, parts[s].picture.c_str(), TEXFLAG_SHARED, TEXTYPE_SPRITE);
    }
    raw.BuildRanges();
    CStreamStatic out(STREAM_MEMORY | STREAM_GROW | STREAM_WRITE, nullptr, 0, 0);
    out.Open();
    Bytes bytes;
    // A missing mesh or a failed write leaves bytes empty, which is how the caller recognises
    // failure. The data is copied out while the stream is still open.
    if (raw.GetMesh() && QSucceeded(raw.WriteStream(&out, RAW3DX_ALL)))
        bytes.assign(out.GetBuffer(), out.GetBuffer() + out.GetSize());
    out.Close();
    raw.Release();
    return bytes;
}

// Places the element at the tile picture's centre; an element that belongs elsewhere needs its
// position replaced afterwards. The bounds are relative to that position and match the quad
// ModelFile builds.
EIElement Element(const std::string& name, float width, float height, uint8_t pickable)
{
    EIElement e;
    e.name = name;
    e.pickable = pickable;
    e.positions = {EIPosition{kSampleTilePictureX, kSampleTilePictureY, 0.0f, ""}};
    e.bounds = {{-width / 2.0f, -height / 2.0f, width / 2.0f, height / 2.0f}};
    e.size = {{width, height, 0.0f}};
    return e;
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

}  // namespace

// The construction file lists these scenes in this order, after two other objects, so the object
// numbers must be 2 and 3 here. Reordering or adding entries shifts the objects that follow, such
// as the spider scene at 4.
const std::vector<SampleTileScene>& SampleTileScenes()
{
    static const std::vector<SampleTileScene> scenes = {
        {"switch", 521, kSampleSwitchObject, "switch.brix", "door_switch", 3, 3, 0x3060C0},
        {"jigsaw", 514, kSampleJigsawObject, "jigsaw.brix", "door_jigsaw", 3, 3, 0xC06030},
    };
    return scenes;
}

uint32_t SampleTilePictureColor(const SampleTileScene& scene, uint32_t x, uint32_t y)
{
    // Each tile has its own shade of the scene's colour and a light square in one corner that
    // shows its turn; thin dark borders between tiles.
    const uint32_t c = x * scene.columns / kSampleTilePictureSize, r = y * scene.rows / kSampleTilePictureSize;
    // Both divisions round down, so a tile's start never lies past x or y and the unsigned cx and
    // cy below cannot wrap.
    const uint32_t x0 = c * kSampleTilePictureSize / scene.columns, y0 = r * kSampleTilePictureSize / scene.rows;
    // Measuring from one start to the next spreads the remainder: 256 texels in 3 columns would
    // give starts 0, 85 and 170 and widths 85, 85 and 86.
    const uint32_t tw = (c + 1) * kSampleTilePictureSize / scene.columns - x0;
    const uint32_t th = (r + 1) * kSampleTilePictureSize / scene.rows - y0;
    const uint32_t tile = c + r * scene.columns, cx = x - x0, cy = y - y0;
    // Adding 2 on the left, instead of subtracting it from tw or th, avoids unsigned wrap-around
    // on very small tiles.
    if (cx < 2 || cy < 2 || cx + 2 >= tw || cy + 2 >= th)
        return 0x202020;
    if (cx < tw / 4 && cy < th / 4)
        return 0xF0F0F0;
    // With nine tiles the shade climbs from 40 for the first to 217 for the last. It stays below
    // 240 for any grid, so no channel can overflow when scaled.
    const uint32_t shade = 40 + (tile * 200) / (scene.columns * scene.rows);
    const uint32_t base = scene.color;
    // Each channel is scaled on its own and shifted back: 0x3060C0 at shade 40 becomes 0x070F1E.
    // The top byte stays 0, and the caller adds the alpha.
    auto mix = [&](int shift) { return (((base >> shift) & 0xFF) * shade / 255) << shift; };
    return mix(16) | mix(8) | mix(0);
}

// Packs two pictures and five object files per scene. It stops at the first failure with a message
// in error, which must not be null; whatever was added before that stays in the pack.
bool AddTilesSampleData(CPackWriter& pack, const std::string& appName, const std::string& sourceDir,
                        std::string* error)
{
    for (const SampleTileScene& scene : SampleTileScenes()) {
        const std::string folder = std::string("levels/") + scene.name + "/";
        // This order is relied on below: parts[0] is the background and parts[1] the picture, and
        // info.elements repeats the same names, sizes and order.
        const std::vector<TilePart> parts = {{"background", folder + "background.png", 1024.0f, 768.0f},
                                             {"picture", folder + "picture.png", kSampleTilePictureWidth,
                                              kSampleTilePictureHeight}};
        Bytes png = qfix::MakePngOfArgb(256, 256, [&](uint32_t x, uint32_t y) -> uint32_t {
            return 0xFF000000u | (((x / 32 + y / 32) % 2) ? 0x303848u : 0x283040u);
        });
        pack.Add(parts[0].picture, png.data(), png.size());
        png = qfix::MakePngOfArgb(kSampleTilePictureSize, kSampleTilePictureSize, [&](uint32_t x, uint32_t y) {
            return 0xFF000000u | SampleTilePictureColor(scene, x, y);
        });
        pack.Add(parts[1].picture, png.data(), png.size());

        EIFile info;
        info.name = scene.name;
        info.elements = {Element("background", 1024.0f, 768.0f, 0),
                         Element("picture", kSampleTilePictureWidth, kSampleTilePictureHeight, 1)};
        // Element put the background at the tile picture's centre; this moves it to the middle of
        // the 1024 x 768 screen.
        info.elements[0].positions[0] = EIPosition{512.0f, 384.0f, 0.0f, ""};
        info.steps = {1};
        const Bytes infoBytes = WriteElementInfo(info), model = ModelFile(parts, true),
                    collision = ModelFile(parts, false);
        if (model.empty() || collision.empty()) {
            *error = std::string("cannot build the models of the ") + scene.name + " scene";
            return false;
        }
        pack.Add(ObjectFile(appName, scene.object, ".raw"), infoBytes.data(), infoBytes.size());
        pack.Add(ObjectFile(appName, scene.object, ".obj.3dx"), model.data(), model.size());
        pack.Add(ObjectFile(appName, scene.object, ".col.3dx"), collision.data(), collision.size());
        // No modifiers: seven empty slots per element.
        ByteWriter modifiers;
        // The element count comes first, then the slots: two parts give the value 2 followed by
        // fourteen zeros.
        modifiers.U32((uint32_t)parts.size());
        for (size_t i = 0; i < 7 * parts.size(); i++)
            modifiers.U32(0);
        pack.Add(ObjectFile(appName, scene.object, ".ani.raw"), modifiers.bytes.data(), modifiers.bytes.size());
        Bytes script;
        const std::string path = sourceDir + "/scripts/" + scene.script;
        // Only the read uses the converted path; the error message shows the path as it was given.
        if (!ReadWholeFile(Native(path), script)) {
            *error = "missing " + path;
            return false;
        }
        pack.Add(ObjectFile(appName, scene.object, ".0.script"), script.data(), script.size());
    }
    return true;
}
