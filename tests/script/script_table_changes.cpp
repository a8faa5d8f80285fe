// The frame table's change count (g_bsTableChanges): whatever changes the table between two looks
// at it moves the count, on every run path. A host function mark() looks at the table from inside
// loops, calls and blocks, and every library call is looked at after it returns; the fast side
// must still report what the reference does.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "BRIXSCRIPTLIB/BrixScriptFrameIndex.h"
#include "tests/script/DifferentialPrograms.h"
#include "tests/script/ScriptDifferential.h"

namespace {

using Step = DifferentialStep;

void Put(std::string& out, uint64_t v)
{
    char buf[24];
    snprintf(buf, sizeof(buf), "%llx,", (unsigned long long)v);
    out += buf;
}

void PutPointer(std::string& out, const void* p) { Put(out, (uint64_t)(uintptr_t)p); }

// Everything a check of table words may read: each entry's run state, links, generation, hold
// mark and lists, and the index's free marks, pool and records.
std::string TableWords(const BrixScriptModule* mod)
{
    std::string out;
    PutPointer(out, mod->frames);
    Put(out, mod->frameCount);
    for (uint32_t i = 0; i < mod->frameCount; ++i) {
        const BrixScriptFrame* f = mod->frames[i];
        for (const void* p : {(const void*)f, (const void*)f->block, (const void*)f->function, (const void*)f->stack,
                              (const void*)f->caller, (const void*)f->child, (const void*)f->chainRoot,
                              (const void*)f->listPrev, (const void*)f->listNext, (const void*)f->blockFrames})
            PutPointer(out, p);
        for (uint64_t v : {(uint64_t)f->id, (uint64_t)f->user, (uint64_t)f->borrowed, (uint64_t)f->generation,
                           (uint64_t)f->indexed, (uint64_t)f->held})
            Put(out, v);
        out += ';';
    }
    const BsFrameIndex* ix = mod->frameIndex;
    PutPointer(out, ix);
    if (!ix)
        return out;
    Put(out, ix->serial);
    Put(out, ix->pooled);
    for (uint64_t w : ix->freeBits)
        Put(out, w);
    for (uint64_t w : ix->freeSummary)
        Put(out, w);
    for (uint32_t i = 0; i < ix->capacity; ++i) {
        const BsBlockFrames* r = ix->records[i];
        if (!r)
            continue;
        for (const void* p : {(const void*)r, (const void*)r->block, (const void*)r->ended, (const void*)r->endedTail,
                              (const void*)r->live})
            PutPointer(out, p);
        Put(out, r->liveCount);
        Put(out, r->overflow);
        for (const auto& c : r->chains) {
            PutPointer(out, c.root);
            Put(out, c.count);
        }
        Put(out, r->block->framesIndex);
        out += '|';
    }
    return out;
}

// The table as last looked at, with the count then.
struct TableWatch {
    std::string words;
    uint64_t changes = 0;
    uint32_t looks = 0;
    uint32_t changed = 0;  // looks that found the table changed
    std::vector<std::string> unmarked;

    void Look(const BrixScriptModule* mod, const std::string& where)
    {
        std::string now = TableWords(mod);
        if (looks++ && now != words) {
            changed++;
            if (g_bsTableChanges == changes)
                unmarked.push_back(where + " (look " + std::to_string(looks) + ")");
        }
        words = now;
        changes = g_bsTableChanges;
    }
};

struct Marking {
    TableWatch* watch;  // null on the reference side
    uint32_t calls;
};

// mark(): looks at the table (fast side) and answers how often it was called, which the scripts
// branch on.
QSTATUS Mark(BrixScriptContext*, BrixScriptModule* mod, BrixScriptFunction*, BrixScriptFrame*, uint32_t,
             BrixScriptTypeWord, uintptr_t word1, uintptr_t, uintptr_t, uint8_t, BrixScriptValue* result, uint32_t,
             uint32_t)
{
    Marking* m = (Marking*)word1;
    if (m->watch)
        m->watch->Look(mod, "mark " + std::to_string(m->calls));
    result->kind = BRIXSCRIPT_KIND_ULONG;
    result->value = m->calls++;
    return BRIXSCRIPT_CONTINUE;
}

struct Case {
    const char* label;
    const char* source;
    std::vector<Step> steps;
};

// Programs whose table changes between marks in every way running changes it: branching loops
// around host and script calls, blocks entered and left, held and straight calls, recursion,
// loops in callees, breaks and continues, waits in a branch saved and resumed, frames stopped and
// the module reset from inside a loop, and failures deep down.
const Case kCases[] = {
    {"branching_loop_around_marks",
     "function run(n) { var s = 0; for (var i = 0; i < n; i++) { var m = mark();\n"
     "    if (m - (m / 3) * 3 == 0) { s = s + 1; } else if (mark() > 9) { { var w = i; s = s + w; } } else { s = s + 2; }\n"
     "    if (i == 7) { { s = s + mark(); } } } return s; }\n"
     "function flat(n) { var s = 0; for (var i = 0; i < n; i++) { if (mark() > 30) { s = s + 1; } else { { s = s + 2; } } }\n"
     "  return s; }",
     {{"run", false, -1, 40}, {"flat", false, -1, 60}, {"run", false, -1, 3}}},
    {"calls_in_branch_bodies",
     "function rem(a, b) { return a - (a / b) * b; }\n"
     "function bump(v, k) { return v + k; }\n"
     "function deep(n) { if (n > 0) { return down(n - 1) + 1; } return mark(); }\n"
     "function down(n) { return deep(n) + 2; }\n"
     "function run(n) { var s = 0; for (var i = 0; i < n; i++) { var v = rem(i, 10);\n"
     "    if (v < 4) { s = s + 1; } else if (v < 7) { s = bump(s, v); } else { s = bump(s, deep(rem(v, 3))); }\n"
     "    mark(); } return s; }",
     {{"run", false, -1, 50}}},
    {"loops_in_callees_with_breaks",
     "function sum(k) { var c = 0; for (var i = 0; i < 9; i++) { if (i > k) { break; } if (i == 2) { continue; }\n"
     "    c = c + i; } return c; }\n"
     "function run(n) { var s = 0; for (var a = 0; a < n; a++) { for (var b = 0; b < 3; b++) { s = s + sum(a + b); }\n"
     "    var m = mark(); if (m - (m / 4) * 4 == 1) { s = s + sum(a); } } return s; }",
     {{"run", false, -1, 30}}},
    {"wait_in_a_branch_saved_and_resumed",
     "function run(n) { var s = 0; for (var i = 0; i < n; i++) { var m = mark();\n"
     "    if (i == 6) { { s = s + wait(); } } else if (m - (m / 2) * 2 == 0) { s = s + 1; } else { s = s + 3; } }\n"
     "  return s; }",
     {{"run", false, -1, 20}, kRestore, {"run", true, 5, -1}, {"run", false, -1, 9}, {"run", true, 2, -1}}},
    {"stops_resets_and_failures_in_loops",
     "function leaf(n) { if (n == 5) { var t = \"x\"; return t - 1; } return n; }\n"
     "function stops(n) { var s = 0; for (var i = 0; i < n; i++) { var m = mark();\n"
     "    if (m - (m / 5) * 5 == 4) { stopall(); } else { s = s + leaf(i - (i / 4) * 4); } } return s; }\n"
     "function fails(n) { var s = 0; for (var i = 0; i < n; i++) { if (i - (i / 2) * 2 == 0) { s = s + leaf(i); }\n"
     "    mark(); } return s; }\n"
     "function resets(n) { for (var i = 0; i < n; i++) { var m = mark(); if (m > 40) { reset(); } } return n; }",
     {{"stops", false, -1, 20}, {"fails", false, -1, 12}, {"stops", false, -1, 8}, {"resets", false, -1, 20}}},
};

TEST(ScriptTableChanges, EveryChangeToTheTableMovesTheCount)
{
    for (const Case& c : kCases) {
        DifferentialSide fast(false), reference(true);
        TableWatch watch;
        watch.Look(fast.host.mod, "start");
        Marking fastMarks = {&watch, 0}, referenceMarks = {nullptr, 0};
        BrixScriptRegisterHostFunction(fast.host.ctx, fast.host.mod, "mark", Mark, 0, (uintptr_t)&fastMarks, 0, 0);
        BrixScriptRegisterHostFunction(reference.host.ctx, reference.host.mod, "mark", Mark, 0,
                                       (uintptr_t)&referenceMarks, 0, 0);
        ASSERT_EQ(fast.host.Load(c.source), 0) << c.label << " " << fast.host.Error();
        ASSERT_EQ(reference.host.Load(c.source), 0) << c.label;
        std::vector<Step> steps = {kTop};
        steps.insert(steps.end(), c.steps.begin(), c.steps.end());
        for (size_t i = 0; i < steps.size(); ++i) {
            EXPECT_EQ(RunStep(fast, steps[i]), RunStep(reference, steps[i])) << c.label << " step " << i;
            watch.Look(fast.host.mod, "after step " + std::to_string(i));
        }
        EXPECT_TRUE(watch.unmarked.empty()) << c.label << ": changed without a mark at " << watch.unmarked[0];
        // Not vacuous: the table did change between most looks.
        EXPECT_GT(watch.changed, watch.looks / 2) << c.label;
    }
}

// Every differential program, looked at between its library calls.
TEST(ScriptTableChanges, LibraryCallsThatChangeTheTableMoveTheCount)
{
    for (const DifferentialProgram& p : DifferentialPrograms()) {
        DifferentialSide fast(false);
        Marking turns = {nullptr, 0};
        BrixScriptRegisterHostFunction(fast.host.ctx, fast.host.mod, "turn", Mark, 0, (uintptr_t)&turns, 0, 0);
        ASSERT_EQ(fast.host.Load(p.source), 0) << p.label;
        TableWatch watch;
        watch.Look(fast.host.mod, "load");
        for (size_t i = 0; i < p.steps.size(); ++i) {
            RunStep(fast, p.steps[i]);
            watch.Look(fast.host.mod, "step " + std::to_string(i));
        }
        EXPECT_TRUE(watch.unmarked.empty()) << p.label << ": changed without a mark at " << watch.unmarked[0];
    }
}

}  // namespace
