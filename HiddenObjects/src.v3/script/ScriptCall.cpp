/*
 * Holds the script layer's shared pieces: the table of entry names, the packing of argument types
 * into one word, and the call result, whose setters clear the old value first.
 */
#include "HiddenObjects/src.v3/script/ScriptCall.h"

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

// Counts the non-zero nibbles from the lowest up and puts that count into the top nibble: 0x4021
// stops at the zero, keeps 0x21 and gives 0x20000021. A count of 0 skips the mask, whose shift by
// 32 would be undefined.
uint32_t ScriptTypeWord(uint32_t codes)
{
    uint32_t count = 0;
    while (count < SCRIPT_MAX_ARGS && ((codes >> (4 * count)) & 0xF) != 0)
        count++;
    uint32_t kept = count ? codes & (0xFFFFFFFFu >> (32 - 4 * count)) : 0;
    return kept | (count << 28);
}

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
    result.value = (uint32_t)value;
}

void ScriptCallRecord::SetFloat(float value)
{
    ClearResult();
    result.kind = BRIXSCRIPT_KIND_FLOAT;
    result.value = BrixScriptFloatToBits(value);
}

bool ScriptCallRecord::SetText(const char* text)
{
    // Frees the previous string before the copy is made, so text must not point into it.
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

void ReportScriptError(CObjectsBase*, const char16_t* builtin, int32_t, int32_t, uint32_t, const char16_t* format,
                       const char* argument)
{
    if (g_pfnScriptErrorHook)
        g_pfnScriptErrorHook(builtin, format, argument);
}
