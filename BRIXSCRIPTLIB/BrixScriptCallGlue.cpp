// The run loop's script calls: a callee run in held frames, its return and the way back to the
// caller.
#include "BRIXSCRIPTLIB/BrixScriptCallGlue.h"
#include "BRIXSCRIPTLIB/BrixScriptHeldCalls.h"

using namespace BsHold;

namespace {

// The instructions RunCalls takes after the data instructions: a script call, a return and a block
// entered.
inline bool TakesAfterData(const Position& p, uint32_t pc)
{
    if (pc >= p.b->count)
        return false;
    uint32_t op = p.b->instructions[pc].opcode;
    return op == OP_CALL_SCRIPT || op == OP_RETURN || op == OP_ENTER_BLOCK;
}

// RunData after the straight run from p's pc gave next (neither refused nor returned).
__attribute__((always_inline)) inline uint32_t AfterStraight(const Position& p, BsRunScope& scope, uint32_t next)
{
    uint32_t at = next & ~kStraightLeft;
    *scope.count += at - p.pc;
    if ((next & kStraightLeft) || TakesAfterData(p, at))
        return at;
    return BsRunQuick(p.frame, p.s, p.fn, p.b, at, scope.count, &scope);
}

// BsRunQuick from p's pc (before the end of its block), straight to the instruction after a
// straight run when RunCalls takes it. An op has a straight run only while it starts one.
__attribute__((always_inline)) inline uint32_t RunData(const Position& p, BsRunScope& scope)
{
    const BsQuickBlock* q = p.b->quick;
    if (q && q->count == p.b->count && q->function == p.fn && q->straight[p.pc].run) {
        uint32_t next = BsRunStraight(q->straight[p.pc].run, p.frame, p.s, &scope);
        if (next == kStraightReturned)
            return next;
        if (next != kStraightRefused)
            return AfterStraight(p, scope, next);
    }
    return BsRunQuick(p.frame, p.s, p.fn, p.b, p.pc, scope.count, &scope);
}

// ReturnAfterRun, inline on the call path.
__attribute__((always_inline)) inline QSTATUS ReturnAfterRunHere(HeldFrames& held, BrixScriptFrame* frame,
                                                                 const BsRunScope& scope, BrixScriptFrame** f)
{
    ++*scope.count;
    frame->pc = scope.enteredAt + 1;
    return ReturnHere(scope, held, frame, f);
}

}  // namespace

QSTATUS BsHold::ReturnFromCall(const BsRunScope& scope, HeldFrames& held, BrixScriptFrame* frame, BrixScriptFrame** f)
{
    return ReturnHere(scope, held, frame, f);
}

QSTATUS BsHold::ReturnAfterRun(HeldFrames& held, BrixScriptFrame* frame, const BsRunScope& scope, BrixScriptFrame** f)
{
    return ReturnAfterRunHere(held, frame, scope, f);
}

namespace {

// Ends p's frame, the innermost held frame, a block's other than a loop's, in place as the block
// runner leaves it; p goes on in its caller (past the else-if and else blocks after an if or
// else-if block that ran to its end).
inline void LeaveHeldBlock(HeldFrames& held, Position& p, BrixScriptModule* mod, bool ranToEnd)
{
    bool skip = ranToEnd && (p.b->kind == BRIXSCRIPT_BLOCK_IF || p.b->kind == BRIXSCRIPT_BLOCK_ELSE_IF);
    BrixScriptFrame* caller = EndHeldFrame(mod, held);
    p.frame = caller;
    p.b = caller->block;
    p.pc = skip ? SkipElseBlocks(p.fn, p.b, caller->pc) : caller->pc;
}

// Whether p's frame is the innermost held frame, a block's other than a loop's.
inline bool InHeldPlainBlock(const HeldFrames& held, const Position& p)
{
    return held.innermost == p.frame && !IsHeldCall(p.frame) && !IsLoopBlock(p.b);
}

// The block instructions RunCalls takes as the block runner takes them: an ENTER_BLOCK of a
// block other than a loop that is held, and a LEAVE_IF_ZERO whose condition is zero in a held
// block frame, which it leaves. False, with nothing to undo, when the block runner takes ins.
inline bool TakeBlockCase(HeldFrames& held, Position& p, BsRunScope& scope, const BrixScriptInstruction* ins)
{
    if (BsPastBudget(scope.ctx, *scope.count))
        return false;
    if (ins->opcode == OP_ENTER_BLOCK) {
        const BrixScriptFunction* fn = p.fn;
        if (ins->b < 0 || (uint32_t)ins->b >= fn->blockCount || IsLoopBlock(fn->blocks[ins->b]))
            return false;
        p.frame->pc = p.pc + 1;
        BrixScriptFrame* f = HoldBlock(scope.mod, held, p.frame, ins);
        if (!f)
            return false;
        ++*scope.count;
        scope.ctx->lastCode = BRIXSCRIPT_ST_SWITCH_FRAME;
        p.frame = f;
        p.b = f->block;
        p.pc = 0;
        return true;
    }
    if (ins->opcode != OP_LEAVE_IF_ZERO || !InHeldPlainBlock(held, p) || !BsQuickZero(p.s, ins, p.frame))
        return false;
    ++*scope.count;
    p.frame->pc = p.pc;
    scope.ctx->lastCode = BRIXSCRIPT_ST_LEAVE_BLOCK;
    LeaveHeldBlock(held, p, scope.mod, false);
    return true;
}

// RunCalls (BrixScriptCallGlue.h), inline for RunHeldLoopCall; dataRan: the data instructions
// from at's pc have run.
template <bool kTakesBlocks>
__attribute__((always_inline)) inline QSTATUS RunCallsHere(HeldFrames& held, Position& at, BsRunScope& scope,
                                                           const BrixScriptFrame* stop, bool dataRan = false)
{
    // The context and module are read from the scope where needed: registers go to the position.
    Position p = at;
    QSTATUS st = QS_OK;
    for (;; dataRan = false) {
        if (p.pc >= p.b->count) {
            // A held block that ran to its end ends in place, as the block runner ends it.
            if (!kTakesBlocks || !InHeldPlainBlock(held, p))
                break;
            p.frame->pc = p.pc;
            LeaveHeldBlock(held, p, scope.mod, true);
            if (p.frame == stop)
                break;
            continue;
        }
        if (!dataRan)
            p.pc = RunData(p, scope);
        BrixScriptFrame* f;
        if (p.pc == kStraightReturned) {
            st = ReturnAfterRunHere(held, p.frame, scope, &f);
        } else {
            if (p.pc >= p.b->count)
                continue;
            const BrixScriptInstruction* ins = &p.b->instructions[p.pc];
            if (ins->opcode != OP_CALL_SCRIPT && ins->opcode != OP_RETURN) {
                if (!kTakesBlocks || !TakeBlockCase(held, p, scope, ins))
                    break;
                if (p.frame == stop)
                    break;
                continue;
            }
            if (ins->opcode == OP_CALL_SCRIPT) {
                if (BsPastBudget(scope.ctx, *scope.count))
                    break;
                p.frame->pc = p.pc + 1;
                f = HoldCall<BsHoldCallHere<true>>(scope.mod, held, p.frame, ins);
                if (!f)
                    break;
                ++*scope.count;
                scope.ctx->lastCode = BRIXSCRIPT_ST_SWITCH_FRAME;
            } else {
                // A return of valueFunction under a budget is checked before and after, as the
                // run loop checks the handler's.
                bool checked = GoesOnChecked(scope, p.frame);
                if (checked && BsPastBudget(scope.ctx, *scope.count))
                    break;
                ++*scope.count;
                p.frame->pc = p.pc;
                st = ReturnHere(scope, held, p.frame, &f);
                if (st == QS_OK && checked) {
                    p.GoOn(f);
                    break;
                }
            }
        }
        if (st != QS_OK)
            break;
        p.GoOn(f);
        if (f == stop)
            break;
    }
    at = p;
    return st;
}

}  // namespace

__attribute__((noinline)) QSTATUS BsHold::RunCalls(HeldFrames& held, Position& at, BsRunScope& scope,
                                                  const BrixScriptFrame* stop)
{
    return RunCallsHere<false>(held, at, scope, stop);
}

QSTATUS BsHold::RunHeldLoopCall(BrixScriptContext* ctx, BrixScriptModule* mod, BrixScriptFrame*& frame,
                                const BsLoopRun& run, BrixScriptFrame* f, uint64_t count, uint32_t next, bool* back)
{
    // Where RunCalls' path stops, the block runner goes on.
    BrixScriptFrame* caller = frame;
    BsRunScope scope = {ctx, mod, &count, run.valueFunction, 0, run.values};
    Position p;
    p.GoOn(f);
    bool dataRan = next != kStraightRefused;
    if (dataRan)
        p.pc = AfterStraight(p, scope, next);
    QSTATUS st = RunCallsHere<true>(*run.held, p, scope, caller, dataRan);
    ctx->instructionCount += count;
    frame = p.frame;
    p.frame->pc = p.pc;
    if (st != QS_OK || p.frame == caller) {
        *back = st == QS_OK;
        return st;
    }
    return RunBlockUntil(ctx, mod, frame, *run.held, run.valueFunction, run.values, caller, back);
}
