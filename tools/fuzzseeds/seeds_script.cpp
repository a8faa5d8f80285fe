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

// Programs for the differential fuzzer, which runs the top-level code, then f and g with the test
// host's functions and its own (snap, look, again, which runs inner, and swap).
struct SourceSeed {
    const char* name;
    const char* source;
};

const SourceSeed kDifferentialSeeds[] = {
    // Branches, nested blocks, calls, waits and a failure, without loops.
    {"branches",
     "var g = 2;\n"
     "function h(a) { if (a > 1) { { return a * 2; } } else if (a == 1) { trace(a); } else { { var z = 0; "
     "a = a / z; } } return a; }\n"
     "function f(n) { var t = 0; if (n > 1) { { t = h(n) + g; } } else { if (n == 0) { var r = wait(); t = r; } } "
     "{ snap(); } if (t > 4) { { var u = wait(); t = t + u; } } return t; }\n"
     "function g(n) { var s = \"a\"; if (n) { { s = s + n; } } else { s = s - 1; } trace(s); stopall(); "
     "trace(1); }\n"
     "h(1);\n"},
    // Loops over data only: breaks and continues, nested blocks, a float and a text that turn up in
    // the middle of the rounds, a divisor that reaches zero.
    {"loops_over_data",
     "var q = 0;\n"
     "for (var w = 0; w < 6; w++) { q = q * 2 + w; }\n"
     "function f(n) { var s = 0; var x = 1; for (var i = 0; i < n; i++) { s = s + i * 3; if (i == 5) { continue; } "
     "{ var t = s - x; x = t / 2 + 1; } if (s > 500) { break; } } var k = 0; while (k < n) { k++; "
     "if (k == 7) { x = x * 1.5; } x = x + 1; } trace(x); return s + k + q; }\n"
     "function g(n) { var t = 0; for (var i = 0; i < n; i++) { t = t + i; if (i == 4) { t = \"a\"; } } trace(t); "
     "var j = n * 2; while (j > 1) { j = j - 2; { { q = q + j; } } } var d = 0; "
     "for (var m = 0; m < n; m++) { d = d + 60 / (9 - m); } return d + j; }\n"},
    // Host functions in loop bodies: values of each kind, the frame records looked at and saved, a
    // nested run, the handlers swapped and back, waits and stops.
    {"loops_calling_hosts",
     "var c = 0;\n"
     "function inner() { var s = 0; for (var k = 0; k < 3; k++) { s = s + k; look(); } c = c + 1; return s + c; }\n"
     "function f(n) { var s = 0; for (var i = 0; i < n; i++) { s = s + value(); look(); if (i == 2) { "
     "s = s + again(); } if (i == 4) { swap(); s = s + 1; swap(); } } var k = 0; while (k < n) { "
     "k = k + novalue(); snap(); } return s + k; }\n"
     "function g(n) { var s = 0; for (var i = 0; i < n; i++) { var r = wait(); s = s + r; look(); "
     "if (i == 6) { stopall(); } } return s; }\n"
     "for (var j = 0; j < 3; j++) { c = c + value(); look(); }\n"},
    // Callbacks that fail, stop, reset the module or wait and stop in the middle of the rounds, and
    // values that turn text or float after a host call.
    {"loops_meeting_callbacks",
     "var g0 = 1;\n"
     "function f(n) { var t = 0; for (var i = 0; i < n; i++) { t = t + value(); if (i == 9) { t = text(); } "
     "if (i == 20) { fail(); } look(); } trace(t); return n; }\n"
     "function g(n) { var k = 0; var x = 0.5; while (k < n) { k++; x = x * 1.5 + value(); if (k == 3) { "
     "stopwait(); } if (k == 30) { reset(); } snap(); } trace(x); return k; }\n"
     "function inner() { g0 = g0 + 1; if (g0 == 3) { stopall(); } return g0; }\n"},
    // A function whose loop calls the host, called again from loops: its next runs find the
    // entries of the last one; the handlers swapped around one of the calls.
    {"host_loops_called_again",
     "function k(n) { var s = 0; for (var i = 0; i < n; i++) { s = s + value(); look(); } return s; }\n"
     "function w(n) { var s = 0; var i = 0; while (i < n) { i++; s = s + novalue(); snap(); } return s; }\n"
     "function f(n) { var t = 0; for (var j = 0; j < 2; j++) { t = t + k(n); if (j == 0) { t = t + w(1); } } "
     "look(); return t + w(n); }\n"
     "function g(n) { swap(); var t = k(n); swap(); return t + k(n) + w(2); }\n"},
    // Loops inside called functions, nested loops, loops in a recursion through two functions and a
    // loop that only a break ends.
    {"loops_in_calls",
     "function sum(n) { var s = 0; for (var i = 0; i < n; i++) { s = s + i; } return s; }\n"
     "function walk(n) { var s = 0; for (var i = 0; i < n; i++) { s = s + sum(i); if (i == 3) { look(); } } "
     "return s; }\n"
     "function rec(n) { var s = 0; for (var i = 0; i < 2; i++) { s = s + i; } if (n > 0) { s = s + back(n - 1); } "
     "return s; }\n"
     "function back(n) { return rec(n); }\n"
     "function f(n) { var s = walk(n) + rec(n); for (var i = 0; i < n; i++) { for (var j = 0; j < i; j++) { "
     "if (j == 2) { continue; } s = s + j; if (s > 900) { break; } } } return s; }\n"
     "function g(n) { var k = 0; while (1) { k++; if (k > n) { break; } { look(); } } return k + sum(k); }\n"},
    // Straight callees of loops that enter two blocks, on a passing entry and on entries of their
    // own, writing a global or failing in their returned expression; a callee using globals
    // called from a loop of the top-level code.
    {"straight_callees_in_two_block_loops",
     "var hits = 0;\n"
     "function capped(v, top) { hits = hits + 1; var w = v + 3; if (w > top) { w = top; } return w; }\n"
     "function ratio(v, k) { return 100 / (v - k); }\n"
     "function upto(n, k) { var s = 0; var i = 0; while (i < n) { { i++; s = s + capped(i, 20) + ratio(i, k); } "
     "{ s = s + 1; } } return s; }\n"
     "for (var r = 0; r < 9; r++) { hits = hits + capped(r, 5); }\n"
     "function f(n) { return upto(n, 99); }\n"
     "function g(n) { var k = upto(n, 99); { k = k + upto(n, 99); } return k + upto(n, 7) + hits; }\n"},
    // A callee's run made for a function's call met again from a top-level loop whose stack is as
    // long as that function's was.
    {"callee_run_met_from_the_top_level",
     "var scale = 3; var hits = 0;\n"
     "function scaled(v, k) { hits = hits + v; scale = k; return (v * scale) + k; }\n"
     "function once(v) { var p0 = 0; var p1 = 1; var p2 = 2; return scaled(v, 2); }\n"
     "var w = once(1) + once(2) + once(3);\n"
     "for (var r = 0; r < 12; r++) { w = w + scaled(scale, r); }\n"
     "function f(n) { var s = 0; for (var i = 0; i < n; i++) { s = s + once(i) + scaled(i, 1); } return s + w + hits; }\n"},
};

// A module with the differential fuzzer's host functions (the test host's, in its order, then the
// differential host's) compiled from source.
std::vector<uint8_t> DifferentialImage(const char* source)
{
    BrixScriptContext* ctx = BrixScriptCreateContext();
    BrixScriptModule* mod = ctx ? BrixScriptCreateModule(ctx, nullptr) : nullptr;
    std::vector<uint8_t> bytes;
    if (mod) {
        for (const char* name : {"trace", "wait", "value", "novalue", "text", "stopall", "reset", "stopwait", "fail",
                                 "snap", "look", "again", "swap"})
            BrixScriptRegisterHostFunction(ctx, mod, name, Done, 0, 0, 0, 0);
        // The size is read once the image is made (the order of a call's arguments is the compiler's).
        size_t n = 0;
        if (BrixScriptLoadFromMemory(ctx, mod, source, strlen(source)) >= 0) {
            uint8_t* image = BrixScriptSaveCompiledToMemory(ctx, mod, &n);
            Append(bytes, image, n);
        }
    }
    BrixScriptDestroyContext(ctx);
    return bytes;
}

bool DifferentialSeeds(Writer& w)
{
    for (const SourceSeed& seed : kDifferentialSeeds) {
        std::vector<uint8_t> image = DifferentialImage(seed.source);
        std::string name = seed.name;
        if (image.empty() ||
            !w.Seed("fuzz_brix_differential", name + ".bs",
                    std::vector<uint8_t>(seed.source, seed.source + strlen(seed.source))) ||
            !w.Seed("fuzz_brix_differential", name + ".bsc", image)) {
            fprintf(stderr, "make_fuzz_seeds: differential seed %s failed\n", seed.name);
            return false;
        }
    }
    // Bytes the fuzzer makes a loop program of (its first byte says so).
    uint32_t state = 2024;
    for (int k = 0; k < 6; ++k) {
        std::vector<uint8_t> bytes(1, 0xFF);
        for (int i = 0; i < 48 + 50 * k; ++i) {
            state = state * 1664525u + 1013904223u;
            bytes.push_back((uint8_t)(state >> 24));
        }
        if (!w.Seed("fuzz_brix_differential", "loop_program_" + std::to_string(k) + ".bin", bytes))
            return false;
    }
    return true;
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
