/*
 * Owns the game objects and changes which one is current. RequestObjectChange only notes the
 * wanted object and starts a world transition; ChangeObject then takes the note, activates the
 * object and makes it current through PrepareObjects. StartGame enters the same path with the menu
 * object, after making a profile if the slot has none.
 */
#include "HiddenObjects/src.v3/ObjectsManager.h"

#include <cstring>

#include "HiddenObjects/src.v3/ChaptersManager.h"
#include "HiddenObjects/src.v3/CommandManager.h"
#include "HiddenObjects/src.v3/HiddenObjectsWorld.h"
#include "HiddenObjects/src.v3/ObjectsBase.h"
#include "HiddenObjects/src.v3/ProfileManager.h"
#include "HiddenObjects/src.v3/Transitions.h"
#include "QualtroUtils/UtilsStream.h"
#include "QualtroUtils/UtilsString.h"

// -1 means no object or chapter in all these numbers, because 0 is a valid index.
CObjectsManager::CObjectsManager(WorldContext* context)
    : m_pContext(context),
      m_ppObjects(nullptr),
      m_nObjectCount(0),
      m_nMenuObject(-1),
      m_nPopupsObject(-1),
      m_nLabelsObject(-1),
      m_nTutoObject(-1),
      m_nToolboxObject(-1),
      m_nHintObject(-1),
      m_nEffectsObject(-1),
      m_nLevelObject(-1),
      m_pNameIndex(nullptr),
      m_nPendingObject(-1),
      m_nPendingChapter(-1),
      m_bPendingFromProfile(0),
      m_pCurrent(nullptr),
      m_nObjectUnderPointer(-1),
      m_nConstructionIds{0, 0, 0}
{
}

CObjectsManager::~CObjectsManager()
{
    Release();
}

// Each object is released before it is deleted. Count and pointers are reset, so the second run
// from the destructor finds no objects left.
QSTATUS CObjectsManager::Release()
{
    for (int32_t i = 0; i < m_nObjectCount; i++) {
        if (m_ppObjects[i]) {
            m_ppObjects[i]->Release();
            delete m_ppObjects[i];
        }
    }
    QFREE(m_ppObjects);
    m_ppObjects = nullptr;
    m_nObjectCount = 0;
    QFREE(m_pNameIndex);
    m_pNameIndex = nullptr;
    // Pointed to one of the objects just deleted.
    m_pCurrent = nullptr;
    ReleaseFrameState();
    return QS_OK;
}

QSTATUS CObjectsManager::UpdateComponents()
{
    return QS_OK;
}

// -1 keeps what an earlier request noted, while fromProfile is always replaced: (5, -1, 0)
// followed by (-1, 2, 1) leaves object 5, chapter 2 and fromProfile 1.
QSTATUS CObjectsManager::RequestObjectChange(int32_t objectIndex, int32_t chapter, int32_t fromProfile)
{
    if (objectIndex != -1)
        m_nPendingObject = objectIndex;
    if (chapter != -1)
        m_nPendingChapter = chapter;
    m_bPendingFromProfile = fromProfile;
    GameWorld(m_pContext)->StartTransition(WORLD_STATE_CHANGE_OBJECT, TRANSITION_NONE, 0);
    return QS_OK;
}

// needsLoading may be null. The object is marked in use and shown even when its model is not
// loaded yet.
QSTATUS CObjectsManager::ActivateObject(int32_t objectIndex, int32_t fromProfile, uint8_t* needsLoading)
{
    if (needsLoading)
        *needsLoading = 0;
    CObjectsBase* object = GetObject(objectIndex);
    if (!object)
        return QS_FAIL;
    object->m_bInUse = 1;
    object->m_bShown = 1;
    if (needsLoading && !object->IsModelLoaded())
        *needsLoading = 1;
    return QS_OK;
}

QSTATUS CObjectsManager::PrepareObjects(int32_t objectIndex, int32_t fromProfile, int32_t start)
{
    // Cleared before the lookup, so the request is used up even when the object does not exist.
    m_nPendingObject = -1;
    m_bPendingFromProfile = 0;
    CObjectsBase* object = GetObject(objectIndex);
    if (!object)
        return QS_FAIL;
    m_pCurrent = object;
    return QS_OK;
}

QSTATUS CObjectsManager::ChangeObject()
{
    // Copied first, because PrepareObjects clears the pending number.
    int32_t index = m_nPendingObject;
    if (!GetObject(index))
        return QS_FAIL;
    uint8_t needsLoading = 0;
    if (QFailed(ActivateObject(index, m_bPendingFromProfile, &needsLoading)))
        return QS_FAIL;
    return PrepareObjects(index, m_bPendingFromProfile, 0);
}

QSTATUS CObjectsManager::StartGame(int32_t resume)
{
    // A slot without a profile starts a new game, which makes the slot's profile.
    CHiddenObjectsWorld* world = GameWorld(m_pContext);
    CProfileManager* profiles = world ? world->m_pProfileManager : nullptr;
    ProfileRecord* record = profiles ? profiles->GetCurrentProfile() : nullptr;
    // Done before the test for objects, so a new profile remains even if the start then fails.
    if (record && !record->bExists) {
        const ChapterRow* first = world->m_pChaptersManager ? world->m_pChaptersManager->GetChapter(0) : nullptr;
        // Without a first chapter the game starts with chapter -1 and scene object 0.
        profiles->StartNewGame(profiles->GetCurrentIndex(), first ? 0 : -1, first ? first->nSceneObject : 0);
    }
    // Nothing to show without objects.
    if (m_nObjectCount == 0)
        return QS_FAIL;
    return RequestObjectChange(m_nMenuObject, -1, resume);
}

// An unknown object fails before any command is removed; otherwise its commands go first, then its
// lists, timers and script.
QSTATUS CObjectsManager::RestartObject(int32_t objectIndex, int32_t step)
{
    CObjectsBase* object = GetObject(objectIndex);
    CCommandManager* commands = GameWorld(m_pContext)->m_pCommandManager;
    if (!object)
        return QS_FAIL;
    if (commands)
        commands->RemoveCommandsByObjectIndex(objectIndex);
    // The step's script and the start steps come with the object model.
    return object->ClearScriptState();
}
