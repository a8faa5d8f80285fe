// What the objects layer asks of the scripts: calls of a function of an object's script or of the
// main script (owner -1), as the timers fire them, and the walk of an element list (names, groups,
// "*"). The script manager answers them; with no scripts a call fails and a walk finds nothing.
#pragma once

#include <cstdint>
#include <functional>

#include "QualtroUtils/UtilsTypes.h"

class CScriptAccess {
public:
    virtual ~CScriptAccess() {}

    virtual QSTATUS CallOwnerFunction(int32_t owner, const char* name, uint32_t callTag, bool resume,
                                      const uintptr_t* values, uint32_t typeWord) = 0;
    virtual QSTATUS CallOwnerFunctionByIndex(int32_t owner, int32_t index, uint32_t callTag, bool keep,
                                             const uintptr_t* values, uint32_t typeWord) = 0;
    // Visits each item the list names, for a caller object; errors are reported as the
    // built-in's at the script's file and line.
    virtual void WalkElementList(const char* list, int32_t caller, const char16_t* builtin, int32_t file, int32_t line,
                                 const std::function<void(int32_t object, int32_t element)>& visit) = 0;
};

struct WorldContext;
// The script calls of the world's shared block (NULL when there are none).
CScriptAccess* GetScriptAccess(WorldContext* context);
