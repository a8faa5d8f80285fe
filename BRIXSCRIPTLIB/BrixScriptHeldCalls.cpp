// Held frames in the frame table: the entries a held call or block takes as the frame search would,
// passed through or ended again as ending them would leave them, without the search.
#include "BRIXSCRIPTLIB/BrixScriptHeldCalls.h"

using namespace bsframes;

namespace {

// The lowest free entry that no held block frame stands in (a held frame stands for a live one,
// whose entry the search would not give), past first, the lowest free entry, which is held; a held
// one when more than a few come first. When the table would have to grow: with grow, the new entry
// the search makes at its end, else NULL. Marks of entries not listed ended are passed over
// (FirstFree clears them).
BrixScriptFrame* FirstFreeNotHeld(BrixScriptModule* mod, BsFrameIndex* ix, const BrixScriptFrame* first, bool grow)
{
    constexpr uint32_t kMaxPassed = 16;
    uint32_t passed = 1;
    for (int32_t id = NextMarked(ix, first->id); id >= 0; id = NextMarked(ix, (uint32_t)id)) {
        if ((uint32_t)id >= mod->frameCount)
            return NULL;
        BrixScriptFrame* f = mod->frames[id];
        if (f->indexed != kListedEnded)
            continue;
        if (!f->held || passed == kMaxPassed)
            return f;
        ++passed;
    }
    return grow ? BsNewEntry(mod) : NULL;
}

}  // namespace

BrixScriptFrame* BsFrameToHoldPassing(BrixScriptModule* mod, BsBlockFrames* r, BrixScriptFunction* fn,
                                      const BrixScriptFrame* caller, bool* own)
{
    // Held frames of the block stand for live callers of the caller, which the search passes
    // over; past a few of them the search runs instead.
    constexpr uint32_t kMaxPassed = 16;
    uint32_t passed = 0;
    BrixScriptFrame* f = r->ended;
    while (f && (f->held || f->function != fn || f == caller)) {
        if (f->held && ++passed > kMaxPassed)
            return NULL;
        f = f->listNext;
    }
    if (f) {
        *own = true;
        return f;
    }
    *own = false;
    int32_t free = FirstFree(mod, mod->frameIndex);
    f = free >= 0 && (uint32_t)free < mod->frameCount ? mod->frames[free] : NULL;
    return f && f->held ? FirstFreeNotHeld(mod, mod->frameIndex, f, false) : f;
}

void BsPassFreeHeldBlock(BrixScriptModule* mod, BrixScriptFrame* f, BrixScriptFunction* fn, BrixScriptBlock* block,
                         BrixScriptFrame* caller, uint32_t pc)
{
    BsStartFrameRun(f, fn, block, caller->stack, 1, caller);
    f->pc = pc;
    BsEndHeldBlockFrame(mod, f, false);
}

QSTATUS BsEnterHeldBlock(BrixScriptContext* ctx, BrixScriptModule* mod, BrixScriptFrame* f, BrixScriptFrame* caller,
                         bool own)
{
    BsTableChanged();
    BrixScriptVariableStack* stack = f->stack;
    uint32_t pc = f->pc;
    f->stack = NULL;
    f->caller = NULL;
    // The search picks an ended frame, which counts as ended once more; a free entry is only new.
    f->generation += own;
    QSTATUS st = BsInitFrame(ctx, mod, f, f->function, f->block, caller, stack);
    f->pc = pc;
    return st;
}

namespace {

// BsHoldCallSearching with the index current for fn's root block.
inline BrixScriptFrame* HoldCallSearching(BrixScriptModule* mod, BrixScriptFunction* fn, BrixScriptFrame* caller,
                                          bool* own)
{
    BsFrameIndex* ix = mod->frameIndex;
    BrixScriptBlock* block = &fn->root;
    BsBlockFrames* r = block->frames;
    // Live frames of the function in other chains make the search compare chains.
    if (r->liveCount && (caller->child || r->overflow || ChainCount(r, caller->chainRoot) != r->liveCount))
        return NULL;
    BrixScriptFrame* f = r->ended;
    while (f && (f->function != fn || f == caller))
        f = f->listNext;
    *own = f != NULL;
    if (!f) {
        int32_t free = FirstFree(mod, ix);
        if (free >= 0 && (uint32_t)free < mod->frameCount) {
            f = mod->frames[free];
            // A held block's entry stands for a live frame: the search gives the next free one.
            if (f->held)
                f = FirstFreeNotHeld(mod, ix, f, true);
        } else {
            // Without a free entry the search makes one at the end of the table.
            f = BsNewEntry(mod);
        }
    }
    // A held block's own ended frame stays listed: the search would not give it.
    if (!f || f->held)
        return NULL;
    // The frame's stack comes before the frame changes, as when it is entered for real.
    BrixScriptVariableStack* stack =
        ix->pooled ? TakePooledStack(ix, (int32_t)f->id, 0) : TakeStack(mod, (int32_t)f->id, fn);
    if (!stack)
        return NULL;
    BsBlockFrames* listed = f->indexed == kListedEnded ? f->blockFrames : NULL;
    if (*own && listed == r && f->block == block) {
        UnlistEnded(ix, r, f);
    } else if (listed) {
        BsTableChanged();  // as Unlist counts it
        UnlistEnded(ix, listed, f);
    } else {
        Unlist(mod, f);
    }
    BsStartFrameRun(f, fn, block, stack, 0, caller);
    f->blockFrames = r;
    return f;
}

}  // namespace

__attribute__((noinline)) BrixScriptFrame* BsHoldCallSearching(BrixScriptModule* mod, BrixScriptFunction* fn,
                                                                BrixScriptFrame* caller, bool* own)
{
    return HoldCallSearching(mod, fn, caller, own);
}

__attribute__((noinline)) BrixScriptFrame* BsHoldCallUnpooled(BrixScriptModule* mod, BrixScriptFunction* fn, BrixScriptFrame* caller, bool* own)
{
    const BsFrameIndex* ix = mod->frameIndex;
    if (!ix || fn->root.framesIndex != ix->serial || fn == &mod->root)
        return NULL;
    return HoldCallSearching(mod, fn, caller, own);
}

BrixScriptFrame* BsHoldCall(BrixScriptModule* mod, BrixScriptFunction* fn, BrixScriptFrame* caller, bool* own)
{
    return BsHoldCallHere<true>(mod, fn, caller, own);
}

void BsEnterHeldCall(BrixScriptModule* mod, BrixScriptFrame* f, BrixScriptFrame* caller, bool own)
{
    BsTableChanged();
    // An index built meanwhile may have listed it already.
    Unlist(mod, f);
    f->generation += own;
    f->stack->users = 1;
    f->caller = caller;
    f->chainRoot = caller->chainRoot;
    caller->child = f;
    List(mod, f);
}

void BsEndHeldCallListing(BrixScriptModule* mod, BrixScriptFrame* f, bool own)
{
    BsTableChanged();
    BrixScriptVariableStack* stack = f->stack;
    f->stack = NULL;
    f->caller = NULL;
    f->generation += own ? 2 : 1;
    BsFrameIndex* ix = mod->frameIndex;
    if (ix && ix->pooled < ix->poolCapacity) {
        EmptyForPool(stack);
        ix->pool[ix->pooled++] = stack;
    } else {
        ReleaseStack(mod, stack);
    }
    BsBlockFrames* r = OwnRecord(mod, f);
    if (r && f->indexed == kUnlisted) {
        ListEnded(ix, r, f);
    } else {
        Unlist(mod, f);
        List(mod, f);
    }
}

void BsEndHeldCall(BrixScriptModule* mod, BrixScriptFrame* f, bool own)
{
    BsEndHeldCallHere(mod, f, own);
}

bool BsBlocksEntered(const BrixScriptModule* mod, BrixScriptBlock* const* blocks, uint32_t n)
{
    const BsFrameIndex* ix = mod->frameIndex;
    for (uint32_t k = 0; k < n; ++k)
        if (!ix || blocks[k]->framesIndex != ix->serial)
            return false;
    return true;
}

bool BsHeldFramesSettle(BrixScriptModule* mod, BrixScriptFunction* fn, const BrixScriptFrame* caller,
                        BrixScriptBlock* const* blocks, uint32_t n, BrixScriptFrame** frames)
{
    BsFrameIndex* ix = mod->frameIndex;
    if (!ix)
        return false;
    for (uint32_t k = 0; k < n; ++k)
        if (blocks[k]->framesIndex != ix->serial || blocks[k]->frames->liveCount)
            return false;
    // Each block takes its own last ended frame and gives it back.
    bool own = true;
    for (uint32_t k = 0; k < n && own; ++k) {
        BrixScriptFrame* f = blocks[k]->frames->ended;
        own = f && f->function == fn && f != caller && f->block == blocks[k];
        frames[k] = f;
    }
    if (own)
        return true;
    // Or one free entry, the last block's only ended frame, passes from block to block and stays
    // with the last.
    int32_t free = FirstFree(mod, ix);
    if (!n || free < 0 || (uint32_t)free >= mod->frameCount)
        return false;
    BrixScriptFrame* f = mod->frames[free];
    // Held frames around the loop stand for live ones, whose entries the search passes over.
    if (f->held && !(f = FirstFreeNotHeld(mod, ix, f, false)))
        return false;
    for (uint32_t k = 0; k + 1 < n; ++k)
        if (blocks[k]->frames->ended)
            return false;
    if (blocks[n - 1]->frames->ended != f || f->listNext || f->function != fn || f->block != blocks[n - 1] ||
        f == caller || f->held)
        return false;
    for (uint32_t k = 0; k < n; ++k)
        frames[k] = f;
    return true;
}
