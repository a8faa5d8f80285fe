// Virtual machine: the run loop, waits and resumption.
#include <cstring>

#include "BRIXSCRIPTLIB/BrixScriptCallGlue.h"

using namespace BsHold;

namespace {

constexpr uint32_t kMaxFrames = BRIXSCRIPT_MAX_FRAMES;
// Rounds that loops that cannot run fused run in held frames before they are entered for real.
constexpr uint32_t kHeldLoopRounds = 32;

inline BrixScriptFrame* Innermost(BrixScriptFrame* f)
{
    uint32_t guard = 0;
    while (f->child && guard++ <= kMaxFrames)
        f = f->child;
    return f;
}

inline bool IsDataOpcode(uint32_t op) { return op <= OP_LEAVE_IF_ZERO; }

// Instructions run since the last flush, added to the context's count before anything can read it.
struct InstructionCounter {
    BrixScriptContext* ctx;
    uint64_t count = 0;
    void Flush()
    {
        ctx->instructionCount += count;
        count = 0;
    }
    ~InstructionCounter() { Flush(); }
};

inline bool IsLoopStatus(QSTATUS st)
{
    return st == BRIXSCRIPT_ST_RETURN || st == BRIXSCRIPT_ST_BREAK || st == BRIXSCRIPT_ST_LOOP_CONTINUE;
}

inline bool IsLoop(const BrixScriptFrame* f)
{
    return f->block && IsLoopBlock(f->block);
}

// The failure of an instruction no handler takes.
QSTATUS Unsupported(BrixScriptContext* ctx, BrixScriptModule* mod, HeldFrames& held, BrixScriptFrame*& frame,
                    const BrixScriptInstruction* ins)
{
    QSTATUS st = EnterHeldFrames(ctx, mod, held, frame);
    if (st < 0)
        return st;
    return BsError(ctx, BsFunctionModule(mod, frame), BRIXSCRIPT_E_UNSUPPORTED, ins->file, ins->line,
                   u"unsupported operation (%d)", (int)ins->opcode);
}

}  // namespace

QSTATUS BsHold::OverBudget(BrixScriptContext* ctx, BrixScriptModule* mod, HeldFrames& held, BrixScriptFrame*& frame)
{
    QSTATUS st = EnterHeldFrames(ctx, mod, held, frame);
    if (st < 0)
        return st;
    const BrixScriptBlock* b = frame->block;
    const BrixScriptFunction* fn = frame->function;
    uint32_t file = fn ? fn->file : 0, line = fn ? fn->line : 0;
    if (b && b->count) {
        const BrixScriptInstruction& at = b->instructions[frame->pc < b->count ? frame->pc : b->count - 1];
        file = at.file;
        line = at.line;
    }
    return BsError(ctx, BsFunctionModule(mod, frame), BRIXSCRIPT_E_BUDGET, file, line,
                   u"the call ran past %llu instructions in \"%S\"", (unsigned long long)ctx->instructionBudget,
                   fn && fn->name ? fn->name : "");
}

namespace {

// Runs the handler of ins in frame, the innermost frame of the run. Held frames are entered for
// real first, except for a return, break or continue, which end them, and for a host function,
// which is called with them shown as entered.
inline QSTATUS RunHandler(BrixScriptContext* ctx, BrixScriptModule* mod, HeldFrames& held, BrixScriptFrame*& frame,
                          const BrixScriptInstruction* ins, bool builtIn, InstructionCounter& counter)
{
    uint32_t op = ins->opcode;
    bool holdAcross = builtIn && op == OP_CALL_HOST && held.Showable() && !ctx->heldCall;
    if (held && !holdAcross && !IsDataOpcode(op) && op != OP_RETURN && op != OP_BREAK && op != OP_CONTINUE) {
        QSTATUS st = EnterHeldFrames(ctx, mod, held, frame);
        if (st < 0)
            return st;
    }
    counter.Flush();
    if (holdAcross) {
        BsHeldCall call = {&held, mod, &frame, QS_OK};
        QSTATUS st = BsCallHost(ctx, mod, frame, ins, &call);
        return call.settled < 0 ? call.settled : st;
    }
    if (builtIn)
        return ctx->handlers[op](ctx, mod, frame, ins);
    // A host's own handler may change anything: stacks remember nothing meanwhile.
    BsFrameMemoryOff();
    QSTATUS st = ctx->handlers[op](ctx, mod, frame, ins);
    g_bsFrameMemoryOff--;
    BsFramesMayHaveChanged();
    return st;
}

// After a host function: the handlers may have been swapped. Only the library's own paths run in
// held frames: a host's handlers see them entered.
inline QSTATUS AfterHostCall(BrixScriptContext* ctx, BrixScriptModule* mod, HeldFrames& held, BrixScriptFrame*& frame,
                             bool& builtIn)
{
    builtIn = BsBuiltInHandlers(ctx);
    return !builtIn && held ? EnterHeldFrames(ctx, mod, held, frame) : QS_OK;
}

// A loop block that ran to its end and cannot run fused starts its next round here, as the run
// loop would.
inline bool RestartsLoop(BrixScriptFrame* frame, bool builtIn)
{
    const BrixScriptBlock* b = frame->block;
    if (!IsLoopBlock(b) || (builtIn && BsMayRunFused(b)))
        return false;
    BsDropTo(frame->stack, b->entryDepth);
    frame->pc = 0;
    return true;
}

// A return went on in f at the end of its block, with nothing held and no frame to stop in: the
// run loop has nothing left to run there and leaves the block's end to its caller.
inline bool ReturnedToBlockEnd(const HeldFrames& held, const BrixScriptFrame* f, const BrixScriptFrame* back)
{
    return !held && !back && f->pc >= f->block->count && !IsLoopBlock(f->block);
}

// What a held loop does at the start of a round: how the run goes on, with its status and the
// frame it goes on in.
struct HeldRound {
    enum : uint8_t {
        kInPlace,  // go on in frame from its pc
        kLeft,     // its rounds ran fused up to where it is left (a break or its condition zero)
        kReturned, // its rounds ran fused up to a return, which ends the call from frame
        kEnd,      // the run ends with status st (frames entered for real)
    } next;
    QSTATUS st;
    BrixScriptFrame* frame;
};

// A held call loop's round start: its rounds run as the run loop runs them from a loop frame
// entered for real; where they cannot, the frames are entered for real and the run loop runs them.
// Where the rounds hand over, the run loop goes on in the frame they give (switching to it, with
// the frames still held); the other statuses they end with come as from the block runner.
HeldRound StartHeldCallRound(BrixScriptContext* ctx, BrixScriptModule* mod, HeldFrames& held, BrixScriptFrame* frame,
                             const BsRunScope& scope)
{
    BsLoopRun run = {&held, scope.valueFunction, scope.values};
    bool ran = false;
    QSTATUS st = BsRunHeldCallLoop(ctx, mod, frame, run, &ran);
    if (!ran) {
        st = EnterHeldFrames(ctx, mod, held, frame);
        return {HeldRound::kEnd, st, frame};
    }
    if (st == QS_OK)
        return {HeldRound::kEnd, BRIXSCRIPT_ST_SWITCH_FRAME, frame};
    if (st == BRIXSCRIPT_ST_LEAVE_BLOCK)
        return {HeldRound::kLeft, QS_OK, frame};
    if (st != BRIXSCRIPT_ST_RETURN && !IsLoopStatus(st)) {
        QSTATUS entered = EnterHeldFrames(ctx, mod, held, frame);
        if (entered < 0)
            st = entered;
    }
    return {HeldRound::kEnd, st, frame};
}

// A held loop frame at the start of a round, its pc 0, the instructions run so far counted: rounds
// run fused where they may, as the run loop runs a loop frame at its start; else the round runs in
// place, for a few rounds (this the rounds-th), then the frames are entered for real and the run
// loop runs the loop.
__attribute__((noinline)) HeldRound StartHeldRound(BrixScriptContext* ctx, BrixScriptModule* mod, HeldFrames& held,
                                                   BrixScriptFrame* frame, uint32_t rounds, const BsRunScope& scope)
{
    // The run loop checks the budget before it starts a loop's round.
    if (BsPastBudget(ctx, 0)) {
        QSTATUS st = OverBudget(ctx, mod, held, frame);
        return {HeldRound::kEnd, st, frame};
    }
    if (BsMayRunFused(frame->block) && BsLoopShape(frame->function, frame->block) == BS_FUSED_CALLS)
        return StartHeldCallRound(ctx, mod, held, frame, scope);
    if (!BsMayRunFusedHeld(frame->function, frame->block)) {
        if (rounds <= kHeldLoopRounds)
            return {HeldRound::kInPlace, QS_OK, frame};
        QSTATUS st = EnterHeldFrames(ctx, mod, held, frame);
        return {HeldRound::kEnd, st, frame};
    }
    QSTATUS st = BsRunFusedLoop(ctx, mod, frame, true);
    if (st == QS_OK)
        return {HeldRound::kInPlace, QS_OK, frame};
    if (st == BRIXSCRIPT_ST_RETURN)
        return {HeldRound::kReturned, QS_OK, frame};
    if (st != BRIXSCRIPT_ST_LEAVE_BLOCK && st != BRIXSCRIPT_ST_BREAK) {
        QSTATUS entered = EnterHeldFrames(ctx, mod, held, frame);
        return {HeldRound::kEnd, entered < 0 ? entered : st, frame};
    }
    return {HeldRound::kLeft, QS_OK, frame};
}

// The return that a held loop's rounds ran fused up to, from frame, as the run loop takes a return
// (ReturnFromCall, then RunCalls where it goes on); p is where the run goes on, or the frame that
// returned when it ends.
__attribute__((noinline)) QSTATUS ReturnFromHeldRound(BsRunScope& scope, HeldFrames& held, BrixScriptFrame* frame,
                                                      const BrixScriptFrame* back, Position* p)
{
    BrixScriptFrame* f;
    p->GoOn(frame);
    QSTATUS st = ReturnFromCall(scope, held, frame, &f);
    if (st != QS_OK)
        return st;
    p->GoOn(f);
    return back && f == back ? QS_OK : RunCalls(held, *p, scope, back);
}

// What the run loop does after an instruction.
enum class Next : uint8_t {
    kHandler,    // the handler of the context's table runs it (or ran it, and it gave QS_OK)
    kGoOn,       // go on in frame f from its pc
    kCalls,      // go on in frame f from its pc in RunCalls (after a call or return it took)
    kHeldBlock,  // go on at the start of the held block frame f
    kJumped,     // a break or continue in a held loop: go on in frame f from its pc, budget checked
    kLeaveHeld,  // end the innermost held frame and go on in its caller
    kFramePc,    // go on in the same frame from its pc
    kStatus,     // the run ends with status st
};

// The cases of ins at pc of frame that the run loop takes itself with the library's own handlers:
// a LEAVE_IF_ZERO whose condition is zero, a block entered or a function called in a held frame,
// and a return.
__attribute__((always_inline)) inline Next LibraryCase(BrixScriptContext* ctx, BrixScriptModule* mod, HeldFrames& held,
                                                       BrixScriptFrame* frame, BrixScriptVariableStack* s,
                                                       const BrixScriptInstruction* ins, uint32_t pc,
                                                       const BsRunScope& scope, BrixScriptFrame** f, QSTATUS* st)
{
    switch (ins->opcode) {
    case OP_LEAVE_IF_ZERO:
        if (!BsQuickZero(s, ins, frame))
            return Next::kHandler;
        ctx->lastCode = BRIXSCRIPT_ST_LEAVE_BLOCK;
        if (held)
            return Next::kLeaveHeld;
        *st = BRIXSCRIPT_ST_LEAVE_BLOCK;
        return Next::kStatus;
    case OP_ENTER_BLOCK:
        frame->pc = pc + 1;
        *f = HoldBlock(mod, held, frame, ins);
        if (!*f)
            return Next::kHandler;
        ctx->lastCode = BRIXSCRIPT_ST_SWITCH_FRAME;
        return Next::kHeldBlock;
    case OP_CALL_SCRIPT:
        frame->pc = pc + 1;
        *f = HoldCall(mod, held, frame, ins);
        if (!*f)
            return Next::kHandler;
        ctx->lastCode = BRIXSCRIPT_ST_SWITCH_FRAME;
        return Next::kCalls;
    case OP_RETURN: {
        bool checked = GoesOnChecked(scope, frame);
        *st = ReturnFromCall(scope, held, frame, f);
        if (*st != QS_OK)
            return Next::kStatus;
        return checked ? Next::kGoOn : Next::kCalls;
    }
    default:
        return Next::kHandler;
    }
}

// A status other than QS_OK from the handler of op: a call switches to the callee's frame, and in
// held frames a leave, a jump, or a break or continue whose loop is held goes on; else held frames
// are entered for real before the run ends, unless the status is a return, break or continue,
// which end them.
__attribute__((always_inline)) inline Next AfterStatus(BrixScriptContext* ctx, BrixScriptModule* mod, HeldFrames& held,
                                                       BrixScriptFrame*& frame, uint32_t op, bool builtIn,
                                                       BrixScriptFrame** f, QSTATUS* st)
{
    ctx->lastCode = *st;
    if (builtIn && op == OP_CALL_SCRIPT && *st == BRIXSCRIPT_ST_SWITCH_FRAME) {
        *f = frame->child;
        return Next::kGoOn;
    }
    if (held && (*st == BRIXSCRIPT_ST_BREAK || *st == BRIXSCRIPT_ST_LOOP_CONTINUE)) {
        // A break or continue whose loop is held goes on in place, as the run loop goes on after it.
        BrixScriptFrame* loop = HeldLoopOf(frame);
        if (loop) {
            *f = JumpInHeldLoop(mod, held, loop, *st == BRIXSCRIPT_ST_BREAK);
            return Next::kJumped;
        }
    }
    if (held && !IsLoopStatus(*st)) {
        if (*st == BRIXSCRIPT_ST_LEAVE_BLOCK)
            return Next::kLeaveHeld;
        if (*st == BRIXSCRIPT_ST_SWITCH_FRAME && op == OP_JUMP_IF_ZERO)
            return Next::kFramePc;
        QSTATUS entered = EnterHeldFrames(ctx, mod, held, frame);
        if (entered < 0)
            *st = entered;
    }
    return Next::kStatus;
}

// Runs the frame's block from its pc to its end. With the built-in handlers, the data
// instructions run in BsRunQuick, a function called in a held frame or a return that goes on in
// the caller hands over to RunCalls, and blocks entered on the way run in held frames; everything
// else, and every case these do not take, goes to the handler of the context's table. frame is the
// frame the run loop goes on with; held frames are left to the run loop only with a return, break
// or continue status, which end them. Each return of valueFunction gives its number to values[0]
// for the library's caller; a return that leaves no frame to go on with gives BRIXSCRIPT_FRAME_GONE.
// With back, the run stops once it goes on in that frame after a call or return (cameBack set,
// back's pc where it goes on). heldRounds: the rounds that held loops ran the long way since the
// outermost held loop of the function it goes on in started. Inlined into its callers.
__attribute__((always_inline)) inline QSTATUS RunBlock(BrixScriptContext* ctx, BrixScriptModule* mod,
                                                       BrixScriptFrame*& frame, HeldFrames& held, bool skip,
                                                       bool& builtIn, const BrixScriptFunction* valueFunction,
                                                       uintptr_t* values, BrixScriptFrame* back = NULL,
                                                       bool* cameBack = NULL, uint32_t heldRounds = 0)
{
    BrixScriptBlock* b = frame->block;
    BrixScriptVariableStack* s = frame->stack;
    if (!s || !b)
        return BsFail(ctx, BRIXSCRIPT_E_FAIL);
    BrixScriptFunction* fn = frame->function;
    uint32_t pc = frame->pc;
    // Goes on in frame f from its pc.
    auto at = [&](BrixScriptFrame* f) {
        frame = f;
        b = f->block;
        s = f->stack;
        fn = f->function;
        pc = f->pc;
    };
    // Ends the innermost held frame and goes on in its caller (a block's runs the same function on
    // the same stack).
    auto leaveHeld = [&]() {
        bool call = IsHeldCall(held.innermost);
        BrixScriptFrame* caller = EndHeldFrame(mod, held);
        if (call) {
            at(caller);
            return;
        }
        frame = caller;
        b = caller->block;
        pc = caller->pc;
    };
    InstructionCounter counter{ctx};
    BsRunScope scope = {ctx, mod, &counter.count, valueFunction, 0, values};
    // Goes on in frame f, after a call or return the run loop took, in RunCalls; where that stops,
    // BsRunQuick stops again (it took the data instructions before).
    auto calls = [&](BrixScriptFrame* f) {
        Position p;
        p.GoOn(f);
        QSTATUS st = back && f == back ? QS_OK : RunCalls(held, p, scope, back);
        frame = p.frame;
        b = p.b;
        s = p.s;
        fn = p.fn;
        pc = p.pc;
        return st;
    };
    // The run goes on in back: it stops there.
    auto inBack = [&]() {
        if (!back || frame != back)
            return false;
        frame->pc = pc;
        *cameBack = true;
        return true;
    };
    for (;;) {
        if (skip)
            pc = SkipElseBlocks(fn, b, pc);
        skip = false;
        while (pc < b->count) {
            if (builtIn) {
                pc = BsRunQuick(frame, s, fn, b, pc, &counter.count, &scope);
                if (pc == kStraightReturned) {
                    BrixScriptFrame* f;
                    QSTATUS st = ReturnAfterRun(held, frame, scope, &f);
                    if (st == QS_OK && ReturnedToBlockEnd(held, f, back)) {
                        frame = f;
                        return QS_OK;
                    }
                    if (st == QS_OK)
                        st = calls(f);
                    if (st != QS_OK || inBack())
                        return st;
                    continue;
                }
                if (pc >= b->count)
                    break;
            }
            const BrixScriptInstruction* ins = &b->instructions[pc];
            uint32_t op = ins->opcode;
            if (BsPastBudget(ctx, counter.count)) {
                frame->pc = pc;
                return OverBudget(ctx, mod, held, frame);
            }
            // Loading and compiling admit only known opcodes; the library's own table has them all.
            if (op >= BRIXSCRIPT_OPCODE_COUNT || (!builtIn && !ctx->handlers[op])) {
                frame->pc = pc;
                return Unsupported(ctx, mod, held, frame, ins);
            }
            counter.count++;
            frame->pc = pc;
            BrixScriptFrame* f = NULL;
            QSTATUS st = QS_OK;
            Next next =
                builtIn ? LibraryCase(ctx, mod, held, frame, s, ins, pc, scope, &f, &st) : Next::kHandler;
            if (next == Next::kHandler) {
                frame->pc = pc;
                st = RunHandler(ctx, mod, held, frame, ins, builtIn, counter);
                next = st == QS_OK ? Next::kHandler : AfterStatus(ctx, mod, held, frame, op, builtIn, &f, &st);
            }
            switch (next) {
            case Next::kHandler:
                break;
            case Next::kGoOn:
                at(f);
                if (inBack())
                    return QS_OK;
                continue;
            case Next::kCalls:
                st = calls(f);
                if (st != QS_OK || inBack())
                    return st;
                continue;
            case Next::kHeldBlock:
                frame = f;
                b = f->block;
                pc = 0;
                if (__builtin_expect(IsLoopBlock(b), 0)) {
                    if (!InHeldLoop(f))
                        heldRounds = 0;
                    // Its first round starts where the others do, at its end.
                    pc = b->count;
                }
                continue;
            case Next::kJumped:
                at(f);
                if (BsPastBudget(ctx, counter.count))
                    return OverBudget(ctx, mod, held, frame);
                if (inBack())
                    return QS_OK;
                continue;
            case Next::kLeaveHeld:
                leaveHeld();
                if (inBack())
                    return QS_OK;
                continue;
            case Next::kFramePc:
                pc = frame->pc;
                continue;
            case Next::kStatus:
                return st;
            }
            // A handler may have moved the pc; a host callback may have swapped the handlers.
            pc = frame->pc + 1;
            s = frame->stack;
            if (!s)
                return BsFail(ctx, BRIXSCRIPT_E_FAIL);
            if (op == OP_CALL_HOST) {
                QSTATUS entered = AfterHostCall(ctx, mod, held, frame, builtIn);
                if (entered < 0)
                    return entered;
            }
        }
        frame->pc = pc;
        if (!held) {
            if (!RestartsLoop(frame, builtIn))
                return QS_OK;
            pc = 0;
            if (BsPastBudget(ctx, counter.count))
                return OverBudget(ctx, mod, held, frame);
            continue;
        }
        if (__builtin_expect(IsLoopBlock(b), 0)) {
            // A held loop starts its next round (StartHeldRound); a loop left ends where it is held.
            BsDropTo(s, b->entryDepth);
            frame->pc = 0;
            counter.Flush();
            HeldRound round = StartHeldRound(ctx, mod, held, frame, ++heldRounds, scope);
            frame = round.frame;
            if (round.next == HeldRound::kEnd)
                return round.st;
            if (round.next == HeldRound::kInPlace) {
                pc = frame->pc;
                continue;
            }
            if (round.next == HeldRound::kReturned) {
                Position p;
                QSTATUS st = ReturnFromHeldRound(scope, held, frame, back, &p);
                frame = p.frame;
                b = p.b;
                s = p.s;
                fn = p.fn;
                pc = p.pc;
                if (st != QS_OK || inBack())
                    return st;
                continue;
            }
            leaveHeld();
            if (BsPastBudget(ctx, counter.count))
                return OverBudget(ctx, mod, held, frame);
            if (inBack())
                return QS_OK;
            continue;
        }
        // A held frame reached its end: an if or else-if block makes its caller skip what follows.
        skip = b->kind == BRIXSCRIPT_BLOCK_IF || b->kind == BRIXSCRIPT_BLOCK_ELSE_IF;
        leaveHeld();
        if (inBack())
            return QS_OK;
    }
}

// Runs from start (a held frame when the host's call holds its function's frame), with builtIn
// whether the context has the library's own handlers.
QSTATUS Run(BrixScriptContext* ctx, BrixScriptModule* mod, BrixScriptFrame* start, BrixScriptFunction* called,
            uintptr_t* values, BrixScriptTypeWord typeWord, bool builtIn)
{
    BrixScriptFrame* frame = Innermost(start);
    bool skip = false;
    HeldFrames held;
    if (frame->held)
        Push(held, frame, HeldOwn(frame));
    const BrixScriptFunction* valueFunction =
        values && BrixScriptTypeNibble(typeWord, 0) == BRIXSCRIPT_ARG_LONG ? called : NULL;
    for (;;) {
        if (BsPastBudget(ctx, 0))
            return OverBudget(ctx, mod, held, frame);
        QSTATUS st = QS_OK;
        if (builtIn && !skip && !held && frame->pc == 0 && IsLoop(frame) && BsMayRunFused(frame->block)) {
            if (frame->block->fusedState == BS_FUSED_CALLS) {
                BsLoopRun run = {&held, valueFunction, values};
                st = BsRunCallLoop(ctx, mod, frame, run);
            } else {
                st = BsRunFusedLoop(ctx, mod, frame);
            }
            // A host function it called may have swapped the handlers.
            builtIn = BsBuiltInHandlers(ctx);
        }
        if (st == QS_OK)
            st = RunBlock(ctx, mod, frame, held, skip, builtIn, valueFunction, values);
        skip = false;
        if (st == QS_OK) {
            uint32_t kind = frame->block->kind;
            if (kind == BRIXSCRIPT_BLOCK_FOR || kind == BRIXSCRIPT_BLOCK_WHILE) {
                BsDropTo(frame->stack, frame->block->entryDepth);
                frame->pc = 0;
                continue;
            }
            skip = kind == BRIXSCRIPT_BLOCK_IF || kind == BRIXSCRIPT_BLOCK_ELSE_IF;
            BrixScriptFrame* caller = frame->caller;
            if (!caller && builtIn && bsframes::EndAnchorInPlace(mod, frame))
                return QS_OK;
            BsEndFrame(mod, frame);
            if (!caller)
                return QS_OK;
            frame = caller;
            continue;
        }
        switch (st) {
        case BRIXSCRIPT_ST_SWITCH_FRAME:
            frame = Innermost(frame);
            break;
        case BRIXSCRIPT_ST_LEAVE_BLOCK: {
            BrixScriptFrame* caller = frame->caller;
            BsEndFrame(mod, frame);
            if (!caller)
                return QS_OK;
            frame = caller;
            break;
        }
        case BRIXSCRIPT_ST_LOOP_CONTINUE:
        case BRIXSCRIPT_ST_BREAK: {
            BrixScriptFrame* f = frame;
            while (f && !IsLoop(f)) {
                BrixScriptFrame* up = f->caller;
                EndLeftFrame(mod, held, f);
                f = up;
            }
            if (!f)
                return QS_OK;
            if (st == BRIXSCRIPT_ST_BREAK) {
                BrixScriptFrame* up = f->caller;
                EndLeftFrame(mod, held, f);
                if (!up)
                    return QS_OK;
                frame = up;
            } else {
                ContinueLoop(f);
                frame = f;
            }
            break;
        }
        case BRIXSCRIPT_ST_RETURN: {
            TakeReturnValue(ctx, mod, frame, valueFunction, values);
            frame = EndReturningFrames(mod, held, frame);
            if (!frame)
                return QS_OK;
            break;
        }
        case BRIXSCRIPT_WAIT: {
            bool last = BsIsLastStatement(BsFunctionModule(mod, frame), frame);
            frame->pc++;
            if (!last)
                return BRIXSCRIPT_WAIT;
            break;
        }
        case BRIXSCRIPT_FRAME_GONE:
            return QS_OK;
        default:
            return st;
        }
    }
}

}  // namespace

namespace {

// The loop block that the ENTER_BLOCK at frame's pc enters, when the block runner would hold it in
// the block's own ended frame or, the block having none, in the first free entry that is not held
// (HoldBlock then takes that frame without a longer search); NULL when the runner takes the
// instruction some other way.
inline BrixScriptBlock* HeldLoopAt(BrixScriptContext* ctx, BrixScriptModule* mod, const HeldFrames& held,
                                   const BrixScriptFrame* frame)
{
    const BrixScriptBlock* b = frame->block;
    if (!held || !b || !frame->stack)
        return NULL;
    uint32_t pc = frame->pc;
    const BsQuickBlock* q = b->quick;
    if (!q || pc >= q->count || pc >= b->count || q->ops[pc].action != BS_QUICK_LEAVE)
        return NULL;
    const BrixScriptInstruction& ins = b->instructions[pc];
    BrixScriptFunction* fn = frame->function;
    if (ins.opcode != OP_ENTER_BLOCK || ins.b < 0 || (uint32_t)ins.b >= fn->blockCount || frame->child ||
        BsPastBudget(ctx, 0))
        return NULL;
    BrixScriptBlock* loop = fn->blocks[ins.b];
    const BsFrameIndex* ix = mod->frameIndex;
    if (!IsLoopBlock(loop) || !ix || loop->framesIndex != ix->serial || !BsHoldsLoop(fn, loop))
        return NULL;
    const BsBlockFrames* r = loop->frames;
    const BrixScriptFrame* head = r->ended;
    if (r->liveCount)
        return NULL;
    if (head)
        return !head->held && head->function == fn && head != frame ? loop : NULL;
    int32_t id = bsframes::FirstMarked(ix);
    if (id < 0 || (uint32_t)id >= mod->frameCount)
        return NULL;
    // A held first free entry stands for a live frame: the next one is taken when it is free.
    const BrixScriptFrame* free = mod->frames[id];
    if (free->indexed != bsframes::kListedEnded)
        return NULL;
    return !free->held || BsNextFreeToHold(mod, ix, free) ? loop : NULL;
}

// RunBlock with the library's own handlers from frame's pc, with heldRounds as RunBlock takes it.
__attribute__((noinline)) QSTATUS RunBlockFrom(BrixScriptContext* ctx, BrixScriptModule* mod, BrixScriptFrame*& frame,
                                               HeldFrames& held, const BrixScriptFunction* valueFunction,
                                               uintptr_t* values, BrixScriptFrame* back, bool* cameBack,
                                               uint32_t heldRounds)
{
    bool builtIn = true;
    return RunBlock(ctx, mod, frame, held, false, builtIn, valueFunction, values, back, cameBack, heldRounds);
}

}  // namespace

QSTATUS BsHold::RunBlockUntil(BrixScriptContext* ctx, BrixScriptModule* mod, BrixScriptFrame*& frame,
                              HeldFrames& held, const BrixScriptFunction* valueFunction, uintptr_t* values,
                              BrixScriptFrame* back, bool* cameBack)
{
    if (!back || frame == back || !HeldLoopAt(ctx, mod, held, frame))
        return RunBlockFrom(ctx, mod, frame, held, valueFunction, values, back, cameBack, 0);
    // A loop entered where a held call's data instructions stop (a callee that runs a loop): its
    // first round starts as the block runner starts it, and where its rounds ran fused up to a
    // return or out of the loop, the run goes on as after a return the runner took (RunCalls).
    const BrixScriptInstruction* ins = &frame->block->instructions[frame->pc];
    ctx->instructionCount++;
    frame->pc++;
    BrixScriptFrame* loop = HoldBlock(mod, held, frame, ins);
    ctx->lastCode = BRIXSCRIPT_ST_SWITCH_FRAME;
    BsDropTo(loop->stack, loop->block->entryDepth);
    loop->pc = 0;
    uint64_t count = 0;
    BsRunScope scope = {ctx, mod, &count, valueFunction, 0, values};
    HeldRound round = StartHeldRound(ctx, mod, held, loop, 1, scope);
    frame = round.frame;
    if (round.next == HeldRound::kEnd)
        return round.st;
    if (round.next == HeldRound::kInPlace)
        return RunBlockFrom(ctx, mod, frame, held, valueFunction, values, back, cameBack, 1);
    Position p;
    QSTATUS st;
    if (round.next == HeldRound::kReturned) {
        st = ReturnFromHeldRound(scope, held, frame, back, &p);
    } else {
        frame = EndHeldFrame(mod, held);
        if (BsPastBudget(ctx, 0))
            return OverBudget(ctx, mod, held, frame);
        p.GoOn(frame);
        st = RunCalls(held, p, scope, back);
    }
    ctx->instructionCount += count;
    frame = p.frame;
    if (st != QS_OK)
        return st;
    frame->pc = p.pc;
    if (frame == back) {
        *cameBack = true;
        return QS_OK;
    }
    return RunBlockFrom(ctx, mod, frame, held, valueFunction, values, back, cameBack, 1);
}

void BsFreeAllFrames(BrixScriptModule* mod)
{
    BsTableChanged();
    for (uint32_t i = 0; i < mod->frameCount; ++i) {
        BrixScriptFrame* f = mod->frames[i];
        if (f->stack && !f->borrowed)
            BsFreeFrameStack(mod, f->stack);
    }
    // The entries go with their frames: dropping the index has none to take out of its lists.
    mod->frameCount = 0;
    BsDropFrameIndex(mod);
    // Frames allocated together take entries in a row, the first of them marked (entries past the
    // count are among them): from the last entry down, a run's frames are passed before its first.
    for (uint32_t i = mod->frameCapacity; i-- > 0;)
        if (mod->frames[i] && mod->frames[i]->allocationHead)
            BS_FREE(mod->frames[i]);
    if (mod->frames)
        BS_FREE(mod->frames);
    BsFreeStackShelf(mod);
    mod->frames = NULL;
    mod->frameCount = 0;
    mod->frameCapacity = 0;
    mod->generation++;
}

void BsEndFramesRunning(BrixScriptContext* ctx, BrixScriptModule* owner)
{
    if (!ctx)
        return;
    for (uint32_t m = 0; m < ctx->moduleCount; ++m) {
        BrixScriptModule* other = ctx->modules[m];
        if (!other || other == owner)
            continue;
        for (uint32_t i = 0; i < other->frameCount; ++i) {
            BrixScriptFrame* f = other->frames[i];
            if (!f->function || f->function->module != owner)
                continue;
            BrixScriptFrame* outer = f;
            for (uint32_t guard = 0; outer->caller && guard++ <= kMaxFrames;)
                outer = outer->caller;
            BsEndChain(other, outer, NULL);
            // An ended entry must not keep pointing into the tree that is about to go.
            BsForgetBlock(other, f);
        }
    }
}

QSTATUS BrixScriptCall(BrixScriptContext* ctx, BrixScriptModule* mod, const char* name, bool resume, uint32_t user,
                       uintptr_t* values, BrixScriptTypeWord typeWord, int64_t pending)
{
    BsSettle(ctx);
    if (!ctx || !mod)
        return BsFail(ctx, BRIXSCRIPT_E_FAIL);
    BsFramesMayHaveChanged();
    BrixScriptFunction* fn = &mod->root;
    if (name) {
        fn = BsFindTopLevelFunction(mod, name);
        if (!fn)
            return BsFail(ctx, BRIXSCRIPT_E_FAIL);
    }
    uint32_t count = BrixScriptTypeCount(typeWord);
    if (values && typeWord && count != fn->paramCount)
        return BsError(ctx, mod, BRIXSCRIPT_E_PARAM_COUNT, fn->file, fn->line, u"invalid parameters count in \"%S\"",
                       fn->name);
    // A host may also have written the table directly between runs.
    bool builtIn = BsRecheckHandlers(ctx);
    BrixScriptFrame* target;
    QSTATUS st = BsStartHostCall(ctx, mod, fn, name != NULL, resume, builtIn && !resume && pending == -1, user, values,
                                 typeWord, &target);
    if (st < 0)
        return st;
    if (pending != -1)
        BrixScriptSetPendingResult(ctx, mod, Innermost(target), (uint32_t)pending);
    // The call's budget; a call made by a host function inside it keeps within the outer one's.
    uint64_t outerLimit = ctx->instructionLimit;
    if (ctx->instructionBudget) {
        uint64_t limit = ctx->instructionCount + ctx->instructionBudget;
        ctx->instructionLimit = outerLimit && outerLimit < limit ? outerLimit : limit;
    }
    st = Run(ctx, mod, target, fn, values, typeWord, builtIn);
    ctx->instructionLimit = outerLimit;
    return st;
}

QSTATUS BrixScriptSetPendingResult(BrixScriptContext* ctx, BrixScriptModule* mod, BrixScriptFrame* frame,
                                   uint32_t value)
{
    BsSettle(ctx);
    if (!ctx || !mod || !frame)
        return BsFail(ctx, BRIXSCRIPT_E_FAIL);
    // Only a frame of this module that waits after a host call takes a pending result.
    if (frame->id >= mod->frameCount || mod->frames[frame->id] != frame || !frame->stack || frame->child ||
        !frame->block || frame->pc == 0 || frame->pc > frame->block->count)
        return BsFail(ctx, BRIXSCRIPT_E_FAIL);
    const BrixScriptInstruction* ins = &frame->block->instructions[frame->pc - 1];
    if (ins->opcode != OP_CALL_HOST)
        return BsFail(ctx, BRIXSCRIPT_E_FAIL);
    BrixScriptModule* fm = BsFunctionModule(mod, frame);
    if (ins->a < 0 || (uint32_t)ins->a >= fm->root.childCount)
        return BsFail(ctx, BRIXSCRIPT_E_FAIL);
    BrixScriptValue* v = BsFindHiddenSlot(frame->stack, fm->root.children[ins->a], 0);
    if (!v)
        return QS_OK;
    if (v->kind == BRIXSCRIPT_KIND_STRING && v->value)
        BsFreeText((const char*)v->value);
    v->kind = BRIXSCRIPT_KIND_ULONG;
    v->value = value;
    return QS_OK;
}

QSTATUS BrixScriptStop(BrixScriptContext* ctx, BrixScriptModule* mod, const char* name)
{
    BsSettle(ctx);
    if (!ctx || !mod)
        return BsFail(ctx, BRIXSCRIPT_E_FAIL);
    if (!name || !*name) {
        BsFreeAllFrames(mod);
        return QS_OK;
    }
    BrixScriptFunction* fn = BsFindTopLevelFunction(mod, name);
    if (!fn)
        return BsFail(ctx, BRIXSCRIPT_E_FAIL);
    for (uint32_t i = 0; i < mod->frameCount; ++i) {
        BrixScriptFrame* f = mod->frames[i];
        if (f->function == fn && (f->stack || f->caller || f->child))
            BsEndChain(mod, f, NULL);
    }
    return QS_OK;
}
