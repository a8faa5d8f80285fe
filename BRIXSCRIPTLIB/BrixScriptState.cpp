// Run-time state blobs: globals, frames and synchronized globals, saved and restored.
#include <cstring>

#include "BRIXSCRIPTLIB/BrixScriptInternal.h"

namespace {

constexpr uint32_t kNone = 0xFFFFFFFFu;
constexpr uint32_t kMaxFrames = BRIXSCRIPT_MAX_FRAMES;

void WriteFunctionRef(BsWriter& w, const BrixScriptFunction* fn)
{
    w.U32(fn->depth);
    for (uint32_t i = 0; i < fn->depth; ++i)
        w.U32((uint32_t)fn->path[i]);
}

void WriteStack(BsWriter& w, const BrixScriptVariableStack* s)
{
    w.U32((uint32_t)s->moduleIndex);
    w.U32((uint32_t)s->owner);
    w.U32(s->used);
    for (uint32_t i = 0; i < s->used; ++i) {
        const BrixScriptValue& v = s->slots[i];
        if (v.decl && v.decl->owner) {
            WriteFunctionRef(w, v.decl->owner);
            w.U32(v.decl->index);
        } else {
            w.U32(kNone);
        }
        w.U8(v.kind);
        if (v.kind == BRIXSCRIPT_KIND_STRING)
            w.Str((const char*)v.value);
        else
            w.U32((uint32_t)v.value);
    }
}

// Resolves a function reference from the module's root; NULL when it names nothing.
bool ReadFunctionRef(BsReader& r, BrixScriptModule* mod, BrixScriptFunction** out, bool firstRead = false,
                     uint32_t first = 0)
{
    uint32_t depth = first;
    if (!firstRead && !r.U32(&depth))
        return false;
    if (depth == 0 || depth > 64)
        return false;
    BrixScriptFunction* fn = &mod->root;
    for (uint32_t i = 0; i < depth; ++i) {
        uint32_t p;
        if (!r.U32(&p))
            return false;
        if (i == 0)
            continue;
        if (p >= fn->childCount)
            return false;
        fn = fn->children[p];
    }
    *out = fn;
    return true;
}

// A function path (the root's -1 first, then child positions) from the module's root; NULL when
// it names nothing.
BrixScriptFunction* ResolvePath(BrixScriptModule* mod, const uint32_t* path, uint32_t depth)
{
    BrixScriptFunction* fn = &mod->root;
    for (uint32_t i = 1; i < depth; ++i) {
        if (path[i] >= fn->childCount)
            return NULL;
        fn = fn->children[path[i]];
    }
    return fn;
}

// Fills a fresh stack from a variable-stack record; declarations resolve in mod.
bool ReadStack(BsReader& r, BrixScriptModule* mod, BrixScriptVariableStack* s)
{
    uint32_t moduleIndex, owner, count;
    if (!r.U32(&moduleIndex) || !r.U32(&owner) || !r.U32(&count))
        return false;
    if (count > r.Left() / 5)
        return false;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t depth;
        if (!r.U32(&depth))
            return false;
        BrixScriptSymbol* decl = NULL;
        if (depth != kNone) {
            BrixScriptFunction* fn;
            uint32_t index;
            if (!ReadFunctionRef(r, mod, &fn, true, depth) || !r.U32(&index) || index >= fn->symbolCount)
                return false;
            decl = fn->symbols[index];
        }
        uint8_t kind;
        if (!r.U8(&kind) || kind > BRIXSCRIPT_KIND_PARENT_EXPORT)
            return false;
        uintptr_t value = 0;
        if (kind == BRIXSCRIPT_KIND_STRING) {
            char* text;
            if (!r.Str(&text))
                return false;
            value = (uintptr_t)text;
        } else {
            uint32_t v;
            if (!r.U32(&v))
                return false;
            value = v;
        }
        int32_t slot = BsStackAppend(s, decl);
        if (slot < 0) {
            if (kind == BRIXSCRIPT_KIND_STRING && value)
                BS_FREE((void*)value);
            return false;
        }
        s->slots[slot].kind = kind;
        s->slots[slot].value = value;
    }
    return true;
}

bool Skip(BsReader& r, size_t n)
{
    if (n > r.Left())
        return false;
    r.pos += n;
    return true;
}

// Walks a variable-stack record without building anything.
bool SkipStack(BsReader& r)
{
    uint32_t moduleIndex, owner, count;
    if (!r.U32(&moduleIndex) || !r.U32(&owner) || !r.U32(&count))
        return false;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t depth, n;
        uint8_t kind;
        if (!r.U32(&depth))
            return false;
        if (depth != kNone && (depth == 0 || depth > 64 || !Skip(r, (size_t)depth * 4 + 4)))
            return false;
        if (!r.U8(&kind))
            return false;
        if (kind == BRIXSCRIPT_KIND_STRING) {
            if (!r.U32(&n) || !Skip(r, n))
                return false;
        } else if (!Skip(r, 4)) {
            return false;
        }
    }
    return true;
}

// The saved index of the module that owned the frame table: the module of a live frame that
// nobody called (only the module's own functions are called from the host), or of the module
// stack that a top-level frame borrows. Frames of parent functions may come first in the table.
bool FindOwnModule(const void* blob, size_t size, uint32_t* own)
{
    BsReader r(blob, size);
    uint32_t count;
    if (!r.U32(&count))
        return false;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t id, user, pc, moduleIndex, depth, block, stackModule = kNone, owner, caller, child;
        uint8_t hasBlock, borrowed, hasStack;
        if (!r.U32(&id) || !r.U32(&user) || !r.U32(&pc) || !r.U32(&moduleIndex) || !r.U32(&depth) ||
            depth == 0 || depth > 64 || !Skip(r, (size_t)depth * 4) || !r.U8(&hasBlock) ||
            (hasBlock && !r.U32(&block)) || !r.U8(&borrowed) || !r.U8(&hasStack))
            return false;
        if (hasStack) {
            if (borrowed) {
                if (!r.U32(&stackModule) || (stackModule == kNone && !r.U32(&owner)))
                    return false;
            } else if (!SkipStack(r)) {
                return false;
            }
        }
        if (!r.U32(&caller) || !r.U32(&child))
            return false;
        if (hasStack && borrowed && stackModule != kNone) {
            *own = stackModule;
            return true;
        }
        if (hasStack && caller == kNone) {
            *own = moduleIndex;
            return true;
        }
    }
    return false;
}

// Saved module indexes: the owning module's saved index stands for this module (without a hint,
// the first one met); another one must be the current index of one of its parents.
struct ModuleMap {
    BrixScriptModule* mod;
    bool haveOwn = false;
    uint32_t own = 0;

    BrixScriptModule* Map(uint32_t saved)
    {
        if (!haveOwn) {
            haveOwn = true;
            own = saved;
        }
        return Find(saved);
    }

    // The same without deciding which index stands for this module.
    BrixScriptModule* Find(uint32_t saved) const
    {
        if (haveOwn && saved == own)
            return mod;
        uint32_t guard = 0;
        for (BrixScriptModule* p = mod->parent; p && guard++ < 1024; p = p->parent)
            if (p->index == saved)
                return p;
        return NULL;
    }
};

struct SavedFrame {
    uint32_t borrowOwner;  // owner frame id of a borrowed frame stack, kNone otherwise
    uint32_t caller;
    uint32_t child;
};

QSTATUS FailFrames(BrixScriptContext* ctx, BrixScriptModule* mod, SavedFrame* saved, QSTATUS st)
{
    BsFreeAllFrames(mod);
    if (saved)
        BS_FREE(saved);
    return BsFail(ctx, st);
}

}  // namespace

uint8_t* BrixScriptSaveGlobals(BrixScriptContext* ctx, BrixScriptModule* mod, size_t* outSize)
{
    if (!ctx || !mod)
        return NULL;
    BsWriter w;
    WriteStack(w, &mod->globals);
    uint8_t* data = w.Take(outSize);
    if (!data)
        ctx->lastCode = BRIXSCRIPT_E_OUTOFMEMORY;
    return data;
}

uint8_t* BrixScriptSaveFrames(BrixScriptContext* ctx, BrixScriptModule* mod, size_t* outSize)
{
    if (!ctx || !mod)
        return NULL;
    BsWriter w;
    w.U32(mod->frameCount);
    for (uint32_t i = 0; i < mod->frameCount; ++i) {
        const BrixScriptFrame* f = mod->frames[i];
        const BrixScriptFunction* fn = f->function ? f->function : &mod->root;
        w.U32(f->id);
        w.U32(f->user);
        w.U32(f->pc);
        w.U32(fn->moduleIndex);
        WriteFunctionRef(w, fn);
        w.U8(f->block && f->function ? 1 : 0);
        if (f->block && f->function)
            w.U32((uint32_t)f->block->index);
        w.U8(f->borrowed);
        w.U8(f->stack ? 1 : 0);
        if (f->stack) {
            if (f->borrowed) {
                w.U32((uint32_t)f->stack->moduleIndex);
                if (f->stack->moduleIndex == -1)
                    w.U32((uint32_t)f->stack->owner);
            } else {
                WriteStack(w, f->stack);
            }
        }
        w.U32(f->caller ? f->caller->id : kNone);
        w.U32(f->child ? f->child->id : kNone);
    }
    uint8_t* data = w.Take(outSize);
    if (!data)
        ctx->lastCode = BRIXSCRIPT_E_OUTOFMEMORY;
    return data;
}

uint8_t* BrixScriptSaveSynchronized(BrixScriptContext* ctx, BrixScriptModule* mod, size_t* outSize)
{
    if (!ctx || !mod)
        return NULL;
    BsWriter w;
    const BrixScriptVariableStack* g = &mod->globals;
    uint32_t count = 0;
    for (uint32_t i = 0; i < g->used; ++i) {
        const BrixScriptSymbol* d = g->slots[i].decl;
        if (d && (d->flags & BRIXSCRIPT_SYM_SYNCHRONIZED) && d->name && d->name[0])
            ++count;
    }
    w.U32(count);
    for (uint32_t i = 0; i < g->used; ++i) {
        const BrixScriptValue& v = g->slots[i];
        const BrixScriptSymbol* d = v.decl;
        if (!(d && (d->flags & BRIXSCRIPT_SYM_SYNCHRONIZED) && d->name && d->name[0]))
            continue;
        w.Str(d->name);
        w.U8(v.kind);
        w.U32(i);
        if (v.kind == BRIXSCRIPT_KIND_STRING)
            w.Str((const char*)v.value);
        else
            w.U32((uint32_t)v.value);
    }
    uint8_t* data = w.Take(outSize);
    if (!data)
        ctx->lastCode = BRIXSCRIPT_E_OUTOFMEMORY;
    return data;
}

QSTATUS BrixScriptLoadGlobals(BrixScriptContext* ctx, BrixScriptModule* mod, const void* blob, size_t size)
{
    BsSettle(ctx);
    if (!BsModuleInContext(ctx, mod) || (!blob && size))
        return BsFail(ctx, BRIXSCRIPT_E_FAIL);
    BrixScriptDestroyStack(&mod->globals);
    BrixScriptInitStack(&mod->globals, -1, (int32_t)mod->index);
    BsReader r(blob, size);
    if (!ReadStack(r, mod, &mod->globals)) {
        BrixScriptDestroyStack(&mod->globals);
        BrixScriptInitStack(&mod->globals, -1, (int32_t)mod->index);
        return BsFail(ctx, BRIXSCRIPT_E_FAIL);
    }
    return QS_OK;
}

QSTATUS BrixScriptLoadFrames(BrixScriptContext* ctx, BrixScriptModule* mod, const void* blob, size_t size)
{
    BsSettle(ctx);
    if (!BsModuleInContext(ctx, mod) || (!blob && size))
        return BsFail(ctx, BRIXSCRIPT_E_FAIL);
    BsFreeAllFrames(mod);
    BsReader r(blob, size);
    uint32_t count;
    if (!r.U32(&count) || count > kMaxFrames || count > r.Left() / 20)
        return BsFail(ctx, BRIXSCRIPT_E_FAIL);
    if (count == 0)
        return QS_OK;
    mod->frames = (BrixScriptFrame**)BS_CALLOC(count, sizeof(BrixScriptFrame*));
    mod->frameCapacity = mod->frames ? count : 0;
    SavedFrame* saved = (SavedFrame*)BS_CALLOC(count, sizeof(SavedFrame));
    if (!mod->frames || !saved)
        return FailFrames(ctx, mod, saved, BRIXSCRIPT_E_OUTOFMEMORY);
    for (uint32_t i = 0; i < count; ++i) {
        mod->frames[i] = (BrixScriptFrame*)BS_CALLOC(1, sizeof(BrixScriptFrame));
        if (!mod->frames[i])
            return FailFrames(ctx, mod, saved, BRIXSCRIPT_E_OUTOFMEMORY);
        mod->frames[i]->id = i;
        mod->frameCount = i + 1;
    }
    ModuleMap map{mod};
    map.haveOwn = FindOwnModule(blob, size, &map.own);
    for (uint32_t i = 0; i < count; ++i) {
        BrixScriptFrame* f = mod->frames[i];
        uint32_t id, moduleIndex;
        uint8_t hasBlock, borrowed, hasStack;
        saved[i].borrowOwner = kNone;
        if (!r.U32(&id) || id != i || !r.U32(&f->user) || !r.U32(&f->pc) || !r.U32(&moduleIndex))
            return FailFrames(ctx, mod, saved, BRIXSCRIPT_E_FAIL);
        // The function and block are resolved once it is known whether the frame is live: an
        // ended frame whose module cannot be told (no live frame names this module's index)
        // stays an empty entry.
        uint32_t depth, path[64];
        int32_t block = -1;
        if (!r.U32(&depth) || depth == 0 || depth > 64)
            return FailFrames(ctx, mod, saved, BRIXSCRIPT_E_FAIL);
        for (uint32_t k = 0; k < depth; ++k)
            if (!r.U32(&path[k]))
                return FailFrames(ctx, mod, saved, BRIXSCRIPT_E_FAIL);
        if (!r.U8(&hasBlock) || (hasBlock && !r.I32(&block)) || !r.U8(&borrowed) || !r.U8(&hasStack))
            return FailFrames(ctx, mod, saved, BRIXSCRIPT_E_FAIL);
        BrixScriptModule* fm = hasStack ? map.Map(moduleIndex) : map.Find(moduleIndex);
        if (!fm && hasStack)
            return FailFrames(ctx, mod, saved, BRIXSCRIPT_E_FAIL);
        BrixScriptFunction* fn = fm ? ResolvePath(fm, path, depth) : NULL;
        if (fm && !fn)
            return FailFrames(ctx, mod, saved, BRIXSCRIPT_E_FAIL);
        f->function = fn;
        if (fn && hasBlock) {
            if (block == -1 || fn->blockCount == 0)
                f->block = &fn->root;
            else if (block >= 0 && (uint32_t)block < fn->blockCount)
                f->block = fn->blocks[block];
            else
                return FailFrames(ctx, mod, saved, BRIXSCRIPT_E_FAIL);
            if (f->pc > f->block->count)
                return FailFrames(ctx, mod, saved, BRIXSCRIPT_E_FAIL);
        }
        if (!fn)
            f->pc = 0;
        f->borrowed = borrowed ? 1 : 0;
        if (hasStack) {
            if ((hasStack != 1) || !f->block)
                return FailFrames(ctx, mod, saved, BRIXSCRIPT_E_FAIL);
            if (borrowed) {
                uint32_t stackModule;
                if (!r.U32(&stackModule))
                    return FailFrames(ctx, mod, saved, BRIXSCRIPT_E_FAIL);
                if (stackModule == kNone) {
                    if (!r.U32(&saved[i].borrowOwner) || saved[i].borrowOwner >= count || saved[i].borrowOwner == i)
                        return FailFrames(ctx, mod, saved, BRIXSCRIPT_E_FAIL);
                } else {
                    BrixScriptModule* sm = map.Map(stackModule);
                    if (!sm)
                        return FailFrames(ctx, mod, saved, BRIXSCRIPT_E_FAIL);
                    f->stack = &sm->globals;
                }
            } else {
                BrixScriptVariableStack* s = (BrixScriptVariableStack*)BS_ALLOC(sizeof(BrixScriptVariableStack));
                if (!s)
                    return FailFrames(ctx, mod, saved, BRIXSCRIPT_E_OUTOFMEMORY);
                BrixScriptInitStack(s, (int32_t)i, -1);
                f->stack = s;
                if (!ReadStack(r, fn->module ? fn->module : mod, s))
                    return FailFrames(ctx, mod, saved, BRIXSCRIPT_E_FAIL);
            }
        }
        if (!r.U32(&saved[i].caller) || !r.U32(&saved[i].child))
            return FailFrames(ctx, mod, saved, BRIXSCRIPT_E_FAIL);
        if ((saved[i].caller != kNone && saved[i].caller >= count) ||
            (saved[i].child != kNone && saved[i].child >= count))
            return FailFrames(ctx, mod, saved, BRIXSCRIPT_E_FAIL);
    }
    // Borrowed frame stacks, whatever the order of their owners.
    for (uint32_t i = 0; i < count; ++i) {
        if (saved[i].borrowOwner == kNone)
            continue;
        BrixScriptFrame* owner = mod->frames[saved[i].borrowOwner];
        if (owner->stack && !owner->borrowed)
            mod->frames[i]->stack = owner->stack;
    }
    for (uint32_t i = 0; i < count; ++i)
        if (mod->frames[i]->stack)
            mod->frames[i]->stack->users = 0;
    for (uint32_t i = 0; i < count; ++i)
        if (mod->frames[i]->stack)
            mod->frames[i]->stack->users++;
    for (uint32_t i = 0; i < count; ++i) {
        BrixScriptFrame* f = mod->frames[i];
        f->caller = saved[i].caller != kNone ? mod->frames[saved[i].caller] : NULL;
        f->child = saved[i].child != kNone ? mod->frames[saved[i].child] : NULL;
    }
    // Links must be mutual, acyclic and between live frames.
    for (uint32_t i = 0; i < count; ++i) {
        BrixScriptFrame* f = mod->frames[i];
        if ((f->caller && f->caller->child != f) || (f->child && f->child->caller != f))
            return FailFrames(ctx, mod, saved, BRIXSCRIPT_E_FAIL);
        if ((f->caller || f->child) && !f->stack)
            return FailFrames(ctx, mod, saved, BRIXSCRIPT_E_FAIL);
    }
    // Mutual links make chains that share no frame, so the walks up from the frames without a
    // child reach every frame once unless some frames close a cycle, which no such walk enters.
    uint32_t reached = 0;
    for (uint32_t i = 0; i < count && reached <= count; ++i)
        if (!mod->frames[i]->child)
            for (BrixScriptFrame* c = mod->frames[i]; c && reached <= count; c = c->caller)
                ++reached;
    if (reached != count)
        return FailFrames(ctx, mod, saved, BRIXSCRIPT_E_FAIL);
    BS_FREE(saved);
    mod->generation++;
    return QS_OK;
}

QSTATUS BrixScriptLoadSynchronized(BrixScriptContext* ctx, BrixScriptModule* mod, const void* blob, size_t size)
{
    BsSettle(ctx);
    if (!BsModuleInContext(ctx, mod) || (!blob && size))
        return BsFail(ctx, BRIXSCRIPT_E_FAIL);
    BsReader r(blob, size);
    uint32_t count;
    if (!r.U32(&count) || count > r.Left() / 10)
        return BsFail(ctx, BRIXSCRIPT_E_FAIL);
    BrixScriptVariableStack* g = &mod->globals;
    for (uint32_t e = 0; e < count; ++e) {
        char* name;
        uint8_t kind;
        uint32_t position;
        if (!r.Str(&name))
            return BsFail(ctx, BRIXSCRIPT_E_FAIL);
        if (!r.U8(&kind) || !r.U32(&position) || kind > BRIXSCRIPT_KIND_PARENT_EXPORT) {
            if (name)
                BS_FREE(name);
            return BsFail(ctx, BRIXSCRIPT_E_FAIL);
        }
        uintptr_t value = 0;
        bool ok;
        if (kind == BRIXSCRIPT_KIND_STRING) {
            char* text;
            ok = r.Str(&text);
            value = (uintptr_t)(ok ? text : NULL);
        } else {
            uint32_t v = 0;
            ok = r.U32(&v);
            value = v;
        }
        if (!ok) {
            if (name)
                BS_FREE(name);
            return BsFail(ctx, BRIXSCRIPT_E_FAIL);
        }
        BrixScriptValue* target = NULL;
        for (uint32_t i = 0; name && name[0] && kind <= BRIXSCRIPT_KIND_STRING && i < g->used; ++i) {
            BrixScriptValue* v = &g->slots[i];
            if (v->decl && (v->decl->flags & BRIXSCRIPT_SYM_SYNCHRONIZED) && v->decl->name &&
                strcmp(v->decl->name, name) == 0 && v->kind == kind) {
                target = v;
                break;
            }
        }
        if (target) {
            if (target->kind == BRIXSCRIPT_KIND_STRING && target->value)
                BS_FREE((void*)target->value);
            target->value = value;
        } else if (kind == BRIXSCRIPT_KIND_STRING && value) {
            BS_FREE((void*)value);
        }
        if (name)
            BS_FREE(name);
    }
    return QS_OK;
}
