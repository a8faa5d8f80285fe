// Fuzzer: globals, frames and synchronized blobs restored into a freshly loaded module, then the
// suspended function resumed. The script has no loops, so every run is bounded.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "BRIXSCRIPTLIB/BrixScript.h"

namespace {

QSTATUS Wait(BrixScriptContext*, BrixScriptModule*, BrixScriptFunction*, BrixScriptFrame*, uint32_t,
             BrixScriptTypeWord, uintptr_t, uintptr_t, uintptr_t, uint8_t, BrixScriptValue*, uint32_t, uint32_t)
{
    return BRIXSCRIPT_WAIT;
}

// Reads the argument as text to its end; the volatile length keeps the compiler from dropping the
// strlen.
QSTATUS Trace(BrixScriptContext* ctx, BrixScriptModule* mod, BrixScriptFunction* stub, BrixScriptFrame* frame,
              uint32_t, BrixScriptTypeWord, uintptr_t, uintptr_t, uintptr_t, uint8_t, BrixScriptValue*, uint32_t,
              uint32_t)
{
    const char* s = BrixScriptGetArgString(ctx, mod, stub, frame, 1);
    volatile size_t n = s ? strlen(s) : 0;
    (void)n;
    return BRIXSCRIPT_CONTINUE_NO_VALUE;
}

// f waits twice, once itself and once inside h(2), so both a single and a nested suspended call
// occur. With g 3, s "x" and 0 as the first pending value, h(2) gives 5 and the trace argument is
// "x26" (10 + 11 + 0 + 5).
const char* kScript =
    "var g = 3; synchronized var s = \"x\"; export synchronized var n = 2;\n"
    "function h(a) { if (a > 1) { wait(); } return a + g; }\n"
    "function f() { var a = 10; if (a == 10) { var b = a + 1; var r = wait(); trace(s + (a + b + r + h(2))); } "
    "else { trace(\"no\"); } }";

// Reads up to two bytes, low byte first, and moves data and size past them: 34 12 gives 0x1234.
// Input that ends early leaves the missing bytes zero.
uint32_t Take(const uint8_t*& data, size_t& size)
{
    uint32_t v = 0;
    for (int i = 0; i < 2 && size; ++i, ++data, --size)
        v |= (uint32_t)*data << (8 * i);
    return v;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    BrixScriptContext* ctx = BrixScriptCreateContext();
    BrixScriptModule* mod = ctx ? BrixScriptCreateModule(ctx, nullptr) : nullptr;
    if (!mod) {
        BrixScriptDestroyContext(ctx);
        return 0;
    }
    BrixScriptRegisterHostFunction(ctx, mod, "wait", Wait, 0, 0, 0, 0);
    BrixScriptRegisterHostFunction(ctx, mod, "trace", Trace, 0x10000004u, 0, 0, 0);
    if (BrixScriptLoadFromMemory(ctx, mod, kScript, strlen(kScript)) >= 0) {
        // Input: two 16-bit sizes, then the globals, frames and synchronized blobs.
        size_t g = Take(data, size), f = Take(data, size);
        g = g < size ? g : size;
        // g is at most size here, so the subtraction cannot wrap. With 10 bytes left and sizes 6
        // and 9, the blobs get 6, 4 and 0 bytes.
        f = f < size - g ? f : size - g;
        BrixScriptLoadGlobals(ctx, mod, data, g);
        if (BrixScriptLoadFrames(ctx, mod, data + g, f) >= 0) {
            BrixScriptLoadSynchronized(ctx, mod, data + g + f, size - g - f);
            // Two resumes finish an undisturbed f, so the third asks to resume a call that has
            // ended.
            for (int i = 0; i < 3; ++i)
                BrixScriptCall(ctx, mod, "f", true, 0, nullptr, 0, i);
            // size is reused for output here, which works only because the input blobs have been
            // read by now.
            BrixScriptFree(BrixScriptSaveFrames(ctx, mod, &size));
            BrixScriptFree(BrixScriptSaveGlobals(ctx, mod, &size));
        }
    }
    BrixScriptDestroyContext(ctx);
    return 0;
}
