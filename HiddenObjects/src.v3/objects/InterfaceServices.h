// What the script built-ins of the game services ask of the interface objects: the
// items-to-find list, the inventory, the hint and the monitor. Each interface class implements
// its service; a built-in finds the object and reaches the service through it.
#pragma once

#include <cstdint>

#include "QualtroUtils/UtilsTypes.h"

struct ScriptCallRecord;

class IItemsListService {
public:
    virtual ~IItemsListService() {}
    // A new list for the caller with the options text; QS_FAIL or QS_OUTOFMEMORY.
    virtual QSTATUS SetListOptions(int32_t caller, const char* options) = 0;
    virtual QSTATUS AddListItem(int32_t caller, int32_t element) = 0;
    virtual QSTATUS AddNegativeItem(int32_t caller, int32_t element) = 0;
    // Shows the list; the function is resumed once every entry is found.
    virtual QSTATUS StartList(int32_t caller, int32_t function) = 0;
};

class IInventoryService {
public:
    virtual ~IInventoryService() {}
    virtual QSTATUS AddItem(int32_t caller, int32_t element, uint32_t count) = 0;
    virtual QSTATUS RemoveItem(int32_t caller, int32_t element) = 0;
};

class IHintService {
public:
    virtual ~IHintService() {}
    virtual QSTATUS SetHintPopup(const char* name) = 0;
};

class IMonitorService {
public:
    virtual ~IMonitorService() {}
    // The caller's record takes a parameter (the call, when given, names the built-in in reports).
    virtual QSTATUS SetMonitorParameters(const ScriptCallRecord* call, int32_t caller, const char* key,
                                         const char* value) = 0;
    virtual QSTATUS OnMonitorUpdate(int32_t caller, const char* command, float value) = 0;
};
