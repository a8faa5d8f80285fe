// The mini-game scenes of the sample game: the files of a level object made of flat quads (its
// element-info file, drawn and collision models and script), and the layout of the puzzle and
// sliding scenes that their tests play.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CPackWriter;

// One element: a quad of its own picture, centred on its place.
struct SampleLevelElement {
    std::string name;
    std::string picture;   // pack entry
    float x, y;            // centre in screen units from the top-left corner
    float width, height;
    uint8_t pickable = 0;
    bool pivot = false;    // placed by its pivot (a puzzle piece: its solved place), not by a position
};

// Writes "_raw.full.Win32/<app>_object_<index>" with ".raw", ".obj.3dx", ".col.3dx" and
// ".0.script" for a level object named objectName.
bool AddLevelSceneFiles(CPackWriter& pack, const std::string& appName, uint32_t objectIndex,
                        const std::string& objectName, const std::vector<SampleLevelElement>& elements,
                        const std::vector<uint8_t>& script, std::string* error);

// The picture of a door of the hidden-object scene (128 x 128): an arched door of the colour
// (0xRRGGBB) with a dark frame and knob, transparent around it.
std::vector<uint8_t> SampleDoorPicture(uint32_t rgb);

// Object indexes of the mini-game scenes in the construction file.
constexpr uint32_t kSamplePuzzleObject = 8;
constexpr uint32_t kSampleSlidingObject = 9;

// The puzzle: a picture of 2 x 2 pieces of kSamplePuzzlePiece units whose solved places are
// around the screen's centre. Each piece has its own colour and, at its centre, a marker of a
// colour of its own (0xRRGGBB).
constexpr uint32_t kSamplePuzzlePieces = 4;
constexpr float kSamplePuzzlePiece = 160.0f;
void SamplePuzzleHome(uint32_t piece, float* x, float* y);
uint32_t SamplePuzzlePieceColor(uint32_t piece);
uint32_t SamplePuzzleMarkerColor(uint32_t piece);
bool AddPuzzleSampleData(CPackWriter& pack, const std::string& appName, const std::string& sourceDir,
                         std::string* error);

// The sliding board: 4 x 4 cells of kSampleSlidingCell units, its top-left corner at
// (kSampleSlidingLeft, kSampleSlidingTop). The key block (two cells wide, red) starts in row 1
// and leaves through the last column of that row.
constexpr uint32_t kSampleSlidingSide = 4;
constexpr float kSampleSlidingCell = 100.0f;
constexpr float kSampleSlidingLeft = 312.0f;
constexpr float kSampleSlidingTop = 184.0f;
// Colour (0xRRGGBB) of reference cell (column, row) of the picture: one per block, grey elsewhere.
uint32_t SampleSlidingCellColor(uint32_t column, uint32_t row);
// The moves that solve the board: cell pressed (column, row) and cells moved (dx, dy).
struct SampleSlidingMove {
    uint32_t column, row;
    int32_t dx, dy;
};
const std::vector<SampleSlidingMove>& SampleSlidingSolution();
bool AddSlidingSampleData(CPackWriter& pack, const std::string& appName, const std::string& sourceDir,
                          std::string* error);
