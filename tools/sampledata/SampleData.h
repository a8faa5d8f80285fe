// Builder of the sample data set: Data_full_Win32/ with the main pack and the plain files.
#pragma once

#include <cstdint>
#include <string>

// Writes <root>/Data_full_Win32/ from the sources in sourceDir (empty: the repository's).
// Returns false and a reason on failure.
bool BuildSampleData(const std::string& root, const std::string& sourceDir, std::string* error);

// Colour (0xRRGGBB) of the sample loading picture at (u, v), fractions of its width and height
// from the top-left corner: four quadrants of distinct colours.
uint32_t SampleLoadingColor(double u, double v);

// The repository's source folder of the sample data.
std::string SampleDataSourceDir();
