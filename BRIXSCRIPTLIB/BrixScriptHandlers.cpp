// Instruction handlers: the library's own table, one handler per opcode.
#include <cstring>

#include "BRIXSCRIPTLIB/BrixScriptInternal.h"

namespace {

// Runs one instruction per call: a table indexed by opcode leads to a handler that checks
// operands, works on the frame's variable stack and returns a status. Handlers that jump, call or
// enter a block set pc themselves before returning BRIXSCRIPT_ST_SWITCH_FRAME; return, break and
// continue only hand a code up. Parameters are bound by searching the caller's stack for a hidden
// name made from function and position, and a host function's result goes to a slot found the same
// way. A context holds a copy of the table whose entries can be replaced, plus a flag telling
// whether it still equals the built-in one.
QSTATUS BadOperand(BrixScriptContext* ctx) { return BsFail(ctx, BRIXSCRIPT_E_FAIL); }

// Makes slot a stand for slot b by storing b's index under kind COMMAND: with a = 5 and b = 2,
// slot 5 becomes {COMMAND, 2}. Equal operands are refused because the slot would then refer to
// itself.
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

namespace {

// Binds v to the caller's hidden variable found, the value of a parameter: a copy of its number
// or text (false, v unchanged, when memory runs out: the handler reports it).
inline bool CopyFound(BrixScriptValue* v, const BrixScriptValue* found)
{
    // A higher kind is turned down without being followed, so v is still untouched when the caller
    // gets false.
    if (found->kind > BRIXSCRIPT_KIND_STRING)
        return false;
    uint8_t sk;
    uintptr_t sv;
    BsReadSource(found, &sk, &sv);
    if (sk == BRIXSCRIPT_KIND_STRING)
        return BsAssignText(v, sv);
    if (sk != BRIXSCRIPT_KIND_ULONG && sk != BRIXSCRIPT_KIND_FLOAT)
        return false;
    v->kind = sk;
    // ULONG and FLOAT are both copied as 32 bits without conversion; only the kind tells them
    // apart.
    v->value = (uint32_t)sv;
    return true;
}

// Binds v, the return slot, to slot index of the caller's stack cs (its hidden return variable).
inline void ReferToFound(BrixScriptValue* v, uint32_t index)
{
    // Nothing is freed first: BsQuickBindParam lets only a slot of kind UNKNOWN get this far, so v
    // holds no text.
    v->kind = BRIXSCRIPT_KIND_EXTERN;
    v->value = index;
}

// BsQuickBindParam when the name has to be made, texts compared or the function's own symbols
// looked through.
__attribute__((noinline)) bool QuickBindSearching(BrixScriptFunction* fn, BrixScriptFrame* frame, BrixScriptValue* v,
                                                  uint32_t position)
{
    // BsQuickBindParam has already made sure that the caller and its stack exist.
    BrixScriptVariableStack* cs = frame->caller->stack;
    uint32_t hash;
    const char* name = BsHiddenNameOf(fn, position, &hash);
    BrixScriptValue* found = name ? BsFindHashedSlot(cs, name, hash, false) : NULL;
    // Without a name the bind fails at every position. With a name but no variable, position 0
    // succeeds and leaves v UNKNOWN, since a call need not have a return variable, while a
    // parameter must be found.
    if (!found)
        return name && position == 0;
    if (position)
        return CopyFound(v, found);
    uint32_t index = (uint32_t)(found - cs->slots);
    ReferToFound(v, index);
    BsRememberReturnVariable(frame, cs, index, name, hash);
    return true;
}

}  // namespace

// Out of line: inlined into the data-instruction runner it costs the other cases their registers.
// The common case calls nothing: the name is kept with the function, the symbol of the topmost
// slot of its hash remembers matching it, and for the return slot whether the function bears its
// own return name is known.
__attribute__((noinline)) bool BsQuickBindParam(BrixScriptFunction* fn, BrixScriptFrame* frame,
                                                BrixScriptVariableStack* s, const BrixScriptInstruction* ins)
{
    // A stack holds fewer than 2^31 slots: a negative operand is out of range as well.
    uint32_t a = (uint32_t)ins->a;
    int32_t position = ins->b;
    if (a >= s->used || position < 0)
        return false;
    BrixScriptValue* v = &s->slots[a];
    // A slot that already has a kind keeps it and counts as bound, so running the instruction
    // twice changes nothing.
    if (v->kind != BRIXSCRIPT_KIND_UNKNOWN)
        return true;
    BrixScriptFrame* caller = frame->caller;
    BrixScriptVariableStack* cs = caller ? caller->stack : NULL;
    if (!cs)
        return true;
    if ((uint32_t)position >= fn->hiddenNameCount)
        return QuickBindSearching(fn, frame, v, (uint32_t)position);
    const char* name = fn->hiddenNames[position].name;
    uint32_t hash = fn->hiddenNames[position].hash;
    // Names are filled in on demand, and position 0 also needs to know whether the function bears
    // its own return name; until both are settled the searching form does the work.
    if (!name || (position == 0 && !BsOwnReturnNameKnown(frame->function)))
        return QuickBindSearching(fn, frame, v, (uint32_t)position);
    const BrixScriptValue* slots = cs->slots;
    uint32_t i = cs->used;
    const BrixScriptSymbol* d;
    // Walks down from the top, so the most recently pushed variable wins: with used = 4 it tries
    // slots 3, 2, 1 and 0, passing over those without a symbol. Running out means that no such
    // variable exists, which is only acceptable for the return slot.
    do {
        if (!i)
            return position == 0;
        d = slots[--i].decl;
    } while (!d || d->nameHash != hash);
    // An equal hash does not prove an equal name. The remembered match counts only for this very
    // name pointer and the current epoch; otherwise the texts have to be compared.
    if (d->matchedName != name || d->matchedEpoch != g_bsHiddenNameEpoch)
        return QuickBindSearching(fn, frame, v, (uint32_t)position);
    if (position)
        return CopyFound(v, &cs->slots[i]);
    ReferToFound(v, i);
    BsRememberKnownReturnVariable(frame, cs, i);
    return true;
}

namespace {

// The reporting form of BsQuickBindParam: the same rules for position 0 and for slots already
// bound, but a parameter's source is followed through references instead of being refused, and
// failures are raised on the context.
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
        BsRememberReturnVariable(frame, caller->stack, callerIndex, name, hash);
        return QS_OK;
    }
    BrixScriptValue* src;
    // callerIndex counts slots of the caller's stack, so it is followed with the caller's frame
    // and module; the assignment below uses those of the called frame. Mixing them up would look
    // up the wrong slot.
    QSTATUS st = BsFollow(ctx, BsFunctionModule(mod, caller), caller, caller->stack, callerIndex, ins->file, ins->line, &src);
    if (st < 0)
        return st;
    uint8_t sk;
    uintptr_t sv;
    BsReadSource(src, &sk, &sv);
    return BsAssignValue(ctx, BsFunctionModule(mod, frame), &s->slots[ins->a], sk, sv, ins->file, ins->line);
}

QSTATUS HPushVar(BrixScriptContext* ctx, BrixScriptModule* mod, BrixScriptFrame* frame,
                 const BrixScriptInstruction* ins)
{
    if (ins->a < 0)
        return BadOperand(ctx);
    int32_t slot;
    return BrixScriptPushSymbol(ctx, BsFunctionModule(mod, frame), frame->function, frame->stack, (uint32_t)ins->a, true,
                                ins->file, ins->line, &slot);
}

// Here a is a number of slots to drop, not an index. A negative one would become a huge count in
// the cast, so it is refused first.
QSTATUS HPop(BrixScriptContext* ctx, BrixScriptModule*, BrixScriptFrame* frame, const BrixScriptInstruction* ins)
{
    if (ins->a < 0)
        return BadOperand(ctx);
    QSTATUS st = BrixScriptPopSlots(frame->stack, (uint32_t)ins->a);
    return st < 0 ? BsFail(ctx, st) : QS_OK;
}

QSTATUS HAssign(BrixScriptContext* ctx, BrixScriptModule* mod, BrixScriptFrame* frame, const BrixScriptInstruction* ins)
{
    return BrixScriptAssign(ctx, BsFunctionModule(mod, frame), frame, frame->stack, ins->a, ins->b, ins->file, ins->line);
}

QSTATUS HLoadLong(BrixScriptContext* ctx, BrixScriptModule*, BrixScriptFrame* frame, const BrixScriptInstruction* ins)
{
    BrixScriptVariableStack* s = frame->stack;
    if (ins->a < 0 || (uint32_t)ins->a >= s->used)
        return BadOperand(ctx);
    BrixScriptValue* v = &s->slots[ins->a];
    // Old text has to go while the kind still says that value is a pointer; once overwritten, it
    // could no longer be freed.
    if (v->kind == BRIXSCRIPT_KIND_STRING && v->value)
        BsFreeText((const char*)v->value);
    v->kind = BRIXSCRIPT_KIND_ULONG;
    // The signed operand keeps its bits: b = -1 is stored as 4294967295.
    v->value = (uint32_t)ins->b;
    return QS_OK;
}

QSTATUS HNot(BrixScriptContext* ctx, BrixScriptModule* mod, BrixScriptFrame* frame, const BrixScriptInstruction* ins)
{
    if (ins->a < 0)
        return BadOperand(ctx);
    BrixScriptModule* fm = BsFunctionModule(mod, frame);
    BrixScriptValue* v;
    QSTATUS st = BsFollow(ctx, fm, frame, frame->stack, (uint32_t)ins->a, ins->file, ins->line, &v);
    if (st < 0)
        return st;
    if (v->kind != BRIXSCRIPT_KIND_ULONG)
        return BsError(ctx, fm, BRIXSCRIPT_E_UNSUPPORTED, ins->file, ins->line,
                       u"unsupported operation \"!\" on a non-integer");
    // The result is written through v, so when slot a refers to another slot it is that one which
    // changes. 7 becomes 0, and a second pass gives 1, not 7.
    v->value = (uint32_t)v->value == 0 ? 1 : 0;
    return QS_OK;
}

// Serves twelve opcodes in a row of the table; the opcode is passed on so that BrixScriptOperate
// can tell them apart. Operands are not range-checked here.
QSTATUS HOperator(BrixScriptContext* ctx, BrixScriptModule* mod, BrixScriptFrame* frame,
                  const BrixScriptInstruction* ins)
{
    return BrixScriptOperate(ctx, BsFunctionModule(mod, frame), frame, ins->opcode, ins->a, ins->b, ins->file, ins->line);
}

QSTATUS HJumpIfZero(BrixScriptContext* ctx, BrixScriptModule* mod, BrixScriptFrame* frame,
                    const BrixScriptInstruction* ins)
{
    QSTATUS st = BrixScriptIsZero(ctx, BsFunctionModule(mod, frame), frame, ins->a, ins->file, ins->line);
    // BRIXSCRIPT_E_FAIL serves as the answer "not zero": execution goes on with the next
    // instruction. It must be tested before the general error check, or every untaken jump would
    // end the script.
    if (st == BRIXSCRIPT_E_FAIL)
        return QS_OK;
    if (st < 0)
        return st;
    // A target equal to count is allowed and means the end of the block: with 10 instructions, 10
    // passes and 11 is refused.
    if (ins->b < 0 || (uint32_t)ins->b > frame->block->count)
        return BadOperand(ctx);
    frame->pc = (uint32_t)ins->b;
    return BRIXSCRIPT_ST_SWITCH_FRAME;
}

// Shares the test of HJumpIfZero, including BRIXSCRIPT_E_FAIL for "not zero", but has no target:
// leaving the block is left to the receiver of the status.
QSTATUS HLeaveIfZero(BrixScriptContext* ctx, BrixScriptModule* mod, BrixScriptFrame* frame,
                     const BrixScriptInstruction* ins)
{
    QSTATUS st = BrixScriptIsZero(ctx, BsFunctionModule(mod, frame), frame, ins->a, ins->file, ins->line);
    if (st == BRIXSCRIPT_E_FAIL)
        return QS_OK;
    if (st < 0)
        return st;
    return BRIXSCRIPT_ST_LEAVE_BLOCK;
}

}  // namespace

// True when nothing but POP and ASSIGN follows the current instruction in the root block of a
// function directly below the module's root. Nested blocks and nested functions give false. With
// 10 instructions of which the last 3 are such, tailStart is 7, so pc 6 gives true and pc 5 false.
bool BsIsLastStatement(BrixScriptModule* fm, BrixScriptFrame* frame)
{
    BrixScriptFunction* fn = frame->function;
    BrixScriptBlock* b = frame->block;
    if (b != &fn->root || fn->enclosing != &fm->root || frame->pc >= b->count)
        return false;
    // The scan's result is kept with the block, and tailCount records the length it was made for,
    // so a block that has grown is scanned again.
    if (b->tailCount != b->count) {
        b->tailStart = b->count;
        while (b->tailStart > 0 && (b->instructions[b->tailStart - 1].opcode == OP_POP ||
                                    b->instructions[b->tailStart - 1].opcode == OP_ASSIGN))
            b->tailStart--;
        b->tailCount = b->count;
    }
    return frame->pc + 1 >= b->tailStart;
}

namespace {

// An ended frame has no stack, and its table entry may have been given to another frame, so both
// are checked along with the range.
inline bool FrameAlive(BrixScriptModule* mod, BrixScriptFrame* f)
{
    return f->id < mod->frameCount && mod->frames[f->id] == f && f->stack;
}

}  // namespace

// Calls the host function and stores its result in the return variable on the calling frame's own
// stack. held is NULL for an ordinary call; otherwise the held frames are shown to the callback
// and hidden again afterwards.
QSTATUS BsCallHost(BrixScriptContext* ctx, BrixScriptModule* mod, BrixScriptFrame* frame,
                   const BrixScriptInstruction* ins, BsHeldCall* held)
{
    BrixScriptModule* fm = BsFunctionModule(mod, frame);
    BrixScriptFunction* root = &fm->root;
    if (ins->a < 0 || (uint32_t)ins->a >= root->childCount || ins->b < 0 || (uint32_t)ins->b >= fm->hostCount)
        return BadOperand(ctx);
    BrixScriptFunction* stub = root->children[ins->a];
    // The instruction names both the stub and the host function; they have to agree, or the
    // callback would run with another function's stub.
    if (stub->hostIndex != ins->b)
        return BadOperand(ctx);
    BrixScriptHostFunction* host = fm->hosts[ins->b];
    if (!host->callback)
        return BadOperand(ctx);
    uint8_t last = BsIsLastStatement(fm, frame) ? 1 : 0;
    // Starting as UNKNOWN tells a callback that set no result from one that returned 0.
    BrixScriptValue result = {BRIXSCRIPT_KIND_UNKNOWN, 0, NULL};
    // Copied beforehand so that ctx alone can tell afterwards whether both modules still exist.
    // The test below reads mod, fm and frame only after these comparisons have passed, because
    // they may have been freed; keep that order.
    uint32_t modIndex = mod->index, fmIndex = fm->index;
    uint32_t modSlotGen = ctx->moduleGenerations[modIndex];
    uint32_t fmSlotGen = ctx->moduleGenerations[fmIndex];
    if (held)
        BsShowHeldFrames(ctx, held);
    // Read after the held frames are shown, so that changes made by showing them are not blamed on
    // the callback.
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
        BsHideHeldFrames(ctx, held);
    if (gone || st != BRIXSCRIPT_CONTINUE) {
        // Text in result belongs to this function once the callback returns, so each path that
        // does not store it has to free it.
        if (result.kind == BRIXSCRIPT_KIND_STRING && result.value)
            BS_FREE((void*)result.value);
        if (gone)
            return BRIXSCRIPT_FRAME_GONE;
        // BRIXSCRIPT_CONTINUE_NO_VALUE is tested by name, so it counts as success whatever its
        // sign; the return variable then keeps its old value.
        if (st == BRIXSCRIPT_CONTINUE_NO_VALUE || st >= 0)
            return QS_OK;
        return st;
    }
    uint32_t hash;
    const char* name = BsHiddenNameOf(stub, 0, &hash);
    BrixScriptValue* ret = name ? BsFindHashedSlot(frame->stack, name, hash, true) : NULL;
    // Unlike in parameter binding, a missing return variable is an error here, as the result would
    // have nowhere to go.
    if (!ret || result.kind > BRIXSCRIPT_KIND_STRING) {
        if (result.kind == BRIXSCRIPT_KIND_STRING && result.value)
            BS_FREE((void*)result.value);
        return BsFail(ctx, BRIXSCRIPT_E_FAIL);
    }
    if (ret->kind == BRIXSCRIPT_KIND_STRING && ret->value)
        BsFreeText((const char*)ret->value);
    // A callback that continues without setting a result yields the number 1.
    if (result.kind == BRIXSCRIPT_KIND_UNKNOWN) {
        ret->kind = BRIXSCRIPT_KIND_ULONG;
        ret->value = 1;
    } else {
        ret->kind = result.kind;
        // The slot takes over the text pointer without a copy, so result must not be freed after
        // this; numbers are cut to 32 bits.
        ret->value = result.kind == BRIXSCRIPT_KIND_STRING ? result.value : (uint32_t)result.value;
    }
    return QS_OK;
}

namespace {

QSTATUS HCallHost(BrixScriptContext* ctx, BrixScriptModule* mod, BrixScriptFrame* frame,
                  const BrixScriptInstruction* ins)
{
    return BsCallHost(ctx, mod, frame, ins, NULL);
}

// Finds the script function behind a child record: a definition stands for itself, a local
// reference is searched outward through the enclosing functions, a parent reference upward through
// the modules. Host functions are never returned, and NULL means not found.
BrixScriptFunction* ResolveCallee(BrixScriptModule* fm, BrixScriptFunction* fn, BrixScriptFunction* rec)
{
    if (rec->flags & BRIXSCRIPT_FN_DEFINED)
        return rec->hostIndex < 0 ? rec : NULL;
    if (rec->flags & BRIXSCRIPT_FN_LOCAL_REF) {
        if (rec->target)
            return rec->target;
        for (BrixScriptFunction* f = fn; f; f = f->enclosing) {
            // Counts down, so of several definitions with the same name the last one wins; three
            // children are tried as 2, 1, 0.
            for (uint32_t i = f->childCount; i-- > 0;) {
                BrixScriptFunction* d = f->children[i];
                if ((d->flags & BRIXSCRIPT_FN_DEFINED) && d->hostIndex < 0 && d->name && rec->name &&
                    strcmp(d->name, rec->name) == 0) {
                    // Kept in the record, so later calls through it skip the search.
                    rec->target = d;
                    return d;
                }
            }
        }
        return NULL;
    }
    if (rec->flags & BRIXSCRIPT_FN_PARENT_REF) {
        uint32_t guard = 0;
        // Starts with the module itself and stops after 1024 modules, so a parent chain that loops
        // ends in NULL. The first exported match wins, and unlike a local one it is looked up anew
        // at each call.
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

}  // namespace

// Gives NULL both for a bad operand and for an unresolved name and raises no error, which
// HCallScript does for itself.
BrixScriptFunction* BsResolveScriptCallee(BrixScriptModule* mod, BrixScriptFrame* frame,
                                          const BrixScriptInstruction* ins)
{
    BrixScriptFunction* fn = frame->function;
    if (ins->a < 0 || (uint32_t)ins->a >= fn->childCount)
        return NULL;
    return ResolveCallee(BsFunctionModule(mod, frame), fn, fn->children[ins->a]);
}

namespace {

QSTATUS HCallScript(BrixScriptContext* ctx, BrixScriptModule* mod, BrixScriptFrame* frame,
                    const BrixScriptInstruction* ins)
{
    BrixScriptFunction* fn = frame->function;
    if (ins->a < 0 || (uint32_t)ins->a >= fn->childCount)
        return BadOperand(ctx);
    BrixScriptFunction* rec = fn->children[ins->a];
    BrixScriptModule* fm = BsFunctionModule(mod, frame);
    BrixScriptFunction* callee = ResolveCallee(fm, fn, rec);
    // The error names the place of the reference record, not that of the call instruction.
    if (!callee)
        return BsError(ctx, fm, BRIXSCRIPT_E_MISSING_FUNCTION, rec->file, rec->line,
                       u"the specified function is missing: \"%S\"", rec->name);
    // The frame is made in mod, the module that is running; fm, the function's own module, serves
    // only to resolve the name.
    QSTATUS st = BsStartCall(ctx, mod, callee, frame, ins->file, ins->line);
    if (st < 0)
        return st;
    // Advanced only once the call has started, so the frame resumes behind it, while a failure
    // leaves pc at the call.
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
    // The block runs on the function's own stack, so slot numbers mean the same inside it as
    // outside.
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

// Position is the opcode's value, so adding or moving an opcode needs the same change here. The
// compiler accepts too short a list and fills the end with null handlers.
const BrixScriptHandler kBuiltInHandlers[BRIXSCRIPT_OPCODE_COUNT] = {
    HAlias,     HBindParam, HPushVar,   HPop,       HAssign,     HLoadLong,    HNot,
    HOperator,  HOperator,  HOperator,  HOperator,  HOperator,   HOperator,    HOperator,
    HOperator,  HOperator,  HOperator,  HOperator,  HOperator,   HJumpIfZero,  HLeaveIfZero,
    HCallHost,  HCallScript, HEnterBlock, HReturn,  HBreak,      HContinue};

}  // namespace

void BsFillHandlers(BrixScriptContext* ctx)
{
    memcpy(ctx->handlers, kBuiltInHandlers, sizeof(kBuiltInHandlers));
    // Set without comparing, as the copy has just made the tables equal.
    ctx->builtInHandlers = 1;
}

bool BsRecheckHandlers(BrixScriptContext* ctx)
{
    // Compares the whole table, so putting the original handler back turns the flag on again.
    ctx->builtInHandlers = memcmp(ctx->handlers, kBuiltInHandlers, sizeof(kBuiltInHandlers)) == 0;
    return ctx->builtInHandlers;
}

QSTATUS BrixScriptSetHandler(BrixScriptContext* ctx, uint32_t opcode, BrixScriptHandler handler)
{
    if (!ctx || opcode >= BRIXSCRIPT_OPCODE_COUNT)
        return BsFail(ctx, BRIXSCRIPT_E_FAIL);
    ctx->handlers[opcode] = handler;
    // Must follow each change of the table, or the flag would go on claiming built-in handlers
    // after one was replaced.
    BsRecheckHandlers(ctx);
    return QS_OK;
}
