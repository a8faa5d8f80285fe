// Library-internal helpers shared by the BrixScript sources.
#pragma once

#include "BRIXSCRIPTLIB/BrixScript.h"
#include "QualtroUtils/UtilsString.h"

#include <cstddef>
#include <cstring>

#define BS_ALLOC(size) MemAlloc((size), __FILE__, __LINE__)
#define BS_CALLOC(count, size) MemCalloc((count), (size), __FILE__, __LINE__)
#define BS_REALLOC(block, size) MemRealloc((block), (size), __FILE__, __LINE__)
#define BS_FREE(block) MemFree((block), __FILE__, __LINE__)

// Most frames a module's table holds.
constexpr uint32_t BRIXSCRIPT_MAX_FRAMES = 10000;

// Size of the statement buffer and of the hidden-name buffer.
constexpr size_t BRIXSCRIPT_STATEMENT_SIZE = 4096;
constexpr size_t BRIXSCRIPT_NAME_SIZE = 260;
constexpr size_t BRIXSCRIPT_MESSAGE_SIZE = 4096;

// Stores code as the last code and returns it.
inline QSTATUS BsFail(BrixScriptContext* ctx, QSTATUS code)
{
    if (ctx)
        ctx->lastCode = code;
    return code;
}

// Sets the last error text ("Script error! ..."); the caller sets the code.
void BrixScriptReportError(BrixScriptContext* ctx, BrixScriptModule* mod, uint32_t file, uint32_t line,
                           const char16_t* fmt, ...);
// Report + store code + return it.
QSTATUS BsError(BrixScriptContext* ctx, BrixScriptModule* mod, QSTATUS code, uint32_t file, uint32_t line,
                const char16_t* fmt, ...);

const char16_t* BrixScriptKindName(uint8_t kind);

// Hash of a narrow name (searches by name compare it before the texts).
inline uint32_t BsNameHash(const char* name)
{
    uint32_t h = 2166136261u;
    for (; name && *name; ++name)
        h = (h ^ (uint8_t)*name) * 16777619u;
    return h;
}

// "_%s_%d_" into a BRIXSCRIPT_NAME_SIZE buffer; false when it does not fit.
bool BsHiddenName(char* buffer, const char* function, uint32_t position);
// Bumped whenever hidden names are freed: symbols' remembered matches before it are void.
extern uint32_t g_bsHiddenNameEpoch;
struct BsHiddenNameRecord {
    char* name;
    uint32_t hash;
};
// Builds and keeps the hidden name of position for fn; NULL when it does not fit or memory runs out.
const char* BsMakeHiddenName(BrixScriptFunction* fn, uint32_t position, uint32_t* hash);
// The hidden name of position for fn, built once and kept with the function.
inline const char* BsHiddenNameOf(BrixScriptFunction* fn, uint32_t position, uint32_t* hash = NULL)
{
    if (position < fn->hiddenNameCount && fn->hiddenNames[position].name) {
        if (hash)
            *hash = fn->hiddenNames[position].hash;
        return fn->hiddenNames[position].name;
    }
    return BsMakeHiddenName(fn, position, hash);
}
// The topmost slot of s under the hidden name of position for fn; found by a name built here when
// memory runs out for the kept one.
BrixScriptValue* BsFindHiddenSlot(BrixScriptVariableStack* s, BrixScriptFunction* fn, uint32_t position);

// Buffers of the texts values hold (BrixScriptTexts.cpp): a new one has room for length
// characters and the 0; a text freed here (NULL allowed) may serve a later one once its last
// holder has freed it. No text is changed once made, so a value may hold another's buffer:
// BsShareText counts one more holder of a text (NULL: none) and gives it, or a copy of it when
// memory runs out for the count (NULL when out of memory for that too).
char* BsNewText(size_t length);
void BsFreeText(const char* text);
const char* BsShareText(const char* text);
// n more holders of text at once (NULL: none); false, nothing changed, when memory runs out.
bool BsShareTextTimes(const char* text, uint32_t n);
// A holder of held takes *text instead (held != *text; either NULL allowed): *text shared (a copy
// of it when memory runs out for the count) and held freed; false, nothing changed, when memory
// runs out.
bool BsSwapText(const char* held, const char** text);
// How many buffers of this thread have holders beyond their first.
uint32_t BsSharedTextCount();

// Slots and stacks.
struct BsSlotOfSymbol {
    uint32_t stamp;
    uint32_t slot;
};
void BrixScriptInitSlot(BrixScriptValue* v, BrixScriptSymbol* decl);
void BrixScriptClearSlot(BrixScriptValue* v);
inline void BsMapClear(BrixScriptVariableStack* s, const BrixScriptSymbol* decl)
{
    if (s->mapFunction && decl && decl->owner == s->mapFunction && decl->index < s->mapSize)
        s->map[decl->index].stamp = 0;
}
// Clears slot index of the stack (its symbol no longer has a slot there).
inline void BsClearStackSlot(BrixScriptVariableStack* s, uint32_t index)
{
    BrixScriptValue* v = &s->slots[index];
    BsMapClear(s, v->decl);
    if (v->kind == BRIXSCRIPT_KIND_STRING)
        BsFreeText((const char*)v->value);
    v->kind = BRIXSCRIPT_KIND_UNKNOWN;
    v->value = 0;
    v->decl = NULL;
}
// Forgets every entry of a stack's symbol map once its stamps have wrapped around.
void BsClearMapStamps(BrixScriptVariableStack* s);
// Starts the symbol map of an empty stack for fn's symbols.
inline void BsStartMap(BrixScriptVariableStack* s, BrixScriptFunction* fn)
{
    s->mapFunction = fn;
    if (++s->mapStamp == 0)
        BsClearMapStamps(s);
}
inline void BsMapEmptyStack(BrixScriptVariableStack* s, BrixScriptFunction* fn)
{
    if (!s->used && s->mapFunction != fn)
        BsStartMap(s, fn);
}
void BrixScriptInitStack(BrixScriptVariableStack* s, int32_t owner, int32_t moduleIndex);
void BrixScriptDestroyStack(BrixScriptVariableStack* s);
QSTATUS BrixScriptPopSlots(BrixScriptVariableStack* s, uint32_t n);
void BsDropSlotsTo(BrixScriptVariableStack* s, uint32_t depth);
// Clears the slots above depth.
inline void BsDropTo(BrixScriptVariableStack* s, uint32_t depth)
{
    if (s->used > depth)
        BsDropSlotsTo(s, depth);
}
int32_t BsStackAppend(BrixScriptVariableStack* s, BrixScriptSymbol* decl);  // -1 out of memory
constexpr uint32_t kBsFirstSlots = 8;     // the room a stack's first slot makes
constexpr uint32_t kBsFirstMapSize = 16;  // the entries a stack's first mapped slot makes
// A frame stack as BsNewFrameStack hands it out, with the room for its first slots and map beside
// it: they are there until they grow, and go with the stack.
struct BsShelvedStack {
    BrixScriptVariableStack stack;
    BrixScriptValue slots[kBsFirstSlots];
    BsSlotOfSymbol map[kBsFirstMapSize];
};
// Whether the stack's slots or map are the room beside it (never for a stack not handed out by
// BsNewFrameStack: its blocks come from the allocator).
inline bool BsSlotsBeside(const BrixScriptVariableStack* s)
{
    return (uintptr_t)s->slots == (uintptr_t)s + offsetof(BsShelvedStack, slots);
}
inline bool BsMapBeside(const BrixScriptVariableStack* s)
{
    return (uintptr_t)s->map == (uintptr_t)s + offsetof(BsShelvedStack, map);
}
// Gives a new stack of BsNewFrameStack the room and the map for fn's symbols that its first slot
// would give it, from the room beside it.
void BsReserveFirstSlots(BrixScriptVariableStack* s, BrixScriptFunction* fn);
// BsStackAppend for a symbol of the stack's map function while the stack has room; false when
// BsStackAppend has to do it.
inline bool BsStackAppendMapped(BrixScriptVariableStack* s, BrixScriptSymbol* decl)
{
    if (s->used == s->capacity || decl->owner != s->mapFunction || decl->index >= s->mapSize)
        return false;
    BrixScriptValue* v = &s->slots[s->used];
    v->kind = BRIXSCRIPT_KIND_UNKNOWN;
    v->value = 0;
    v->decl = decl;
    s->map[decl->index].stamp = s->mapStamp;
    s->map[decl->index].slot = s->used++;
    return true;
}
int32_t BsSearchSlotOf(const BrixScriptVariableStack* s, const BrixScriptSymbol* sym);
// The slot of a symbol (a data or reference slot, not an alias); -1 when it has none.
inline int32_t BsFindSlotOf(const BrixScriptVariableStack* s, const BrixScriptSymbol* sym)
{
    if (s->mapFunction && sym->owner == s->mapFunction) {
        if (sym->index < s->mapSize && s->map[sym->index].stamp == s->mapStamp)
            return (int32_t)s->map[sym->index].slot;
        return -1;
    }
    return BsSearchSlotOf(s, sym);
}
// Gives symbol symIndex of fn a slot in the stack (reusing one of kind below COMMAND).
QSTATUS BrixScriptPushSymbol(BrixScriptContext* ctx, BrixScriptModule* mod, BrixScriptFunction* fn,
                             BrixScriptVariableStack* stack, uint32_t symIndex, bool resolve, uint32_t file,
                             uint32_t line, int32_t* outIndex);

// Lookups.
BrixScriptValue* BsFindParentExport(BrixScriptModule* mod, const char* name, BrixScriptVariableStack** outStack);
int32_t BsFindTopLevelSymbol(BrixScriptModule* mod, const char* name);
// The top-level symbol of mod that global reference sym stands for, -1 when there is none. The top
// level only grows while the module is compiled: the answer is kept while its symbol count stays.
inline int32_t BsTopLevelIndexOf(BrixScriptModule* mod, BrixScriptSymbol* sym)
{
    uint32_t count = mod->root.symbolCount + 1;
    if (sym->topCount != count) {
        sym->topIndex = BsFindTopLevelSymbol(mod, sym->name);
        sym->topCount = count;
    }
    return sym->topIndex;
}
BrixScriptValue* BsFindNamedSlot(BrixScriptVariableStack* s, const char* name, bool hiddenOnly);
// The topmost slot below top whose symbol is named name (a hidden name of BsHiddenNameOf, with
// its hash); the symbol remembers the match instead of comparing the texts again.
BrixScriptValue* BsSearchHashedSlot(BrixScriptVariableStack* s, uint32_t top, const char* name, uint32_t hash,
                                    bool hiddenOnly);
// The same from the top of the stack: a slot whose symbol remembers the match is taken at once.
inline BrixScriptValue* BsFindHashedSlot(BrixScriptVariableStack* s, const char* name, uint32_t hash,
                                         bool hiddenOnly)
{
    if (!s || !name)
        return NULL;
    for (uint32_t i = s->used; i-- > 0;) {
        const BrixScriptSymbol* d = s->slots[i].decl;
        if (!d || d->nameHash != hash)
            continue;
        if (d->matchedName == name && d->matchedEpoch == g_bsHiddenNameEpoch &&
            (!hiddenOnly || (d->flags & BRIXSCRIPT_SYM_HIDDEN)))
            return &s->slots[i];
        return BsSearchHashedSlot(s, i + 1, name, hash, hiddenOnly);
    }
    return NULL;
}
// BsFindHiddenSlot without the call when the name is kept and the topmost slot of its hash
// remembers the match: what a host function reads its arguments with.
inline BrixScriptValue* BsFindKeptHiddenSlot(BrixScriptVariableStack* s, BrixScriptFunction* fn, uint32_t position)
{
    if (s && position < fn->hiddenNameCount && fn->hiddenNames[position].name) {
        const BsHiddenNameRecord& h = fn->hiddenNames[position];
        BrixScriptValue* slots = s->slots;
        for (uint32_t i = s->used; i-- > 0;) {
            const BrixScriptSymbol* d = slots[i].decl;
            if (!d || d->nameHash != h.hash)
                continue;
            if (d->matchedName == h.name && d->matchedEpoch == g_bsHiddenNameEpoch &&
                (d->flags & BRIXSCRIPT_SYM_HIDDEN))
                return &slots[i];
            break;
        }
    }
    return BsFindHiddenSlot(s, fn, position);
}
BrixScriptValue* BsFindHiddenInFrames(BrixScriptFrame* frame, const char* name);
BrixScriptFunction* BsFindChild(BrixScriptFunction* fn, const char* name, uint8_t anyFlags);

// While a script runs, only the innermost frame of the running chain changes stacks and links, and
// only its own and its callees': what the frames of a function, which share one stack, found up
// their chain stays as it was while the stack is theirs. Everything else (a host function, a
// host's own handler, the host between calls, a stack freed) bumps the epoch, which voids what
// stacks remember.
extern uint64_t g_bsFrameEpoch;
inline void BsFramesMayHaveChanged() { ++g_bsFrameEpoch; }
// Non-zero while stacks must remember nothing: a host's own handler runs, or a frame table exists
// whose links or shared stacks are not the ones running makes (restored from a damaged save).
// Raising it bumps the epoch.
extern uint32_t g_bsFrameMemoryOff;
inline void BsFrameMemoryOff()
{
    g_bsFrameMemoryOff++;
    BsFramesMayHaveChanged();
}

// The return variable that frames of fn running on stack s found last, if still valid.
inline BrixScriptValue* BsRememberedReturnVariable(const BrixScriptVariableStack* s, const BrixScriptFunction* fn)
{
    if (s->returnEpoch != g_bsFrameEpoch || s->mapFunction != fn)
        return NULL;
    BrixScriptVariableStack* r = s->returnStack;
    return s->returnIndex < r->used ? &r->slots[s->returnIndex] : NULL;
}
// The search of BsFindReturnVariable, remembering what it found where it may.
BrixScriptValue* BsSearchReturnVariable(BrixScriptFrame* frame, BrixScriptVariableStack** outStack);
// The hidden return variable that the return slot of frame's function stands for: searched by
// name in the frame's stack and its callers', nearest first; NULL when there is none.
inline BrixScriptValue* BsFindReturnVariable(BrixScriptFrame* frame, BrixScriptVariableStack** outStack)
{
    if (frame && frame->stack) {
        BrixScriptValue* v = BsRememberedReturnVariable(frame->stack, frame->function);
        if (v) {
            if (outStack)
                *outStack = frame->stack->returnStack;
            return v;
        }
    }
    return BsSearchReturnVariable(frame, outStack);
}
// Whether fn has a hidden symbol named name (its own return value's hidden name, with its hash).
bool BsHasOwnReturnName(BrixScriptFunction* fn, const char* name, uint32_t hash);
// A binding of the return slot of frame's function found at slot index of s, the stack of frame's
// caller: frame's stack remembers it when the search would find the same slot (it passes over the
// own stack and takes the topmost hidden slot of the name in the caller's, which is found when
// the slot is hidden). Whether the function bears its own return name must be known.
inline void BsRememberKnownReturnVariable(BrixScriptFrame* frame, BrixScriptVariableStack* s, uint32_t index)
{
    BrixScriptFunction* fn = frame->function;
    BrixScriptVariableStack* own = frame->stack;
    const BrixScriptSymbol* decl = s->slots[index].decl;
    if (g_bsFrameMemoryOff || own == s || own->mapFunction != fn || !decl ||
        !(decl->flags & BRIXSCRIPT_SYM_HIDDEN) || fn->hasOwnReturnName)
        return;
    own->returnStack = s;
    own->returnIndex = index;
    own->returnEpoch = g_bsFrameEpoch;
}
// Whether BsHasOwnReturnName's answer for fn is kept (for the symbols fn has now).
inline bool BsOwnReturnNameKnown(const BrixScriptFunction* fn)
{
    return fn->ownReturnNameChecked == fn->symbolCount + 1;
}
// The same, looking for the function's own return name (name, with its hash) first when needed.
inline void BsRememberReturnVariable(BrixScriptFrame* frame, BrixScriptVariableStack* s, uint32_t index,
                                     const char* name, uint32_t hash)
{
    if (!BsOwnReturnNameKnown(frame->function))
        BsHasOwnReturnName(frame->function, name, hash);
    BsRememberKnownReturnVariable(frame, s, index);
}
// Follows references from slot index of stack to a data slot.
QSTATUS BsFollow(BrixScriptContext* ctx, BrixScriptModule* mod, BrixScriptFrame* frame, BrixScriptVariableStack* stack,
                 uint32_t index, uint32_t file, uint32_t line, BrixScriptValue** out);

// The slot an operand stands for, among the used slots of a stack, when it holds data, is the
// return slot (of frame's function) standing for a data slot of a caller, or is an alias of
// either (the common cases); NULL when references must be followed the long way.
__attribute__((always_inline)) inline BrixScriptValue* BsQuickSlotIn(BrixScriptValue* slots, uint32_t used,
                                                                     int32_t index, BrixScriptFrame* frame)
{
    if ((uint32_t)index >= used)
        return NULL;
    BrixScriptValue* v = slots + index;
    if (v->kind <= BRIXSCRIPT_KIND_STRING)
        return v;
    if (v->kind == BRIXSCRIPT_KIND_COMMAND) {
        if (v->value >= used || v->value == (uint32_t)index)
            return NULL;
        v = slots + v->value;
        if (v->kind <= BRIXSCRIPT_KIND_STRING)
            return v;
    }
    if (v->kind != BRIXSCRIPT_KIND_EXTERN)
        return NULL;
    v = BsFindReturnVariable(frame, NULL);
    return v && v->kind <= BRIXSCRIPT_KIND_STRING ? v : NULL;
}
// The module global a POINTER slot of top-level symbol top stands for; NULL when it is missing.
BrixScriptValue* BsFindGlobalOf(BrixScriptModule* mod, BrixScriptSymbol* top);
inline BrixScriptValue* BsQuickSlot(BrixScriptVariableStack* s, int32_t index, BrixScriptFrame* frame)
{
    return BsQuickSlotIn(s->slots, s->used, index, frame);
}

// The condition of LEAVE_IF_ZERO ins is a number that is zero (the common case of its handler).
inline bool BsQuickZero(BrixScriptVariableStack* s, const BrixScriptInstruction* ins, BrixScriptFrame* frame)
{
    BrixScriptValue* v = ins->a >= 0 ? BsQuickSlot(s, ins->a, frame) : NULL;
    return v && (v->kind == BRIXSCRIPT_KIND_ULONG || v->kind == BRIXSCRIPT_KIND_FLOAT) && (uint32_t)v->value == 0;
}

// The kind and value a source slot is read as: a literal's constant, else the slot's own.
inline void BsReadSource(const BrixScriptValue* v, uint8_t* kind, uintptr_t* value)
{
    if (v->decl && v->decl->constKind) {
        *kind = v->decl->constKind;
        *value = v->decl->constValue;
    } else {
        *kind = v->kind;
        *value = v->value;
    }
}

// Whether a text may be assigned to dst: a slot of kind UNKNOWN or STRING, or a hidden call
// variable (a return variable starts as the number 0).
inline bool BsTakesText(const BrixScriptValue* dst)
{
    return dst->kind == BRIXSCRIPT_KIND_UNKNOWN || dst->kind == BRIXSCRIPT_KIND_STRING ||
           (dst->kind == BRIXSCRIPT_KIND_ULONG && dst->decl && (dst->decl->flags & BRIXSCRIPT_SYM_HIDDEN));
}
// A text assigned to a slot that BsTakesText: the slot shares it (none for a missing text) and
// frees its own. False when memory runs out, with the slot unchanged.
inline bool BsAssignText(BrixScriptValue* dst, uintptr_t text)
{
    // A slot given the buffer it holds keeps its one hold on it.
    if (dst->kind == BRIXSCRIPT_KIND_STRING && dst->value == text)
        return true;
    const char* copy = NULL;
    if (text && !(copy = BsShareText((const char*)text)))
        return false;
    if (dst->kind == BRIXSCRIPT_KIND_STRING)
        BsFreeText((const char*)dst->value);
    dst->kind = BRIXSCRIPT_KIND_STRING;
    dst->value = (uintptr_t)copy;
    return true;
}

// OP_ADD of a number or text to the text in dst (the operator's own text building): false when
// the source kind is not one of those, or (outOfMemory) when memory runs out, dst unchanged.
bool BsAppendToText(BrixScriptValue* dst, uint8_t sk, uintptr_t sv, bool* outOfMemory);

// OP_EQ or OP_NE of the text in dst with a text (a missing one reads as empty): dst becomes the
// integer answer, and its text is freed.
inline void BsCompareTexts(uint32_t op, BrixScriptValue* dst, uintptr_t text)
{
    const char* d = (const char*)dst->value;
    const char* s = (const char*)text;
    bool equal = strcmp(d ? d : "", s ? s : "") == 0;
    BsFreeText(d);
    dst->kind = BRIXSCRIPT_KIND_ULONG;
    dst->value = (op == OP_EQ) == equal ? 1 : 0;
}

// Operators over slots a (destination) and b (source) of the frame's stack.
QSTATUS BrixScriptOperate(BrixScriptContext* ctx, BrixScriptModule* mod, BrixScriptFrame* frame, uint32_t op,
                          int32_t a, int32_t b, uint32_t file, uint32_t line);
QSTATUS BrixScriptAssign(BrixScriptContext* ctx, BrixScriptModule* mod, BrixScriptFrame* frame,
                         BrixScriptVariableStack* stack, int32_t a, int32_t b, uint32_t file, uint32_t line);
// Assignment of a source value into a destination data slot.
QSTATUS BsAssignValue(BrixScriptContext* ctx, BrixScriptModule* mod, BrixScriptValue* dst, uint8_t srcKind,
                      uintptr_t srcValue, uint32_t file, uint32_t line);
// 0 when zero, BRIXSCRIPT_E_FAIL when not, else a failure.
QSTATUS BrixScriptIsZero(BrixScriptContext* ctx, BrixScriptModule* mod, BrixScriptFrame* frame, int32_t a,
                         uint32_t file, uint32_t line);

// The common cases of OP_BIND_PARAM for parameter ins->b of fn in slot ins->a: the slot is bound
// already, there is no caller, the parameter is the return value, or the caller's hidden variable
// holds a number. False (with nothing changed) when the handler has to do it.
bool BsQuickBindParam(BrixScriptFunction* fn, BrixScriptFrame* frame, BrixScriptVariableStack* s,
                      const BrixScriptInstruction* ins);
// A block's instructions as the data-instruction runner takes them (BrixScriptQuick.cpp), decoded
// on the block's first run and again whenever its instructions change; a PUSH_VAR that names a
// symbol the function did not have then is left to its handler.
struct BsQuickOp {
    uint8_t action;     // 0: left to the handler
    uint8_t plain;      // the action when a straight run starting here does not hold
    uint16_t elseSkip;  // the else-if and else blocks entered from here on (kElseSkipUnknown: too many)
    uint32_t mapIndex;  // PUSH_VAR: the symbol's entry in a stack's map
    int32_t a;
    int32_t b;
    union {
        BrixScriptSymbol* symbol;                  // PUSH_VAR
        const BrixScriptInstruction* instruction;  // BIND_PARAM
    };
};
constexpr uint16_t kElseSkipUnknown = 0xFFFF;
// Whether ins of fn enters an else-if or else block.
inline bool BsEntersElseBlock(const BrixScriptFunction* fn, const BrixScriptInstruction* ins)
{
    if (ins->opcode != OP_ENTER_BLOCK || ins->b < 0 || (uint32_t)ins->b >= fn->blockCount)
        return false;
    uint32_t kind = fn->blocks[ins->b]->kind;
    return kind == BRIXSCRIPT_BLOCK_ELSE_IF || kind == BRIXSCRIPT_BLOCK_ELSE;
}
// The pc after the ENTER_BLOCKs of else-if and else blocks from pc on in block b of fn: where the
// caller of an if or else-if block goes on after it.
inline uint32_t BsPassElseBlocks(const BrixScriptFunction* fn, const BrixScriptBlock* b, uint32_t pc)
{
    while (pc < b->count && BsEntersElseBlock(fn, &b->instructions[pc]))
        ++pc;
    return pc;
}
struct BsStraightRun;
// The straight run compiled for a run start, the one compiled before it (a function called from
// callers whose stacks stand differently keeps one for each), and how often one was compiled there.
struct BsStraightEntry {
    BsStraightRun* run;
    BsStraightRun* spare;
    uint32_t compiles;
};
struct BsQuickBlock {
    BrixScriptFunction* function;
    uint32_t count;             // the block's instructions when decoded
    BsStraightEntry* straight;  // count entries, one for each op
    BsQuickOp ops[1];           // count + 1: the last one leaves
};
constexpr uint8_t BS_QUICK_LEAVE = 0;
constexpr uint8_t BS_QUICK_STRAIGHT = 26;
// What BsRunStraight returns: the op to go on from, with kStraightLeft when a LEAVE_IF_ZERO
// there leaves; kStraightRefused when a guard fails (nothing changed).
constexpr uint32_t kStraightLeft = 0x80000000u;
constexpr uint32_t kStraightReturned = 0x40000000u;
constexpr uint32_t kStraightRefused = 0xFFFFFFFFu;
// Where a run of the data instructions runs: the run loop gives its context and module, in
// which a straight run may pass through a block it enters and leaves (in an entry the frame
// search gives it, as the run loop would hold it), adding the block's instructions to count.
// A run may also return from such a block: it gives kStraightReturned with the ENTER_BLOCK's pc
// in enteredAt, the block's frame ended as the return ends it and every instruction before the
// RETURN counted, for the run loop to return from the function (never from valueFunction, whose
// returns take their value from the stack as the RETURN leaves it). Every return of valueFunction
// gives its number, when it has one, to values[0] for the library's caller.
struct BsRunScope {
    BrixScriptContext* ctx;
    BrixScriptModule* mod;
    uint64_t* count;
    const BrixScriptFunction* valueFunction;
    uint32_t enteredAt;
    uintptr_t* values;
};
// Runs a straight run (BrixScriptStraightRun.cpp) when the stack stands as it was compiled for.
uint32_t BsRunStraight(const BsStraightRun* run, BrixScriptFrame* frame, BrixScriptVariableStack* s,
                       BsRunScope* scope = NULL);
uint32_t BsRunQuickFrom(BrixScriptFrame* frame, BrixScriptVariableStack* s, BrixScriptFunction* fn,
                        BrixScriptBlock* b, uint32_t pc, uint64_t* count, BsRunScope* scope = NULL);
// Runs the data instructions of block b of fn from pc on in their common cases (the library's own
// handlers' effects) and adds how many ran to count; returns the pc of the first instruction it
// leaves to the caller: the end of the block, any other instruction, a case it does not take, or
// a condition that is zero.
inline uint32_t BsRunQuick(BrixScriptFrame* frame, BrixScriptVariableStack* s, BrixScriptFunction* fn,
                           BrixScriptBlock* b, uint32_t pc, uint64_t* count, BsRunScope* scope = NULL)
{
    // Leaving at once needs no decoded form that is up to date; nor does a straight run compiled
    // already, which mostly ends where the runner leaves.
    const BsQuickBlock* q = b->quick;
    if (q && pc < q->count) {
        uint8_t action = q->ops[pc].action;
        if (action == BS_QUICK_LEAVE)
            return pc;
        const BsStraightRun* run = q->straight[pc].run;
        if (action == BS_QUICK_STRAIGHT && run && q->function == fn && q->count == b->count) {
            uint32_t next = BsRunStraight(run, frame, s, scope);
            if (next != kStraightRefused) {
                if (next & kStraightReturned)
                    return next;
                uint32_t at = next & ~kStraightLeft;
                *count += at - pc;
                if ((next & kStraightLeft) || q->ops[at].action == BS_QUICK_LEAVE)
                    return at;
                pc = at;
            }
        }
    }
    return BsRunQuickFrom(frame, s, fn, b, pc, count, scope);
}
// Frees the block's decoded form (BsRunQuick makes it again when needed).
void BsFreeQuickBlock(BrixScriptBlock* b);
// Frees a host loop block's compiled stretch (BrixScriptHostRound.cpp).
void BsFreeHostRound(BrixScriptBlock* b);
// Frees a loop block's kept paths (BrixScriptFusedLoop.cpp).
void BsFreeFusedPaths(BrixScriptBlock* b);

// Function records.
BrixScriptFunction* BsNewFunction(BrixScriptFunction* enclosing, const char* name, uint8_t flags, BrixScriptModule* mod);
void BsInitFunction(BrixScriptFunction* fn, BrixScriptFunction* enclosing, BrixScriptModule* mod);
void BsDestroyFunction(BrixScriptFunction* fn);  // contents only
void BsFreeFunction(BrixScriptFunction* fn);     // contents and record
QSTATUS BsAddChild(BrixScriptFunction* fn, BrixScriptFunction* child);
QSTATUS BsSetPath(BrixScriptFunction* fn);
BrixScriptSymbol* BsNewSymbol(BrixScriptFunction* fn, uint8_t flags, const char* name, uint32_t file, uint32_t line);
BrixScriptBlock* BsNewBlock(BrixScriptFunction* fn, uint32_t kind, BrixScriptBlock* enclosing);
void BsInitBlock(BrixScriptBlock* b, int32_t index, uint32_t kind, BrixScriptBlock* enclosing);
void BsDestroyBlock(BrixScriptBlock* b);
QSTATUS BsAppendInstruction(BrixScriptBlock* b, const BrixScriptInstruction& ins);

// Module helpers.
QSTATUS BsDeclareHostFunctions(BrixScriptContext* ctx, BrixScriptModule* mod);
QSTATUS BsAddFileName(BrixScriptModule* mod, const char* name, uint32_t* outIndex);
void BsResolveReferences(BrixScriptFunction* fn);
void BsFreeAllFrames(BrixScriptModule* mod);

// Frames (BrixScriptFrames.cpp).
// Bumped by every change to a frame table: entries made or freed, frames started, ended, passed,
// linked, listed or moved, generations counted. Words of a table read while it keeps its value
// still hold what they held. Each operation counts once: the steps it is made of (the index's list
// and free marks, the held marks, which change only as a frame starts or ends) count nothing.
extern uint64_t g_bsTableChanges;
inline void BsTableChanged() { ++g_bsTableChanges; }
// Sets a frame up to run block of fn from its start on stack, called from caller (whose user
// and chain it takes; with none, user 0 and its own chain); the caller's child link, the stack's
// users and the index entry are the caller's business.
inline void BsStartFrameRun(BrixScriptFrame* f, BrixScriptFunction* fn, BrixScriptBlock* block,
                            BrixScriptVariableStack* stack, uint8_t borrowed, BrixScriptFrame* caller)
{
    BsTableChanged();
    f->function = fn;
    f->block = block;
    f->pc = 0;
    f->stack = stack;
    f->borrowed = borrowed;
    f->child = NULL;
    f->caller = caller;
    f->user = caller ? caller->user : 0;
    f->chainRoot = caller ? caller->chainRoot : f;
}
// Lists an ended frame again after it took another function or block.
void BsRelist(BrixScriptModule* mod, BrixScriptFrame* f);
// Ends the held frame of a plain block as ending it for real would.
inline void BsEndHeldBlockFrame(BrixScriptModule* mod, BrixScriptFrame* f, bool own);  // BrixScriptFrameIndex.h
// Finds the frame of this function and block called from the same functions, or makes one; file
// and line name the call in the message of a full frame table.
QSTATUS BsFindOrMakeFrame(BrixScriptContext* ctx, BrixScriptModule* mod, BrixScriptFunction* fn,
                          BrixScriptBlock* block, BrixScriptFrame* caller, BrixScriptVariableStack* given,
                          bool resume, uint32_t file, uint32_t line, BrixScriptFrame** out, bool* resumed);
// BsFindOrMakeFrame for a call of fn from caller: its root block on a stack of its own.
QSTATUS BsStartCall(BrixScriptContext* ctx, BrixScriptModule* mod, BrixScriptFunction* fn, BrixScriptFrame* caller,
                    uint32_t file, uint32_t line);
// The frames of a call of fn by the host (under a top-level frame when named and the module has
// globals) with the values given to its parameters; *out is the function's frame. With hold, that
// frame may be held as a script call's is (its held mark set) for a run of the library's handlers.
QSTATUS BsStartHostCall(BrixScriptContext* ctx, BrixScriptModule* mod, BrixScriptFunction* fn, bool named, bool resume,
                        bool hold, uint32_t user, const uintptr_t* values, BrixScriptTypeWord typeWord,
                        BrixScriptFrame** out);
// The lowest free entry of the frame table, or a new one.
QSTATUS BsNewFrame(BrixScriptContext* ctx, BrixScriptModule* mod, uint32_t file, uint32_t line,
                   BrixScriptFrame** out);
// Gives the entries first to end of mod->frames (allocated, up to its capacity) frames of their own,
// zeroed, in one allocation; false when out of memory.
bool BsAllocFrames(BrixScriptModule* mod, uint32_t first, uint32_t end);
// A frame's own stack of mod, not set up; NULL when out of memory. BsFreeFrameStack destroys it and
// gives it back; the blocks they come in are freed with the frames (BsFreeStackShelf).
BrixScriptVariableStack* BsNewFrameStack(BrixScriptModule* mod);
void BsFreeFrameStack(BrixScriptModule* mod, BrixScriptVariableStack* s);
void BsFreeStackShelf(BrixScriptModule* mod);
QSTATUS BsInitFrame(BrixScriptContext* ctx, BrixScriptModule* mod, BrixScriptFrame* f, BrixScriptFunction* fn,
                    BrixScriptBlock* block, BrixScriptFrame* caller, BrixScriptVariableStack* given);
// The ended entry that the frame search gives block of fn entered from caller for as long as the
// table does not change: the block's last ended frame (own, passing over held ones) while none of
// its frames is live, or, when the block has no such frame, the first free entry (made at the end
// of the table when there is none, as the search would make it). NULL when the search has to run.
inline BrixScriptFrame* BsFrameToHold(BrixScriptModule* mod, BrixScriptFunction* fn, BrixScriptBlock* block,
                                      const BrixScriptFrame* caller, bool* own);  // BrixScriptFrameIndex.h
// Takes the entry the frame search gives a call of fn from caller while the frames of held calls
// are out of the index (as if live in the caller's chain), for a held call: the function's last
// ended frame (own) or the first free entry, out of the index, on a pooled stack, linked to caller
// only from its side, with its generation as the index left it (entering or ending it adds the
// rest). NULL, with nothing changed, when the search has to run (another chain runs the function,
// no stack is pooled, the table has to grow, the entry is a held block's).
BrixScriptFrame* BsHoldCall(BrixScriptModule* mod, BrixScriptFunction* fn, BrixScriptFrame* caller, bool* own);
// BsPassHeldBlock of the first free entry.
void BsPassFreeHeldBlock(BrixScriptModule* mod, BrixScriptFrame* f, BrixScriptFunction* fn, BrixScriptBlock* block,
                         BrixScriptFrame* caller, uint32_t pc);
// Leaves frame f, which BsFrameToHold gave for block of fn called from caller, as holding the
// block, running it up to pc and leaving it would (the stack's slots above the block's entry
// depth are the caller's to drop).
inline void BsPassHeldBlock(BrixScriptModule* mod, BrixScriptFrame* f, bool own, BrixScriptFunction* fn,
                            BrixScriptBlock* block, BrixScriptFrame* caller, uint32_t pc)
{
    if (!own) {
        BsPassFreeHeldBlock(mod, f, fn, block, caller, pc);
        return;
    }
    // The block's own ended frame has no links and no stack before and after: only what running
    // it sets stays.
    BsTableChanged();
    f->function = fn;
    f->block = block;
    f->pc = pc;
    f->borrowed = 1;
    f->user = caller->user;
    f->chainRoot = caller->chainRoot;
    f->generation += 2;
}
// Enters a held block's frame for real in its entry, as the search gave it when it was held.
QSTATUS BsEnterHeldBlock(BrixScriptContext* ctx, BrixScriptModule* mod, BrixScriptFrame* f, BrixScriptFrame* caller,
                         bool own);
// Enters a held call's frame for real, as the search and the start of the call would have left it.
void BsEnterHeldCall(BrixScriptModule* mod, BrixScriptFrame* f, BrixScriptFrame* caller, bool own);
// Ends a held call's frame as ending the entered frame would.
void BsEndHeldCall(BrixScriptModule* mod, BrixScriptFrame* f, bool own);
// Whether entering blocks[0..n) of fn in turn from caller, each in a held frame that ends with its
// block, takes the same table entries every time and leaves the table as it found it; frames[k]
// is the entry block k runs in.
bool BsHeldFramesSettle(BrixScriptModule* mod, BrixScriptFunction* fn, const BrixScriptFrame* caller,
                        BrixScriptBlock* const* blocks, uint32_t n, BrixScriptFrame** frames);
// Whether each of blocks[0..n) has been entered since the frame table's index was made.
bool BsBlocksEntered(const BrixScriptModule* mod, BrixScriptBlock* const* blocks, uint32_t n);
// A block entered, or ended at pc endPc, in one iteration of a loop, in the order the run meets them.
struct BsLoopFrameEvent {
    BrixScriptBlock* block;
    uint32_t endPc;
    bool end;
};
// Where an iteration leaves one of a loop's table entries: ended as the frame of block at pc,
// counted as ended generations more times.
struct BsLoopFrameEffect {
    uint32_t entry;
    BrixScriptBlock* block;
    uint32_t pc;
    uint32_t generations;
};
constexpr uint32_t BS_LOOP_MAX_ENTRIES = 16;
constexpr uint32_t BS_LOOP_MAX_STATES = 4;
// The states of the table of a loop that holds loops (with the frames of inner loops entered).
constexpr uint32_t BS_LOOP_MAX_NESTED_STATES = 16;
// The table entries that the held frames of a loop's iterations take, and the states of the table
// they go through: where each entry is listed (state 0: as the table stands).
struct BsLoopTable {
    BrixScriptFrame* entries[BS_LOOP_MAX_ENTRIES];
    struct BsBlockFrames* listed[BS_LOOP_MAX_NESTED_STATES][BS_LOOP_MAX_ENTRIES];
    uint32_t entryCount = 0;
    uint32_t stateCount = 1;
    uint32_t stateLimit = BS_LOOP_MAX_STATES;
    // When set, the words of the table that working the states out read are noted there.
    struct BsTableReads* reads = nullptr;
};
// One iteration that enters and ends the blocks of fn that events tell, in held frames from caller
// (a loop's frame), with the table in state from: the state it leaves (added when new) and its
// effects (at most BS_LOOP_MAX_ENTRIES). False when the frame search cannot be followed so or the
// states are full.
bool BsLoopFramesStep(BrixScriptModule* mod, BrixScriptFunction* fn, const BrixScriptFrame* caller, BsLoopTable* t,
                      uint32_t from, const BsLoopFrameEvent* events, uint32_t n, uint32_t* to,
                      BsLoopFrameEffect* effects, uint32_t* effectCount);
// BsLoopFramesStep for a stretch of an iteration: it starts with the entries open[0..*openCount)
// entered (innermost last), may end them, and may leave entries entered when leavesOpen (open and
// *openCount tell which).
bool BsLoopFramesStretch(BrixScriptModule* mod, BrixScriptFunction* fn, const BrixScriptFrame* caller, BsLoopTable* t,
                         uint32_t from, const BsLoopFrameEvent* events, uint32_t n, int32_t* open, uint32_t* openCount,
                         bool leavesOpen, uint32_t* to, BsLoopFrameEffect* effects, uint32_t* effectCount);
// Lists the entries where state has them (each entry's block set to the one it ended last).
void BsLoopFramesList(BrixScriptModule* mod, const BsLoopTable* t, uint32_t state);
// Runs whole iterations of the loop block that frame stands at the start of, while they need
// nothing but the common cases of the data instructions and host calls; frame is left where the
// dispatch loop goes on. QS_OK: it goes on running frame from its pc; any other status is what the
// block runner would have returned there (its frames entered for real). With mayReturn (a held
// loop frame, with no budget), an iteration may also return: BRIXSCRIPT_ST_RETURN leaves frame at
// the pc the return leaves it, its return variable written, for the call's return to end it.
QSTATUS BsRunFusedLoop(BrixScriptContext* ctx, BrixScriptModule* mod, BrixScriptFrame*& frame, bool mayReturn = false);
// A block's fusedState: not looked at yet, a loop that may run fused, never, a loop whose entered
// blocks call host functions, a loop that may run fused with the loops it holds, a loop whose
// entered blocks call script functions.
enum : uint8_t {
    BS_FUSED_UNCHECKED = 0,
    BS_FUSED_MAY = 1,
    BS_FUSED_NEVER = 2,
    BS_FUSED_HOST = 3,
    BS_FUSED_NESTED = 4,
    BS_FUSED_CALLS = 5
};
// Most plain blocks a fused or host loop enters in one round.
constexpr uint32_t BS_LOOP_MAX_ENTERED = 8;
// A data instruction that fused and host loops take in their rounds (conditions aside).
inline bool BsIsLoopData(uint32_t op)
{
    return op == OP_PUSH_VAR || op == OP_POP || op == OP_ASSIGN || op == OP_LOAD_LONG || op == OP_ALIAS ||
           (op >= OP_MUL && op <= OP_OR);
}
// The block that the ENTER_BLOCK ins of loop enters in a fused or host loop: a plain block of fn
// other than the loop and than seen[0..entered), while fewer than the most are entered; NULL when
// the loop cannot run so.
BrixScriptBlock* BsLoopEnteredBlock(BrixScriptFunction* fn, const BrixScriptBlock* loop,
                                    const BrixScriptInstruction& ins, BrixScriptBlock* const* seen, uint32_t entered);
// The host call of ins from frame, the held frame of a plain block its caller entered, with the
// frame shown as entered; stillHeld false when the callback settled it (frame is then the entry
// entered for real, or its caller when entering failed).
QSTATUS BsCallHostFromHeldBlock(BrixScriptContext* ctx, BrixScriptModule* mod, BrixScriptFrame*& frame, bool own,
                                const BrixScriptInstruction* ins, bool* stillHeld);
// Enters for real the held frame of a plain block (frame becomes the entry, or its caller on failure).
QSTATUS BsEnterHeldBody(BrixScriptContext* ctx, BrixScriptModule* mod, BrixScriptFrame*& frame, bool own);
// Consecutive refusals after which a loop stops trying.
constexpr uint32_t BS_FUSED_MAX_MISSES = 16;
inline bool BsMayRunFused(const BrixScriptBlock* b)
{
    return b->fusedState != BS_FUSED_NEVER && b->fusedMisses < BS_FUSED_MAX_MISSES;
}
// Works the shape of loop of fn out when not looked at yet; returns its fused state.
uint8_t BsCheckLoopShape(BrixScriptFunction* fn, BrixScriptBlock* loop);
// The fused state of loop of fn, its shape worked out when not looked at yet.
inline uint8_t BsLoopShape(BrixScriptFunction* fn, BrixScriptBlock* loop)
{
    return loop->fusedState != BS_FUSED_UNCHECKED ? loop->fusedState : BsCheckLoopShape(fn, loop);
}
// Whether BsRunFusedLoop may run the rounds of loop of fn in a held frame: a loop of data
// instructions and blocks (nested loops too), whose rounds take the entries of the table's index
// passing over held frames (host and call loops settle their entries without them).
inline bool BsMayRunFusedHeld(BrixScriptFunction* fn, BrixScriptBlock* loop)
{
    if (!BsMayRunFused(loop))
        return false;
    uint8_t shape = BsLoopShape(fn, loop);
    return shape == BS_FUSED_MAY || shape == BS_FUSED_NESTED;
}
// Whether a call loop's rounds may run from its held frame: once the stretches between their calls
// are compiled, and they branch around none (BrixScriptRoundRunner.cpp).
bool BsHoldsCallLoop(const BrixScriptBlock* loop);
// Whether the run loop holds the frame of loop of fn: not while its rounds may run as a host loop,
// or as a call loop that runs from a frame entered for real.
inline bool BsHoldsLoop(BrixScriptFunction* fn, BrixScriptBlock* loop)
{
    if (!BsMayRunFused(loop))
        return true;
    uint8_t shape = BsLoopShape(fn, loop);
    return shape == BS_FUSED_CALLS ? BsHoldsCallLoop(loop) : shape != BS_FUSED_HOST;
}
// The running call has gone past its instruction budget, with extra instructions not yet counted.
// Fast paths stop there and leave the failure to the run loop.
inline bool BsPastBudget(const BrixScriptContext* ctx, uint64_t extra)
{
    return ctx->instructionLimit && ctx->instructionCount + extra > ctx->instructionLimit;
}
// Ends one frame: releases or drops its stack and cuts its links.
void BsEndFrame(BrixScriptModule* mod, BrixScriptFrame* f);
// Ends a frame and every frame it called or entered, innermost first; an anchor left without its
// callee ends too (except keep).
void BsEndChain(BrixScriptModule* mod, BrixScriptFrame* f, BrixScriptFrame* keep);
// A frame made only to stand for the top-level code under a named call.
bool BsIsAnchor(BrixScriptModule* mod, const BrixScriptFrame* f);
// Clears the function and block of an ended frame.
void BsForgetBlock(BrixScriptModule* mod, BrixScriptFrame* f);
// Forgets the index of the frame table (and the stacks kept for reuse).
void BsDropFrameIndex(BrixScriptModule* mod);
// Ends, in every other module of the context, the frame chains that run a function of owner.
void BsEndFramesRunning(BrixScriptContext* ctx, BrixScriptModule* owner);
void BsFillHandlers(BrixScriptContext* ctx);
// The context's handler table is the library's own (a host may have put its own handlers in).
inline bool BsBuiltInHandlers(const BrixScriptContext* ctx) { return ctx->builtInHandlers; }
// Enters for real the frames a running host call only shows as entered; every library call that
// may look at or change frames does this first.
void BsSettleHeldCall(BrixScriptContext* ctx);
// Bumped by every library call that may change a held caller's stack from outside the script run
// (those below that settle first, and the host's writes of variables): what a loop run learnt of a
// stack stays true while it keeps its value.
extern uint64_t g_bsStackChanges;
inline void BsSettle(BrixScriptContext* ctx)
{
    ++g_bsStackChanges;
    if (ctx && ctx->heldCall)
        BsSettleHeldCall(ctx);
}
// Compares the table with the library's own again and remembers the answer.
bool BsRecheckHandlers(BrixScriptContext* ctx);
// The module whose tree holds the frame's function (mod for a frame without one).
inline BrixScriptModule* BsFunctionModule(BrixScriptModule* mod, BrixScriptFrame* frame)
{
    BrixScriptModule* m = frame->function ? frame->function->module : NULL;
    return m ? m : mod;
}
// The script function that OP_CALL_SCRIPT ins of frame calls; NULL when it is missing.
BrixScriptFunction* BsResolveScriptCallee(BrixScriptModule* mod, BrixScriptFrame* frame,
                                          const BrixScriptInstruction* ins);
// The same, a local call resolved before taken at once.
inline BrixScriptFunction* BsScriptCallee(BrixScriptModule* mod, BrixScriptFrame* frame,
                                          const BrixScriptInstruction* ins)
{
    BrixScriptFunction* fn = frame->function;
    if (ins->a >= 0 && (uint32_t)ins->a < fn->childCount) {
        BrixScriptFunction* rec = fn->children[ins->a];
        if ((rec->flags & (BRIXSCRIPT_FN_DEFINED | BRIXSCRIPT_FN_LOCAL_REF)) == BRIXSCRIPT_FN_LOCAL_REF && rec->target)
            return rec->target;
    }
    return BsResolveScriptCallee(mod, frame, ins);
}
// The call at the frame's pc is the last statement of a top-level function.
bool BsIsLastStatement(BrixScriptModule* fm, BrixScriptFrame* frame);
// OP_CALL_HOST; with held, frame is the innermost of frames still held, which the callback sees as
// entered (the run loop shows them before the callback and hides them after).
QSTATUS BsCallHost(BrixScriptContext* ctx, BrixScriptModule* mod, BrixScriptFrame* frame,
                   const BrixScriptInstruction* ins, struct BsHeldCall* held);
void BsShowHeldFrames(BrixScriptContext* ctx, BsHeldCall* call);
void BsHideHeldFrames(BrixScriptContext* ctx, BsHeldCall* call);
BrixScriptFunction* BsFindTopLevelFunction(BrixScriptModule* mod, const char* name);
// Forgets the hash of the top-level function names (the function tree changes).
void BsDropFunctionSlots(BrixScriptModule* mod);
bool BsModuleInContext(BrixScriptContext* ctx, BrixScriptModule* mod);

// The frame table's index, for the inline parts of the frame search.
#include "BRIXSCRIPTLIB/BrixScriptFrameIndex.h"
