// Sample data of the world's services: the overlay and cursor pictures, the construction file
// with its chapters, the group files and prefetch.params.
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/fixtures/Fixtures.h"
#include "tools/fixtures/FixturesGroups.h"
#include "tools/packtools/PackTools.h"
#include "tools/sampledata/SampleData.h"
#include "tools/sampledata/SampleData_Wheels.h"

namespace {

typedef std::vector<uint8_t> Bytes;

uint32_t Opaque(uint32_t rgb)
{
    return 0xFF000000u | rgb;
}

}  // namespace

uint32_t SampleCursorColor(uint32_t frame)
{
    static const uint32_t colours[8] = {0xFFE040, 0xFFC030, 0xFFA020, 0xFFC030,
                                        0x40E0FF, 0x30C0FF, 0x20A0FF, 0x30C0FF};
    return colours[frame % 8];
}

// The cursor picture: 4 x 2 frames of 64 x 64. Frames 1 to 4 are an arrow whose tip is the
// frame's top-left corner, frames 5 to 8 a ring; each frame has its own colour.
Bytes SampleCursorPicture()
{
    const uint32_t cell = 64;
    return qfix::MakePngOfArgb(4 * cell, 2 * cell, [&](uint32_t x, uint32_t y) -> uint32_t {
        uint32_t frame = (y / cell) * 4 + x / cell, cx = x % cell, cy = y % cell;
        uint32_t colour = Opaque(SampleCursorColor(frame));
        if (frame < 4) {
            // Arrow: the triangle below the diagonal, with a dark outline.
            bool inside = cx <= cy && cy < 40 && cx < 28;
            bool edge = inside && (cx == 0 || cx == cy || cy == 39 || cx == 27);
            return edge ? 0xFF101010u : inside ? colour : 0;
        }
        float dx = cx - 31.5f, dy = cy - 31.5f, r = std::sqrt(dx * dx + dy * dy);
        float ring = 10.0f + 2.0f * (frame - 4);
        return std::fabs(r - ring) < 4.0f ? colour : 0;
    });
}

void AddServicesSampleData(CPackWriter& pack, const std::string& appName, SamplePlainFiles* plainFiles)
{
    Bytes png = SampleCursorPicture();
    pack.Add("overlays/cursors.png", png.data(), png.size());
    // Touch ring: a white ring on transparent.
    png = qfix::MakePngOfArgb(32, 32, [](uint32_t x, uint32_t y) -> uint32_t {
        float dx = x - 15.5f, dy = y - 15.5f, r = std::sqrt(dx * dx + dy * dy);
        return r > 11.0f && r < 15.0f ? 0xFFFFFFFFu : 0;
    });
    pack.Add("overlays/touch.png", png.data(), png.size());
    // Abuse picture: a red stop bar across the middle; its colour comes from the settings.
    png = qfix::MakePngOfArgb(64, 64, [](uint32_t x, uint32_t y) -> uint32_t { return y >= 24 && y < 40 ? 0xFFFFFFFFu : 0x80FFFFFFu; });
    pack.Add("overlays/abuse.png", png.data(), png.size());
    png = qfix::MakePngOfArgb(16, 16, [](uint32_t x, uint32_t y) -> uint32_t { return ((x / 4 + y / 4) % 2) ? 0xC0000000u : 0xC0404040u; });
    pack.Add("overlays/obstruction.png", png.data(), png.size());
    // Extra-text buttons: four quarters of distinct colours.
    png = qfix::MakePngOfArgb(64, 64, [](uint32_t x, uint32_t y) -> uint32_t {
        static const uint32_t quarters[4] = {0x40C040, 0xC04040, 0x4040C0, 0xC0C040};
        return Opaque(quarters[(x < 32 ? 0 : 1) + (y < 32 ? 0 : 2)]);
    });
    pack.Add("overlays/extra_text_buttons.png", png.data(), png.size());

    // One chapter over a menu and the scene.
    qfix::ConstructionRecipe construction;
    construction.appName = appName;
    construction.ids[0] = 0x51A0001;
    construction.ids[1] = 1;
    construction.chapters = {{0xC0DE0001, kSampleSceneObject}};
    construction.specials[0] = 0;
    construction.specials[2] = kSamplePopupsObject;
    construction.specials[3] = kSampleToolboxObject;
    construction.specials[4] = kSampleTutoObject;
    construction.specials[5] = kSampleHintObject;
    construction.specials[6] = kSampleEffectsObject;
    construction.objects = {{257, 0}, {513, 0}};
    for (const SampleTileScene& scene : SampleTileScenes())
        construction.objects.push_back({(uint32_t)scene.kind, 0u});
    // The spider scene after them (kSampleSpiderObject).
    construction.objects.push_back({519, 0});
    // The match-3 scene and its two spare objects (kSampleMatch3Object and after).
    for (uint32_t kind : {517u, 261u, 259u})
        construction.objects.push_back({kind, 0u});
    construction.objects.push_back({520, 0});   // kSamplePuzzleObject, after the match-3 scene's objects
    construction.objects.push_back({516, 0});   // kSampleSlidingObject
    // The ring scenes after it (kSampleWheelsObject and on).
    for (const SampleWheelScene& scene : SampleWheelScenes())
        construction.objects.push_back({(uint32_t)scene.kind, 0u});
    // The interface objects after them (kSampleTutoObject and on).
    for (uint32_t kind : {264u, 259u, 260u, 262u})
        construction.objects.push_back({kind, 0u});
    // The pipe scene after them (kSampleTubingObject).
    construction.objects.push_back({525, 0});
    // The maze after them (kSampleLabyrintheObject).
    construction.objects.push_back({524, 0});
    for (uint32_t kind : {267u, 268u, 263u, 261u})
        construction.objects.push_back({kind, 0u});
    construction.objects.push_back({259u, 0u});   // the title's pages' frame
    Bytes bytes = qfix::MakeConstructionFile(construction);
    pack.Add("_raw.full.Win32/" + appName + "_construct.raw", bytes.data(), bytes.size());
    // The objects write their own files (SampleData_Scene.cpp, SampleData_Menu.cpp, ...).

    // The group "to_find" holds the scene's items to find; no labels.
    qfix::GroupFileRecord toFind{"to_find", {}};
    for (const SampleSceneElement& e : SampleSceneElements())
        if (IsSampleItemToFind(e))
            toFind.references.push_back("@scene@" + e.name);
    const struct {
        const char* file;
        std::vector<qfix::GroupFileRecord> records;
        bool labels;
    } groups[] = {{"groups/_items_groups.raw", {toFind}, false}, {"groups/_labels_groups.raw", {}, true}};
    for (const auto& g : groups) {
        bytes = qfix::ConstructionHeader(20, appName);
        Bytes body = qfix::MakeGroupFile(g.records, g.labels);
        bytes.insert(bytes.end(), body.begin(), body.end());
        pack.Add(g.file, bytes.data(), bytes.size());
    }
    bytes = qfix::ConstructionHeader(20, appName);
    // Texts by name: the n-th names string n + 2 (the menu's words, the tutorial's and the popups'
    // texts, then the level scenes' titles).
    Bytes texts = qfix::MakeExtraTextFile({{"menu_play", 0},
                                           {"menu_options", 0},
                                           {"menu_quit", 0},
                                           {"tuto_book", 0},
                                           {"popup_intro", 0},
                                           {"popup_chest", 0},
                                           {"switch_title", 0},
                                           {"jigsaw_title", 0},
                                           {"puzzle_title", 0},
                                           {"sliding_title", 0},
                                           {"wheels_title", 0},
                                           {"wheel_stack_title", 0},
                                           {"tubing_title", 0},
                                           {"labyrinthe_title", 0},
                                           {"hint_none", 0}});
    bytes.insert(bytes.end(), texts.begin(), texts.end());
    pack.Add("groups/_popups_groups.raw", bytes.data(), bytes.size());

    // Version 2: no developer mode, social links on, charset font.
    plainFiles->push_back({"prefetch.params", {2, 0, 0, 1, 0, 1}});
}
