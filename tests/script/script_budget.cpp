// The instruction budget of a call: a call that runs past it fails with a message that names the
// function and the line, whichever path runs the loop; the next call has a budget of its own.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "tests/script/BudgetSweep.h"

namespace {

constexpr uint64_t kBudget = 200000;
const char* const kInFAtLine3 = R"(in "f" \("[^"]*" : line=3\))";

}  // namespace

TEST(ScriptBudget, AnEndlessRunFailsNamingItsFunctionAndLine)
{
    struct Case {
        const char* name;
        const char* source;
        const char* where;  // the message's end, the function and the line, as a pattern
    };
    // The loop stands alone on line 3 of each function.
    const Case cases[] = {
        {"empty loop", "var g = 0;\nfunction f() {\n while (1) { }\n return 0;\n}\n", kInFAtLine3},
        {"data loop", "function f() {\n var x = 0;\n while (1) { x = x + 1; }\n return 0;\n}\n",
         kInFAtLine3},
        {"loop entering blocks", "function f() {\n var x = 0;\n while (1) { x = x + 1; if (x == 5) { x = 0; } else { x = x * 1; } }\n}\n",
         kInFAtLine3},
        {"loop calling the host", "function f() {\n var v = 0;\n while (1) { v = value(); }\n}\n",
         kInFAtLine3},
        {"loop calling the host in a block", "function f() {\n var v = 0;\n while (1) { { v = value(); } }\n}\n",
         kInFAtLine3},
        {"for loop with continue", "function f() {\n var i = 0;\n for (i = 0; 1; i = i + 1) { if (i > 2) { continue; } }\n}\n",
         kInFAtLine3},
        {"loop on texts", "function f() {\n var s = \"\";\n while (1) { s = \"a\"; s = s + \"b\"; }\n}\n",
         kInFAtLine3},
        {"loop holding a loop",
         "function f() {\n var x = 0;\n while (1) { for (var j = 0; j < 3; j++) { x = x + j; } if (x > 5) { x = 0; } }\n}\n",
         kInFAtLine3},
        {"loop calling a function",
         "function g(a) { return a + 1; }\nfunction f() {\n var x = 0;\n while (1) { x = g(x); }\n}\n",
         R"(in "[fg]" \("[^"]*" : line=[14]\))"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptHost h;
        h.ctx->instructionBudget = kBudget;
        ASSERT_EQ(h.Load(c.source), 0) << h.Error();
        uint64_t before = h.ctx->instructionCount;
        EXPECT_EQ(h.Call("f"), BRIXSCRIPT_E_BUDGET);
        EXPECT_GE(h.ctx->instructionCount - before, kBudget);
        EXPECT_LT(h.ctx->instructionCount - before, kBudget + 1000);
        std::string error = h.Error();
        EXPECT_EQ(0u, error.find("Script error! the call ran past 200000 instructions ")) << error;
        EXPECT_TRUE(std::regex_search(error, std::regex(std::string(c.where) + "$"))) << error;
        EXPECT_EQ(0u, h.ctx->instructionLimit);
        // A new call starts afresh, with a budget of its own.
        EXPECT_EQ(h.Call("f"), BRIXSCRIPT_E_BUDGET);
    }
}

TEST(ScriptBudget, CallsCallTreesAndWaitsWithinTheBudgetRun)
{
    ScriptHost h;
    h.ctx->instructionBudget = 2000;
    ASSERT_EQ(h.Load("var n = 0;\n"
                     "function b(d) { if (d > 0) { a(d - 1); a(d - 1); } return 0; }\n"
                     "function a(d) { if (d > 0) { b(d - 1); b(d - 1); } return 0; }\n"
                     "function deep() { a(30); return 0; }\n"
                     "function some() { var i = 0; while (i < 20) { i = i + 1; } return 0; }\n"
                     "function waits() { while (1) { n = n + 1; wait(); } }\n"),
              0)
        << h.Error();
    ASSERT_EQ(h.Call(nullptr), 0);
    // A tree of calls without a loop still ends at the budget.
    EXPECT_EQ(h.Call("deep"), BRIXSCRIPT_E_BUDGET);
    EXPECT_NE(std::string::npos, h.Error().find("the call ran past 2000 instructions in \"")) << h.Error();
    // A short call runs whole, as often as it is made.
    for (int i = 0; i < 50; i++)
        ASSERT_EQ(h.Call("some"), 0) << h.Error();
    // Each resumption of a waiting loop has the budget again.
    EXPECT_EQ(h.Call("waits"), BRIXSCRIPT_WAIT);
    for (int i = 0; i < 400; i++)
        ASSERT_EQ(h.Call("waits", true, 0), BRIXSCRIPT_WAIT) << h.Error();
    uint32_t n = 0;
    ASSERT_EQ(BrixScriptGetLong(h.ctx, h.mod, "n", &n, false), 0);
    EXPECT_EQ(401u, n);
    // Without a budget nothing is counted against the call.
    h.ctx->instructionBudget = 0;
    EXPECT_EQ(h.Call("some"), 0);
    EXPECT_EQ(0u, h.ctx->instructionLimit);
}

// A recursion the host calls for a value, its budget running out at every instruction in turn:
// the dispatch loop stops where the handlers stop, returns of the called function to its callers
// inside the recursion included. Past its budget the dispatch loop may run on to the next
// instruction it checks, never less far than the handlers.
TEST(ScriptBudget, RecursionCalledForAValueStopsAtEveryBudgetAsTheHandlers)
{
    ExpectEveryBudgetStopsAsTheHandlers(
        "function fa(n) {\n if (n < 2) { return n; }\n return fb(n - 1) + fb(n - 2);\n}\n"
        "function fb(n) {\n if (n < 2) { return n; }\n return fa(n - 1) + fa(n - 2);\n}\n",
        "fa", 6, "8", " instructions in \"f");
}

// The same recursion under a script caller: the callees that return from their start end in
// place, and every budget still stops as the handlers stop.
TEST(ScriptBudget, RecursionUnderAScriptCallerStopsAtEveryBudgetAsTheHandlers)
{
    ExpectEveryBudgetStopsAsTheHandlers(
        "function fa(n) {\n if (n < 2) { return n; }\n return fb(n - 1) + fb(n - 2);\n}\n"
        "function fb(n) {\n if (n < 2) { return n; }\n return fa(n - 1) + fa(n - 2);\n}\n"
        "function run(n) { var k = fa(n); return k + 1; }\n",
        "run", 6, "9", " instructions in \"");
}

// Callees that pass several if and else-if blocks in a row on the way to their return stop at
// every budget as the handlers do.
TEST(ScriptBudget, CalleesPassingBlocksInARowStopAtEveryBudgetAsTheHandlers)
{
    const struct {
        const char* source;
        int64_t arg;
        const char* value;
        const char* errorAfterBudget;
    } kCases[] = {
        {"function fband(v) { var b = 4; if (v < 3) { b = 1; } else if (v < 6) { var w = v * 2; b = w; }\n"
         " else if (v < 9) { b = 3; } return b + v; }\n"
         "function fsum(n) { var s = 0; for (var i = 0; i < n; i++) { s = s + fband(i); } return s; }\n",
         12, "114", " instructions in \"f"},
        {"function fgrade(v) { var g = 0; var w = v * 2; if (v < 2) { g = w + 1; } else if (v < 4) { var t = w - 1; g = t * 3; }\n"
         " else if (v < 6) { g = w + v; } else if (v < 8) { var u = v - 5; g = u * u; } return g + w; }\n"
         "function fsum(n) { var s = 0; for (var i = 0; i < n; i++) { s = s + fgrade(i); } return s; }\n",
         10, "150", " instructions in \"f"},
        {"function flevel(v) { var l = 0; if (v < 1) { l = 1; } else if (v < 2) { l = 2; } else if (v < 3) { var m = v * 3; l = m; }\n"
         " else if (v < 4) { l = 4; } else if (v < 5) { l = v + 1; } else if (v < 6) { l = 6; } else if (v < 7) { l = 7; }\n"
         " return l + v; }\n"
         "function fsum(n) { var s = 0; for (var i = 0; i < n; i++) { s = s + flevel(i); } return s; }\n",
         9, "67", " instructions in \"f"},
        {"function fclamp(v) { var r = v; if (r < 2) { r = 2; } if (r > 7) { r = 7; } if (r == 5) { r = 0; }\n"
         " return r; }\n"
         "function fsum(n) { var s = 0; for (var i = 0; i < n; i++) { s = s + fclamp(i); } return s; }\n",
         10, "40", " instructions in \"f"},
        // A callee keeping texts in a global before and inside its block (the budgets at its end
        // stop naming no function, on both sides).
        {"var fseen = \"a\";\n"
         "function fkeep(t, v) { fseen = t; if (v < 3) { fseen = \"low\"; } return v; }\n"
         "function fsum(n) { var s = 0; var w = \"w\"; for (var i = 0; i < n; i++) { s = s + fkeep(w, i); } return s; }\n",
         6, "15", " instructions in \""},
        // A callee returning a text joined with a literal on either side, from its block or after.
        {"function ftag(t, v) { if (v < 3) { return t + \"<\"; } return \"x\" + t; }\n"
         "function fsum(n) { var s = 0; var w = \"w\"; for (var i = 0; i < n; i++) { var k = ftag(w, i);\n"
         " if (k == \"w<\") { s = s + 1; } s = s + i; } return s; }\n",
         6, "18", " instructions in \"f"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.source);
        ExpectEveryBudgetStopsAsTheHandlers(c.source, "fsum", c.arg, c.value, c.errorAfterBudget);
    }
}

// A loop whose ways take turns, each way running a few rounds in place once it takes over, stops at
// every budget as the handlers do.
TEST(ScriptBudget, LoopWhoseWaysTakeTurnsStopsAtEveryBudgetAsTheHandlers)
{
    ExpectEveryBudgetStopsAsTheHandlers(
        "function fturns(n) { var s = 0; var t = 0; for (var i = 0; i < n; i++) { t = t + 1; if (t > 5) { t = 0; }\n"
        " if (t < 3) { s = s + 1; } else { s = s + 2; } } return s; }\n",
        "fturns", 14, "20", " instructions in \"f");
}
