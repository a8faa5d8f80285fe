// The pieces of a loop model and the programs made from it: nodes, the model's slots, the ways
// through a loop's blocks and inner loops' rounds, and the steps a runner works out over 32-bit values.
#pragma once

#include "BRIXSCRIPTLIB/BrixScriptInternal.h"
#include "BRIXSCRIPTLIB/BrixScriptOperators.h"

namespace BsLoopModel {

constexpr uint32_t kMaxNodes = 256;
constexpr uint32_t kMaxScratch = 64;
constexpr uint32_t kMaxTouched = 32;
constexpr uint32_t kMaxSymbols = 64;

// Program nodes. An input is a slot's value when the run starts (then the value the last iteration
// left in it); integer and float nodes are operators over earlier nodes; a guard stops the run
// before the iteration when its node is zero; a path guard (zero or not zero) tells that the
// iteration takes another way through the blocks it enters. In a loop that holds loops, a phi is
// a value an inner loop carries from round to round (its runner sets it) and a region node runs
// the rounds of an inner loop. A host round's text comparison is worked out from the texts as the
// round finds them (value: its index among the model's comparisons).
enum : uint8_t { kInput, kConst, kInteger, kFloat, kGuard, kPathZero, kPathNonZero, kPhi, kRegion, kTextCompare };

// A module global's slot among a model's slots and inputs: its index in the globals' stack, marked.
constexpr uint32_t kGlobalSlot = 0x80000000u;
inline bool IsGlobalSlot(uint32_t slot) { return (slot & kGlobalSlot) != 0; }
// The caller's hidden return variable that the function's return slot stands for, as a slot.
constexpr uint32_t kReturnSlot = 0x40000000u;
inline bool IsReturnSlot(uint32_t slot) { return slot == kReturnSlot; }

constexpr uint32_t kMaxDecisions = 8;
// Most ways through a loop's blocks (or an inner loop's round) that become programs.
constexpr uint32_t kMaxPaths = 8;
constexpr uint32_t kMaxWalkEvents = 32;
constexpr uint32_t kMaxWalkDepth = 8;

// One way through the blocks a loop's iteration enters: the answers of the conditions of the blocks
// it enters, in the order it meets them (fork: it met one more), the instructions it runs and the
// blocks it enters and ends.
struct Walk {
    const uint8_t* decisions;
    uint32_t decisionCount;
    uint32_t taken = 0;
    bool fork = false;
    bool continued = false;  // a continue ends the blocks entered, up to the loop block
    bool broke = false;      // a break ends the blocks entered and the loop block, at breakPc
    uint32_t breakPc = 0;
    // A return ends the blocks entered, the loop block's frame standing at returnPc.
    bool returned = false;
    uint32_t returnPc = 0;
    // The loop's condition, met before the iteration wrote anything but scratch slots or entered a
    // block: its guard node (-1: none), its pc and the instructions counted up to it.
    int32_t exitNode = -1;
    uint32_t exitPc = 0;
    uint32_t exitCount = 0;
    uint32_t count = 0;
    BsLoopFrameEvent events[kMaxWalkEvents];
    uint32_t eventCount = 0;
    uint32_t depth = 0;
};

// An inner loop as an iteration of the outer one (or a round of an inner loop) meets it: the
// program that meets it, the values its rounds carry (phis[k], starting from inits[k], the value
// of the slot slots[k] as the loop is entered) and its ways through a round (rounds[0..roundCount)
// of the model's).
constexpr uint32_t kMaxRegions = 8;
constexpr uint32_t kMaxRounds = 24;
// How deep inner loops nest in the loop that runs them.
constexpr uint32_t kMaxRegionDepth = 3;
constexpr uint32_t kMaxPhis = 48;
// The pc a loop's frame ends at when it leaves an inner loop: the runner knows it.
constexpr uint32_t kRegionEndPc = 0xFFFFFFFFu;
struct RegionModel {
    BrixScriptBlock* block;
    uint16_t phis[kMaxPhis];
    uint16_t inits[kMaxPhis];
    uint32_t slots[kMaxPhis];
    uint32_t phiCount;
    uint8_t program;
    uint8_t rounds[kMaxPaths];
    uint32_t roundCount;
    uint32_t enterEvent;  // the event of its program's walk that enters it
};

// One way through an inner loop's round: its program (the nodes it added), the values it leaves
// for the next round (next[k] for phis[k]), what it counts and the blocks it enters and ends.
struct RoundModel {
    uint8_t program;
    uint32_t region;
    uint16_t commitPhis[kMaxPhis];
    uint16_t commitNext[kMaxPhis];
    uint32_t commitCount;
    uint32_t count;
    bool broke;
    uint32_t breakPc;
    int32_t exitNode;
    uint32_t exitPc;
    uint32_t exitCount;
    BsLoopFrameEvent events[kMaxWalkEvents];
    uint32_t eventCount;
};

struct Node {
    uint8_t kind;
    uint8_t op;
    uint16_t x;
    uint16_t y;
    uint32_t value;  // input: the slot; constant: the value
};

// A slot as the model sees it.
struct ModelSlot {
    uint32_t index;
    BrixScriptSymbol* decl;
    uint8_t kind;
    uintptr_t target;  // COMMAND: the slot it stands for
    int32_t node;      // its value; -1: the value it had when the iteration started
    bool original;     // a slot above the base that the stretch found there, as it found it
    bool text = false; // a scratch slot given a text (target) that the model did not copy
    // A host round's slot given a text that the round shares at run time: from a literal
    // (kTextLiteral, target: the text) or from the text a slot holds when the round starts (kTextSlot,
    // target: its index; one below the base or a scratch slot found holding a text).
    uint8_t sharedText = 0;
};
enum : uint8_t { kTextLiteral = 1, kTextSlot = 2 };

// A text as a host round finds it when it starts: a slot's (slot >= 0) or a literal's.
struct TextRef {
    int32_t slot;
    uintptr_t text;
};
// A host round's OP_EQ (equal) or OP_NE of two texts, into node.
struct TextCompare {
    uint32_t node;
    bool equal;
    TextRef a;
    TextRef b;
};
constexpr uint32_t kMaxTextCompares = 8;

// A slot below the entry depth that the iteration looks at.
struct Touched {
    ModelSlot slot;
    uint8_t startKind;
    uintptr_t startTarget;
    int32_t input;  // its input node, -1 none yet
};

struct MappedSymbol {
    const BrixScriptSymbol* sym;
    int32_t start;  // its slot when the iteration starts, -1 none
    int32_t now;
    bool lookedUp;  // the iteration looked for its slot before giving it one or none
    bool written;   // the iteration gave it a slot or none
};

struct Commit {
    uint32_t slot;
    uint16_t input;
    uint16_t node;
};

// One evaluated node: an integer operator (code = opcode - OP_MUL), a float one (kFloatCodes on),
// or a guard.
struct Step {
    uint8_t code;
    uint16_t out;
    uint16_t x;
    uint16_t y;
};
constexpr uint8_t kFloatCodes = 16;
constexpr uint8_t kGuardCode = 32;
// Path guards: the iteration goes this way only when the node is zero, or not zero.
constexpr uint8_t kPathZeroCode = 33;
constexpr uint8_t kPathNonZeroCode = 34;

// Works out one step over the node values v; false when it is a guard that does not hold. Each
// operator is a case of its own, so that the shared definition folds to its one operation.
__attribute__((always_inline)) inline bool Evaluate(const Step& st, uint32_t* v)
{
    using namespace BsOperators;
    uint32_t d = v[st.x], e = v[st.y];
    uint32_t& r = v[st.out];
    switch (st.code) {
    case kMul: r = OnIntegers(kMul, d, e); break;
    case kDiv: r = OnIntegers(kDiv, d, e); break;
    case kAdd: r = OnIntegers(kAdd, d, e); break;
    case kSub: r = OnIntegers(kSub, d, e); break;
    case kEq: r = OnIntegers(kEq, d, e); break;
    case kNe: r = OnIntegers(kNe, d, e); break;
    case kLt: r = OnIntegers(kLt, d, e); break;
    case kLe: r = OnIntegers(kLe, d, e); break;
    case kGt: r = OnIntegers(kGt, d, e); break;
    case kGe: r = OnIntegers(kGe, d, e); break;
    case kAnd: r = OnIntegers(kAnd, d, e); break;
    case kOr: r = OnIntegers(kOr, d, e); break;
    case kFloatCodes + kMul: r = OnFloats(kMul, d, e); break;
    case kFloatCodes + kDiv: r = OnFloats(kDiv, d, e); break;
    case kFloatCodes + kAdd: r = OnFloats(kAdd, d, e); break;
    case kFloatCodes + kSub: r = OnFloats(kSub, d, e); break;
    case kFloatCodes + kEq: r = OnFloats(kEq, d, e); break;
    case kFloatCodes + kNe: r = OnFloats(kNe, d, e); break;
    case kFloatCodes + kLt: r = OnFloats(kLt, d, e); break;
    case kFloatCodes + kLe: r = OnFloats(kLe, d, e); break;
    case kFloatCodes + kGt: r = OnFloats(kGt, d, e); break;
    case kFloatCodes + kGe: r = OnFloats(kGe, d, e); break;
    case kPathZeroCode:
        return d == 0;
    default:
        return d != 0;
    }
    return true;
}

}  // namespace BsLoopModel
