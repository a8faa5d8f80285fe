// Function, block, symbol and instruction records.
#include <cstring>

#include "BRIXSCRIPTLIB/BrixScriptInternal.h"

// Creates, grows and frees the records of a module. A function owns its children, blocks and
// symbols through arrays of pointers, and a block owns its instructions; destroying a function
// follows that ownership downwards. An array is grown before the new record is linked in, and a
// record's index is its position there, so records are appended and never moved. The module root's
// children are also found by name through a hash built on the first lookup and dropped when the
// root gains a child. References left open after compilation are settled by a walk over the
// finished tree.
void BsInitBlock(BrixScriptBlock* b, int32_t index, uint32_t kind, BrixScriptBlock* enclosing)
{
    memset(b, 0, sizeof(*b));
    b->index = index;
    b->kind = kind;
    b->enclosing = enclosing;
    b->incrementBlock = -1;
}

// Frees what hangs off the block but not the block itself, because a function's root block is
// embedded in its record. With the capacity back at 0, a later append would start a new array.
void BsDestroyBlock(BrixScriptBlock* b)
{
    BsFreeQuickBlock(b);
    BsFreeHostRound(b);
    BsFreeFusedPaths(b);
    if (b->instructions)
        BS_FREE(b->instructions);
    b->instructions = NULL;
    b->count = 0;
    b->capacity = 0;
}

QSTATUS BsAppendInstruction(BrixScriptBlock* b, const BrixScriptInstruction& ins)
{
    if (b->count == b->capacity) {
        uint32_t cap = b->capacity ? b->capacity * 2 : 8;
        // Doubling wraps in 32 bits: a capacity of 0x80000000 would become 0, which is caught here
        // before it reaches the allocation size.
        if (cap < b->capacity)
            return BRIXSCRIPT_E_OUTOFMEMORY;
        // The result goes to a separate pointer so that a failed growth leaves the block owning
        // its old array. Growth may move the array, so pointers to instructions don't outlast an
        // append, and ins must not refer into this same array.
        BrixScriptInstruction* grown =
            (BrixScriptInstruction*)BS_REALLOC(b->instructions, (size_t)cap * sizeof(BrixScriptInstruction));
        if (!grown)
            return BRIXSCRIPT_E_OUTOFMEMORY;
        b->instructions = grown;
        b->capacity = cap;
    }
    b->instructions[b->count++] = ins;
    return QS_OK;
}

void BsInitFunction(BrixScriptFunction* fn, BrixScriptFunction* enclosing, BrixScriptModule* mod)
{
    memset(fn, 0, sizeof(*fn));
    fn->index = -1;
    // The lookups below take only functions with a negative hostIndex, so the zero left by memset
    // would hide the function from them.
    fn->hostIndex = -1;
    fn->paramCount = 1;
    fn->enclosing = enclosing;
    fn->module = mod;
    fn->moduleIndex = mod ? mod->index : 0;
    BsInitBlock(&fn->root, -1, BRIXSCRIPT_BLOCK_PLAIN, NULL);
    BrixScriptInitStack(&fn->compileStack, -2, -2);
}

static void FreeSymbol(BrixScriptSymbol* s)
{
    // The constant is released only for strings; for other kinds constValue is not treated as text
    // to free.
    if (s->constKind == BRIXSCRIPT_KIND_STRING && s->constValue)
        BsFreeText((const char*)s->constValue);
    if (s->name)
        BS_FREE(s->name);
    BS_FREE(s);
}

// Releases the contents and leaves the record to its owner. Children go first, recursively, while
// this function's own arrays still stand.
void BsDestroyFunction(BrixScriptFunction* fn)
{
    for (uint32_t i = 0; i < fn->childCount; ++i)
        BsFreeFunction(fn->children[i]);
    if (fn->children)
        BS_FREE(fn->children);
    for (uint32_t i = 0; i < fn->blockCount; ++i) {
        BsDestroyBlock(fn->blocks[i]);
        BS_FREE(fn->blocks[i]);
    }
    if (fn->blocks)
        BS_FREE(fn->blocks);
    BrixScriptDestroyStack(&fn->compileStack);
    for (uint32_t i = 0; i < fn->symbolCount; ++i)
        FreeSymbol(fn->symbols[i]);
    if (fn->symbols)
        BS_FREE(fn->symbols);
    BsDestroyBlock(&fn->root);
    if (fn->name)
        BS_FREE(fn->name);
    if (fn->path)
        BS_FREE(fn->path);
    if (fn->hiddenNameCount)
        g_bsHiddenNameEpoch++;
    for (uint32_t i = 0; i < fn->hiddenNameCount; ++i)
        if (fn->hiddenNames[i].name)
            BS_FREE(fn->hiddenNames[i].name);
    if (fn->hiddenNames)
        BS_FREE(fn->hiddenNames);
    fn->hiddenNames = NULL;
    fn->hiddenNameCount = 0;
    fn->children = NULL;
    fn->childCount = 0;
    fn->blocks = NULL;
    fn->blockCount = 0;
    fn->symbols = NULL;
    fn->symbolCount = 0;
    fn->name = NULL;
    fn->path = NULL;
    fn->depth = 0;
}

// The enclosing function's children array is not touched, so this suits a function that was never
// added or whose parent is being destroyed too.
void BsFreeFunction(BrixScriptFunction* fn)
{
    BsDestroyFunction(fn);
    BS_FREE(fn);
}

// The path lists the child indexes leading to the function. Under an enclosing function of depth
// 0, child 2 gets {2} at depth 1, and its own child 0 gets {2, 0} at depth 2. The function's index
// and the enclosing path must be set first.
QSTATUS BsSetPath(BrixScriptFunction* fn)
{
    uint32_t depth = fn->enclosing ? fn->enclosing->depth + 1 : 1;
    int32_t* path = (int32_t*)BS_ALLOC(depth * sizeof(int32_t));
    if (!path)
        return BRIXSCRIPT_E_OUTOFMEMORY;
    if (fn->enclosing && fn->enclosing->path)
        memcpy(path, fn->enclosing->path, (depth - 1) * sizeof(int32_t));
    path[depth - 1] = fn->index;
    // The old path goes only once the new one is complete, so running out of memory leaves path
    // and depth as they were.
    if (fn->path)
        BS_FREE(fn->path);
    fn->path = path;
    fn->depth = depth;
    return QS_OK;
}

QSTATUS BsAddChild(BrixScriptFunction* fn, BrixScriptFunction* child)
{
    BrixScriptFunction** grown =
        (BrixScriptFunction**)BS_REALLOC(fn->children, ((size_t)fn->childCount + 1) * sizeof(BrixScriptFunction*));
    if (!grown)
        return BRIXSCRIPT_E_OUTOFMEMORY;
    fn->children = grown;
    // The hash holds positions in the root's children and knows nothing of the new one, so it is
    // dropped, recent finds included, and the next lookup rebuilds it. Children of other functions
    // are not in it.
    if (fn->module && fn == &fn->module->root)
        BsDropFunctionSlots(fn->module);
    child->index = (int32_t)fn->childCount;
    child->enclosing = fn;
    fn->children[fn->childCount++] = child;
    return QS_OK;
}

BrixScriptFunction* BsNewFunction(BrixScriptFunction* enclosing, const char* name, uint8_t flags, BrixScriptModule* mod)
{
    BrixScriptFunction* fn = (BrixScriptFunction*)BS_ALLOC(sizeof(BrixScriptFunction));
    if (!fn)
        return NULL;
    BsInitFunction(fn, enclosing, mod);
    fn->flags = flags;
    if (name) {
        fn->name = BrixScriptStrDup(name);
        if (!fn->name) {
            BS_FREE(fn);
            return NULL;
        }
    }
    if (enclosing) {
        // Adding comes before the path because it assigns the index the path ends with. When it
        // fails the parent holds no pointer yet, so the record can be freed here.
        if (BsAddChild(enclosing, fn) < 0) {
            BsFreeFunction(fn);
            return NULL;
        }
        if (BsSetPath(fn) < 0) {
            // Leave the record in place: it is freed with its parent.
            return NULL;
        }
    }
    return fn;
}

BrixScriptSymbol* BsNewSymbol(BrixScriptFunction* fn, uint8_t flags, const char* name, uint32_t file, uint32_t line)
{
    BrixScriptSymbol* s = (BrixScriptSymbol*)BS_CALLOC(1, sizeof(BrixScriptSymbol));
    if (!s)
        return NULL;
    if (name) {
        s->name = BrixScriptStrDup(name);
        if (!s->name) {
            BS_FREE(s);
            return NULL;
        }
        s->nameHash = BsNameHash(s->name);
    }
    BrixScriptSymbol** grown =
        (BrixScriptSymbol**)BS_REALLOC(fn->symbols, ((size_t)fn->symbolCount + 1) * sizeof(BrixScriptSymbol*));
    if (!grown) {
        // constValue is still zero from the calloc, so this releases just the name and the record.
        FreeSymbol(s);
        return NULL;
    }
    fn->symbols = grown;
    s->flags = flags;
    s->index = fn->symbolCount;
    s->file = file;
    s->line = line;
    s->owner = fn;
    fn->symbols[fn->symbolCount++] = s;
    return s;
}

BrixScriptBlock* BsNewBlock(BrixScriptFunction* fn, uint32_t kind, BrixScriptBlock* enclosing)
{
    BrixScriptBlock* b = (BrixScriptBlock*)BS_ALLOC(sizeof(BrixScriptBlock));
    if (!b)
        return NULL;
    // The array holds pointers, so when it moves the blocks stay where they are and enclosing
    // pointers to them remain valid.
    BrixScriptBlock** grown =
        (BrixScriptBlock**)BS_REALLOC(fn->blocks, ((size_t)fn->blockCount + 1) * sizeof(BrixScriptBlock*));
    if (!grown) {
        BS_FREE(b);
        return NULL;
    }
    fn->blocks = grown;
    BsInitBlock(b, (int32_t)fn->blockCount, kind, enclosing);
    fn->blocks[fn->blockCount++] = b;
    return b;
}

namespace {

inline bool IsCallableTopLevel(const BrixScriptFunction* c)
{
    return (c->flags & BRIXSCRIPT_FN_DEFINED) && c->hostIndex < 0 && c->name;
}

// The slot of name in the hash of the top-level functions: the one holding it, else the free one
// where it goes.
uint32_t* FunctionSlot(BrixScriptModule* mod, const char* name)
{
    BrixScriptFunction* root = &mod->root;
    uint32_t mask = mod->functionSlotCount - 1;
    // Linear probing, wrapping at the mask, which needs a power-of-two slot count. It ends because
    // the table keeps free slots. A slot holds the child's position plus one, so 0 can mean free.
    for (uint32_t i = BsNameHash(name) & mask;; i = (i + 1) & mask) {
        uint32_t* slot = &mod->functionSlots[i];
        if (*slot == 0 || strcmp(root->children[*slot - 1]->name, name) == 0)
            return slot;
    }
}

// Functions found lately, by the address of the name they were asked by: a host mostly calls its
// handlers by the same few texts again and again.
constexpr uint32_t kRecentNames = 8;

// The word after the hash where the function last found by the text at name is kept.
inline uint32_t* RecentSlot(BrixScriptModule* mod, const char* name)
{
    // Addresses 0x1000 and 0x1008 give words 0 and 1; 0x1040 gives 0 again and simply replaces the
    // earlier find.
    return &mod->functionSlots[mod->functionSlotCount + (((uintptr_t)name >> 3) & (kRecentNames - 1))];
}

// Builds the hash at most half full; the first of two functions of one name keeps it. The words
// after it keep recent finds.
bool BuildFunctionSlots(BrixScriptModule* mod)
{
    BrixScriptFunction* root = &mod->root;
    uint32_t count = 16;
    // With 20 children the count goes 16, 32, 64, the first that is at least 40. The upper bound
    // keeps the doubling from overflowing.
    while (count < root->childCount * 2u && count < 0x40000000u)
        count *= 2;
    mod->functionSlots = (uint32_t*)BS_CALLOC((size_t)count + kRecentNames, sizeof(uint32_t));
    if (!mod->functionSlots)
        return false;
    // Must be set before the loop, since FunctionSlot takes its mask from it.
    mod->functionSlotCount = count;
    for (uint32_t i = 0; i < root->childCount; ++i) {
        if (!IsCallableTopLevel(root->children[i]))
            continue;
        uint32_t* slot = FunctionSlot(mod, root->children[i]->name);
        if (*slot == 0)
            *slot = i + 1;
    }
    return true;
}

}  // namespace

void BsDropFunctionSlots(BrixScriptModule* mod)
{
    if (mod->functionSlots)
        BS_FREE(mod->functionSlots);
    mod->functionSlots = NULL;
    mod->functionSlotCount = 0;
}

BrixScriptFunction* BsFindTopLevelFunction(BrixScriptModule* mod, const char* name)
{
    if (!name)
        return NULL;
    BrixScriptFunction* root = &mod->root;
    if (mod->functionSlots || BuildFunctionSlots(mod)) {
        uint32_t* recent = RecentSlot(mod, name);
        // The address only picks the word; the text there may have changed or another address may
        // share the word, so the name is compared before the find is used.
        if (*recent && strcmp(root->children[*recent - 1]->name, name) == 0)
            return root->children[*recent - 1];
        uint32_t at = *FunctionSlot(mod, name);
        if (at)
            *recent = at;
        return at ? root->children[at - 1] : NULL;
    }
    // Without memory for the hash, a plain scan gives the same answer, the first callable function
    // of that name. The next lookup tries to build the hash again.
    for (uint32_t i = 0; i < root->childCount; ++i) {
        BrixScriptFunction* c = root->children[i];
        if (IsCallableTopLevel(c) && strcmp(c->name, name) == 0)
            return c;
    }
    return NULL;
}

// Call references still unresolved after compilation become local (a definition exists in the
// referencing function's tree) or parent references.
void BsResolveReferences(BrixScriptFunction* fn)
{
    for (uint32_t i = 0; i < fn->childCount; ++i) {
        BrixScriptFunction* c = fn->children[i];
        if (c->flags & BRIXSCRIPT_FN_UNRESOLVED) {
            c->flags &= (uint8_t)~BRIXSCRIPT_FN_UNRESOLVED;
            bool found = false;
            // The search starts among the children of the function holding the reference and moves
            // outwards through the enclosing ones, stopping at the first match. A reference
            // without a name matches nothing and becomes a parent reference.
            for (BrixScriptFunction* f = fn; f && !found; f = f->enclosing) {
                for (uint32_t k = 0; k < f->childCount; ++k) {
                    BrixScriptFunction* d = f->children[k];
                    if ((d->flags & BRIXSCRIPT_FN_DEFINED) && d->hostIndex < 0 && d->name && c->name &&
                        strcmp(d->name, c->name) == 0) {
                        found = true;
                        break;
                    }
                }
            }
            c->flags |= found ? BRIXSCRIPT_FN_LOCAL_REF : BRIXSCRIPT_FN_PARENT_REF;
        }
        // Children that needed no resolving are entered too, since open references may lie deeper
        // inside them.
        BsResolveReferences(c);
    }
}
