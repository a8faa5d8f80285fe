// Test files of the audio tests, written to the program's scratch folder.
#pragma once

#include <string>

#include "tests/audio/WaveCases.h"
#include "tests/utils_core/ScratchFolder.h"

// Writes the bytes to the scratch file of that name and answers its wide path.
inline std::u16string WriteTestFile(const std::string& name, const qfix::Bytes& bytes)
{
    qfix::WriteFileBytes(ScratchPath(name), bytes);
    return ScratchPathW(name);
}
