// The stretch of a host loop's round from the return of its host call to the same call in the next
// round (or a call loop's from one script call to the next), run as a program over 32-bit values:
// the rest of the calling block, the blocks after it, the next round's conditions and the calling
// block up to the call. It is compiled for the stack as the call left it; each time it runs it
// checks that the stack still stands so and that every condition holds, works the values out, and
// only then writes the stack as the call finds it.
#pragma once

#include "BRIXSCRIPTLIB/BrixScriptLoopModel.h"

struct BsBranchWay;

// How many loop runs have taken a compiled stretch (checked against a stretch run the long way).
extern uint64_t g_bsHostStretchesTaken;

// Kept with the loop block for as long as its blocks keep their instructions.
class BsHostRound {
public:
    // Not checked yet, checked against a round run the long way and taken, or refused.
    enum : uint8_t { kUnchecked, kTaken, kRefused };
    BsHostRound() = default;
    BsHostRound(const BsHostRound&) = delete;
    BsHostRound& operator=(const BsHostRound&) = delete;
    ~BsHostRound();

    uint8_t state = kUnchecked;
    uint32_t checks = 0;            // loop runs that set out to check it
    BsHostRound* next = nullptr;  // the block's stretch from another call
    BsBranchWay* way = nullptr;   // a branching loop's: the way it goes (owned)

    // The stretch from the call at fromPc to the next call, at toPc (a later round's when toPc is
    // not after fromPc), of the loop block and its entered blocks (the first makes the calls and
    // is entered at enterPc of the loop; with none, the loop block makes them), for the stack as
    // the call at fromPc left it; false when the stretch cannot run so.
    bool Compile(BrixScriptFunction* fn, const BrixScriptBlock* loop, BrixScriptBlock* const* entered, uint32_t count,
                 uint32_t enterPc, uint32_t fromPc, uint32_t toPc, BrixScriptVariableStack* s);
    // The stretch of fn that model m followed over the stack s as it stands, up to a call (m_used as
    // it finds the stack); false when it cannot run so. wholeMap: it guards every symbol's slot in
    // the map, looked for or not, and the kind and decl of every declared slot below the base, so
    // that it tells any stretch after it what the map and those slots hold.
    bool CompileModel(const BrixScriptFunction* fn, BsLoopModel::Model& m, const BrixScriptVariableStack* s,
                      bool wholeMap);
    // Runs the stretch: when the stack still stands as compiled and the stretch's conditions hold,
    // writes its effect on the stack and returns true; else leaves it alone.
    // mapKnown: the map is known to hold what the map guards look for (FollowsFrom); mapWritten:
    // and what the stretch writes to it;
    // kindsKnown: the slots guarded hold the kinds and decls looked for, but those a call may write.
    bool Run(BrixScriptVariableStack* s, bool mapKnown, bool mapWritten, bool kindsKnown);
    // Run in two steps: whether the stack stands as compiled and the conditions hold (the values
    // worked out), and then, with nothing written to the stack in between, the writes (false when
    // they cannot be made, the stack left alone).
    bool Check(const BrixScriptVariableStack* s, bool mapKnown, bool kindsKnown);
    bool WriteHeld(BrixScriptVariableStack* s, bool mapWritten);
    // The same, writing the effect on copies of the stack's slots and map instead.
    bool Expect(const BrixScriptVariableStack* s, BrixScriptValue* slots, BsSlotOfSymbol* map, uint32_t* used);
    // What holds whenever the stretch starts at the call that before ended at, right after before
    // ran and the call came back, with nothing else changing the stack (and, earlier given, the
    // same between earlier and before): a call leaves the map alone, so the map guards hold when
    // before's guards and writes, or for the entries before does not touch earlier's, left the map
    // so (map), and the stretch's map writes are made already when they left those entries so as
    // well (written, never without map); the guards on slots no call writes hold when before's guards and writes left their
    // kinds and decls so (kinds), for a call that writes no slot but its result's (a host call, a
    // straight script call: the caller tells). Worked out once for each stretch before it, and
    // for each pair when before alone leaves entries unsaid (settled: it does not).
    struct Follows {
        bool map;
        bool kinds;
        bool written;
        bool settled;
    };
    Follows FollowsFrom(const BsHostRound* before, const BsHostRound* const& earlier)
    {
        for (uint32_t k = 0; k < kFollowAnswers; ++k)
            if (m_followBefore[k] == before)
                return m_follows[k].settled ? m_follows[k] : FollowsFromTwo(before, earlier);
        Follows known = WorkOutFollows(before);
        return known.settled ? known : FollowsFromTwo(before, earlier);
    }
    // The call the stretch ends at is a host function's.
    bool hostCallAfter = false;
    // Whether it was compiled for these blocks as they stand now.
    bool MadeFor(const BrixScriptFunction* fn, const BrixScriptBlock* loop, BrixScriptBlock* const* entered,
                 uint32_t count) const;
    // The blocks it was compiled to enter and where the loop enters the first, when fn's loop block
    // still has the instructions it had then (a block only grows, and they are read from it alone).
    bool EntriesFor(const BrixScriptFunction* fn, const BrixScriptBlock* loop, BrixScriptBlock** entered,
                    uint32_t* count, uint32_t* enterPc) const
    {
        if (fn != m_fn || loop->count != m_counts[0])
            return false;
        for (uint32_t k = 0; k < m_enteredCount; ++k)
            entered[k] = m_entered[k];
        *count = m_enteredCount;
        *enterPc = m_enterPc;
        return true;
    }
    uint32_t FromPc() const { return m_fromPc; }
    uint32_t ToPc() const { return m_toPc; }
    // Whether the stretch runs into the next round, and the instructions it runs (the call at its
    // end among them).
    bool Wraps() const { return m_toPc <= m_fromPc; }
    uint32_t Instructions() const { return m_instructions; }
    // The most slots the stretch writes, and the stack's map size it was compiled for.
    uint32_t Reach() const { return m_reach; }
    uint32_t MapSize() const { return m_mapSize; }

private:
    // Slots are named by their byte offsets among a stack's slots (at), which the run adds to the
    // slots' address as they are.
    static uint32_t SlotOffset(uint32_t slot) { return slot * (uint32_t)sizeof(BrixScriptValue); }
    static BrixScriptValue& SlotAt(BrixScriptValue* slots, uint32_t at)
    {
        return *(BrixScriptValue*)((char*)slots + at);
    }
    static const BrixScriptValue& SlotAt(const BrixScriptValue* slots, uint32_t at)
    {
        return *(const BrixScriptValue*)((const char*)slots + at);
    }

    // A slot's kind and decl (and an alias's target) as found; its value goes to node input (to
    // the node past the last when the stretch does not read it). byCall: a slot a call may write
    // (a hidden variable's, or one with no decl).
    struct SlotGuard {
        uint32_t at;
        uint32_t input;
        uint8_t kind;
        bool byCall;
        uintptr_t target;  // an alias's
        const BrixScriptSymbol* decl;
    };
    struct MapGuard {
        uint32_t index;
        int32_t slot;  // -1: no slot
    };
    struct Input {
        uint32_t node;
        uint32_t at;
    };
    // A slot whose kind and decl stay as guarded: its value from a node.
    struct ValueWrite {
        uint32_t at;
        uint32_t node;
    };
    // A slot written: kind and decl (whole) or the kind alone, the value from a node or fixed.
    struct SlotWrite {
        uint32_t at;
        uint8_t kind;
        bool whole;
        int32_t node;  // -1: value
        uintptr_t value;
        BrixScriptSymbol* decl;
    };

    // A slot given a text that the stretch shares: a slot's (from) or a literal's (from -1, text);
    // freed: the text of slot keep (the slot itself, or from when the text moves from a slot the
    // stretch drops) is freed too (its index among the frees, else -1), and when keep holds that
    // very text its hold carries over instead (neither shared nor freed). The slot takes its kind
    // and decl with the text (the other writes leave it alone).
    struct TextWrite {
        uint32_t slot;
        int32_t from;
        uintptr_t text;
        int32_t freed;
        uint32_t keep;
        uint8_t kind;
        BrixScriptSymbol* decl;
    };
    static TextWrite TextWriteOf(const BsLoopModel::ModelSlot& v);

    // What a stretch is compiled into before it is kept in storage of its size.
    struct Parts;

    bool Guard(const BsLoopModel::Model& m, const BrixScriptVariableStack* s, Parts& p);
    static void GuardWholeMap(const BrixScriptVariableStack* s, Parts& p);
    static void GuardDeclaredSlots(const BsLoopModel::Model& m, const BrixScriptVariableStack* s, Parts& p);
    bool Writes(const BsLoopModel::Model& m, const BrixScriptVariableStack* s, Parts& p);
    bool Keep(const BsLoopModel::Model& m, const Parts& p);
    bool Holds(const BrixScriptVariableStack* s, bool mapKnown, bool kindsKnown);
    bool WriteAll(BrixScriptVariableStack* s, bool mapWritten);
    // The slot before leaves symbol index with (-1: none); false when it does not say. *exact: the
    // entry is left as a write of that slot leaves it (not only found without a slot).
    static bool SlotAfter(const BsHostRound* before, uint32_t index, int32_t* slot, bool* exact);
    // The same after before ran, or after earlier when before does not say.
    static bool SlotAfterRuns(const BsHostRound* before, const BsHostRound* earlier, uint32_t index, int32_t* slot,
                              bool* exact)
    {
        return SlotAfter(before, index, slot, exact) || (earlier && SlotAfter(earlier, index, slot, exact));
    }
    // Whether this stretch starts at the call where before ends, for the same stack.
    bool StartsAfter(const BsHostRound* before) const
    {
        return before->m_fn == m_fn && before->m_mapSize == m_mapSize && before->m_toPc == m_fromPc;
    }
    // The answer for before alone, or after earlier and before (earlier NULL: before alone).
    Follows Answer(const BsHostRound* before, const BsHostRound* earlier) const;
    Follows WorkOutFollows(const BsHostRound* before);
    Follows FollowsFromTwo(const BsHostRound* before, const BsHostRound* earlier)
    {
        for (uint32_t k = 0; k < kFollowAnswers; ++k)
            if (m_twoBefore[k] == before && m_twoEarlier[k] == earlier)
                return m_twoFollows[k];
        return WorkOutTwo(before, earlier);
    }
    Follows WorkOutTwo(const BsHostRound* before, const BsHostRound* earlier);
    bool KindsFollow(const BsHostRound* before) const;
    // The kind and decl this stretch leaves slot at with; false when it does not say.
    bool SlotLeft(uint32_t at, uint8_t* kind, const BrixScriptSymbol** decl) const;
    void Write(BrixScriptValue* slots, BsSlotOfSymbol* map, uint32_t stamp, uint32_t* used, bool mapWritten) const;
    const char* TextOf(const TextWrite& w, const BrixScriptValue* slots) const
    {
        return w.from >= 0 ? (const char*)slots[w.from].value : (const char*)w.text;
    }
    static void WriteText(BrixScriptValue* slots, const TextWrite& w, const char* text)
    {
        slots[w.slot] = {w.kind, (uintptr_t)text, w.decl};
    }
    bool ShareTexts(BrixScriptVariableStack* s, bool mapWritten);
    void CompareTexts(const BrixScriptVariableStack* s) const;
    bool RunComparingTexts(BrixScriptVariableStack* s, bool mapKnown, bool mapWritten, bool kindsKnown);
    bool CheckComparingTexts(const BrixScriptVariableStack* s, bool mapKnown, bool kindsKnown);
    bool CarryTexts(BrixScriptVariableStack* s, bool mapWritten);
    bool SwapText(BrixScriptVariableStack* s, bool mapWritten, const char* text);
    bool SwapTextFreeing(BrixScriptVariableStack* s, bool mapWritten);

    const BrixScriptFunction* m_fn = nullptr;
    uint32_t m_fromPc = 0;
    uint32_t m_toPc = 0;
    uint32_t m_instructions = 0;
    uint32_t m_enteredCount = 0;
    uint32_t m_counts[BS_LOOP_MAX_ENTERED + 1];  // of the loop block and the entered ones
    BrixScriptBlock* m_entered[BS_LOOP_MAX_ENTERED];
    uint32_t m_enterPc = 0;
    uint32_t m_used = 0;                         // when the stretch starts
    uint32_t m_end = 0;                          // when the call finds it
    uint32_t m_peak = 0;
    uint32_t m_reach = 0;
    uint32_t m_mapSize = 0;
    // The stretches FollowsFrom was last asked about, and its answers (rounds that branch come
    // from a few in turn).
    static constexpr uint32_t kFollowAnswers = 4;
    const BsHostRound* m_followBefore[kFollowAnswers] = {};
    Follows m_follows[kFollowAnswers] = {};
    uint32_t m_followAnswered = 0;
    // The same for pairs of stretches before it.
    const BsHostRound* m_twoBefore[kFollowAnswers] = {};
    const BsHostRound* m_twoEarlier[kFollowAnswers] = {};
    Follows m_twoFollows[kFollowAnswers] = {};
    uint32_t m_twoAnswered = 0;
    // The node values, steps and inputs, the guards on slots that hold data, aliases, symbols with
    // no slot and symbols with one, and the writes to slots' values, to whole slots and to the map,
    // all in one storage.
    void* m_storage = nullptr;
    uint32_t* m_values = nullptr;
    BsLoopModel::Step* m_steps = nullptr;
    uint32_t m_stepCount = 0;
    Input* m_inputs = nullptr;
    uint32_t m_inputCount = 0;
    SlotGuard* m_slotGuards = nullptr;
    uint32_t m_slotGuardCount = 0;
    uint32_t m_callGuardCount = 0;  // the first ones: on slots a call may write
    uint32_t m_readGuardEnd = 0;    // then up to here: those whose values the stretch reads
    SlotGuard* m_aliasGuards = nullptr;
    uint32_t m_aliasGuardCount = 0;
    uint32_t* m_freshGuards = nullptr;
    uint32_t m_freshGuardCount = 0;
    MapGuard* m_mapGuards = nullptr;
    uint32_t m_mapGuardCount = 0;
    ValueWrite* m_valueWrites = nullptr;
    uint32_t m_valueWriteCount = 0;
    SlotWrite* m_writes = nullptr;
    uint32_t m_writeCount = 0;
    MapGuard* m_mapWrites = nullptr;
    uint32_t m_mapWriteCount = 0;
    // The slots whose texts it frees, and the texts it shares.
    uint32_t* m_textFrees = nullptr;
    uint32_t m_textFreeCount = 0;
    TextWrite* m_textWrites = nullptr;
    uint32_t m_textWriteCount = 0;
    // The texts it compares, worked out before the steps.
    BsLoopModel::TextCompare* m_textCompares = nullptr;
    uint32_t m_textCompareCount = 0;
    // What a run does with texts: nothing, shares and frees them, or first looks whether each slot
    // given a text already holds it (every text freed is a slot's given one, and every slot given
    // one has its text freed; until a run finds a slot given another buffer than it held); with
    // one slot given a text in place of one freed, swaps its text each run (and frees the other
    // texts dropped).
    enum : uint8_t { kNoTexts, kSharedTexts, kCarriedTexts, kSwappedText, kSwappedTextFreeing };
    uint8_t m_texts = kNoTexts;
};
