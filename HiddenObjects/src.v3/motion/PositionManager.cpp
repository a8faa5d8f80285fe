/*
 * Starts eased moves of an item's or a whole object's position offset and recreates them for
 * loading. AddPosition reads the target's current fields, resolves both the stored slot and the
 * requested one to coordinates, and passes their difference to a new ease, which StartItem takes
 * over. A request that cannot be resolved yields handle 0 and creates nothing.
 */
#include "HiddenObjects/src.v3/motion/PositionManager.h"

#include <new>

#include "Qualtro3D/3DWorld.h"

namespace {

// The position of a slot; false for a slot that holds no position.
bool SlotPosition(const SItemFields& fields, int32_t slot, C3DVector* out)
{
    // The origin needs no table, so a move back to slot 0 works even when the target has no
    // positions.
    if (slot == 0) {
        *out = {0.0f, 0.0f, 0.0f};
        return true;
    }
    if (!fields.pPositions || slot < 0 || (uint32_t)slot >= fields.nPositionCount)
        return false;
    const SNamedPosition& p = fields.pPositions[slot];
    *out = {p.x, p.y, p.z};
    return true;
}

}  // namespace

uint32_t CPositionManager::AddPosition(int32_t targetSlot, int row, float seconds, int32_t object, int32_t item,
                                       const CommandHandle* command)
{
    CItemAccess* access = GetItemAccess(m_pContext);
    if (!access)
        return 0;
    SItemFields fields;
    bool found = item == WHOLE_OBJECT ? access->GetObjectPosition(m_pContext, object, &fields)
                                      : access->GetItem(m_pContext, object, item, &fields);
    C3DVector from, to;
    // Row 0 is refused like rows past the table.
    if (row <= 0 || row >= EASE_ROW_COUNT || !found || !fields.pPositionSlot ||
        !SlotPosition(fields, *fields.pPositionSlot, &from) || !SlotPosition(fields, targetSlot, &to))
        return 0;
    // From (10, 5, 0) to slot 0 the delta is (-10, -5, 0).
    C3DVector delta = {to.x - from.x, to.y - from.y, to.z - from.z};
    CTweenItem* ease =
        new (std::nothrow) CPositionEase(m_pContext, targetSlot, row, seconds, object, item, command, delta);
    if (!ease) {
        m_pContext->m_nLastError = QS_OUTOFMEMORY;
        return 0;
    }
    return StartItem(ease);
}

// Whole objects are never paused here, whatever their pause field holds.
bool CPositionManager::IsPaused(CTweenItem* item)
{
    CItemAccess* access = GetItemAccess(m_pContext);
    SItemFields fields;
    return access && item->GetItem() != WHOLE_OBJECT &&
           access->GetItem(m_pContext, item->GetObject(), item->GetItem(), &fields) &&
           fields.pPositionPause && *fields.pPositionPause;
}

CTweenItem* CPositionManager::CreateSavedItem(uint32_t kind)
{
    if (kind != EASE_KIND)
        return nullptr;
    // Neutral arguments: slot 0, the lowest row AddPosition accepts, no command and no movement.
    return new (std::nothrow) CPositionEase(m_pContext, 0, 1, 0.0f, 0, 0, nullptr, C3DVector{0.0f, 0.0f, 0.0f});
}
