// Test files of the audio tests, written to the program's scratch folder.
#pragma once

#include <filesystem>
#include <string>

#include "tests/audio/WaveCases.h"
#include "tests/utils_core/ScratchFolder.h"

// Writes the bytes to the scratch file of that name (folders made as needed) and answers its
// wide path.
inline std::u16string WriteTestFile(const std::string& name, const qfix::Bytes& bytes)
{
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::u8path(ScratchPath(name)).parent_path(), ec);
    qfix::WriteFileBytes(ScratchPath(name), bytes);
    return ScratchPathW(name);
}

// A short mono tone as a WAV file.
inline qfix::Bytes ToneWav(double seconds = 0.1, double hz = 440)
{
    return qfix::MakePcmWav(1, 22050, qfix::MakeToneSamples(1, 22050, seconds, hz, 0.5));
}
