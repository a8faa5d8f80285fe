// Straight runs: a stretch of data instructions compiled into guards plus net writes.
//
// The runner's actions on a stretch of a block follow one another the same way every time the
// stack stands the same when the stretch starts: the same used count, the same symbols mapped to
// the same slots, the same kinds (and symbols and alias targets) in the slots it looks at. The
// compiler follows the runner's actions once over a model of the stack as it stands, and writes
// down what it looked at as guards, the values as operations on 32-bit registers, and the slots,
// map entries and used count the stretch leaves as writes. A run whose guards hold computes its
// registers, then writes; a guard that fails, or a division by zero, leaves everything as it was
// for the runner to take the instructions one by one. Slots that end above the used count are not
// written: a slot is written whole when it is appended again. A LEAVE_IF_ZERO on a value the run
// computes whose value is zero leaves the run there, with the writes of the stretch up to it.
#include <new>

#include "BRIXSCRIPTLIB/BrixScriptStraightRun.h"

using namespace BsQuick;
using namespace BsStraight;

namespace {

constexpr uint32_t kMaxSteps = 64;
constexpr uint32_t kMaxSlots = 32;  // in the model
constexpr uint32_t kMaxEntries = 32;
constexpr uint32_t kMaxExits = 3;
// The model's index of the caller's return variable that an EXTERN slot stands for.
constexpr uint32_t kReturnVariable = 0xFFFFFFFFu;

// A slot as the model sees it: its kind, symbol and value (a constant or a register).
struct ModelSlot {
    uint32_t index;
    uint8_t kind;
    bool dirty;   // the run writes it
    bool loaded;  // the value is known (else it is the slot's value when the run starts)
    bool constant;
    uint32_t value;
    BrixScriptSymbol* decl;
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
    uint32_t stepCount;
    bool hasReturn;
    ModelSlot ret;
    // The caller's stack: its used count is guarded.
    bool callerGuarded;
    // A return slot bound in the run: the stack remembers the caller's slot rememberIndex.
    bool remembers;
    uint32_t rememberIndex;
    // In a block passed through: its frame is not the run's. A block passed through ends with
    // step passBlock when the run writes.
    bool inBlock;
    bool passes;
    BsStraightStep passBlock;
    ModelSlot slots[kMaxSlots];
    ModelEntry entries[kMaxEntries];
    BsStraightStep steps[kMaxSteps];
};

// An operand: a constant or a register.
struct Operand {
    bool constant;
    uint32_t value;
};

// The runner's integer operators (an action from kMul to kOr); false for a division by zero.
inline bool Integer(uint8_t action, uint32_t d, uint32_t e, uint32_t* out)
{
    switch (action) {
    case BsQuick::kMul: *out = d * e; return true;
    case BsQuick::kDiv:
        if (!e)
            return false;
        *out = d / e;
        return true;
    case BsQuick::kAdd: *out = d + e; return true;
    case BsQuick::kSub: *out = d - e; return true;
    case BsQuick::kEq: *out = d == e; return true;
    case BsQuick::kNe: *out = d != e; return true;
    case BsQuick::kLt: *out = d < e; return true;
    case BsQuick::kLe: *out = d <= e; return true;
    case BsQuick::kGt: *out = d > e; return true;
    case BsQuick::kGe: *out = d >= e; return true;
    case BsQuick::kAnd: *out = d && e; return true;
    default: *out = d || e; return true;
    }
}

inline bool IsNumber(uint8_t kind) { return kind == BRIXSCRIPT_KIND_ULONG || kind == BRIXSCRIPT_KIND_FLOAT; }

// Where a run leaves before its end: a LEAVE_IF_ZERO it takes whose value is zero (left), or an
// ENTER_BLOCK it cannot pass through; the steps that go there, and the stack as it stands there.
struct Exit {
    uint32_t at;
    bool left;
    uint32_t steps[2];
    uint32_t stepCount;
    Model model;
};

class Compiler {
public:
    Compiler(const BsQuickBlock* q, BrixScriptBlock* b, BrixScriptFrame* frame, BrixScriptVariableStack* s)
        : m_q(q), m_b(b), m_frame(frame), m_s(s), m_start(s->used)
    {
        memset(&m_model, 0, sizeof(m_model));
        m_model.used = s->used;
        m_model.capacity = s->used;
    }

    // Follows the ops from start while the model takes them; the op it stopped at.
    uint32_t Follow(uint32_t start)
    {
        m_begin = start;
        uint32_t at = start;
        while (at < m_q->count) {
            if (!StraightTakes(m_q->ops[at].plain)) {
                if (m_passed || !PassBlock(at))
                    break;
                ++at;
                continue;
            }
            m_saved = m_model;
            if (!Take(m_q->ops[at], at)) {
                m_model = m_saved;
                break;
            }
            ++at;
        }
        return at;
    }

    // The program's end: the writes the run leaves when it goes on at op end, then those of each
    // LEAVE_IF_ZERO that leaves before it. A LEAVE_IF_ZERO just before end shares the writes.
    BsStraightRun* Finish(uint32_t end)
    {
        int32_t trailingReg = -1;
        if (m_exitCount && m_exits[m_exitCount - 1].left && m_exits[m_exitCount - 1].at + 1 == end) {
            m_model.stepCount--;
            trailingReg = m_model.steps[m_model.stepCount].reg;
            m_exitCount--;
        }
        if (!Commit(m_model) ||
            !Emit({trailingReg >= 0 ? kEndUnlessZero : kEnd, 0, (uint8_t)(trailingReg >= 0 ? trailingReg : 0), 0, 0,
                   m_model.used, trailingReg >= 0 ? end - 1 : end, NULL}))
            return NULL;
        for (uint32_t i = 0; i < m_exitCount; ++i) {
            const Exit& x = m_exits[i];
            for (uint32_t k = 0; k < x.stepCount; ++k)
                m_model.steps[x.steps[k]].other = m_model.stepCount;
            if (!Commit(x.model) ||
                !Emit({kEnd, 0, 0, 0, 0, x.model.used, x.left ? x.at | kStraightLeft : x.at, NULL}))
                return NULL;
        }
        if (m_fork.open)
            FinishFork();
        size_t size = sizeof(BsStraightRun) + (size_t)(m_model.stepCount - 1) * sizeof(BsStraightStep);
        BsStraightRun* run = (BsStraightRun*)BS_ALLOC(size);
        if (!run)
            return NULL;
        run->function = m_q->function;
        run->mapSize = m_s->mapSize;
        run->used = m_start;
        run->capacity = m_model.capacity;
        run->remapsEmpty = m_start == 0 && IsPush(m_q->ops[m_begin].plain);
        run->stepCount = m_model.stepCount;
        memcpy(run->steps, m_model.steps, (size_t)m_model.stepCount * sizeof(BsStraightStep));
        return run;
    }

private:
    bool Emit(const BsStraightStep& step)
    {
        if (m_model.stepCount == kMaxSteps)
            return false;
        m_model.steps[m_model.stepCount++] = step;
        return true;
    }

    bool NewRegister(uint8_t* reg)
    {
        if (m_model.regCount == kMaxRegisters)
            return false;
        *reg = (uint8_t)m_model.regCount++;
        return true;
    }

    // Slot index below the model's used count, guarded when it is first looked at.
    ModelSlot* Slot(uint32_t index)
    {
        if (index >= m_model.used)
            return NULL;
        for (uint32_t i = 0; i < m_model.slotCount; ++i)
            if (m_model.slots[i].index == index)
                return &m_model.slots[i];
        if (index >= m_start || m_model.slotCount == kMaxSlots)
            return NULL;
        const BrixScriptValue& v = m_s->slots[index];
        // A text may have to be freed or converted: the runner and the handlers take it.
        if (v.kind == BRIXSCRIPT_KIND_STRING)
            return NULL;
        bool alias = v.kind == BRIXSCRIPT_KIND_COMMAND;
        if (alias && v.value > 0xFFFFFFFFu)
            return NULL;
        // A number is loaded with its guard: its value is mostly read.
        bool number = IsNumber(v.kind);
        uint8_t reg = 0;
        if (number && !NewRegister(&reg))
            return NULL;
        uint8_t code = alias ? kGuardAlias : number ? kGuardLoad : kGuardSlot;
        if (!Emit({code, v.kind, reg, 0, index, alias ? (uint32_t)v.value : 0, 0, v.decl}))
            return NULL;
        ModelSlot& m = m_model.slots[m_model.slotCount++];
        m = {index, v.kind, false, alias || number, alias, alias ? (uint32_t)v.value : reg, v.decl};
        return &m;
    }

    // The slot an append gives index, written whole.
    ModelSlot* Appended(uint32_t index, BrixScriptSymbol* decl)
    {
        ModelSlot* m = NULL;
        for (uint32_t i = 0; i < m_model.slotCount && !m; ++i)
            if (m_model.slots[i].index == index)
                m = &m_model.slots[i];
        if (!m) {
            if (m_model.slotCount == kMaxSlots)
                return NULL;
            m = &m_model.slots[m_model.slotCount++];
        }
        *m = {index, BRIXSCRIPT_KIND_UNKNOWN, true, true, true, 0, decl};
        return m;
    }

    // The caller's return variable an EXTERN slot stands for, while frame's stack remembers
    // where it is (the search then passes over the own stack, which the run changes).
    ModelSlot* ReturnVariable()
    {
        if (m_model.hasReturn)
            return &m_model.ret;
        if (m_frame->stack != m_s)
            return NULL;
        BsFindReturnVariable(m_frame, NULL);
        const BrixScriptValue* v = BsRememberedReturnVariable(m_s, m_frame->function);
        if (!v || v->kind >= BRIXSCRIPT_KIND_STRING || !Emit({kGuardReturn, v->kind, 0, 0, 0, 0, 0, NULL}))
            return NULL;
        m_model.hasReturn = true;
        m_model.ret = {kReturnVariable, v->kind, false, false, false, 0, v->decl};
        return &m_model.ret;
    }

    // BsQuickSlotIn on the model. In a block passed through, only a return slot bound in the run
    // finds its return variable (the frame is not the block's).
    ModelSlot* Quick(int32_t index)
    {
        ModelSlot* v = Slot((uint32_t)index);
        if (!v || v->kind <= BRIXSCRIPT_KIND_STRING)
            return v;
        if (v->kind == BRIXSCRIPT_KIND_COMMAND) {
            if (v->value >= m_model.used || v->value == (uint32_t)index)
                return NULL;
            v = Slot(v->value);
            if (!v || v->kind <= BRIXSCRIPT_KIND_STRING)
                return v;
        }
        if (v->kind != BRIXSCRIPT_KIND_EXTERN)
            return NULL;
        if (m_model.remembers)
            return v->dirty ? BoundReturnVariable() : NULL;
        return m_model.inBlock ? NULL : ReturnVariable();
    }

    // The return variable of the return slot bound in the run, when the stack remembers it: the
    // caller's slot that the binding found.
    ModelSlot* BoundReturnVariable()
    {
        if (m_model.hasReturn)
            return &m_model.ret;
        const BrixScriptValue& v = m_frame->caller->stack->slots[m_model.rememberIndex];
        if (g_bsFrameMemoryOff || m_q->function->hasOwnReturnName || !v.decl || !(v.decl->flags & BRIXSCRIPT_SYM_HIDDEN) ||
            v.kind >= BRIXSCRIPT_KIND_STRING || !Emit({kCallerReturn, v.kind, 0, 0, m_model.rememberIndex, 0, 0, NULL}))
            return NULL;
        m_model.hasReturn = true;
        m_model.ret = {kReturnVariable, v.kind, false, false, false, 0, v.decl};
        return &m_model.ret;
    }

    bool Value(ModelSlot* v, Operand* out)
    {
        if (!v->loaded) {
            // Only the return variable (and slots of no number kind, never read) load here.
            uint8_t reg;
            if (v->index != kReturnVariable || !NewRegister(&reg) || !Emit({kLoadReturn, 0, reg, 0, 0, 0, 0, NULL}))
                return false;
            v->loaded = true;
            v->constant = false;
            v->value = reg;
        }
        *out = {v->constant, v->value};
        return true;
    }

    ModelEntry* Find(uint32_t index)
    {
        for (uint32_t i = 0; i < m_model.entryCount; ++i)
            if (m_model.entries[i].index == index)
                return &m_model.entries[i];
        return NULL;
    }

    // Map entry index, guarded when it is first looked at (unless it is first cleared).
    ModelEntry* Entry(uint32_t index, bool guard)
    {
        ModelEntry* e = Find(index);
        if (!e) {
            if (m_model.entryCount == kMaxEntries)
                return NULL;
            e = &m_model.entries[m_model.entryCount++];
            *e = {index, false, false, false, false, 0};
        }
        if (guard && !e->touched && !e->startKnown && !Guard(*e))
            return NULL;
        return e;
    }

    bool Guard(ModelEntry& e)
    {
        const BsSlotOfSymbol& m = m_s->map[e.index];
        e.startKnown = true;
        e.startMapped = m.stamp == m_s->mapStamp;
        e.mapped = e.startMapped;
        e.slot = m.slot;
        if (e.startMapped && m.slot >= m_start)
            return false;
        return Emit({e.startMapped ? kGuardMapped : kGuardFresh, 0, 0, 0, e.index, e.startMapped ? m.slot : 0, 0,
                     NULL});
    }

    // The runner's Drop: the slot's symbol leaves the map.
    bool Drop(ModelSlot* v)
    {
        const BrixScriptSymbol* d = v->decl;
        if (!d || d->index >= m_s->mapSize)
            return true;
        ModelEntry* e = Entry(d->index, false);
        if (!e)
            return false;
        e->touched = true;
        e->mapped = false;
        return true;
    }

    bool Pop(uint32_t n)
    {
        if (n > m_model.used)
            return false;
        for (; n > 0; --n) {
            ModelSlot* v = Slot(m_model.used - 1);
            if (!v || !Drop(v))
                return false;
            m_model.used--;
        }
        return true;
    }

    bool Push(const BsQuickOp& op, bool reference)
    {
        if (op.mapIndex >= m_s->mapSize)
            return false;
        ModelEntry* e = Entry(op.mapIndex, true);
        if (!e)
            return false;
        if (e->mapped)
            return true;
        if (reference)
            return false;
        ModelSlot* v = Appended(m_model.used, op.symbol);
        if (!v)
            return false;
        e->touched = true;
        e->mapped = true;
        e->slot = m_model.used++;
        if (m_model.used > m_model.capacity)
            m_model.capacity = m_model.used;
        return true;
    }

    // An integer operator: folded when both operands are constants.
    bool Integers(uint8_t action, ModelSlot* dst, Operand dv, Operand sv)
    {
        uint32_t folded;
        if (dv.constant && sv.constant) {
            if (!Integer(action, dv.value, sv.value, &folded))
                return false;
            dst->constant = true;
            dst->value = folded;
            return true;
        }
        uint8_t x, r;
        if (dv.constant) {
            if (!NewRegister(&x) || !Emit({kConstant, 0, x, 0, 0, dv.value, 0, NULL}))
                return false;
        } else {
            x = (uint8_t)dv.value;
        }
        if ((sv.constant && action == BsQuick::kDiv && !sv.value) || !NewRegister(&r))
            return false;
        uint8_t code = (uint8_t)(action + (sv.constant ? kConstantOperatorSteps : kOperatorSteps));
        if (!Emit({code, 0, r, x, 0, sv.value, 0, NULL}))
            return false;
        dst->constant = false;
        dst->value = r;
        return true;
    }

    bool Operate(const BsQuickOp& op, uint8_t action)
    {
        ModelSlot* src = Quick(op.b);
        ModelSlot* dst = src ? Quick(op.a) : NULL;
        // The return variable's symbol may differ from call to call: it is not read as a source.
        if (!dst || src->index == kReturnVariable)
            return false;
        bool literal = src->decl && src->decl->constKind;
        if (action == kAssign && dst == src && !literal)
            return true;
        uint8_t sk;
        Operand sv = {true, 0};
        if (literal) {
            sk = src->decl->constKind;
            sv = {true, (uint32_t)src->decl->constValue};
        } else {
            sk = src->kind;
            if (IsNumber(sk) && !Value(src, &sv))
                return false;
        }
        if (action == kAssign) {
            if (!IsNumber(sk) || (dst->kind != BRIXSCRIPT_KIND_UNKNOWN && dst->kind != BRIXSCRIPT_KIND_ULONG))
                return false;
            dst->kind = sk;
            dst->loaded = true;
            dst->constant = sv.constant;
            dst->value = sv.value;
            dst->dirty = true;
            return true;
        }
        // Floats go to the runner.
        Operand dv;
        if (dst->kind != BRIXSCRIPT_KIND_ULONG || sk != BRIXSCRIPT_KIND_ULONG || !Value(dst, &dv) ||
            !Integers(action, dst, dv, sv))
            return false;
        dst->dirty = true;
        return true;
    }

    bool LeaveIfZero(const BsQuickOp& op, uint32_t at)
    {
        ModelSlot* v = Quick(op.a);
        Operand c;
        if (!v || !IsNumber(v->kind) || !Value(v, &c))
            return false;
        if (c.constant)
            return c.value != 0;  // a zero leaves: the runner takes it
        if (m_exitCount == kMaxExits || !Emit({kExitIfZero, 0, (uint8_t)c.value, 0, 0, 0, 0, NULL}))
            return false;
        Exit& x = m_exits[m_exitCount++];
        x.at = at;
        x.left = true;
        x.steps[0] = m_model.stepCount - 1;
        x.stepCount = 1;
        x.model = m_model;
        return true;
    }

    // The steps of the fork after every others': its guards and values, its writes, the block's
    // frame ended at the RETURN and the end. Without them (the block goes on otherwise, or the
    // steps are too many) the branch goes to the ENTER_BLOCK's exit.
    void FinishFork()
    {
        Model done = m_model;
        m_model = m_fork.model;
        m_model.stepCount = done.stepCount;
        memcpy(m_model.steps, done.steps, (size_t)done.stepCount * sizeof(BsStraightStep));
        uint32_t start = m_model.stepCount;
        uint32_t returnAt;
        if (!FollowFork(&returnAt)) {
            m_model = done;
            return;
        }
        m_model.inBlock = false;
        if (!Commit(m_model) ||
            !Emit({kPassBlock, 0, 0, 0, returnAt, 0, (uint32_t)m_fork.block, NULL}) ||
            !Emit({kEndReturned, 0, 0, 0, m_fork.enterAt - m_begin + 1 + returnAt, m_model.used, 0, NULL})) {
            m_model = done;
            return;
        }
        if (m_model.capacity < done.capacity)
            m_model.capacity = done.capacity;
        m_model.steps[m_fork.branchStep].other = start;
    }

    // The block's ops from the fork up to its RETURN on the model; returnAt is the RETURN's op.
    bool FollowFork(uint32_t* returnAt)
    {
        const BrixScriptFunction* fn = m_q->function;
        BrixScriptBlock* target = fn->blocks[m_fork.block];
        const BsQuickBlock* tq = BsDecodedBlock(target, m_q->function);
        if (!tq || !Emit({kGuardReturning, 0, 0, 0, 0, 0, 0, NULL}))
            return false;
        for (uint32_t k = m_fork.next; k < tq->count; ++k) {
            const BsQuickOp& op = tq->ops[k];
            if (StraightTakes(op.plain) && op.plain != kLeaveIfZero) {
                if (!Take(op, k))
                    return false;
                continue;
            }
            if (target->instructions[k].opcode != OP_RETURN)
                return false;
            *returnAt = k;
            return m_model.used <= target->entryDepth || Pop(m_model.used - target->entryDepth);
        }
        return false;
    }

    // An ENTER_BLOCK at op at whose block is left again by a LEAVE_IF_ZERO after data
    // instructions the model takes: the run holds the block's frame where the run loop would,
    // runs the block up to the condition and, when it is zero, ends the frame and drops the
    // block's slots. Where the frame cannot be held or the condition is not zero, the run stops
    // at the ENTER_BLOCK with what it wrote before it.
    bool PassBlock(uint32_t at)
    {
        const BrixScriptFunction* fn = m_q->function;
        const BrixScriptInstruction& ins = m_b->instructions[at];
        if (ins.opcode != OP_ENTER_BLOCK || ins.b < 0 || (uint32_t)ins.b >= fn->blockCount ||
            m_exitCount == kMaxExits || m_frame->function != fn)
            return false;
        BrixScriptBlock* target = fn->blocks[ins.b];
        if (target == m_b || target->kind == BRIXSCRIPT_BLOCK_FOR || target->kind == BRIXSCRIPT_BLOCK_WHILE)
            return false;
        const BsQuickBlock* tq = BsDecodedBlock(target, m_q->function);
        if (!tq)
            return false;
        Model before = m_model;
        Exit& x = m_exits[m_exitCount];
        x.at = at;
        x.left = false;
        x.steps[0] = m_model.stepCount;
        x.stepCount = 1;
        x.model = m_model;
        if (!Emit({kHoldBlock, 0, 0, 0, at, 0, (uint32_t)ins.b, NULL}))
            return false;
        m_model.inBlock = true;
        bool passed = false;
        uint32_t k = 0;
        for (; k < tq->count && !passed; ++k) {
            const BsQuickOp& op = tq->ops[k];
            if (op.plain == kLeaveIfZero) {
                m_fork = {false, ins.b, at, k + 1, 0, Model()};
                passed = LeaveBlock(op, target, &x);
                if (!passed)
                    break;
                continue;
            }
            if (!StraightTakes(op.plain) || !Take(op, at))
                break;
        }
        m_model.inBlock = false;
        if (!passed) {
            m_model = before;
            m_fork.open = false;
            return false;
        }
        m_model.passBlock = {kPassBlock, 0, 0, 0, k - 1, k, (uint32_t)ins.b, NULL};
        m_model.passes = true;
        m_passed = true;
        m_exitCount++;
        return true;
    }

    // The LEAVE_IF_ZERO that leaves a block passed through: a zero constant leaves at once, a
    // computed value goes to the exit x unless it is zero; the block's slots are dropped.
    bool LeaveBlock(const BsQuickOp& op, const BrixScriptBlock* target, Exit* x)
    {
        ModelSlot* v = Quick(op.a);
        Operand c;
        if (!v || !IsNumber(v->kind) || !Value(v, &c) || (c.constant && c.value != 0))
            return false;
        if (!c.constant) {
            if (!Emit({kExitUnlessZero, 0, (uint8_t)c.value, 0, 0, 0, 0, NULL}))
                return false;
            x->steps[x->stepCount++] = m_model.stepCount - 1;
            m_fork.open = true;
            m_fork.branchStep = m_model.stepCount - 1;
            m_fork.model = m_model;
        }
        return m_model.used <= target->entryDepth || Pop(m_model.used - target->entryDepth);
    }

    // The caller's used count (once), and that no slot of the caller above index has a symbol of
    // the name hash: the search from the top stops at index whatever the caller's symbols are.
    bool GuardCaller(const BrixScriptVariableStack* cs, uint32_t index, uint32_t hash)
    {
        if (!m_model.callerGuarded) {
            if (!Emit({kGuardCaller, 0, 0, 0, 0, cs->used, 0, NULL}))
                return false;
            m_model.callerGuarded = true;
        }
        for (uint32_t j = index + 1; j < cs->used; ++j)
            if (!Emit({kGuardCallerOther, 0, 0, 0, j, hash, 0, NULL}))
                return false;
        return true;
    }

    // BsQuickBindParam's common case on the model: the topmost slot of the caller's stack with
    // the hash of the parameter's hidden name remembers matching the name. That slot is guarded at
    // its index, whichever of the caller's functions holds it; the run writes nothing there.
    bool BindParam(const BsQuickOp& op)
    {
        ModelSlot* v = op.a >= 0 ? Slot((uint32_t)op.a) : NULL;
        if (!v || op.b < 0)
            return false;
        if (v->kind != BRIXSCRIPT_KIND_UNKNOWN)
            return true;
        uint32_t position = (uint32_t)op.b;
        BrixScriptFunction* fn = m_q->function;
        BrixScriptVariableStack* cs = m_frame->caller ? m_frame->caller->stack : NULL;
        if (!cs || cs == m_s || m_frame->function != fn || m_model.hasReturn || m_model.inBlock ||
            position >= fn->hiddenNameCount)
            return false;
        const char* name = fn->hiddenNames[position].name;
        uint32_t hash = fn->hiddenNames[position].hash;
        if (!name || (position == 0 && (m_model.remembers || !BsOwnReturnNameKnown(fn))))
            return false;
        uint32_t i = cs->used;
        BrixScriptSymbol* d = NULL;
        while (i > 0 && !d) {
            d = cs->slots[--i].decl;
            if (d && d->nameHash != hash)
                d = NULL;
        }
        if (!d || d->matchedName != name || d->matchedEpoch != g_bsHiddenNameEpoch || !GuardCaller(cs, i, hash) ||
            !Emit({kGuardHiddenName, (uint8_t)(position == 0), 0, 0, position, i, 0, NULL}))
            return false;
        const BrixScriptValue& found = cs->slots[i];
        if (position == 0) {
            v->kind = BRIXSCRIPT_KIND_EXTERN;
            v->loaded = true;
            v->constant = true;
            v->value = i;
            v->dirty = true;
            m_model.remembers = true;
            m_model.rememberIndex = i;
            return true;
        }
        // A copy of the caller's number.
        uint8_t sk;
        uintptr_t sv;
        BsReadSource(&found, &sk, &sv);
        if (found.kind > BRIXSCRIPT_KIND_STRING || !IsNumber(sk))
            return false;
        uint8_t reg = 0;
        if (d->constKind) {
            if (!Emit({kGuardCallerSlot, found.kind, 0, 0, i, 0, 0, d}))
                return false;
        } else if (!NewRegister(&reg) || !Emit({kGuardCallerLoad, found.kind, reg, 0, i, 0, 0, NULL})) {
            return false;
        }
        v->kind = sk;
        v->loaded = true;
        v->constant = d->constKind != 0;
        v->value = d->constKind ? (uint32_t)sv : reg;
        v->dirty = true;
        return true;
    }

    // The writes that leave the stack as state has it (a copy: its entries are marked as written).
    bool Commit(Model state)
    {
        for (uint32_t i = 0; i < state.slotCount; ++i) {
            const ModelSlot& v = state.slots[i];
            if (!v.dirty || v.index >= state.used)
                continue;
            // A slot that its symbol's map entry ends on is written with the entry.
            ModelEntry* e = NULL;
            for (uint32_t k = 0; v.decl && k < state.entryCount && !e; ++k)
                if (state.entries[k].index == v.decl->index)
                    e = &state.entries[k];
            bool append = e && e->touched && e->mapped && e->slot == v.index;
            if (append)
                e->touched = false;
            uint8_t code = append ? (v.constant ? kAppendConstant : kAppend)
                                  : (v.constant ? kWriteSlotConstant : kWriteSlot);
            if (!Emit({code, v.kind, (uint8_t)(v.constant ? 0 : v.value), 0, v.index, v.constant ? v.value : 0,
                       append ? e->index : 0, v.decl}))
                return false;
        }
        const ModelSlot& r = state.ret;
        if (state.hasReturn && r.dirty &&
            !Emit({r.constant ? kWriteReturnConstant : kWriteReturn, r.kind, (uint8_t)(r.constant ? 0 : r.value), 0,
                   0, r.constant ? r.value : 0, 0, NULL}))
            return false;
        if (state.remembers && !Emit({kRememberReturn, 0, 0, 0, state.rememberIndex, 0, 0, NULL}))
            return false;
        if (state.passes && !Emit(state.passBlock))
            return false;
        for (uint32_t i = 0; i < state.entryCount; ++i) {
            const ModelEntry& e = state.entries[i];
            // An entry that held no slot may keep its old stamp: only the current one matters.
            if (!e.touched || (!e.mapped && e.startKnown && !e.startMapped))
                continue;
            if (!Emit({e.mapped ? kMapSet : kMapClear, 0, 0, 0, e.index, e.mapped ? e.slot : 0, 0, NULL}))
                return false;
        }
        return true;
    }

    // One op on the model; false (with the model to be put back) when the run cannot take it.
    bool Take(const BsQuickOp& op, uint32_t at)
    {
        uint8_t action = op.plain;
        switch (action) {
        case kPushVar:
        case kPushLoad:
        case kPushCopy:
        case kPushOperate:
        case kPushAlias:
            return Push(op, false);
        case kPushReference:
            return Push(op, true);
        case kPop:
            return Pop((uint32_t)op.a);
        case kPop1:
            return Pop(1);
        case kLoadLong: {
            ModelSlot* v = (uint32_t)op.a < m_model.used ? Slot((uint32_t)op.a) : NULL;
            if (!v)
                return false;
            v->kind = BRIXSCRIPT_KIND_ULONG;
            v->loaded = true;
            v->constant = true;
            v->value = (uint32_t)op.b;
            v->dirty = true;
            return true;
        }
        case kLeaveIfZero:
            return LeaveIfZero(op, at);
        case kBindParam:
            return BindParam(op);
        case kAlias: {
            if ((uint32_t)op.a >= m_model.used || (uint32_t)op.b >= m_model.used)
                return false;
            ModelSlot* v = Slot((uint32_t)op.a);
            if (!v || !Drop(v))
                return false;
            v->kind = BRIXSCRIPT_KIND_COMMAND;
            v->loaded = true;
            v->constant = true;
            v->value = (uint32_t)op.b;
            v->decl = NULL;
            v->dirty = true;
            return true;
        }
        default:
            if (action == kAssign || (action >= BsQuick::kMul && action <= BsQuick::kOr))
                return Operate(op, action);
            return false;
        }
    }

    const BsQuickBlock* m_q;
    BrixScriptBlock* m_b;
    BrixScriptFrame* m_frame;
    BrixScriptVariableStack* m_s;
    uint32_t m_start;
    uint32_t m_begin = 0;  // the op the run starts at
    Model m_model;
    Model m_saved;
    Exit m_exits[kMaxExits];
    uint32_t m_exitCount = 0;
    // The other way out of the condition of a block passed through, when it is not zero: the
    // block's ops from next on up to its RETURN.
    struct Fork {
        bool open;
        int32_t block;
        uint32_t enterAt;
        uint32_t next;
        uint32_t branchStep;
        Model model;
    };
    Fork m_fork = {};
    bool m_passed = false;  // a block is passed through (one at most: its frame is found first)
};

}  // namespace

BsStraightRun* BsCompileStraightRun(const BsQuickBlock* q, BrixScriptBlock* b, uint32_t start,
                                    BrixScriptFrame* frame, BrixScriptVariableStack* s)
{
    if (!frame)
        return NULL;
    // The PUSH_VAR that starts a run on an empty stack maps it for the function.
    if (!s->used && IsPush(q->ops[start].plain))
        BsMapEmptyStack(s, q->function);
    if (s->mapFunction != q->function || !s->map)
        return NULL;
    Compiler* c = (Compiler*)BS_ALLOC(sizeof(Compiler));
    if (!c)
        return NULL;
    new (c) Compiler(q, b, frame, s);
    uint32_t end = c->Follow(start);
    // A run of one instruction saves nothing.
    BsStraightRun* run = end >= start + 2 ? c->Finish(end) : NULL;
    c->~Compiler();
    BS_FREE(c);
    return run;
}
