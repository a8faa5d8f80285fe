// Waits and resumption, save and restore, host interface, parent modules.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "tests/script/ScriptTestHost.h"

namespace {

struct Blob {
    std::vector<uint8_t> bytes;
    explicit Blob(uint8_t* data, size_t size)
    {
        if (data)
            bytes.assign(data, data + size);
        BrixScriptFree(data);
    }
};

Blob Globals(ScriptHost& h)
{
    size_t n = 0;
    uint8_t* d = BrixScriptSaveGlobals(h.ctx, h.mod, &n);
    return Blob(d, n);
}

Blob Frames(ScriptHost& h)
{
    size_t n = 0;
    uint8_t* d = BrixScriptSaveFrames(h.ctx, h.mod, &n);
    return Blob(d, n);
}

Blob Synchronized(ScriptHost& h)
{
    size_t n = 0;
    uint8_t* d = BrixScriptSaveSynchronized(h.ctx, h.mod, &n);
    return Blob(d, n);
}

TEST(ScriptWait, MiddleWaitSuspendsAndResumesWithPendingValue)
{
    ScriptHost h;
    ASSERT_EQ(h.Load("function f() { trace(1); var r = wait(); trace(r); trace(2); }"), 0);
    EXPECT_EQ(h.Call("f"), BRIXSCRIPT_WAIT);
    EXPECT_EQ(h.lastFlag, 0);
    EXPECT_EQ(h.trace, "1;");
    EXPECT_EQ(h.Call("f", true, 5), 0);
    EXPECT_EQ(h.trace, "1;5;2;");
}

TEST(ScriptWait, LastStatementWaitDoesNotSuspend)
{
    ScriptHost h;
    ASSERT_EQ(h.Load("function f() { trace(1); wait(); }"), 0);
    EXPECT_EQ(h.Call("f"), 0);
    EXPECT_EQ(h.lastFlag, 1);
}

TEST(ScriptWait, LastStatementFlagOfEachWaitInOneBlock)
{
    ScriptHost h;
    ASSERT_EQ(h.Load("function f() { wait(); trace(1); var r = wait(); }"), 0);
    EXPECT_EQ(h.Call("f"), BRIXSCRIPT_WAIT);
    EXPECT_EQ(h.lastFlag, 0);
    EXPECT_EQ(h.Call("f", true, 4), 0);
    EXPECT_EQ(h.lastFlag, 1);
    EXPECT_EQ(h.trace, "1;");
}

TEST(ScriptWait, WaitsInLoopsAndBranches)
{
    ScriptHost h;
    ASSERT_EQ(h.Load("var g = 0;\n"
                     "function f() { for (var i = 0; i < 4; i++) { if (i == 1) { wait(); } else if (i == 2) { "
                     "while (1) { wait(); break; } } else { trace(i); } trace(\"x\"); } trace(\"end\"); }"),
              0);
    ASSERT_EQ(h.Call(nullptr), 0);
    EXPECT_EQ(h.Call("f"), BRIXSCRIPT_WAIT);
    EXPECT_EQ(h.trace, "0;x;");
    EXPECT_EQ(h.Call("f", true), BRIXSCRIPT_WAIT);
    EXPECT_EQ(h.trace, "0;x;x;");
    EXPECT_EQ(h.Call("f", true), 0);
    EXPECT_EQ(h.trace, "0;x;x;x;3;x;end;");
}

TEST(ScriptWait, SeveralSuspendedFunctionsAndFrameReuse)
{
    ScriptHost h;
    ASSERT_EQ(h.Load("var n = 0;\nfunction f() { wait(); trace(\"f\"); }\nfunction g() { { wait(); } trace(\"g\"); }\n"
                     "function k() { n = n + 1; }"),
              0);
    ASSERT_EQ(h.Call(nullptr), 0);
    EXPECT_EQ(h.Call("f"), BRIXSCRIPT_WAIT);
    EXPECT_EQ(h.Call("g"), BRIXSCRIPT_WAIT);
    uint32_t frames = h.mod->frameCount;
    for (int i = 0; i < 200; ++i)
        ASSERT_EQ(h.Call("k"), 0);
    EXPECT_LE(h.mod->frameCount, frames + 2);  // ended frames are reused
    EXPECT_EQ(h.Call("g", true), 0);
    EXPECT_EQ(h.Call("f", true), 0);
    EXPECT_EQ(h.trace, "g;f;");
    uint32_t n = 0;
    EXPECT_EQ(BrixScriptGetLong(h.ctx, h.mod, "n", &n, false), 0);
    EXPECT_EQ(n, 200u);
}

TEST(ScriptWait, StopByNameRestartsAndPendingNeedsAWaitingFrame)
{
    ScriptHost h;
    ASSERT_EQ(h.Load("function f() { trace(1); wait(); trace(2); }\nfunction z() { }"), 0);
    EXPECT_EQ(h.Call("f"), BRIXSCRIPT_WAIT);
    EXPECT_EQ(BrixScriptStop(h.ctx, h.mod, "f"), 0);
    EXPECT_EQ(BrixScriptStop(h.ctx, h.mod, "nope"), QS_FAIL);
    EXPECT_EQ(h.Call("f", true), BRIXSCRIPT_WAIT);
    EXPECT_EQ(h.trace, "1;1;");
    // The waiting frame takes a pending result; an ended one is refused.
    BrixScriptFrame* waiting = nullptr;
    for (uint32_t i = 0; i < h.mod->frameCount; ++i)
        if (h.mod->frames[i]->stack && !h.mod->frames[i]->child)
            waiting = h.mod->frames[i];
    ASSERT_NE(waiting, nullptr);
    EXPECT_EQ(BrixScriptSetPendingResult(h.ctx, h.mod, waiting, 3), 0);
    EXPECT_EQ(h.Call("f", true), 0);
    EXPECT_EQ(BrixScriptSetPendingResult(h.ctx, h.mod, waiting, 3), QS_FAIL);
    EXPECT_EQ(h.Call("z", false, 9), 0);  // a pending value without a waiting call is ignored
}

TEST(ScriptWait, CallbackThatResetsItsModuleEndsTheRun)
{
    ScriptHost h;
    ASSERT_EQ(h.Load("var g = 1;\nfunction f() { if (g == 1) { reset(); trace(2); } }"), 0);
    ASSERT_EQ(h.Call(nullptr), 0);
    EXPECT_EQ(h.Call("f"), 0);
    EXPECT_EQ(h.trace, "");
    EXPECT_EQ(h.mod->state, 0u);
    EXPECT_EQ(BrixScriptFunctionExists(h.ctx, h.mod, "f"), QS_FAIL);
}

// A callback that ends the script that called it, in any way and with any status: the run ends
// with 0 and nothing after the call runs, not even in the caller of the ended function.
TEST(ScriptWait, CallbackEndingItsOwnScriptWithEveryStatus)
{
    enum Way { StopByName, StopAll, Reset, Reload, Destroy };
    static Way s_way;
    static QSTATUS s_status;
    for (Way way : {StopByName, StopAll, Reset, Reload, Destroy}) {
        for (QSTATUS status : {BRIXSCRIPT_CONTINUE, BRIXSCRIPT_CONTINUE_NO_VALUE, BRIXSCRIPT_WAIT, QS_OK, QS_FAIL}) {
            s_way = way;
            s_status = status;
            ScriptHost h;
            BrixScriptRegisterHostFunction(
                h.ctx, h.mod, "end",
                [](BrixScriptContext* ctx, BrixScriptModule* mod, BrixScriptFunction*, BrixScriptFrame*, uint32_t,
                   BrixScriptTypeWord, uintptr_t, uintptr_t, uintptr_t, uint8_t, BrixScriptValue* result, uint32_t,
                   uint32_t) {
                    switch (s_way) {
                    case StopByName: BrixScriptStop(ctx, mod, "g"); break;
                    case StopAll: BrixScriptStop(ctx, mod, nullptr); break;
                    case Reset: BrixScriptResetModule(ctx, mod, false); break;
                    case Reload: BrixScriptLoadFromMemory(ctx, mod, "var z;", 6); break;
                    case Destroy: BrixScriptDestroyModule(ctx, mod); break;
                    }
                    result->kind = BRIXSCRIPT_KIND_STRING;
                    result->value = (uintptr_t)BrixScriptStrDup("left");
                    return s_status;
                },
                0, 0, 0, 0);
            ASSERT_EQ(h.Load("var v = 1;\nfunction g() { trace(1); { end(); trace(2); } trace(3); }\n"
                             "function f() { g(); trace(4); }"),
                      0);
            ASSERT_EQ(h.Call(nullptr), 0);
            EXPECT_EQ(h.Call("f"), 0) << way << " " << status;
            EXPECT_EQ(h.trace, "1;") << way << " " << status;
            if (way == Destroy)
                h.mod = BrixScriptCreateModule(h.ctx, nullptr);
        }
    }
}

TEST(ScriptCall, ValuesParameterCountAndReturn)
{
    ScriptHost h;
    ASSERT_EQ(h.Load("function add(a, b) { return a + b; }\nfunction name(s) { trace(s); }"), 0);
    uintptr_t values[3] = {0, 40, 2};
    EXPECT_EQ(BrixScriptCall(h.ctx, h.mod, "add", false, 0, values, 0x30000111u, -1), 0);
    EXPECT_EQ(values[0], 42u);
    EXPECT_EQ(BrixScriptCall(h.ctx, h.mod, "add", false, 0, values, 0x20000011u, -1), BRIXSCRIPT_E_PARAM_COUNT);
    EXPECT_EQ(h.Error(), "Script error! invalid parameters count in \"add\" (\"unknown\" : line=1)");
    uintptr_t text[2] = {0, (uintptr_t) "hello"};
    EXPECT_EQ(BrixScriptCall(h.ctx, h.mod, "name", false, 0, text, 0x20000041u, -1), 0);
    EXPECT_EQ(h.trace, "hello;");
    EXPECT_EQ(BrixScriptCall(h.ctx, h.mod, "missing", false, 0, nullptr, 0, -1), QS_FAIL);
}

// Functions are found by name however the module's functions change: many of them, after more
// text is compiled into the module (a function called before it was defined), and after a reload.
TEST(ScriptCall, FunctionsFoundByNameAsTheModuleChanges)
{
    ScriptHost h;
    std::string source = "function caller() { later(); }\nif (0) { later(); }\n";
    for (int i = 0; i < 40; ++i)
        source += "function f" + std::to_string(i) + "() { return " + std::to_string(i) + "; }\n";
    ASSERT_EQ(h.Load(source.c_str()), 0);
    auto exists = [&](const char* name) { return BrixScriptFunctionExists(h.ctx, h.mod, name) == QS_OK; };
    for (int i = 0; i < 40; ++i) {
        uintptr_t values[1] = {0};
        std::string name = "f" + std::to_string(i);
        ASSERT_EQ(BrixScriptCall(h.ctx, h.mod, name.c_str(), false, 0, values, 0x10000001u, -1), 0) << name;
        EXPECT_EQ(values[0], (uintptr_t)i);
    }
    // Names asked in turn, each from a text of its own and from one buffer whose text changes.
    char buffer[8] = "f5";
    for (int round = 0; round < 3; ++round) {
        for (const char* name : {"f1", "f2", (const char*)buffer, "f1"}) {
            uintptr_t values[1] = {0};
            ASSERT_EQ(BrixScriptCall(h.ctx, h.mod, name, false, 0, values, 0x10000001u, -1), 0) << name;
            EXPECT_EQ(values[0], (uintptr_t)atoi(name + 1)) << name;
        }
        buffer[1] = (char)('6' + round);
    }
    EXPECT_FALSE(exists("trace"));  // a host function
    EXPECT_FALSE(exists("later"));  // called, not defined
    EXPECT_FALSE(exists("f40"));
    std::string more = "function later() { return 7; }";
    ASSERT_EQ(BrixScriptCompileText(h.ctx, h.mod, more.data(), more.size(), 0, 50), 0);
    EXPECT_TRUE(exists("later"));
    uintptr_t values[1] = {0};
    EXPECT_EQ(BrixScriptCall(h.ctx, h.mod, "later", false, 0, values, 0x10000001u, -1), 0);
    EXPECT_EQ(values[0], 7u);
    ASSERT_EQ(h.Load("function g() { return 1; }\nfunction f1() { return 11; }"), 0);
    EXPECT_TRUE(exists("g"));
    EXPECT_FALSE(exists("f3"));
    EXPECT_FALSE(exists("later"));
    // A name found before the reload finds the function the module has now.
    EXPECT_EQ(BrixScriptCall(h.ctx, h.mod, "f1", false, 0, values, 0x10000001u, -1), 0);
    EXPECT_EQ(values[0], 11u);
}

TEST(ScriptHostInterface, RegistrationVariablesAndQueries)
{
    ScriptHost h;
    // Registering a name again replaces the record in place.
    uint32_t count = h.mod->hostCount;
    BrixScriptRegisterHostFunction(h.ctx, h.mod, "trace", h.mod->hosts[2]->callback, 0, (uintptr_t)&h, 0, 0);
    EXPECT_EQ(h.mod->hostCount, count);
    EXPECT_EQ(h.mod->hosts[0]->callback, h.mod->hosts[2]->callback);
    ASSERT_EQ(h.Load("var l = 1; var f = 1.5; var s = \"a\"; export var e = 2; var u;\ntrace(1);"), 0);
    ASSERT_EQ(h.Call(nullptr), 0);
    EXPECT_EQ(h.trace, "");  // trace now behaves as value()
    // A host function registered after loading is unknown until the module is loaded again.
    BrixScriptRegisterHostFunction(h.ctx, h.mod, "late", h.mod->hosts[2]->callback, 0, 0, 0, 0);
    EXPECT_EQ(BrixScriptLoadFromMemory(h.ctx, h.mod, "var x = late();", 15), 0);
    uint32_t l = 0;
    float f = 0;
    const char* s = nullptr;
    ASSERT_EQ(h.Load("var l = 1; var f = 1.5; var s = \"a\"; export var e = 2; var u;"), 0);
    ASSERT_EQ(h.Call(nullptr), 0);
    EXPECT_EQ(BrixScriptSetFloat(h.ctx, h.mod, "l", 2.0f, false), BRIXSCRIPT_E_WRONG_KIND);
    EXPECT_EQ(BrixScriptGetLong(h.ctx, h.mod, "l", &l, false), 0);
    EXPECT_EQ(l, 1u);
    EXPECT_EQ(BrixScriptSetLong(h.ctx, h.mod, "u", 3, false), BRIXSCRIPT_E_WRONG_KIND);
    EXPECT_EQ(BrixScriptSetLong(h.ctx, h.mod, "nope", 3, false), BRIXSCRIPT_E_MISSING_VARIABLE);
    EXPECT_EQ(BrixScriptSetLong(h.ctx, h.mod, "l", 3, true), BRIXSCRIPT_E_MISSING_VARIABLE);  // not exported
    EXPECT_EQ(BrixScriptSetLong(h.ctx, h.mod, "e", 9, true), 0);
    EXPECT_EQ(BrixScriptGetLong(h.ctx, h.mod, "e", &l, false), 0);
    EXPECT_EQ(l, 9u);
    EXPECT_EQ(BrixScriptSetFloat(h.ctx, h.mod, "f", 2.5f, false), 0);
    EXPECT_EQ(BrixScriptGetFloat(h.ctx, h.mod, "f", &f, false), 0);
    EXPECT_EQ(f, 2.5f);
    EXPECT_EQ(BrixScriptSetString(h.ctx, h.mod, "s", "bcd", false), 0);
    EXPECT_EQ(BrixScriptGetString(h.ctx, h.mod, "s", &s, false), 0);
    EXPECT_STREQ(s, "bcd");
    EXPECT_STREQ(BrixScriptGetFileName(h.ctx, h.mod, 0), "unknown");
    EXPECT_EQ(BrixScriptGetFileCount(h.ctx, h.mod), 0u);
    // A message longer than the buffer gives an empty text and the right code.
    EXPECT_EQ(h.Load("var x = 1;\nvar x = 2;"), BRIXSCRIPT_E_REDECLARED);
    char16_t small[8] = {u'z'};
    EXPECT_EQ(BrixScriptGetLastError(h.ctx, small, 8), BRIXSCRIPT_E_REDECLARED);
    EXPECT_EQ(small[0], 0);
}

TEST(ScriptHostInterface, ArgumentGetters)
{
    ScriptHost h;
    static std::string seen;
    seen.clear();
    BrixScriptRegisterHostFunction(
        h.ctx, h.mod, "probe",
        [](BrixScriptContext* ctx, BrixScriptModule* mod, BrixScriptFunction* stub, BrixScriptFrame* frame, uint32_t,
           BrixScriptTypeWord, uintptr_t, uintptr_t, uintptr_t, uint8_t, BrixScriptValue*, uint32_t, uint32_t) {
            const char* a = BrixScriptGetArgString(ctx, mod, stub, frame, 1);
            seen += a ? a : "(null)";
            seen += "," + std::to_string(BrixScriptGetArgLong(ctx, mod, stub, frame, 1));
            seen += "," + std::to_string(BrixScriptGetArgFloat(ctx, mod, stub, frame, 2));
            const char* c = BrixScriptGetArgString(ctx, mod, stub, frame, 3);
            seen += std::string(",") + (c ? c : "(null)") + ";";
            return BRIXSCRIPT_CONTINUE_NO_VALUE;
        },
        0x30000421u, 0, 0, 0);
    ASSERT_EQ(h.Load("probe(5, 1.5, \"t\"); probe(\"s\");"), 0);
    ASSERT_EQ(h.Call(nullptr), 0);
    EXPECT_EQ(seen, "(null),5,1.500000,t;s,0,0.000000,(null);");
}

// A host function reads the arguments of its own call: the topmost hidden slots of its name, past
// the slots of an enclosing call of the same function and script variables named as those slots
// (one pushed as an argument reads as no number).
TEST(ScriptHostInterface, ArgumentsOfTheCallBeingMade)
{
    struct Case {
        const char* source;
        const char* expected;
    };
    const Case cases[] = {
        {"function run() { trace(mix(mix(1, 2), 3)); }", "10203;"},
        {"function run() { for (var i = 0; i < 3; i++) { if (mix(i, mix(i, 1)) > 100) { trace(i); } } }", "1;2;"},
        {"function run() { var _mix_2_ = 40; { trace(mix(6, 3)); } }", "603;"},
        {"function run() { { var _mix_1_ = 40; var x = mix(6, 3); trace(x); } }", "603;"},
        {"function run() { var _trace_1_ = 5; trace(mix(2, 3)); }", "203;"},
        {"function run() { var _mix_2_ = 40; { trace(mix(6, _mix_2_)); } }", "600;"},
        {"function run() { trace(mix(7)); trace(mix(\"t\", 2)); }", "700;2;"},
    };
    for (const Case& c : cases) {
        ScriptHost h;
        // mix(a, b): a * 100 + b, each read as a number (0 when it is not one).
        BrixScriptRegisterHostFunction(
            h.ctx, h.mod, "mix",
            [](BrixScriptContext* ctx, BrixScriptModule* mod, BrixScriptFunction* stub, BrixScriptFrame* frame,
               uint32_t, BrixScriptTypeWord, uintptr_t, uintptr_t, uintptr_t, uint8_t, BrixScriptValue* result,
               uint32_t, uint32_t) {
                result->kind = BRIXSCRIPT_KIND_ULONG;
                result->value = BrixScriptGetArgLong(ctx, mod, stub, frame, 1) * 100 +
                                BrixScriptGetArgLong(ctx, mod, stub, frame, 2);
                return BRIXSCRIPT_CONTINUE;
            },
            0x20000011u, 0, 0, 0);
        ASSERT_EQ(h.Load(c.source), 0) << c.source << " " << h.Error();
        ASSERT_EQ(h.Call(nullptr), 0) << c.source;
        EXPECT_EQ(h.Call("run"), 0) << c.source << " " << h.Error();
        EXPECT_EQ(h.trace, c.expected) << c.source;
    }
}

// Host function that puts its first host word in as the handler of OP_ADD.
QSTATUS SwapAddHandler(BrixScriptContext* ctx, BrixScriptModule*, BrixScriptFunction*, BrixScriptFrame*, uint32_t,
                       BrixScriptTypeWord, uintptr_t handler, uintptr_t, uintptr_t, uint8_t, BrixScriptValue*, uint32_t,
                       uint32_t)
{
    BrixScriptSetHandler(ctx, OP_ADD, (BrixScriptHandler)handler);
    return BRIXSCRIPT_CONTINUE_NO_VALUE;
}

// A host function may swap an instruction handler in the middle of a run: the next instruction of
// that opcode goes to the new handler, and putting the library's own back restores its paths.
TEST(ScriptHostInterface, HandlerSwappedDuringARun)
{
    static BrixScriptHandler s_builtIn;
    static int s_adds;
    ScriptHost h;
    s_builtIn = h.ctx->handlers[OP_ADD];
    s_adds = 0;
    BrixScriptHandler counting = [](BrixScriptContext* ctx, BrixScriptModule* mod, BrixScriptFrame* frame,
                                    const BrixScriptInstruction* ins) {
        ++s_adds;
        return s_builtIn(ctx, mod, frame, ins);
    };
    BrixScriptRegisterHostFunction(h.ctx, h.mod, "count", SwapAddHandler, 0, (uintptr_t)counting, 0, 0);
    BrixScriptRegisterHostFunction(h.ctx, h.mod, "plain", SwapAddHandler, 0, (uintptr_t)s_builtIn, 0, 0);
    ASSERT_EQ(h.Load("function run() { var a = 1; a = a + 1; for (var i = 0; i < 3; i++) { count(); a = a + 1; "
                     "plain(); a = a + 1; } trace(a); }"),
              0);
    ASSERT_EQ(h.Call(nullptr), 0);
    EXPECT_EQ(h.Call("run"), 0);
    EXPECT_EQ(s_adds, 3);
    EXPECT_EQ(h.trace, "8;");
    EXPECT_EQ(h.ctx->builtInHandlers, 1);
    EXPECT_EQ(BrixScriptSetHandler(h.ctx, BRIXSCRIPT_OPCODE_COUNT, counting), QS_FAIL);
}

// A table written directly between runs (without the setter) is still honoured by the next run.
TEST(ScriptHostInterface, HandlerWrittenDirectlyBetweenRuns)
{
    static BrixScriptHandler s_builtIn;
    static int s_adds;
    ScriptHost h;
    s_builtIn = h.ctx->handlers[OP_ADD];
    s_adds = 0;
    ASSERT_EQ(h.Load("function run() { var a = 1; for (var i = 0; i < 3; i++) { a = a + 1; } trace(a); }"), 0);
    ASSERT_EQ(h.Call(nullptr), 0);
    h.ctx->handlers[OP_ADD] = [](BrixScriptContext* ctx, BrixScriptModule* mod, BrixScriptFrame* frame,
                                 const BrixScriptInstruction* ins) {
        ++s_adds;
        return s_builtIn(ctx, mod, frame, ins);
    };
    EXPECT_EQ(h.Call("run"), 0);
    EXPECT_EQ(s_adds, 6);  // the body's addition and the increment
    h.ctx->handlers[OP_ADD] = s_builtIn;
    EXPECT_EQ(h.Call("run"), 0);
    EXPECT_EQ(s_adds, 6);
    EXPECT_EQ(h.trace, "4;4;");
    EXPECT_EQ(h.ctx->builtInHandlers, 1);
}

// A host function inside a block that swaps in its own handler: the handler is handed a frame
// entered in the table, as every handler is.
TEST(ScriptHostInterface, HandlerSwappedInsideABlockSeesEnteredFrames)
{
    static BrixScriptHandler s_builtIn;
    static std::string s_seen;
    ScriptHost h;
    s_builtIn = h.ctx->handlers[OP_ADD];
    s_seen.clear();
    BrixScriptHandler checking = [](BrixScriptContext* ctx, BrixScriptModule* mod, BrixScriptFrame* frame,
                                    const BrixScriptInstruction* ins) {
        bool entered = frame->caller && frame->caller->child == frame && frame->stack && frame->stack->users > 1;
        s_seen += entered ? "e" : "h";
        return s_builtIn(ctx, mod, frame, ins);
    };
    BrixScriptRegisterHostFunction(h.ctx, h.mod, "swap", SwapAddHandler, 0, (uintptr_t)checking, 0, 0);
    BrixScriptRegisterHostFunction(h.ctx, h.mod, "plain", SwapAddHandler, 0, (uintptr_t)s_builtIn, 0, 0);
    // The blocks run in held frames from the second call on.
    ASSERT_EQ(h.Load("function run() { var a = 0; { swap(); a = a + 1; { a = a + 2; } } plain(); trace(a); }"), 0);
    ASSERT_EQ(h.Call(nullptr), 0);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(h.Call("run"), 0);
    EXPECT_EQ(h.trace, "3;3;3;");
    EXPECT_EQ(s_seen, "eeeeee");
}

TEST(ScriptModules, ParentExportsAndLinkCheck)
{
    ScriptHost h;
    ASSERT_EQ(h.Load("export var shared = 5; var hidden = 1;\nexport function twice(a) { return a * 2; }"), 0);
    ASSERT_EQ(h.Call(nullptr), 0);
    BrixScriptModule* child = BrixScriptCreateModule(h.ctx, h.mod);
    ASSERT_NE(child, nullptr);
    h.Register(child);
    const char* src = "function f() { shared = shared + 1; trace(twice(shared)); }";
    ASSERT_EQ(BrixScriptLoadFromMemory(h.ctx, child, src, strlen(src)), 0);
    EXPECT_EQ(BrixScriptCheckLinks(h.ctx, child), 0);
    EXPECT_EQ(BrixScriptCall(h.ctx, child, "f", false, 0, nullptr, 0, -1), 0);
    EXPECT_EQ(h.trace, "12;");
    const char* bad = "function g() {\nmissing(1);\n}";
    ASSERT_EQ(BrixScriptLoadFromMemory(h.ctx, child, bad, strlen(bad)), 0);
    EXPECT_EQ(BrixScriptCheckLinks(h.ctx, child), QS_FAIL);
    EXPECT_EQ(h.ctx->lastCode, BRIXSCRIPT_E_MISSING_FUNCTION);
    EXPECT_EQ(h.Error(), "Script error! the specified function is missing: \"missing\" (\"unknown\" : line=2)");
    const char* hiddenUse = "function g() { hidden = 2; }";
    EXPECT_EQ(BrixScriptLoadFromMemory(h.ctx, child, hiddenUse, strlen(hiddenUse)), BRIXSCRIPT_E_MISSING_VARIABLE);
    // Destroying the parent leaves the child without a parent, not with a dangling one.
    EXPECT_EQ(BrixScriptDestroyModule(h.ctx, h.mod), 0);
    EXPECT_EQ(child->parent, nullptr);
    EXPECT_EQ(BrixScriptDestroyModule(h.ctx, h.mod), QS_FAIL);
    h.mod = child;
}

// Reloading or destroying a parent ends the child frames that run the parent's functions: they
// would otherwise point into the freed function tree.
TEST(ScriptModules, ParentReloadEndsChildFramesInItsFunctions)
{
    const char* parentSrc = "export function pw() { wait(); trace(\"p\"); }";
    const char* childSrc = "function d() { pw(); trace(\"d\"); }\nfunction e() { wait(); trace(\"e\"); }";
    for (int destroy = 0; destroy < 2; ++destroy) {
        ScriptHost h;
        ASSERT_EQ(h.Load(parentSrc), 0);
        BrixScriptModule* child = BrixScriptCreateModule(h.ctx, h.mod);
        h.Register(child);
        ASSERT_EQ(BrixScriptLoadFromMemory(h.ctx, child, childSrc, strlen(childSrc)), 0);
        ASSERT_EQ(BrixScriptCall(h.ctx, child, "d", false, 0, nullptr, 0, -1), BRIXSCRIPT_WAIT);
        ASSERT_EQ(BrixScriptCall(h.ctx, child, "e", false, 0, nullptr, 0, -1), BRIXSCRIPT_WAIT);
        if (destroy) {
            ASSERT_EQ(BrixScriptDestroyModule(h.ctx, h.mod), 0);
            h.mod = child;
        } else {
            ASSERT_EQ(h.Load(parentSrc), 0);
        }
        // d lost the frames it waited in and starts afresh; e is untouched.
        EXPECT_EQ(BrixScriptCall(h.ctx, child, "e", true, 0, nullptr, 0, -1), 0);
        EXPECT_EQ(h.trace, "e;");
        QSTATUS st = BrixScriptCall(h.ctx, child, "d", true, 0, nullptr, 0, -1);
        EXPECT_EQ(st, destroy ? BRIXSCRIPT_E_MISSING_FUNCTION : BRIXSCRIPT_WAIT);
        size_t n = 0;
        BrixScriptFree(BrixScriptSaveFrames(h.ctx, child, &n));
    }
}

// ---------------------------------------------------------------------------------------------
// Save and restore

const char* kSuspended =
    "var g = 3; synchronized var s = \"x\";\n"
    "function f() { var a = 10; for (var i = 0; i < 2; i++) { if (i == 1) { var b = a + i; var r = wait(); "
    "trace(a + b + r + g); } } trace(s); }";

TEST(ScriptState, RoundTripAcrossARebuiltContext)
{
    std::vector<uint8_t> globals, frames;
    {
        ScriptHost h;
        ASSERT_EQ(h.Load(kSuspended), 0);
        ASSERT_EQ(h.Call(nullptr), 0);
        ASSERT_EQ(h.Call("f"), BRIXSCRIPT_WAIT);
        globals = Globals(h).bytes;
        frames = Frames(h).bytes;
    }
    // The fresh context puts the module in another slot of its table.
    ScriptHost h;
    ASSERT_NE(BrixScriptCreateModule(h.ctx, nullptr), nullptr);
    h.mod = BrixScriptCreateModule(h.ctx, nullptr);
    ASSERT_NE(h.mod, nullptr);
    ASSERT_EQ(h.mod->index, 2u);
    h.Register(h.mod);
    ASSERT_EQ(h.Load(kSuspended), 0);
    ASSERT_EQ(BrixScriptLoadGlobals(h.ctx, h.mod, globals.data(), globals.size()), 0);
    ASSERT_EQ(BrixScriptLoadFrames(h.ctx, h.mod, frames.data(), frames.size()), 0);
    EXPECT_EQ(h.Call("f", true, 4), 0);
    EXPECT_EQ(h.trace, "28;x;");
}

TEST(ScriptState, BorrowedStackBeforeItsOwner)
{
    ScriptHost h;
    ASSERT_EQ(h.Load(kSuspended), 0);
    ASSERT_EQ(h.Call(nullptr), 0);
    ASSERT_EQ(h.Call("f"), BRIXSCRIPT_WAIT);
    // Move the function's own frame behind the frames that borrow its stack.
    BrixScriptFrame** t = h.mod->frames;
    uint32_t owner = 0;
    while (owner < h.mod->frameCount && !(t[owner]->stack && !t[owner]->borrowed))
        ++owner;
    ASSERT_LT(owner, h.mod->frameCount);
    uint32_t last = h.mod->frameCount - 1;
    ASSERT_NE(owner, last);
    std::swap(t[owner], t[last]);
    t[owner]->id = owner;
    t[last]->id = last;
    t[last]->stack->owner = (int32_t)last;
    std::vector<uint8_t> globals = Globals(h).bytes, frames = Frames(h).bytes;
    ScriptHost h2;
    ASSERT_EQ(h2.Load(kSuspended), 0);
    ASSERT_EQ(BrixScriptLoadGlobals(h2.ctx, h2.mod, globals.data(), globals.size()), 0);
    ASSERT_EQ(BrixScriptLoadFrames(h2.ctx, h2.mod, frames.data(), frames.size()), 0);
    EXPECT_EQ(h2.Call("f", true, 4), 0);
    EXPECT_EQ(h2.trace, "28;x;");
}

TEST(ScriptState, EveryTruncatedPrefixFailsCleanly)
{
    ScriptHost h;
    ASSERT_EQ(h.Load(kSuspended), 0);
    ASSERT_EQ(h.Call(nullptr), 0);
    ASSERT_EQ(h.Call("f"), BRIXSCRIPT_WAIT);
    Blob globals = Globals(h), frames = Frames(h), sync = Synchronized(h);
    ScriptHost h2;
    ASSERT_EQ(h2.Load(kSuspended), 0);
    for (size_t n = 0; n < globals.bytes.size(); ++n)
        ASSERT_EQ(BrixScriptLoadGlobals(h2.ctx, h2.mod, globals.bytes.data(), n), QS_FAIL) << n;
    for (size_t n = 0; n < frames.bytes.size(); ++n)
        ASSERT_EQ(BrixScriptLoadFrames(h2.ctx, h2.mod, frames.bytes.data(), n), QS_FAIL) << n;
    for (size_t n = 0; n < sync.bytes.size(); ++n)
        ASSERT_EQ(BrixScriptLoadSynchronized(h2.ctx, h2.mod, sync.bytes.data(), n), QS_FAIL) << n;
    EXPECT_EQ(BrixScriptLoadGlobals(h2.ctx, h2.mod, globals.bytes.data(), globals.bytes.size()), 0);
    EXPECT_EQ(BrixScriptLoadFrames(h2.ctx, h2.mod, frames.bytes.data(), frames.bytes.size()), 0);
    EXPECT_EQ(h2.Call("f", true, 4), 0);
    EXPECT_EQ(h2.trace, "28;x;");
}

TEST(ScriptState, DamagedFramesAreRefused)
{
    ScriptHost h;
    ASSERT_EQ(h.Load(kSuspended), 0);
    ASSERT_EQ(h.Call(nullptr), 0);
    ASSERT_EQ(h.Call("f"), BRIXSCRIPT_WAIT);
    std::vector<uint8_t> frames = Frames(h).bytes;
    ScriptHost h2;
    ASSERT_EQ(h2.Load(kSuspended), 0);
    // Flip every byte in turn: each restore either succeeds or fails with 0x80000001, and the
    // module stays usable.
    for (size_t i = 0; i < frames.size(); ++i) {
        std::vector<uint8_t> bad = frames;
        bad[i] ^= 0x5A;
        QSTATUS st = BrixScriptLoadFrames(h2.ctx, h2.mod, bad.data(), bad.size());
        ASSERT_TRUE(st == 0 || st == QS_FAIL) << i;
        BrixScriptStop(h2.ctx, h2.mod, nullptr);
    }
}

// Caller and child links that close a ring are refused, and a table without the ring loads
// again.
TEST(ScriptState, FramesLinkedInARingAreRefused)
{
    ScriptHost h;
    ASSERT_EQ(h.Load(kSuspended), 0);
    ASSERT_EQ(h.Call(nullptr), 0);
    ASSERT_EQ(h.Call("f"), BRIXSCRIPT_WAIT);
    BrixScriptFrame *outer = nullptr, *inner = nullptr;
    for (uint32_t i = 0; i < h.mod->frameCount; ++i) {
        BrixScriptFrame* f = h.mod->frames[i];
        if (f->child && !f->caller)
            outer = f;
        if (f->caller && !f->child)
            inner = f;
    }
    ASSERT_TRUE(outer && inner);
    outer->caller = inner;
    inner->child = outer;
    std::vector<uint8_t> ring = Frames(h).bytes;
    outer->caller = nullptr;
    inner->child = nullptr;
    std::vector<uint8_t> chain = Frames(h).bytes;
    ScriptHost h2;
    ASSERT_EQ(h2.Load(kSuspended), 0);
    EXPECT_EQ(BrixScriptLoadFrames(h2.ctx, h2.mod, ring.data(), ring.size()), QS_FAIL);
    EXPECT_EQ(h2.mod->frameCount, 0u);
    EXPECT_EQ(BrixScriptLoadFrames(h2.ctx, h2.mod, chain.data(), chain.size()), 0);
}

TEST(ScriptState, SynchronizedValuesAndEmptyModule)
{
    ScriptHost h;
    size_t n = 0;
    uint8_t* d = BrixScriptSaveGlobals(h.ctx, h.mod, &n);
    EXPECT_EQ(n, 12u);
    BrixScriptFree(d);
    d = BrixScriptSaveFrames(h.ctx, h.mod, &n);
    EXPECT_EQ(n, 4u);
    BrixScriptFree(d);
    ASSERT_EQ(h.Load("synchronized var s = \"x\"; export synchronized var n = 1; synchronized var t;\n"
                     "function f() { s = \"y\"; n = 5; }"),
              0);
    ASSERT_EQ(h.Call(nullptr), 0);
    ASSERT_EQ(h.Call("f"), 0);
    Blob sync = Synchronized(h);
    ScriptHost h2;
    ASSERT_EQ(h2.Load("synchronized var s = 7; synchronized var n = 2; synchronized var m = \"q\"; var t = 1;"), 0);
    ASSERT_EQ(h2.Call(nullptr), 0);
    ASSERT_EQ(BrixScriptLoadSynchronized(h2.ctx, h2.mod, sync.bytes.data(), sync.bytes.size()), 0);
    uint32_t v = 0;
    const char* m = nullptr;
    EXPECT_EQ(BrixScriptGetLong(h2.ctx, h2.mod, "s", &v, false), 0);
    EXPECT_EQ(v, 7u);  // kind changed from text to integer: keeps its new value
    EXPECT_EQ(BrixScriptGetLong(h2.ctx, h2.mod, "n", &v, false), 0);
    EXPECT_EQ(v, 5u);
    EXPECT_EQ(BrixScriptGetString(h2.ctx, h2.mod, "m", &m, false), 0);
    EXPECT_STREQ(m, "q");
    EXPECT_EQ(BrixScriptGetLong(h2.ctx, h2.mod, "t", &v, false), 0);
    EXPECT_EQ(v, 1u);
}

// A child module waiting inside its parent's function: the parent function's frame may sit in
// the first entry of the child's table, and the saved module indexes still map onto the right
// modules in a rebuilt context.
TEST(ScriptState, ParentFunctionFrameFirstInTheTable)
{
    const char* parentSrc = "export function pw() { wait(); trace(\"p\"); }";
    const char* childSrc = "function a() { wait(); trace(\"a\"); }\nfunction x() { wait(); trace(\"x\"); }\n"
                           "function d() { x(); pw(); trace(\"d\"); }";
    std::vector<uint8_t> frames;
    {
        ScriptHost h;
        ASSERT_EQ(h.Load(parentSrc), 0);
        BrixScriptModule* child = BrixScriptCreateModule(h.ctx, h.mod);
        h.Register(child);
        ASSERT_EQ(BrixScriptLoadFromMemory(h.ctx, child, childSrc, strlen(childSrc)), 0);
        ASSERT_EQ(BrixScriptCall(h.ctx, child, "a", false, 0, nullptr, 0, -1), BRIXSCRIPT_WAIT);
        ASSERT_EQ(BrixScriptCall(h.ctx, child, "d", false, 0, nullptr, 0, -1), BRIXSCRIPT_WAIT);
        ASSERT_EQ(BrixScriptStop(h.ctx, child, "a"), 0);
        ASSERT_EQ(BrixScriptCall(h.ctx, child, "d", true, 0, nullptr, 0, -1), BRIXSCRIPT_WAIT);
        ASSERT_EQ(h.trace, "x;");
        ASSERT_EQ(child->frames[0]->function->module, h.mod);  // pw took the freed first entry
        size_t n = 0;
        uint8_t* d = BrixScriptSaveFrames(h.ctx, child, &n);
        frames.assign(d, d + n);
        BrixScriptFree(d);
    }
    ScriptHost h;
    ASSERT_EQ(h.Load(parentSrc), 0);
    BrixScriptModule* child = BrixScriptCreateModule(h.ctx, h.mod);
    h.Register(child);
    ASSERT_EQ(BrixScriptLoadFromMemory(h.ctx, child, childSrc, strlen(childSrc)), 0);
    ASSERT_EQ(BrixScriptLoadFrames(h.ctx, child, frames.data(), frames.size()), 0);
    EXPECT_EQ(BrixScriptCall(h.ctx, child, "d", true, 0, nullptr, 0, -1), 0);
    EXPECT_EQ(h.trace, "p;d;");
    // Only ended frames left: nothing tells the module indexes apart, and the table still loads.
    size_t n = 0;
    uint8_t* d = BrixScriptSaveFrames(h.ctx, child, &n);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(BrixScriptLoadFrames(h.ctx, child, d, n), 0);
    BrixScriptFree(d);
    EXPECT_EQ(BrixScriptCall(h.ctx, child, "d", false, 0, nullptr, 0, -1), BRIXSCRIPT_WAIT);
    EXPECT_EQ(h.trace, "p;d;");
}

// The blob layouts byte for byte (saved profiles keep them).
struct Bytes {
    std::vector<uint8_t> v;
    Bytes& U8(uint8_t b)
    {
        v.push_back(b);
        return *this;
    }
    Bytes& U32(uint32_t x)
    {
        for (int i = 0; i < 4; ++i)
            v.push_back((uint8_t)(x >> (8 * i)));
        return *this;
    }
    Bytes& Str(const char* t)
    {
        U32((uint32_t)strlen(t) + 1);
        v.insert(v.end(), t, t + strlen(t) + 1);
        return *this;
    }
};

TEST(ScriptState, BlobLayouts)
{
    const uint32_t none = 0xFFFFFFFFu;
    ScriptHost h;
    ASSERT_EQ(h.Load("var x = 5; synchronized var s = \"ab\";\nfunction f() { var a = 1; wait(); a = 2; }"), 0);
    ASSERT_EQ(h.Call(nullptr), 0);
    // Root symbols: x 0, its temporary 1, 5 2, s 3, temporary 4, "ab" 5.
    Bytes globals;
    globals.U32(0).U32(none).U32(2);
    globals.U32(1).U32(none).U32(0).U8(BRIXSCRIPT_KIND_ULONG).U32(5);
    globals.U32(1).U32(none).U32(3).U8(BRIXSCRIPT_KIND_STRING).Str("ab");
    EXPECT_EQ(Globals(h).bytes, globals.v);
    Bytes sync;
    sync.U32(1).Str("s").U8(BRIXSCRIPT_KIND_STRING).U32(1).Str("ab");
    EXPECT_EQ(Synchronized(h).bytes, sync.v);

    ASSERT_EQ(h.Call("f"), BRIXSCRIPT_WAIT);
    uint32_t f = h.mod->hostCount;  // f follows the host stubs
    uint32_t rootEnd = h.mod->root.root.count;
    Bytes frames;
    frames.U32(2);
    // The top-level frame of the named call: at the end of the root block, on the module stack.
    frames.U32(0).U32(0).U32(rootEnd).U32(0).U32(1).U32(none).U8(1).U32(none).U8(1).U8(1).U32(0);
    frames.U32(none).U32(1);
    // f, waiting after its host call (PUSH/BIND return, var a = 1 in 7, the call in 4): its own
    // stack holds the return slot, a, the statement's temporary and the call's return variable.
    frames.U32(1).U32(0).U32(13).U32(0).U32(2).U32(none).U32(f).U8(1).U32(none).U8(0).U8(1);
    frames.U32(none).U32(1).U32(4);
    frames.U32(2).U32(none).U32(f).U32(0).U8(BRIXSCRIPT_KIND_UNKNOWN).U32(0);
    frames.U32(2).U32(none).U32(f).U32(1).U8(BRIXSCRIPT_KIND_ULONG).U32(1);
    frames.U32(2).U32(none).U32(f).U32(4).U8(BRIXSCRIPT_KIND_UNKNOWN).U32(0);
    frames.U32(2).U32(none).U32(f).U32(5).U8(BRIXSCRIPT_KIND_ULONG).U32(0);
    frames.U32(0).U32(none);
    EXPECT_EQ(Frames(h).bytes, frames.v) << h.Listing();
}

TEST(ScriptState, EmptyTextSlotRoundTrips)
{
    ScriptHost h;
    ASSERT_EQ(h.Load("var s = \"a\";"), 0);
    ASSERT_EQ(h.Call(nullptr), 0);
    ASSERT_EQ(BrixScriptSetString(h.ctx, h.mod, "s", nullptr, false), 0);
    Blob g = Globals(h);
    ScriptHost h2;
    ASSERT_EQ(h2.Load("var s = \"a\";"), 0);
    ASSERT_EQ(BrixScriptLoadGlobals(h2.ctx, h2.mod, g.bytes.data(), g.bytes.size()), 0);
    const char* s = "z";
    EXPECT_EQ(BrixScriptGetString(h2.ctx, h2.mod, "s", &s, false), 0);
    EXPECT_EQ(s, nullptr);
}

}  // namespace
