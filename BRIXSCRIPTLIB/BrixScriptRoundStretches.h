// The compiled stretches of a loop run held round after round (a host loop's between host calls,
// a call loop's between script calls): looked up or compiled with the loop block, checked once
// against a stretch run the long way, then taken.
#pragma once

#include <new>
#include <utility>

#include "BRIXSCRIPTLIB/BrixScriptCallGlue.h"
#include "BRIXSCRIPTLIB/BrixScriptHostRound.h"

class BsRoundStretches {
public:
    // Loop runs that may end before a compiled stretch could be checked, and stretches in a row
    // that may fail their checks in one run, before it is given up.
    static constexpr uint32_t kMaxChecks = 4;
    static constexpr uint32_t kMaxStretchMisses = 8;
    // Most stack slots and map entries a compiled stretch is checked over.
    static constexpr uint32_t kMaxCheckedSlots = 128;
    static constexpr uint32_t kMaxCheckedMap = 1024;
    // Most stretches kept with a loop block (for its calls and map sizes) before they all go.
    static constexpr uint32_t kMaxKept = 16;

    // callOpcode: the calls the stretches run between.
    BsRoundStretches(BrixScriptFrame* loopFrame, uint32_t callOpcode)
        : m_fn(loopFrame->function), m_loop(loopFrame->block), m_s(loopFrame->stack), m_callOpcode(callOpcode),
          m_ownStack(m_fn->module && m_fn != &m_fn->module->root && m_s != &m_fn->module->globals)
    {
    }
    BsRoundStretches(const BsRoundStretches&) = delete;
    BsRoundStretches& operator=(const BsRoundStretches&) = delete;
    ~BsRoundStretches() { DropExpected(); }

    // The stretch from the call at fromPc when it has been checked; else NULL, and it is checked
    // against the stretch that now runs the long way when it may be.
    __attribute__((noinline)) BsHostRound* TakenStretch(uint32_t fromPc)
    {
        BsHostRound* r = m_off || m_ended != 0 ? NULL : Stretch(fromPc);
        if (!r || r->state == BsHostRound::kTaken)
            return r;
        m_refused = m_refused || r->state == BsHostRound::kRefused;
        if (r->state == BsHostRound::kUnchecked && !m_verifying) {
            if (++r->checks > kMaxChecks)
                r->state = BsHostRound::kRefused;
            else if (Expect(r))
                m_verifying = r;
        }
        return NULL;
    }

    // The block's compiled stretch from the call at fromPc, compiled now when it has none; the
    // stretches are kept with the loop block. NULL when memory runs out.
    BsHostRound* Stretch(uint32_t fromPc)
    {
        if (m_last && m_last->FromPc() == fromPc && m_last->MapSize() == m_s->mapSize)
            return m_last;
        // Rounds with more calls than one take their stretches in turn: the one looked up before
        // the last is mostly the next.
        if (m_other && m_other->FromPc() == fromPc && m_other->MapSize() == m_s->mapSize) {
            std::swap(m_last, m_other);
            return m_last;
        }
        BsHostRound* r = m_loop->hostRound;
        if (r && !r->MadeFor(m_fn, m_loop, m_entered, m_count)) {
            // The blocks took new instructions: every stretch compiled for them goes.
            DropStretches();
            r = NULL;
        }
        // A stretch holds for the map size it was compiled for: the loop's function may run on
        // pooled stacks whose maps have other sizes.
        uint32_t kept = 0;
        for (; r && (r->FromPc() != fromPc || r->MapSize() != m_s->mapSize); r = r->next)
            kept++;
        if (!r && kept >= kMaxKept)
            DropStretches();
        if (!r && (r = (BsHostRound*)BS_ALLOC(sizeof(BsHostRound))) != NULL) {
            r = new (r) BsHostRound;
            r->next = m_loop->hostRound;
            m_loop->hostRound = r;
            if (!r->Compile(m_fn, m_loop, m_entered, m_count, m_enterPc, fromPc, NextCallPc(fromPc), m_s) ||
                r->Reach() > kMaxCheckedSlots || r->MapSize() > kMaxCheckedMap)
                r->state = BsHostRound::kRefused;
        }
        m_other = m_last;
        m_last = r;
        return r;
    }

    // The next call after the one at fromPc in the calling block, in this round or the next.
    uint32_t NextCallPc(uint32_t fromPc) const
    {
        const BrixScriptBlock* b = m_count ? m_entered[0] : m_loop;
        for (uint32_t i = 1; i <= b->count; ++i) {
            uint32_t at = (fromPc + i) % b->count;
            if (b->instructions[at].opcode == m_callOpcode)
                return at;
        }
        return fromPc;
    }

    // A compiled stretch that did not run counts as a miss; too many in a row give them up for
    // this run.
    void Missed()
    {
        if (++m_stretchMisses >= kMaxStretchMisses) {
            m_off = true;
            m_last = NULL;
            m_other = NULL;
        }
    }

    // Runs compiled stretch r at the call it starts from, without the map guards when the stretches
    // that ran last (and their calls) left the map as they look for it, and without its map writes
    // when they left the map holding them already; false when r does not run.
    // straight: the call was a straight script call, which writes no slot of the caller's stack but
    // its hidden return variable (when that stack is not a module's globals, which it may write), as
    // a host call writes none but its result's: the guards on slots no call writes are left out when
    // that stretch left their kinds and decls as they look for.
    __attribute__((always_inline)) bool RunStretch(BsHostRound* r, bool straight)
    {
        const BsHostRound* before = m_ranLast;
        m_ranLast = NULL;
        bool unchanged = before && m_changesAfter == g_bsStackChanges && m_stampAfter == m_s->mapStamp;
        BsHostRound::Follows known = unchanged ? r->FollowsFrom(before, m_ranEarlier) : BsHostRound::Follows{};
        known.kinds = known.kinds && ((straight && m_ownStack) || before->hostCallAfter);
        if (!r->Run(m_s, known.map, known.written, known.kinds))
            return false;
        Ran(r, unchanged ? before : NULL);
        return true;
    }

    // RunStretch in two steps: whether r's guards hold now (*known: what need not be looked at or
    // written), and then its writes; nothing may write the stack in between.
    bool StretchHolds(BsHostRound* r, BsHostRound::Follows* known, bool straight)
    {
        const BsHostRound* before = m_ranLast;
        bool unchanged = before && m_changesAfter == g_bsStackChanges && m_stampAfter == m_s->mapStamp;
        *known = unchanged ? r->FollowsFrom(before, m_ranEarlier) : BsHostRound::Follows{};
        known->kinds = known->kinds && ((straight && m_ownStack) || before->hostCallAfter);
        return r->Check(m_s, known->map, known->kinds);
    }
    bool WriteStretch(BsHostRound* r, const BsHostRound::Follows& known)
    {
        const BsHostRound* before = m_ranLast;
        bool written = r->WriteHeld(m_s, known.written);
        if (written)
            Ran(r, known.map ? before : NULL);
        else
            m_ranLast = NULL;
        return written;
    }

    // r ran, right after before and its call when before is given.
    void Ran(const BsHostRound* r, const BsHostRound* before)
    {
        m_ranLast = r;
        m_ranEarlier = before;
        m_changesAfter = g_bsStackChanges;
        m_stampAfter = m_s->mapStamp;
    }

    // Works out the stack the call at the end of r should find; false when r does not run now.
    bool Expect(BsHostRound* r)
    {
        uint32_t slots = r->Reach(), mapSize = r->MapSize();
        if (slots > m_s->capacity || mapSize != m_s->mapSize)
            return false;
        m_expected = (BrixScriptValue*)BS_ALLOC(slots * sizeof(BrixScriptValue) + mapSize * sizeof(BsSlotOfSymbol));
        if (!m_expected)
            return false;
        m_expectedMap = (BsSlotOfSymbol*)(m_expected + slots);
        memcpy(m_expected, m_s->slots, slots * sizeof(BrixScriptValue));
        memcpy(m_expectedMap, m_s->map, mapSize * sizeof(BsSlotOfSymbol));
        if (r->Expect(m_s, m_expected, m_expectedMap, &m_expectedUsed))
            return true;
        DropExpected();
        return false;
    }

    // At a call after the stretch being checked ran the long way: the compiled stretch is taken
    // from now on when this is its call and it left the stack exactly as it said it would. True
    // when it is taken.
    bool Verify(uint32_t pc)
    {
        BsHostRound* r = m_verifying;
        bool same = pc == r->ToPc() && m_ended == 0 && StackAsExpected(r);
        r->state = same ? BsHostRound::kTaken : BsHostRound::kRefused;
        DropExpected();
        return same;
    }

    // Whether the stack holds exactly the slots and map worked out for the end of r (Expect).
    bool StackAsExpected(const BsHostRound* r) const
    {
        if (m_s->used != m_expectedUsed || m_s->mapSize != r->MapSize() || m_s->mapFunction != m_fn)
            return false;
        for (uint32_t i = 0; i < m_expectedUsed; ++i) {
            const BrixScriptValue &a = m_s->slots[i], &b = m_expected[i];
            if (a.kind != b.kind || a.value != b.value || a.decl != b.decl)
                return false;
        }
        for (uint32_t i = 0; i < m_s->mapSize; ++i) {
            const BsSlotOfSymbol &a = m_s->map[i], &b = m_expectedMap[i];
            if (a.stamp != b.stamp || (a.stamp == m_s->mapStamp && a.slot != b.slot))
                return false;
        }
        return true;
    }

    // Whether the script call ins of caller calls the loop's own function (whose return ends its
    // frames with the loop's); a call found not to is not looked up again while it stays the last.
    bool CallsLoopFunction(BrixScriptModule* mod, BrixScriptFrame* caller, const BrixScriptInstruction* ins)
    {
        if (ins == m_otherCallee)
            return false;
        if (BsScriptCallee(mod, caller, ins) == m_fn)
            return true;
        m_otherCallee = ins;
        return false;
    }

    // Runs the script call at *pc of caller as the run loop runs it (frame: where the run goes on,
    // *out its status); true when it came back to caller, and then *pc is where caller goes on.
    // repeat: as RunLoopCallHere's.
    __attribute__((always_inline)) static bool RunScriptCall(BrixScriptContext* ctx, BrixScriptModule* mod,
                                                             const BsLoopRun& run, BrixScriptFrame* caller,
                                                             uint32_t* pc, BrixScriptFrame*& frame, QSTATUS* out,
                                                             bool* straight, BsHold::RepeatCall* repeat = NULL)
    {
        caller->pc = *pc;
        frame = caller;
        bool back = false;
        *out = BsHold::RunLoopCallHere(ctx, mod, frame, run, &back, straight, repeat);
        if (back)
            *pc = caller->pc;
        return back;
    }

    // The loop block's stretches all go (none may be running).
    void DropStretches()
    {
        DropExpected();
        BsFreeHostRound(m_loop);
        m_last = NULL;
        m_other = NULL;
        m_ranLast = NULL;
    }

    void DropExpected()
    {
        if (m_expected)
            BS_FREE(m_expected);
        m_expected = NULL;
        m_verifying = NULL;
    }

    BrixScriptFunction* m_fn;
    BrixScriptBlock* m_loop;
    BrixScriptVariableStack* m_s;
    uint32_t m_callOpcode;
    bool m_ownStack;  // the loop's stack is its function's own, not a module's globals
    BrixScriptBlock* m_entered[BS_LOOP_MAX_ENTERED];
    uint32_t m_count = 0;
    uint32_t m_enterPc = 0;  // of the first entered block, in the loop block
    uint32_t m_ended = 0;    // entered blocks ended in this round
    // The last stretch looked up, the one being checked against a stretch run the long way (with
    // the slots and map its call should find), whether a stretch met was refused, and whether this
    // run gave them up after too many stretches in a row failed their checks.
    BsHostRound* m_last = NULL;
    BsHostRound* m_other = NULL;  // the one looked up before the last
    BsHostRound* m_verifying = NULL;
    BrixScriptValue* m_expected = NULL;
    BsSlotOfSymbol* m_expectedMap = NULL;
    uint32_t m_expectedUsed = 0;
    uint32_t m_stretchMisses = 0;
    bool m_refused = false;
    bool m_off = false;
    // The stretch that ran last when nothing but its call has run since, with the stack's changes
    // and map stamp as it left them, and the one that ran right before it with only its call in
    // between (NULL: not so).
    const BsHostRound* m_ranLast = NULL;
    const BsHostRound* m_ranEarlier = NULL;
    uint64_t m_changesAfter = 0;
    uint32_t m_stampAfter = 0;
    // A call found not to call the loop's own function.
    const BrixScriptInstruction* m_otherCallee = NULL;
};
