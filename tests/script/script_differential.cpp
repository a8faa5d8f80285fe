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
#include "BRIXSCRIPTLIB/BrixScriptStraightRun.h"
#include "tests/script/DifferentialPrograms.h"
#include "tests/script/LoopProgram.h"
#include "tests/script/ScriptDifferential.h"

namespace {

using Step = DifferentialStep;
using Program = DifferentialProgram;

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
    for (const Program& p : DifferentialPrograms()) {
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
                     {"break_and_continue_at_several_depths", 2, 1},
                     {"loops_breaking_from_every_depth_entered_again", 2, 0},
                     {"callees_returning_from_inside_their_loops", 8, 0},
                     {"callee_loops_writing_globals_and_locals", 1, 0}};
    for (const auto& e : kExpected) {
        const Program* p = FindDifferentialProgram(e.label);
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
    const Program* p = FindDifferentialProgram("host_loops_meet_callbacks_of_every_kind");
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
    const Program* p = FindDifferentialProgram("host_loop_stretches_between_calls");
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
                             Step{"nests", false, -1, 7}, Step{"turns", false, -1, 12},
                             Step{"locals", false, -1, 9}, Step{"texts", false, -1, 9}}) {
        uint64_t before = g_bsHostStretchesTaken;
        RunStep(fast, step);
        EXPECT_GT(g_bsHostStretchesTaken, before) << step.name;
    }
}

// The loops above whose rounds branch around script or host calls ran their ways between calls
// compiled.
TEST(ScriptDifferential, BranchingLoopWaysRunCompiled)
{
    const struct {
        const char* label;
        std::vector<Step> steps;
    } kCases[] = {
        {"loops_branching_around_calls",
         {{"cond", false, -1, 40}, {"flips", false, -1, 30}, {"chain", false, -1, 45}, {"after", false, -1, 30},
          {"waits", false, -1, 20}}},
        {"loops_branching_around_host_calls",
         {{"cond", false, -1, 30}, {"flips", false, -1, 30}, {"chain", false, -1, 45}, {"looks", false, -1, 40}}},
        {"callee_texts_compared_in_branching_rounds",
         {{"one", false, -1, 30}, {"run", false, -1, 30}, {"moves", false, -1, 30}}},
        {"branching_rounds_calling_now_and_then",
         {{"often", false, -1, 45}, {"flips", false, -1, 30}, {"rare", false, -1, 30}}},
        {"ways_moving_held_frames_blocks_deep", {{"deep", false, -1, 40}, {"steps", false, -1, 40}}},
        {"else_if_chain_ways_reading_other_symbols", {{"chain", false, -1, 28}}},
        {"rounds_going_three_ways_with_locals", {{"run", false, -1, 80}}},
        {"branching_rounds_leaving_variables_alone",
         {{"steady", false, -1, 40}, {"turns", false, -1, 40}}},
    };
    for (const auto& c : kCases) {
        const Program* p = FindDifferentialProgram(c.label);
        ASSERT_NE(p, nullptr) << c.label;
        DifferentialSide fast(false);
        ASSERT_EQ(fast.host.Load(p->source), 0);
        RunStep(fast, kTop);
        for (const Step& step : c.steps) {
            uint64_t before = g_bsHostStretchesTaken;
            RunStep(fast, step);
            EXPECT_GT(g_bsHostStretchesTaken, before) << c.label << " " << step.name;
        }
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
                              "straight_runs_returning_from_if_blocks", "straight_runs_returning_on_stacks_that_end",
                              "straight_runs_passing_else_if_chains", "straight_runs_declaring_several_variables"}) {
        const Program* p = FindDifferentialProgram(label);
        ASSERT_NE(p, nullptr) << label;
        DifferentialSide fast(false);
        ASSERT_EQ(fast.host.Load(p->source), 0) << label;
        for (const Step& step : p->steps)
            RunStep(fast, step);
        EXPECT_GT(StraightRuns(&fast.host.mod->root), 0u) << label;
    }
}

// The compiled runs of fn and its children that count says to count.
template <typename Count>
uint32_t CountStraightRuns(const BrixScriptFunction* fn, const Count& count)
{
    uint32_t n = 0;
    for (uint32_t i = 0; i < fn->blockCount; ++i) {
        const BsQuickBlock* q = fn->blocks[i]->quick;
        for (uint32_t k = 0; q && k < q->count; ++k)
            for (const BsStraightRun* run : {q->straight[k].run, q->straight[k].spare})
                n += run ? count(*run) : 0;
    }
    for (uint32_t i = 0; i < fn->childCount; ++i)
        n += CountStraightRuns(fn->children[i], count);
    return n;
}

// A stretch that declares several variables and reads others runs its guards merged and, with
// nothing but its own stack to reach, in the plain runner; a stretch comparing texts in the full
// runner: the comparison covers both and the merged steps.
TEST(ScriptDifferential, StraightRunsMergeGuardsAndTakePlainAndFullRunners)
{
    const Program* p = FindDifferentialProgram("straight_runs_declaring_several_variables");
    ASSERT_NE(p, nullptr);
    DifferentialSide fast(false);
    ASSERT_EQ(fast.host.Load(p->source), 0);
    for (const Step& step : p->steps)
        RunStep(fast, step);
    const BrixScriptFunction* root = &fast.host.mod->root;
    for (uint8_t code : {BsStraight::kGuardFreshThree, BsStraight::kGuardMappedLoad}) {
        uint32_t steps = CountStraightRuns(root, [code](const BsStraightRun& run) {
            uint32_t n = 0;
            for (uint32_t j = 0; j < run.stepCount; ++j)
                n += run.steps[j].code == code;
            return n;
        });
        EXPECT_GT(steps, 0u) << (int)code;
    }
    for (uint8_t runner : {BsStraight::kPlainRunner, BsStraight::kFullRunner})
        EXPECT_GT(CountStraightRuns(root, [runner](const BsStraightRun& run) { return run.runner == runner ? 1u : 0u; }),
                  0u)
            << (int)runner;
}

// A callee handing its text parameter on into several slots shares the text once for all of
// them, and one comparing it with a literal takes the step for that: the comparison covers both.
TEST(ScriptDifferential, StraightRunsShareOneTextForSeveralCopies)
{
    const Program* p = FindDifferentialProgram("one_text_handed_on_into_several_slots");
    ASSERT_NE(p, nullptr);
    DifferentialSide fast(false);
    ASSERT_EQ(fast.host.Load(p->source), 0);
    uint32_t copies = 0, compares = 0;
    for (const Step& step : p->steps) {
        RunStep(fast, step);
        for (const char* name : {"twice", "thrice", "change", "differs"}) {
            const BrixScriptFunction* fn = BsFindTopLevelFunction(fast.host.mod, name);
            ASSERT_NE(fn, nullptr) << name;
            // The runs of the function's own block (the callee's from its start among them).
            const BsQuickBlock* q = fn->root.quick;
            for (uint32_t k = 0; q && k < q->count; ++k)
                for (const BsStraightRun* run : {q->straight[k].run, q->straight[k].spare})
                    for (uint32_t j = 0; run && j < run->stepCount; ++j) {
                        copies += run->steps[j].code == BsStraight::kCopyTextTimes;
                        compares += run->steps[j].code == BsStraight::kCompareTextLiteral;
                    }
        }
    }
    EXPECT_GT(copies, 0u);
    EXPECT_GT(compares, 0u);
}

// Callees reading texts of globals compare, copy and join them in their runs: the comparison covers
// those steps.
TEST(ScriptDifferential, StraightRunsReadTextsOfGlobals)
{
    const Program* p = FindDifferentialProgram("callees_reading_global_texts");
    ASSERT_NE(p, nullptr);
    DifferentialSide fast(false);
    ASSERT_EQ(fast.host.Load(p->source), 0);
    for (const Step& step : p->steps)
        RunStep(fast, step);
    uint32_t steps[3] = {};
    const uint8_t codes[3] = {BsStraight::kCompareGlobalText, BsStraight::kCopyGlobalText,
                              BsStraight::kJoinGlobalText};
    for (const char* name : {"keep", "check", "copy", "swap", "numbered"}) {
        const BrixScriptFunction* fn = BsFindTopLevelFunction(fast.host.mod, name);
        ASSERT_NE(fn, nullptr) << name;
        for (uint32_t i = 0; i <= fn->blockCount; ++i) {
            const BsQuickBlock* q = i < fn->blockCount ? fn->blocks[i]->quick : fn->root.quick;
            for (uint32_t k = 0; q && k < q->count; ++k)
                for (const BsStraightRun* run : {q->straight[k].run, q->straight[k].spare})
                    for (uint32_t j = 0; run && j < run->stepCount; ++j)
                        for (uint32_t c = 0; c < 3; ++c)
                            steps[c] += run->steps[j].code == codes[c];
        }
    }
    for (uint32_t c = 0; c < 3; ++c)
        EXPECT_GT(steps[c], 0u) << (int)codes[c];
}

// Callees that read and write globals and work on floats run in the light runners: the
// comparison covers global and float steps there.
TEST(ScriptDifferential, StraightCalleesWithGlobalsAndFloatsTakeLightRunners)
{
    const Program* p = FindDifferentialProgram("straight_callees_with_globals_and_floats");
    ASSERT_NE(p, nullptr);
    DifferentialSide fast(false);
    ASSERT_EQ(fast.host.Load(p->source), 0);
    // Steps of light runs with globals read, globals written and floats, seen after any call.
    auto light = [](const BsStraightRun& run, bool (*takes)(uint8_t)) {
        uint32_t n = 0;
        for (uint32_t j = 0; run.runner != BsStraight::kFullRunner && j < run.stepCount; ++j)
            n += takes(run.steps[j].code);
        return n;
    };
    bool (*const kinds[])(uint8_t) = {
        [](uint8_t code) { return code == BsStraight::kGuardGlobal; },
        [](uint8_t code) { return code == BsStraight::kWriteGlobal || code == BsStraight::kWriteGlobalConstant; },
        [](uint8_t code) { return code >= BsStraight::kFloatMul && code <= BsStraight::kFloatGeConstant; }};
    uint32_t seen[3] = {};
    for (const Step& step : p->steps) {
        RunStep(fast, step);
        for (uint32_t k = 0; k < 3; ++k)
            seen[k] += CountStraightRuns(&fast.host.mod->root,
                                         [&](const BsStraightRun& run) { return light(run, kinds[k]); });
    }
    for (uint32_t k = 0; k < 3; ++k)
        EXPECT_GT(seen[k], 0u) << k;
}

// Every step the plain and the caller's runner take has a place of its own there (a code without
// one would refuse every run that has it); the other codes refuse.
TEST(ScriptDifferential, StraightRunnersTakeTheirSteps)
{
    for (uint8_t runner : {BsStraight::kPlainRunner, BsStraight::kCallerRunner}) {
        const void* const* targets = BsStraightStepTargets(runner);
        if (!targets)
            GTEST_SKIP() << "steps are dispatched by code here";
        const void* refused = targets[BsStraight::kHoldBlock];
        for (uint8_t code = 0; code < BsStraight::kStepCodeCount; ++code) {
            bool takes = BsStraight::IsPlainStep(code) ||
                         (runner == BsStraight::kCallerRunner && BsStraight::IsCallerStep(code));
            EXPECT_EQ(takes, targets[code] != refused) << (int)runner << " " << (int)code;
        }
    }
}

// A function called from the host and from a script in turn keeps a compiled run for each: both
// ways of calling it go through a compiled run in the comparison.
TEST(ScriptDifferential, FunctionsCalledFromTheHostAndFromScriptsKeepBothRuns)
{
    const Program* p = FindDifferentialProgram("recursions_from_the_host_and_from_a_script_in_turn");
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
