// The run loop's script calls: a callee run in held frames, its return and the way back to the
// caller.
#include "BRIXSCRIPTLIB/BrixScriptCallGlue.h"

using namespace BsHold;

namespace {

// A return from frame's function in the run loop: its frames end, f is the one to go on in.
inline QSTATUS Return(BrixScriptContext* ctx, BrixScriptModule* mod, HeldFrames& held, BrixScriptFrame* frame,
                      BrixScriptFrame** f)
{
    *f = EndReturningFrames(mod, held, frame);
    if (!*f)
        return BRIXSCRIPT_FRAME_GONE;
    if (!(*f)->stack || !(*f)->block)
        return BsFail(ctx, BRIXSCRIPT_E_FAIL);
    return QS_OK;
}

// A return the run loop takes itself (the value of the scope's valueFunction taken first). The frame
// of a held call whose caller runs another function, the frame's function's only frame left, ends
// in place, and f is the caller.
inline QSTATUS EndCall(const BsRunScope& scope, HeldFrames& held, BrixScriptFrame* frame, BrixScriptFrame** f)
{
    BrixScriptContext* ctx = scope.ctx;
    BrixScriptModule* mod = scope.mod;
    ctx->lastCode = BRIXSCRIPT_ST_RETURN;
    TakeReturnValue(ctx, mod, frame, scope.valueFunction, scope.values);
    if (held.innermost != frame || !IsHeldCall(frame) || frame->caller->function == frame->function)
        return Return(ctx, mod, held, frame, f);
    *f = EndHeldFrame(mod, held);
    if (!(*f)->stack || !(*f)->block)
        return BsFail(ctx, BRIXSCRIPT_E_FAIL);
    return QS_OK;
}

// The instructions RunCalls takes after the data instructions: a script call and a return.
inline bool TakesAfterData(const Position& p, uint32_t pc)
{
    if (pc >= p.b->count)
        return false;
    uint32_t op = p.b->instructions[pc].opcode;
    return op == OP_CALL_SCRIPT || op == OP_RETURN;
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
        if (next != kStraightRefused) {
            uint32_t at = next & ~kStraightLeft;
            *scope.count += at - p.pc;
            if ((next & kStraightLeft) || TakesAfterData(p, at))
                return at;
            return BsRunQuick(p.frame, p.s, p.fn, p.b, at, scope.count, &scope);
        }
    }
    return BsRunQuick(p.frame, p.s, p.fn, p.b, p.pc, scope.count, &scope);
}

}  // namespace

// EndCall; past the call's budget a return of valueFunction fails in the caller before it goes on,
// as after the return's handler.
QSTATUS BsHold::ReturnFromCall(const BsRunScope& scope, HeldFrames& held, BrixScriptFrame* frame, BrixScriptFrame** f)
{
    bool valueReturn = frame->function == scope.valueFunction;
    QSTATUS st = EndCall(scope, held, frame, f);
    if (st == QS_OK && valueReturn && BsPastBudget(scope.ctx, *scope.count))
        return OverBudget(scope.ctx, scope.mod, held, *f);
    return st;
}

// The run loop's common path with the library's own handlers, from at (where a call or a return
// the run loop took goes on): the data instructions (RunData), a script function called in a held
// frame, and a return that goes on in the caller, over and
// over. at is left at the first instruction it does not take, or at the end of a block, with the
// data instructions before it run, or where a return goes on in stop; a status other than QS_OK
// ends the run (at's frame is then the one that returned).
__attribute__((noinline)) QSTATUS BsHold::RunCalls(HeldFrames& held, Position& at, BsRunScope& scope, const BrixScriptFrame* stop)
{
    // The context and module are read from the scope where needed: registers go to the position.
    Position p = at;
    QSTATUS st = QS_OK;
    while (p.pc < p.b->count) {
        p.pc = RunData(p, scope);
        BrixScriptFrame* f;
        if (p.pc == kStraightReturned) {
            st = ReturnAfterRun(held, p.frame, scope, &f);
        } else {
            if (!TakesAfterData(p, p.pc))
                break;
            const BrixScriptInstruction* ins = &p.b->instructions[p.pc];
            if (ins->opcode == OP_CALL_SCRIPT) {
                if (BsPastBudget(scope.ctx, *scope.count))
                    break;
                p.frame->pc = p.pc + 1;
                f = HoldCall(scope.mod, held, p.frame, ins);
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
                st = ReturnFromCall(scope, held, p.frame, &f);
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

QSTATUS BsRunLoopCall(BrixScriptContext* ctx, BrixScriptModule* mod, BrixScriptFrame*& frame, const BsLoopRun& run,
                      bool* back)
{
    HeldFrames& held = *run.held;
    BrixScriptFrame* caller = frame;
    uint32_t pc = caller->pc;
    *back = false;
    // Mostly the callee runs in a held frame on RunCalls' path and comes back at once; where that
    // path stops, the block runner goes on.
    caller->pc = pc + 1;
    BrixScriptFrame* f = HoldCall(mod, held, caller, &caller->block->instructions[pc]);
    if (f) {
        uint64_t count = 1;
        ctx->lastCode = BRIXSCRIPT_ST_SWITCH_FRAME;
        BsRunScope scope = {ctx, mod, &count, run.valueFunction, 0, run.values};
        Position p;
        p.GoOn(f);
        QSTATUS st = RunCalls(held, p, scope, caller);
        ctx->instructionCount += count;
        frame = p.frame;
        p.frame->pc = p.pc;
        if (st != QS_OK || p.frame == caller) {
            *back = st == QS_OK;
            return st;
        }
    } else {
        caller->pc = pc;
    }
    return RunBlockUntil(ctx, mod, frame, held, run.valueFunction, run.values, caller, back);
}
