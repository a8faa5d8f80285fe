/*
 * Stops the listed sounds and frees the tables that hold them, without deleting the sound objects
 * themselves; pointers and count are reset, so the Release made by the destructor finds nothing
 * left after an explicit one.
 */
#include "Qualtro3D_ToolBox/ManagedWorld/SoundsManager.h"

#include "Qualtro3D/3DAudio.h"
#include "QualtroUtils/UtilsString.h"

CSoundsManager::CSoundsManager(WorldContext* context)
    : m_pContext(context), m_pEntries(nullptr), m_pTableA(nullptr), m_pTableB(nullptr), m_nValue(0), m_nCount(0),
      m_fVolume(1.0f)
{
}

CSoundsManager::~CSoundsManager() { Release(); }

QSTATUS CSoundsManager::Release()
{
    for (uint16_t i = 0; m_pEntries && i < m_nCount; i++)
        if (m_pEntries[i].pSound)
            m_pEntries[i].pSound->Stop();
    if (m_pEntries)
        QFREE(m_pEntries);
    if (m_pTableA)
        QFREE(m_pTableA);
    if (m_pTableB)
        QFREE(m_pTableB);
    m_pEntries = nullptr;
    m_pTableA = m_pTableB = nullptr;
    m_nCount = 0;
    return QS_OK;
}
