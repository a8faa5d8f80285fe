// A call of a script function by the host: the top-level frame it runs under when the module has
// globals, the frame of the function and its arguments. The common cases are taken in place with
// the table's index as the general frame search would leave it; under a top-level frame, the
// function's frame is held as a script call's frame is, for the run loop to end or enter.
#include "BRIXSCRIPTLIB/BrixScriptHeldCalls.h"
#include "BRIXSCRIPTLIB/BrixScriptHeldFrames.h"

using namespace bsframes;

namespace {

// The top-level frame of a call, in the lowest free entry when that entry last ran the top-level
// block: what BsNewFrame and BsInitFrame do there. NULL when they have to do it.
BrixScriptFrame* StartAnchorInPlace(BrixScriptModule* mod)
{
    BsFrameIndex* ix = mod->frameIndex;
    if (!ix)
        return NULL;
    int32_t id = FirstFree(mod, ix);
    if (id < 0 || (uint32_t)id >= mod->frameCount)
        return NULL;
    BrixScriptFrame* f = mod->frames[id];
    BrixScriptBlock* block = &mod->root.root;
    BsBlockFrames* r = f->indexed == kListedEnded && f->block == block ? OwnRecord(mod, f) : NULL;
    if (!r)
        return NULL;
    UnlistEnded(ix, r, f);
    BsStartFrameRun(f, &mod->root, block, &mod->globals, 1, NULL);
    mod->globals.users++;
    ListLive(r, f);
    f->pc = block->count;
    return f;
}

// The frame the search gives fn called from caller (an anchor or none) when fn has no live frame:
// its highest ended frame, on a pooled stack. NULL when the search has to run.
BrixScriptFrame* TakeEndedInPlace(BrixScriptModule* mod, BrixScriptFunction* fn, BrixScriptFrame* caller)
{
    BsBlockFrames* r = BsPooledRootFrames(mod, fn);
    if (!r)
        return NULL;
    BsFrameIndex* ix = mod->frameIndex;
    BrixScriptBlock* block = &fn->root;
    BrixScriptFrame* f = r->ended;
    if (r->liveCount || !f || f->function != fn || f == caller || f->indexed != kListedEnded ||
        f->blockFrames != r || f->block != block || f->id >= BRIXSCRIPT_MAX_FRAMES)
        return NULL;
    f->generation++;
    BrixScriptVariableStack* stack = TakePooledStack(ix, (int32_t)f->id, 1);
    UnlistEnded(ix, r, f);
    BsStartFrameRun(f, fn, block, stack, 0, caller);
    if (caller)
        caller->child = f;
    ListLive(r, f);
    return f;
}

// The slot of parameter i (0: the return slot) on the function's stack, pushed as
// BrixScriptPushSymbol pushes it.
QSTATUS ParameterSlot(BrixScriptContext* ctx, BrixScriptModule* mod, BrixScriptFunction* fn,
                      BrixScriptVariableStack* s, uint32_t i, BrixScriptValue** out)
{
    if (i < fn->symbolCount) {
        BrixScriptSymbol* sym = fn->symbols[i];
        BsMapEmptyStack(s, fn);
        if (s->mapFunction == fn && !(sym->flags & (BRIXSCRIPT_SYM_EXTERN | BRIXSCRIPT_SYM_GLOBAL_REF))) {
            int32_t found = BsFindSlotOf(s, sym);
            if (found >= 0) {
                *out = &s->slots[found];
                return QS_OK;
            }
            if (BsStackAppendMapped(s, sym)) {
                *out = &s->slots[s->used - 1];
                return QS_OK;
            }
        }
    }
    int32_t slot;
    QSTATUS st = BrixScriptPushSymbol(ctx, mod, fn, s, i, true, fn->file, fn->line, &slot);
    if (st < 0)
        return st;
    *out = &s->slots[slot];
    return QS_OK;
}

// The slot kind a value of each type-word nibble takes (UNKNOWN: the value is not given).
constexpr uint8_t kKindOfNibble[16] = {
    BRIXSCRIPT_KIND_UNKNOWN, BRIXSCRIPT_KIND_ULONG,   BRIXSCRIPT_KIND_FLOAT,   BRIXSCRIPT_KIND_UNKNOWN,
    BRIXSCRIPT_KIND_STRING,  BRIXSCRIPT_KIND_UNKNOWN, BRIXSCRIPT_KIND_UNKNOWN, BRIXSCRIPT_KIND_UNKNOWN,
    BRIXSCRIPT_KIND_UNKNOWN, BRIXSCRIPT_KIND_UNKNOWN, BRIXSCRIPT_KIND_UNKNOWN, BRIXSCRIPT_KIND_UNKNOWN,
    BRIXSCRIPT_KIND_UNKNOWN, BRIXSCRIPT_KIND_UNKNOWN, BRIXSCRIPT_KIND_UNKNOWN, BRIXSCRIPT_KIND_UNKNOWN,
};

// Gives the value at given (of kind, UNKNOWN: none) to parameter slot v.
QSTATUS GiveArgument(BrixScriptContext* ctx, BrixScriptValue* v, uint8_t kind, const uintptr_t* given)
{
    if (kind == BRIXSCRIPT_KIND_UNKNOWN)
        return QS_OK;
    uintptr_t value = *given;
    if (kind == BRIXSCRIPT_KIND_STRING) {
        char* copy = value ? BrixScriptStrDup((const char*)value) : NULL;
        if (value && !copy)
            return BsFail(ctx, BRIXSCRIPT_E_OUTOFMEMORY);
        value = (uintptr_t)copy;
    } else {
        value = (uint32_t)value;
    }
    if (v->kind == BRIXSCRIPT_KIND_STRING)
        BsFreeText((const char*)v->value);
    v->kind = kind;
    v->value = value;
    return QS_OK;
}

// Whether one of the first count values of the type word is a text. A nibble of the text kind is a
// zero nibble of x, and the borrow test marks the lowest zero nibble exactly (only nibbles above it
// can be marked falsely).
inline bool GivesText(BrixScriptTypeWord typeWord, uint32_t count)
{
    uint32_t x = typeWord ^ 0x44444444u;
    uint32_t zero = (x - 0x11111111u) & ~x & 0x88888888u;
    return (zero & ((1u << 4 * count) - 1u)) != 0;
}

// The parameters' slots appended at once, with their values, to a stack that holds none yet, as
// ParameterSlot and GiveArgument make them one by one: fn's first count symbols are its own
// parameters, in their places and with no slot yet, and no text is given. False, with nothing
// changed, when the general way has to give them (all are looked at before any is written).
bool BindParameterSlots(BrixScriptFunction* fn, BrixScriptVariableStack* s, uint32_t count, const uintptr_t* values,
                        BrixScriptTypeWord typeWord)
{
    BsMapEmptyStack(s, fn);
    if (s->used || s->mapFunction != fn || count > fn->symbolCount || count > s->capacity || count > s->mapSize ||
        GivesText(typeWord, count))
        return false;
    const uint32_t stamp = s->mapStamp;
    BrixScriptSymbol* const* symbols = fn->symbols;
    BsSlotOfSymbol* map = s->map;
    for (uint32_t i = 0; i < count; ++i) {
        const BrixScriptSymbol* sym = symbols[i];
        if (sym->owner != fn || sym->index != i || map[i].stamp == stamp ||
            (sym->flags & (BRIXSCRIPT_SYM_EXTERN | BRIXSCRIPT_SYM_GLOBAL_REF)))
            return false;
    }
    BrixScriptValue* v = s->slots;
    for (uint32_t i = 0; i < count; ++i, typeWord >>= 4) {
        uint8_t kind = kKindOfNibble[typeWord & 0xF];
        v[i].kind = kind;
        v[i].value = kind == BRIXSCRIPT_KIND_UNKNOWN ? 0 : (uint32_t)values[i];
        v[i].decl = symbols[i];
        map[i].slot = i;
        map[i].stamp = stamp;
    }
    s->used = count;
    return true;
}

// Gives the call's values to the parameters, as their kinds in the type word say.
QSTATUS PassArguments(BrixScriptContext* ctx, BrixScriptModule* mod, BrixScriptFunction* fn, BrixScriptFrame* target,
                      const uintptr_t* values, BrixScriptTypeWord typeWord)
{
    uint32_t count = BrixScriptTypeCount(typeWord);
    if (count > 7)
        count = 7;
    BrixScriptVariableStack* s = target->stack;
    if (BindParameterSlots(fn, s, count, values, typeWord))
        return QS_OK;
    for (uint32_t i = 0; i < count; ++i) {
        BrixScriptValue* v;
        QSTATUS st = ParameterSlot(ctx, mod, fn, s, i, &v);
        if (st < 0)
            return st;
        st = GiveArgument(ctx, v, kKindOfNibble[BrixScriptTypeNibble(typeWord, i)], values + i);
        if (st < 0)
            return st;
    }
    return QS_OK;
}

// The frame of fn called under anchor held as a script call's frame is held: out of the index until
// the run ends it or enters it for real. NULL when it is not held.
BrixScriptFrame* HoldTarget(BrixScriptModule* mod, BrixScriptFunction* fn, BrixScriptFrame* anchor)
{
    bool own;
    BrixScriptFrame* f = BsHoldCallHere(mod, fn, anchor, &own);
    if (f)
        f->held = own ? BsHold::kHeldOwn : BsHold::kHeldFree;
    return f;
}

}  // namespace

QSTATUS BsStartHostCall(BrixScriptContext* ctx, BrixScriptModule* mod, BrixScriptFunction* fn, bool named, bool resume,
                        bool hold, uint32_t user, const uintptr_t* values, BrixScriptTypeWord typeWord,
                        BrixScriptFrame** out)
{
    QSTATUS st;
    BrixScriptFrame* anchor = NULL;
    if (named && mod->globals.used > 0 && !(anchor = StartAnchorInPlace(mod))) {
        if ((st = BsNewFrame(ctx, mod, fn->file, fn->line, &anchor)) < 0)
            return st;
        if ((st = BsInitFrame(ctx, mod, anchor, &mod->root, &mod->root.root, NULL, &mod->globals)) < 0)
            return st;
        anchor->pc = mod->root.root.count;
    }
    BrixScriptFrame* target = hold && anchor ? HoldTarget(mod, fn, anchor) : NULL;
    if (!target)
        target = TakeEndedInPlace(mod, fn, anchor);
    if (!target) {
        st = BsFindOrMakeFrame(ctx, mod, fn, &fn->root, anchor, NULL, resume, fn->file, fn->line, &target, NULL);
        if (st < 0) {
            if (anchor)
                BsEndFrame(mod, anchor);
            return st;
        }
    }
    if (anchor && target->caller != anchor)
        BsEndFrame(mod, anchor);
    target->user = user;
    *out = target;
    st = values && typeWord ? PassArguments(ctx, mod, fn, target, values, typeWord) : QS_OK;
    if (st < 0 && target->held) {
        // The call fails before it runs: its frame is left entered.
        bool own = target->held == BsHold::kHeldOwn;
        target->held = 0;
        BsEnterHeldCall(mod, target, anchor, own);
    }
    return st;
}
