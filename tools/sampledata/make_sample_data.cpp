// make_sample_data ROOT [SOURCES]: writes ROOT/Data_full_Win32/, the sample game's data folder.
#include <cstdio>
#include <string>

#include "tools/sampledata/SampleData.h"

// Hands ROOT and the optional SOURCES to BuildSampleData and prints the resulting folder; exits
// with 2 when ROOT is missing and 1 when building fails.
int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: make_sample_data ROOT [SOURCES]\n");
        return 2;
    }
    std::string error;
    if (!BuildSampleData(argv[1], argc > 2 ? argv[2] : "", &error)) {
        std::fprintf(stderr, "make_sample_data: %s\n", error.c_str());
        return 1;
    }
    std::printf("%s/Data_full_Win32/\n", argv[1]);
    return 0;
}
