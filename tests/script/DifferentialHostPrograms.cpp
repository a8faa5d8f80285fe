// Differential programs: host functions called from loops, blocks and held calls, parameters bound
// from callers, and calls in loops that wait, fail or call the host.
#include "tests/script/DifferentialPrograms.h"

namespace {

const std::vector<DifferentialProgram> kPrograms = {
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
    // one call or several in a round; texts passed to the calls.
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
     "function turns(n) { var k = 0; for (var i = 0; i < n; i++) { var r = turn(); k = k + 2; } return k; }\n"
     "function locals(n) { var s = 0; for (var i = 0; i < n; i++) { var a = value() + i; var b = a * 2; "
     "s = s + b; var c = again(); s = s + c - a; } return s; }\n"
     "function texts(n) { var t = \"name\"; for (var i = 0; i < n; i++) { trace(t); trace(\"lit\"); } trace(t); "
     "return n; }",
     {kTop, {"texts", false, -1, 9}, {"texts", false, -1, 9}, {"looks", false, -1, 0}, {"looks", false, -1, 1}, {"looks", false, -1, 3}, {"looks", false, -1, 9},
      {"looks", false, -1, 9}, {"traces", false, -1, 13}, {"decls", false, -1, 7}, {"decls", false, -1, 7},
      {"zero", false, -1, 3}, {"zero", false, -1, 8}, {"steps", false, -1, 5}, {"steps", false, -1, 9},
      {"floats", false, -1, 6}, {"whiles", false, -1, 40}, {"nests", false, -1, 7}, {"nests", false, -1, 7},
      {"flats", false, -1, 12}, {"flatlooks", false, -1, 5}, {"flatlooks", false, -1, 9},
      {"flatturns", false, -1, 40}, {"flatturns", true, 3, -1}, kRestore, {"flatturns", true, 4, -1},
      {"owns", false, -1, 6}, {"owns", false, -1, 6}, {"owns", false, -1, 7}, {"multi", false, -1, 1},
      {"multi", false, -1, 2}, {"multi", false, -1, 9}, {"multi", false, -1, 9}, {"multiflat", false, -1, 5},
      {"multiflat", false, -1, 12}, {"multiturns", false, -1, 30}, {"multiturns", true, 7, -1}, kRestore,
      {"multiturns", true, 8, -1}, {"turns", false, -1, 30}, {"turns", true, 5, -1}, kRestore,
      {"turns", true, 6, -1}, {"turns", false, -1, 12}, {"looks", false, -1, 5}, {"locals", false, -1, 9},
      {"locals", false, -1, 9}}},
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
    // Returns that go on at the end of a block: the last statement of an if, else-if, else or plain
    // block entered for real (a host function seen first) or held, of a while loop's body or of the
    // top-level code, from callees that return inside a block of theirs; and handlers the host calls
    // under the top-level frame, with and without a value.
    {"returns_that_go_on_at_the_end_of_a_block",
     "var g = 0;\nfunction f(n) { if (n < 2) { return n; } g = g + n; return g; }\nfunction h() { g = g + 1; }\n"
     "function run(n) { if (n > 2) { look(); f(n); } else if (n > 1) { value(); h(); } else { { look(); f(1); } }\n"
     "  { { novalue(); h(); } } for (var i = 0; i < n; i++) { { f(i); } if (i == 1) { look(); f(i); } }\n"
     "  var k = 0; while (k < n) { k = k + 1; f(k); } while (k > 0) { look(); k = k - 1; f(k); } return g; }\n"
     "function top(n) { return f(n); }\n{ look(); f(2); } { f(1); }",
     {kTop, {"run", false, -1, 3}, {"run", false, -1, 2}, {"run", false, -1, 1}, {"top", false, -1, 4},
      {"h", false, -1, -1}, {"f", false, -1, 5}, kRestore, {"run", false, -1, 4}, {"top", false, -1, 1}}},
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
    // Blocks entered in each pass of a loop around script and host calls: the body, the branches
    // of an else-if chain and the step take and leave the first free entries of the frame table,
    // past held ones, with hosts reading the table, saving it, waiting and failing inside them.
    {"blocks_in_loop_passes_taking_free_entries",
     "function big(v, k) { return v > k; }\n"
     "function run(n) { var s = 0; for (var i = 0; i < n; i++) { if (big(i, 30)) { s = s + 2; }\n"
     "    else if (i == 3) { { var w = i * 3; s = s + w; look(); } } else { s = s + value(); }\n"
     "    { if (i == 35) { look(); snap(); } } } look(); return s; }\n"
     "function w(n) { var t = 0; for (var i = 0; i < n; i++) { if (big(i, 33)) { { t = t + wait(); look(); } }\n"
     "    else if (big(i, 1)) { t = t + 1; } else { { trace(i); } } } return t; }\n"
     "function f(n) { for (var i = 0; i < n; i++) { if (big(i, 34)) { { fail(); } } else { { trace(i); } } }\n"
     "  return n; }",
     {kTop, {"run", false, -1, 40}, kRestore, {"run", false, -1, 3}, {"w", false, -1, 36}, {"w", true, 5, -1},
      kRestore, {"w", true, 6, -1}, {"w", true, -1, -1}, {"f", false, -1, 40}, {"run", false, -1, 40}}},
    // Loops whose rounds branch around host calls, run round after round in held frames shown to
    // the host functions: a host's result as an if's condition going one way for many rounds and
    // then the other, or changing every round; host calls in an else-if chain's conditions and
    // bodies; a wait in a branch after many rounds, saved mid-loop and resumed; hosts that read
    // the frame table, save it and call back into the module; a host failing, a division by zero
    // and a stop in a branch; a break, a swap of handlers in a branch, and a continue; a variable
    // whose kind each way leaves otherwise.
    {"loops_branching_around_host_calls",
     "var g = 0;\n"
     "function odd(v) { return v - ((v / 2) * 2); }\n"
     "function inner() { g = g + 1; return g; }\n"
     "function cond(n) { var s = 0; for (var i = 0; i < n; i++) { if (value() > i) { s = s + 2; } else { s = s + 1; } }\n"
     "  return s; }\n"
     "function flips(n) { var s = 0; for (var i = 0; i < n; i++) { var v = value() + i;\n"
     "    if (v - ((v / 2) * 2)) { s = s + v; } else { { var w = i * 2; { s = s + w; } } } } return s; }\n"
     "function chain(n) { var s = 0; for (var i = 0; i < n; i++) { var v = i - ((i / 10) * 10);\n"
     "    if (v < 3) { s = s + value(); } else if (v < 6) { { var w = v / 2; trace(w); s = s + w; } }\n"
     "    else if (value() > v) { s = s + 3; } else { novalue(); } } return s; }\n"
     "function waits(n) { var s = 0; for (var i = 0; i < n; i++) { if (i == 25) { { s = s + wait(); } }\n"
     "    else { s = s + value(); } } return s; }\n"
     "function looks(n) { var s = 0; for (var i = 0; i < n; i++) { if (odd(i)) { s = s + value(); }\n"
     "    else { { if (i == 20) { look(); snap(); s = s + again(); } s = s + 1; } } } look(); return s; }\n"
     "function errs(n) { var s = 0; for (var i = 0; i < n; i++) { if (value() > (i - 20)) { s = s + 1; }\n"
     "    else { { fail(); } } } return s; }\n"
     "function divs(n) { var s = 0; for (var i = 0; i < n; i++) { if (value() > 3) { s = s + 12 / (30 - i); }\n"
     "    else { s = s + 1; } } return s; }\n"
     "function stops(n) { for (var i = 0; i < n; i++) { if (value() > (i - 20)) { trace(i); }\n"
     "    else { { stopall(); trace(99); } } } return n; }\n"
     "function leave(n) { var s = 0; for (var i = 0; i < n; i++) { if (value() > (i - 20)) { s = s + 1; } else { break; } }\n"
     "  return s; }\n"
     "function swaps(n) { var s = 0; for (var i = 0; i < n; i++) { if (value() > (i - 20)) { s = s + 1; }\n"
     "    else { { swap(); s = s + 2; swap(); } } if (odd(i)) { continue; } s = s + i; } return s; }\n"
     "function kinds(n) { var s = 0; for (var i = 0; i < n; i++) { var v = value() + i; var r = v - ((v / 3) * 3);\n"
     "    if (r == 0) { s = \"x\"; } else if (r == 1) { s = s + 1; } else { { s = i; } } trace(s); } return n; }",
     {kTop, {"cond", false, -1, 30}, {"cond", false, -1, 5}, {"flips", false, -1, 30}, {"chain", false, -1, 45},
      {"waits", false, -1, 40}, {"waits", true, 5, -1}, kRestore, {"waits", false, -1, 40}, kRestore,
      {"waits", true, 1, -1}, {"looks", false, -1, 40}, {"errs", false, -1, 40}, {"divs", false, -1, 40},
      {"stops", false, -1, 40}, {"leave", false, -1, 40}, {"swaps", false, -1, 40}, {"kinds", false, -1, 40},
      {"cond", false, -1, 30}}},
    // An else-if chain whose conditions call the host, each branch's way reading other symbols
    // than the ones before it: a local made in one branch, one made after the chain each round,
    // one made only in some rounds, and a wait in a branch after many rounds, resumed after a
    // restore with the map as the save left it.
    {"else_if_chain_ways_reading_other_symbols",
     "function chain(n) { var s = 0; for (var i = 0; i < n; i++) { var r = i - ((i / 4) * 4);\n"
     "    if (value() == r + 7) { s = s + 3; } else if (value() > r + 5) { { var w = r * 2; s = s + w; } }\n"
     "    else if (value() == r + 5) { s = s + 1; } else { s = s + 4; } var z = s + i; trace(z);\n"
     "    if (i > 20) { { var late = i; s = s + late; } } if (i == 30) { { s = s + wait(); } } } return s; }",
     {kTop, {"chain", false, -1, 28}, {"chain", false, -1, 40}, {"chain", true, 5, -1}, kRestore,
      {"chain", true, -1, -1}, {"chain", false, -1, 12}}},
    // Host functions whose callbacks write the variables that loops around them read, after
    // many rounds: numbers turned to texts, read by a flat top-level loop, by one that branches
    // around the calls, and by a function's loop.
    {"host_callbacks_writing_what_loops_read",
     "var u = 1; var t = 0; var k = 0;\n"
     "function inner() { if (t > 20) { u = \"s\"; k = \"q\"; } return 2; }\n"
     "for (var j = 0; j < 30; j++) { t = t + k; again(); t = t + u; }\n"
     "u = 1; t = 0; k = 0;\n"
     "for (var m = 0; m < 30; m++) { if (value() > (m - 25)) { t = t + u; again(); } else { { t = t + k; } } k = k + 1; }\n"
     "function run(n) { var s = 0; for (var i = 0; i < n; i++) { if (value() > i) { s = s + again(); }\n"
     "    else { { s = s + u; } } } return s; }",
     {kTop, {"run", false, -1, 20}}},
};

}  // namespace

const std::vector<DifferentialProgram>& HostCallPrograms()
{
    return kPrograms;
}
