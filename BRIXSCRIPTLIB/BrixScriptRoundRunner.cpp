// Loops whose rounds call out: a for or while block whose rounds call host functions (host loops)
// or script functions (call loops), run round after round in held frames without going back to the
// dispatch loop between calls. One runner serves both; the kind of call it makes is its parameter.
//
// The loop block holds data instructions, conditions and entries of distinct plain blocks; the
// first entered block (the loop block itself when it enters none) makes the calls, the others hold
// data instructions only. The entered blocks run in the held frames the block runner would hold
// them in: the entries the frame search gives them (worked out when the run starts; a script call
// may change the table, so they are checked again after each), fields, generations and the stack
// as the runner leaves them. One free entry that passes from block to block is not relisted on the
// way: a round leaves it listed where it started, and it is relisted before anything can look at
// the index in the middle of a round.
//
// A host function is called with its frame shown as entered; anything the run does not take (a
// case the quick paths refuse, a callback that settled the frames, another status, new handlers)
// goes back to the dispatch loop at that instruction, with the frames entered for real where the
// block runner would have them entered. A script call runs as the run loop runs it, on the run's
// held frames; when the run goes on in the calling frame again the round goes on here, and
// anything else leaves the run to the dispatch loop where it stands, with the frames still held.
//
// The stretch from where a call came back to the next call (in this round or the next) runs as a
// compiled program (BsHostRound) that writes the stack only as the next call finds it, taken once a
// stretch run the long way has left the stack exactly as the program said it would.
#include "BRIXSCRIPTLIB/BrixScriptCallGlue.h"
#include "BRIXSCRIPTLIB/BrixScriptFrameLists.h"
#include "BRIXSCRIPTLIB/BrixScriptRoundStretches.h"
#include "BRIXSCRIPTLIB/BrixScriptLoopCalls.h"

using namespace bsframes;

namespace {

constexpr uint32_t kMaxEntered = BS_LOOP_MAX_ENTERED;

// A data instruction, whose handler runs with the frames held.
inline bool IsDataOpcode(uint32_t op) { return op <= OP_LEAVE_IF_ZERO; }

// Whether a loop's shape lets its rounds run here with calls of callOpcode: the loop block may call
// only when it enters no block, and only the first entered block may call.
bool IsCallingLoop(BrixScriptFunction* fn, BrixScriptBlock* loop, uint32_t callOpcode)
{
    BrixScriptBlock* entered[kMaxEntered];
    uint32_t n = 0;
    bool calls = false, flat = false;
    for (uint32_t i = 0; i < loop->count; ++i) {
        const BrixScriptInstruction& ins = loop->instructions[i];
        if (ins.opcode == OP_LEAVE_IF_ZERO || BsIsLoopData(ins.opcode))
            continue;
        if (ins.opcode == callOpcode) {
            flat = true;
            continue;
        }
        BrixScriptBlock* target = BsLoopEnteredBlock(fn, loop, ins, entered, n);
        if (!target)
            return false;
        for (uint32_t k = 0; k < target->count; ++k) {
            uint32_t op = target->instructions[k].opcode;
            // Only the first block calls: the entry passing between blocks is listed with the last
            // one then.
            bool call = op == callOpcode && n == 0;
            calls = calls || call;
            if (!call && !BsIsLoopData(op))
                return false;
        }
        entered[n++] = target;
    }
    return flat ? n == 0 : calls;
}

// The blocks a loop of a calling loop's shape enters, in order (only the loop block is read again:
// the runner hands other instructions of the entered blocks to the dispatch loop); false when it
// calls from its own block and enters blocks too.
bool LoopEntries(BrixScriptFunction* fn, BrixScriptBlock* loop, uint32_t callOpcode, BrixScriptBlock** entered,
                 uint32_t* count, uint32_t* enterPc)
{
    uint32_t n = 0;
    const BrixScriptInstruction* code = loop->instructions;
    for (const BrixScriptInstruction *ins = code, *end = code + loop->count; ins != end; ++ins) {
        if (ins->opcode != OP_ENTER_BLOCK)
            continue;
        BrixScriptBlock* target = BsLoopEnteredBlock(fn, loop, *ins, entered, n);
        if (!target)
            return false;
        if (!n)
            *enterPc = (uint32_t)(ins - code);
        entered[n++] = target;
    }
    *count = n;
    for (uint32_t i = 0; n && i < loop->count; ++i)
        if (loop->instructions[i].opcode == callOpcode)
            return false;
    return true;
}

// Runs the rounds of a loop whose rounds make calls of kCallOpcode.
template <uint32_t kCallOpcode>
class RoundRunner : BsRoundStretches {
    static constexpr bool kScript = kCallOpcode == OP_CALL_SCRIPT;

public:
    RoundRunner(BrixScriptContext* ctx, BrixScriptModule* mod, BrixScriptFrame* frame, const BsLoopRun& run)
        : BsRoundStretches(frame, kCallOpcode), m_ctx(ctx), m_mod(mod), m_loopFrame(frame), m_run(run)
    {
    }

    ~RoundRunner() { Flush(); }

    // Finds the entered blocks and their entries; false when the rounds cannot run held.
    bool Settle()
    {
        // In a host call that shows held frames, with frames held already (but for script calls the
        // loop's own, innermost), or (for script calls) under a budget, the dispatch loop runs the
        // rounds.
        m_outer = *m_run.held;
        bool heldLoop = m_outer && kScript && m_outer.innermost == m_loopFrame;
        if (m_loopFrame->child || m_ctx->heldCall || (kScript && m_ctx->instructionLimit) || (m_outer && !heldLoop))
            return false;
        // A stretch compiled for the loop knows its entries while the loop block stands as it did.
        const BsHostRound* known = m_loop->hostRound;
        if (!(known && known->EntriesFor(m_fn, m_loop, m_entered, &m_count, &m_enterPc)) &&
            !LoopEntries(m_fn, m_loop, kCallOpcode, m_entered, &m_count, &m_enterPc))
            return false;
        if (m_count && !BsHeldFramesSettle(m_mod, m_fn, m_loopFrame, m_entered, m_count, m_held)) {
            m_unentered = !BsBlocksEntered(m_mod, m_entered, m_count);
            return false;
        }
        for (uint32_t k = 0; k < m_count; ++k)
            if (m_held[k]->held)
                return false;
        m_own = m_count <= 1 || m_held[0] != m_held[1];
        if (kScript) {
            m_index = m_mod->frameIndex;
            m_serial = m_index ? m_index->serial : 0;
            for (uint32_t k = 0; k < m_count; ++k)
                m_records[k] = m_entered[k]->frames;
        }
        return true;
    }

    // Runs rounds until one leaves the loop or needs the dispatch loop; frame is where it goes on.
    QSTATUS Run(BrixScriptFrame*& frame)
    {
        for (;;) {
            uint32_t pc = 0;
            m_ended = 0;
            while (pc < m_loop->count) {
                pc = BsRunQuick(m_loopFrame, m_s, m_fn, m_loop, pc, &m_instructions);
                if (pc >= m_loop->count)
                    break;
                const BrixScriptInstruction* ins = &m_loop->instructions[pc];
                if (ins->opcode == kCallOpcode && !m_count && (kScript || !m_ctx->heldCall)) {
                    QSTATUS st = QS_OK;
                    if (!(kScript ? CallScript(m_loopFrame, &pc, frame, &st)
                                  : CallHost<false>(m_loopFrame, &pc, frame, &st)))
                        return st;
                    continue;
                }
                if (ins->opcode == OP_LEAVE_IF_ZERO && BsQuickZero(m_s, ins, m_loopFrame) &&
                    !BsPastBudget(m_ctx, m_instructions))
                    return LeaveLoop(pc, frame);
                if (ins->opcode != OP_ENTER_BLOCK || m_ended == m_count)
                    return HandOver(m_loopFrame, pc, frame);
                m_instructions++;
                m_loopFrame->pc = pc + 1;
                if (kScript)
                    m_ctx->lastCode = BRIXSCRIPT_ST_SWITCH_FRAME;
                QSTATUS st = QS_OK;
                if (!RunEntered(frame, &st))
                    return st;
                m_ended++;
                pc++;
            }
            // The next round starts as the run loop starts it; past the call's instruction budget
            // (host calls: script calls run under none) the run loop takes over, and fails.
            m_loopFrame->pc = pc;
            BsDropTo(m_s, m_loop->entryDepth);
            m_loopFrame->pc = 0;
            m_rounds += kScript;
            if (!kScript && BsPastBudget(m_ctx, m_instructions))
                return HandOver(m_loopFrame, 0, frame);
            // Without compiled stretches the dispatch loop runs script calls' rounds as fast.
            if (kScript && m_refused && !m_stretches)
                return HandOver(m_loopFrame, 0, frame);
        }
    }

    // With script calls: rounds run to their end, and compiled stretches run.
    uint64_t Rounds() const { return m_rounds; }
    uint64_t Stretches() const { return m_stretches; }
    // A stretch met that can never run compiled.
    bool Refused() const { return m_refused; }
    // Settling failed only because an entered block has not been entered since the index was made.
    bool Unentered() const { return m_unentered; }
    // The run left the loop at a condition before its first round ended, refusing nothing.
    bool LeftBeforeARound(QSTATUS st) const
    {
        return st == BRIXSCRIPT_ST_LEAVE_BLOCK && !m_rounds && !m_refused && m_loopFrame->pc < m_loop->count;
    }

private:
    void Flush()
    {
        m_ctx->instructionCount += m_instructions;
        m_instructions = 0;
    }

    // Holds entered block k's frame on the run's held frames, as the block runner holds it.
    void Hold(uint32_t k)
    {
        BrixScriptFrame* f = m_held[k];
        BsStartFrameRun(f, m_fn, m_entered[k], m_s, 1, m_loopFrame);
        BsHold::Push(*m_run.held, f, m_own);
    }

    // Ends the held frame f of an entered block as the block runner ends it; relist: also lists
    // the passing entry as it does.
    void End(BrixScriptFrame* f, bool relist)
    {
        BsDropTo(f->stack, f->block->entryDepth);
        BsTableChanged();
        *m_run.held = m_outer;
        f->held = 0;
        f->stack = NULL;
        f->caller = NULL;
        f->generation += m_own ? 2 : 1;
        if (!m_own && relist)
            BsRelist(m_mod, f);
    }

    // The passing entry listed where the block runner would have it now: with the last ended block.
    void Relist()
    {
        if (m_own || m_ended == 0 || m_ended == m_count)
            return;
        BrixScriptFrame* f = m_held[0];
        if (!f->held) {
            f->block = m_entered[m_ended - 1];
            BsRelist(m_mod, f);
            return;
        }
        uint32_t pc = f->pc;
        uint8_t mark = f->held;
        BrixScriptBlock* block = f->block;
        f->held = 0;
        f->stack = NULL;
        f->caller = NULL;
        f->block = m_entered[m_ended - 1];
        BsRelist(m_mod, f);
        BsStartFrameRun(f, m_fn, block, m_s, 1, m_loopFrame);
        f->held = mark;
        f->pc = pc;
    }

    // The dispatch loop goes on at pc of f (the loop's frame, or the held frame of an entered block
    // when the frames stay held).
    QSTATUS HandOver(BrixScriptFrame* f, uint32_t pc, BrixScriptFrame*& frame)
    {
        Relist();
        f->pc = pc;
        frame = f;
        Flush();
        return QS_OK;
    }

    // A condition of the loop block at pc is zero: the loop ends there as the run loop ends it, the
    // condition counted and the loop's frame left for the run loop to end.
    QSTATUS LeaveLoop(uint32_t pc, BrixScriptFrame*& frame)
    {
        m_instructions++;
        HandOver(m_loopFrame, pc, frame);
        return m_ctx->lastCode = BRIXSCRIPT_ST_LEAVE_BLOCK;
    }

    // Enters the held frame f for real (listed as the block runner has it); frame becomes the frame
    // to go on in.
    QSTATUS Enter(BrixScriptFrame* f, BrixScriptFrame*& frame)
    {
        Relist();
        QSTATUS st = BsEnterHeldBody(m_ctx, m_mod, f, m_own);
        frame = f;
        return st;
    }

    // The dispatch loop runs the instruction at f's pc (and counts it) with the frame entered.
    QSTATUS EnterToRun(BrixScriptFrame* f, BrixScriptFrame*& frame)
    {
        QSTATUS st = Enter(f, frame);
        if (st < 0) {
            m_instructions++;
            m_ctx->lastCode = st;
        }
        return st;
    }

    // Runs entered block m_ended in its held frame; false when the run goes on in the dispatch
    // loop with *out.
    bool RunEntered(BrixScriptFrame*& frame, QSTATUS* out)
    {
        BrixScriptFrame* f = m_held[m_ended];
        BrixScriptBlock* b = m_entered[m_ended];
        Hold(m_ended);
        uint32_t pc = 0;
        for (;;) {
            pc = BsRunQuick(f, m_s, m_fn, b, pc, &m_instructions);
            if (pc >= b->count)
                break;
            if (!AtInstruction(f, &pc, frame, out))
                return false;
        }
        f->pc = pc;
        End(f, false);
        return true;
    }

    // The instruction at *pc of an entered block's held frame f that the quick path left: a call,
    // or (with host calls) a data instruction, runs here; false when the run goes on in the
    // dispatch loop with *out, else *pc is where f goes on.
    bool AtInstruction(BrixScriptFrame* f, uint32_t* pc, BrixScriptFrame*& frame, QSTATUS* out)
    {
        const BrixScriptInstruction* ins = &f->block->instructions[*pc];
        uint32_t op = ins->opcode;
        if (kScript) {
            // Only the first block calls: the passing entry is listed as the run loop has it then.
            if (op != kCallOpcode || m_ended) {
                *out = HandOver(f, *pc, frame);
                return false;
            }
            return CallScript(f, pc, frame, out);
        }
        if (op == kCallOpcode && !m_ctx->heldCall)
            return CallHost<true>(f, pc, frame, out);
        f->pc = *pc;
        if (!IsDataOpcode(op)) {
            *out = EnterToRun(f, frame);
            return false;
        }
        m_instructions++;
        Flush();
        QSTATUS st = m_ctx->handlers[op](m_ctx, m_mod, f, ins);
        if (st != QS_OK)
            return Stopped(f, st, true, frame, out);
        *pc = f->pc + 1;
        if (!f->stack) {
            frame = f;
            *out = BsFail(m_ctx, BRIXSCRIPT_E_FAIL);
            return false;
        }
        return true;
    }

    // The call at *pc of caller (the loop's frame, or with kEntered the calling block's held frame),
    // made as the block runner makes it; false when the run goes on in the dispatch loop with *out,
    // else *pc is where the caller goes on.
    template <bool kEntered>
    __attribute__((always_inline)) bool CallHost(BrixScriptFrame* caller, uint32_t* pc, BrixScriptFrame*& frame,
                                                 QSTATUS* out)
    {
        // A compiled stretch that ran ends at the next call, which is made at once (unless a host
        // call shows held frames now).
        do {
            if (!CallHostOnce<kEntered>(caller, pc, frame, out))
                return false;
        } while (NextCall(caller, pc, false) && !m_ctx->heldCall);
        return true;
    }

    // One host call of CallHost; true when the stretch after it may run.
    template <bool kEntered>
    __attribute__((always_inline)) bool CallHostOnce(BrixScriptFrame* f, uint32_t* pc, BrixScriptFrame*& frame,
                                                     QSTATUS* out)
    {
        const BrixScriptInstruction* ins = &f->block->instructions[*pc];
        f->pc = *pc;
        if (BsPastBudget(m_ctx, m_instructions)) {
            // The dispatch loop fails at the call, past the call's instruction budget.
            frame = f;
            *out = kEntered ? EnterToRun(f, frame) : QS_OK;
            return false;
        }
        if (m_verifying)
            g_bsHostStretchesTaken += Verify(*pc);
        m_instructions++;
        Flush();
        bool stillHeld = kEntered;
        QSTATUS st = kEntered ? BsCallHostFromHeldBlock(m_ctx, m_mod, f, m_own, ins, &stillHeld)
                              : BsCallHost(m_ctx, m_mod, f, ins, NULL);
        if (st != QS_OK)
            return Stopped(f, st, stillHeld, frame, out);
        *pc = f->pc + 1;
        if (!f->stack) {
            frame = f;
            *out = BsFail(m_ctx, BRIXSCRIPT_E_FAIL);
            return false;
        }
        if ((stillHeld || !kEntered) && BsBuiltInHandlers(m_ctx))
            return true;
        // Settled, or the handlers changed: the rest runs in the dispatch loop.
        frame = f;
        if (stillHeld && (*out = Enter(f, frame)) < 0)
            return false;
        frame->pc = *pc;
        *out = QS_OK;
        return false;
    }

    // The same for a script call, run as the run loop runs it.
    __attribute__((always_inline)) bool CallScript(BrixScriptFrame* caller, uint32_t* pc, BrixScriptFrame*& frame,
                                                   QSTATUS* out)
    {
        // Between calls made here in turn only compiled stretches run, which write the caller's
        // stack alone: a call made again takes the frame the last one ended.
        bool straight = false, after = false;
        BsHold::RepeatCall repeat;
        do {
            if (!CallScriptOnce(caller, pc, frame, out, &straight, &repeat, after))
                return false;
            after = true;
        } while (NextCall(caller, pc, straight));
        return true;
    }

    // One script call of CallScript; true when the stretch after it may run (straight: the call was
    // a straight one; repeat: the call made before it, as RunLoopCallHere's; after: the one before
    // it was made here, its frames found standing, and only a compiled stretch ran since).
    __attribute__((always_inline)) bool CallScriptOnce(BrixScriptFrame* caller, uint32_t* pc,
                                                       BrixScriptFrame*& frame, QSTATUS* out, bool* straight,
                                                       BsHold::RepeatCall* repeat, bool after)
    {
        if (CallsLoopFunction(m_mod, caller, &caller->block->instructions[*pc])) {
            *out = HandOver(caller, *pc, frame);
            return false;
        }
        if (m_verifying)
            g_bsHostStretchesTaken += Verify(*pc);
        Flush();
        *straight = false;
        if (!RunScriptCall(m_ctx, m_mod, m_run, caller, pc, frame, out, straight, repeat))
            return false;
        // Entered for real (a host function settled the held frames), or the handlers changed, or
        // the table moved the entries the blocks take: the dispatch loop goes on. A straight call
        // after one found so changes none of them (SameEntries), but when blocks that take their own
        // entries are more than one.
        bool standing = after && *straight && (!m_own || m_count <= 1);
        if (!standing &&
            ((caller != m_loopFrame && !caller->held) || !BsBuiltInHandlers(m_ctx) || !SameEntries(*straight))) {
            *out = HandOver(caller, *pc, frame);
            return false;
        }
        return true;
    }

    // After a call came back at *pc with the frames still held: runs the stretch to the next call as
    // a compiled program when it may, and then *pc is that call. Stretches start in the first
    // entered block (script calls come from no other). straight: the call was a straight one.
    // True when a stretch ran (*pc is then a call of the calling block).
    __attribute__((always_inline)) bool NextCall(BrixScriptFrame* f, uint32_t* pc, bool straight)
    {
        BsHostRound* r = m_last;
        bool known = r && r->FromPc() + 1 == *pc && r->state == BsHostRound::kTaken && (kScript || m_ended == 0);
        if (!known && m_other && m_other->FromPc() + 1 == *pc && m_other->state == BsHostRound::kTaken &&
            m_other->MapSize() == m_s->mapSize && m_ended == 0) {
            // The stretch looked up before the last one (rounds that make two calls or more).
            std::swap(m_last, m_other);
            r = m_last;
            known = true;
        }
        if (!known && !(r = TakenStretch(*pc - 1))) {
            m_ranLast = NULL;
            return false;
        }
        if (!RunStretch(r, straight)) {
            Missed();
            return false;
        }
        m_stretchMisses = 0;
        m_stretches += kScript;
        if (r->Wraps()) {
            RoundFrames(f, r->ToPc(), straight);
            m_rounds += kScript;
        }
        m_instructions += r->Instructions() - 1;
        *pc = r->ToPc();
        return true;
    }

    // The held frames as a stretch into the next round leaves them: each entered block ended once
    // more, the calling one (f, still held) held again at its call; a loop that calls from its own
    // block holds none. After a straight call f is still set up to run the calling block as holding
    // it set it up (the callee's run and end touch no frame of the loop's function, and no host
    // function ran), so only its generation and pc change.
    void RoundFrames(BrixScriptFrame* f, uint32_t callPc, bool straight)
    {
        if (!m_count)
            return;
        BsTableChanged();
        uint8_t mark = f->held;
        if (m_own) {
            f->generation += 2;
            for (uint32_t k = 1; k < m_count; ++k) {
                BrixScriptFrame* g = m_held[k];
                BsStartFrameRun(g, m_fn, m_entered[k], m_s, 1, m_loopFrame);
                g->pc = m_entered[k]->count;
                g->stack = NULL;
                g->caller = NULL;
                g->generation += 2;
            }
        } else {
            // One entry passes through every block: only its generation keeps what they did.
            f->generation += m_count;
        }
        if (!straight) {
            BsStartFrameRun(f, m_fn, m_entered[0], m_s, 1, m_loopFrame);
            f->held = mark;
        }
        f->pc = callPc;
    }

    // An instruction of a held block gave st: what the block runner does with it.
    bool Stopped(BrixScriptFrame* f, QSTATUS st, bool stillHeld, BrixScriptFrame*& frame, QSTATUS* out)
    {
        m_ctx->lastCode = st;
        frame = f;
        *out = st;
        if (!stillHeld)
            return false;
        if (st == BRIXSCRIPT_ST_LEAVE_BLOCK) {
            // The block ends early; its caller goes on after the entry.
            Relist();
            End(f, true);
            frame = m_loopFrame;
            *out = QS_OK;
            return false;
        }
        QSTATUS entered = Enter(f, frame);
        if (entered < 0)
            *out = entered;
        return false;
    }

    // The frame search still gives the blocks the entries it gave when the run started (the
    // calling block's held in it). After a straight call (straight) only another block's own entry
    // may have moved while the index stands: the callee's frames take their blocks' ended entries
    // or free ones not held (above the held passing entry, the lowest marked), and end into their
    // blocks' lists; no frame of the loop's function ends.
    bool SameEntries(bool straight) const
    {
        BsFrameIndex* ix = m_mod->frameIndex;
        if (!m_count)
            return true;
        // The blocks' records are the index's while it keeps its serial.
        if (ix != m_index || ix->serial != m_serial)
            return false;
        if (straight && (!m_own || m_count == 1))
            return true;
        for (uint32_t k = 0; k < m_count; ++k) {
            const BsBlockFrames* r = m_records[k];
            if (r->liveCount || (m_own ? r->ended != m_held[k] : k + 1 < m_count && r->ended))
                return false;
        }
        // The passing entry is still the lowest free one: marked first and listed ended (a lower
        // mark of an entry not listed ended would be passed over, but then the dispatch loop goes
        // on).
        const BrixScriptFrame* f = m_held[0];
        return m_own || (m_records[m_count - 1]->ended == f && !f->listNext && f->indexed == kListedEnded &&
                         FirstPassing(ix, f) == (int32_t)f->id);
    }

    // The lowest entry marked free but those that held frames around a held loop stand in (for
    // live ones), up to the passing entry f; -1 when none is in the table.
    int32_t FirstPassing(const BsFrameIndex* ix, const BrixScriptFrame* f) const
    {
        for (int32_t id = FirstMarked(ix); id >= 0; id = NextMarked(ix, (uint32_t)id))
            if ((uint32_t)id >= m_mod->frameCount || (uint32_t)id == f->id || !m_mod->frames[id]->held)
                return id;
        return -1;
    }

    BrixScriptContext* m_ctx;
    BrixScriptModule* m_mod;
    BrixScriptFrame* m_loopFrame;
    BsLoopRun m_run;
    BsHold::HeldFrames m_outer;  // the run's held frames as the rounds found them
    BrixScriptFrame* m_held[kMaxEntered];
    // With script calls: the index the entries were settled in, and the blocks' records in it.
    const BsFrameIndex* m_index = NULL;
    uint64_t m_serial = 0;
    const BsBlockFrames* m_records[kMaxEntered];
    bool m_own = true;  // each block its own entry (else one free entry passes between them)
    bool m_unentered = false;
    uint64_t m_instructions = 0;
    uint64_t m_rounds = 0;
    uint64_t m_stretches = 0;
};

}  // namespace

bool BsIsHostLoop(BrixScriptFunction* fn, BrixScriptBlock* loop) { return IsCallingLoop(fn, loop, OP_CALL_HOST); }

bool BsIsCallLoop(BrixScriptFunction* fn, BrixScriptBlock* loop)
{
    return IsCallingLoop(fn, loop, OP_CALL_SCRIPT) || BsIsBranchingCallLoop(fn, loop);
}

QSTATUS BsRunHostLoop(BrixScriptContext* ctx, BrixScriptModule* mod, BrixScriptFrame*& frame)
{
    BrixScriptBlock* loop = frame->block;
    // The run loop holds no frames here: the runner holds its own, and enters them for real when
    // the dispatch loop takes over.
    BsHold::HeldFrames held;
    BsLoopRun run = {&held, NULL, NULL};
    RoundRunner<OP_CALL_HOST> h(ctx, mod, frame, run);
    if (!frame->stack || frame->stack->used != loop->entryDepth || !h.Settle()) {
        // Blocks not entered yet (a first run with no round) settle once the dispatch loop has
        // entered them: no miss.
        loop->fusedMisses += !h.Unentered();
        return QS_OK;
    }
    loop->fusedMisses = 0;
    return h.Run(frame);
}

bool BsHoldsCallLoop(const BrixScriptBlock* loop) { return loop->hostRound && !loop->hostRound->way; }

namespace {

// Runs the rounds of a call loop of no branches from frame (BsRunCallLoop's contract); *ran false
// when it did not settle.
QSTATUS RunCallRounds(BrixScriptContext* ctx, BrixScriptModule* mod, BrixScriptFrame*& frame, const BsLoopRun& run,
                      bool* ran)
{
    BrixScriptBlock* loop = frame->block;
    *ran = false;
    if (!frame->stack || frame->stack->used != loop->entryDepth) {
        loop->fusedMisses++;
        return QS_OK;
    }
    RoundRunner<OP_CALL_SCRIPT> c(ctx, mod, frame, run);
    if (!c.Settle()) {
        loop->fusedMisses += !c.Unentered();
        return QS_OK;
    }
    *ran = true;
    QSTATUS st = c.Run(frame);
    // Rounds run here pay for settling when the stretches between their calls run compiled: a run
    // that hands over before a round ends, or whose rounds all ran the long way, is a miss, and
    // one that met a stretch that never runs compiled gives the loop up. A run that left the loop
    // before its first round ended is neither.
    if (c.LeftBeforeARound(st))
        return st;
    if (c.Rounds() && c.Stretches())
        loop->fusedMisses = 0;
    else if (c.Rounds() && c.Refused())
        loop->fusedMisses = BS_FUSED_MAX_MISSES;
    else
        loop->fusedMisses++;
    return st;
}

}  // namespace

QSTATUS BsRunHeldCallLoop(BrixScriptContext* ctx, BrixScriptModule* mod, BrixScriptFrame*& frame,
                          const BsLoopRun& run, bool* ran)
{
    *ran = false;
    return BsHoldsCallLoop(frame->block) ? RunCallRounds(ctx, mod, frame, run, ran) : QS_OK;
}

QSTATUS BsRunCallLoop(BrixScriptContext* ctx, BrixScriptModule* mod, BrixScriptFrame*& frame, const BsLoopRun& run)
{
    BrixScriptBlock* loop = frame->block;
    // A branching loop's ways are kept with it as its stretches are.
    if (loop->hostRound ? loop->hostRound->way != NULL : BsIsBranchingCallLoop(frame->function, loop))
        return BsRunBranchingCallLoop(ctx, mod, frame, run);
    bool ran;
    return RunCallRounds(ctx, mod, frame, run, &ran);
}
