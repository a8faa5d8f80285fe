// Straight runs (BrixScriptStraightCompile.cpp, BrixScriptStraightRun.cpp): the steps a stretch of
// data instructions is compiled into.
#pragma once

#include "BRIXSCRIPTLIB/BrixScriptQuick.h"

namespace BsStraight {

constexpr uint32_t kMaxRegisters = 32;
constexpr uint32_t kMaxTexts = 4;  // texts a run copies on one path
constexpr uint32_t kMaxPasses = 8;  // blocks a run passes through (their frames held at once)

// Where a text a run copies or compares is: a literal (the step's name), a slot of the run's stack
// as the run starts, a slot of the caller's stack, or a module global as the run starts (read by
// steps of its own).
enum TextFrom : uint8_t { kTextInSlot, kTextLiteral, kTextInCaller, kTextInGlobal };

// What a step does. Guards and values come in the order the instructions need them, the writes
// after them all, the end last. A step that goes on at step other holds, in a finished run, how
// many steps on that is.
enum StepCode : uint8_t {
    kGuardFresh,   // map entry index holds no slot
    kGuardMapped,  // map entry index holds slot other
    kGuardSlot,    // slot index holds kind and decl
    kGuardLoad,    // the same, and reg = its value
    kGuardAlias,   // the same, and its alias target is other
    kGuardReturn,  // the return variable is found and holds kind
    kLoadReturn,   // reg = the return variable's value
    kConstant,     // reg = other
    kExitIfZero,   // reg zero: go on at step other (the writes of a LEAVE_IF_ZERO that leaves)
    // reg = reg x (operator) reg other, or (the Constant forms) the constant other.
    kMul,
    kDiv,
    kAdd,
    kSub,
    kEq,
    kNe,
    kLt,
    kLe,
    kGt,
    kGe,
    kAnd,
    kOr,
    kMulConstant,
    kDivConstant,
    kAddConstant,
    kSubConstant,
    kEqConstant,
    kNeConstant,
    kLtConstant,
    kLeConstant,
    kGtConstant,
    kGeConstant,
    kAndConstant,
    kOrConstant,
    kWriteSlot,            // slot index = kind, reg, decl
    kWriteSlotConstant,    // slot index = kind, other, decl
    kAppend,               // kWriteSlot, and map entry extra = slot index
    kAppendConstant,       // kWriteSlotConstant, and map entry extra = slot index
    kWriteReturn,          // return variable = kind, reg
    kWriteReturnConstant,  // return variable = kind, other
    kMapSet,               // map entry index = slot other
    kMapClear,             // map entry index = no slot
    kEnd,                  // used = other; go on at op extra
    kEndUnlessZero,        // used = other; go on at op extra + 1, or leave at extra when reg is zero
    // The caller's stack, where a BIND_PARAM finds the hidden variable of its parameter.
    kGuardCaller,       // the caller has a stack other than the run's, holding other slots
    kGuardCallerOther,  // the caller's slot index has no symbol of name hash other
    kGuardCallerSlot,   // the caller's slot index has symbol decl and holds kind
    kGuardHiddenName,   // the caller's slot index's symbol remembers matching hidden name other of the
                        // function, name (kind: and the function's own return name is known)
    kGuardCallerParam,  // kGuardHiddenName (without kind), and the slot holds kind, its symbol no constant;
                        // reg = its value
    kRememberReturn,   // the stack remembers the return variable at the caller's slot index
    // A block entered and left again by a LEAVE_IF_ZERO whose value is zero; x: the held frame's
    // place among the run's (a later block's frame is the one the search gives once the blocks
    // before it have ended).
    kHoldBlock,       // the search gives block extra a frame the run loop would hold, else go on at step other
    kExitUnlessZero,  // reg not zero: go on at step other
    kPassBlock,       // the held frame ends at pc index of block extra; other instructions ran in it
    // The block's RETURN, after a condition that is not zero.
    kGuardReturning,  // the run loop returns from the function here (unless x: a later step gives
                      // the return's value to the library's caller, where no budget checks it)
    kCallerReturn,    // the return variable is the caller's hidden slot index (bound in the run), holding kind
    kEndReturned,     // used = other; index instructions ran; the function returns (x: from the
                      // RETURN after pc extra of the run's frame, else from the block held)
    kLtConstantExitUnlessZero,  // kLtConstant, then the kExitUnlessZero of the next step on reg
    // The operators from kMul to kGe on floats: reg = reg x (operator) reg other, or the constant other.
    kFloatMul,
    kFloatDiv,
    kFloatAdd,
    kFloatSub,
    kFloatEq,
    kFloatNe,
    kFloatLt,
    kFloatLe,
    kFloatGt,
    kFloatGe,
    kFloatMulConstant,
    kFloatDivConstant,
    kFloatAddConstant,
    kFloatSubConstant,
    kFloatEqConstant,
    kFloatNeConstant,
    kFloatLtConstant,
    kFloatLeConstant,
    kFloatGtConstant,
    kFloatGeConstant,
    // Module globals, reached through a global reference (POINTER) of the function.
    kGuardTop,             // the reference decl still names top-level symbol other - 1 of the module
    kGuardGlobal,          // global slot index holds kind and decl; reg = its value
    kWriteGlobal,          // global slot index = kind, reg
    kWriteGlobalConstant,  // global slot index = kind, other
    // reg = whether the texts at index and other are equal (kind 1) or differ (kind 0); x: where
    // the first is (TextFrom, bits 0-1) and the second (bits 2-3); a literal is the name.
    kCompareTexts,
    // A return of the function whose value the library's caller takes: values[0] = reg, or (x)
    // the constant other.
    kGiveValue,
    // A text parameter: kGuardHiddenName (without kind), and the slot holds a text, its symbol no
    // constant.
    kGuardCallerText,
    // Text copy reg of the path = a copy of the text at index (x: TextFrom); the copies come
    // before the path's writes, and when memory runs out the run is refused with nothing changed.
    // kind: the copy is for global slot extra, which keeps the buffer when it holds it already.
    kCopyText,
    // slot index = text copy reg, decl (x: and map entry extra = slot index)
    kWriteText,
    // The text of slot index, dropped in the run, is freed (after the copies, before the writes).
    kFreeText,
    // The run returns from the function here (a run loop's scope, and not the function whose value
    // the library's caller takes unless x: a later step gives it the value, under no budget), else
    // go on at step other.
    kReturnsHere,
    // kHoldBlock of a block after others held in the run: its frame as the search gives it once
    // they have ended.
    kHoldLaterBlock,
    kGuardCallerApart,  // the caller's stack is not the module's global stack
    // global slot index = text copy reg, its own text freed (unless it kept the buffer)
    kWriteGlobalText,
    // Text copy reg of the path = a new text joining the texts at index and other (x: where they
    // are, as for kCompareTexts), as kCopyText does.
    kJoinTexts,
    kWriteReturnText,  // return variable = text copy reg
    // Text copy reg of the path = a new text joining the text at index (x: TextFrom) with the
    // number of kind in reg other, or (extra) the constant other, as kCopyText does.
    kJoinNumber,
    // Guards of the stack merged from the steps above (any order of them proves the same).
    kGuardFreshTwo,    // map entries index and other hold no slot
    kGuardFreshThree,  // map entries index, other and extra hold no slot
    kGuardMappedSlot,  // map entry extra holds slot index, which holds kind and decl
    kGuardMappedLoad,  // the same, and reg = its value
    // kCopyText (not for a global) into other registers from reg on, the text shared once for them.
    kCopyTextTimes,
    // kCompareTexts of the text of slot index (x: of the caller's stack, else the run's) with a
    // literal (the name).
    kCompareTextLiteral,
    // kCopyText of the text of global index.
    kCopyGlobalText,
    // kCompareTexts of the text of global index with the text at other (x: TextFrom).
    kCompareGlobalText,
    // kJoinTexts (kind a text) or kJoinNumber (kind the number's) where a text is a global's (its
    // TextFrom kTextInGlobal, its index the global's).
    kJoinGlobalText,
    // The text copy in register reg joined again with the text at index (x: TextFrom, the name a
    // literal) or (kind a number's) with the number in register index (extra: the constant index);
    // the copy joined first is freed.
    kJoinAgain,
    kStepCodeCount
};

// A step that reads and writes the run's own stack and registers only (BrixScriptStraightPlainSteps.inc).
inline bool IsPlainStep(uint8_t code)
{
    return code <= kGuardAlias || code == kConstant || code == kExitIfZero || (code >= kMul && code <= kOrConstant) ||
           (code >= kWriteSlot && code <= kAppendConstant) || code == kMapSet || code == kMapClear || code == kEnd ||
           code == kEndUnlessZero || code == kExitUnlessZero || code == kLtConstantExitUnlessZero ||
           (code >= kFloatMul && code <= kFloatGeConstant) || (code >= kGuardFreshTwo && code <= kGuardMappedLoad);
}

// A step that reaches the caller's stack, the return variable, the module's globals or the scope,
// calling nothing that looks for the return variable, holding no frames and making no texts
// (BrixScriptStraightCallerSteps.inc).
inline bool IsCallerStep(uint8_t code)
{
    return code == kLoadReturn || code == kWriteReturn || code == kWriteReturnConstant ||
           (code >= kGuardCaller && code <= kRememberReturn) || code == kGuardCallerApart || code == kGuardReturning ||
           code == kCallerReturn || code == kEndReturned || code == kGiveValue || code == kReturnsHere ||
           (code >= kGuardTop && code <= kWriteGlobalConstant);
}

// The runner that takes a run: the plain one (plain steps only), the caller's (plain and caller
// steps, returning from the run's frame if at all), or the full one (blocks held, texts). A runner
// has little to save and restore where its steps need few locals.
enum Runner : uint8_t { kPlainRunner, kCallerRunner, kFullRunner, kRunnerCount };

constexpr uint8_t kOperatorSteps = kMul - BsQuick::kMul;
constexpr uint8_t kConstantOperatorSteps = kMulConstant - BsQuick::kMul;
constexpr uint8_t kFloatOperatorSteps = kFloatMul - BsQuick::kMul;
constexpr uint8_t kFloatConstantOperatorSteps = kFloatMulConstant - BsQuick::kMul;

}  // namespace BsStraight

// One step: its code (BsStraight::StepCode) and operands.
struct BsStraightStep {
    uint8_t code;
    uint8_t kind;
    uint8_t reg;
    uint8_t x;
    uint32_t index;
    uint32_t other;
    uint32_t extra;
    union {
        BrixScriptSymbol* decl;
        const char* name;        // kGuardHiddenName, kGuardCallerParam, kGuardCallerText, a literal text
        BrixScriptBlock* block;  // kHoldBlock, kHoldLaterBlock, kPassBlock: block extra
    };
    uint32_t slotOffset;  // index's byte offset among the slots of a stack (when index is a slot)
    const void* target;   // where BsRunStraight runs the code (with label addresses), else NULL
};

// The label of each step code in runner (BsStraight::Runner) of BsRunStraight, where the compiler
// has label addresses; else NULL. A code the runner does not take refuses there.
const void* const* BsStraightStepTargets(uint8_t runner);
struct BsStraightRun;
// Where BsRunStraight enters runner: the runner itself, which sees to the stack's map first.
typedef uint32_t (*BsStraightRunner)(const BsStraightRun* run, BrixScriptFrame* frame, BrixScriptVariableStack* s,
                                     BsRunScope* scope);
BsStraightRunner BsStraightRunnerOf(uint8_t runner);

// A compiled stretch: the stack it holds for, and its steps.
struct BsStraightRun {
    BrixScriptFunction* function;  // the stack's map function
    uint32_t mapSize;
    uint32_t used;      // when the run starts
    uint32_t capacity;  // the most slots it uses
    // An empty stack mapped for another function is mapped for this one first, as the PUSH_VAR
    // the run starts with would.
    bool remapsEmpty;
    uint8_t runner;  // BsStraight::Runner
    BsStraightRunner enter;  // BsStraightRunnerOf(runner)
    uint32_t stepCount;
    BsStraightStep steps[1];
};
