// Seeds of fuzz_profile: profiles of the fuzzer's world as a save writes them (a new game, a
// named game with object state, the header chunks alone) and a whole profile with running fades
// and eases.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/game/profile/ProfileFuzzWorld.h"
#include "tools/fixtures/Fixtures.h"

namespace {

// The slot's profile as a save writes it; with headerChunks, only that many first chunks.
std::vector<uint8_t> SavedProfile(profilefuzz::FuzzWorld& w, int32_t slot, size_t headerChunks = 0)
{
    CStreamStatic out(STREAM_MEMORY | STREAM_GROW | STREAM_READ | STREAM_WRITE, nullptr, 0, 0);
    if (QFailed(out.Open()))
        return {};
    std::vector<uint8_t> bytes;
    {
        CChunkDocument document(&out, 0);
        if (QSucceeded(w.profiles->WriteProfile(w.profiles->GetProfile(slot), &document)) && document.Save())
            bytes.assign(out.GetBuffer(), out.GetBuffer() + out.GetSize());
    }
    out.Close();
    // Each top-level chunk's header holds its size at byte 12.
    size_t at = 0;
    for (size_t n = 0; headerChunks && n < headerChunks && at + 20 <= bytes.size(); n++) {
        uint32_t size = 0;
        std::memcpy(&size, &bytes[at + 12], 4);
        at += size < 20 ? bytes.size() : size;
    }
    if (headerChunks && at < bytes.size())
        bytes.resize(at);
    return bytes;
}

}  // namespace

bool ProfileSeeds(const std::string& out, int& count)
{
    namespace fs = std::filesystem;
    fs::path dir = fs::path(out) / "fuzz_profile";
    std::error_code ec;
    fs::create_directories(dir, ec);
    std::vector<std::pair<const char*, std::vector<uint8_t>>> seeds;
    {
        profilefuzz::FuzzWorld w;
        seeds.push_back({"profile.sav", profilefuzz::MakeProfileSeed(w)});
        w.profiles->LoadProfiles();
        if (QSucceeded(w.profiles->StartNewGame(0, 1, 1))) {
            seeds.push_back({"new_game.sav", SavedProfile(w, 0)});
            w.profiles->RenameProfile(0, u"Alice");
            w.objects.state = {1, 2, 3, 4};
            seeds.push_back({"named_game.sav", SavedProfile(w, 0)});
            seeds.push_back({"header_only.sav", SavedProfile(w, 0, 10)});
        }
    }
    if (seeds.size() != 4) {
        fprintf(stderr, "make_fuzz_seeds: no new game in the profile fuzzer's world\n");
        return false;
    }
    for (const auto& seed : seeds) {
        if (seed.second.empty() || !qfix::WriteFileBytes((dir / seed.first).string(), seed.second)) {
            fprintf(stderr, "make_fuzz_seeds: cannot write %s\n", seed.first);
            return false;
        }
        count++;
    }
    return true;
}
