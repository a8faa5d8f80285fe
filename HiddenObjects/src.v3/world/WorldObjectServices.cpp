// The world's side of the object services.
#include "HiddenObjects/src.v3/world/WorldServices.h"

#include <cstring>
#include <new>

#include "HiddenObjects/src.v3/motion/EffectManager.h"
#include "HiddenObjects/src.v3/motion/FadeManager.h"
#include "HiddenObjects/src.v3/motion/PositionManager.h"
#include "HiddenObjects/src.v3/motion/RotationManager.h"
#include "HiddenObjects/src.v3/motion/ScalingManager.h"
#include "HiddenObjects/src.v3/motion/ShaderManager.h"
#include "HiddenObjects/src.v3/objects/ChaptersManager.h"
#include "HiddenObjects/src.v3/objects/CommandList.h"
#include "HiddenObjects/src.v3/objects/CommandManager.h"
#include "HiddenObjects/src.v3/objects/Cursors.h"
#include "HiddenObjects/src.v3/objects/DragDropManager.h"
#include "HiddenObjects/src.v3/objects/ExtraTextManager.h"
#include "HiddenObjects/src.v3/objects/InterfaceServices.h"
#include "HiddenObjects/src.v3/objects/ObjectsBase.h"
#include "HiddenObjects/src.v3/objects/ObjectsManager.h"
#include "HiddenObjects/src.v3/objects/TimerManager.h"
#include "HiddenObjects/src.v3/objects/TutoStep.h"
#include "HiddenObjects/src.v3/screen/PopupManager.h"
#include "HiddenObjects/src.v3/screen/ToolboxManager.h"
#include "HiddenObjects/src.v3/script/ScriptBuiltins.h"
#include "HiddenObjects/src.v3/script/ScriptManager.h"
#include "HiddenObjects/src.v3/sound/SurroundManager.h"
#include "HiddenObjects/src.v3/world/HiddenObjectsWorld.h"
#include "Qualtro3D/3DWorld.h"
#include "Qualtro3D_ToolBox/ManagedWorld/AutoLoaders.h"
#include "QualtroUtils/UtilsString.h"

CScriptBase* CWorldObjectServices::CreateScript(CObjectsBase* object)
{
    // The new script is only returned, not stored in the object. RegisterBuiltins and the function
    // calls below read object->m_pScript, so the caller must put it there before using them. The
    // manager's main script is passed along with the object's index.
    CScriptManager* scripts = m_pWorld->m_pScriptManager;
    return scripts ? scripts->CreateScript(object->m_nObjectIndex, scripts->GetMainScript()) : nullptr;
}

void CWorldObjectServices::DeleteScript(CScriptBase* script)
{
    if (CScriptManager* scripts = m_pWorld->m_pScriptManager)
        scripts->DeleteScript(script);
}

QSTATUS CWorldObjectServices::RegisterBuiltins(CObjectsBase* object)
{
    CScriptManager* scripts = m_pWorld->m_pScriptManager;
    // Unlike the removal methods, this one fails without a script manager, because a script
    // without its builtins could not call into the object.
    if (!scripts)
        return QS_FAIL;
    // Each row of the table is registered for this object's own script, with the object itself
    // passed beside the handler. The loop stops at the first row that fails, and the rows before
    // it stay registered, since nothing is undone here.
    for (const ScriptBuiltinRow& row : ObjectBuiltinTable)
        if (QFailed(scripts->RegisterBuiltin(object->m_pScript, row.szDeclaration, row.szName, object, row.pfnHandler,
                                             row.nCodes)))
            return QS_FAIL;
    return QS_OK;
}

// Runs call in the object's script with its call tag set to callTag.
template <class Call>
static QSTATUS CallInScript(CScriptManager* scripts, CObjectsBase* object, uint32_t callTag, Call call)
{
    if (!scripts)
        return QS_FAIL;
    // The script is read once, so the tag and the call are sure to concern the same script even if
    // the object's field changes while the call runs.
    CScriptBase* script = object->m_pScript;
    // The inner lambda holds references to locals of this function, so it may only be run before
    // CallWithTag returns and must not be stored for later.
    return scripts->CallWithTag(script, callTag, [&] { return call(scripts, script); });
}

QSTATUS CWorldObjectServices::CallFunction(CObjectsBase* object, const char* name, uint32_t callTag, bool resume,
                                           const uintptr_t* values, uint32_t typeWord)
{
    // The name and the index variant differ only in the lambda they hand to CallInScript, which
    // does the manager check and the tagging for both. The values array is passed as a bare
    // pointer, with typeWord as the only other word on its contents, so the two must match.
    return CallInScript(m_pWorld->m_pScriptManager, object, callTag, [&](CScriptManager* scripts, CScriptBase* script) {
        return scripts->CallFunctionByName(script, name, resume, values, typeWord, -1);
    });
}

QSTATUS CWorldObjectServices::CallFunctionByIndex(CObjectsBase* object, int32_t index, uint32_t callTag, bool keep,
                                                  const uintptr_t* values, uint32_t typeWord)
{
    return CallInScript(m_pWorld->m_pScriptManager, object, callTag, [&](CScriptManager* scripts, CScriptBase* script) {
        // The last argument is -1 in both variants; a change to it here should be weighed for the
        // call by name too.
        return scripts->CallFunctionByIndex(script, index, keep, values, typeWord, -1);
    });
}

QSTATUS CWorldObjectServices::StopScript(CScriptBase* script)
{
    // From here on the world pointer itself may be null as well, and each method then gives the
    // same fallback as for a missing manager. The script methods above do not make that test.
    CScriptManager* scripts = m_pWorld ? m_pWorld->m_pScriptManager : nullptr;
    return scripts ? scripts->StopScript(script) : QS_FAIL;
}

QSTATUS CWorldObjectServices::RemoveObjectTimers(int32_t objectIndex)
{
    CTimerManager* timers = m_pWorld ? m_pWorld->m_pTimerManager : nullptr;
    // With no timer manager there are no timers to remove, so the result is success and clean-up
    // code can go on.
    return timers ? timers->RemoveTimersOfObject(objectIndex) : QS_OK;
}

QSTATUS CWorldObjectServices::AddCommand(int32_t objectIndex, uint8_t kind, int32_t action, int32_t event,
                                         int32_t waitTag, int32_t valueA, int32_t valueB, CommandHandle* out)
{
    CHiddenObjectsWorld* world = m_pWorld;
    // On this early failure out is not written, so the caller must check the status before reading
    // the handle.
    if (!world || !world->m_pCommandManager)
        return QS_FAIL;
    return world->m_pCommandManager->AddCommand(objectIndex, kind, action, event, waitTag, valueA, valueB, out);
}

void CWorldObjectServices::BurnCommands(CCommandList* list, int32_t event, int32_t a, int32_t b, int32_t c)
{
    // The list comes from the caller and the world is not consulted, so this works with no command
    // manager at hand. A null list simply has nothing to burn.
    if (list)
        list->BurnCommands(event, a, b, c);
}

uint32_t CWorldObjectServices::AddFade(uint32_t mode, float seconds, int32_t objectIndex, int32_t element,
                                       const CommandHandle* command)
{
    // A result of 0 means that no fade was started, as there was no fade manager to take it. The
    // command pointer is passed on as it is.
    CHiddenObjectsWorld* world = m_pWorld;
    return (world && world->m_pFadeManager)
               ? world->m_pFadeManager->AddFade(mode, seconds, objectIndex, element, command)
               : 0;
}

void CWorldObjectServices::RemoveFade(uint32_t handle)
{
    CHiddenObjectsWorld* world = m_pWorld;
    if (world && world->m_pFadeManager)
        world->m_pFadeManager->RemoveFade(handle);
}

bool CWorldObjectServices::GetFade(uint32_t handle, int32_t* kind, float* value)
{
    CHiddenObjectsWorld* world = m_pWorld;
    CFadeItem* fade = (world && world->m_pFadeManager) ? world->m_pFadeManager->GetFade(handle) : nullptr;
    // Neither output is written when the fade is gone, so callers must look at the result first.
    // For a fade that exists, the kind is compared before the cast, because only a transition item
    // has a progress to read. Other kinds return true with a value of 0.0, so the kind is needed
    // to tell them from a transition that has just begun.
    if (!fade)
        return false;
    *kind = (int32_t)fade->GetKind();
    *value = fade->GetKind() == FADE_KIND_TRANSITION ? static_cast<CFadeItemTransition*>(fade)->GetProgress() : 0.0f;
    return true;
}

void CWorldObjectServices::RemovePosition(uint32_t handle)
{
    CHiddenObjectsWorld* world = m_pWorld;
    // This and the removals of rotations, scalings and drop targets do nothing when their manager
    // is missing, so they can be called while the world is only partly built. Each handle must go
    // back to the manager that gave it out.
    if (world && world->m_pPositionManager)
        world->m_pPositionManager->RemovePosition(handle);
}

void CWorldObjectServices::RemoveRotation(uint32_t handle)
{
    CHiddenObjectsWorld* world = m_pWorld;
    if (world && world->m_pRotationManager)
        world->m_pRotationManager->RemoveItem(handle);
}

void CWorldObjectServices::RemoveScaling(uint32_t handle)
{
    CHiddenObjectsWorld* world = m_pWorld;
    if (world && world->m_pScalingManager)
        world->m_pScalingManager->RemoveScaling(handle);
}

void CWorldObjectServices::RemoveDropTarget(uint32_t row)
{
    CHiddenObjectsWorld* world = m_pWorld;
    if (world && world->m_pDragDropManager)
        world->m_pDragDropManager->RemoveDropTarget(row);
}

bool CWorldObjectServices::IsCarried(int32_t objectIndex, int32_t element)
{
    CHiddenObjectsWorld* world = m_pWorld;
    // With no drag and drop manager nothing can be carried, so the answer is false.
    return world && world->m_pDragDropManager && world->m_pDragDropManager->IsCarried(objectIndex, element);
}

void CWorldObjectServices::AddLoadedObject(CObjectsBase* object)
{
    CHiddenObjectsWorld* world = m_pWorld;
    if (world && world->m_pObjectsManager)
        world->m_pObjectsManager->AddLoadedObject(object);
}

void CWorldObjectServices::RemoveLoadedObject(CObjectsBase* object)
{
    CHiddenObjectsWorld* world = m_pWorld;
    if (world && world->m_pObjectsManager)
        world->m_pObjectsManager->RemoveLoadedObject(object);
}

bool CWorldObjectServices::IsCurrentObject(const CObjectsBase* object)
{
    CHiddenObjectsWorld* world = m_pWorld;
    // The comparison is by address, so another object of the same kind or with equal contents does
    // not count as the current one.
    return world && world->m_pObjectsManager && world->m_pObjectsManager->m_pCurrent == object;
}

CObjectsBase* CWorldObjectServices::FindObjectOfKind(int32_t kind)
{
    CHiddenObjectsWorld* world = m_pWorld;
    CObjectsManager* manager = world ? world->m_pObjectsManager : nullptr;
    // The search runs from index 0 up and skips empty slots, so the lowest index wins when several
    // objects share a kind. With the kinds 3, empty, 5, 5 a search for 5 returns the object at
    // index 2. The manager test sits in the loop condition, so without a manager the loop never
    // starts and the result is null.
    for (int32_t i = 0; manager && i < manager->m_nObjectCount; i++)
        if (CObjectsBase* o = manager->GetObject(i))
            if (o->m_nKind == kind)
                return o;
    return nullptr;
}

bool CWorldObjectServices::IsPopupPending()
{
    CHiddenObjectsWorld* world = m_pWorld;
    return world && world->m_pPopupManager && world->m_pPopupManager->IsPopupPending();
}

int32_t CWorldObjectServices::GetPopupOwner()
{
    CHiddenObjectsWorld* world = m_pWorld;
    // Owners are object indexes, so -1 is used for no owner, as 0 could be a real object.
    // GetToolboxOwner follows the same rule.
    return (world && world->m_pPopupManager) ? world->m_pPopupManager->GetPopupOwner() : -1;
}

int32_t CWorldObjectServices::GetToolboxOwner()
{
    CHiddenObjectsWorld* world = m_pWorld;
    return (world && world->m_pToolboxManager) ? world->m_pToolboxManager->GetOpener() : -1;
}
bool CWorldObjectServices::GetPopupBandHeight(float* height)
{
    CHiddenObjectsWorld* world = m_pWorld;
    CObjectsManager* objects = world ? world->m_pObjectsManager : nullptr;
    // The popup object is the one whose index was last stored in m_nPopupsObject, for example by
    // ShowCommonText of the object hosts.
    CObjectsBase* popups = objects ? objects->GetObject(objects->m_nPopupsObject) : nullptr;
    // The cast gives null for a missing object as well as for one that is not a popup frame. In
    // both cases band stays -1.
    CPopupsFrame* frame = dynamic_cast<CPopupsFrame*>(popups);
    int32_t band = frame ? frame->GetPopupElement(POPUP_ELEMENT_LOWER_BAND) : -1;
    // The object is tested before its element, since IsValidElement needs an object to be called
    // on. On false the height is left unwritten, so the caller must keep its own default.
    if (!popups || !popups->IsValidElement(band))
        return false;
    // The height is the difference of the second and fourth bounds: with 500 and 620 the band is
    // 120 high.
    const SElementInfo* e = popups->GetElement((uint32_t)band);
    *height = e->m_rcBounds[3] - e->m_rcBounds[1];
    return true;
}

uint32_t CWorldObjectServices::GetObjectFileSource()
{
    CHiddenObjectsWorld* world = m_pWorld;
    // Without a world both source methods answer LOAD_SOURCE_FILE, so loading code still gets a
    // usable source value.
    return world ? world->GetObjectFileSource() : (uint32_t)LOAD_SOURCE_FILE;
}

uint32_t CWorldObjectServices::GetTextureSource()
{
    CHiddenObjectsWorld* world = m_pWorld;
    return world ? world->GetTextureSource() : (uint32_t)LOAD_SOURCE_FILE;
}

int32_t CWorldObjectServices::GetChapterCount()
{
    CHiddenObjectsWorld* world = m_pWorld;
    return (world && world->m_pChaptersManager) ? world->m_pChaptersManager->GetChapterCount() : 0;
}

int32_t CWorldObjectServices::GetCurrentChapter()
{
    CHiddenObjectsWorld* world = m_pWorld;
    // The fallback of 0 looks the same as a current chapter of 0; a chapter count of 0 is what
    // shows that there are no chapters.
    return (world && world->m_pChaptersManager) ? world->m_pChaptersManager->GetCurrentChapter() : 0;
}

int32_t CWorldObjectServices::GetTextBaseIndex()
{
    CHiddenObjectsWorld* world = m_pWorld;
    return (world && world->m_pExtraTextManager) ? world->m_pExtraTextManager->GetBaseIndex() : 0;
}

CVessaFont* CWorldObjectServices::GetTextFont()
{
    CHiddenObjectsWorld* world = m_pWorld;
    return world ? world->m_pMainFont : nullptr;
}

CVessaFont* CWorldObjectServices::GetScoreFont()
{
    CHiddenObjectsWorld* world = m_pWorld;
    // The extra font is optional and the main font stands in for it. The result is null only if
    // neither is set, or if there is no world.
    return world ? (world->m_pExtraFont ? world->m_pExtraFont : world->m_pMainFont) : nullptr;
}

CStringsManager* CWorldObjectServices::GetStrings()
{
    CHiddenObjectsWorld* world = m_pWorld;
    return world ? world->m_pStringsManager : nullptr;
}

void CWorldObjectServices::GetPageArrowSize(float* width, float* height)
{
    CHiddenObjectsWorld* world = m_pWorld;
    // Both sizes are written on every path, with 0 when there is no text manager, so callers need
    // not set them beforehand.
    CExtraTextManager* texts = world ? world->m_pExtraTextManager : nullptr;
    *width = texts ? texts->GetButtonWidth() : 0.0f;
    *height = texts ? texts->GetButtonHeight() : 0.0f;
}
void CWorldObjectServices::DrawPageArrow(int32_t kind, float x, float y, uint32_t alpha, uint32_t flag)
{
    CHiddenObjectsWorld* world = m_pWorld;
    // Any flag other than 0 becomes true, so 1 and 2 draw alike.
    if (world && world->m_pExtraTextManager)
        world->m_pExtraTextManager->DrawButton(kind, x, y, 0.0f, alpha, flag != 0);
}
QSTATUS CWorldObjectServices::SetCursor(const char* name)
{
    CHiddenObjectsWorld* world = m_pWorld;
    if (!world || !world->m_pCursors)
        return QS_FAIL;
    char16_t wide[64];
    // The cursor manager takes a wide name, so the narrow one is converted first. The buffer has
    // 64 places with the terminator, which leaves room for 63 characters. A null name is swapped
    // for an empty text here only to keep null away from the formatter.
    StrFormatW(wide, 64, u"%S", name ? name : "");
    // A null name is passed on as null and not as the empty text made above, so the manager can
    // tell "no name" from an empty name.
    return world->m_pCursors->SetCursor(name ? wide : nullptr);
}

QSTATUS CWorldObjectServices::AddObjectSound(int32_t objectIndex, const char* name)
{
    CHiddenObjectsWorld* world = m_pWorld;
    // A missing sound manager is not an error: the object just stays without sounds and the caller
    // goes on.
    return (world && world->m_pSurroundManager) ? world->m_pSurroundManager->AddObjectSound(objectIndex, name) : QS_OK;
}

void CWorldObjectServices::ReleaseObjectSounds(int32_t objectIndex)
{
    CHiddenObjectsWorld* world = m_pWorld;
    if (world && world->m_pSurroundManager)
        world->m_pSurroundManager->ReleaseObjectSounds(objectIndex);
}

void CWorldObjectServices::BeginTransitionShader(const float* rect, float value)
{
    CHiddenObjectsWorld* world = m_pWorld;
    CShaderTransition* shader = (world && world->m_pShaderManager) ? world->m_pShaderManager->GetTransition() : nullptr;
    // The value goes first and then the four rectangle numbers in their own order, so rect must
    // point to at least four floats. With no shader both this method and EndTransitionShader do
    // nothing, and drawing between the two goes on without the effect.
    if (shader)
        shader->SetParameters(value, rect[0], rect[1], rect[2], rect[3]);
}

void CWorldObjectServices::EndTransitionShader()
{
    CHiddenObjectsWorld* world = m_pWorld;
    CShaderTransition* shader = (world && world->m_pShaderManager) ? world->m_pShaderManager->GetTransition() : nullptr;
    if (shader)
        shader->End();
}

// An entry is a tutorial step; its record borrows the step's texts.

int32_t CWorldObjectServices::GetObjectCount()
{
    CHiddenObjectsWorld* world = m_pWorld;
    return world && world->m_pObjectsManager ? world->m_pObjectsManager->m_nObjectCount : 0;
}

int32_t CWorldObjectServices::GetObjectElementCount(int32_t objectIndex)
{
    CHiddenObjectsWorld* world = m_pWorld;
    CObjectsBase* object =
        world && world->m_pObjectsManager ? world->m_pObjectsManager->GetObject(objectIndex) : nullptr;
    // The -1 marks an object that does not exist, which keeps it apart from an object that exists
    // but has 0 elements.
    return object ? (int32_t)object->m_nElementCount : -1;
}

IMonitorService* CWorldObjectServices::GetMonitor(int32_t objectIndex)
{
    CHiddenObjectsWorld* world = m_pWorld;
    CObjectsBase* object =
        world && world->m_pObjectsManager ? world->m_pObjectsManager->GetObject(objectIndex) : nullptr;
    // The kind is checked first, and the cast then confirms that the object really offers the
    // interface. Callers get null if either fails, so a monitor kind alone is no promise of a
    // service.
    return object && object->m_nKind == OBJECT_KIND_MONITOR ? dynamic_cast<IMonitorService*>(object) : nullptr;
}
