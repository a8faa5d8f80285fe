// Drag and drop of items.
#pragma once

#include <cstdint>

#include "Qualtro3D/3DTypes.h"
#include "Qualtro3D_ToolBox/ManagedWorld/ManagedObject.h"

struct WorldContext;
struct CommandHandle;

// The operations the game objects call; until drag and drop is built nothing is carried and a
// drop rule cannot be made.
class CDragDropManager : public CManagedObject {
public:
    explicit CDragDropManager(WorldContext* context) : m_pContext(context) {}

    // A drop rule of an item of an object (its places, consumption words and functions); the
    // built-in name and call position go with the error reports.
    QSTATUS AddDropTarget(int32_t objectIndex, const char* item, const char* places, const char* consumption,
                          const char* placeFunction, const char* ruleFunction, const char16_t* builtin, int32_t file,
                          int32_t line)
    {
        return QS_FAIL;
    }
    // Frees the rule of that number + 1.
    void RemoveDropTarget(uint32_t rule) {}
    // Drops the carried item at (x, y) on a rule's places: result words 2 and 3 take the target
    // object and item; QS_FAIL sends the item back.
    QSTATUS DropItem(float x, float y, uint32_t rule, int32_t objectIndex, int32_t element, int32_t result[4])
    {
        return QS_FAIL;
    }
    void ReturnItem(int32_t objectIndex, int32_t element) {}
    void EndDrag() {}
    bool IsDragging() const { return false; }
    bool IsCarried(int32_t objectIndex, int32_t element) const { return false; }
    // Fired with event 0 when a drop is made.
    QSTATUS AddCommand(const CommandHandle* handle) { return QS_FAIL; }

protected:
    WorldContext* m_pContext;
};
