// BrixScript: a small script language compiled to instructions for a virtual machine whose
// scripts can wait on host events and resume later.
//
// The library is a set of plain functions over heap records. Every operation takes the library
// context (and usually the module) first and returns a status; a failure is stored as the
// context's last code, and a failure with a message also sets the context's last error text.
// The library writes nothing to the log and is used from one thread.
#pragma once

#include <cstddef>
#include <cstdint>

#include "QualtroUtils/UtilsTypes.h"

// ---------------------------------------------------------------------------------------------
// Status codes

constexpr QSTATUS BRIXSCRIPT_E_FAIL = QS_FAIL;                          // 0x80000001
constexpr QSTATUS BRIXSCRIPT_E_OUTOFMEMORY = QS_OUTOFMEMORY;            // 0x80000002
constexpr QSTATUS BRIXSCRIPT_E_INTERNAL = Q_STATUS(0x80000004);         // compile-time stack consistency
constexpr QSTATUS BRIXSCRIPT_E_STACK_UNDERFLOW = Q_STATUS(0x80000006);
constexpr QSTATUS BRIXSCRIPT_E_VERSION = Q_STATUS(0x8000000f);
constexpr QSTATUS BRIXSCRIPT_E_OPEN = Q_STATUS(0x80000010);
constexpr QSTATUS BRIXSCRIPT_E_FILE = Q_STATUS(0x80000011);             // short read, bad header, write failure
constexpr QSTATUS BRIXSCRIPT_E_REDECLARED = Q_STATUS(0x80000012);
constexpr QSTATUS BRIXSCRIPT_E_MISSING_VARIABLE = Q_STATUS(0x80000013);
constexpr QSTATUS BRIXSCRIPT_E_WRONG_KIND = Q_STATUS(0x80000014);
constexpr QSTATUS BRIXSCRIPT_E_HAS_BODY = Q_STATUS(0x80000015);
constexpr QSTATUS BRIXSCRIPT_E_MISSING_FUNCTION = Q_STATUS(0x80000016);
constexpr QSTATUS BRIXSCRIPT_E_PARAM_COUNT = Q_STATUS(0x80000017);
constexpr QSTATUS BRIXSCRIPT_E_SYNTAX = Q_STATUS(0x80000018);
constexpr QSTATUS BRIXSCRIPT_E_UNSUPPORTED = Q_STATUS(0x80000019);
constexpr QSTATUS BRIXSCRIPT_E_BUDGET = Q_STATUS(0x80000024);           // a call ran past the instruction budget

// Run-loop statuses of the instruction handlers.
constexpr QSTATUS BRIXSCRIPT_ST_RETURN = Q_STATUS(0x8000001a);
constexpr QSTATUS BRIXSCRIPT_ST_LEAVE_BLOCK = Q_STATUS(0x8000001b);
constexpr QSTATUS BRIXSCRIPT_ST_BREAK = Q_STATUS(0x8000001c);
constexpr QSTATUS BRIXSCRIPT_ST_LOOP_CONTINUE = Q_STATUS(0x8000001d);
constexpr QSTATUS BRIXSCRIPT_ST_SWITCH_FRAME = Q_STATUS(0x8000001f);

// Host statuses.
constexpr QSTATUS BRIXSCRIPT_WAIT = Q_STATUS(0x80000020);
constexpr QSTATUS BRIXSCRIPT_CONTINUE = Q_STATUS(0x80000021);
constexpr QSTATUS BRIXSCRIPT_CONTINUE_NO_VALUE = Q_STATUS(0x80000022);
constexpr QSTATUS BRIXSCRIPT_FRAME_GONE = Q_STATUS(0x80000023);

// ---------------------------------------------------------------------------------------------
// Value kinds, flags, opcodes, type words

enum : uint8_t {
    BRIXSCRIPT_KIND_UNKNOWN = 0,
    BRIXSCRIPT_KIND_ULONG = 1,
    BRIXSCRIPT_KIND_FLOAT = 2,
    BRIXSCRIPT_KIND_STRING = 3,
    BRIXSCRIPT_KIND_POINTER = 4,        // module global of a top-level symbol
    BRIXSCRIPT_KIND_EXTERN = 5,         // the caller's hidden return variable
    BRIXSCRIPT_KIND_COMMAND = 6,        // alias of another slot of the same stack
    BRIXSCRIPT_KIND_PARENT_EXPORT = 7,  // exported global of a parent module
};

// Symbol flags.
enum : uint8_t {
    BRIXSCRIPT_SYM_DECLARED = 0x01,
    BRIXSCRIPT_SYM_EXPORTED = 0x02,
    BRIXSCRIPT_SYM_EXTERN = 0x04,
    BRIXSCRIPT_SYM_GLOBAL_REF = 0x10,
    BRIXSCRIPT_SYM_HIDDEN = 0x20,
    BRIXSCRIPT_SYM_SYNCHRONIZED = 0x40,
};

// Function flags.
enum : uint8_t {
    BRIXSCRIPT_FN_DEFINED = 0x01,
    BRIXSCRIPT_FN_EXPORTED = 0x02,
    BRIXSCRIPT_FN_PARENT_REF = 0x04,
    BRIXSCRIPT_FN_UNRESOLVED = 0x08,
    BRIXSCRIPT_FN_LOCAL_REF = 0x10,
};

// Block kinds.
enum : uint32_t {
    BRIXSCRIPT_BLOCK_PLAIN = 0,
    BRIXSCRIPT_BLOCK_IF = 1,
    BRIXSCRIPT_BLOCK_ELSE_IF = 2,
    BRIXSCRIPT_BLOCK_ELSE = 3,
    BRIXSCRIPT_BLOCK_FOR = 4,
    BRIXSCRIPT_BLOCK_WHILE = 5,
};

enum : uint32_t {
    OP_ALIAS = 0,
    OP_BIND_PARAM,
    OP_PUSH_VAR,
    OP_POP,
    OP_ASSIGN,
    OP_LOAD_LONG,
    OP_NOT,
    OP_MUL,
    OP_DIV,
    OP_ADD,
    OP_SUB,
    OP_EQ,
    OP_NE,
    OP_LT,
    OP_LE,
    OP_GT,
    OP_GE,
    OP_AND,
    OP_OR,
    OP_JUMP_IF_ZERO,
    OP_LEAVE_IF_ZERO,
    OP_CALL_HOST,
    OP_CALL_SCRIPT,
    OP_ENTER_BLOCK,
    OP_RETURN,
    OP_BREAK,
    OP_CONTINUE,
    BRIXSCRIPT_OPCODE_COUNT
};

// Type word: bits 28-31 hold the count; value k is described by the nibble at bits 4k..4k+3.
typedef uint32_t BrixScriptTypeWord;
enum : uint32_t {
    BRIXSCRIPT_ARG_NONE = 0,
    BRIXSCRIPT_ARG_LONG = 1,
    BRIXSCRIPT_ARG_FLOAT = 2,
    BRIXSCRIPT_ARG_STRING = 4,
};
inline uint32_t BrixScriptTypeCount(BrixScriptTypeWord w) { return w >> 28; }
inline uint32_t BrixScriptTypeNibble(BrixScriptTypeWord w, uint32_t k) { return k < 7 ? (w >> (4 * k)) & 0xF : 0; }

// ---------------------------------------------------------------------------------------------
// Records

struct BrixScriptSymbol;
struct BrixScriptFunction;
struct BrixScriptModule;
struct BrixScriptFrame;
struct BrixScriptContext;

// One value slot. The value word holds an integer, float bits, a text pointer (STRING) or an
// index (reference kinds).
struct BrixScriptValue {
    uint8_t kind;
    uintptr_t value;
    BrixScriptSymbol* decl;
};

struct BrixScriptVariableStack {
    uint32_t capacity;
    uint32_t used;
    BrixScriptValue* slots;
    int32_t owner;        // -1 module global stack, -2 compile time, else owning frame id
    int32_t moduleIndex;  // module index for a global stack, -1 frame stack, -2 compile time
    uint32_t users;       // frames running on this stack
    // Where each symbol of mapFunction has its slot (entries of another stamp: nowhere). A stack
    // is mapped from its first slot on while its slots belong to that function alone.
    BrixScriptFunction* mapFunction;
    struct BsSlotOfSymbol* map;
    uint32_t mapSize;
    uint32_t mapStamp;
    // Where the hidden return variable of the function running on this stack was found up its
    // frames' chain (never saved): slot returnIndex of returnStack, while returnEpoch is current.
    BrixScriptVariableStack* returnStack;
    uint32_t returnIndex;
    uint64_t returnEpoch;
};

struct BrixScriptSymbol {
    uint8_t flags;
    uint32_t index;
    uint32_t file;
    uint32_t line;
    uint8_t constKind;     // 0 variable, else the literal's kind
    uintptr_t constValue;  // integer, float bits or text pointer (owned)
    char* name;            // NULL for literals, temporaries and the return slot
    BrixScriptFunction* owner;
    uint32_t nameHash;     // of the name, for searches by name
    // A global reference's top-level symbol (topIndex) as found while the top level had
    // topCount - 1 symbols; topCount 0: not looked up yet.
    int32_t topIndex;
    uint32_t topCount;
    // The last hidden name (a function's own copy) found equal to this symbol's name, valid while
    // no hidden name has been freed since (matchedEpoch).
    const char* matchedName;
    uint32_t matchedEpoch;
};

struct BrixScriptInstruction {
    uint32_t opcode;
    int32_t a;
    int32_t b;
    uint32_t file;
    uint32_t line;
};

struct BrixScriptBlock {
    int32_t index;  // -1 for a root block
    uint32_t kind;
    BrixScriptBlock* enclosing;
    uint32_t count;
    BrixScriptInstruction* instructions;
    uint32_t capacity;
    uint32_t entryDepth;
    int32_t incrementBlock;
    uint32_t popAfter;
    // The frames of this block in the frame-table index that last looked it up (a cache).
    struct BsBlockFrames* frames;
    uint64_t framesIndex;
    // Whether a loop block runs whole iterations at once (0 not looked at, 1 it may, 2 never) and
    // how many times in a row the stack as it stood did not allow it.
    uint8_t fusedState;
    uint32_t fusedMisses;
    // One past the last instruction that is neither a pop nor an assignment, as found while the
    // block had tailCount instructions.
    uint32_t tailStart;
    uint32_t tailCount;
    // The instructions decoded for the data-instruction runner, made on the block's first run.
    struct BsQuickBlock* quick;
    // A host loop's stretch between calls, compiled once its rounds have settled.
    class BsHostRound* hostRound;
    // A fused loop's programs, kept while the stack stands as they need.
    struct BsFusedPaths* fusedPaths;
};

struct BrixScriptFunction {
    uint8_t flags;
    int32_t index;  // position among the enclosing function's children, -1 for the root
    uint32_t file;
    uint32_t line;
    int32_t hostIndex;  // -1 for a script function
    uint8_t hasReturn;
    uint32_t paramCount;  // return slot included
    char* name;
    BrixScriptBlock root;
    BrixScriptFunction* enclosing;
    uint32_t blockCount;
    BrixScriptBlock** blocks;
    uint32_t childCount;
    BrixScriptFunction** children;
    uint32_t symbolCount;
    BrixScriptSymbol** symbols;
    BrixScriptVariableStack compileStack;
    uint32_t depth;
    int32_t* path;  // root's -1 first, this function's index last
    uint32_t moduleIndex;
    BrixScriptModule* module;    // the module whose tree holds this record
    BrixScriptFunction* target;  // resolved callee of a local call reference (cache)
    struct BsHiddenNameRecord* hiddenNames;  // "_%s_%d_" names by position, built on first use
    uint32_t hiddenNameCount;
    // Whether a hidden symbol of this function bears its own return value's hidden name, as found
    // while the function had ownReturnNameChecked - 1 symbols (0: not looked for yet).
    uint8_t hasOwnReturnName;
    uint32_t ownReturnNameChecked;
};

struct BrixScriptFrame {
    uint32_t id;
    uint32_t user;
    uint32_t pc;
    uint8_t borrowed;
    BrixScriptBlock* block;
    BrixScriptFunction* function;
    BrixScriptVariableStack* stack;  // NULL once the frame has ended
    BrixScriptFrame* caller;
    BrixScriptFrame* child;
    uint32_t generation;  // bumped whenever the frame ends
    // Run-time index of the frame table (never saved): the outermost frame of the chain, and the
    // links of the list of live or of ended frames of the same block.
    BrixScriptFrame* chainRoot;
    BrixScriptFrame* listPrev;
    BrixScriptFrame* listNext;
    struct BsBlockFrames* blockFrames;
    uint8_t indexed;
    uint8_t held;  // runs in an entry the index is not told of yet (never saved)
    uint8_t allocationHead;  // the first of frames allocated together: freeing it frees them all (never saved)
};

// Host callback: see BrixScriptRegisterHostFunction.
typedef QSTATUS (*BrixScriptHostCallback)(BrixScriptContext* ctx, BrixScriptModule* mod, BrixScriptFunction* stub,
                                          BrixScriptFrame* frame, uint32_t user, BrixScriptTypeWord typeWord,
                                          uintptr_t word1, uintptr_t word2, uintptr_t word3, uint8_t lastStatement,
                                          BrixScriptValue* result, uint32_t file, uint32_t line);

struct BrixScriptHostFunction {
    uint32_t index;
    uintptr_t word1;
    uintptr_t word2;
    uintptr_t word3;
    BrixScriptTypeWord typeWord;
    BrixScriptHostCallback callback;
    char* name;
};

struct BrixScriptModule {
    uint32_t index;
    uint32_t state;
    BrixScriptFunction root;
    BrixScriptModule* parent;
    uint32_t frameCount;
    BrixScriptFrame** frames;
    uint32_t hostCount;
    BrixScriptHostFunction** hosts;
    uint32_t hostSlotCount;  // hash of the host names: slots hold index + 1, 0 when free
    uint32_t* hostSlots;
    BrixScriptVariableStack globals;
    uint32_t fileCount;
    char** files;
    uint32_t generation;  // bumped whenever the frames or the function tree are freed
    struct BsFrameIndex* frameIndex;  // built on demand from the frame table
    uint32_t frameCapacity;           // entries allocated in frames
    struct BsStackShelf* stackShelf;  // where the frames' own stacks are allocated, a block at a time
    // Hash of the names of the top-level script functions, built on demand and dropped whenever
    // the function tree changes: slots hold child index + 1, 0 when free.
    uint32_t functionSlotCount;
    uint32_t* functionSlots;
};

typedef QSTATUS (*BrixScriptHandler)(BrixScriptContext* ctx, BrixScriptModule* mod, BrixScriptFrame* frame,
                                     const BrixScriptInstruction* ins);

struct BrixScriptContext {
    QSTATUS lastCode;
    char16_t* lastError;
    uint32_t moduleCount;
    BrixScriptModule** modules;
    // Read it freely; change entries only with BrixScriptSetHandler.
    BrixScriptHandler handlers[BRIXSCRIPT_OPCODE_COUNT];
    uint32_t* moduleGenerations; // per table slot, bumped whenever that slot's module is destroyed
    uint64_t instructionCount;   // instructions run since the context was made
    uint64_t instructionBudget;  // most instructions one call may run (0: no limit)
    uint64_t instructionLimit;   // library-internal: the count past which the running call fails (0: none)
    uint8_t builtInHandlers;     // handlers is the library's own table
    struct BsHeldCall* heldCall; // library-internal: frames a running host call sees as entered
};

// ---------------------------------------------------------------------------------------------
// Helpers

char* BrixScriptStrDup(const char* text, size_t length = 0);
char* BrixScriptStrDupW(const char16_t* text, size_t length = 0);  // keeps the low byte of each unit
float BrixScriptBitsToFloat(uint32_t bits);
uint32_t BrixScriptFloatToBits(float value);
void BrixScriptFree(void* block);  // frees blobs, listings and texts returned by the library

// ---------------------------------------------------------------------------------------------
// Context and modules

BrixScriptContext* BrixScriptCreateContext();
QSTATUS BrixScriptDestroyContext(BrixScriptContext* ctx);
// Puts handler in the context's table for opcode (a host may run instructions its own way);
// 0x80000001 for an opcode out of range.
QSTATUS BrixScriptSetHandler(BrixScriptContext* ctx, uint32_t opcode, BrixScriptHandler handler);
BrixScriptModule* BrixScriptCreateModule(BrixScriptContext* ctx, BrixScriptModule* parent);
QSTATUS BrixScriptDestroyModule(BrixScriptContext* ctx, BrixScriptModule* mod);
QSTATUS BrixScriptResetModule(BrixScriptContext* ctx, BrixScriptModule* mod, bool alsoHostFunctions);

// Host functions: registration must come before the module is compiled or loaded.
QSTATUS BrixScriptRegisterHostFunction(BrixScriptContext* ctx, BrixScriptModule* mod, const char* name,
                                       BrixScriptHostCallback callback, BrixScriptTypeWord typeWord,
                                       uintptr_t word1, uintptr_t word2, uintptr_t word3);
uint32_t BrixScriptGetArgLong(BrixScriptContext* ctx, BrixScriptModule* mod, BrixScriptFunction* stub,
                              BrixScriptFrame* frame, uint32_t position);
float BrixScriptGetArgFloat(BrixScriptContext* ctx, BrixScriptModule* mod, BrixScriptFunction* stub,
                            BrixScriptFrame* frame, uint32_t position);
const char* BrixScriptGetArgString(BrixScriptContext* ctx, BrixScriptModule* mod, BrixScriptFunction* stub,
                                   BrixScriptFrame* frame, uint32_t position);

// ---------------------------------------------------------------------------------------------
// Loading and module files

// Source text or compiled image from memory (no include splicing).
QSTATUS BrixScriptLoadFromMemory(BrixScriptContext* ctx, BrixScriptModule* mod, const void* buffer, size_t size);
// The same; a source text takes the name (NULL: none) that its messages give as its file's.
QSTATUS BrixScriptLoadNamedFromMemory(BrixScriptContext* ctx, BrixScriptModule* mod, const void* buffer, size_t size,
                                      const char* name);
// folder + relativeName; a source file gets its include lines spliced from the same folder.
QSTATUS BrixScriptLoadFromFile(BrixScriptContext* ctx, BrixScriptModule* mod, const char16_t* folder,
                               const char16_t* relativeName);
QSTATUS BrixScriptSaveCompiled(BrixScriptContext* ctx, BrixScriptModule* mod, const char16_t* path);
// The compiled module file as a heap buffer (BrixScriptFree); NULL when out of memory.
uint8_t* BrixScriptSaveCompiledToMemory(BrixScriptContext* ctx, BrixScriptModule* mod, size_t* outSize);
QSTATUS BrixScriptCheckLinks(BrixScriptContext* ctx, BrixScriptModule* mod);
// Compiles one text into the module as it stands (the loaders call this).
QSTATUS BrixScriptCompileText(BrixScriptContext* ctx, BrixScriptModule* mod, const char* text, size_t length,
                              uint32_t fileIndex, uint32_t lineBase);
// Listing of every function's blocks and instructions (heap text, BrixScriptFree).
char* BrixScriptListing(BrixScriptContext* ctx, BrixScriptModule* mod);

// ---------------------------------------------------------------------------------------------
// Running

// Runs a top-level function (NULL: the top-level code) until it ends or waits. values may be
// NULL; value 0 is the return slot, values 1.. the parameters, described by typeWord.
QSTATUS BrixScriptCall(BrixScriptContext* ctx, BrixScriptModule* mod, const char* name, bool resume, uint32_t user,
                       uintptr_t* values, BrixScriptTypeWord typeWord, int64_t pending);
QSTATUS BrixScriptSetPendingResult(BrixScriptContext* ctx, BrixScriptModule* mod, BrixScriptFrame* frame,
                                   uint32_t value);
QSTATUS BrixScriptStop(BrixScriptContext* ctx, BrixScriptModule* mod, const char* name);
QSTATUS BrixScriptFunctionExists(BrixScriptContext* ctx, BrixScriptModule* mod, const char* name);

QSTATUS BrixScriptSetLong(BrixScriptContext* ctx, BrixScriptModule* mod, const char* name, uint32_t value, bool global);
QSTATUS BrixScriptSetFloat(BrixScriptContext* ctx, BrixScriptModule* mod, const char* name, float value, bool global);
QSTATUS BrixScriptSetString(BrixScriptContext* ctx, BrixScriptModule* mod, const char* name, const char* value,
                            bool global);
QSTATUS BrixScriptGetLong(BrixScriptContext* ctx, BrixScriptModule* mod, const char* name, uint32_t* value, bool global);
QSTATUS BrixScriptGetFloat(BrixScriptContext* ctx, BrixScriptModule* mod, const char* name, float* value, bool global);
QSTATUS BrixScriptGetString(BrixScriptContext* ctx, BrixScriptModule* mod, const char* name, const char** value,
                            bool global);

// ---------------------------------------------------------------------------------------------
// Queries

const char* BrixScriptGetFileName(BrixScriptContext* ctx, BrixScriptModule* mod, uint32_t index);
uint32_t BrixScriptGetFileCount(BrixScriptContext* ctx, BrixScriptModule* mod);
QSTATUS BrixScriptGetLastError(BrixScriptContext* ctx, char16_t* buffer, size_t capacity);

// ---------------------------------------------------------------------------------------------
// Run-time state blobs (heap blocks, BrixScriptFree)

uint8_t* BrixScriptSaveGlobals(BrixScriptContext* ctx, BrixScriptModule* mod, size_t* outSize);
uint8_t* BrixScriptSaveFrames(BrixScriptContext* ctx, BrixScriptModule* mod, size_t* outSize);
uint8_t* BrixScriptSaveSynchronized(BrixScriptContext* ctx, BrixScriptModule* mod, size_t* outSize);
QSTATUS BrixScriptLoadGlobals(BrixScriptContext* ctx, BrixScriptModule* mod, const void* blob, size_t size);
QSTATUS BrixScriptLoadFrames(BrixScriptContext* ctx, BrixScriptModule* mod, const void* blob, size_t size);
QSTATUS BrixScriptLoadSynchronized(BrixScriptContext* ctx, BrixScriptModule* mod, const void* blob, size_t size);
