/*
 * Forwards requests from scene objects and their scripts to the managers the world holds, so the
 * callers need not know the world's layout. A request reads its manager at call time and has a
 * fixed answer when it is absent: -1 for an index, null for a pointer, 0 for a count, and usually
 * QS_FAIL for work that cannot be done. Element look-ups, commands, script calls and timers go
 * through separate managers, linked by object indices, command handles and wait tags that the
 * caller carries between them. A group of plain getters hands out the managers themselves for
 * callers that need more than one call.
 */
#include "HiddenObjects/src.v3/objects/CommandManager.h"
#include "HiddenObjects/src.v3/objects/ChaptersManager.h"
#include "HiddenObjects/src.v3/objects/DraggingInertia.h"
#include "HiddenObjects/src.v3/objects/Groups.h"
#include "HiddenObjects/src.v3/objects/ObjectsBase.h"
#include "HiddenObjects/src.v3/objects/ObjectsManager.h"
#include "HiddenObjects/src.v3/objects/TimerManager.h"
#include "HiddenObjects/src.v3/profile/ProfileManager.h"
#include "HiddenObjects/src.v3/screen/TutoManager.h"
#include "HiddenObjects/src.v3/script/ScriptManager.h"
#include "HiddenObjects/src.v3/sound/SurroundManager.h"
#include "HiddenObjects/src.v3/world/HiddenObjectsWorld.h"
#include "HiddenObjects/src.v3/world/WorldServices.h"
#include "Qualtro3D_ToolBox/Font/FontTypes.h"
#include "Qualtro3D_ToolBox/ManagedWorld/StringsManager.h"

// A negative count is reported as 0, so callers can use the result as a loop bound.
int32_t CWorldSceneServices::GetObjectCount()
{
    CObjectsManager* objects = m_pWorld->m_pObjectsManager;
    return objects && objects->m_nObjectCount > 0 ? objects->m_nObjectCount : 0;
}

// Null when the world has no objects manager; otherwise the manager decides what an index out of
// range gives.
CObjectsBase* CWorldSceneServices::GetObject(int32_t objectIndex)
{
    CObjectsManager* objects = m_pWorld->m_pObjectsManager;
    return objects ? objects->GetObject(objectIndex) : nullptr;
}

// Without a manager the answer is -1, which is not a usable index, so test it before calling
// GetObject.
int32_t CWorldSceneServices::FindObjectIndex(const char* name)
{
    CObjectsManager* objects = m_pWorld->m_pObjectsManager;
    return objects ? objects->FindObjectIndex(name) : -1;
}

int32_t CWorldSceneServices::FindObjectByKind(const char* name, int32_t kind)
{
    CObjectsManager* objects = m_pWorld->m_pObjectsManager;
    return objects ? objects->FindObjectByKind(name, kind) : -1;
}

// The current object may be unset even when the manager exists, so both are tested before the
// index is read; either gap gives -1.
int32_t CWorldSceneServices::GetCurrentObjectIndex()
{
    CObjectsManager* objects = m_pWorld->m_pObjectsManager;
    return objects && objects->m_pCurrent ? objects->m_pCurrent->m_nObjectIndex : -1;
}

// Has no status to return: without an objects manager the request simply disappears.
void CWorldSceneServices::StartUnzoom()
{
    if (CObjectsManager* objects = m_pWorld->m_pObjectsManager)
        objects->StartUnzoom();
}

// On QS_FAIL for want of a manager, neither output is written, so callers must not read them after
// a failure.
QSTATUS CWorldSceneServices::ResolveElementReference(const char* reference, int32_t* objectIndex,
                                                     int32_t* elementIndex)
{
    CObjectsManager* objects = m_pWorld->m_pObjectsManager;
    return objects ? objects->ResolveElementReference(reference, objectIndex, elementIndex) : QS_FAIL;
}

// A plain pick at a point: the manager's further options are fixed to zero, -1 and null, so
// callers that need them have to go to the manager.
QSTATUS CWorldSceneServices::PickElement(float x, float y, SPickRecord* pick)
{
    CObjectsManager* objects = m_pWorld->m_pObjectsManager;
    return objects ? objects->PickElement(x, y, pick, 0.0f, -1, nullptr, nullptr) : QS_FAIL;
}

// Both outputs are always written. Without an objects manager or an inertia object, the velocity
// is (0, 0) and the friction 0, which reads as no throw at all.
void CWorldSceneServices::GetThrow(C3DVector2* velocity, float* friction)
{
    CObjectsManager* objects = m_pWorld->m_pObjectsManager;
    const CDraggingInertia* inertia = objects ? objects->GetInertia() : nullptr;
    *velocity = inertia ? C3DVector2{inertia->GetVelocityX(), inertia->GetVelocityY()} : C3DVector2{0.0f, 0.0f};
    *friction = inertia ? inertia->GetFriction() : 0.0f;
}

// Lets callers tell a missing command manager apart from calls that had no effect, since locking,
// unlocking and removing do nothing without one.
bool CWorldSceneServices::HasCommands()
{
    return m_pWorld->m_pCommandManager != nullptr;
}

// The handle is taken by reference, so the manager receives a non-null address. A lock is undone
// by UnlockCommand with the same handle.
void CWorldSceneServices::LockCommand(const CommandHandle& handle)
{
    if (CCommandManager* commands = m_pWorld->m_pCommandManager)
        commands->LockCommand(&handle);
}

void CWorldSceneServices::UnlockCommand(const CommandHandle& handle)
{
    if (CCommandManager* commands = m_pWorld->m_pCommandManager)
        commands->UnlockCommand(&handle);
}

// Returns true without a command manager, so a caller that waits for its command to burn is not
// held up by one that could never have been queued.
bool CWorldSceneServices::BurnCommand(const CommandHandle& handle, int32_t event, int32_t a, int32_t b, int32_t c)
{
    CCommandManager* commands = m_pWorld->m_pCommandManager;
    return !commands || commands->OnBurnCommand(&handle, event, a, b, c);
}

// The slot is passed together with its magic number, so the manager can tell the command meant
// from a later one in the same slot.
void CWorldSceneServices::RemoveCommand(int32_t slot, uint32_t magic)
{
    if (CCommandManager* commands = m_pWorld->m_pCommandManager)
        commands->RemoveCommandByIndex(slot, magic);
}

// The values and the word describing their types travel as a pair and must match, as uintptr_t
// alone does not say what a value holds. A missing script manager gives QS_FAIL.
QSTATUS CWorldSceneServices::CallOwnerFunction(int32_t owner, const char* name, uint32_t callTag, bool resume,
                                               const uintptr_t* values, uint32_t typeWord)
{
    CScriptManager* scripts = m_pWorld->m_pScriptManager;
    return scripts ? scripts->CallOwnerFunction(owner, name, callTag, resume, values, typeWord) : QS_FAIL;
}

// Same call by function index in place of name. The flag before the values is keep here and resume
// in the version by name, so the two are not interchangeable.
QSTATUS CWorldSceneServices::CallOwnerFunctionByIndex(int32_t owner, int32_t index, uint32_t callTag, bool keep,
                                                      const uintptr_t* values, uint32_t typeWord)
{
    CScriptManager* scripts = m_pWorld->m_pScriptManager;
    return scripts ? scripts->CallOwnerFunctionByIndex(owner, index, callTag, keep, values, typeWord) : QS_FAIL;
}

// Calls visit once for each element the script manager finds in the list, in the order found. A
// null list or a missing manager gives no visits and no error.
void CWorldSceneServices::WalkElementList(const char* list, int32_t caller, const char16_t* builtin, int32_t file,
                                          int32_t line, const std::function<void(int32_t, int32_t)>& visit)
{
    CScriptManager* scripts = m_pWorld->m_pScriptManager;
    if (!scripts || !list)
        return;
    // The iterator carries the position from one search to the next, and visit runs between two
    // searches, so a callback acts on an element before the following one is looked up.
    SElementListIterator it;
    // The walkers copy each token for its look-up and never write to the list.
    char* text = const_cast<char*>(list);
    for (bool found = scripts->FindFirstElement(&it, text, caller, builtin, file, line, false); found;
         found = scripts->FindNextElement(&it, builtin, file, line, false))
        visit(it.nObject, it.nElement);
}

void CWorldSceneServices::ShowNextStep()
{
    if (CTutoManager* tutorial = m_pWorld->m_pTutoManager)
        tutorial->ShowNextStep();
}

// The object index and key given here are the pair RemoveTimer takes, so a caller that may cancel
// the timer must keep both.
QSTATUS CWorldSceneServices::AddTimer(const char* function, const char* parameter, int32_t mode, uint32_t stepMask,
                                      float seconds, int32_t objectIndex, int32_t key)
{
    CTimerManager* timers = m_pWorld->m_pTimerManager;
    return timers ? timers->AddTimer(function, parameter, mode, stepMask, seconds, objectIndex, key) : QS_FAIL;
}

void CWorldSceneServices::RemoveTimer(int32_t objectIndex, int32_t key)
{
    if (CTimerManager* timers = m_pWorld->m_pTimerManager)
        timers->RemoveTimer(objectIndex, key);
}

// The handle comes back through out. Without a manager the call fails and out is not written, so
// it must not be locked or burned afterwards.
QSTATUS CWorldSceneServices::AddCommand(int32_t objectIndex, uint8_t kind, int32_t action, int32_t event,
                                        int32_t waitTag, int32_t valueA, int32_t valueB, CommandHandle* out)
{
    CCommandManager* commands = m_pWorld->m_pCommandManager;
    return commands ? commands->AddCommand(objectIndex, kind, action, event, waitTag, valueA, valueB, out) : QS_FAIL;
}

// Takes no handle and so depends on order: it belongs directly after the AddCommand it undoes,
// before anything else queues a command.
void CWorldSceneServices::RemoveLastCommand()
{
    if (CCommandManager* commands = m_pWorld->m_pCommandManager)
        commands->RemoveLastCommand();
}

// Selects commands by object, action, event and wait tag, for callers that hold no handle.
void CWorldSceneServices::RemoveFunctionCommands(int32_t objectIndex, int32_t action, int32_t event, int32_t waitTag)
{
    if (CCommandManager* commands = m_pWorld->m_pCommandManager)
        commands->RemoveCommandByFunctionIndex(objectIndex, action, event, waitTag);
}

// Null without a groups manager. FindGroup gives the index to pass here, or -1.
const GroupRecord* CWorldSceneServices::GetGroup(int32_t group)
{
    CGroups* groups = m_pWorld->m_pGroups;
    return groups ? groups->GetGroup(group) : nullptr;
}

int32_t CWorldSceneServices::FindGroup(const char* name)
{
    CGroups* groups = m_pWorld->m_pGroups;
    return groups ? groups->FindGroup(name) : -1;
}

// False without profiles: with no current profile, none can be held.
bool CWorldSceneServices::IsCurrentProfileHeld()
{
    CProfileManager* profiles = m_pWorld->m_pProfileManager;
    return profiles && profiles->IsCurrentProfileHeld();
}

int32_t CWorldSceneServices::GetProfileCount()
{
    CProfileManager* profiles = m_pWorld->m_pProfileManager;
    return profiles ? profiles->GetProfileCount() : 0;
}

int32_t CWorldSceneServices::GetChapterCount()
{
    CChaptersManager* chapters = m_pWorld->m_pChaptersManager;
    return chapters ? chapters->GetChapterCount() : 0;
}

// Only the request is made here. OnMainStarted looks at the pending object before it lets the
// world go idle.
QSTATUS CWorldSceneServices::RequestObjectChange(int32_t objectIndex, int32_t chapter)
{
    CObjectsManager* objects = m_pWorld->m_pObjectsManager;
    return objects ? objects->RequestObjectChange(objectIndex, chapter, 0) : QS_FAIL;
}

// Both managers are checked before anything changes, so a failure leaves the current profile
// alone.
QSTATUS CWorldSceneServices::StartProfileGame(int32_t profile)
{
    CProfileManager* profiles = m_pWorld->m_pProfileManager;
    CObjectsManager* objects = m_pWorld->m_pObjectsManager;
    if (!profiles || !objects)
        return QS_FAIL;
    // The profile is selected first because StartGame takes no profile argument.
    profiles->SetCurrentProfile(profile);
    // A game that cannot start leaves the scene as it is; the command still waits for the change.
    objects->StartGame(0);
    return QS_OK;
}

// The world goes idle only when no object change is pending, marked by -1. With object 5 pending,
// for example, the state is left alone, so the change is not cut short.
void CWorldSceneServices::OnMainStarted()
{
    CObjectsManager* objects = m_pWorld->m_pObjectsManager;
    if (!objects || objects->m_nPendingObject == -1)
        m_pWorld->SetState(WORLD_STATE_IDLE);
}

// These getters return the world's pointers as they are. A manager may be absent, so callers must
// test for null, and should ask again rather than keep the pointer.
CScriptManager* CWorldSceneServices::GetScriptManager() { return m_pWorld->m_pScriptManager; }
CObjectsManager* CWorldSceneServices::GetObjectsManager() { return m_pWorld->m_pObjectsManager; }
CExtraTextManager* CWorldSceneServices::GetExtraTexts() { return m_pWorld->m_pExtraTextManager; }
CObjectiveManager* CWorldSceneServices::GetObjectives() { return m_pWorld->m_pObjectiveManager; }
CDragDropManager* CWorldSceneServices::GetDragDrop() { return m_pWorld->m_pDragDropManager; }
CPositionManager* CWorldSceneServices::GetPositions() { return m_pWorld->m_pPositionManager; }
CScalingManager* CWorldSceneServices::GetScales() { return m_pWorld->m_pScalingManager; }
CParticules* CWorldSceneServices::GetParticles() { return m_pWorld->m_pParticules; }
CPopupManager* CWorldSceneServices::GetPopups() { return m_pWorld->m_pPopupManager; }
CToolboxManager* CWorldSceneServices::GetToolbox() { return m_pWorld->m_pToolboxManager; }
CTutoManager* CWorldSceneServices::GetTutorial() { return m_pWorld->m_pTutoManager; }
CSplashscreens* CWorldSceneServices::GetSplashscreens() { return m_pWorld->m_pSplashscreens; }

// Sound only while the game plays it.
CSurroundManager* CWorldSceneServices::GetSurround()
{
    // The audio engine decides: without it the manager is hidden even if it exists, so callers
    // need one null test for both cases. GetMusic follows the same rule.
    return m_pWorld->m_pAudioEngine ? m_pWorld->m_pSurroundManager : nullptr;
}

CMusicManager* CWorldSceneServices::GetMusic()
{
    return m_pWorld->m_pAudioEngine ? m_pWorld->m_pMusicManager : nullptr;
}

// Goes to the manager directly, without the engine test of GetSurround, so a name can get its
// index while no audio engine is running.
int32_t CWorldSceneServices::RegisterSound(const char* name)
{
    CSurroundManager* surround = m_pWorld->m_pSurroundManager;
    return surround ? surround->RegisterSound(name, false) : -1;
}

// Succeeds without a manager. RegisterSound gives -1 in that case, so a game without sound can
// register and prepare in turn without an error.
QSTATUS CWorldSceneServices::PrepareSound(int32_t sound)
{
    CSurroundManager* surround = m_pWorld->m_pSurroundManager;
    return surround ? surround->PrepareSound(sound) : QS_OK;
}

void CWorldSceneServices::PlaySound(int32_t sound)
{
    if (CSurroundManager* surround = m_pWorld->m_pSurroundManager)
        surround->PlaySound(sound);
}

// Rewrites the text in place, so it must be writable. Other font types, or a world without
// strings, leave it unchanged.
void CWorldSceneServices::TextToFontSymbols(char16_t* text)
{
    if (m_pWorld->m_nMainFontType == FONT_TYPE_CHARSET && m_pWorld->m_pStringsManager)
        m_pWorld->m_pStringsManager->TextToSymbols(text);
}

CChaptersManager* CWorldSceneServices::GetChapters()
{
    return m_pWorld->m_pChaptersManager;
}

// Both ids are written in either case, as 0 when there is no objects manager.
void CWorldSceneServices::GetConstructionIds(uint32_t* first, uint32_t* second)
{
    CObjectsManager* objects = m_pWorld->m_pObjectsManager;
    *first = objects ? objects->m_nConstructionIds[0] : 0;
    *second = objects ? objects->m_nConstructionIds[1] : 0;
}

// One path serves loading and saving, chosen by saving, and the world picks the manager from the
// chunk id.
QSTATUS CWorldSceneServices::SyncManagerChunk(int32_t chunkId, CChunkDocument* document, CChunk* chunk, bool saving)
{
    return m_pWorld->SyncManagerChunk(chunkId, document, chunk, saving);
}
