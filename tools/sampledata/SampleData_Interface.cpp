// The sample game's interface objects: the tutorial bubble's frame, the popup frame, the toolbox
// frame and the click effects, each with its element-info file, drawn and collision models (one
// quad per element), modifiers and script.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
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

// The picture of a frame piece: a plain colour with a darker rim; the close button carries a
// white cross; the effect is a ring.
enum PieceLook { LOOK_PLAIN, LOOK_CLOSE, LOOK_RING };

struct InterfacePiece {
    std::string name;
    float x, y, width, height;   // centre and size in screen units
    uint32_t color;              // 0xRRGGBB
    PieceLook look;
};

struct InterfaceObject {
    uint32_t index;
    const char* name;
    const char* script;
    std::vector<InterfacePiece> pieces;
};

// Pictures are a power of two on each side, stretched over their piece.
uint32_t PictureSide(float size)
{
    uint32_t side = 8;
    while ((float)side < size)
        side *= 2;
    return side;
}

Bytes PiecePicture(const InterfacePiece& p)
{
    const uint32_t w = PictureSide(p.width), h = PictureSide(p.height);
    return qfix::MakePngOfArgb(w, h, [&](uint32_t x, uint32_t y) -> uint32_t {
        const uint32_t fill = 0xFF000000u | p.color;
        if (p.look == LOOK_RING) {
            const float dx = x + 0.5f - w / 2.0f, dy = y + 0.5f - h / 2.0f, r = std::sqrt(dx * dx + dy * dy);
            return r >= w * 0.39f && r <= w * 0.47f ? fill : 0;
        }
        const bool rim = x < 3 || y < 3 || x + 3 >= w || y + 3 >= h;
        if (p.look == LOOK_CLOSE) {
            const int d1 = (int)x - (int)y, d2 = (int)x + (int)y - (int)w;
            if (!rim && x > w / 5 && x < w * 4 / 5 && (std::abs(d1) < 3 || std::abs(d2) < 3))
                return 0xFFFFFFFFu;
        }
        return rim ? 0xFF000000u | ((p.color >> 1) & 0x7F7F7F) : fill;
    });
}

// Element type of the popup frame's pieces: anchored on the centre of the safe area.
constexpr int32_t kPopupElementType = 21;

// The bubble sits low in the middle of the screen, clear of the items to find.
constexpr float kBubbleX = 560.0f, kBubbleY = 700.0f, kBubbleW = 320.0f, kBubbleH = 110.0f, kRim = 12.0f;

std::vector<InterfaceObject> InterfaceObjects()
{
    const float l = kBubbleX - kBubbleW / 2.0f, r = kBubbleX + kBubbleW / 2.0f;
    const float t = kBubbleY - kBubbleH / 2.0f, b = kBubbleY + kBubbleH / 2.0f;
    const uint32_t rim = kSampleTutoRimColor;
    return {
        {kSampleTutoObject,
         "tuto",
         "tuto.brix",
         {
             {"background", kBubbleX, kBubbleY, kBubbleW, kBubbleH, kSampleTutoColor, LOOK_PLAIN},
             {"top_left", l, t, 2 * kRim, 2 * kRim, rim, LOOK_PLAIN},
             {"top", kBubbleX, t, kBubbleW - 2 * kRim, kRim, rim, LOOK_PLAIN},
             {"top_right", r, t, 2 * kRim, 2 * kRim, rim, LOOK_PLAIN},
             {"right", r, kBubbleY, kRim, kBubbleH - 2 * kRim, rim, LOOK_PLAIN},
             {"bottom_right", r, b, 2 * kRim, 2 * kRim, rim, LOOK_PLAIN},
             {"bottom", kBubbleX, b, kBubbleW - 2 * kRim, kRim, rim, LOOK_PLAIN},
             {"bottom_left", l, b, 2 * kRim, 2 * kRim, rim, LOOK_PLAIN},
             {"left", l, kBubbleY, kRim, kBubbleH - 2 * kRim, rim, LOOK_PLAIN},
             {"centre", kBubbleX, kBubbleY, kBubbleW - 40.0f, kBubbleH - 30.0f, kSampleTutoColor, LOOK_PLAIN},
             {"close", kSampleTutoCloseX, kSampleTutoCloseY, 28.0f, 28.0f, 0xC02828, LOOK_CLOSE},
             {"arrow", kBubbleX, t - 40.0f, 32.0f, 48.0f, 0xF08020, LOOK_PLAIN},
         }},
        {kSamplePopupsObject,
         "popups",
         "popups.brix",
         {
             {"background", 512.0f, 384.0f, 600.0f, 360.0f, 0xE8D8A8, LOOK_PLAIN},
             {"band_up", 512.0f, 214.0f, 600.0f, 28.0f, 0x805020, LOOK_PLAIN},
             {"band_down", 512.0f, 554.0f, 600.0f, 28.0f, 0x805020, LOOK_PLAIN},
             {"next", 770.0f, 520.0f, 44.0f, 44.0f, 0x40A040, LOOK_PLAIN},
             {"prev", 254.0f, 520.0f, 44.0f, 44.0f, 0x40A040, LOOK_PLAIN},
             {"close", 786.0f, 232.0f, 32.0f, 32.0f, 0xC02828, LOOK_CLOSE},
             {"item_ref", 512.0f, 384.0f, 240.0f, 120.0f, 0xF4ECD0, LOOK_PLAIN},
         }},
        {kSampleToolboxObject,
         "toolbox",
         "toolbox.brix",
         {
             {"panel", 512.0f, 690.0f, 480.0f, 140.0f, 0x506070, LOOK_PLAIN},
             {"tool", 420.0f, 690.0f, 96.0f, 96.0f, 0xA0C0E0, LOOK_PLAIN},
             {"close", 734.0f, 638.0f, 32.0f, 32.0f, 0xC02828, LOOK_CLOSE},
         }},
        {kSampleEffectsObject,
         "effects",
         "effects.brix",
         {
             {"sparkle", 0.0f, 0.0f, 256.0f, 256.0f, kSampleEffectColor, LOOK_RING},
         }},
    };
}

std::string ObjectFile(const std::string& appName, uint32_t index, const char* suffix)
{
    return "_raw.full.Win32/" + appName + "_object_" + std::to_string(index) + suffix;
}

EIFile ElementInfo(const InterfaceObject& o)
{
    EIFile f;
    f.name = o.name;
    for (const InterfacePiece& p : o.pieces) {
        EIElement e;
        e.name = p.name;
        e.positions = {EIPosition{p.x, p.y, 0.0f, ""}};
        e.bounds = {{-p.width / 2.0f, -p.height / 2.0f, p.width / 2.0f, p.height / 2.0f}};
        e.size = {{p.width, p.height, 0.0f}};
        // The popup frame's pieces are centred in the safe area and drawn in the popups' view,
        // which the popup manager moves over a message's item.
        if (o.index == kSamplePopupsObject)
            e.type = kPopupElementType;
        if (p.look == LOOK_RING) {
            // Starts at 60 % and plays once: modifier time runs in ticks.
            e.scales = {EIValue{0.6f, ""}};
            e.animations = {EIAnimation{MODIFIER_MODE_ONCE, 0, 0.0f, 0, 0, "burst"}};
        }
        f.elements.push_back(e);
    }
    // The tutorial text lies in the bubble's centre; the bubble has its one place, "default".
    if (o.index == kSampleTutoObject) {
        f.positions = {EIPosition{0.0f, 0.0f, 0.0f, ""}};
        for (EIElement& e : f.elements)
            if (e.name == "centre")
                e.textZone = 0;
        f.zones = {EIZone{"text", 0, 0, kBubbleX - kBubbleW / 2.0f + 24.0f, kBubbleY - kBubbleH / 2.0f + 14.0f,
                          kBubbleX + kBubbleW / 2.0f - 24.0f, kBubbleY + kBubbleH / 2.0f - 14.0f}};
    }
    f.steps = {1};
    return f;
}

// The effect's modifiers (durations in ticks): it grows to its full size in a third of a second,
// stays two thirds of a second more and fades out over the next two thirds.
Bytes ModifierFile(const InterfaceObject& o)
{
    CStreamStatic out(STREAM_MEMORY | STREAM_GROW | STREAM_WRITE, nullptr, 0, 0);
    out.Open();
    uint32_t count = (uint32_t)o.pieces.size(), zero = 0;
    bool ok = out.Write(&count, 4, 1);
    const float scale[] = {10.0f, 0.6f, 50.0f, 1.0f, 1.0f, 1.0f};
    const float alpha[] = {40.0f, 255.0f, 20.0f, 255.0f, 1.0f, 0.0f};
    for (const InterfacePiece& p : o.pieces)
        for (uint32_t slot = 0; slot < 7 && ok; slot++) {
            const float* records = slot == MODIFIER_SCALE ? scale : slot == MODIFIER_ALPHA ? alpha : nullptr;
            if (p.look != LOOK_RING || !records) {
                ok = out.Write(&zero, 4, 1);
                continue;
            }
            C3DObjectModifier* m = CreateObjectModifier(slot, nullptr);
            ok = m && QSucceeded(m->Create(nullptr, 0, (void*)records, 3, 64, 1.0f)) && QSucceeded(m->Save(&out));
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

bool AddInterfaceSampleData(CPackWriter& pack, const std::string& appName, const std::string& sourceDir,
                            std::string* error)
{
    for (const InterfaceObject& o : InterfaceObjects()) {
        std::vector<SampleSceneElement> quads;
        for (const InterfacePiece& p : o.pieces) {
            const std::string picture = std::string("interface/") + o.name + "_" + p.name + ".png";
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
