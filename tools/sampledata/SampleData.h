// Builder of the sample data set: Data_full_Win32/ with the main pack and the plain files.
#pragma once

#include <string>

// Writes <root>/Data_full_Win32/ from the sources in sourceDir (empty: the repository's).
// Returns false and a reason on failure.
bool BuildSampleData(const std::string& root, const std::string& sourceDir, std::string* error);

// The repository's source folder of the sample data.
std::string SampleDataSourceDir();
