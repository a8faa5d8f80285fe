/*
 * Supports the script built-ins and the calls the game makes into scripts: it packs argument types
 * into a word, stores a handler's result in the call record and turns errors into log lines. The
 * record owns a text result until it is replaced or taken over. Script reports are formatted here
 * and pass through the script's FirstReport before they reach the log; table reports are written
 * directly.
 */
#include "HiddenObjects/src.v3/objects/ScriptCall.h"

#include "HiddenObjects/src.v3/objects/ObjectsBase.h"
#include "HiddenObjects/src.v3/objects/ScriptBase.h"
#include "Qualtro3D/3DWorld.h"
#include "QualtroUtils/UtilsString.h"

// Rows follow the SCRIPT_ENTRY_ values that index them: "OnRun" is row 2, SCRIPT_ENTRY_RUN.
const ObjectScriptEntry ObjectScriptEntryTable[SCRIPT_ENTRY_COUNT] = {
    {"OnDepedencies", 0x00000004},
    {"OnStart", 0x0FFFFFFF},
    {"OnRun", 0x1FFFFFFF},
    {"OnFocus", 0x0FFFFFFF},
    {"OnShow", 0x0FFFFFFF},
    {"OnHide", 0x0FFFFFFF},
    {"OnCheatCodes", 0x0FFFFFFF},
    {"OnReceiveMessage", 0x0FDFFFFF},
};

PFN_SCRIPTERRORHOOK g_pfnScriptErrorHook = nullptr;

// For 0x3021 the nibbles 1 and 2 count and the zero after them stops the loop, so count is 2, the
// mask 0xFF, and the word 0x20000021; the 3 is dropped. Count 0 is handled apart because a shift
// by 32 is undefined.
uint32_t ScriptTypeWord(uint32_t codes)
{
    uint32_t count = 0;
    while (count < SCRIPT_MAX_ARGS && ((codes >> (4 * count)) & 0xF) != 0)
        count++;
    uint32_t kept = count ? codes & (0xFFFFFFFFu >> (32 - 4 * count)) : 0;
    return kept | (count << 28);
}

// Frees only a text, and must run before the kind changes, or the copy would leak. Clearing the
// value keeps a second call from freeing it again.
void ScriptCallRecord::ClearResult()
{
    if (result.kind == BRIXSCRIPT_KIND_STRING && result.value)
        BrixScriptFree((void*)result.value);
    result.kind = BRIXSCRIPT_KIND_UNKNOWN;
    result.value = 0;
}

void ScriptCallRecord::SetInt(int32_t value)
{
    ClearResult();
    result.kind = BRIXSCRIPT_KIND_ULONG;
    // The cast through 32 bits avoids sign extension: -1 is stored as 0xFFFFFFFF.
    result.value = (uint32_t)value;
}

void ScriptCallRecord::SetFloat(float value)
{
    ClearResult();
    result.kind = BRIXSCRIPT_KIND_FLOAT;
    result.value = BrixScriptFloatToBits(value);
}

// The old result is freed before the copy, so the text must not be that result. A null text
// succeeds and leaves no value.
bool ScriptCallRecord::SetText(const char* text)
{
    ClearResult();
    if (!text)
        return true;
    char* copy = BrixScriptStrDup(text);
    if (!copy)
        return false;
    result.kind = BRIXSCRIPT_KIND_STRING;
    result.value = (uintptr_t)copy;
    return true;
}

namespace {

constexpr size_t REPORT_SIZE = 1024;

// Logs a report of the script unless the same one was logged before.
void LogOnce(CScriptBase* script, const char16_t* text)
{
    // FirstReport comes last because it records the text; a report that can't be logged must not
    // use up its one chance.
    if (script && script->m_pWorld && script->FirstReport(text))
        WriteLog(script->m_pWorld->m_szLogPath, 1, u"# %s\n", text);
}

}  // namespace

void ReportScriptError(CObjectsBase* object, const char16_t* builtin, int32_t file, int32_t line, uint32_t,
                       const char16_t* format, const char* argument)
{
    ReportScriptErrorIn(object ? object->m_pScript : nullptr, builtin, file, line, format, argument);
}

void ReportScriptErrorIn(CScriptBase* script, const char16_t* builtin, int32_t file, int32_t line,
                         const char16_t* format, const char* argument)
{
    // The hook runs before the null tests, so it also sees reports that have no script to log
    // them.
    if (g_pfnScriptErrorHook)
        g_pfnScriptErrorHook(builtin, format, argument);
    if (!script || !format)
        return;
    char16_t message[REPORT_SIZE];
    StrFormatW(message, REPORT_SIZE, format, argument ? argument : "");
    // Without a position (a call the game makes) the script's own file is named.
    const char* name = script->GetFileName(file >= 0 ? (uint32_t)file : 0);
    if (!name || !name[0])
        name = "unknown";
    bool named = builtin && builtin[0];
    char16_t where[320];
    if (line >= 0)
        StrFormatW(where, 320, u"\"%S\" : line=%d", name, (int)line);
    else
        StrFormatW(where, 320, u"\"%S\"", name);
    char16_t text[REPORT_SIZE];
    StrFormatW(text, REPORT_SIZE, u"Script error! %s%s%s (%s)", named ? builtin : u"", named ? u": " : u"", message,
               where);
    LogOnce(script, text);
}

// The hook is not called here, and an empty message logs nothing.
void ReportScriptFailure(CScriptBase* script, const char* function, const char16_t* message)
{
    if (!message || !message[0])
        return;
    char16_t text[REPORT_SIZE];
    StrFormatW(text, REPORT_SIZE, u"%s in the call of \"%S\"", message, function ? function : "");
    LogOnce(script, text);
}

// There is no script to remember the report, so a repeated one is logged again.
void ReportTableError(WorldContext* context, const char16_t* table, const char16_t* format, const char* argument)
{
    if (g_pfnScriptErrorHook)
        g_pfnScriptErrorHook(table, format, argument);
    if (!context || !format)
        return;
    char16_t message[REPORT_SIZE];
    StrFormatW(message, REPORT_SIZE, format, argument ? argument : "");
    WriteLog(context->m_szLogPath, 1, u"# Script error! %s (\"%s\")\n", message, table ? table : u"");
}
