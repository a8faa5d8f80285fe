// A call of a script function by the host: the top-level frame it runs under when the module has
// globals, the frame of the function and its arguments. The common cases are taken in place with
// the table's index as the general frame search would leave it.
#include "BRIXSCRIPTLIB/BrixScriptFrameLists.h"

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
    BsFrameIndex* ix = mod->frameIndex;
    BrixScriptBlock* block = &fn->root;
    if (!ix || !ix->pooled || block->framesIndex != ix->serial || fn == &mod->root)
        return NULL;
    BsBlockFrames* r = block->frames;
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

// Gives the call's values to the parameters, as their kinds in the type word say.
QSTATUS PassArguments(BrixScriptContext* ctx, BrixScriptModule* mod, BrixScriptFunction* fn, BrixScriptFrame* target,
                      const uintptr_t* values, BrixScriptTypeWord typeWord)
{
    uint32_t count = BrixScriptTypeCount(typeWord);
    for (uint32_t i = 0; i < count && i < 7; ++i) {
        BrixScriptValue* v;
        QSTATUS st = ParameterSlot(ctx, mod, fn, target->stack, i, &v);
        if (st < 0)
            return st;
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
        v->kind = nibble == BRIXSCRIPT_ARG_LONG    ? BRIXSCRIPT_KIND_ULONG
                  : nibble == BRIXSCRIPT_ARG_FLOAT ? BRIXSCRIPT_KIND_FLOAT
                                                   : BRIXSCRIPT_KIND_STRING;
        v->value = value;
    }
    return QS_OK;
}

}  // namespace

QSTATUS BsStartHostCall(BrixScriptContext* ctx, BrixScriptModule* mod, BrixScriptFunction* fn, bool named, bool resume,
                        uint32_t user, const uintptr_t* values, BrixScriptTypeWord typeWord, BrixScriptFrame** out)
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
    BrixScriptFrame* target = TakeEndedInPlace(mod, fn, anchor);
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
    return values && typeWord ? PassArguments(ctx, mod, fn, target, values, typeWord) : QS_OK;
}
