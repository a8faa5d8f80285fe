/*
 * Starts eased scale changes of single items and recreates them for loading. AddScaling validates
 * the item's stored slot and the requested one against its scale table, then gives a new ease the
 * difference between the two values. The stored slot is only read here.
 */
#include "HiddenObjects/src.v3/motion/ScalingManager.h"

#include <new>

#include "Qualtro3D/3DWorld.h"

uint32_t CScalingManager::AddScaling(int32_t targetSlot, int row, float seconds, int32_t object, int32_t item,
                                     const CommandHandle* command)
{
    CItemAccess* access = GetItemAccess(m_pContext);
    SItemFields fields;
    if (!access || row <= 0 || row >= EASE_ROW_COUNT || !access->GetItem(m_pContext, object, item, &fields) ||
        !fields.pScales || !fields.pScaleSlot)
        return 0;
    // Unlike positions, slot 0 has no built-in value: both slots must lie inside the table, so an
    // empty table refuses every request.
    int32_t current = *fields.pScaleSlot;
    int32_t count = (int32_t)fields.nScaleCount;
    if (targetSlot < 0 || targetSlot >= count || current < 0 || current >= count)
        return 0;
    // Going from scale 1.0 to 1.5 gives 0.5.
    float delta = fields.pScales[targetSlot].fValue - fields.pScales[current].fValue;
    CTweenItem* ease =
        new (std::nothrow) CScalingItemEase(m_pContext, targetSlot, row, seconds, object, item, command, delta);
    if (!ease) {
        m_pContext->m_nLastError = QS_OUTOFMEMORY;
        return 0;
    }
    return StartItem(ease);
}

bool CScalingManager::IsPaused(CTweenItem* item)
{
    CItemAccess* access = GetItemAccess(m_pContext);
    SItemFields fields;
    return access && item->GetItem() != WHOLE_OBJECT &&
           access->GetItem(m_pContext, item->GetObject(), item->GetItem(), &fields) && fields.pScalePause &&
           *fields.pScalePause;
}

CTweenItem* CScalingManager::CreateSavedItem(uint32_t kind)
{
    if (kind != EASE_KIND)
        return nullptr;
    return new (std::nothrow) CScalingItemEase(m_pContext, 0, 1, 0.0f, 0, 0, nullptr, 0.0f);
}
