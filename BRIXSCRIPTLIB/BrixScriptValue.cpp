// Values, variable stacks, references, operators and error reporting.
#include <cstdarg>
#include <cstring>

#include "BRIXSCRIPTLIB/BrixScriptInternal.h"
#include "BRIXSCRIPTLIB/BrixScriptTextJoin.h"
#include "BRIXSCRIPTLIB/BrixScriptOperators.h"

// ---------------------------------------------------------------------------------------------
// Small helpers

float BrixScriptBitsToFloat(uint32_t bits)
{
    // The copy moves the 32 bits unchanged and avoids reading one type through a pointer to
    // another, which C++ leaves undefined. The bits 0x3F800000 become 1.0f.
    float f;
    memcpy(&f, &bits, 4);
    return f;
}

uint32_t BrixScriptFloatToBits(float value)
{
    uint32_t bits;
    memcpy(&bits, &value, 4);
    return bits;
}

void BrixScriptFree(void* block)
{
    if (block)
        BS_FREE(block);
}

static const char16_t* const s_kindNames[8] = {u"UNKNOWN", u"ULONG",   u"FLOAT",   u"STRING",
                                               u"POINTER", u"EXTERN", u"COMMAND", u""};

const char16_t* BrixScriptKindName(uint8_t kind)
{
    // A kind past the table gives an empty text, not NULL, so the result can go straight to a %s.
    return kind < 8 ? s_kindNames[kind] : u"";
}

bool BsHiddenName(char* buffer, const char* function, uint32_t position)
{
    // The format adds three underscores to the function name and the digits, which is the 3 in the
    // length worked out below.
    int n = StrFormatA(buffer, BRIXSCRIPT_NAME_SIZE, "_%s_%d_", function, (int)position);
    // A truncated name could match another function's variable: refuse it.
    size_t expected = strlen(function ? function : "(null)") + 3;
    // Counts the decimal digits, at least one even for position 0. For "main" and 12 the length
    // starts at 4 + 3 = 7, the loop adds 2, and "_main_12_" is indeed 9 characters long.
    for (uint32_t p = position; ; p /= 10) {
        ++expected;
        if (p < 10)
            break;
    }
    // Both tests are needed: whether the formatter returns the length it wrote or the length it
    // wanted, one of them fails for a cut name.
    return n >= 0 && (size_t)n == expected && expected < BRIXSCRIPT_NAME_SIZE;
}

// Makes the hidden name of a position on first use and keeps it in the function's record. Later
// calls return the same address, which the slot search relies on when it compares names by
// pointer.
const char* BsMakeHiddenName(BrixScriptFunction* fn, uint32_t position, uint32_t* hash)
{
    // Bounds the table, because its size follows the highest position asked for.
    if (position >= 0x10000)
        return NULL;
    if (position >= fn->hiddenNameCount) {
        // The first growth covers every parameter at once. With 4 parameters, asking for position
        // 0 makes 4 records, so positions 1 to 3 need no further reallocation.
        uint32_t count = position + 1 > fn->paramCount ? position + 1 : fn->paramCount;
        BsHiddenNameRecord* grown =
            (BsHiddenNameRecord*)BS_REALLOC(fn->hiddenNames, (size_t)count * sizeof(BsHiddenNameRecord));
        if (!grown)
            return NULL;
        // The reallocated tail holds garbage, and a NULL name is what marks a record as not made
        // yet. The records may move here, but the name texts they point to do not.
        for (uint32_t i = fn->hiddenNameCount; i < count; ++i)
            grown[i] = {NULL, 0};
        fn->hiddenNames = grown;
        fn->hiddenNameCount = count;
    }
    BsHiddenNameRecord& r = fn->hiddenNames[position];
    if (!r.name) {
        char name[BRIXSCRIPT_NAME_SIZE];
        if (!BsHiddenName(name, fn->name, position))
            return NULL;
        r.name = BrixScriptStrDup(name);
        r.hash = BsNameHash(r.name);
    }
    if (hash)
        *hash = r.hash;
    return r.name;
}

// ---------------------------------------------------------------------------------------------
// Errors

void BrixScriptReportError(BrixScriptContext* ctx, BrixScriptModule* mod, uint32_t file, uint32_t line,
                           const char16_t* fmt, ...)
{
    if (!ctx || !fmt)
        return;
    // One heap block holds two buffers: the caller's formatted message in the first half and the
    // full line with file name and line number in the second.
    char16_t* message = (char16_t*)BS_ALLOC(BRIXSCRIPT_MESSAGE_SIZE * 2 * sizeof(char16_t));
    if (!message)
        return;
    char16_t* full = message + BRIXSCRIPT_MESSAGE_SIZE;
    va_list args;
    va_start(args, fmt);
    StrFormatVW(message, BRIXSCRIPT_MESSAGE_SIZE, fmt, args);
    va_end(args);
    // Stays in use when there is no module, the file index is out of range or the file has no
    // name.
    const char* fileName = "unknown";
    if (mod && file < mod->fileCount && mod->files[file])
        fileName = mod->files[file];
    StrFormatW(full, BRIXSCRIPT_MESSAGE_SIZE, u"Script error! %s (\"%S\" : line=%d)", message, fileName, (int)line);
    // The new text is complete before the old one is freed. If the copy fails, the earlier message
    // stays, and arguments that pointed into the earlier message have already been used.
    char16_t* copy = StrDuplicateW(full);
    if (copy) {
        if (ctx->lastError)
            BS_FREE(ctx->lastError);
        ctx->lastError = copy;
    }
    BS_FREE(message);
}

QSTATUS BsError(BrixScriptContext* ctx, BrixScriptModule* mod, QSTATUS code, uint32_t file, uint32_t line,
                const char16_t* fmt, ...)
{
    // Without a context nothing can be recorded, but the code still comes back, so callers can
    // return the result of this call directly.
    if (!ctx)
        return code;
    char16_t* message = (char16_t*)BS_ALLOC(BRIXSCRIPT_MESSAGE_SIZE * sizeof(char16_t));
    if (message) {
        va_list args;
        va_start(args, fmt);
        StrFormatVW(message, BRIXSCRIPT_MESSAGE_SIZE, fmt, args);
        va_end(args);
        // The finished text goes through "%s" so that percent signs inside it, from a variable
        // name for example, are not taken as format directives a second time.
        BrixScriptReportError(ctx, mod, file, line, u"%s", message);
        BS_FREE(message);
    }
    // Set outside the allocation test: the code is recorded even when there was no memory for the
    // message, in which case the previous text remains.
    ctx->lastCode = code;
    return code;
}

QSTATUS BrixScriptGetLastError(BrixScriptContext* ctx, char16_t* buffer, size_t capacity)
{
    if (!ctx)
        return BRIXSCRIPT_E_FAIL;
    // A message that does not fit is replaced by an empty text, never cut. Ten characters need a
    // capacity of at least 11, for the terminator. The status is returned either way, so a caller
    // may pass no buffer.
    if (buffer && capacity > 0) {
        size_t len = StrLengthW(ctx->lastError);
        if (ctx->lastError && len < capacity)
            memcpy(buffer, ctx->lastError, (len + 1) * sizeof(char16_t));
        else
            buffer[0] = 0;
    }
    return ctx->lastCode;
}

// ---------------------------------------------------------------------------------------------
// Slots and stacks

void BrixScriptInitSlot(BrixScriptValue* v, BrixScriptSymbol* decl)
{
    // Overwrites without releasing anything, so the slot must not own a text at this point; a slot
    // in use goes through BrixScriptClearSlot instead.
    v->kind = BRIXSCRIPT_KIND_UNKNOWN;
    v->value = 0;
    v->decl = decl;
}

void BrixScriptClearSlot(BrixScriptValue* v)
{
    // Only a STRING slot owns what its value points to. For the other kinds the value is a number
    // or an index and must not be freed.
    if (v->kind == BRIXSCRIPT_KIND_STRING)
        BsFreeText((const char*)v->value);
    v->kind = BRIXSCRIPT_KIND_UNKNOWN;
    v->value = 0;
    v->decl = NULL;
}

// ---------------------------------------------------------------------------------------------
// Symbol maps: in a mapped stack every declared slot belongs to the map's function, no symbol
// has two slots and none has a reference kind, so the map answers the slot search exactly.

void BsClearMapStamps(BrixScriptVariableStack* s)
{
    // An entry counts only while its stamp equals the stack's. Zeroing all entries and restarting
    // at 1 therefore leaves none valid.
    if (s->map)
        memset(s->map, 0, (size_t)s->mapSize * sizeof(BsSlotOfSymbol));
    s->mapStamp = 1;
}

namespace {

// A block of size bytes in place of block, which keeps its first kept bytes; the room beside a
// stack (beside) is left where it is. NULL, block unchanged, when out of memory.
void* Regrow(void* block, bool beside, size_t kept, size_t size)
{
    // Room beside the stack is not a heap block of its own, so it cannot be reallocated; its
    // contents are copied to a new block instead.
    if (!beside)
        return BS_REALLOC(block, size);
    void* grown = BS_ALLOC(size);
    if (grown)
        memcpy(grown, block, kept);
    return grown;
}

}  // namespace

// Notes which slot a symbol has just received. Whenever the map could no longer answer exactly, it
// is switched off by clearing mapFunction, and lookups fall back to searching the slots.
static void MapSet(BrixScriptVariableStack* s, const BrixScriptSymbol* decl, uint32_t slot)
{
    if (!s->mapFunction || !decl)
        return;
    if (decl->owner == s->mapFunction && decl->index < s->mapSize) {
        s->map[decl->index].stamp = s->mapStamp;
        s->map[decl->index].slot = slot;
        return;
    }
    // The map is indexed by the symbol's index within its function, so a symbol of another
    // function could collide with one of this function's. One such slot ends the mapping.
    if (decl->owner != s->mapFunction) {
        s->mapFunction = NULL;
        return;
    }
    if (decl->index >= s->mapSize) {
        // Takes the larger of the needed size and double the old one, with a minimum for small
        // maps. From 16 entries, index 16 gives 32 and index 40 gives 41.
        uint32_t size = decl->index + 1 > s->mapSize * 2 ? decl->index + 1 : s->mapSize * 2;
        if (size < kBsFirstMapSize)
            size = kBsFirstMapSize;
        BsSlotOfSymbol* grown = (BsSlotOfSymbol*)Regrow(
            s->map, BsMapBeside(s), (size_t)s->mapSize * sizeof(BsSlotOfSymbol), (size_t)size * sizeof(BsSlotOfSymbol));
        // Running out of memory is no error here: the map only speeds up searching, so the stack
        // goes on without it.
        if (!grown) {
            s->mapFunction = NULL;
            return;
        }
        // New entries need stamp 0, or leftover memory could pass for a valid slot number.
        memset(grown + s->mapSize, 0, (size_t)(size - s->mapSize) * sizeof(BsSlotOfSymbol));
        s->map = grown;
        s->mapSize = size;
    }
    s->map[decl->index].stamp = s->mapStamp;
    s->map[decl->index].slot = slot;
}

// Allocates nothing. Slots come with the first append, or from BsReserveFirstSlots when the stack
// has room beside it. Any memory the structure already held would be lost.
void BrixScriptInitStack(BrixScriptVariableStack* s, int32_t owner, int32_t moduleIndex)
{
    s->capacity = 0;
    s->used = 0;
    s->slots = NULL;
    s->owner = owner;
    s->moduleIndex = moduleIndex;
    s->users = 0;
    s->mapFunction = NULL;
    s->map = NULL;
    s->mapSize = 0;
    s->mapStamp = 0;
    s->returnStack = NULL;
    s->returnIndex = 0;
    s->returnEpoch = 0;
}

void BrixScriptDestroyStack(BrixScriptVariableStack* s)
{
    // Other stacks may remember a slot of this one as their return variable, so the change is
    // announced before the slots go.
    BsFramesMayHaveChanged();
    for (uint32_t i = 0; i < s->used; ++i)
        BrixScriptClearSlot(&s->slots[i]);
    // Slots and map may each lie in the room beside the stack or in a heap block, depending on
    // whether they have grown, so each is tested separately.
    if (s->slots && !BsSlotsBeside(s))
        BS_FREE(s->slots);
    if (s->map && !BsMapBeside(s))
        BS_FREE(s->map);
    // With the pointers and counts reset, a second call finds nothing left to release.
    s->slots = NULL;
    s->capacity = 0;
    s->used = 0;
    s->mapFunction = NULL;
    s->map = NULL;
    s->mapSize = 0;
}

QSTATUS BrixScriptPopSlots(BrixScriptVariableStack* s, uint32_t n)
{
    // Checked before anything is cleared, so a request for too many slots leaves the stack as it
    // was.
    if (n > s->used)
        return BRIXSCRIPT_E_STACK_UNDERFLOW;
    // The count drops first, so the index passed on is that of the slot just removed. Going from
    // the top down keeps the remaining slots contiguous.
    while (n--)
        BsClearStackSlot(s, --s->used);
    return QS_OK;
}

void BsDropSlotsTo(BrixScriptVariableStack* s, uint32_t depth)
{
    // A depth at or above the current count does nothing, so this can unwind to a saved depth
    // without a check by the caller.
    while (s->used > depth)
        BsClearStackSlot(s, --s->used);
}

void BsReserveFirstSlots(BrixScriptVariableStack* s, BrixScriptFunction* fn)
{
    // The cast requires that s really is the stack inside a BsShelvedStack; with a plain
    // BrixScriptVariableStack the lines below would write past its end. It must also own no slots
    // or map yet, because both pointers are overwritten.
    BsShelvedStack* shelved = (BsShelvedStack*)s;
    memset(shelved->slots, 0, sizeof(shelved->slots));
    memset(shelved->map, 0, sizeof(shelved->map));
    s->slots = shelved->slots;
    s->capacity = kBsFirstSlots;
    s->map = shelved->map;
    s->mapSize = kBsFirstMapSize;
    BsStartMap(s, fn);
}

// Adds an UNKNOWN slot on top and returns its index, or -1 with the stack unchanged. Growing can
// move the slots, so a BrixScriptValue pointer into this stack must not be kept across a call;
// keep the index instead.
int32_t BsStackAppend(BrixScriptVariableStack* s, BrixScriptSymbol* decl)
{
    // Indexes are returned as int32_t and -1 means failure, so the count must stay within the
    // positive range.
    if (s->used >= 0x7FFFFFFF)
        return -1;
    if (s->used == s->capacity) {
        // Doubles the capacity, starting from kBsFirstSlots. From 0x40000000 on it goes straight
        // to 0x7FFFFFFF, since doubling would give 0x80000000 and pass the int32_t range.
        uint32_t capacity =
            s->capacity < kBsFirstSlots ? kBsFirstSlots : s->capacity < 0x40000000 ? s->capacity * 2 : 0x7FFFFFFF;
        BrixScriptValue* grown =
            (BrixScriptValue*)Regrow(s->slots, BsSlotsBeside(s), (size_t)s->capacity * sizeof(BrixScriptValue),
                                     (size_t)capacity * sizeof(BrixScriptValue));
        if (!grown)
            return -1;
        memset(&grown[s->capacity], 0, (size_t)(capacity - s->capacity) * sizeof(BrixScriptValue));
        s->slots = grown;
        s->capacity = capacity;
    }
    BrixScriptInitSlot(&s->slots[s->used], decl);
    // Runs before the count is raised, while used is still the index of the new slot.
    MapSet(s, decl, s->used);
    return (int32_t)s->used++;
}

int32_t BsSearchSlotOf(const BrixScriptVariableStack* s, const BrixScriptSymbol* sym)
{
    // Searches from the top, so the latest slot of a symbol wins. Slots of kind COMMAND or above
    // are passed over even if they carry the symbol.
    for (uint32_t i = s->used; i-- > 0;)
        if (s->slots[i].decl == sym && s->slots[i].kind < BRIXSCRIPT_KIND_COMMAND)
            return (int32_t)i;
    return -1;
}

// ---------------------------------------------------------------------------------------------
// Lookups

uint32_t g_bsHiddenNameEpoch = 1;

// The topmost slot declared with that name; remember: name is a hidden name kept by its function,
// whose match the symbol may remember instead of comparing the texts again.
static BrixScriptValue* FindSlotNamed(BrixScriptVariableStack* s, uint32_t top, const char* name, uint32_t hash,
                                      bool hiddenOnly, bool remember)
{
    if (!s || !name)
        return NULL;
    uint32_t epoch = g_bsHiddenNameEpoch;
    // Slots at top and above are left out, and a top beyond the used count is cut to it.
    for (uint32_t i = top < s->used ? top : s->used; i-- > 0;) {
        BrixScriptSymbol* d = s->slots[i].decl;
        // The hash is a quick filter only. Different names can share one, so the text comparison
        // below still decides.
        if (!d || d->nameHash != hash || !d->name)
            continue;
        if (hiddenOnly && !(d->flags & BRIXSCRIPT_SYM_HIDDEN))
            continue;
        // Equal addresses prove equal names only within one epoch; after it changes, the same
        // address may hold another text.
        if (remember && d->matchedName == name && d->matchedEpoch == epoch)
            return &s->slots[i];
        if (strcmp(d->name, name) == 0) {
            if (remember) {
                d->matchedName = name;
                d->matchedEpoch = epoch;
            }
            return &s->slots[i];
        }
    }
    return NULL;
}

BrixScriptValue* BsFindNamedSlot(BrixScriptVariableStack* s, const char* name, bool hiddenOnly)
{
    // Nothing is remembered here because the caller's name may be a temporary buffer, as it is in
    // BsFindHiddenSlot.
    return name && s ? FindSlotNamed(s, s->used, name, BsNameHash(name), hiddenOnly, false) : NULL;
}

BrixScriptValue* BsFindHiddenSlot(BrixScriptVariableStack* s, BrixScriptFunction* fn, uint32_t position)
{
    uint32_t hash;
    // The usual way: the function's kept name, whose address lasts and can be remembered by the
    // symbols.
    if (const char* name = BsHiddenNameOf(fn, position, &hash))
        return BsFindHashedSlot(s, name, hash, true);
    // Compared as text: a symbol never keeps the address of a name that does not last.
    char built[BRIXSCRIPT_NAME_SIZE];
    // Reached when no kept name could be had, for instance for lack of memory. The same position
    // limit applies as in BsMakeHiddenName, and the name is rebuilt on the stack.
    if (position >= 0x10000 || !BsHiddenName(built, fn->name, position))
        return NULL;
    return BsFindNamedSlot(s, built, true);
}

BrixScriptValue* BsSearchHashedSlot(BrixScriptVariableStack* s, uint32_t top, const char* name, uint32_t hash,
                                    bool hiddenOnly)
{
    // Lets symbols remember the address of name, so callers must pass a name kept by its function
    // and not a local buffer.
    return FindSlotNamed(s, top, name, hash, hiddenOnly, true);
}

BrixScriptValue* BsFindParentExport(BrixScriptModule* mod, const char* name, BrixScriptVariableStack** outStack)
{
    if (!name)
        return NULL;
    uint32_t guard = 0;
    // Starts at the parent, so the module's own globals are not searched, and the nearest ancestor
    // wins. The guard ends the walk after 1024 modules should the chain loop.
    for (BrixScriptModule* p = mod ? mod->parent : NULL; p && guard < 1024; p = p->parent, ++guard) {
        BrixScriptVariableStack* s = &p->globals;
        for (uint32_t i = s->used; i-- > 0;) {
            BrixScriptSymbol* d = s->slots[i].decl;
            if (d && d->name && (d->flags & BRIXSCRIPT_SYM_EXPORTED) && strcmp(d->name, name) == 0) {
                // Written only on success; BsFollow needs the stack to go on from the slot it
                // gets.
                if (outStack)
                    *outStack = s;
                return &s->slots[i];
            }
        }
    }
    return NULL;
}

// Returns an index into the root function's symbols, not a slot index. When a name occurs twice
// the later symbol wins, and one that is neither declared nor exported is passed over.
int32_t BsFindTopLevelSymbol(BrixScriptModule* mod, const char* name)
{
    if (!name)
        return -1;
    BrixScriptFunction* root = &mod->root;
    for (uint32_t i = root->symbolCount; i-- > 0;) {
        BrixScriptSymbol* s = root->symbols[i];
        if (s->name && (s->flags & (BRIXSCRIPT_SYM_DECLARED | BRIXSCRIPT_SYM_EXPORTED)) && strcmp(s->name, name) == 0)
            return (int32_t)i;
    }
    return -1;
}

BrixScriptValue* BsFindHiddenInFrames(BrixScriptFrame* frame, const char* name)
{
    BrixScriptVariableStack* last = NULL;
    uint32_t guard = 0;
    for (BrixScriptFrame* f = frame; f && guard < 100000; f = f->caller, ++guard) {
        // Neighbouring frames can share one stack, which is then searched once. Only the stack
        // searched last is compared, so one that turns up again further along is searched again.
        if (!f->stack || f->stack == last)
            continue;
        last = f->stack;
        BrixScriptValue* v = BsFindNamedSlot(f->stack, name, true);
        if (v)
            return v;
    }
    return NULL;
}

BrixScriptFunction* BsFindChild(BrixScriptFunction* fn, const char* name, uint8_t anyFlags)
{
    if (!name)
        return NULL;
    // The last child of that name wins. One common bit in anyFlags is enough, and a mask of 0
    // matches no child.
    for (uint32_t i = fn->childCount; i-- > 0;) {
        BrixScriptFunction* c = fn->children[i];
        if ((c->flags & anyFlags) && c->name && strcmp(c->name, name) == 0)
            return c;
    }
    return NULL;
}

// ---------------------------------------------------------------------------------------------
// Pushing a symbol

QSTATUS BrixScriptPushSymbol(BrixScriptContext* ctx, BrixScriptModule* mod, BrixScriptFunction* fn,
                             BrixScriptVariableStack* stack, uint32_t symIndex, bool resolve, uint32_t file,
                             uint32_t line, int32_t* outIndex)
{
    if (symIndex >= fn->symbolCount)
        return BsFail(ctx, BRIXSCRIPT_E_FAIL);
    BrixScriptSymbol* sym = fn->symbols[symIndex];
    BsMapEmptyStack(stack, fn);
    // A symbol that already has a slot keeps it and is not resolved again, so repeated pushes give
    // the same index and leave its value alone.
    int32_t found = BsFindSlotOf(stack, sym);
    if (found >= 0) {
        *outIndex = found;
        return QS_OK;
    }
    int32_t index = BsStackAppend(stack, sym);
    if (index < 0)
        return BsFail(ctx, BRIXSCRIPT_E_OUTOFMEMORY);
    *outIndex = index;
    // Without resolve the slot stays UNKNOWN, even for an extern symbol or a global reference.
    if (!resolve)
        return QS_OK;
    // Taken only after the append, which may have moved the slots.
    BrixScriptValue* slot = &stack->slots[index];
    if (sym->flags & BRIXSCRIPT_SYM_EXTERN) {
        // Only checks that the export exists. The slot stores the symbol's index instead of the
        // parent's value, and BsFollow looks the name up again at each use, so it sees the current
        // value.
        if (BsFindParentExport(mod, sym->name, NULL)) {
            // The map must forget the symbol before the slot turns into a reference without a
            // decl, because a mapped stack may not point a symbol at a reference slot.
            BsMapClear(stack, sym);
            slot->kind = BRIXSCRIPT_KIND_PARENT_EXPORT;
            slot->value = symIndex;
            slot->decl = NULL;
            return QS_OK;
        }
        return BsError(ctx, mod, BRIXSCRIPT_E_MISSING_VARIABLE, file, line,
                       u"the specified variable is missing: \"%S\"", sym->name);
    }
    if (sym->flags & BRIXSCRIPT_SYM_GLOBAL_REF) {
        int32_t top = BsTopLevelIndexOf(mod, sym);
        if (top >= 0) {
            // Stores the index of the top-level symbol, not of its slot; BsFollow finds the slot
            // when the value is used.
            slot->kind = BRIXSCRIPT_KIND_POINTER;
            slot->value = (uint32_t)top;
            return QS_OK;
        }
        return BsError(ctx, mod, BRIXSCRIPT_E_MISSING_VARIABLE, file, line,
                       u"the specified variable is missing: \"%S\"", sym->name);
    }
    return QS_OK;
}

// ---------------------------------------------------------------------------------------------
// Following references

bool BsHasOwnReturnName(BrixScriptFunction* fn, const char* name, uint32_t hash)
{
    // The stored mark is the symbol count plus 1, so 0 means never checked and an added symbol
    // forces a new scan: 5 symbols give 6, and a sixth asks for 7. The name is not part of the
    // mark, so a function must always be asked about the same name.
    if (fn->ownReturnNameChecked != fn->symbolCount + 1) {
        fn->hasOwnReturnName = 0;
        for (uint32_t i = 0; i < fn->symbolCount && !fn->hasOwnReturnName; ++i) {
            const BrixScriptSymbol* d = fn->symbols[i];
            fn->hasOwnReturnName = (d->flags & BRIXSCRIPT_SYM_HIDDEN) && d->nameHash == hash && d->name &&
                                   strcmp(d->name, name) == 0;
        }
        fn->ownReturnNameChecked = fn->symbolCount + 1;
    }
    return fn->hasOwnReturnName;
}

BrixScriptValue* BsFindGlobalOf(BrixScriptModule* mod, BrixScriptSymbol* top)
{
    BrixScriptVariableStack* g = &mod->globals;
    // When the map belongs to the symbol's function, it can answer. Otherwise the slots are
    // compared one by one, without regard to their kind.
    if (g->mapFunction && g->mapFunction == top->owner) {
        int32_t i = BsFindSlotOf(g, top);
        if (i >= 0)
            return &g->slots[i];
    } else {
        for (uint32_t i = g->used; i-- > 0;)
            if (g->slots[i].decl == top)
                return &g->slots[i];
    }
    // No slot carries this very symbol, but another symbol of the same name may have one, so the
    // name decides.
    if (!top->name)
        return NULL;
    return BsFindNamedSlot(g, top->name, false);
}

// Remembered return variables count only while this number is the one they were stored with.
uint64_t g_bsFrameEpoch = 1;
// While nonzero, BsSearchReturnVariable stores no results.
uint32_t g_bsFrameMemoryOff = 0;

static inline void Remember(BrixScriptVariableStack* own, BrixScriptVariableStack* s, const BrixScriptValue* found)
{
    // Keeps the stack and an index instead of a pointer to the slot, which would dangle once the
    // slots are moved by growth.
    own->returnStack = s;
    own->returnIndex = (uint32_t)(found - s->slots);
    own->returnEpoch = g_bsFrameEpoch;
}

// Looks for the hidden variable of position 0 of the running function, first in the frame's own
// stack and then up the callers. The nearest frame that has it wins.
BrixScriptValue* BsSearchReturnVariable(BrixScriptFrame* frame, BrixScriptVariableStack** outStack)
{
    uint32_t hash = 0;
    const char* name = frame && frame->function ? BsHiddenNameOf(frame->function, 0, &hash) : NULL;
    if (!name)
        return NULL;
    BrixScriptVariableStack* last = NULL;
    // A stack mapped for the running function holds only its symbols: without a hidden symbol of
    // that name the search passes it over.
    BrixScriptFunction* fn = frame->function;
    BrixScriptVariableStack* own = frame->stack;
    // Both conditions matter: only a stack mapped for this function is known to hold no foreign
    // symbols, and only then does a look at the function's symbols settle the matter without
    // reading slots.
    bool passOwn = own && own->mapFunction == fn && !BsHasOwnReturnName(fn, name, hash);
    // Presetting last makes the loop skip the own stack, along with the callers directly above
    // that share it.
    if (passOwn)
        last = own;
    uint32_t guard = 0;
    for (BrixScriptFrame* f = frame; f && guard < 100000; f = f->caller, ++guard) {
        if (!f->stack || f->stack == last)
            continue;
        last = f->stack;
        BrixScriptValue* found = BsFindHashedSlot(f->stack, name, hash, true);
        if (found) {
            // Found up the chain past the own stack, which every frame on it passes over alike.
            if (passOwn && !g_bsFrameMemoryOff)
                Remember(own, f->stack, found);
            if (outStack)
                *outStack = f->stack;
            return found;
        }
    }
    return NULL;
}

// Follows references from a slot until it reaches a plain value. Say slot 5 is a COMMAND with
// value 2 and slot 2 a POINTER with value 7: the first pass goes to slot 2, the second to the
// global of root symbol 7, and the third returns it if it is a ULONG.
QSTATUS BsFollow(BrixScriptContext* ctx, BrixScriptModule* mod, BrixScriptFrame* frame, BrixScriptVariableStack* stack,
                 uint32_t index, uint32_t file, uint32_t line, BrixScriptValue** out)
{
    if (!stack || index >= stack->used)
        return BsFail(ctx, BRIXSCRIPT_E_FAIL);
    BrixScriptValue* v = &stack->slots[index];
    // Each pass follows one reference. The limit turns a cycle, such as two COMMAND slots naming
    // each other, into an error instead of an endless loop.
    for (int hop = 0; hop < 32; ++hop) {
        switch (v->kind) {
        case BRIXSCRIPT_KIND_COMMAND:
            // The value is an index into the stack the current slot lives in, which is why every
            // jump to another stack below also updates stack.
            if (v->value >= stack->used || &stack->slots[v->value] == v)
                return BsFail(ctx, BRIXSCRIPT_E_FAIL);
            v = &stack->slots[v->value];
            break;
        case BRIXSCRIPT_KIND_POINTER: {
            if (v->value >= mod->root.symbolCount)
                return BsFail(ctx, BRIXSCRIPT_E_FAIL);
            BrixScriptSymbol* top = mod->root.symbols[v->value];
            BrixScriptValue* g = BsFindGlobalOf(mod, top);
            if (!g)
                return BsError(ctx, mod, BRIXSCRIPT_E_MISSING_VARIABLE, file, line,
                               u"the specified variable is missing: \"%S\"", top->name);
            v = g;
            stack = &mod->globals;
            break;
        }
        case BRIXSCRIPT_KIND_EXTERN: {
            // Passes &stack so that a COMMAND found there is read against the stack it was found
            // in.
            BrixScriptValue* found = BsFindReturnVariable(frame, &stack);
            if (!found)
                return BsFail(ctx, BRIXSCRIPT_E_FAIL);
            v = found;
            break;
        }
        case BRIXSCRIPT_KIND_PARENT_EXPORT: {
            // The stored value is a symbol index in the frame's function, or in the root function
            // when there is no frame.
            BrixScriptFunction* fn = frame ? frame->function : &mod->root;
            if (!fn || v->value >= fn->symbolCount)
                return BsFail(ctx, BRIXSCRIPT_E_FAIL);
            BrixScriptSymbol* sym = fn->symbols[v->value];
            BrixScriptVariableStack* ps = NULL;
            BrixScriptValue* g = BsFindParentExport(mod, sym->name, &ps);
            if (!g)
                return BsError(ctx, mod, BRIXSCRIPT_E_MISSING_VARIABLE, file, line,
                               u"the specified variable is missing: \"%S\"", sym->name);
            v = g;
            stack = ps;
            break;
        }
        default:
            // Plain kinds end the walk, UNKNOWN among them, so success does not mean the variable
            // has been assigned.
            if (v->kind > BRIXSCRIPT_KIND_PARENT_EXPORT)
                return BsFail(ctx, BRIXSCRIPT_E_FAIL);
            *out = v;
            return QS_OK;
        }
    }
    return BsFail(ctx, BRIXSCRIPT_E_FAIL);
}

// ---------------------------------------------------------------------------------------------
// Operators

static const char16_t* const s_opMessages[BRIXSCRIPT_OPCODE_COUNT] = {
    NULL, NULL, NULL, NULL, NULL, NULL, NULL,
    u"unsupported operation \"%s\" * \"%s\"",
    u"unsupported operation \"%s\" / \"%s\"",
    u"unsupported operation \"%s\" + \"%s\"",
    u"unsupported operation \"%s\" - \"%s\"",
    u"unsupported operation \"%s\" == \"%s\"",
    u"unsupported operation \"%s\" != \"%s\"",
    u"unsupported operation \"%s\" < \"%s\"",
    u"unsupported operation \"%s\" <= \"%s\"",
    u"unsupported operation \"%s\" > \"%s\"",
    u"unsupported operation \"%s\" >= \"%s\"",
    u"unsupported operation \"%s\" && \"%s\"",
    u"unsupported operation \"%s\" || \"%s\"",
};

// Float values sit as raw bits in the low 32 bits of a slot's value; this and B convert between
// the two forms.
static inline float F(uintptr_t v) { return BrixScriptBitsToFloat((uint32_t)v); }
static inline uintptr_t B(float f) { return BrixScriptFloatToBits(f); }

// The message names the source's kind first and the destination's second. op must be one of the
// operators with a text in s_opMessages, as the first seven entries are NULL.
static QSTATUS Unsupported(BrixScriptContext* ctx, BrixScriptModule* mod, uint32_t op, uint8_t srcKind,
                           uint8_t dstKind, uint32_t file, uint32_t line)
{
    return BsError(ctx, mod, BRIXSCRIPT_E_UNSUPPORTED, file, line, s_opMessages[op], BrixScriptKindName(srcKind),
                   BrixScriptKindName(dstKind));
}

// Appends text (NULL allowed) to a STRING slot; false when memory runs out (the slot unchanged).
static bool AppendText(BrixScriptValue* dst, const char* add)
{
    const char* old = (const char*)dst->value;
    // Joins into a new text before the old one is freed, so a failure leaves the slot intact.
    char* text = BsJoinTexts(old, add);
    if (!text)
        return false;
    BsFreeText(old);
    dst->value = (uintptr_t)text;
    return true;
}

bool BsAppendToText(BrixScriptValue* dst, uint8_t sk, uintptr_t sv, bool* outOfMemory)
{
    // Lives long enough, because the join makes a new text and the slot never points at this
    // buffer.
    char num[64];
    const char* add;
    if (sk == BRIXSCRIPT_KIND_ULONG || sk == BRIXSCRIPT_KIND_FLOAT) {
        BsFormatNumber(num, sk, sv);
        add = num;
    } else if (sk == BRIXSCRIPT_KIND_STRING) {
        add = (const char*)sv;
    } else {
        *outOfMemory = false;
        // False with outOfMemory unset means the kind cannot be appended, so the caller can report
        // an unsupported operation instead of a memory failure.
        return false;
    }
    *outOfMemory = !AppendText(dst, add);
    return !*outOfMemory;
}

// Computes dst = dst op source in place. A pair of kinds that no branch accepts falls through to
// the error at the end, with dst unchanged.
static QSTATUS Arith(BrixScriptContext* ctx, BrixScriptModule* mod, uint32_t op, BrixScriptValue* dst, uint8_t sk,
                     uintptr_t sv, uint32_t file, uint32_t line)
{
    uint8_t dk = dst->kind;
    if (op == OP_ADD) {
        // Adding to an unassigned slot works as an assignment, so a sum or a joined text can start
        // from an empty temporary.
        if (dk == BRIXSCRIPT_KIND_UNKNOWN) {
            if (sk == BRIXSCRIPT_KIND_ULONG || sk == BRIXSCRIPT_KIND_FLOAT) {
                dst->kind = sk;
                dst->value = (uint32_t)sv;
                return QS_OK;
            }
            if (sk == BRIXSCRIPT_KIND_STRING) {
                const char* copy = NULL;
                if (sv) {
                    // The destination needs its own hold on the text, since each STRING slot
                    // releases its text when cleared.
                    copy = BsShareText((const char*)sv);
                    if (!copy)
                        return BsFail(ctx, BRIXSCRIPT_E_OUTOFMEMORY);
                }
                dst->kind = BRIXSCRIPT_KIND_STRING;
                dst->value = (uintptr_t)copy;
                return QS_OK;
            }
        } else if (dk == BRIXSCRIPT_KIND_STRING) {
            bool outOfMemory;
            if (BsAppendToText(dst, sk, sv, &outOfMemory))
                return QS_OK;
            if (outOfMemory)
                return BsFail(ctx, BRIXSCRIPT_E_OUTOFMEMORY);
        }
    } else if (dk == BRIXSCRIPT_KIND_UNKNOWN) {
        // Subtracting a float from nothing negates it, so 2.5 gives -2.5. An integer source, or
        // any other operator, is refused on an unassigned destination.
        if (op == OP_SUB && sk == BRIXSCRIPT_KIND_FLOAT) {
            dst->kind = BRIXSCRIPT_KIND_FLOAT;
            dst->value = B(-F(sv));
            return QS_OK;
        }
        return Unsupported(ctx, mod, op, sk, dk, file, line);
    }
    if (dk == BRIXSCRIPT_KIND_ULONG && sk == BRIXSCRIPT_KIND_ULONG) {
        uint32_t k = BsOperators::OfOpcode(op);
        // Acceptance depends on the operator and on the right operand, so it is asked before the
        // calculation.
        if (!BsOperators::TakesIntegers(k, (uint32_t)sv))
            return Unsupported(ctx, mod, op, sk, dk, file, line);
        dst->value = BsOperators::OnIntegers(k, (uint32_t)dst->value, (uint32_t)sv);
        return QS_OK;
    }
    if (dk == BRIXSCRIPT_KIND_ULONG && sk == BRIXSCRIPT_KIND_FLOAT) {
        // The integer is read as signed for * and +, and as unsigned for / and -. With 0xFFFFFFFF,
        // times 2.0 gives -2.0, while divided by 2.0 gives 2147483648.0. The slot becomes a FLOAT.
        uint32_t d = (uint32_t)dst->value;
        float s = F(sv), r;
        switch (op) {
        case OP_MUL: r = (float)(int32_t)d * s; break;
        case OP_DIV: r = (float)d / s; break;
        case OP_ADD: r = (float)(int32_t)d + s; break;
        default: r = (float)d - s; break;
        }
        dst->kind = BRIXSCRIPT_KIND_FLOAT;
        dst->value = B(r);
        return QS_OK;
    }
    if (dk == BRIXSCRIPT_KIND_FLOAT && (sk == BRIXSCRIPT_KIND_ULONG || sk == BRIXSCRIPT_KIND_FLOAT)) {
        // An integer source is converted as signed, so 0xFFFFFFFF counts as -1.0. OnFloats takes
        // and returns bit patterns, so no F or B is needed around it.
        uintptr_t s = sk == BRIXSCRIPT_KIND_ULONG ? B((float)(int32_t)(uint32_t)sv) : sv;
        dst->value = BsOperators::OnFloats(BsOperators::OfOpcode(op), (uint32_t)dst->value, (uint32_t)s);
        return QS_OK;
    }
    return Unsupported(ctx, mod, op, sk, dk, file, line);
}

static QSTATUS Compare(BrixScriptContext* ctx, BrixScriptModule* mod, uint32_t op, BrixScriptValue* dst, uint8_t sk,
                       uintptr_t sv, uint32_t file, uint32_t line)
{
    uint8_t dk = dst->kind;
    bool r;
    uint32_t k = BsOperators::OfOpcode(op);
    // Unlike Arith, nothing is converted: comparing a ULONG with a FLOAT ends in the unsupported
    // error.
    if (dk == BRIXSCRIPT_KIND_ULONG && sk == BRIXSCRIPT_KIND_ULONG) {
        r = BsOperators::OnIntegers(k, (uint32_t)dst->value, (uint32_t)sv);
    } else if (dk == BRIXSCRIPT_KIND_FLOAT && sk == BRIXSCRIPT_KIND_FLOAT && BsOperators::TakesFloats(k)) {
        r = BsOperators::OnFloats(k, (uint32_t)dst->value, (uint32_t)sv);
    } else if (dk == BRIXSCRIPT_KIND_STRING && sk == BRIXSCRIPT_KIND_STRING && (op == OP_EQ || op == OP_NE)) {
        // Gets dst itself and leaves the result there, so the common ending below is skipped.
        BsCompareTexts(op, dst, sv);
        return QS_OK;
    } else {
        return Unsupported(ctx, mod, op, sk, dk, file, line);
    }
    // The result replaces the left operand as ULONG 1 or 0. Only numbers reach this point, so
    // there is no text to free.
    dst->kind = BRIXSCRIPT_KIND_ULONG;
    dst->value = r ? 1 : 0;
    return QS_OK;
}

QSTATUS BrixScriptOperate(BrixScriptContext* ctx, BrixScriptModule* mod, BrixScriptFrame* frame, uint32_t op,
                          int32_t a, int32_t b, uint32_t file, uint32_t line)
{
    BrixScriptVariableStack* stack = frame->stack;
    if (!stack || a < 0 || b < 0)
        return BsFail(ctx, BRIXSCRIPT_E_FAIL);
    BrixScriptValue *dst = NULL, *src = NULL;
    // The source is resolved first, so when both operands are missing the error names b. Following
    // adds no slots, which keeps src valid while dst is looked up.
    QSTATUS st = BsFollow(ctx, mod, frame, stack, (uint32_t)b, file, line, &src);
    if (st < 0)
        return st;
    st = BsFollow(ctx, mod, frame, stack, (uint32_t)a, file, line, &dst);
    if (st < 0)
        return st;
    uint8_t sk;
    uintptr_t sv;
    BsReadSource(src, &sk, &sv);
    // Relies on the order of the opcodes: the arithmetic ones come before OP_EQ, the comparing and
    // logical ones from there on.
    if (op >= OP_EQ)
        return Compare(ctx, mod, op, dst, sk, sv, file, line);
    if (sk == BRIXSCRIPT_KIND_STRING && dst == src && dst->kind == BRIXSCRIPT_KIND_STRING && op == OP_ADD) {
        // Joining a text with itself: keep a copy of the source while the destination changes.
        char* copy = BrixScriptStrDup((const char*)sv);
        if (!copy)
            return BsFail(ctx, BRIXSCRIPT_E_OUTOFMEMORY);
        st = AppendText(dst, copy) ? QS_OK : BsFail(ctx, BRIXSCRIPT_E_OUTOFMEMORY);
        // AppendText put a new joined text in the slot, so the copy is released whether or not
        // that worked. A slot holding "ab" ends as "abab".
        BsFreeText(copy);
        return st;
    }
    return Arith(ctx, mod, op, dst, sk, sv, file, line);
}

QSTATUS BsAssignValue(BrixScriptContext* ctx, BrixScriptModule* mod, BrixScriptValue* dst, uint8_t sk, uintptr_t sv,
                      uint32_t file, uint32_t line)
{
    uint8_t dk = dst->kind;
    bool ok = false;
    if (sk == BRIXSCRIPT_KIND_UNKNOWN && dk == BRIXSCRIPT_KIND_UNKNOWN && !(dst->decl && dst->decl->name)) {
        // A temporary (a condition's) stays unassigned, so the zero test names the fault; a named
        // variable cannot be initialised from nothing.
        ok = true;
    } else if (sk == BRIXSCRIPT_KIND_ULONG || sk == BRIXSCRIPT_KIND_FLOAT) {
        // An unassigned or integer destination takes over the source's kind, so a ULONG variable
        // assigned 1.5 becomes a FLOAT.
        if (dk == BRIXSCRIPT_KIND_UNKNOWN || dk == BRIXSCRIPT_KIND_ULONG) {
            dst->kind = sk;
            dst->value = (uint32_t)sv;
            ok = true;
        } else if (dk == BRIXSCRIPT_KIND_FLOAT) {
            // A FLOAT destination keeps its kind. An integer is converted as unsigned here, so 3
            // becomes 3.0 and 0xFFFFFFFF a large positive number, unlike in Arith.
            dst->value = sk == BRIXSCRIPT_KIND_FLOAT ? (uint32_t)sv : B((float)(uint32_t)sv);
            ok = true;
        }
    } else if (sk == BRIXSCRIPT_KIND_STRING) {
        if (BsTakesText(dst)) {
            if (!BsAssignText(dst, sv))
                return BsFail(ctx, BRIXSCRIPT_E_OUTOFMEMORY);
            ok = true;
        }
    }
    if (ok)
        return QS_OK;
    // Also reached when a named variable is assigned from an UNKNOWN source; dst has not been
    // changed.
    return BsError(ctx, mod, BRIXSCRIPT_E_UNSUPPORTED, file, line, u"unsupported initialisation from \"%s\" to \"%s\"",
                   BrixScriptKindName(sk), BrixScriptKindName(dk));
}

QSTATUS BrixScriptAssign(BrixScriptContext* ctx, BrixScriptModule* mod, BrixScriptFrame* frame,
                         BrixScriptVariableStack* stack, int32_t a, int32_t b, uint32_t file, uint32_t line)
{
    if (!stack || a < 0)
        return BsFail(ctx, BRIXSCRIPT_E_FAIL);
    // -1 stands for the topmost slot, usually the result just pushed. Other negative indexes are
    // refused below.
    if (b == -1) {
        if (stack->used == 0)
            return BsFail(ctx, BRIXSCRIPT_E_FAIL);
        b = (int32_t)stack->used - 1;
    }
    if (b < 0)
        return BsFail(ctx, BRIXSCRIPT_E_FAIL);
    BrixScriptValue *dst = NULL, *src = NULL;
    QSTATUS st = BsFollow(ctx, mod, frame, stack, (uint32_t)b, file, line, &src);
    if (st < 0)
        return st;
    st = BsFollow(ctx, mod, frame, stack, (uint32_t)a, file, line, &dst);
    if (st < 0)
        return st;
    // Two indexes can lead to the same slot through references, and then there is nothing to copy.
    // A symbol with a constKind is the exception and goes on to BsReadSource.
    if (dst == src && !(src->decl && src->decl->constKind))
        return QS_OK;
    uint8_t sk;
    uintptr_t sv;
    BsReadSource(src, &sk, &sv);
    return BsAssignValue(ctx, mod, dst, sk, sv, file, line);
}

QSTATUS BrixScriptIsZero(BrixScriptContext* ctx, BrixScriptModule* mod, BrixScriptFrame* frame, int32_t a,
                         uint32_t file, uint32_t line)
{
    if (a < 0)
        return BsFail(ctx, BRIXSCRIPT_E_FAIL);
    BrixScriptValue* v = NULL;
    QSTATUS st = BsFollow(ctx, mod, frame, frame->stack, (uint32_t)a, file, line, &v);
    if (st < 0)
        return st;
    // QS_OK means zero and BRIXSCRIPT_E_FAIL nonzero, and neither outcome records an error. A
    // float is tested by its bits, so 0.0 is zero while -0.0, with its sign bit set, is not.
    if (v->kind == BRIXSCRIPT_KIND_ULONG || v->kind == BRIXSCRIPT_KIND_FLOAT)
        return (uint32_t)v->value == 0 ? QS_OK : BRIXSCRIPT_E_FAIL;
    // Texts and unassigned slots have no zero test, so an unassigned condition is reported here
    // under its kind.
    return BsError(ctx, mod, BRIXSCRIPT_E_UNSUPPORTED, file, line, u"unsupported operation is_zero on \"%s\"",
                   BrixScriptKindName(v->kind));
}
