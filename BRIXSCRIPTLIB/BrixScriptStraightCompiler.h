// The model a straight run is compiled on, and the compiler that follows the runner's actions on it.
#pragma once

#include "BRIXSCRIPTLIB/BrixScriptStraightRun.h"

namespace BsStraightCompile {

constexpr uint32_t kMaxSteps = 192;
constexpr uint32_t kMaxSlots = 32;  // in the model
constexpr uint32_t kMaxEntries = 32;
constexpr uint32_t kMaxExits = 10;
constexpr uint32_t kMaxGlobals = 8;
// The model's index of the caller's return variable that an EXTERN slot stands for.
constexpr uint32_t kReturnVariable = 0xFFFFFFFFu;

// A text or a number a copy is joined with: a text (kind a text) at index (from: its TextFrom,
// literal the literal's), or a number of kind in register index (from 1: the constant index).
struct JoinPart {
    uint8_t kind;
    uint8_t from;
    uint32_t index;
    const char* literal;
};
constexpr uint32_t kMaxJoinsAgain = 3;  // joins of a copy after its first

// A slot as the model sees it: its kind, symbol and value (a constant or a register).
struct ModelSlot {
    uint32_t index;
    uint8_t kind;
    bool dirty;   // the run writes it
    bool loaded;  // the value is known (else it is the slot's value when the run starts)
    bool constant;
    uint32_t value;
    BrixScriptSymbol* decl;
    // A text the run copies into the slot when it writes: where the text is (value: its slot;
    // literal: the text of a literal).
    bool textCopy;
    uint8_t textFrom;  // BsStraight::TextFrom
    const char* literal;
    // A copy joined with a second text or a number (+): a new text the run makes when it writes,
    // which the run cannot read before. A number (joinKind) is a register, or (joinFrom 1) the
    // constant joinIndex.
    bool joined;
    uint8_t joinKind;
    uint8_t joinFrom;
    uint32_t joinIndex;
    const char* joinLiteral;
    // The joins of a joined copy after the first, each with a text or a number as above.
    uint8_t joinedAgain;
    JoinPart again[kMaxJoinsAgain];
};

// A map entry the run looks at or changes.
struct ModelEntry {
    uint32_t index;
    bool startKnown;  // guarded: its state when the run starts
    bool startMapped;
    bool touched;
    bool mapped;
    uint32_t slot;
};

struct Model {
    uint32_t used;
    uint32_t capacity;
    uint32_t slotCount;
    uint32_t entryCount;
    uint32_t regCount;
    uint32_t stepCount = 0;  // set from the start: a copy takes this many steps
    bool hasReturn;
    ModelSlot ret;
    // The caller's stack: its used count is guarded (and, once the run reads globals too, that it
    // is not the global stack).
    bool callerGuarded;
    bool callerApart;
    // A return slot bound in the run: the stack remembers the caller's slot rememberIndex.
    bool remembers;
    uint32_t rememberIndex;
    // In a block passed through: its frame is not the run's. Blocks passed through end with
    // steps passBlocks, in order, when the run writes.
    bool inBlock;
    uint32_t passCount;
    BsStraightStep passBlocks[BsStraight::kMaxPasses];
    ModelSlot slots[kMaxSlots];
    // Module globals the run reads or writes (index: the slot in the global stack). A run with
    // globals reaches the caller's stack (parameters, the return variable bound in the run) only
    // where it is not the global stack, and no other return variable.
    uint32_t globalCount;
    ModelSlot globals[kMaxGlobals];
    ModelEntry entries[kMaxEntries];
    // A text assigned to a fresh slot that an == or != compares at once: the slot stands for the
    // text at textSource (as the run starts) or for the literal textLiteral, and no copy is made.
    bool textPending;
    uint32_t textSlot;
    uint8_t textFrom;  // BsStraight::TextFrom of textSource / textLiteral
    uint32_t textSource;
    const char* textLiteral;
    uint32_t textCopies;  // slots given a copy of a text (at most BsStraight::kMaxTexts)
    // Text slots of the stack as the run starts that it drops: their texts are freed when it writes.
    uint32_t freedCount;
    uint32_t freed[BsStraight::kMaxTexts];
    // Last: a copy takes the steps written so far only.
    BsStraightStep steps[kMaxSteps];

    Model() = default;
    Model(const Model& o) { *this = o; }
    Model& operator=(const Model& o)
    {
        memcpy((void*)this, &o, offsetof(Model, steps) + (size_t)o.stepCount * sizeof(BsStraightStep));
        return *this;
    }
};

// An operand: a constant or a register.
struct Operand {
    bool constant;
    uint32_t value;
};

inline bool IsNumber(uint8_t kind) { return kind == BRIXSCRIPT_KIND_ULONG || kind == BRIXSCRIPT_KIND_FLOAT; }

// A step that goes on at step other (while the steps are written: the step's own index).
inline bool JumpsToStep(uint8_t code)
{
    return code == BsStraight::kExitIfZero || code == BsStraight::kExitUnlessZero || code == BsStraight::kHoldBlock ||
           code == BsStraight::kHoldLaterBlock || code == BsStraight::kReturnsHere;
}

// Merges each stretch of stack guards that no step goes on into (BrixScriptStraightGuards.cpp)
// into fewer steps, the jumps following; the number of steps left.
uint32_t MergeGuards(BsStraightStep* steps, uint32_t count);

// Where a run leaves before its end: a LEAVE_IF_ZERO it takes whose value is zero (left), or an
// ENTER_BLOCK it cannot pass through; the steps that go there, and the stack as it stands there.
struct Exit {
    uint32_t at;
    bool left;
    uint32_t steps[2];
    uint32_t stepCount;
    Model model;
};

// Follows the runner's actions on a model of the stack and writes down the steps of the run.
class Compiler {
public:
    Compiler(const BsQuickBlock* q, BrixScriptBlock* b, BrixScriptFrame* frame, BrixScriptVariableStack* s)
        : m_q(q), m_ops(q), m_b(b), m_frame(frame), m_s(s), m_start(s->used)
    {
        memset((void*)&m_model, 0, sizeof(m_model));
        m_model.used = s->used;
        m_model.capacity = s->used;
    }

    uint32_t Follow(uint32_t start);
    BsStraightRun* Finish(uint32_t end, bool returns);

private:
    bool Emit(const BsStraightStep& step)
    {
        if (m_model.stepCount == kMaxSteps)
            return false;
        m_model.steps[m_model.stepCount++] = step;
        return true;
    }

    // A step that looks for a hidden name of the function.
    bool EmitNamed(BsStraightStep step, const char* name)
    {
        step.name = name;
        return Emit(step);
    }

    // A step that holds or passes a block of the function.
    bool EmitBlock(BsStraightStep step, BrixScriptBlock* block)
    {
        step.block = block;
        return Emit(step);
    }

    bool NewRegister(uint8_t* reg)
    {
        if (m_model.regCount == BsStraight::kMaxRegisters)
            return false;
        *reg = (uint8_t)m_model.regCount++;
        return true;
    }

    // Data instructions (BrixScriptStraightCompile.cpp).
    ModelSlot* Slot(uint32_t index);
    ModelSlot* Appended(uint32_t index, BrixScriptSymbol* decl);
    bool Value(ModelSlot* v, Operand* out);
    ModelEntry* Find(uint32_t index);
    ModelEntry* Entry(uint32_t index, bool guard);
    bool Guard(ModelEntry& e);
    bool Drop(ModelSlot* v);
    bool Pop(uint32_t n);
    bool Push(const BsQuickOp& op, bool reference);
    bool Integers(uint8_t action, ModelSlot* dst, Operand dv, Operand sv);
    bool Floats(uint8_t action, ModelSlot* dst, Operand dv, Operand sv);
    bool Operate(const BsQuickOp& op, uint8_t action);
    bool IsOwnSlot(const ModelSlot* v) const { return v >= m_model.slots && v < m_model.slots + m_model.slotCount; }
    bool IsGlobal(const ModelSlot* v) const { return v >= m_model.globals && v < m_model.globals + m_model.globalCount; }
    bool IsText(const ModelSlot* src, bool literal) const;
    void TextOf(const ModelSlot* src, bool literal, uint8_t* from, uint32_t* index, const char** text) const;
    bool CopyText(ModelSlot* dst, const ModelSlot* src, bool literal);
    bool JoinText(ModelSlot* dst, const ModelSlot* src, bool literal);
    bool JoinNumber(ModelSlot* dst, uint8_t kind, Operand number);
    bool EmitTextCopy(const ModelSlot& v, uint8_t reg, bool forGlobal);
    bool EmitFirstCopy(const ModelSlot& v, uint8_t reg, bool forGlobal);
    bool EmitSlotCopy(const ModelSlot& v, uint8_t reg, const ModelSlot** last, uint32_t* lastStep);
    bool TextForCompare(const BsQuickOp& op, ModelSlot* dst, ModelSlot* src, bool literal);
    bool CompareTexts(uint8_t action, ModelSlot* dst, ModelSlot* src, bool literal);
    bool LeaveIfZero(const BsQuickOp& op, uint32_t at);
    ModelEntry* EndsOn(Model& state, const ModelSlot& v);
    bool Commit(Model state);
    bool Take(const BsQuickOp& op, uint32_t at);

    // Return variables, parameters and blocks passed through (BrixScriptStraightPass.cpp).
    ModelSlot* ReturnVariable();
    ModelSlot* Global(uint32_t topIndex);
    bool PushGlobalReference(const BsQuickOp& op);
    ModelSlot* Quick(int32_t index);
    ModelSlot* BoundReturnVariable();
    // Where a fork whose block ran to its end returns: the RETURN's op in the run's block (0: the
    // block returns itself), after ran ops there.
    struct ForkEnd {
        uint32_t returnAt;
        uint32_t ran;
    };
    bool ModelReturn(uint32_t step, Operand* value);
    bool FinishReturn(uint32_t end);
    void FinishFork();
    bool FollowFork(uint32_t* returnAt, ForkEnd* end);
    bool FollowToReturn(const BrixScriptBlock* target, ForkEnd* end);
    bool PassBlock(uint32_t at);
    bool LeaveBlock(const BsQuickOp& op, const BrixScriptBlock* target, Exit* x);
    bool GuardCaller(const BrixScriptVariableStack* cs, uint32_t index, uint32_t hash);
    bool KeepCallerApart();
    void DropImpliedOthers(uint32_t index, uint32_t hash);
    bool BindParam(const BsQuickOp& op);
    bool BindText(ModelSlot* v, uint32_t index, uint32_t hash, uint32_t position, const char* name);

    const BsQuickBlock* m_q;
    const BsQuickBlock* m_ops;  // the ops being taken: the run's block's, or a block's passed through
    BrixScriptBlock* m_b;
    BrixScriptFrame* m_frame;
    BrixScriptVariableStack* m_s;
    uint32_t m_start;
    uint32_t m_begin = 0;  // the op the run starts at
    uint32_t m_at = 0;     // the op being taken
    Model m_model;
    Model m_saved;
    Model m_beforeText;  // before the assignment of a pending text, at op m_textAt
    uint32_t m_textAt = 0;
    Exit m_exits[kMaxExits];
    uint32_t m_exitCount = 0;
    // The other way out of the condition of a block passed through, when it is not zero: the
    // block's ops from next on up to its RETURN; hold: its frame's place among the run's.
    struct Fork {
        bool open;
        int32_t block;
        uint32_t enterAt;
        uint32_t next;
        uint32_t branchStep;
        uint32_t hold;
        Model model;
    };
    Fork m_fork = {};
    // The forks of the blocks passed through (m_fork while a block is being passed).
    Fork m_forks[BsStraight::kMaxPasses];
    uint32_t m_forkCount = 0;
    uint32_t m_holdCount = 0;  // blocks held on the way (their frames found before any is passed)
};

}  // namespace BsStraightCompile
