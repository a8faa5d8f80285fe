// Virtual machine: instruction handlers, frames, the run loop, waits and resumption.
#include <cstring>

#include "BRIXSCRIPTLIB/BrixScriptInternal.h"

namespace {

constexpr uint32_t kMaxFrames = BRIXSCRIPT_MAX_FRAMES;

inline BrixScriptModule* FnModule(BrixScriptModule* mod, BrixScriptFrame* frame)
{
    BrixScriptModule* m = frame->function ? frame->function->module : NULL;
    return m ? m : mod;
}

inline BrixScriptFrame* Innermost(BrixScriptFrame* f)
{
    uint32_t guard = 0;
    while (f->child && guard++ <= kMaxFrames)
        f = f->child;
    return f;
}

// ---------------------------------------------------------------------------------------------
// Handlers

QSTATUS BadOperand(BrixScriptContext* ctx) { return BsFail(ctx, BRIXSCRIPT_E_FAIL); }

QSTATUS HAlias(BrixScriptContext* ctx, BrixScriptModule*, BrixScriptFrame* frame, const BrixScriptInstruction* ins)
{
    BrixScriptVariableStack* s = frame->stack;
    if (ins->a < 0 || ins->b < 0 || (uint32_t)ins->a >= s->used || (uint32_t)ins->b >= s->used || ins->a == ins->b)
        return BadOperand(ctx);
    BsClearStackSlot(s, (uint32_t)ins->a);
    BrixScriptValue* v = &s->slots[ins->a];
    v->kind = BRIXSCRIPT_KIND_COMMAND;
    v->value = (uint32_t)ins->b;
    return QS_OK;
}

}  // namespace

// Out of line: inlined into the data-instruction runner it costs the other cases their registers.
__attribute__((noinline)) bool BsQuickBindParam(BrixScriptFunction* fn, BrixScriptFrame* frame,
                                                BrixScriptVariableStack* s, const BrixScriptInstruction* ins)
{
    if (ins->a < 0 || ins->b < 0 || (uint32_t)ins->a >= s->used)
        return false;
    BrixScriptValue* v = &s->slots[ins->a];
    if (v->kind != BRIXSCRIPT_KIND_UNKNOWN)
        return true;
    BrixScriptFrame* caller = frame->caller;
    if (!caller || !caller->stack)
        return true;
    uint32_t hash;
    const char* name = BsHiddenNameOf(fn, (uint32_t)ins->b, &hash);
    BrixScriptValue* found = name ? BsFindHashedSlot(caller->stack, name, hash, false) : NULL;
    if (!found)
        return name && ins->b == 0;
    if (ins->b == 0) {
        v->kind = BRIXSCRIPT_KIND_EXTERN;
        v->value = (uint32_t)(found - caller->stack->slots);
        BsRememberReturnVariable(frame, caller->stack, found, name, hash);
        return true;
    }
    if (found->kind > BRIXSCRIPT_KIND_STRING)
        return false;
    uint8_t sk;
    uintptr_t sv;
    BsReadSource(found, &sk, &sv);
    if (sk != BRIXSCRIPT_KIND_ULONG && sk != BRIXSCRIPT_KIND_FLOAT)
        return false;
    v->kind = sk;
    v->value = (uint32_t)sv;
    return true;
}

namespace {

QSTATUS HBindParam(BrixScriptContext* ctx, BrixScriptModule* mod, BrixScriptFrame* frame,
                   const BrixScriptInstruction* ins)
{
    BrixScriptVariableStack* s = frame->stack;
    if (ins->a < 0 || ins->b < 0 || (uint32_t)ins->a >= s->used)
        return BadOperand(ctx);
    if (s->slots[ins->a].kind != BRIXSCRIPT_KIND_UNKNOWN)
        return QS_OK;
    BrixScriptFrame* caller = frame->caller;
    if (!caller || !caller->stack)
        return QS_OK;
    uint32_t hash;
    const char* name = BsHiddenNameOf(frame->function, (uint32_t)ins->b, &hash);
    if (!name)
        return BsFail(ctx, BRIXSCRIPT_E_FAIL);
    BrixScriptValue* found = BsFindHashedSlot(caller->stack, name, hash, false);
    if (!found)
        return ins->b == 0 ? QS_OK : BsFail(ctx, BRIXSCRIPT_E_FAIL);
    uint32_t callerIndex = (uint32_t)(found - caller->stack->slots);
    if (ins->b == 0) {
        BrixScriptValue* v = &s->slots[ins->a];
        v->kind = BRIXSCRIPT_KIND_EXTERN;
        v->value = callerIndex;
        BsRememberReturnVariable(frame, caller->stack, found, name, hash);
        return QS_OK;
    }
    BrixScriptValue* src;
    QSTATUS st = BsFollow(ctx, FnModule(mod, caller), caller, caller->stack, callerIndex, ins->file, ins->line, &src);
    if (st < 0)
        return st;
    uint8_t sk;
    uintptr_t sv;
    BsReadSource(src, &sk, &sv);
    return BsAssignValue(ctx, FnModule(mod, frame), &s->slots[ins->a], sk, sv, ins->file, ins->line);
}

QSTATUS HPushVar(BrixScriptContext* ctx, BrixScriptModule* mod, BrixScriptFrame* frame,
                 const BrixScriptInstruction* ins)
{
    if (ins->a < 0)
        return BadOperand(ctx);
    int32_t slot;
    return BrixScriptPushSymbol(ctx, FnModule(mod, frame), frame->function, frame->stack, (uint32_t)ins->a, true,
                                ins->file, ins->line, &slot);
}

QSTATUS HPop(BrixScriptContext* ctx, BrixScriptModule*, BrixScriptFrame* frame, const BrixScriptInstruction* ins)
{
    if (ins->a < 0)
        return BadOperand(ctx);
    QSTATUS st = BrixScriptPopSlots(frame->stack, (uint32_t)ins->a);
    return st < 0 ? BsFail(ctx, st) : QS_OK;
}

QSTATUS HAssign(BrixScriptContext* ctx, BrixScriptModule* mod, BrixScriptFrame* frame, const BrixScriptInstruction* ins)
{
    return BrixScriptAssign(ctx, FnModule(mod, frame), frame, frame->stack, ins->a, ins->b, ins->file, ins->line);
}

QSTATUS HLoadLong(BrixScriptContext* ctx, BrixScriptModule*, BrixScriptFrame* frame, const BrixScriptInstruction* ins)
{
    BrixScriptVariableStack* s = frame->stack;
    if (ins->a < 0 || (uint32_t)ins->a >= s->used)
        return BadOperand(ctx);
    BrixScriptValue* v = &s->slots[ins->a];
    if (v->kind == BRIXSCRIPT_KIND_STRING && v->value)
        BS_FREE((void*)v->value);
    v->kind = BRIXSCRIPT_KIND_ULONG;
    v->value = (uint32_t)ins->b;
    return QS_OK;
}

QSTATUS HNot(BrixScriptContext* ctx, BrixScriptModule* mod, BrixScriptFrame* frame, const BrixScriptInstruction* ins)
{
    if (ins->a < 0)
        return BadOperand(ctx);
    BrixScriptModule* fm = FnModule(mod, frame);
    BrixScriptValue* v;
    QSTATUS st = BsFollow(ctx, fm, frame, frame->stack, (uint32_t)ins->a, ins->file, ins->line, &v);
    if (st < 0)
        return st;
    if (v->kind != BRIXSCRIPT_KIND_ULONG)
        return BsError(ctx, fm, BRIXSCRIPT_E_UNSUPPORTED, ins->file, ins->line,
                       u"unsupported operation \"!\" on a non-integer");
    v->value = (uint32_t)v->value == 0 ? 1 : 0;
    return QS_OK;
}

QSTATUS HOperator(BrixScriptContext* ctx, BrixScriptModule* mod, BrixScriptFrame* frame,
                  const BrixScriptInstruction* ins)
{
    return BrixScriptOperate(ctx, FnModule(mod, frame), frame, ins->opcode, ins->a, ins->b, ins->file, ins->line);
}

QSTATUS HJumpIfZero(BrixScriptContext* ctx, BrixScriptModule* mod, BrixScriptFrame* frame,
                    const BrixScriptInstruction* ins)
{
    QSTATUS st = BrixScriptIsZero(ctx, FnModule(mod, frame), frame, ins->a, ins->file, ins->line);
    if (st == BRIXSCRIPT_E_FAIL)
        return QS_OK;
    if (st < 0)
        return st;
    if (ins->b < 0 || (uint32_t)ins->b > frame->block->count)
        return BadOperand(ctx);
    frame->pc = (uint32_t)ins->b;
    return BRIXSCRIPT_ST_SWITCH_FRAME;
}

QSTATUS HLeaveIfZero(BrixScriptContext* ctx, BrixScriptModule* mod, BrixScriptFrame* frame,
                     const BrixScriptInstruction* ins)
{
    QSTATUS st = BrixScriptIsZero(ctx, FnModule(mod, frame), frame, ins->a, ins->file, ins->line);
    if (st == BRIXSCRIPT_E_FAIL)
        return QS_OK;
    if (st < 0)
        return st;
    return BRIXSCRIPT_ST_LEAVE_BLOCK;
}

// The call at the frame's pc is the last statement of a top-level function.
bool IsLastStatement(BrixScriptModule* fm, BrixScriptFrame* frame)
{
    BrixScriptFunction* fn = frame->function;
    BrixScriptBlock* b = frame->block;
    if (b != &fn->root || fn->enclosing != &fm->root || frame->pc >= b->count)
        return false;
    if (b->tailCount != b->count) {
        b->tailStart = b->count;
        while (b->tailStart > 0 && (b->instructions[b->tailStart - 1].opcode == OP_POP ||
                                    b->instructions[b->tailStart - 1].opcode == OP_ASSIGN))
            b->tailStart--;
        b->tailCount = b->count;
    }
    return frame->pc + 1 >= b->tailStart;
}

inline bool FrameAlive(BrixScriptModule* mod, BrixScriptFrame* f)
{
    return f->id < mod->frameCount && mod->frames[f->id] == f && f->stack;
}

// Held frames around a host call (below).
void ShowHeldFrames(BrixScriptContext* ctx, BsHeldCall* call);
void HideHeldFrames(BrixScriptContext* ctx, BsHeldCall* call);

// OP_CALL_HOST; with held, frame is the innermost of frames still held, which the callback sees as
// entered.
QSTATUS CallHost(BrixScriptContext* ctx, BrixScriptModule* mod, BrixScriptFrame* frame,
                 const BrixScriptInstruction* ins, BsHeldCall* held)
{
    BrixScriptModule* fm = FnModule(mod, frame);
    BrixScriptFunction* root = &fm->root;
    if (ins->a < 0 || (uint32_t)ins->a >= root->childCount || ins->b < 0 || (uint32_t)ins->b >= fm->hostCount)
        return BadOperand(ctx);
    BrixScriptFunction* stub = root->children[ins->a];
    if (stub->hostIndex != ins->b)
        return BadOperand(ctx);
    BrixScriptHostFunction* host = fm->hosts[ins->b];
    if (!host->callback)
        return BadOperand(ctx);
    uint8_t last = IsLastStatement(fm, frame) ? 1 : 0;
    BrixScriptValue result = {BRIXSCRIPT_KIND_UNKNOWN, 0, NULL};
    uint32_t modIndex = mod->index, fmIndex = fm->index;
    uint32_t modSlotGen = ctx->moduleGenerations[modIndex];
    uint32_t fmSlotGen = ctx->moduleGenerations[fmIndex];
    if (held)
        ShowHeldFrames(ctx, held);
    uint32_t modGen = mod->generation, fmGen = fm->generation, frameGen = frame->generation;
    QSTATUS st = host->callback(ctx, mod, stub, frame, frame->user, host->typeWord, host->word1, host->word2,
                                host->word3, last, &result, ins->file, ins->line);
    BsFramesMayHaveChanged();
    // The callback may have stopped, reset or destroyed the script that called it (not while the
    // held frames it was shown stay unsettled: every library call that can do it settles them).
    bool gone = (!held || ctx->heldCall != held) && (modIndex >= ctx->moduleCount || fmIndex >= ctx->moduleCount ||
                ctx->moduleGenerations[modIndex] != modSlotGen || ctx->moduleGenerations[fmIndex] != fmSlotGen ||
                mod->generation != modGen || fm->generation != fmGen || frame->generation != frameGen ||
                !FrameAlive(mod, frame));
    if (held)
        HideHeldFrames(ctx, held);
    if (gone || st != BRIXSCRIPT_CONTINUE) {
        if (result.kind == BRIXSCRIPT_KIND_STRING && result.value)
            BS_FREE((void*)result.value);
        if (gone)
            return BRIXSCRIPT_FRAME_GONE;
        if (st == BRIXSCRIPT_CONTINUE_NO_VALUE || st >= 0)
            return QS_OK;
        return st;
    }
    uint32_t hash;
    const char* name = BsHiddenNameOf(stub, 0, &hash);
    BrixScriptValue* ret = name ? BsFindHashedSlot(frame->stack, name, hash, true) : NULL;
    if (!ret || result.kind > BRIXSCRIPT_KIND_STRING) {
        if (result.kind == BRIXSCRIPT_KIND_STRING && result.value)
            BS_FREE((void*)result.value);
        return BsFail(ctx, BRIXSCRIPT_E_FAIL);
    }
    if (ret->kind == BRIXSCRIPT_KIND_STRING && ret->value)
        BS_FREE((void*)ret->value);
    if (result.kind == BRIXSCRIPT_KIND_UNKNOWN) {
        ret->kind = BRIXSCRIPT_KIND_ULONG;
        ret->value = 1;
    } else {
        ret->kind = result.kind;
        ret->value = result.kind == BRIXSCRIPT_KIND_STRING ? result.value : (uint32_t)result.value;
    }
    return QS_OK;
}

QSTATUS HCallHost(BrixScriptContext* ctx, BrixScriptModule* mod, BrixScriptFrame* frame,
                  const BrixScriptInstruction* ins)
{
    return CallHost(ctx, mod, frame, ins, NULL);
}

BrixScriptFunction* ResolveCallee(BrixScriptModule* fm, BrixScriptFunction* fn, BrixScriptFunction* rec)
{
    if (rec->flags & BRIXSCRIPT_FN_DEFINED)
        return rec->hostIndex < 0 ? rec : NULL;
    if (rec->flags & BRIXSCRIPT_FN_LOCAL_REF) {
        if (rec->target)
            return rec->target;
        for (BrixScriptFunction* f = fn; f; f = f->enclosing) {
            for (uint32_t i = f->childCount; i-- > 0;) {
                BrixScriptFunction* d = f->children[i];
                if ((d->flags & BRIXSCRIPT_FN_DEFINED) && d->hostIndex < 0 && d->name && rec->name &&
                    strcmp(d->name, rec->name) == 0) {
                    rec->target = d;
                    return d;
                }
            }
        }
        return NULL;
    }
    if (rec->flags & BRIXSCRIPT_FN_PARENT_REF) {
        uint32_t guard = 0;
        for (BrixScriptModule* m = fm; m && guard++ < 1024; m = m->parent) {
            BrixScriptFunction* root = &m->root;
            for (uint32_t i = 0; i < root->childCount; ++i) {
                BrixScriptFunction* d = root->children[i];
                if ((d->flags & BRIXSCRIPT_FN_DEFINED) && (d->flags & BRIXSCRIPT_FN_EXPORTED) && d->hostIndex < 0 &&
                    d->name && rec->name && strcmp(d->name, rec->name) == 0)
                    return d;
            }
        }
    }
    return NULL;
}

QSTATUS HCallScript(BrixScriptContext* ctx, BrixScriptModule* mod, BrixScriptFrame* frame,
                    const BrixScriptInstruction* ins)
{
    BrixScriptFunction* fn = frame->function;
    if (ins->a < 0 || (uint32_t)ins->a >= fn->childCount)
        return BadOperand(ctx);
    BrixScriptFunction* rec = fn->children[ins->a];
    BrixScriptModule* fm = FnModule(mod, frame);
    BrixScriptFunction* callee = ResolveCallee(fm, fn, rec);
    if (!callee)
        return BsError(ctx, fm, BRIXSCRIPT_E_MISSING_FUNCTION, rec->file, rec->line,
                       u"the specified function is missing: \"%S\"", rec->name);
    QSTATUS st = BsStartCall(ctx, mod, callee, frame, ins->file, ins->line);
    if (st < 0)
        return st;
    frame->pc++;
    return BRIXSCRIPT_ST_SWITCH_FRAME;
}

QSTATUS HEnterBlock(BrixScriptContext* ctx, BrixScriptModule* mod, BrixScriptFrame* frame,
                    const BrixScriptInstruction* ins)
{
    BrixScriptFunction* fn = frame->function;
    if (ins->b < 0 || (uint32_t)ins->b >= fn->blockCount)
        return BadOperand(ctx);
    BrixScriptFrame* nf;
    QSTATUS st = BsFindOrMakeFrame(ctx, mod, fn, fn->blocks[ins->b], frame, frame->stack, false, ins->file,
                                   ins->line, &nf, NULL);
    if (st < 0)
        return st;
    frame->pc++;
    return BRIXSCRIPT_ST_SWITCH_FRAME;
}

QSTATUS HReturn(BrixScriptContext*, BrixScriptModule*, BrixScriptFrame*, const BrixScriptInstruction*)
{
    return BRIXSCRIPT_ST_RETURN;
}

QSTATUS HBreak(BrixScriptContext*, BrixScriptModule*, BrixScriptFrame*, const BrixScriptInstruction*)
{
    return BRIXSCRIPT_ST_BREAK;
}

QSTATUS HContinue(BrixScriptContext*, BrixScriptModule*, BrixScriptFrame*, const BrixScriptInstruction*)
{
    return BRIXSCRIPT_ST_LOOP_CONTINUE;
}

// Frames of blocks entered while only data instructions run. Each stands in the ended entry of
// the table that the frame search would give it and runs there without the table's index being
// told: nothing can look at the table until a call, a return, a loop status or a failure, and
// before any of these the frames are entered for real (the search then finds the same entries). A
// host function is called with them held but shown as entered (BsHeldCall).
// A frame that ends before that leaves its entry as ending it for real would.
struct HeldFrames {
    static constexpr uint32_t kMax = 16;
    BrixScriptFrame* frames[kMax];
    bool own[kMax];  // the block's own ended frame (else the first free entry, listed elsewhere)
    uint32_t depth = 0;

    bool Holds(const BrixScriptFrame* f) const
    {
        for (uint32_t i = 0; i < depth; ++i)
            if (frames[i] == f)
                return true;
        return false;
    }
};

inline void HoldFrame(HeldFrames& held, BrixScriptFrame* f, bool own, BrixScriptFunction* fn, BrixScriptBlock* block,
                      BrixScriptFrame* caller)
{
    f->function = fn;
    f->block = block;
    f->pc = 0;
    f->stack = caller->stack;
    f->borrowed = 1;
    f->child = NULL;
    f->caller = caller;
    f->user = caller->user;
    f->chainRoot = caller->chainRoot;
    held.own[held.depth] = own;
    held.frames[held.depth++] = f;
}

// Ends the innermost held frame; returns its caller.
inline BrixScriptFrame* EndHeldFrame(BrixScriptModule* mod, HeldFrames& held)
{
    BrixScriptFrame* f = held.frames[--held.depth];
    BrixScriptFrame* caller = f->caller;
    BsDropTo(f->stack, f->block->entryDepth);
    f->stack = NULL;
    f->caller = NULL;
    if (held.own[held.depth]) {
        f->generation += 2;  // once when the search takes it, once when it ends
    } else {
        f->generation++;
        BsRelist(mod, f);
    }
    return caller;
}

// Enters every held frame for real, outermost first; frame becomes the innermost one.
QSTATUS EnterHeldFrames(BrixScriptContext* ctx, BrixScriptModule* mod, HeldFrames& held, BrixScriptFrame*& frame)
{
    for (uint32_t i = 0; i < held.depth; ++i) {
        BrixScriptFrame* f = held.frames[i];
        BrixScriptFrame* caller = i ? held.frames[i - 1] : f->caller;
        BrixScriptVariableStack* stack = f->stack;
        uint32_t pc = f->pc;
        f->stack = NULL;
        f->caller = NULL;
        BrixScriptFrame* made;
        QSTATUS st = BsFindOrMakeFrame(ctx, mod, f->function, f->block, caller, stack, false, 0, 0, &made, NULL);
        if (st < 0) {
            held.depth = 0;
            frame = caller;
            return st;
        }
        made->pc = pc;
        held.frames[i] = made;
    }
    if (held.depth)
        frame = held.frames[held.depth - 1];
    held.depth = 0;
    return QS_OK;
}

}  // namespace

// Frames held while a host function runs. The callback, and anything it reads, sees them as
// entered: their callers' child links, their stack's users and, for a block's own frame, the
// generation the search would have bumped. The table's index still has them ended: a library call
// that may look at it or change frames settles them first, entering them for real as the run
// would have before the call (nothing changed the table in between, so the search gives the same
// entries).
struct BsHeldCall {
    HeldFrames* held;
    BrixScriptModule* mod;
    BrixScriptFrame** frame;  // the run's innermost frame
    QSTATUS settled;          // what entering them for real gave
};

namespace {

void SetHeldLinks(HeldFrames& held, bool shown)
{
    for (uint32_t i = 0; i < held.depth; ++i) {
        BrixScriptFrame* f = held.frames[i];
        f->caller->child = shown ? f : NULL;
        if (shown) {
            f->stack->users++;
            f->generation += held.own[i];
        } else {
            f->stack->users--;
            f->generation -= held.own[i];
        }
    }
}

void ShowHeldFrames(BrixScriptContext* ctx, BsHeldCall* call)
{
    SetHeldLinks(*call->held, true);
    call->settled = QS_OK;
    ctx->heldCall = call;
}

void HideHeldFrames(BrixScriptContext* ctx, BsHeldCall* call)
{
    if (ctx->heldCall != call)
        return;
    ctx->heldCall = NULL;
    SetHeldLinks(*call->held, false);
}

inline bool IsDataOpcode(uint32_t op) { return op <= OP_LEAVE_IF_ZERO; }

// Instructions run since the last flush, added to the context's count before anything can read it.
struct InstructionCounter {
    BrixScriptContext* ctx;
    uint64_t count = 0;
    void Flush()
    {
        ctx->instructionCount += count;
        count = 0;
    }
    ~InstructionCounter() { Flush(); }
};

inline bool IsLoopStatus(QSTATUS st)
{
    return st == BRIXSCRIPT_ST_RETURN || st == BRIXSCRIPT_ST_BREAK || st == BRIXSCRIPT_ST_LOOP_CONTINUE;
}

// Runs the frame's block from its pc to its end. With the built-in handlers, the common cases of
// the data instructions run in RunQuick and blocks entered on the way run in held frames;
// everything else, and every case these do not take, goes to the handler of the context's table.
// frame is the frame the run loop goes on with; held frames are left to the run loop only with a
// return, break or continue status, which end them.
QSTATUS RunBlock(BrixScriptContext* ctx, BrixScriptModule* mod, BrixScriptFrame*& frame, HeldFrames& held, bool skip,
                 bool& builtIn)
{
    BrixScriptBlock* b = frame->block;
    BrixScriptVariableStack* s = frame->stack;
    if (!s || !b)
        return BsFail(ctx, BRIXSCRIPT_E_FAIL);
    BrixScriptFunction* fn = frame->function;
    uint32_t pc = frame->pc;
    InstructionCounter counter{ctx};
    for (;;) {
        // After an if or else-if block its else-if and else blocks are passed over.
        for (; skip && pc < b->count; ++pc) {
            const BrixScriptInstruction* ins = &b->instructions[pc];
            if (ins->opcode != OP_ENTER_BLOCK || ins->b < 0 || (uint32_t)ins->b >= fn->blockCount)
                break;
            uint32_t kind = fn->blocks[ins->b]->kind;
            if (kind != BRIXSCRIPT_BLOCK_ELSE_IF && kind != BRIXSCRIPT_BLOCK_ELSE)
                break;
        }
        skip = false;
        while (pc < b->count) {
            if (builtIn) {
                pc = BsRunQuick(frame, s, fn, b, pc, &counter.count);
                if (pc >= b->count)
                    break;
            }
            const BrixScriptInstruction* ins = &b->instructions[pc];
            uint32_t op = ins->opcode;
            // Loading and compiling admit only known opcodes; the library's own table has them all.
            if (op >= BRIXSCRIPT_OPCODE_COUNT || (!builtIn && !ctx->handlers[op])) {
                frame->pc = pc;
                QSTATUS st = EnterHeldFrames(ctx, mod, held, frame);
                if (st < 0)
                    return st;
                return BsError(ctx, FnModule(mod, frame), BRIXSCRIPT_E_UNSUPPORTED, ins->file, ins->line,
                               u"unsupported operation (%d)", (int)op);
            }
            counter.count++;
            if (builtIn && op == OP_LEAVE_IF_ZERO) {
                BrixScriptValue* v = ins->a >= 0 ? BsQuickSlot(s, ins->a, frame) : NULL;
                if (v && (v->kind == BRIXSCRIPT_KIND_ULONG || v->kind == BRIXSCRIPT_KIND_FLOAT) &&
                    (uint32_t)v->value == 0) {
                    frame->pc = pc;
                    ctx->lastCode = BRIXSCRIPT_ST_LEAVE_BLOCK;
                    if (!held.depth)
                        return BRIXSCRIPT_ST_LEAVE_BLOCK;
                    frame = EndHeldFrame(mod, held);
                    b = frame->block;
                    pc = frame->pc;
                    continue;
                }
            }
            if (builtIn && op == OP_ENTER_BLOCK && held.depth < HeldFrames::kMax && ins->b >= 0 &&
                (uint32_t)ins->b < fn->blockCount) {
                BrixScriptBlock* target = fn->blocks[ins->b];
                bool own;
                BrixScriptFrame* f = target->kind == BRIXSCRIPT_BLOCK_FOR || target->kind == BRIXSCRIPT_BLOCK_WHILE ||
                                             frame->child
                                         ? NULL
                                         : BsFrameToHold(mod, fn, target, frame, &own);
                if (f && !held.Holds(f)) {
                    frame->pc = pc + 1;
                    HoldFrame(held, f, own, fn, target, frame);
                    frame = f;
                    b = target;
                    pc = 0;
                    continue;
                }
            }
            frame->pc = pc;
            // A host function is called with the held frames shown as entered.
            bool holdAcross = builtIn && op == OP_CALL_HOST && held.depth && !ctx->heldCall;
            if (held.depth && !holdAcross && !IsDataOpcode(op) && op != OP_RETURN && op != OP_BREAK &&
                op != OP_CONTINUE) {
                QSTATUS st = EnterHeldFrames(ctx, mod, held, frame);
                if (st < 0)
                    return st;
            }
            counter.Flush();
            QSTATUS st;
            if (holdAcross) {
                BsHeldCall call = {&held, mod, &frame, QS_OK};
                st = CallHost(ctx, mod, frame, ins, &call);
                if (call.settled < 0)
                    return call.settled;
            } else if (builtIn) {
                st = ctx->handlers[op](ctx, mod, frame, ins);
            } else {
                // A host's own handler may change anything: stacks remember nothing meanwhile.
                BsFrameMemoryOff();
                st = ctx->handlers[op](ctx, mod, frame, ins);
                g_bsFrameMemoryOff--;
                BsFramesMayHaveChanged();
            }
            if (st != QS_OK) {
                ctx->lastCode = st;
                if (held.depth && !IsLoopStatus(st)) {
                    if (st == BRIXSCRIPT_ST_LEAVE_BLOCK) {
                        frame = EndHeldFrame(mod, held);
                        b = frame->block;
                        pc = frame->pc;
                        continue;
                    }
                    if (st == BRIXSCRIPT_ST_SWITCH_FRAME && op == OP_JUMP_IF_ZERO) {
                        pc = frame->pc;
                        continue;
                    }
                    QSTATUS entered = EnterHeldFrames(ctx, mod, held, frame);
                    if (entered < 0)
                        return entered;
                }
                return st;
            }
            // A handler may have moved the pc; a host callback may have swapped the handlers.
            pc = frame->pc + 1;
            s = frame->stack;
            if (!s)
                return BsFail(ctx, BRIXSCRIPT_E_FAIL);
            if (op == OP_CALL_HOST) {
                builtIn = BsBuiltInHandlers(ctx);
                // Only the library's own paths run in held frames: a host's handlers see them entered.
                if (!builtIn && held.depth) {
                    QSTATUS entered = EnterHeldFrames(ctx, mod, held, frame);
                    if (entered < 0)
                        return entered;
                }
            }
        }
        frame->pc = pc;
        if (!held.depth) {
            // A loop block that cannot run fused starts its next round here, as the run loop would.
            bool loop = b->kind == BRIXSCRIPT_BLOCK_FOR || b->kind == BRIXSCRIPT_BLOCK_WHILE;
            if (!loop || (builtIn && BsMayRunFused(b)))
                return QS_OK;
            BsDropTo(frame->stack, b->entryDepth);
            frame->pc = pc = 0;
            continue;
        }
        // A held block reached its end: an if or else-if block makes its caller skip what follows.
        skip = b->kind == BRIXSCRIPT_BLOCK_IF || b->kind == BRIXSCRIPT_BLOCK_ELSE_IF;
        frame = EndHeldFrame(mod, held);
        b = frame->block;
        pc = frame->pc;
    }
}

inline bool IsLoop(const BrixScriptFrame* f)
{
    return f->block && (f->block->kind == BRIXSCRIPT_BLOCK_FOR || f->block->kind == BRIXSCRIPT_BLOCK_WHILE);
}

// Ends a frame that a return, break or continue leaves: a held one in place, else in the table.
inline void EndLeftFrame(BrixScriptModule* mod, HeldFrames& held, BrixScriptFrame* f)
{
    if (held.depth && held.frames[held.depth - 1] == f)
        EndHeldFrame(mod, held);
    else
        BsEndFrame(mod, f);
}

QSTATUS Run(BrixScriptContext* ctx, BrixScriptModule* mod, BrixScriptFrame* start, BrixScriptFunction* called,
            uintptr_t* values, BrixScriptTypeWord typeWord)
{
    BrixScriptFrame* frame = Innermost(start);
    bool skip = false;
    // A host may also have written the table directly between runs.
    bool builtIn = BsRecheckHandlers(ctx);
    HeldFrames held;
    for (;;) {
        if (builtIn && !skip && !held.depth && frame->pc == 0 && IsLoop(frame) && BsMayRunFused(frame->block))
            BsRunFusedLoop(ctx, mod, frame);
        QSTATUS st = RunBlock(ctx, mod, frame, held, skip, builtIn);
        skip = false;
        if (st == QS_OK) {
            uint32_t kind = frame->block->kind;
            if (kind == BRIXSCRIPT_BLOCK_FOR || kind == BRIXSCRIPT_BLOCK_WHILE) {
                BsDropTo(frame->stack, frame->block->entryDepth);
                frame->pc = 0;
                continue;
            }
            skip = kind == BRIXSCRIPT_BLOCK_IF || kind == BRIXSCRIPT_BLOCK_ELSE_IF;
            BrixScriptFrame* caller = frame->caller;
            BsEndFrame(mod, frame);
            if (!caller)
                return QS_OK;
            frame = caller;
            continue;
        }
        switch (st) {
        case BRIXSCRIPT_ST_SWITCH_FRAME:
            frame = Innermost(frame);
            break;
        case BRIXSCRIPT_ST_LEAVE_BLOCK: {
            BrixScriptFrame* caller = frame->caller;
            BsEndFrame(mod, frame);
            if (!caller)
                return QS_OK;
            frame = caller;
            break;
        }
        case BRIXSCRIPT_ST_LOOP_CONTINUE:
        case BRIXSCRIPT_ST_BREAK: {
            BrixScriptFrame* f = frame;
            while (f && !IsLoop(f)) {
                BrixScriptFrame* up = f->caller;
                EndLeftFrame(mod, held, f);
                f = up;
            }
            if (!f)
                return QS_OK;
            if (st == BRIXSCRIPT_ST_BREAK) {
                BrixScriptFrame* up = f->caller;
                BsEndFrame(mod, f);
                if (!up)
                    return QS_OK;
                frame = up;
            } else if (f->block->kind == BRIXSCRIPT_BLOCK_FOR) {
                f->pc = f->block->count ? f->block->count - 1 : 0;
                frame = f;
            } else {
                BsDropTo(f->stack, f->block->entryDepth);
                f->pc = 0;
                frame = f;
            }
            break;
        }
        case BRIXSCRIPT_ST_RETURN: {
            BrixScriptFunction* fn = frame->function;
            if (fn == called && values && BrixScriptTypeNibble(typeWord, 0) == BRIXSCRIPT_ARG_LONG &&
                frame->stack->used > 0) {
                BrixScriptValue* v;
                if (BsFollow(ctx, FnModule(mod, frame), frame, frame->stack, 0, 0, 0, &v) >= 0 &&
                    v->kind == BRIXSCRIPT_KIND_ULONG)
                    values[0] = (uint32_t)v->value;
            }
            BrixScriptFrame* f = frame;
            while (f && f->function == fn) {
                BrixScriptFrame* up = f->caller;
                EndLeftFrame(mod, held, f);
                f = up;
            }
            if (!f)
                return QS_OK;
            frame = f;
            break;
        }
        case BRIXSCRIPT_WAIT: {
            bool last = IsLastStatement(FnModule(mod, frame), frame);
            frame->pc++;
            if (!last)
                return BRIXSCRIPT_WAIT;
            break;
        }
        case BRIXSCRIPT_FRAME_GONE:
            return QS_OK;
        default:
            return st;
        }
    }
}

const BrixScriptHandler kBuiltInHandlers[BRIXSCRIPT_OPCODE_COUNT] = {
    HAlias,     HBindParam, HPushVar,   HPop,       HAssign,     HLoadLong,    HNot,
    HOperator,  HOperator,  HOperator,  HOperator,  HOperator,   HOperator,    HOperator,
    HOperator,  HOperator,  HOperator,  HOperator,  HOperator,   HJumpIfZero,  HLeaveIfZero,
    HCallHost,  HCallScript, HEnterBlock, HReturn,  HBreak,      HContinue};

}  // namespace

void BsFillHandlers(BrixScriptContext* ctx)
{
    memcpy(ctx->handlers, kBuiltInHandlers, sizeof(kBuiltInHandlers));
    ctx->builtInHandlers = 1;
}

bool BsRecheckHandlers(BrixScriptContext* ctx)
{
    ctx->builtInHandlers = memcmp(ctx->handlers, kBuiltInHandlers, sizeof(kBuiltInHandlers)) == 0;
    return ctx->builtInHandlers;
}

QSTATUS BrixScriptSetHandler(BrixScriptContext* ctx, uint32_t opcode, BrixScriptHandler handler)
{
    if (!ctx || opcode >= BRIXSCRIPT_OPCODE_COUNT)
        return BsFail(ctx, BRIXSCRIPT_E_FAIL);
    ctx->handlers[opcode] = handler;
    BsRecheckHandlers(ctx);
    return QS_OK;
}

void BsSettleHeldCall(BrixScriptContext* ctx)
{
    BsHeldCall* call = ctx->heldCall;
    HideHeldFrames(ctx, call);
    call->settled = EnterHeldFrames(ctx, call->mod, *call->held, *call->frame);
}

void BsFreeAllFrames(BrixScriptModule* mod)
{
    BsDropFrameIndex(mod);
    for (uint32_t i = 0; i < mod->frameCount; ++i) {
        BrixScriptFrame* f = mod->frames[i];
        if (f->stack && !f->borrowed) {
            BrixScriptDestroyStack(f->stack);
            BS_FREE(f->stack);
        }
    }
    for (uint32_t i = 0; i < mod->frameCount; ++i)
        BS_FREE(mod->frames[i]);
    if (mod->frames)
        BS_FREE(mod->frames);
    mod->frames = NULL;
    mod->frameCount = 0;
    mod->frameCapacity = 0;
    mod->generation++;
}

void BsEndFramesRunning(BrixScriptContext* ctx, BrixScriptModule* owner)
{
    if (!ctx)
        return;
    for (uint32_t m = 0; m < ctx->moduleCount; ++m) {
        BrixScriptModule* other = ctx->modules[m];
        if (!other || other == owner)
            continue;
        for (uint32_t i = 0; i < other->frameCount; ++i) {
            BrixScriptFrame* f = other->frames[i];
            if (!f->function || f->function->module != owner)
                continue;
            BrixScriptFrame* outer = f;
            for (uint32_t guard = 0; outer->caller && guard++ <= kMaxFrames;)
                outer = outer->caller;
            BsEndChain(other, outer, NULL);
            // An ended entry must not keep pointing into the tree that is about to go.
            BsForgetBlock(other, f);
        }
    }
}

QSTATUS BrixScriptCall(BrixScriptContext* ctx, BrixScriptModule* mod, const char* name, bool resume, uint32_t user,
                       uintptr_t* values, BrixScriptTypeWord typeWord, int64_t pending)
{
    BsSettle(ctx);
    if (!ctx || !mod)
        return BsFail(ctx, BRIXSCRIPT_E_FAIL);
    BsFramesMayHaveChanged();
    BrixScriptFunction* fn = &mod->root;
    if (name) {
        fn = BsFindTopLevelFunction(mod, name);
        if (!fn)
            return BsFail(ctx, BRIXSCRIPT_E_FAIL);
    }
    uint32_t count = BrixScriptTypeCount(typeWord);
    if (values && typeWord && count != fn->paramCount)
        return BsError(ctx, mod, BRIXSCRIPT_E_PARAM_COUNT, fn->file, fn->line, u"invalid parameters count in \"%S\"",
                       fn->name);
    QSTATUS st;
    BrixScriptFrame* anchor = NULL;
    if (name && mod->globals.used > 0) {
        if ((st = BsNewFrame(ctx, mod, fn->file, fn->line, &anchor)) < 0)
            return st;
        if ((st = BsInitFrame(ctx, mod, anchor, &mod->root, &mod->root.root, NULL, &mod->globals)) < 0)
            return st;
        anchor->pc = mod->root.root.count;
    }
    BrixScriptFrame* target;
    bool resumed = false;
    st = BsFindOrMakeFrame(ctx, mod, fn, &fn->root, anchor, NULL, resume, fn->file, fn->line, &target, &resumed);
    if (st < 0) {
        if (anchor)
            BsEndFrame(mod, anchor);
        return st;
    }
    if (anchor && target->caller != anchor)
        BsEndFrame(mod, anchor);
    target->user = user;
    if (values && typeWord) {
        for (uint32_t i = 0; i < count && i < 7; ++i) {
            int32_t slot;
            if ((st = BrixScriptPushSymbol(ctx, mod, fn, target->stack, i, true, fn->file, fn->line, &slot)) < 0)
                return st;
            BrixScriptValue* v = &target->stack->slots[slot];
            uint32_t nibble = BrixScriptTypeNibble(typeWord, i);
            if (nibble != BRIXSCRIPT_ARG_LONG && nibble != BRIXSCRIPT_ARG_FLOAT && nibble != BRIXSCRIPT_ARG_STRING)
                continue;
            uintptr_t value = values[i];
            if (nibble == BRIXSCRIPT_ARG_STRING) {
                char* copy = value ? BrixScriptStrDup((const char*)value) : NULL;
                if (value && !copy)
                    return BsFail(ctx, BRIXSCRIPT_E_OUTOFMEMORY);
                value = (uintptr_t)copy;
            } else {
                value = (uint32_t)value;
            }
            if (v->kind == BRIXSCRIPT_KIND_STRING && v->value)
                BS_FREE((void*)v->value);
            v->kind = nibble == BRIXSCRIPT_ARG_LONG ? BRIXSCRIPT_KIND_ULONG
                    : nibble == BRIXSCRIPT_ARG_FLOAT ? BRIXSCRIPT_KIND_FLOAT
                                                     : BRIXSCRIPT_KIND_STRING;
            v->value = value;
        }
    }
    if (pending != -1)
        BrixScriptSetPendingResult(ctx, mod, Innermost(target), (uint32_t)pending);
    return Run(ctx, mod, target, fn, values, typeWord);
}

QSTATUS BrixScriptSetPendingResult(BrixScriptContext* ctx, BrixScriptModule* mod, BrixScriptFrame* frame,
                                   uint32_t value)
{
    BsSettle(ctx);
    if (!ctx || !mod || !frame)
        return BsFail(ctx, BRIXSCRIPT_E_FAIL);
    // Only a frame of this module that waits after a host call takes a pending result.
    if (frame->id >= mod->frameCount || mod->frames[frame->id] != frame || !frame->stack || frame->child ||
        !frame->block || frame->pc == 0 || frame->pc > frame->block->count)
        return BsFail(ctx, BRIXSCRIPT_E_FAIL);
    const BrixScriptInstruction* ins = &frame->block->instructions[frame->pc - 1];
    if (ins->opcode != OP_CALL_HOST)
        return BsFail(ctx, BRIXSCRIPT_E_FAIL);
    BrixScriptModule* fm = FnModule(mod, frame);
    if (ins->a < 0 || (uint32_t)ins->a >= fm->root.childCount)
        return BsFail(ctx, BRIXSCRIPT_E_FAIL);
    const char* name = BsHiddenNameOf(fm->root.children[ins->a], 0);
    if (!name)
        return BsFail(ctx, BRIXSCRIPT_E_FAIL);
    BrixScriptValue* v = BsFindNamedSlot(frame->stack, name, true);
    if (!v)
        return QS_OK;
    if (v->kind == BRIXSCRIPT_KIND_STRING && v->value)
        BS_FREE((void*)v->value);
    v->kind = BRIXSCRIPT_KIND_ULONG;
    v->value = value;
    return QS_OK;
}

QSTATUS BrixScriptStop(BrixScriptContext* ctx, BrixScriptModule* mod, const char* name)
{
    BsSettle(ctx);
    if (!ctx || !mod)
        return BsFail(ctx, BRIXSCRIPT_E_FAIL);
    if (!name || !*name) {
        BsFreeAllFrames(mod);
        return QS_OK;
    }
    BrixScriptFunction* fn = BsFindTopLevelFunction(mod, name);
    if (!fn)
        return BsFail(ctx, BRIXSCRIPT_E_FAIL);
    for (uint32_t i = 0; i < mod->frameCount; ++i) {
        BrixScriptFrame* f = mod->frames[i];
        if (f->function == fn && (f->stack || f->caller || f->child))
            BsEndChain(mod, f, NULL);
    }
    return QS_OK;
}
