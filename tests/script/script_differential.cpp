// The VM against its own instruction handlers: every program runs once on the library's handler
// table and once through its handlers alone (ScriptDifferential.h). After each call both runs must
// agree on the status, the last code, the error text, the host trace, the return value, the
// instruction count and the saved frames and globals, and a host function that saves the frames
// or looks at the frame records while the script runs must see the same.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BRIXSCRIPTLIB/BrixScriptHostRound.h"
#include "BRIXSCRIPTLIB/BrixScriptInternal.h"
#include "tests/script/LoopProgram.h"
#include "tests/script/ScriptDifferential.h"

namespace {

struct Step {
    const char* name;  // nullptr: the top-level code
    bool resume;
    int64_t pending;
    int64_t arg;  // -1: no values; else run as name(arg) with a return value; -2: save and restore
};

struct Program {
    const char* label;
    const char* source;
    std::vector<Step> steps;
};

std::string RunStep(DifferentialSide& side, const Step& step)
{
    return step.arg == -2 ? side.Restore() : side.Call(step.name, step.resume, step.pending, step.arg);
}

const Step kTop = {nullptr, false, -1, -1};
const Step kRestore = {nullptr, false, -1, -2};

const std::vector<Program> kPrograms = {
    {"loop_and_branches",
     "function run(n) { var s = 0; for (var i = 0; i < n; i++) { if (i == 1) { s += 10; } else if (i == 2) { "
     "continue; } else { { var t = i * 2; s = s + t; } } if (i == 5) { break; } s = s + 1; } return s; }",
     {kTop, {"run", false, -1, 9}, {"run", false, -1, 3}}},
    {"while_and_nested_blocks",
     "var g = 3;\nfunction run(n) { var k = 0; while (k < n) { k++; { { if (k == g) { snap(); } } } if (k == 7) { "
     "break; } } snap(); return k; }",
     {kTop, {"run", false, -1, 10}, {"run", false, -1, 2}}},
    {"parameters_of_each_kind",
     "function f(a, b, c) { trace(a); trace(b); trace(c); return a; }\n"
     "function g(x) { return x + 1; }\n"
     "function run(n) { var s = \"t\"; var fl = 1.5; f(n, fl, s); f(2, 2.5, \"lit\"); f(g(n), n * 2, fl); "
     "return f(n, g(f(n, s, 0.5)), s + n); }\n"
     "function bad(n) { var u; return f(n, u, n); }",
     {kTop, {"run", false, -1, 3}, {"bad", false, -1, 1}, {"run", false, -1, 0}}},
    {"mutual_recursion",
     "function fa(n) { if (n < 2) { return n; } return fb(n - 1) + fb(n - 2); }\n"
     "function fb(n) { if (n < 2) { return n; } return fa(n - 1) + fa(n - 2); }\n"
     "function run(n) { return fa(n); }",
     {kTop, {"run", false, -1, 12}, {"run", false, -1, 1}}},
    // Calls and returns without the run loop: functions ending without a return, a missing callee,
    // and returns of the called function with and without a value for the caller.
    {"calls_without_returns_and_a_missing_callee",
     "function sa(n) { if (n > 0) { return sb(n - 1) + 1; } return 0; }\n"
     "function sb(n) { if (n > 0) { return sa(n - 1) + 2; } return 0; }\n"
     "function tail(n) { var t = n * 2; { t = t + 1; } }\n"
     "function lone(n) { var k = n; tail(n); if (k > 1) { { tail(k); k = k + sa(k); } } return k; }\n"
     "function run(n) { var a = sa(n); var b = lone(n); trace(a + b); return a + b + nothere(n); }",
     {kTop, {"run", false, -1, 3}, {"sa", false, -1, 4}, {"lone", false, -1, 2}, {"lone", false, -1, -1},
      {"sa", false, -1, -1}, {"tail", false, -1, 5}, {"run", false, -1, 0}}},
    // Calls and returns taken one after the other without the handlers: a call ending a block, a
    // call as a function's first statement, calls among texts and floats, the called function's
    // own returns, and a missing callee after a run of calls.
    {"calls_and_returns_in_turn",
     "function up(n) { if (n > 0) { return down(n - 1) + n; } return 0; }\n"
     "function down(n) { return up(n) * 1; }\n"
     "function last(n) { if (n > 1) { up(n); } }\n"
     "function mixed(n) { var f = 1.5; var t = \"a\"; var k = up(n); if (k > 2) { t = t + k; f = f * k; }\n"
     "  last(n); trace(t); return k + down(2); }\n"
     "function run(n) { var a = up(n); last(n); return a + mixed(n) + other(n); }\n"
     "function other(n) { if (n > 3) { return missing(n); } return up(n) * 2; }",
     {kTop, {"run", false, -1, 3}, {"up", false, -1, 4}, {"down", false, -1, 5}, {"last", false, -1, 3},
      {"mixed", false, -1, 4}, {"run", false, -1, 5}, {"run", false, -1, 2}}},
    // Calls run in held frames meeting a wait deep down, a second chain calling the same functions
    // while the first waits, a save and restore, and a failure at the bottom of a recursion.
    {"held_calls_meet_waits_other_chains_and_failures",
     "function leaf(n) { if (n == 3) { var r = wait(); return r + n; } return n * 2; }\n"
     "function pa(n) { if (n > 0) { return pb(n - 1) + leaf(n); } return leaf(n); }\n"
     "function pb(n) { var k = pa(n); { k = k + 1; } return k; }\n"
     "function run(n) { return pa(n); }\n"
     "function other(n) { var k = pb(n); return k + pa(n - 1); }\n"
     "function qa(n) { if (n > 0) { return qb(n - 1); } var t = \"x\"; return t - 1; }\n"
     "function qb(n) { return qa(n) + 1; }\n"
     "function bad(n) { return qa(n); }",
     {kTop, {"run", false, -1, 2}, {"run", false, -1, 6}, {"other", false, -1, 5}, {"run", true, 7, -1}, kRestore,
      {"run", true, -1, -1}, {"run", false, -1, 9}, {"other", false, -1, 2}, {"bad", false, -1, 9},
      {"bad", false, -1, 0}, {"run", false, -1, 1}}},
    // Host functions deep in chains of held calls: the handlers swapped and back, the module
    // stopped or reset, a failure, a nested run, and the frame records looked at on the way back.
    {"host_functions_inside_held_calls",
     "function ra(n) { if (n > 0) { var k = rb(n - 1); if (n == 3) { look(); } return k + n; } look(); return 0; }\n"
     "function rb(n) { if (n == 2) { swap(); } var t = ra(n); if (n == 2) { swap(); } return t * 2; }\n"
     "function run(n) { return ra(n); }\n"
     "function gone(n) { if (n > 0) { return gone2(n - 1); } stopall(); return 5; }\n"
     "function gone2(n) { var r = gone(n); return r + 1; }\n"
     "function rs(n) { if (n > 0) { return rs2(n - 1); } reset(); return 1; }\n"
     "function rs2(n) { return rs(n) + 1; }\n"
     "function bad(n) { if (n > 0) { return bad2(n - 1); } fail(); return 1; }\n"
     "function bad2(n) { return bad(n) + again(); }\n"
     "function inner() { var k = rb(1); return k + 4; }",
     {kTop, {"run", false, -1, 6}, {"run", false, -1, 2}, {"gone", false, -1, 3}, {"rs", false, -1, 3},
      {"bad", false, -1, 2}, {"bad", false, -1, 0}, {"run", false, -1, 5}}},
    // The same recursion again and again up to and past the frame cap, on entries that ended.
    {"recursions_past_the_frame_cap_in_turn",
     "function da(n) { if (n == 0) { return 0; } return db(n - 1) + 1; }\n"
     "function db(n) { if (n == 0) { return 0; } { n = n - 0; } return da(n - 1) + 1; }\n"
     "function run(n) { return da(n); }",
     {kTop, {"run", false, -1, 12000}, {"run", false, -1, 12000}, {"run", false, -1, 5000}, {"run", false, -1, 9990},
      {"run", false, -1, 200}}},
    // Chains of held calls and blocks deeper than a host function is shown at once: frame records
    // looked at on the way down and up, a wait at the bottom saved and restored, a nested run and
    // a failure deep down, and calls made from if-blocks of the same function at every level.
    {"held_chains_deeper_than_a_host_is_shown",
     "function wa(n, w) { if (n == 0) { if (w == 1) { var r = wait(); return r; } look(); return 1; }\n"
     "  if ((n == 12) || (n == 30)) { look(); } return wb(n - 1, w) + 1; }\n"
     "function wb(n, w) { if (n == 20) { snap(); } { n = n + 0; } if (n == 0) { return wa(0, w) + 2; }\n"
     "  return wa(n - 1, w) + 2; }\n"
     "function run(n) { return wa(n, 0); }\n"
     "function waits(n) { var s = wa(n, 1); return s + wa(3, 0); }\n"
     "function ga(n) { if (n > 0) { return gb(n - 1) + 1; } return 0; }\n"
     "function gb(n) { if (n > 0) { return ga(n - 1) + 1; } return again(); }\n"
     "function inner() { return ga(30); }\n"
     "function fa(n) { if (n > 0) { { n = n - 1; } return fb(n) + 1; } var t = \"x\"; return t - 1; }\n"
     "function fb(n) { return fa(n) * 1; }",
     {kTop, {"run", false, -1, 60}, {"run", false, -1, 40}, {"run", false, -1, 17}, {"run", false, -1, 16}, {"waits", false, -1, 40},
      kRestore, {"waits", true, 7, -1}, {"ga", false, -1, 35}, {"fa", false, -1, 33}, {"run", false, -1, 45},
      {"ga", false, -1, 4000}}},
    // Calls made from if-blocks of the same function at every level hold each level's block in an
    // ended frame of its own, up to a wait, a save and restore, a failure and host functions deep down.
    {"calls_from_if_blocks_at_every_level",
     "function ia(n, w) { if (n > 0) { var k = ib(n - 1, w); if (n == 7) { look(); } return k + 1; }\n"
     "  if (w == 1) { return wait(); } if (w == 2) { var t = \"x\"; return t - 1; } look(); return 0; }\n"
     "function ib(n, w) { if (n > 0) { { n = n + 0; } return ia(n - 1, w) + 2; } return ia(0, w); }\n"
     "function run(n) { return ia(n, 0); }\n"
     "function waits(n) { var s = ia(n, 1); return s + ia(4, 0); }\n"
     "function bad(n) { return ia(n, 2); }",
     {kTop, {"run", false, -1, 30}, {"run", false, -1, 30}, {"run", false, -1, 3}, {"waits", false, -1, 25},
      kRestore, {"waits", true, 5, -1}, {"bad", false, -1, 20}, {"run", false, -1, 40}, {"run", false, -1, 100},
      {"run", false, -1, 9}}},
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
    // Float variables assigned floats and integers, and every float operator, in rounds that run
    // compiled once they repeat.
    {"float_rounds",
     "function run(n) { var x = 0.0; var y = 2.5; var c = 0; var k = 1;\n"
     "  for (var i = 0; i < n; i++) { x = x + 0.5; y = y / 1.5; y = y * x; if (x > 3.0) { x = x - 3.0; c = c + 1; }\n"
     "    if (x <= y) { c = c + 2; } if (y >= 1.0) { c = c + 4; } if (x < 0.75) { x = k; } if (x == 1.0) { c++; }\n"
     "    if (x != y) { y = y - x; } } trace(x); trace(y); return c; }",
     {kTop, {"run", false, -1, 40}, {"run", false, -1, 3}}},
    // Module globals read and written in rounds that run compiled: integers, a float that is
    // given an integer, a text, a global whose kind changes, and the global stack rebuilt by a
    // restore between calls.
    {"globals_in_rounds",
     "var g = 0; var h = 1.5; var t = \"x\"; var k = 3; var m = 1;\n"
     "function run(n) { var s = 0; g = 0; for (var i = 0; i < n; i++) { g = g + i; if (g > 50) { g = g - 50;\n"
     "    h = h * 1.5; k = k + 1; } s = s + k; if (i == 20) { h = 2; t = t + i; m = 0.5; } m = m + m; } g = g + s;\n"
     "  trace(h); trace(t); trace(m); return g; }",
     {kTop, {"run", false, -1, 40}, kRestore, {"run", false, -1, 3}, {"run", false, -1, 30}}},
    // Texts compared in rounds that run compiled: variables with variables and literals, both
    // ways round, answers kept in variables, a text that becomes a number, and a text built in
    // the round.
    {"texts_compared_in_rounds",
     "var gt = \"red\";\n"
     "function run(n) { var a = \"red\"; var b = \"blue\"; var c = 0; var t = \"\"; var e = 0;\n"
     "  for (var i = 0; i < n; i++) { if (a == b) { c = c + 1; } else if (a != \"red\") { c = c + 2; } else { c = c + 3; }\n"
     "    if (\"blue\" == b) { c = c + 5; } e = a == gt; c = c + e; e = t != \"\"; c = c + e;\n"
     "    if (i == 5) { b = a; } if (i == 9) { t = t + i; } if (i == 12) { b = 4; } if (i == 15) { b = \"x\"; } }\n"
     "  return c; }",
     {kTop, {"run", false, -1, 40}, kRestore, {"run", false, -1, 3}}},
    // Texts built in rounds: integers of every sign (the smallest one too), floats, texts, a
    // text joined with itself and a literal.
    {"texts_built_in_rounds",
     "function run(n) { var t = \"a\"; var m = 0; m = m - 2147483647; m = m - 1; var f = 0.5; var u;\n"
     "  for (var i = 0; i < n; i++) { t = \"v\"; t = t + i; t = t + m; t = t + f; t = t + \"_\"; t = t + 0;\n"
     "    m = m + 100000007; f = f * 1.5; if (i == 3) { u = t; u = u + u; trace(u); } } trace(t); return n; }",
     {kTop, {"run", false, -1, 40}, {"run", false, -1, 3}}},
    {"floats_and_compares",
     "function run(n) { var f = 0.5; var c = 0; for (var i = 0; i < n; i++) { f = f * 2.0; if (f > 4.0) { c++; } "
     "if (f == 8.0) { f = f - 1.5; } } trace(f); return c; }",
     {kTop, {"run", false, -1, 6}}},
    {"restored_while_waiting_in_blocks",
     "var g = 1;\nfunction f() { for (var i = 0; i < 3; i++) { if (i == g) { { var r = wait(); trace(r + i); } } "
     "else { { trace(i); } } } trace(\"end\"); }",
     {kTop, {"f", false, -1, -1}, kRestore, {"f", true, 4, -1}, kRestore, {"f", false, -1, -1}, {"f", true, 2, -1}}},
    {"calls_and_branches_in_loops",
     "function sign(x) { if (x < 3) { return 0; } else if (x < 6) { { return 1; } } else { if (x == 7) { return 3; "
     "} } return 2; }\n"
     "function run(n) { var t = 0; var k = 0; while (k < n) { k++; if (k == 4) { continue; } { t = t + sign(k) * 10; "
     "} if (t > 60) { { break; } } } snap(); return t + k; }",
     {kTop, {"run", false, -1, 9}, {"run", false, -1, 20}}},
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
    {"failure_then_save",
     "function run(n) { var t = \"a\"; { if (n) { { t = t - 1; } } } return n; }",
     {kTop, {"run", false, -1, 1}, {"run", false, -1, 0}}},
    // Host calls inside blocks entered from loops, seen by hosts that read the frame records, save
    // them, call back into the module, wait, stop or reset it, or fail.
    {"host_calls_in_loop_bodies",
     "function run(n) { var s = 0; for (var i = 0; i < n; i++) { look(); { if (i == 2) { { look(); s += value(); "
     "} } } trace(i); { { snap(); } } } look(); return s; }",
     {kTop, {"run", false, -1, 4}, {"run", false, -1, 1}, kRestore, {"run", false, -1, 3}}},
    {"host_calls_back_into_the_module",
     "var g = 0;\nfunction inner() { for (var k = 0; k < 2; k++) { { look(); g++; } } return g; }\n"
     "function run(n) { var t = 0; for (var i = 0; i < n; i++) { { t = t + again(); look(); } } return t; }",
     {kTop, {"run", false, -1, 3}, {"inner", false, -1, 0}}},
    // inner() calling back into itself through the host: the nesting stops at the host's limit.
    // What a host function reads as the last code after each way a loop, a block or a call ends.
    {"last_code_after_each_way_of_going_on",
     "var g = 0;\nfunction leaf(n) { if (n < 2) { return n; } return n - 1; }\n"
     "function noret(n) { g = n; }\n"
     "function run(n) { for (var i = 0; i < n; i++) { g = g + i; } look();\n"
     "  for (var j = 0; j < n; j++) { if (j == 2) { break; } } look();\n"
     "  for (var m = 0; m < n; m++) { if (m < n) { continue; } } look();\n"
     "  var k = 0; while (k < n) { k++; } look();\n"
     "  if (n > 100) { g = 1; } look(); if (n > 100) { g = 1; } else { g = 2; } look();\n"
     "  if (n > 100) { g = 1; } else if (n > 1) { g = 3; } look();\n"
     "  var v = leaf(n); look(); noret(n); look(); { g = g + 1; } look(); var w = leaf(1) + leaf(n); look();\n"
     "  for (var q = 0; q < n; q++) { { look(); } if (q == 1) { look(); } }\n"
     "  while (k > 0) { k = k - 1; if (k == 1) { look(); } } return g + v + w; }",
     {kTop, {"run", false, -1, 5}, {"run", false, -1, 0}, {"run", false, -1, 1}, {"run", false, -1, 5}}},
    {"host_call_back_into_itself",
     "var n = 0;\nfunction inner() { n++; { look(); } var r = again(); return r + n; }",
     {kTop, {"inner", false, -1, -1}, {"inner", false, -1, -1}}},
    {"waits_and_stops_in_loop_bodies",
     "function f() { for (var i = 0; i < 4; i++) { { look(); var r = wait(); trace(r); } if (i == 2) { { "
     "stopwait(); trace(9); } } } trace(\"end\"); }",
     {kTop, {"f", false, -1, -1}, {"f", true, 3, -1}, kRestore, {"f", true, -1, -1}, {"f", true, -1, -1},
      {"f", true, -1, -1}, {"f", false, -1, -1}}},
    {"host_stops_resets_or_fails_in_loop_bodies",
     "function a(n) { for (var i = 0; i < n; i++) { { if (i == 1) { stopall(); } trace(i); } } return 5; }\n"
     "function b(n) { for (var i = 0; i < n; i++) { { trace(i); if (i == 2) { { fail(); } } } } return 6; }\n"
     "function c(n) { for (var i = 0; i < n; i++) { { trace(i); { again(); } } } return 7; }\n"
     "function d(n) { var k = 0; while (k < n) { { k++; look(); if (k == 2) { reset(); } } } return k; }",
     {kTop, {"a", false, -1, 3}, {"b", false, -1, 4}, {"c", false, -1, 2}, {"d", false, -1, 3}}},
    {"host_calls_in_top_level_blocks",
     "var g = 0;\nfor (var i = 0; i < 3; i++) { { look(); g = g + value(); } if (i == 1) { { snap(); again(); } } }\n"
     "function inner() { { look(); } return g; }\n{ { trace(g); look(); } }",
     {kTop, kRestore, {"inner", false, -1, 0}, kTop}},
    {"host_calls_at_the_frame_table_cap",
     "function r(n) { if (n > 0) { { value(); } q(n - 1); } { novalue(); } }\n"
     "function q(n) { r(n); }\n"
     "function run(n) { for (var i = 0; i < 2; i++) { { value(); } } r(n); return n; }",
     {kTop, {"run", false, -1, 3300}, {"run", false, -1, 3400}, {"run", false, -1, 3}}},
    // Parameters bound from callers of every depth: the same function called from several
    // functions and the top-level code, with its hidden variables deeper in the caller's stack
    // than the last time, nested in its own arguments, in a recursion, with a float and across
    // waits and restores.
    {"parameters_bound_from_callers_of_every_depth",
     "function f(a, b, c) { return a * 100 + b * 10 + c; }\n"
     "function one(x) { return x; }\n"
     "function g(x) { var k = x; { var m = k + 1; { return f(x, m, f(k, 0, one(m))); } } }\n"
     "function h(n) { if (n > 0) { return hh(n - 1) + f(n, 1, 1); } return 0; }\n"
     "function hh(n) { return h(n); }\n"
     "var q = f(1, 2, 3) + g(2);\n"
     "function run(n) { var t = f(1, 2, 3); { var a = 1; { var b = a + n; t = t + g(b) + f(g(1), f(1, 1, 1), 3); } } "
     "t = t + h(3) + g(f(n, 0, 0)) + q; var fl = f(1.5, n, 0.25); trace(fl); return t; }\n"
     "function w(n) { var k = f(n, 1, 0); { var r = wait(); k = k + f(r, one(k), g(r)); } return f(k, wait(), 1); }",
     {kTop, {"run", false, -1, 4}, {"w", false, -1, 2}, kRestore, {"w", true, 3, -1}, kRestore, {"w", true, 4, -1},
      {"run", false, -1, 0}}},
    // Parameters bound while the caller's stack holds another call's hidden variables of the same
    // function above or below them, at the same depth from callers of different shapes, with a
    // text argument that a straight run does not bind.
    {"parameters_bound_over_hidden_variables_of_the_same_function",
     "function f(a, b) { if (a < 0) { return b; } return a + 1; }\n"
     "function p(n) { var x = 1; var y = 2; return f(n, \"s\") + x + y; }\n"
     "function q(n) { return f(f(n, \"t\"), \"s\"); }\n"
     "function r(n) { var x = 1; return f(n, f(x, \"u\")); }\n"
     "function s(n) { var x = n; return f(x, f(x, f(x, \"v\"))); }\n"
     "function e(n) { return f(n, f()); }\n"
     "function run(n) { var t = 0; for (var i = 0; i < n; i++) { t = t + p(i) + e(i) + q(i) + r(i) + s(i) + f(i, \"w\");\n"
     "  } return t; }",
     {kTop, {"run", false, -1, 6}, {"q", false, -1, 2}, {"s", false, -1, 3}, {"run", false, -1, 3}}},
    // A host function that swaps the addition handler for one of the host's own and back while
    // blocks are held, around script calls and frame records read in between.
    {"host_swaps_the_handlers_in_loop_bodies",
     "function f(x) { return x + 1; }\n"
     "function run(n) { var s = 0; for (var i = 0; i < n; i++) { { s = s + f(i); if (i == 1) { { swap(); look(); } } "
     "s = s + 2; if (i == 3) { swap(); } look(); } } return s + f(n); }",
     {kTop, {"run", false, -1, 5}, {"run", false, -1, 2}, kRestore, {"run", false, -1, 6}}},
    // Loops whose bodies call host functions run round after round in held frames: values of each
    // kind come back, the frames are looked at and saved, and callbacks wait, fail, stop or reset
    // the module, run it again or swap the handlers in the middle of the rounds; divisions by zero
    // stop a round in the body and in the increment.
    {"host_loops_meet_callbacks_of_every_kind",
     "var g = 0; var top = 0; for (var j = 0; j < 3; j++) { top = top + value(); look(); }\n"
     "function inner() { g = g + 1; if (g == 3) { stopall(); } if (g == 5) { fail(); } if (g == 7) { reset(); } "
     "return g; }\n"
     "function run(n) { var s = 0; for (var i = 0; i < n; i++) { trace(i); s = s + value(); look(); } return s; }\n"
     "function nested(n) { var s = 0; for (var i = 0; i < n; i++) { for (var k = 0; k < i; k++) { s = s + k; "
     "look(); } } return s; }\n"
     "function runs(n) { var s = 0; for (var i = 0; i < n; i++) { s = s + again(); look(); } return s; }\n"
     "function kinds(n) { var t = 0; for (var i = 0; i < n; i++) { t = t + value(); i = i + novalue(); look(); "
     "t = text(); } trace(t); var k = 0; while (k < n) { k = k + value(); look(); } return k; }\n"
     "function waits(n) { var s = 0; for (var i = 0; i < n; i++) { var r = wait(); s = s + r; look(); } return s; }\n"
     "function bodies(n) { var s = 0; for (var i = 0; i < n; i++) { look(); s = s + 9 / (2 - i); } return s; }\n"
     "function steps(n) { var k = 0; var i = 0; for (var s = 0; i < n; k = 6 / (3 - i)) { i = i + novalue(); "
     "look(); } return k; }\n"
     "function swaps(n) { var s = 0; for (var i = 0; i < n; i++) { s = s + i; swap(); look(); } return s; }\n"
     "function floats(n) { var f = 0.5; for (var i = 0; i < n; i++) { f = f * 1.5 + value(); snap(); } trace(f); "
     "return n; }",
     {kTop, {"run", false, -1, 5}, {"run", false, -1, 3}, {"nested", false, -1, 4}, {"runs", false, -1, 6},
      {"runs", false, -1, 6}, {"kinds", false, -1, 4}, {"waits", false, -1, 3}, {"waits", true, 5, -1}, kRestore,
      {"waits", true, 6, -1}, {"waits", true, -1, -1}, {"bodies", false, -1, 4}, {"steps", false, -1, 2},
      {"steps", false, -1, 5}, {"swaps", false, -1, 3}, {"swaps", false, -1, 2}, {"run", false, -1, 4},
      {"floats", false, -1, 4}, kRestore, {"run", false, -1, 2}, {"runs", false, -1, 6}, {"run", false, -1, 2}}},
    // Host loops of many rounds whose stretches between calls run compiled once checked: what the
    // calls see of the stack (arguments, frame records, generations) round after round; results
    // of every kind and waits from turn() in the middle of the rounds; divisions by zero and
    // conditions that end the loop after a call, in the body, between calls and in the increment;
    // floats; entries of their own on later runs, for the body and for the increment once a run
    // under a host's own handlers gave each its entry; while loops that call in their own block;
    // one call or several in a round.
    {"host_loop_stretches_between_calls",
     "var g = 0;\nfunction inner() { g = g + 1; return g; }\n"
     "function looks(n) { var s = 0; for (var i = 0; i < n; i++) { s = s + i * 3; look(); } return s; }\n"
     "function traces(n) { var t = 1.5; for (var i = 0; i < n; i = i + 2) { t = t * 0.5; trace(i * 2 + 1); } "
     "trace(t); return n; }\n"
     "function decls(n) { var t = 0; for (var i = 0; i < n; i++) { var r = value(); t = t + r * i; } return t; }\n"
     "function zero(n) { var s = 0; for (var i = 0; i < n; i++) { look(); s = s + 12 / (4 - i); } return s; }\n"
     "function steps(n) { var k = 0; var i = 0; for (var j = 0; i < n; k = k + 30 / (6 - i)) { look(); i = i + 1; } "
     "return k; }\n"
     "function floats(n) { var f = 0.25; for (var i = 0; i < n; i++) { f = f * 1.5 + 0.5; trace(f); } return n; }\n"
     "function whiles(n) { var k = 0; while (k < n) { k = k + value(); } return k; }\n"
     "function nests(n) { var k = 0; while (k < n) { k = k + 1; { var r = k * 2; trace(r); } } return k; }\n"
     "function flats(n) { var k = 0; var t = 0.5; while (k < n) { k = k + 1; t = t * 2.0; trace(k * 3); "
     "t = t - 0.25; } trace(t); return k; }\n"
     "function owns(n) { g = g + 1; if (g == 1) { swap(); } var s = 0; for (var i = 0; i < n; i++) { s = s + i; "
     "look(); } if (g == 1) { swap(); } return s; }\n"
     "function flatturns(n) { var k = 0; while (k < n) { var r = turn(); k = k + 1; } return k; }\n"
     "function multi(n) { var s = 0; for (var i = 0; i < n; i++) { trace(i); s = s + value() * i; look(); "
     "s = s - 1; } return s; }\n"
     "function multiflat(n) { var k = 0; while (k < n) { look(); k = k + 1; trace(k * 5); var q = 18 / (7 - k); } "
     "return k; }\n"
     "function multiturns(n) { var k = 0; for (var i = 0; i < n; i++) { var a = turn(); k = k + 1; var b = turn(); "
     "} return k; }\n"
     "function flatlooks(n) { var k = 0; var z = 0; while (k < n) { k = k + 1; look(); z = 24 / (6 - k); } "
     "return z; }\n"
     "function turns(n) { var k = 0; for (var i = 0; i < n; i++) { var r = turn(); k = k + 2; } return k; }",
     {kTop, {"looks", false, -1, 0}, {"looks", false, -1, 1}, {"looks", false, -1, 3}, {"looks", false, -1, 9},
      {"looks", false, -1, 9}, {"traces", false, -1, 13}, {"decls", false, -1, 7}, {"decls", false, -1, 7},
      {"zero", false, -1, 3}, {"zero", false, -1, 8}, {"steps", false, -1, 5}, {"steps", false, -1, 9},
      {"floats", false, -1, 6}, {"whiles", false, -1, 40}, {"nests", false, -1, 7}, {"nests", false, -1, 7},
      {"flats", false, -1, 12}, {"flatlooks", false, -1, 5}, {"flatlooks", false, -1, 9},
      {"flatturns", false, -1, 40}, {"flatturns", true, 3, -1}, kRestore, {"flatturns", true, 4, -1},
      {"owns", false, -1, 6}, {"owns", false, -1, 6}, {"owns", false, -1, 7}, {"multi", false, -1, 1},
      {"multi", false, -1, 2}, {"multi", false, -1, 9}, {"multi", false, -1, 9}, {"multiflat", false, -1, 5},
      {"multiflat", false, -1, 12}, {"multiturns", false, -1, 30}, {"multiturns", true, 7, -1}, kRestore,
      {"multiturns", true, 8, -1}, {"turns", false, -1, 30}, {"turns", true, 5, -1}, kRestore,
      {"turns", true, 6, -1}, {"turns", false, -1, 12}, {"looks", false, -1, 5}}},
    // Script functions of 0 to 6 parameters called in a loop, some of them from the host too, in
    // turn with the calls from the script.
    {"calls_of_zero_to_six_arguments",
     "function z() { return 7; }\n"
     "function a1(a) { return a + 1; }\n"
     "function a2(a, b) { return a + b; }\n"
     "function a3(a, b, c) { var x = a * b; return x - c; }\n"
     "function a4(a, b, c, d) { if (a > 1000) { return a - b; } return a + b + c + d; }\n"
     "function a5(a, b, c, d, e) { var t = \"\"; t = t + e; return a + b + c + d; }\n"
     "function a6(a, b, c, d, e, g) { var x = a + b + c; return x + d + e + g; }\n"
     "function run(n) { var s = 0; for (var i = 0; i < n; i++) { s = s + z(); s = a1(s); s = a2(s, i);\n"
     "    s = a3(s, 2, i); s = a4(s, i, 1, 2); s = a5(s, i, 1.5, 2, \"e\"); s = a6(s, i, 1, 2, 3, 4); } return s; }",
     {kTop, {"run", false, -1, 3}, {"a1", false, -1, 4}, {"run", false, -1, 30}, {"z", false, -1, -1},
      {"a1", false, -1, 9}, {"run", false, -1, 12}, {"a1", false, -1, 1}, {"run", false, -1, 40}}},
    // Recursions started from the host and from a script in turn; one whose outermost return gives
    // a text after numbers from the levels below.
    {"recursions_from_the_host_and_from_a_script_in_turn",
     "function fa(n) { if (n < 2) { return n; } return fb(n - 1) + fb(n - 2); }\n"
     "function fb(n) { if (n < 2) { return n; } return fa(n - 1) + fa(n - 2); }\n"
     "function sa(n) { if (n == 0) { return 5; } var k = sb(n - 1); if (n == 4) { return \"top\"; } "
     "return k + 1; }\n"
     "function sb(n) { var k = sa(n); return k; }\n"
     "function run(n) { return fa(n) + sa(n - 3); }",
     {kTop, {"fa", false, -1, 10}, {"run", false, -1, 10}, {"fa", false, -1, 7}, {"fb", false, -1, 9},
      {"run", false, -1, 5}, {"sa", false, -1, 4}, {"sa", false, -1, 3}, {"fa", false, -1, 12},
      {"sb", false, -1, 6}, {"run", false, -1, 3}}},
    // A call in a loop that waits in the called function, saved and resumed; a call in a loop
    // that fails partway through; a host function called in a loop beside script calls.
    {"calls_in_loops_that_wait_fail_or_call_the_host",
     "function w(n) { var a = n * 2; if (n == 2) { var r = wait(); a = a + r; } return a + 1; }\n"
     "function waits(n) { var s = 0; for (var i = 0; i < n; i++) { s = s + w(i); } return s; }\n"
     "function f(n) { if (n == 4) { var t = \"x\"; return t - 1; } return n * 3; }\n"
     "function fails(n) { var s = 0; for (var i = 0; i < n; i++) { s = s + f(i); } return s; }\n"
     "function hosts(n) { var s = 0; for (var i = 0; i < n; i++) { s = s + value(); trace(i); s = s + f(1); } "
     "return s; }",
     {kTop, {"waits", false, -1, 5}, {"waits", true, 6, -1}, kRestore, {"waits", true, -1, -1},
      {"waits", false, -1, 2}, {"fails", false, -1, 3}, {"fails", false, -1, 9}, {"fails", false, -1, 4},
      {"hosts", false, -1, 20}, {"waits", false, -1, 4}, {"hosts", false, -1, 2}}},
};

// turn(): an answer that changes with the calls made to it, one count for each side: numbers, a
// float, a text, no value, a wait and a failure in turn.
QSTATUS Turn(BrixScriptContext*, BrixScriptModule*, BrixScriptFunction*, BrixScriptFrame*, uint32_t,
             BrixScriptTypeWord, uintptr_t word1, uintptr_t, uintptr_t, uint8_t, BrixScriptValue* result, uint32_t,
             uint32_t)
{
    uint32_t k = (*(uint32_t*)word1)++ % 16;
    result->kind = BRIXSCRIPT_KIND_ULONG;
    result->value = k;
    switch (k) {
    case 5:
        result->kind = BRIXSCRIPT_KIND_FLOAT;
        result->value = BrixScriptFloatToBits(2.5f);
        break;
    case 9:
        result->kind = BRIXSCRIPT_KIND_STRING;
        result->value = (uintptr_t)BrixScriptStrDup("turn");
        break;
    case 12:
        return BRIXSCRIPT_CONTINUE_NO_VALUE;
    case 13:
        return BRIXSCRIPT_WAIT;
    case 15:
        return QS_FAIL;
    default:
        break;
    }
    return BRIXSCRIPT_CONTINUE;
}

TEST(ScriptDifferential, DispatchLoopMatchesTheHandlers)
{
    for (const Program& p : kPrograms) {
        DifferentialSide fast(false), reference(true);
        uint32_t fastTurns = 0, referenceTurns = 0;
        BrixScriptRegisterHostFunction(fast.host.ctx, fast.host.mod, "turn", Turn, 0, (uintptr_t)&fastTurns, 0, 0);
        BrixScriptRegisterHostFunction(reference.host.ctx, reference.host.mod, "turn", Turn, 0,
                                       (uintptr_t)&referenceTurns, 0, 0);
        ASSERT_EQ(fast.host.Load(p.source), 0) << p.label << " " << fast.host.Error();
        ASSERT_EQ(reference.host.Load(p.source), 0) << p.label;
        for (size_t i = 0; i < p.steps.size(); ++i)
            EXPECT_EQ(RunStep(fast, p.steps[i]), RunStep(reference, p.steps[i])) << p.label << " step " << i;
    }
}


// Text compiled into a module that has run already adds instructions to blocks that ran and
// symbols to their function: the runs after it take the new code like the handlers do.
TEST(ScriptDifferential, CodeCompiledIntoAModuleThatRanRunsAsCompiled)
{
    const std::string more = "var b = a; b = b * 3; a = a - 1;\nfunction f(n) { var c = n; c = c + b; return c * a; }";
    DifferentialSide fast(false), reference(true);
    for (DifferentialSide* side : {&fast, &reference})
        ASSERT_EQ(side->host.Load("var a = 1; a = a + 2;\nfunction g(n) { var c = n; c = c - 1; return c; }"), 0);
    ASSERT_EQ(RunStep(fast, kTop), RunStep(reference, kTop));
    ASSERT_EQ(RunStep(fast, {"g", false, -1, 5}), RunStep(reference, {"g", false, -1, 5}));
    for (DifferentialSide* side : {&fast, &reference})
        ASSERT_EQ(BrixScriptCompileText(side->host.ctx, side->host.mod, more.data(), more.size(), 0, 1), 0)
            << side->host.Error();
    for (const Step& step : {kTop, Step{"f", false, -1, 4}, Step{"g", false, -1, 7}})
        EXPECT_EQ(RunStep(fast, step), RunStep(reference, step)) << (step.name ? step.name : "top");
}
// The loops above that should run their iterations as one program were taken that way, so that
// the comparison covers that path too.
uint32_t FusedLoops(const BrixScriptFunction* fn, uint8_t state = BS_FUSED_MAY)
{
    uint32_t n = 0;
    for (uint32_t i = 0; i < fn->blockCount; ++i)
        n += fn->blocks[i]->fusedState == state && fn->blocks[i]->fusedMisses == 0;
    for (uint32_t i = 0; i < fn->childCount; ++i)
        n += FusedLoops(fn->children[i], state);
    return n;
}

TEST(ScriptDifferential, SimpleLoopsRunAsOneProgram)
{
    const struct {
        const char* label;
        uint32_t fused;
        uint32_t nested;  // loops that ran with the loops they hold
    } kExpected[] = {{"counting_loop_then_snap", 1, 0}, {"while_loops_and_logic", 2, 0},
                     {"loops_over_globals_and_wrapping", 2, 0}, {"loop_bound_changes_inside", 2, 0},
                     {"loops_in_recursion_and_nested_loops", 2, 1}, {"loop_records_after_many_rounds", 2, 0},
                     {"branching_loops_then_look", 3, 0}, {"globals_and_texts_in_branching_loops", 1, 0},
                     {"branching_inner_loops_entered_again", 3, 0}, {"returns_from_nested_loops_on_one_way", 0, 0},
                     {"break_and_continue_at_several_depths", 2, 0},
                     {"loops_breaking_from_every_depth_entered_again", 2, 0}};
    for (const auto& e : kExpected) {
        const Program* p = nullptr;
        for (const Program& q : kPrograms)
            if (std::string(q.label) == e.label)
                p = &q;
        ASSERT_NE(p, nullptr) << e.label;
        DifferentialSide fast(false);
        ASSERT_EQ(fast.host.Load(p->source), 0) << e.label;
        for (const Step& step : p->steps)
            RunStep(fast, step);
        EXPECT_EQ(FusedLoops(&fast.host.mod->root), e.fused) << e.label;
        EXPECT_EQ(FusedLoops(&fast.host.mod->root, BS_FUSED_NESTED), e.nested) << e.label;
    }
}

// The loops above whose bodies call host functions ran their rounds held.
TEST(ScriptDifferential, HostLoopsRunHeld)
{
    const Program* p = nullptr;
    for (const Program& q : kPrograms)
        if (std::string(q.label) == "host_loops_meet_callbacks_of_every_kind")
            p = &q;
    ASSERT_NE(p, nullptr);
    DifferentialSide fast(false);
    ASSERT_EQ(fast.host.Load(p->source), 0);
    for (const Step& step : {kTop, Step{"run", false, -1, 5}, Step{"nested", false, -1, 4}, Step{"floats", false, -1, 4}})
        RunStep(fast, step);
    EXPECT_EQ(FusedLoops(&fast.host.mod->root, BS_FUSED_HOST), 4u);
}

// The host loops above with one call in the body ran their stretches between calls compiled.
TEST(ScriptDifferential, HostLoopStretchesRunCompiled)
{
    const Program* p = nullptr;
    for (const Program& q : kPrograms)
        if (std::string(q.label) == "host_loop_stretches_between_calls")
            p = &q;
    ASSERT_NE(p, nullptr);
    DifferentialSide fast(false);
    uint32_t turns = 0;
    BrixScriptRegisterHostFunction(fast.host.ctx, fast.host.mod, "turn", Turn, 0, (uintptr_t)&turns, 0, 0);
    ASSERT_EQ(fast.host.Load(p->source), 0);
    RunStep(fast, kTop);
    for (const Step& step : {Step{"looks", false, -1, 9}, Step{"traces", false, -1, 13}, Step{"decls", false, -1, 7},
                             Step{"zero", false, -1, 8}, Step{"steps", false, -1, 9}, Step{"floats", false, -1, 6},
                             Step{"whiles", false, -1, 40}, Step{"flats", false, -1, 12},
                             Step{"multi", false, -1, 9}, Step{"multiflat", false, -1, 5},
                             Step{"nests", false, -1, 7}, Step{"turns", false, -1, 12}}) {
        uint64_t before = g_bsHostStretchesTaken;
        RunStep(fast, step);
        EXPECT_GT(g_bsHostStretchesTaken, before) << step.name;
    }
}

// Stretches of the programs above that should run as compiled programs were taken that way, so
// that the comparison covers that path too.
uint32_t StraightRuns(const BrixScriptFunction* fn)
{
    uint32_t n = 0;
    for (uint32_t i = 0; i < fn->blockCount; ++i) {
        const BsQuickBlock* q = fn->blocks[i]->quick;
        for (uint32_t k = 0; q && k < q->count; ++k)
            n += q->straight[k].run != nullptr;
    }
    for (uint32_t i = 0; i < fn->childCount; ++i)
        n += StraightRuns(fn->children[i]);
    return n;
}

TEST(ScriptDifferential, StraightStretchesRunCompiled)
{
    for (const char* label : {"mutual_recursion", "straight_runs_with_kinds_that_change",
                              "straight_runs_meeting_a_zero_divisor", "straight_runs_on_stacks_that_grow",
                              "straight_runs_around_waits_and_restores", "straight_runs_between_host_calls",
                              "straight_runs_returning_kinds_that_change", "straight_runs_through_aliases_and_globals",
                              "straight_runs_binding_parameters", "straight_runs_passing_if_blocks",
                              "straight_runs_returning_from_if_blocks", "straight_runs_returning_on_stacks_that_end"}) {
        const Program* p = nullptr;
        for (const Program& q : kPrograms)
            if (std::string(q.label) == label)
                p = &q;
        ASSERT_NE(p, nullptr) << label;
        DifferentialSide fast(false);
        ASSERT_EQ(fast.host.Load(p->source), 0) << label;
        for (const Step& step : p->steps)
            RunStep(fast, step);
        EXPECT_GT(StraightRuns(&fast.host.mod->root), 0u) << label;
    }
}

// A function called from the host and from a script in turn keeps a compiled run for each: both
// ways of calling it go through a compiled run in the comparison.
TEST(ScriptDifferential, FunctionsCalledFromTheHostAndFromScriptsKeepBothRuns)
{
    const Program* p = nullptr;
    for (const Program& q : kPrograms)
        if (std::string(q.label) == "recursions_from_the_host_and_from_a_script_in_turn")
            p = &q;
    ASSERT_NE(p, nullptr);
    DifferentialSide fast(false);
    ASSERT_EQ(fast.host.Load(p->source), 0);
    for (const Step& step : p->steps)
        RunStep(fast, step);
    const BrixScriptFunction* fa = BsFindTopLevelFunction(fast.host.mod, "fa");
    ASSERT_NE(fa, nullptr);
    const BsQuickBlock* q = fa->root.quick;
    ASSERT_NE(q, nullptr);
    EXPECT_NE(q->straight[0].run, nullptr);
    EXPECT_NE(q->straight[0].spare, nullptr);
}

// Loops made up from a few kinds of statements (integers, floats, divisions that may meet zero,
// declarations in the body, nested blocks and variables whose kind changes), each run for a few
// counts on both sides.
std::string GeneratedLoop(uint32_t& seed)
{
    auto next = [&seed](uint32_t range) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % range;
    };
    static const char* const kStatements[] = {
        "a = b + 3;", "b = a * c - i;", "c += a / (b + 1);", "c = (a < b) && (c != 2) || i >= 5;",
        "f = f * 1.5;", "f *= 0.5;", "b = 7;", "c = a == b;", "a = a - c * 2;",
        "u = i;", "u = u + 1.25;", "g = f > 2.0;", "a += 2654435761;", "c = c / 3;", "u += 1;", "a = b / c;",
        "g = g + f;", "a = a * a;", "b = b;", "c = c - a;"};
    const uint32_t kinds = sizeof(kStatements) / sizeof(kStatements[0]);
    std::string body;
    for (uint32_t k = 1 + next(4); k > 0; --k) {
        uint32_t pick = next(kinds + 2);
        std::string t = "t" + std::to_string(k);
        if (pick == kinds)
            body += "var " + t + " = a + " + std::to_string(next(5)) + "; c = " + t + ";";
        else if (pick == kinds + 1)
            body += "{ var " + t + " = a; a = b; b = " + t + "; }";
        else
            body += kStatements[pick];
        body += " ";
    }
    std::string loop = next(2) ? "for (var i = 0; i < n; i++) { " + body + "}"
                               : "var i = 0; while (i < n) { i++; " + body + "}";
    std::string vars = "var a = " + std::to_string(next(9)) + "; var b = " + std::to_string(next(9)) +
                       "; var c = 1; var f = 0.75; var u; var g = 0; ";
    std::string end = " snap(); trace(a); trace(b); trace(c); trace(f); trace(u); trace(g);";
    // Now and then the loop runs in the top-level code, on the module's globals.
    if (next(4) == 0)
        return "var n = " + std::to_string(next(30)) + "; " + vars + loop + end;
    return "function run(n) { " + vars + loop + end + " return a; }";
}

TEST(ScriptDifferential, GeneratedLoopsMatchTheHandlers)
{
    uint32_t seed = 12345;
    const int programs = 150;
    int fused = 0;
    for (int program = 0; program < programs; ++program) {
        std::string source = GeneratedLoop(seed);
        DifferentialSide fast(false), reference(true);
        ASSERT_EQ(fast.host.Load(source), 0) << source << " " << fast.host.Error();
        ASSERT_EQ(reference.host.Load(source), 0) << source;
        ASSERT_EQ(RunStep(fast, kTop), RunStep(reference, kTop)) << source;
        for (int64_t n : {0, 1, 6, 23}) {
            if (BrixScriptFunctionExists(fast.host.ctx, fast.host.mod, "run") < 0)
                break;
            Step step = {"run", false, -1, n};
            ASSERT_EQ(RunStep(fast, step), RunStep(reference, step)) << source << " n=" << n;
        }
        fused += FusedLoops(&fast.host.mod->root) > 0;
    }
    EXPECT_GT(fused, programs / 3);
}

// Programs made from bytes as the differential fuzzer makes them: loops of every form whose
// rounds call host functions of every kind, every other one rewritten to use every instruction,
// run call by call as the fuzzer runs them.
TEST(ScriptDifferential, LoopProgramsMatchTheHandlers)
{
    uint32_t seed = 777;
    for (int program = 0; program < 40; ++program) {
        std::vector<uint8_t> bytes(40 + program * 4);
        for (uint8_t& b : bytes) {
            seed = seed * 1664525u + 1013904223u;
            b = (uint8_t)(seed >> 24);
        }
        std::string source = LoopProgram(bytes.data(), bytes.size());
        DifferentialSide fast(false), reference(true);
        if (program % 2) {
            std::vector<uint8_t> image = RareInstructionImage(source);
            ASSERT_FALSE(image.empty()) << source;
            ASSERT_EQ(fast.host.LoadImage(image.data(), image.size()), 0) << source << "\n" << fast.host.Error();
            ASSERT_EQ(reference.host.LoadImage(image.data(), image.size()), 0) << source;
        } else {
            ASSERT_EQ(fast.host.Load(source), 0) << source << "\n" << fast.host.Error();
            ASSERT_EQ(reference.host.Load(source), 0) << source;
        }
        reference.Bound(200000, 4096);
        EXPECT_EQ(FirstDifference(fast, reference), "") << source;
    }
}

}  // namespace
