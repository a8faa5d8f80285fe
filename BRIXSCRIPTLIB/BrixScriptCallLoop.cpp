// Call loops: a for or while block whose rounds call script functions, run round after round in
// held frames without going back to the dispatch loop between calls.
//
// The loop block holds data instructions, conditions and entries of distinct plain blocks; the
// first entered block (the loop block itself when it enters none) makes the calls, the others hold
// data instructions only. The entered blocks run in the held frames the block runner would hold
// them in: the entries the frame search gives them (worked out when the run starts and again after
// each call, which may change the table), fields, generations and the stack as the runner leaves
// them. One free entry that passes from block to block is not relisted on the way: a round leaves
// it listed where it started, and it is relisted before the dispatch loop takes over in the middle
// of a round. Each call runs as the run loop runs it, from the calling block's held frame on the
// run's held frames; when the run goes on in the calling frame again the round goes on here. Any
// other instruction, and a call that does not come back held, leaves the run to the dispatch loop
// where it stands, with the frames held or entered for real as the run loop has them there.
#include "BRIXSCRIPTLIB/BrixScriptFrameLists.h"
#include "BRIXSCRIPTLIB/BrixScriptLoopCalls.h"

using namespace bsframes;

namespace {

constexpr uint32_t kMaxEntered = BS_LOOP_MAX_ENTERED;

// The blocks a call loop enters, in order, and whether its shape is a call loop's: the loop block
// may call only when it enters no block, and only the first entered block may call.
bool EnteredBlocks(BrixScriptFunction* fn, BrixScriptBlock* loop, BrixScriptBlock** entered, uint32_t* count,
                   uint32_t* enterPc)
{
    uint32_t n = 0;
    bool calls = false, flat = false;
    for (uint32_t i = 0; i < loop->count; ++i) {
        const BrixScriptInstruction& ins = loop->instructions[i];
        if (ins.opcode == OP_LEAVE_IF_ZERO || BsIsLoopData(ins.opcode))
            continue;
        if (ins.opcode == OP_CALL_SCRIPT) {
            flat = true;
            continue;
        }
        BrixScriptBlock* target = BsLoopEnteredBlock(fn, loop, ins, entered, n);
        if (!target)
            return false;
        for (uint32_t k = 0; k < target->count; ++k) {
            uint32_t op = target->instructions[k].opcode;
            bool call = op == OP_CALL_SCRIPT && n == 0;
            calls = calls || call;
            if (!call && !BsIsLoopData(op))
                return false;
        }
        if (!n)
            *enterPc = i;
        entered[n++] = target;
    }
    *count = n;
    return flat ? n == 0 : calls;
}

class CallLoop {
public:
    CallLoop(BrixScriptContext* ctx, BrixScriptModule* mod, BrixScriptFrame* frame, const BsLoopRun& run)
        : m_ctx(ctx), m_mod(mod), m_loopFrame(frame), m_fn(frame->function), m_loop(frame->block),
          m_s(frame->stack), m_run(run)
    {
    }

    ~CallLoop() { Flush(); }

    // Finds the entered blocks and their entries; false when the rounds cannot run held.
    bool Settle()
    {
        // Under a budget, in a host call that shows held frames, or with frames held already, the
        // dispatch loop runs the rounds.
        if (m_loopFrame->child || m_ctx->heldCall || m_ctx->instructionLimit || *m_run.held ||
            !EnteredBlocks(m_fn, m_loop, m_entered, &m_count, &m_enterPc))
            return false;
        if (m_count && !BsHeldFramesSettle(m_mod, m_fn, m_loopFrame, m_entered, m_count, m_held))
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
                if (ins->opcode == OP_CALL_SCRIPT && !m_count) {
                    QSTATUS st = QS_OK;
                    if (!Call(m_loopFrame, &pc, frame, &st))
                        return st;
                    continue;
                }
                if (ins->opcode != OP_ENTER_BLOCK || m_ended == m_count)
                    return HandOver(m_loopFrame, pc, frame);
                m_instructions++;
                m_loopFrame->pc = pc + 1;
                m_ctx->lastCode = BRIXSCRIPT_ST_SWITCH_FRAME;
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
            m_rounds++;
        }
    }

    // Rounds run to their end.
    uint64_t Rounds() const { return m_rounds; }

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

    // Ends the held frame f of an entered block as the block runner ends it (the passing entry is
    // not relisted).
    void End(BrixScriptFrame* f)
    {
        BsDropTo(f->stack, f->block->entryDepth);
        *m_run.held = BsHold::HeldFrames();
        f->held = 0;
        f->stack = NULL;
        f->caller = NULL;
        f->generation += m_own ? 2 : 1;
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

    // The dispatch loop goes on at pc of f (the loop's frame or the held frame of an entered block).
    QSTATUS HandOver(BrixScriptFrame* f, uint32_t pc, BrixScriptFrame*& frame)
    {
        Relist();
        f->pc = pc;
        frame = f;
        Flush();
        return QS_OK;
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
            if (b->instructions[pc].opcode != OP_CALL_SCRIPT) {
                *out = HandOver(f, pc, frame);
                return false;
            }
            if (!Call(f, &pc, frame, out))
                return false;
        }
        f->pc = pc;
        End(f);
        return true;
    }

    // The call at *pc of caller, run as the run loop runs it; false when the run goes on in the
    // dispatch loop with *out, else *pc is where the caller goes on.
    bool Call(BrixScriptFrame* caller, uint32_t* pc, BrixScriptFrame*& frame, QSTATUS* out)
    {
        // A function called from its own frames ends them with its own on a return.
        if (BsScriptCallee(m_mod, caller, &caller->block->instructions[*pc]) == m_fn) {
            *out = HandOver(caller, *pc, frame);
            return false;
        }
        Flush();
        caller->pc = *pc;
        frame = caller;
        bool back = false;
        *out = BsRunLoopCall(m_ctx, m_mod, frame, m_run, &back);
        if (!back)
            return false;
        *pc = caller->pc;
        // Entered for real (a host function settled the held frames), or the handlers changed, or
        // the table moved the entries the blocks take: the dispatch loop goes on.
        if ((caller != m_loopFrame && !caller->held) || !BsBuiltInHandlers(m_ctx) || !SameEntries()) {
            *out = HandOver(caller, *pc, frame);
            return false;
        }
        return true;
    }

    // The frame search still gives the blocks the entries it gave when the run started (the
    // calling block's held in it).
    bool SameEntries() const
    {
        BsFrameIndex* ix = m_mod->frameIndex;
        if (!m_count)
            return true;
        if (!ix)
            return false;
        for (uint32_t k = 0; k < m_count; ++k) {
            const BsBlockFrames* r = m_entered[k]->frames;
            if (m_entered[k]->framesIndex != ix->serial || r->liveCount ||
                (m_own ? r->ended != m_held[k] : k + 1 < m_count && r->ended))
                return false;
        }
        const BrixScriptFrame* f = m_held[0];
        return m_own ||
               (m_entered[m_count - 1]->frames->ended == f && !f->listNext && FirstFree(m_mod, ix) == (int32_t)f->id);
    }

    BrixScriptContext* m_ctx;
    BrixScriptModule* m_mod;
    BrixScriptFrame* m_loopFrame;
    BrixScriptFunction* m_fn;
    BrixScriptBlock* m_loop;
    BrixScriptVariableStack* m_s;
    BsLoopRun m_run;
    BrixScriptBlock* m_entered[kMaxEntered];
    BrixScriptFrame* m_held[kMaxEntered];
    uint32_t m_count = 0;
    uint32_t m_enterPc = 0;  // of the first entered block, in the loop block
    uint32_t m_ended = 0;    // entered blocks ended in this round
    bool m_own = true;       // each block its own entry (else one free entry passes between them)
    uint64_t m_instructions = 0;
    uint64_t m_rounds = 0;
};

}  // namespace

bool BsIsCallLoop(BrixScriptFunction* fn, BrixScriptBlock* loop)
{
    BrixScriptBlock* entered[kMaxEntered];
    uint32_t count = 0, enterPc = 0;
    return EnteredBlocks(fn, loop, entered, &count, &enterPc);
}

QSTATUS BsRunCallLoop(BrixScriptContext* ctx, BrixScriptModule* mod, BrixScriptFrame*& frame, const BsLoopRun& run)
{
    BrixScriptBlock* loop = frame->block;
    if (!frame->stack || frame->stack->used != loop->entryDepth) {
        loop->fusedMisses++;
        return QS_OK;
    }
    CallLoop c(ctx, mod, frame, run);
    if (!c.Settle()) {
        loop->fusedMisses++;
        return QS_OK;
    }
    QSTATUS st = c.Run(frame);
    // A run that hands over before a round ends does not pay for settling.
    if (c.Rounds())
        loop->fusedMisses = 0;
    else
        loop->fusedMisses++;
    return st;
}

