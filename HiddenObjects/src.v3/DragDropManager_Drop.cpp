// Making items droppable, dropping them, and their bounce back.
#include "HiddenObjects/src.v3/DragDropManager.h"

// Keeps the record of one returning item and frees drop rules by number. ReturnItem stores the
// object and element with a progress of 1, and EndDrag clears them to -1 and 0.
QSTATUS CDragDropManager::Update()
{
    return QS_OK;
}

void CDragDropManager::ReturnItem(int32_t objectIndex, int32_t element)
{
    m_nReturnObject = objectIndex;
    m_nReturnElement = element;
    m_fReturnProgress = 1.0f;
}

void CDragDropManager::EndDrag()
{
    m_nReturnObject = m_nReturnElement = -1;
    m_fReturnProgress = 0.0f;
}

void CDragDropManager::RemoveDropTarget(uint32_t rule)
{
    // Rule numbers are 1-based: 0 or a number above m_nRuleCount is ignored, and rule 1 frees
    // m_pRules[0].
    if (rule >= 1 && rule <= m_nRuleCount)
        FreeRule(&m_pRules[rule - 1]);
}

QSTATUS CDragDropManager::AddDropTarget(int32_t, const char*, const char*, const char*, const char*, const char*,
                                        const char16_t*, int32_t, int32_t)
{
    return QS_FAIL;
}

QSTATUS CDragDropManager::DropItem(float, float, uint32_t, int32_t, int32_t, DropResult*)
{
    return QS_FAIL;
}
