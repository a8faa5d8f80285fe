// Seeds of fuzz_groups: one reader byte, then a group, label, extra-text file or a chapter
// section of the construction file.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/fixtures/Fixtures.h"
#include "tools/fixtures/FixturesGroups.h"

// Builds four small inputs in memory and writes each behind a byte that selects its reader. That
// byte is the position in the seeds array, from 0 for groups to 3 for chapters, so reordering the
// array changes which reader gets which data. The first failed write ends the function.
bool GroupSeeds(const std::string& out, int& count)
{
    namespace fs = std::filesystem;
    fs::path dir = fs::path(out) / "fuzz_groups";
    std::error_code ec;
    fs::create_directories(dir, ec);
    std::vector<qfix::GroupFileRecord> records = {{"keys", {"@1@2", "@1@3"}, {1, 2, 3, 4}}, {"doors", {"@4@0"}}, {"k", {}}};
    std::vector<uint8_t> chapters;
    // The count 2 announces the two pairs of words that follow, and one more byte closes the
    // section.
    qfix::PutU32(chapters, 2);
    for (uint32_t v : {0xA1u, 1u, 0xB2u, 2u})
        qfix::PutU32(chapters, v);
    chapters.push_back(1);
    const std::pair<const char*, std::vector<uint8_t>> seeds[] = {
        {"groups.bin", qfix::MakeGroupFile(records, false)},
        {"labels.bin", qfix::MakeGroupFile(records, true)},
        {"texts.bin", qfix::MakeExtraTextFile({{"intro", 12}, {"hint", 40}})},
        {"chapters.bin", chapters},
    };
    uint8_t reader = 0;
    for (const auto& seed : seeds) {
        // Fills the whole vector with the reader number, then the copy overwrites everything after
        // the first byte.
        std::vector<uint8_t> bytes(1 + seed.second.size(), reader++);
        std::copy(seed.second.begin(), seed.second.end(), bytes.begin() + 1);
        if (!qfix::WriteFileBytes((dir / seed.first).string(), bytes)) {
            fprintf(stderr, "make_fuzz_seeds: cannot write %s\n", seed.first);
            return false;
        }
        count++;
    }
    return true;
}
