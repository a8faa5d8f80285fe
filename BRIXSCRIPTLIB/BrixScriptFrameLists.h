// The frame index's lists and the stack pool: the small steps the frame table and the held frames
// (BrixScriptFrames.cpp, BrixScriptHeldCalls.cpp) take to keep the index up to date. The operations
// made of them count the change (BsTableChanged), the steps do not.
#pragma once

#include <cstring>

#include "BRIXSCRIPTLIB/BrixScriptFrameIndex.h"

namespace bsframes {

// The lowest entry above id marked free, or -1.
inline int32_t NextMarked(const BsFrameIndex* ix, uint32_t id)
{
    uint32_t from = id + 1;
    uint32_t w = from / 64;
    if (w >= kFreeWords)
        return -1;
    uint64_t bits = ix->freeBits[w] & (~0ull << (from % 64));
    if (bits)
        return (int32_t)(w * 64 + (uint32_t)__builtin_ctzll(bits));
    for (uint32_t next = w + 1; next < kFreeWords;) {
        uint32_t s = next / 64;
        uint64_t words = ix->freeSummary[s] & (~0ull << (next % 64));
        if (words) {
            uint32_t x = s * 64 + (uint32_t)__builtin_ctzll(words);
            return (int32_t)(x * 64 + (uint32_t)__builtin_ctzll(ix->freeBits[x]));
        }
        next = (s + 1) * 64;
    }
    return -1;
}

// FirstFree past marks of entries not listed ended, which it clears.
int32_t FirstFreeClearing(const BrixScriptModule* mod, BsFrameIndex* ix);

// The lowest free entry, or -1. The entry of a held call taken from the head of its block's ended
// list keeps its mark (ending it marks it again): marks of entries not listed ended go on the way.
inline int32_t FirstFree(const BrixScriptModule* mod, BsFrameIndex* ix)
{
    int32_t id = FirstMarked(ix);
    return IsFreeEntry(mod, id) ? id : FirstFreeClearing(mod, ix);
}

// Counts a live frame in or out of its chain's count.
void CountChain(BsBlockFrames* r, BrixScriptFrame* root, int delta);

inline void ListRemove(BrixScriptFrame** head, BrixScriptFrame* f)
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

// A record without live frames has no chain counts and no overflow: the last live frame to go
// clears them, so that the first one to come is counted without a search.
inline void UnlistLive(BsBlockFrames* r, BrixScriptFrame* f)
{
    ListRemove(&r->live, f);
    if (--r->liveCount) {
        CountChain(r, f->chainRoot, -1);
    } else {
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
    if (r->liveCount++) {
        CountChain(r, f->chainRoot, 1);
    } else {
        r->chains[0].root = f->chainRoot;
        r->chains[0].count = 1;
    }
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
    r->insertions += r->ended != NULL;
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

// ListEnded of a frame whose id is above every ended frame of r, the record of a function's root
// block (not counted in its insertions: no search passes held frames there).
__attribute__((always_inline)) inline void ListEndedHead(BsFrameIndex* ix, BsBlockFrames* r, BrixScriptFrame* f)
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
void Unlist(BrixScriptModule* mod, BrixScriptFrame* f);

// BsEndFrame of the top-level frame a host's call ran under, listed live in its own record with no
// links: its stack keeps its slots. False, with nothing changed, for any other frame.
inline bool EndAnchorInPlace(BrixScriptModule* mod, BrixScriptFrame* f)
{
    BsBlockFrames* r = OwnRecord(mod, f);
    if (!r || f->indexed != kListedLive || f->caller || f->child || f->stack != &mod->globals || !f->borrowed ||
        !IsTopLevelRoot(mod, f))
        return false;
    BsTableChanged();
    UnlistLive(r, f);
    mod->globals.users--;
    f->stack = NULL;
    f->generation++;
    ListEnded(mod->frameIndex, r, f);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Stacks

// A stack for a new frame of fn in entry owner: the last one of the pool, else a new one with the
// room its first slot would make; NULL when out of memory.
BrixScriptVariableStack* TakeStack(BrixScriptModule* mod, int32_t owner, BrixScriptFunction* fn);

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

// Whether a slot in use holds a text.
inline bool HoldsText(const BrixScriptVariableStack* s)
{
    const BrixScriptValue* end = s->slots + s->used;
    for (const BrixScriptValue* v = s->slots; v != end; ++v)
        if (v->kind == BRIXSCRIPT_KIND_STRING)
            return true;
    return false;
}

// Frees the texts of the slots in use, which become unknown.
void FreeTexts(BrixScriptVariableStack* s);

// Empties a stack that goes back to the pool: its texts are freed and its symbol map forgets
// every slot at once (slots above the used count are written before they are read again).
__attribute__((always_inline)) inline void EmptyForPool(BrixScriptVariableStack* s)
{
    if (HoldsText(s))
        FreeTexts(s);
    s->used = 0;
    if (s->mapFunction)
        BsStartMap(s, s->mapFunction);
}
// Gives a stack back to the pool, or frees it when the pool is full.
void ReleaseStack(BrixScriptModule* mod, BrixScriptVariableStack* s);

}  // namespace bsframes
