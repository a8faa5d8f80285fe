// Calls of script functions by the host. Each sequence runs on two modules: one as a host runs it,
// where the common cases start in place, and one whose frame index is dropped before every call,
// so that the general frame search picks every frame and every stack is new. After each call both
// must report the same status, value, error, trace, frame table (what look() saw inside, too),
// instruction count and saved state.
#include <gtest/gtest.h>

#include <vector>

#include "BRIXSCRIPTLIB/BrixScriptInternal.h"
#include "tests/script/ScriptDifferential.h"
#include "tests/script/ScriptTestHost.h"

namespace {

// Functions of 0 to 6 parameters, a call back into the script through a host function, a wait
// a failure at run time and a run past the instruction budget. The globals make each call run under a top-level frame.
const char* const kFunctions =
    "function f0() { return 7; }\n"
    "function f1(a) { look(); return a + 1; }\n"
    "function f2(a, b) { return a * b; }\n"
    "function f3(a, b, c) { var x = a + b; return x + c; }\n"
    "function f4(a, b, c, d) { return a + b + c + d; }\n"
    "function f5(a, b, c, d, e) { return a + b + c + d + e; }\n"
    "function f6(a, b, c, d, e, h) { look(); return a + b + c + d + e + h; }\n"
    "function inner() { look(); return 100; }\n"
    "function back(a) { var r = again(); return r + a; }\n"
    "function waits(a) { trace(a); wait(); trace(a + 1); look(); return a; }\n"
    "function bad(a) { return a * text(); }\n"
    "function calls(a) { return f3(a, 1, 2) + f1(a); }\n"
    "function spin(a) { while (1) { a = a + 1; } return a; }\n"
    "function deep(n) { if (n == 0) { look(); return 0; } { var k = deeper(n - 1); return k + 1; } }\n"
    "function deeper(n) { return deep(n); }\n";
const char* const kGlobals = "var g = 5; var t = \"top\";\n";

struct HostCall {
    const char* name;
    std::vector<uint32_t> args;
    int64_t expected;   // values[0] after the call; -1: not looked at
    bool resume = false;
    int64_t pending = -1;
    int count = -1;     // the type word's count (-1: the arguments and the return value)
    bool noValues = false;
    uint64_t budget = 0;  // the call's instruction budget (0: none)
};

const std::vector<HostCall> kCalls = {
    {"f0", {}, 7},
    {"f1", {4}, 5},
    {"f2", {6, 7}, 42},
    {"f3", {1, 2, 3}, 6},
    {"f4", {1, 2, 3, 4}, 10},
    {"f5", {1, 2, 3, 4, 5}, 15},
    {"f6", {1, 2, 3, 4, 5, 6}, 21},
    {"f6", {2, 2, 2, 2, 2, 2}, 12},
    {"f3", {5, 5, 5}, 15},
    {"f0", {}, 7},
    {"calls", {3}, 10},
    {"calls", {4}, 12},
    {"back", {4}, 104},
    {"back", {5}, 105},
    // A wait keeps the function's frame live: calls meanwhile and the resumption search for it.
    {"waits", {8}, -1},
    {"f1", {9}, 10},
    {"waits", {}, -1, true, 3, -1, true},
    {"waits", {11}, -1},
    {"waits", {12}, -1},
    {"f2", {3, 3}, 9},
    {"waits", {30}, 30, true},
    {"waits", {13}, -1},
    {"waits", {}, -1, true, -1, -1, true},
    // Failures: a wrong count of parameters, a run-time error, a function that is not there.
    {"f2", {1}, -1, false, -1, 2},
    {"bad", {2}, -1},
    {"f3", {1, 1, 1}, 3},
    {"missing", {1}, -1},
    {"f4", {4, 3, 2, 1}, 10},
    {"spin", {1}, -1, false, -1, -1, false, 5000},
    {"f2", {2, 9}, 18},
    {"spin", {2}, -1, false, -1, -1, false, 5000},
    {"f1", {}, -1, false, -1, -1, true},
    {"f0", {}, 7},
    // A recursion deeper than the frames shown to a host function, seen at its bottom.
    {"deep", {20}, 20},
    {"deep", {3}, 3},
};

std::string Report(DifferentialSide& side, const HostCall& c, bool general, int64_t* value)
{
    if (general)
        BsDropFrameIndex(side.host.mod);
    uintptr_t values[8] = {0};
    for (size_t i = 0; i < c.args.size(); ++i)
        values[i + 1] = c.args[i];
    uint32_t count = c.count >= 0 ? (uint32_t)c.count : (uint32_t)c.args.size() + 1;
    BrixScriptTypeWord typeWord = count << 28 | (0x1111111u & ((1u << 4 * count) - 1));
    BrixScriptContext* ctx = side.host.ctx;
    ctx->instructionBudget = c.budget;
    QSTATUS st = BrixScriptCall(ctx, side.host.mod, c.name, c.resume, 3, c.noValues ? nullptr : values,
                                c.noValues ? 0 : typeWord, c.pending);
    ctx->instructionBudget = 0;
    *value = (int64_t)values[0];
    return "status " + std::to_string(st) + " code " + std::to_string(BrixScriptGetLastError(ctx, nullptr, 0)) +
           " value " + std::to_string(values[0]) + " error " + side.host.Error() + " trace " + side.host.trace +
           " snaps " + side.snaps + " count " + std::to_string(ctx->instructionCount) + " table" +
           FrameTable(side.host.mod) + " " + SavedState(ctx, side.host.mod);
}

TEST(ScriptHostCalls, CallsInPlaceLeaveWhatTheGeneralSearchLeaves)
{
    for (bool globals : {false, true}) {
        SCOPED_TRACE(globals ? "with globals" : "without globals");
        std::string source = std::string(globals ? kGlobals : "") + kFunctions;
        DifferentialSide inPlace(false), general(false);
        ASSERT_GE(inPlace.host.Load(source), 0) << inPlace.host.Error();
        ASSERT_GE(general.host.Load(source), 0);
        ASSERT_GE(inPlace.host.Call(nullptr), 0);
        ASSERT_GE(general.host.Call(nullptr), 0);
        for (size_t i = 0; i < kCalls.size(); ++i) {
            const HostCall& c = kCalls[i];
            SCOPED_TRACE("call " + std::to_string(i) + " of " + c.name);
            int64_t seen = 0, expected = 0;
            std::string reference = Report(general, c, true, &expected);
            std::string report = Report(inPlace, c, false, &seen);
            ASSERT_EQ(report, reference);
            if (c.budget) {
                EXPECT_EQ(report.rfind("status " + std::to_string(BRIXSCRIPT_E_BUDGET) + " ", 0), 0u);
            }
            if (c.expected >= 0) {
                EXPECT_EQ(seen, c.expected);
            }
        }
        // The waiting calls and look() inside the called functions were seen.
        EXPECT_NE(inPlace.host.trace.find("8;9;"), std::string::npos) << inPlace.host.trace;
        EXPECT_NE(inPlace.snaps.find("[look"), std::string::npos);
    }
}

// Values of each kind the type word gives (a number, a float, a text) from a fresh stack, and
// again into the stack of a call that waits, where the parameters already have slots; a value
// left out, or of no known kind, leaves its parameter unset, which the run refuses where it is used.
TEST(ScriptHostCalls, ValuesOfEachKindReachTheParameters)
{
    ScriptHost h;
    ASSERT_EQ(h.Load("function k(a, b, c) { trace(a); trace(b); trace(c);\n"
                     "  var w = wait(); trace(b); trace(c); return w; }"),
              0)
        << h.Error();
    ASSERT_EQ(h.Call(nullptr), 0);
    const char* text = "word";
    uintptr_t values[4] = {0, BrixScriptFloatToBits(1.5f), (uintptr_t)text, 7};
    // The return value and c numbers, a a float, b a text.
    ASSERT_EQ(BrixScriptCall(h.ctx, h.mod, "k", false, 0, values, 4u << 28 | 0x1421u, -1), BRIXSCRIPT_WAIT)
        << h.Error();
    EXPECT_EQ(h.trace, "1.500000;word;7;");
    h.trace.clear();
    const char* other = "again";
    uintptr_t resumed[4] = {0, 0, (uintptr_t)other, 8};
    ASSERT_EQ(BrixScriptCall(h.ctx, h.mod, "k", true, 0, resumed, 4u << 28 | 0x1421u, 4), 0) << h.Error();
    EXPECT_EQ(h.trace, "again;8;");
    EXPECT_EQ(resumed[0], 4u);
    for (BrixScriptTypeWord unset : {4u << 28 | 0x0421u, 4u << 28 | 0x3421u}) {
        h.trace.clear();
        EXPECT_EQ(BrixScriptCall(h.ctx, h.mod, "k", false, 0, values, unset, -1), BRIXSCRIPT_E_UNSUPPORTED);
        EXPECT_EQ(h.Error().find("Script error! unsupported initialisation"), 0u) << h.Error();
        EXPECT_EQ(h.trace, "1.500000;word;");
    }
}

// The same without a text, where the parameters' slots are made at once with their values: each
// kind keeps its own, and a value left out or of no known kind leaves its parameter unset.
TEST(ScriptHostCalls, NumbersAndFloatsReachParametersMadeAtOnce)
{
    ScriptHost h;
    ASSERT_EQ(h.Load("function m(a, b) { trace(a); trace(b); return b; }"), 0) << h.Error();
    ASSERT_EQ(h.Call(nullptr), 0);
    struct Case {
        BrixScriptTypeWord typeWord;
        QSTATUS status;
        const char* trace;
    };
    const Case cases[] = {
        {3u << 28 | 0x121u, 0, "1.500000;7;"},
        {3u << 28 | 0x211u, 0, "7;1.500000;"},
        {3u << 28 | 0x111u, 0, "1069547520;7;"},
        {3u << 28 | 0x101u, BRIXSCRIPT_E_UNSUPPORTED, ""},
        {3u << 28 | 0x131u, BRIXSCRIPT_E_UNSUPPORTED, ""},
    };
    // Each case twice: the first call of a function may find its stack not made for it yet.
    for (const Case& c : cases) {
        for (int round = 0; round < 2; ++round) {
            h.trace.clear();
            bool floatLast = BrixScriptTypeNibble(c.typeWord, 2) == BRIXSCRIPT_ARG_FLOAT;
            uintptr_t values[3] = {0, floatLast ? 7u : BrixScriptFloatToBits(1.5f),
                                   floatLast ? BrixScriptFloatToBits(1.5f) : 7u};
            EXPECT_EQ(BrixScriptCall(h.ctx, h.mod, "m", false, 0, values, c.typeWord, -1), c.status)
                << std::hex << c.typeWord << " " << h.Error();
            EXPECT_EQ(h.trace, c.trace) << std::hex << c.typeWord << " round " << round;
        }
    }
}

// A text in any place of six arguments is given as a text, with the numbers around it in their
// places, on a fresh stack and on one the function ran on before.
TEST(ScriptHostCalls, ATextInAnyPlaceReachesItsParameter)
{
    ScriptHost h;
    ASSERT_EQ(h.Load("function t(a, b, c, d, e, g) { trace(a); trace(b); trace(c); trace(d); trace(e); trace(g);\n"
                     "  return 1; }"),
              0)
        << h.Error();
    ASSERT_EQ(h.Call(nullptr), 0);
    const char* text = "word";
    for (uint32_t place = 1; place < 7; ++place) {
        for (int round = 0; round < 2; ++round) {
            uintptr_t values[7] = {0, 11, 12, 13, 14, 15, 16};
            BrixScriptTypeWord typeWord = 7u << 28 | 0x1111111u;
            typeWord ^= (BRIXSCRIPT_ARG_STRING ^ BRIXSCRIPT_ARG_LONG) << 4 * place;
            values[place] = (uintptr_t)text;
            std::string expected;
            for (uint32_t i = 1; i < 7; ++i)
                expected += i == place ? std::string(text) + ";" : std::to_string(10 + i) + ";";
            h.trace.clear();
            EXPECT_EQ(BrixScriptCall(h.ctx, h.mod, "t", false, 0, values, typeWord, -1), 0) << h.Error();
            EXPECT_EQ(h.trace, expected) << "place " << place << " round " << round;
            EXPECT_EQ(values[0], 1u);
        }
    }
}

}  // namespace
