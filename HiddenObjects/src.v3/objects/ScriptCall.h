// What a script built-in receives (the call record), the handler types, the answers a handler
// gives, and the script entry points the game itself calls in an object's script.
#pragma once

#include <cstdint>

#include "BRIXSCRIPTLIB/BrixScript.h"
#include "QualtroUtils/UtilsTypes.h"

class CObjectsBase;
class CScriptBase;
class CScriptManager;
struct WorldContext;

// Answers of a built-in handler (besides 0, QS_FAIL and QS_OUTOFMEMORY):
//   QS_WAIT        the script suspends until its resume command fires
//   QS_HANDLED     done with a value (the record's result, or the integer 1 when none was set)
//   QS_NOTHANDLED  not handled here / false: done without a value

// Argument type codes, one nibble per argument (first argument lowest); the count goes in bits
// 28 to 31 of the type word.
enum : uint32_t {
    SCRIPT_ARG_INT = BRIXSCRIPT_ARG_LONG,
    SCRIPT_ARG_FLOAT = BRIXSCRIPT_ARG_FLOAT,
    SCRIPT_ARG_TEXT = BRIXSCRIPT_ARG_STRING,
};
constexpr uint32_t SCRIPT_MAX_ARGS = 7;

// Type word of a list of argument codes: the codes with their count (non-zero nibbles from the
// lowest up to the first zero, at most 7) in bits 28 to 31.
uint32_t ScriptTypeWord(uint32_t codes);

// Built afresh for every built-in call and passed to its handler.
struct ScriptCallRecord {
    int32_t nFile;                      // source file of the call, for error reports
    int32_t nLine;
    int32_t nFunctionIndex;             // registered function running the call (resume commands carry it)
    uintptr_t* pArgs;                   // SCRIPT_MAX_ARGS values: integer, float bits or the script's text
    uint32_t nArgCount;
    BrixScriptModule* pModule;
    BrixScriptContext* pLibrary;
    BrixScriptFunction* pStub;
    BrixScriptFrame* pFrame;            // identifies the suspended frame for a later pending result
    BrixScriptValue result;             // kind UNKNOWN until the handler sets it
    uint32_t nReserved;
    uint8_t bLastStatement;             // a wait here would not be kept: waiting built-ins answer done
    CScriptBase* pScript;               // the script the call runs in

    int32_t ArgInt(uint32_t i) const { return i < nArgCount ? (int32_t)(uint32_t)pArgs[i] : 0; }
    float ArgFloat(uint32_t i) const { return i < nArgCount ? BrixScriptBitsToFloat((uint32_t)pArgs[i]) : 0.0f; }
    const char* ArgText(uint32_t i) const { return i < nArgCount ? (const char*)pArgs[i] : nullptr; }

    // Results; a text result is a copy that the script frees.
    void ClearResult();
    void SetInt(int32_t value);
    void SetFloat(float value);
    // False when memory runs out (the result is then cleared).
    bool SetText(const char* text);
};

// Handlers: object built-ins are answered by the object that owns the script, global built-ins
// by the script manager.
typedef QSTATUS (*PFN_OBJECTBUILTIN)(CObjectsBase* object, ScriptCallRecord* call);
typedef QSTATUS (*PFN_GLOBALBUILTIN)(CScriptManager* manager, ScriptCallRecord* call);

// Script functions the game calls in an object's script, with the call tag set while each runs.
enum {
    SCRIPT_ENTRY_DEPENDENCIES = 0,
    SCRIPT_ENTRY_START = 1,
    SCRIPT_ENTRY_RUN = 2,
    SCRIPT_ENTRY_FOCUS = 3,
    SCRIPT_ENTRY_SHOW = 4,
    SCRIPT_ENTRY_HIDE = 5,
    SCRIPT_ENTRY_CHEAT_CODES = 6,
    SCRIPT_ENTRY_RECEIVE_MESSAGE = 7,
    SCRIPT_ENTRY_COUNT = 8,
};

struct ObjectScriptEntry {
    const char* szName;
    uint32_t nCallTag;
};
extern const ObjectScriptEntry ObjectScriptEntryTable[SCRIPT_ENTRY_COUNT];

// Call tag of functions started by a timer; bit added to a function's tag when a queued event
// resumes it.
constexpr uint32_t SCRIPT_TAG_TIMER = 0x1FFFFFFF;
constexpr uint32_t SCRIPT_TAG_RESUMED = 0x10000000;

// Script error reporter: a report goes to the log with the script's file and line, once per site
// (the same report of the same script is logged once, not on every frame); scripts see only the
// failure status. A test may install a hook that sees every report.
typedef void (*PFN_SCRIPTERRORHOOK)(const char16_t* builtin, const char16_t* format, const char* argument);
extern PFN_SCRIPTERRORHOOK g_pfnScriptErrorHook;
// In the object's script. The format takes the argument for its %S.
void ReportScriptError(CObjectsBase* object, const char16_t* builtin, int32_t file, int32_t line, uint32_t level,
                       const char16_t* format, const char* argument);
// The same in a script of no object (the main script).
void ReportScriptErrorIn(CScriptBase* script, const char16_t* builtin, int32_t file, int32_t line,
                         const char16_t* format, const char* argument);
// A call of the script's function that failed as it ran (the script library's message, which
// names the file and line).
void ReportScriptFailure(CScriptBase* script, const char* function, const char16_t* message);
// An entry of a table file of the data that names nothing: the file stands for the script.
void ReportTableError(WorldContext* context, const char16_t* table, const char16_t* format, const char* argument);
