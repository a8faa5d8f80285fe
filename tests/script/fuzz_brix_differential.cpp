// Fuzzer: a source text or module image run on the library's handler table and through its
// handlers alone (ScriptDifferential.h); any difference in what the host sees aborts. Modules
// whose code can loop (loop blocks, backward jumps) are passed over, so every run is bounded.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/script/ScriptDifferential.h"

namespace {

bool MayLoop(ScriptHost& host)
{
    std::string listing = host.Listing();
    return listing.find(" kind 4 ") != std::string::npos || listing.find(" kind 5 ") != std::string::npos ||
           listing.find("JUMP_IF_ZERO") != std::string::npos;
}

void Same(const std::string& fast, const std::string& reference)
{
    if (fast != reference) {
        fprintf(stderr, "dispatch loop:\n%s\nhandlers:\n%s\n", fast.c_str(), reference.c_str());
        abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Deeply nested blocks compile slowly; small modules keep every run short.
    if (size > 2048)
        return 0;
    DifferentialSide fast(false), reference(true);
    QSTATUS loaded = fast.host.LoadImage(data, size);
    if (loaded != reference.host.LoadImage(data, size))
        abort();
    if (loaded < 0 || MayLoop(fast.host))
        return 0;
    Same(fast.Call(nullptr, false, -1, -1), reference.Call(nullptr, false, -1, -1));
    for (const char* name : {"f", "g"}) {
        if (BrixScriptFunctionExists(fast.host.ctx, fast.host.mod, name) < 0)
            continue;
        Same(fast.Call(name, false, -1, 3), reference.Call(name, false, -1, 3));
        Same(fast.Call(name, true, 5, -1), reference.Call(name, true, 5, -1));
        Same(fast.Restore(), reference.Restore());
        Same(fast.Call(name, true, -1, -1), reference.Call(name, true, -1, -1));
    }
    return 0;
}
