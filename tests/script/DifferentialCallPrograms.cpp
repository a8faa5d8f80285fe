// Differential programs: calls, returns and recursion, held call frames, nested blocks, texts and
// floats, and waits inside blocks.
#include "tests/script/DifferentialPrograms.h"

namespace {

// Levels with three arguments and a loop each, calling from if-blocks; a wait, a failure or a host
// function looking at the frames at some levels.
const char* const kDeepLevels =
    "function ca(n, a, b) { var k = 0; for (var i = 0; i < 2; i++) { k = k + i; }\n"
    "  if (n == 0) { if (a == 0) { return wait(); } if (a == 1) { var t = \"x\"; return t - b; } return k; }\n"
    "  if (n == 250) { look(); } return cb(n - 1, a, b + k) + 1; }\n"
    "function cb(n, a, b) { if (n > 0) { var r = ca(n - 1, a, b); return r + 2; } return ca(0, a, b); }\n"
    "function waits(n) { return ca(n, 0, 1); }\n"
    "function bad(n) { return ca(n, 1, 1); }\n"
    "function run(n) { return ca(n, 2, 3); }";

const std::vector<DifferentialProgram> kPrograms = {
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
    // Callees whose run from their start returns at once, their frames ended in place: from a
    // plain caller, from a loop and from a callee, called by the host for their value, and with
    // their blocks taking free entries or their own ended frames, the table looked at and saved
    // between.
    {"callees_returning_from_their_start",
     "function lf(v) { if (v > 2) { return v - 2; } if (v == 1) { { v = v + 4; } } return v; }\n"
     "function lg(v) { var k = lf(v) + lf(v + 1); if (k > 3) { k = k + lf(k); } look(); return k; }\n"
     "function lr(n) { if (n > 0) { return lg(n - 1) + 1; } return lf(n); }\n"
     "function lw(n) { var s = 0; for (var i = 0; i < n; i++) { s = s + lf(i); if (i == 3) { look(); } }\n"
     "  return s + lg(n); }\n"
     "function run(n) { var a = lg(n); snap(); var b = lw(n); look(); return a + b + lr(n) + lf(n); }",
     {kTop, {"lf", false, -1, 1}, {"lg", false, -1, 2}, {"lg", false, -1, 3}, {"lg", false, -1, 4},
      {"run", false, -1, 5}, {"lg", false, -1, 5}, kRestore, {"lg", false, -1, 1}, {"lg", false, -1, 6},
      {"run", false, -1, 7}, {"lw", false, -1, 6}, {"lr", false, -1, 4}, {"lr", false, -1, 0}}},
    // Loops whose straight callee writes a global the loop reads after the call, of another kind
    // once a call before it changed the global it copies: on the top level (the loop's own stack
    // is the globals) and in a function.
    {"straight_callees_changing_the_kind_of_a_global",
     "var g = 0;\nvar h = 0;\nvar f = 0;\nvar s = 0;\n"
     "function seth(i, k) { if (i > k) { h = 0.5; } return 1; }\n"
     "function put() { g = h; }\n"
     "for (var i = 0; i < 60; i++) { s = s + seth(i, 30); g = i; put(); f = g * 2; }\n"
     "function run(n) { var t = 0; h = 0; for (var j = 0; j < n; j++) { t = t + seth(j, 25); g = j; put();\n"
     "  f = g * 2; } return t; }",
     {kTop, {"run", false, -1, 40}, {"run", false, -1, 10}, {"run", false, -1, 60}}},
    // Loops making the same call round after round, its frame taken again each time: callees that
    // return at once only in some rounds, two calls in turn, a callee with a frame live up the
    // caller's chain, a wait in the middle saved and restored, the table looked at after, and a
    // callee meeting a zero divisor after many rounds, with deep calls taking pooled stacks next;
    // then rounds making two calls each, of one function or of two, one of them returning at once
    // only in some rounds.
    {"loops_calling_again_in_turn",
     "function leaf(v) { return v + 1; }\n"
     "function odd(v) { if (v - ((v / 2) * 2) == 1) { var w = v * 3; { w = w + 1; } return w; } return v; }\n"
     "function stop(v) { if (v == 37) { return wait(); } return v; }\n"
     "function outer(n) { var s = 0; for (var i = 0; i < n; i++) { s = s + odd(i); }\n"
     "  for (var k = 0; k < n; k++) { s = s + leaf(k); s = s + odd(k); } look(); return s; }\n"
     "function deep(n) { if (n > 0) { return inner(n - 1) + 1; } return 0; }\n"
     "function inner(n) { var s = 0; for (var i = 0; i < 30; i++) { s = s + deep(0); s = s + i; }\n"
     "  if (n > 0) { s = s + deep(n - 1); } snap(); return s; }\n"
     "function waits(n) { var s = 0; for (var i = 0; i < n; i++) { s = s + stop(i); } return s; }\n"
     "function ca(v) { if (v > 20) { look(); } return v; }\n"
     "function cb(v) { return v / (30 - v); }\n"
     "function runa(n) { var s = 0; for (var i = 0; i < n; i++) { s = s + ca(i); } return s; }\n"
     "function runb(n) { var s = 0; for (var i = 0; i < n; i++) { s = s + cb(i); } return s; }\n"
     "function dbl(v) { return v * 2; }\n"
     "function two(n) { var s = 0; for (var i = 0; i < n; i++) { s = s + leaf(i); s = s + dbl(i); }\n"
     "  for (var j = 0; j < n; j++) { s = s + leaf(j) + leaf(s); s = s + ca(j); }\n"
     "  for (var k = 0; k < n; k++) { s = s + dbl(k); s = s + cb(k); } return s; }",
     {kTop, {"outer", false, -1, 40}, {"deep", false, -1, 3}, {"waits", false, -1, 50}, kRestore,
      {"waits", true, 5, -1}, {"outer", false, -1, 12}, {"deep", false, -1, 2}, {"runa", false, -1, 30},
      {"runb", false, -1, 40}, {"deep", false, -1, 4}, {"outer", false, -1, 6}, {"two", false, -1, 40},
      {"deep", false, -1, 3}}},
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
    // A wait at the bottom of a recursion whose frames and stacks the table made that run, saved and
    // restored there, then recursions past the restored entries, failing deep down and past the frame
    // cap, on a table and stacks that the restore made.
    {"waits_deep_in_recursions_restored_then_deeper",
     "function wa(n) { if (n == 0) { return wait(); } return wb(n - 1) + 1; }\n"
     "function wb(n) { if (n == 0) { return wait(); } { n = n + 0; } return wa(n - 1) + 2; }\n"
     "function run(n) { return wa(n); }\n"
     "function bad(n) { if (n == 0) { var t = \"x\"; return t - 1; } return bad2(n - 1) + 1; }\n"
     "function bad2(n) { return bad(n) + 1; }",
     {kTop, {"run", false, -1, 300}, kRestore, {"run", true, 7, -1}, {"run", false, -1, 2000}, kRestore,
      {"run", true, 5, -1}, {"bad", false, -1, 400}, {"run", false, -1, 12000}, {"run", false, -1, 40},
      {"run", true, 1, -1}}},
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
    // Texts assigned from call results and expression values the next instruction drops: into
    // locals, a global and a local made anew in each round; a callee waiting with such a text held
    // across a save and restore.
    {"texts_taken_from_results_and_temporaries",
     "var gt = \"g\";\n"
     "function name(k) { if (k > 2) { return \"a_rather_long_name_past_the_short_buffers_\" + k; } return \"n\" + k; }\n"
     "function both(a, b) { var c = a + b; return c; }\n"
     "function run(n) { var t = \"\"; var u = \"u\"; for (var i = 0; i < n; i++) { t = name(i); gt = both(t, u);\n"
     "    u = gt + \"\"; var w = name(i) + both(u, \"x\"); if (w == t) { trace(w); } if (i == 4) { snap(); } }\n"
     "  trace(t); trace(u); trace(gt); return n; }\n"
     "function held(n) { var t = name(n); var r = wait(); t = both(t, r); trace(t); return n; }",
     {kTop, {"run", false, -1, 9}, {"held", false, -1, 4}, kRestore, {"held", true, 7, -1}, {"run", false, -1, 2}}},
    // Texts handed to callees called from loops: literals and locals, one and two text parameters,
    // passed on through two calls into a global, compared after, joined in the callee, a local and
    // a global changed in some rounds, saves in the middle of the loop and a wait across a save and
    // restore.
    {"texts_through_calls_in_loops",
     "var seen = \"\"; var kept = \"\";\n"
     "function keep(t) { seen = t; return 1; }\n"
     "function pass(t) { return keep(t); }\n"
     "function pick(t, n) { if (t == \"fast\") { return n; } return 1; }\n"
     "function two(a, b) { kept = a + b; if (a == b) { return 2; } return 3; }\n"
     "function tag(t) { return t + \"!\"; }\n"
     "function run(n) { var s = 0; var name = \"level_one\"; var k = \"\";\n"
     "  for (var i = 0; i < n; i++) { s = s + pass(name) + pick(\"fast\", 2) + pick(\"slow\", 2);\n"
     "    s = s + two(name, seen) + two(\"a\", name); k = tag(name); if (k == \"level_one!\") { s = s + 1; }\n"
     "    if (seen == name) { s = s + 1; } if (i == 3) { name = name + i; snap(); } if (i == 5) { kept = kept + i; snap(); } }\n"
     "  trace(seen); trace(kept); trace(k); return s; }\n"
     "function held(n) { var s = 0; var t = \"w\"; for (var i = 0; i < n; i++) { s = s + pass(t) + pick(\"fast\", i);\n"
     "    if (i == 2) { var r = wait(); t = t + r; } } trace(seen); return s; }",
     {kTop, {"run", false, -1, 8}, {"run", false, -1, 2}, {"held", false, -1, 5}, kRestore, {"held", true, 6, -1},
      {"run", false, -1, 4}}},
    // A text variable or literal handed to the same call in every round: the argument slot dropped
    // after each call holds the buffer the next round hands it (also to a host call, whose round
    // saves the state each time); and two calls a round handing different texts to one slot.
    {"same_texts_handed_to_each_round_call",
     "var seen = \"\"; var both = \"\";\n"
     "function keep(t) { seen = t; return 1; }\n"
     "function grow(t) { t = t + \"x\"; seen = t; return 2; }\n"
     "function two(a, b) { both = a + b; if (a == b) { return 4; } return 3; }\n"
     "function run(n) { var s = 0; var name = \"one\"; var other = \"two\";\n"
     "  for (var i = 0; i < n; i++) { s = s + keep(name); } trace(seen);\n"
     "  for (var j = 0; j < n; j++) { s = s + keep(\"lit\") + two(name, name); } trace(seen); trace(both);\n"
     "  for (var k = 0; k < n; k++) { s = s + two(name, other) + two(other, other); } trace(both);\n"
     "  for (var m = 0; m < n; m++) { s = s + grow(name) + keep(other); } trace(seen); trace(name);\n"
     "  for (var p = 0; p < n; p++) { snap(name); } if (seen == other) { s = s + 1; } return s; }\n"
     "function held(n) { var s = 0; var t = \"w\"; for (var i = 0; i < n; i++) { s = s + keep(t); }\n"
     "  var r = wait(); t = t + r; for (var j = 0; j < n; j++) { s = s + keep(t); } trace(seen); return s; }",
     {kTop, {"run", false, -1, 6}, {"run", false, -1, 1}, {"held", false, -1, 4}, kRestore, {"held", true, 5, -1},
      {"run", false, -1, 3}}},
    // Rounds making two calls or more, each stretch between calls looking up names the other one
    // does not: plain turns of two calls, a local made between the calls (the stretches give the map
    // different entries), a block's local made and dropped between them, three calls a round, calls
    // in branches taking turns, a host function looking between the calls, a save in the middle of
    // the loop and a wait across a save and restore.
    {"rounds_whose_stretches_look_up_other_names",
     "var seen = \"\"; var g = 0;\n"
     "function pick(t, n) { if (t == \"fast\") { return n; } return 1; }\n"
     "function add(a, b) { seen = \"x\" + a; return a + b; }\n"
     "function stop(v) { if (v == 5) { return wait(); } return v; }\n"
     "function run(n) { var s = 0; var name = \"fast\"; for (var i = 0; i < n; i++) { s = s + pick(name, 2) + pick(\"slow\", i); }\n"
     "  for (var j = 0; j < n; j++) { var a = add(j, s); var b = pick(name, a); s = s + b - a; }\n"
     "  for (var k = 0; k < n; k++) { s = s + add(k, 1); { var c = k * 2; s = s + pick(\"slow\", c); } g = g + k; }\n"
     "  for (var m = 0; m < n; m++) { var d = add(m, g); s = s + pick(name, d) + add(d, m); if (m == 3) { snap(); } }\n"
     "  for (var p = 0; p < n; p++) { if (p - ((p / 2) * 2) == 0) { var e = add(p, 1); s = s + e; }\n"
     "    else { s = s + pick(name, p) + add(p, 2); } if (p == 4) { look(); } }\n"
     "  trace(seen); return s + g; }\n"
     "function held(n) { var s = 0; for (var i = 0; i < n; i++) { var a = add(i, 1); s = s + stop(i) + a; }\n"
     "  trace(seen); return s; }",
     {kTop, {"run", false, -1, 9}, {"run", false, -1, 1}, {"held", false, -1, 8}, kRestore, {"held", true, 6, -1},
      {"run", false, -1, 6}}},
    // Rounds taking their calls in three ways in turn, locals made in some ways alone and named in
    // the others only after the call: the two stretches that ran last do not say what a stretch
    // run before them left in the map.
    {"calls_taken_three_ways_in_turn",
     "function f(v) { return v + 1; }\n"
     "function run(n) { var s = 0; for (var i = 0; i < n; i++) { var m = i - ((i / 3) * 3);\n"
     "    if (m == 0) { var a = f(i); s = s + a; } else if (m == 1) { s = s + f(s); { var b = f(i); s = s + b; } }\n"
     "    else { s = s + f(i) + f(2); var c = i; s = s + c; } s = s + f(m); }\n"
     "  for (var j = 0; j < n; j++) { var x = f(j); if (j - ((j / 2) * 2) == 0) { var y = f(x); s = s + y; }\n"
     "    s = s + f(x) + x; if (j - ((j / 3) * 3) == 2) { var z = f(j); s = s + z; } }\n"
     "  return s; }",
     {kTop, {"run", false, -1, 12}, {"run", false, -1, 2}, {"run", false, -1, 30}}},
    // One text handed on into several slots by a callee: its parameter and two arguments of the
    // same call, a local copy beside it, the parameter changed after, globals compared after, a
    // parameter compared with a literal (the literal first), a save in the middle of the loop and
    // a wait across a save and restore.
    {"one_text_handed_on_into_several_slots",
     "var seen = \"\"; var both = \"\";\n"
     "function keep2(a, b) { seen = a; both = b; return 1; }\n"
     "function twice(t) { return keep2(t, t); }\n"
     "function thrice(t) { var u = t; keep2(u, t); return keep2(t, u + \"!\"); }\n"
     "function change(t) { var k = keep2(t, t); t = t + k; seen = t; return k; }\n"
     "function differs(t) { if (\"deep\" != t) { return 2; } return 1; }\n"
     "function run(n) { var s = 0; var name = \"deep\"; for (var i = 0; i < n; i++) {\n"
     "    s = s + twice(name) + thrice(name) + change(name) + twice(\"lit\") + differs(name);\n"
     "    if (seen == both) { s = s + 1; }\n"
     "    if (i == 2) { name = name + i; snap(); } } trace(seen); trace(both); return s; }\n"
     "function held(n) { var t = \"h\"; var s = twice(t); var r = wait(); t = t + r; s = s + thrice(t) + n;\n"
     "  trace(seen); trace(both); return s; }",
     {kTop, {"run", false, -1, 6}, {"run", false, -1, 1}, {"held", false, -1, 2}, kRestore, {"held", true, 5, -1},
      {"run", false, -1, 3}}},
    // Texts a callee returns, taken into a local of a loop that branches on them: compared with
    // literals both ways round, with another callee's copy, a local and a global, equal in some
    // rounds only (an empty text too), the local dropped at the round's end or kept in a global, a
    // comparison with a number that fails, a save in the middle of the loop and a wait across a
    // save and restore. Texts given to variables declared before the loop: a callee's text, the
    // text the variable held handed back, a literal, the old text kept in a local first, and a
    // callee's text handed on to another call.
    {"callee_texts_compared_in_branching_rounds",
     "var last = \"\"; var mark = \"b!\";\n"
     "function tag(t, i) { var r = i - (i / 3) * 3; if (r == 0) { return t + \"!\"; } if (r == 1) { return \"\"; }\n"
     "  return t + \"?\"; }\n"
     "function same(t) { return t; }\n"
     "function count(t) { if (t == \"m\") { return 2; } return 1; }\n"
     "function moves(n) { var s = 0; var w = \"m\"; var u = \"u\"; for (var i = 0; i < n; i++) {\n"
     "    var k = w; w = tag(w, i); if (w == \"\") { w = \"e\"; } u = same(u); var c = same(k);\n"
     "    if (c != k) { s = s + 100; } s = s + count(c); if (i == 3) { snap(); } } trace(w); trace(u); return s; }\n"
     "function one(n) { var s = 0; var name = \"p\"; for (var i = 0; i < n; i++) { var k = tag(name, i);\n"
     "    if (k == \"p!\") { s = s + 2; } else { s = s + 1; } } return s; }\n"
     "function run(n) { var s = 0; var name = \"b\"; var q = \"b?\";\n"
     "  for (var i = 0; i < n; i++) { var k = tag(name, i);\n"
     "    if (k == \"b!\") { s = s + 2; } else if (\"\" != k) { s = s + 100; } else { s = s + 1; }\n"
     "    var m = same(k); if (m != q) { s = s + 10; } if (k == mark) { last = k; } if (i == 4) { snap(); } }\n"
     "  trace(last); return s; }\n"
     "function bad(n) { var s = 0; for (var i = 0; i < n; i++) { var k = tag(\"z\", i); if (k == \"z!\") { s = s + 1; }\n"
     "    else { s = s + 2; } if (i == 5) { var z = k == s; } } return s; }\n"
     "function held(n) { var s = 0; for (var i = 0; i < n; i++) { var k = tag(\"w\", i);\n"
     "    if (k == \"w!\") { s = s + 1; } else { s = s + 2; } if (i == 2) { var r = wait(); s = s + r; } }\n"
     "  return s; }",
     {kTop, {"one", false, -1, 12}, {"run", false, -1, 12}, {"run", false, -1, 2}, {"moves", false, -1, 9},
      {"bad", false, -1, 9},
      {"held", false, -1, 5}, kRestore, {"held", true, 6, -1}, {"run", false, -1, 7}}},
    // Callees reading texts of globals: a parameter compared with a global (equal in some rounds),
    // a global compared with a literal and with another global, copied into a local, another global
    // and the returned value, joined with a text and with a number, read before and after the
    // callee gives it another text;
    // a save in the middle of the loop, and a global given a number whose comparison then fails.
    {"callees_reading_global_texts",
     "var seen = \"a\"; var other = \"\"; var joined = \"\"; var flag = \"on\";\n"
     "function keep(t) { if (t != seen) { seen = t; return 1; } return 2; }\n"
     "function check() { if (flag == \"on\") { return 3; } return 4; }\n"
     "function copy() { var u = seen; other = seen; return u; }\n"
     "function swap(t) { seen = t; joined = other + t; return 2; }\n"
     "function back() { return seen; }\n"
     "function numbered(i) { joined = seen + i; if (seen == other) { return 5; } return 6; }\n"
     "function run(n) { var s = 0; var name = \"b\"; for (var i = 0; i < n; i++) {\n"
     "    if (i == 3) { name = name + i; } s = s + keep(name) + keep(\"a\") + check(); var c = copy();\n"
     "    s = s + swap(name); if (c == back()) { s = s + 10; } s = s + numbered(i); if (i == 5) { flag = \"off\"; snap(); } }\n"
     "  trace(seen); trace(other); trace(joined); return s; }\n"
     "function bad(n) { var s = run(n); flag = 1; return s + check(); }",
     {kTop, {"run", false, -1, 10}, {"run", false, -1, 2}, {"bad", false, -1, 3}, {"run", false, -1, 4}}},
    // Callees joining texts of globals: a global with a parameter, a literal, another global and
    // itself, a parameter and a literal with a global, a global with an integer, a negative one and
    // a float; the joined text returned, kept in a local, in another global and in the global it
    // was made from; a global holding the empty text, globals given other texts between rounds, a
    // save in the middle of the loop, and a global given a number whose join then fails.
    {"callees_joining_global_texts",
     "var prefix = \"p_\"; var tail = \"\"; var last = \"\"; var grown = \"g\"; var rate = 1.5;\n"
     "function front(t) { return prefix + t; }\n"
     "function back(t) { var k = t + prefix; last = k; return k; }\n"
     "function both() { last = prefix + tail; return 1; }\n"
     "function lit() { return \"<\" + prefix; }\n"
     "function closed() { return prefix + \">\"; }\n"
     "function grow(t) { grown = grown + t; return 2; }\n"
     "function twice() { last = prefix + prefix; return 3; }\n"
     "function numbered(i) { last = prefix + i; return prefix + (0 - i); }\n"
     "function floated() { return prefix + rate; }\n"
     "function run(n) { var s = 0; var name = \"b\";\n"
     "  for (var i = 0; i < n; i++) { var k = front(name); if (k == \"p_b\") { s = s + 1; }\n"
     "    var m = back(name); if (m == last) { s = s + 2; } s = s + both() + grow(name) + twice();\n"
     "    var a = lit(); var b = closed(); var c = numbered(i); var f = floated(); if (a != b) { s = s + 4; }\n"
     "    if (i == 2) { prefix = \"\"; tail = \"t\"; } if (i == 4) { prefix = \"q\" + i; snap(); }\n"
     "    if (c == last) { s = s + 100; } trace(c); trace(f); }\n"
     "  trace(grown); trace(last); return s; }\n"
     "function bad(n) { var s = run(n); prefix = 7; return s + front(\"x\"); }",
     {kTop, {"run", false, -1, 8}, {"run", false, -1, 2}, {"bad", false, -1, 3}, {"run", false, -1, 6}}},
    // Callees joining a joined text again, up to four joins and past them: with a literal, a
    // parameter, a global, an integer (negative too) and a float, texts first or numbers first, a
    // literal first; the text returned, kept in a local, a global and compared; empty texts among
    // the parts, a save in the middle of the loop, and a part given a number whose join then fails.
    {"callees_joining_texts_twice",
     "var prefix = \"p\"; var last = \"\";\n"
     "function name(t, i) { return t + \"_\" + i; }\n"
     "function tagged(t, u) { var k = t + u + \"!\"; last = k; return k; }\n"
     "function around(t) { return \"<\" + t + \">\"; }\n"
     "function numbered(t, i) { last = t + i + (0 - i); return t + 2.5 + prefix; }\n"
     "function global(t) { return prefix + t + t; }\n"
     "function item(t, i) { return \"item_\" + i + \"_\" + t + \"!\"; }\n"
     "function many(t) { return t + 1 + 2 + 3 + 4 + 5; }\n"
     "function run(n) { var s = 0; var a = \"a\"; var e = \"\";\n"
     "  for (var i = 0; i < n; i++) { var k = name(a, i); if (k == \"a_1\") { s = s + 1; }\n"
     "    var m = tagged(a, e); if (m == last) { s = s + 2; } var r = around(e); var f = numbered(a, i);\n"
     "    var g = global(k); if (i == 3) { prefix = \"\"; e = \"e\"; snap(); } trace(k); trace(r); trace(f); trace(g);\n"
     "    trace(item(e, i)); trace(many(m)); }\n"
     "  trace(last); return s; }\n"
     "function bad(n) { var s = run(n); return s + tagged(\"x\", 3) + name(4, \"y\"); }",
     {kTop, {"run", false, -1, 7}, {"run", false, -1, 2}, {"bad", false, -1, 3}, {"run", false, -1, 5}}},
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
    // Callees that enter a loop once their first instructions ran, called from loops: rounds run
    // fused that return from inside the loop or an if-block in it, that break or end on the loop's
    // condition and return after it, that meet an iteration no way takes (a host function, a text),
    // a wait inside the loop saved and restored, a failure in a round, a callee's loop calling
    // another such callee, and the table looked at between.
    {"callees_entering_loops",
     "function first(k) { var c = 1; for (var i = 0; i < 30; i++) { if (i > k) { return i + c; } } return 0; }\n"
     "function inner(k) { var c = 0; for (var i = 0; i < 12; i++) { if (i > k) { { return c; } } c = c + i; }\n"
     "  return c + 100; }\n"
     "function leaves(k) { var c = 0; var i = 0; while (i < 12) { i++; if (i > k) { break; } if (i == 3) { continue; }\n"
     "    c = c + i; } return c; }\n"
     "function odd(k) { var c = 0; for (var i = 0; i < 10; i++) { if (i == k) { look(); var t = \"t\" + i; c = c + 2; }\n"
     "    if (i > 6) { return c; } } return c; }\n"
     "function stops(k) { for (var i = 0; i < 8; i++) { if (i == k) { wait(); } if (i > 5) { return i; } } return 0; }\n"
     "function fails(k) { var z = 0; for (var i = 0; i < 8; i++) { if (i > k) { return 10 / z; } } return 0; }\n"
     "function outer(k) { var s = 0; for (var j = 0; j < 3; j++) { s = s + first(k + j); if (j > k) { return s; } }\n"
     "  return s; }\n"
     "function run(n) { var s = 0; var k = 0; for (var i = 0; i < n; i++) { s = s + first(k) + inner(k);\n"
     "    s = s + leaves(k); k = k + 1; if (k > 13) { k = 0; } } return s; }\n"
     "function mixed(n) { var s = 0; for (var i = 0; i < n; i++) { s = s + odd(i - ((i / 12) * 12)); s = s + outer(i / 4);\n"
     "    if (i == 20) { snap(); } } trace(s); return n; }\n"
     "function waits(n) { var s = 0; for (var i = 0; i < n; i++) { s = s + stops(i); } return s; }\n"
     "function bad(n) { var s = 0; for (var i = 0; i < n; i++) { s = s + fails(9 - i); } return s; }",
     {kTop, {"run", false, -1, 40}, {"first", false, -1, 4}, {"run", false, -1, 7}, {"mixed", false, -1, 30},
      {"waits", false, -1, 6}, kRestore, {"waits", true, 2, -1}, {"run", false, -1, 30}, {"bad", false, -1, 12},
      {"run", false, -1, 25}, {"mixed", false, -1, 14}, {"outer", false, -1, 2}}},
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
    // Sibling blocks that take the same free entry in turn, with the entry held while a recursion
    // enters its sibling, a host looks at and saves the frames, a wait, a failure, a break, a
    // continue and a return.
    {"sibling_blocks_take_one_entry_in_turn",
     "function sib(n, w) { var s = 0;\n"
     "  for (var i = 0; i < 4; i++) { { s = s + 1; } if (i == 1) { s = s + 2; } else { s = s + 3; }\n"
     "    { if (n > 0) { s = s + down(n - 1, w); } if ((w == 1) && (i == 2)) { look(); snap(); }\n"
     "      if ((w == 2) && (n == 1) && (i == 3)) { var r = wait(); s = s + r; }\n"
     "      if ((w == 3) && (n == 0) && (i == 1)) { var t = \"x\"; s = t - 1; }\n"
     "      if ((w == 4) && (i == 2)) { break; } if ((w == 5) && (i == 1)) { continue; }\n"
     "      if ((w == 6) && (n == 0) && (i == 3)) { return s; } } { s = s * 1; } }\n"
     "  return s; }\n"
     "function down(n, w) { return sib(n, w); }\n"
     "function run(n) { return sib(n, 0); }\n"
     "function looks(n) { return sib(n, 1); }\n"
     "function waits(n) { return sib(n, 2); }\n"
     "function bad(n) { return sib(n, 3); }\n"
     "function jumps(n) { return sib(n, 4) + sib(n, 5) + sib(n, 6); }",
     {kTop, {"run", false, -1, 3}, {"run", false, -1, 0}, {"looks", false, -1, 2}, {"waits", false, -1, 2},
      kRestore, {"waits", true, 5, -1}, {"bad", false, -1, 2}, {"jumps", false, -1, 3}, {"run", false, -1, 4}}},
    // Loops whose rounds branch around script calls, run round after round in held frames with the
    // ways between calls compiled once checked: a helper's result as an if's condition going one
    // way for many rounds and then the other, or changing every round; calls in the bodies of an
    // else-if chain and in plain blocks inside a branch; a call in the loop block with branches
    // after it; a wait deep in a callee, resumed after a save and restore; a division by zero and
    // a missing callee in a branch after many rounds; breaks, continues and returns in a branch.
    {"loops_branching_around_calls",
     "var g = 30;\n"
     "function big(v, k) { return v > k; }\n"
     "function bump(v, k) { return v + k; }\n"
     "function odd(v) { return v - ((v / 2) * 2); }\n"
     "function pick(v) { if (v == g) { var r = wait(); snap(); return r; } return v - ((v / 3) * 3); }\n"
     "function cond(n) { var s = 0; for (var i = 0; i < n; i++) { if (big(i, 20)) { s = s + 2; } else { s = s + 1; } }\n"
     "  return s; }\n"
     "function flips(n) { var s = 0; var t = 0; for (var i = 0; i < n; i++) { if (odd(i)) { s = s + i; }\n"
     "    else { { var w = i * 2; { t = t + w; } } } } return s * 1000 + t; }\n"
     "function chain(n) { var s = 0; for (var i = 0; i < n; i++) { var v = i - ((i / 10) * 10);\n"
     "    if (v < 4) { s = s + 1; } else if (v < 7) { { var w = v / 2; s = bump(s, w); } } else { s = bump(s, 3); } }\n"
     "  return s; }\n"
     "function after(n) { var s = 0; var i = 0; while (i < n) { var k = bump(i, 1); i = k;\n"
     "    if (k > 12) { s = s + k; } else { { s = s - 1; } } } return s; }\n"
     "function waits(n) { var s = 0; for (var i = 0; i < n; i++) { if (pick(i) > 1) { s = s + 10; } else { s = s + 1; } }\n"
     "  return s; }\n"
     "function errs(n) { var s = 0; for (var i = 0; i < n; i++) { if (big(i, 30)) { s = s + 12 / (35 - i); }\n"
     "    else { s = bump(s, 1); } } return s; }\n"
     "function gone(n) { var s = 0; for (var i = 0; i < n; i++) { if (big(i, 25)) { s = nothere(i); }\n"
     "    else { s = bump(s, 2); } } return s; }\n"
     "function leave(n) { var s = 0; for (var i = 0; i < n; i++) { if (big(i, 25)) { break; } if (odd(i)) { continue; }\n"
     "    s = bump(s, i); } return s; }\n"
     "function back(n) { var s = 0; for (var i = 0; i < n; i++) { if (big(i, 22)) { return s; } else { s = bump(s, i); } }\n"
     "  return 0 - 1; }\n"
     "function seen(v, k) { if (v > (k - 3)) { look(); } return v > k; }\n"
     "function looks(n) { var s = 0; for (var i = 0; i < n; i++) { if (seen(i - ((i / 20) * 20), 15)) { s = s + 1; }\n"
     "    else { { var w = i; { s = s + w; } } } } return s; }",
     {kTop, {"cond", false, -1, 40}, {"cond", false, -1, 12}, {"flips", false, -1, 30}, {"chain", false, -1, 45},
      {"after", false, -1, 30}, {"waits", false, -1, 40}, {"waits", true, 5, -1}, kRestore, {"waits", false, -1, 40},
      kRestore, {"waits", true, 1, -1}, {"errs", false, -1, 40}, {"errs", false, -1, 20}, {"gone", false, -1, 40},
      {"leave", false, -1, 40}, {"back", false, -1, 40}, {"back", false, -1, 9}, {"looks", false, -1, 60},
      {"cond", false, -1, 40}}},
    // Ways between script calls that move held frames several blocks deep: a call three blocks
    // down, sibling blocks taking one entry in turn around it, a way that ends two blocks at once
    // and enters one, calls in the conditions of an else-if chain, and a host looking at the table
    // from a callee and saving it between rounds now and then.
    {"ways_moving_held_frames_blocks_deep",
     "function two(v) { return v - ((v / 2) * 2); }\n"
     "function seen(v) { if (v == 17) { look(); } return v - ((v / 3) * 3); }\n"
     "function deep(n) { var s = 0; for (var i = 0; i < n; i++) { if (two(i)) { { var w = i;\n"
     "    if (seen(w) == 1) { s = s + w; } else { s = s + 1; } } } else { s = s + two(s); } { s = s + 1; } }\n"
     "  return s; }\n"
     "function steps(n) { var s = 0; for (var i = 0; i < n; i++) { if (seen(i) == 0) { s = s + 1; }\n"
     "    else if (seen(i + 1) == 0) { { { s = s + two(i); } } } else { { s = s + 2; } } if (i == 25) { snap(); } }\n"
     "  return s; }",
     {kTop, {"deep", false, -1, 40}, {"steps", false, -1, 40}, {"deep", false, -1, 7}, {"steps", false, -1, 60},
      {"deep", false, -1, 30}}},
    // Rounds going three ways in turn around helper calls, each way making locals of its own in a
    // branch, so that what a way finds in the stack's map was last said by the way two before it;
    // a callee that runs the module's inner() now and then in between, and one that waits, saved
    // and resumed mid-loop.
    {"rounds_going_three_ways_with_locals",
     "var g = 0;\n"
     "function inner() { g = g + 1; return g; }\n"
     "function third(v) { if (v == 40) { again(); } return v - ((v / 3) * 3); }\n"
     "function half(v, k) { if (v == 91) { var r = wait(); return r; } return (v / 2) < k; }\n"
     "function run(n) { var s = 0; for (var i = 0; i < n; i++) { var t = third(i);\n"
     "    if (t == 0) { var a = i * 2; s = s + a; } else if (half(i, 70)) { var b = i + 3; { var c = b * 2; s = s + c; } }\n"
     "    else { var d = 1; s = s + d + g; } }\n"
     "  return s; }",
     {kTop, {"run", false, -1, 60}, {"run", false, -1, 200}, kRestore, {"run", true, 7, -1}, {"run", false, -1, 30}}},
    // Else-if chains around script calls whose ways leave some variables alone: the variables keep
    // their kinds for a while and then change them (a number turned text in one branch, a float
    // in another), a callee writes a global the loop reads, and a top-level loop calls the same.
    {"branching_rounds_leaving_variables_alone",
     "var g = 0;\n"
     "function third(v) { return v - ((v / 3) * 3); }\n"
     "function odd(v) { return v - ((v / 2) * 2); }\n"
     "function setg(v) { if (v == 17) { g = \"t\"; } else { g = v; } return v - ((v / 4) * 4); }\n"
     "function steady(n) { var s = 0; var t = 5; var u = 1; for (var i = 0; i < n; i++) {\n"
     "    if (third(i) == 0) { s = s + 1; } else if (odd(i)) { s = s + t; } else { s = s + u; } } return s; }\n"
     "function turns(n) { var s = 0; var t = 0; var u = 1; for (var i = 0; i < n; i++) {\n"
     "    if (third(i) == 0) { s = s + 1; } else if (odd(i)) { if (i > 20) { t = \"x\"; } s = s + 2; }\n"
     "    else { if (i == 26) { u = 1.5; } else { t = i; } s = s + 3; } } return s; }\n"
     "function globals(n) { var s = 0; for (var i = 0; i < n; i++) {\n"
     "    if (setg(i) == 0) { s = s + 1; } else if (odd(i)) { s = s + 2; } else { s = s + 3; } } return s; }\n"
     "var top = 0;\n"
     "for (var k = 0; k < 30; k++) { if (setg(k) == 1) { top = top + 1; } else if (odd(k)) { top = top + 2; }\n"
     "  else { top = top + 3; } }",
     {kTop, {"steady", false, -1, 40}, {"turns", false, -1, 40}, {"turns", false, -1, 40}, {"globals", false, -1, 30},
      {"steady", false, -1, 12}}},
    // Deep recursions as a module's first calls, the table and its stacks made on the way down:
    // levels with three arguments and a loop each, calls from inside if-blocks, a wait at the
    // bottom saved and restored, a host function looking at the frames midway, a failure at the
    // bottom; and a first call past the frame cap.
    {"first_calls_deep_on_a_new_table", kDeepLevels, {{"run", false, -1, 1500}, {"waits", false, -1, 600}, kRestore,
      {"waits", true, 4, -1}, {"bad", false, -1, 900}, {"run", false, -1, 7}}},
    {"first_call_past_the_frame_cap", kDeepLevels, {{"run", false, -1, 12000}, {"run", false, -1, 5}}},
    // Deep recursions as a module's first calls whose levels pass through if-blocks before they call:
    // each level's block takes a new entry at the end of the table, which the next level's call
    // takes once it ended; a host function looking and a snapshot near the bottom, a wait there
    // saved and restored, and a run deeper than all before.
    {"first_calls_passing_if_blocks_on_new_entries",
     "function pa(n, w) { if (n == 0) { if (w == 1) { return wait(); } look(); return 0; } return pb(n - 1, w) + 1; }\n"
     "function pb(n, w) { if (n == 0) { return pa(0, w); } if (n == 2) { snap(); } return pa(n - 1, w) + 2; }\n"
     "function run(n) { return pa(n, 0); }\n"
     "function waits(n) { return pa(n, 1); }",
     {{"run", false, -1, 300}, {"waits", false, -1, 500}, kRestore, {"waits", true, 2, -1}, {"run", false, -1, 5200},
      {"run", false, -1, 40}}},
    // Recursions whose calls stand inside if-blocks, so that every level holds a frame of the block
    // while it calls: runs deeper and shallower than the last on the entries they left, two calls
    // from one block (a level's second call finds the entries its first one ended), a host function
    // looking midway, a wait at the bottom saved and restored, the frame cap, and a failure deep down.
    {"calls_inside_if_blocks_of_deep_recursions",
     "function ka(n, w) { var r = 0; if (n > 0) { r = kb(n - 1, w) + 1; } else {\n"
     "  if (w == 1) { r = wait(); } if (w == 2) { var t = \"x\"; r = t - 1; } } return r; }\n"
     "function kb(n, w) { var r = 0; if (n > 0) { r = ka(n - 1, w) + 2; if (n == 30) { look(); } } return r; }\n"
     "function fa(n) { var r = n; if (n > 1) { r = fb(n - 1) + fb(n - 2); } return r; }\n"
     "function fb(n) { var r = n; if (n > 1) { { r = 0; } r = r + fa(n - 1) + fa(n - 2); } return r; }\n"
     "function run(n) { return ka(n, 0); }\n"
     "function waits(n) { return ka(n, 1); }\n"
     "function bad(n) { return ka(n, 2); }",
     {kTop, {"fa", false, -1, 4}, {"run", false, -1, 3}, {"fa", false, -1, 7}, {"run", false, -1, 9}, {"fa", false, -1, 10},
      {"run", false, -1, 2}, {"fa", false, -1, 12}, {"run", false, -1, 14}, {"fa", false, -1, 13}, {"fa", false, -1, 16},
      {"run", false, -1, 40}, {"run", false, -1, 70}, {"run", false, -1, 25}, {"fa", false, -1, 18},
      {"run", false, -1, 300}, {"fa", false, -1, 21}, {"waits", false, -1, 50}, kRestore, {"waits", true, 3, -1},
      {"run", false, -1, 6000}, {"run", false, -1, 90}, {"bad", false, -1, 45}, {"run", false, -1, 35}}},
};

}  // namespace

const std::vector<DifferentialProgram>& CallAndBlockPrograms()
{
    return kPrograms;
}
