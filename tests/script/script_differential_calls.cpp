// Script-to-script calls on the library's paths against the instruction handlers alone: calls with
// 0 to 6 values, calls inside expressions and conditions, early returns from nested loops,
// recursion, callees defined after their callers and calls made from blocks whose frames take the
// first free entry of the table. Each program runs f and g from the start, resumed after a wait,
// saved and restored (FirstDifference); look() and snap() in the callees compare the frame table
// and the saved frames as a host sees them while the calls are under way.
#include <gtest/gtest.h>

#include <string>

#include "tests/script/ScriptDifferential.h"

namespace {

struct CallProgram {
    const char* label;
    const char* source;
};

const CallProgram kCallPrograms[] = {
    {"values_zero_to_six",
     "function c0() { return 7; }\n"
     "function c1(a) { return a + 1; }\n"
     "function c2(a, b) { return a - b; }\n"
     "function c3(a, b, c) { return a * b + c; }\n"
     "function c4(a, b, c, d) { var x = a + b; return x * c - d; }\n"
     "function c5(a, b, c, d, e) { return a + b + c + d + e; }\n"
     "function c6(a, b, c, d, e, g) { var x = a + b + c; return x + d + e + g; }\n"
     "function f(n) { var s = 0; for (var i = 0; i < n; i++) { s = s + c0() + c1(i) + c2(s, i) + c3(i, 2, 1) +\n"
     "  c4(i, 1, 2, 3) + c5(1, 2, 3, 4, i) + c6(s, i, 1, 2, 3, 4); if (i == 2) { look(); } } return s; }\n"
     "function g(n) { var s = 0; var i = 0; while (i < n) { i++; s = c2(s, c6(1, i, 2, 3, 4, 5)) + c1(c0()); }\n"
     "  snap(); return s; }"},
    {"calls_in_expressions_and_conditions",
     "function sq(x) { return x * x; }\n"
     "function odd(x) { return x - x / 2 * 2; }\n"
     "function name(x) { if (x > 2) { return \"big\"; } return \"small\"; }\n"
     "function f(n) { var s = 0; for (var i = 0; i < n; i++) { if (odd(i) == 1) { s = s + sq(i); }\n"
     "  else if (sq(i) > 10) { s = s - 1; } else { s = s + odd(sq(i) + 1); } if (name(i) == \"big\") { s++; } }\n"
     "  return s; }\n"
     "function tag(t, n) { if (t == \"big\") { return n; } return 1; }\n"
     "function g(n) { var t = \"\"; var s = 0; for (var i = 0; i < n; i++) { t = name(i);\n"
     "  s = s + tag(t, i) + tag(\"x\" + i, 2) + tag(\"big\", 3); if (i == 1) { snap(); } }\n"
     "  trace(t); return s + sq(n) + odd(n); }"},
    {"early_returns_from_nested_loops",
     "function first(k, m) { for (var i = 0; i < 50; i++) { var j = 0; while (j < 5) { j++;\n"
     "  if (i * 5 + j > k) { return i * 5 + j + m; } } } return 0; }\n"
     "function found(k) { var i = 0; while (1) { i++; { if (i > k) { look(); return i; } } } return 0; }\n"
     "function f(n) { var s = 0; var k = 0; for (var i = 0; i < n; i++) { s = s + first(k, 1); k = k + 3;\n"
     "  if (k > 20) { k = 0; } } return s; }\n"
     "function g(n) { var s = 0; for (var i = 0; i < n; i++) { if (i > 1) { s = s + found(i); } } return s; }"},
    {"recursion_and_callees_defined_later",
     "function f(n) { return down(n) + later(n, 2); }\n"
     "function g(n) { var s = 0; for (var i = 0; i < n; i++) { var k = i; if (k > 13) { k = 13; } s = s + fa(k); } return s; }\n"
     "function down(n) { if (n == 0) { snap(); var w = wait(); return w; } return up(n - 1) + 1; }\n"
     "function up(n) { if (n == 0) { return 0; } return down(n - 1) + 2; }\n"
     "function fa(n) { if (n < 2) { return n; } return fb(n - 1) + fb(n - 2); }\n"
     "function fb(n) { if (n < 2) { return n; } return fa(n - 2) + fa(n - 1); }\n"
     "function later(a, b) { return a * b; }"},
    // The callee's own ended frame is taken by the caller's blocks in between: the call takes the
    // first free entry that no held block stands in.
    {"calls_from_blocks_in_free_entries",
     "function inner(k) { for (var i = 0; i < 9; i++) { if (i > k) { return i; } } return 0; }\n"
     "function leaf(a, b) { if (a > b) { return a; } return b; }\n"
     "function f(n) { var s = 0; var k = 0; for (var i = 0; i < n; i++) { s = s + inner(k); k = k + 1;\n"
     "  if (k > 6) { k = 0; { s = s + leaf(i, k); } } } return s; }\n"
     "function g(n) { var s = 0; for (var i = 0; i < n; i++) { { if (i > 0) { s = s + inner(i) + leaf(s, i); }\n"
     "  if (i == 2) { look(); } } } return s; }"},
    // Texts given to parameters, compared either way round, changed, given on and returned; two
    // texts in one call; a callee that looks at the table or fails while holding its text.
    {"text_values_bound_and_compared",
     "function pick(t, n) { if (t == \"fast\") { return n; } return 1; }\n"
     "function rev(n, t) { if (\"slow\" != t) { look(); return n + 1; } return 2; }\n"
     "function two(a, b) { if (a == b) { return 1; } return 0; }\n"
     "function keep(t) { var u = t; t = t + \"!\"; if (t == \"fast!\") { return 5; } return pick(u, 3); }\n"
     "function same(t) { return t; }\n"
     "function bad(t, n) { if (t != \"ok\") { return n / (n - n); } return n; }\n"
     "function f(n) { var s = 0; var t = \"fast\"; for (var i = 0; i < n; i++) { s = s + pick(\"fast\", 2) + pick(t, i) +\n"
     "  rev(i, t) + two(t, \"fast\") + two(same(t), t) + keep(t); if (i == 1) { t = \"slow\"; snap(); } }\n"
     "  trace(same(t)); return s; }\n"
     "function g(n) { var s = 0; for (var i = 0; i < n; i++) { var w = wait(); s = s + pick(\"fast\", w) +\n"
     "  two(\"a\" + i, \"a1\") + bad(\"ok\", i); } return s + bad(\"no\", n); }"},
    // Callees whose if or else-if block runs to its end and whose own block goes on to a return:
    // else blocks passed over, a block's local dropped, a text and a float written in the block,
    // the value the library's caller takes, and a callee that waits or looks at the table there.
    {"callee_blocks_running_to_their_end",
     "function capped(v, top) { var w = v + 3; if (w > top) { w = top; } return w; }\n"
     "function band(v) { var b = 4; if (v < 2) { b = 1; } else if (v < 4) { var d = v * 2; b = d + 1; }\n"
     "  else if (v < 6) { b = 3; } else { b = 5; } return b + v; }\n"
     "function label(v) { var t = \"lo\"; var x = 0.5; if (v > 2) { t = \"hi\"; x = x + v; } if (t == \"hi\") { return 1; }\n"
     "  return 0; }\n"
     "function late(v) { var k = v; if (k > 3) { k = k - 1; snap(); } if (k > 5) { var r = wait(); k = k + r; }\n"
     "  return k; }\n"
     "function f(n) { var s = 0; for (var i = 0; i < n; i++) { s = s + capped(i, 4) + band(i) + label(i);\n"
     "  if (i == 3) { look(); } } return s + capped(n, 2); }\n"
     "function g(n) { var s = 0; for (var i = 0; i < n; i++) { s = s + late(i) + band(i + 2); } return s; }"},
};

TEST(ScriptDifferentialCalls, ScriptCallsMatchTheHandlers)
{
    for (const CallProgram& p : kCallPrograms) {
        DifferentialSide fast(false), reference(true);
        ASSERT_EQ(fast.host.Load(p.source), 0) << p.label << " " << fast.host.Error();
        ASSERT_EQ(reference.host.Load(p.source), 0) << p.label;
        reference.Bound(5000000, 4096);
        EXPECT_EQ(FirstDifference(fast, reference), "") << p.label;
        EXPECT_FALSE(reference.OverBudget()) << p.label;
    }
}

}  // namespace
