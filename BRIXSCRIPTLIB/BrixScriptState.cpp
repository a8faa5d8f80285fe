// Run-time state blobs: globals, frames and synchronized globals, saved and restored. Each record
// is one function that both writes it and reads it back, so the two directions cannot drift.
#include <cstring>

#include "BRIXSCRIPTLIB/BrixScriptBytes.h"

namespace {

constexpr uint32_t kNone = 0xFFFFFFFFu;
constexpr uint32_t kMaxFrames = BRIXSCRIPT_MAX_FRAMES;
constexpr uint32_t kMaxDepth = 64;

// One direction over a blob: writing it, or reading it back.
struct Sync {
    BsWriter* w = nullptr;
    BsReader* r = nullptr;

    bool Writing() const { return w != nullptr; }
    bool U32(uint32_t* v)
    {
        if (!w)
            return r->U32(v);
        w->U32(*v);
        return !w->failed;
    }
    bool U8(uint8_t* v)
    {
        if (!w)
            return r->U8(v);
        w->U8(*v);
        return !w->failed;
    }
    // u32 length including the zero (0 for no text) and the bytes; read back as a heap copy.
    bool Text(char** text)
    {
        if (!w)
            return r->Str(text);
        w->Str(*text);
        return !w->failed;
    }
    // Reading: the record claims count items of at least unit bytes each.
    bool Fits(uint32_t count, size_t unit) const { return w || count <= r->Left() / unit; }
};

// A function reference: depth, then the index path from the root (the root's -1 first).
struct FunctionRef {
    uint32_t depth = 0;
    uint32_t steps[kMaxDepth] = {};
};

// The path after its depth: written from fn, read into ref.
bool SyncSteps(Sync& s, const BrixScriptFunction* fn, uint32_t depth, FunctionRef* ref)
{
    if (!s.Writing() && (depth == 0 || depth > kMaxDepth))
        return false;
    for (uint32_t k = 0; k < depth; ++k) {
        uint32_t step = s.Writing() ? (uint32_t)fn->path[k] : 0;
        if (!s.U32(&step))
            return false;
        if (!s.Writing())
            ref->steps[k] = step;
    }
    ref->depth = depth;
    return true;
}

bool SyncFunctionRef(Sync& s, const BrixScriptFunction* fn, FunctionRef* ref)
{
    uint32_t depth = s.Writing() ? fn->depth : 0;
    return s.U32(&depth) && SyncSteps(s, fn, depth, ref);
}

// The function a reference names from the module's root; NULL when it names nothing.
BrixScriptFunction* Resolve(BrixScriptModule* mod, const FunctionRef& ref)
{
    BrixScriptFunction* fn = &mod->root;
    for (uint32_t i = 1; i < ref.depth; ++i) {
        if (ref.steps[i] >= fn->childCount)
            return NULL;
        fn = fn->children[ref.steps[i]];
    }
    return fn;
}

// A slot's declaration: its owner's reference and its index there, or -1 alone for none. Read back
// into mod; without a module the record is only walked.
bool SyncDeclaration(Sync& s, BrixScriptModule* mod, BrixScriptSymbol** decl)
{
    const BrixScriptFunction* owner = s.Writing() && *decl ? (*decl)->owner : NULL;
    uint32_t depth = owner ? owner->depth : kNone;
    if (!s.U32(&depth))
        return false;
    if (depth == kNone) {
        if (!s.Writing())
            *decl = NULL;
        return true;
    }
    FunctionRef ref;
    uint32_t index = owner ? (*decl)->index : 0;
    if (!SyncSteps(s, owner, depth, &ref) || !s.U32(&index))
        return false;
    if (s.Writing() || !mod)
        return true;
    BrixScriptFunction* fn = Resolve(mod, ref);
    if (!fn || index >= fn->symbolCount)
        return false;
    *decl = fn->symbols[index];
    return true;
}

// A value of a given kind: a text as its length and bytes, anything else as a u32.
bool SyncPayload(Sync& s, uint8_t kind, uintptr_t* value)
{
    if (kind == BRIXSCRIPT_KIND_STRING) {
        char* text = (char*)*value;
        if (!s.Text(&text))
            return false;
        *value = (uintptr_t)text;
        return true;
    }
    uint32_t v = (uint32_t)*value;
    if (!s.U32(&v))
        return false;
    *value = v;
    return true;
}

void ReleasePayload(uint8_t kind, uintptr_t value)
{
    if (kind == BRIXSCRIPT_KIND_STRING && value)
        BsFreeText((const char*)value);
}

// A variable-stack record. Reading fills the fresh stack st with declarations resolved in mod;
// without a stack the record is only walked.
bool SyncStack(Sync& s, BrixScriptModule* mod, BrixScriptVariableStack* st)
{
    uint32_t moduleIndex = s.Writing() ? (uint32_t)st->moduleIndex : 0;
    uint32_t owner = s.Writing() ? (uint32_t)st->owner : 0;
    uint32_t count = s.Writing() ? st->used : 0;
    if (!s.U32(&moduleIndex) || !s.U32(&owner) || !s.U32(&count) || !s.Fits(count, 5))
        return false;
    for (uint32_t i = 0; i < count; ++i) {
        BrixScriptValue v = s.Writing() ? st->slots[i] : BrixScriptValue{BRIXSCRIPT_KIND_UNKNOWN, 0, NULL};
        if (!SyncDeclaration(s, st ? mod : NULL, &v.decl) || !s.U8(&v.kind) ||
            (!s.Writing() && v.kind > BRIXSCRIPT_KIND_PARENT_EXPORT) || !SyncPayload(s, v.kind, &v.value))
            return false;
        if (s.Writing())
            continue;
        int32_t slot = st ? BsStackAppend(st, v.decl) : -1;
        if (slot < 0) {
            ReleasePayload(v.kind, v.value);
            if (st)
                return false;
            continue;
        }
        st->slots[slot].kind = v.kind;
        st->slots[slot].value = v.value;
    }
    return true;
}

// One frame record's fields.
struct FrameRecord {
    uint32_t id = 0, user = 0, pc = 0, moduleIndex = 0;
    const BrixScriptFunction* function = NULL;  // written
    FunctionRef ref;                            // read
    uint8_t hasBlock = 0, borrowed = 0, hasStack = 0;
    uint32_t block = 0;
    uint32_t stackModule = 0;  // borrowed stack: its module index, -1 for a frame's own stack
    uint32_t stackOwner = kNone;  // ... and then its owner frame id
    BrixScriptVariableStack* stack = NULL;  // an owned stack: written, or filled when reading
    BrixScriptModule* stackDecls = NULL;    // reading: where its declarations resolve
    uint32_t caller = kNone, child = kNone;
};

FrameRecord RecordOf(BrixScriptModule* mod, const BrixScriptFrame* f)
{
    FrameRecord rec;
    rec.id = f->id;
    rec.user = f->user;
    rec.pc = f->pc;
    rec.function = f->function ? f->function : &mod->root;
    rec.moduleIndex = rec.function->moduleIndex;
    rec.hasBlock = f->block && f->function ? 1 : 0;
    rec.block = rec.hasBlock ? (uint32_t)f->block->index : 0;
    rec.borrowed = f->borrowed;
    rec.hasStack = f->stack ? 1 : 0;
    if (f->stack) {
        rec.stackModule = (uint32_t)f->stack->moduleIndex;
        rec.stackOwner = (uint32_t)f->stack->owner;
        rec.stack = f->stack;
    }
    rec.caller = f->caller ? f->caller->id : kNone;
    rec.child = f->child ? f->child->id : kNone;
    return rec;
}

// A frame record. Between its head and its stack, place(rec) runs: when reading it decides where
// an owned stack goes (rec.stack and rec.stackDecls; no stack walks the record); false stops.
template <class Place>
bool SyncFrame(Sync& s, FrameRecord& rec, Place place)
{
    if (!s.U32(&rec.id) || !s.U32(&rec.user) || !s.U32(&rec.pc) || !s.U32(&rec.moduleIndex) ||
        !SyncFunctionRef(s, rec.function, &rec.ref) || !s.U8(&rec.hasBlock) ||
        (rec.hasBlock && !s.U32(&rec.block)) || !s.U8(&rec.borrowed) || !s.U8(&rec.hasStack) || !place(rec))
        return false;
    if (rec.hasStack) {
        if (rec.borrowed) {
            if (!s.U32(&rec.stackModule) || (rec.stackModule == kNone && !s.U32(&rec.stackOwner)))
                return false;
        } else if (!SyncStack(s, rec.stackDecls, rec.stack)) {
            return false;
        }
    }
    return s.U32(&rec.caller) && s.U32(&rec.child);
}

bool SyncFrameCount(Sync& s, uint32_t* count)
{
    return s.U32(count) && (s.Writing() || (*count <= kMaxFrames && s.Fits(*count, 20)));
}

// One synchronized global: name, kind, position in the global stack, value.
struct SynchronizedEntry {
    char* name = NULL;
    uint8_t kind = BRIXSCRIPT_KIND_UNKNOWN;
    uint32_t position = 0;
    uintptr_t value = 0;

    void Release()
    {
        if (name)
            BS_FREE(name);
        ReleasePayload(kind, value);
        name = NULL;
        value = 0;
    }
};

bool SyncSynchronized(Sync& s, SynchronizedEntry& e)
{
    if (!s.Text(&e.name))
        return false;
    if (!s.U8(&e.kind) || !s.U32(&e.position) || (!s.Writing() && e.kind > BRIXSCRIPT_KIND_PARENT_EXPORT)) {
        e.kind = BRIXSCRIPT_KIND_UNKNOWN;
        return false;
    }
    if (!SyncPayload(s, e.kind, &e.value)) {
        e.value = 0;
        return false;
    }
    return true;
}

bool IsSynchronized(const BrixScriptSymbol* d)
{
    return d && (d->flags & BRIXSCRIPT_SYM_SYNCHRONIZED) && d->name && d->name[0];
}

// The saved index of the module that owned the frame table: the module of a live frame that
// nobody called (only the module's own functions are called from the host), or of the module
// stack that a top-level frame borrows. Frames of parent functions may come first in the table.
bool FindOwnModule(const void* blob, size_t size, uint32_t* own)
{
    BsReader r(blob, size);
    Sync s{nullptr, &r};
    uint32_t count;
    if (!s.U32(&count))
        return false;
    for (uint32_t i = 0; i < count; ++i) {
        FrameRecord rec;
        if (!SyncFrame(s, rec, [](FrameRecord&) { return true; }))
            return false;
        if (rec.hasStack && rec.borrowed && rec.stackModule != kNone) {
            *own = rec.stackModule;
            return true;
        }
        if (rec.hasStack && rec.caller == kNone) {
            *own = rec.moduleIndex;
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

// Reading frame i: resolves what the record's head names into the frame, and sets up an owned
// stack to be filled.
bool PlaceFrame(BrixScriptModule* mod, ModuleMap& map, uint32_t i, FrameRecord& rec, QSTATUS* failure)
{
    BrixScriptFrame* f = mod->frames[i];
    if (rec.id != i)
        return false;
    f->user = rec.user;
    f->pc = rec.pc;
    // An ended frame whose module cannot be told (no live frame names this module's index) stays
    // an empty entry.
    BrixScriptModule* fm = rec.hasStack ? map.Map(rec.moduleIndex) : map.Find(rec.moduleIndex);
    if (!fm && rec.hasStack)
        return false;
    BrixScriptFunction* fn = fm ? Resolve(fm, rec.ref) : NULL;
    if (fm && !fn)
        return false;
    f->function = fn;
    int32_t block = rec.hasBlock ? (int32_t)rec.block : -1;
    if (fn && rec.hasBlock) {
        if (block == -1 || fn->blockCount == 0)
            f->block = &fn->root;
        else if (block >= 0 && (uint32_t)block < fn->blockCount)
            f->block = fn->blocks[block];
        else
            return false;
        if (f->pc > f->block->count)
            return false;
    }
    if (!fn)
        f->pc = 0;
    f->borrowed = rec.borrowed ? 1 : 0;
    if (!rec.hasStack)
        return true;
    if (rec.hasStack != 1 || !f->block)
        return false;
    if (rec.borrowed)
        return true;
    BrixScriptVariableStack* st = BsNewFrameStack(mod);
    if (!st) {
        *failure = BRIXSCRIPT_E_OUTOFMEMORY;
        return false;
    }
    BrixScriptInitStack(st, (int32_t)i, -1);
    f->stack = st;
    rec.stack = st;
    rec.stackDecls = fn->module ? fn->module : mod;
    return true;
}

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

// Links must be mutual, acyclic and between live frames.
bool LinksHold(BrixScriptModule* mod)
{
    uint32_t count = mod->frameCount;
    for (uint32_t i = 0; i < count; ++i) {
        BrixScriptFrame* f = mod->frames[i];
        if ((f->caller && f->caller->child != f) || (f->child && f->child->caller != f))
            return false;
        if ((f->caller || f->child) && !f->stack)
            return false;
    }
    // Mutual links make chains that share no frame, so the walks up from the frames without a
    // child reach every frame once unless some frames close a cycle, which no such walk enters.
    uint32_t reached = 0;
    for (uint32_t i = 0; i < count && reached <= count; ++i)
        if (!mod->frames[i]->child)
            for (BrixScriptFrame* c = mod->frames[i]; c && reached <= count; c = c->caller)
                ++reached;
    return reached == count;
}

// Makes the blob of a writer; NULL (with the code stored) when memory ran out.
uint8_t* Take(BrixScriptContext* ctx, BsWriter& w, size_t* outSize)
{
    uint8_t* data = w.Take(outSize);
    if (!data)
        ctx->lastCode = BRIXSCRIPT_E_OUTOFMEMORY;
    return data;
}

}  // namespace

uint8_t* BrixScriptSaveGlobals(BrixScriptContext* ctx, BrixScriptModule* mod, size_t* outSize)
{
    if (!ctx || !mod)
        return NULL;
    BsWriter w;
    Sync s{&w, nullptr};
    SyncStack(s, mod, &mod->globals);
    return Take(ctx, w, outSize);
}

uint8_t* BrixScriptSaveFrames(BrixScriptContext* ctx, BrixScriptModule* mod, size_t* outSize)
{
    if (!ctx || !mod)
        return NULL;
    BsWriter w;
    Sync s{&w, nullptr};
    uint32_t count = mod->frameCount;
    SyncFrameCount(s, &count);
    for (uint32_t i = 0; i < count; ++i) {
        FrameRecord rec = RecordOf(mod, mod->frames[i]);
        SyncFrame(s, rec, [](FrameRecord&) { return true; });
    }
    return Take(ctx, w, outSize);
}

uint8_t* BrixScriptSaveSynchronized(BrixScriptContext* ctx, BrixScriptModule* mod, size_t* outSize)
{
    if (!ctx || !mod)
        return NULL;
    BsWriter w;
    Sync s{&w, nullptr};
    const BrixScriptVariableStack* g = &mod->globals;
    uint32_t count = 0;
    for (uint32_t i = 0; i < g->used; ++i)
        if (IsSynchronized(g->slots[i].decl))
            ++count;
    s.U32(&count);
    for (uint32_t i = 0; i < g->used; ++i) {
        const BrixScriptValue& v = g->slots[i];
        if (!IsSynchronized(v.decl))
            continue;
        SynchronizedEntry e{v.decl->name, v.kind, i, v.value};
        SyncSynchronized(s, e);
    }
    return Take(ctx, w, outSize);
}

QSTATUS BrixScriptLoadGlobals(BrixScriptContext* ctx, BrixScriptModule* mod, const void* blob, size_t size)
{
    BsSettle(ctx);
    if (!BsModuleInContext(ctx, mod) || (!blob && size))
        return BsFail(ctx, BRIXSCRIPT_E_FAIL);
    BrixScriptDestroyStack(&mod->globals);
    BrixScriptInitStack(&mod->globals, -1, (int32_t)mod->index);
    BsReader r(blob, size);
    Sync s{nullptr, &r};
    if (!SyncStack(s, mod, &mod->globals)) {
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
    Sync s{nullptr, &r};
    uint32_t count;
    if (!SyncFrameCount(s, &count))
        return BsFail(ctx, BRIXSCRIPT_E_FAIL);
    if (count == 0)
        return QS_OK;
    mod->frames = (BrixScriptFrame**)BS_CALLOC(count, sizeof(BrixScriptFrame*));
    mod->frameCapacity = mod->frames ? count : 0;
    SavedFrame* saved = (SavedFrame*)BS_CALLOC(count, sizeof(SavedFrame));
    if (!mod->frames || !saved)
        return FailFrames(ctx, mod, saved, BRIXSCRIPT_E_OUTOFMEMORY);
    if (!BsAllocFrames(mod, 0, count))
        return FailFrames(ctx, mod, saved, BRIXSCRIPT_E_OUTOFMEMORY);
    for (uint32_t i = 0; i < count; ++i)
        mod->frames[i]->id = i;
    mod->frameCount = count;
    ModuleMap map{mod};
    map.haveOwn = FindOwnModule(blob, size, &map.own);
    for (uint32_t i = 0; i < count; ++i) {
        FrameRecord rec;
        QSTATUS failure = BRIXSCRIPT_E_FAIL;
        if (!SyncFrame(s, rec, [&](FrameRecord& head) { return PlaceFrame(mod, map, i, head, &failure); }))
            return FailFrames(ctx, mod, saved, failure);
        BrixScriptFrame* f = mod->frames[i];
        saved[i] = SavedFrame{kNone, rec.caller, rec.child};
        if (rec.hasStack && rec.borrowed) {
            if (rec.stackModule == kNone) {
                if (rec.stackOwner >= count || rec.stackOwner == i)
                    return FailFrames(ctx, mod, saved, BRIXSCRIPT_E_FAIL);
                saved[i].borrowOwner = rec.stackOwner;
            } else {
                BrixScriptModule* sm = map.Map(rec.stackModule);
                if (!sm)
                    return FailFrames(ctx, mod, saved, BRIXSCRIPT_E_FAIL);
                f->stack = &sm->globals;
            }
        }
        if ((rec.caller != kNone && rec.caller >= count) || (rec.child != kNone && rec.child >= count))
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
    if (!LinksHold(mod))
        return FailFrames(ctx, mod, saved, BRIXSCRIPT_E_FAIL);
    BS_FREE(saved);
    BsTableChanged();
    mod->generation++;
    return QS_OK;
}

QSTATUS BrixScriptLoadSynchronized(BrixScriptContext* ctx, BrixScriptModule* mod, const void* blob, size_t size)
{
    BsSettle(ctx);
    if (!BsModuleInContext(ctx, mod) || (!blob && size))
        return BsFail(ctx, BRIXSCRIPT_E_FAIL);
    BsReader r(blob, size);
    Sync s{nullptr, &r};
    uint32_t count;
    if (!s.U32(&count) || !s.Fits(count, 10))
        return BsFail(ctx, BRIXSCRIPT_E_FAIL);
    BrixScriptVariableStack* g = &mod->globals;
    for (uint32_t n = 0; n < count; ++n) {
        SynchronizedEntry e;
        if (!SyncSynchronized(s, e)) {
            e.Release();
            return BsFail(ctx, BRIXSCRIPT_E_FAIL);
        }
        BrixScriptValue* target = NULL;
        for (uint32_t i = 0; e.name && e.name[0] && e.kind <= BRIXSCRIPT_KIND_STRING && i < g->used; ++i) {
            BrixScriptValue* v = &g->slots[i];
            if (IsSynchronized(v->decl) && strcmp(v->decl->name, e.name) == 0 && v->kind == e.kind) {
                target = v;
                break;
            }
        }
        if (target) {
            ReleasePayload(target->kind, target->value);
            target->value = e.value;
            e.value = 0;
        }
        e.Release();
    }
    return QS_OK;
}
