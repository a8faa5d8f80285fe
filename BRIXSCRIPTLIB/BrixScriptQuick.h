// The data-instruction runner's actions, shared by the runner (BrixScriptQuick.cpp) and the straight
// runs it starts (BrixScriptStraightRun.cpp).
#pragma once

#include "BRIXSCRIPTLIB/BrixScriptInternal.h"

namespace BsQuick {

// What the runner does with an instruction.
enum Action : uint8_t {
    kLeave,          // left to the handler: other opcodes, operands never valid, the block's end
    kPushVar,        // a symbol declared in the function (variable, literal, temporary, hidden)
    kPushReference,  // a reference symbol: only a slot it has already is found here
    kBindParam,
    kPop,
    kAssign,
    kLoadLong,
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
    kLeaveIfZero,
    kAlias,
    kPop1,
    // Sequences the compiler emits often, each run as one when its common case holds (else as
    // the plain PUSH_VAR it starts with): a fresh slot loaded with a number (PUSH_VAR; LOAD_LONG
    // top), a fresh slot given a variable's number (PUSH_VAR; PUSH_VAR v; ASSIGN top, v), a numeric
    // literal applied to a slot (PUSH_VAR literal; operator or ASSIGN a, top; POP n), and a fresh
    // slot made an alias (PUSH_VAR; PUSH_VAR v; ALIAS top, v).
    kPushLoad,
    kPushCopy,
    kPushOperate,
    kPushAlias,
    // The first instruction of a straight run (BsStraightRun); the op's plain action when the run
    // does not hold.
    kStraight,
    kActionCount
};

static_assert(kLeave == BS_QUICK_LEAVE, "the runner's leave action");
static_assert(kStraight == BS_QUICK_STRAIGHT, "the runner's straight-run action");

// Whether a straight run can take an instruction of this action.
inline bool StraightTakes(uint8_t action)
{
    return action != kLeave && action != kStraight && action < kActionCount;
}

// Whether an action starts with a PUSH_VAR.
inline bool IsPush(uint8_t action)
{
    return action == kPushVar || action == kPushReference || (action >= kPushLoad && action <= kPushAlias);
}

}  // namespace BsQuick

// Compiles the straight run of block q's ops from start for the stack as it stands (guards that
// the stack still stands so, then the net effect of the instructions on the slots, the map and
// the used count); NULL when there is no run worth taking from there now.
BsStraightRun* BsCompileStraightRun(const BsQuickBlock* q, BrixScriptBlock* b, uint32_t start,
                                    BrixScriptFrame* frame, BrixScriptVariableStack* s);
// Block b's decoded form for fn, decoded again when it is not up to date; NULL when memory runs out.
const BsQuickBlock* BsDecodedBlock(BrixScriptBlock* b, BrixScriptFunction* fn);
void BsFreeStraightRun(BsStraightRun* run);
