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

// Timers and waits (ScriptBuiltins.cpp).
QSTATUS BuiltinWaitSeconds(CObjectsBase* object, ScriptCallRecord* call);
QSTATUS BuiltinTimerFunction(CObjectsBase* object, ScriptCallRecord* call);
