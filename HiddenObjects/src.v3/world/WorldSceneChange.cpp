/*
 * Gives scene-change code one place to reach the chapters, the profiles and the managers that hold
 * per-scene state. Calls read the manager pointer from the world when they run, so a manager may
 * be absent, and the result then depends on the question: a neutral value for queries, failure for
 * chapter and profile work that cannot happen, success for resets that have nothing to do. Leaving
 * a scene, clearing its overlays, resetting its managers and starting its scripts are separate
 * steps, which the caller puts in order. Nothing is cached here; the state lives in the world and
 * its managers.
 */
#include "HiddenObjects/src.v3/motion/FadeManager.h"
#include "HiddenObjects/src.v3/motion/Particules.h"
#include "HiddenObjects/src.v3/motion/PositionManager.h"
#include "HiddenObjects/src.v3/motion/RotationManager.h"
#include "HiddenObjects/src.v3/motion/ScalingManager.h"
#include "HiddenObjects/src.v3/objects/ChaptersManager.h"
#include "HiddenObjects/src.v3/objects/CommandManager.h"
#include "HiddenObjects/src.v3/objects/DragDropManager.h"
#include "HiddenObjects/src.v3/objects/ObjectiveManager.h"
#include "HiddenObjects/src.v3/objects/TimerManager.h"
#include "HiddenObjects/src.v3/profile/ProfileManager.h"
#include "HiddenObjects/src.v3/screen/Abuse.h"
#include "HiddenObjects/src.v3/screen/Flashlight.h"
#include "HiddenObjects/src.v3/screen/PopupManager.h"
#include "HiddenObjects/src.v3/screen/ToolboxManager.h"
#include "HiddenObjects/src.v3/screen/Transitions.h"
#include "HiddenObjects/src.v3/screen/TutoManager.h"
#include "HiddenObjects/src.v3/script/ScriptManager.h"
#include "HiddenObjects/src.v3/sound/SurroundManager.h"
#include "HiddenObjects/src.v3/world/HiddenObjectsWorld.h"
#include "HiddenObjects/src.v3/world/WorldServices.h"

namespace {

// Releases a manager and loads it again.
QSTATUS Reload(CManagedObject* manager)
{
    // A manager the world does not have needs no reload, so null counts as success and callers can
    // pass the world's pointers unchecked.
    if (!manager)
        return QS_OK;
    // The release comes first and a failure there skips the load, because || stops at the first
    // true operand. Either failure gives QS_FAIL, and a manager whose load failed has already been
    // released.
    return QFailed(manager->Release()) || QFailed(manager->Load()) ? QS_FAIL : QS_OK;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Chapters

bool CWorldSceneChange::HasChapters()
{
    // The chapter queries below fall back to 0, false or null, so this is the way to tell a
    // missing manager from a real answer of that value.
    return m_pWorld->m_pChaptersManager != nullptr;
}

// Returns 0 without a chapters manager.
int32_t CWorldSceneChange::GetCurrentChapter()
{
    CChaptersManager* chapters = m_pWorld->m_pChaptersManager;
    return chapters ? chapters->GetCurrentChapter() : 0;
}

// False means either that the flag is clear or that there is no chapters manager.
bool CWorldSceneChange::GetChapterFlag()
{
    CChaptersManager* chapters = m_pWorld->m_pChaptersManager;
    return chapters && chapters->GetChapterFlag();
}

// Unlike the queries, a change of chapter that cannot be carried out is reported as QS_FAIL.
QSTATUS CWorldSceneChange::SetCurrentChapter(int32_t chapter)
{
    CChaptersManager* chapters = m_pWorld->m_pChaptersManager;
    return chapters ? chapters->SetCurrentChapter(chapter) : QS_FAIL;
}

// With no manager the count is 0, so a loop over the chapters runs zero times.
int32_t CWorldSceneChange::GetChapterCount()
{
    CChaptersManager* chapters = m_pWorld->m_pChaptersManager;
    return chapters ? chapters->GetChapterCount() : 0;
}

// The row comes straight from the manager; callers must be ready for null, which is what they get
// when there is no manager.
const ChapterRow* CWorldSceneChange::GetChapter(int32_t chapter)
{
    CChaptersManager* chapters = m_pWorld->m_pChaptersManager;
    return chapters ? chapters->GetChapter(chapter) : nullptr;
}

// Fails without a manager to receive the rows, so the stream is then left unread.
QSTATUS CWorldSceneChange::LoadChapters(CStream* stream)
{
    CChaptersManager* chapters = m_pWorld->m_pChaptersManager;
    return chapters ? chapters->LoadChapters(stream) : QS_FAIL;
}

// Passes the object count on for the check; without a chapters manager there is nothing to check
// against and the result is QS_FAIL.
QSTATUS CWorldSceneChange::CheckScenes(uint32_t objectCount)
{
    CChaptersManager* chapters = m_pWorld->m_pChaptersManager;
    return chapters ? chapters->CheckScenes(objectCount) : QS_FAIL;
}

// ---------------------------------------------------------------------------------------------
// The profiles' games

bool CWorldSceneChange::HasProfiles()
{
    return m_pWorld->m_pProfileManager != nullptr;
}

// The missing-manager answer is -1 rather than 0, since 0 could be taken for the first profile.
int32_t CWorldSceneChange::GetCurrentIndex()
{
    CProfileManager* profiles = m_pWorld->m_pProfileManager;
    return profiles ? profiles->GetCurrentIndex() : -1;
}

void CWorldSceneChange::SetCurrentProfile(int32_t index)
{
    if (CProfileManager* profiles = m_pWorld->m_pProfileManager)
        profiles->SetCurrentProfile(index);
}

// Copies the fields a scene change needs out of the profile record, so the caller holds values and
// not a pointer into the manager. On false, out keeps its earlier content.
bool CWorldSceneChange::GetGame(int32_t index, SProfileGame* out)
{
    CProfileManager* profiles = m_pWorld->m_pProfileManager;
    // Covers both a missing manager and an index for which the manager has no record.
    const ProfileRecord* record = profiles ? profiles->GetProfile(index) : nullptr;
    if (!record)
        return false;
    *out = SProfileGame{record->nChapter, record->nScene, record->bHasGameData != 0, record->bChaptersFlag != 0,
                        (record->nOptions & PROFILE_OPTION_TUTORIAL) != 0};
    return true;
}

// The question is negative, so a missing manager answers true: no game can be continued.
// CanRestart asks a positive question and answers false in the same case.
bool CWorldSceneChange::CannotContinue(int32_t index)
{
    CProfileManager* profiles = m_pWorld->m_pProfileManager;
    return !profiles || profiles->CannotContinue(index);
}

bool CWorldSceneChange::CanRestart(int32_t index)
{
    CProfileManager* profiles = m_pWorld->m_pProfileManager;
    return profiles && profiles->CanRestart(index);
}

// Does nothing when the profile has no record. The record is looked up before the manager starts
// the game, so an unknown index never reaches StartNewGame.
void CWorldSceneChange::StartNewGame(int32_t index, int32_t chapter, uint32_t scene)
{
    CProfileManager* profiles = m_pWorld->m_pProfileManager;
    ProfileRecord* record = profiles ? profiles->GetProfile(index) : nullptr;
    if (!record)
        return;
    profiles->StartNewGame(index, chapter, scene);
    // The game-data mark that GetGame reports is set here, after the manager's own start, so this
    // value stands whatever that call wrote to it. The play time is reset last, for the same
    // record.
    record->bHasGameData = 1;
    profiles->ResetPlayTime(record);
}

// Scene comes before chapter here, the reverse of StartNewGame. Both are integers, so swapped
// arguments would compile without an error. Without a current profile the place is dropped
// silently.
void CWorldSceneChange::SetCurrentPlace(uint32_t scene, int32_t chapter)
{
    CProfileManager* profiles = m_pWorld->m_pProfileManager;
    if (ProfileRecord* record = profiles ? profiles->GetCurrentProfile() : nullptr) {
        record->nScene = scene;
        record->nChapter = chapter;
    }
}

QSTATUS CWorldSceneChange::EndGame(int32_t index, bool save)
{
    CProfileManager* profiles = m_pWorld->m_pProfileManager;
    return profiles ? profiles->EndGame(index, save) : QS_FAIL;
}

// The second argument of the manager's LoadProfile is not used by scene changes and is passed as
// null.
QSTATUS CWorldSceneChange::LoadProfile(int32_t index)
{
    CProfileManager* profiles = m_pWorld->m_pProfileManager;
    return profiles ? profiles->LoadProfile(index, nullptr) : QS_FAIL;
}

// ---------------------------------------------------------------------------------------------
// The managers a scene change resets or prepares

void CWorldSceneChange::StartChangeTransition()
{
    // Asks for the change-object state with no visual transition, so the world moves on without an
    // effect.
    m_pWorld->StartTransition(WORLD_STATE_CHANGE_OBJECT, TRANSITION_NONE, 0);
}

void CWorldSceneChange::SetProgressRange(uint32_t first, uint32_t last)
{
    m_pWorld->SetProgressRange(first, last);
}

void CWorldSceneChange::StepProgress()
{
    m_pWorld->StepProgress();
}

// Resets the abuse check and stops the running tutorial step, without touching particles, fades or
// popups; ClearSceneOverlays does that.
void CWorldSceneChange::LeaveScene()
{
    CHiddenObjectsWorld* w = m_pWorld;
    if (w->m_pAbuse)
        w->m_pAbuse->Reset();
    if (w->m_pTutoManager)
        w->m_pTutoManager->StopStep(false);
}

// Clears what is drawn over the scene but reloads no manager, so timers, scripts and objectives
// keep their state. Use ResetSceneManagers when those must start afresh.
void CWorldSceneChange::ClearSceneOverlays()
{
    CHiddenObjectsWorld* w = m_pWorld;
    if (w->m_pParticules)
        w->m_pParticules->ClearAll();
    if (w->m_pFadeManager)
        w->m_pFadeManager->RemoveAllFades();
    if (w->m_pPopupManager) {
        w->m_pPopupManager->HidePopupText(false);
        w->m_pPopupManager->HidePopupMessage(false);
    }
    if (w->m_pToolboxManager)
        w->m_pToolboxManager->CloseToolbox(false);
    if (w->m_pFlashlight)
        w->m_pFlashlight->Reset();
    // Particles are cleared a second time at the end, so any added by the calls above do not
    // outlast this method.
    if (w->m_pParticules)
        w->m_pParticules->ClearAll();
}

// Visual effects go first, then the managers that can fail. The first failure returns at once: if
// the timers fail to reload, drag and drop, scripts and objectives are left as they were.
QSTATUS CWorldSceneChange::ResetSceneManagers(bool objectives)
{
    CHiddenObjectsWorld* w = m_pWorld;
    if (w->m_pParticules)
        w->m_pParticules->ClearAll();
    if (w->m_pFadeManager)
        w->m_pFadeManager->RemoveAllFades();
    if (w->m_pScalingManager)
        w->m_pScalingManager->RemoveAllItems();
    if (w->m_pRotationManager)
        w->m_pRotationManager->RemoveAllItems();
    if (w->m_pPositionManager)
        w->m_pPositionManager->RemoveAllItems();
    if (CPopupManager* popups = w->m_pPopupManager) {
        popups->HidePopupText(false);
        popups->HidePopupMessage(false);
        // Narrator text and label pages are dropped as well, which ClearSceneOverlays leaves in
        // place.
        popups->ClearNarratorText();
        popups->ClearLabelPages();
    }
    if (w->m_pToolboxManager)
        w->m_pToolboxManager->CloseToolbox(false);
    // The order is tutorial, timers, drag and drop. Reload accepts null, so absent managers are
    // passed over.
    if (QFailed(Reload(w->m_pTutoManager)) || QFailed(Reload(w->m_pTimerManager)) ||
        QFailed(Reload(w->m_pDragDropManager)))
        return QS_FAIL;
    if (w->m_pScriptManager && QFailed(w->m_pScriptManager->ClearState()))
        return QS_FAIL;
    // Objectives are reloaded only on request, which lets a caller change scene and keep them.
    if (objectives && QFailed(Reload(w->m_pObjectiveManager)))
        return QS_FAIL;
    return QS_OK;
}

// Without popups there are no label pages to texture, so this succeeds.
QSTATUS CWorldSceneChange::LoadLabelPageTextures()
{
    CPopupManager* popups = m_pWorld->m_pPopupManager;
    return popups ? popups->LoadLabelPageTextures() : QS_OK;
}

// Runs the start handler first, then tells the scripts which way the tutorial is set. The tutorial
// manager is switched before that second call, so a handler that asks it sees the new setting.
void CWorldSceneChange::StartGameScripts(bool tutorialOff)
{
    CScriptManager* scripts = m_pWorld->m_pScriptManager;
    if (!scripts)
        return;
    scripts->OnStart();
    if (m_pWorld->m_pTutoManager)
        m_pWorld->m_pTutoManager->SetOff(tutorialOff);
    if (tutorialOff)
        scripts->OnDisableTutorial();
    else
        scripts->OnEnableTutorial();
}

// The object's queued commands are removed before its script is reset, so none is left waiting on
// the script's old state. A null script only removes the commands.
QSTATUS CWorldSceneChange::ResetObjectScript(int32_t objectIndex, CScriptBase* script)
{
    CHiddenObjectsWorld* w = m_pWorld;
    if (w->m_pCommandManager)
        w->m_pCommandManager->RemoveCommandsByObjectIndex(objectIndex);
    if (w->m_pScriptManager && script && QFailed(w->m_pScriptManager->ResetScript(script)))
        return QS_FAIL;
    return QS_OK;
}

QSTATUS CWorldSceneChange::StopSceneSounds()
{
    CSurroundManager* surround = m_pWorld->m_pSurroundManager;
    // The manager reports success as 0. The comparison binds tighter than && and ?:, so only a
    // present manager with a nonzero result gives QS_FAIL.
    return surround && surround->ClearSoundFlags() != 0 ? QS_FAIL : QS_OK;
}

QSTATUS CWorldSceneChange::PrepareSceneSounds()
{
    CSurroundManager* surround = m_pWorld->m_pSurroundManager;
    return surround && surround->PrepareAllSounds() != 0 ? QS_FAIL : QS_OK;
}

// Passes the manager's own status through, where the two calls above turn a nonzero result into
// QS_FAIL.
QSTATUS CWorldSceneChange::RequestObjectSounds(int32_t objectIndex)
{
    CSurroundManager* surround = m_pWorld->m_pSurroundManager;
    return surround ? surround->RequestObjectSounds(objectIndex) : QS_OK;
}
