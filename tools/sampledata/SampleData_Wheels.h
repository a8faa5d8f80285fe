// The sample game's ring scenes (SampleData_Wheels.cpp): a concentric-rings scene and a wheel
// stack scene, objects of the construction after the tile scenes, reached from the first scene
// through its door items and left for it once solved.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CPackWriter;

constexpr uint32_t kSampleWheelsObject = 10;
constexpr uint32_t kSampleWheelStackObject = 11;

// One item of a ring scene: its picture, place (screen units from the top-left corner), size and
// colour (0xRRGGBB).
struct SampleWheelPart {
    std::string name;
    float x, y, width, height;
    uint8_t pickable;
    uint32_t color;
};

struct SampleWheelScene {
    const char* name;     // the object's name
    int32_t kind;
    uint32_t object;      // index in the construction
    const char* script;   // in src/scripts
    const char* door;     // the first scene's item leading here
    std::vector<SampleWheelPart> parts;
};
const std::vector<SampleWheelScene>& SampleWheelScenes();

// The rings of the rings scene, outermost first: name, radii as fractions of the board's radius,
// divisions and colour (0xRRGGBB). The scene starts from its script's "reset".
struct SampleRing {
    const char* name;
    float outer, inner;
    int32_t divisions;
    uint32_t color;
};
const std::vector<SampleRing>& SampleRings();
// Colour (0xAARRGGBB) of a ring's picture at a pixel of its size x size square: the band between
// its radii in its colour with a light mark at angle 0, transparent elsewhere.
uint32_t SampleRingPixel(const SampleRing& ring, uint32_t x, uint32_t y, uint32_t size);

bool AddWheelsSampleData(CPackWriter& pack, const std::string& appName, const std::string& sourceDir,
                         std::string* error);
