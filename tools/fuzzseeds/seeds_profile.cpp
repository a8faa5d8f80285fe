// Seed of fuzz_profile: a whole profile of the fuzzer's world with running fades and eases.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/profiles/ProfileFuzzWorld.h"
#include "tools/fixtures/Fixtures.h"

bool ProfileSeeds(const std::string& out, int& count)
{
    namespace fs = std::filesystem;
    fs::path dir = fs::path(out) / "fuzz_profile";
    std::error_code ec;
    fs::create_directories(dir, ec);
    std::vector<uint8_t> seed;
    {
        profilefuzz::FuzzWorld world;
        seed = profilefuzz::MakeProfileSeed(world);
    }
    if (seed.empty() || !qfix::WriteFileBytes((dir / "profile.sav").string(), seed)) {
        fprintf(stderr, "make_fuzz_seeds: cannot write profile.sav\n");
        return false;
    }
    count++;
    return true;
}
