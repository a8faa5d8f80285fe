// Host loops: a for or while block whose entered plain blocks call host functions, run round
// after round without going back to the dispatch loop.
//
// The loop block holds data instructions, conditions and entries of distinct plain blocks; the
// first entered block may call host functions. The entered blocks run in held frames exactly as
// the block runner holds them: the entries the frame search would give them (checked once, for as
// long as nothing changes the table), fields, generations and the stack as it leaves them. One
// free entry that passes from block to block is not relisted on the way: a round leaves it listed
// where it started, and it is relisted before anything can look at the index in the middle of a
// round. A host function is called with its frame shown as entered; anything the run does not
// take (a case the quick paths refuse, a callback that settled the frames, another status, new
// handlers) goes back to the dispatch loop at that instruction, with the frames entered for real
// where the block runner would have them entered.
//
// The stretch from a call's return to the next call (in this round or the next) runs as a compiled
// program (BsHostRound) that writes the stack only as the next call finds it. It is compiled when
// the call first returns and kept with the loop block, and taken once a stretch run the long way
// has left the stack exactly as the program said it would.
#include "BRIXSCRIPTLIB/BrixScriptRoundStretches.h"

namespace {

constexpr uint32_t kMaxEntered = BS_LOOP_MAX_ENTERED;

// A data instruction, whose handler runs with the frames held.
inline bool IsDataOpcode(uint32_t op) { return op <= OP_LEAVE_IF_ZERO; }

class HostLoop : BsRoundStretches {
public:
    HostLoop(BrixScriptContext* ctx, BrixScriptModule* mod, BrixScriptFrame* frame)
        : BsRoundStretches(frame, OP_CALL_HOST), m_ctx(ctx), m_mod(mod), m_loopFrame(frame)
    {
    }

    ~HostLoop() { Flush(); }

    // Finds the entered blocks and their entries; false when the rounds cannot run held.
    bool Settle()
    {
        m_perRound = m_loop->count;
        for (uint32_t i = 0; i < m_loop->count; ++i) {
            const BrixScriptInstruction& ins = m_loop->instructions[i];
            if (ins.opcode != OP_ENTER_BLOCK)
                continue;
            if (!m_count)
                m_enterPc = i;
            m_entered[m_count] = m_fn->blocks[ins.b];
            m_perRound += m_entered[m_count++]->count;
        }
        if (m_loopFrame->child || m_ctx->heldCall ||
            (m_count && !BsHeldFramesSettle(m_mod, m_fn, m_loopFrame, m_entered, m_count, m_held)))
            return false;
        for (uint32_t k = 0; k < m_count; ++k)
            if (m_held[k]->held)
                return false;
        m_own = m_count <= 1 || m_held[0] != m_held[1];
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
                if (ins->opcode == OP_CALL_HOST && !m_count && !m_ctx->heldCall) {
                    QSTATUS st = QS_OK;
                    if (!CallInLoop(ins, pc, frame, &st))
                        return st;
                    continue;
                }
                if (ins->opcode != OP_ENTER_BLOCK || m_ended == m_count) {
                    m_loopFrame->pc = pc;
                    Relist();
                    frame = m_loopFrame;
                    return QS_OK;
                }
                m_instructions++;
                m_loopFrame->pc = pc + 1;
                QSTATUS st = QS_OK;
                if (!RunEntered(frame, &st))
                    return st;
                m_ended++;
                pc++;
            }
            // The next round starts as the run loop starts it; past the call's instruction budget
            // the run loop takes over, and fails.
            m_loopFrame->pc = pc;
            BsDropTo(m_s, m_loop->entryDepth);
            m_loopFrame->pc = 0;
            if (BsPastBudget(m_ctx, m_instructions)) {
                Relist();
                frame = m_loopFrame;
                return QS_OK;
            }
        }
    }

private:
    void Flush()
    {
        m_ctx->instructionCount += m_instructions;
        m_instructions = 0;
    }

    void Hold(BrixScriptFrame* f, BrixScriptBlock* block)
    {
        BsStartFrameRun(f, m_fn, block, m_s, 1, m_loopFrame);
        f->held = 1;  // marked held; a host call or entering it marks it as own or free
    }

    // Ends a held frame as the block runner ends it; relist: also as it lists it.
    void End(BrixScriptFrame* f, bool relist)
    {
        BsDropTo(f->stack, f->block->entryDepth);
        Release(f, relist);
    }

    // The frame side of End: the stack is left as it stands.
    void Release(BrixScriptFrame* f, bool relist)
    {
        f->held = 0;
        f->stack = NULL;
        f->caller = NULL;
        if (m_own) {
            f->generation += 2;
            return;
        }
        f->generation++;
        if (relist)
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
        BrixScriptBlock* block = f->block;
        f->held = 0;
        f->stack = NULL;
        f->caller = NULL;
        f->block = m_entered[m_ended - 1];
        BsRelist(m_mod, f);
        Hold(f, block);
        f->pc = pc;
    }

    // Enters f for real (listed as the block runner has it); frame becomes the frame to go on in.
    QSTATUS Enter(BrixScriptFrame* f, BrixScriptFrame*& frame)
    {
        Relist();
        QSTATUS st = BsEnterHeldBody(m_ctx, m_mod, f, m_own);
        frame = f;
        return st;
    }

    // Runs entered block m_ended in its held frame; false when the run goes back to the dispatch
    // loop with *out (QS_OK: it goes on in frame).
    bool RunEntered(BrixScriptFrame*& frame, QSTATUS* out)
    {
        BrixScriptFrame* f = m_held[m_ended];
        BrixScriptBlock* b = m_entered[m_ended];
        Hold(f, b);
        uint32_t pc = 0;
        for (;;) {
            pc = BsRunQuick(f, m_s, m_fn, b, pc, &m_instructions);
            if (pc >= b->count)
                break;
            const BrixScriptInstruction* ins = &b->instructions[pc];
            uint32_t op = ins->opcode;
            bool call = op == OP_CALL_HOST && !m_ctx->heldCall;
            f->pc = pc;
            if ((!call && !IsDataOpcode(op)) || (call && BsPastBudget(m_ctx, m_instructions))) {
                // The dispatch loop runs it (and counts it) with the frame entered, or fails there
                // past the call's instruction budget.
                if ((*out = Enter(f, frame)) < 0) {
                    m_instructions++;
                    m_ctx->lastCode = *out;
                }
                return false;
            }
            if (call && m_verifying)
                g_bsHostStretchesTaken += Verify(pc);
            m_instructions++;
            Flush();
            bool stillHeld = true;
            QSTATUS st = call ? BsCallHostFromHeldBlock(m_ctx, m_mod, f, m_own, ins, &stillHeld)
                              : m_ctx->handlers[op](m_ctx, m_mod, f, ins);
            if (st != QS_OK)
                return Stopped(f, st, stillHeld, frame, out);
            pc = f->pc + 1;
            if (!f->stack) {
                frame = f;
                *out = BsFail(m_ctx, BRIXSCRIPT_E_FAIL);
                return false;
            }
            if (stillHeld && (!call || BsBuiltInHandlers(m_ctx))) {
                if (call)
                    NextCall(f, &pc);
                continue;
            }
            // Settled, or the handlers changed: the rest runs in the dispatch loop.
            frame = f;
            if (stillHeld && (*out = Enter(f, frame)) < 0)
                return false;
            frame->pc = pc;
            *out = QS_OK;
            return false;
        }
        f->pc = pc;
        End(f, false);
        return true;
    }

    // The host call of ins at pc of a loop that enters no blocks, made as the block runner makes
    // it; false when the run goes back to the dispatch loop with *out (QS_OK: it goes on in frame),
    // else pc is where the round goes on.
    bool CallInLoop(const BrixScriptInstruction* ins, uint32_t& pc, BrixScriptFrame*& frame, QSTATUS* out)
    {
        BrixScriptFrame* f = m_loopFrame;
        frame = f;
        if (BsPastBudget(m_ctx, m_instructions)) {
            // The dispatch loop fails at the call, past the call's instruction budget.
            f->pc = pc;
            *out = QS_OK;
            return false;
        }
        if (m_verifying)
            g_bsHostStretchesTaken += Verify(pc);
        m_instructions++;
        Flush();
        f->pc = pc;
        *out = BsCallHost(m_ctx, m_mod, f, ins, NULL);
        if (*out != QS_OK) {
            m_ctx->lastCode = *out;
            return false;
        }
        pc = f->pc + 1;
        if (!f->stack) {
            *out = BsFail(m_ctx, BRIXSCRIPT_E_FAIL);
            return false;
        }
        if (!BsBuiltInHandlers(m_ctx)) {
            f->pc = pc;
            return false;
        }
        NextCall(NULL, &pc);
        return true;
    }

    // After a host call returned with the frames still held (*pc just after it): runs the stretch
    // to the next call as a compiled program when it may, and then *pc is that call.
    __attribute__((always_inline)) void NextCall(BrixScriptFrame* f, uint32_t* pc)
    {
        BsHostRound* r = m_last;
        if (!(r && r->FromPc() == *pc - 1 && r->state == BsHostRound::kTaken && m_ended == 0) &&
            !(r = TakenStretch(*pc - 1)))
            return;
        if (!r->Run(m_s)) {
            Missed();
            return;
        }
        m_stretchMisses = 0;
        if (r->Wraps())
            RoundFrames(f, r->ToPc());
        m_instructions += r->Instructions() - 1;
        *pc = r->ToPc();
    }

    // The held frames as a stretch leaves them: each entered block ended once more, the calling
    // one (f) held again at its call; a loop that calls in its own block holds none.
    void RoundFrames(BrixScriptFrame* f, uint32_t callPc)
    {
        if (!m_count)
            return;
        if (!m_own) {
            // One entry passes through every block: only its generation keeps what they did.
            f->generation += m_count;
            Hold(f, m_entered[0]);
            f->pc = callPc;
            return;
        }
        Release(f, false);
        for (uint32_t k = 1; k < m_count; ++k) {
            Hold(m_held[k], m_entered[k]);
            m_held[k]->pc = m_entered[k]->count;
            Release(m_held[k], false);
        }
        Hold(f, m_entered[0]);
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

    BrixScriptContext* m_ctx;
    BrixScriptModule* m_mod;
    BrixScriptFrame* m_loopFrame;
    BrixScriptFrame* m_held[kMaxEntered];
    bool m_own = true;  // each block its own entry (else one free entry passes between them)
    uint64_t m_instructions = 0;
    uint64_t m_perRound = 0;  // instructions in a round
};

}  // namespace

bool BsIsHostLoop(BrixScriptFunction* fn, BrixScriptBlock* loop)
{
    uint32_t entered = 0;
    bool calls = false, flat = false;
    BrixScriptBlock* seen[kMaxEntered];
    for (uint32_t i = 0; i < loop->count; ++i) {
        const BrixScriptInstruction& ins = loop->instructions[i];
        if (ins.opcode == OP_LEAVE_IF_ZERO || BsIsLoopData(ins.opcode))
            continue;
        // A loop that enters no blocks may call in its own block.
        if (ins.opcode == OP_CALL_HOST) {
            flat = true;
            continue;
        }
        BrixScriptBlock* target = BsLoopEnteredBlock(fn, loop, ins, seen, entered);
        if (!target)
            return false;
        for (uint32_t k = 0; k < target->count; ++k) {
            uint32_t op = target->instructions[k].opcode;
            // Only the first block calls: the entry passing between blocks is listed with the last
            // one then.
            bool call = op == OP_CALL_HOST && entered == 0;
            calls = calls || call;
            if (!call && !BsIsLoopData(op))
                return false;
        }
        seen[entered++] = target;
    }
    return flat ? entered == 0 : calls;
}

QSTATUS BsRunHostLoop(BrixScriptContext* ctx, BrixScriptModule* mod, BrixScriptFrame*& frame)
{
    BrixScriptBlock* loop = frame->block;
    HostLoop h(ctx, mod, frame);
    if (!frame->stack || frame->stack->used != loop->entryDepth || !h.Settle()) {
        loop->fusedMisses++;
        return QS_OK;
    }
    loop->fusedMisses = 0;
    return h.Run(frame);
}
