// Seeds of fuzz_script_chunks: the chunks of a world with waits, events, timers and commands.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/game/script/ScriptChunkFuzz.h"
#include "tools/fixtures/Fixtures.h"

// Sets up one script world and writes the chunk data it gives for each reader into its own file.
// MakeState runs once, ahead of the Seed calls. An empty seed counts as a failure, just like a
// failed write.
bool GameScriptSeeds(const std::string& out, int& count)
{
    namespace fs = std::filesystem;
    fs::path dir = fs::path(out) / "fuzz_script_chunks";
    std::error_code ec;
    fs::create_directories(dir, ec);
    ScriptChunkWorld world;
    world.MakeState();
    // Indexed by reader number, so the order must follow the numbering that world.Seed uses.
    const char* names[FUZZ_READER_COUNT] = {"scripts.bin", "timers.bin", "commands.bin", "list.bin"};
    for (int reader = 0; reader < FUZZ_READER_COUNT; reader++) {
        std::vector<uint8_t> seed = world.Seed(reader);
        if (seed.empty() || !qfix::WriteFileBytes((dir / names[reader]).string(), seed)) {
            fprintf(stderr, "make_fuzz_seeds: cannot write %s\n", names[reader]);
            return false;
        }
        count++;
    }
    return true;
}
