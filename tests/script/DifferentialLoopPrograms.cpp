// Differential programs: loops whose rounds run compiled, and stretches of data instructions run
// as compiled programs.
#include "tests/script/DifferentialPrograms.h"

namespace {

const std::vector<DifferentialProgram> kPrograms = {
    // Loops whose iterations run as one program: after the loop the frames, the stack and the count
    // must be those the instructions give one by one.
    // Loops whose rounds take one of several ways through if, else-if and else blocks (nested too):
    // the ways switch in the middle, a way that leaves its if block first, an else that takes the
    // entry its if block just gave back, a division by zero on one way only.
    {"branching_loops_then_look",
     "function run(n) { var a = 0; var b = 0; var c = 0;\n"
     "  for (var i = 0; i < n; i++) { if (i < 12) { a = a + i; } else { b = b + 1; } }\n"
     "  look(); var k = 0; while (k < n) { k = k + 1; if (k > 20) { c = c + 2; } } look();\n"
     "  for (var j = 0; j < n; j++) { if (j < 9) { c = c + 1; } else if (j < 18) { { c = c + 2; } } else { "
     "if (j == 19) { c = c * 3; } else { c = c - 1; } } } look(); return a + b + c; }",
     {kTop, {"run", false, -1, 40}, {"run", false, -1, 5}, kRestore, {"run", false, -1, 30}}},
    // Module globals and texts compared in a loop whose rounds switch between an if and an
    // else-if block: the entries the two blocks take pass from one to the other.
    {"globals_and_texts_in_branching_loops",
     "var total = 0; var scale = 3; var name = \"red\";\n"
     "function run(n) { total = 0; var a = \"red\"; var c = 0;\n"
     "  for (var i = 0; i < n; i++) { var step = i + scale; if (step > 20) { total = total + step; }\n"
     "    else if (a == name) { c = c + 1; } else { c = c - 1; } if (a != \"blue\") { c = c + 2; } }\n"
     "  look(); return total + c; }",
     {kTop, {"run", false, -1, 40}, {"run", false, -1, 3}, {"run", false, -1, 30}}},
    // A loop run again with its variables of other kinds: the programs worked out for one run
    // must not be taken for the next.
    {"branching_loops_run_again_with_other_kinds",
     "var g = 0;\n"
     "function run(n) { var x = 0; var t = \"a\"; if (n > 10) { x = 0.5; t = 3; }\n"
     "  for (var i = 0; i < n; i++) { if (i > 2) { x = x + 1; } else if (t == \"a\") { g = g + 2; } g = g + 1; }\n"
     "  trace(x); return g; }",
     {kTop, {"run", false, -1, 5}, {"run", false, -1, 20}, {"run", false, -1, 9}, {"run", false, -1, 30},
      {"run", false, -1, 9}}},
    {"branching_loops_meet_a_zero",
     "function run(n) { var x = 0; var f = 0.0;\n"
     "  for (var i = 0; i < n; i++) { f = f + 0.5; if (f > 6.0) { f = f - 6.0; if (i > 30) { x = x + 100 / (35 - i); } } "
     "else { x = x + 1; } } trace(f); return x; }",
     {kTop, {"run", false, -1, 20}, {"run", false, -1, 40}}},
    {"counting_loop_then_snap",
     "function run(n) { var s = 0; for (var i = 0; i < n; i++) { s = s + 1; } snap(); return s; }",
     {kTop, {"run", false, -1, 40}, {"run", false, -1, 0}, kRestore, {"run", false, -1, 7}}},
    // A round entering as many blocks as a way through it may record, the last with a block of its
    // own inside: the inner one must not take the room of the outer one's end.
    {"loop_entering_blocks_up_to_the_most_recorded",
     "function run(n) { var s = 0; for (var i = 0; i < n; i++) { { s = s + 1; } { s = s + 2; } { s = s + 3; }\n"
     "  { s = s + 4; } { s = s + 5; } { s = s + 6; } { s = s + 7; } { s = s + 8; } { s = s + 9; } { s = s + 10; }\n"
     "  { s = s + 11; } { s = s + 12; } { s = s + 13; } { s = s + 14; } { s = s + 1; { s = s + 2; } } } look(); return s; }",
     {kTop, {"run", false, -1, 5}, {"run", false, -1, 40}}},
    // The held frames of a loop that ran many rounds as one program, as a host reads their
    // records after the loop: a for loop enters its body and its step, a while loop its body.
    {"loop_records_after_many_rounds",
     "function run(n) { var s = 0; for (var i = 0; i < n; i++) { s = s + i; } look(); var k = 0; "
     "while (k < n) { k++; s = s * 3; } look(); return s + k; }",
     {kTop, {"run", false, -1, 20}, {"run", false, -1, 3}, {"run", false, -1, 40}}},
    // A function whose loop calls the host, called again from a loop: its next runs find the
    // entries its body and step held the last time, each block its own.
    {"host_loops_called_again_from_a_loop",
     "function f(n) { var s = 0; for (var i = 0; i < n; i++) { s = s + value(); look(); } return s; }\n"
     "function run(n) { var k = 0; for (var j = 0; j < 2; j++) { k = k + f(n); if (j == 0) { k = k + f(1); } } "
     "look(); return k; }",
     {kTop, {"run", false, -1, 3}, {"run", false, -1, 5}, kRestore, {"run", false, -1, 2}}},
    {"division_by_zero_inside_a_loop",
     "function run(n) { var x = 0; for (var i = 0; i < n; i++) { x = x + 100 / (5 - i); } return x; }",
     {kTop, {"run", false, -1, 4}, {"run", false, -1, 9}, {"run", false, -1, 3}}},
    {"loop_variable_kind_settles",
     "function run(n) { var t; var u = 1.5; for (var i = 0; i < n; i++) { t = i * 3; u *= 1.5; u = u + 0.25; } "
     "trace(t); trace(u); return t; }",
     {kTop, {"run", false, -1, 6}}},
    {"while_loops_and_logic",
     "function run(n) { var a = 0; var b = 1; var c = 0; while (n) { n = n - 1; var t = a; a = b; b = t + b; "
     "c = c + ((n < 3) && (n != 1) || (n >= 7)); } { var k = 9; while (k > 2) { k -= 2; } c = c * 100 + k; } "
     "snap(); return a * 1000 + c; }",
     {kTop, {"run", false, -1, 12}, {"run", false, -1, 1}}},
    {"loops_over_globals_and_wrapping",
     "var g = 7; var h = 0;\nfor (var i = 0; i < 5; i++) { g = g * 3 + 1; h += g == 22; }\n"
     "function run(n) { for (var j = 0; j < n; j++) { g = g * 2654435761 + j; } snap(); return g; }",
     {kTop, {"run", false, -1, 50}, kRestore, {"run", false, -1, 3}}},
    {"loops_in_recursion_and_nested_loops",
     "function ra(n) { var s = 0; for (var i = 0; i < 3; i++) { s += i; } if (n > 0) { s += rb(n - 1); } "
     "for (var j = 0; j < n; j++) { for (var k = 0; k < j; k++) { s = s + k; } } if (n == 2) { snap(); } return s; }\n"
     "function rb(n) { return ra(n); }\n"
     "function run(n) { return ra(n); }",
     {kTop, {"run", false, -1, 5}, {"run", false, -1, 2}}},
    {"loop_bound_changes_inside",
     "function run(n) { var c = 0; for (var i = 0; i < n; i++) { n = n - 1; c += 2; } "
     "for (var m = 10; m >= 3; m = m - 3) { c = c + m; } return c * 100 + n; }",
     {kTop, {"run", false, -1, 30}}},
    // Every comparison as a loop's condition and as the condition of an if or else-if the rounds
    // switch on (answers zero and not zero), in loops on their own and in loops inside a loop;
    // the loops end at their conditions and at a break whose if tests a comparison.
    {"every_comparison_as_loop_and_branch_condition",
     "function run(n) { var s = 0; var i = 0;\n"
     "  while (i != n) { i = i + 1; if (i == 3) { s = s + 5; } else if (i >= 7) { s = s + 2; } if (i <= 4) { s = s - 1; }\n"
     "    if (i > 10) { s = s * 2; } }\n"
     "  var j = n + 1; while (j >= 1) { if (j < 5) { s = s + j; } else if (j != 6) { s = s + 1; } j = j - 1; }\n"
     "  for (var a = 0; a <= n; a++) { var b = 0; while (b < a) { b = b + 1; if (b == 2) { s = s + b; }\n"
     "      else if (b >= 4) { s = s - 1; } if (b > 8) { break; } } if (a != 5) { s = s + 1; } }\n"
     "  var k = 0; while (k <= n) { k = k + 2; if (k > 15) { break; } } look(); return s * 100 + k; }",
     {kTop, {"run", false, -1, 12}, {"run", false, -1, 0}, kRestore, {"run", false, -1, 25}, {"run", false, -1, 3}}},
    // The same over floats: loop conditions and branches comparing floats, in a loop on its own and
    // in the rounds of an inner loop.
    {"every_float_comparison_as_loop_and_branch_condition",
     "function run(n) { var s = 0; var x = 0.0;\n"
     "  while (x <= 6.0) { x = x + 0.5; if (x == 1.5) { s = s + 5; } else if (x >= 3.5) { s = s + 2; }\n"
     "    if (x != 2.0) { s = s - 1; } if (x > 5.0) { s = s * 2; } }\n"
     "  var y = 6.0; while (y >= 0.0) { if (y < 2.5) { s = s + 1; } else if (y != 3.0) { s = s + 3; } y = y - 0.5; }\n"
     "  for (var a = 0; a < n; a++) { var f = 0.0; while (f != 4.0) { f = f + 1.0; if (f == 2.0) { s = s + a; }\n"
     "      else if (f > 2.5) { s = s - 1; } } if (f <= 4.0) { s = s + 1; } }\n"
     "  look(); return s; }",
     {kTop, {"run", false, -1, 12}, {"run", false, -1, 0}, kRestore, {"run", false, -1, 7}}},
    // Inner loops with branching bodies entered again at every round of an outer loop: between
    // two entries the table stays as the last one left it, or a call, a host look or a restore
    // has moved its entries; the inner loops' lengths change from round to round.
    {"branching_inner_loops_entered_again",
     "function inner(m) { var s = 0; for (var j = 0; j < m; j++) { if (j < 2) { s = s + 1; } else { s = s + 2; } } "
     "return s; }\n"
     "function run(n) { var t = 0; for (var i = 0; i < n; i++) { var m = i / 2 + 1;\n"
     "    for (var j = 0; j < m; j++) { if (j < 1) { t = t + 1; } else if (j < 3) { t = t + 2; } else { t = t + 3; } }\n"
     "    if (i == 3) { t = t + inner(i); { look(); } } var k = 0; while (k < 4) { k = k + 1; if (k == 2) { "
     "t = t * 3; } } }\n"
     "  look(); return t; }",
     {kTop, {"run", false, -1, 9}, {"run", false, -1, 2}, kRestore, {"run", false, -1, 12}, {"run", false, -1, 12}}},
    // Returns from inside loops nested in loops and blocks, taken on one way only; the function
    // called again from a loop finds the entries the returns left.
    {"returns_from_nested_loops_on_one_way",
     "function find(n) { for (var i = 0; i < 5; i++) { for (var j = 0; j < 5; j++) { if (i * j == n) { { "
     "return i * 10 + j; } } else if (j > i) { break; } } } return 99; }\n"
     "function first(k) { var i = 0; while (i < 40) { { if (i > k) { return i; } } i = i + 1; } return 0; }\n"
     "function run(n) { var t = 0; for (var k = 0; k < n; k++) { t = t + find(k); t = t + first(k); "
     "if (k == 5) { snap(); } } look(); return t; }",
     {kTop, {"run", false, -1, 7}, {"run", false, -1, 17}, kRestore, {"find", false, -1, 12},
      {"first", false, -1, 3}}},
    // Callees whose loops return from inside their rounds, called again and again so that the
    // rounds before the return run as programs: values of each kind (an integer, a float, a text,
    // a global, a parameter), from an if, an else, an else-if and a block inside it, from for and
    // while loops, from every way through a round and from the inner one of two loops, and a
    // return whose value divides by zero after calls that returned.
    {"callees_returning_from_inside_their_loops",
     "var g = 3;\n"
     "function fi(k) { for (var i = 0; i < 50; i++) { if (i > k) { return i * 2; } } return 0; }\n"
     "function wf(v) { var x = v; var c = 0; while (c < 40) {\n"
     "    if (x > 3) { x = x - 3; c = c + 1; } else { return x + 0.5; } } return 0; }\n"
     "function ei(v) { var c = 0; for (var i = 0; i < 16; i++) {\n"
     "    if (i * 3 > v) { return c; } else if (i == v) { { return g; } } c = c + i; } return c; }\n"
     "function fl(v) { var w = v * 1.0; var f = 0.5; while (f < 900.0) { f = f * 2.0; if (f > w) { return f; } }\n"
     "    return 0.0; }\n"
     "function both(v) { for (var i = 0; i < 5; i++) { if (i < v) { return i + 1; } else { return v; } } return 0; }\n"
     "function tx(k) { for (var i = 0; i < 9; i++) { if (i == k) { return \"hit\"; } } return \"none\"; }\n"
     "function np(t) { for (var a = 0; a < 6; a++) { var b = 0; while (b < 6) {\n"
     "    if (a * 6 + b == t) { return a * 10 + b; } b = b + 1; } } return t; }\n"
     "function dz(k) { var i = 0; while (i < 30) { i = i + 1; if (i == k) { return 100 / (i - k); } } return k; }\n"
     "function dzs(n) { var s = 0; for (var i = 1; i < n; i++) { s = s + dz(40 + i); } return s + dz(n); }\n"
     "function run(n) { var s = 0; var f = 0.0; var t = \"\"; var k = 0; for (var i = 0; i < n; i++) {\n"
     "    s = s + fi(k) + np(i) + ei(k); f = f + wf(k + 2) + fl(k * 7) + both(k - 1); t = tx(k); k = k + 1;\n"
     "    if (k > 9) { k = 0; } if (i == 5) { snap(); } }\n"
     "  trace(t); trace(f); look(); return s; }",
     {kTop, {"run", false, -1, 19}, {"fi", false, -1, 4}, {"dzs", false, -1, 6}, {"run", false, -1, 20}, kRestore,
      {"dzs", false, -1, 2}, {"np", false, -1, 13}, {"dz", false, -1, 5}}},
    // Callees whose loop rounds take turns between ways in an order that shifts from call to call
    // (an if, a continue from an else-if, an else), so that the entries the last rounds of each way
    // left differ from call to call; runs of no and of one pass, a return or a break at the end, a
    // while that returns from a block after a continue, and a division by zero on one way after
    // calls that returned.
    {"callee_loops_whose_ways_take_turns",
     "function turns(k, n) { var c = 0; var w = k; for (var i = 0; i < n; i++) { w = w + 1; if (w > 2) { w = 0; }\n"
     "    if (w == 0) { c = c + 1; } else if (w == 1) { { c = c + 2; } continue; } else { c = c - 1; }\n"
     "    if (i > k + 4) { return c * 10 + i; } if (c > 6) { break; } } return c; }\n"
     "function wturns(k) { var c = 0; var i = 0; while (i < 9) { i = i + 1; if (i == k) { continue; }\n"
     "    if (i > k + 2) { { return c + i; } } c = c + i; } return c; }\n"
     "function dv(k) { var c = 0; for (var i = 0; i < 6; i++) { if (i == k) { c = c + 10 / (i - k); }\n"
     "    else if (i > 3) { return c; } c = c + i; } return c; }\n"
     "function dvs(n) { var s = 0; for (var j = 0; j < n; j++) { s = s + dv(9 - j); } return s; }\n"
     "function run(n) { var s = 0; var k = 0; for (var j = 0; j < n; j++) { s = s + turns(k, j) + wturns(k);\n"
     "    k = k + 1; if (k > 3) { k = 0; } if (j == 9) { snap(); } } look(); return s; }",
     {kTop, {"run", false, -1, 20}, {"run", false, -1, 1}, kRestore, {"run", false, -1, 14}, {"wturns", false, -1, 0},
      {"dvs", false, -1, 5}, {"dvs", false, -1, 8}}},
    // Callee loops whose ways read and write module globals and the callee's own variables side by
    // side, a global written first: the ways hand the values on as they switch (a continue from an
    // if, a return from an else-if), and the return leaves both where the handlers leave them.
    {"callee_loops_writing_globals_and_locals",
     "var g = 1; var h = 0;\n"
     "function mix(k) { var a = k; var b = 0; for (var i = 0; i < 12; i++) { g = g + a; b = b + g;\n"
     "    if (i == k) { h = h + b; a = a - 1; continue; } else if (b > 400) { return b + h; } a = a + 1; }\n"
     "  return a + g; }\n"
     "function run(n) { var s = 0; var k = 0; for (var j = 0; j < n; j++) { s = s + mix(k); k = k + 1;\n"
     "    if (k > 6) { k = 0; g = 1; } if (j == 8) { snap(); } } look(); return s + h; }",
     {kTop, {"run", false, -1, 20}, kRestore, {"mix", false, -1, 3}, {"mix", false, -1, 0}, {"run", false, -1, 9}}},
    // Ways that take turns every pass, each writing locals, a float or a global the others do not
    // write and reading ones only another writes: each hands its values on to the next.
    {"loop_ways_taking_turns_every_pass",
     "var g = 0;\n"
     "function run(n) { var s = 0; var t = 0; var f = 0.5; var u = 0;\n"
     "  while (u < n) { if (t == 0) { s = s + 2; g = g + u; t = 1; } else if (t == 1) { f = f * 1.5; t = 2; }\n"
     "    else { t = 0; s = s - g; } u = u + 1; }\n"
     "  trace(f); look(); return s + g; }",
     {kTop, {"run", false, -1, 0}, {"run", false, -1, 1}, {"run", false, -1, 40}, {"run", false, -1, 8}}},
    // Loops that hold loops whose iterations often go a way that meets none of the inner loops
    // (a continue before it, an else around it) for many iterations in a row, then the way with it
    // again: the entries the ways' blocks take pass between them; one ends at its condition, one at
    // a break, one at a division by zero on the way without the inner loop.
    {"nested_loops_with_ways_around_the_inner_loop",
     "var g = 0;\n"
     "function run(n) { var s = 0; for (var i = 0; i < n; i++) { var a = i - ((i / 9) * 9);\n"
     "    { if (a > 2) { g = g + a; continue; } } var k = 0; while (k < a) { k = k + 1; s = s + k; } }\n"
     "  look(); var j = 0; while (j < n) { j = j + 1; if (j < 5) { { s = s + 2; } } else if (j > 20) { s = s + 3; }\n"
     "    else { var m = 0; while (1) { m = m + 1; if (m > 3) { break; } } s = s + m; if (j == 17) { break; } } }\n"
     "  look(); for (var h = 0; h < n; h++) { if (h < 30) { s = s + 100 / (25 - h); }\n"
     "    else { var q = 0; while (q < 2) { q = q + 1; } } }\n"
     "  look(); return s + g; }",
     {kTop, {"run", false, -1, 12}, {"run", false, -1, 8}, {"run", false, -1, 1}, {"run", false, -1, 40},
      {"run", false, -1, 16}}},
    // Break and continue at several depths: out of nested plain blocks, out of an inner while
    // from a block inside it, a continue of the outer loop from an if inside an inner one's else.
    {"break_and_continue_at_several_depths",
     "function run(n) { var s = 0; for (var i = 0; i < n; i++) { if (i == 3) { continue; }\n"
     "    { { if (i == 7) { continue; } } } var k = 0;\n"
     "    while (1) { k = k + 1; { if (k > i) { break; } } if (k == 4) { break; } else { continue; } }\n"
     "    s = s + k; for (var j = 0; j < 9; j++) { if (j > 2) { break; } else { { s = s + j; } } }\n"
     "    if (s > 200) { break; } }\n"
     "  look(); return s; }",
     {kTop, {"run", false, -1, 12}, {"run", false, -1, 60}, {"run", false, -1, 1}}},
    // Loops left by a break from every depth: at once, after a few rounds, from blocks two levels
    // down and from an else-if; entered again at each round of an outer loop, then looked at,
    // saved and restored.
    {"loops_breaking_from_every_depth_entered_again",
     "function run(n) { var s = 0; for (var i = 0; i < n; i++) {\n"
     "    var k = 0; while (1) { k = k + 1; { { if (k > i) { break; } } } s = s + k; }\n"
     "    for (var j = 0; j < 50; j++) { if (j == i) { break; } else if (j > 4) { { break; } } s = s + 1; }\n"
     "    while (k < 90) { k = k + 3; if (k > 20) { break; } } s = s + k; }\n"
     "  look(); return s; }",
     {kTop, {"run", false, -1, 0}, {"run", false, -1, 1}, {"run", false, -1, 9}, kRestore,
      {"run", false, -1, 12}}},
    // Loops left by their conditions: at once, after rounds on several ways, with a condition that
    // writes a variable of the function on its way, one that reads a global the loop's caller
    // changes, and one over floats; looked at, saved and restored.
    {"loops_left_by_their_conditions",
     "var g = 4;\n"
     "function run(n) { var k = 0; var s = 0; while ((k = k + 1) < n) { s = s + k; }\n"
     "  for (var i = 0; i < n; i++) { if (i > 2) { s = s + 1; } else if (i == 1) { s = s + 5; } }\n"
     "  var f = 0.5; while (f < 40.0) { f = f * 2.0; s = s + 1; }\n"
     "  var j = 0; while (j < g) { j = j + 1; } g = g + 1;\n"
     "  look(); return s * 100 + k + j; }",
     {kTop, {"run", false, -1, 0}, {"run", false, -1, 1}, {"run", false, -1, 7}, kRestore,
      {"run", false, -1, 7}}},
    // A wait inside blocks that break or return on one way only: resumed, saved and restored
    // while waiting, and left by the return or by the break after the wait.
    {"waits_inside_blocks_that_break_or_return",
     "function w(n) { for (var i = 0; i < n; i++) { if (i == 2) { { var r = wait(); trace(r); if (r == 5) { "
     "return r; } } } else if (i == 4) { break; } { if (i == 1) { continue; } } trace(i); } trace(\"end\"); "
     "return n; }",
     {kTop, {"w", false, -1, 6}, {"w", true, 5, -1}, {"w", false, -1, 6}, kRestore, {"w", true, 3, -1},
      {"w", false, -1, 3}, {"w", true, 7, -1}}},
    // Fresh slots copied from variables and literals applied in place, with every kind of source
    // and destination the short forms leave to the handlers: texts, floats converted, unknowns,
    // globals, the return slot, a zero divisor and an unsupported assignment.
    {"literals_and_copies_of_each_kind",
     "var g = 5; var gs = \"s\";\n"
     "function h(x) { return x * 3 + 1; }\n"
     "function run(n) { var i = n; var f = 1.5; var t = \"a\"; var u; var c = i; var d = f; var e = t; var k = g; "
     "var m = gs; i = i - 1; f = f * 2.5; c = c * 1.5; t = t + 1; e = e + 0.5; d = 3; u = u + 2; g = g + 1; "
     "var w; w = 4; k = h(i) - 2; snap(); var r = f; r = r / 2; c = c - 0.25; "
     "trace(c); trace(d); trace(e); trace(m); trace(r); trace(t); trace(u); return i * 100 + k + g; }\n"
     "function zero(n) { var x = n; x = x / 0; return x; }\n"
     "function retext(n) { var t = \"t\"; t = 3; return n; }\n"
     "function w() { var a = 2; var r = wait(); var c = r; c = c * 3; var k = a; k = k + 0.5; var e = r; "
     "trace(c); trace(k); r = wait(); e = e - r; c = r; c = c / 2; trace(e); trace(c); }",
     {kTop, {"run", false, -1, 4}, {"run", false, -1, 0}, {"zero", false, -1, 8}, {"retext", false, -1, 1}, kRestore,
      {"run", false, -1, 2}, {"w", false, -1, -1}, {"w", true, 7, -1}, kRestore, {"w", true, 3, -1}}},
    // The caller's hidden return variable that a return slot stands for, written from nested blocks,
    // after host calls and waits, with calls nested in arguments and from the top-level code.
    {"return_variables_through_blocks_and_host_calls",
     "var g = 0;\n"
     "function f(x) { if (x > 2) { { var r = x * 2; if (r > 7) { trace(r); return r + value(); } } } return x; }\n"
     "function h(a, b) { var k = f(a) + f(b); { k = k + f(f(a + b)); } return k; }\n"
     "g = h(1, 3) + f(5);\n"
     "function run(n) { var t = 0; for (var i = 0; i < n; i++) { t = t + h(i, n); if (i == 2) { snap(); } } "
     "return t + g; }\n"
     "function w(n) { var a = f(n); { var b = wait(); a = a + b + f(a); } return a + h(a, b); }",
     {kTop, {"run", false, -1, 5}, {"w", false, -1, 4}, kRestore, {"w", true, 3, -1}, {"w", false, -1, 1},
      {"w", true, -1, -1}, {"run", false, -1, 1}}},
    // Calls waiting on a host function that calls back into the library: the nested run's calls
    // take frames beside the waiting ones, and the waiting calls' return variables are written
    // after it.
    {"calls_waiting_on_a_nested_run",
     "var depth = 0;\n"
     "function leaf(x) { return x * 10; }\n"
     "function mid(x) { depth = depth + 1; var r = leaf(x); if (depth < 3) { { r = r + again(); } } "
     "depth = depth - 1; return r; }\n"
     "function inner() { return mid(2) + leaf(2) + 1; }\n"
     "function outer(n) { var t = leaf(n); { var r = again(); t = t + r + mid(r); if (t > 5) { snap(); "
     "return t + again(); } } return t; }\n"
     "function run(n) { var s = 0; for (var i = 0; i < n; i++) { s = s + outer(i) + mid(i); } return s; }",
     {kTop, {"run", false, -1, 4}, {"inner", false, -1, -1}, {"run", false, -1, 1}}},
    // Recursion through two functions up to and past the most frames a module holds.
    // A recursion called alone, each time deeper or shallower than the last: the calls that go
    // deeper than before take new entries while the entries of the levels above them are held.
    {"recursions_alone_deeper_than_before",
     "function d(n) { if (n == 0) { return 0; } return e(n - 1) + 1; }\n"
     "function e(n) { return d(n) + 0; }",
     {{"d", false, -1, 2}, {"d", false, -1, 6}, {"d", false, -1, 3}, {"d", false, -1, 9}, {"e", false, -1, 12},
      {"d", false, -1, 30}}},
    {"recursion_past_the_frame_cap",
     "function da(n) { if (n == 0) { return 0; } return db(n - 1) + 1; }\n"
     "function db(n) { if (n == 0) { snap(); return 0; } return da(n - 1) + 1; }\n"
     "function run(n) { return da(n); }",
     {kTop, {"run", false, -1, 40}, {"run", false, -1, 12000}, {"run", false, -1, 3}}},
    // A snapshot at every level of a recursion up to the frame cap: what the hosts saw stops
    // growing at its limit on both sides.
    {"snapshots_at_every_level_of_a_deep_recursion",
     "function ra(n) { snap(); if (n > 0) { return rb(n - 1) + 1; } return 0; }\n"
     "function rb(n) { look(); if (n > 0) { return ra(n - 1) + 1; } return 0; }\n"
     "function run(n) { return ra(n); }",
     {kTop, {"run", false, -1, 12000}, {"run", false, -1, 2}}},
    // Stretches of data instructions run as compiled programs while the stack stands as it did
    // when they were compiled: kinds that change between calls, floats and texts, a divisor that
    // becomes zero, stacks that grow, waits, restores and host calls between the stretches.
    {"straight_runs_with_kinds_that_change",
     "var g = 1;\n"
     "function f(x) { var y = x; var z = y * 3 + 2; z = z - y; if (z > 4) { z = z / 2; } return z; }\n"
     "function run(n) { var t = f(n); t = t + f(n + 1); g = 2.5; var u = f(g); t = t + f(n); g = n; "
     "t = t + f(g) + f(u); trace(u); return t + f(n * 2); }\n"
     "function tx(n) { var t = f(n); var s = \"a\"; var k = s; k = k + n; trace(k); k = n; k = k * 4; "
     "return t + f(k) + f(s); }",
     {kTop, {"run", false, -1, 3}, {"tx", false, -1, 2}, {"run", false, -1, 0}, {"tx", false, -1, 5}}},
    // Stretches that declare several variables at once and read variables declared before them,
    // on stacks whose variables change kind from pass to pass and between calls.
    {"straight_runs_declaring_several_variables",
     "function f(a, b) { var x = a + 1; var y = b * 2; var z = x + y; var w = z - b; { var p = w + x; var q = p * 2; "
     "var r = q - y; w = r + z; } return w + x; }\n"
     "function g(k) { var c = k; var d = c == \"s\"; var e = d + 1; return e; }\n"
     "function h(a, b) { return a - b; }\n"
     "function run(n) { var t = 0; for (var i = 0; i < n; i++) { var k = i; if (i == 2) { k = 1.5; } { var u = t + k; "
     "var v = u + 1; var m = v * 2; t = m - v; } t = t + f(k, i) + h(i, n); } return t + g(\"s\") + g(\"r\") + "
     "f(n, 0.5); }",
     {kTop, {"run", false, -1, 5}, {"run", false, -1, 1}, {"f", false, -1, 3}, {"run", false, -1, 4}}},
    {"straight_runs_meeting_a_zero_divisor",
     "function d(x) { var a = x - 3; var b = 12 / a; var c = b - a; return c + 1; }\n"
     "function run(n) { var t = 0; for (var i = 0; i < n; i++) { t = t + d(i + 4); } { var k = d(n); t = t + k; } "
     "return t; }",
     {kTop, {"run", false, -1, 2}, {"run", false, -1, 3}, {"run", false, -1, 5}, {"run", false, -1, 2}}},
    {"straight_runs_on_stacks_that_grow",
     "function wide(n) { var a = n; var b = a + 1; var c = b + a; var d = c + 1; var e = d * 2; var f = e + 1; "
     "var g = f - a; var h = g + 1; var i = h + b; var j = i + 1; var k = j + c; if (k > 40) { var l = k - 1; "
     "var m = l + 2; k = m; } return a + b + c + d + e + f + g + h + i + j + k; }\n"
     "function run(n) { var t = 0; for (var x = 0; x < n; x++) { t = t + wide(x); } return t + wide(n); }",
     {kTop, {"run", false, -1, 4}, {"run", false, -1, 1}}},
    {"straight_runs_around_waits_and_restores",
     "var g = 2;\n"
     "function w(n) { var a = n + 1; var b = a * g; var r = wait(); var c = b + r; c = c - a; { var d = c * 2; "
     "c = d + a; } var r2 = wait(); c = c + r2; trace(c); return c; }",
     {kTop, {"w", false, -1, 3}, kRestore, {"w", true, 4, -1}, kRestore, {"w", true, 5, -1}, {"w", false, -1, 2},
      {"w", true, 1, -1}, {"w", true, 2, -1}}},
    {"straight_runs_between_host_calls",
     "var g = 0;\n"
     "function inner() { var q = g * 3; q = q + 1; g = q; return q; }\n"
     "function h(n) { var a = n * 2; var b = a + 1; snap(); b = b + a; look(); var c = b - n; c = c + again(); "
     "return c + b; }\n"
     "function run(n) { var t = 0; for (var i = 0; i < n; i++) { if (i > 1) { t = t + h(i); } else { t = t - 1; } "
     "} return t; }",
     {kTop, {"run", false, -1, 4}, {"inner", false, -1, 0}, {"run", false, -1, 3}}},
    // The caller's return variable takes a float from one call and an integer from the next.
    {"straight_runs_returning_kinds_that_change",
     "var k = 7;\n"
     "function fa(n) { if (n < 2) { if (n == k) { return 0.5; } return n; } return fb(n - 1) + fb(n - 2); }\n"
     "function fb(n) { if (n < 2) { return n; } return fa(n - 1) + fa(n - 2); }\n"
     "function run(n) { return fa(n); }\n"
     "function one(n) { k = 1; var u = fb(n); k = 7; trace(u); return n; }",
     {kTop, {"run", false, -1, 6}, {"one", false, -1, 2}, {"run", false, -1, 6}, {"one", false, -1, 3},
      {"one", false, -1, 2}}},
    {"straight_runs_through_aliases_and_globals",
     "var g = 3; var gf = 0.5;\n"
     "function f(x) { g += x; x -= 1; var y = x; y *= 2; y += g; return y; }\n"
     "function h(x) { var k = f(x) + f(x + 1); { k = k - f(1); k += 2; } return k; }\n"
     "function run(n) { var t = 0; for (var i = 0; i < n; i++) { t = t + h(i); if (i == 2) { g = gf; } "
     "if (i == 3) { g = 1; } } return t; }",
     {kTop, {"run", false, -1, 5}, {"run", false, -1, 2}}},
    // Callees whose blocks in turn take one free entry, each ending it where its condition leaves
    // it (at the condition or at the block's end, changing from call to call), the frame table
    // looked at between the calls and after loops of them.
    {"straight_callees_passing_blocks_in_one_entry",
     "function tri(v) { var c = v; if (c == 1) { c = c + 1; } if (c > 4) { c = c - 1; } if (c == 3) { c = 0; } "
     "return c; }\n"
     "function two(v) { var c = 0; if (v > 2) { c = 1; } else if (v == 1) { c = 2; } else { c = 3; } return c; }\n"
     "function run(n) { var s = 0; for (var i = 0; i < n; i++) { s = s + tri(i) + two(i - 1); } look(); "
     "for (var j = 0; j < n; j++) { s = s + tri(n - j); look(); } return s; }\n"
     "function alone(n) { var s = tri(n); look(); s = s + tri(n + 4); look(); s = s + two(n); look(); "
     "s = s + tri(1); look(); return s; }",
     {kTop, {"run", false, -1, 9}, {"alone", false, -1, 1}, {"alone", false, -1, 5}, {"run", false, -1, 4},
      {"alone", false, -1, 3}}},
    // Callees that read and write globals and work on floats, whole: globals whose kinds change
    // between calls and that the top-level code declares again, a float divided by zero and an
    // integer one inside, a float parameter given an integer.
    {"straight_callees_with_globals_and_floats",
     "var g = 2; var gf = 0.5;\n"
     "function sc(x) { return x * g; }\n"
     "function bump(x) { g = g + x; return g; }\n"
     "function fl(x) { var y = x * 1.5; y = y + gf; if (y > 4.0) { y = y - 4.0; } return y; }\n"
     "function run(n) { var t = 0; for (var i = 0; i < n; i++) { t = t + sc(i) + bump(1); if (i == 2) { g = 1.5; } "
     "if (i == 3) { g = 4; } } trace(fl(n)); trace(fl(0.5)); return t; }\n"
     "function zero(n) { var a = n * 2.0; var b = a / 0.0; trace(b); var c = n / (n - n); return c; }\n"
     "function kinds(n) { gf = n; var u = fl(n); gf = 0.25; trace(u); gf = \"s\"; trace(fl(1)); gf = 0.5; "
     "return sc(n) + bump(n) + fl(2); }",
     {kTop, {"run", false, -1, 5}, {"kinds", false, -1, 3}, {"zero", false, -1, 2}, kTop, {"run", false, -1, 4},
      kRestore, {"kinds", false, -1, 1}, {"run", false, -1, 2}}},
    // Parameters bound at a function's entry from callers whose stacks stand differently, with
    // values of every kind, a value left unset, a host function and a wait in the callee, and a
    // save and restore while it waits.
    {"straight_runs_binding_parameters",
     "function p2(a, b) { var s = a + b; if (a < b) { return s * 2; } if (a == 9) { look(); } return s; }\n"
     "function c1(n) { return p2(n, n + 1); }\n"
     "function c2(n) { var x = 1; var y = 2.5; var z = \"t\"; var r = p2(n, 3) + p2(x, n); trace(p2(y, n));\n"
     "  trace(p2(z, n)); r = r + p2(n, y); return r; }\n"
     "function c3(n) { var u; p2(n, n); var k = p2(n, 2) * p2(2, n); return k + p2(u, 1); }\n"
     "function pw(a, b) { if (a == b) { var r = wait(); return r + a; } return b; }\n"
     "function cw(n) { var t = pw(n, 2) + pw(1, n); { t = t + pw(n, n + 1); } return t; }\n"
     "function run(n) { var t = 0; for (var i = 0; i < n; i++) { t = t + c1(i) + c2(i); } return t + p2(n, 9); }",
     {kTop, {"run", false, -1, 6}, {"run", false, -1, 2}, {"c3", false, -1, 4}, {"cw", false, -1, 3},
      {"cw", false, -1, 2}, kRestore, {"cw", true, 5, -1}, {"cw", false, -1, 1}, {"run", false, -1, 10}}},
    // If-blocks whose condition is zero passed through within a straight run: else-if and else
    // blocks after them, conditions that are floats, texts or not zero, frame records looked at
    // and saved after a block was left, a wait after one, and a save and restore while it waits.
    {"straight_runs_passing_if_blocks",
     "function pb(n, m) { var k = n; if (k < m) { k = k + 100; } else if (k == m) { k = k - 1; } else { k = k * 2; }\n"
     "  if (n > 50) { snap(); } if (k == 7) { look(); } return k; }\n"
     "function pf(x) { var t = x; if (t) { return 1; } if (t == 2) { look(); } return 2; }\n"
     "function tx(n) { var t = \"x\"; if (n > 1) { t = n; } if (t) { return 1; } return 2; }\n"
     "function pz(n) { var s = 0; var i = 0; while (i < n) { i++; if (i == 3) { continue; } if (i == 9) { break; }\n"
     "  s = s + pb(i, 4); } return s; }\n"
     "function run(n) { var t = pz(n) + pb(60, 2) + pf(0) + pf(0.0) + pf(0.5) + pf(3); var w = 0;\n"
     "  if (n == 2) { w = wait(); } return t + w + pb(n, n); }",
     {kTop, {"run", false, -1, 12}, {"run", false, -1, 2}, kRestore, {"run", true, 5, -1}, {"tx", false, -1, 3},
      {"tx", false, -1, 1}, {"run", false, -1, 3}}},
    // Else-if chains and if-blocks in a row passed through in one straight run: the blocks' frames
    // their own or the free entry passing from block to block, locals made in a branch, branches
    // that return (a float among them), a wait in a branch, and hosts that read and save the frame
    // records between them.
    {"straight_runs_passing_else_if_chains",
     "function ch(v) { var b = 4; if (v < 3) { b = 1; } else if (v < 6) { var w = v * 2; b = w; } else if (v == 7) {\n"
     "  b = 3; } else if (v < 12) { b = 5; } else { b = 6; } return b + v; }\n"
     "function sq(v) { var c = 0; if (v > 4) { c = c + 1; } if (v > 8) { c = c + 2; } if (v == 3) { look(); }\n"
     "  c = c + v; if (c > 20) { return c * 2; } return c; }\n"
     "function rt(v) { if (v < 2) { return 1; } else if (v < 5) { return 2.5; } else if (v < 9) { var k = v + 1;\n"
     "  return k; } else if (v == 13) { snap(); } return v; }\n"
     "function wt(v) { var r = 0; if (v < 1) { r = 1; } else if (v == 2) { r = wait(); } else if (v < 4) { r = 3; }\n"
     "  return r + v; }\n"
     "function tri(v) { var c = v; if (c == 1) { c = c + 1; } if (c == 5) { c = c + 2; } if (c == 9) { c = c + 3; }\n"
     "  return c; }\n"
     "function dp(n, v) { var c = v; if (c == 1) { c = c + 1; } if (c == 2) { c = c + 4; } if (n > 0) {\n"
     "  c = c + dq(n - 1, v + 1); } if (c == 9) { look(); } return c; }\n"
     "function dq(n, v) { return dp(n, v); }\n"
     "function run(n) { var s = 0; for (var i = 0; i < n; i++) { s = s + ch(i) + sq(i) + rt(i) + tri(i) + tri(n - i);\n"
     "  s = s + dp(i - (i / 4) * 4, i - (i / 3) * 3) + dp(0, i - (i / 2) * 2); if (i == 6) { snap(); } }\n"
     "  var t = ch(n) + rt(n - 1) + wt(n); look(); return s + t; }",
     {kTop, {"run", false, -1, 16}, {"ch", false, -1, 4}, {"rt", false, -1, 3}, {"sq", false, -1, 9},
      {"run", false, -1, 2}, kRestore, {"run", true, 5, -1}, {"run", false, -1, 14}, {"wt", false, -1, 3},
      {"ch", false, -1, 7}, {"run", false, -1, 1}}},
    // If-blocks that return when their condition is not zero, run within a straight run: values
    // of each kind returned, an else block, three functions in turn, the function whose value the
    // library's caller takes, and the host's own handlers in place.
    {"straight_runs_returning_from_if_blocks",
     "function lf(n) { if (n < 2) { return n; } if (n == 5) { return 2.5; } if (n == 6) { return \"t\"; }\n"
     "  return lf2(n - 1) + lf2(n - 2); }\n"
     "function lf2(n) { if (n < 3) { return n * 2; } else { n = n - 1; } return lf(n); }\n"
     "function ta(n) { if (n < 1) { return 0; } return tb(n - 1) + 1; }\n"
     "function tb(n) { if (n < 1) { return 1; } return tc(n - 1) + 2; }\n"
     "function tc(n) { if (n < 1) { return 2; } { n = n + 0; } return ta(n - 1) + 3; }\n"
     "function run(n) { if (n < 1) { return 7; } var t = lf(n) + ta(n); snap(); return t; }\n"
     "function sw(n) { swap(); var k = lf(n); swap(); look(); return k; }",
     {kTop, {"run", false, -1, 8}, {"run", false, -1, 0}, {"run", false, -1, 5}, {"run", false, -1, 6},
      {"ta", false, -1, 30}, {"sw", false, -1, 7}, {"run", false, -1, 9}}},
    // Functions that return from an if-block on the stack they started empty, whose stacks go
    // back to the pool with texts in them or not, between hosts that read and save the frame
    // records.
    {"straight_runs_returning_on_stacks_that_end",
     "function la(n, t) { if (n < 2) { return n; } var s = t + \"x\"; return lb(n - 1, s) + lb(n - 2, n); }\n"
     "function lb(n, t) { if (n < 2) { return n; } return la(n - 1, t) + la(n - 2, 1.5); }\n"
     "function run(n) { var k = la(n, \"a\"); snap(); var j = lb(1, k); look(); return k + j + la(n, 1.5); }",
     {kTop, {"run", false, -1, 6}, {"run", false, -1, 1}, kRestore, {"run", false, -1, 4}}},
    // Branching loops whose rounds call only now and then: most call nothing, others call script
    // or host functions in a branch; the branch taken changes every round, or rarely, where a
    // wait is saved mid-loop and resumed, a host reads the frames, stops them or fails, and a
    // branch fails after many rounds without a call.
    {"branching_rounds_calling_now_and_then",
     "function bump(v, k) { return v + k; }\n"
     "function often(n) { var s = 0; for (var i = 0; i < n; i++) { var v = i - ((i / 10) * 10);\n"
     "    if (v < 4) { s = s + 1; } else if (v < 7) { { var w = v * 2; s = bump(s, w); } } else { s = s + 3; } }\n"
     "  return s; }\n"
     "function flips(n) { var s = 0; for (var i = 0; i < n; i++) { if (i - ((i / 2) * 2) == 0) { s = s + i; }\n"
     "    else { { s = bump(s, 1); } } } return s; }\n"
     "function rare(n) { var s = 0; for (var i = 0; i < n; i++) { if (i == 37) { { s = s + wait(); } }\n"
     "    else if (i - ((i / 25) * 25) == 24) { { s = s + value(); } } else { s = s + 2; } } return s; }\n"
     "function looks(n) { var s = 0; for (var i = 0; i < n; i++) { if (i == 23) { { look(); s = bump(s, 5); } }\n"
     "    else if (i > 30) { { s = s + novalue(); } } else { s = s + 1; } } snap(); return s; }\n"
     "function stops(n) { var s = 0; for (var i = 0; i < n; i++) { if (i == 19) { { stopall(); } } else { { s = s + 1; } } }\n"
     "  return s; }\n"
     "function bad(n) { var s = 0; for (var i = 0; i < n; i++) { if (i == 33) { { var t = \"x\"; s = t - i; } }\n"
     "    else if (i == 5) { s = bump(s, 1); } else { s = s + 1; } } return s; }",
     {kTop, {"often", false, -1, 45}, {"flips", false, -1, 30}, {"rare", false, -1, 60}, kRestore,
      {"rare", true, 5, -1}, {"rare", false, -1, 30}, {"looks", false, -1, 40}, {"stops", false, -1, 30},
      {"bad", false, -1, 40}, {"often", false, -1, 12}}},
    // Loops whose rounds call script functions, entered again at every round of an outer loop from
    // its frame or from a block's: their rounds run from held frames, with the callee looking at the
    // table, the first round not run, and the table saved between.
    {"call_loops_entered_from_outer_rounds",
     "var g = 0;\n"
     "function mix(a, b) { return (a * 3) + b; }\n"
     "function peek(a, b) { if (b == 2) { look(); } g = g + a; return b; }\n"
     "function run(n) { var s = 0;\n"
     "  for (var a = 0; a < n; a++) { for (var b = 0; b < 4; b++) { s = s + mix(a, b); }\n"
     "    { var t = a; for (var c = 0; c + 2 < a; c++) { t = t + mix(c, a); } s = s + t; }\n"
     "    if (a == 3) { snap(); } { var k = 0; while (k < 3) { k = k + 1; s = s + peek(a, k); } } }\n"
     "  look(); return s + g; }",
     {kTop, {"run", false, -1, 6}, {"run", false, -1, 0}, kRestore, {"run", false, -1, 9}, {"run", false, -1, 4}}},
    // The same loops stopped by what their callees do after some outer rounds: a wait, a failure,
    // a recursion through the loop's function, and callees that run loops of their own.
    {"call_loops_entered_again_and_stopped",
     "function div(a, b) { if (a > 4) { if (b == 2) { return b / (a - a); } } return a + b; }\n"
     "function hold(a, b, n) { if (a == n) { if (b == 2) { return wait(); } } return b + 1; }\n"
     "function ra(n) { var s = 0; if (n > 0) { for (var i = 0; i < 2; i++) { { s = s + rb(n - 1); } } } return s + 1; }\n"
     "function rb(n) { return ra(n); }\n"
     "function deep(a, b) { var s = 0; for (var i = 0; i < b; i++) { s = s + i; } return s + a; }\n"
     "function bad(n) { var s = 0; for (var a = 0; a < n; a++) { { for (var b = 0; b < 5; b++) { s = s + div(a, b); } } }\n"
     "  return s; }\n"
     "function waits(n) { var s = 0; for (var a = 0; a < 6; a++) { { for (var b = 0; b < 4; b++) { s = s + hold(a, b, n); } } }\n"
     "  snap(); return s; }\n"
     "function run(n) { var s = 0; for (var a = 0; a < n; a++) { for (var b = 0; b < 3; b++) { s = s + deep(a, b); }\n"
     "    s = s + ra(2); } look(); return s; }",
     {kTop, {"run", false, -1, 5}, {"waits", false, -1, 3}, kRestore, {"waits", true, 7, -1}, {"bad", false, -1, 8},
      {"run", false, -1, 8}, {"waits", false, -1, 9}, {"bad", false, -1, 3}}},
};

}  // namespace

const std::vector<DifferentialProgram>& LoopPrograms()
{
    return kPrograms;
}
