// One way a branching call loop's round goes from a call (script or host) to the next
// (BrixScriptBranchRounds.cpp): its data instructions compiled into a stretch (BsHostRound) whose path guards say whether the
// conditions on the way go this way, and the blocks it enters and ends, whose held frames it
// moves as the run loop would: each entry the frame search would give, worked out before the
// stretch runs from the table as it stands (a case it cannot work out leaves the way to the long
// way), and the frames' generations, lists and pcs as ending them leaves them.
#pragma once

#include "BRIXSCRIPTLIB/BrixScriptHostRound.h"
#include "BRIXSCRIPTLIB/BrixScriptHeldFrames.h"

// The words of the frame table that working a way's frames out read, with what they held: the
// frames worked out hold while every word still holds it. A field is looked at again through the
// aligned eight bytes that hold it (the table's structures hold pointers, so these lie inside
// them), its own bits picked by a mask.
struct BsTableWords {
    static constexpr uint32_t kMaxWords = 64;
    struct Word {
        const uint64_t* aligned;
        uint64_t mask;
        uint64_t value;
    };
    Word words[kMaxWords];
    uint32_t count;
    bool full;

    static uint64_t LoadAligned(const uint64_t* aligned)
    {
        uint64_t v;
        __builtin_memcpy(&v, aligned, sizeof(v));
        return v;
    }

    template <class T>
    T Read(const T& x)
    {
        static_assert(sizeof(T) <= 8 && 8 % sizeof(T) == 0, "a field inside one aligned word");
        const uint64_t* aligned = (const uint64_t*)((uintptr_t)&x & ~(uintptr_t)7u);
        uint32_t shift = (uint32_t)((uintptr_t)&x & 7u) * 8u;
        uint64_t mask = (sizeof(T) == 8 ? ~0ull : (1ull << (sizeof(T) * 8u)) - 1u) << shift;
        for (uint32_t k = 0; k < count; ++k)
            if (words[k].aligned == aligned) {
                words[k].mask |= mask;
                words[k].value = LoadAligned(aligned) & words[k].mask;
                return x;
            }
        if (count == kMaxWords)
            full = true;
        else
            words[count++] = {aligned, mask, LoadAligned(aligned) & mask};
        return x;
    }

    bool Hold() const
    {
        for (const Word *w = words, *end = words + count; w < end; ++w)
            if ((LoadAligned(w->aligned) & w->mask) != w->value)
                return false;
        return true;
    }
};

struct BsBranchWay {
    // Most blocks a way enters and ends, and most ways from one call.
    static constexpr uint32_t kMaxEvents = 16;
    static constexpr uint32_t kMaxWays = 8;
    // Deepest held frames below the loop's.
    static constexpr uint32_t kMaxOpen = 6;

    struct Event {
        BrixScriptBlock* block;
        uint32_t pc;  // entered: the caller's pc past its ENTER_BLOCK; ended: the frame's pc
        bool end;
    };
    // A held frame as the way moves them, and how it is held (BsHold::kHeldOwn, kHeldFree or
    // kHeldMoved).
    struct Held {
        BrixScriptFrame* frame;
        uint8_t kind;
    };
    // The frames a way's events take and leave, worked out from the table as it stands.
    struct Plan {
        Held taken[kMaxEvents];  // for each event: the frame entered or ended
        Held open[kMaxOpen];     // the held frames when the way starts (outermost first)
        uint32_t openCount;
        // The frames the events take that are not their blocks' own ended frames (movers), which
        // they leave where the plan says; every other one only comes back to where it was (its
        // generation and pc aside). Not keepsState: they take more than kMaxMovers such frames.
        static constexpr uint32_t kMaxMovers = 2;
        BrixScriptFrame* movers[kMaxMovers];
        uint32_t moverCount;
        bool keepsState;
        uint64_t serial;  // tells plans apart, for as long as the library runs
        // With no free entry among the frames taken, the events' moves as what they leave: each
        // frame's last state and each ended list's last head, written in one pass (netMoves).
        struct FrameMove {
            BrixScriptFrame* frame;
            BrixScriptFrame* caller;  // the caller it last started under (NULL: the loop's frame)
            BrixScriptBlock* block;   // started on the way: the block it last ran; else NULL
            BsBlockFrames* list;      // moved to another block's list: the last one; else NULL
            uint32_t pc;
            uint32_t generations;  // counted as ended this many times more
            uint8_t held;          // its held mark at the end
            bool callerOnly;       // only its pc changes (a caller of blocks entered)
        };
        struct ListMove {
            BsBlockFrames* list;
            BrixScriptFrame* head;  // its only ended frame at the end, or NULL
        };
        static constexpr uint32_t kMaxFrameMoves = kMaxEvents + kMaxOpen + 1;
        static constexpr uint32_t kMaxListMoves = 2 * kMaxEvents;
        FrameMove frameMoves[kMaxFrameMoves];
        uint32_t frameMoveCount;
        ListMove listMoves[kMaxListMoves];
        uint32_t listMoveCount;
        BrixScriptFrame* innermost;  // the innermost held frame at the end (NULL: none)
        int32_t depthChange;
        uint32_t loopPc;  // with setsLoopPc: the loop frame's pc at the end
        bool setsLoopPc;
        bool netMoves;
    };

    const BrixScriptInstruction* from;  // the call it starts after (NULL: the start of a round)
    BrixScriptBlock* toBlock;           // and the next call's place
    uint32_t toPc;
    uint32_t instructions;  // counted between the two calls
    int32_t lastCode;       // the last code the way leaves (0: the one the call left)
    uint8_t wraps;          // rounds it goes into
    // It goes on to the start of a round without a call on the way (toBlock the loop block, toPc
    // 0): a round that calls nothing.
    bool endsRound;
    Event events[kMaxEvents];
    uint32_t eventCount;
    // The counts of the blocks it reads, as compiled.
    BrixScriptBlock* blocks[kMaxEvents + 2];
    uint32_t counts[kMaxEvents + 2];
    uint32_t blockCount;

    // Whether the blocks it was compiled from still stand so.
    bool Current() const
    {
        for (uint32_t k = 0; k < blockCount; ++k)
            if (blocks[k]->count != counts[k])
                return false;
        return true;
    }

    // The frames worked out last from a few states of the table (the frames of a round may go
    // through some in turn), and the words each was worked out from: one may be taken while its
    // words hold, once a run of the way the long way from that state left the frames as it said
    // (checked). A round runner names the last few states of the table a kept plan's words were
    // found to hold in (its state, with the serials of the plans that moved each mover last;
    // kNoState: none) and may take that plan again in such a state without looking: a way taken
    // after one of several others finds the same frames in as many states.
    static constexpr uint32_t kKeptPlans = 4;
    static constexpr uint32_t kHeldStates = 4;
    static constexpr uint64_t kNoState = ~0ull;
    struct Moves {
        uint64_t last[Plan::kMaxMovers];
        bool operator==(const Moves& o) const { return last[0] == o.last[0] && last[1] == o.last[1]; }
    };
    struct KeptPlan {
        Plan plan;
        BsTableWords reads;
        bool planned;
        bool checked;
    };
    KeptPlan kept[kKeptPlans];
    uint32_t replaced;  // the kept plan worked out again next
    struct HeldState {
        uint64_t state;
        Moves after;
        uint32_t plan;  // the kept plan's index
    };
    HeldState heldStates[kHeldStates];
    uint32_t heldNext;  // the entry noted next (the oldest)
    void NoteHeld(uint64_t state, const Moves& after, uint32_t plan)
    {
        heldStates[heldNext] = {state, after, plan};
        heldNext = (heldNext + 1) % kHeldStates;
    }
    void ForgetHeld(uint32_t plan)
    {
        for (HeldState& h : heldStates)
            h.state = h.plan == plan ? kNoState : h.state;
    }

    // The frames the events take from the table as it stands, in state (as the round runner
    // names it), with held the run's held frames (innermost of them the calling block's, or none
    // when the loop block calls) and loop the loop's frame; NULL when the frame search cannot be
    // followed so.
    __attribute__((always_inline)) KeptPlan* PlanNow(BrixScriptModule* mod, const BsHold::HeldFrames& held,
                                                     const BrixScriptFrame* loop, uint64_t state, const Moves& after)
    {
        for (const HeldState& h : heldStates)
            if (h.state == state && h.after == after && kept[h.plan].planned)
                return &kept[h.plan];
        for (uint32_t k = 0; k < kKeptPlans; ++k)
            if (kept[k].planned && kept[k].reads.Hold()) {
                NoteHeld(state, after, k);
                return &kept[k];
            }
        uint32_t index = replaced;
        KeptPlan& p = kept[index];
        replaced = (replaced + 1) % kKeptPlans;
        p.reads.count = 0;
        p.reads.full = false;
        p.checked = false;
        // Frames worked out from more words than are kept are never checked, nor taken.
        p.planned = PlanFrames(mod, held, loop, &p.plan, &p.reads) && !p.reads.full;
        ForgetHeld(index);
        if (p.planned)
            NoteHeld(state, after, index);
        return p.planned ? &p : NULL;
    }
    // Works out the frames the events take, noting the words of the table it reads in reads.
    bool PlanFrames(BrixScriptModule* mod, const BsHold::HeldFrames& held, const BrixScriptFrame* loop, Plan* plan,
                    BsTableWords* reads) const;
    // Moves the held frames as plan says (after the stretch wrote the stack); returns the innermost
    // frame, where the next call is made.
    BrixScriptFrame* MoveFrames(BrixScriptModule* mod, BsHold::HeldFrames& held, BrixScriptFrame* loop,
                                const Plan& plan) const;

private:
    // Works out plan's net moves (plan->netMoves false: the events move the frames one by one).
    void NetMoves(const BrixScriptFrame* loop, Plan* plan) const;
};

// Compiles the ways from the call at fromPc of block from (held in the blocks the loop enters to
// reach it) to the next call or to the start of the round after one without a call, or
// (kBranchRoundStart) the ways of rounds of the loop block that call nothing, for the stack as it
// stands: each a stretch kept with the loop block, in the chain *ways points to; returns how many
// were made.
constexpr uint32_t kBranchRoundStart = ~0u;
uint32_t BsCompileBranchWays(BrixScriptFunction* fn, BrixScriptBlock* loop, BrixScriptBlock* from, uint32_t fromPc,
                             BrixScriptVariableStack* s, BsHostRound** ways);
