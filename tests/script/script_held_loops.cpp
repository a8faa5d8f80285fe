// Loops that run in held frames: a called function's own loops, loops inside blocks the run loop
// holds, breaks, continues and returns from inside them. Every program runs on the library's
// paths and through the handlers alone (ScriptDifferential.h), and both must agree on every call,
// wait, save and restore, and on the frame table a host sees inside the calls.
#include <gtest/gtest.h>

#include <string>

#include "tests/script/BudgetSweep.h"
#include "tests/script/ScriptDifferential.h"

TEST(ScriptHeldLoops, CalleesWithLoopsMatchTheHandlers)
{
    const struct {
        const char* label;
        const char* source;
    } kCases[] = {
        // A return from an if inside a for loop and from a while loop, each called every round;
        // a callee whose loop runs to its end and returns after it.
        {"early_returns",
         "function firstAbove(k) { for (var i = 0; i < 100; i++) { if (i > k) { return i; } } return 0; }\n"
         "function below(k) { var i = 0; while (1) { i = i + 1; if (i * i > k) { return i - 1; } } return 0; }\n"
         "function sum(k) { var s = 0; for (var i = 0; i < k; i++) { s = s + i; } return s; }\n"
         "function f(n) { var s = 0; var k = 0; for (var i = 0; i < n; i++) { s = s + firstAbove(k) + sum(k);\n"
         "    k = k + 1; if (k > 9) { k = 0; } } look(); return s; }\n"
         "function g(n) { var s = 0; for (var i = 0; i < n; i++) { s = s + below(i * 7); } look(); return s; }"},
        // Breaks and continues in for and while loops of a callee, nested loops whose inner loop
        // breaks and whose outer loop returns, and a return from a block inside a loop inside a block.
        {"breaks_continues_and_nested_returns",
         "function odd(k) { var c = 0; for (var i = 0; i < k; i++) { if (i == (i / 2) * 2) { continue; } c = c + i;\n"
         "    if (c > 40) { break; } } return c; }\n"
         "function pair(k) { for (var a = 0; a < 5; a++) { var b = 0; while (b < 5) { b++; if (b > a) { break; }\n"
         "    if (a * b == k) { return a * 10 + b; } } } return 99; }\n"
         "function deep(k) { { var x = k + 3; while (x > 0) { { x = x - 1; if (x < 2) { { return x; } } } } }\n"
         "    return 7; }\n"
         "function f(n) { var s = 0; for (var i = 0; i < n; i++) {\n"
         "    s = s + odd(i) + pair((i - (i / 9) * 9)) + deep(i); } look(); return s; }\n"
         "function g(n) { var s = 0; var i = 0; while (i < n) { i++; if (i == 3) { continue; } s = s + pair(i);\n"
         "    if (s > 500) { break; } } return s; }"},
        // Breaks and continues in loops whose rounds call, which run held round after round.
        {"breaks_and_continues_around_calls",
         "function one(v) { return 1; }\n"
         "function skip(k) { var c = 0; for (var i = 0; i < k; i++) { if (i == 2) { continue; } c = c + one(i);\n"
         "    if (c > 5) { break; } } return c; }\n"
         "function hop(k) { var i = 0; var c = 0; while (i < k) { i++; { if (i == 3) { continue; } }\n"
         "    c = c + one(i) + i;\n"
         "    { if (c > 30) { { break; } } } } return c; }\n"
         "function f(n) { var s = 0; for (var i = 0; i < n; i++) { s = s + skip(i) + hop(i); } look(); return s; }\n"
         "function g(n) { var s = 0; for (var i = 0; i < n; i++) { for (var j = 0; j < 3; j++) {\n"
         "    if (j == 1) { continue; } s = s + skip(j + i); } } return s; }"},
        // A while loop that continues and returns from a block inside a block, called with
        // bounds that move it between returning early, late and not at all; a for loop whose
        // rounds run a while loop to its end or to a break.
        {"while_continue_return_and_inner_breaks",
         "function scan(k) { var i = 0; var c = 0; while (i < 12) { i = i + 1; if (i == 5) { continue; } c = c + i;\n"
         "    { if (c > k) { return i; } } } return 0; }\n"
         "function digits(v) { var c = 0; for (var j = 0; j < 4; j++) { var x = v + j;\n"
         "    while (x > 0) { x = x / 10; c = c + 1; if (c > 9) { break; } } } return c; }\n"
         "function f(n) { var s = 0; var k = 1; for (var i = 0; i < n; i++) { s = s + scan(k) + digits(i * 37);\n"
         "    k = k + 9; if (k > 90) { k = 1; } } look(); return s; }\n"
         "function g(n) { var s = 0; for (var i = 0; i < n; i++) { s = s + digits(i) + scan(80 - i); } return s; }"},
        // A callee's loop met with the frame table left in many ways in turn by the calls and
        // blocks before it (more than the ways a loop keeps what it worked out for).
        {"callee_loop_over_tables_in_turn",
         "function a1(v) { if (v > 0) { return v; } return 0; }\n"
         "function a2(v) { { var w = v; if (w > 1) { return w; } } return 1; }\n"
         "function loopy(k) { var c = 0; for (var i = 0; i < 9; i++) { if (i > k) { break; } if (i == 2) { continue; }\n"
         "    { c = c + i; } } return c; }\n"
         "function grid(t) { for (var a = 0; a < 4; a++) { for (var b = 0; b < 4; b++) { if ((a * 4) + b == t) {\n"
         "    return (a * 10) + b; } } } return 99; }\n"
         "function f(n) { var s = 0; for (var i = 0; i < n; i++) { var r = i - (i / 6) * 6;\n"
         "    if (r == 1) { s = s + a1(i); } else if (r == 2) { s = s + a2(i) + a1(i); } else if (r == 4) { { s = s + a2(r); } }\n"
         "    s = s + loopy(r + 2) + grid(r * 3); if (r == 5) { s = s + loopy(r) + grid(20); } } look(); return s; }\n"
         "function g(n) { var s = 0; for (var i = 0; i < n; i++) { s = s + loopy(i - (i / 7) * 7) + a2(i);\n"
         "    { s = s + loopy(3) + grid(i); } } look(); return s; }"},
        // Loops that call the host, wait, look at the frame table and save the frames while
        // their frames are held; a loop that puts the host's handlers in for the addition.
        {"hosts_waits_and_saves_in_loops",
         "function pause(k) { var s = 0; for (var i = 0; i < 3; i++) { s = s + wait(); if (i == k) { return s; } }\n"
         "    return s; }\n"
         "function peek(k) { var s = 0; for (var i = 0; i < k; i++) { if (i == 2) { look(); snap(); }\n"
         "    s = s + value(); }\n"
         "  return s; }\n"
         "function flip(k) { var s = 0; for (var i = 0; i < 2; i++) { if (i == 1) { swap(); } s = s + k; }\n"
         "    return s; }\n"
         "function f(n) { var s = 0; for (var i = 0; i < n; i++) { s = s + pause((i - (i / 4) * 4)); } look();\n"
         "    return s; }\n"
         "function g(n) { var s = 0; for (var i = 0; i < n; i++) { s = s + peek((i - (i / 5) * 5)) + flip(i);\n"
         "    trace(s); } return s; }"},
        // Loops longer than a few rounds, with script and host calls in their rounds and without;
        // loops of a function that calls itself through another, and a recursion through loops
        // past the frame table's limit.
        {"long_loops_and_recursion",
         "function one(v) { return 1; }\n"
         "function many(k) { var s = 0; for (var i = 0; i < k * 20; i++) { s = s + one(i);\n"
         "    if (s > 700) { return s; } } return s; }\n"
         "function plain(k) { var s = 0; var i = 0; while (i < k * 15) { i++; s = s + i; } return s; }\n"
         "function mixed(k) { var s = 0; for (var i = 0; i < k * 12; i++) { s = s + one(i);\n"
         "    if (i == 40) { trace(s); } } return s; }\n"
         "function down(k) { for (var i = 0; i < 2; i++) { if (k > 0) { return up(k - 1) + i; } } return 1; }\n"
         "function up(k) { return down(k); }\n"
         "function f(n) { var s = 0; for (var i = 0; i < n; i++) {\n"
         "    s = s + many(i) + plain(i) + mixed(i) + down((i - (i / 6) * 6)); } look(); return s; }\n"
         "function g(n) { var s = 0; for (var i = 0; i < 2; i++) { s = s + down(n * 150); } look(); return s; }"},
        // Loops inside blocks the run loop holds in the called function itself (no callee), an
        // inner loop that continues its outer one through a block, and a loop in an else block.
        {"loops_in_held_blocks",
         "function f(n) { var s = 0; for (var i = 0; i < n; i++) { if (i > 1) { var j = 0; while (j < i) { j++;\n"
         "    if (j == 2) { continue; } s = s + j; trace(j); } }\n"
         "    else { for (var k = 0; k < 3; k++) { s = s + k; } } }\n"
         "  look(); return s; }\n"
         "function g(n) { var s = 0; { for (var a = 0; a < n; a++) { for (var b = 0; b < 4; b++) {\n"
         "    if (b == a) { break; } s = s + b; } if (a > 30) { return s; } } } return s; }"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.label);
        DifferentialSide fast(false), reference(true);
        ASSERT_EQ(fast.host.Load(c.source), 0) << fast.host.Error();
        ASSERT_EQ(reference.host.Load(c.source), 0);
        reference.Bound(4000000, 4096);
        EXPECT_EQ(FirstDifference(fast, reference), "");
        EXPECT_FALSE(reference.OverBudget());
    }
}

// Under an instruction budget that runs out at every instruction in turn, inside a callee's loop,
// at its break and continue or at its return, the run stops where the handlers stop (past its
// budget the dispatch loop may run on to the next instruction it checks, never less far), and one
// that ends gives what they give.
TEST(ScriptHeldLoops, BudgetRunningOutInsideCalleeLoopsStopsAsTheHandlers)
{
    // A first call without a budget works the loops' paths out; the second runs under it.
    auto runOnce = [](DifferentialSide& side) {
        side.host.ctx->instructionBudget = 0;
        side.Call("f", false, -1, 6);
    };
    ExpectEveryBudgetStopsAsTheHandlers(
        "function scan(k) { var c = 0; for (var i = 0; i < 6; i++) { if (i == 1) { continue; } c = c + i;\n"
        "    if (i > k) { return c; } } return c; }\n"
        "function stop(k) { var i = 0; while (1) { i++; if (i > k) { break; } } return i; }\n"
        "function f(n) { var s = 0; for (var i = 0; i < n; i++) { s = s + scan(i) + stop(i); } return s; }",
        "f", 6, "67", "", runOnce);
}

// The same for callees returning from a while loop's else block, from the else-if after an if and
// from the inner one of two loops, with a float, a global and a number worked out in the return.
TEST(ScriptHeldLoops, BudgetRunningOutAtReturnsFromCalleeLoopsStopsAsTheHandlers)
{
    auto runOnce = [](DifferentialSide& side) {
        side.host.ctx->instructionBudget = 0;
        side.Call("f", false, -1, 5);
    };
    const struct {
        const char* source;
        const char* value;
    } kCases[] = {
        {"function settle(v) { var x = v; var c = 0; while (c < 9) { if (x > 2) { x = x - 2; c = c + 1; }\n"
         "    else { return c + x + 0.5; } } return 0; }\n"
         "function f(n) { var s = 0; for (var i = 0; i < n; i++) { var h = settle(i * 3); if (h > 3.0) { s = s + i; } }\n"
         "    return s; }",
         "9"},
        {"var g = 7;\n"
         "function pick(v) { for (var i = 0; i < 9; i++) { if (i * 2 > v) { return i; } else if (i == v) { return g; } }\n"
         "    return 0; }\n"
         "function f(n) { var s = 0; for (var i = 0; i < n; i++) { s = s + pick(i); } return s; }",
         "15"},
        {"function pair(t) { for (var a = 0; a < 4; a++) { var b = 0; while (b < 4) { if (a * 4 + b == t) {\n"
         "    return (a * 10) + b; } b = b + 1; } } return 0; }\n"
         "function f(n) { var s = 0; for (var i = 0; i < n; i++) { s = s + pair(i * 2); } return s; }",
         "44"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.source);
        ExpectEveryBudgetStopsAsTheHandlers(c.source, "f", 5, c.value, "", runOnce);
    }
}
