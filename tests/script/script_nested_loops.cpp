// Loops that hold loops run their inner loops' rounds inside their own iterations: every program
// runs on the library's paths and through the handlers alone (ScriptDifferential.h), and both must
// agree on every call, wait, save and restore; the outer loops that should run that way did.
#include <gtest/gtest.h>

#include <string>

#include "BRIXSCRIPTLIB/BrixScriptInternal.h"
#include "tests/script/ScriptDifferential.h"

namespace {

// Outer loops of fn and its children that ran with their inner loops and never had to give up.
uint32_t NestedLoops(const BrixScriptFunction* fn)
{
    uint32_t n = 0;
    for (uint32_t i = 0; i < fn->blockCount; ++i)
        n += fn->blocks[i]->fusedState == BS_FUSED_NESTED && fn->blocks[i]->fusedMisses == 0;
    for (uint32_t i = 0; i < fn->childCount; ++i)
        n += NestedLoops(fn->children[i]);
    return n;
}

}  // namespace

TEST(ScriptNestedLoops, LoopsHoldingLoopsMatchTheHandlers)
{
    const struct {
        const char* label;
        const char* source;
        uint32_t nested;
    } kCases[] = {
        // An inner while left by a break from an if, after nested blocks that continue the outer
        // loop; an inner for whose rounds go through an else-if chain.
        {"break_and_continue_around_an_inner_loop",
         "function f(n) { var s = 0; for (var i = 0; i < (n * 4); i++) {\n"
         "    { var a = i; { if (a > 50) { continue; } s = s + 1; } }\n"
         "    var k = 0; while (1) { k = k + 1; if (k > 2) { break; } } s = s + k; } look(); return s; }\n"
         "function g(n) { var s = 0; for (var i = 0; i < n; i++) { for (var j = 0; j < 10; j++) {\n"
         "    if (j < 3) { s = s + 1; } else if (j < 6) { s = s + 2; } else { s = s + 3; } } } look(); return s; }",
         2},
        // Inner loops in both branches of an if and one after them; a continue of an inner while;
        // a float carried by an inner loop that breaks from a block.
        {"inner_loops_in_branches_and_in_turn",
         "function f(n) { var s = 0; for (var i = 0; i < n; i++) {\n"
         "    if (i > 2) { var j = 0; while (j < i) { j = j + 1; if (j == 2) { continue; } s = s + j; } }\n"
         "    else { for (var k = 0; k < 3; k++) { s = s + (k * i); } }\n"
         "    for (var m = 0; m < 2; m++) { { s = s + 1; } } } look(); return s; }\n"
         "function g(n) { var x = 0.5; var c = 0; while (c < n) { c = c + 1; var r = 0;\n"
         "    while (r < c) { r = r + 1; x = x * 1.5; { if (x > 100.0) { x = x / 7.0; break; } } } }\n"
         "  look(); if (x > 50.0) { return c + 1000; } return c; }",
         2},
        // A return from inside an inner loop (the iteration that takes it is left to the dispatch
        // loop), globals written in the rounds, an inner loop that runs no round.
        {"returns_globals_and_empty_inner_loops",
         "var total = 0;\n"
         "function f(n) { for (var i = 0; i < 50; i++) { for (var j = 0; j < 4; j++) { total = total + j;\n"
         "    if ((i * j) == (n * 3)) { return total; } } } look(); return 0 - 1; }\n"
         "function g(n) { var s = 0; for (var i = 0; i < n; i++) { var k = i; while (k > 2) { k = k - 3; s = s + 1; }\n"
         "    for (var z = 0; z < 0; z++) { s = s + 100; } total = total + s; } look(); return s + total; }",
         2},
        // Three loops deep, each of the outer two with the loops it holds; an inner loop whose rounds
        // change the outer loop's own variable and a variable the outer loop declared.
        {"three_deep_and_outer_variables_changed_inside",
         "function f(n) { var s = 0; for (var a = 0; a < n; a++) { for (var b = 0; b < 3; b++) {\n"
         "    for (var c = 0; c < 2; c++) { s = s + (a * b) + c; } } } look(); return s; }\n"
         "function g(n) { var s = 0; var i = 0; while (i < (n * 3)) { var w = i; i = i + 1;\n"
         "    while (w > 5) { w = w - 4; i = i + 1; } s = s + w; } look(); return s + i; }",
         3},
        // Three loops deep with breaks and continues in the innermost and a return from it on one
        // way; rounds of which only some run a loop of their own.
        {"three_deep_with_breaks_and_a_return",
         "function f(n) { var s = 0; var i = 0; while (i < (n * 2)) { i = i + 1;\n"
         "    for (var j = 0; j < 3; j++) { var k = 0; while (1) { k = k + 1; if (k > j) { break; }\n"
         "      if (k == 2) { continue; } s = s + k; } }\n"
         "    if (i == 70) { for (var q = 0; q < 2; q++) { var r = 0; while (r < q) { r = r + 1;\n"
         "      if ((i * r) == 70) { look(); return s; } } } } } look(); return s; }\n"
         "function g(n) { var s = 0; for (var a = 0; a < (n * 2); a++) { var b = 0; while (b < 4) { b = b + 1;\n"
         "    if (b == 2) { for (var c = 0; c < a; c++) { s = s + c; if (c > 5) { break; } } } else { s = s + 1; } } }\n"
         "  look(); return s; }",
         3},
        // A second inner loop whose frame takes the entry the first one's left, a float carried
        // from one to the other.
        {"inner_loops_in_turn_sharing_an_entry",
         "function f(n) { var c = 0; var x = 0.0; for (var i = 0; i < (n * 3); i++) {\n"
         "    for (var j = 0; j < 3; j++) { x = x + 0.5; } var k = 0; while (x > 2.0) { x = x - 2.0; k = k + 1; }\n"
         "    c = c + k; } look(); return c; }",
         1},
        // Texts compared in an inner loop's rounds: a global's and a variable of the outer loop's
        // function.
        {"texts_compared_in_inner_loops",
         "var name = \"key\";\n"
         "function f(n) { var s = 0; var t = \"lock\"; for (var i = 0; i < (n * 2); i++) { for (var j = 0; j < 3; j++) {\n"
         "    if (name == \"key\") { s = s + j; } if (t != \"lock\") { s = s + 100; } } } look(); return s; }",
         1},
        // Four loops deep, with a break out of the innermost and a continue of the one around it.
        {"four_deep",
         "function f(n) { var s = 0; for (var a = 0; a < n; a++) { var b = 0; while (b < 3) { b = b + 1;\n"
         "    for (var c = 0; c < 3; c++) { if (c == b) { continue; } var d = 0; while (1) { d = d + 1; s = s + (a * d);\n"
         "      if (d > c) { break; } } } } } look(); return s; }",
         3},
        // Inner rounds back to back in one table state: variables swapped each round (the new
        // values read the old ones), a block entered every round, and rounds that go another way
        // now and then, or break, in between.
        {"inner_rounds_back_to_back",
         "function f(n) { var s = 0; for (var i = 0; i < n; i++) { var x = 1; var y = 2;\n"
         "    for (var j = 0; j < (i + 3); j++) { var t = x; x = y + j; y = t; if (j == 4) { s = s + 1; }\n"
         "      { s = s + x; } } s = s + y; } look(); return s; }\n"
         "function g(n) { var s = 0; for (var i = 0; i < (n * 2); i++) { var k = 0;\n"
         "    while (k < 20) { k = k + 1; { s = s + k; } if (k == (i / 2)) { break; } } s = s + k; } look(); return s; }",
         2},
        // Loops that hold loops and wait or call the host: the dispatch loop runs them.
        {"inner_loops_beside_waits_and_host_calls",
         "function f(n) { var s = 0; for (var i = 0; i < n; i++) { for (var j = 0; j < 3; j++) { s = s + j; }\n"
         "    if (i == 1) { var r = wait(); s = s + r; } } look(); return s; }\n"
         "function g(n) { var s = 0; for (var i = 0; i < n; i++) { var j = 0; while (j < 2) { j = j + 1;\n"
         "    s = s + value(); } snap(); } return s; }",
         0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.label);
        DifferentialSide fast(false), reference(true);
        ASSERT_EQ(fast.host.Load(c.source), 0) << fast.host.Error();
        ASSERT_EQ(reference.host.Load(c.source), 0);
        reference.Bound(2000000, 4096);
        EXPECT_EQ(FirstDifference(fast, reference), "");
        EXPECT_FALSE(reference.OverBudget());
        EXPECT_EQ(NestedLoops(&fast.host.mod->root), c.nested);
    }
}
