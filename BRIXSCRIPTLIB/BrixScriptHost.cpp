// Host interface: context and modules, host functions, arguments, variables by name, queries.
#include <cstring>

#include "BRIXSCRIPTLIB/BrixScriptInternal.h"

// A zeroed context is a valid empty one: moduleCount is 0 and both module arrays are NULL, so the
// first BrixScriptCreateModule grows them from nothing.
BrixScriptContext* BrixScriptCreateContext()
{
    BrixScriptContext* ctx = (BrixScriptContext*)BS_CALLOC(1, sizeof(BrixScriptContext));
    if (!ctx)
        return NULL;
    BsFillHandlers(ctx);
    return ctx;
}

// Modules go through BrixScriptDestroyModule while the context's arrays still stand, since it
// clears the module's slot and raises the slot's generation. moduleCount never shrinks there, so
// the countdown passes every slot, and slots already empty are skipped. The context itself is
// freed last.
QSTATUS BrixScriptDestroyContext(BrixScriptContext* ctx)
{
    BsSettle(ctx);
    if (!ctx)
        return BRIXSCRIPT_E_FAIL;
    // Children first, so that no module outlives its parent.
    for (uint32_t i = ctx->moduleCount; i-- > 0;)
        if (ctx->modules[i])
            BrixScriptDestroyModule(ctx, ctx->modules[i]);
    if (ctx->modules)
        BS_FREE(ctx->modules);
    if (ctx->moduleGenerations)
        BS_FREE(ctx->moduleGenerations);
    if (ctx->lastError)
        BS_FREE(ctx->lastError);
    BS_FREE(ctx);
    return QS_OK;
}

// Slots of destroyed modules hold NULL and so never match, because a NULL mod is refused before
// the scan.
bool BsModuleInContext(BrixScriptContext* ctx, BrixScriptModule* mod)
{
    // Compares pointers only: a module that was destroyed is never read.
    if (!ctx || !mod)
        return false;
    for (uint32_t i = 0; i < ctx->moduleCount; ++i)
        if (ctx->modules[i] == mod)
            return true;
    return false;
}

// Puts a new module in the lowest free slot. A NULL parent makes a module without one; a parent
// that is not in this context is refused. The module enters the table only once it is complete, so
// a failure on the way leaves its slot free for the next call.
BrixScriptModule* BrixScriptCreateModule(BrixScriptContext* ctx, BrixScriptModule* parent)
{
    BsSettle(ctx);
    if (!ctx)
        return NULL;
    if (parent && !BsModuleInContext(ctx, parent)) {
        ctx->lastCode = BRIXSCRIPT_E_FAIL;
        return NULL;
    }
    // With modules in slots 0, 1 and 2 and the one in 1 destroyed, the next module gets slot 1 and
    // moduleCount stays 3.
    uint32_t slot = 0;
    while (slot < ctx->moduleCount && ctx->modules[slot])
        ++slot;
    if (slot == ctx->moduleCount) {
        BrixScriptModule** grown =
            (BrixScriptModule**)BS_REALLOC(ctx->modules, ((size_t)ctx->moduleCount + 1) * sizeof(BrixScriptModule*));
        if (!grown) {
            ctx->lastCode = BRIXSCRIPT_E_OUTOFMEMORY;
            return NULL;
        }
        // Stored at once, as the reallocation may have freed the old array. Should the generations
        // then fail to grow, moduleCount is still the old one: the extra entry is out of range,
        // and the next call reallocates to the same size.
        ctx->modules = grown;
        ctx->modules[slot] = NULL;
        uint32_t* gens =
            (uint32_t*)BS_REALLOC(ctx->moduleGenerations, ((size_t)ctx->moduleCount + 1) * sizeof(uint32_t));
        if (!gens) {
            ctx->lastCode = BRIXSCRIPT_E_OUTOFMEMORY;
            return NULL;
        }
        ctx->moduleGenerations = gens;
        // Only a brand new slot starts at 0. A reused slot keeps the count that
        // BrixScriptDestroyModule raised, so slot and generation together tell the new module from
        // the one that was there before.
        gens[slot] = 0;
        // Raised only after both arrays have room, so that any index below it is valid in each.
        ctx->moduleCount++;
    }
    BrixScriptModule* mod = (BrixScriptModule*)BS_CALLOC(1, sizeof(BrixScriptModule));
    if (!mod) {
        ctx->lastCode = BRIXSCRIPT_E_OUTOFMEMORY;
        return NULL;
    }
    // BrixScriptDestroyModule finds the slot to clear through this index, so it must stay the
    // module's position in ctx->modules.
    mod->index = slot;
    mod->state = 1;
    mod->parent = parent;
    BsInitFunction(&mod->root, NULL, mod);
    mod->root.paramCount = 0;
    BsSetPath(&mod->root);
    BrixScriptInitStack(&mod->globals, -1, (int32_t)slot);
    if (!mod->root.path) {
        BS_FREE(mod);
        ctx->lastCode = BRIXSCRIPT_E_OUTOFMEMORY;
        return NULL;
    }
    ctx->modules[slot] = mod;
    return mod;
}

// 32-bit FNV-1a: each byte is xored in before the multiplication, which wraps modulo 2^32. Reading
// the name as unsigned char gives bytes above 127 the same hash whether or not plain char is
// signed.
static uint32_t HostNameHash(const char* name)
{
    uint32_t h = 2166136261u;
    for (const unsigned char* p = (const unsigned char*)name; *p; ++p)
        h = (h ^ *p) * 16777619u;
    return h;
}

// Slot of the name in the host hash: the one holding it, else the free one where it goes.
static uint32_t* HostSlot(BrixScriptModule* mod, const char* name)
{
    // The mask works because the slot count is a power of two (64, then doubled). The table must
    // exist by now: a count of 0 would give a mask of all ones over no slots.
    uint32_t mask = mod->hostSlotCount - 1;
    // Linear probing, wrapping from the last slot to 0. It ends because ReserveHostSlots keeps at
    // least half of the slots free. Hosts are never removed one by one, so a free slot proves that
    // the name is not there.
    for (uint32_t i = HostNameHash(name) & mask;; i = (i + 1) & mask) {
        // A slot holds the host's index plus 1, which leaves 0 to mean free.
        uint32_t* slot = &mod->hostSlots[i];
        if (*slot == 0 || strcmp(mod->hosts[*slot - 1]->name, name) == 0)
            return slot;
    }
}

// Keeps the hash at most half full before a host is added.
static bool ReserveHostSlots(BrixScriptModule* mod)
{
    // With 64 slots the 32nd host still fits (32 * 2 = 64); with 32 hosts present the next call
    // needs 66 and doubles the table to 128. An empty module has 0 slots and gets its first 64
    // here.
    if ((mod->hostCount + 1) * 2 <= mod->hostSlotCount)
        return true;
    uint32_t count = mod->hostSlotCount ? mod->hostSlotCount * 2 : 64;
    // The old table is let go only once the new one is there, so running out of memory leaves the
    // hash usable as it was.
    uint32_t* slots = (uint32_t*)BS_CALLOC(count, sizeof(uint32_t));
    if (!slots)
        return false;
    if (mod->hostSlots)
        BS_FREE(mod->hostSlots);
    mod->hostSlots = slots;
    mod->hostSlotCount = count;
    // A name's place depends on the mask, so the old slots can't be copied over. Names are
    // distinct, so each search ends at a free slot.
    for (uint32_t i = 0; i < mod->hostCount; ++i)
        *HostSlot(mod, mod->hosts[i]->name) = i + 1;
    return true;
}

// The hash goes together with the hosts, since its entries are indices into them. Everything is
// left zeroed, so a later registration starts again as in a new module.
static void FreeHosts(BrixScriptModule* mod)
{
    if (mod->hostSlots)
        BS_FREE(mod->hostSlots);
    mod->hostSlots = NULL;
    mod->hostSlotCount = 0;
    for (uint32_t i = 0; i < mod->hostCount; ++i) {
        if (mod->hosts[i]->name)
            BS_FREE(mod->hosts[i]->name);
        BS_FREE(mod->hosts[i]);
    }
    if (mod->hosts)
        BS_FREE(mod->hosts);
    mod->hosts = NULL;
    mod->hostCount = 0;
}

// Empties the module but keeps it in its slot, with its parent, ready to be filled again. Host
// functions survive unless alsoHostFunctions is set; their stubs go with the root function, and
// BsDeclareHostFunctions can make them again from the list.
QSTATUS BrixScriptResetModule(BrixScriptContext* ctx, BrixScriptModule* mod, bool alsoHostFunctions)
{
    // Frames held for a running host function have to be entered for real before the frames are
    // ended and freed below, because the table's index still has them as ended.
    BsSettle(ctx);
    if (!ctx || !mod)
        return BsFail(ctx, BRIXSCRIPT_E_FAIL);
    mod->state = 0;
    // Frames point to their function and block, so they are ended and freed before the functions
    // are destroyed.
    BsEndFramesRunning(ctx, mod);
    BsFreeAllFrames(mod);
    BsDestroyFunction(&mod->root);
    BsDropFunctionSlots(mod);
    BsInitFunction(&mod->root, NULL, mod);
    mod->root.paramCount = 0;
    // Out of memory for the root's path, the rest is still let go before the failure is told.
    bool pathSet = BsSetPath(&mod->root) >= 0;
    if (alsoHostFunctions)
        FreeHosts(mod);
    BrixScriptDestroyStack(&mod->globals);
    BrixScriptInitStack(&mod->globals, -1, (int32_t)mod->index);
    for (uint32_t i = 0; i < mod->fileCount; ++i)
        if (mod->files[i])
            BS_FREE(mod->files[i]);
    if (mod->files)
        BS_FREE(mod->files);
    mod->files = NULL;
    mod->fileCount = 0;
    // Raised even when setting the path failed, as the old contents are gone either way.
    mod->generation++;
    return pathSet ? QS_OK : BsFail(ctx, BRIXSCRIPT_E_OUTOFMEMORY);
}

// Membership is tested by pointer, so a module already destroyed fails here without being read.
QSTATUS BrixScriptDestroyModule(BrixScriptContext* ctx, BrixScriptModule* mod)
{
    BsSettle(ctx);
    if (!BsModuleInContext(ctx, mod))
        return BsFail(ctx, BRIXSCRIPT_E_FAIL);
    // The result is dropped on purpose: lacking memory for a new root path must not stop the
    // module from going away.
    BrixScriptResetModule(ctx, mod, true);
    // The reset has just set up a fresh root function, which needs destroying in its turn.
    BsDestroyFunction(&mod->root);
    // Children of a destroyed module lose their parent instead of pointing at freed memory.
    for (uint32_t i = 0; i < ctx->moduleCount; ++i)
        if (ctx->modules[i] && ctx->modules[i]->parent == mod)
            ctx->modules[i]->parent = mod->parent;
    // The slot and its generation are updated before the free, because mod->index is read from the
    // module.
    ctx->modules[mod->index] = NULL;
    ctx->moduleGenerations[mod->index]++;
    BS_FREE(mod);
    return QS_OK;
}

// Adds a host function, or replaces the callback and words of the one that already has this name.
QSTATUS BrixScriptRegisterHostFunction(BrixScriptContext* ctx, BrixScriptModule* mod, const char* name,
                                       BrixScriptHostCallback callback, BrixScriptTypeWord typeWord,
                                       uintptr_t word1, uintptr_t word2, uintptr_t word3)
{
    BsSettle(ctx);
    if (!ctx || !mod || !name || !*name)
        return BsFail(ctx, BRIXSCRIPT_E_FAIL);
    // Has to come before HostSlot, which needs a table, and whose result points into it: growing
    // the table later would leave that pointer dangling.
    if (!ReserveHostSlots(mod))
        return BsFail(ctx, BRIXSCRIPT_E_OUTOFMEMORY);
    uint32_t* slot = HostSlot(mod, name);
    BrixScriptHostFunction* h = *slot ? mod->hosts[*slot - 1] : NULL;
    if (!h) {
        // Only a new name is measured, since a registered one passed before: 200 characters are
        // accepted, 201 are not.
        if (strlen(name) > 200)
            return BsFail(ctx, BRIXSCRIPT_E_FAIL);
        BrixScriptHostFunction** grown = (BrixScriptHostFunction**)BS_REALLOC(
            mod->hosts, ((size_t)mod->hostCount + 1) * sizeof(BrixScriptHostFunction*));
        if (!grown)
            return BsFail(ctx, BRIXSCRIPT_E_OUTOFMEMORY);
        // If the host or its name can't be allocated after this, the array merely has a spare
        // entry, as hostCount is not raised yet.
        mod->hosts = grown;
        h = (BrixScriptHostFunction*)BS_CALLOC(1, sizeof(BrixScriptHostFunction));
        if (!h)
            return BsFail(ctx, BRIXSCRIPT_E_OUTOFMEMORY);
        h->name = BrixScriptStrDup(name);
        if (!h->name) {
            BS_FREE(h);
            return BsFail(ctx, BRIXSCRIPT_E_OUTOFMEMORY);
        }
        // The index is the position in mod->hosts, and the hash slot gets it plus 1: the first
        // host has index 0 and slot value 1.
        h->index = mod->hostCount;
        mod->hosts[mod->hostCount++] = h;
        *slot = mod->hostCount;
    }
    // An existing host is overwritten in place and keeps its index, so stubs already declared with
    // that hostIndex reach the new callback.
    h->callback = callback;
    h->typeWord = typeWord;
    h->word1 = word1;
    h->word2 = word2;
    h->word3 = word3;
    return QS_OK;
}

// Gives each registered host an exported function under the root, tied to its host by position. On
// failure the stubs made so far stay.
QSTATUS BsDeclareHostFunctions(BrixScriptContext* ctx, BrixScriptModule* mod)
{
    for (uint32_t i = 0; i < mod->hostCount; ++i) {
        BrixScriptFunction* stub = BsNewFunction(&mod->root, mod->hosts[i]->name, BRIXSCRIPT_FN_EXPORTED, mod);
        if (!stub)
            return BsFail(ctx, BRIXSCRIPT_E_OUTOFMEMORY);
        stub->hostIndex = (int32_t)i;
    }
    return QS_OK;
}

// Appends without looking for duplicates, so the same name added twice gets two indices. A NULL
// name is kept as an empty one, and outIndex is written only on success.
QSTATUS BsAddFileName(BrixScriptModule* mod, const char* name, uint32_t* outIndex)
{
    char* copy = BrixScriptStrDup(name ? name : "");
    if (!copy)
        return BRIXSCRIPT_E_OUTOFMEMORY;
    char** grown = (char**)BS_REALLOC(mod->files, ((size_t)mod->fileCount + 1) * sizeof(char*));
    if (!grown) {
        BS_FREE(copy);
        return BRIXSCRIPT_E_OUTOFMEMORY;
    }
    mod->files = grown;
    if (outIndex)
        *outIndex = mod->fileCount;
    mod->files[mod->fileCount++] = copy;
    return QS_OK;
}

// ---------------------------------------------------------------------------------------------
// Arguments of a running host call

static inline BrixScriptValue* ArgSlot(BrixScriptFunction* stub, BrixScriptFrame* frame, uint32_t position)
{
    // Position 0 is refused along with a missing stub, frame or stack, and the getters turn the
    // NULL into their default.
    if (!stub || !frame || !frame->stack || position == 0)
        return NULL;
    return BsFindKeptHiddenSlot(frame->stack, stub, position);
}

// Nothing is converted: a float or string argument reads as 0, just like a missing one, so the
// callback can't tell these from a real 0.
uint32_t BrixScriptGetArgLong(BrixScriptContext*, BrixScriptModule*, BrixScriptFunction* stub, BrixScriptFrame* frame,
                              uint32_t position)
{
    BrixScriptValue* v = ArgSlot(stub, frame, position);
    return v && v->kind == BRIXSCRIPT_KIND_ULONG ? (uint32_t)v->value : 0;
}

float BrixScriptGetArgFloat(BrixScriptContext*, BrixScriptModule*, BrixScriptFunction* stub, BrixScriptFrame* frame,
                            uint32_t position)
{
    BrixScriptValue* v = ArgSlot(stub, frame, position);
    return v && v->kind == BRIXSCRIPT_KIND_FLOAT ? BrixScriptBitsToFloat((uint32_t)v->value) : 0.0f;
}

// Returns the slot's own text, not a copy; a callback that needs it later must copy it.
const char* BrixScriptGetArgString(BrixScriptContext*, BrixScriptModule*, BrixScriptFunction* stub,
                                   BrixScriptFrame* frame, uint32_t position)
{
    BrixScriptValue* v = ArgSlot(stub, frame, position);
    return v && v->kind == BRIXSCRIPT_KIND_STRING ? (const char*)v->value : NULL;
}

// ---------------------------------------------------------------------------------------------
// Functions and variables by name

QSTATUS BrixScriptFunctionExists(BrixScriptContext* ctx, BrixScriptModule* mod, const char* name)
{
    if (!ctx || !mod || !BsFindTopLevelFunction(mod, name))
        return BsFail(ctx, BRIXSCRIPT_E_FAIL);
    return QS_OK;
}

// With global set, searches the exported variables of mod and then of its parents, and the nearest
// module with a match wins. Otherwise it looks in mod's own globals alone, exported or not being
// no condition here.
static QSTATUS FindVariable(BrixScriptContext* ctx, BrixScriptModule* mod, const char* name, bool global,
                            BrixScriptValue** out)
{
    if (!ctx || !mod || !name)
        return BsFail(ctx, BRIXSCRIPT_E_FAIL);
    BrixScriptValue* v = NULL;
    if (global) {
        uint32_t guard = 0;
        // Looks at no more than 1024 modules, which bounds the walk however long the parent chain
        // is.
        for (BrixScriptModule* m = mod; m && !v && guard++ < 1024; m = m->parent) {
            BrixScriptVariableStack* s = &m->globals;
            // Runs from the newest slot down, so the last of several variables with one name is
            // found; used = 3 visits 2, 1, 0. Slots without a declaration or a name are passed
            // over.
            for (uint32_t i = s->used; i-- > 0;) {
                BrixScriptSymbol* d = s->slots[i].decl;
                if (d && d->name && (d->flags & BRIXSCRIPT_SYM_EXPORTED) && strcmp(d->name, name) == 0) {
                    v = &s->slots[i];
                    break;
                }
            }
        }
    } else {
        v = BsFindNamedSlot(&mod->globals, name, false);
    }
    if (!v)
        return BsFail(ctx, BRIXSCRIPT_E_MISSING_VARIABLE);
    *out = v;
    return QS_OK;
}

static QSTATUS FindOfKind(BrixScriptContext* ctx, BrixScriptModule* mod, const char* name, bool global, uint8_t kind,
                          BrixScriptValue** out)
{
    QSTATUS st = FindVariable(ctx, mod, name, global, out);
    if (st < 0)
        return st;
    // The kind must match exactly, so setting a long on a float variable fails and leaves it
    // unchanged.
    if ((*out)->kind != kind)
        return BsFail(ctx, BRIXSCRIPT_E_WRONG_KIND);
    return QS_OK;
}

QSTATUS BrixScriptSetLong(BrixScriptContext* ctx, BrixScriptModule* mod, const char* name, uint32_t value, bool global)
{
    // Counted before the lookup, so a set that then fails counts as a change too.
    ++g_bsStackChanges;
    BrixScriptValue* v;
    QSTATUS st = FindOfKind(ctx, mod, name, global, BRIXSCRIPT_KIND_ULONG, &v);
    if (st < 0)
        return st;
    v->value = value;
    return QS_OK;
}

QSTATUS BrixScriptSetFloat(BrixScriptContext* ctx, BrixScriptModule* mod, const char* name, float value, bool global)
{
    ++g_bsStackChanges;
    BrixScriptValue* v;
    QSTATUS st = FindOfKind(ctx, mod, name, global, BRIXSCRIPT_KIND_FLOAT, &v);
    if (st < 0)
        return st;
    v->value = BrixScriptFloatToBits(value);
    return QS_OK;
}

// A NULL value is allowed and leaves the variable without text, which BrixScriptGetString then
// gives back as NULL.
QSTATUS BrixScriptSetString(BrixScriptContext* ctx, BrixScriptModule* mod, const char* name, const char* value,
                            bool global)
{
    ++g_bsStackChanges;
    BrixScriptValue* v;
    QSTATUS st = FindOfKind(ctx, mod, name, global, BRIXSCRIPT_KIND_STRING, &v);
    if (st < 0)
        return st;
    // Copied before the old text is let go: value may be the very pointer that BrixScriptGetString
    // returned for this variable, and a failed copy leaves the old text in place.
    char* copy = NULL;
    if (value && !(copy = BrixScriptStrDup(value)))
        return BsFail(ctx, BRIXSCRIPT_E_OUTOFMEMORY);
    BsFreeText((const char*)v->value);
    v->value = (uintptr_t)copy;
    return QS_OK;
}

// value may be NULL to test only that the variable exists and is a long; on failure it is not
// written.
QSTATUS BrixScriptGetLong(BrixScriptContext* ctx, BrixScriptModule* mod, const char* name, uint32_t* value, bool global)
{
    BrixScriptValue* v;
    QSTATUS st = FindOfKind(ctx, mod, name, global, BRIXSCRIPT_KIND_ULONG, &v);
    if (st < 0)
        return st;
    if (value)
        *value = (uint32_t)v->value;
    return QS_OK;
}

QSTATUS BrixScriptGetFloat(BrixScriptContext* ctx, BrixScriptModule* mod, const char* name, float* value, bool global)
{
    BrixScriptValue* v;
    QSTATUS st = FindOfKind(ctx, mod, name, global, BRIXSCRIPT_KIND_FLOAT, &v);
    if (st < 0)
        return st;
    if (value)
        *value = BrixScriptBitsToFloat((uint32_t)v->value);
    return QS_OK;
}

// Hands out the variable's own text. The next successful BrixScriptSetString on it passes that
// text to BsFreeText, so copy it to keep it.
QSTATUS BrixScriptGetString(BrixScriptContext* ctx, BrixScriptModule* mod, const char* name, const char** value,
                            bool global)
{
    BrixScriptValue* v;
    QSTATUS st = FindOfKind(ctx, mod, name, global, BRIXSCRIPT_KIND_STRING, &v);
    if (st < 0)
        return st;
    if (value)
        *value = (const char*)v->value;
    return QS_OK;
}

// Never returns NULL: a bad index or module gives a fixed text. A real name belongs to the module
// and is freed by BrixScriptResetModule.
const char* BrixScriptGetFileName(BrixScriptContext*, BrixScriptModule* mod, uint32_t index)
{
    if (!mod || index >= mod->fileCount || !mod->files[index])
        return "unknown";
    return mod->files[index];
}

uint32_t BrixScriptGetFileCount(BrixScriptContext*, BrixScriptModule* mod)
{
    return mod ? mod->fileCount : 0;
}
