// Frame table: finding, making and ending frames, and the stacks they run on. An index of the
// table, built on demand and kept up to date as frames start and end, answers the questions of
// the frame search (the last ended frame of a block, the live frames of a block outside the
// caller's chain, the first free entry) without walking the table.
#include <cstring>

#include "BRIXSCRIPTLIB/BrixScriptFrameIndex.h"

using namespace bsframes;

namespace {

// The lowest entry marked free, or -1.
inline int32_t FirstMarked(const BsFrameIndex* ix)
{
    for (uint32_t s = 0; s < kSummaryWords; ++s) {
        if (!ix->freeSummary[s])
            continue;
        uint32_t w = s * 64 + (uint32_t)__builtin_ctzll(ix->freeSummary[s]);
        return (int32_t)(w * 64 + (uint32_t)__builtin_ctzll(ix->freeBits[w]));
    }
    return -1;
}

inline bool IsFreeEntry(const BrixScriptModule* mod, int32_t id)
{
    return id < 0 || (uint32_t)id >= mod->frameCount || mod->frames[id]->indexed == kListedEnded;
}

// FirstFree past marks of entries not listed ended, which it clears.
__attribute__((noinline)) int32_t FirstFreeClearing(const BrixScriptModule* mod, BsFrameIndex* ix)
{
    for (;;) {
        int32_t id = FirstMarked(ix);
        if (IsFreeEntry(mod, id))
            return id;
        MarkTaken(ix, (uint32_t)id);
    }
}

// The lowest free entry, or -1. The entry of a held call taken from the head of its block's ended
// list keeps its mark (ending it marks it again): marks of entries not listed ended go on the way.
inline int32_t FirstFree(const BrixScriptModule* mod, BsFrameIndex* ix)
{
    int32_t id = FirstMarked(ix);
    return IsFreeEntry(mod, id) ? id : FirstFreeClearing(mod, ix);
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

uint32_t ChainCount(const BsBlockFrames* r, const BrixScriptFrame* root)
{
    for (uint32_t i = 0; i < kChains; ++i)
        if (r->chains[i].root == root && r->chains[i].count)
            return r->chains[i].count;
    return 0;
}

void ListRemove(BrixScriptFrame** head, BrixScriptFrame* f)
{
    if (f->listPrev)
        f->listPrev->listNext = f->listNext;
    else
        *head = f->listNext;
    if (f->listNext)
        f->listNext->listPrev = f->listPrev;
    f->listPrev = f->listNext = NULL;
}

// The block record a listed frame's index entry can be changed in place through: the record of
// the frame's own block, with the table's index present. NULL when Unlist and List must do it.
inline BsBlockFrames* OwnRecord(const BrixScriptModule* mod, const BrixScriptFrame* f)
{
    BsBlockFrames* r = f->blockFrames;
    return mod->frameIndex && r && r->block == f->block && f->id < BRIXSCRIPT_MAX_FRAMES ? r : NULL;
}

// Unlist and List of a frame whose record r is OwnRecord's, when it is listed ended or live.
inline void UnlistEnded(BsFrameIndex* ix, BsBlockFrames* r, BrixScriptFrame* f)
{
    SetFree(ix, f->id, false);
    if (r->endedTail == f)
        r->endedTail = f->listPrev;
    ListRemove(&r->ended, f);
    f->indexed = kUnlisted;
}

inline void UnlistLive(BsBlockFrames* r, BrixScriptFrame* f)
{
    ListRemove(&r->live, f);
    r->liveCount--;
    CountChain(r, f->chainRoot, -1);
    if (!r->liveCount) {
        r->overflow = false;
        memset(r->chains, 0, sizeof(r->chains));
    }
    f->indexed = kUnlisted;
}

inline void ListLive(BsBlockFrames* r, BrixScriptFrame* f)
{
    f->indexed = kListedLive;
    f->listPrev = NULL;
    f->listNext = r->live;
    if (r->live)
        r->live->listPrev = f;
    r->live = f;
    r->liveCount++;
    CountChain(r, f->chainRoot, 1);
}

inline void ListEnded(BsFrameIndex* ix, BsBlockFrames* r, BrixScriptFrame* f)
{
    f->indexed = kListedEnded;
    SetFree(ix, f->id, true);
    // Highest id first. Frames mostly end innermost first, below the ended ones in the table
    // (unwinding) or above them: both ends are tried before walking.
    BrixScriptFrame** at = &r->ended;
    BrixScriptFrame* prev = NULL;
    if (r->endedTail && r->endedTail->id > f->id) {
        prev = r->endedTail;
        at = &prev->listNext;
    }
    while (*at && (*at)->id > f->id) {
        prev = *at;
        at = &(*at)->listNext;
    }
    f->listPrev = prev;
    f->listNext = *at;
    if (*at)
        (*at)->listPrev = f;
    else
        r->endedTail = f;
    *at = f;
}

// UnlistEnded of the head of r's ended list, for a held call: its entry stays marked free until
// FirstFree looks or the call ends.
inline void UnlistEndedHead(BsBlockFrames* r, BrixScriptFrame* f)
{
    BrixScriptFrame* next = f->listNext;
    r->ended = next;
    if (next)
        next->listPrev = NULL;
    else
        r->endedTail = NULL;
    f->listNext = NULL;
    f->indexed = kUnlisted;
}

// ListEnded of a frame whose id is above every ended frame of r.
inline void ListEndedHead(BsFrameIndex* ix, BsBlockFrames* r, BrixScriptFrame* f)
{
    f->indexed = kListedEnded;
    MarkFree(ix, f->id);
    BrixScriptFrame* head = r->ended;
    f->listPrev = NULL;
    f->listNext = head;
    if (head)
        head->listPrev = f;
    else
        r->endedTail = f;
    r->ended = f;
}

// Takes a frame out of the index before its state changes.
void Unlist(BrixScriptModule* mod, BrixScriptFrame* f)
{
    BsFrameIndex* ix = mod->frameIndex;
    if (!ix)
        return;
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

}  // namespace

namespace bsframes {

// Puts a frame back into the index after its state changed. Out of memory drops the index: the
// next search builds it again.
void List(BrixScriptModule* mod, BrixScriptFrame* f)
{
    BsFrameIndex* ix = mod->frameIndex;
    if (!ix || f->id >= BRIXSCRIPT_MAX_FRAMES)
        return;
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

// ---------------------------------------------------------------------------------------------
// Stacks

// The last stack of the pool, given to owner with users frames on it.
inline BrixScriptVariableStack* TakePooledStack(BsFrameIndex* ix, int32_t owner, uint32_t users)
{
    BrixScriptVariableStack* s = ix->pool[--ix->pooled];
    s->owner = owner;
    s->moduleIndex = -1;
    s->users = users;
    s->returnEpoch = 0;
    return s;
}

BrixScriptVariableStack* TakeStack(BrixScriptModule* mod, int32_t owner)
{
    BsFrameIndex* ix = mod->frameIndex;
    BrixScriptVariableStack* s;
    if (ix && ix->pooled)
        return TakePooledStack(ix, owner, 0);
    s = (BrixScriptVariableStack*)BS_ALLOC(sizeof(BrixScriptVariableStack));
    if (s)
        BrixScriptInitStack(s, owner, -1);
    return s;
}

// Whether a slot in use holds a text.
inline bool HoldsText(const BrixScriptVariableStack* s)
{
    const BrixScriptValue* end = s->slots + s->used;
    for (const BrixScriptValue* v = s->slots; v != end; ++v)
        if (v->kind == BRIXSCRIPT_KIND_STRING)
            return true;
    return false;
}

// Empties a stack that goes back to the pool: its texts are freed and its symbol map forgets
// every slot at once (slots above the used count are written before they are read again).
void EmptyForPool(BrixScriptVariableStack* s)
{
    for (uint32_t i = 0; i < s->used; ++i) {
        BrixScriptValue* v = &s->slots[i];
        if (v->kind == BRIXSCRIPT_KIND_STRING) {
            if (v->value)
                BS_FREE((void*)v->value);
            v->kind = BRIXSCRIPT_KIND_UNKNOWN;
            v->value = 0;
        }
    }
    s->used = 0;
    if (s->mapFunction)
        BsStartMap(s, s->mapFunction);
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
    BrixScriptDestroyStack(s);
    BS_FREE(s);
}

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
        f->stack = NULL;
        if (f->caller && f->caller->child == f)
            f->caller->child = NULL;
        f->caller = NULL;
        f->generation++;
        ListEnded(ix, r, f);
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
    if (mod->frameCount >= mod->frameCapacity) {
        uint32_t capacity = mod->frameCapacity ? mod->frameCapacity * 2 : 16;
        if (capacity > BRIXSCRIPT_MAX_FRAMES)
            capacity = BRIXSCRIPT_MAX_FRAMES;
        BrixScriptFrame** grown = (BrixScriptFrame**)BS_REALLOC(mod->frames, capacity * sizeof(BrixScriptFrame*));
        if (!grown)
            return BsFail(ctx, BRIXSCRIPT_E_OUTOFMEMORY);
        mod->frames = grown;
        mod->frameCapacity = capacity;
    }
    BrixScriptFrame* f = (BrixScriptFrame*)BS_CALLOC(1, sizeof(BrixScriptFrame));
    if (!f)
        return BsFail(ctx, BRIXSCRIPT_E_OUTOFMEMORY);
    f->id = mod->frameCount;
    mod->frames[mod->frameCount++] = f;
    List(mod, f);
    *out = f;
    return QS_OK;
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
            stack = TakeStack(mod, (int32_t)f->id);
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
    f->function = fn;
    f->block = block;
    f->pc = 0;
    f->stack = stack;
    stack->users++;
    f->borrowed = borrowed;
    f->child = NULL;
    f->caller = caller;
    f->user = caller ? caller->user : 0;
    f->chainRoot = caller ? caller->chainRoot : f;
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
    int32_t free = FirstFree(mod, mod->frameIndex);
    *own = false;
    return free >= 0 && (uint32_t)free < mod->frameCount ? mod->frames[free] : NULL;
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

// BsRelist of a frame that does not pass alone from one block's ended list to another's.
__attribute__((noinline)) void RelistMoving(BrixScriptModule* mod, BrixScriptFrame* f)
{
    BsBlockFrames* from = f->blockFrames;
    BsBlockFrames* to = mod->frameIndex && f->block ? RecordOf(mod->frameIndex, f->block) : NULL;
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

// The common case calls nothing: the only ended frame of one block becomes the only one of another.
void BsRelist(BrixScriptModule* mod, BrixScriptFrame* f)
{
    BsFrameIndex* ix = mod->frameIndex;
    BrixScriptBlock* block = f->block;
    if (ix && block && block->framesIndex == ix->serial && f->indexed == kListedEnded && !IsLinked(f)) {
        BsBlockFrames* from = f->blockFrames;
        BsBlockFrames* to = block->frames;
        if (from && from != to && !to->ended && from->ended == f && !f->listNext) {
            from->ended = from->endedTail = NULL;
            f->blockFrames = to;
            to->ended = to->endedTail = f;
            return;
        }
    }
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

namespace {

// BsHoldCall past its common case.
__attribute__((noinline)) BrixScriptFrame* HoldCallSearching(BrixScriptModule* mod, BsFrameIndex* ix,
                                                             BsBlockFrames* r, BrixScriptFunction* fn,
                                                             BrixScriptFrame* caller, bool* own)
{
    BrixScriptBlock* block = &fn->root;
    // Live frames of the function in other chains make the search compare chains.
    if (r->liveCount && (caller->child || r->overflow || ChainCount(r, caller->chainRoot) != r->liveCount))
        return NULL;
    BrixScriptFrame* f = r->ended;
    while (f && (f->function != fn || f == caller))
        f = f->listNext;
    *own = f != NULL;
    if (!f) {
        int32_t free = FirstFree(mod, ix);
        if (free < 0 || (uint32_t)free >= mod->frameCount)
            return NULL;
        f = mod->frames[free];
    }
    // A held block's entry stays listed: the search would not give it.
    if (f->held)
        return NULL;
    if (*own && f->indexed == kListedEnded && f->blockFrames == r && f->block == block)
        UnlistEnded(ix, r, f);
    else
        Unlist(mod, f);
    BsStartFrameRun(f, fn, block, TakePooledStack(ix, (int32_t)f->id, 0), 0, caller);
    f->blockFrames = r;
    return f;
}

}  // namespace

BrixScriptFrame* BsHoldCall(BrixScriptModule* mod, BrixScriptFunction* fn, BrixScriptFrame* caller, bool* own)
{
    BsFrameIndex* ix = mod->frameIndex;
    BrixScriptBlock* block = &fn->root;
    if (!ix || !ix->pooled || block->framesIndex != ix->serial || fn == &mod->root)
        return NULL;
    // Mostly the last frame of the function that ended is free to take, and its live frames (if
    // any) are all callers of the caller.
    BsBlockFrames* r = block->frames;
    BrixScriptFrame* f = r->ended;
    if (f && f->function == fn && f != caller && !f->held &&
        (!r->liveCount || (!caller->child && !r->overflow && ChainCount(r, caller->chainRoot) == r->liveCount))) {
        *own = true;
        UnlistEndedHead(r, f);
        BsStartFrameRun(f, fn, block, TakePooledStack(ix, (int32_t)f->id, 0), 0, caller);
        return f;
    }
    return HoldCallSearching(mod, ix, r, fn, caller, own);
}

void BsEnterHeldCall(BrixScriptModule* mod, BrixScriptFrame* f, BrixScriptFrame* caller, bool own)
{
    // An index built meanwhile may have listed it already.
    Unlist(mod, f);
    f->generation += own;
    f->stack->users = 1;
    f->caller = caller;
    f->chainRoot = caller->chainRoot;
    caller->child = f;
    List(mod, f);
}

namespace {

// BsEndHeldCall past its common case.
__attribute__((noinline)) void EndHeldCallListing(BrixScriptModule* mod, BrixScriptFrame* f, bool own)
{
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

}  // namespace

void BsEndHeldCall(BrixScriptModule* mod, BrixScriptFrame* f, bool own)
{
    // Mostly it ends above every ended frame of its block, and its stack, without texts, fits in
    // the pool and restarts its map without the stamps wrapping around.
    BsFrameIndex* ix = mod->frameIndex;
    BsBlockFrames* r = f->blockFrames;
    BrixScriptVariableStack* stack = f->stack;
    if (ix && ix->pooled < ix->poolCapacity && f->indexed == kUnlisted && r && r->block == f->block &&
        f->id < BRIXSCRIPT_MAX_FRAMES && (!r->ended || r->ended->id < f->id) && !HoldsText(stack) &&
        stack->mapStamp != UINT32_MAX) {
        f->stack = NULL;
        f->caller = NULL;
        f->generation += own ? 2 : 1;
        stack->used = 0;
        if (stack->mapFunction)
            stack->mapStamp++;
        ix->pool[ix->pooled++] = stack;
        ListEndedHead(ix, r, f);
        return;
    }
    EndHeldCallListing(mod, f, own);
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
    for (uint32_t k = 0; k + 1 < n; ++k)
        if (blocks[k]->frames->ended)
            return false;
    if (blocks[n - 1]->frames->ended != f || f->listNext || f->function != fn || f->block != blocks[n - 1] ||
        f == caller)
        return false;
    for (uint32_t k = 0; k < n; ++k)
        frames[k] = f;
    return true;
}
