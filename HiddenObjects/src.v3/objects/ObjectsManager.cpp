/*
 * Sets up the objects manager with no objects and tears it down again. The constructor takes the
 * scene services from the world context, and the destructor goes through the same release that can
 * be called earlier. Loading, object changes and frame walks work on the state reset here.
 */
#include "HiddenObjects/src.v3/objects/ObjectsManager.h"

#include <cstring>

#include "HiddenObjects/src.v3/objects/ChaptersManager.h"
#include "HiddenObjects/src.v3/objects/CommandManager.h"
#include "HiddenObjects/src.v3/objects/ObjectsBase.h"
#include "HiddenObjects/src.v3/objects/SceneChange.h"
#include "HiddenObjects/src.v3/objects/TutorialCue.h"
#include "Qualtro3D/3DWorld.h"
#include "QualtroUtils/UtilsStream.h"
#include "QualtroUtils/UtilsString.h"

// An index of -1 means no object, since GetObject returns null for anything outside 0 to count -
// 1.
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
      m_nConstructionIds{0, 0, 0},
      m_pLastLevel(nullptr),
      m_nPendingProfile(-1),
      m_nTextureBudget(-1),
      m_nTextureUsed(0),
      m_nLoadedCount(0),
      m_nLoadedLevels(0),
      m_nRecovery(CHANGE_RECOVERY_NONE)
{
    SetSceneServices(GetChapterAccess(context), GetProfileGames(context), GetSceneChange(context),
                     GetTutorialCue(context));
}

CObjectsManager::~CObjectsManager()
{
    Release();
}

QSTATUS CObjectsManager::Release()
{
    ReleaseObjects();
    ReleaseFrameState();
    return QS_OK;
}

void CObjectsManager::ReleaseObjects()
{
    // Slots may be null. Objects report released models through RemoveLoadedObject, so the loaded
    // list and counters are cleared only after this loop.
    for (int32_t i = 0; i < m_nObjectCount; i++) {
        if (m_ppObjects[i]) {
            m_ppObjects[i]->Release();
            delete m_ppObjects[i];
        }
    }
    QFREE(m_ppObjects);
    m_ppObjects = nullptr;
    // With the count at 0, GetObject returns null even for special indexes that keep their old
    // values.
    m_nObjectCount = 0;
    QFREE(m_pNameIndex);
    m_pNameIndex = nullptr;
    m_pCurrent = nullptr;
    m_pCaptured = nullptr;
    m_pLastLevel = nullptr;
    m_listActive.RemoveAll();
    m_listLoaded.RemoveAll();
    m_nTextureUsed = m_nLoadedCount = m_nLoadedLevels = 0;
}

QSTATUS CObjectsManager::UpdateComponents()
{
    return QS_OK;
}
