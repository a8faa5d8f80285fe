// The sample game's first scene: a generated 2048 x 1024 background, six items to find, a
// banner, a gem to drag into a chest and a pulsing lantern, with the element-info file, drawn and
// collision models (one quad per element), a looping pulse of the items, the group of items to
// find and the scene's script.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Qualtro3D/3DObjectModifier.h"
#include "Qualtro3D/3DObjectRaw.h"
#include "Qualtro3D/3DTexture.h"
#include "QualtroUtils/UtilsStream.h"
#include "tools/fixtures/Fixtures.h"
#include "tools/fixtures/FixturesGroups.h"
#include "tools/packtools/PackTools.h"
#include "tools/sampledata/SampleData.h"
#include "tools/sampledata/SampleData_LevelScene.h"
#include "tools/sampledata/SampleData_Match3.h"
#include "tools/sampledata/SampleData_Spider.h"

namespace {

typedef std::vector<uint8_t> Bytes;

// Object files of the scene: "_raw.full.Win32/<app>_object_1<suffix>".
std::string SceneFile(const std::string& appName, const char* suffix)
{
    return "_raw.full.Win32/" + appName + "_object_" + std::to_string(kSampleSceneObject) + suffix;
}

struct Writer {
    Bytes bytes;
    void U8(uint32_t v) { bytes.push_back((uint8_t)v); }
    void U32(uint32_t v)
    {
        for (int i = 0; i < 4; i++)
            bytes.push_back((uint8_t)(v >> (8 * i)));
    }
    void F32(float f)
    {
        uint32_t v;
        std::memcpy(&v, &f, 4);
        U32(v);
    }
    void Text(const std::string& s)
    {
        U32((uint32_t)s.size());
        bytes.insert(bytes.end(), s.begin(), s.end());
    }
};

// One element of the element-info file (version 495): the fields the scene uses, the others at
// their neutral values.
void WriteElement(Writer& w, const SampleSceneElement& e, uint32_t index)
{
    w.U8(0);              // kind byte
    w.U32(index);         // draw order
    w.U8(0);              // auxiliary
    w.U8(0);              // texture flag
    w.U8(e.pickable);
    w.U8(0);              // info byte
    w.U32(0);             // type: scene element
    w.U32(0xFFFFFFFFu);   // lock-screen reference: none
    w.U32(0xFFFFFFFFu);   // colour
    w.U32((uint32_t)e.effect);
    if (e.effect != 0) {
        w.F32(e.effectPeriod);
        w.U8(e.effectLow);
        w.U8(e.effectHigh);
        w.F32(0.0f);      // angle
    }
    for (int i = 0; i < 9; i++)
        w.U32(0xFFFFFFFFu);   // layer, text format, zones and references: none
    w.Text(e.name);
    // Named positions: where it rests ("default") and, for items, above the scene ("up").
    w.U32(2);
    for (float dy : {0.0f, -60.0f}) {
        w.F32(e.x);
        w.F32(e.y + dy);
        w.F32(0.0f);
        w.Text(dy == 0.0f ? "" : "up");
    }
    w.U32(1);   // rotations
    w.F32(0.0f);
    w.Text("");
    w.U32(1);   // scales
    w.F32(1.0f);
    w.Text("");
    // Animations: the pulse of the modifiers file, looping.
    w.U32(e.pulse ? 1 : 0);
    if (e.pulse) {
        w.U32(1);        // play mode: loop
        w.U8(0);
        w.F32(1.0f);     // seconds of the range
        w.U32(0);
        w.U32(1);
        w.Text("pulse");
    }
    w.U8(0);    // texture animation
    w.U32(0);   // extra values
    const float hw = e.width / 2.0f, hh = e.height / 2.0f;
    for (float v : {-hw, -hh, hw, hh})
        w.F32(v);
    for (float v : {e.width, e.height, 0.0f})
        w.F32(v);
    for (int i = 0; i < 9; i++)
        w.F32(0.0f);   // pivot, anchor, centre
    w.U8(0);           // texture loop
}

}  // namespace

Bytes SampleElementInfoFile(const std::vector<SampleSceneElement>& elements, const std::string& objectName)
{
    Writer w;
    w.U32(495);
    w.U8(0);    // scroll camera
    w.U8(0);    // texture level
    w.U32(0);   // texture cost
    w.Text(objectName);
    w.U32(0xFFFFFFFFu);   // layers: none
    w.U32(0xFFFFFFFFu);
    w.U32((uint32_t)elements.size());
    for (uint32_t i = 0; i < elements.size(); i++)
        WriteElement(w, elements[i], i);
    // Name index: element numbers sorted by name.
    std::vector<uint32_t> order(elements.size());
    for (uint32_t i = 0; i < order.size(); i++)
        order[i] = i;
    for (size_t i = 1; i < order.size(); i++)
        for (size_t j = i; j > 0 && elements[order[j]].name < elements[order[j - 1]].name; j--)
            std::swap(order[j], order[j - 1]);
    w.U32((uint32_t)order.size());
    for (uint32_t v : order)
        w.U32(v);
    w.U32(0);   // zones
    w.U32(0);   // object positions
    w.U32(1);   // chapter steps: a script for the first chapter
    w.U8(1);
    w.U32(0);   // sounds
    return w.bytes;
}

// One quad per element, of the element's size and centred on its origin, with its picture.
Bytes SampleQuadModel(const std::vector<SampleSceneElement>& elements, bool textured)
{
    C3DObjectRaw raw(nullptr);
    for (const SampleSceneElement& e : elements)
        raw.AddSubMeshes(1, PRIM_TRIANGLELIST, 0, nullptr, e.name.c_str());
    for (uint32_t s = 0; s < elements.size(); s++) {
        const float hw = elements[s].width / 2.0f, hh = elements[s].height / 2.0f;
        const float quad[6][2] = {{-hw, -hh}, {hw, -hh}, {hw, hh}, {-hw, -hh}, {hw, hh}, {-hw, hh}};
        for (const auto& v : quad)
            raw.AddVertex(s, v[0], v[1], 0.0f, 0xFFFFFFFFu, v[0] < 0 ? 0.0f : 1.0f, v[1] < 0 ? 0.0f : 1.0f, 0, 0, -1,
                          0xFF000000u);
        if (textured)
            raw.SetSubMeshTexture(s, elements[s].picture.c_str(), TEXFLAG_SHARED, TEXTYPE_SPRITE);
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

// The modifiers file: a scale pulse (1.0 to 1.15 and back each second) on every item.
Bytes SampleModifierFile(const std::vector<SampleSceneElement>& elements)
{
    CStreamStatic out(STREAM_MEMORY | STREAM_GROW | STREAM_WRITE, nullptr, 0, 0);
    out.Open();
    uint32_t count = (uint32_t)elements.size(), zero = 0;
    bool ok = out.Write(&count, 4, 1);
    const float pulse[] = {0.5f, 1.0f, 0.5f, 1.15f};
    for (const SampleSceneElement& e : elements)
        for (int slot = 0; slot < 7 && ok; slot++) {
            if (slot != MODIFIER_SCALE || !e.pulse) {
                ok = out.Write(&zero, 4, 1);
                continue;
            }
            C3DObjectModifier* m = CreateObjectModifier(MODIFIER_SCALE, nullptr);
            ok = m && QSucceeded(m->Create(nullptr, 0, (void*)pulse, 2, 2 * 4 + 1, 1.0f)) && QSucceeded(m->Save(&out));
            if (m) {
                m->Release();
                delete m;
            }
        }
    Bytes bytes;
    if (ok)
        bytes.assign(out.GetBuffer(), out.GetBuffer() + out.GetSize());
    out.Close();
    return bytes;
}

namespace {

// An item: a filled shape of its own colour with a dark rim, transparent around it.
Bytes ItemPicture(uint32_t shape, uint32_t rgb)
{
    return qfix::MakePngOfArgb(128, 128, [&](uint32_t x, uint32_t y) -> uint32_t {
        float dx = (float)x - 63.5f, dy = (float)y - 63.5f;
        float d;
        switch (shape % 3) {
        case 0: d = std::sqrt(dx * dx + dy * dy) - 52.0f; break;                         // disc
        case 1: d = std::fmax(std::fabs(dx), std::fabs(dy)) - 48.0f; break;               // square
        default: d = std::fmax(std::fabs(dx) * 0.87f + (dy + 20.0f) * 0.5f, -(dy + 20.0f)) - 40.0f; break;   // triangle
        }
        if (d > 0.0f)
            return 0;
        return d > -5.0f ? 0xFF202020u : 0xFF000000u | rgb;
    });
}

}  // namespace

const std::vector<SampleSceneElement>& SampleSceneElements()
{
    static const std::vector<SampleSceneElement> elements = {
        {"background", "scene/background.png", 512.0f, 384.0f, 2048.0f, 1024.0f, 0, false, 0x000000},
        {"key", "scene/key.png", 132.0f, 184.0f, 128.0f, 128.0f, 1, true, 0xE0C030},
        {"cup", "scene/cup.png", 392.0f, 564.0f, 128.0f, 128.0f, 1, true, 0x30A0E0},
        {"lamp", "scene/lamp.png", 662.0f, 144.0f, 128.0f, 128.0f, 1, true, 0xE05030},
        {"book", "scene/book.png", 912.0f, 504.0f, 128.0f, 128.0f, 1, true, 0x40C060},
        {kSampleSpiderDoor, "scene/spider_door.png", 60.0f, 690.0f, 96.0f, 96.0f, 1, false, 0xE040A0, false, 0, 0.0f, 0, 0, true},
        {"clock", "scene/clock.png", 212.0f, 644.0f, 128.0f, 128.0f, 1, true, 0xC040C0},
        {"vase", "scene/vase.png", 792.0f, 664.0f, 128.0f, 128.0f, 1, true, 0xF0F0F0},
        {"banner", "scene/banner.png", 512.0f, 384.0f, 512.0f, 128.0f, 0, false, 0xF0C040},
        {kSampleDragItem, "scene/gem.png", 120.0f, 420.0f, 128.0f, 128.0f, 1, false, 0x20E0E0, true},
        {kSampleDropPlace, "scene/chest.png", 912.0f, 250.0f, 128.0f, 128.0f, 1, false, 0x9040F0, true},
        // Pulse effect: its alpha runs between 40 and 255 and back every 2 seconds.
        {"lantern", "scene/lantern.png", 470.0f, 150.0f, 96.0f, 96.0f, 0, false, 0xFFE060, false, 3, 2.0f, 40, 255},
        // Doors to the tile scenes.
        {"door_switch", "scene/door_switch.png", 540.0f, 300.0f, 96.0f, 96.0f, 1, false, 0x3060C0, false, 0, 0.0f, 0, 0, true},
        {"door_jigsaw", "scene/door_jigsaw.png", 660.0f, 540.0f, 96.0f, 96.0f, 1, false, 0xC06030, false, 0, 0.0f, 0, 0, true},
        // Door to the match-3 scene.
        {kSampleMatch3Door, "scene/door_match3.png", 300.0f, 420.0f, 96.0f, 96.0f, 1, false, 0x60E060, false, 0, 0.0f, 0, 0, true},
        // Doors to the puzzle and sliding scenes (SampleData_LevelScene.h).
        {"door_puzzle", "scene/door_puzzle.png", 300.0f, 230.0f, 96.0f, 128.0f, 1, false, 0xF08080, false, 0, 0.0f, 0, 0, true},
        {"door_sliding", "scene/door_sliding.png", 964.0f, 640.0f, 96.0f, 128.0f, 1, false, 0x60F0A0, false, 0, 0.0f, 0, 0, true},
        // The door to the rings scene.
        {"door_wheels", "scene/door_wheels.png", 985.0f, 385.0f, 64.0f, 96.0f, 1, false, 0x80FF80, false, 0, 0.0f, 0, 0, true},
        // The door to the wheel stack scene, gone once that scene is solved.
        {"door_wheel_stack", "scene/door_wheel_stack.png", 820.0f, 130.0f, 96.0f, 96.0f, 1, false, 0xFF80C0, false, 0, 0.0f, 0, 0, true},
        // The door to the pipe scene.
        {kSampleTubingDoor, "scene/pipe_door.png", 800.0f, 400.0f, 64.0f, 96.0f, 1, false, 0xC08040, false, 0, 0.0f, 0, 0, true},
        // The door to the maze.
        {kSampleLabyrintheDoor, "scene/door.png", 700.0f, 300.0f, 96.0f, 128.0f, 1, false, 0xA06030, false, 0, 0.0f, 0, 0, true},
        // The lock the key from the inventory opens.
        {kSampleLockItem, "scene/lock.png", 520.0f, 440.0f, 96.0f, 96.0f, 1, false, 0x8890A0, true},
    };
    return elements;
}

uint32_t SampleSceneBackground(uint32_t x, uint32_t y)
{
    // A dusk sky over a floor, with a faint grid: smooth enough to compress, never black.
    uint32_t r = 40 + (x * 60) / 2048, g = 50 + (y * 80) / 1024, b = y < 640 ? 140u : 70u;
    if (x % 128 == 0 || y % 128 == 0)
        r += 20, g += 20, b += 20;
    return (r << 16) | (g << 8) | b;
}

bool AddSceneSampleData(CPackWriter& pack, const std::string& appName, std::string* error)
{
    const std::vector<SampleSceneElement>& elements = SampleSceneElements();
    for (size_t i = 0; i < elements.size(); i++) {
        const SampleSceneElement& e = elements[i];
        Bytes png;
        if (e.name == "background")
            png = qfix::MakePngOfArgb(2048, 1024, [](uint32_t x, uint32_t y) { return 0xFF000000u | SampleSceneBackground(x, y); });
        else if (e.name == "banner")
            png = qfix::MakePngOfArgb(512, 128, [&](uint32_t x, uint32_t y) -> uint32_t {
                bool rim = x < 6 || x >= 506 || y < 6 || y >= 122;
                return rim ? 0xFF603010u : 0xFF000000u | e.color;
            });
        else if (e.door)
            png = SampleDoorPicture(e.color);
        else
            png = ItemPicture((uint32_t)i, e.color);
        pack.Add(e.picture, png.data(), png.size());
    }
    Bytes info = SampleElementInfoFile(elements, "scene"), model = SampleQuadModel(elements, true),
          collision = SampleQuadModel(elements, false), modifiers = SampleModifierFile(elements);
    if (model.empty() || collision.empty() || modifiers.empty()) {
        *error = "cannot build the scene's models";
        return false;
    }
    pack.Add(SceneFile(appName, ".raw"), info.data(), info.size());
    pack.Add(SceneFile(appName, ".obj.3dx"), model.data(), model.size());
    pack.Add(SceneFile(appName, ".col.3dx"), collision.data(), collision.size());
    pack.Add(SceneFile(appName, ".ani.raw"), modifiers.data(), modifiers.size());
    return true;
}

void AddSceneScript(CPackWriter& pack, const std::string& appName, const std::vector<uint8_t>& script)
{
    pack.Add(SceneFile(appName, ".0.script"), script.data(), script.size());
}
