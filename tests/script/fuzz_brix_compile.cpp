// Fuzzer: source text (or a module image) through the compiler and the image reader, then the
// compiled image written and read back.
#include <cstddef>
#include <cstdint>

#include "BRIXSCRIPTLIB/BrixScript.h"

namespace {

// Only has to exist under the registered names: the fuzzed module is loaded but none of its code
// is called.
QSTATUS Host(BrixScriptContext*, BrixScriptModule*, BrixScriptFunction*, BrixScriptFrame*, uint32_t,
             BrixScriptTypeWord, uintptr_t, uintptr_t, uintptr_t, uint8_t, BrixScriptValue*, uint32_t, uint32_t)
{
    return BRIXSCRIPT_CONTINUE;
}

BrixScriptModule* Make(BrixScriptContext* ctx, BrixScriptModule* parent)
{
    BrixScriptModule* mod = BrixScriptCreateModule(ctx, parent);
    if (mod) {
        BrixScriptRegisterHostFunction(ctx, mod, "trace", Host, 0x10000004u, 0, 0, 0);
        BrixScriptRegisterHostFunction(ctx, mod, "wait", Host, 0, 0, 0, 0);
    }
    return mod;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    BrixScriptContext* ctx = BrixScriptCreateContext();
    if (!ctx)
        return 0;
    BrixScriptModule* parent = Make(ctx, nullptr);
    const char* lib = "export var shared = 1; export function helper(a) { return a; }";
    // 62 is the length of lib without its terminator (22 for the variable, a space, 39 for the
    // function), so it must change with the text.
    BrixScriptLoadFromMemory(ctx, parent, lib, 62);
    BrixScriptCall(ctx, parent, nullptr, false, 0, nullptr, 0, -1);
    BrixScriptModule* mod = Make(ctx, parent);
    if (mod && BrixScriptLoadFromMemory(ctx, mod, data, size) >= 0) {
        BrixScriptCheckLinks(ctx, mod);
        // The listing is freed unread, as only the making of it is under test.
        BrixScriptFree(BrixScriptListing(ctx, mod));
        size_t n = 0;
        uint8_t* image = BrixScriptSaveCompiledToMemory(ctx, mod, &n);
        if (image) {
            // The copy gets the same parent, so names the input takes from there, such as helper,
            // can be found again.
            BrixScriptModule* again = Make(ctx, parent);
            if (again)
                BrixScriptLoadFromMemory(ctx, again, image, n);
            BrixScriptFree(image);
        }
    }
    BrixScriptDestroyContext(ctx);
    return 0;
}
