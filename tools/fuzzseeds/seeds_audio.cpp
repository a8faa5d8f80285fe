// WAV seeds for fuzz_wave: every layout of the WAV test table, valid or not.
#include <cstdio>
#include <filesystem>
#include <string>

#include "tests/audio/WaveCases.h"

bool WaveSeeds(const std::string& out, int& count)
{
    namespace fs = std::filesystem;
    fs::path dir = fs::path(out) / "fuzz_wave";
    std::error_code ec;
    fs::create_directories(dir, ec);
    int n = 0;
    for (const WaveCase& c : WaveCases()) {
        std::string path = (dir / ("case" + std::to_string(n++) + ".wav")).string();
        if (!qfix::WriteFileBytes(path, qfix::MakeWav(c.recipe))) {
            fprintf(stderr, "make_fuzz_seeds: cannot write %s\n", path.c_str());
            return false;
        }
        count++;
    }
    return true;
}
