// Element-info seeds for fuzz_element_info (a plain object, one with every optional part, an empty
// one) and object tables for fuzz_construction.
#include <filesystem>
#include <string>
#include <vector>

#include "tools/packtools/PackTools.h"
#include "tools/fixtures/FixturesObjects.h"

// Writes three element-info files and three object tables below the out directory, with one folder
// for each of the two fuzzers. Each successful write adds one to count. The first failed write
// ends the run with false, leaving the earlier files and their count in place.
bool ObjectSeeds(const std::string& out, int& count)
{
    namespace fs = std::filesystem;
    const fs::path dir = fs::path(out) / "fuzz_element_info";
    std::error_code ec;
    // With the error code passed in, a filesystem error does not throw; a folder that could not be
    // made shows up when the first write into it fails.
    fs::create_directories(dir, ec);
    // Three elements, because indexes 0 to 2 are filled in below.
    EIFile full = MakeElementInfo(3);
    full.elements[0].effect = 3;
    full.elements[0].type = 6;
    full.elements[0].lockRef = 1;
    full.elements[1].animations = {{1, 0, 1.0f, 0, 2, ""}, {0, 1, 0.5f, 1, 1, "jump"}};
    full.elements[1].positions.push_back({1.0f, 2.0f, 3.0f, "up"});
    full.elements[2].zone = 0;
    full.elements[2].extra = {{{1, 2, 3, 4}}};
    full.zones = {{"clip", 1, 0, 0.0f, 0.0f, 40.0f, 40.0f}};
    full.positions = {{0.0f, 0.0f, 0.0f, ""}, {5.0f, 5.0f, 0.0f, "far"}};
    full.sounds = {"click", "click", "bell"};
    const std::pair<const char*, std::vector<uint8_t>> seeds[] = {
        {"plain.raw", WriteElementInfo(MakeElementInfo(2))},
        {"full.raw", WriteElementInfo(full)},
        {"empty.raw", WriteElementInfo(EIFile{})},
    };
    for (const auto& s : seeds) {
        if (!WriteWholeFile((dir / s.first).string(), s.second.data(), s.second.size()))
            return false;
        count++;
    }
    // Object tables: count, seven special objects, then (kind, index, value) per object.
    const fs::path tables = fs::path(out) / "fuzz_construction";
    fs::create_directories(tables, ec);
    // The first table has 1 + 7 + 3 * 3 = 17 words; the last ends after its 8 leading words, as
    // its count is 0.
    const std::vector<std::vector<uint32_t>> tableSeeds = {
        {3, 0, ~0u, ~0u, ~0u, ~0u, 2, ~0u, 257, 0, 0, 513, 1, 5, 263, 2, 0},
        {2, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, 267, 0, 0, 525, 1, 0},
        {0, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u},
    };
    for (size_t i = 0; i < tableSeeds.size(); i++) {
        ByteWriter w;
        for (uint32_t v : tableSeeds[i])
            w.U32(v);
        if (!WriteWholeFile((tables / ("table" + std::to_string(i) + ".raw")).string(), w.bytes.data(), w.bytes.size()))
            return false;
        count++;
    }
    return true;
}
