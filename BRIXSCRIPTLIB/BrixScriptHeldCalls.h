// The common cases of holding a script call's frame and of ending it, inline for the run loop's
// call path; BrixScriptHeldCalls.cpp takes the others.
#pragma once

#include "BRIXSCRIPTLIB/BrixScriptFrameLists.h"

// BsHoldCall past its common case.
BrixScriptFrame* BsHoldCallSearching(BrixScriptModule* mod, BrixScriptFunction* fn, BrixScriptFrame* caller,
                                     bool* own);
// BsHoldCall without a pooled stack: on a new one.
BrixScriptFrame* BsHoldCallUnpooled(BrixScriptModule* mod, BrixScriptFunction* fn, BrixScriptFrame* caller, bool* own);
// BsEndHeldCall past its common case.
void BsEndHeldCallListing(BrixScriptModule* mod, BrixScriptFrame* f, bool own);

// The frame record of the root block of fn (not the top-level function) while the table's index
// is current for it and a pooled stack is there to take; NULL otherwise.
__attribute__((always_inline)) inline BsBlockFrames* BsPooledRootFrames(const BrixScriptModule* mod,
                                                                        const BrixScriptFunction* fn)
{
    const BsFrameIndex* ix = mod->frameIndex;
    const BrixScriptBlock* block = &fn->root;
    if (!ix || !ix->pooled || block->framesIndex != ix->serial || fn == &mod->root)
        return NULL;
    return block->frames;
}

// BsHoldCall: mostly the last frame of the function that ended is free to take, and its live
// frames (if any) are all callers of the caller. Without a pooled stack, only kUnpooled holds the
// call (on a new stack).
template <bool kUnpooled = false>
__attribute__((always_inline)) inline BrixScriptFrame* BsHoldCallHere(BrixScriptModule* mod, BrixScriptFunction* fn,
                                                                      BrixScriptFrame* caller, bool* own)
{
    BsBlockFrames* r = BsPooledRootFrames(mod, fn);
    if (!r)
        return kUnpooled ? BsHoldCallUnpooled(mod, fn, caller, own) : NULL;
    BsFrameIndex* ix = mod->frameIndex;
    BrixScriptBlock* block = &fn->root;
    BrixScriptFrame* f = r->ended;
    if (f && f->function == fn && f != caller && !f->held &&
        (!r->liveCount ||
         (!caller->child && !r->overflow && bsframes::ChainCount(r, caller->chainRoot) == r->liveCount))) {
        *own = true;
        bsframes::UnlistEndedHead(r, f);
        BsStartFrameRun(f, fn, block, bsframes::TakePooledStack(ix, (int32_t)f->id, 0), 0, caller);
        return f;
    }
    return BsHoldCallSearching(mod, fn, caller, own);
}

// BsEndHeldCall: mostly it ends above every ended frame of its block, and its stack fits in the
// pool; true when it did so (f then heads its block's ended list, and its stack tops the pool).
__attribute__((always_inline)) inline bool BsEndHeldCallHere(BrixScriptModule* mod, BrixScriptFrame* f, bool own)
{
    BsTableChanged();
    BsFrameIndex* ix = mod->frameIndex;
    BsBlockFrames* r = f->blockFrames;
    BrixScriptVariableStack* stack = f->stack;
    if (ix && ix->pooled < ix->poolCapacity && f->indexed == bsframes::kUnlisted && r &&
        r->block == f->block && f->id < BRIXSCRIPT_MAX_FRAMES && (!r->ended || r->ended->id < f->id)) {
        f->stack = NULL;
        f->caller = NULL;
        f->generation += own ? 2 : 1;
        bsframes::EmptyForPool(stack);
        ix->pool[ix->pooled++] = stack;
        bsframes::ListEndedHead(ix, r, f);
        return true;
    }
    BsEndHeldCallListing(mod, f, own);
    return false;
}

// The frame BsHoldCallHere gives the CALL_SCRIPT ins of caller, not yet among the held frames (Push
// makes it the innermost); NULL when the search has to run. Until it is pushed only a straight run
// may run in it: nothing a straight run reads tells a pushed frame from one that is not (its held
// mark is read only for frames listed in the index, which it is not).
__attribute__((always_inline)) inline BrixScriptFrame* BsTakeCallFrame(BrixScriptModule* mod, BrixScriptFrame* caller,
                                                                       const BrixScriptInstruction* ins, bool* own)
{
    BrixScriptFunction* callee = BsScriptCallee(mod, caller, ins);
    return callee ? BsHoldCallHere(mod, callee, caller, own) : NULL;
}

// The straight run from the start of a taken call's frame f; NULL when the block has none.
__attribute__((always_inline)) inline const BsStraightRun* BsCallStartRun(const BrixScriptFrame* f)
{
    const BrixScriptBlock* b = f->block;
    const BsQuickBlock* q = b->quick;
    if (!q || !b->count || q->count != b->count || q->function != f->function)
        return NULL;
    return q->straight[0].run;
}

// That run, run: what it gave, or kStraightRefused when there is none (nothing ran).
__attribute__((always_inline)) inline uint32_t BsRunCallStart(BrixScriptFrame* f, BsRunScope* scope)
{
    const BsStraightRun* run = BsCallStartRun(f);
    return run ? BsRunStraight(run, f, f->stack, scope) : kStraightRefused;
}

// Takes again the frame f of a call to fn from caller that BsEndHeldCallHere ended in place last,
// when nothing but the caller's stack changed since: f heads its block's ended list, its stack
// tops the pool, and what made BsHoldCallHere take it still holds (the call it ended held and ended
// frames of fn's blocks alone).
__attribute__((always_inline)) inline void BsRetakeCallFrame(BrixScriptModule* mod, BrixScriptFrame* f,
                                                             BrixScriptFunction* fn, BrixScriptFrame* caller)
{
    bsframes::UnlistEndedHead(f->blockFrames, f);
    BsStartFrameRun(f, fn, &fn->root, bsframes::TakePooledStack(mod->frameIndex, (int32_t)f->id, 0), 0, caller);
}

// BsRetakeCallFrame for a straight run that looks at no frame but f (it holds no block): f stays
// listed ended and its stack stays in the pool while the run runs, as BsEndHeldCallHere leaves them
// again (BsEndCallInPlace), and nothing the run reads tells them apart.
__attribute__((always_inline)) inline void BsHoldCallInPlace(BrixScriptModule* mod, BrixScriptFrame* f,
                                                             BrixScriptFunction* fn, BrixScriptFrame* caller)
{
    BsFrameIndex* ix = mod->frameIndex;
    BrixScriptVariableStack* s = ix->pool[ix->pooled - 1];
    s->owner = (int32_t)f->id;
    s->moduleIndex = -1;
    s->users = 0;
    s->returnEpoch = 0;
    BsStartFrameRun(f, fn, &fn->root, s, 0, caller);
}

// A frame held in place that goes on held: out of its list and its stack out of the pool, as
// BsRetakeCallFrame leaves them.
__attribute__((always_inline)) inline void BsTakeCallInPlace(BrixScriptModule* mod, BrixScriptFrame* f)
{
    bsframes::UnlistEndedHead(f->blockFrames, f);
    mod->frameIndex->pooled--;
}

// BsEndStraightCall of a frame held in place: it and its stack are left where ending them in place
// puts them.
__attribute__((always_inline)) inline void BsEndCallInPlace(BrixScriptContext* ctx, BrixScriptFrame* f,
                                                            uint32_t enteredAt, uint64_t* count)
{
    ++*count;
    f->pc = enteredAt + 1;
    ctx->lastCode = BRIXSCRIPT_ST_RETURN;
    BsTableChanged();
    BrixScriptVariableStack* stack = f->stack;
    f->stack = NULL;
    f->caller = NULL;
    f->generation += 2;
    bsframes::EmptyForPool(stack);
}

// A straight call in the callee's own ended frame, at the head of its block's list, counts two
// changes, as it starts (BsStartFrameRun) and ends (BsEndHeldCallHere, BsEndCallInPlace), and
// leaves the table as it found it (the frame's generation and pc aside); any other call counts
// more.
constexpr uint64_t kOwnStraightCallChanges = 2;

// Ends the frame f of a call taken from caller that was never pushed, after the straight run from
// its start returned (count the instructions run since the call's): as the return ends the frames
// of a held call whose caller runs another function and takes no value, which is all it changes.
// True when the frame ended in place (BsEndHeldCallHere).
__attribute__((always_inline)) inline bool BsEndStraightCall(BrixScriptContext* ctx, BrixScriptModule* mod,
                                                             BrixScriptFrame* f, bool own, uint32_t enteredAt,
                                                             uint64_t* count)
{
    ++*count;
    f->pc = enteredAt + 1;
    ctx->lastCode = BRIXSCRIPT_ST_RETURN;
    return BsEndHeldCallHere(mod, f, own);
}
