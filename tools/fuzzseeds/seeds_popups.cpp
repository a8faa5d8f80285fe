// Seed of fuzz_popups: the popups' chunk of a scene showing everything.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/game/screen/PopupWorld.h"
#include "tools/fixtures/Fixtures.h"

// Builds a popup world, turns it into one chunk and writes that as popups.bin, adding to count
// only once the file is written.
bool PopupSeeds(const std::string& out, int& count)
{
    namespace fs = std::filesystem;
    fs::path dir = fs::path(out) / "fuzz_popups";
    std::error_code ec;
    fs::create_directories(dir, ec);
    popuptest::PopupWorld world;
    std::vector<uint8_t> seed = popuptest::MakePopupChunk(world);
    // An empty chunk counts as a failure too, so no empty seed is left behind.
    if (seed.empty() || !qfix::WriteFileBytes((dir / "popups.bin").string(), seed)) {
        fprintf(stderr, "make_fuzz_seeds: cannot write popups.bin\n");
        return false;
    }
    count++;
    return true;
}
