// BrixScript seeds: saved run-time state for fuzz_brix_state (the script and host set of that
// fuzzer), and a source text with its compiled image for fuzz_brix_compile and for
// fuzz_brix_differential.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "BRIXSCRIPTLIB/BrixScript.h"
#include "QualtroUtils/UtilsFile.h"

namespace {

namespace fs = std::filesystem;

QSTATUS Wait(BrixScriptContext*, BrixScriptModule*, BrixScriptFunction*, BrixScriptFrame*, uint32_t,
             BrixScriptTypeWord, uintptr_t, uintptr_t, uintptr_t, uint8_t, BrixScriptValue*, uint32_t, uint32_t)
{
    return BRIXSCRIPT_WAIT;
}

QSTATUS Done(BrixScriptContext*, BrixScriptModule*, BrixScriptFunction*, BrixScriptFrame*, uint32_t,
             BrixScriptTypeWord, uintptr_t, uintptr_t, uintptr_t, uint8_t, BrixScriptValue*, uint32_t, uint32_t)
{
    return BRIXSCRIPT_CONTINUE_NO_VALUE;
}

// Must match the state fuzzer's script.
const char kStateScript[] =
    "var g = 3; synchronized var s = \"x\"; export synchronized var n = 2;\n"
    "function h(a) { if (a > 1) { wait(); } return a + g; }\n"
    "function f() { var a = 10; if (a == 10) { var b = a + 1; var r = wait(); trace(s + (a + b + r + h(2))); } "
    "else { trace(\"no\"); } }";

const char kFormsScript[] =
    "var g = 1;\n"
    "export synchronized var s = \"t\";\n"
    "function f(a, b) {\n"
    "  var x = a + b * 2;\n"
    "  x += 1; x++;\n"
    "  if (x == 1) { trace(\"one\"); } else if (x == 2) trace(2); else { trace(s + x); }\n"
    "  while (g < 3) { g++; if (g == 2) continue; break; }\n"
    "  for (var i = 0; i < a; i++) { x = (x + i) * 2.5; }\n"
    "  var r = wait();\n"
    "  return add(helper(x), shared);\n"
    "}\n"
    "function add(p, q) { return p + q; }\n"
    "f(1, 2);\n";

struct Writer {
    std::string out;
    int& count;

    bool Seed(const std::string& fuzzer, const std::string& name, const std::vector<uint8_t>& bytes)
    {
        fs::path dir = fs::path(out) / fuzzer;
        std::error_code ec;
        fs::create_directories(dir, ec);
        FILE* f = QFileOpenA((dir / name).string().c_str(), "wb");
        bool ok = f && fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
        if (f && fclose(f) != 0)
            ok = false;
        if (!ok) {
            fprintf(stderr, "make_fuzz_seeds: cannot write %s\n", (dir / name).string().c_str());
            return false;
        }
        count++;
        return true;
    }
};

void Append(std::vector<uint8_t>& v, uint8_t* blob, size_t size)
{
    if (blob)
        v.insert(v.end(), blob, blob + size);
    BrixScriptFree(blob);
}

// Fuzzer input: u16 globals size, u16 frames size, then the globals, frames and synchronized blobs.
std::vector<uint8_t> StateInput(BrixScriptContext* ctx, BrixScriptModule* mod)
{
    size_t gs = 0, fs = 0, ss = 0;
    uint8_t* g = BrixScriptSaveGlobals(ctx, mod, &gs);
    uint8_t* f = BrixScriptSaveFrames(ctx, mod, &fs);
    uint8_t* s = BrixScriptSaveSynchronized(ctx, mod, &ss);
    std::vector<uint8_t> v = {(uint8_t)gs, (uint8_t)(gs >> 8), (uint8_t)fs, (uint8_t)(fs >> 8)};
    Append(v, g, gs);
    Append(v, f, fs);
    Append(v, s, ss);
    return v;
}

bool StateSeeds(Writer& w)
{
    BrixScriptContext* ctx = BrixScriptCreateContext();
    BrixScriptModule* mod = ctx ? BrixScriptCreateModule(ctx, nullptr) : nullptr;
    bool ok = mod != nullptr;
    if (ok) {
        BrixScriptRegisterHostFunction(ctx, mod, "wait", Wait, 0, 0, 0, 0);
        BrixScriptRegisterHostFunction(ctx, mod, "trace", Done, 0x10000004u, 0, 0, 0);
        ok = BrixScriptLoadFromMemory(ctx, mod, kStateScript, strlen(kStateScript)) >= 0 &&
             BrixScriptCall(ctx, mod, nullptr, false, 0, nullptr, 0, -1) >= 0 &&
             w.Seed("fuzz_brix_state", "globals_only.bin", StateInput(ctx, mod)) &&
             BrixScriptCall(ctx, mod, "f", false, 0, nullptr, 0, -1) == BRIXSCRIPT_WAIT &&
             w.Seed("fuzz_brix_state", "f_waiting.bin", StateInput(ctx, mod)) &&
             BrixScriptCall(ctx, mod, "f", true, 0, nullptr, 0, 4) == BRIXSCRIPT_WAIT &&
             w.Seed("fuzz_brix_state", "h_waiting.bin", StateInput(ctx, mod)) &&
             BrixScriptCall(ctx, mod, "f", true, 0, nullptr, 0, 0) >= 0 &&
             w.Seed("fuzz_brix_state", "finished.bin", StateInput(ctx, mod));
    }
    BrixScriptDestroyContext(ctx);
    return ok;
}

// The compile fuzzer's module: a child of a module exporting shared and helper, with trace and
// wait registered.
bool CompileSeeds(Writer& w)
{
    BrixScriptContext* ctx = BrixScriptCreateContext();
    BrixScriptModule* parent = ctx ? BrixScriptCreateModule(ctx, nullptr) : nullptr;
    BrixScriptModule* mod = parent ? BrixScriptCreateModule(ctx, parent) : nullptr;
    bool ok = mod != nullptr;
    if (ok) {
        for (BrixScriptModule* m : {parent, mod}) {
            BrixScriptRegisterHostFunction(ctx, m, "trace", Done, 0x10000004u, 0, 0, 0);
            BrixScriptRegisterHostFunction(ctx, m, "wait", Wait, 0, 0, 0, 0);
        }
        const char* lib = "export var shared = 1; export function helper(a) { return a; }";
        size_t n = 0;
        uint8_t* image = nullptr;
        ok = BrixScriptLoadFromMemory(ctx, parent, lib, strlen(lib)) >= 0 &&
             BrixScriptCall(ctx, parent, nullptr, false, 0, nullptr, 0, -1) >= 0 &&
             BrixScriptLoadFromMemory(ctx, mod, kFormsScript, strlen(kFormsScript)) >= 0 &&
             (image = BrixScriptSaveCompiledToMemory(ctx, mod, &n)) != nullptr;
        std::vector<uint8_t> bytes;
        Append(bytes, image, n);
        ok = ok && w.Seed("fuzz_brix_compile", "forms.bs", std::vector<uint8_t>(kFormsScript, kFormsScript +
                                                                                  strlen(kFormsScript))) &&
             w.Seed("fuzz_brix_compile", "forms.bsc", bytes);
    }
    BrixScriptDestroyContext(ctx);
    return ok;
}

// Branches, nested blocks, calls, waits and a failure, without loops: the differential fuzzer
// runs f and g with the test host's functions.
const char kBranchesScript[] =
    "var g = 2;\n"
    "function h(a) { if (a > 1) { { return a * 2; } } else if (a == 1) { trace(a); } else { { var z = 0; a = a / z; "
    "} } return a; }\n"
    "function f(n) { var t = 0; if (n > 1) { { t = h(n) + g; } } else { if (n == 0) { var r = wait(); t = r; } } "
    "{ snap(); } if (t > 4) { { var u = wait(); t = t + u; } } return t; }\n"
    "function g(n) { var s = \"a\"; if (n) { { s = s + n; } } else { s = s - 1; } trace(s); stopall(); trace(1); }\n"
    "h(1);\n";

bool DifferentialSeeds(Writer& w)
{
    BrixScriptContext* ctx = BrixScriptCreateContext();
    BrixScriptModule* mod = ctx ? BrixScriptCreateModule(ctx, nullptr) : nullptr;
    bool ok = mod != nullptr;
    if (ok) {
        // The test host's functions, in its order, then snap.
        for (const char* name : {"trace", "wait", "value", "novalue", "text", "stopall", "reset", "stopwait", "fail",
                                 "snap"})
            BrixScriptRegisterHostFunction(ctx, mod, name, Done, 0, 0, 0, 0);
        size_t n = 0;
        uint8_t* image = nullptr;
        ok = BrixScriptLoadFromMemory(ctx, mod, kBranchesScript, strlen(kBranchesScript)) >= 0 &&
             (image = BrixScriptSaveCompiledToMemory(ctx, mod, &n)) != nullptr;
        std::vector<uint8_t> bytes;
        Append(bytes, image, n);
        ok = ok &&
             w.Seed("fuzz_brix_differential", "branches.bs",
                    std::vector<uint8_t>(kBranchesScript, kBranchesScript + strlen(kBranchesScript))) &&
             w.Seed("fuzz_brix_differential", "branches.bsc", bytes);
    }
    BrixScriptDestroyContext(ctx);
    return ok;
}

}  // namespace

bool ScriptSeeds(const std::string& out, int& count)
{
    Writer w{out, count};
    if (!StateSeeds(w) || !CompileSeeds(w) || !DifferentialSeeds(w)) {
        fprintf(stderr, "make_fuzz_seeds: script seeds failed\n");
        return false;
    }
    return true;
}
