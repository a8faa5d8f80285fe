// Conformance table: each row is a small script, its entry point, the expected status, the host
// trace and the exact error text. Every row runs from source and through a compiled image.
#include <gtest/gtest.h>

#include "tests/script/ScriptTestHost.h"

namespace {

// One script case, held as data: Table loads the source and RunRow checks how the run went. The
// status may come from loading or from running, so the same layout covers errors found early and
// errors found late. A new case normally needs a row and no code, and must behave the same from
// source and from a saved image. The name is printed in most mismatch messages, so a unique one
// makes the failing row easy to find.
struct Row {
    const char* name;
    // Null for one case, whose statement is too long to write out; Table builds it. Error texts
    // count lines from 1, so the line breaks in a source are part of the case: moving a statement
    // to another line changes the expected text.
    const char* source;
    const char* entry;  // nullptr: the top-level code only
    // Compared for equality, not only for its sign. Zero also covers runs that end early on
    // request: in stop_from_callback, stopall() ends f after trace(1), so trace(2) never runs and
    // the status is still 0. A wait() as the last statement of f gives 0 as well, because nothing
    // is left to resume.
    QSTATUS status;
    // Each traced value is followed by ';'. Integers show as unsigned 32-bit numbers, so 3 - 5
    // gives 4294967294, and floats show six decimals. For a row rejected at load this field must
    // be empty: Table then compares the trace with "" and does not read the field.
    const char* trace;
    // Where a message names two operands, the right one comes first: 5 + "abc" is reported as
    // "STRING" + "ULONG". Some failing rows leave the text null; except for statement_too_long,
    // status and trace are then their whole check.
    const char* error;  // nullptr: not checked
};

constexpr QSTATUS UNSUP = BRIXSCRIPT_E_UNSUPPORTED;
constexpr QSTATUS SYNTAX = BRIXSCRIPT_E_SYNTAX;

// Several rows pin rules that differ from C. + and * bind equally, from left to right: with 2, 3
// and 4, a + b * c is (2 + 3) * 4 = 20, and 14 needs the parentheses. An int assigned to a float
// variable becomes a float, 3.000000, while 2.5 assigned to an int variable makes that variable a
// float. Assigning an int to a text is an error, but joining one is allowed, and the join reads it
// as signed: 0 - 2147483647 - 1 is appended as -2147483648, although trace(0 - 1) prints
// 4294967295.
const Row kRows[] = {
    // Operators.
    {"text_plus_int", "var s = \"abc\"; s = s + 5; trace(s);", nullptr, 0, "abc5;", nullptr},
    {"text_plus_negative_ints",
     "var m = 0; m = m - 2147483647; m = m - 1; var s = \"n\"; s = s + m; m = 0; m = m - 7; s = s + m; s = s + 0; "
     "trace(s);",
     nullptr, 0, "n-2147483648-70;", nullptr},
    {"text_plus_float", "var s = \"abc\"; s = s + 2.5; trace(s);", nullptr, 0, "abc2.500000;", nullptr},
    {"text_plus_text", "var s = \"ab\"; s = s + \"cd\"; trace(s + s);", nullptr, 0, "abcdabcd;", nullptr},
    {"int_plus_text", "var x = 5;\nx = x + \"abc\";", nullptr, UNSUP, "",
     "Script error! unsupported operation \"STRING\" + \"ULONG\" (\"unknown\" : line=2)"},
    {"unsigned_wrap", "trace(3 - 5); trace(0 - 1); trace(3 < 5); trace(4294967295 < 0);", nullptr, 0,
     "4294967294;4294967295;1;0;", nullptr},
    {"float_compare", "trace(1.5 == 1.5); trace(1.5 < 2.5); trace(2.5 >= 3.5);", nullptr, 0, "1;1;0;", nullptr},
    {"int_float_compare", "trace(1 == 1.0);", nullptr, UNSUP, "",
     "Script error! unsupported operation \"FLOAT\" == \"ULONG\" (\"unknown\" : line=1)"},
    {"left_to_right", "var a = 2; var b = 3; var c = 4; trace(a + b * c); trace(a + (b * c));", nullptr, 0,
     "20;14;", nullptr},
    {"compound", "var x = 5; x += 2; trace(x); x -= 1; trace(x); x *= 3; trace(x); x /= 2; trace(x);", nullptr, 0,
     "7;6;18;9;", nullptr},
    {"increment", "var x = 5; var y = 1; y = x++; trace(x); trace(y); x--; trace(x);", nullptr, 0, "6;1;5;",
     nullptr},
    {"compare_assign", "var a = 1; var b = 2; var x; x = a < b; trace(x); x = a > b; trace(x);", nullptr, 0,
     "1;0;", nullptr},
    {"negative_float", "var x = 7; x = -2.5; trace(x); var y = 1.0; y = -y; trace(y);", nullptr, 0,
     "-2.500000;-1.000000;", nullptr},
    {"negative_int", "var n = -1;", nullptr, UNSUP, "",
     "Script error! unsupported operation \"ULONG\" - \"UNKNOWN\" (\"unknown\" : line=1)"},
    {"divide_by_zero", "var x = 4;\nvar z = 0;\nx = x / z;", nullptr, UNSUP, "",
     "Script error! unsupported operation \"ULONG\" / \"ULONG\" (\"unknown\" : line=3)"},
    {"float_division", "trace(7.0 / 2); trace(7 / 2); trace(1 + 0.5); trace(2 * 1.5);", nullptr, 0,
     "3.500000;3;1.500000;3.000000;", nullptr},
    {"text_equality", "trace(\"a\" == \"a\"); trace(\"a\" != \"b\"); trace(\"a\" == \"b\");", nullptr, 0, "1;1;0;",
     nullptr},
    {"logical", "trace(1 && 0); trace(1 || 0); trace(2 && 3); trace(0 || 0);", nullptr, 0, "0;1;1;0;", nullptr},
    {"logical_float", "trace(1.0 && 1);", nullptr, UNSUP, "",
     "Script error! unsupported operation \"ULONG\" && \"FLOAT\" (\"unknown\" : line=1)"},
    {"not_equal", "var x = 3; if (x != 0) { trace(\"nz\"); }", nullptr, 0, "nz;", nullptr},
    {"unary_not", "var x = 0;\nif (!x) { }", nullptr, UNSUP, "",
     "Script error! unsupported operator \"!\" (\"unknown\" : line=2)"},
    {"caret", "var x = 1 ^ 2;", nullptr, UNSUP, "", "Script error! unsupported operator \"^\" (\"unknown\" : line=1)"},
    {"single_amp", "var x = 1 & 2;", nullptr, UNSUP, "",
     "Script error! unsupported operator \"&\" (\"unknown\" : line=1)"},
    {"single_bar", "var x = 1 | 2;", nullptr, UNSUP, "",
     "Script error! unsupported operator \"|\" (\"unknown\" : line=1)"},
    {"pre_increment", "var x = 1;\n++x;", nullptr, UNSUP, "",
     "Script error! unsupported operator \"++var\", use \"var++\" instead (\"unknown\" : line=2)"},
    {"pre_decrement", "var x = 1;\n--x;", nullptr, UNSUP, "",
     "Script error! unsupported operator \"--var\", use \"var--\" instead (\"unknown\" : line=2)"},
    {"unknown_condition", "var u;\nif (u) { }", nullptr, UNSUP, "",
     "Script error! unsupported operation is_zero on \"UNKNOWN\" (\"unknown\" : line=2)"},
    // Assignment matrix.
    {"float_from_int", "var f = 1.5; f = 3; trace(f);", nullptr, 0, "3.000000;", nullptr},
    {"int_from_float", "var i = 1; i = 2.5; trace(i);", nullptr, 0, "2.500000;", nullptr},
    {"int_from_text", "var i = 1;\ni = \"x\";", nullptr, UNSUP, "",
     "Script error! unsupported initialisation from \"STRING\" to \"ULONG\" (\"unknown\" : line=2)"},
    {"text_from_int", "var s = \"a\";\ns = 1;", nullptr, UNSUP, "",
     "Script error! unsupported initialisation from \"ULONG\" to \"STRING\" (\"unknown\" : line=2)"},
    {"text_from_text", "var s = \"a\"; s = \"b\"; s = s; trace(s);", nullptr, 0, "b;", nullptr},
    {"unknown_source", "var u;\nvar x = 1;\nx = u;", nullptr, UNSUP, "",
     "Script error! unsupported initialisation from \"UNKNOWN\" to \"ULONG\" (\"unknown\" : line=3)"},
    {"unknown_into_unknown", "var a;\nvar b = a;", nullptr, UNSUP, "",
     "Script error! unsupported initialisation from \"UNKNOWN\" to \"UNKNOWN\" (\"unknown\" : line=2)"},
    // Lexing and cutting.
    {"line_comment", "var x = 1; // x = 2; {\ntrace(x);", nullptr, 0, "1;", nullptr},
    {"block_comment", "var x = 1; /* x = 2; } { */ trace(x);", nullptr, 0, "1;", nullptr},
    // The text of a statement before a comment is dropped: "x = " goes, " 2;" stays.
    {"comment_drops_head", "var x = 1;\nx = /* c */ 2;\ntrace(x);", nullptr, 0, "1;", nullptr},
    {"keyword_prefix_return", "var returned = 0; returned = 1; trace(returned);", nullptr, 0, "1;", nullptr},
    {"keyword_prefix_if", "var i = 5; i = 0; trace(i); var f = 2; f = f + 1; trace(f);", nullptr, 0, "0;3;",
     nullptr},
    {"semicolon_in_call_literal", "trace(\"a;b\");", nullptr, 0, "a;b;", nullptr},
    {"multiline_statement", "var x = 1 +\n  2;\ntrace(x);", nullptr, 0, "3;", nullptr},
    {"brace_too_many", "var x = 1;\n}", nullptr, SYNTAX, "",
     "Script error! the '}' command are too many (\"unknown\" : line=2)"},
    {"statement_too_long", nullptr, nullptr, SYNTAX, "", nullptr},  // built in the test below
    {"name_too_long",
     "function f() {\nxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"
     "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"
     "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx(1);\n}",
     nullptr, SYNTAX, "", nullptr},
    // Declarations and scopes.
    {"redeclared", "var x = 1;\nvar x = 2;", nullptr, BRIXSCRIPT_E_REDECLARED, "",
     "Script error! the specified variable was initialized more than once: \"x\" (\"unknown\" : line=2)"},
    {"redeclared_global_in_function", "var g;\nfunction f() {\nvar g = 1;\n}", nullptr, BRIXSCRIPT_E_REDECLARED, "",
     "Script error! the specified variable was initialized more than once: \"g\" (\"unknown\" : line=3)"},
    {"bad_suffix", "var 1x = 1;", nullptr, SYNTAX, "",
     "Script error! the specified variable have a bad suffix number: \"1x\" (\"unknown\" : line=1)"},
    {"not_alphanumeric", "var a$b = 1;", nullptr, SYNTAX, "",
     "Script error! the specified variable must be declared in alphanumeric: \"a$b\" (\"unknown\" : line=1)"},
    {"function_bad_suffix", "function 2f() {\n}", nullptr, SYNTAX, "",
     "Script error! the specified function have a bad suffix number: \"2f\" (\"unknown\" : line=1)"},
    {"param_not_alphanumeric", "function f(a$) {\n}", nullptr, SYNTAX, "",
     "Script error! the specified variable must be declared in alphanumeric: \"a$\" (\"unknown\" : line=1)"},
    {"lvalue", "var x y;", nullptr, SYNTAX, "", "Script error! left operand must be l-value (\"unknown\" : line=1)"},
    {"must_end_semicolon", "var x = 1 {", nullptr, SYNTAX, "",
     "Script error! the specified line must end with ';' (\"unknown\" : line=1)"},
    {"export_in_function", "function f() {\nexport var x;\n}", nullptr, SYNTAX, "",
     "Script error! the 'export' command cannot be used in a function (\"unknown\" : line=2)"},
    {"synchronized_in_function", "function f() {\nsynchronized var x;\n}", nullptr, SYNTAX, "",
     "Script error! the 'synchronized' command cannot be used in a function (\"unknown\" : line=2)"},
    {"function_in_function", "function f() {\nfunction g() {\n}\n}", nullptr, SYNTAX, "",
     "Script error! the 'function' command cannot be used in a function (\"unknown\" : line=2)"},
    {"closed_block_variable", "{ var y = 1; }\ny = 2;", nullptr, BRIXSCRIPT_E_INTERNAL, "",
     "Script error! internal error \"index_ret < _variable_index\" (\"unknown\" : line=2)"},
    {"missing_variable", "var a = 1;\nb = 2;", nullptr, BRIXSCRIPT_E_MISSING_VARIABLE, "",
     "Script error! the specified variable is missing: \"b\" (\"unknown\" : line=2)"},
    {"block_scope", "var x = 1; { var y = 2; x = x + y; } trace(x);", nullptr, 0, "3;", nullptr},
    {"globals_in_function", "var g = 1; export var e = 2;\nfunction f() { g = g + 10; e = g + e; trace(e); }",
     "f", 0, "22;", nullptr},  // e = g, then e = e + e
    // Control flow.
    {"if_chain", "function f(x) { if (x == 1) { trace(\"a\"); } else if (x == 2) { trace(\"b\"); } else { trace(\"c\"); } }\n"
                 "f(1); f(2); f(3);",
     nullptr, 0, "a;b;c;", nullptr},
    {"if_braceless", "var x = 2; if (x == 2) trace(\"yes\"); else trace(\"no\"); if (x == 3) trace(\"no\"); else trace(\"yes\");",
     nullptr, 0, "yes;yes;", nullptr},
    {"else_if_braceless", "var x = 2; if (x == 1) trace(1); else if (x == 2) trace(2); else trace(3);", nullptr, 0,
     "2;", nullptr},
    {"while_loop", "var i = 0; while (i < 5) { i++; if (i == 2) continue; if (i == 4) break; trace(i); }", nullptr, 0,
     "1;3;", nullptr},
    {"for_continue", "function f() { var t = 0; for (var i = 0; i < 5; i++) { if (i == 1) continue; t += i; trace(i); } trace(t); }",
     "f", 0, "0;2;3;4;9;", nullptr},
    {"for_break_nested",
     "function f() { for (var i = 0; i < 3; i++) { for (var j = 0; j < 3; j++) { if (j == 1) break; trace(i * 10 + j); } } }",
     "f", 0, "0;10;20;", nullptr},
    {"for_braceless", "function f() { var t = 0; for (var i = 1; i <= 4; i++) t += i; trace(t); }", "f", 0, "10;",
     nullptr},
    {"return_value", "function sq(a) { return a * a; }\nfunction f() { trace(sq(3) + sq(4)); }", "f", 0, "25;",
     nullptr},
    {"return_early", "function g(a) { if (a > 1) { return 1; } return 2; }\ntrace(g(5)); trace(g(0));", nullptr, 0,
     "1;2;", nullptr},
    {"missing_paren_if", "var x = 1;\nif x == 1 {", nullptr, SYNTAX, "",
     "Script error! missing '(' after 'if' command (\"unknown\" : line=2)"},
    {"missing_paren_while", "var x = 1;\nwhile x {", nullptr, SYNTAX, "",
     "Script error! missing '(' after 'while' command (\"unknown\" : line=2)"},
    {"missing_paren_else_if", "var x = 1;\nif (x) {\n} else if x {", nullptr, SYNTAX, "",
     "Script error! missing '(' after 'else if' command (\"unknown\" : line=3)"},
    {"missing_paren_for", "for i {", nullptr, SYNTAX, "",
     "Script error! missing '(' after 'for' command (\"unknown\" : line=1)"},
    {"missing_semicolon_for", "var i;\nfor (i = 0) {", nullptr, SYNTAX, "",
     "Script error! missing ';' before ')' (\"unknown\" : line=2)"},
    {"break_outside", "var x = 1;\nif (x) { break; }", nullptr, SYNTAX, "",
     "Script error! illegal 'break' command outside 'while' or 'for' blocks (\"unknown\" : line=2)"},
    {"continue_outside", "continue;", nullptr, SYNTAX, "",
     "Script error! illegal 'continue' command outside 'while' or 'for' blocks (\"unknown\" : line=1)"},
    // Calls.
    {"forward_call", "function a() { trace(b(2)); }\nfunction b(x) { return x + 1; }", "a", 0, "3;", nullptr},
    {"top_forward_call", "trace(later(4));\nfunction later(x) { return x * 2; }", nullptr, 0, "8;", nullptr},
    {"missing_function", "function f() {\nnope(1);\n}", "f", BRIXSCRIPT_E_MISSING_FUNCTION, "",
     "Script error! the specified function is missing: \"nope\" (\"unknown\" : line=2)"},
    {"too_few_arguments", "function g(a, b) { return a; }\nfunction f() { g(1); }", "f", QS_FAIL, "", nullptr},
    {"recursion", "function f(a) {\nreturn f(a);\n}", nullptr, UNSUP, "",
     "Script error! unsupported recursive operation on \"f\" (\"unknown\" : line=2)"},
    {"two_bodies", "function f() {\n}\nfunction f() {\n}", nullptr, BRIXSCRIPT_E_HAS_BODY, "",
     "Script error! the specified function already has a body: \"f\" (\"unknown\" : line=3)"},
    {"nested_same_call", "function add(a, b) { return a + b; }\nfunction f() { trace(add(add(1, 2), add(3, 4))); }",
     "f", 0, "10;", nullptr},
    {"text_arguments", "function j(a, b) { return b + a; }\nfunction f() { trace(j(1, \"x\")); }", "f", 0, "x1;",
     nullptr},
    {"call_in_argument_global",
     "var g = 5;\nfunction id(a) { return a; }\nfunction f() { trace(id(g)); trace(id(g) + id(g)); }", "f", 0,
     "5;10;", nullptr},
    // Host interface.
    {"host_value", "trace(value()); trace(novalue()); trace(text());", nullptr, 0, "7;1;hi;", nullptr},
    {"host_failure", "var x = 1;\nfail();\ntrace(x);", nullptr, QS_FAIL, "", nullptr},
    {"host_text_to_int", "var x = 1; x = text();", nullptr, UNSUP, "", nullptr},
    // Waits that do not suspend: the last statement of a top-level function.
    {"last_statement_wait", "function f() { trace(1); wait(); }", "f", 0, "1;", nullptr},
    // A callback that ends its own frames.
    {"stop_from_callback", "function f() { trace(1); stopall(); trace(2); }", "f", 0, "1;", nullptr},
    {"reset_from_callback", "var g = 1; function f() { trace(g); reset(); trace(2); }", "f", 0, "1;", nullptr},
    {"stop_then_wait", "function f() { trace(1); stopwait(); trace(2); }", "f", 0, "1;", nullptr},
};

// Runs a loaded script and compares status, trace and error text with the row. The host must be
// freshly loaded and not yet run, because its trace and error are taken as the result of this run
// alone. The checks are EXPECTs, so one mismatch hides neither the others nor the rows that
// follow. The image flag only marks the messages; the caller decides which form was loaded.
void RunRow(ScriptHost& h, const Row& row, bool image)
{
    // With an entry function, the top-level code has to run first, because it initialises the
    // globals. In globals_in_function, g must be 1 before f adds 10 to it; e then becomes 11 and,
    // doubled, 22.
    QSTATUS st = 0;
    if (row.entry)
        st = h.Call(nullptr);
    // A failure in the top-level code skips the entry call and stays the status that is checked.
    // Without an entry the step above did not run and st is still 0, so this call passes nullptr
    // and runs the top-level code exactly once.
    if (st >= 0)
        st = h.Call(row.entry);
    EXPECT_EQ(st, row.status) << row.name << (image ? " (image)" : "") << " " << h.Error();
    EXPECT_EQ(h.trace, row.trace) << row.name << (image ? " (image)" : "");
    if (row.error) {
        EXPECT_EQ(h.Error(), row.error) << row.name << (image ? " (image)" : "");
    }
}

// Takes a row through two hosts with the same expectations: h compiles the source, and h2 loads
// the image that h saved. A mismatch marked (image) with no unmarked one beside it means that the
// saved form behaves differently from the source. A row rejected by Load is checked on the first
// host alone.
TEST(ScriptConformance, Table)
{
    for (const Row& row : kRows) {
        std::string source = row.source ? row.source : std::string("var x = 1;\nx = x") + std::string(5000, ' ') + ";";
        ScriptHost h;
        QSTATUS st = h.Load(source);
        // Load itself rejected the script, so status and text are checked here, and the empty
        // trace shows that no traced output came before the error. A row that expects success
        // fails on the status comparison. In the opposite case, a script that loads although the
        // row expects a load error goes on to RunRow, where the same comparison catches it.
        if (st < 0) {
            EXPECT_EQ(st, row.status) << row.name;
            EXPECT_EQ(h.trace, "") << row.name;
            if (row.error) {
                EXPECT_EQ(h.Error(), row.error) << row.name;
            }
            // The row with the built source has a null error field, so its message is compared
            // here instead.
            if (!row.source) {
                EXPECT_EQ(h.Error(), "Script error! the specified line is too long (\"unknown\" : line=2)");
            }
            continue;
        }
        size_t size = 0;
        // The image is saved before h runs anything, so it holds the script as loaded, untouched
        // by assignments, stops or resets that the row performs. Saving after RunRow would test a
        // different state.
        uint8_t* data = BrixScriptSaveCompiledToMemory(h.ctx, h.mod, &size);
        // An ASSERT returns from the whole test, so a failed save also leaves the remaining rows
        // unchecked. The same holds for the assertion on loading the image below.
        ASSERT_NE(data, nullptr);
        RunRow(h, row, false);
        // A second host gives the image run its own globals, trace and error, with nothing left
        // over from the source run.
        ScriptHost h2;
        st = h2.LoadImage(data, size);
        // The buffer belongs to the test and is released before the assertion, so a failed load
        // does not leak it. The image therefore runs after its bytes are gone, and LoadImage must
        // not leave h2 depending on them.
        BrixScriptFree(data);
        ASSERT_EQ(st, 0) << row.name << " " << h2.Error();
        RunRow(h2, row, true);
    }
}

// Brackets the nesting limit from both sides: 150 parentheses must compile and run, and 1500 must
// be refused. The exact limit is not pinned, so it can move between these two depths without a
// change here.
TEST(ScriptConformance, NestingDepthOfAnExpression)
{
    auto nested = [](int depth) {
        return "var x = " + std::string(depth, '(') + "1" + std::string(depth, ')') + ";\ntrace(x);";
    };
    ScriptHost shallow;
    ASSERT_EQ(shallow.Load(nested(150)), 0) << shallow.Error();
    EXPECT_EQ(shallow.Call(nullptr), 0);
    // The traced 1 shows that the value came through all 150 levels, which a successful load alone
    // would not prove.
    EXPECT_EQ(shallow.trace, "1;");
    ScriptHost deep;
    // Nesting that is too deep has to come back as an ordinary syntax error with a message of its
    // own. The source is well formed, so depth is the only reason to refuse it.
    EXPECT_EQ(deep.Load(nested(1500)), SYNTAX);
    EXPECT_EQ(deep.Error(), "Script error! the expression is nested too deeply (\"unknown\" : line=1)");
}

}  // namespace
