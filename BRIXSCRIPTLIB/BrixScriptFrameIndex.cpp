// Building and dropping the frame table's index.
#include <cstring>

#include "BRIXSCRIPTLIB/BrixScriptFrameIndex.h"

namespace bsframes {

namespace {

// Builds a module's frame index over its existing frame table and tears it down again. Records are
// kept per block in a hash table with linear probing, and each block caches its record with the
// serial of the index it belongs to. BuildIndex resets the frames, works out the root of each call
// chain, checks the links with Regular and then lists the frames. DropIndex frees what the index
// owns and clears the frames' references into it.
inline uint32_t HashBlock(const BrixScriptBlock* b, uint32_t mask)
{
    uintptr_t v = (uintptr_t)b;
    v ^= v >> 17;
    v *= (uintptr_t)0x9E3779B97F4A7C15ull;
    // The product mixes its upper bits best, so the slot comes from those; the mask needs a
    // capacity that is a power of two.
    return (uint32_t)(v >> 20) & mask;
}

BsBlockFrames* FindRecord(BsFrameIndex* ix, const BrixScriptBlock* block)
{
    uint32_t mask = ix->capacity - 1;
    // The loop ends only at a match or an empty slot, so the table must have a capacity and never
    // be full. NewRecord sees to that.
    for (uint32_t i = HashBlock(block, mask);; i = (i + 1) & mask) {
        BsBlockFrames* r = ix->records[i];
        if (!r || r->block == block)
            return r;
    }
}

bool Grow(BsFrameIndex* ix)
{
    uint32_t capacity = ix->capacity ? ix->capacity * 2 : 64;
    BsBlockFrames** records = (BsBlockFrames**)BS_CALLOC(capacity, sizeof(BsBlockFrames*));
    // The old table is untouched at this point, so a failed allocation leaves the index usable.
    if (!records)
        return false;
    for (uint32_t i = 0; i < ix->capacity; ++i) {
        BsBlockFrames* r = ix->records[i];
        if (!r)
            continue;
        // A slot depends on the mask, so records must be placed afresh. Only their pointers move,
        // which keeps the blocks' cached records valid.
        uint32_t k = HashBlock(r->block, capacity - 1);
        while (records[k])
            k = (k + 1) & (capacity - 1);
        records[k] = r;
    }
    if (ix->records)
        BS_FREE(ix->records);
    ix->records = records;
    ix->capacity = capacity;
    return true;
}

BsBlockFrames* NewRecord(BsFrameIndex* ix, const BrixScriptBlock* block)
{
    // Keeps the table at most half full: with 64 slots the 32nd record still fits and the 33rd
    // doubles it to 128.
    if ((ix->recordCount + 1) * 2 > ix->capacity && !Grow(ix))
        return NULL;
    BsBlockFrames* r = (BsBlockFrames*)BS_CALLOC(1, sizeof(BsBlockFrames));
    if (!r)
        return NULL;
    r->block = block;
    uint32_t mask = ix->capacity - 1;
    uint32_t i = HashBlock(block, mask);
    while (ix->records[i])
        i = (i + 1) & mask;
    ix->records[i] = r;
    ix->recordCount++;
    return r;
}

// Raised before use, so 0 is never given out and a record cached from a dropped index cannot match
// a later one.
uint64_t g_indexSerial = 0;

// Whether the first count frames are linked the way running links them: links agree both ways,
// every chain starts at a frame without a caller, a linked frame has a stack, and a borrowed
// stack is its caller's, of the same function (or, for the top-level code without a caller, the
// module's globals).
bool Regular(BrixScriptModule* mod, uint32_t count)
{
    uint32_t linked = 0, reached = 0;
    for (uint32_t i = 0; i < count; ++i) {
        BrixScriptFrame* f = mod->frames[i];
        if (!IsLinked(f))
            continue;
        linked++;
        if (!f->stack || (f->caller && f->caller->child != f) || (f->child && f->child->caller != f))
            return false;
        if (f->borrowed) {
            bool topLevel = !f->caller && f->stack == &mod->globals && IsTopLevelRoot(mod, f);
            bool shared = f->caller && f->caller->stack == f->stack && f->caller->function == f->function;
            if (!topLevel && !shared)
                return false;
        }
        if (f->caller)
            continue;
        // The bound on reached stops the walk if the child links form a loop.
        for (BrixScriptFrame* x = f; x && reached <= count; x = x->child)
            reached++;
    }
    // A closed ring has no frame without a caller, so it is never walked: two frames calling each
    // other give linked 2 but reached 0.
    return reached == linked;
}

}  // namespace

BsBlockFrames* FindOrNewRecord(BsFrameIndex* ix, BrixScriptBlock* block)
{
    BsBlockFrames* r = ix->capacity ? FindRecord(ix, block) : NULL;
    if (!r)
        r = NewRecord(ix, block);
    if (r) {
        BsTableChanged();
        // Lets RecordOf skip the hash search next time.
        block->frames = r;
        block->framesIndex = ix->serial;
    }
    return r;
}

QSTATUS BuildIndex(BrixScriptContext* ctx, BrixScriptModule* mod)
{
    BsFrameIndex* ix = (BsFrameIndex*)BS_CALLOC(1, sizeof(BsFrameIndex));
    if (ix)
        ix->serial = ++g_indexSerial;
    // Growing at once gives the table its first 64 slots.
    if (!ix || !Grow(ix)) {
        if (ix)
            BS_FREE(ix);
        return BsFail(ctx, BRIXSCRIPT_E_OUTOFMEMORY);
    }
    BsTableChanged();
    mod->frameIndex = ix;
    uint32_t count = mod->frameCount < BRIXSCRIPT_MAX_FRAMES ? mod->frameCount : BRIXSCRIPT_MAX_FRAMES;
    for (uint32_t i = 0; i < count; ++i) {
        BrixScriptFrame* f = mod->frames[i];
        f->indexed = kUnlisted;
        f->blockFrames = NULL;
        f->listPrev = f->listNext = NULL;
        f->chainRoot = NULL;
    }
    // Chain roots: down from each outermost frame, then up for frames whose links disagree.
    for (uint32_t i = 0; i < count; ++i) {
        BrixScriptFrame* f = mod->frames[i];
        if (!IsLinked(f) || f->caller)
            continue;
        uint32_t guard = 0;
        for (BrixScriptFrame* x = f; x && guard++ <= count; x = x->child) {
            x->chainRoot = f;
            if (x->child && x->child->caller != x)
                break;
        }
    }
    for (uint32_t i = 0; i < count; ++i) {
        BrixScriptFrame* f = mod->frames[i];
        if (!IsLinked(f) || f->chainRoot)
            continue;
        BrixScriptFrame* top = f;
        // The guard ends the climb when caller links form a loop.
        for (uint32_t guard = 0; top->caller && guard++ <= count;)
            top = top->caller;
        f->chainRoot = top;
    }
    if (!Regular(mod, count)) {
        ix->irregular = true;
        BsFrameMemoryOff();
    }
    // Listing can lose the index when memory runs out, so it is checked before each frame and
    // again for the result.
    for (uint32_t i = 0; i < count && mod->frameIndex; ++i)
        List(mod, mod->frames[i]);
    return mod->frameIndex ? QS_OK : BsFail(ctx, BRIXSCRIPT_E_OUTOFMEMORY);
}

// Drops the index; an irregular table stays counted unless its frames are being freed.
void DropIndex(BrixScriptModule* mod, bool framesFreed)
{
    BsFrameIndex* ix = mod->frameIndex;
    if (!ix)
        return;
    BsTableChanged();
    // Gives back the count taken when the irregular table was built.
    if (ix->irregular && framesFreed)
        g_bsFrameMemoryOff--;
    for (uint32_t i = 0; i < ix->capacity; ++i)
        if (ix->records[i])
            BS_FREE(ix->records[i]);
    if (ix->records)
        BS_FREE(ix->records);
    // Stacks kept for later frames belong to the index and go with it.
    for (uint32_t i = 0; i < ix->pooled; ++i)
        BsFreeFrameStack(mod, ix->pool[i]);
    if (ix->pool)
        BS_FREE(ix->pool);
    BS_FREE(ix);
    mod->frameIndex = NULL;
    // The records are gone, so pointers to them must not stay in frames that live on. Blocks need
    // no such pass, since their cached serial no longer matches.
    for (uint32_t i = 0; i < mod->frameCount; ++i) {
        BrixScriptFrame* f = mod->frames[i];
        f->indexed = kUnlisted;
        f->blockFrames = NULL;
        f->listPrev = f->listNext = NULL;
    }
}

}  // namespace bsframes

// For callers that are freeing the frames as well, so an irregular table's count is released.
void BsDropFrameIndex(BrixScriptModule* mod) { bsframes::DropIndex(mod, true); }

uint64_t g_bsTableChanges = 0;
