// Frame table: finding, making and ending frames, and the stacks they run on. An index of the
// table, built on demand and kept up to date as frames start and end, answers the questions of
// the frame search (the last ended frame of a block, the live frames of a block outside the
// caller's chain, the first free entry) without walking the table.
#include "BRIXSCRIPTLIB/BrixScriptFrameLists.h"
#include "BRIXSCRIPTLIB/BrixScriptHeldFrames.h"

using namespace bsframes;

namespace bsframes {

// FirstFree past marks of entries not listed ended, which it clears.
int32_t FirstFreeClearing(const BrixScriptModule* mod, BsFrameIndex* ix)
{
    for (;;) {
        int32_t id = FirstMarked(ix);
        if (IsFreeEntry(mod, id))
            return id;
        BsTableChanged();
        MarkTaken(ix, (uint32_t)id);
    }
}

void CountChain(BsBlockFrames* r, BrixScriptFrame* root, int delta)
{
    for (uint32_t i = 0; i < kChains; ++i) {
        if (r->chains[i].root == root && r->chains[i].count) {
            r->chains[i].count += (uint32_t)delta;
            if (!r->chains[i].count)
                r->chains[i].root = NULL;
            return;
        }
    }
    if (delta < 0)
        return;
    for (uint32_t i = 0; i < kChains; ++i) {
        if (!r->chains[i].count) {
            r->chains[i].root = root;
            r->chains[i].count = 1;
            return;
        }
    }
    r->overflow = true;
}

void Unlist(BrixScriptModule* mod, BrixScriptFrame* f)
{
    BsFrameIndex* ix = mod->frameIndex;
    if (!ix)
        return;
    BsTableChanged();
    BsBlockFrames* r = f->blockFrames;
    if (f->indexed == kListedEnded) {
        if (r) {
            UnlistEnded(ix, r, f);
            return;
        }
        SetFree(ix, f->id, false);
    } else if (f->indexed == kListedLive && r) {
        UnlistLive(r, f);
        return;
    }
    f->indexed = kUnlisted;
}

// Puts a frame back into the index after its state changed. Out of memory drops the index: the
// next search builds it again.
void List(BrixScriptModule* mod, BrixScriptFrame* f)
{
    BsFrameIndex* ix = mod->frameIndex;
    if (!ix || f->id >= BRIXSCRIPT_MAX_FRAMES)
        return;
    BsTableChanged();
    BsBlockFrames* r = f->blockFrames && f->blockFrames->block == f->block ? f->blockFrames : NULL;
    if (f->block && !r) {
        r = RecordOf(ix, f->block);
        if (!r) {
            DropIndex(mod, false);
            return;
        }
    }
    f->blockFrames = r;
    if (!IsLinked(f)) {
        if (r) {
            ListEnded(ix, r, f);
            return;
        }
        f->indexed = kListedEnded;
        SetFree(ix, f->id, true);
        return;
    }
    if (r) {
        ListLive(r, f);
        return;
    }
    f->indexed = kListedLive;
}

}  // namespace bsframes

namespace {

// A live frame that lost its caller starts a chain of its own, and so does every frame below it.
void Reroot(BrixScriptModule* mod, BrixScriptFrame* top)
{
    uint32_t guard = 0;
    for (BrixScriptFrame* x = top; x && IsLinked(x) && guard++ <= BRIXSCRIPT_MAX_FRAMES; x = x->child) {
        Unlist(mod, x);
        x->chainRoot = top;
        List(mod, x);
        if (x->child && x->child->caller != x)
            break;
    }
}

}  // namespace

namespace bsframes {

// ---------------------------------------------------------------------------------------------
// Stacks

BrixScriptVariableStack* TakeStack(BrixScriptModule* mod, int32_t owner, BrixScriptFunction* fn)
{
    BsFrameIndex* ix = mod->frameIndex;
    if (ix && ix->pooled)
        return TakePooledStack(ix, owner, 0);
    BrixScriptVariableStack* s = BsNewFrameStack(mod);
    if (!s)
        return NULL;
    BrixScriptInitStack(s, owner, -1);
    BsReserveFirstSlots(s, fn);
    return s;
}

void FreeTexts(BrixScriptVariableStack* s)
{
    for (uint32_t i = 0; i < s->used; ++i) {
        BrixScriptValue* v = &s->slots[i];
        if (v->kind == BRIXSCRIPT_KIND_STRING) {
            if (v->value)
                BsFreeText((const char*)v->value);
            v->kind = BRIXSCRIPT_KIND_UNKNOWN;
            v->value = 0;
        }
    }
}

void ReleaseStack(BrixScriptModule* mod, BrixScriptVariableStack* s)
{
    BsFrameIndex* ix = mod->frameIndex;
    if (ix && ix->pooled == ix->poolCapacity && ix->poolCapacity < BRIXSCRIPT_MAX_FRAMES) {
        uint32_t capacity = ix->poolCapacity ? ix->poolCapacity * 2 : 64;
        if (capacity > BRIXSCRIPT_MAX_FRAMES)
            capacity = BRIXSCRIPT_MAX_FRAMES;
        BrixScriptVariableStack** grown =
            (BrixScriptVariableStack**)BS_REALLOC(ix->pool, capacity * sizeof(BrixScriptVariableStack*));
        if (grown) {
            ix->pool = grown;
            ix->poolCapacity = capacity;
        }
    }
    if (ix && ix->pooled < ix->poolCapacity) {
        EmptyForPool(s);
        ix->pool[ix->pooled++] = s;
        return;
    }
    BsFreeFrameStack(mod, s);
}

}  // namespace bsframes

namespace {

// Cuts the links of a frame both ways; a live frame below it starts a chain of its own.
void CutLinks(BrixScriptModule* mod, BrixScriptFrame* f)
{
    BrixScriptFrame* below = NULL;
    if (f->caller && f->caller->child == f)
        f->caller->child = NULL;
    if (f->child && f->child->caller == f) {
        f->child->caller = NULL;
        below = f->child;
    }
    f->caller = NULL;
    f->child = NULL;
    if (below && IsLinked(below))
        Reroot(mod, below);
}

bool ChainsMatch(const BrixScriptFrame* a, const BrixScriptFrame* b)
{
    uint32_t guard = 0;
    while (a && b && guard++ <= BRIXSCRIPT_MAX_FRAMES) {
        if (a->function != b->function)
            return false;
        a = a->caller;
        b = b->caller;
    }
    return true;
}

bool IsInChain(const BrixScriptFrame* candidate, const BrixScriptFrame* chain)
{
    uint32_t guard = 0;
    for (const BrixScriptFrame* f = chain; f && guard++ <= BRIXSCRIPT_MAX_FRAMES; f = f->caller)
        if (f == candidate)
            return true;
    return false;
}

// The frame the search picks: the highest entry of the table holding a frame of this function and
// block that is not the caller nor one of its callers and whose callers run the same functions as
// the new caller's, link for link until one chain ends (an ended frame has no callers: it always
// qualifies). NULL when there is none.
BrixScriptFrame* Pick(BsBlockFrames* r, BrixScriptFunction* fn, BrixScriptFrame* caller)
{
    BrixScriptFrame* best = NULL;
    for (BrixScriptFrame* f = r->ended; f; f = f->listNext) {
        if (f->function == fn && f != caller) {
            best = f;
            break;
        }
    }
    if (!r->liveCount)
        return best;
    // Every live frame of the block in the caller's own chain is one of its callers (the caller is
    // the innermost frame of its chain): only other chains can hold a candidate.
    if (caller && !caller->child && !r->overflow && ChainCount(r, caller->chainRoot) == r->liveCount)
        return best;
    for (BrixScriptFrame* f = r->live; f; f = f->listNext) {
        if (f->function != fn || f == caller || (best && f->id < best->id))
            continue;
        if (ChainsMatch(f->caller, caller) && !IsInChain(f, caller))
            best = f;
    }
    return best;
}

// Ends a childless frame taken off its live list whose stack is already dealt with.
void EndUnlinked(BsFrameIndex* ix, BsBlockFrames* r, BrixScriptFrame* f)
{
    f->stack = NULL;
    if (f->caller && f->caller->child == f)
        f->caller->child = NULL;
    f->caller = NULL;
    f->generation++;
    ListEnded(ix, r, f);
}

}  // namespace


void BsForgetBlock(BrixScriptModule* mod, BrixScriptFrame* f)
{
    Unlist(mod, f);
    f->function = NULL;
    f->block = NULL;
    List(mod, f);
}

void BsEndFrame(BrixScriptModule* mod, BrixScriptFrame* f)
{
    BsTableChanged();
    if (!IsLinked(f)) {
        f->generation++;
        return;
    }
    BsBlockFrames* r = f->indexed == kListedLive ? OwnRecord(mod, f) : NULL;
    BsFrameIndex* ix = mod->frameIndex;
    BrixScriptVariableStack* own = f->stack && !f->borrowed ? f->stack : NULL;
    if (r && !f->child && own && own->users == 1 && ix->pooled < ix->poolCapacity) {
        // The innermost frame of a chain on a stack of its own (a function returning): what the
        // general path does, with nothing to look for.
        UnlistLive(r, f);
        EmptyForPool(own);
        ix->pool[ix->pooled++] = own;
        EndUnlinked(ix, r, f);
        return;
    }
    if (r && !f->child && f->borrowed && f->stack == &mod->globals && IsTopLevelRoot(mod, f)) {
        // The top-level frame a host's call ran under: its stack keeps its slots.
        UnlistLive(r, f);
        mod->globals.users--;
        EndUnlinked(ix, r, f);
        return;
    }
    if (r)
        UnlistLive(r, f);
    else
        Unlist(mod, f);
    if (f->stack) {
        BrixScriptVariableStack* s = f->stack;
        if (!f->borrowed) {
            // Frames that borrow the stack lose it with the frame that owns it.
            for (uint32_t i = 0; s->users > 1 && i < mod->frameCount; ++i) {
                BrixScriptFrame* h = mod->frames[i];
                if (h == f || h->stack != s)
                    continue;
                Unlist(mod, h);
                h->stack = NULL;
                s->users--;
                CutLinks(mod, h);
                h->generation++;
                List(mod, h);
            }
            ReleaseStack(mod, s);
        } else {
            if (!IsTopLevelRoot(mod, f) && f->block)
                BsDropTo(s, f->block->entryDepth);
            s->users--;
        }
        f->stack = NULL;
    }
    CutLinks(mod, f);
    f->generation++;
    // Ending other frames on the way may have dropped the index: the record is looked at again.
    r = OwnRecord(mod, f);
    if (r)
        ListEnded(mod->frameIndex, r, f);
    else
        List(mod, f);
}

QSTATUS BsNewFrame(BrixScriptContext* ctx, BrixScriptModule* mod, uint32_t file, uint32_t line,
                   BrixScriptFrame** out)
{
    if (!mod->frameIndex) {
        QSTATUS st = BuildIndex(ctx, mod);
        if (st < 0)
            return st;
    }
    int32_t free = FirstFree(mod, mod->frameIndex);
    if (free >= 0 && (uint32_t)free < mod->frameCount) {
        *out = mod->frames[free];
        return QS_OK;
    }
    if (mod->frameCount >= BRIXSCRIPT_MAX_FRAMES)
        return BsError(ctx, mod, BRIXSCRIPT_E_FAIL, file, line,
                       u"too many frames: a module runs at most %d functions and blocks at once",
                       (int)BRIXSCRIPT_MAX_FRAMES);
    *out = BsNewEntry(mod);
    return *out ? QS_OK : BsFail(ctx, BRIXSCRIPT_E_OUTOFMEMORY);
}

BrixScriptFrame* BsNewEntry(BrixScriptModule* mod)
{
    if (mod->frameCount >= BRIXSCRIPT_MAX_FRAMES)
        return NULL;
    if (mod->frameCount >= mod->frameCapacity) {
        uint32_t capacity = mod->frameCapacity ? mod->frameCapacity * 2 : 16;
        if (capacity > BRIXSCRIPT_MAX_FRAMES)
            capacity = BRIXSCRIPT_MAX_FRAMES;
        BrixScriptFrame** grown = (BrixScriptFrame**)BS_REALLOC(mod->frames, capacity * sizeof(BrixScriptFrame*));
        if (!grown)
            return NULL;
        mod->frames = grown;
        // The new entries get their frames at once, ready for the table to take one by one.
        if (!BsAllocFrames(mod, mod->frameCapacity, capacity))
            return NULL;
        mod->frameCapacity = capacity;
    }
    BsTableChanged();
    BrixScriptFrame* f = mod->frames[mod->frameCount];
    f->id = mod->frameCount++;
    BsFrameIndex* ix = mod->frameIndex;
    if (ix && !f->block && !f->blockFrames && !IsLinked(f)) {
        // A new entry is in no block: List marks it free, and that is all.
        f->indexed = kListedEnded;
        MarkFree(ix, f->id);
        return f;
    }
    List(mod, f);
    return f;
}

// Frame stacks with the room for their first slots, allocated a block at a time: the block being
// handed out, and the stacks given back (linked through their returnStack) that go out again first.
struct BsStackShelf {
    struct Block {
        Block* next;
        BsShelvedStack stacks[32];
    };
    Block* blocks;
    uint32_t handedOut;  // stacks of the first block handed out
    BrixScriptVariableStack* spare;
};

BrixScriptVariableStack* BsNewFrameStack(BrixScriptModule* mod)
{
    BsStackShelf* shelf = mod->stackShelf;
    if (!shelf) {
        shelf = (BsStackShelf*)BS_CALLOC(1, sizeof(BsStackShelf));
        if (!shelf)
            return NULL;
        mod->stackShelf = shelf;
    }
    if (BrixScriptVariableStack* s = shelf->spare) {
        shelf->spare = s->returnStack;
        return s;
    }
    constexpr uint32_t kPerBlock = sizeof(BsStackShelf::Block::stacks) / sizeof(BsShelvedStack);
    if (!shelf->blocks || shelf->handedOut == kPerBlock) {
        BsStackShelf::Block* block = (BsStackShelf::Block*)BS_ALLOC(sizeof(BsStackShelf::Block));
        if (!block)
            return NULL;
        block->next = shelf->blocks;
        shelf->blocks = block;
        shelf->handedOut = 0;
    }
    return &shelf->blocks->stacks[shelf->handedOut++].stack;
}

void BsFreeFrameStack(BrixScriptModule* mod, BrixScriptVariableStack* s)
{
    BrixScriptDestroyStack(s);
    s->returnStack = mod->stackShelf->spare;
    mod->stackShelf->spare = s;
}

void BsFreeStackShelf(BrixScriptModule* mod)
{
    BsStackShelf* shelf = mod->stackShelf;
    if (!shelf)
        return;
    while (BsStackShelf::Block* block = shelf->blocks) {
        shelf->blocks = block->next;
        BS_FREE(block);
    }
    BS_FREE(shelf);
    mod->stackShelf = NULL;
}

bool BsAllocFrames(BrixScriptModule* mod, uint32_t first, uint32_t end)
{
    BrixScriptFrame* frames = (BrixScriptFrame*)BS_CALLOC(end - first, sizeof(BrixScriptFrame));
    if (!frames)
        return false;
    BsTableChanged();
    frames->allocationHead = 1;
    for (uint32_t i = first; i < end; ++i)
        mod->frames[i] = &frames[i - first];
    return true;
}

QSTATUS BsInitFrame(BrixScriptContext* ctx, BrixScriptModule* mod, BrixScriptFrame* f, BrixScriptFunction* fn,
                    BrixScriptBlock* block, BrixScriptFrame* caller, BrixScriptVariableStack* given)
{
    BrixScriptVariableStack* stack = given;
    uint8_t borrowed = 1;
    if (!stack) {
        if (fn == &mod->root && block == &fn->root) {
            stack = &mod->globals;
        } else {
            stack = TakeStack(mod, (int32_t)f->id, fn);
            if (!stack)
                return BsFail(ctx, BRIXSCRIPT_E_OUTOFMEMORY);
            borrowed = 0;
        }
    }
    BsBlockFrames* r = f->indexed == kListedEnded && f->block == block ? OwnRecord(mod, f) : NULL;
    if (r)
        UnlistEnded(mod->frameIndex, r, f);
    else
        Unlist(mod, f);
    BsStartFrameRun(f, fn, block, stack, borrowed, caller);  // counts the change
    stack->users++;
    if (caller)
        caller->child = f;
    if (r)
        ListLive(r, f);
    else
        List(mod, f);
    return QS_OK;
}

void BsEndChain(BrixScriptModule* mod, BrixScriptFrame* f, BrixScriptFrame* keep)
{
    BrixScriptFrame* inner = f;
    uint32_t guard = 0;
    while (inner->child && guard++ < BRIXSCRIPT_MAX_FRAMES + 1)
        inner = inner->child;
    BrixScriptFrame* top = f->caller;
    for (;;) {
        BrixScriptFrame* up = inner->caller;
        BsEndFrame(mod, inner);
        if (inner == f || !up)
            break;
        inner = up;
    }
    if (top && top != keep && BsIsAnchor(mod, top))
        BsEndFrame(mod, top);
}

namespace {

// BsRelist of a frame that does not pass alone from one block's ended list to another's.
__attribute__((noinline)) void RelistMoving(BrixScriptModule* mod, BrixScriptFrame* f)
{
    BsTableChanged();
    BsBlockFrames* from = f->blockFrames;
    BsBlockFrames* to = mod->frameIndex && f->block ? RecordOf(mod->frameIndex, f->block) : NULL;
    if (!from && to && f->indexed == kListedEnded && !IsLinked(f) && f->id < BRIXSCRIPT_MAX_FRAMES) {
        // A free entry in no block's list (a new one) goes straight into the block's list.
        f->blockFrames = to;
        ListEnded(mod->frameIndex, to, f);
        return;
    }
    if (f->indexed != kListedEnded || IsLinked(f) || !from || !to || from == to) {
        Unlist(mod, f);
        List(mod, f);
        return;
    }
    // An ended frame stays free: it only moves from one block's list to the other's.
    if (from->endedTail == f)
        from->endedTail = f->listPrev;
    ListRemove(&from->ended, f);
    f->indexed = kUnlisted;
    f->blockFrames = to;
    if (!to->ended) {
        f->indexed = kListedEnded;
        to->ended = to->endedTail = f;
        return;
    }
    List(mod, f);
}

}  // namespace

BrixScriptFrame* BsNextFreeToHold(const BrixScriptModule* mod, const BsFrameIndex* ix, const BrixScriptFrame* first)
{
    int32_t id = NextMarked(ix, first->id);
    if (id < 0 || (uint32_t)id >= mod->frameCount)
        return NULL;
    BrixScriptFrame* f = mod->frames[id];
    return f->indexed == kListedEnded && !f->held ? f : NULL;
}

BrixScriptFrame* BsFrameToHoldPastHeld(BrixScriptModule* mod, BsBlockFrames* r, BrixScriptFunction* fn,
                                       const BrixScriptFrame* caller, bool* own)
{
    constexpr uint32_t kMaxPassed = 16;
    BrixScriptFrame* f = r->ended;
    BrixScriptFrame* past = r->pastHeld;
    if (past && r->pastHeldInsertions == r->insertions && r->block != &fn->root &&
        past->held == BsHold::kHeldOwn && past->indexed == kListedEnded && past->blockFrames == r)
        f = past->listNext;
    uint32_t passed = 0;
    bool allHeld = true;
    while (f && (f->held || f->function != fn || f == caller)) {
        if (!f->held)
            allHeld = false;
        else if (++passed > kMaxPassed)
            return NULL;
        f = f->listNext;
    }
    if (!f)
        return BsFrameToHoldPassing(mod, r, fn, caller, own);
    if (allHeld) {
        r->pastHeld = f;
        r->pastHeldInsertions = r->insertions;
    }
    *own = true;
    return f;
}

BrixScriptFrame* BsFirstFreeOrNewPassing(BrixScriptModule* mod, const BsFrameIndex* ix, int32_t first)
{
    // Held frames (and marks of entries not listed ended) the search passes over before it runs.
    constexpr uint32_t kMaxPassed = 16;
    uint32_t passed = 0;
    for (int32_t id = first; id >= 0;) {
        // The marks of one word are taken in turn from its bits.
        const uint32_t w = (uint32_t)id / 64;
        for (uint64_t bits = ix->freeBits[w] & (~0ull << (id % 64)); bits; bits &= bits - 1) {
            id = (int32_t)(w * 64 + (uint32_t)__builtin_ctzll(bits));
            if ((uint32_t)id >= mod->frameCount || passed++ == kMaxPassed)
                return NULL;
            BrixScriptFrame* f = mod->frames[id];
            if (f->indexed == kListedEnded && !f->held)
                return f;
        }
        id = NextMarked(ix, w * 64 + 63);
    }
    return BsNewEntry(mod);
}

// The common case calls nothing: the only ended frame of one block becomes the only one of another.
void BsRelist(BrixScriptModule* mod, BrixScriptFrame* f)
{
    if (!BsRelistAlone(mod, f))
        RelistMoving(mod, f);
}

bool BsIsAnchor(BrixScriptModule* mod, const BrixScriptFrame* f)
{
    return f && f->stack && IsTopLevelRoot(mod, f) && !f->caller && !f->child && f->pc >= f->block->count;
}

QSTATUS BsFindOrMakeFrame(BrixScriptContext* ctx, BrixScriptModule* mod, BrixScriptFunction* fn,
                          BrixScriptBlock* block, BrixScriptFrame* caller, BrixScriptVariableStack* given,
                          bool resume, uint32_t file, uint32_t line, BrixScriptFrame** out, bool* resumed)
{
    if (resumed)
        *resumed = false;
    if (!mod->frameIndex) {
        QSTATUS st = BuildIndex(ctx, mod);
        if (st < 0)
            return st;
    }
    BsBlockFrames* r = RecordOf(mod->frameIndex, block);
    if (!r)
        return BsFail(ctx, BRIXSCRIPT_E_OUTOFMEMORY);
    BrixScriptFrame* f = Pick(r, fn, caller);
    if (f) {
        if (resume && f->stack) {
            *out = f;
            if (resumed)
                *resumed = true;
            return QS_OK;
        }
        // An ended frame has nothing to end: it only counts as ended once more.
        BsTableChanged();
        if (IsLinked(f))
            BsEndChain(mod, f, caller);
        else
            f->generation++;
    } else {
        QSTATUS st = BsNewFrame(ctx, mod, file, line, &f);
        if (st < 0)
            return st;
    }
    *out = f;
    return BsInitFrame(ctx, mod, f, fn, block, caller, given);
}

QSTATUS BsStartCall(BrixScriptContext* ctx, BrixScriptModule* mod, BrixScriptFunction* fn, BrixScriptFrame* caller,
                    uint32_t file, uint32_t line)
{
    // The common case of the search, in place: the root block's highest ended frame is picked
    // (no live frame of the block, or all of them callers of the caller), counts as ended once
    // more and starts on a pooled stack.
    BsFrameIndex* ix = mod->frameIndex;
    BrixScriptBlock* block = &fn->root;
    if (ix && ix->pooled && block->framesIndex == ix->serial && fn != &mod->root) {
        BsBlockFrames* r = block->frames;
        BrixScriptFrame* f = r->ended;
        if (f && f->function == fn && f != caller && f->indexed == kListedEnded && f->blockFrames == r &&
            f->block == block && f->id < BRIXSCRIPT_MAX_FRAMES &&
            (!r->liveCount ||
             (!caller->child && !r->overflow && ChainCount(r, caller->chainRoot) == r->liveCount))) {
            f->generation++;
            BrixScriptVariableStack* stack = TakePooledStack(ix, (int32_t)f->id, 1);
            UnlistEnded(ix, r, f);
            BsStartFrameRun(f, fn, block, stack, 0, caller);
            caller->child = f;
            ListLive(r, f);
            return QS_OK;
        }
    }
    BrixScriptFrame* made;
    return BsFindOrMakeFrame(ctx, mod, fn, block, caller, NULL, false, file, line, &made, NULL);
}
