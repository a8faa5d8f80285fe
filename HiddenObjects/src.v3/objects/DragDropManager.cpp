/*
 * Sets up and tears down the drop rules and what they work with. The constructor makes the default
 * object access, Load makes the command list, and Load fails if either is missing. Release empties
 * the manager but keeps the object access, so Load can follow it again; the destructor deletes
 * that access last.
 */
#include "HiddenObjects/src.v3/objects/DragDropManager.h"

#include <new>

#include "HiddenObjects/src.v3/core/GameWorldBase.h"
#include "HiddenObjects/src.v3/objects/CommandList.h"
#include "HiddenObjects/src.v3/objects/DropObjects.h"
#include "QualtroUtils/UtilsString.h"

CDragDropManager::CDragDropManager(WorldContext* context)
    : m_pContext(context),
      m_pRules(nullptr),
      m_nRuleCount(0),
      m_fReturnProgress(0.0f),
      m_vReturnStart{0.0f, 0.0f, 0.0f},
      m_nReturnObject(-1),
      m_nReturnElement(-1),
      m_pCommands(nullptr),
      m_pObjects(nullptr),
      m_pWorldObjects(new (std::nothrow) CWorldDropObjects(context))
{
    m_pObjects = m_pWorldObjects;
}

CDragDropManager::~CDragDropManager()
{
    Release();
    delete m_pWorldObjects;
}

QSTATUS CDragDropManager::Load()
{
    if (!m_pCommands)
        m_pCommands = new (std::nothrow) CCommandList(m_pContext);
    if (!m_pCommands || !m_pObjects) {
        m_pContext->m_nLastError = QS_OUTOFMEMORY;
        return QS_OUTOFMEMORY;
    }
    return m_pCommands->Load();
}

QSTATUS CDragDropManager::Release()
{
    FreeRules();
    m_nReturnObject = m_nReturnElement = -1;
    m_fReturnProgress = 0.0f;
    if (m_pCommands) {
        m_pCommands->Release();
        m_pCommands->Discard();
        m_pCommands = nullptr;
    }
    return QS_OK;
}

void CDragDropManager::FreeRule(DropRule* rule)
{
    for (uint32_t p = 0; p < rule->nPlaceCount; p++)
        QFREE(rule->pPlaces[p].szFunction);
    QFREE(rule->pPlaces);
    QFREE(rule->szFunction);
    *rule = DropRule{};
    // Zero is a valid index, so a cleared slot needs -1 to read as free; TakeRule hands it out
    // again without moving the other rules.
    rule->nRule = -1;
}

void CDragDropManager::FreeRules()
{
    // Flags and drop counts on the elements are not touched here; RemoveDropTarget is what undoes
    // them.
    for (uint32_t i = 0; i < m_nRuleCount; i++)
        FreeRule(&m_pRules[i]);
    QFREE(m_pRules);
    m_pRules = nullptr;
    m_nRuleCount = 0;
}

QSTATUS CDragDropManager::AddCommand(const CommandHandle* handle)
{
    return m_pCommands ? m_pCommands->AddCommand(handle) : QS_FAIL;
}
