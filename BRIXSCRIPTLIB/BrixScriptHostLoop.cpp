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
#include "BRIXSCRIPTLIB/BrixScriptInternal.h"

namespace {

constexpr uint32_t kMaxEntered = BS_LOOP_MAX_ENTERED;

// A data instruction, whose handler runs with the frames held.
inline bool IsDataOpcode(uint32_t op) { return op <= OP_LEAVE_IF_ZERO; }

class HostLoop {
public:
    HostLoop(BrixScriptContext* ctx, BrixScriptModule* mod, BrixScriptFrame* frame)
        : m_ctx(ctx), m_mod(mod), m_loopFrame(frame), m_fn(frame->function), m_loop(frame->block), m_s(frame->stack)
    {
    }

    ~HostLoop() { Flush(); }

    // Finds the entered blocks and their entries; false when the rounds cannot run held.
    bool Settle()
    {
        for (uint32_t i = 0; i < m_loop->count; ++i) {
            const BrixScriptInstruction& ins = m_loop->instructions[i];
            if (ins.opcode == OP_ENTER_BLOCK)
                m_entered[m_count++] = m_fn->blocks[ins.b];
        }
        if (m_loopFrame->child || m_ctx->heldCall ||
            !BsHeldFramesSettle(m_mod, m_fn, m_loopFrame, m_entered, m_count, m_held))
            return false;
        for (uint32_t k = 0; k < m_count; ++k)
            if (m_held[k]->held)
                return false;
        m_own = m_count == 1 || m_held[0] != m_held[1];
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
            // The next round starts as the run loop starts it.
            m_loopFrame->pc = pc;
            BsDropTo(m_s, m_loop->entryDepth);
            m_loopFrame->pc = 0;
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
        f->held = 0;
        BsDropTo(f->stack, f->block->entryDepth);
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
            if (!call && !IsDataOpcode(op)) {
                // The dispatch loop runs it (and counts it) with the frame entered.
                if ((*out = Enter(f, frame)) < 0) {
                    m_instructions++;
                    m_ctx->lastCode = *out;
                }
                return false;
            }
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
            if (stillHeld && (!call || BsBuiltInHandlers(m_ctx)))
                continue;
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
    BrixScriptFunction* m_fn;
    BrixScriptBlock* m_loop;
    BrixScriptVariableStack* m_s;
    BrixScriptBlock* m_entered[kMaxEntered];
    BrixScriptFrame* m_held[kMaxEntered];
    uint32_t m_count = 0;
    uint32_t m_ended = 0;  // entered blocks ended in this round
    bool m_own = true;     // each block its own entry (else one free entry passes between them)
    uint64_t m_instructions = 0;
};

}  // namespace

bool BsIsHostLoop(BrixScriptFunction* fn, BrixScriptBlock* loop)
{
    uint32_t entered = 0;
    bool calls = false;
    BrixScriptBlock* seen[kMaxEntered];
    for (uint32_t i = 0; i < loop->count; ++i) {
        const BrixScriptInstruction& ins = loop->instructions[i];
        if (ins.opcode == OP_LEAVE_IF_ZERO || BsIsLoopData(ins.opcode))
            continue;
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
    return calls;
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
