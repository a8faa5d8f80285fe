// The run loop's script calls and returns in held frames (BrixScriptCallGlue.cpp), shared by the
// run loop (BrixScriptVM.cpp) and by loops whose rounds call script functions.
#pragma once

#include "BRIXSCRIPTLIB/BrixScriptHeldCalls.h"
#include "BRIXSCRIPTLIB/BrixScriptLoopCalls.h"
#include "BRIXSCRIPTLIB/BrixScriptStraightRun.h"

namespace BsHold {

// A call that ran past its instruction budget fails at the instruction frame stands at, naming its
// function; held frames are entered for real first.
QSTATUS OverBudget(BrixScriptContext* ctx, BrixScriptModule* mod, HeldFrames& held, BrixScriptFrame*& frame);

// The run loop's block runner from frame with the library's own handlers, up to where the run goes
// on in back after a call or return (cameBack set).
QSTATUS RunBlockUntil(BrixScriptContext* ctx, BrixScriptModule* mod, BrixScriptFrame*& frame, HeldFrames& held,
                      const BrixScriptFunction* valueFunction, uintptr_t* values, BrixScriptFrame* back,
                      bool* cameBack);

// After an if or else-if block its else-if and else blocks are passed over: the pc after them, as
// the block's decoded form has it when it is up to date.
inline uint32_t SkipElseBlocks(const BrixScriptFunction* fn, const BrixScriptBlock* b, uint32_t pc)
{
    const BsQuickBlock* q = b->quick;
    if (q && pc < q->count && q->function == fn && q->count == b->count && q->ops[pc].elseSkip != kElseSkipUnknown)
        return pc + q->ops[pc].elseSkip;
    return BsPassElseBlocks(fn, b, pc);
}

// Ends a frame that a return, break or continue leaves: a held one in place, else in the table.
inline void EndLeftFrame(BrixScriptModule* mod, HeldFrames& held, BrixScriptFrame* f)
{
    if (held.innermost == f)
        EndHeldFrame(mod, held);
    else
        BsEndFrame(mod, f);
}

// Ends the frames of the function that returns from frame, innermost first (up to the first frame
// of another function); returns that frame, or NULL when none is left.
inline BrixScriptFrame* EndReturningFrames(BrixScriptModule* mod, HeldFrames& held, BrixScriptFrame* frame)
{
    BrixScriptFunction* fn = frame->function;
    BrixScriptFrame* f = frame;
    while (f && f->function == fn) {
        BrixScriptFrame* up = f->caller;
        EndLeftFrame(mod, held, f);
        f = up;
    }
    return f;
}

// A return from frame's function: when it is the function whose value the library's caller takes,
// the number its return slot stands for goes to values[0] (each return of it, the outermost last).
__attribute__((always_inline)) inline void TakeReturnValue(BrixScriptContext* ctx, BrixScriptModule* mod,
                                                          BrixScriptFrame* frame,
                                                          const BrixScriptFunction* valueFunction, uintptr_t* values)
{
    if (frame->function != valueFunction || !values || frame->stack->used == 0)
        return;
    // The common cases (a number in the slot, or the caller's variable it stands for) are what
    // following it gives.
    BrixScriptValue* v = BsQuickSlot(frame->stack, 0, frame);
    if ((v || BsFollow(ctx, BsFunctionModule(mod, frame), frame, frame->stack, 0, 0, 0, &v) >= 0) &&
        v->kind == BRIXSCRIPT_KIND_ULONG)
        values[0] = (uint32_t)v->value;
}

// Under a budget, a return of valueFunction goes on in the caller as after the return's handler:
// in the run loop, which checks the budget before each instruction it takes, not in RunCalls.
inline bool GoesOnChecked(const BsRunScope& scope, const BrixScriptFrame* frame)
{
    return frame->function == scope.valueFunction && scope.ctx->instructionLimit;
}

// EndHeldFrame of the innermost held frame, a held call's, with the common case of ending it
// inline; returns its caller.
__attribute__((always_inline)) inline BrixScriptFrame* EndHeldCallFrame(BrixScriptModule* mod, HeldFrames& held)
{
    bool own;
    BrixScriptFrame* f = Pop(held, &own);
    BrixScriptFrame* caller = f->caller;
    BsEndHeldCallHere(mod, f, own);
    return caller;
}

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
__attribute__((always_inline)) inline QSTATUS EndCall(const BsRunScope& scope, HeldFrames& held,
                                                      BrixScriptFrame* frame, BrixScriptFrame** f)
{
    BrixScriptContext* ctx = scope.ctx;
    BrixScriptModule* mod = scope.mod;
    ctx->lastCode = BRIXSCRIPT_ST_RETURN;
    TakeReturnValue(ctx, mod, frame, scope.valueFunction, scope.values);
    if (held.innermost != frame || !IsHeldCall(frame) || frame->caller->function == frame->function)
        return Return(ctx, mod, held, frame, f);
    *f = EndHeldCallFrame(mod, held);
    if (!(*f)->stack || !(*f)->block)
        return BsFail(ctx, BRIXSCRIPT_E_FAIL);
    return QS_OK;
}

// ReturnFromCall, inline on the call path.
__attribute__((always_inline)) inline QSTATUS ReturnHere(const BsRunScope& scope, HeldFrames& held,
                                                         BrixScriptFrame* frame, BrixScriptFrame** f)
{
    bool valueReturn = frame->function == scope.valueFunction;
    QSTATUS st = EndCall(scope, held, frame, f);
    if (st == QS_OK && valueReturn && BsPastBudget(scope.ctx, *scope.count))
        return OverBudget(scope.ctx, scope.mod, held, *f);
    return st;
}

// A return the run loop takes itself, its frames ended (the value of the scope's valueFunction taken
// first); past the call's budget a return of valueFunction fails in the caller before it goes on,
// as after the return's handler.
QSTATUS ReturnFromCall(const BsRunScope& scope, HeldFrames& held, BrixScriptFrame* frame, BrixScriptFrame** f);

// A straight run returned from a block it entered, whose frame ended: its RETURN ends the
// function's frames, from the ENTER_BLOCK's next pc.
QSTATUS ReturnAfterRun(HeldFrames& held, BrixScriptFrame* frame, const BsRunScope& scope, BrixScriptFrame** f);

// Where the run loop stands: frame at pc of its block, on its stack.
struct Position {
    BrixScriptFrame* frame;
    BrixScriptBlock* b;
    BrixScriptVariableStack* s;
    BrixScriptFunction* fn;
    uint32_t pc;

    // Goes on in frame f from its pc.
    void GoOn(BrixScriptFrame* f)
    {
        frame = f;
        b = f->block;
        s = f->stack;
        fn = f->function;
        pc = f->pc;
    }
};

// The run loop's common path with the library's own handlers, from at (where a call or a return
// the run loop took goes on): the data instructions (RunData), a script function called in a held
// frame, and a return that goes on in the caller, over and
// over. at is left at the first instruction it does not take, or at the end of a block, with the
// data instructions before it run, or where a return goes on in stop; a status other than QS_OK
// ends the run (at's frame is then the one that returned).
QSTATUS RunCalls(HeldFrames& held, Position& at, BsRunScope& scope, const BrixScriptFrame* stop = NULL);

// RunLoopCallHere from the callee's held frame f: its data instructions first, or from what the
// straight run at f's pc gave (next, not kStraightRefused), with count the instructions run since
// the call's.
QSTATUS RunHeldLoopCall(BrixScriptContext* ctx, BrixScriptModule* mod, BrixScriptFrame*& frame, const BsLoopRun& run,
                        BrixScriptFrame* f, uint64_t count, uint32_t next, bool* back);

// The straight call a loop made last, when its frame ended in place: the same call made again
// next, with nothing but the caller's stack changed in between, takes the same frame and straight
// run without looking them up (BsRetakeCallFrame).
struct RepeatCall {
    const BrixScriptInstruction* ins = NULL;  // NULL: none
    BrixScriptFrame* frame = NULL;
    BrixScriptFunction* callee = NULL;
    const BsStraightRun* run = NULL;
};

// Runs the CALL_SCRIPT at frame's pc as the run loop runs it (frame the innermost of the held
// frames, or a frame that is not held when none is), up to where the run goes on in frame again:
// then *back is set and frame's pc is where it goes on (the data instructions before it run). Else
// it gives what the run loop's block runner gave where it stopped, with frame where it goes on.
// Mostly the callee's straight run goes from its start to its RETURN, its frame ends in place and
// the caller goes on at once; then *straight is set too (the call held and ended frames of its
// callee, of another function, and of the callee's blocks alone, and built no index). repeat: the
// call made last (the same call with nothing but the caller's stack changed since, when its
// instruction is this one's), left as this call makes it.
__attribute__((always_inline)) inline QSTATUS RunLoopCallHere(BrixScriptContext* ctx, BrixScriptModule* mod,
                                                              BrixScriptFrame*& frame, const BsLoopRun& run,
                                                              bool* back, bool* straight, RepeatCall* repeat = NULL)
{
    HeldFrames& held = *run.held;
    BrixScriptFrame* caller = frame;
    uint32_t pc = caller->pc;
    const BrixScriptInstruction* ins = &caller->block->instructions[pc];
    *back = false;
    caller->pc = pc + 1;
    bool own = true;
    BrixScriptFrame* f;
    const BsStraightRun* start = NULL;
    bool again = repeat && repeat->ins == ins && repeat->frame->blockFrames->ended == repeat->frame;
    bool inPlace = false;
    if (repeat)
        repeat->ins = NULL;
    if (again) {
        f = repeat->frame;
        start = repeat->run;
        // A run that holds no block's frame leaves the frame and its stack where they are.
        inPlace = start->runner != BsStraight::kFullRunner;
        if (inPlace)
            BsHoldCallInPlace(mod, f, repeat->callee, caller);
        else
            BsRetakeCallFrame(mod, f, repeat->callee, caller);
    } else if (!(f = BsTakeCallFrame(mod, caller, ins, &own))) {
        caller->pc = pc;
        return RunBlockUntil(ctx, mod, frame, held, run.valueFunction, run.values, caller, back);
    } else if (f->function != run.valueFunction) {
        // The value function runs no straight call here.
        start = BsCallStartRun(f);
    }
    ctx->lastCode = BRIXSCRIPT_ST_SWITCH_FRAME;
    uint64_t count = 1;
    BsRunScope scope = {ctx, mod, &count, run.valueFunction, 0, run.values};
    // The callee's straight run from its start runs before its frame is pushed.
    uint32_t next = start ? BsRunStraight(start, f, f->stack, &scope) : kStraightRefused;
    if (next == kStraightReturned && caller->function != f->function) {
        // The return ends the callee's frame, whose value nobody takes, as it was never held; the
        // caller keeps its stack.
        if (inPlace)
            BsEndCallInPlace(ctx, f, scope.enteredAt, &count);
        if ((inPlace || BsEndStraightCall(ctx, mod, f, own, scope.enteredAt, &count)) && repeat)
            *repeat = {ins, f, f->function, start};
        ctx->instructionCount += count;
        *back = true;
        *straight = true;
        return QS_OK;
    }
    if (inPlace)
        BsTakeCallInPlace(mod, f);
    Push(held, f, own);
    if (next != kStraightReturned)
        return RunHeldLoopCall(ctx, mod, frame, run, f, count, next, back);
    ++count;
    f->pc = scope.enteredAt + 1;
    BrixScriptFrame* to;
    QSTATUS st = EndCall(scope, held, f, &to);
    if (st == QS_OK && to != caller)
        return RunHeldLoopCall(ctx, mod, frame, run, to, count, kStraightRefused, back);
    ctx->instructionCount += count;
    if (st != QS_OK) {
        // Where the run loop's common path stopped: at the returning frame.
        frame = f;
        f->pc = kStraightReturned;
        return st;
    }
    *back = true;
    return st;
}

}  // namespace BsHold
