// Builder of the sample data set: Data_full_Win32/ with the main pack and the plain files.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// Writes <root>/Data_full_Win32/ from the sources in sourceDir (empty: the repository's).
// Returns false and a reason on failure.
bool BuildSampleData(const std::string& root, const std::string& sourceDir, std::string* error);

// Colour (0xRRGGBB) of the sample loading picture at (u, v), fractions of its width and height
// from the top-left corner: four quadrants of distinct colours.
uint32_t SampleLoadingColor(double u, double v);

// The repository's source folder of the sample data.
std::string SampleDataSourceDir();

// Files of the data folder itself (name relative to it, bytes).
typedef std::vector<std::pair<std::string, std::vector<uint8_t>>> SamplePlainFiles;

// The services' part: overlay and cursor pictures, construction file, group files (pack) and
// prefetch.params (plain file).
class CPackWriter;
void AddServicesSampleData(CPackWriter& pack, const std::string& appName, SamplePlainFiles* plainFiles);
// The cursor picture (4 x 2 frames of 64 x 64) and the colour of each frame (0xRRGGBB).
std::vector<uint8_t> SampleCursorPicture();
uint32_t SampleCursorColor(uint32_t frame);

// Plain element-info files (no elements) of the first objects of the construction, named in
// object order (SampleData_Objects.cpp).
void AddObjectsSampleData(CPackWriter& pack, const std::string& appName, const std::vector<std::string>& names);

// The sounds: clicks, the music's theme and the substitute of missing sounds (SampleData_Audio.cpp).
void AddAudioSampleData(CPackWriter& pack, SamplePlainFiles* plainFiles);

// Adds the scripts of the game to the main pack (SampleData_Scripts.cpp).
void AddSampleScripts(CPackWriter& pack, const std::vector<uint8_t>& mainScript);

// The first scene (SampleData_Scene.cpp): object 1 of the construction, its elements (the
// background, six items to find, a banner, an item to drag into a chest and a lantern whose
// light pulses) with their pictures, models, pulse and script.
constexpr uint32_t kSampleSceneObject = 1;
struct SampleSceneElement {
    std::string name;
    std::string picture;   // pack entry
    float x, y;            // resting place, in screen units from the top-left corner
    float width, height;
    uint8_t pickable;      // an item to find
    bool pulse;            // plays the looping pulse
    uint32_t color;        // 0xRRGGBB of its picture
    bool dragDrop = false;   // the item the player drags or its drop place: no item to find
    // Item effect (kind, 0 none), its period in seconds and its lowest and highest alpha.
    int32_t effect = 0;
    float effectPeriod = 0.0f;
    uint8_t effectLow = 0, effectHigh = 0;
    bool door = false;   // leads to another scene: no item to find
};
const std::vector<SampleSceneElement>& SampleSceneElements();
// An item of the group "to_find".
inline bool IsSampleItemToFind(const SampleSceneElement& e)
{
    return e.pickable && !e.dragDrop && !e.door;
}
// The scene's draggable item and the place it is dropped on.
constexpr const char* kSampleDragItem = "gem";
constexpr const char* kSampleDropPlace = "chest";
// Colour (0xRRGGBB) of the scene's background picture at a pixel.
uint32_t SampleSceneBackground(uint32_t x, uint32_t y);
bool AddSceneSampleData(CPackWriter& pack, const std::string& appName, std::string* error);
// One quad per element, of the element's size and centred on its origin, textured with its
// picture when asked: the drawn and collision models of the sample's objects.
std::vector<uint8_t> SampleQuadModel(const std::vector<SampleSceneElement>& elements, bool textured);
// A source file of the sample data.
bool ReadSampleFile(const std::string& path, std::vector<uint8_t>* out);

// The interface objects (SampleData_Interface.cpp): the tutorial bubble's frame, the popup and
// toolbox frames and the click effects, with their scripts.
constexpr uint32_t kSampleTutoObject = 12;
constexpr uint32_t kSamplePopupsObject = 13;
constexpr uint32_t kSampleToolboxObject = 14;
constexpr uint32_t kSampleEffectsObject = 15;
// The bubble's colours, and the centre of its close button in screen units.
constexpr uint32_t kSampleTutoColor = 0xF2E4B8;
constexpr uint32_t kSampleTutoRimColor = 0x6A3A1A;
constexpr float kSampleTutoCloseX = 712.0f, kSampleTutoCloseY = 658.0f;
// The colour of the click effect's ring.
constexpr uint32_t kSampleEffectColor = 0xFF30FF;
bool AddInterfaceSampleData(CPackWriter& pack, const std::string& appName, const std::string& sourceDir,
                            std::string* error);
void AddSceneScript(CPackWriter& pack, const std::string& appName, const std::vector<uint8_t>& script);

// The tile scenes (SampleData_Tiles.cpp): objects of the construction after the first scene, each
// a background and a picture the level cuts into columns x rows tiles, reached from the first
// scene through its door item and left for it once solved.
constexpr uint32_t kSampleSwitchObject = 2;
constexpr uint32_t kSampleJigsawObject = 3;
constexpr float kSampleTilePictureX = 512.0f, kSampleTilePictureY = 384.0f;   // screen units
constexpr float kSampleTilePictureWidth = 480.0f, kSampleTilePictureHeight = 480.0f;
constexpr uint32_t kSampleTilePictureSize = 256;   // pixels of the square picture
struct SampleTileScene {
    const char* name;     // the object's name
    int32_t kind;
    uint32_t object;      // index in the construction
    const char* script;   // in src/scripts
    const char* door;     // the first scene's item leading here
    uint32_t columns, rows;
    uint32_t color;       // 0xRRGGBB of the picture
};
const std::vector<SampleTileScene>& SampleTileScenes();
// Colour (0xRRGGBB) of a scene's picture at a pixel: every tile its own shade, a light corner.
uint32_t SampleTilePictureColor(const SampleTileScene& scene, uint32_t x, uint32_t y);
bool AddTilesSampleData(CPackWriter& pack, const std::string& appName, const std::string& sourceDir,
                        std::string* error);
// The pipe scene (SampleData_Tubing.cpp): object 16 of the construction, reached through a door
// of the first scene and left when its board is solved.
constexpr uint32_t kSampleTubingObject = 16;
constexpr const char* kSampleTubingDoor = "pipe_door";
// Centre of the board (4 x 3 cells of 120 units) and the colours of its pictures (0xRRGGBB).
constexpr float kSampleTubingBoardX = 512.0f;
constexpr float kSampleTubingBoardY = 420.0f;
constexpr uint32_t kSampleTubingStoneColor = 0x485868;
constexpr uint32_t kSampleTubingPipeColor = 0xB0B0B0;
constexpr uint32_t kSampleTubingFixedColor = 0xB08040;
constexpr uint32_t kSampleTubingWaterColor = 0x2090FF;
// A cell of the board and the quarter turns (clicks) it needs.
struct SampleTubingClick {
    uint32_t column, row, turns;
};
const std::vector<SampleTubingClick>& SampleTubingSolution();
// Centre of a board cell in screen units.
void SampleTubingCellCentre(uint32_t column, uint32_t row, float* x, float* y);
bool AddTubingSampleData(CPackWriter& pack, const std::string& appName, std::string* error);
void AddTubingScript(CPackWriter& pack, const std::string& appName, const std::vector<uint8_t>& script);
// The files of a scene object: the element-info file (object named objectName) and the modifiers
// file (the pulse of the elements that have one).
std::vector<uint8_t> SampleElementInfoFile(const std::vector<SampleSceneElement>& elements, const std::string& objectName);
std::vector<uint8_t> SampleModifierFile(const std::vector<SampleSceneElement>& elements);

// The maze scene (SampleData_Labyrinthe.cpp): object 17 of the construction, reached through the
// hidden-object scene's door; its board, pieces and arrows with their pictures, models and script.
constexpr uint32_t kSampleLabyrintheObject = 17;
constexpr const char* kSampleLabyrintheDoor = "door";
// The maze: its rows, the size of a cell and the board's centre, in screen units.
const std::vector<std::string>& SampleLabyrintheRows();
constexpr float kSampleLabyrintheCell = 64.0f;
constexpr float kSampleLabyrintheBoardX = 400.0f, kSampleLabyrintheBoardY = 400.0f;
const std::vector<SampleSceneElement>& SampleLabyrintheElements();
bool AddLabyrintheSampleData(CPackWriter& pack, const std::string& appName, const std::vector<uint8_t>& script,
                             std::string* error);

// The toolbars (SampleData_Toolbars.cpp), along the top of the screen: the inventory bar, where the
// found key goes before it opens the scene's lock, the items-to-find list, the hint button and the
// monitor of found items.
constexpr uint32_t kSampleItemsListObject = 18;
constexpr uint32_t kSampleInventoryObject = 19;
constexpr uint32_t kSampleHintObject = 20;
constexpr uint32_t kSampleMonitorObject = 21;
// The list's box colour, the check mark's, the hint marker's and the key's (0xRRGGBB).
constexpr uint32_t kSampleListColor = 0xF0E6C8;
constexpr uint32_t kSampleCheckColor = 0x20C040;
constexpr uint32_t kSampleHintMarkerColor = 0xFFFF10;
constexpr uint32_t kSampleKeyColor = 0xE0C030;
// The list's caption box (left, top, right, bottom) and the centre of the hint button, in screen
// units.
constexpr float kSampleListBox[4] = {340.0f, 6.0f, 770.0f, 70.0f};
constexpr float kSampleHintButtonX = 830.0f, kSampleHintButtonY = 38.0f;
// The scene's lock, opened by the key from the inventory.
constexpr const char* kSampleLockItem = "lock";
bool AddToolbarsSampleData(CPackWriter& pack, const std::string& appName, const std::string& sourceDir,
                           std::string* error);
// The title screen (SampleData_Menu.cpp): the menu object (a background, the play, options and
// quit buttons with their labels, two link buttons), the frame its pages are drawn in, the dialog
// bar, the profile and language icons and the credits in English and French.
constexpr uint32_t kSampleMenuObject = 0;
constexpr uint32_t kSampleMenuPopupObject = kSampleMonitorObject + 1;   // appended after the toolbars
constexpr uint32_t kSampleMenuBackgroundColor = 0x141E3C;
constexpr uint32_t kSampleMenuPlayColor = 0x2E8B3A;
// The close button of the pages' frame, in screen units.
constexpr float kSampleMenuCloseX = 836.0f, kSampleMenuCloseY = 182.0f;
// Height of the middle of the first row of the profiles page, in screen units.
constexpr float kSampleMenuFirstRowY = 298.0f;
// The page area of the frame, the mask the credits scroll in, in screen units.
constexpr float kSampleMenuPageLeft = 212.0f, kSampleMenuPageTop = 209.0f;
constexpr float kSampleMenuPageRight = 812.0f, kSampleMenuPageBottom = 599.0f;
// Heights of the middle of the options page's language and credits rows and of the languages
// page's second row (French), in screen units.
constexpr float kSampleMenuLanguageY = 473.0f, kSampleMenuCreditsY = 543.0f, kSampleMenuFrenchY = 473.0f;
// Centre height of the title's button n (0 play, 1 options, 2 quit); every button is centred on x 512.
float SampleMenuButtonY(uint32_t button);
bool AddMenuSampleData(CPackWriter& pack, const std::string& appName, const std::string& sourceDir,
                       std::string* error);
