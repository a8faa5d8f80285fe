// Life of a game object: load and release, the script of the current step, command lists,
// effects, sounds, reloading the element infos and the script, and the developer cheat step.
#include <initializer_list>
#include <new>

#include "HiddenObjects/src.v3/core/SharedInfos.h"
#include "HiddenObjects/src.v3/motion/EffectManager.h"
#include "HiddenObjects/src.v3/objects/CommandList.h"
#include "HiddenObjects/src.v3/objects/ObjectsBase.h"
#include "HiddenObjects/src.v3/objects/ObjectsBase_Files.h"
#include "HiddenObjects/src.v3/objects/ScriptBase.h"
#include "Qualtro3D/3DEngine.h"
#include "Qualtro3D/3DObject.h"
#include "Qualtro3D/3DObjectModifier.h"
#include "Qualtro3D/3DWorld.h"
#include "QualtroUtils/Chunk.h"
#include "QualtroUtils/UtilsString.h"

// Creation and render flags of the drawn model and of the collision model.
constexpr uint32_t MODEL_CREATE_FLAGS = 0x28011;
constexpr uint32_t MODEL_RENDER_FLAGS = 0x20C29;
// Differs from the drawn model's flags in two bits: 0x4000 is set only here, 0x800 only there.
constexpr uint32_t COLLISION_RENDER_FLAGS = 0x24429;

// Builds what the object needs before any of its files is read: both models, the script context,
// two standing commands, the chapter table, the effects and the default position. A failure
// returns at once and leaves what was already made in the members, where Release finds the models,
// effects and tables. Models and effects that already exist are kept.
QSTATUS CObjectsBase::Load()
{
    WorldContext* ctx = m_pContext;
    CObjectServices* services = Services();
    m_bLevel = IsInterface() ? 0 : 1;
    if (!m_pType)
        m_pType = FindObjectType(m_nKind);
    C3DEngine* engine = ctx ? ctx->m_p3DEngine : nullptr;
    if (!engine || !services)
        return QS_FAIL;
    if (!m_pModel && !(m_pModel = engine->CreateObject(MODEL_CREATE_FLAGS, MODEL_RENDER_FLAGS)))
        return QS_FAIL;
    if (!m_pCollision && !(m_pCollision = engine->CreateObject(MODEL_CREATE_FLAGS, COLLISION_RENDER_FLAGS)))
        return QS_FAIL;
    QSTATUS status = CreateScriptContext();
    if (QFailed(status))
        return status;
    // Both commands are standing ones. Firing m_cmdActivate makes DispatchCommand request a change
    // to this object; m_cmdFinish is the command that Finish burns to resume a waiting script.
    status = services->AddCommand(m_nObjectIndex, COMMAND_KIND_OBJECT, COMMAND_ACTION_SHOW_OBJECT, COMMAND_EVENT_ITEM,
                                  COMMAND_STANDING, 0, 0, &m_cmdActivate);
    if (QSucceeded(status))
        status = services->AddCommand(m_nObjectIndex, COMMAND_KIND_OBJECT, COMMAND_ACTION_SCRIPT_EVENT,
                                      COMMAND_EVENT_ITEM, COMMAND_STANDING, 0, 0, &m_cmdFinish);
    if (QFailed(status))
        return status;
    const int32_t chapters = services->GetChapterCount();
    // The table is rebuilt for the current number of chapters, one byte each. Zero means that the
    // chapter has no script of its own, so a fresh table names none. With no chapters it stays
    // null with a count of 0.
    QFREE(m_pChapterSteps);
    m_pChapterSteps = nullptr;
    m_nChapterStepCount = 0;
    if (chapters > 0) {
        if (!(m_pChapterSteps = (uint8_t*)QCALLOC((size_t)chapters, 1))) {
            ctx->m_nLastError = QS_OUTOFMEMORY;
            return QS_OUTOFMEMORY;
        }
        m_nChapterStepCount = (uint32_t)chapters;
    }
    if (!m_pEffects && !(m_pEffects = services->CreateEffects(this)))
        return QS_FAIL;
    // A null name stands for "default". On an empty table the entry takes index 0, which is also
    // the value Release gives m_nCurrentPosition. A negative result here means that memory ran
    // out.
    if (FindOrAddObjectPosition(nullptr) < 0) {
        ctx->m_nLastError = QS_OUTOFMEMORY;
        return QS_OUTOFMEMORY;
    }
    return QS_OK;
}

QSTATUS CObjectsBase::Release()
{
    // The script, the effects and the tutorial entries are made and freed by the services only:
    // without them they stay until the services are back.
    CObjectServices* services = Services();
    if (m_pScript && services) {
        services->DeleteScript(m_pScript);
        m_pScript = nullptr;
    }
    FreeSoundNames(&m_listSounds);
    FlushMessages();
    if (m_pEffects && services) {
        services->DeleteEffects(m_pEffects);
        m_pEffects = nullptr;
    }
    FreeTutoEntries();
    C3DEngine* engine = m_pContext ? m_pContext->m_p3DEngine : nullptr;
    // The pointers are cleared even when there is no engine left to delete the models with.
    for (C3DObject** model : {&m_pModel, &m_pCollision}) {
        if (*model && engine)
            engine->DeleteObject(*model);
        *model = nullptr;
    }
    // Command lists, modifiers and elements are all freed by walking m_nElementCount entries, so
    // the count may drop to 0 only after the three of them are gone.
    ReleaseCommandLists();
    FreeModifiers(m_pModifiers, m_nElementCount);
    m_pModifiers = nullptr;
    FreeElements(m_pElements, m_nElementCount);
    m_pElements = nullptr;
    m_nElementCount = 0;
    QFREE(m_pszName);
    m_pszName = nullptr;
    QFREE(m_pNameIndex);
    m_pNameIndex = nullptr;
    FreeObjectZones(m_pZones, m_nZoneCount);
    m_pZones = nullptr;
    m_nZoneCount = 0;
    FreeNamedPositions(m_pPositions, m_nPositionCount);
    m_pPositions = nullptr;
    m_nPositionCount = 0;
    m_nCurrentPosition = 0;
    QFREE(m_pChapterSteps);
    m_pChapterSteps = nullptr;
    m_nChapterStepCount = 0;
    m_bModelLoaded = 0;
    return QS_OK;
}

// Loads model, sounds and script in one go and then starts the object. The start runs once:
// m_nStartState goes from 0 to 1 just before the run event and to 2 after it, and a later call
// with a state other than 0 skips this part.
QSTATUS CObjectsBase::AutoLoadReleaseModel(int32_t objectIndex)
{
    CObjectServices* services = Services();
    if (!services)
        return QS_FAIL;
    m_bInUse = 1;
    m_bBackground = 0;
    m_bShown = 0;
    m_bLocked = 0;
    m_nDependencyMode = 0;
    if (QFailed(LoadReleaseModel(objectIndex)) || QFailed(LoadReleaseSounds()))
        return QS_FAIL;
    // At the world's load no chapter is current yet: the first chapter's script runs.
    const int32_t chapter = services->GetCurrentChapter();
    if (!IsScriptLoaded() && QFailed(LoadScript(chapter < 0 ? 0 : chapter, false)))
        return QS_FAIL;
    if (m_nStartState == 0) {
        if (QFailed(PrepareStart()))
            return QS_FAIL;
        // If the start event or PrepareRun fails, the state stays 0 and the method still returns
        // QS_OK, so the next call tries the start again from PrepareStart.
        if (QSucceeded(CallScriptEvent(SCRIPT_ENTRY_START)) && QSucceeded(PrepareRun())) {
            m_nStartState = 1;
            CallScriptEvent(SCRIPT_ENTRY_RUN);
            m_nStartState = 2;
        }
    }
    return QS_OK;
}

// ---------------------------------------------------------------------------------------------
// Script

QSTATUS CObjectsBase::LoadReleaseParam(int32_t step, bool force)
{
    // Steps past the table have no script.
    int32_t s = step < (int32_t)m_nChapterStepCount ? step : (int32_t)m_nChapterStepCount - 1;
    // Falls back to the nearest earlier step that has a script. With marks {1, 0, 1, 0}, step 3
    // uses script 2, step 1 uses script 0, and step 9 is first cut to 3 and then uses script 2. A
    // missing table or a negative step ends below 0.
    while (s >= 0 && !(m_pChapterSteps && m_pChapterSteps[s]))
        s--;
    if (s < 0) {
        WriteLog(m_pContext->m_szLogPath, 0,
                 u"# CObjectsBase::LoadReleaseParam failed! you must have at least 1 script for \"%S\"\n",
                 m_pszName ? m_pszName : "");
        return QS_FAIL;
    }
    // Neighbouring steps can share one script: in a table where steps 2 and 3 both resolve to 2,
    // moving between them does not run the file again unless forced.
    if (!force && s == m_nLoadedStep && IsScriptLoaded())
        return QS_OK;
    char16_t suffix[32];
    // Step 2 of object 7 gives a file name ending in "_object_7.2.script".
    StrFormatW(suffix, 32, u".%d.script", s);
    char16_t name[WORLD_TEXT_SIZE];
    FormatObjectFileName(name, m_pContext, m_nObjectIndex, suffix);
    if (!m_pScript || QFailed(m_pScript->RunFile(name)))
        return QS_FAIL;
    // Recorded only after the file has run, so a failed run leaves the former step on record.
    m_nLoadedStep = s;
    return QS_OK;
}

QSTATUS CObjectsBase::ResetScript()
{
    if (m_pScript)
        m_pScript->Reset();
    return QS_OK;
}

// Without the services nothing is removed, so the entries stay listed and can be freed by a later
// call.
void CObjectsBase::FreeTutoEntries()
{
    CObjectServices* services = Services();
    if (!services)
        return;
    // Each pass starts again from the head because the entry just reached is removed. It leaves
    // the list before it is freed, so the list never holds a freed entry.
    for (uintptr_t v = m_listTutoEntries.GetFirst(); v; v = m_listTutoEntries.GetFirst()) {
        m_listTutoEntries.RemoveCurrent();
        services->FreeTutoEntry(v);
    }
}

// Throws away what was bound to the old elements (messages, command lists, tutorial entries,
// model, script state, sounds) and then reads the ".raw" file again. The script is reset but not
// run again here; ReloadScript does that afterwards. When the read fails, the messages and command
// lists are already gone.
QSTATUS CObjectsBase::ReloadElementInfos()
{
    if (!m_pContext)
        return QS_FAIL;
    FlushMessages();
    // Has to come while m_nElementCount still matches the per-element arrays, since the release
    // walks them by that count.
    ReleaseCommandLists();
    FreeTutoEntries();
    if (QFailed(ReleaseModel(false)))
        return QS_FAIL;
    ResetScript();
    if (QFailed(ReleaseSounds()) || QFailed(AllocateElementCommandLists()))
        return QS_FAIL;
    char16_t name[WORLD_TEXT_SIZE];
    FormatObjectFileName(name, m_pContext, m_nObjectIndex, u".raw");
    if (QFailed(ReadElementInfos(name))) {
        WriteLog(m_pContext->m_szLogPath, 0, u"# CObjectsBase::ReloadElementInfos failed! invalid object \"%s\"\n",
                 name);
        return QS_FAIL;
    }
    return QS_OK;
}

// Reloads the element infos and the script while carrying the script's state across in a memory
// stream: save, reload, load the script for the current chapter, rewind, restore.
QSTATUS CObjectsBase::ReloadScript()
{
    CObjectServices* services = Services();
    if (!services)
        return QS_FAIL;
    CChunk* chunk = new (std::nothrow) CChunk(-1, nullptr, nullptr);
    if (!chunk) {
        m_pContext->m_nLastError = QS_OUTOFMEMORY;
        return QS_OUTOFMEMORY;
    }
    QSTATUS result = QS_OK;
    // The state must be saved first, because ReloadElementInfos resets the script. If the save
    // fails, nothing has been reloaded yet.
    if (!m_pScript || QFailed(chunk->Open(STREAM_MEMORY | STREAM_GROW | STREAM_READ | STREAM_WRITE, 0)) ||
        QFailed(m_pScript->SaveSynchronized(chunk))) {
        result = QS_FAIL;
    } else {
        // A failed element reload passes its own status on; a failure in the later steps becomes
        // QS_FAIL.
        const QSTATUS reload = ReloadElementInfos();
        if (QFailed(reload))
            result = reload;
        else if (QFailed(LoadScript(services->GetCurrentChapter(), false)) || !chunk->Rewind() ||
                 QFailed(m_pScript->LoadSynchronized(chunk)))
            result = QS_FAIL;
    }
    // Every path after the allocation ends here, so the chunk is closed and deleted on failure
    // too.
    chunk->Close();
    delete chunk;
    return result;
}

// ---------------------------------------------------------------------------------------------
// Command lists

QSTATUS CObjectsBase::AllocateElementCommandLists()
{
    // At least one slot is asked for, because an allocation of zero items may return null and
    // would be taken for lack of memory.
    const size_t n = m_nElementCount ? m_nElementCount : 1;
    // Only a missing array is made. A call after a partial failure therefore keeps the array that
    // succeeded, and repeated calls from the Add methods cost nothing.
    if (!m_ppElementClicked)
        m_ppElementClicked = (CCommandList**)QCALLOC(n, sizeof(CCommandList*));
    if (!m_ppElementAnimation)
        m_ppElementAnimation = (CCommandList**)QCALLOC(n, sizeof(CCommandList*));
    if (!m_ppElementClicked || !m_ppElementAnimation) {
        m_pContext->m_nLastError = QS_OUTOFMEMORY;
        return QS_OUTOFMEMORY;
    }
    return QS_OK;
}

// Discards each element's lists and then frees the two arrays that held them. m_nElementCount must
// still be the count the arrays were made for. The null pointers left behind let
// AllocateElementCommandLists make new arrays.
void CObjectsBase::ReleaseElementCommandLists()
{
    for (CCommandList*** lists : {&m_ppElementClicked, &m_ppElementAnimation}) {
        if (!*lists)
            continue;
        for (uint32_t i = 0; i < m_nElementCount; i++)
            if ((*lists)[i])
                (*lists)[i]->Discard();
        QFREE(*lists);
        *lists = nullptr;
    }
}

void CObjectsBase::ReleaseCommandLists()
{
    ReleaseElementCommandLists();
    // Cleared pointers make AddToList create a new list at the next added command.
    for (CCommandList** list : {&m_pClickedList, &m_pDraggedList, &m_pTurnedList, &m_pLoadedList}) {
        if (*list)
            (*list)->Discard();
        *list = nullptr;
    }
}

// ---------------------------------------------------------------------------------------------
// Layers and sounds

QSTATUS CObjectsBase::UpdateLayerRange()
{
    // Finds the lowest and highest layer among the elements that have one. Layers 3, -1 and 1 give
    // the range 1 to 3; without any layered element both ends stay -1.
    bool any = false;
    uint32_t low = 0xFFFFFFFFu, high = 0xFFFFFFFFu;
    for (uint32_t i = 0; i < m_nElementCount; i++) {
        // The comparison is unsigned: -1 is skipped as "no layer", and any other negative layer
        // would rank above all positive ones.
        const uint32_t layer = (uint32_t)GetElement(i)->m_nLayer;
        if (layer == 0xFFFFFFFFu)
            continue;
        if (!any || layer < low)
            low = layer;
        if (!any || layer > high)
            high = layer;
        any = true;
    }
    m_nLayerMin = (int32_t)low;
    m_nLayerMax = (int32_t)high;
    return QS_OK;
}

QSTATUS CObjectsBase::LoadReleaseSounds()
{
    CObjectServices* services = Services();
    if (!services)
        return QS_FAIL;
    // Stops at the first sound that is refused; those added before it are not taken back here.
    for (uintptr_t v = m_listSounds.GetFirst(); v; v = m_listSounds.GetNext())
        if (QFailed(services->AddObjectSound(m_nObjectIndex, (const char*)v)))
            return QS_FAIL;
    return QS_OK;
}

// The names in m_listSounds are kept, so LoadReleaseSounds can add the same sounds again. Without
// services there is nothing to release and the call still succeeds.
QSTATUS CObjectsBase::ReleaseSounds()
{
    if (CObjectServices* services = Services())
        services->ReleaseObjectSounds(m_nObjectIndex);
    return QS_OK;
}

// ---------------------------------------------------------------------------------------------
// Effects and running transitions

bool CObjectsBase::SetElementEffect(int32_t index, int32_t kind)
{
    // Returns true only when the effect was changed; asking for the kind the element already has
    // gives false and leaves the running effect alone.
    SElementInfo* e = GetElement((uint32_t)index);
    CObjectServices* services = Services();
    if (!e || kind == e->m_nEffect || !services)
        return false;
    // The old effect goes before the new one is added, as the element has room for a single
    // handle.
    if (e->m_hEffect)
        services->RemoveEffect(m_pEffects, e->m_hEffect);
    e->m_hEffect = 0;
    // The parameter block is made zeroed at the first real effect and reused by later ones;
    // switching to EFFECT_NONE does not free it.
    if (kind != EFFECT_NONE && !e->m_pEffectParams &&
        !(e->m_pEffectParams = (SEffectParams*)QCALLOC(1, sizeof(SEffectParams))))
        return false;
    if (kind != EFFECT_NONE)
        e->m_hEffect = services->AddEffect(m_pEffects, kind, m_nObjectIndex, index);
    e->m_nEffect = kind;
    return true;
}

// Starts an element's effect again when its handle no longer leads to it. A handle that resolves
// is not enough: object, item and kind must match as well, since it may name another element's
// effect.
void CObjectsBase::RestartMissingEffect(int32_t index)
{
    SElementInfo* e = GetElement((uint32_t)index);
    if (!e || e->m_nEffect == EFFECT_NONE || !m_pEffects || !IsModelLoaded())
        return;
    const CEffectItem* running = m_pEffects->GetEffect(e->m_hEffect);
    if (running && running->GetObject() == m_nObjectIndex && running->GetItem() == index &&
        running->GetKind() == (uint32_t)e->m_nEffect)
        return;
    // The handle names no effect of this element: it is not removed.
    const int32_t kind = e->m_nEffect;
    // SetElementEffect ignores a kind equal to the current one, so the element must first look as
    // if it had no effect.
    e->m_nEffect = EFFECT_NONE;
    e->m_hEffect = 0;
    SetElementEffect(index, kind);
}

void CObjectsBase::ReapplyEffects()
{
    CObjectServices* services = Services();
    if (!services)
        return;
    // The reset comes first, so the handles held by the elements are out of date; they are zeroed
    // below so that SetElementEffect does not try to remove them.
    services->ResetEffects(m_pEffects);
    for (uint32_t i = 0; i < m_nElementCount; i++) {
        SElementInfo* e = GetElement(i);
        const int32_t kind = e->m_nEffect;
        e->m_nEffect = EFFECT_NONE;
        e->m_hEffect = 0;
        SetElementEffect((int32_t)i, kind);
    }
}

void CObjectsBase::RefreshGlobalDim()
{
    CObjectServices* services = Services();
    if (m_pEffects && services && services->HasGlobalDim(m_pEffects))
        services->RestartGlobalDim(m_pEffects);
}

// Ends the running move and forgets its offset. The handle and offset are cleared even without
// services, as in the element versions below.
void CObjectsBase::StopObjectMove()
{
    CObjectServices* services = Services();
    if (m_hPositionMove && services)
        services->RemovePosition(m_hPositionMove);
    m_hPositionMove = 0;
    m_vPositionMove = {0.0f, 0.0f, 0.0f};
}

void CObjectsBase::StopElementFade(int32_t index)
{
    SElementInfo* e = GetElement((uint32_t)index);
    if (!e)
        return;
    CObjectServices* services = Services();
    if (e->m_hFade && services)
        services->RemoveFade(e->m_hFade);
    e->m_hFade = 0;
}

void CObjectsBase::RemoveElementDragDrop(int32_t index)
{
    SElementInfo* e = GetElement((uint32_t)index);
    if (!e)
        return;
    CObjectServices* services = Services();
    if (e->m_hDropTarget && services)
        services->RemoveDropTarget(e->m_hDropTarget);
    // Cleared even when the target could not be removed, so a second call does nothing.
    e->m_hDropTarget = 0;
}

void CObjectsBase::StopElementMove(int32_t index)
{
    SElementInfo* e = GetElement((uint32_t)index);
    if (!e)
        return;
    CObjectServices* services = Services();
    if (e->m_hPositionMove && services)
        services->RemovePosition(e->m_hPositionMove);
    // Handle, offset and moving flag are cleared together, so no trace of the move remains on the
    // element; its other position data is not touched.
    e->m_hPositionMove = 0;
    e->m_vPositionMove = {0.0f, 0.0f, 0.0f};
    e->m_bPositionMoving = 0;
}

void CObjectsBase::StopElementRotation(int32_t index)
{
    SElementInfo* e = GetElement((uint32_t)index);
    if (!e)
        return;
    CObjectServices* services = Services();
    if (e->m_hRotation && services)
        services->RemoveRotation(e->m_hRotation);
    e->m_hRotation = 0;
    e->m_fRotation = 0.0f;
    e->m_bRotating = 0;
}

void CObjectsBase::StopElementScale(int32_t index)
{
    SElementInfo* e = GetElement((uint32_t)index);
    if (!e)
        return;
    CObjectServices* services = Services();
    if (e->m_hScale && services)
        services->RemoveScaling(e->m_hScale);
    e->m_hScale = 0;
    e->m_fScale = 0.0f;
    e->m_bScaling = 0;
}

// ---------------------------------------------------------------------------------------------
// Developer cheat step

// An element the cheat step fires: interactive, not done, and bound only to plain commands.
static bool IsCheatTarget(const SElementInfo* e, CCommandList* clicked, CObjectServices* services)
{
    // Consumed elements are refused, which keeps a repeated cheat step from firing a fading
    // element twice.
    if (e->m_bLoadOnClick || (e->m_nFlags & (ELEMENT_CONSUMED | ELEMENT_DROP_TARGET | ELEMENT_LOCKED)))
        return false;
    if (!(e->m_nFlags & (ELEMENT_CLICKABLE | ELEMENT_DRAGGABLE | ELEMENT_ROTABLE)))
        return false;
    return clicked && services->HasOnlyPlainCommands(clicked);
}

// Plays one step for the developer: calls the script's cheat function, fires the click commands of
// every eligible element, then passes the step on to the items list.
QSTATUS CObjectsBase::CheatStep(bool next)
{
    CObjectServices* services = Services();
    if (!services)
        return QS_FAIL;
    // The cheat function is skipped while a popup is pending or when this object owns the popup or
    // the toolbox; the elements below are still handled.
    if (!services->IsPopupPending() && services->GetPopupOwner() != m_nObjectIndex &&
        services->GetToolboxOwner() != m_nObjectIndex) {
        const uintptr_t values[2] = {0, (uintptr_t)(next ? "next_step" : "end_step")};
        const ObjectScriptEntry& entry = ObjectScriptEntryTable[SCRIPT_ENTRY_CHEAT_CODES];
        CallScriptFunction(entry.szName, entry.nCallTag, false, values, 0x20000041);
    }
    const float seconds = Shared() ? Shared()->m_fDefaultFadeSeconds : 0.5f;
    for (uint32_t i = 0; i < m_nElementCount; i++) {
        SElementInfo* e = GetElement(i);
        CCommandList* clicked = m_ppElementClicked ? m_ppElementClicked[i] : nullptr;
        if (!IsCheatTarget(e, clicked, services))
            continue;
        // An element without a click mode, or with a looped one, stays in place and only the
        // object's own click list fires. Any other mode consumes the element and fades it.
        if (e->m_nMode == 0 || (e->m_nMode & ELEMENT_MODE_LOOPED)) {
            if (m_pClickedList)
                services->BurnCommands(m_pClickedList, 1, m_nObjectIndex, (int32_t)i, -1);
        } else {
            // Set before the commands burn, so the element already counts as done when they fire.
            e->m_nFlags |= ELEMENT_CONSUMED;
            // The running fade is removed first, because its handle is about to be overwritten.
            // The new fade's kind is the mode plus 8: mode 2 gives 10.
            StopElementFade((int32_t)i);
            e->m_hFade = services->AddFade(e->m_nMode + 8, seconds, m_nObjectIndex, (int32_t)i, nullptr);
        }
        services->BurnCommands(clicked, 1, m_nObjectIndex, (int32_t)i, -1);
    }
    // An items list never passes the step on, so the recursion ends after one level.
    if (m_nKind != OBJECT_KIND_ITEMS_LIST) {
        CObjectsBase* list = services->FindObjectOfKind(OBJECT_KIND_ITEMS_LIST);
        if (list && list != this && list->IsModelLoaded())
            list->CheatStep(next);
    }
    return QS_OK;
}
