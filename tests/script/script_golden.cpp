// Golden instruction listings: saved profiles hold program counters, block indexes and slot
// positions, so the code generated for the main statement forms must not drift.
#include <gtest/gtest.h>

#include "tests/script/ScriptTestHost.h"

namespace {

// Each statement picks out a form whose code could change: plain, compound and negated
// assignments, ++, a full if chain with one unbraced arm, while with continue and break, and for.
// The function add is called before its definition, so the listing holds two entries for it: one
// at index 0 without blocks, and the definition at index 10. An edit here, even one more literal,
// renumbers the symbols after it, so kListing has to change with it.
const char* kSource = R"BS(var g = 1;
export synchronized var s = "t";
function f(a, b) {
  var x = a + b * 2;
  x += 1;
  x++;
  x = -2.5;
  if (x == 1) { trace(x); } else if (x == 2) trace(2); else { trace(3); }
  while (g < 3) { g++; if (g == 2) continue; break; }
  for (var i = 0; i < a; i++) { x = (x + i); }
  return add(x, 1);
}
function add(p, q) { return p + q; }
)BS";

// PUSH_VAR takes a symbol number, while ASSIGN, ADD and the like take stack slots. A symbol
// already on the stack keeps its slot. In f, slot 0 carries the result, a and b are slots 1 and 2,
// and x is slot 3. For "x = a + b * 2", slot 4 becomes an alias of slot 3, takes a, adds b, then
// is multiplied by the literal in slot 5: operators apply in source order, so a=1, b=2 gives 6.
// POP 2 then drops slots 5 and 4. A block's depth is the number of slots in use on entry.
const char* kListing = R"BS(function (top) index -1 flags 0x00 params 0 symbols 6
  block -1 kind 0 depth 0
    0: PUSH_VAR 0 -1
    1: PUSH_VAR 1 -1
    2: PUSH_VAR 0 -1
    3: ALIAS 1 0
    4: PUSH_VAR 2 -1
    5: ASSIGN 1 2
    6: POP 2 0
    7: PUSH_VAR 3 -1
    8: PUSH_VAR 4 -1
    9: PUSH_VAR 3 -1
    10: ALIAS 2 1
    11: PUSH_VAR 5 -1
    12: ASSIGN 2 3
    13: POP 2 0
function f index 9 flags 0x01 params 3 symbols 50
  block -1 kind 0 depth 0
    0: PUSH_VAR 0 -1
    1: BIND_PARAM 0 0
    2: PUSH_VAR 1 -1
    3: BIND_PARAM 1 1
    4: PUSH_VAR 2 -1
    5: BIND_PARAM 2 2
    6: PUSH_VAR 3 -1
    7: PUSH_VAR 4 -1
    8: PUSH_VAR 3 -1
    9: ALIAS 4 3
    10: PUSH_VAR 1 -1
    11: ASSIGN 4 1
    12: PUSH_VAR 2 -1
    13: ADD 4 2
    14: PUSH_VAR 5 -1
    15: MUL 4 5
    16: POP 2 0
    17: PUSH_VAR 6 -1
    18: PUSH_VAR 3 -1
    19: ALIAS 4 3
    20: PUSH_VAR 7 -1
    21: ADD 4 5
    22: POP 2 0
    23: PUSH_VAR 8 -1
    24: PUSH_VAR 3 -1
    25: ALIAS 4 3
    26: PUSH_VAR 9 -1
    27: LOAD_LONG 5 1
    28: ADD 4 5
    29: POP 2 0
    30: PUSH_VAR 10 -1
    31: PUSH_VAR 3 -1
    32: ALIAS 4 3
    33: PUSH_VAR 11 -1
    34: PUSH_VAR 12 -1
    35: SUB 5 6
    36: POP 1 0
    37: ASSIGN 4 5
    38: POP 2 0
    39: ENTER_BLOCK 9 0
    40: ENTER_BLOCK 9 1
    41: ENTER_BLOCK 9 2
    42: ENTER_BLOCK 9 3
    43: PUSH_VAR 37 -1
    44: PUSH_VAR 38 -1
    45: PUSH_VAR 37 -1
    46: ALIAS 5 4
    47: PUSH_VAR 39 -1
    48: ASSIGN 5 6
    49: POP 1 0
    50: ENTER_BLOCK 9 5
    51: POP 2 0
    52: PUSH_VAR 45 -1
    53: ALIAS 4 0
    54: PUSH_VAR 46 -1
    55: LOAD_LONG 5 0
    56: PUSH_VAR 47 -1
    57: PUSH_VAR 3 -1
    58: ASSIGN 6 3
    59: PUSH_VAR 48 -1
    60: PUSH_VAR 49 -1
    61: ASSIGN 7 8
    62: POP 1 0
    63: CALL_SCRIPT 0 8
    64: POP 2 0
    65: ASSIGN 4 5
    66: POP 1 0
    67: RETURN 0 0
  block 0 kind 1 depth 4
    0: PUSH_VAR 13 -1
    1: PUSH_VAR 14 -1
    2: PUSH_VAR 3 -1
    3: ASSIGN 5 3
    4: PUSH_VAR 15 -1
    5: EQ 5 6
    6: POP 1 0
    7: ASSIGN 4 5
    8: POP 1 0
    9: LEAVE_IF_ZERO 4 0
    10: PUSH_VAR 16 -1
    11: PUSH_VAR 17 -1
    12: LOAD_LONG 6 0
    13: PUSH_VAR 18 -1
    14: PUSH_VAR 3 -1
    15: ASSIGN 7 3
    16: CALL_HOST 0 0
    17: POP 1 0
    18: ASSIGN 5 6
    19: POP 2 0
  block 1 kind 2 depth 4
    0: PUSH_VAR 19 -1
    1: PUSH_VAR 20 -1
    2: PUSH_VAR 3 -1
    3: ASSIGN 5 3
    4: PUSH_VAR 21 -1
    5: EQ 5 6
    6: POP 1 0
    7: ASSIGN 4 5
    8: POP 1 0
    9: LEAVE_IF_ZERO 4 0
    10: PUSH_VAR 22 -1
    11: PUSH_VAR 17 -1
    12: LOAD_LONG 6 0
    13: PUSH_VAR 18 -1
    14: PUSH_VAR 23 -1
    15: ASSIGN 7 8
    16: POP 1 0
    17: CALL_HOST 0 0
    18: POP 1 0
    19: ASSIGN 5 6
    20: POP 2 0
  block 2 kind 3 depth 4
    0: PUSH_VAR 24 -1
    1: PUSH_VAR 17 -1
    2: LOAD_LONG 5 0
    3: PUSH_VAR 18 -1
    4: PUSH_VAR 25 -1
    5: ASSIGN 6 7
    6: POP 1 0
    7: CALL_HOST 0 0
    8: POP 1 0
    9: ASSIGN 4 5
    10: POP 2 0
  block 3 kind 5 depth 4
    0: PUSH_VAR 26 -1
    1: PUSH_VAR 27 -1
    2: PUSH_VAR 28 -1
    3: ASSIGN 5 6
    4: PUSH_VAR 29 -1
    5: LT 5 7
    6: POP 1 0
    7: ASSIGN 4 5
    8: POP 1 0
    9: LEAVE_IF_ZERO 4 0
    10: POP 1 0
    11: PUSH_VAR 30 -1
    12: PUSH_VAR 31 -1
    13: ALIAS 5 6
    14: PUSH_VAR 32 -1
    15: LOAD_LONG 7 1
    16: ADD 5 7
    17: POP 2 0
    18: ENTER_BLOCK 9 4
    19: BREAK -1 -1
  block 4 kind 1 depth 6
    0: PUSH_VAR 33 -1
    1: PUSH_VAR 34 -1
    2: PUSH_VAR 35 -1
    3: ASSIGN 7 8
    4: PUSH_VAR 36 -1
    5: EQ 7 9
    6: POP 1 0
    7: ASSIGN 6 7
    8: POP 1 0
    9: LEAVE_IF_ZERO 6 0
    10: CONTINUE -1 -1
  block 5 kind 4 depth 6
    0: PUSH_VAR 40 -1
    1: PUSH_VAR 37 -1
    2: ASSIGN 6 4
    3: PUSH_VAR 1 -1
    4: LT 6 1
    5: LEAVE_IF_ZERO 6 0
    6: POP 1 0
    7: ENTER_BLOCK 9 6
    8: ENTER_BLOCK 9 7
  block 6 kind 0 depth 6
    0: PUSH_VAR 43 -1
    1: PUSH_VAR 3 -1
    2: ALIAS 6 3
    3: PUSH_VAR 44 -1
    4: PUSH_VAR 3 -1
    5: ASSIGN 7 3
    6: PUSH_VAR 37 -1
    7: ADD 7 4
    8: ASSIGN 6 7
    9: POP 2 0
  block 7 kind 0 depth 6
    0: PUSH_VAR 41 -1
    1: PUSH_VAR 37 -1
    2: ALIAS 6 4
    3: PUSH_VAR 42 -1
    4: LOAD_LONG 7 1
    5: ADD 6 7
    6: POP 2 0
function add index 0 flags 0x10 params 1 symbols 0
function add index 10 flags 0x01 params 3 symbols 4
  block -1 kind 0 depth 0
    0: PUSH_VAR 0 -1
    1: BIND_PARAM 0 0
    2: PUSH_VAR 1 -1
    3: BIND_PARAM 1 1
    4: PUSH_VAR 2 -1
    5: BIND_PARAM 2 2
    6: PUSH_VAR 3 -1
    7: ALIAS 3 0
    8: PUSH_VAR 1 -1
    9: ASSIGN 3 1
    10: PUSH_VAR 2 -1
    11: ADD 3 2
    12: RETURN 0 0
)BS";

// Only compiles the script and never calls it, so the test depends on the generated code and not
// on what the statements compute.
TEST(ScriptGolden, MainStatementForms)
{
    ScriptHost h;
    // Stops here on a compile error and prints the script's message, which says more than a long
    // listing mismatch would.
    ASSERT_EQ(h.Load(kSource), 0) << h.Error();
    // The whole text must match, down to the final newline. Literals such as the 2 in "b * 2"
    // appear only as symbol numbers, so a wrong constant value would not show here.
    EXPECT_EQ(h.Listing(), kListing);
}

// Compares two compilations with each other instead of with a stored text, so a deliberate change
// to the generated code needs no edit here as long as both spellings change alike.
TEST(ScriptGolden, BracelessBodiesCompileLikeBraces)
{
    // The two sides of a pair may differ in braces only: another variable, literal or statement
    // would shift symbol numbers or add instructions and make the listings differ.
    struct Pair {
        const char* braceless;
        const char* braced;
    } pairs[] = {
        {"var a = 1; var x; if (a) x = 1;", "var a = 1; var x; if (a) { x = 1; }"},
        {"var a = 1; var x; if (a) { x = 1; } else x = 2;", "var a = 1; var x; if (a) { x = 1; } else { x = 2; }"},
        {"var a = 1; var x; if (a) x = 1; else if (x) x = 3; else x = 2;",
         "var a = 1; var x; if (a) { x = 1; } else if (x) { x = 3; } else { x = 2; }"},
        {"var a = 1; while (a < 3) a++;", "var a = 1; while (a < 3) { a++; }"},
        {"var t = 0; for (var i = 0; i < 3; i++) t += i;", "var t = 0; for (var i = 0; i < 3; i++) { t += i; }"},
    };
    for (const Pair& p : pairs) {
        // Fresh hosts for each pair keep both modules in the same starting state, so function
        // indexes and symbol numbers can be compared directly.
        ScriptHost a, b;
        ASSERT_EQ(a.Load(p.braceless), 0) << p.braceless;
        ASSERT_EQ(b.Load(p.braced), 0) << p.braced;
        EXPECT_EQ(a.Listing(), b.Listing()) << p.braceless;
    }
}

}  // namespace
