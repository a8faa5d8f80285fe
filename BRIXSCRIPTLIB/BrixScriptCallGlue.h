// The run loop's script calls and returns in held frames (BrixScriptCallGlue.cpp), shared by the
// run loop (BrixScriptVM.cpp) and by loops whose rounds call script functions.
#pragma once

#include "BRIXSCRIPTLIB/BrixScriptLoopCalls.h"

namespace BsHold {

// A call that ran past its instruction budget fails at the instruction frame stands at, naming its
// function; held frames are entered for real first.
QSTATUS OverBudget(BrixScriptContext* ctx, BrixScriptModule* mod, HeldFrames& held, BrixScriptFrame*& frame);

// The run loop's block runner from frame with the library's own handlers, up to where the run goes
// on in back after a call or return (cameBack set).
QSTATUS RunBlockUntil(BrixScriptContext* ctx, BrixScriptModule* mod, BrixScriptFrame*& frame, HeldFrames& held,
                      const BrixScriptFunction* valueFunction, uintptr_t* values, BrixScriptFrame* back,
                      bool* cameBack);

// After an if or else-if block its else-if and else blocks are passed over: the pc after them.
inline uint32_t SkipElseBlocks(const BrixScriptFunction* fn, const BrixScriptBlock* b, uint32_t pc)
{
    for (; pc < b->count; ++pc) {
        const BrixScriptInstruction* ins = &b->instructions[pc];
        if (ins->opcode != OP_ENTER_BLOCK || ins->b < 0 || (uint32_t)ins->b >= fn->blockCount)
            break;
        uint32_t kind = fn->blocks[ins->b]->kind;
        if (kind != BRIXSCRIPT_BLOCK_ELSE_IF && kind != BRIXSCRIPT_BLOCK_ELSE)
            break;
    }
    return pc;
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
inline void TakeReturnValue(BrixScriptContext* ctx, BrixScriptModule* mod, BrixScriptFrame* frame,
                            const BrixScriptFunction* valueFunction, uintptr_t* values)
{
    if (frame->function != valueFunction || !values || frame->stack->used == 0)
        return;
    // A number in the slot itself is what following it gives.
    BrixScriptValue* v = &frame->stack->slots[0];
    if (v->kind == BRIXSCRIPT_KIND_ULONG ||
        (BsFollow(ctx, BsFunctionModule(mod, frame), frame, frame->stack, 0, 0, 0, &v) >= 0 &&
         v->kind == BRIXSCRIPT_KIND_ULONG))
        values[0] = (uint32_t)v->value;
}

// Under a budget, a return of valueFunction goes on in the caller as after the return's handler:
// in the run loop, which checks the budget before each instruction it takes, not in RunCalls.
inline bool GoesOnChecked(const BsRunScope& scope, const BrixScriptFrame* frame)
{
    return frame->function == scope.valueFunction && scope.ctx->instructionLimit;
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

}  // namespace BsHold
