// Host functions called inside conditions (if / else-if / else, nested blocks, while conditions) on
// the library's paths against the instruction handlers alone: functions that return each kind of
// value, wait, fail, call back into the script, swap a handler or stop the frames, and runs past
// the instruction budget. Each program runs f and g from the start, resumed after a wait, saved and
// restored (FirstDifference): status, last code, instruction count, saved state and the frame
// table look() and snap() see must match. Where a run stops past its instruction budget is left to
// each path (within a margin), so budget runs are compared on their outcome alone.
#include <gtest/gtest.h>

#include <string>

#include "tests/script/ScriptDifferential.h"

namespace {

struct ConditionProgram {
    const char* label;
    const char* source;
};

const ConditionProgram kConditionPrograms[] = {
    {"values_in_if_else_chains",
     "function f(n) { var s = 0; for (var i = 0; i < n; i++) {\n"
     "  if (value() > i) { s = s + 1; } else if (novalue() == 1) { s = s + 2; } else { s = s + 3; }\n"
     "  if (text() == \"hi\") { { if (value() == 7) { s = s + i; } } } else { s = s - 1; }\n"
     "  if (i == 4) { look(); } } return s; }\n"
     "function g(n) { var s = 0; var i = 0; while (i < n) { i = i + 1;\n"
     "  if (novalue() > 1) { s = s + 100; }\n"
     "  else if (value() < i) { if (i > 9) { s = s + value(); } else { s = s + 2; } }\n"
     "  else { s = s + trace(i); } } snap(); return s + i; }"},
    // Conditions that go each way in turn with counters that cycle, so that each way follows
    // several others and finds the frames as each of them left them.
    {"ways_taken_after_each_other_in_cycles",
     "function f(n) { var s = 0; var k = 0; var m = 0; for (var i = 0; i < n; i++) {\n"
     "  k = k + 1; if (k == 3) { k = 0; } m = m + 1; if (m == 4) { m = 0; }\n"
     "  if (value() == k + 7) { s = s + 1; if (i == 33) { look(); } } else if (value() == m + 5) { s = s + 2; }\n"
     "  else if (novalue() == k) { s = s + 3; if (i == 28) { look(); } } else { s = s + 4; }\n"
     "  if (i == 17) { look(); } } snap(); return s; }\n"
     "function g(n) { var s = 0; var i = 0; var k = 0; while (i < n) { i = i + 1; k = k + 1; if (k == 5) { k = 0; }\n"
     "  if (value() > k + 4) { if (novalue() == k) { s = s + 1; } else { s = s + 5; if (i == 31) { look(); } } }\n"
     "  else { s = s + 2; if (i == 23) { look(); } } } snap(); return s; }"},
    {"host_calls_in_while_conditions",
     "function f(n) { var s = 0; var i = 0; while (value() > i) { i = i + 1; s = s + i; } return s + n; }\n"
     "function g(n) { var s = 0; var k = 0; for (var i = 0; i < n; i++) { k = 0;\n"
     "  while (novalue() > k) { k = k + 1; if (value() > k) { s = s + k; } } } return s; }"},
    {"wait_in_condition",
     "function f(n) { var s = 0; for (var i = 0; i < n; i++) {\n"
     "  if (i == 2) { if (wait() > 3) { s = s + 10; } else { s = s + 1; } } else if (value() > i) { s = s + i; } }\n"
     "  return s; }\n"
     "function g(n) { var s = 0; for (var i = 0; i < n; i++) { if (value() > 3) {\n"
     "  if (i == 1) { s = s + wait(); } else { s = s + 2; } } } return s; }"},
    {"failures_in_conditions",
     "function f(n) { var s = 0; for (var i = 0; i < n; i++) { if (value() > i) { s = s + 1; }\n"
     "  else if (fail() > 0) { s = s + 2; } } return s; }\n"
     "function g(n) { var s = 0; for (var i = 0; i < n; i++) { if (i < 2) { s = s + value(); }\n"
     "  else if ((text() * 2) > 1) { s = s + 1; } } return s; }"},
    {"callbacks_in_conditions",
     "function inner() { look(); return 100; }\n"
     "function f(n) { var s = 0; for (var i = 0; i < n; i++) {\n"
     "  if (i == 3) { if (again() > 50) { s = s + 5; } else { s = s + 6; } } else if (value() > i) { s = s + 1; } }\n"
     "  return s; }\n"
     "function g(n) { var s = 0; for (var i = 0; i < n; i++) {\n"
     "  if (i == 2) { if (swap() > 0) { s = s + 1; } } else if (value() > 2) { s = s + i + 1; }\n"
     "  if (i == 5) { if (stopall() > 0) { s = s + 1; } } } return s; }"},
};

TEST(ScriptHostConditions, HostCallsInConditionsMatchTheHandlers)
{
    for (const ConditionProgram& p : kConditionPrograms) {
        DifferentialSide fast(false), reference(true);
        ASSERT_EQ(fast.host.Load(p.source), 0) << p.label << " " << fast.host.Error();
        ASSERT_EQ(reference.host.Load(p.source), 0) << p.label;
        reference.Bound(5000000, 4096);
        EXPECT_EQ(FirstDifference(fast, reference), "") << p.label;
        EXPECT_FALSE(reference.OverBudget()) << p.label;
    }
}

// A call that runs past its budget with host calls in its conditions fails on both sides with the
// same text up to the line, close to the budget, and the next call runs whole.
TEST(ScriptHostConditions, BudgetRunsOutWithHostCallsInConditions)
{
    const char* source =
        "function f(n) { var s = 0; for (var i = 0; i < n; i++) {\n"
        "  if (value() > 3) { if (novalue() == 1) { s = s + 1; } } else { s = s + 2; } } return s; }\n"
        "function g(n) { var s = 0; var i = 0; while (i < n) { i = i + 1;\n"
        "  if (novalue() == 1) { if (value() > i) { s = s + 1; } else if (text() == \"hi\") { s = s + 2; } } }\n"
        "  return s; }";
    constexpr uint64_t kBudget = 3000;
    for (const char* name : {"f", "g"}) {
        DifferentialSide fast(false), reference(true);
        ASSERT_EQ(fast.host.Load(source), 0) << fast.host.Error();
        ASSERT_EQ(reference.host.Load(source), 0);
        std::string errors[2];
        for (DifferentialSide* side : {&fast, &reference}) {
            BrixScriptContext* ctx = side->host.ctx;
            ctx->instructionBudget = kBudget;
            uint64_t before = ctx->instructionCount;
            uintptr_t values[2] = {0, 100000};
            EXPECT_EQ(BrixScriptCall(ctx, side->host.mod, name, false, 0, values, 0x20000011u, -1), BRIXSCRIPT_E_BUDGET)
                << name;
            EXPECT_GE(ctx->instructionCount - before, kBudget) << name;
            EXPECT_LT(ctx->instructionCount - before, kBudget + 1000) << name;
            errors[side == &reference] = side->host.Error();
            values[1] = 5;
            EXPECT_EQ(BrixScriptCall(ctx, side->host.mod, name, false, 0, values, 0x20000011u, -1), 0) << name;
            EXPECT_EQ(values[0], 5u) << name;
        }
        // The line is where each path stopped; the function is the same.
        const std::string expected =
            "Script error! the call ran past 3000 instructions in \"" + std::string(name) + "\"";
        for (const std::string& error : errors) {
            EXPECT_EQ(error.find(expected), 0u) << error;
        }
    }
}

}  // namespace
