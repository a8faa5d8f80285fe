// Fuzzer: a source text, a module image or bytes for a loop program (LoopProgram.h, now and then
// rewritten to use every instruction) run on the
// library's handler table and through its handlers alone (ScriptDifferential.h); any difference
// in what the host sees aborts. Each call runs on the reference side first, bounded: a call that
// runs too long there (a loop without end, a text that keeps doubling) ends the input without a
// comparison. Only then does the same call run on the library's paths, so a fast path that loops
// where the handlers did not shows as a timeout.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tests/script/LoopProgram.h"
#include "tests/script/ScriptDifferential.h"

namespace {

constexpr uint64_t kMaxInstructions = 200000;  // per call, nested runs included
constexpr size_t kMaxText = 4096;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Deeply nested blocks compile slowly; small sources keep every run short. Images, which
    // load without compiling, take more bytes for the same code; bytes for a loop program make a
    // source many times their size.
    static const uint8_t kImage[4] = {0x14, 0x12, 0x19, 0x77};
    bool image = size >= sizeof(kImage) && memcmp(data, kImage, sizeof(kImage)) == 0;
    bool program = size > 0 && data[0] == kLoopProgramTag;
    if (size > (image ? 16384u : program ? 1024u : 2048u))
        return 0;
    DifferentialSide fast(false), reference(true);
    if (program) {
        std::string source = LoopProgram(data + 1, size - 1);
        // One program in four runs from an image that holds the instructions the compiler never
        // emits.
        std::vector<uint8_t> image;
        if (data[size - 1] % 4 == 0)
            image = RareInstructionImage(source);
        QSTATUS loaded = image.empty() ? fast.host.Load(source) : fast.host.LoadImage(image.data(), image.size());
        if (loaded < 0) {
            fprintf(stderr, "loop program does not load: %s\n%s\n", fast.host.Error().c_str(), source.c_str());
            abort();
        }
        if ((image.empty() ? reference.host.Load(source) : reference.host.LoadImage(image.data(), image.size())) !=
            loaded)
            abort();
    } else {
        QSTATUS loaded = fast.host.LoadImage(data, size);
        if (loaded != reference.host.LoadImage(data, size))
            abort();
        if (loaded < 0)
            return 0;
    }
    reference.Bound(kMaxInstructions, kMaxText);
    std::string difference = FirstDifference(fast, reference);
    if (!difference.empty()) {
        fprintf(stderr, "%s\n", difference.c_str());
        abort();
    }
    return 0;
}
