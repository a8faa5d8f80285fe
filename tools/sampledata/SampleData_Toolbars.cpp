// The sample game's toolbars along the top of the screen: the inventory bar holding the key, the
// items-to-find list with its check mark, the hint button with its marker and the monitor of found
// items, each with its element-info file, drawn and collision models (one quad
// per element), modifiers and script.
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "Qualtro3D/3DObjectModifier.h"
#include "QualtroUtils/UtilsStream.h"
#include "tools/fixtures/Fixtures.h"
#include "tools/fixtures/FixturesObjects.h"
#include "tools/packtools/PackTools.h"
#include "tools/sampledata/SampleData.h"

namespace {

typedef std::vector<uint8_t> Bytes;

// The picture of a piece: a plain colour with a darker rim, a ring, a check mark or a key.
enum PieceLook { LOOK_PLAIN, LOOK_RING, LOOK_CHECK, LOOK_KEY };

struct ToolbarPiece {
    std::string name;
    float x, y, width, height;   // centre and size in screen units
    uint32_t color;              // 0xRRGGBB
    PieceLook look;
    bool animated = false;       // plays its one-shot animation when asked
    int32_t textFormat = 0;
};

struct ToolbarObject {
    uint32_t index;
    const char* name;
    const char* script;
    std::vector<ToolbarPiece> pieces;
};

uint32_t PictureSide(float size)
{
    uint32_t side = 8;
    while ((float)side < size)
        side *= 2;
    return side;
}

Bytes PiecePicture(const ToolbarPiece& p)
{
    const uint32_t w = PictureSide(p.width), h = PictureSide(p.height);
    return qfix::MakePngOfArgb(w, h, [&](uint32_t x, uint32_t y) -> uint32_t {
        const uint32_t fill = 0xFF000000u | p.color;
        const float u = (x + 0.5f) / w, v = (y + 0.5f) / h;
        switch (p.look) {
        case LOOK_RING: {
            const float r = std::sqrt((u - 0.5f) * (u - 0.5f) + (v - 0.5f) * (v - 0.5f));
            return r >= 0.36f && r <= 0.47f ? fill : 0;
        }
        case LOOK_CHECK: {
            // Two thick strokes: down from the left, then up to the right.
            const bool left = u >= 0.1f && u <= 0.45f && std::fabs(v - (0.5f + (u - 0.1f))) < 0.14f;
            const bool right = u >= 0.4f && u <= 0.92f && std::fabs(v - (0.85f - (u - 0.4f) * 1.4f)) < 0.14f;
            return left || right ? fill : 0;
        }
        case LOOK_KEY: {
            const float r = std::sqrt((u - 0.3f) * (u - 0.3f) + (v - 0.5f) * (v - 0.5f));
            const bool bow = r < 0.22f;
            const bool shaft = u >= 0.3f && u <= 0.92f && std::fabs(v - 0.5f) < 0.07f;
            const bool bit = u >= 0.72f && u <= 0.88f && v >= 0.5f && v <= 0.72f;
            return bow || shaft || bit ? fill : 0;
        }
        default: {
            const bool rim = x < 3 || y < 3 || x + 3 >= w || y + 3 >= h;
            return rim ? 0xFF000000u | ((p.color >> 1) & 0x7F7F7F) : fill;
        }
        }
    });
}

// The list's caption box, the inventory bar's box.
constexpr float kListLeft = kSampleListBox[0], kListTop = kSampleListBox[1], kListRight = kSampleListBox[2],
                kListBottom = kSampleListBox[3];
// Clear of the screen's corners, where the background shows.
constexpr float kBarLeft = 40.0f, kBarTop = 6.0f, kBarRight = 310.0f, kBarBottom = 70.0f;

std::vector<ToolbarObject> ToolbarObjects()
{
    const float listX = (kListLeft + kListRight) / 2.0f, listY = (kListTop + kListBottom) / 2.0f;
    const float barX = (kBarLeft + kBarRight) / 2.0f, barY = (kBarTop + kBarBottom) / 2.0f;
    return {
        {kSampleItemsListObject,
         "itemslist",
         "itemslist.brix",
         {
             {"box", listX, listY, kListRight - kListLeft, kListBottom - kListTop, kSampleListColor, LOOK_PLAIN},
             {"prev", kListLeft - 14.0f, listY, 20.0f, 40.0f, 0x806040, LOOK_PLAIN},
             {"next", kListRight + 14.0f, listY, 20.0f, 40.0f, 0x806040, LOOK_PLAIN},
             {"check", 0.0f, 0.0f, 40.0f, 40.0f, kSampleCheckColor, LOOK_CHECK, true},
         }},
        {kSampleInventoryObject,
         "inventory",
         "inventory.brix",
         {
             {"panel", barX, barY, kBarRight - kBarLeft, kBarBottom - kBarTop, 0x504030, LOOK_PLAIN},
             // The box of the slots: its bounds are the bar's, its place the origin, so that the
             // items placed on its slots sit where the slots are.
             {"bar", 0.0f, 0.0f, kBarRight - kBarLeft, kBarBottom - kBarTop, 0x504030, LOOK_PLAIN},
             {"prev", kBarLeft, barY, 8.0f, 8.0f, 0x504030, LOOK_PLAIN},
             {"next", kBarRight, barY, 8.0f, 8.0f, 0x504030, LOOK_PLAIN},
             {"key", 0.0f, 0.0f, 44.0f, 44.0f, kSampleKeyColor, LOOK_KEY},
         }},
        {kSampleHintObject,
         "hint",
         "hint.brix",
         {
             {"button", kSampleHintButtonX, kSampleHintButtonY, 56.0f, 56.0f, 0x3070D0, LOOK_PLAIN},
             {"marker", 0.0f, 0.0f, 160.0f, 160.0f, kSampleHintMarkerColor, LOOK_RING},
         }},
        {kSampleMonitorObject,
         "monitor",
         "monitor.brix",
         {
             {"counter", 925.0f, 38.0f, 110.0f, 56.0f, kSampleListColor, LOOK_PLAIN, false, 3},
         }},
    };
}

std::string ObjectFile(const std::string& appName, uint32_t index, const char* suffix)
{
    return "_raw.full.Win32/" + appName + "_object_" + std::to_string(index) + suffix;
}

EIFile ElementInfo(const ToolbarObject& o)
{
    EIFile f;
    f.name = o.name;
    for (const ToolbarPiece& p : o.pieces) {
        EIElement e;
        e.name = p.name;
        e.positions = {EIPosition{p.x, p.y, 0.0f, ""}};
        e.bounds = {{-p.width / 2.0f, -p.height / 2.0f, p.width / 2.0f, p.height / 2.0f}};
        e.size = {{p.width, p.height, 0.0f}};
        e.textFormat = p.textFormat;
        if (o.index == kSampleInventoryObject && p.name == "bar")
            e.bounds = {{kBarLeft, kBarTop, kBarRight, kBarBottom}};
        if (p.animated) {
            e.scales = {EIValue{0.4f, ""}};
            e.animations = {EIAnimation{MODIFIER_MODE_ONCE, 0, 0.0f, 0, 0, "mark"}};
        }
        f.elements.push_back(e);
    }
    f.steps = {1};
    return f;
}

// The check mark's modifiers (ticks): it grows from 40 % to its size in a third of a second.
Bytes ModifierFile(const ToolbarObject& o)
{
    CStreamStatic out(STREAM_MEMORY | STREAM_GROW | STREAM_WRITE, nullptr, 0, 0);
    out.Open();
    uint32_t count = (uint32_t)o.pieces.size(), zero = 0;
    bool ok = out.Write(&count, 4, 1);
    const float scale[] = {10.0f, 0.4f, 10.0f, 1.0f};
    for (const ToolbarPiece& p : o.pieces)
        for (uint32_t slot = 0; slot < 7 && ok; slot++) {
            if (!p.animated || slot != MODIFIER_SCALE) {
                ok = out.Write(&zero, 4, 1);
                continue;
            }
            C3DObjectModifier* m = CreateObjectModifier(slot, nullptr);
            ok = m && QSucceeded(m->Create(nullptr, 0, (void*)scale, 2, 20, 1.0f)) && QSucceeded(m->Save(&out));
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

}  // namespace

bool AddToolbarsSampleData(CPackWriter& pack, const std::string& appName, const std::string& sourceDir,
                           std::string* error)
{
    for (const ToolbarObject& o : ToolbarObjects()) {
        std::vector<SampleSceneElement> quads;
        for (const ToolbarPiece& p : o.pieces) {
            const std::string picture = std::string("toolbars/") + o.name + "_" + p.name + ".png";
            const Bytes png = PiecePicture(p);
            pack.Add(picture, png.data(), png.size());
            quads.push_back({p.name, picture, p.x, p.y, p.width, p.height, 0, false, p.color});
        }
        const Bytes info = WriteElementInfo(ElementInfo(o)), model = SampleQuadModel(quads, true),
                    collision = SampleQuadModel(quads, false), modifiers = ModifierFile(o);
        Bytes script;
        if (model.empty() || collision.empty() || modifiers.empty()) {
            *error = std::string("cannot build the models of ") + o.name;
            return false;
        }
        if (!ReadSampleFile(sourceDir + "/scripts/" + o.script, &script)) {
            *error = "missing " + sourceDir + "/scripts/" + o.script;
            return false;
        }
        pack.Add(ObjectFile(appName, o.index, ".raw"), info.data(), info.size());
        pack.Add(ObjectFile(appName, o.index, ".obj.3dx"), model.data(), model.size());
        pack.Add(ObjectFile(appName, o.index, ".col.3dx"), collision.data(), collision.size());
        pack.Add(ObjectFile(appName, o.index, ".ani.raw"), modifiers.data(), modifiers.size());
        pack.Add(ObjectFile(appName, o.index, ".0.script"), script.data(), script.size());
    }
    return true;
}
