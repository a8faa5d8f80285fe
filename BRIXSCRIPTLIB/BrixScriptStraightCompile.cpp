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

#include "BRIXSCRIPTLIB/BrixScriptOperators.h"
#include "BRIXSCRIPTLIB/BrixScriptStraightCompiler.h"

using namespace BsQuick;
using namespace BsStraight;

namespace BsStraightCompile {

namespace {

// The runner's integer operators (an action from kMul to kOr); false for a division by zero.
inline bool Integer(uint8_t action, uint32_t d, uint32_t e, uint32_t* out)
{
    uint32_t k = action - BsQuick::kMul;
    if (!BsOperators::TakesIntegers(k, e))
        return false;
    *out = BsOperators::OnIntegers(k, d, e);
    return true;
}

}  // namespace

// Follows the ops from start while the model takes them; the op it stopped at.
uint32_t Compiler::Follow(uint32_t start)
{
    m_begin = start;
    uint32_t at = start;
    while (at < m_q->count) {
        if (!StraightTakes(m_q->ops[at].plain)) {
            if (!PassBlock(at))
                break;
            ++at;
            continue;
        }
        m_saved = m_model;
        if (!Take(m_q->ops[at], at)) {
            m_model = m_saved;
            // A text assigned for a compare that is not taken: the run ends before the assignment.
            if (m_model.textPending) {
                m_model = m_beforeText;
                at = m_textAt;
            }
            break;
        }
        if (m_model.textPending && !m_saved.textPending) {
            m_beforeText = m_saved;
            m_textAt = at;
        }
        ++at;
    }
    return at;
}

// The program's end: the writes the run leaves when it goes on at op end, then those of each
// LEAVE_IF_ZERO that leaves before it. A LEAVE_IF_ZERO just before end shares the writes. With
// returns, a RETURN at end is taken where the run may return (FinishReturn).
BsStraightRun* Compiler::Finish(uint32_t end, bool returns)
{
    int32_t trailingReg = -1;
    if (m_exitCount && m_exits[m_exitCount - 1].left && m_exits[m_exitCount - 1].at + 1 == end) {
        m_model.stepCount--;
        trailingReg = m_model.steps[m_model.stepCount].reg;
        m_exitCount--;
    }
    if (returns && trailingReg < 0 && !FinishReturn(end))
        return NULL;
    if (!Commit(m_model) ||
        !Emit({trailingReg >= 0 ? kEndUnlessZero : kEnd, 0, (uint8_t)(trailingReg >= 0 ? trailingReg : 0), 0, 0,
               m_model.used, trailingReg >= 0 ? end - 1 : end, {NULL}}))
        return NULL;
    for (uint32_t i = 0; i < m_exitCount; ++i) {
        const Exit& x = m_exits[i];
        for (uint32_t k = 0; k < x.stepCount; ++k)
            m_model.steps[x.steps[k]].other = m_model.stepCount;
        if (!Commit(x.model) ||
            !Emit({kEnd, 0, 0, 0, 0, x.model.used, x.left ? x.at | kStraightLeft : x.at, {NULL}}))
            return NULL;
    }
    for (uint32_t i = 0; i < m_forkCount; ++i) {
        m_fork = m_forks[i];
        FinishFork();
    }
    m_model.stepCount = MergeGuards(m_model.steps, m_model.stepCount);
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
    run->runner = kPlainRunner;
    for (uint32_t i = 0; i < m_model.stepCount; ++i) {
        const BsStraightStep& step = m_model.steps[i];
        if (IsCallerStep(step.code) && (step.code != kEndReturned || step.x))
            run->runner = run->runner == kFullRunner ? kFullRunner : kCallerRunner;
        else if (!IsPlainStep(step.code))
            run->runner = kFullRunner;
    }
    run->enter = BsStraightRunnerOf(run->runner);
    const void* const* targets = BsStraightStepTargets(run->runner);
    for (uint32_t i = 0; i < m_model.stepCount; ++i) {
        BsStraightStep& step = m_model.steps[i];
        step.slotOffset = step.index * (uint32_t)sizeof(BrixScriptValue);
        step.target = targets ? targets[step.code] : NULL;
        // A run jumps by the number of steps to the one it goes on at.
        if (JumpsToStep(step.code))
            step.other -= i;
    }
    // A less-than with a constant and the exit on its value after it run as one step, which writes
    // the register too; the exit step stays where it is.
    for (uint32_t i = 0; targets && i + 1 < m_model.stepCount; ++i) {
        BsStraightStep& step = m_model.steps[i];
        const BsStraightStep& next = m_model.steps[i + 1];
        if (step.code == kLtConstant && next.code == kExitUnlessZero && next.reg == step.reg) {
            step.code = kLtConstantExitUnlessZero;
            step.target = targets[step.code];
        }
    }
    memcpy(run->steps, m_model.steps, (size_t)m_model.stepCount * sizeof(BsStraightStep));
    return run;
}

// Slot index below the model's used count, guarded when it is first looked at.
ModelSlot* Compiler::Slot(uint32_t index)
{
    if (index >= m_model.used)
        return NULL;
    for (uint32_t i = 0; i < m_model.slotCount; ++i)
        if (m_model.slots[i].index == index)
            return &m_model.slots[i];
    if (index >= m_start || m_model.slotCount == kMaxSlots)
        return NULL;
    const BrixScriptValue& v = m_s->slots[index];
    // A text is only read (compared): it is guarded without a value.
    if (v.kind == BRIXSCRIPT_KIND_STRING) {
        if (m_model.slotCount == kMaxSlots || !Emit({kGuardSlot, v.kind, 0, 0, index, 0, 0, {v.decl}}))
            return NULL;
        ModelSlot& m = m_model.slots[m_model.slotCount++];
        m = {index, v.kind, false, true, false, 0, v.decl};
        return &m;
    }
    // An alias and a global reference are guarded with what they stand for.
    bool alias = v.kind == BRIXSCRIPT_KIND_COMMAND || v.kind == BRIXSCRIPT_KIND_POINTER;
    if (alias && v.value > 0xFFFFFFFFu)
        return NULL;
    // A number is loaded with its guard: its value is mostly read.
    bool number = IsNumber(v.kind);
    uint8_t reg = 0;
    if (number && !NewRegister(&reg))
        return NULL;
    uint8_t code = alias ? kGuardAlias : number ? kGuardLoad : kGuardSlot;
    if (!Emit({code, v.kind, reg, 0, index, alias ? (uint32_t)v.value : 0, 0, {v.decl}}))
        return NULL;
    ModelSlot& m = m_model.slots[m_model.slotCount++];
    m = {index, v.kind, false, alias || number, alias, alias ? (uint32_t)v.value : reg, v.decl};
    return &m;
}

// The slot an append gives index, written whole.
ModelSlot* Compiler::Appended(uint32_t index, BrixScriptSymbol* decl)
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

bool Compiler::Value(ModelSlot* v, Operand* out)
{
    if (!v->loaded) {
        // Only the return variable (and slots of no number kind, never read) load here.
        uint8_t reg;
        if (v->index != kReturnVariable || !NewRegister(&reg) || !Emit({kLoadReturn, 0, reg, 0, 0, 0, 0, {NULL}}))
            return false;
        v->loaded = true;
        v->constant = false;
        v->value = reg;
    }
    *out = {v->constant, v->value};
    return true;
}

ModelEntry* Compiler::Find(uint32_t index)
{
    for (uint32_t i = 0; i < m_model.entryCount; ++i)
        if (m_model.entries[i].index == index)
            return &m_model.entries[i];
    return NULL;
}

// Map entry index, guarded when it is first looked at (unless it is first cleared).
ModelEntry* Compiler::Entry(uint32_t index, bool guard)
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

bool Compiler::Guard(ModelEntry& e)
{
    const BsSlotOfSymbol& m = m_s->map[e.index];
    e.startKnown = true;
    e.startMapped = m.stamp == m_s->mapStamp;
    e.mapped = e.startMapped;
    e.slot = m.slot;
    if (e.startMapped && m.slot >= m_start)
        return false;
    // A current entry holds a slot below the used count: on an empty stack every entry is fresh.
    if (!m_start)
        return true;
    return Emit({e.startMapped ? kGuardMapped : kGuardFresh, 0, 0, 0, e.index, e.startMapped ? m.slot : 0, 0,
                 {NULL}});
}

// The runner's Drop: the slot's symbol leaves the map.
bool Compiler::Drop(ModelSlot* v)
{
    // A copy the run would give is not made; a text of the stack as the run starts is freed when
    // the run writes; a text assigned for a compare is compared first.
    if (v->kind == BRIXSCRIPT_KIND_STRING && !v->textCopy) {
        if (v->dirty || v->index >= m_start || m_model.freedCount == kMaxTexts)
            return false;
        m_model.freed[m_model.freedCount++] = v->index;
    }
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

bool Compiler::Pop(uint32_t n)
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

bool Compiler::Push(const BsQuickOp& op, bool reference)
{
    if (op.mapIndex >= m_s->mapSize)
        return false;
    ModelEntry* e = Entry(op.mapIndex, true);
    if (!e)
        return false;
    if (e->mapped)
        return true;
    if (reference && !PushGlobalReference(op))
        return false;
    ModelSlot* v = Appended(m_model.used, op.symbol);
    if (!v)
        return false;
    if (reference) {
        v->kind = BRIXSCRIPT_KIND_POINTER;
        v->value = (uint32_t)op.symbol->topIndex;
    }
    e->touched = true;
    e->mapped = true;
    e->slot = m_model.used++;
    if (m_model.used > m_model.capacity)
        m_model.capacity = m_model.used;
    return true;
}

// A global reference the runner resolves itself (a module global whose top-level symbol is
// known); its guard keeps the top level as it was.
bool Compiler::PushGlobalReference(const BsQuickOp& op)
{
    BrixScriptSymbol* sym = op.symbol;
    BrixScriptModule* fm = m_q->function->module;
    if ((sym->flags & (BRIXSCRIPT_SYM_EXTERN | BRIXSCRIPT_SYM_GLOBAL_REF)) != BRIXSCRIPT_SYM_GLOBAL_REF || !fm ||
        fm != (m_frame->function ? m_frame->function->module : NULL))
        return false;
    // Resolved here as the handler resolves it, for as long as the top level keeps its symbols.
    if (BsTopLevelIndexOf(fm, sym) < 0)
        return false;
    return Emit({kGuardTop, 0, 0, 0, 0, sym->topCount, 0, {op.symbol}});
}

// The module global that a global reference to top-level symbol topIndex stands for, loaded with
// its guard when first met; NULL when the run cannot take it (the global holds no number, or the
// run reaches a return variable not bound in the run).
ModelSlot* Compiler::Global(uint32_t topIndex)
{
    BrixScriptModule* fm = m_q->function->module;
    if (!fm || fm != (m_frame->function ? m_frame->function->module : NULL) || m_s == &fm->globals ||
        topIndex >= fm->root.symbolCount || (m_model.hasReturn && !m_model.remembers))
        return NULL;
    BrixScriptSymbol* top = fm->root.symbols[topIndex];
    BrixScriptValue* g = BsFindGlobalOf(fm, top);
    if (!g || g->decl != top || (!IsNumber(g->kind) && g->kind != BRIXSCRIPT_KIND_STRING))
        return NULL;
    uint32_t index = (uint32_t)(g - fm->globals.slots);
    for (uint32_t i = 0; i < m_model.globalCount; ++i)
        if (m_model.globals[i].index == index)
            return &m_model.globals[i];
    uint8_t reg;
    if (m_model.globalCount == kMaxGlobals || (m_model.callerGuarded && !KeepCallerApart()) || !NewRegister(&reg) ||
        !Emit({kGuardGlobal, g->kind, reg, 0, index, 0, 0, {top}}))
        return NULL;
    ModelSlot& m = m_model.globals[m_model.globalCount++];
    m = {index, g->kind, false, true, false, reg, top};
    return &m;
}

// An integer operator: folded when both operands are constants.
bool Compiler::Integers(uint8_t action, ModelSlot* dst, Operand dv, Operand sv)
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
        if (!NewRegister(&x) || !Emit({kConstant, 0, x, 0, 0, dv.value, 0, {NULL}}))
            return false;
    } else {
        x = (uint8_t)dv.value;
    }
    if ((sv.constant && action == BsQuick::kDiv && !sv.value) || !NewRegister(&r))
        return false;
    uint8_t code = (uint8_t)(action + (sv.constant ? kConstantOperatorSteps : kOperatorSteps));
    if (!Emit({code, 0, r, x, 0, sv.value, 0, {NULL}}))
        return false;
    dst->constant = false;
    dst->value = r;
    return true;
}

bool Compiler::Floats(uint8_t action, ModelSlot* dst, Operand dv, Operand sv)
{
    uint8_t x, r;
    if (dv.constant) {
        if (!NewRegister(&x) || !Emit({kConstant, 0, x, 0, 0, dv.value, 0, {NULL}}))
            return false;
    } else {
        x = (uint8_t)dv.value;
    }
    if (!NewRegister(&r))
        return false;
    uint8_t code = (uint8_t)(action + (sv.constant ? kFloatConstantOperatorSteps : kFloatOperatorSteps));
    if (!Emit({code, 0, r, x, 0, sv.value, 0, {NULL}}))
        return false;
    // Arithmetic gives a float, a comparison an integer.
    dst->kind = action <= BsQuick::kSub ? BRIXSCRIPT_KIND_FLOAT : BRIXSCRIPT_KIND_ULONG;
    dst->constant = false;
    dst->value = r;
    return true;
}

bool Compiler::Operate(const BsQuickOp& op, uint8_t action)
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
    if (action == kAssign && sk == BRIXSCRIPT_KIND_STRING) {
        if (IsGlobal(dst))
            return dst->kind == BRIXSCRIPT_KIND_STRING && IsText(src, literal) && CopyText(dst, src, literal);
        // The return variable, a hidden variable that starts as a number, takes a text too.
        if (dst == &m_model.ret)
            return dst->kind == BRIXSCRIPT_KIND_ULONG && dst->decl && (dst->decl->flags & BRIXSCRIPT_SYM_HIDDEN) &&
                   IsText(src, literal) && CopyText(dst, src, literal);
        return TextForCompare(op, dst, src, literal);
    }
    if (action == BsQuick::kAdd && dst->kind == BRIXSCRIPT_KIND_STRING)
        return sk == BRIXSCRIPT_KIND_STRING ? JoinText(dst, src, literal) : IsNumber(sk) && JoinNumber(dst, sk, sv);
    if ((action == BsQuick::kEq || action == BsQuick::kNe) && dst->kind == BRIXSCRIPT_KIND_STRING)
        return CompareTexts(action, dst, src, literal);
    if (action == kAssign) {
        // A float keeps its kind and takes a float as it is; an integer would be converted.
        bool floatCopy = dst->kind == BRIXSCRIPT_KIND_FLOAT && sk == BRIXSCRIPT_KIND_FLOAT;
        if (!IsNumber(sk) || (dst->kind != BRIXSCRIPT_KIND_UNKNOWN && dst->kind != BRIXSCRIPT_KIND_ULONG && !floatCopy))
            return false;
        dst->kind = sk;
        dst->loaded = true;
        dst->constant = sv.constant;
        dst->value = sv.value;
        dst->dirty = true;
        return true;
    }
    // Two floats have steps of their own; other mixes go to the runner.
    Operand dv;
    if (dst->kind == BRIXSCRIPT_KIND_FLOAT && sk == BRIXSCRIPT_KIND_FLOAT) {
        if (action > BsQuick::kGe || !Value(dst, &dv) || !Floats(action, dst, dv, sv))
            return false;
        dst->dirty = true;
        return true;
    }
    if (dst->kind != BRIXSCRIPT_KIND_ULONG || sk != BRIXSCRIPT_KIND_ULONG || !Value(dst, &dv) ||
        !Integers(action, dst, dv, sv))
        return false;
    dst->dirty = true;
    return true;
}

bool Compiler::LeaveIfZero(const BsQuickOp& op, uint32_t at)
{
    ModelSlot* v = Quick(op.a);
    Operand c;
    if (!v || !IsNumber(v->kind) || !Value(v, &c))
        return false;
    if (c.constant)
        return c.value != 0;  // a zero leaves: the runner takes it
    if (m_exitCount == kMaxExits || !Emit({kExitIfZero, 0, (uint8_t)c.value, 0, 0, 0, 0, {NULL}}))
        return false;
    Exit& x = m_exits[m_exitCount++];
    x.at = at;
    x.left = true;
    x.steps[0] = m_model.stepCount - 1;
    x.stepCount = 1;
    x.model = m_model;
    return true;
}

// The map entry of state that the slot's symbol ends on, marked as written with the slot; NULL
// when there is none.
ModelEntry* Compiler::EndsOn(Model& state, const ModelSlot& v)
{
    ModelEntry* e = NULL;
    for (uint32_t k = 0; v.decl && k < state.entryCount && !e; ++k)
        if (state.entries[k].index == v.decl->index)
            e = &state.entries[k];
    if (!e || !e->touched || !e->mapped || e->slot != v.index)
        return NULL;
    e->touched = false;
    return e;
}

// The writes that leave the stack as state has it (a copy: its entries are marked as written).
bool Compiler::Commit(Model state)
{
    // The copies of texts come first (the slots', the globals', the return variable's): when
    // memory runs out, nothing has changed.
    uint8_t copies = 0;
    // The copy step made last, for a copy of the same text right after it to join.
    const ModelSlot* last = NULL;
    uint32_t lastStep = 0;
    for (uint32_t i = 0; i < state.slotCount; ++i) {
        const ModelSlot& v = state.slots[i];
        if (v.dirty && v.index < state.used && v.textCopy && !EmitSlotCopy(v, copies++, &last, &lastStep))
            return false;
    }
    uint8_t globalCopies = copies;
    for (uint32_t i = 0; i < state.globalCount; ++i) {
        const ModelSlot& v = state.globals[i];
        if (v.dirty && v.textCopy && !EmitTextCopy(v, copies++, true))
            return false;
        last = v.dirty && v.textCopy ? NULL : last;
    }
    const ModelSlot& r = state.ret;
    bool textReturn = state.hasReturn && r.dirty && r.textCopy;
    uint8_t returnCopy = copies;
    if (textReturn && !EmitSlotCopy(r, copies++, &last, &lastStep))
        return false;
    for (uint32_t i = 0; i < state.freedCount; ++i)
        if (!Emit({kFreeText, 0, 0, 0, state.freed[i], 0, 0, {NULL}}))
            return false;
    copies = 0;
    for (uint32_t i = 0; i < state.slotCount; ++i) {
        const ModelSlot& v = state.slots[i];
        if (!v.dirty || v.index >= state.used)
            continue;
        if (v.textCopy) {
            ModelEntry* e = EndsOn(state, v);
            if (!Emit({kWriteText, BRIXSCRIPT_KIND_STRING, copies++, (uint8_t)(e ? 1 : 0), v.index, 0,
                       e ? e->index : 0, {v.decl}}))
                return false;
            continue;
        }
        // A text that stands for another is never written.
        if (v.kind == BRIXSCRIPT_KIND_STRING)
            return false;
        // A slot that its symbol's map entry ends on is written with the entry.
        ModelEntry* e = EndsOn(state, v);
        bool append = e != NULL;
        uint8_t code = append ? (v.constant ? kAppendConstant : kAppend)
                              : (v.constant ? kWriteSlotConstant : kWriteSlot);
        if (!Emit({code, v.kind, (uint8_t)(v.constant ? 0 : v.value), 0, v.index, v.constant ? v.value : 0,
                   append ? e->index : 0, {v.decl}}))
            return false;
    }
    for (uint32_t i = 0; i < state.globalCount; ++i) {
        const ModelSlot& v = state.globals[i];
        if (v.dirty && v.textCopy) {
            if (!Emit({kWriteGlobalText, BRIXSCRIPT_KIND_STRING, globalCopies++, 0, v.index, 0, 0, {NULL}}))
                return false;
            continue;
        }
        if (v.dirty && !Emit({v.constant ? kWriteGlobalConstant : kWriteGlobal, v.kind,
                              (uint8_t)(v.constant ? 0 : v.value), 0, v.index, v.constant ? v.value : 0, 0, {NULL}}))
            return false;
    }
    if (textReturn) {
        if (!Emit({kWriteReturnText, BRIXSCRIPT_KIND_STRING, returnCopy, 0, 0, 0, 0, {NULL}}))
            return false;
    } else if (state.hasReturn && r.dirty &&
        !Emit({r.constant ? kWriteReturnConstant : kWriteReturn, r.kind, (uint8_t)(r.constant ? 0 : r.value), 0,
               0, r.constant ? r.value : 0, 0, {NULL}}))
        return false;
    if (state.remembers && !Emit({kRememberReturn, 0, 0, 0, state.rememberIndex, 0, 0, {NULL}}))
        return false;
    for (uint32_t i = 0; i < state.passCount; ++i)
        if (!Emit(state.passBlocks[i]))
            return false;
    for (uint32_t i = 0; i < state.entryCount; ++i) {
        const ModelEntry& e = state.entries[i];
        // An entry that held no slot may keep its old stamp: only the current one matters.
        if (!e.touched || (!e.mapped && e.startKnown && !e.startMapped))
            continue;
        if (!Emit({e.mapped ? kMapSet : kMapClear, 0, 0, 0, e.index, e.mapped ? e.slot : 0, 0, {NULL}}))
            return false;
    }
    return true;
}

// One op on the model; false (with the model to be put back) when the run cannot take it.
bool Compiler::Take(const BsQuickOp& op, uint32_t at)
{
    m_at = at;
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
        if (!v || v->kind == BRIXSCRIPT_KIND_STRING)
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

}  // namespace BsStraightCompile

using BsStraightCompile::Compiler;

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
    // A run of one instruction saves nothing. One that takes the RETURN at its end too may not fit:
    // then it leaves the RETURN to the run loop.
    BsStraightRun* run = NULL;
    if (end >= start + 2) {
        bool returns = end < b->count && b->instructions[end].opcode == OP_RETURN;
        Compiler* plain = returns ? (Compiler*)BS_ALLOC(sizeof(Compiler)) : NULL;
        if (plain)
            new (plain) Compiler(*c);
        run = c->Finish(end, returns);
        if (!run && plain)
            run = plain->Finish(end, false);
        if (plain) {
            plain->~Compiler();
            BS_FREE(plain);
        }
    }
    c->~Compiler();
    BS_FREE(c);
    return run;
}
