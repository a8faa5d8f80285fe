// The sample game's ring scenes: the concentric rings (a board whose picture the level replaces
// by three rings of generated pictures) and the wheel stack (a disc of four positions, a stack of
// three slots and three coloured pieces), each with a script that sets the level up, starts it
// and goes back to the hidden-object scene once it is solved.
#include "tools/sampledata/SampleData_Wheels.h"

#include <cmath>

#include "Qualtro3D/3DObjectRaw.h"
#include "Qualtro3D/3DTexture.h"
#include "QualtroUtils/UtilsFile.h"
#include "QualtroUtils/UtilsStream.h"
#include "tools/fixtures/Fixtures.h"
#include "tools/fixtures/FixturesObjects.h"
#include "tools/packtools/PackTools.h"
#include "tools/sampledata/SampleData.h"

namespace {

// Packs the data of two ring scenes from the tables in SampleWheelScenes and SampleRings.
// AddWheelsSampleData first stores the ring pictures, then runs AddScene for each scene and stops
// at the first failure. AddScene derives the part pictures, element info, drawn and collision
// models and modifier file from one parts list, then adds the script read from the source folder.
// The order of that list ties the outputs together: element, sub-mesh and modifier block number i
// all belong to part i.
typedef std::vector<uint8_t> Bytes;
constexpr uint32_t kRingPictureSize = 256;

// Both the textured model and AddScene take picture names from here, so the path stored in the
// model is the path the picture is packed under.
std::string PictureOf(const SampleWheelScene& scene, const std::string& part)
{
    return std::string("levels/") + scene.name + "/" + part + ".png";
}

// One quad per element, of the element's size and centred on its origin, with its picture.
Bytes ModelFile(const SampleWheelScene& scene, bool textured)
{
    C3DObjectRaw raw(nullptr);
    for (const SampleWheelPart& p : scene.parts)
        raw.AddSubMeshes(1, PRIM_TRIANGLELIST, 0, nullptr, p.name.c_str());
    // Vertices and textures refer to sub-meshes by index, so the loop above adds them all first,
    // in parts order.
    for (uint32_t s = 0; s < scene.parts.size(); s++) {
        const float hw = scene.parts[s].width / 2.0f, hh = scene.parts[s].height / 2.0f;
        // Two triangles sharing the diagonal from (-hw, -hh) to (hw, hh). The sign of a coordinate
        // picks the texture edge: for the 480-wide board, x = -240 gets u = 0 and x = 240 gets u =
        // 1.
        const float quad[6][2] = {{-hw, -hh}, {hw, -hh}, {hw, hh}, {-hw, -hh}, {hw, hh}, {-hw, hh}};
        for (const auto& v : quad)
            raw.AddVertex(s, v[0], v[1], 0.0f, 0xFFFFFFFFu, v[0] < 0 ? 0.0f : 1.0f, v[1] < 0 ? 0.0f : 1.0f, 0, 0, -1,
                          0xFF000000u);
        if (textured)
            raw.SetSubMeshTexture(s, PictureOf(scene, scene.parts[s].name).c_str(), TEXFLAG_SHARED, TEXTYPE_SPRITE);
    }
    raw.BuildRanges();
    CStreamStatic out(STREAM_MEMORY | STREAM_GROW | STREAM_WRITE, nullptr, 0, 0);
    out.Open();
    Bytes bytes;
    // Bytes stay empty when there is no mesh or the write fails; AddScene takes an empty result as
    // failure.
    if (raw.GetMesh() && QSucceeded(raw.WriteStream(&out, RAW3DX_ALL)))
        bytes.assign(out.GetBuffer(), out.GetBuffer() + out.GetSize());
    out.Close();
    raw.Release();
    return bytes;
}

// Bounds are relative to the part's centre and the position carries its place: the 400 x 400 disc
// at (360, 384) gets bounds from -200 to 200.
EIElement Element(const SampleWheelPart& p)
{
    EIElement e;
    e.name = p.name;
    e.pickable = p.pickable;
    e.positions = {EIPosition{p.x, p.y, 0.0f, ""}};
    e.bounds = {{-p.width / 2.0f, -p.height / 2.0f, p.width / 2.0f, p.height / 2.0f}};
    e.size = {{p.width, p.height, 0.0f}};
    return e;
}

// On Windows a path starting with a slash is put on drive Z:, so "/src/a.brix" becomes
// "Z:/src/a.brix"; other paths pass unchanged.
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

// Pictures: the background a dark check, discs and slots round, the rest plain squares.
Bytes PartPicture(const SampleWheelPart& p)
{
    const uint32_t size = 64;
    return qfix::MakePngOfArgb(size, size, [&](uint32_t x, uint32_t y) -> uint32_t {
        if (p.name == "background")
            return 0xFF000000u | (((x / 8 + y / 8) % 2) ? 0x283848u : 0x203040u);
        // Measured from pixel centres, so the picture is symmetric: columns 31 and 32 lie at -0.5
        // and 0.5, and the disc's spokes come out four pixels wide.
        const float dx = (float)x + 0.5f - size / 2.0f, dy = (float)y + 0.5f - size / 2.0f;
        const float r = std::sqrt(dx * dx + dy * dy) / (size / 2.0f);
        // The prefix test covers both the disc's slots (slot_0) and the stack's (slot_s0).
        const bool round = p.name == "disc" || p.name.compare(0, 5, "slot_") == 0 || p.name == "board";
        if (round && r > 1.0f)
            return 0;
        // The disc's spokes show its turn.
        if (p.name == "disc" && (std::fabs(dx) < 2.0f || std::fabs(dy) < 2.0f))
            return 0xFFF0F0F0u;
        // Round parts keep their own colour here, since a dark frame would only show where the
        // circle touches the picture's edges.
        if (x < 3 || y < 3 || x + 3 >= size || y + 3 >= size)
            return round ? 0xFF000000u | p.color : 0xFF202020u;
        return 0xFF000000u | p.color;
    });
}

// On a false return the pack keeps what was already added, the pictures at least, so the caller
// has to treat the whole pack as failed.
bool AddScene(CPackWriter& pack, const std::string& appName, const std::string& sourceDir,
              const SampleWheelScene& scene, std::string* error)
{
    EIFile info;
    info.name = scene.name;
    for (const SampleWheelPart& p : scene.parts) {
        info.elements.push_back(Element(p));
        const Bytes png = PartPicture(p);
        pack.Add(PictureOf(scene, p.name), png.data(), png.size());
    }
    info.steps = {1};
    const Bytes infoBytes = WriteElementInfo(info), model = ModelFile(scene, true), collision = ModelFile(scene, false);
    if (model.empty() || collision.empty()) {
        *error = std::string("cannot build the models of the ") + scene.name + " scene";
        return false;
    }
    pack.Add(ObjectFile(appName, scene.object, ".raw"), infoBytes.data(), infoBytes.size());
    pack.Add(ObjectFile(appName, scene.object, ".obj.3dx"), model.data(), model.size());
    pack.Add(ObjectFile(appName, scene.object, ".col.3dx"), collision.data(), collision.size());
    ByteWriter modifiers;
    modifiers.U32((uint32_t)scene.parts.size());
    // The part count is followed by seven zeros per part, one for each modifier slot, meaning no
    // modifier. The wheel stack's 13 parts give 91 zeros.
    for (size_t i = 0; i < 7 * scene.parts.size(); i++)
        modifiers.U32(0);
    pack.Add(ObjectFile(appName, scene.object, ".ani.raw"), modifiers.bytes.data(), modifiers.bytes.size());
    Bytes script;
    const std::string path = sourceDir + "/scripts/" + scene.script;
    if (!ReadWholeFile(Native(path), script)) {
        *error = "missing " + path;
        return false;
    }
    pack.Add(ObjectFile(appName, scene.object, ".0.script"), script.data(), script.size());
    return true;
}

}  // namespace

const std::vector<SampleWheelScene>& SampleWheelScenes()
{
    static const std::vector<SampleWheelScene> scenes = {
        {"wheels", 522, kSampleWheelsObject, "wheels.brix", "door_wheels",
         {{"background", 512.0f, 384.0f, 1024.0f, 768.0f, 0, 0x203040},
          {"board", 512.0f, 384.0f, 480.0f, 480.0f, 1, 0x101010}}},
        // The disc's four positions lie right, below, left and above its centre; the stack's
        // slots go up from the bottom.
        {"wheel_stack", 523, kSampleWheelStackObject, "wheel_stack.brix", "door_wheel_stack",
         {{"background", 512.0f, 384.0f, 1024.0f, 768.0f, 0, 0x203040},
          {"disc", 360.0f, 384.0f, 400.0f, 400.0f, 1, 0x606878},
          {"stack", 800.0f, 384.0f, 120.0f, 400.0f, 0, 0x485060},
          {"slot_0", 500.0f, 384.0f, 88.0f, 88.0f, 1, 0x303030},
          {"slot_1", 360.0f, 524.0f, 88.0f, 88.0f, 1, 0x303030},
          {"slot_2", 220.0f, 384.0f, 88.0f, 88.0f, 1, 0x303030},
          {"slot_3", 360.0f, 244.0f, 88.0f, 88.0f, 1, 0x303030},
          {"slot_s0", 800.0f, 504.0f, 88.0f, 88.0f, 1, 0x303030},
          {"slot_s1", 800.0f, 384.0f, 88.0f, 88.0f, 1, 0x303030},
          {"slot_s2", 800.0f, 264.0f, 88.0f, 88.0f, 1, 0x303030},
          {"piece_a", 100.0f, 100.0f, 72.0f, 72.0f, 0, 0xE04040},
          {"piece_b", 100.0f, 100.0f, 72.0f, 72.0f, 0, 0x40C040},
          {"piece_c", 100.0f, 100.0f, 72.0f, 72.0f, 0, 0x4060E0}}},
    };
    return scenes;
}

const std::vector<SampleRing>& SampleRings()
{
    // Each inner radius equals the next ring's outer one, so the bands meet without a gap.
    static const std::vector<SampleRing> rings = {
        {"outer", 1.0f, 0.66f, 8, 0xC08030},
        {"middle", 0.66f, 0.33f, 6, 0x30A080},
        {"inner", 0.33f, 0.0f, 4, 0x8050C0},
    };
    return rings;
}

uint32_t SampleRingPixel(const SampleRing& ring, uint32_t x, uint32_t y, uint32_t size)
{
    const float half = (float)size / 2.0f;
    const float dx = (float)x + 0.5f - half, dy = (float)y + 0.5f - half;
    // Radius as a fraction of the board's: the picture spans the ring's outer radius.
    const float r = std::sqrt(dx * dx + dy * dy) / half * ring.outer;
    // For the middle ring at 256 pixels, a point 64 pixels from the centre has r = 64 / 128 * 0.66
    // = 0.33, so the band fills the outer half of the radius.
    if (r > ring.outer || r < ring.inner)
        return 0;
    const float angle = std::atan2(dy, dx);
    // Tested before the shading, so the mark, a wedge pointing right, covers both halves.
    if (std::fabs(angle) < 0.12f)
        return 0xFFF0F0E0u;
    // A darker half shows which way the ring faces.
    const uint32_t c = ring.color;
    // Rows grow downwards, so a positive angle is the lower half. The mask drops bits shifted in
    // from the neighbouring channel; 0xC08030 darkens to 0x604018.
    return angle > 0 ? 0xFF000000u | c : 0xFF000000u | ((c >> 1) & 0x7F7F7F);
}

bool AddWheelsSampleData(CPackWriter& pack, const std::string& appName, const std::string& sourceDir,
                         std::string* error)
{
    for (const SampleRing& ring : SampleRings()) {
        const Bytes png = qfix::MakePngOfArgb(kRingPictureSize, kRingPictureSize, [&](uint32_t x, uint32_t y) {
            return SampleRingPixel(ring, x, y, kRingPictureSize);
        });
        // Spelled out rather than built by PictureOf, so the folder must follow the scene name
        // "wheels" if that changes.
        pack.Add(std::string("levels/wheels/ring_") + ring.name + ".png", png.data(), png.size());
    }
    for (const SampleWheelScene& scene : SampleWheelScenes())
        if (!AddScene(pack, appName, sourceDir, scene, error))
            return false;
    return true;
}
