// The frame table's index: per block the live and ended frames, and the free entries (shared by
// the frame table and the code that builds and drops the index).
#pragma once

#include "BRIXSCRIPTLIB/BrixScriptInternal.h"

namespace bsframes {

constexpr uint32_t kFreeWords = (BRIXSCRIPT_MAX_FRAMES + 63) / 64;
constexpr uint32_t kSummaryWords = (kFreeWords + 63) / 64;
constexpr uint32_t kChains = 4;

enum : uint8_t { kUnlisted = 0, kListedEnded = 1, kListedLive = 2 };

}  // namespace bsframes

// Live and ended frames of one block in one module's table.
struct BsBlockFrames {
    const BrixScriptBlock* block;
    BrixScriptFrame* ended;  // ended frames, highest id first
    BrixScriptFrame* endedTail;
    BrixScriptFrame* live;   // live frames, in no order
    uint32_t liveCount;
    // Live frames per chain for the first chains met; with overflow the counts are incomplete.
    struct {
        BrixScriptFrame* root;
        uint32_t count;
    } chains[bsframes::kChains];
    bool overflow;
    // Frames put into the ended list while it held others (by ListEnded).
    uint32_t insertions;
    // An ended frame a search gave past held ones only, and the insertions then: while it is held
    // in its own entry and nothing came in since, every frame before it is held too (held frames
    // end innermost first), and the next search may start past it.
    BrixScriptFrame* pastHeld;
    uint32_t pastHeldInsertions;
};

struct BsFrameIndex {
    uint64_t serial;          // tells indexes apart for the blocks' caches
    BsBlockFrames** records;  // open addressing by block
    uint32_t capacity;        // a power of two
    uint32_t recordCount;
    uint64_t freeBits[bsframes::kFreeWords];        // entry is free (ended)
    uint64_t freeSummary[bsframes::kSummaryWords];  // word of freeBits has a bit set
    // Stacks of ended frames kept for the next frames: never more than were in use at once.
    BrixScriptVariableStack** pool;
    uint32_t pooled;
    uint32_t poolCapacity;
    // Built over a table that running could not have made: frames remember nothing until every
    // frame is freed (it holds a count of g_bsFrameMemoryOff).
    bool irregular;
};

// The words of the frame table that working something out read, in the order it read them, to tell
// later whether the answer still holds. Each word is looked at again only while the ones before it
// hold, so that a pointer the work followed is followed again only while the table still has it
// (frames and records live as long as the index whose serial was read first).
struct BsTableReads {
    static constexpr uint32_t kMaxWords = 256;
    static constexpr uint32_t kSeenSize = 1024;  // a power of two above kMaxWords
    // A field read, looked at again through the aligned eight bytes that hold it (the table's
    // structures hold pointers, so these lie inside them), its own bits picked by mask.
    struct Word {
        const uint64_t* aligned;
        uint64_t mask;
        uint64_t value;
    };
    Word words[kMaxWords];
    uint32_t count = 0;
    bool full = false;
    uint16_t seen[kSeenSize] = {};  // 1 + the word of an address already noted, by its hash

    static uint64_t Load(const void* at, uint8_t size)
    {
        switch (size) {
        case 1: return *(const uint8_t*)at;
        case 2: return *(const uint16_t*)at;
        case 4: return *(const uint32_t*)at;
        default: return *(const uint64_t*)at;
        }
    }

    static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "a field's bits from its byte offset");
    static uint64_t LoadAligned(const uint64_t* aligned)
    {
        uint64_t v;
        __builtin_memcpy(&v, aligned, sizeof(v));
        return v;
    }

    void Note(const void* at, const void* value, uint8_t size)
    {
        const uint64_t* aligned = (const uint64_t*)((uintptr_t)at & ~(uintptr_t)7u);
        uint32_t shift = (uint32_t)((uintptr_t)at & 7u) * 8u;
        uint64_t mask = (size == 8 ? ~0ull : (1ull << (size * 8u)) - 1u) << shift;
        uint32_t h = (uint32_t)(((uintptr_t)aligned * 0x9E3779B97F4A7C15ull) >> 40) & (kSeenSize - 1);
        for (; seen[h]; h = (h + 1) & (kSeenSize - 1)) {
            // Fields that share a word are looked at together; a bit keeps what it first read.
            Word& w = words[seen[h] - 1];
            if (w.aligned == aligned) {
                w.value |= (Load(value, size) << shift) & mask & ~w.mask;
                w.mask |= mask;
                return;
            }
        }
        if (count == kMaxWords) {
            full = true;
            return;
        }
        Word& w = words[count];
        w.aligned = aligned;
        w.mask = mask;
        w.value = Load(value, size) << shift;
        seen[h] = (uint16_t)++count;
    }

    // None read.
    void Clear()
    {
        count = 0;
        full = false;
        memset(seen, 0, sizeof(seen));
    }

    // Every word read still holds what it held.
    bool Hold() const
    {
        if (full)
            return false;
        // Two at a time, each looked at before the next is read (a later word may lie in memory
        // that an earlier one's change let go).
        const Word* w = words;
        for (const Word* pairs = words + (count & ~1u); w != pairs; w += 2)
            if ((LoadAligned(w[0].aligned) & w[0].mask) != w[0].value ||
                (LoadAligned(w[1].aligned) & w[1].mask) != w[1].value)
                return false;
        return (count & 1u) == 0 || (LoadAligned(w->aligned) & w->mask) == w->value;
    }
};

// A field of the table read, noted when reads is set.
template <class T>
inline T BsRead(BsTableReads* reads, const T& field)
{
    static_assert(sizeof(T) == 1 || sizeof(T) == 2 || sizeof(T) == 4 || sizeof(T) == 8, "one word");
    static_assert(alignof(T) == sizeof(T), "inside one aligned word");
    T value = field;
    if (reads)
        reads->Note(&field, &value, (uint8_t)sizeof(T));
    return value;
}

namespace bsframes {

inline bool IsLinked(const BrixScriptFrame* f) { return f->stack || f->caller || f->child; }

// The live frames of r counted in the chain of root.
inline uint32_t ChainCount(const BsBlockFrames* r, const BrixScriptFrame* root)
{
    for (uint32_t i = 0; i < kChains; ++i)
        if (r->chains[i].root == root && r->chains[i].count)
            return r->chains[i].count;
    return 0;
}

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

inline void MarkFree(BsFrameIndex* ix, uint32_t id)
{
    uint32_t w = id / 64;
    uint64_t bit = 1ull << (id % 64);
    if (ix->freeBits[w] & bit)
        return;
    ix->freeBits[w] |= bit;
    ix->freeSummary[w / 64] |= 1ull << (w % 64);
}

inline void MarkTaken(BsFrameIndex* ix, uint32_t id)
{
    uint32_t w = id / 64;
    uint64_t left = ix->freeBits[w] & ~(1ull << (id % 64));
    ix->freeBits[w] = left;
    if (!left)
        ix->freeSummary[w / 64] &= ~(1ull << (w % 64));
}

inline void SetFree(BsFrameIndex* ix, uint32_t id, bool free)
{
    if (free)
        MarkFree(ix, id);
    else
        MarkTaken(ix, id);
}

BsBlockFrames* FindOrNewRecord(BsFrameIndex* ix, BrixScriptBlock* block);

// The record of a block, made when missing; NULL when out of memory.
inline BsBlockFrames* RecordOf(BsFrameIndex* ix, BrixScriptBlock* block)
{
    if (block->framesIndex == ix->serial)
        return block->frames;
    return FindOrNewRecord(ix, block);
}

inline bool IsTopLevelRoot(BrixScriptModule* mod, const BrixScriptFrame* f)
{
    return f->function == &mod->root && f->block == &mod->root.root;
}

// Puts a frame back into the index after its state changed.
void List(BrixScriptModule* mod, BrixScriptFrame* f);
// Makes the index over the table as it stands.
QSTATUS BuildIndex(BrixScriptContext* ctx, BrixScriptModule* mod);
// Drops the index; an irregular table stays counted unless its frames are being freed.
void DropIndex(BrixScriptModule* mod, bool framesFreed);

}  // namespace bsframes

// BsFrameToHold past the head of the block's ended list.
BrixScriptFrame* BsFrameToHoldPassing(BrixScriptModule* mod, BsBlockFrames* r, BrixScriptFunction* fn,
                                      const BrixScriptFrame* caller, bool* own);

// BsFrameToHoldPassing, starting past the record's pastHeld frame while that still holds (a deep
// recursion holds a frame of the block at every level).
BrixScriptFrame* BsFrameToHoldPastHeld(BrixScriptModule* mod, BsBlockFrames* r, BrixScriptFunction* fn,
                                       const BrixScriptFrame* caller, bool* own);

// A new entry at the end of the table, listed free as BsNewFrame lists it; NULL when the table is
// full or out of memory.
BrixScriptFrame* BsNewEntry(BrixScriptModule* mod);

// BsFirstFreeToHold past a held first free entry first.
BrixScriptFrame* BsNextFreeToHold(const BrixScriptModule* mod, const BsFrameIndex* ix, const BrixScriptFrame* first);

// BsFirstFreeOrNewToHold from first, the lowest entry marked free (-1: none).
BrixScriptFrame* BsFirstFreeOrNewPassing(BrixScriptModule* mod, const BsFrameIndex* ix, int32_t first);

// The first free entry no held frame stands in, past a few held ones; when there is none, the new
// entry the search makes at the end of the table (NULL when it cannot).
inline BrixScriptFrame* BsFirstFreeOrNewToHold(BrixScriptModule* mod, const BsFrameIndex* ix)
{
    int32_t id = bsframes::FirstMarked(ix);
    if (id >= 0 && (uint32_t)id < mod->frameCount) {
        BrixScriptFrame* f = mod->frames[id];
        if (f->indexed == bsframes::kListedEnded && !f->held)
            return f;
    }
    return BsFirstFreeOrNewPassing(mod, ix, id);
}

// What BsFrameToHoldPassing gives a block without ended frames when the first free entry, or the
// next marked one past a held first, is listed ended and not held; NULL when it takes more.
inline BrixScriptFrame* BsFirstFreeToHold(const BrixScriptModule* mod, const BsFrameIndex* ix)
{
    int32_t id = bsframes::FirstMarked(ix);
    if (id < 0 || (uint32_t)id >= mod->frameCount)
        return NULL;
    BrixScriptFrame* f = mod->frames[id];
    if (f->indexed != bsframes::kListedEnded)
        return NULL;
    return f->held ? BsNextFreeToHold(mod, ix, f) : f;
}

// BsFrameToHold, and for kFirstFreeInPlace (the run loop) also when the block's live frames are all
// in the caller's chain. A block without ended frames takes the first free entry, or the new one
// the search makes at the end of the table.
template <bool kFirstFreeInPlace>
inline BrixScriptFrame* BsFrameToHoldFrom(BrixScriptModule* mod, BrixScriptFunction* fn, BrixScriptBlock* block,
                                          const BrixScriptFrame* caller, bool* own)
{
    BsFrameIndex* ix = mod->frameIndex;
    if (!ix || block->framesIndex != ix->serial)
        return NULL;
    BsBlockFrames* r = block->frames;
    // In place, live frames of the block that are all in the caller's chain are its callers, which
    // the search passes over.
    if (r->liveCount && (!kFirstFreeInPlace || caller->child || r->overflow ||
                         bsframes::ChainCount(r, caller->chainRoot) != r->liveCount))
        return NULL;
    BrixScriptFrame* head = r->ended;
    if (head && !head->held && head->function == fn && head != caller) {
        *own = true;
        return head;
    }
    if (!head) {
        BrixScriptFrame* f = BsFirstFreeOrNewToHold(mod, ix);
        if (f) {
            *own = false;
            return f;
        }
    }
    return BsFrameToHoldPastHeld(mod, r, fn, caller, own);
}

inline BrixScriptFrame* BsFrameToHold(BrixScriptModule* mod, BrixScriptFunction* fn, BrixScriptBlock* block,
                                      const BrixScriptFrame* caller, bool* own)
{
    return BsFrameToHoldFrom<false>(mod, fn, block, caller, own);
}

inline BrixScriptFrame* BsFrameToHoldInPlace(BrixScriptModule* mod, BrixScriptFunction* fn, BrixScriptBlock* block,
                                             const BrixScriptFrame* caller, bool* own)
{
    return BsFrameToHoldFrom<true>(mod, fn, block, caller, own);
}

// Moves an ended frame that took another block, in the common case: the only ended frame of one
// block becomes the only one of another; false, with nothing changed, in any other case.
inline bool BsRelistAlone(BrixScriptModule* mod, BrixScriptFrame* f)
{
    BsFrameIndex* ix = mod->frameIndex;
    BrixScriptBlock* block = f->block;
    if (!ix || !block || block->framesIndex != ix->serial || f->indexed != bsframes::kListedEnded ||
        bsframes::IsLinked(f))
        return false;
    BsBlockFrames* from = f->blockFrames;
    BsBlockFrames* to = block->frames;
    if (!from || from == to || to->ended || from->ended != f || f->listNext)
        return false;
    BsTableChanged();
    from->ended = from->endedTail = NULL;
    f->blockFrames = to;
    to->ended = to->endedTail = f;
    return true;
}

// Moves the first free entry, to be held for block, to the block's ended list as ending it would
// move it, in the common case: it is alone in another block's list and block has none; false, with
// nothing changed, in any other case. The index shows no difference to the search meanwhile: a
// held frame is passed over in any list.
inline bool BsMoveAloneToHeldBlock(BrixScriptFrame* f, BrixScriptBlock* block)
{
    BsBlockFrames* from = f->blockFrames;
    BsBlockFrames* to = block->frames;
    if (to->ended || !from || from->ended != f || f->listNext || f->indexed != bsframes::kListedEnded ||
        bsframes::IsLinked(f))
        return false;
    from->ended = from->endedTail = NULL;
    f->blockFrames = to;
    to->ended = to->endedTail = f;
    return true;
}

// BsMoveAloneToHeldBlock of a free entry in no block's list (a new one).
inline bool BsMoveUnlistedToHeldBlock(BrixScriptFrame* f, BrixScriptBlock* block)
{
    BsBlockFrames* to = block->frames;
    if (to->ended || f->blockFrames || f->indexed != bsframes::kListedEnded || bsframes::IsLinked(f))
        return false;
    f->listPrev = f->listNext = NULL;
    f->blockFrames = to;
    to->ended = to->endedTail = f;
    return true;
}

// BsRelistAlone of a free entry in no block's list (a new one) into its block's empty ended list.
inline bool BsRelistNewAlone(BrixScriptModule* mod, BrixScriptFrame* f)
{
    BsFrameIndex* ix = mod->frameIndex;
    BrixScriptBlock* block = f->block;
    if (!ix || !block || block->framesIndex != ix->serial || f->id >= BRIXSCRIPT_MAX_FRAMES ||
        !BsMoveUnlistedToHeldBlock(f, block))
        return false;
    BsTableChanged();
    return true;
}

// Ends the held frame of a plain block that BsMoveAloneToHeldBlock moved: it only counts as ended.
inline void BsEndMovedHeldBlockFrame(BrixScriptFrame* f)
{
    BsTableChanged();
    f->stack = NULL;
    f->caller = NULL;
    f->generation++;
}

// Ends the held frame of a plain block as ending it for real would: its entry counts as ended once
// more when it was the block's own ended frame (the search took it), else it is relisted.
inline void BsEndHeldBlockFrame(BrixScriptModule* mod, BrixScriptFrame* f, bool own)
{
    BsTableChanged();
    f->stack = NULL;
    f->caller = NULL;
    if (own) {
        f->generation += 2;  // once when the search takes it, once when it ends
    } else {
        f->generation++;
        if (!BsRelistAlone(mod, f) && !BsRelistNewAlone(mod, f))
            BsRelist(mod, f);
    }
}

// A table entry left in a block of a run's frame: fn at pc, on that frame's stack, with no links.
inline void BsLeaveInBlock(BrixScriptFrame* f, BrixScriptFunction* fn, BrixScriptBlock* block, uint32_t pc,
                           const BrixScriptFrame* frame)
{
    BsTableChanged();
    f->function = fn;
    f->block = block;
    f->pc = pc;
    f->stack = NULL;
    f->borrowed = 1;
    f->child = NULL;
    f->caller = NULL;
    f->user = frame->user;
    f->chainRoot = frame->chainRoot;
}
