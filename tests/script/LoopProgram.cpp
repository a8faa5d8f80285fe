/*
 * Turns bytes into the source text of a script, and can alter a compiled module so that two
 * further opcodes appear in it. One Maker spends a byte on each choice while it writes the
 * functions h, inner, f and g and a top-level loop, going from loops to bodies to statements and
 * back. Statement templates hold capital letters, which Fill swaps for names from the current
 * Scope. Depth limits and a stop when the bytes run out keep the text finite.
 */
#include "tests/script/LoopProgram.h"

#include <cstring>
#include <vector>

#include "BRIXSCRIPTLIB/BrixScript.h"

namespace {

// Statements over the scope's variables: A, B, C (integers to start with), X (a float), U (no
// value yet), T (a text), G (a global), I (the innermost loop's variable, else the bound), N (the
// bound), K (a digit) and R (a name of the statement's own).
const char* const kData[] = {
    "A = B + K;", "B = A * C - I;", "C += A / (B + 1);", "C = (A < B) && (C != 2) || I >= K;", "X = X * 1.5;",
    "X *= 0.5;", "A = A - C * 2;", "U = I;", "U = U + 1.25;", "B = X > 2.0;", "A += 2654435761;", "C = C / K;",
    "A = B / C;", "X = X + A;", "A = A * A;", "C = C - A;", "G = G + A;", "A = G;", "T = T + I;", "A = \"x\";",
    "A = X;", "B = 7;", "A++;", "I = I + K;", "var R = A + K; C = R;", "{ var R = A; A = B; B = R; }",
    "X = X - 0.25; A = A + 1;", "C = 60 / (K - I);", "C = A <= B;", "B = T == \"s\";", "C = T != \"g\";",
    "A = X <= 1.5;", "B = X == 0.75;", "C = X != X;", "A = (X < 2.0) || (A == C);", "U = T + X;", "T = \"v\" + A;",
    "X = -1.5;", "A = 0 - C;", "A = A + m(A, B, C, I, K, 2);", "X = X + m(X, 1.5, A, B, C, I);", "B = z() + K;",
    "C = C + y(A, T);", "B = B + q(A, C, I, K);", "A = A + y(K, \"g\") + tx(I, T);", "T = tw(T, \"s\");"};

// Data statements over numbers alone, for scopes without host calls: their loops, and the loops
// that hold them, run as one program.
const char* const kNumberData[] = {
    "A = B + K;", "B = A * C - I;", "C += A / (B + 1);", "C = (A < B) && (C != 2) || I >= K;", "X = X * 1.5;",
    "A = A - C * 2;", "B = X > 2.0;", "C = C / K;", "X = X + A;", "C = C - A;", "G = G + A;", "A = G;", "B = 7;",
    "A++;", "I = I + K;", "{ var R = A; A = B; B = R; }", "var R = A + K; C = R;", "A = X <= 1.5;", "X = -1.5;"};

// The conditional entries delay a call until the loop variable meets a digit: with K as 4, a plain
// for loop has four rounds behind it before stopall() runs.
const char* const kHosts[] = {
    "look();", "snap();", "A = A + value();", "B = B + novalue();", "T = text();", "A = A + again();", "swap();",
    "{ var R = wait(); A = A + R; }", "trace(A);", "trace(T);", "if (I == K) { stopall(); }",
    "if (I == K) { reset(); }", "if (I == K) { stopwait(); }", "if (I == K) { fail(); }",
    "if (I == K) { swap(); look(); }", "X = X + value();", "A = wait();"};

// Host calls for loop bodies without blocks of their own, which the dispatch loop may run round
// after round in held frames.
const char* const kFlatHosts[] = {
    "look();", "snap();", "A = A + value();", "B = B + novalue();", "T = text();", "A = A + again();", "swap();",
    "var R = wait(); A = A + R;", "trace(A);", "X = X + value();", "A = wait();", "stopall();", "reset();",
    "stopwait();", "fail();", "A = T; T = text();"};

// Data statements and script calls for loop bodies without blocks of their own (h() last).
const char* const kFlatCalls[] = {
    "A = B + K;", "X = X * 1.5;", "T = T + I;", "B = z() + K;", "C = C + y(A, T);", "A = A + m(A, B, C, I, K, 2);",
    "X = X + m(X, 1.5, A, B, C, I);", "B = B + q(A, C, I, K);", "C = y(T, T) + z();", "A = A + h(I);"};

struct Scope {
    // Same order as kVars in Fill, which uses a letter's position there as the index here.
    const char* vars[7];  // A B C X U T G
    std::string bound;
    std::string prefix;  // of the names the scope declares
    // False for h itself, so that it cannot recurse.
    bool canCall;        // h() may be called
    bool canReturn;
    bool hosts = true;  // host functions are called (else the loops hold data instructions only)
    std::vector<std::string> loops;
    // Loop variables and R names share this count, so no two clash: with prefix f, a first loop
    // gives fi0 and an R name after it fv1.
    int names = 0;
};

class Maker {
public:
    Maker(const uint8_t* data, size_t size) : m_data(data), m_left(size) {}

    std::string Function(Scope& scope, const std::string& head, const std::string& declarations,
                         const std::string& end)
    {
        scope.hosts = Next(3) != 0;
        return head + " { " + Fill(scope, declarations) + " " + Loop(scope, 1) + " " + Body(scope, 0) + " " +
               Fill(scope, end) + " }\n";
    }

    std::string Loop(Scope& scope, int depth)
    {
        std::string var = scope.prefix + "i" + std::to_string(scope.names++);
        // A fixed bound is 0 to 9, and 0 makes a loop whose body never runs.
        std::string bound = Next(3) ? scope.bound : std::to_string(Next(10));
        // A flat body: statements without blocks, and no exit other than the condition.
        bool flat = Next(3) == 0;
        // Flat loops get kind 0 or 1 only, since kind 2 leaves through an if block with a break.
        uint32_t kind = Next(flat ? 2 : 3);
        scope.loops.push_back(var);
        std::string body = flat ? FlatBody(scope) : Body(scope, depth);
        scope.loops.pop_back();
        if (kind == 0)
            return "for (var " + var + " = 0; " + var + " < " + bound + "; " + var + "++) { " + body + " }";
        // The variable is raised before the body, so a continue cannot skip the step and loop for
        // ever.
        if (kind == 1)
            return "var " + var + " = 0; while (" + var + " < " + bound + ") { " + var + "++; " + body + " }";
        // With bound 2 the body runs at 1 and 2, and at 3 the break ends the loop.
        return "var " + var + " = 0; while (1) { " + var + "++; if (" + var + " > " + bound + ") { break; } " +
               body + " }";
    }

private:
    // Byte 200 with range 72 gives 56. Once the bytes are used up, each choice is 0. The range
    // must not be 0, and above 256 some choices could not be reached.
    uint32_t Next(uint32_t range)
    {
        if (!m_left)
            return 0;
        --m_left;
        return *m_data++ % range;
    }

    // Known capitals are replaced even inside quoted text, so script words and literals in the
    // templates stay lower case. Each K draws its own digit, while the R's of one call share a
    // name: in f, "var R = A + K; C = R;" can become "var fv0 = a + 7; c = fv0;".
    std::string Fill(Scope& scope, const char* text)
    {
        std::string out, own;
        for (const char* p = text; *p; ++p) {
            static const char kVars[] = "ABCXUTG";
            const char* v = *p >= 'A' && *p <= 'Z' ? strchr(kVars, *p) : nullptr;
            if (v)
                out += scope.vars[v - kVars];
            else if (*p == 'I')
                out += scope.loops.empty() ? scope.bound : scope.loops.back();
            else if (*p == 'N')
                out += scope.bound;
            else if (*p == 'K')
                out += std::to_string(Next(10));
            else if (*p == 'R') {
                if (own.empty())
                    own = scope.prefix + "v" + std::to_string(scope.names++);
                out += own;
            } else
                out += *p;
        }
        return out;
    }
    std::string Fill(Scope& scope, const std::string& text) { return Fill(scope, text.c_str()); }

    std::string Body(Scope& scope, int depth)
    {
        std::string out;
        // Each statement costs at least one byte, so the input's size limits the text's; with no
        // bytes left the body is empty.
        for (uint32_t n = 1 + Next(4); n > 0 && m_left; --n)
            out += Statement(scope, depth) + " ";
        return out;
    }

    std::string FlatBody(Scope& scope)
    {
        constexpr uint32_t kHostCount = sizeof(kFlatHosts) / sizeof(kFlatHosts[0]);
        const char* const* data = scope.hosts ? kData : kNumberData;
        uint32_t dataCount = scope.hosts ? sizeof(kData) / sizeof(kData[0]) : sizeof(kNumberData) / sizeof(kNumberData[0]);
        // Script calls alone: loops whose rounds call script functions run held round after round.
        bool calls = scope.hosts && Next(4) == 0;
        if (calls) {
            data = kFlatCalls;
            // Taking one off drops the h() entry, so it must stay last: 10 choices where h may be
            // called, 9 inside h.
            dataCount = sizeof(kFlatCalls) / sizeof(kFlatCalls[0]) - !scope.canCall;
        }
        std::string out;
        for (uint32_t n = 1 + Next(4); n > 0 && m_left; --n) {
            uint32_t pick = Next(dataCount + (scope.hosts && !calls ? kHostCount : 0));
            const char* statement = pick < dataCount ? data[pick] : kFlatHosts[pick - dataCount];
            // Entries that open a block are dropped, but their byte and turn are spent, so a flat
            // body can end up empty.
            if (statement[0] != '{')
                out += Fill(scope, statement) + " ";
        }
        return out;
    }

    // One pick covers data statements, then host calls, then nine structures. With hosts the
    // tables hold 46 and 17 entries, so the range is 72, and pick 70 becomes 70 - 46 - 17 = 7, the
    // else-if chain. A structure that is not allowed at this place gives an empty text.
    std::string Statement(Scope& scope, int depth)
    {
        constexpr uint32_t kHostCount = sizeof(kHosts) / sizeof(kHosts[0]);
        const char* const* data = scope.hosts ? kData : kNumberData;
        uint32_t dataCount = scope.hosts ? sizeof(kData) / sizeof(kData[0]) : sizeof(kNumberData) / sizeof(kNumberData[0]);
        uint32_t hostCount = scope.hosts ? kHostCount : 0;
        uint32_t pick = Next(dataCount + hostCount + 9);
        if (pick < dataCount)
            return Fill(scope, data[pick]);
        pick -= dataCount;
        if (pick < hostCount)
            return Fill(scope, kHosts[pick]);
        pick -= hostCount;
        bool inLoop = !scope.loops.empty();
        switch (pick) {
        case 0: return depth < 4 ? "{ " + Body(scope, depth + 1) + " }" : "";
        case 1: return depth < 4 ? Fill(scope, "if (I == K) { ") + Body(scope, depth + 1) + " }" : "";
        case 2:
            return depth < 4 ? Fill(scope, "if (A > B) { ") + Body(scope, depth + 1) + " } else { " +
                                   Body(scope, depth + 1) + " }"
                             : "";
        // Loops stop one level before blocks do and so nest at most three deep, which limits how
        // their rounds multiply.
        case 3: return depth < 3 ? Loop(scope, depth + 1) : "";
        case 4: return inLoop ? Fill(scope, "if (I == K) { break; }") : "";
        case 5: return inLoop ? Fill(scope, "if (I == K) { continue; }") : "";
        case 6: return scope.canCall ? Fill(scope, "A = A + h(I);") : "";
        case 7:
            return depth < 4 ? Fill(scope, "if (A < K) { ") + Body(scope, depth + 1) + Fill(scope, " } else if (A == B) { ") +
                                   Body(scope, depth + 1) + Fill(scope, " } else if (T != \"s\") { ") +
                                   Body(scope, depth + 1) + " } else { " + Body(scope, depth + 1) + " }"
                             : "";
        default: return scope.canReturn ? Fill(scope, "if (I == K) { return A; }") : "";
        }
    }

    const uint8_t* m_data;
    size_t m_left;
};

}  // namespace

// The bytes go to h first, then inner, f, g and the top loop, so short input leaves the later
// parts with choice 0. With no bytes at all, each of them gets a for loop with bound 0 and an
// empty body.
std::string LoopProgram(const uint8_t* data, size_t size)
{
    Maker maker(data, size);
    const char* const kLocals = "var A = K; var B = K; var C = 1; var X = 0.75; var U; var T = \"s\";";
    const char* const kEnd = "trace(A); trace(X); trace(U); trace(T); return A;";
    Scope helper = {{"a", "b", "c", "x", "u", "t", "ga"}, "n", "h", false, true};
    std::string source = "var ga = 1; var gb = 2; var gc = 3; var gx = 0.5; var gu; var gt = \"g\";\n";
    // Leaf functions that take 0, 2, 4 and 6 values and return early from nested blocks and loops.
    source += "function z() { return 5; }\n"
              "function y(p, q) { if (q == \"s\") { return p; } else if (q != \"g\") { { return p + 1; } } return 2; }\n"
              "function m(p, q, r, o, e, d) { if (p > q) { return p + q + r; } else if (r == o) { return e * d; }\n"
              "  while (o < 4) { o = o + 1; if (o == d) { return o; } } return p - q + o; }\n"
              "function q(p, r, o, e) { for (var j = 0; j < 6; j++) { var k = 0; while (k < 3) { k++;\n"
              "  if (j + k > e) { return j * p + r - o; } } } return r; }\n"
              // Texts compared literal first, copied to a local, kept in a global, joined and handed back.
              "function tx(p, q) { var u = q; gt = u + p; if (\"g\" == u) { return p; } return 3; }\n"
              "function tw(p, q) { if (p != q) { var u = q; return u + p; } return \"g\" + q; }\n";
    source += maker.Function(helper, "function h(n)", kLocals, kEnd);
    Scope inner = {{"a", "b", "c", "x", "u", "t", "ga"}, "n", "in", true, true};
    // inner() takes no value, so n, the scope's bound, is declared here as a digit.
    source += maker.Function(inner, "function inner()", std::string("var n = K; ") + kLocals, kEnd);
    for (const char* name : {"f", "g"}) {
        Scope scope = {{"a", "b", "c", "x", "u", "t", "ga"}, "n", name, true, true};
        source += maker.Function(scope, std::string("function ") + name + "(n)", kLocals, kEnd);
    }
    Scope top = {{"ga", "gb", "gc", "gx", "gu", "gt", "ga"}, "3", "w", true, false};
    source += maker.Loop(top, 1) + "\n";
    return source;
}

namespace {

// The count runs across the whole module, not per block: of five tests, 0 and 3 become jumps, 1
// and 4 have their comparison replaced if one is found, and 2 stays.
void RewriteTests(BrixScriptBlock* b, uint32_t* tests)
{
    if (b->kind != BRIXSCRIPT_BLOCK_IF && b->kind != BRIXSCRIPT_BLOCK_ELSE_IF)
        return;
    for (uint32_t i = 0; i < b->count; ++i) {
        BrixScriptInstruction& test = b->instructions[i];
        if (test.opcode != OP_LEAVE_IF_ZERO)
            continue;
        uint32_t n = (*tests)++;
        if (n % 3 == 0) {
            test.opcode = OP_JUMP_IF_ZERO;
            // One past the index of the block's last instruction.
            test.b = (int32_t)b->count;
        } else if (n % 3 == 1) {
            // Back through pops and the copy into the test's slot to the comparison that made it.
            int32_t slot = test.a;
            // Say OP_EQ writes slot 5, OP_ASSIGN copies 5 to 2, an OP_POP follows and the test
            // reads 2. The walk skips the pop, goes on with slot 5 after the copy and finds the
            // OP_EQ. An unrelated instruction ends the walk with nothing replaced.
            for (uint32_t j = i; j > 0; --j) {
                BrixScriptInstruction& before = b->instructions[j - 1];
                if (before.opcode == OP_POP)
                    continue;
                if (before.opcode == OP_ASSIGN && before.a == slot) {
                    slot = before.b;
                    continue;
                }
                // The range test depends on the order of the opcodes from OP_EQ to OP_OR. The
                // destination a is kept, so the test still reads this result.
                if (before.opcode >= OP_EQ && before.opcode <= OP_OR && before.a == slot) {
                    before.opcode = OP_NOT;
                    before.b = 0;
                }
                break;
            }
        }
    }
}

// RewriteTests does not descend, so the root and each listed block get their own call, and child
// functions follow with the same counter.
void RewriteFunction(BrixScriptFunction* fn, uint32_t* tests)
{
    RewriteTests(&fn->root, tests);
    for (uint32_t i = 0; i < fn->blockCount; ++i)
        RewriteTests(fn->blocks[i], tests);
    for (uint32_t i = 0; i < fn->childCount; ++i)
        RewriteFunction(fn->children[i], tests);
}

}  // namespace

// Numbering starts at 0 on each call, so a second run over the same module would count the
// remaining tests afresh and change more of them.
void UseRareInstructions(BrixScriptModule* mod)
{
    uint32_t tests = 0;
    RewriteFunction(&mod->root, &tests);
}
