// Held frames: frames of blocks entered and functions called that the run loop holds in place
// instead of entering them for real.
#pragma once

#include "BRIXSCRIPTLIB/BrixScriptFrameIndex.h"

namespace BsHold {

// Frames of blocks entered and of script functions called while only data instructions, calls
// and returns run. Each stands in the entry of the table that the frame search would give it and
// runs there without the table's index being told: nothing can look at the table until another
// instruction, a loop status or a failure, and before any of these the frames are entered for
// real. A host function is called with them held but shown as entered (BsHeldCall).
// A block's frame stays listed as ended (the search, run again when it is entered for real, finds
// the same entry; a first free entry alone in another block's list moves to the block's list at
// once, as ending it would move it); a call's frame is taken out of the index, on a pooled stack,
// so that the calls it makes find what they would find with it live. A frame that ends while held leaves its entry
// as ending it for real would.
// The held frames are a chain through their caller links, from the innermost up to the first frame
// that is not held; each frame's held mark says whether it stands in the entry's own ended frame
// (or in a free entry, moved or not).
// Their child links stay empty while they are held.
struct HeldFrames {
    // A host function is shown at most this many held frames; deeper ones are entered for real
    // first, so that showing stays cheap in deep recursions.
    static constexpr uint32_t kMaxShown = 16;
    BrixScriptFrame* innermost = NULL;
    uint32_t depth = 0;
    explicit operator bool() const { return depth != 0; }
    // Some frames are held, and few enough to be shown to a host function.
    bool Showable() const { return depth - 1u < kMaxShown; }
};

enum : uint8_t {
    kHeldFree = 1,   // the first free entry, listed elsewhere
    kHeldOwn = 2,    // the block's own ended frame
    kHeldMoved = 3,  // the first free entry, moved to the block's list as ending it would move it
};

// Showing held frames to a host function and hiding them again count a change each
// (BsShowHeldFrames, BsHideHeldFrames), and leave the table as it was.
constexpr uint64_t kShowChanges = 2;

inline bool IsHeldCall(const BrixScriptFrame* f) { return !f->borrowed; }
inline bool HeldOwn(const BrixScriptFrame* f) { return f->held == kHeldOwn; }

// The held mark changes as the frame starts or ends, which counts the change.
inline void PushHeld(HeldFrames& held, BrixScriptFrame* f, uint8_t kind)
{
    f->held = kind;
    held.innermost = f;
    held.depth++;
}

inline void Push(HeldFrames& held, BrixScriptFrame* f, bool own)
{
    PushHeld(held, f, own ? kHeldOwn : kHeldFree);
}

// Takes the innermost held frame off the held ones (whether it was held in its own entry tells
// own); returns it.
inline BrixScriptFrame* Pop(HeldFrames& held, bool* own)
{
    BrixScriptFrame* f = held.innermost;
    *own = HeldOwn(f);
    f->held = 0;
    held.innermost = f->caller->held ? f->caller : NULL;
    held.depth--;
    return f;
}

// Ends the innermost held frame; returns its caller.
inline BrixScriptFrame* EndHeldFrame(BrixScriptModule* mod, HeldFrames& held)
{
    bool own;
    bool moved = held.innermost->held == kHeldMoved;
    BrixScriptFrame* f = Pop(held, &own);
    BrixScriptFrame* caller = f->caller;
    if (IsHeldCall(f)) {
        BsEndHeldCall(mod, f, own);
        return caller;
    }
    BsDropTo(f->stack, f->block->entryDepth);
    if (moved)
        BsEndMovedHeldBlockFrame(f);
    else
        BsEndHeldBlockFrame(mod, f, own);
    return caller;
}

// Enters every held frame for real, outermost first; frame becomes the innermost one.
QSTATUS EnterHeldFrames(BrixScriptContext* ctx, BrixScriptModule* mod, HeldFrames& held, BrixScriptFrame*& frame);

inline bool IsLoopBlock(const BrixScriptBlock* b)
{
    return b->kind == BRIXSCRIPT_BLOCK_FOR || b->kind == BRIXSCRIPT_BLOCK_WHILE;
}

// A continue goes on in loop frame loop: a for loop at its step (its last instruction), a while
// loop at its start with its stack dropped.
inline void ContinueLoop(BrixScriptFrame* loop)
{
    if (loop->block->kind == BRIXSCRIPT_BLOCK_FOR) {
        loop->pc = loop->block->count ? loop->block->count - 1 : 0;
    } else {
        BsDropTo(loop->stack, loop->block->entryDepth);
        loop->pc = 0;
    }
}

// Holds the frame of the block that ENTER_BLOCK ins of frame enters when the search gives it
// without running; NULL when it does not.
__attribute__((always_inline)) inline BrixScriptFrame* HoldBlock(BrixScriptModule* mod, HeldFrames& held,
                                                                  BrixScriptFrame* frame,
                                                                  const BrixScriptInstruction* ins)
{
    BrixScriptFunction* fn = frame->function;
    if (ins->b < 0 || (uint32_t)ins->b >= fn->blockCount || frame->child)
        return NULL;
    BrixScriptBlock* target = fn->blocks[ins->b];
    if (IsLoopBlock(target) && !BsHoldsLoop(fn, target))
        return NULL;
    bool own;
    BrixScriptFrame* f = BsFrameToHoldInPlace(mod, fn, target, frame, &own);
    if (!f || f->held)
        return NULL;
    uint8_t kind = own ? kHeldOwn
                   : BsMoveAloneToHeldBlock(f, target) || BsMoveUnlistedToHeldBlock(f, target) ? kHeldMoved
                                                                                                 : kHeldFree;
    BsStartFrameRun(f, fn, target, frame->stack, 1, frame);
    PushHeld(held, f, kind);
    return f;
}

// The held loop frame that a break or continue in frame, the innermost held frame, goes to: the
// innermost loop among the held frames of its function; NULL when that loop is not held.
inline BrixScriptFrame* HeldLoopOf(BrixScriptFrame* frame)
{
    for (BrixScriptFrame* f = frame; f->held && !IsHeldCall(f); f = f->caller)
        if (IsLoopBlock(f->block))
            return f;
    return NULL;
}

// Whether held loop frame f runs inside another held loop of its function.
inline bool InHeldLoop(const BrixScriptFrame* f)
{
    for (const BrixScriptFrame* g = f->caller; g->held && !IsHeldCall(g); g = g->caller)
        if (IsLoopBlock(g->block))
            return true;
    return false;
}

// A break (or continue) in frame, the innermost held frame, whose loop is held: the frames inside
// the loop end where they are held, and the loop's too for a break; returns the frame the run
// goes on in from its pc (the loop's caller, or the loop at its next round), as the run loop
// leaves them after the handler's status.
inline BrixScriptFrame* JumpInHeldLoop(BrixScriptModule* mod, HeldFrames& held, BrixScriptFrame* loop, bool isBreak)
{
    while (held.innermost != loop)
        EndHeldFrame(mod, held);
    if (isBreak)
        return EndHeldFrame(mod, held);
    ContinueLoop(loop);
    return loop;
}

// Holds the frame of the function that CALL_SCRIPT ins of frame calls when the search gives it
// without running (kHold: BsHoldCall, or its inline common case); NULL when it does not.
template <BrixScriptFrame* (*kHold)(BrixScriptModule*, BrixScriptFunction*, BrixScriptFrame*, bool*) = BsHoldCall>
__attribute__((always_inline)) inline BrixScriptFrame* HoldCall(BrixScriptModule* mod, HeldFrames& held,
                                                                BrixScriptFrame* frame,
                                                                const BrixScriptInstruction* ins)
{
    BrixScriptFunction* callee = BsScriptCallee(mod, frame, ins);
    bool own;
    BrixScriptFrame* f = callee ? kHold(mod, callee, frame, &own) : NULL;
    if (f)
        Push(held, f, own);
    return f;
}

}  // namespace BsHold

// Frames held while a host function runs. The callback, and anything it reads, sees them as
// entered: their callers' child links, their stack's users and, for a block's own frame, the
// generation the search would have bumped. The table's index still has them ended: a library call
// that may look at it or change frames settles them first, entering them for real as the run
// would have before the call (nothing changed the table in between, so the search gives the same
// entries).
struct BsHeldCall {
    BsHold::HeldFrames* held;
    BrixScriptModule* mod;
    BrixScriptFrame** frame;  // the run's innermost frame
    QSTATUS settled;          // what entering them for real gave
};
