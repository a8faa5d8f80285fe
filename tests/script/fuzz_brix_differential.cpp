// Fuzzer: a source text or module image run on the library's handler table and through its
// handlers alone (ScriptDifferential.h); any difference in what the host sees aborts. Each call
// runs on the reference side first, bounded: a call that runs too long there (a loop without end,
// a text that keeps doubling) ends the input without a comparison. Only then does the same call
// run on the library's paths, so a fast path that loops where the handlers did not shows as a
// timeout.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include "tests/script/ScriptDifferential.h"

namespace {

constexpr uint64_t kMaxInstructions = 200000;  // per call, nested runs included
constexpr size_t kMaxText = 4096;

void Same(const std::string& fast, const std::string& reference)
{
    if (fast != reference) {
        fprintf(stderr, "dispatch loop:\n%s\nhandlers:\n%s\n", fast.c_str(), reference.c_str());
        abort();
    }
}

// Runs step on the reference side, then, if it stayed within its budget, on the fast side, and
// compares. False once the input is to be given up.
bool Compared(DifferentialSide& fast, DifferentialSide& reference,
              const std::function<std::string(DifferentialSide&)>& step)
{
    std::string expected = step(reference);
    if (reference.OverBudget())
        return false;
    std::string seen = step(fast);
    Same(seen, expected);
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Deeply nested blocks compile slowly; small sources keep every run short. Images, which
    // load without compiling, take more bytes for the same code.
    static const uint8_t kImage[4] = {0x14, 0x12, 0x19, 0x77};
    bool image = size >= sizeof(kImage) && memcmp(data, kImage, sizeof(kImage)) == 0;
    if (size > (image ? 16384u : 2048u))
        return 0;
    DifferentialSide fast(false), reference(true);
    QSTATUS loaded = fast.host.LoadImage(data, size);
    if (loaded != reference.host.LoadImage(data, size))
        abort();
    if (loaded < 0)
        return 0;
    reference.Bound(kMaxInstructions, kMaxText);
    auto call = [](const char* name, bool resume, int64_t pending, int64_t arg) {
        return [=](DifferentialSide& side) { return side.Call(name, resume, pending, arg); };
    };
    if (!Compared(fast, reference, call(nullptr, false, -1, -1)))
        return 0;
    for (const char* name : {"f", "g"}) {
        if (BrixScriptFunctionExists(fast.host.ctx, fast.host.mod, name) < 0)
            continue;
        const std::function<std::string(DifferentialSide&)> steps[] = {
            call(name, false, -1, 3), call(name, true, 5, -1), [](DifferentialSide& side) { return side.Restore(); },
            call(name, true, -1, -1), call(name, false, -1, 40)};
        for (const auto& step : steps)
            if (!Compared(fast, reference, step))
                return 0;
    }
    return 0;
}
