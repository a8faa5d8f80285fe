// The frame table's moves in a fused loop's iterations: the entries the held frames of the blocks an
// iteration enters take, as the frame search would give them, and the states of the table they go
// through. The words of the table the work reads can be noted (BsLoopTable::reads), so that a loop
// entered again with the table as it was takes the moves worked out before.
#include "BRIXSCRIPTLIB/BrixScriptFrameLists.h"

using namespace bsframes;

namespace {

// FirstMarked and NextMarked, noting the words they read.
int32_t FirstMarkedRead(const BsFrameIndex* ix, BsTableReads* rd)
{
    for (uint32_t s = 0; s < kSummaryWords; ++s) {
        uint64_t summary = BsRead(rd, ix->freeSummary[s]);
        if (!summary)
            continue;
        uint32_t w = s * 64 + (uint32_t)__builtin_ctzll(summary);
        return (int32_t)(w * 64 + (uint32_t)__builtin_ctzll(BsRead(rd, ix->freeBits[w])));
    }
    return -1;
}

int32_t NextMarkedRead(const BsFrameIndex* ix, uint32_t id, BsTableReads* rd)
{
    uint32_t from = id + 1;
    uint32_t w = from / 64;
    if (w >= kFreeWords)
        return -1;
    uint64_t bits = BsRead(rd, ix->freeBits[w]) & (~0ull << (from % 64));
    if (bits)
        return (int32_t)(w * 64 + (uint32_t)__builtin_ctzll(bits));
    for (uint32_t next = w + 1; next < kFreeWords;) {
        uint32_t s = next / 64;
        uint64_t words = BsRead(rd, ix->freeSummary[s]) & (~0ull << (next % 64));
        if (words) {
            uint32_t x = s * 64 + (uint32_t)__builtin_ctzll(words);
            return (int32_t)(x * 64 + (uint32_t)__builtin_ctzll(BsRead(rd, ix->freeBits[x])));
        }
        next = (s + 1) * 64;
    }
    return -1;
}

// Where an entered entry is listed in a state: nowhere, marked with its block, so that states that
// differ in the blocks entered differ.
inline BsBlockFrames* EnteredMark(const BrixScriptBlock* block) { return (BsBlockFrames*)((uintptr_t)block | 1); }
inline bool IsEntered(const BsBlockFrames* at) { return !at || ((uintptr_t)at & 1); }

// A loop's table entries as one iteration goes, from one of the table's states: where each is
// listed (EnteredMark while its frame is held) and what the iteration leaves in it.
struct LoopRound {
    BsLoopTable* table;
    BrixScriptModule* mod;
    BrixScriptFunction* fn;
    BsBlockFrames* at[BS_LOOP_MAX_ENTRIES];
    BsLoopFrameEffect* effects;
    uint32_t effectCount = 0;

    int32_t Find(const BrixScriptFrame* f) const
    {
        for (uint32_t i = 0; i < table->entryCount; ++i)
            if (table->entries[i] == f)
                return (int32_t)i;
        return -1;
    }

    // A new entry, listed in every state as the table has it.
    int32_t Add(BrixScriptFrame* f)
    {
        if (table->entryCount == BS_LOOP_MAX_ENTRIES)
            return -1;
        uint32_t k = table->entryCount++;
        table->entries[k] = f;
        BsBlockFrames* listed = BsRead(table->reads, f->blockFrames);
        for (uint32_t s = 0; s < table->stateCount; ++s)
            table->listed[s][k] = listed;
        at[k] = listed;
        return (int32_t)k;
    }

    BsLoopFrameEffect* EffectOf(uint32_t entry)
    {
        for (uint32_t i = 0; i < effectCount; ++i)
            if (effects[i].entry == entry)
                return &effects[i];
        effects[effectCount] = {entry, NULL, 0, 0};
        return &effects[effectCount++];
    }

    // The entry the frame search gives block r entered from a frame of the iteration: the block's
    // highest ended frame, else the lowest free entry; -1 when the search would have to run further
    // (or the table grow).
    int32_t Take(BsBlockFrames* r, bool* own)
    {
        BsTableReads* rd = table->reads;
        BrixScriptFrame* best = NULL;
        for (BrixScriptFrame* f = BsRead(rd, r->ended); f; f = BsRead(rd, f->listNext)) {
            if (BsRead(rd, f->held) || BsRead(rd, f->function) != fn)
                return -1;
            if (Find(f) < 0) {
                best = f;
                break;
            }
        }
        for (uint32_t i = 0; i < table->entryCount; ++i)
            // A frame keeps its id while it lives.
            if (at[i] == r && (!best || table->entries[i]->id > best->id))
                best = table->entries[i];
        *own = best != NULL;
        BsFrameIndex* ix = mod->frameIndex;
        constexpr uint32_t kMaxPassed = 32;
        uint32_t passed = 0;
        for (int32_t id = best ? -1 : FirstMarkedRead(ix, rd); !best && id >= 0;
             id = NextMarkedRead(ix, (uint32_t)id, rd)) {
            if ((uint32_t)id >= BsRead(rd, mod->frameCount) || ++passed > kMaxPassed)
                return -1;
            BrixScriptFrame* f = BsRead(rd, BsRead(rd, mod->frames)[id]);
            if (BsRead(rd, f->indexed) != kListedEnded)
                continue;
            int32_t k = Find(f);
            if (BsRead(rd, f->held) || (k >= 0 && IsEntered(at[k])))
                continue;
            best = f;
        }
        if (!best || BsRead(rd, best->indexed) != kListedEnded || !BsRead(rd, best->blockFrames))
            return -1;
        int32_t k = Find(best);
        if (k < 0 && (k = Add(best)) < 0)
            return -1;
        at[k] = NULL;
        return k;
    }
};

}  // namespace

bool BsLoopFramesStretch(BrixScriptModule* mod, BrixScriptFunction* fn, const BrixScriptFrame* caller, BsLoopTable* t,
                         uint32_t from, const BsLoopFrameEvent* events, uint32_t n, int32_t* open, uint32_t* openCount,
                         bool leavesOpen, uint32_t* to, BsLoopFrameEffect* effects, uint32_t* effectCount)
{
    BsTableReads* rd = t->reads;
    BsFrameIndex* ix = BsRead(rd, mod->frameIndex);
    if (!ix)
        return false;
    uint64_t serial = BsRead(rd, ix->serial);
    if (BsRead(rd, caller->child) || from >= t->stateCount)
        return false;
    LoopRound round{t, mod, fn, {}, effects};
    for (uint32_t i = 0; i < t->entryCount; ++i)
        round.at[i] = t->listed[from][i];
    uint32_t depth = *openCount;
    for (uint32_t i = 0; i < n; ++i) {
        BrixScriptBlock* block = events[i].block;
        if (BsRead(rd, block->framesIndex) != serial)
            return false;
        // The index gives a block one record for its life.
        BsBlockFrames* r = block->frames;
        if (BsRead(rd, r->liveCount))
            return false;
        if (!events[i].end) {
            bool own;
            int32_t k = depth < BS_LOOP_MAX_ENTRIES ? round.Take(r, &own) : -1;
            if (k < 0 || t->entries[k] == caller)
                return false;
            // The search takes an ended frame of the block, which counts as ended once more, or a free
            // entry, which is only new; ending it counts once.
            round.EffectOf((uint32_t)k)->generations += own ? 2 : 1;
            round.at[k] = EnteredMark(block);
            open[depth++] = k;
            continue;
        }
        if (!depth)
            return false;
        int32_t k = open[--depth];
        round.at[k] = r;
        BsLoopFrameEffect* e = round.EffectOf((uint32_t)k);
        e->block = block;
        e->pc = events[i].endPc;
    }
    if (depth && !leavesOpen)
        return false;
    *openCount = depth;
    *effectCount = round.effectCount;
    for (uint32_t s = 0; s < t->stateCount; ++s) {
        if (!memcmp(t->listed[s], round.at, t->entryCount * sizeof(round.at[0]))) {
            *to = s;
            return true;
        }
    }
    if (t->stateCount == t->stateLimit)
        return false;
    memcpy(t->listed[t->stateCount], round.at, t->entryCount * sizeof(round.at[0]));
    *to = t->stateCount++;
    return true;
}

bool BsLoopFramesStep(BrixScriptModule* mod, BrixScriptFunction* fn, const BrixScriptFrame* caller, BsLoopTable* t,
                      uint32_t from, const BsLoopFrameEvent* events, uint32_t n, uint32_t* to,
                      BsLoopFrameEffect* effects, uint32_t* effectCount)
{
    int32_t open[BS_LOOP_MAX_ENTRIES];
    uint32_t depth = 0;
    return BsLoopFramesStretch(mod, fn, caller, t, from, events, n, open, &depth, false, to, effects, effectCount);
}

void BsLoopFramesList(BrixScriptModule* mod, const BsLoopTable* t, uint32_t state)
{
    for (uint32_t k = 0; k < t->entryCount; ++k)
        if (t->entries[k]->blockFrames != t->listed[state][k])
            BsRelist(mod, t->entries[k]);
}
