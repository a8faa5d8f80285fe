// The programs of fused loops (BrixScriptFusedLoop.cpp) and of the loops that hold loops among
// them (BrixScriptNestedLoop.cpp): each way through a loop's blocks as a program over 32-bit values,
// and what the programs were worked out from.
#pragma once

#include <cstddef>

#include "BRIXSCRIPTLIB/BrixScriptFrameIndex.h"
#include "BRIXSCRIPTLIB/BrixScriptLoopModel.h"
#include "BRIXSCRIPTLIB/BrixScriptRunEntries.h"

namespace BsFused {

using namespace BsLoopModel;

// The step that runs an inner loop's rounds (x: its region).
constexpr uint8_t kRegionCode = kPathNonZeroCode + 1;
// Run steps only (Path::runSteps): a comparison of integers, then of floats, whose answer the next
// step, a guard or a path guard, tests at once; the run stops at that step when the answer is zero
// (or, for a path guard that holds on zero, when it is not). Each group holds the comparisons from
// kEq to kGe.
constexpr uint8_t kComparisons = BsOperators::kGe - BsOperators::kEq + 1;
constexpr uint8_t kStopOnZeroCodes = kRegionCode + 1;
constexpr uint8_t kStopOnNonZeroCodes = kStopOnZeroCodes + kComparisons;
constexpr uint8_t kFloatStopOnZeroCodes = kStopOnNonZeroCodes + kComparisons;
constexpr uint8_t kFloatStopOnNonZeroCodes = kFloatStopOnZeroCodes + kComparisons;
constexpr uint8_t kRunCodeCount = kFloatStopOnNonZeroCodes + kComparisons;

// An inner loop's rounds as a loop that holds it runs them: the program that meets it (0: the
// iteration's, else a round's), the phis its rounds carry (from inits), its ways through a round
// (rounds[0..roundCount) of the path's) and the pc its frame ended at the last time (pending: in
// the attempt ranIn, when it ran there).
struct NestedRegion {
    BrixScriptBlock* block;
    uint16_t phis[kMaxPhis];
    uint16_t inits[kMaxPhis];
    uint32_t phiCount;
    uint8_t program;
    uint8_t rounds[kMaxPaths];
    uint32_t roundCount;
    uint8_t firstRound;  // the round (of rounds) that took the first round last time
    uint32_t enterEvent;
    uint32_t exitPc;
    uint32_t pendingExitPc;
    uint64_t ranIn;
};

// A run step as the step it was made from (a tested comparison as the comparison alone).
inline Step Untested(const Step& st)
{
    if (st.code < kStopOnZeroCodes || st.code >= kRunCodeCount)
        return st;
    uint32_t at = st.code - kStopOnZeroCodes;
    uint32_t floats = at >= kFloatStopOnZeroCodes - kStopOnZeroCodes ? kFloatCodes : 0;
    return {(uint8_t)(floats + BsOperators::kEq + at % kComparisons), st.out, st.x, st.y};
}

// One way through an inner loop's round: its program, its steps [stepBegin, stepEnd) of the path,
// the phis it gives new values, what it counts, how it leaves the loop and the blocks it enters and
// ends; its table moves are items from itemBase on (the stretches before, between and after the
// loops it holds).
struct NestedRound {
    uint8_t program;
    bool holdsLoops;  // its steps run inner loops of its own
    uint32_t itemBase;
    uint16_t stepBegin;
    uint16_t stepEnd;
    uint16_t commitPhis[kMaxPhis];
    uint16_t commitNext[kMaxPhis];
    uint32_t commitCount;
    bool commitsInPlace;  // no commit reads a phi an earlier one gave a new value
    uint32_t perRound;
    bool breaks;
    uint32_t breakPc;
    int32_t exitNode;
    uint32_t exitPc;
    uint32_t exitCount;
    BsLoopFrameEvent events[kMaxWalkEvents];
    uint32_t eventCount;
    uint8_t takenOver;  // the round (of its region's) that took the last round this one's guards refused
};

enum : uint8_t { kLeavesByBreak = 1, kLeavesByReturn = 2 };

// The values a path stopped at a path guard hands to the path that takes over, in place of
// flushing its commits and the other loading its inputs: an input both read is copied from node to
// node, one only the other reads is read from its slot, and a commit only the stopped path makes is
// written to its slot (the others reach their slots when the path that took over flushes).
struct Handover {
    static constexpr uint32_t kMaxValues = 16;
    static constexpr uint8_t kNone = 0xFF;
    uint8_t to;  // the path it was worked out for (kNone: none)
    uint8_t copyCount, loadCount, writeCount;
    struct {
        uint16_t from, to;
    } copies[kMaxValues];
    struct {
        uint32_t slot;
        uint16_t node;
    } loads[kMaxValues], writes[kMaxValues];

    static BrixScriptValue& SlotOf(uint32_t slot, BrixScriptVariableStack* s, BrixScriptVariableStack* globals)
    {
        return IsGlobalSlot(slot) ? globals->slots[slot & ~kGlobalSlot] : s->slots[slot];
    }

    void Hand(const uint32_t* from, uint32_t* to, BrixScriptVariableStack* s, BrixScriptVariableStack* globals) const
    {
        for (uint32_t i = 0; i < writeCount; ++i)
            SlotOf(writes[i].slot, s, globals).value = from[writes[i].node];
        for (uint32_t i = 0; i < copyCount; ++i)
            to[copies[i].to] = from[copies[i].from];
        for (uint32_t i = 0; i < loadCount; ++i)
            to[loads[i].node] = (uint32_t)SlotOf(loads[i].slot, s, globals).value;
    }
};

// One way through the loop's blocks as a program: its steps and node values, the slots its inputs
// read, the values it commits, the instructions an iteration counts and the blocks it enters and
// ends.
struct Path {
    Step steps[kMaxNodes];
    uint32_t stepCount;
    // The steps as the runners run them (FuseTests): one for one with steps.
    Step runSteps[kMaxNodes];
    uint32_t v[kMaxNodes];
    // The inputs and the commits of the frame's own slots come first, the globals' after.
    uint16_t inputNodes[kMaxNodes];
    uint32_t inputSlots[kMaxNodes];  // the slot each input reads
    uint32_t inputCount;
    uint32_t localInputCount;
    Commit commits[kMaxTouched];
    uint32_t commitCount;
    uint32_t localCommitCount;
    bool commitsInPlace;  // no commit reads a node an earlier one gave a new value
    uint32_t perIteration;
    BsLoopFrameEvent events[kMaxWalkEvents];
    uint32_t eventCount;
    // By the path guard that refused it: the path that took the last iteration whose way this
    // one's guards refused there (looked at first).
    uint8_t takenOver[kMaxNodes];
    // The iteration breaks: the loop's frame ends at breakPc after it.
    bool breaks;
    uint32_t breakPc;
    // The iteration returns: the loop's frame stands at returnPc after it, and the return
    // variable, of kind returnStartKind before, has kind returnKind and the value of node
    // returnNode (-1: it keeps its own).
    bool returns;
    uint32_t returnPc;
    uint8_t returnStartKind;
    uint8_t returnKind;
    int32_t returnNode;
    uint8_t leaves;  // kLeavesByBreak or kLeavesByReturn when the iteration leaves the loop so, else 0
    // The loop's condition (Walk): where a zero there leaves the loop.
    int32_t exitNode;
    uint32_t exitPc;
    uint32_t exitCount;
    // A loop that holds loops: the iteration's own steps come first (outerSteps of them), its
    // rounds' after. Its table moves are ItemCount() items from itemBase on: the stretches of the
    // iteration before, between and after its inner loops, then the rounds'.
    uint32_t outerSteps;
    uint32_t regionCount;
    NestedRegion regions[kMaxRegions];
    uint32_t roundCount;
    NestedRound rounds[kMaxRounds];
    uint32_t itemBase;
    Handover handover;  // to the path that took over last

    // The steps of the model's program, from steps[*count] on.
    void AddProgramSteps(const Model& m, uint8_t program, uint32_t* count)
    {
        for (uint32_t i = 0; i < m.m_nodeCount; ++i) {
            const Node& n = m.m_nodes[i];
            if (m.m_nodePrograms[i] != program)
                continue;
            if (n.kind == kRegion)
                steps[(*count)++] = {kRegionCode, (uint16_t)i, (uint16_t)n.value, 0};
            else if (n.kind == kGuard)
                steps[(*count)++] = {kGuardCode, (uint16_t)i, n.x, 0};
            else if (n.kind == kPathZero || n.kind == kPathNonZero)
                steps[(*count)++] = {n.kind == kPathZero ? kPathZeroCode : kPathNonZeroCode, (uint16_t)i, n.x, 0};
            else if (n.kind == kInteger || n.kind == kFloat)
                steps[(*count)++] = {(uint8_t)(n.op - OP_MUL + (n.kind == kFloat ? kFloatCodes : 0)), (uint16_t)i, n.x,
                                     n.y};
        }
    }

    // Make, for a loop that holds loops.
    void MakeNested(const Model& m, const Walk& w, uint32_t firstItem)
    {
        Make(m, w);
        stepCount = 0;
        AddProgramSteps(m, 0, &stepCount);
        outerSteps = stepCount;
        regionCount = m.m_regionCount;
        for (uint32_t r = 0; r < regionCount; ++r) {
            const RegionModel& g = m.m_regions[r];
            NestedRegion& n = regions[r];
            n.block = g.block;
            n.phiCount = g.phiCount;
            memcpy(n.phis, g.phis, g.phiCount * sizeof(g.phis[0]));
            memcpy(n.inits, g.inits, g.phiCount * sizeof(g.inits[0]));
            n.program = g.program;
            n.roundCount = g.roundCount;
            memcpy(n.rounds, g.rounds, sizeof(g.rounds));
            n.enterEvent = g.enterEvent;
            n.firstRound = 0;
            n.exitPc = n.pendingExitPc = 0;
            n.ranIn = 0;
        }
        roundCount = m.m_roundCount;
        for (uint32_t k = 0; k < roundCount; ++k) {
            const RoundModel& r = m.m_rounds[k];
            NestedRound& n = rounds[k];
            n.program = r.program;
            n.itemBase = 0;
            n.stepBegin = (uint16_t)stepCount;
            AddProgramSteps(m, r.program, &stepCount);
            n.stepEnd = (uint16_t)stepCount;
            n.holdsLoops = false;
            for (uint32_t i = n.stepBegin; i < n.stepEnd; ++i)
                n.holdsLoops = n.holdsLoops || steps[i].code == kRegionCode;
            n.commitCount = r.commitCount;
            memcpy(n.commitPhis, r.commitPhis, r.commitCount * sizeof(r.commitPhis[0]));
            memcpy(n.commitNext, r.commitNext, r.commitCount * sizeof(r.commitNext[0]));
            n.commitsInPlace = true;
            for (uint32_t c = 0; c < n.commitCount; ++c)
                for (uint32_t d = 0; d < c; ++d)
                    n.commitsInPlace = n.commitsInPlace && n.commitPhis[d] != n.commitNext[c];
            n.perRound = r.count;
            n.breaks = r.broke;
            n.breakPc = r.breakPc;
            n.exitNode = r.exitNode;
            n.exitPc = r.exitPc;
            n.exitCount = r.exitCount;
            n.eventCount = r.eventCount;
            memcpy(n.events, r.events, r.eventCount * sizeof(r.events[0]));
            n.takenOver = 0;
        }
        uint16_t starts[kMaxRounds + 1];
        starts[0] = (uint16_t)outerSteps;
        for (uint32_t k = 0; k < roundCount; ++k)
            starts[k + 1] = rounds[k].stepBegin;
        FuseTests(starts, roundCount + 1);
        itemBase = firstItem;
    }
    uint32_t ItemCount() const { return regionCount + 1 + roundCount; }

    void Make(const Model& m, const Walk& w)
    {
        stepCount = MakeSteps(m, steps);
        inputCount = localInputCount = 0;
        for (uint32_t i = 0; i < m.m_nodeCount; ++i) {
            const Node& n = m.m_nodes[i];
            if (n.kind == kConst)
                v[i] = n.value;
        }
        for (uint32_t global = 0; global < 2; ++global) {
            for (uint32_t i = 0; i < m.m_nodeCount; ++i) {
                const Node& n = m.m_nodes[i];
                if (n.kind != kInput || IsGlobalSlot(n.value) != (global == 1))
                    continue;
                inputSlots[inputCount] = n.value;
                inputNodes[inputCount++] = (uint16_t)i;
            }
            localInputCount = global ? localInputCount : inputCount;
        }
        commitCount = localCommitCount = 0;
        for (uint32_t global = 0; global < 2; ++global) {
            for (uint32_t c = 0; c < m.m_commitCount; ++c)
                if (IsGlobalSlot(m.m_commits[c].slot) == (global == 1))
                    commits[commitCount++] = m.m_commits[c];
            localCommitCount = global ? localCommitCount : commitCount;
        }
        commitsInPlace = true;
        for (uint32_t c = 0; c < commitCount; ++c)
            for (uint32_t d = 0; d < c; ++d)
                commitsInPlace = commitsInPlace && commits[d].input != commits[c].node;
        perIteration = w.count;
        eventCount = w.eventCount;
        memcpy(events, w.events, eventCount * sizeof(events[0]));
        memset(takenOver, 0, sizeof(takenOver));
        handover.to = Handover::kNone;
        outerSteps = stepCount;
        regionCount = roundCount = itemBase = 0;
        breaks = w.broke;
        breakPc = w.breakPc;
        returns = w.returned;
        returnPc = w.returnPc;
        returnStartKind = m.m_returnStartKind;
        returnKind = m.m_returnKind;
        returnNode = m.m_returnNode;
        leaves = breaks ? kLeavesByBreak : returns ? kLeavesByReturn : 0;
        exitNode = w.exitNode;
        exitPc = w.exitPc;
        exitCount = w.exitCount;
        FuseTests();
    }

    // runSteps: the steps, each comparison whose answer the next step tests taking the
    // test with it (the test's own step stays, for where the run stops); steps starts[k] begin
    // programs of their own, whose first step is not taken with the last of the one before.
    void FuseTests(const uint16_t* starts = NULL, uint32_t startCount = 0)
    {
        using namespace BsOperators;
        memcpy(runSteps, steps, stepCount * sizeof(steps[0]));
        for (uint32_t i = 0; i + 1 < stepCount; ++i) {
            const Step& op = steps[i];
            const Step& test = steps[i + 1];
            bool programStart = false;
            for (uint32_t k = 0; k < startCount; ++k)
                programStart = programStart || starts[k] == i + 1;
            bool floats = op.code >= kFloatCodes;
            uint32_t comparison = op.code - (floats ? kFloatCodes : 0);
            if (programStart || comparison < kEq || comparison > kGe || test.x != op.out ||
                (test.code != kGuardCode && !IsPathTest(test.code)))
                continue;
            uint8_t base = test.code == kPathZeroCode ? kStopOnNonZeroCodes : kStopOnZeroCodes;
            runSteps[i].code = (uint8_t)(base + (floats ? 2 * kComparisons : 0) + comparison - kEq);
        }
    }
    static bool IsPathTest(uint8_t code) { return code == kPathZeroCode || code == kPathNonZeroCode; }

    void Load(const BrixScriptVariableStack* s, const BrixScriptVariableStack* globals)
    {
        const BrixScriptValue* slots = s->slots;
        for (uint32_t i = 0; i < localInputCount; ++i)
            v[inputNodes[i]] = (uint32_t)slots[inputSlots[i]].value;
        for (uint32_t i = localInputCount; i < inputCount; ++i)
            v[inputNodes[i]] = (uint32_t)globals->slots[inputSlots[i] & ~kGlobalSlot].value;
    }

    // One iteration's values; NULL when every guard holds, else the guard that does not.
    const Step* Evaluate()
    {
        for (const Step* st = steps; st < steps + stepCount; ++st)
            if (!BsLoopModel::Evaluate(*st, v))
                return st;
        return NULL;
    }

    // Iterations back to back while the guards hold, at most max; stop: the guard that did not.
#if defined(__GNUC__)
    // Each step goes on to the next through a jump of its own, which the processor tells apart.
    uint64_t RunWhile(uint64_t max, const Step** stop)
    {
        using namespace BsOperators;
        static const void* const kAt[] = BS_RUN_ENTRY_TABLE(guard);
        static_assert(sizeof(kAt) / sizeof(kAt[0]) == kRunCodeCount, "one label per run code");
        const Step* const begin = runSteps;
        const Step* const end = runSteps + stepCount;
        uint32_t* const v = this->v;
        const Step* st = begin;
        uint64_t n = 0;
        if (!max) {
            *stop = NULL;
            return 0;
        }
#define BS_RUN_NEXT()              \
    do {                           \
        if (++st == end)           \
            goto committed;        \
        goto* kAt[st->code];       \
    } while (0)
#define BS_RUN_STOP(ahead)         \
    do {                           \
        st += (ahead);             \
        goto stopped;              \
    } while (0)
    round:
        st = begin;
        if (st == end)
            goto committed;
        goto* kAt[st->code];
        BS_RUN_ENTRIES
#undef BS_RUN_STOP
#undef BS_RUN_NEXT
    committed:
        Advance();
        if (++n < max)
            goto round;
        *stop = NULL;
        return n;
    stopped:
        *stop = steps + (st - begin);
        return n;
    }
#else
    uint64_t RunWhile(uint64_t max, const Step** stop)
    {
        const Step* begin = steps;
        const Step* end = steps + stepCount;
        uint32_t* values = v;
        uint64_t n = 0;
        while (n < max) {
            for (const Step* st = begin; st < end; ++st) {
                if (!BsLoopModel::Evaluate(*st, values)) {
                    *stop = st;
                    return n;
                }
            }
            Advance();
            ++n;
        }
        *stop = NULL;
        return n;
    }
#endif

    // Takes the iteration's values as the next one's inputs.
    __attribute__((always_inline)) void Advance()
    {
        if (commitsInPlace) {
            for (const Commit *c = commits, *end = commits + commitCount; c != end; ++c)
                v[c->input] = v[c->node];
            return;
        }
        uint32_t next[kMaxTouched];
        for (uint32_t c = 0; c < commitCount; ++c)
            next[c] = v[commits[c].node];
        for (uint32_t c = 0; c < commitCount; ++c)
            v[commits[c].input] = next[c];
    }

    // Works out handover for path k (q); false when there are too many values to hand over so.
    bool PlanHandover(uint32_t k, const Path& q)
    {
        Handover& h = handover;
        h.to = Handover::kNone;
        h.copyCount = h.loadCount = h.writeCount = 0;
        if (inputCount > Handover::kMaxValues || q.inputCount > Handover::kMaxValues ||
            commitCount > Handover::kMaxValues)
            return false;
        for (uint32_t i = 0; i < inputCount; ++i)
            for (uint32_t j = 0; j < i; ++j)
                if (inputSlots[j] == inputSlots[i])
                    return false;
        for (uint32_t i = 0; i < q.inputCount; ++i) {
            uint32_t j = 0;
            while (j < inputCount && inputSlots[j] != q.inputSlots[i])
                ++j;
            if (j < inputCount)
                h.copies[h.copyCount++] = {inputNodes[j], q.inputNodes[i]};
            else
                h.loads[h.loadCount++] = {q.inputSlots[i], q.inputNodes[i]};
        }
        for (uint32_t c = 0; c < commitCount; ++c) {
            uint32_t d = 0;
            while (d < q.commitCount && q.commits[d].slot != commits[c].slot)
                ++d;
            if (d == q.commitCount)
                h.writes[h.writeCount++] = {commits[c].slot, commits[c].input};
        }
        h.to = (uint8_t)k;
        return true;
    }

    void Flush(BrixScriptVariableStack* s, BrixScriptVariableStack* globals) const
    {
        BrixScriptValue* slots = s->slots;
        for (uint32_t c = 0; c < localCommitCount; ++c)
            slots[commits[c].slot].value = v[commits[c].input];
        for (uint32_t c = localCommitCount; c < commitCount; ++c)
            globals->slots[commits[c].slot & ~kGlobalSlot].value = v[commits[c].input];
    }
};

// What the paths were worked out from: the slots below the loop's entry depth (and the module
// globals) that the models looked at, the map entries of the symbols they looked up, and the top
// level that resolved their global references. Paths that read a slot's text are not kept.
struct Observed {
    static constexpr uint32_t kMaxSlots = 2 * kMaxTouched;
    static constexpr uint32_t kMaxMapped = 2 * kMaxSymbols;
    uint32_t base = 0;
    uint32_t topCount = 0;
    uint32_t slotCount = 0;
    struct Slot {
        uint32_t index;
        uint8_t kind;
        const BrixScriptSymbol* decl;
        uintptr_t target;

        bool Holds(const BrixScriptValue& v) const
        {
            return v.kind == kind && v.decl == decl &&
                   ((kind != BRIXSCRIPT_KIND_COMMAND && kind != BRIXSCRIPT_KIND_POINTER) || v.value == target);
        }
    } slots[kMaxSlots];
    // The frame's own slots come first (Seal); localsBelowBase: all of them lie below base.
    uint32_t localSlotCount = 0;
    bool localsBelowBase = true;
    uint32_t mappedCount = 0;
    struct {
        const BrixScriptSymbol* sym;
        uint32_t index;  // the symbol's
        int32_t slot;
    } mapped[kMaxMapped];
    // The map entries as Holds looks at them (Seal): the symbols that had a slot, with the entry's
    // slot in its high half, and the ones that had none; mapLimit: past their highest index.
    uint32_t slottedCount = 0;
    uint32_t unslottedCount = 0;
    uint32_t mapLimit = 0;
    struct {
        uint32_t index;
        uint64_t slotHigh;
    } slotted[kMaxMapped];
    uint32_t unslotted[kMaxMapped];

    // Adds what a model looked at; false when there is too much to keep.
    bool Add(const Model& m)
    {
        if (m.m_readsTexts)
            return false;
        base = m.m_base;
        topCount = m.m_topCount ? m.m_topCount : topCount;
        for (uint32_t i = 0; i < m.m_touchedCount; ++i) {
            const Touched& t = m.m_touched[i];
            // The return variable is looked at where a returning path may run.
            if (IsReturnSlot(t.slot.index))
                continue;
            bool known = false;
            for (uint32_t k = 0; k < slotCount && !known; ++k)
                known = slots[k].index == t.slot.index;
            if (known)
                continue;
            if (slotCount == kMaxSlots)
                return false;
            slots[slotCount++] = {t.slot.index, t.startKind, t.slot.decl, t.slot.target};
        }
        for (uint32_t i = 0; i < m.m_symbolCount; ++i) {
            const MappedSymbol& ms = m.m_symbols[i];
            bool known = false;
            for (uint32_t k = 0; k < mappedCount && !known; ++k)
                known = mapped[k].sym == ms.sym;
            if (known)
                continue;
            if (mappedCount == kMaxMapped)
                return false;
            mapped[mappedCount++] = {ms.sym, ms.sym->index, ms.start};
        }
        return true;
    }

    // Sorts the map entries for Holds, once every model was added.
    void Seal()
    {
        Slot locals[kMaxSlots], globals[kMaxSlots];
        uint32_t globalCount = 0;
        localSlotCount = 0;
        localsBelowBase = true;
        for (uint32_t k = 0; k < slotCount; ++k) {
            if (IsGlobalSlot(slots[k].index)) {
                globals[globalCount++] = slots[k];
                continue;
            }
            localsBelowBase = localsBelowBase && slots[k].index < base;
            locals[localSlotCount++] = slots[k];
        }
        memcpy(slots, locals, localSlotCount * sizeof(slots[0]));
        memcpy(slots + localSlotCount, globals, globalCount * sizeof(slots[0]));
        slottedCount = unslottedCount = mapLimit = 0;
        for (uint32_t k = 0; k < mappedCount; ++k) {
            uint32_t index = mapped[k].index;
            mapLimit = index + 1 > mapLimit ? index + 1 : mapLimit;
            if (mapped[k].slot < 0)
                unslotted[unslottedCount++] = index;
            else
                slotted[slottedCount++] = {index, (uint64_t)(uint32_t)mapped[k].slot << 32};
        }
    }

    // The map entries of the symbols stand as they stood (Seal).
    bool MapHolds(const BsSlotOfSymbol* map, uint32_t mapSize, uint32_t stamp) const
    {
        if (mapLimit > mapSize) {
            for (uint32_t k = 0; k < mappedCount; ++k) {
                uint32_t index = mapped[k].index;
                int32_t slot = index < mapSize && map[index].stamp == stamp ? (int32_t)map[index].slot : -1;
                if (slot != mapped[k].slot)
                    return false;
            }
            return true;
        }
        static_assert(sizeof(BsSlotOfSymbol) == 8 && offsetof(BsSlotOfSymbol, slot) == 4, "stamp low, slot high");
        bool differs = false;
        for (uint32_t k = 0; k < slottedCount; ++k) {
            uint64_t entry;
            memcpy(&entry, &map[slotted[k].index], sizeof(entry));
            differs |= entry != (slotted[k].slotHigh | stamp);
        }
        for (uint32_t k = 0; k < unslottedCount; ++k)
            differs |= map[unslotted[k]].stamp == stamp;
        return !differs;
    }

    // The stack of a frame of fn (and the module's globals) stand as they stood.
    bool Holds(const BrixScriptVariableStack* s, const BrixScriptFunction* fn) const
    {
        const BrixScriptModule* fm = fn->module;
        if (s->used != base || !localsBelowBase ||
            (topCount && (!fm || s == &fm->globals || fm->root.symbolCount + 1 != topCount)))
            return false;
        const BrixScriptValue* values = s->slots;
        for (const Slot *k = slots, *end = slots + localSlotCount; k != end; ++k)
            if (!k->Holds(values[k->index]))
                return false;
        for (uint32_t k = localSlotCount; k < slotCount; ++k) {
            uint32_t index = slots[k].index & ~kGlobalSlot;
            if (!fm || index >= fm->globals.used || !slots[k].Holds(fm->globals.slots[index]))
                return false;
        }
        return MapHolds(s->map, s->mapSize, s->mapStamp);
    }
};

// What one iteration of a path does to the table from one of its states.
struct Transition {
    bool valid;
    uint8_t to;
    uint8_t effectCount;
    BsLoopFrameEffect effects[BS_LOOP_MAX_ENTRIES];
};

inline bool IsPathGuard(const Step* st) { return st->code == kPathZeroCode || st->code == kPathNonZeroCode; }

// A table entry a fused run leaves in one of the loop frame's blocks.
inline void LeaveInBlock(BrixScriptFrame* f, const BrixScriptFrame* frame, BrixScriptBlock* block, uint32_t pc)
{
    BsLeaveInBlock(f, frame->function, block, pc, frame);
}

// The table moves of a loop that holds loops (BrixScriptNestedLoop.cpp), kept with its paths.
struct NestedMoves;
constexpr uint32_t kMaxItems = 40;  // table moves of the paths of a loop that holds loops

// Works out the moves of a loop that holds loops from the table as it stands, or takes ones worked
// out before while the table reads as it did then: a few are kept (when keep) in a list from
// *moves, the ones taken last first, so that *moves is the one to run. False when no iteration can
// run.
bool FindNestedMoves(BrixScriptModule* mod, BrixScriptFrame* frame, Path* paths, uint32_t count, NestedMoves** moves,
                     bool keep, bool* worked);
void FreeNestedMoves(NestedMoves* moves);
// Runs iterations of a loop that holds loops as RunPaths runs a loop's (without a budget), with
// the inner loops' rounds inside them; the instructions they count go to counted, left is the
// table state they leave. Then LeaveNestedFrames leaves the table as they leave it (after every
// run that ran iterations: it also clears the run's counts).
uint64_t RunNestedPaths(Path* paths, uint32_t count, NestedMoves* moves, BrixScriptVariableStack* s,
                        BrixScriptVariableStack* globals, uint64_t* counted, bool* offPath, uint32_t* broke,
                        uint32_t* exited, uint32_t* left);
void LeaveNestedFrames(BrixScriptModule* mod, BrixScriptFrame* frame, NestedMoves* moves, const Path* paths,
                       uint32_t state);

}  // namespace BsFused
