/*
 * Gives callers one access object for item fields, draw order and drag behaviour. An access set by
 * SetItemAccess serves until it is replaced; otherwise GetItemAccess falls back to a built-in one
 * that finds no item and leaves positions as they are.
 */
#include "HiddenObjects/src.v3/ItemAccess.h"

namespace {

// The object model does not expose its items yet: every target is missing and nothing moves.
class CObjectModelItemAccess : public CItemAccess {
public:
    bool GetItem(WorldContext*, int32_t, int32_t, SItemFields*) override { return false; }
    bool GetObjectPosition(WorldContext*, int32_t, SItemFields*) override { return false; }
    int32_t GetItemCount(WorldContext*, int32_t) override { return 0; }
    // Identity order: position 3 is drawn as item 3.
    int32_t GetDrawOrder(WorldContext*, int32_t, int32_t position) override { return position; }
    void SnapDragOffset(WorldContext*, int32_t, int32_t) override {}
    void WrapDragOffset(WorldContext*, int32_t, int32_t) override {}
    void FireDragCommands(WorldContext*, int32_t, int32_t) override {}
    void GetThrow(WorldContext*, C3DVector2* velocity, float* friction) override
    {
        *velocity = {0.0f, 0.0f};
        *friction = 0.0f;
    }
};

CObjectModelItemAccess g_objectModelAccess;
CItemAccess* g_pInstalledAccess = nullptr;

}  // namespace

CItemAccess* GetItemAccess()
{
    return g_pInstalledAccess ? g_pInstalledAccess : &g_objectModelAccess;
}

// Returns the previous access so that a caller can restore it; null brings back the built-in one.
CItemAccess* SetItemAccess(CItemAccess* access)
{
    CItemAccess* previous = g_pInstalledAccess;
    g_pInstalledAccess = access;
    return previous;
}
