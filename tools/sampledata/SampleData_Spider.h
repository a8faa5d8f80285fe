// The sample game's spider scene (SampleData_Spider.cpp).
#pragma once

#include "tools/sampledata/SampleData.h"

// The spider scene (SampleData_Spider.cpp): object 4 of the construction, reached from the first
// scene through its door item and back when the game is won. One suit, a fixed seed.
constexpr uint32_t kSampleSpiderObject = 4;
constexpr const char* kSampleSpiderName = "spider";
constexpr const char* kSampleSpiderDoor = "spider_door";
constexpr uint32_t kSampleSpiderSeed = 10;
constexpr uint32_t kSampleSpiderTable = 0x1E6A32;      // 0xRRGGBB of the table
constexpr uint32_t kSampleSpiderCardFace = 0xF8F0E0;   // 0xRRGGBB of a card's face
// The card atlas (1024 x 1024, ARGB) at a pixel.
uint32_t SampleSpiderAtlasPixel(uint32_t x, uint32_t y);
bool AddSpiderSampleData(CPackWriter& pack, const std::string& appName, const std::vector<uint8_t>& script,
                         std::string* error);
