// Screen-flow part of the sample data: the splash picture, the video volume table, the
// transition shader's noise and control pictures and the particle pictures.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CPackWriter;

// Adds the pictures and the video volume table (the text of videos/_volumes.ini) to the main pack.
bool AddScreenflowSampleData(CPackWriter& pack, const std::vector<uint8_t>& volumeTable, std::string* error);

// Colour (0xRRGGBB) of the sample splash picture at (u, v), fractions of its width and height from
// the top-left corner: four quadrants of distinct colours, none of them the loading picture's.
uint32_t SampleSplashColor(double u, double v);

// The intro video (videos/intro.ogv, the second splash): 2 silent seconds, so that its frames
// follow the frame clock rather than the sound device's, whose first picture, of colour
// SampleIntroColor(), lasts 1.6 seconds and is still shown once the fade from the splash picture
// has ended; empty on failure.
std::vector<uint8_t> SampleIntroVideo();
uint32_t SampleIntroColor();
