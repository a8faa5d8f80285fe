// Objects manager: the change of the current object (request, the change at mid-transition, the
// start of a game), the objects a scene needs with their events and draw order, and the memory
// budget that unloads the models of objects no longer used.
#include <cstring>

#include "HiddenObjects/src.v3/motion/EffectManager.h"
#include "HiddenObjects/src.v3/objects/ChaptersManager.h"
#include "HiddenObjects/src.v3/objects/ObjectsBase.h"
#include "HiddenObjects/src.v3/objects/ObjectsManager.h"
#include "HiddenObjects/src.v3/objects/SceneChange.h"
#include "HiddenObjects/src.v3/objects/TutorialCue.h"
#include "Qualtro3D/3DWorld.h"
#include "QualtroUtils/UtilsString.h"

// Changes what the player sees in two stages. Requests record only a pending object, chapter and
// profile, with -1 for nothing pending, and start the transition; ChangeObject then switches
// profile and chapter, activates the target, loads what it needs and rebuilds the active list.
// RecoverFailedChange falls back to a new game, then to the menu, then gives up. Loading draws on
// the release functions, which walk the loaded list from its least recently used end until a
// counter falls to its target.
uint32_t g_nObjectsManagerLog = 0;

namespace {

// Objects kept loaded when the game is small; a large game keeps a quarter of its objects.
constexpr uint32_t OBJECT_BUDGET_DEFAULT = 28;
// 116 is the first multiple of four whose quarter, 29, exceeds the default of 28, so the budget
// never drops as a game gets more objects.
constexpr uint32_t OBJECT_BUDGET_LARGE_GAME = 116;
// Low word of the world's status when a texture of a model failed to load.
constexpr uint32_t STATUS_CODE_TEXTURE = 9;
// The highest step at or below the chapter that has a script, -1 when none.
int32_t BestScriptStep(const CObjectsBase* object, int32_t chapter)
{
    // A chapter past the last step starts from the last one: chapter 7 with 5 steps starts at 4.
    // An object without steps starts at -1, so the loop does not run and the table is not read.
    int32_t s = chapter < (int32_t)object->m_nChapterStepCount ? chapter : (int32_t)object->m_nChapterStepCount - 1;
    while (s >= 0 && !(object->m_pChapterSteps && object->m_pChapterSteps[s]))
        s--;
    return s;
}

// An object without a type row counts as not auto-loaded. The release passes skip auto-loaded
// objects, and PrepareObjects loads them even when the scene does not use them.
bool IsAutoLoaded(const CObjectsBase* object)
{
    return object->m_pType && object->m_pType->m_bAutoLoaded;
}

bool IsShownByManager(const CObjectsBase* object)
{
    return object->m_pType && object->m_pType->m_bShownByManager;
}

// Out of use: hidden and locked, with no dependency mode.
void TakeOutOfUse(CObjectsBase* object)
{
    // m_bWasShown is left alone on purpose of order: SendShowEvents compares it with m_bShown
    // later and still sends the hide event to an object that drops out of the scene.
    object->m_nDependencyMode = 0;
    object->m_bInUse = 0;
    object->m_bBackground = 0;
    object->m_bShown = 0;
    object->m_bLocked = 1;
}

}  // namespace

// Returns null both for a missing chapter manager and for one without chapters, so callers need a
// single test.
CChapterAccess* CObjectsManager::Chapters() const
{
    return m_pChapters && m_pChapters->HasChapters() ? m_pChapters : nullptr;
}

CProfileGames* CObjectsManager::Profiles() const
{
    return m_pProfiles && m_pProfiles->HasProfiles() ? m_pProfiles : nullptr;
}

// Without chapters the answer is 0. With them it can be -1 after StartGame has cleared the current
// chapter, until ChangeObject sets the new one.
int32_t CObjectsManager::CurrentChapter() const
{
    CChapterAccess* chapters = Chapters();
    return chapters ? chapters->GetCurrentChapter() : 0;
}

bool CObjectsManager::ChapterFlag() const
{
    CChapterAccess* chapters = Chapters();
    return chapters && chapters->GetChapterFlag();
}

// ---------------------------------------------------------------------------------------------
// Requests

QSTATUS CObjectsManager::RequestObjectChange(int32_t objectIndex, int32_t chapter, int32_t fromProfile)
{
    // An argument of -1 keeps the value of an earlier request, so two requests before the
    // transition's middle combine. The profile flag has no such neutral value and is overwritten
    // each time. Nothing is loaded here, so QS_OK says only that the request was recorded.
    if (objectIndex != -1)
        m_nPendingObject = objectIndex;
    if (chapter != -1)
        m_nPendingChapter = chapter;
    m_bPendingFromProfile = fromProfile;
    if (m_pSceneChange)
        m_pSceneChange->StartChangeTransition();
    return QS_OK;
}

// Nothing pending at all counts as reshowing the current object, while a pending profile always
// counts as a real change, even if object and chapter stay the same.
bool CObjectsManager::IsReshowingCurrent() const
{
    if (!m_pCurrent || m_nPendingProfile != -1)
        return false;
    if (m_nPendingObject != -1 && m_nPendingObject != m_pCurrent->m_nObjectIndex)
        return false;
    return m_nPendingChapter == -1 || m_nPendingChapter == CurrentChapter();
}

// Continues the saved game or starts a new one by filling the pending fields, then requests the
// change. The current chapter and profile may be set to -1 on the way, so both are saved first and
// put back if no scene can be requested.
QSTATUS CObjectsManager::StartGame(int32_t newGame)
{
    CProfileGames* profiles = Profiles();
    CChapterAccess* chapters = Chapters();
    const int32_t savedProfile = profiles ? profiles->GetCurrentIndex() : -1;
    SProfileGame game;
    if (!profiles || !profiles->GetGame(savedProfile, &game) || m_nObjectCount == 0)
        return QS_FAIL;
    const int32_t savedChapter = CurrentChapter();

    // A saved game that cannot be read but names its chapter restarts there.
    const bool restart = ChapterFlag() && profiles->CanRestart(savedProfile);
    if (!newGame && (!profiles->CannotContinue(savedProfile) || restart)) {
        // From the menu the chapter is made pending even if its number is unchanged. Setting the
        // current chapter to -1 then makes ChangeObject treat it as a switch and reload the
        // scripts.
        if (game.nChapter != savedChapter || (m_pCurrent && m_pCurrent->m_nKind == OBJECT_KIND_MENU)) {
            m_nPendingChapter = game.nChapter;
            if (chapters)
                chapters->SetCurrentChapter(-1);
        }
        // With -1 as the current profile, ChangeObject enters its profile switch even though the
        // same profile comes back. That is where it decides between restoring the saved state and
        // restarting the chapter.
        if (game.bHasGameData || restart) {
            m_nPendingProfile = savedProfile;
            profiles->SetCurrentProfile(-1);
        }
    } else {
        // A new game begins in the saved chapter only if the chapters flag is set and the number
        // is not negative, otherwise in chapter 0. A chapter without a row falls back to 0 as
        // well.
        int32_t chapter = game.bChaptersFlag && game.nChapter >= 0 ? game.nChapter : 0;
        const ChapterRow* row = chapters ? chapters->GetChapter(chapter) : nullptr;
        if (!row) {
            chapter = 0;
            row = chapters ? chapters->GetChapter(0) : nullptr;
        }
        profiles->StartNewGame(savedProfile, chapters && chapters->GetChapterCount() ? chapter : -1,
                               row ? row->nSceneObject : 0);
        // Read again because StartNewGame has just set up the game: the chapter and scene used
        // below must be those of the new game, not of the old one.
        profiles->GetGame(savedProfile, &game);
        m_nPendingChapter = game.nChapter;
        if (chapters)
            chapters->SetCurrentChapter(-1);
        m_nPendingProfile = -1;
    }

    if (m_pSceneChange)
        m_pSceneChange->StartGameScripts(game.bTutorialOff);

    // RequestObjectChange reads -1 as "keep the pending object" and would succeed, so a scene that
    // names no object has to be caught before the call.
    const int32_t scene = GetObject((int32_t)game.nScene) ? (int32_t)game.nScene : -1;
    if (scene < 0 || QFailed(RequestObjectChange(scene, game.nChapter, 1))) {
        m_nPendingObject = m_nPendingChapter = m_nPendingProfile = -1;
        m_bPendingFromProfile = 0;
        if (chapters)
            chapters->SetCurrentChapter(savedChapter);
        profiles->SetCurrentProfile(savedProfile);
        return QS_FAIL;
    }
    return QS_OK;
}

// Ends the profile's game before the menu is requested, and requests nothing if that fails.
// Success is reported as QS_WAIT, since the menu takes over only when the transition reaches
// ChangeObject.
QSTATUS CObjectsManager::ReturnToMenu()
{
    CProfileGames* profiles = Profiles();
    if (!profiles || !GetMenuObject() || QFailed(profiles->EndGame(profiles->GetCurrentIndex(), true)))
        return QS_FAIL;
    if (QFailed(RequestObjectChange(m_nMenuObject, OBJECT_CHANGE_KEEP, 0)))
        return QS_FAIL;
    return QS_WAIT;
}

// m_nRecovery remembers the last remedy tried, so repeated failures move on instead of looping:
// first a new game, then the menu, then failure. If StartGame fails at once, the same call goes
// straight on to the menu.
QSTATUS CObjectsManager::RecoverFailedChange()
{
    if (m_nRecovery == CHANGE_RECOVERY_NONE) {
        m_nRecovery = CHANGE_RECOVERY_RESTART;
        if (QSucceeded(StartGame(1)))
            return QS_OK;
    }
    if (m_nRecovery == CHANGE_RECOVERY_RESTART && GetMenuObject()) {
        // The restart failed as well: the player gets the menu back.
        m_nRecovery = CHANGE_RECOVERY_MENU;
        // The player's profile stays current, without its saved state.
        CProfileGames* profiles = Profiles();
        if (profiles && profiles->GetCurrentIndex() < 0 && m_nPendingProfile != -1)
            profiles->SetCurrentProfile(m_nPendingProfile);
        // Cleared so that ChangeObject, finding a current profile and none pending, skips the
        // profile switch and does not try to restore the state that failed.
        m_nPendingProfile = -1;
        return RequestObjectChange(m_nMenuObject, OBJECT_CHANGE_KEEP, 0);
    }
    // Nothing can be shown: the program ends with the failure's message.
    m_nRecovery = CHANGE_RECOVERY_NONE;
    // A message left by the step that failed is more precise and is kept; the general text fills
    // in only when there is none.
    if (m_pContext->m_szLastError[0] == 0)
        StrFormatW(m_pContext->m_szLastError, WORLD_TEXT_SIZE, u"%s", u"The scene could not be loaded");
    return QS_FAIL;
}

// ---------------------------------------------------------------------------------------------
// The change at mid-transition

QSTATUS CObjectsManager::ChangeObject()
{
    // The order matters: profile, then chapter, then script reload, then the target and its
    // dependencies, then loading. Each stage reads what the one before has set, such as
    // CurrentChapter() during the reload. A failure returns at once, with the earlier stages
    // already done.
    CProfileGames* profiles = Profiles();
    CChapterAccess* chapters = Chapters();
    CSceneChange* change = m_pSceneChange;
    if (change && QFailed(change->StopSceneSounds()))
        return QS_FAIL;

    // Profile switch.
    bool broken = false, restoring = false;
    int32_t profile = profiles ? profiles->GetCurrentIndex() : -1;
    if (profiles && (profile < 0 || (m_nPendingProfile != -1 && m_nPendingProfile != profile))) {
        profile = m_nPendingProfile != -1 ? m_nPendingProfile : 0;
        profiles->SetCurrentProfile(profile);
        SProfileGame game;
        const bool found = profiles->GetGame(profile, &game);
        // The two flags exclude each other and choose the path below: broken restarts the chapter
        // of an unreadable save, restoring puts saved game data back. With neither, objects simply
        // start.
        broken = ChapterFlag() && profiles->CanRestart(profile);
        restoring = found && game.bHasGameData && !broken;
    }

    // Chapter switch; a change within the chapter that is not from a profile keeps every script.
    bool chapterChanged = false;
    if (chapters) {
        const int32_t current = chapters->GetCurrentChapter();
        if (current == -1 || (m_nPendingChapter != -1 && m_nPendingChapter != current)) {
            if (QFailed(chapters->SetCurrentChapter(m_nPendingChapter != -1 ? m_nPendingChapter : 0)))
                return QS_FAIL;
            chapterChanged = true;
        }
    }
    m_nPendingChapter = -1;
    if (chapterChanged || m_bPendingFromProfile) {
        if (QFailed(ResetManagers(CurrentChapter() == 0)) ||
            QFailed(ReloadObjectsForChapter(chapterChanged, broken, restoring)))
            return QS_FAIL;
    }

    // Without a pending object the chapter's own scene is the target. If there is no chapter row
    // either, the target is -1 and ActivateObject fails.
    int32_t target = m_nPendingObject;
    if (target == -1) {
        const ChapterRow* row = chapters ? chapters->GetChapter(CurrentChapter()) : nullptr;
        target = row ? (int32_t)row->nSceneObject : -1;
    }
    const int32_t fromProfile = m_bPendingFromProfile;
    if (QFailed(ActivateObject(target, fromProfile, nullptr)))
        return QS_FAIL;

    QSTATUS result;
    // The position of LoadProfile differs by case. A broken save is loaded first, and the objects
    // then start normally. A restored save is loaded after the objects, which are prepared with
    // start 0 so that their start events do not run ahead of the saved state.
    if (broken) {
        result = profiles->LoadProfile(profile);
        if (QSucceeded(result))
            result = PrepareObjects(target, fromProfile, 1);
    } else if (restoring) {
        result = PrepareObjects(target, fromProfile, 0);
        if (QSucceeded(result))
            result = profiles->LoadProfile(profile);
    } else {
        result = PrepareObjects(target, fromProfile, 1);
    }
    if (QSucceeded(result) && (broken || restoring) && change)
        result = change->LoadLabelPageTextures();
    if (QFailed(result))
        return QS_FAIL;

    // Cleared only once the objects are ready: after an earlier failure RecoverFailedChange can
    // still read which profile was meant.
    m_nPendingProfile = -1;
    if (QFailed(PrepareActiveObjects(restoring)))
        return QS_FAIL;
    if (change && QFailed(change->PrepareSceneSounds()))
        return QS_FAIL;
    return QS_OK;
}

// Objects whose best script step is the loaded one are skipped on a chapter change. With scripts
// at steps 0 and 3 and step 0 loaded, chapter 2 gives 0 again and the object keeps running, while
// chapter 3 gives 3 and it reloads. Without the chapter flag, or without a chapter change, no
// object is skipped.
QSTATUS CObjectsManager::ReloadObjectsForChapter(bool chapterChanged, bool broken, bool restoring)
{
    const int32_t chapter = CurrentChapter();
    const bool chapterFlag = ChapterFlag();
    for (int32_t i = 0; i < m_nObjectCount; i++) {
        CObjectsBase* o = m_ppObjects[i];
        if (!o)
            continue;
        // Objects whose script stays the same for the new chapter keep running.
        if (chapterChanged && chapterFlag &&
            (!o->IsScriptLoaded() || BestScriptStep(o, chapter) == o->m_nLoadedStep))
            continue;
        QSTATUS result;
        if (!broken && !restoring && chapterChanged && chapterFlag) {
            result = o->ReloadScript();
        } else {
            // Profile changes read the element infos afresh. Only a broken save also gets its
            // chapter script loaded here.
            result = o->ReloadElementInfos();
            if (QSucceeded(result) && broken && !restoring)
                result = o->LoadScript(chapter, true);
        }
        if (QFailed(result))
            return QS_FAIL;
        // The start state is 0 before the start event, 1 once that event and PrepareRun have
        // succeeded, and 2 after the run event. Back at 0, the object counts as not started with
        // its new script.
        o->m_nStartState = 0;
    }
    return QS_OK;
}

QSTATUS CObjectsManager::PrepareActiveObjects(bool restoring)
{
    // Follows the nodes' own links instead of GetNext, so a call in the loop that moves the list's
    // cursor does not upset the walk.
    for (FIFONode* node = m_listActive.GetFirst() ? m_listActive.GetCurrentNode() : nullptr; node;
         node = node->m_pNext) {
        CObjectsBase* o = (CObjectsBase*)node->m_value;
        // Needed only after a restore, when PrepareObjects has skipped PrepareRun. Objects still
        // at state 0 have not started and are left out.
        if (restoring && o->m_nStartState != 0 && QFailed(o->PrepareRun()))
            return QS_FAIL;
        if (QFailed(o->PrepareElementSounds()))
            return QS_FAIL;
        if (o->m_pEffects && QFailed(o->m_pEffects->Restart()))
            return QS_FAIL;
        if (m_pSceneChange && QFailed(m_pSceneChange->RequestObjectSounds(o->m_nObjectIndex)))
            return QS_FAIL;
    }
    return QS_OK;
}

void CObjectsManager::ClearClickEffects()
{
    if (CObjectsBase* effects = GetObject(m_nEffectsObject))
        effects->ClearClickEffects();
}

// Without a scene change object this does nothing and succeeds; the click effects are not cleared
// then either.
QSTATUS CObjectsManager::ResetManagers(bool objectives)
{
    if (!m_pSceneChange)
        return QS_OK;
    ClearClickEffects();
    return m_pSceneChange->ResetSceneManagers(objectives);
}

// ---------------------------------------------------------------------------------------------
// The objects of a scene

QSTATUS CObjectsManager::ActivateObject(int32_t objectIndex, int32_t fromProfile, uint8_t* needsLoading)
{
    if (m_pSceneChange)
        m_pSceneChange->LeaveScene();

    // Only objects of the old active list are taken out of use, and the list is emptied before the
    // target is checked. A bad index therefore fails with no object active.
    for (uintptr_t v = m_listActive.GetFirst(); v; v = m_listActive.GetNext())
        TakeOutOfUse((CObjectsBase*)v);
    m_listActive.RemoveAll();

    CObjectsBase* target = GetObject(objectIndex);
    if (!target)
        return QS_FAIL;
    // The target is in use before its script runs, and all four flags are set after the dependency
    // event, so they hold whatever the event did to them.
    target->m_bInUse = 1;
    if (!target->IsScriptLoaded() && QFailed(target->LoadScript(CurrentChapter(), false)))
        return QS_FAIL;
    // The script names the objects the scene needs.
    if (QFailed(target->CallScriptEvent(SCRIPT_ENTRY_DEPENDENCIES)))
        return QS_FAIL;
    target->m_bInUse = 1;
    target->m_bBackground = 0;
    target->m_bShown = 1;
    target->m_bLocked = 0;

    // Optional result: 1 when at least one object in use still has no model, which tells the
    // caller that loading lies ahead.
    if (needsLoading) {
        *needsLoading = 0;
        for (int32_t i = 0; i < m_nObjectCount; i++)
            if (m_ppObjects[i] && m_ppObjects[i]->m_bInUse && !m_ppObjects[i]->IsModelLoaded())
                *needsLoading = 1;
    }
    return QS_OK;
}

uint32_t CObjectsManager::GetObjectBudget() const
{
    // 115 objects round down to 112 and get the default of 28; 119 round down to 116 and get 119 /
    // 4 = 29; 120 get 30.
    const uint32_t count = m_nObjectCount > 0 ? (uint32_t)m_nObjectCount : 0;
    return (count & ~3u) >= OBJECT_BUDGET_LARGE_GAME ? count / 4 : OBJECT_BUDGET_DEFAULT;
}

void CObjectsManager::StepProgress()
{
    if (m_pSceneChange)
        m_pSceneChange->StepProgress();
}

QSTATUS CObjectsManager::PrepareObjects(int32_t objectIndex, int32_t releaseTexturesFirst, int32_t start)
{
    CSceneChange* change = m_pSceneChange;
    // The request is used up before anything can fail, so a failed preparation does not leave it
    // pending.
    m_nPendingObject = -1;
    m_bPendingFromProfile = 0;
    CObjectsBase* target = GetObject(objectIndex);
    if (!target)
        return QS_FAIL;
    // Taken before m_pCurrent is replaced: progress is reported only when an object was already
    // current, not for the first one.
    const bool hadCurrent = m_pCurrent != nullptr;
    m_pCurrent = target;
    if (target->IsLevel()) {
        if (CProfileGames* profiles = Profiles())
            profiles->SetCurrentPlace((uint32_t)objectIndex, CurrentChapter());
        m_pLastLevel = target;
        m_nLevelObject = objectIndex;
    }

    if (change) {
        change->ClearSceneOverlays();
        ClearClickEffects();
    }

    // What is still to load, and the budget for it.
    uint32_t missing = 0, missingCost = 0;
    // Counts objects in use whose model is not loaded. The number feeds the progress range and the
    // object budget, the cost the texture budget.
    for (int32_t i = 0; i < m_nObjectCount; i++) {
        const CObjectsBase* o = m_ppObjects[i];
        if (o && o->m_bInUse && !o->IsModelLoaded()) {
            missing++;
            missingCost += o->m_nTextureCost;
        }
    }
    if (missing && hadCurrent && change) {
        change->SetProgressRange(1, missing + 1);
        change->StepProgress();
    }
    QSTATUS released;
    // Three ways to make room. A change from a profile unloads all that may go. If the textures
    // fit, or the budget is negative and so unlimited, only the object count matters: with a
    // budget of 28, 26 loaded and 5 missing, the target is 23. Otherwise textures go until the
    // missing cost fits under the budget.
    if (releaseTexturesFirst) {
        released = OnReleaseTexturesMemory(0);
    } else if (m_nTextureBudget < 0 || (int64_t)m_nTextureBudget >= (int64_t)missingCost + m_nTextureUsed) {
        const uint32_t budget = GetObjectBudget();
        released = budget < missing + m_nLoadedCount ? OnReleaseObjectsMemory((int64_t)budget - missing) : QS_OK;
    } else {
        released = OnReleaseTexturesMemory((int64_t)m_nTextureBudget - missingCost);
    }
    if (QFailed(released))
        return QS_FAIL;

    for (int32_t i = 0; i < m_nObjectCount; i++) {
        CObjectsBase* o = m_ppObjects[i];
        if (!o)
            continue;
        if (o->IsModelLoaded() || (!o->m_bInUse && !IsAutoLoaded(o))) {
            if (o->m_bInUse && QFailed(o->LoadReleaseSounds()))
                return QS_FAIL;
        } else {
            if (QFailed(LoadObjectForScene(o, target, &missingCost, start != 0)))
                return QS_FAIL;
            if (hadCurrent)
                StepProgress();
        }
        if (o->m_bInUse) {
            // Find leaves the list's cursor on the object, which MoveCurrentToHead then moves. The
            // head is the most recently used end, so objects of this scene are the last to be
            // unloaded.
            if (m_listLoaded.Find((uintptr_t)o))
                m_listLoaded.MoveCurrentToHead();
            // A scrolling object that is not the target stays in use but hidden and locked. Popups
            // and toolbox are hidden too, yet stay unlocked unless they are behind.
            const bool behind = o->m_bScrollCamera && o != target;
            o->m_bShown = behind || o->m_nKind == OBJECT_KIND_POPUPS || o->m_nKind == OBJECT_KIND_TOOLBOX ? 0 : 1;
            o->m_bLocked = behind ? 1 : 0;
        } else {
            o->m_bShown = 0;
            o->m_bLocked = 1;
        }
        SendShowEvents(o);
    }

    // A separate pass, so that each object of the scene has been loaded, started and sent its show
    // events before the first run event. State 2 keeps the event from being sent twice.
    for (int32_t i = 0; i < m_nObjectCount; i++) {
        CObjectsBase* o = m_ppObjects[i];
        if (o && o->IsModelLoaded() && o->m_bShown && o->m_bInUse && o->m_nStartState == 1) {
            o->CallScriptEvent(SCRIPT_ENTRY_RUN);
            o->m_nStartState = 2;
        }
    }

    RebuildActiveList(target);
    for (uintptr_t v = m_listActive.GetFirst(); v; v = m_listActive.GetNext())
        if (QFailed(((CObjectsBase*)v)->UpdateComponents()))
            return QS_FAIL;

    if (target->m_bScrollCamera)
        for (uintptr_t v = m_listActive.GetFirst(); v; v = m_listActive.GetNext())
            if (v != (uintptr_t)target && ((CObjectsBase*)v)->IsLevel())
                ((CObjectsBase*)v)->m_bBackground = 1;
    target->RefreshGlobalDim();
    if (m_pTutorial)
        m_pTutorial->ShowNextStep();
    return QS_OK;
}

// Loads model, sounds and script, and retries with a smaller texture budget when textures run out.
// Failure of an optional dependency, or of a scrolling object behind the target, returns QS_OK
// with the object not fully loaded and its cost still in *pending.
QSTATUS CObjectsManager::LoadObjectForScene(CObjectsBase* o, CObjectsBase* target, uint32_t* pending, bool start)
{
    while (QFailed(o->LoadReleaseModel(o->m_nObjectIndex)) || QFailed(o->LoadReleaseSounds())) {
        // An optional dependency may stay unloaded.
        if (o->m_nDependencyMode == 1)
            return QS_OK;
        // Only texture failures are worth a retry. A budget of 0 ends the loop, and the shrinking
        // always gets there: 100, 66, 44, 28, 18, 12, 8, 4, 2, 0.
        if (m_nTextureBudget == 0 || ((uint32_t)m_pContext->m_nLastError & 0xFFFFu) != STATUS_CODE_TEXTURE)
            return QS_FAIL;
        if (o->m_bScrollCamera && o != target)
            return QS_OK;
        // Textures ran out: two thirds of the budget, an even number, and the oldest go.
        const uint32_t base = m_nTextureBudget < 0 ? m_nTextureUsed : (uint32_t)m_nTextureBudget;
        // An unlimited budget becomes a real one here, based on what is in use, and the lower
        // value stays for later scenes. The product is formed in 64 bits so that doubling cannot
        // overflow.
        m_nTextureBudget = (int32_t)((uint64_t)base * 2 / 3) & ~1;
        if (QFailed(OnReleaseTexturesMemory((int64_t)m_nTextureBudget - *pending)))
            return QS_FAIL;
    }
    if (QFailed(o->LoadScript(CurrentChapter(), false)))
        return QS_FAIL;
    if (start) {
        if (o->m_nStartState == 0) {
            if (QFailed(o->PrepareStart()))
                return QS_FAIL;
            // A start event that fails is not an error for the scene: the object stays at state 0
            // and gets no run event.
            if (QSucceeded(o->CallScriptEvent(SCRIPT_ENTRY_START)) && QSucceeded(o->PrepareRun()))
                o->m_nStartState = 1;
        } else if (QFailed(o->PrepareRun())) {
            return QS_FAIL;
        }
    }
    *pending = *pending > o->m_nTextureCost ? *pending - o->m_nTextureCost : 0;
    return QS_OK;
}

// Focus is sent each time a shown object is prepared, show and hide only when visibility differs
// from the last call, which m_bWasShown records. Objects that the manager shows itself get none of
// these.
void CObjectsManager::SendShowEvents(CObjectsBase* o)
{
    if (IsShownByManager(o))
        return;
    if (o->m_bShown) {
        o->CallScriptEvent(SCRIPT_ENTRY_FOCUS);
        if (!o->m_bWasShown) {
            o->CallScriptEvent(SCRIPT_ENTRY_SHOW);
            if (o->m_pLoadedList)
                o->Services()->BurnCommands(o->m_pLoadedList, 1, o->m_nObjectIndex, -1, -1);
        }
    } else if (o->m_bWasShown) {
        o->CallScriptEvent(SCRIPT_ENTRY_HIDE);
    }
    o->m_bWasShown = o->m_bShown;
}

void CObjectsManager::RebuildActiveList(CObjectsBase* target)
{
    // Levels first, interface objects over them, the target last within its group.
    const auto append = [&](bool levels) {
        // Other objects keep their index order. With levels 2 and 5, interface objects 1 and 3 and
        // target 2, the list becomes 5, 2, 1, 3; with target 3 it is 2, 5, 1, 3.
        for (int32_t i = 0; i < m_nObjectCount; i++) {
            CObjectsBase* o = m_ppObjects[i];
            if (o && o != target && o->IsModelLoaded() && o->m_bInUse && o->IsLevel() == levels)
                m_listActive.AddTail((uintptr_t)o);
        }
        if (target->IsLevel() == levels)
            m_listActive.AddTail((uintptr_t)target);
    };
    m_listActive.RemoveAll();
    append(true);
    append(false);
}

// ---------------------------------------------------------------------------------------------
// Memory budget

void CObjectsManager::AddLoadedObject(CObjectsBase* object)
{
    if (!object)
        return;
    // An object unloaded earlier may still be in the list and is then moved, not added twice. The
    // counters below rise on each call, so call this once per load.
    if (m_listLoaded.Find((uintptr_t)object))
        m_listLoaded.MoveCurrentToHead();
    else
        m_listLoaded.AddHead((uintptr_t)object);
    m_nTextureUsed += object->m_nTextureCost;
    m_nLoadedCount++;
    if (object->IsLevel())
        m_nLoadedLevels++;
}

void CObjectsManager::RemoveLoadedObject(CObjectsBase* object)
{
    // The object keeps its place in the loaded list: the release passes skip unloaded objects.
    if (!object)
        return;
    // The counters are unsigned and stop at 0 instead of wrapping to a huge value, which would
    // make the release passes unload everything they can.
    m_nTextureUsed = m_nTextureUsed > object->m_nTextureCost ? m_nTextureUsed - object->m_nTextureCost : 0;
    m_nLoadedCount = m_nLoadedCount ? m_nLoadedCount - 1 : 0;
    if (object->IsLevel() && m_nLoadedLevels)
        m_nLoadedLevels--;
}

// measure picks the counter to bring down, texture use or loaded objects, and is read again at
// each node, so the walk stops as soon as the target is met. Missing the target is not an error:
// QS_OK may also mean that nothing more could go. A negative target acts like 0.
QSTATUS CObjectsManager::ReleaseLeastUsed(uint32_t CObjectsManager::*measure, int64_t target, const char16_t* line,
                                          const char16_t* dependencyLine)
{
    // First the objects out of use, then the optional dependencies of the scene.
    for (int pass = 0; pass < 2; pass++) {
        const bool dependencies = pass == 1;
        FIFONode* node = m_listLoaded.GetLast() ? m_listLoaded.GetCurrentNode() : nullptr;
        for (; node && (int64_t)(this->*measure) > target; node = node->m_pPrev) {
            CObjectsBase* o = (CObjectsBase*)node->m_value;
            if (!o->IsModelLoaded() || IsAutoLoaded(o))
                continue;
            // The first pass leaves alone whatever is in use. The second takes only objects in use
            // with dependency mode 1, so the target and its required objects stay loaded.
            if (dependencies ? !(o->m_bInUse && o->m_nDependencyMode == 1) : o->m_bInUse)
                continue;
            WriteLog(m_pContext->m_szLogPath, g_nObjectsManagerLog, dependencies ? dependencyLine : line,
                     o->m_pszName ? o->m_pszName : "");
            if (QFailed(o->ReleaseModel(false)) || QFailed(o->ReleaseSounds()))
                return QS_FAIL;
        }
        if ((int64_t)(this->*measure) <= target)
            return QS_OK;
    }
    return QS_OK;
}

QSTATUS CObjectsManager::OnReleaseTexturesMemory(int64_t target)
{
    return ReleaseLeastUsed(&CObjectsManager::m_nTextureUsed, target,
                            u"# CObjectsManager::OnReleaseTexturesMemory \"%S\"\n",
                            u"# CObjectsManager::OnReleaseTexturesMemory *\"%S\"\n");
}

QSTATUS CObjectsManager::OnReleaseObjectsMemory(int64_t target)
{
    return ReleaseLeastUsed(&CObjectsManager::m_nLoadedCount, target,
                            u"# CObjectsManager::OnReleaseObjectsMemory \"%S\"\n",
                            u"# CObjectsManager::OnReleaseObjectsMemory *\"%S\"\n");
}

// ---------------------------------------------------------------------------------------------
// Restart of one object

QSTATUS CObjectsManager::RestartObject(int32_t objectIndex, int32_t step)
{
    CObjectsBase* object = GetObject(objectIndex);
    if (!object)
        return QS_FAIL;
    // Comes before ClearScriptState and LoadScript because it is given the object's present
    // script.
    if (m_pSceneChange && QFailed(m_pSceneChange->ResetObjectScript(objectIndex, object->m_pScript)))
        return QS_FAIL;
    if (QFailed(object->ClearScriptState()) || QFailed(object->LoadScript(step, false)))
        return QS_FAIL;
    object->m_nStartState = 0;
    // Only a loaded, visible object in use starts again at once, through the same states as in a
    // scene change: start event, PrepareRun, state 1, run event, state 2. Others keep state 0.
    if (object->IsModelLoaded() && object->IsScriptLoaded() && object->m_bShown && object->m_bInUse) {
        if (QFailed(object->PrepareStart()))
            return QS_FAIL;
        if (QSucceeded(object->CallScriptEvent(SCRIPT_ENTRY_START)) && QSucceeded(object->PrepareRun())) {
            object->m_nStartState = 1;
            object->CallScriptEvent(SCRIPT_ENTRY_RUN);
            object->m_nStartState = 2;
        }
    }
    return QS_OK;
}
