// The object built-ins: one row per built-in, registered in table order on every object's
// script. A family of built-ins keeps its handlers in a file of its own and names them in its
// rows; rows whose family is not built yet answer BuiltinNotAvailable.
#pragma once

#include <cstdint>

#include "HiddenObjects/src.v3/ScriptCall.h"

struct ScriptBuiltinRow {
    const char* szName;
    PFN_OBJECTBUILTIN pfnHandler;
    uint32_t nCodes;             // argument codes, one nibble each (first argument lowest)
    const char* szDeclaration;   // given with the registration, not kept by the script engine
};

constexpr uint32_t SCRIPT_BUILTIN_COUNT = 109;
extern const ScriptBuiltinRow ObjectBuiltinTable[SCRIPT_BUILTIN_COUNT];

// Reports the built-in and fails: its family is not built yet.
QSTATUS BuiltinNotAvailable(CObjectsBase* object, ScriptCallRecord* call);

// Helpers of the built-in families (ScriptBuiltins.cpp).
class CHiddenObjectsWorld;
CHiddenObjectsWorld* BuiltinWorld(const CObjectsBase* object);
// Reports through ReportScriptError under the built-in's own name.
void BuiltinReport(CObjectsBase* object, const ScriptCallRecord* call, const char16_t* format,
                   const char* argument);
// Longest names a script may pass (music and video names are paths).
constexpr uint32_t SCRIPT_NAME_MAX = 255;
constexpr uint32_t SCRIPT_PATH_MAX = 259;
// Text argument i when it is at most maxLength bytes; otherwise reports "name too long %S" and
// gives NULL.
const char* BuiltinName(CObjectsBase* object, const ScriptCallRecord* call, uint32_t i,
                        uint32_t maxLength = SCRIPT_NAME_MAX);
// Float argument i when finite (and not negative for seconds); otherwise reports "invalid value"
// or "invalid time" and answers false.
bool BuiltinFloat(CObjectsBase* object, const ScriptCallRecord* call, uint32_t i, float* out);
bool BuiltinSeconds(CObjectsBase* object, const ScriptCallRecord* call, uint32_t i, float* out);

// A list argument copied for a handler that edits it; the walkers themselves only read the text
// (they copy each token for its look-up).
class ScriptListCopy {
public:
    explicit ScriptListCopy(const char* text);
    ~ScriptListCopy();
    ScriptListCopy(const ScriptListCopy&) = delete;
    ScriptListCopy& operator=(const ScriptListCopy&) = delete;
    // NULL when the argument was missing or memory ran out.
    char* Text() { return m_pText; }

private:
    char m_local[256];
    char* m_pText;
};

// Timers and waits (ScriptBuiltins_Services.cpp).
QSTATUS BuiltinWaitSeconds(CObjectsBase* object, ScriptCallRecord* call);
QSTATUS BuiltinTimerFunction(CObjectsBase* object, ScriptCallRecord* call);

// Game services (ScriptBuiltins_Services.cpp).
QSTATUS BuiltinStartObjective(CObjectsBase* object, ScriptCallRecord* call);
QSTATUS BuiltinStopObjective(CObjectsBase* object, ScriptCallRecord* call);
QSTATUS BuiltinPutObjectiveToTop(CObjectsBase* object, ScriptCallRecord* call);
QSTATUS BuiltinStartSubObjective(CObjectsBase* object, ScriptCallRecord* call);
QSTATUS BuiltinStopSubObjective(CObjectsBase* object, ScriptCallRecord* call);
QSTATUS BuiltinPutSubObjectiveToTop(CObjectsBase* object, ScriptCallRecord* call);
QSTATUS BuiltinShowCurrentObjective(CObjectsBase* object, ScriptCallRecord* call);
QSTATUS BuiltinPushTuto(CObjectsBase* object, ScriptCallRecord* call);
QSTATUS BuiltinPushTutoWait(CObjectsBase* object, ScriptCallRecord* call);
QSTATUS BuiltinPopTuto(CObjectsBase* object, ScriptCallRecord* call);
QSTATUS BuiltinSetHintPopup(CObjectsBase* object, ScriptCallRecord* call);
QSTATUS BuiltinSetMusic(CObjectsBase* object, ScriptCallRecord* call);
QSTATUS BuiltinSetNullClickSound(CObjectsBase* object, ScriptCallRecord* call);
QSTATUS BuiltinSetDefaultClickSound(CObjectsBase* object, ScriptCallRecord* call);
QSTATUS BuiltinSetNegativeClickSound(CObjectsBase* object, ScriptCallRecord* call);
QSTATUS BuiltinSetSurroundSound(CObjectsBase* object, ScriptCallRecord* call);
QSTATUS BuiltinPlaySound(CObjectsBase* object, ScriptCallRecord* call);
QSTATUS BuiltinSetCursor(CObjectsBase* object, ScriptCallRecord* call);
QSTATUS BuiltinSetMonitorParameters(CObjectsBase* object, ScriptCallRecord* call);
QSTATUS BuiltinOnMonitorUpdate(CObjectsBase* object, ScriptCallRecord* call);
QSTATUS BuiltinToolbarList(CObjectsBase* object, ScriptCallRecord* call);
QSTATUS BuiltinAddInventoryItems(CObjectsBase* object, ScriptCallRecord* call);
QSTATUS BuiltinRemoveInventoryItems(CObjectsBase* object, ScriptCallRecord* call);
QSTATUS BuiltinDeprecatedBlocked(CObjectsBase* object, ScriptCallRecord* call);
QSTATUS BuiltinWaitForPopupText(CObjectsBase* object, ScriptCallRecord* call);
QSTATUS BuiltinWaitForPopupMessage(CObjectsBase* object, ScriptCallRecord* call);
QSTATUS BuiltinWaitForToolbox(CObjectsBase* object, ScriptCallRecord* call);
QSTATUS BuiltinWaitForVideo(CObjectsBase* object, ScriptCallRecord* call);
QSTATUS BuiltinWaitForImage(CObjectsBase* object, ScriptCallRecord* call);
