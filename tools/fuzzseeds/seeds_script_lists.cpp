// Seeds of fuzz_script_lists: a caller byte, then an object or item list as a script gives it.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/fixtures/Fixtures.h"

bool ScriptListSeeds(const std::string& out, int& count)
{
    namespace fs = std::filesystem;
    fs::path dir = fs::path(out) / "fuzz_script_lists";
    std::error_code ec;
    fs::create_directories(dir, ec);
    // The first byte picks the caller (its value modulo 5, less one) and, with 0x80, silence.
    const struct {
        const char* name;
        uint8_t caller;
        const char* list;
    } seeds[] = {
        {"objects.txt", 0, "room, desk, OBJ001"},
        {"caller_items.txt", 3, "*"},
        {"items.txt", 2, "@desk@a, @OBJ001@c, *b"},
        {"group.txt", 0x81, "@GP@g, @GP@e, room"},
        {"missing.txt", 4, "nothing, @room@z, @GP@none"},
        {"this_and_parent.txt", 1, "this, parent, @OBJ002@b"},
    };
    for (const auto& seed : seeds) {
        std::vector<uint8_t> bytes(1, seed.caller);
        bytes.insert(bytes.end(), seed.list, seed.list + std::string(seed.list).size());
        if (!qfix::WriteFileBytes((dir / seed.name).string(), bytes)) {
            fprintf(stderr, "make_fuzz_seeds: cannot write %s\n", seed.name);
            return false;
        }
        count++;
    }
    return true;
}
