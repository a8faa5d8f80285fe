// The world's side of the object services. Managers that do not offer an operation yet answer
// neutrally (nothing running, nothing found).
#include "HiddenObjects/src.v3/ObjectServices.h"

#include <cstring>
#include <new>

#include "HiddenObjects/src.v3/ChaptersManager.h"
#include "HiddenObjects/src.v3/CommandList.h"
#include "HiddenObjects/src.v3/CommandManager.h"
#include "HiddenObjects/src.v3/Cursors.h"
#include "HiddenObjects/src.v3/DragDropManager.h"
#include "HiddenObjects/src.v3/EffectManager.h"
#include "HiddenObjects/src.v3/ExtraTextManager.h"
#include "HiddenObjects/src.v3/FadeManager.h"
#include "HiddenObjects/src.v3/HiddenObjectsWorld.h"
#include "HiddenObjects/src.v3/ObjectsBase.h"
#include "HiddenObjects/src.v3/ObjectsManager.h"
#include "HiddenObjects/src.v3/PopupManager.h"
#include "HiddenObjects/src.v3/PositionManager.h"
#include "HiddenObjects/src.v3/RotationManager.h"
#include "HiddenObjects/src.v3/ScalingManager.h"
#include "HiddenObjects/src.v3/ScriptBuiltins.h"
#include "HiddenObjects/src.v3/ScriptManager.h"
#include "HiddenObjects/src.v3/ShaderManager.h"
#include "HiddenObjects/src.v3/SurroundManager.h"
#include "HiddenObjects/src.v3/ToolboxManager.h"
#include "HiddenObjects/src.v3/TutoStep.h"
#include "Qualtro3D/3DWorld.h"
#include "Qualtro3D_ToolBox/ManagedWorld/AutoLoaders.h"
#include "QualtroUtils/UtilsString.h"

namespace {

// Null when the context gives no world or the world has no script manager, so callers need only
// one test for both.
CScriptManager* ScriptManager(WorldContext* context)
{
    CHiddenObjectsWorld* world = GameWorld(context);
    return world ? world->m_pScriptManager : nullptr;
}

}  // namespace

// Services installed in the shared infos win over the world's own. The fallback is a single static
// object, so do not keep the pointer: a later call with another context redirects it, and everyone
// who still holds it then works on that other context.
CObjectServices* GetObjectServices(WorldContext* context)
{
    SharedInfos* shared = context ? context->m_pSharedInfos : nullptr;
    if (shared && shared->m_pObjectServices)
        return shared->m_pObjectServices;
    // One thread: the world's services are one object pointed at the context in use.
    static CObjectServices s_world;
    s_world.m_pContext = context;
    return &s_world;
}

// The new script becomes a child of the main script and carries the object's index. It is only
// returned here; storing it in the object is left to the caller.
CScriptBase* CObjectServices::CreateScript(CObjectsBase* object)
{
    CScriptManager* scripts = ScriptManager(m_pContext);
    return scripts ? scripts->CreateScript(object->m_nObjectIndex, scripts->GetMainScript()) : nullptr;
}

void CObjectServices::DeleteScript(CScriptBase* script)
{
    if (CScriptManager* scripts = ScriptManager(m_pContext))
        scripts->DeleteScript(script);
}

// The object's script must exist before this call, since each row is registered on
// object->m_pScript with the object itself passed along for the handler.
QSTATUS CObjectServices::RegisterBuiltins(CObjectsBase* object)
{
    CScriptManager* scripts = ScriptManager(m_pContext);
    if (!scripts)
        return QS_FAIL;
    // Stops at the first row that fails; the rows registered before it are not taken back here.
    for (const ScriptBuiltinRow& row : ObjectBuiltinTable)
        if (QFailed(scripts->RegisterBuiltin(object->m_pScript, row.szDeclaration, row.szName, object, row.pfnHandler,
                                             row.nCodes)))
            return QS_FAIL;
    return QS_OK;
}

// Runs call in the object's script with its call tag set to callTag.
template <class Call>
static QSTATUS CallInScript(WorldContext* context, CObjectsBase* object, uint32_t callTag, Call call)
{
    CScriptManager* scripts = ScriptManager(context);
    if (!scripts)
        return QS_FAIL;
    // The script is read once, before the call, so the tag and the call concern the same script
    // even if the call changes the object's m_pScript.
    CScriptBase* script = object->m_pScript;
    // The call is handed over as a lambda, so CallWithTag decides when it runs relative to the
    // tag, and its status is what the caller gets.
    return scripts->CallWithTag(script, callTag, [&] { return call(scripts, script); });
}

// Shares CallInScript with CallFunctionByIndex; the two differ only in how the script manager
// looks up the function.
QSTATUS CObjectServices::CallFunction(CObjectsBase* object, const char* name, uint32_t callTag, bool resume,
                                      const uintptr_t* values, uint32_t typeWord)
{
    return CallInScript(m_pContext, object, callTag, [&](CScriptManager* scripts, CScriptBase* script) {
        return scripts->CallFunctionByName(script, name, resume, values, typeWord, -1);
    });
}

// For callers that already hold the function's number, so no name is passed.
QSTATUS CObjectServices::CallFunctionByIndex(CObjectsBase* object, int32_t index, uint32_t callTag, bool keep,
                                             const uintptr_t* values, uint32_t typeWord)
{
    return CallInScript(m_pContext, object, callTag, [&](CScriptManager* scripts, CScriptBase* script) {
        return scripts->CallFunctionByIndex(script, index, keep, values, typeWord, -1);
    });
}

// Without a command manager this fails and leaves out untouched, so read the handle only after a
// success.
QSTATUS CObjectServices::AddCommand(int32_t objectIndex, uint8_t kind, int32_t action, int32_t event, int32_t waitTag,
                                    int32_t valueA, int32_t valueB, CommandHandle* out)
{
    CHiddenObjectsWorld* world = GameWorld(m_pContext);
    if (!world || !world->m_pCommandManager)
        return QS_FAIL;
    return world->m_pCommandManager->AddCommand(objectIndex, kind, action, event, waitTag, valueA, valueB, out);
}

// A null list counts as a list without commands, so objects that have none can call this freely.
void CObjectServices::BurnCommands(CCommandList* list, int32_t event, int32_t a, int32_t b, int32_t c)
{
    if (list)
        list->BurnCommands(event, a, b, c);
}

// True while every command in the list is a collect command. A null or empty list also gives true,
// because the loop then finds nothing against it; one command of another action is enough for
// false.
bool CObjectServices::HasOnlyPlainCommands(CCommandList* list)
{
    for (uint32_t i = 0; list && i < list->GetCount(); i++)
        if (list->GetHandle(i)->nAction != COMMAND_ACTION_COLLECT)
            return false;
    return true;
}

// The list is ended through its own Discard and not deleted here, so the caller should drop its
// pointer afterwards.
void CObjectServices::DeleteCommandList(CCommandList* list)
{
    if (list)
        list->Discard();
}

// Gives a manager that has loaded, or null; one whose Load failed is deleted at once, so callers
// never see it half made. The caller owns the result and gives it back through DeleteEffects.
CEffectManager* CObjectServices::CreateEffects(CObjectsBase* object)
{
    // The nothrow form makes an exhausted memory a null pointer, which the test below and the
    // callers handle like a failed load.
    CEffectManager* effects = new (std::nothrow) CEffectManager(object->m_pContext);
    if (effects && QFailed(effects->Load())) {
        delete effects;
        effects = nullptr;
    }
    return effects;
}

// Needs a manager that is not null, unlike the other effect calls that test for it.
void CObjectServices::DeleteEffects(CEffectManager* effects)
{
    effects->Release();
    delete effects;
}

// Called without a null test, so the caller must know that the object has effects.
void CObjectServices::UpdateEffects(CEffectManager* effects) { effects->Update(); }
void CObjectServices::ResetEffects(CEffectManager* effects)
{
    if (effects)
        effects->Reset();
}
// 0 stands for no effect when the object has no effect manager.
uint32_t CObjectServices::AddEffect(CEffectManager* effects, int32_t kind, int32_t objectIndex, int32_t element)
{
    return effects ? effects->AddEffect(kind, objectIndex, element) : 0;
}
void CObjectServices::RemoveEffect(CEffectManager* effects, uint32_t handle)
{
    if (effects)
        effects->RemoveEffect(handle);
}
// True while at least one global dim is counted; no effect manager means no dim.
bool CObjectServices::HasGlobalDim(CEffectManager* effects) { return effects && effects->GetGlobalDimCount() != 0; }
void CObjectServices::RestartGlobalDim(CEffectManager* effects)
{
    if (effects)
        effects->RestartGlobalDim();
}

// Returns the fade's handle for RemoveFade and GetFade, or 0 when the world has no fade manager
// and nothing was started.
uint32_t CObjectServices::AddFade(uint32_t mode, float seconds, int32_t objectIndex, int32_t element,
                                  const CommandHandle* command)
{
    CHiddenObjectsWorld* world = GameWorld(m_pContext);
    return (world && world->m_pFadeManager) ? world->m_pFadeManager->AddFade(mode, seconds, objectIndex, element, command)
                                            : 0;
}

void CObjectServices::RemoveFade(uint32_t handle)
{
    CHiddenObjectsWorld* world = GameWorld(m_pContext);
    if (world && world->m_pFadeManager)
        world->m_pFadeManager->RemoveFade(handle);
}

// False means that the handle has no fade, and then kind and value keep what the caller put there.
// Only a transition has a progress to report; every other kind gives 0.
bool CObjectServices::GetFade(uint32_t handle, int32_t* kind, float* value)
{
    CHiddenObjectsWorld* world = GameWorld(m_pContext);
    // The kind has to be tested before the cast below, because static_cast does not check that the
    // item really is a transition.
    CFadeItem* fade = (world && world->m_pFadeManager) ? world->m_pFadeManager->GetFade(handle) : nullptr;
    if (!fade)
        return false;
    *kind = (int32_t)fade->GetKind();
    *value = fade->GetKind() == FADE_KIND_TRANSITION ? static_cast<CFadeItemTransition*>(fade)->GetProgress() : 0.0f;
    return true;
}

// Like the other removals here, this does nothing when the world or the manager is gone, which
// lets objects clean up late in a shutdown.
void CObjectServices::RemovePosition(uint32_t handle)
{
    CHiddenObjectsWorld* world = GameWorld(m_pContext);
    if (world && world->m_pPositionManager)
        world->m_pPositionManager->RemovePosition(handle);
}

void CObjectServices::RemoveRotation(uint32_t handle)
{
    CHiddenObjectsWorld* world = GameWorld(m_pContext);
    if (world && world->m_pRotationManager)
        world->m_pRotationManager->RemoveItem(handle);
}

void CObjectServices::RemoveScaling(uint32_t handle)
{
    CHiddenObjectsWorld* world = GameWorld(m_pContext);
    if (world && world->m_pScalingManager)
        world->m_pScalingManager->RemoveScaling(handle);
}

// Takes the row of the drop target, not an object index.
void CObjectServices::RemoveDropTarget(uint32_t row)
{
    CHiddenObjectsWorld* world = GameWorld(m_pContext);
    if (world && world->m_pDragDropManager)
        world->m_pDragDropManager->RemoveDropTarget(row);
}

// False without a drag and drop manager, since nothing can then be in the player's hand.
bool CObjectServices::IsCarried(int32_t objectIndex, int32_t element)
{
    CHiddenObjectsWorld* world = GameWorld(m_pContext);
    return world && world->m_pDragDropManager && world->m_pDragDropManager->IsCarried(objectIndex, element);
}

// Pairs with RemoveLoadedObject, which must be called with the same pointer before the object is
// destroyed if it is still listed.
void CObjectServices::AddLoadedObject(CObjectsBase* object)
{
    CHiddenObjectsWorld* world = GameWorld(m_pContext);
    if (world && world->m_pObjectsManager)
        world->m_pObjectsManager->AddLoadedObject(object);
}

void CObjectServices::RemoveLoadedObject(CObjectsBase* object)
{
    CHiddenObjectsWorld* world = GameWorld(m_pContext);
    if (world && world->m_pObjectsManager)
        world->m_pObjectsManager->RemoveLoadedObject(object);
}

// Compares addresses only and does not read the object, so the pointer need not lead to a loaded
// one. Null matches while the manager has no current object.
bool CObjectServices::IsCurrentObject(const CObjectsBase* object)
{
    CHiddenObjectsWorld* world = GameWorld(m_pContext);
    return world && world->m_pObjectsManager && world->m_pObjectsManager->m_pCurrent == object;
}

// Gives the first match in index order, so with objects 2 and 5 of the same kind the answer is 2.
// Empty slots are skipped.
CObjectsBase* CObjectServices::FindObjectOfKind(int32_t kind)
{
    CHiddenObjectsWorld* world = GameWorld(m_pContext);
    CObjectsManager* manager = world ? world->m_pObjectsManager : nullptr;
    for (int32_t i = 0; manager && i < manager->m_nObjectCount; i++)
        if (CObjectsBase* o = manager->GetObject(i))
            if (o->m_nKind == kind)
                return o;
    return nullptr;
}

bool CObjectServices::IsPopupPending()
{
    CHiddenObjectsWorld* world = GameWorld(m_pContext);
    return world && world->m_pPopupManager && world->m_pPopupManager->IsPopupPending();
}

// -1 means no owner can be named, as 0 is a valid object index.
int32_t CObjectServices::GetPopupOwner()
{
    CHiddenObjectsWorld* world = GameWorld(m_pContext);
    return (world && world->m_pPopupManager) ? world->m_pPopupManager->GetPopupOwner() : -1;
}

int32_t CObjectServices::GetToolboxOwner()
{
    CHiddenObjectsWorld* world = GameWorld(m_pContext);
    return (world && world->m_pToolboxManager) ? world->m_pToolboxManager->GetOpener() : -1;
}
// Height of the lower band of the popups object. On false the output is not written, so the caller
// must keep a value of its own for that case.
bool CObjectServices::GetPopupBandHeight(float* height)
{
    CHiddenObjectsWorld* world = GameWorld(m_pContext);
    CObjectsManager* objects = world ? world->m_pObjectsManager : nullptr;
    CObjectsBase* popups = objects ? objects->GetObject(objects->m_nPopupsObject) : nullptr;
    // The cast gives null both for a missing object and for one that is not a popups frame; band
    // then stays -1 and the validity test decides.
    CPopupsFrame* frame = dynamic_cast<CPopupsFrame*>(popups);
    int32_t band = frame ? frame->GetPopupElement(POPUP_ELEMENT_LOWER_BAND) : -1;
    if (!popups || !popups->IsValidElement(band))
        return false;
    // Bounds hold left, top, right and bottom, so a band from 600 to 680 gives a height of 80.
    const SElementInfo* e = popups->GetElement((uint32_t)band);
    *height = e->m_rcBounds[3] - e->m_rcBounds[1];
    return true;
}

// Falls back to plain files when there is no world to choose a source.
uint32_t CObjectServices::GetObjectFileSource()
{
    CHiddenObjectsWorld* world = GameWorld(m_pContext);
    return world ? world->GetObjectFileSource() : (uint32_t)LOAD_SOURCE_FILE;
}

uint32_t CObjectServices::GetTextureSource()
{
    CHiddenObjectsWorld* world = GameWorld(m_pContext);
    return world ? world->GetTextureSource() : (uint32_t)LOAD_SOURCE_FILE;
}

// Without a chapters manager the count is 0, so a loop over the chapters simply does not run.
int32_t CObjectServices::GetChapterCount()
{
    CHiddenObjectsWorld* world = GameWorld(m_pContext);
    return (world && world->m_pChaptersManager) ? world->m_pChaptersManager->GetChapterCount() : 0;
}

int32_t CObjectServices::GetCurrentChapter()
{
    CHiddenObjectsWorld* world = GameWorld(m_pContext);
    return (world && world->m_pChaptersManager) ? world->m_pChaptersManager->GetCurrentChapter() : 0;
}

// 0 is the neutral base: added to an index it changes nothing.
int32_t CObjectServices::GetTextBaseIndex()
{
    CHiddenObjectsWorld* world = GameWorld(m_pContext);
    return (world && world->m_pExtraTextManager) ? world->m_pExtraTextManager->GetBaseIndex() : 0;
}

CVessaFont* CObjectServices::GetTextFont()
{
    CHiddenObjectsWorld* world = GameWorld(m_pContext);
    return world ? world->m_pMainFont : nullptr;
}

// The extra font is optional; without it scores are drawn with the main font. Null is left only
// when there is no world or neither font is set.
CVessaFont* CObjectServices::GetScoreFont()
{
    CHiddenObjectsWorld* world = GameWorld(m_pContext);
    return world ? (world->m_pExtraFont ? world->m_pExtraFont : world->m_pMainFont) : nullptr;
}

CStringsManager* CObjectServices::GetStrings()
{
    CHiddenObjectsWorld* world = GameWorld(m_pContext);
    return world ? world->m_pStringsManager : nullptr;
}

// Both sizes are written in every case, 0 by 0 without an extra text manager, so the caller need
// not set them first.
void CObjectServices::GetPageArrowSize(float* width, float* height)
{
    CHiddenObjectsWorld* world = GameWorld(m_pContext);
    CExtraTextManager* texts = world ? world->m_pExtraTextManager : nullptr;
    *width = texts ? texts->GetButtonWidth() : 0.0f;
    *height = texts ? texts->GetButtonHeight() : 0.0f;
}
// Coordinates pass through unchanged; flag is turned into a bool, so any value other than 0 counts
// as set.
void CObjectServices::DrawPageArrow(int32_t kind, float x, float y, uint32_t alpha, uint32_t flag)
{
    CHiddenObjectsWorld* world = GameWorld(m_pContext);
    if (world && world->m_pExtraTextManager)
        world->m_pExtraTextManager->DrawButton(kind, x, y, 0.0f, alpha, flag != 0);
}
// Cursors take wide names while scripts and objects use narrow ones, so the name is converted
// first.
QSTATUS CObjectServices::SetCursor(const char* name)
{
    CHiddenObjectsWorld* world = GameWorld(m_pContext);
    if (!world || !world->m_pCursors)
        return QS_FAIL;
    // The formatting is bounded by this size, which includes the terminating zero: 63 characters
    // are the most a name can have here.
    char16_t wide[64];
    StrFormatW(wide, 64, u"%S", name ? name : "");
    // A null name is passed on as null, not as an empty string, so the cursors can tell the two
    // apart.
    return world->m_pCursors->SetCursor(name ? wide : nullptr);
}

// A world without a surround manager reports success, so missing sound does not stop the object
// that asks for it.
QSTATUS CObjectServices::AddObjectSound(int32_t objectIndex, const char* name)
{
    CHiddenObjectsWorld* world = GameWorld(m_pContext);
    return (world && world->m_pSurroundManager) ? world->m_pSurroundManager->AddObjectSound(objectIndex, name) : QS_OK;
}

void CObjectServices::ReleaseObjectSounds(int32_t objectIndex)
{
    CHiddenObjectsWorld* world = GameWorld(m_pContext);
    if (world && world->m_pSurroundManager)
        world->m_pSurroundManager->ReleaseObjectSounds(objectIndex);
}

// rect must hold four floats; they follow value in the shader's parameters. Each successful start
// should be matched by EndTransitionShader.
void CObjectServices::BeginTransitionShader(const float* rect, float value)
{
    CHiddenObjectsWorld* world = GameWorld(m_pContext);
    CShaderTransition* shader = (world && world->m_pShaderManager) ? world->m_pShaderManager->GetTransition() : nullptr;
    if (shader)
        shader->SetParameters(value, rect[0], rect[1], rect[2], rect[3]);
}

// Looks the shader up again instead of keeping it from the start, so a manager removed in between
// is simply skipped.
void CObjectServices::EndTransitionShader()
{
    CHiddenObjectsWorld* world = GameWorld(m_pContext);
    CShaderTransition* shader = (world && world->m_pShaderManager) ? world->m_pShaderManager->GetTransition() : nullptr;
    if (shader)
        shader->End();
}

// An entry is a tutorial step; its record borrows the step's texts.
void CObjectServices::GetTutoEntryRecord(uintptr_t entry, STutoEntryRecord* out)
{
    const TutoStep* step = (const TutoStep*)entry;
    // The order of these five words is shared with MakeTutoEntry, so a change here must be made
    // there too or records will read back into the wrong fields.
    const int32_t words[] = {step->nOwner, step->nItemObject, step->nItemElement, step->nPosition, step->nText};
    for (int i = 0; i < 5; i++)
        out->anWords[i] = (uint32_t)words[i];
    out->anWords[5] = step->nExitFlags;
    // Copies the bits of the float and does not convert it: a delay of 1.5 is stored as
    // 0x3FC00000, not as 1, and MakeTutoEntry gets exactly 1.5 back.
    std::memcpy(&out->anWords[6], &step->fDelay, 4);
    out->anWords[7] = step->nItemFlags;
    // Only the pointers are copied, so the record must not be used after its step has been freed.
    out->apszTexts[0] = step->szPopup;
    out->apszTexts[1] = step->szFunction;
    out->bDone = step->bExiting;
}

// The reverse of GetTutoEntryRecord, except that the texts are duplicated: the step does not
// depend on the record once it is made. Gives 0 when memory runs out; otherwise the entry is to be
// freed with FreeTutoEntry.
uintptr_t CObjectServices::MakeTutoEntry(const STutoEntryRecord* record)
{
    TutoStep* step = NewTutoStep();
    if (!step)
        return 0;
    int32_t* words[] = {&step->nOwner, &step->nItemObject, &step->nItemElement, &step->nPosition, &step->nText};
    for (int i = 0; i < 5; i++)
        *words[i] = (int32_t)record->anWords[i];
    step->nExitFlags = record->anWords[5];
    std::memcpy(&step->fDelay, &record->anWords[6], 4);
    step->nItemFlags = record->anWords[7];
    step->bExiting = record->bDone;
    char** texts[] = {&step->szPopup, &step->szFunction};
    for (int i = 0; i < 2; i++) {
        const char* text = record->apszTexts[i];
        // A null text is skipped and is no failure. When a copy fails, the whole step is given up,
        // so no entry with a missing text gets out.
        if (text && !(*texts[i] = StrDuplicateA(text))) {
            FreeTutoStep(step);
            return 0;
        }
    }
    return (uintptr_t)step;
}

void CObjectServices::FreeTutoEntry(uintptr_t entry)
{
    FreeTutoStep((TutoStep*)entry);
}

int32_t CObjectServices::GetObjectCount()
{
    CHiddenObjectsWorld* world = GameWorld(m_pContext);
    return world && world->m_pObjectsManager ? world->m_pObjectsManager->m_nObjectCount : 0;
}

// -1 tells a missing object from one that exists and has 0 elements.
int32_t CObjectServices::GetObjectElementCount(int32_t objectIndex)
{
    CHiddenObjectsWorld* world = GameWorld(m_pContext);
    CObjectsBase* object = world && world->m_pObjectsManager ? world->m_pObjectsManager->GetObject(objectIndex) : nullptr;
    return object ? (int32_t)object->m_nElementCount : -1;
}
