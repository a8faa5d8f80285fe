// Straight runs through function entry: return variables, parameter binding, and blocks passed
// through on the way (entered, left at their condition, or followed up to their RETURN).
#include "BRIXSCRIPTLIB/BrixScriptCallGlue.h"
#include "BRIXSCRIPTLIB/BrixScriptStraightCompiler.h"

using namespace BsQuick;
using namespace BsStraight;

namespace BsStraightCompile {

// The caller's return variable an EXTERN slot stands for, while frame's stack remembers
// where it is (the search then passes over the own stack, which the run changes).
ModelSlot* Compiler::ReturnVariable()
{
    if (m_model.hasReturn)
        return &m_model.ret;
    if (m_frame->stack != m_s || m_model.globalCount)
        return NULL;
    BsFindReturnVariable(m_frame, NULL);
    const BrixScriptValue* v = BsRememberedReturnVariable(m_s, m_frame->function);
    if (!v || v->kind >= BRIXSCRIPT_KIND_STRING || !Emit({kGuardReturn, v->kind, 0, 0, 0, 0, 0, {NULL}}))
        return NULL;
    m_model.hasReturn = true;
    m_model.ret = {kReturnVariable, v->kind, false, false, false, 0, v->decl};
    return &m_model.ret;
}

// BsQuickSlotIn on the model. In a block passed through, only a return slot bound in the run
// finds its return variable (the frame is not the block's).
ModelSlot* Compiler::Quick(int32_t index)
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
    if (v->kind == BRIXSCRIPT_KIND_POINTER)
        return v->loaded && v->constant ? Global(v->value) : NULL;
    if (v->kind != BRIXSCRIPT_KIND_EXTERN)
        return NULL;
    if (m_model.remembers)
        return v->dirty ? BoundReturnVariable() : NULL;
    return m_model.inBlock ? NULL : ReturnVariable();
}

// The return variable of the return slot bound in the run, when the stack remembers it: the
// caller's slot that the binding found.
ModelSlot* Compiler::BoundReturnVariable()
{
    if (m_model.hasReturn)
        return &m_model.ret;
    const BrixScriptValue& v = m_frame->caller->stack->slots[m_model.rememberIndex];
    if (g_bsFrameMemoryOff || m_q->function->hasOwnReturnName || !v.decl || !(v.decl->flags & BRIXSCRIPT_SYM_HIDDEN) ||
        v.kind >= BRIXSCRIPT_KIND_STRING || !Emit({kCallerReturn, v.kind, 0, 0, m_model.rememberIndex, 0, 0, {NULL}}))
        return NULL;
    m_model.hasReturn = true;
    m_model.ret = {kReturnVariable, v.kind, false, false, false, 0, v.decl};
    return &m_model.ret;
}

// What a RETURN leaves on the model, for the run that returns from step on. The number the return
// slot stands for goes to the library's caller when the function is the one it called (none for
// another kind): true with its value, marked on the step. The function's frames end with the
// RETURN, and its own stack with them (outside the root, whose stack holds the globals): nothing
// reads what the run would leave there. A run that starts on the empty stack leaves it empty, its
// map holding no slot.
bool Compiler::ModelReturn(uint32_t step, Operand* value)
{
    bool givesValue = false;
    ModelSlot* r = m_model.used ? Quick(0) : NULL;
    if (r && r->kind == BRIXSCRIPT_KIND_ULONG)
        givesValue = Value(r, value);
    if (r && (r->kind != BRIXSCRIPT_KIND_ULONG || givesValue))
        m_model.steps[step].x = 1;
    if (!m_start && m_q->function->enclosing) {
        m_model.used = 0;
        m_model.remembers = false;
        for (uint32_t i = 0; i < m_model.entryCount; ++i)
            m_model.entries[i].touched = false;
    }
    return givesValue;
}

// The steps of the fork after every others': its guards and values, its writes, the block's
// frame ended at the RETURN and the end. Without them (the block goes on otherwise, or the
// steps are too many) the branch goes to the ENTER_BLOCK's exit.
void Compiler::FinishFork()
{
    Model done = m_model;
    m_model = m_fork.model;
    m_model.stepCount = done.stepCount;
    memcpy(m_model.steps, done.steps, (size_t)done.stepCount * sizeof(BsStraightStep));
    uint32_t start = m_model.stepCount;
    uint32_t returnAt;
    ForkEnd end = {0, 0};
    if (!FollowFork(&returnAt, &end)) {
        m_model = done;
        return;
    }
    m_model.inBlock = false;
    Operand value = {};
    bool givesValue = ModelReturn(start, &value);
    BrixScriptBlock* block = m_q->function->blocks[m_fork.block];
    // A block that ran to its end returns from its caller's block: the frame's pc is that RETURN.
    uint32_t ran = m_fork.enterAt - m_begin + 1 + returnAt + end.ran;
    BsStraightStep pass = {kPassBlock, 0, 0, (uint8_t)m_fork.hold, returnAt, 0, (uint32_t)m_fork.block, {NULL}};
    if (!Commit(m_model) || !EmitBlock(pass, block) ||
        (givesValue && !Emit({kGiveValue, 0, (uint8_t)value.value, value.constant, 0, value.value, 0, {NULL}})) ||
        !Emit({kEndReturned,
               0,
               0,
               (uint8_t)(end.returnAt != 0),
               ran,
               m_model.used,
               end.returnAt ? end.returnAt - 1 : 0,
               {NULL}})) {
        m_model = done;
        return;
    }
    if (m_model.capacity < done.capacity)
        m_model.capacity = done.capacity;
    m_model.steps[m_fork.branchStep].other = start;
}

// A run that ends at a RETURN of its frame's function returns from it itself where it may
// (kReturnsHere), as a fork does: the writes the return leaves, the value for the library's caller
// and the end. Elsewhere the run goes on to the end that leaves the RETURN to the run loop. True
// when that end is still to be written.
bool Compiler::FinishReturn(uint32_t end)
{
    const BrixScriptFunction* fn = m_q->function;
    if (end >= m_q->count || m_b->instructions[end].opcode != OP_RETURN || m_frame->function != fn || !fn->enclosing ||
        m_model.inBlock)
        return true;
    uint32_t branch = m_model.stepCount;
    if (!Emit({kReturnsHere, 0, 0, 0, 0, 0, 0, {NULL}}))
        return false;
    Model kept = m_model;
    Operand value = {};
    bool givesValue = ModelReturn(branch, &value);
    if (!Commit(m_model) ||
        (givesValue && !Emit({kGiveValue, 0, (uint8_t)value.value, value.constant, 0, value.value, 0, {NULL}})) ||
        !Emit({kEndReturned, 0, 0, 1, end - m_begin, m_model.used, end - 1, {NULL}}))
        return false;
    Model done = m_model;
    m_model = kept;
    m_model.stepCount = done.stepCount;
    memcpy(m_model.steps, done.steps, (size_t)done.stepCount * sizeof(BsStraightStep));
    if (m_model.capacity < done.capacity)
        m_model.capacity = done.capacity;
    m_model.steps[branch].other = m_model.stepCount;
    return true;
}

// The block's ops from the fork up to its RETURN on the model; returnAt is the RETURN's op. Or the
// block runs to its end (returnAt: its count), and end tells where its caller's block returns.
bool Compiler::FollowFork(uint32_t* returnAt, ForkEnd* end)
{
    const BrixScriptFunction* fn = m_q->function;
    BrixScriptBlock* target = fn->blocks[m_fork.block];
    const BsQuickBlock* tq = BsDecodedBlock(target, m_q->function);
    if (!tq || !Emit({kGuardReturning, 0, 0, 0, 0, 0, 0, {NULL}}))
        return false;
    m_ops = tq;
    bool taken = true;
    uint32_t k = m_fork.next;
    for (; k < tq->count; ++k) {
        const BsQuickOp& op = tq->ops[k];
        if (!StraightTakes(op.plain) || op.plain == kLeaveIfZero)
            break;
        if (!(taken = Take(op, k)))
            break;
    }
    m_ops = m_q;
    if (!taken || (k < tq->count && target->instructions[k].opcode != OP_RETURN))
        return false;
    *returnAt = k;
    if (m_model.used > target->entryDepth && !Pop(m_model.used - target->entryDepth))
        return false;
    return k < tq->count || FollowToReturn(target, end);
}

// After a block of the fork ran to its end: the caller's block from the ENTER_BLOCK's next op
// (past the else-if and else blocks after an if or else-if block) up to its RETURN.
bool Compiler::FollowToReturn(const BrixScriptBlock* target, ForkEnd* end)
{
    uint32_t at = m_fork.enterAt + 1;
    if (target->kind == BRIXSCRIPT_BLOCK_IF || target->kind == BRIXSCRIPT_BLOCK_ELSE_IF)
        at = BsHold::SkipElseBlocks(m_q->function, m_b, at);
    m_model.inBlock = false;
    uint32_t k = at;
    for (; k < m_q->count; ++k) {
        const BsQuickOp& op = m_q->ops[k];
        if (!StraightTakes(op.plain) || op.plain == kLeaveIfZero)
            break;
        if (!Take(op, k))
            return false;
    }
    if (k >= m_q->count || m_b->instructions[k].opcode != OP_RETURN)
        return false;
    end->returnAt = k;
    end->ran = k - at;
    return true;
}

// An ENTER_BLOCK at op at whose block is left again by a LEAVE_IF_ZERO after data
// instructions the model takes: the run holds the block's frame where the run loop would,
// runs the block up to the condition and, when it is zero, ends the frame and drops the
// block's slots. Where the frame cannot be held or the condition is not zero, the run stops
// at the ENTER_BLOCK with what it wrote before it.
bool Compiler::PassBlock(uint32_t at)
{
    const BrixScriptFunction* fn = m_q->function;
    const BrixScriptInstruction& ins = m_b->instructions[at];
    if (ins.opcode != OP_ENTER_BLOCK || ins.b < 0 || (uint32_t)ins.b >= fn->blockCount || m_exitCount == kMaxExits ||
        m_holdCount == kMaxPasses || m_frame->function != fn)
        return false;
    BrixScriptBlock* target = fn->blocks[ins.b];
    if (target == m_b || target->kind == BRIXSCRIPT_BLOCK_FOR || target->kind == BRIXSCRIPT_BLOCK_WHILE)
        return false;
    // Each block once: the frames of the blocks passed are told apart by their blocks.
    for (uint32_t i = 0; i < m_model.passCount; ++i)
        if (m_model.passBlocks[i].block == target)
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
    uint8_t hold = (uint8_t)m_holdCount;
    if (!EmitBlock({hold ? kHoldLaterBlock : kHoldBlock, 0, 0, hold, at, 0, (uint32_t)ins.b, {NULL}}, target))
        return false;
    m_holdCount++;
    m_model.inBlock = true;
    bool passed = false;
    uint32_t k = 0;
    // The block's ops look ahead in the block (a LEAVE_IF_ZERO is not given to Take).
    m_ops = tq;
    for (; k < tq->count && !passed; ++k) {
        const BsQuickOp& op = tq->ops[k];
        if (op.plain == kLeaveIfZero) {
            m_fork = {false, ins.b, at, k + 1, 0, hold, Model()};
            passed = LeaveBlock(op, target, &x);
            if (!passed)
                break;
            continue;
        }
        if (!StraightTakes(op.plain) || !Take(op, k))
            break;
    }
    m_ops = m_q;
    m_model.inBlock = false;
    if (!passed) {
        m_model = before;
        m_fork.open = false;
        m_holdCount = hold;
        return false;
    }
    BsStraightStep& pass = m_model.passBlocks[m_model.passCount++];
    pass = {kPassBlock, 0, 0, hold, k - 1, k, (uint32_t)ins.b, {NULL}};
    pass.block = target;
    if (m_fork.open) {
        m_forks[m_forkCount++] = m_fork;
        m_fork.open = false;
    }
    m_exitCount++;
    return true;
}

// The LEAVE_IF_ZERO that leaves a block passed through: a zero constant leaves at once, a
// computed value goes to the exit x unless it is zero; the block's slots are dropped.
bool Compiler::LeaveBlock(const BsQuickOp& op, const BrixScriptBlock* target, Exit* x)
{
    ModelSlot* v = Quick(op.a);
    Operand c;
    if (!v || !IsNumber(v->kind) || !Value(v, &c) || (c.constant && c.value != 0))
        return false;
    if (!c.constant) {
        if (!Emit({kExitUnlessZero, 0, (uint8_t)c.value, 0, 0, 0, 0, {NULL}}))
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
bool Compiler::GuardCaller(const BrixScriptVariableStack* cs, uint32_t index, uint32_t hash)
{
    if (!m_model.callerGuarded) {
        if (!Emit({kGuardCaller, 0, 0, 0, 0, cs->used, 0, {NULL}}))
            return false;
        m_model.callerGuarded = true;
    }
    if (m_model.globalCount && !KeepCallerApart())
        return false;
    for (uint32_t j = index + 1; j < cs->used; ++j)
        if (!Emit({kGuardCallerOther, 0, 0, 0, j, hash, 0, {NULL}}))
            return false;
    return true;
}

// A run that reads globals and the caller's stack guards (once, after the caller's guard) that the
// caller's stack is not the global stack, where its writes and reads would meet.
bool Compiler::KeepCallerApart()
{
    if (m_model.callerApart)
        return true;
    const BrixScriptModule* fm = m_q->function->module;
    if (!m_model.callerGuarded || !fm || m_frame->caller->stack == &fm->globals ||
        !Emit({kGuardCallerApart, 0, 0, 0, 0, 0, 0, {NULL}}))
        return false;
    m_model.callerApart = true;
    return true;
}

// A named guard at the caller's slot index finds a symbol of the name's hash (a match remembered
// in this epoch is one of the texts): the guards that the slot has no symbol of another hash hold
// whenever it does. They go while every step so far runs on every path (no step jumps yet).
void Compiler::DropImpliedOthers(uint32_t index, uint32_t hash)
{
    if (m_exitCount || m_fork.open || m_forkCount)
        return;
    for (uint32_t k = 0; k < m_model.stepCount; ++k) {
        uint8_t code = m_model.steps[k].code;
        if (code == kExitIfZero || code == kExitUnlessZero || code == kHoldBlock || code == kHoldLaterBlock ||
            code == kReturnsHere)
            return;
    }
    uint32_t kept = 0;
    for (uint32_t k = 0; k < m_model.stepCount; ++k) {
        const BsStraightStep& step = m_model.steps[k];
        if (step.code != kGuardCallerOther || step.index != index || step.other == hash)
            m_model.steps[kept++] = step;
    }
    m_model.stepCount = kept;
}

// BsQuickBindParam's common case on the model: the topmost slot of the caller's stack with
// the hash of the parameter's hidden name remembers matching the name. That slot is guarded at
// its index, whichever of the caller's functions holds it; the run writes nothing there.
bool Compiler::BindParam(const BsQuickOp& op)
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
    if (!d || d->matchedName != name || d->matchedEpoch != g_bsHiddenNameEpoch || !GuardCaller(cs, i, hash))
        return false;
    const BrixScriptValue& found = cs->slots[i];
    if (position == 0) {
        if (!EmitNamed({kGuardHiddenName, 1, 0, 0, i, position, 0, {NULL}}, name))
            return false;
        DropImpliedOthers(i, hash);
        v->kind = BRIXSCRIPT_KIND_EXTERN;
        v->loaded = true;
        v->constant = true;
        v->value = i;
        v->dirty = true;
        m_model.remembers = true;
        m_model.rememberIndex = i;
        return true;
    }
    if (found.kind == BRIXSCRIPT_KIND_STRING && !d->constKind)
        return BindText(v, i, hash, position, name);
    // A copy of the caller's number.
    uint8_t sk;
    uintptr_t sv;
    BsReadSource(&found, &sk, &sv);
    if (found.kind > BRIXSCRIPT_KIND_STRING || !IsNumber(sk))
        return false;
    uint8_t reg = 0;
    if (d->constKind) {
        if (!EmitNamed({kGuardHiddenName, 0, 0, 0, i, position, 0, {NULL}}, name) ||
            !Emit({kGuardCallerSlot, found.kind, 0, 0, i, 0, 0, {d}}))
            return false;
    } else if (!NewRegister(&reg) ||
               !EmitNamed({kGuardCallerParam, found.kind, reg, 0, i, position, 0, {NULL}}, name)) {
        return false;
    }
    DropImpliedOthers(i, hash);
    v->kind = sk;
    v->loaded = true;
    v->constant = d->constKind != 0;
    v->value = d->constKind ? (uint32_t)sv : reg;
    v->dirty = true;
    return true;
}

// A text parameter: the slot stands for the text of the caller's slot index until the run writes
// a copy of it there.
bool Compiler::BindText(ModelSlot* v, uint32_t index, uint32_t hash, uint32_t position, const char* name)
{
    if (m_model.textCopies == kMaxTexts ||
        !EmitNamed({kGuardCallerText, BRIXSCRIPT_KIND_STRING, 0, 0, index, position, 0, {NULL}}, name))
        return false;
    DropImpliedOthers(index, hash);
    m_model.textCopies++;
    v->kind = BRIXSCRIPT_KIND_STRING;
    v->loaded = true;
    v->constant = false;
    v->value = index;
    v->dirty = true;
    v->textCopy = true;
    v->textFrom = kTextInCaller;
    v->literal = NULL;
    return true;
}

}  // namespace BsStraightCompile
