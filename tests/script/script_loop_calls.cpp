// Loops whose rounds call script functions run round after round in held frames: every program
// runs on the library's paths and through the handlers alone (ScriptDifferential.h), and both must
// agree on every call, wait, save and restore, and on the frame table a host sees inside the
// calls; the loops that should run that way did.
#include <gtest/gtest.h>

#include <string>

#include "BRIXSCRIPTLIB/BrixScriptHostRound.h"
#include "BRIXSCRIPTLIB/BrixScriptInternal.h"
#include "tests/script/BudgetSweep.h"

namespace {

// Loops of fn and its children that ran as call loops (or host loops) with compiled stretches
// between their calls and never had to give up.
uint32_t CallLoops(const BrixScriptFunction* fn, uint8_t shape = BS_FUSED_CALLS)
{
    uint32_t n = 0;
    for (uint32_t i = 0; i < fn->blockCount; ++i)
        n += fn->blocks[i]->fusedState == shape && fn->blocks[i]->fusedMisses == 0;
    for (uint32_t i = 0; i < fn->childCount; ++i)
        n += CallLoops(fn->children[i], shape);
    return n;
}


}  // namespace

TEST(ScriptLoopCalls, LoopsMakingScriptCallsMatchTheHandlers)
{
    const struct {
        const char* label;
        const char* source;
        uint32_t callLoops;  // that ran held, the stretches between their calls compiled
    } kCases[] = {
        // Calls with no, two, four and six arguments, in expressions and as whole statements, two
        // in one round; a while loop whose body calls.
        {"arguments_and_expressions",
         "function seven() { return 7; }\n"
         "function add2(a, b) { return a + b; }\n"
         "function add4(a, b, c, d) { return a + b + c + d; }\n"
         "function add6(a, b, c, d, e, g) { var x = a + b + c; return x + d + e + g; }\n"
         "function f(n) { var s = 0; for (var i = 0; i < n; i++) { s = s + seven(); s = add2(s, i) * 2;\n"
         "    s = add4(s, i, 1, 2) - add6(1, 2, 3, 4, 5, i); } look(); return s; }\n"
         "function g(n) { var s = 1; var i = 0; while (i < n) { i = i + 1; s = s + add2(i, seven()); } look(); return s; }",
         2},
        // Texts passed and compared in the callee, a callee with blocks of its own and a float
        // carried by the loop; a callee that calls another one and reads a global.
        {"texts_blocks_and_floats",
         "var scale = 3;\n"
         "function pick(t, n) { if (t == \"fast\") { return n; } return 1; }\n"
         "function half(x) { return x / 2.0; }\n"
         "function inner(v) { return v * scale; }\n"
         "function outer(v) { var w = inner(v) + 1; if (w > 10) { w = w - 10; } else { w = w + 2; } return w; }\n"
         "function f(n) { var s = 0; var x = 100.0; for (var i = 0; i < n; i++) { s = s + pick(\"fast\", 2) + pick(\"slow\", i);\n"
         "    x = half(x) + 1.0; } look(); if (x > 2.5) { return s; } return s + 1000; }\n"
         "function g(n) { var s = 0; for (var i = 0; i < n; i++) { s = s + outer(i); scale = scale + 1; } look(); return s + scale; }",
         0},
        // A helper as the condition of an if (its rounds run held, the ways between calls
        // compiled), and a return from the loop around a call (the dispatch loop runs those).
        {"helper_in_condition_and_early_return",
         "function isBig(v, limit) { return v > limit; }\n"
         "function twice(v) { return v + v; }\n"
         "function f(n) { var s = 0; for (var i = 0; i < n; i++) { if (isBig(i, 2)) { s = s + 2; } else { s = s + 1; } }\n"
         "  look(); return s; }\n"
         "function g(n) { var s = 0; for (var i = 0; i < (n * 2); i++) { s = s + twice(i); if (s > 50) { look(); return s; } }\n"
         "  return 0; }",
         1},
        // Calls in the bodies of an else-if chain (one in a plain block that makes a local, one
        // beside a host call), and an else-if whose condition asks the host after an if's helper,
        // with a local made from a call in its branch (their rounds run held too).
        {"calls_in_branch_bodies_and_chains",
         "function bump(v, k) { return v + k; }\n"
         "function low(v) { return v < 3; }\n"
         "function f(n) { var s = 0; for (var i = 0; i < n; i++) { var v = i - ((i / 5) * 5);\n"
         "    if (v < 2) { s = s + 1; } else if (v < 4) { { var w = v * 3; s = bump(s, w); } } else { s = bump(s, 2) + value(); } }\n"
         "  look(); return s; }\n"
         "function g(n) { var s = 0; for (var i = 0; i < n; i++) {\n"
         "    if (low(i)) { s = s + 1; } else if (value() > i) { var w = bump(i, 1); s = s + w; } else { s = s + 3; } }\n"
         "  look(); return s; }",
         2},
        // Callees that wait, call the host, look at the frame table and save the frames while
        // the loop's frames are held.
        {"callees_that_wait_and_look",
         "function pause(v) { var r = wait(); return v + r; }\n"
         "function peek(v) { look(); snap(); return v + value(); }\n"
         "function f(n) { var s = 0; for (var i = 0; i < n; i++) { s = s + pause(i); } look(); return s; }\n"
         "function g(n) { var s = 0; for (var i = 0; i < n; i++) { s = s + peek(i); trace(s); } return s; }",
         0},
        // A callee that fails through the host and one that runs its own loop; a callee that puts
        // the host's own handlers in for the addition and back.
        {"callees_that_fail_loop_and_swap_handlers",
         "function bad(v) { if (v == 2) { fail(); } return v; }\n"
         "function count(v) { var c = 0; for (var k = 0; k < v; k++) { c = c + 2; } return c; }\n"
         "function flip(v) { swap(); return v + 1; }\n"
         "function f(n) { var s = 0; for (var i = 0; i < n; i++) { s = s + count(i); } for (var j = 0; j < n; j++) { s = s + bad(j); }\n"
         "  return s; }\n"
         "function g(n) { var s = 0; for (var i = 0; i < n; i++) { s = s + flip(i); } look(); return s; }",
         0},
        // Recursion: a function that calls back into the loop's function from its rounds, and a
        // callee whose recursion runs past the frame table's limit.
        {"recursion_through_the_loop",
         "function back(n) { if (n > 0) { if (n < 4) { return f(n - 1); } } return 1; }\n"
         "function da(k, n) { if (k < n) { return db(k + 1, n); } return k; }\n"
         "function db(k, n) { return da(k + 1, n); }\n"
         "function f(n) { var s = 1; for (var i = 0; i < 3; i++) { s = s + back(n - i); } look(); return s; }\n"
         "function g(n) { var s = 0; for (var i = 0; i < 3; i++) { s = s + da(0, n * n * 10); } look(); return s; }",
         0},
        // Calls inside an inner loop, and a loop that calls from its own block (its condition).
        {"calls_in_inner_loops_and_conditions",
         "function one(v) { return 1; }\n"
         "function below(v, n) { return v < n; }\n"
         "function f(n) { var s = 0; for (var i = 0; i < n; i++) { for (var j = 0; j < 3; j++) { s = s + one(j); } }\n"
         "  look(); return s; }\n"
         "function g(n) { var s = 0; var i = 0; while (below(i, n)) { i = i + 1; s = s + i; } look(); return s; }",
         2},
        // Inner loops of no round and of two in turn, ending at a whole-number condition, and of
        // two rounds ending at a float one (f's first run has no round).
        {"short_inner_loops",
         "function one(v) { return 1; }\n"
         "function f(n) { var s = 0; var m = 0; for (var i = 0; i < n; i++) { for (var j = 0; j < m; j++) { s = s + one(j); }\n"
         "    m = 2 - m; } look(); return s; }\n"
         "function g(n) { var s = 0; for (var i = 0; i < n; i++) { var x = 2.0; while (x > 0.5) { x = x / 2.0; s = s + one(i); } }\n"
         "  look(); return s; }",
         2},
        // A callee's loop whose first runs have no round, calling from its own block and from a
        // block it enters, and then rounds every run.
        {"callee_loops_first_run_without_rounds",
         "function one(v) { return 1; }\n"
         "function flat(m) { var s = 0; for (var j = 0; j < m; j++) { s = s + one(j); } return s; }\n"
         "function inside(m) { var s = 0; var j = 0; while (j < m) { j++; { s = s + one(j); } } return s; }\n"
         "function f(n) { var s = 0; for (var i = 0; i < n; i++) { var m = (i / 20) * (i - 20); s = s + flat(m) + inside(m); }\n"
         "  look(); return s; }",
         2},
        // Arguments that are expressions (a call among them), and callees with blocks of their
        // own: an if, else-if and else chain with a block inside, and an if block that calls the
        // host and waits.
        {"expression_arguments_and_callees_with_blocks",
         "function plus3(v) { return v + 3; }\n"
         "function capped(v, top) { var w = v + 3; if (w > top) { w = top; } else if (w == 5) { { w = 50; } } else { w = w + 1; }\n"
         "  return w; }\n"
         "function pauseAt(v) { if (v == 2) { { look(); } var r = wait(); return r + v; } return v; }\n"
         "function f(n) { var s = 0; for (var i = 0; i < n; i++) { s = s + plus3((i * 2) + 1); s = s + capped(i, 4); }\n"
         "  look(); return s; }\n"
         "function g(n) { var s = 0; for (var i = 0; i < n; i++) { s = s + capped(plus3(i) * 2, (n * 3) - i) + pauseAt(i); }\n"
         "  look(); return s; }",
         2},
        // Callees whose else-if chains of four and seven blocks, each with a body of its own (some
        // making a local), are taken at every block in turn and passed over entirely.
        {"callee_with_a_long_else_if_chain",
         "function grade(v) { var g = 0; var w = v * 2; if (v < 5) { g = w + 1; } else if (v < 15) { var t = w - 1; g = t * 3; }\n"
         "  else if (v < 25) { g = w + v; } else if (v < 35) { var u = v - 25; g = u * u; } return g + w; }\n"
         "function f(n) { var s = 0; for (var i = 0; i < n; i++) { s = s + grade(i); } look(); return s; }\n"
         "function level(v) { var k = v - ((v / 10) * 10); var l = 0; if (k < 1) { l = 1; } else if (k < 3) { l = 2; }\n"
         "  else if (k < 4) { var m = k * 3; l = m; } else if (k < 6) { l = 4; } else if (k < 7) { l = k + v; } else if (k < 9) { l = 6; }\n"
         "  else if (k == 9) { l = 7; } return l + k; }\n"
         "function g(n) { var s = 0; for (var i = 0; i < n; i++) { s = s + level(i); } look(); return s; }",
         2},
        // Callees that bind their parameters and read and write globals, called from a loop and
        // from the top-level code (whose stack is the global stack).
        {"callees_binding_parameters_among_globals",
         "var scale = 3; var hits = 0;\n"
         "function scaled(v, k) { hits = hits + 1; return (v * scale) + k; }\n"
         "function bump(v) { scale = scale + v; return scale; }\n"
         "var top = scaled(2, 1) + bump(1); hits = scaled(hits, top);\n"
         "function f(n) { var s = 0; for (var i = 0; i < n; i++) { s = s + scaled(i, 2) + bump(i); } look(); return s + hits + top; }\n"
         "function g(n) { var s = 0; for (var i = 0; i < n; i++) { hits = scaled(hits, i); s = s + hits; } look(); return s; }",
         1},
        // Locals made anew around the calls of a round: ones the call finds with the kinds they
        // had the round before, an integer that turns float after a call, and the sum each call
        // adds to (through an alias in the same slot) another variable.
        {"locals_made_anew_around_calls",
         "function add2(a, b) { return a + b; }\n"
         "function f(n) { var s = 0; for (var i = 0; i < n; i++) { var a = i * 2; var b = a + 1; var c = add2(a, b);\n"
         "    var d = c - (a + a); s = s + d; } look(); return s; }\n"
         "function g(n) { var s = 0; var u = 0; for (var i = 0; i < n; i++) { var t = i; s = s + add2(t, 1); t = 0.5;\n"
         "    u = u + add2(i, 2); } look(); return s + u; }",
         2},
        // Texts through calls: arguments of every length up to past the buffers kept for reuse,
        // texts a callee builds from its argument and returns, a text local passed on round after
        // round, a global the callee sets, and callees that wait and save with texts held.
        {"texts_through_calls_returns_and_globals",
         "var last = \"\";\n"
         "function wrap(t, n) { var u = t + n; last = t; return u; }\n"
         "function same(a, b) { if (a == b) { return 1; } return 0; }\n"
         "function hold(t) { snap(); var r = wait(); return t + r; }\n"
         "function f(n) { var s = 0; var w = \"\"; for (var i = 0; i < n; i++) { w = wrap(w, i); s = s + same(w, last + i); }\n"
         "  look(); return s + same(w, \"0123456789\"); }\n"
         "function g(n) { var s = 0; var t = \"abcdefghijklmno\"; for (var i = 0; i < n; i++) { var k = hold(t);\n"
         "    t = k + \"xyzxyzxyzxyzxyzxyz\"; s = s + same(k, t) + same(last, t); last = k; } look(); return s; }",
         0},
        // Texts shared rather than copied: a callee changes its parameter after binding it, keeps
        // it in a global the caller then changes, and returns a text into a return variable that
        // held a number; a text local dropped while a global still holds its text.
        {"shared_texts_changed_kept_and_returned",
         "var kept = \"\";\n"
         "function grow(t, n) { kept = t; t = t + n; return t; }\n"
         "function tag(t) { return t + \"!\"; }\n"
         "function f(n) { var s = 0; var w = \"w\"; for (var i = 0; i < n; i++) { var k = grow(w, i); kept = kept + \"x\";\n"
         "    var e = w + i; if (k == e) { s = s + 1; } w = tag(kept); } look(); return s + same(w, kept); }\n"
         "function same(a, b) { if (a == b) { return 1; } return 0; }\n"
         "function g(n) { var s = 0; for (var i = 0; i < n; i++) { { var t = tag(\"abc\"); kept = t; } s = s + same(kept, \"abc!\"); }\n"
         "  look(); return s; }",
         0},
        // Texts given to calls' arguments in the stretches between the calls: a text local passed
        // on through two calls (the inner one keeping it in a global, another one changing its
        // parameter), literals in turn (the empty one and one past the buffers kept for reuse), a
        // global passed and changed by the callee, and a parameter of the looping function passed
        // to a callee that saves and waits while it holds the text.
        {"texts_shared_into_arguments_between_calls",
         "var seen = \"\";\n"
         "function keep(t) { seen = t; return 1; }\n"
         "function pass(t) { return keep(t); }\n"
         "function edit(t, u) { t = t + u; seen = t; return 2; }\n"
         "function hold(t) { snap(); var r = wait(); return r + 1; }\n"
         "function f(n) { var s = 0; var name = \"level_one\"; for (var i = 0; i < n; i++) { s = s + pass(name) + edit(name, i); }\n"
         "  look(); if (seen == name + (n - 1)) { s = s + 100; } return s + pass(name); }\n"
         "function g(n) { var s = 0; for (var i = 0; i < n; i++) { s = s + keep(\"\") + keep(\"lit\") +\n"
         "    keep(\"a text longer than every buffer the shelf keeps for reuse, 0123456789 0123456789 0123456789 0123456789\"); }\n"
         "  look(); return s + pass(seen) + keep(seen) + edit(seen, \"!\") + h(seen, n); }\n"
         "function h(t, n) { var s = 0; for (var i = 0; i < n; i++) { s = s + pass(t) + pass(seen) + hold(t); } look(); return s; }",
         2},
        // Callees keeping texts in globals: a parameter, a local copy and literals on the two ways
        // of an if, two writes to one global in a call, a global given the buffer it holds, a
        // global whose text only it held given another, and a callee that keeps a text in a global
        // and one in a local up to a call.
        {"texts_kept_in_globals_by_callees",
         "var seen = \"start\"; var other = \"o\";\n"
         "function keep(t) { seen = t; return 1; }\n"
         "function both(t, u) { var w = u; seen = w; other = t; seen = t; return 2; }\n"
         "function lit(v) { if (v > 2) { seen = \"big\"; return 3; } other = \"small\"; return 4; }\n"
         "function relay(t) { var w = t; other = t; return keep(w) + 1; }\n"
         "function f(n) { var s = 0; var name = \"level\"; for (var i = 0; i < n; i++) { var k = name + i;\n"
         "    s = s + keep(k) + both(name, k) + lit(i) + relay(k); } look(); if (seen == name) { s = s + 100; } return s; }\n"
         "function g(n) { var s = 0; for (var i = 0; i < n; i++) { s = s + keep(\"lit\") + keep(seen) + both(other, seen); }\n"
         "  look(); return s + keep(other); }",
         0},
        // Callees returning texts: a parameter, a literal (the empty one), a text joined with a
        // literal on either side, with another parameter or with a number (an integer, negative or
        // constant, and a float), a joined text kept in a global, texts growing past the buffers
        // kept for reuse, and a text returned to the host.
        {"texts_returned_and_joined_by_callees",
         "var kept = \"k\";\n"
         "function tag(t) { return t + \"!\"; }\n"
         "function front(t) { return \"<\" + t; }\n"
         "function both(a, b) { return a + b; }\n"
         "function same(t) { return t; }\n"
         "function keepJoined(t) { kept = t + \"?\"; return 1; }\n"
         "function label(t, i) { return t + i; }\n"
         "function measure(t, x) { var u = t + x; return u; }\n"
         "function numbered() { return \"id\" + 7; }\n"
         "function f(n) { var s = 0; var name = \"player\"; for (var i = 0; i < n; i++) { var k = tag(name);\n"
         "    if (k == \"player!\") { s = s + 2; } else { s = s + 1; } var e = both(front(k), same(\"\"));\n"
         "    s = s + keepJoined(e); name = both(name, \"0123456789012345678901234567890123456789\"); }\n"
         "  look(); if (kept == \"<player!?\") { s = s + 100; } return s; }\n"
         "function g(n) { var s = 0; var w = \"\"; var x = 0.5; for (var i = 0; i < n; i++) { w = tag(w); s = s + keepJoined(same(w));\n"
         "    x = x + 0.25; var m = measure(label(\"n\", i - 2), x); if (numbered() == \"id7\") { s = s + 10; } kept = m; }\n"
         "  look(); if (w == kept) { s = s + 1; } return \"done\"; }",
         2},
        // Stretches in turn between two calls of a round, each making and dropping locals the
        // other looks for, one call running the module again from inside through the host.
        {"locals_between_calls_in_turn_and_a_run_from_inside",
         "function add2(a, b) { return a + b; }\n"
         "function inner() { var t = 4; return t + 1; }\n"
         "function nested(v) { return v + again(); }\n"
         "function f(n) { var s = 0; for (var i = 0; i < n; i++) { var a = add2(i, 1); var b = a * 2;\n"
         "    var c = b - 1; s = s + c; var d = add2(b, a); s = s + (d - a); } look(); return s; }\n"
         "function g(n) { var s = 0; for (var i = 0; i < n; i++) { var a = i + 1; s = s + nested(a);\n"
         "    var b = s - a; s = add2(b, a) + 1; } look(); return s; }",
         1},
        // Callees running straight from loops that enter two blocks, the first calling: run from a
        // function called by the host (one free entry passes between the blocks) and from one called
        // by another function (each block its own entry), with callees whose if-block is entered
        // first in a late round or returns from inside it.
        {"straight_callees_of_loops_whose_blocks_own_their_entries",
         "function capped(v, top) { var w = v + 3; if (w > top) { w = top; } return w; }\n"
         "function pick(v, k) { if (v > k) { var d = v * 2; return d; } return 1; }\n"
         "function upto(n, top) { var s = 0; var i = 0; while (i < n) { { i++; s = s + capped(i, top); } { s = s + 1; } } return s; }\n"
         "function picks(n, k) { var s = 0; var i = 0; while (i < n) { { i++; s = s + pick(i, k); } { s = s + 2; } } return s; }\n"
         "function f(n) { return upto(n, 20); }\n"
         "function g(n) { var k = upto(n, 100); { k = k + upto(n, 25) + picks(n, 30); } return k + picks(n, 9); }",
         2},
        // The same loops with straight callees that write a global, run a loop of their own in the
        // late rounds, or fail in a late round on a zero divisor or on the first round on a text,
        // on either kind of entries.
        {"straight_callees_changing_globals_running_loops_and_failing",
         "var hits = 0;\n"
         "function count(v) { hits = hits + v; if (hits > 90) { hits = 0; } return hits; }\n"
         "function sum(v) { var t = v; var j = 30; while (j < v) { t = t + j; j++; } return t; }\n"
         "function risky(v, k) { var w = v - k; return 100 / w; }\n"
         "function counts(n) { var s = 0; var i = 0; while (i < n) { { i++; s = s + count(i); } { s = s + 1; } } return s; }\n"
         "function loop(n, k) { var s = 0; var i = 0; while (i < n) { { i++; s = s + sum(i) + risky(i, k); } { s = s + 1; } } return s; }\n"
         "function f(n) { var k = loop(n, 0) + counts(n); return k + loop(n, \"x\"); }\n"
         "function g(n) { var k = counts(n); { k = k + counts(n) + loop(n, 0); } k = k + loop(n, 45); return k + loop(n, 30); }",
         1},
        // Callees binding parameters and reading and writing globals, called from loops of the
        // top-level code (whose stack is the global stack) before and after a function's loop
        // called them, then from functions' loops.
        {"callees_using_globals_called_from_top_level_loops",
         "var scale = 3; var hits = 0; var last = \"t\";\n"
         "function scaled(v, k) { hits = hits + k; return (v * scale) + k; }\n"
         "function named(v) { last = \"v\" + v; return v; }\n"
         "var total = 0;\n"
         "for (var r = 0; r < 12; r++) { var u = scaled(r, 1) + named(r); total = total + u; }\n"
         "function warm(n) { var s = 0; for (var i = 0; i < n; i++) { s = s + scaled(i, 2) + named(i); } return s; }\n"
         "var w = warm(10);\n"
         "for (var q = 0; q < 20; q++) { total = total + scaled(q, 1); scale = scale + 1; }\n"
         "function f(n) { var s = 0; for (var i = 0; i < n; i++) { s = s + scaled(i, total) + named(i); } trace(last); return s + hits; }\n"
         "function g(n) { var s = 0; var i = 0; while (i < n) { { i++; s = s + scaled(i, 2); } { s = s + 1; } } return s + total + w; }",
         4},
        // A callee binding parameters and writing globals, its run made for a function's call met
        // again from a loop of the top-level code whose stack is as long as that function's was.
        {"callee_run_made_for_a_function_met_from_the_top_level",
         "var scale = 3; var hits = 0;\n"
         "function scaled(v, k) { hits = hits + v; scale = k; return (v * scale) + k; }\n"
         "function once(v) { var p0 = 0; var p1 = 1; var p2 = 2; return scaled(v, 2); }\n"
         "var w = once(1) + once(2) + once(3);\n"
         "for (var r = 0; r < 12; r++) { w = w + scaled(scale, r); }\n"
         "function f(n) { var s = 0; for (var i = 0; i < n; i++) { s = s + once(i) + scaled(i, 1); } return s + w + hits; }",
         2},
        // Callees whose returned expression fails (a zero divisor, a text less a number, a variable
        // never given a value) once they have returned straight, from a loop's calls and from a
        // function's plain code.
        {"returned_expressions_failing_after_straight_returns",
         "function ratio(v, k) { return 100 / (v - k); }\n"
         "function inside(v, k) { if (v > 2) { var t = \"t\"; if (v == k) { return t - v; } return v * 2; } return 1; }\n"
         "function loop(n, k) { var s = 0; for (var i = 0; i < n; i++) { s = s + ratio(i, k) + inside(i, 99); } return s; }\n"
         "function plain(v, k) { var a = ratio(v, 99); var b = inside(v, 99); return a + b + inside(v, k) + ratio(v, k); }\n"
         "function f(n) { var s = loop(n, 99); return s + loop(n, n - 1); }\n"
         "function g(n) { var s = 0; for (var i = 0; i < n; i++) { s = s + plain(i, 99); } { s = s + plain(n, 99); } return s + plain(n, n); }",
         0},
        {"returned_variable_never_given_a_value_after_straight_returns",
         "function later(v, k) { var u; if (v == k) { return u + v; } return v; }\n"
         "function loop(n, k) { var s = 0; var i = 0; while (i < n) { { i++; s = s + later(i, k); } { s = s + 2; } } return s; }\n"
         "function f(n) { var s = loop(n, 99); return s + loop(n, n); }\n"
         "function g(n) { var k = loop(n, 99); { k = k + later(n, 99) + later(n, n); } return k; }",
         0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.label);
        uint32_t sharedBefore = BsSharedTextCount();
        {
            DifferentialSide fast(false), reference(true);
            ASSERT_EQ(fast.host.Load(c.source), 0) << fast.host.Error();
            ASSERT_EQ(reference.host.Load(c.source), 0);
            reference.Bound(4000000, 4096);
            EXPECT_EQ(FirstDifference(fast, reference), "");
            EXPECT_FALSE(reference.OverBudget());
            EXPECT_EQ(CallLoops(&fast.host.mod->root), c.callLoops);
        }
        // Every holder of a shared text let it go with the modules.
        EXPECT_EQ(BsSharedTextCount(), sharedBefore);
    }
}

// A host loop whose first runs have no round, whose block calling the host was not entered yet,
// still runs held once its rounds come.
TEST(ScriptLoopCalls, HostLoopsWhoseFirstRunsHaveNoRoundRunHeldLater)
{
    const char* source =
        "function traced(m) { var s = 0; for (var j = 0; j < m; j++) { trace(j); s = s + j; } return s; }\n"
        "function f(n) { var s = 0; for (var i = 0; i < n; i++) { s = s + traced((i / 20) * (i - 20)); } look(); return s; }";
    DifferentialSide fast(false), reference(true);
    ASSERT_EQ(fast.host.Load(source), 0) << fast.host.Error();
    ASSERT_EQ(reference.host.Load(source), 0);
    reference.Bound(4000000, 4096);
    EXPECT_EQ(FirstDifference(fast, reference), "");
    EXPECT_FALSE(reference.OverBudget());
    EXPECT_EQ(CallLoops(&fast.host.mod->root, BS_FUSED_HOST), 1u);
}

// A call loop run again and again keeps taking its compiled stretches, also when its function
// runs on pooled stacks whose maps other functions made larger (f called from the host and from
// h, after big): each map size's stretches are checked once and then kept, and every run agrees
// with the handlers.
TEST(ScriptLoopCalls, CallLoopsRunAgainKeepTheirStretches)
{
    const char* source =
        "function capped(v, top) { var w = v + 3; if (w > top) { w = top; } return w; }\n"
        "function f(n) { var s = 0; for (var i = 0; i < n; i++) { s = s + capped(i, 30); } return s; }\n"
        "function big(n) { var a = 1; var b = 2; var c = 3; var d = 4; var e = 5; var g = 6; var k = 7; var m = 8;\n"
        "  var o = 9; var p = 10; var q = 11; var r = 12; var t = 13; var u = 14; var w = 15; var x = 16; var y = 17;\n"
        "  return a + b + c + d + e + g + k + m + o + p + q + r + t + u + w + x + y + n; }\n"
        "function h(n) { var t = big(n); return f(n) + t; }";
    DifferentialSide fast(false), reference(true);
    ASSERT_EQ(fast.host.Load(source), 0) << fast.host.Error();
    ASSERT_EQ(reference.host.Load(source), 0);
    uint64_t checked = 0;
    for (int run = 0; run < 8; ++run) {
        SCOPED_TRACE(run);
        const char* name = run % 2 ? "h" : "f";
        EXPECT_EQ(fast.Call(name, false, -1, 40), reference.Call(name, false, -1, 40));
        // The run took compiled stretches: the loop counts no miss.
        EXPECT_EQ(CallLoops(&fast.host.mod->root), 1u);
        // Past the first runs no stretch is compiled and checked again.
        if (run == 3)
            checked = g_bsHostStretchesTaken;
    }
    EXPECT_EQ(g_bsHostStretchesTaken, checked);
}

// Under an instruction budget that runs out at every instruction in turn, in a callee or in the
// loop between calls, a loop making calls stops where the handlers stop (past its budget the
// dispatch loop may run on to the next instruction it checks, never less far), and one that
// ends gives what they give.
TEST(ScriptLoopCalls, BudgetRunningOutAroundCallsStopsAsTheHandlers)
{
    // A first call runs the rounds through the dispatch loop, the second held.
    auto runTwice = [](DifferentialSide& side) {
        side.Call("f", false, -1, 8);
        side.host.ctx->instructionBudget = 0;
        side.Call("f", false, -1, 8);
    };
    ExpectEveryBudgetStopsAsTheHandlers(
        "function work(v) { var c = 0; if (v > 1) { c = v; } return c + v; }\n"
        "function step(v) { return v + 1; }\n"
        "function f(n) { var s = 0; for (var i = 0; i < n; i++) { s = s + step(i) + work(i); } return s; }",
        "f", 8, "91", "", runTwice);
}

// The same for callees that enter a loop once their first instructions ran, and return from inside
// it or leave it by a break before they return.
TEST(ScriptLoopCalls, BudgetRunningOutInCalleesLoopsStopsAsTheHandlers)
{
    auto runTwice = [](DifferentialSide& side) {
        side.Call("f", false, -1, 4);
        side.host.ctx->instructionBudget = 0;
        side.Call("f", false, -1, 4);
    };
    ExpectEveryBudgetStopsAsTheHandlers(
        "function first(k) { var c = 1; for (var i = 0; i < 6; i++) { if (i > k) { return i + c; } } return 0; }\n"
        "function leaves(k) { var c = 0; var i = 0; while (i < 6) { i++; if (i > k) { break; } c = c + i; }\n"
        "  return c; }\n"
        "function f(n) { var s = 0; for (var i = 0; i < n; i++) { s = s + first(i) + leaves(i); } return s; }",
        "f", 4, "24", "", runTwice);
}
