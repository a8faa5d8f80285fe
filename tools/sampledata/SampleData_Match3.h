// The sample game's match-3 scene (SampleData_Match3.cpp).
#pragma once

#include <cstdint>
#include <string>

class CPackWriter;

// The match-3 scene (SampleData_Match3.cpp): the level, after the objects before it in the
// construction, and two spare objects of the monitor and popups kinds that keep the indices of the
// objects after them (the level uses the game's monitor and popups frame); reached from the first
// scene through its door item and left for it once the target score is reached.
constexpr uint32_t kSampleMatch3Object = 5;
constexpr uint32_t kSampleMatch3MonitorObject = 6;
constexpr uint32_t kSampleMatch3PopupsObject = 7;
constexpr const char* kSampleMatch3MonitorName = "match3_monitor";
constexpr const char* kSampleMatch3PopupsName = "match3_popups";
constexpr const char* kSampleMatch3Door = "door_match3";
constexpr float kSampleMatch3BoardX = 560.0f, kSampleMatch3BoardY = 384.0f;   // screen units
constexpr float kSampleMatch3BoardSize = 480.0f;
constexpr uint32_t kSampleMatch3Side = 6;                                     // cells of each side
constexpr uint32_t kSampleMatch3Kinds = 6;
constexpr int32_t kSampleMatch3PointsPerMatch = 10, kSampleMatch3PointsToWin = 90;
constexpr uint32_t kSampleMatch3AtlasColumns = 4, kSampleMatch3AtlasRows = 2;
constexpr uint32_t kSampleMatch3AtlasWidth = 256, kSampleMatch3AtlasHeight = 128;   // pixels
constexpr uint32_t kSampleMatch3FrameColor = 0x202020, kSampleMatch3LampColor = 0xFFC040;
// Colour (0xRRGGBB) of a kind's piece, and of the atlas picture at a pixel.
uint32_t SampleMatch3KindColor(uint32_t kind);
uint32_t SampleMatch3PiecesColor(uint32_t x, uint32_t y);
bool AddMatch3SampleData(CPackWriter& pack, const std::string& appName, const std::string& sourceDir,
                         std::string* error);
