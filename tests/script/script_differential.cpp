// The VM against its own instruction handlers: every program runs once on the library's handler
// table (the dispatch loop's own paths) and once on a table of wrappers around the same handlers
// (every instruction through its handler). After each call both runs must agree on the status,
// the error text, the host trace, the return value, the instruction count and the saved frames
// and globals, and a host function that saves the frames while the script runs must see the same
// bytes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/script/ScriptTestHost.h"

namespace {

BrixScriptHandler g_handlers[BRIXSCRIPT_OPCODE_COUNT];

QSTATUS Through(BrixScriptContext* ctx, BrixScriptModule* mod, BrixScriptFrame* frame, const BrixScriptInstruction* ins)
{
    return g_handlers[ins->opcode](ctx, mod, frame, ins);
}

std::string Hex(const uint8_t* data, size_t size)
{
    static const char kDigits[] = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < size; ++i) {
        s += kDigits[data[i] >> 4];
        s += kDigits[data[i] & 15];
    }
    BrixScriptFree((void*)data);
    return s;
}

std::string SavedState(BrixScriptContext* ctx, BrixScriptModule* mod)
{
    size_t n = 0;
    uint8_t* frames = BrixScriptSaveFrames(ctx, mod, &n);
    std::string s = "frames " + Hex(frames, n);
    uint8_t* globals = BrixScriptSaveGlobals(ctx, mod, &n);
    return s + " globals " + Hex(globals, n);
}

// snap(): the saved state as the running script's host sees it.
QSTATUS Snap(BrixScriptContext* ctx, BrixScriptModule* mod, BrixScriptFunction*, BrixScriptFrame* frame, uint32_t,
             BrixScriptTypeWord, uintptr_t word1, uintptr_t, uintptr_t, uint8_t, BrixScriptValue*, uint32_t, uint32_t)
{
    *(std::string*)word1 += "[" + std::to_string(frame->id) + " " + SavedState(ctx, mod) + "]";
    return BRIXSCRIPT_CONTINUE_NO_VALUE;
}

struct Step {
    const char* name;  // nullptr: the top-level code
    bool resume;
    int64_t pending;
    int64_t arg;  // -1: no values; else run as name(arg) with a return value
};

struct Program {
    const char* label;
    const char* source;
    std::vector<Step> steps;
};

struct Side {
    ScriptHost host;
    std::string snaps;

    explicit Side(bool throughHandlers)
    {
        BrixScriptRegisterHostFunction(host.ctx, host.mod, "snap", Snap, 0, (uintptr_t)&snaps, 0, 0);
        if (throughHandlers) {
            memcpy(g_handlers, host.ctx->handlers, sizeof(g_handlers));
            for (BrixScriptHandler& h : host.ctx->handlers)
                h = Through;
        }
    }

    std::string Run(const Step& step)
    {
        uintptr_t values[2] = {0, (uintptr_t)step.arg};
        QSTATUS st = step.arg < 0 ? host.Call(step.name, step.resume, step.pending)
                                  : BrixScriptCall(host.ctx, host.mod, step.name, step.resume, 0, values,
                                                   0x20000011u, step.pending);
        return "status " + std::to_string(st) + " value " + std::to_string(values[0]) + " error " + host.Error() +
               " trace " + host.trace + " snaps " + snaps + " count " + std::to_string(host.ctx->instructionCount) +
               " " + SavedState(host.ctx, host.mod);
    }
};

const Step kTop = {nullptr, false, -1, -1};

const std::vector<Program> kPrograms = {
    {"loop_and_branches",
     "function run(n) { var s = 0; for (var i = 0; i < n; i++) { if (i == 1) { s += 10; } else if (i == 2) { "
     "continue; } else { { var t = i * 2; s = s + t; } } if (i == 5) { break; } s = s + 1; } return s; }",
     {kTop, {"run", false, -1, 9}, {"run", false, -1, 3}}},
    {"while_and_nested_blocks",
     "var g = 3;\nfunction run(n) { var k = 0; while (k < n) { k++; { { if (k == g) { snap(); } } } if (k == 7) { "
     "break; } } snap(); return k; }",
     {kTop, {"run", false, -1, 10}, {"run", false, -1, 2}}},
    {"mutual_recursion",
     "function fa(n) { if (n < 2) { return n; } return fb(n - 1) + fb(n - 2); }\n"
     "function fb(n) { if (n < 2) { return n; } return fa(n - 1) + fa(n - 2); }\n"
     "function run(n) { return fa(n); }",
     {kTop, {"run", false, -1, 12}, {"run", false, -1, 1}}},
    {"text_building",
     "function run(n) { var t; for (var i = 0; i < n; i++) { t = \"item_\"; t = t + i; t = t + \".png\"; } "
     "trace(t); return n; }",
     {kTop, {"run", false, -1, 5}}},
    {"failure_in_nested_block",
     "function run(n) { var x = 4; for (var i = 0; i < n; i++) { if (i == 2) { { var z = 0; x = x / z; } } } "
     "return x; }",
     {kTop, {"run", false, -1, 5}, {"run", false, -1, 1}, {"run", false, -1, 5}}},
    {"unknown_condition_in_block",
     "var u;\nfunction run(n) { if (n > 0) { if (u) { trace(1); } } return n; }",
     {kTop, {"run", false, -1, 1}, {"run", false, -1, 0}}},
    {"waits_in_nested_blocks",
     "function f() { for (var i = 0; i < 4; i++) { if (i == 1) { { var r = wait(); trace(r); } } else if (i == 2) "
     "{ while (1) { snap(); wait(); break; } } else { trace(i); } trace(\"x\"); } trace(\"end\"); }",
     {kTop, {"f", false, -1, -1}, {"f", true, 5, -1}, {"f", true, -1, -1}, {"f", true, -1, -1}}},
    {"stop_while_waiting",
     "function f() { var a = 1; if (a) { { wait(); } } trace(a); }",
     {kTop, {"f", false, -1, -1}, {"f", false, -1, -1}, {"f", true, -1, -1}}},
    {"return_from_nested_blocks",
     "function pick(n) { for (var i = 0; i < 10; i++) { if (i == n) { { return i * 3; } } } return 99; }\n"
     "function run(n) { var t = 0; for (var i = 0; i < n; i++) { t = t + pick(i); } snap(); return t; }",
     {kTop, {"run", false, -1, 4}, {"run", false, -1, 12}}},
    {"top_level_blocks",
     "var a = 0; var b = 1.5;\nfor (var i = 0; i < 3; i++) { if (i == 1) { a = a + i; b = b * 2; } else { a += 2; } }\n"
     "{ var c = 5; a = a + c; }\ntrace(a); trace(b);",
     {kTop}},
    {"host_ends_frames_in_block",
     "function f() { var a = 1; if (a) { { trace(a); stopall(); trace(2); } } trace(3); }",
     {kTop, {"f", false, -1, -1}, {"f", false, -1, -1}}},
    {"host_values_in_blocks",
     "function run(n) { var s = \"\"; for (var i = 0; i < n; i++) { if (i == 1) { s = s + text(); } else { var v = "
     "value(); if (v == 7) { s = s + \"7\"; } } } trace(s); return n; }",
     {kTop, {"run", false, -1, 3}}},
    {"floats_and_compares",
     "function run(n) { var f = 0.5; var c = 0; for (var i = 0; i < n; i++) { f = f * 2.0; if (f > 4.0) { c++; } "
     "if (f == 8.0) { f = f - 1.5; } } trace(f); return c; }",
     {kTop, {"run", false, -1, 6}}},
    {"failure_then_save",
     "function run(n) { var t = \"a\"; { if (n) { { t = t - 1; } } } return n; }",
     {kTop, {"run", false, -1, 1}, {"run", false, -1, 0}}},
};

TEST(ScriptDifferential, DispatchLoopMatchesTheHandlers)
{
    for (const Program& p : kPrograms) {
        Side fast(false), reference(true);
        ASSERT_EQ(fast.host.Load(p.source), 0) << p.label << " " << fast.host.Error();
        ASSERT_EQ(reference.host.Load(p.source), 0) << p.label;
        for (size_t i = 0; i < p.steps.size(); ++i)
            EXPECT_EQ(fast.Run(p.steps[i]), reference.Run(p.steps[i])) << p.label << " step " << i;
    }
}

}  // namespace
