// The data instructions' common cases, run from a form of each block decoded on its first run:
// what to do with each instruction, its operands checked once, and a PUSH_VAR's symbol. Every
// case the runner does not take is left to the instruction's handler.
#include "BRIXSCRIPTLIB/BrixScriptOperators.h"
#include "BRIXSCRIPTLIB/BrixScriptQuick.h"

using namespace BsQuick;

void BsFreeQuickBlock(BrixScriptBlock* b)
{
    BsQuickBlock* q = b->quick;
    if (q) {
        if (q->straight) {
            for (uint32_t i = 0; i < q->count; ++i) {
                BsFreeStraightRun(q->straight[i].run);
                BsFreeStraightRun(q->straight[i].spare);
            }
            BS_FREE(q->straight);
        }
        BS_FREE(q);
    }
    b->quick = NULL;
}

namespace {

BsQuickOp Decode(const BrixScriptInstruction& ins, BrixScriptFunction* fn)
{
    BsQuickOp op = {kLeave, kLeave, 0, 0, ins.a, ins.b, {NULL}};
    bool operands = ins.a >= 0 && ins.b >= 0;
    switch (ins.opcode) {
    case OP_PUSH_VAR: {
        if (ins.a < 0 || (uint32_t)ins.a >= fn->symbolCount || fn->symbols[ins.a]->owner != fn)
            break;
        BrixScriptSymbol* sym = fn->symbols[ins.a];
        op.symbol = sym;
        op.mapIndex = sym->index;
        op.action = (sym->flags & (BRIXSCRIPT_SYM_EXTERN | BRIXSCRIPT_SYM_GLOBAL_REF)) ? kPushReference : kPushVar;
        break;
    }
    case OP_BIND_PARAM:
        op.action = operands ? kBindParam : kLeave;
        op.instruction = &ins;
        break;
    case OP_POP:
        op.action = ins.a == 1 ? kPop1 : ins.a >= 0 ? kPop : kLeave;
        break;
    case OP_LOAD_LONG:
        op.action = ins.a >= 0 ? kLoadLong : kLeave;
        break;
    case OP_ASSIGN:
        op.action = operands ? kAssign : kLeave;
        break;
    case OP_LEAVE_IF_ZERO:
        op.action = ins.a >= 0 ? kLeaveIfZero : kLeave;
        break;
    case OP_ALIAS:
        op.action = operands && ins.a != ins.b ? kAlias : kLeave;
        break;
    default:
        if (ins.opcode >= OP_MUL && ins.opcode <= OP_OR && operands)
            op.action = (uint8_t)(kMul + (ins.opcode - OP_MUL));
        break;
    }
    return op;
}

__attribute__((noinline, cold)) BsQuickBlock* DecodeBlock(BrixScriptBlock* b, BrixScriptFunction* fn)
{
    BsFreeQuickBlock(b);
    BsQuickBlock* q = (BsQuickBlock*)BS_ALLOC(sizeof(BsQuickBlock) + (size_t)b->count * sizeof(BsQuickOp));
    if (!q)
        return NULL;
    q->function = fn;
    q->count = b->count;
    q->straight = (BsStraightEntry*)BS_CALLOC(b->count ? b->count : 1, sizeof(BsStraightEntry));
    if (!q->straight) {
        BS_FREE(q);
        return NULL;
    }
    for (uint32_t i = 0; i < b->count; ++i)
        q->ops[i] = Decode(b->instructions[i], fn);
    q->ops[b->count] = {kLeave, kLeave, 0, 0, 0, 0, {NULL}};
    // Else blocks passed after an if or else-if block, counted from the last instruction up (not
    // past a block the function does not have yet).
    for (uint32_t i = b->count; i-- > 0;) {
        const BrixScriptInstruction* ins = &b->instructions[i];
        uint16_t next = q->ops[i + 1].elseSkip;
        if (ins->opcode == OP_ENTER_BLOCK && ins->b >= 0 && (uint32_t)ins->b >= fn->blockCount)
            q->ops[i].elseSkip = kElseSkipUnknown;
        else if (!BsEntersElseBlock(fn, ins))
            q->ops[i].elseSkip = 0;
        else
            q->ops[i].elseSkip = next >= kElseSkipUnknown - 1 ? kElseSkipUnknown : (uint16_t)(next + 1);
    }
    // The sequences: each takes the place of its PUSH_VAR, the instructions after it stay as they
    // are for a run that starts among them.
    for (uint32_t i = 0; i + 2 <= b->count; ++i) {
        BsQuickOp* op = &q->ops[i];
        if (op->action != kPushVar)
            continue;
        uint8_t next = op[1].action, third = op[2].action;  // the last one leaves
        uint8_t constKind = op->symbol->constKind;
        if ((constKind == BRIXSCRIPT_KIND_ULONG || constKind == BRIXSCRIPT_KIND_FLOAT) &&
            (next == kAssign || (next >= kMul && next <= kOr)) && (third == kPop1 || (third == kPop && op[2].a > 0)))
            op->action = kPushOperate;
        else if ((next == kPushVar || next == kPushReference) && third == kAssign)
            op->action = kPushCopy;
        else if ((next == kPushVar || next == kPushReference) && third == kAlias)
            op->action = kPushAlias;
        else if (next == kLoadLong)
            op->action = kPushLoad;
    }
    // Straight runs start where the runner comes in after an instruction it leaves, and after a
    // condition (where a run ends).
    for (uint32_t i = 0; i < b->count; ++i) {
        BsQuickOp* op = &q->ops[i];
        op->plain = op->action;
        if (StraightTakes(op->action) && StraightTakes(op[1].action) &&
            (i == 0 || !StraightTakes(op[-1].plain) || op[-1].plain == kLeaveIfZero))
            op->action = kStraight;
    }
    b->quick = q;
    return q;
}

// The stack's fields in locals: the runner writes the used count back at every change, and reads
// them all again after anything that may have moved the slots or the map.
struct StackView {
    BrixScriptValue* slots;
    uint32_t used;
    uint32_t capacity;
    BsSlotOfSymbol* map;
    uint32_t stamp;
    // The map's size when it is the running function's, else 0: the runner takes the map only then.
    uint32_t ownMapSize;

    void Load(const BrixScriptVariableStack* s, const BrixScriptFunction* fn)
    {
        slots = s->slots;
        used = s->used;
        capacity = s->capacity;
        map = s->map;
        stamp = s->mapStamp;
        ownMapSize = s->mapFunction == fn ? s->mapSize : 0;
    }

    // Whether a PUSH_VAR of the symbol with map entry m appends its slot here.
    bool Appends(uint32_t m) const { return m < ownMapSize && used < capacity && map[m].stamp != stamp; }

    // The PUSH_VAR that Appends allows.
    BrixScriptValue* Append(BrixScriptVariableStack* s, BrixScriptSymbol* sym, uint32_t m)
    {
        BrixScriptValue* v = slots + used;
        v->kind = BRIXSCRIPT_KIND_UNKNOWN;
        v->value = 0;
        v->decl = sym;
        map[m].stamp = stamp;
        map[m].slot = used;
        s->used = ++used;
        return v;
    }

    // BsClearStackSlot on these locals for a slot that the used count leaves (a slot above it is
    // written whole before it is read again): its symbol leaves the map, its text is freed. In a
    // stack mapped for the running function every symbol of a slot is the function's own.
    void Drop(BrixScriptValue* v)
    {
        const BrixScriptSymbol* d = v->decl;
        if (d && d->index < ownMapSize)
            map[d->index].stamp = 0;
        if (v->kind == BRIXSCRIPT_KIND_STRING && v->value) {
            BsFreeText((const char*)v->value);
            v->kind = BRIXSCRIPT_KIND_UNKNOWN;
        }
    }
};

// A slot of the locals that stands for a module global (POINTER, itself or through an alias): the
// global's data slot, as following it finds it; NULL for anything else or when following fails.
__attribute__((noinline)) BrixScriptValue* QuickGlobal(const StackView& st, int32_t index, BrixScriptFrame* frame)
{
    if ((uint32_t)index >= st.used)
        return NULL;
    BrixScriptValue* v = st.slots + index;
    if (v->kind == BRIXSCRIPT_KIND_COMMAND && v->value < st.used && v->value != (uint32_t)index)
        v = st.slots + v->value;
    BrixScriptModule* mod = frame->function ? frame->function->module : NULL;
    if (v->kind != BRIXSCRIPT_KIND_POINTER || !mod || v->value >= mod->root.symbolCount)
        return NULL;
    BrixScriptValue* g = BsFindGlobalOf(mod, mod->root.symbols[v->value]);
    return g && g->kind <= BRIXSCRIPT_KIND_STRING ? g : NULL;
}

// BsQuickSlot on the locals, and the module globals they stand for.
inline BrixScriptValue* Quick(const StackView& st, int32_t index, BrixScriptFrame* frame)
{
    BrixScriptValue* v = BsQuickSlotIn(st.slots, st.used, index, frame);
    return v ? v : QuickGlobal(st, index, frame);
}

// Destination and source of a two-slot instruction when both are quick slots, with the kind and
// value the source is read as.
inline bool Operands(const StackView& st, const BsQuickOp* op, BrixScriptFrame* frame, BrixScriptValue** dst,
                     BrixScriptValue** src, uint8_t* sk, uintptr_t* sv)
{
    *src = Quick(st, op->b, frame);
    *dst = *src ? Quick(st, op->a, frame) : NULL;
    if (!*dst)
        return false;
    BsReadSource(*src, sk, sv);
    return true;
}

// ASSIGN of the text in src to dst where the next op pops src's own slot, a temporary (a call's
// return variable, an expression's value) that nothing reads again: dst takes the text over
// instead of a copy of it, and src is left with none (its pop would free it). False, nothing
// changed, for any other source.
inline bool TakeDroppedText(const StackView& st, const BsQuickOp* op, BrixScriptValue* dst, BrixScriptValue* src)
{
    uint8_t next = op[1].action;
    uint32_t popped = next == kPop1 ? 1 : next == kPop && op[1].a > 0 ? (uint32_t)op[1].a : 0;
    if (!popped || popped > st.used)
        return false;
    // src may be a global's slot: compared by address.
    uintptr_t at = (uintptr_t)src;
    if (at < (uintptr_t)(st.slots + (st.used - popped)) || at >= (uintptr_t)(st.slots + st.used) ||
        src->kind != BRIXSCRIPT_KIND_STRING || (src->decl && src->decl->constKind))
        return false;
    if (dst->kind == BRIXSCRIPT_KIND_STRING)
        BsFreeText((const char*)dst->value);
    dst->kind = BRIXSCRIPT_KIND_STRING;
    dst->value = src->value;
    src->value = 0;
    return true;
}

// An operator (an action from kMul to kOr) on two integers; false for a division by zero.
inline bool OperateOnIntegers(uint8_t action, BrixScriptValue* dst, uint32_t e)
{
    uint32_t k = action - kMul;
    if (!BsOperators::TakesIntegers(k, e))
        return false;
    dst->value = BsOperators::OnIntegers(k, (uint32_t)dst->value, e);
    return true;
}

// An operator on two floats, two texts compared for equality, or a number or text added to a
// text; false for every other case, which the handler takes (conversions and errors).
bool OperateOnFloats(uint32_t op, BrixScriptValue* dst, uint8_t sk, uintptr_t sv)
{
    if (dst->kind == BRIXSCRIPT_KIND_STRING && sk == BRIXSCRIPT_KIND_STRING && (op == OP_EQ || op == OP_NE)) {
        BsCompareTexts(op, dst, sv);
        return true;
    }
    // Text building; running out of memory is left to the handler, which reports it.
    if (dst->kind == BRIXSCRIPT_KIND_STRING && op == OP_ADD) {
        bool outOfMemory;
        return BsAppendToText(dst, sk, sv, &outOfMemory);
    }
    uint32_t k = BsOperators::OfOpcode(op);
    if (dst->kind != BRIXSCRIPT_KIND_FLOAT || sk != BRIXSCRIPT_KIND_FLOAT || !BsOperators::TakesFloats(k))
        return false;
    dst->value = BsOperators::OnFloats(k, (uint32_t)dst->value, (uint32_t)sv);
    if (!BsOperators::GivesFloat(k))
        dst->kind = BRIXSCRIPT_KIND_ULONG;
    return true;
}

// The handler's PUSH_VAR for the cases the runner leaves: the stack is not mapped for the
// function, the symbol's map entry is beyond the map, or the stack is full. False when the symbol
// must resolve as a reference, or memory runs out.
__attribute__((noinline)) bool PushSlow(BrixScriptVariableStack* s, BrixScriptFunction* fn, const BsQuickOp* op)
{
    BsMapEmptyStack(s, fn);
    if (BsFindSlotOf(s, op->symbol) >= 0)
        return true;
    return op->action == kPushVar && BsStackAppend(s, op->symbol) >= 0;
}

// Times a run start compiles its run before it keeps the last one (or, with none, stops trying).
constexpr uint32_t kMaxStraightCompiles = 4;

// A straight run whose guards failed (or that has none yet) compiled again for the stack as it
// stands, and run; kStraightRefused when the start has compiled too often or has no run now.
__attribute__((noinline)) uint32_t CompileStraightRun(BsQuickBlock* q, BrixScriptBlock* b, uint32_t at,
                                                      BrixScriptFrame* frame, BrixScriptVariableStack* s,
                                                      BsRunScope* scope)
{
    BsStraightEntry* e = &q->straight[at];
    // The run compiled before may hold (the start's callers take turns): it becomes the first.
    if (e->spare) {
        uint32_t next = BsRunStraight(e->spare, frame, s, scope);
        if (next != kStraightRefused) {
            BsStraightRun* run = e->run;
            e->run = e->spare;
            e->spare = run;
            return next;
        }
    }
    // A stack that never held a slot has no map yet: the next one from the pool may.
    if (!s->map)
        return kStraightRefused;
    if (e->compiles >= kMaxStraightCompiles) {
        // A start keeps its action while it has a run: the run loop finds runs by the entry alone.
        if (!e->run)
            q->ops[at].action = q->ops[at].plain;
        return kStraightRefused;
    }
    e->compiles++;
    BsStraightRun* run = BsCompileStraightRun(q, b, at, frame, s);
    if (!run)
        return kStraightRefused;
    BsFreeStraightRun(e->spare);
    e->spare = e->run;
    e->run = run;
    return BsRunStraight(run, frame, s, scope);
}

}  // namespace

const BsQuickBlock* BsDecodedBlock(BrixScriptBlock* b, BrixScriptFunction* fn)
{
    const BsQuickBlock* q = b->quick;
    return q && q->count == b->count && q->function == fn ? q : DecodeBlock(b, fn);
}

// Dispatch: a jump through a table of label addresses where the compiler has it, else a switch.
#if defined(__GNUC__)
#define QUICK_ACTION(action) at_##action:
#define QUICK_DISPATCH_AS(action) goto* kTargets[action]
#else
#define QUICK_ACTION(action) case action:
#define QUICK_DISPATCH_AS(a) \
    do {                     \
        action = (a);        \
        goto dispatch;       \
    } while (0)
#endif
#define QUICK_DISPATCH() QUICK_DISPATCH_AS(op->action)
#define QUICK_NEXT()      \
    do {                  \
        ++op;             \
        QUICK_DISPATCH(); \
    } while (0)
// An integer operator d (operator) e on the destination; the other kinds go to the float case.
#define QUICK_INTEGER(action)                                                               \
    QUICK_ACTION(action)                                                                    \
    {                                                                                       \
        if (!Operands(st, op, frame, &dst, &src, &sk, &sv))                                 \
            goto leave;                                                                     \
        if (dst->kind != BRIXSCRIPT_KIND_ULONG || sk != BRIXSCRIPT_KIND_ULONG)              \
            goto floats;                                                                    \
        dst->value = BsOperators::OnIntegers(action - kMul, (uint32_t)dst->value, (uint32_t)sv); \
        QUICK_NEXT();                                                                       \
    }

uint32_t BsRunQuickFrom(BrixScriptFrame* frame, BrixScriptVariableStack* s, BrixScriptFunction* fn,
                        BrixScriptBlock* b, uint32_t pc, uint64_t* count, BsRunScope* scope)
{
    BsQuickBlock* q = b->quick;
    if (!q || q->count != b->count || q->function != fn) {
        q = DecodeBlock(b, fn);
        if (!q)
            return pc;
    }
    // A stack mapped for another function is left to the handlers while it holds slots.
    if (pc >= q->count || (s->mapFunction != fn && s->mapFunction && s->used))
        return pc;
    const BsQuickOp* op = q->ops + pc;
    StackView st;
    st.Load(s, fn);
    BrixScriptValue *dst, *src;
    uint8_t sk;
    uintptr_t sv;
    uint32_t popCount;
#if defined(__GNUC__)
    static const void* const kTargets[kActionCount] = {
        &&at_kLeave, &&at_kPushVar, &&at_kPushReference, &&at_kBindParam, &&at_kPop, &&at_kAssign,
        &&at_kLoadLong, &&at_kMul, &&at_kDiv, &&at_kAdd, &&at_kSub, &&at_kEq,
        &&at_kNe, &&at_kLt, &&at_kLe, &&at_kGt, &&at_kGe, &&at_kAnd,
        &&at_kOr, &&at_kLeaveIfZero, &&at_kAlias, &&at_kPop1, &&at_kPushLoad, &&at_kPushCopy,
        &&at_kPushOperate, &&at_kPushAlias, &&at_kStraight};
    QUICK_DISPATCH();
    {
#else
    uint8_t action = op->action;
dispatch:
    switch (action) {
#endif
        QUICK_ACTION(kLeave)
        goto leave;

        // A straight run: taken whole, or else the op's plain action.
        QUICK_ACTION(kStraight)
        {
            BsStraightEntry* e = &q->straight[op - q->ops];
            uint32_t next = e->run ? BsRunStraight(e->run, frame, s, scope) : kStraightRefused;
            if (next == kStraightRefused) {
                next = CompileStraightRun(q, b, (uint32_t)(op - q->ops), frame, s, scope);
                if (next == kStraightRefused)
                    QUICK_DISPATCH_AS(op->plain);
            }
            if (next & kStraightReturned) {
                *count += (uint32_t)(op - q->ops) - pc;
                return next;
            }
            // The run may have mapped an empty stack for the function.
            st.Load(s, fn);
            op = q->ops + (next & ~kStraightLeft);
            if (next & kStraightLeft)
                goto leave;
            QUICK_DISPATCH();
        }

        QUICK_ACTION(kPushVar)
    pushVar:
        {
            uint32_t m = op->mapIndex;
            if (m >= st.ownMapSize || st.used == st.capacity)
                goto pushSlow;
            if (st.map[m].stamp != st.stamp)
                st.Append(s, op->symbol, m);
            QUICK_NEXT();
        }

        QUICK_ACTION(kPushLoad)
        {
            if (!st.Appends(op->mapIndex) || (uint32_t)op[1].a != st.used)
                goto pushVar;
            BrixScriptValue* v = st.Append(s, op->symbol, op->mapIndex);
            v->kind = BRIXSCRIPT_KIND_ULONG;
            v->value = (uint32_t)op[1].b;
            op += 2;
            QUICK_DISPATCH();
        }

        QUICK_ACTION(kPushCopy)
        {
            uint32_t m = op[1].mapIndex;
            if (!st.Appends(op->mapIndex) || m >= st.ownMapSize || st.map[m].stamp != st.stamp ||
                (uint32_t)op[2].a != st.used || (uint32_t)op[2].b != st.map[m].slot)
                goto pushVar;
            dst = st.Append(s, op->symbol, op->mapIndex);
            // From here on the second PUSH_VAR has found its slot: the ASSIGN may still go its own way.
            op += 2;
            src = Quick(st, op->b, frame);
            if (!src || src == dst)
                QUICK_DISPATCH();
            BsReadSource(src, &sk, &sv);
            if (sk != BRIXSCRIPT_KIND_ULONG && sk != BRIXSCRIPT_KIND_FLOAT)
                QUICK_DISPATCH();
            dst->kind = sk;
            dst->value = (uint32_t)sv;
            QUICK_NEXT();
        }

        // The literal's slot would be the top one and be the first to go: the operator reads the
        // constant instead, and the POP takes the slots below it.
        QUICK_ACTION(kPushOperate)
        {
            if (!st.Appends(op->mapIndex) || (uint32_t)op[1].b != st.used || (uint32_t)op[2].a - 1 > st.used)
                goto pushVar;
            dst = Quick(st, op[1].a, frame);
            if (!dst)
                goto pushVar;
            sk = op->symbol->constKind;
            sv = op->symbol->constValue;
            uint8_t action = op[1].action;
            if (action == kAssign) {
                if (dst->kind != BRIXSCRIPT_KIND_UNKNOWN && dst->kind != BRIXSCRIPT_KIND_ULONG)
                    goto pushVar;
                dst->kind = sk;
                dst->value = (uint32_t)sv;
            } else if (dst->kind == BRIXSCRIPT_KIND_ULONG && sk == BRIXSCRIPT_KIND_ULONG) {
                if (!OperateOnIntegers(action, dst, (uint32_t)sv))
                    goto pushVar;
            } else if (!OperateOnFloats(OP_MUL + (action - kMul), dst, sk, sv)) {
                goto pushVar;
            }
            op += 2;
            popCount = (uint32_t)op->a - 1;
            goto popSlots;
        }

        // A fresh slot made an alias at once (PUSH_VAR; PUSH_VAR v; ALIAS top, v): the symbol's
        // map entry is cleared again by the alias.
        QUICK_ACTION(kPushAlias)
        {
            uint32_t m = op[1].mapIndex;
            if (!st.Appends(op->mapIndex) || m >= st.ownMapSize || st.map[m].stamp != st.stamp ||
                (uint32_t)op[2].a != st.used || (uint32_t)op[2].b != st.map[m].slot)
                goto pushVar;
            BrixScriptValue* v = st.slots + st.used;
            v->kind = BRIXSCRIPT_KIND_COMMAND;
            v->value = st.map[m].slot;
            v->decl = NULL;
            s->used = ++st.used;
            op += 3;
            QUICK_DISPATCH();
        }

        // A reference that has its slot already is found here, and a global's whose top-level
        // symbol is known is resolved as the handler resolves it; the others resolve in the handler.
        QUICK_ACTION(kPushReference)
        {
            uint32_t m = op->mapIndex;
            if (m >= st.ownMapSize)
                goto pushSlow;
            if (st.map[m].stamp == st.stamp)
                QUICK_NEXT();
            const BrixScriptSymbol* sym = op->symbol;
            const BrixScriptModule* fm = fn->module;
            if ((sym->flags & (BRIXSCRIPT_SYM_EXTERN | BRIXSCRIPT_SYM_GLOBAL_REF)) != BRIXSCRIPT_SYM_GLOBAL_REF || !fm ||
                fm != (frame->function ? frame->function->module : NULL) || sym->topCount != fm->root.symbolCount + 1 ||
                sym->topIndex < 0 || !st.Appends(m))
                goto leave;
            BrixScriptValue* v = st.Append(s, op->symbol, m);
            v->kind = BRIXSCRIPT_KIND_POINTER;
            v->value = (uint32_t)sym->topIndex;
            QUICK_NEXT();
        }

        QUICK_ACTION(kBindParam)
        {
            if (!BsQuickBindParam(fn, frame, s, op->instruction))
                goto leave;
            QUICK_NEXT();
        }

        QUICK_ACTION(kPop)
        {
            popCount = (uint32_t)op->a;
            if (popCount > st.used)
                goto leave;
            goto popSlots;
        }

        QUICK_ACTION(kPop1)
        {
            if (!st.used)
                goto leave;
            st.Drop(st.slots + --st.used);
            s->used = st.used;
            QUICK_NEXT();
        }

        QUICK_ACTION(kLoadLong)
        {
            if ((uint32_t)op->a >= st.used)
                goto leave;
            BrixScriptValue* v = st.slots + op->a;
            if (v->kind == BRIXSCRIPT_KIND_STRING && v->value)
                goto leave;
            v->kind = BRIXSCRIPT_KIND_ULONG;
            v->value = (uint32_t)op->b;
            QUICK_NEXT();
        }

        QUICK_ACTION(kAssign)
        {
            if (!Operands(st, op, frame, &dst, &src, &sk, &sv))
                goto leave;
            if (dst == src && !(src->decl && src->decl->constKind))
                QUICK_NEXT();
            if (sk == BRIXSCRIPT_KIND_STRING && BsTakesText(dst)) {
                if (!TakeDroppedText(st, op, dst, src) && !BsAssignText(dst, sv))
                    goto leave;
                QUICK_NEXT();
            }
            if (sk != BRIXSCRIPT_KIND_ULONG && sk != BRIXSCRIPT_KIND_FLOAT)
                goto leave;
            // A float keeps its kind: an integer is converted as an unsigned number.
            if (dst->kind == BRIXSCRIPT_KIND_FLOAT) {
                dst->value = sk == BRIXSCRIPT_KIND_FLOAT ? (uint32_t)sv : BrixScriptFloatToBits((float)(uint32_t)sv);
                QUICK_NEXT();
            }
            if (dst->kind != BRIXSCRIPT_KIND_UNKNOWN && dst->kind != BRIXSCRIPT_KIND_ULONG)
                goto leave;
            dst->kind = sk;
            dst->value = (uint32_t)sv;
            QUICK_NEXT();
        }

        QUICK_INTEGER(kMul)
        QUICK_ACTION(kDiv)
        {
            if (!Operands(st, op, frame, &dst, &src, &sk, &sv))
                goto leave;
            if (dst->kind != BRIXSCRIPT_KIND_ULONG || sk != BRIXSCRIPT_KIND_ULONG)
                goto floats;
            if (!OperateOnIntegers(kDiv, dst, (uint32_t)sv))
                goto leave;
            QUICK_NEXT();
        }
        QUICK_INTEGER(kAdd)
        QUICK_INTEGER(kSub)
        QUICK_INTEGER(kEq)
        QUICK_INTEGER(kNe)
        QUICK_INTEGER(kLt)
        QUICK_INTEGER(kLe)
        QUICK_INTEGER(kGt)
        QUICK_INTEGER(kGe)
        QUICK_INTEGER(kAnd)
        QUICK_INTEGER(kOr)

        QUICK_ACTION(kLeaveIfZero)
        {
            BrixScriptValue* v = Quick(st, op->a, frame);
            if (!v || (v->kind != BRIXSCRIPT_KIND_ULONG && v->kind != BRIXSCRIPT_KIND_FLOAT) ||
                (uint32_t)v->value == 0)
                goto leave;
            QUICK_NEXT();
        }

        QUICK_ACTION(kAlias)
        {
            if ((uint32_t)op->a >= st.used || (uint32_t)op->b >= st.used)
                goto leave;
            BrixScriptValue* v = st.slots + op->a;
            st.Drop(v);
            v->kind = BRIXSCRIPT_KIND_COMMAND;
            v->value = (uint32_t)op->b;
            v->decl = NULL;
            QUICK_NEXT();
        }
    }
popSlots:
    for (; popCount > 0; --popCount)
        st.Drop(st.slots + --st.used);
    s->used = st.used;
    QUICK_NEXT();
pushSlow:
    if (!PushSlow(s, fn, op))
        goto leave;
    st.Load(s, fn);
    QUICK_NEXT();
floats:
    if (!OperateOnFloats(OP_MUL + (op->action - kMul), dst, sk, sv))
        goto leave;
    QUICK_NEXT();
leave:
    uint32_t reached = (uint32_t)(op - q->ops);
    *count += reached - pc;
    return reached;
}
