// Tutorial steps: pushing and popping, choosing the step to show and ending it.
#include "HiddenObjects/src.v3/screen/TutoManager.h"

#include <new>
#include <vector>

#include "HiddenObjects/src.v3/objects/CommandList.h"
#include "HiddenObjects/src.v3/objects/ExtraDimTextString.h"
#include "HiddenObjects/src.v3/objects/ObjectsBase.h"
#include "HiddenObjects/src.v3/objects/ScriptCall.h"
#include "Qualtro3D/3DWorld.h"
#include "QualtroUtils/FIFOList.h"
#include "QualtroUtils/UtilsParameters.h"
#include "QualtroUtils/UtilsString.h"

namespace {

constexpr float TICKS_PER_SECOND = 30.0f;
// At this rate a full fade takes 14 ticks, a little under half a second.
constexpr float DEFAULT_FADE_SPEED = 0.075f;
// Step mask of a step function's call: every step.
constexpr uint32_t TUTO_CALL_TAG = 0x1FFFFFFF;

// popTuto's names that match every step.
bool MatchesEveryStep(const char* popup) { return !popup || !*popup || *popup == '*'; }

}  // namespace

CTutoManager::CTutoManager(WorldContext* context)
    : m_pContext(context),
      m_bOff(0),
      m_bPrompt(0),
      m_nState(TUTO_STATE_IDLE),
      m_fTimer(0.0f),
      m_bAdvance(0),
      m_pStepText(nullptr),
      m_pSkipText(nullptr),
      m_pPromptText(nullptr),
      m_current(),
      m_pCommands(nullptr),
      m_fFadeSpeed(DEFAULT_FADE_SPEED)
{
    // The zero fill alone would name object 0, and the checks below take an nItemObject of 0 or
    // more for a step.
    ClearTutoStep(&m_current);
}

CTutoManager::~CTutoManager() { Release(); }

QSTATUS CTutoManager::Load()
{
    // Each part is made only when absent, so another Load after running out of memory fills just
    // the gaps.
    if (!m_pStepText)
        m_pStepText = new (std::nothrow) CExtraDimTextString(m_pContext);
    if (!m_pSkipText)
        m_pSkipText = new (std::nothrow) CExtraDimTextString(m_pContext);
    if (!m_pPromptText)
        m_pPromptText = new (std::nothrow) CExtraDimTextString(m_pContext);
    if (!m_pCommands)
        m_pCommands = new (std::nothrow) CCommandList(m_pContext);
    if (!m_pStepText || !m_pSkipText || !m_pPromptText || !m_pCommands) {
        m_pContext->m_nLastError = QS_OUTOFMEMORY;
        return QS_OUTOFMEMORY;
    }
    CParameters* params = m_pContext->m_pAppParams;
    m_fFadeSpeed =
        params ? params->GetFloat(u"TEXTURES", u"SCREENSHOT_FADE_RATIO_SPEED", DEFAULT_FADE_SPEED) : DEFAULT_FADE_SPEED;
    return QS_OK;
}

QSTATUS CTutoManager::Release()
{
    // Goes before the deletes, because ending a step can call its script function, fires
    // m_pCommands and clears m_pStepText.
    if (m_pStepText)
        StopStep(true);
    for (CExtraDimTextString** text : {&m_pStepText, &m_pSkipText, &m_pPromptText}) {
        delete *text;
        *text = nullptr;
    }
    if (m_pCommands) {
        m_pCommands->Release();
        m_pCommands->Discard();
        m_pCommands = nullptr;
    }
    ClearTutoStep(&m_current);
    m_nState = TUTO_STATE_IDLE;
    m_fTimer = 0.0f;
    m_bPrompt = 0;
    m_bAdvance = 0;
    return QS_OK;
}

QSTATUS CTutoManager::Update()
{
    if (!m_bAdvance)
        return QS_OK;
    // Cleared before the calls below: ShowNextStep may set it again through LeaveState, and that
    // request has to last until the next update.
    m_bAdvance = 0;
    if (m_bOff) {
        ClearAllSteps();
        StopStep(true);
        return QS_OK;
    }
    // The ended step must be off its owner's list before the next one is looked for. FinishStep
    // fails when the step was popped meanwhile, and the next step is looked for all the same.
    FinishStep();
    ShowNextStep();
    return QS_OK;
}

QSTATUS CTutoManager::AddCommand(const CommandHandle* handle)
{
    return m_pCommands ? m_pCommands->AddCommand(handle) : QS_FAIL;
}

// ---------------------------------------------------------------------------------------------
// The world

CObjectsBase* CTutoManager::GetObject(int32_t index) const
{
    return m_services.scene ? m_services.scene->GetObject(index) : nullptr;
}

CObjectsBase* CTutoManager::GetFrameObject() const
{
    return GetObject(m_services.objects ? m_services.objects->GetRoleObject(SCREEN_OBJECT_TUTO) : -1);
}

int32_t CTutoManager::GetFramePiece(int32_t piece) const
{
    CObjectsBase* object = GetFrameObject();
    // CTutoFrame is not a base of CObjectsBase, so this casts across the object and gives null
    // when the object does not implement it. The index is then checked against the object's own
    // elements, so a result other than -1 names a valid one.
    const CTutoFrame* frame = dynamic_cast<const CTutoFrame*>(object);
    const int32_t index = frame ? frame->GetFramePiece(piece) : -1;
    return object && object->IsValidElement(index) ? index : -1;
}

CFIFOList* CTutoManager::GetActiveObjects() const
{
    return m_services.objects ? m_services.objects->GetActiveObjects() : nullptr;
}

bool CTutoManager::IsLive(const CObjectsBase* object)
{
    return object && object->m_bShown && object->IsModelLoaded() && !object->m_bLocked;
}

bool CTutoManager::IsItemReady(const TutoStep& step) const
{
    CObjectsBase* object = GetObject(step.nItemObject);
    const SElementInfo* e = object ? object->GetElement((uint32_t)step.nItemElement) : nullptr;
    if (!e || (e->m_nFlags & ELEMENT_CONSUMED))
        return false;
    // TUTO_ITEM_WAITS is masked from both sides so that its bits cannot make one exit option pass
    // for another. A click or drag exit is content with one of the three element flags, a drop
    // exit needs a drop target, and a step with both kinds must pass both tests.
    const uint32_t waits = step.nItemFlags & ~TUTO_ITEM_WAITS;
    const uint32_t actions = (TUTO_ITEM_EXIT_CLICK | TUTO_ITEM_EXIT_DRAG) & ~TUTO_ITEM_WAITS;
    if ((waits & actions) && !(e->m_nFlags & (ELEMENT_CLICKABLE | ELEMENT_DRAGGABLE | ELEMENT_ROTABLE)))
        return false;
    if ((waits & TUTO_ITEM_EXIT_DROP & ~TUTO_ITEM_WAITS) && !(e->m_nFlags & ELEMENT_DROP_TARGET))
        return false;
    return true;
}

void CTutoManager::ReportStepError(CObjectsBase* owner, const char16_t* builtin, int32_t file, int32_t line,
                                   const char* format, const char* first, const char* second)
{
    char text[1024];
    StrFormatA(text, sizeof(text), format, first ? first : "", second ? second : "");
    // The finished text goes in as an argument, not as the format, so a percent sign in a script's
    // name is printed as it stands.
    ReportScriptError(owner, builtin, file, line, 255, u"%S", text);
}

// ---------------------------------------------------------------------------------------------
// Pushing and popping

QSTATUS CTutoManager::PushStep(CObjectsBase* owner, const char* position, const char* popup, const char* exitOptions,
                               float seconds, const char* item, const char* itemOptions, const char* function,
                               bool atHead, const char16_t* builtin, int32_t file, int32_t line)
{
    // With tutorials off the step is dropped, its function is not called, and the script still
    // sees success.
    if (m_bOff)
        return QS_OK;
    if (!owner)
        return QS_FAIL;
    TutoStep step = {};
    ClearTutoStep(&step);
    step.nOwner = owner->m_nObjectIndex;
    // The owner stands in as item object when no item is given, because a negative nItemObject
    // means no step to RequestStepExit and GetRestriction.
    step.nItemObject = owner->m_nObjectIndex;

    if (item && *item) {
        ITutoHost* host = m_services.tuto;
        // The walk cuts the list in place.
        char* list = StrDuplicateA(item);
        const bool found = list && host &&
                           host->FindFirstItem(list, owner->m_nObjectIndex, builtin, file, line, &step.nItemObject,
                                               &step.nItemElement);
        QFREE(list);
        if (!found) {
            ReportStepError(owner, builtin, file, line, "invalid item name \"%s\" in \"%s\"", item, owner->m_pszName);
            return QS_FAIL;
        }
    }

    CObjectsBase* frame = GetFrameObject();
    step.nPosition = -1;
    // The first match wins, and an unnamed position answers to "default". Without a frame or a
    // position name the loop does not run and the error below follows.
    for (uint32_t i = 0; frame && position && i < frame->m_nPositionCount && step.nPosition < 0; i++) {
        const char* name = frame->m_pPositions[i].pszName;
        if (StrCompareA(name && *name ? name : "default", position) == 0)
            step.nPosition = (int32_t)i;
    }
    if (step.nPosition < 0) {
        ReportStepError(owner, builtin, file, line, "invalid position name \"%s\" on \"%s\"", position,
                        frame ? frame->m_pszName : nullptr);
        return QS_FAIL;
    }

    IScreenTexts* texts = m_services.texts;
    const int32_t text = texts && popup ? texts->FindExtraText(popup) : -1;
    if (text < 0) {
        ReportStepError(owner, builtin, file, line, "unrecognize popup name \"%s\"", popup, nullptr);
        return QS_FAIL;
    }
    // Stored with the base added: popup 4 with a base of 100 gives text 104.
    step.nText = text + texts->GetExtraTextBase();
    step.nExitFlags = ParseTutoExitOptions(exitOptions);
    if (itemOptions && *itemOptions && !step.HasItem()) {
        ReportStepError(owner, builtin, file, line, "you must specify an item name before use item parameters", nullptr,
                        nullptr);
        return QS_FAIL;
    }
    step.nItemFlags = ParseTutoItemOptions(itemOptions);
    // A delay of 2.5 seconds becomes 75 ticks.
    step.fDelay = seconds * TICKS_PER_SECOND;

    TutoStep* queued = NewTutoStep();
    if (queued && function && *function) {
        queued->szPopup = StrDuplicateA(popup);
        queued->szFunction = StrDuplicateA(function);
    }
    if (!queued || (function && *function && (!queued->szPopup || !queued->szFunction))) {
        FreeTutoStep(queued);
        m_pContext->m_nLastError = QS_OUTOFMEMORY;
        return QS_OUTOFMEMORY;
    }
    // The assignment below overwrites the whole record, so the strings it owns are carried over
    // through the local step, or they would be lost. The local step only borrows them and frees
    // nothing.
    step.szPopup = queued->szPopup;
    step.szFunction = queued->szFunction;
    *queued = step;
    CFIFOList& steps = owner->m_listTutoEntries;
    if (QFailed(atHead ? steps.AddHead((uintptr_t)queued) : steps.AddTail((uintptr_t)queued))) {
        // The list did not take the record, so it is freed here. Once queued, it lives until it is
        // popped or ends.
        FreeTutoStep(queued);
        m_pContext->m_nLastError = QS_OUTOFMEMORY;
        return QS_OUTOFMEMORY;
    }
    // A step added behind the one its owner is showing changes nothing yet; in the other cases the
    // choice is made again. The result is ignored, since a step that cannot be shown now stays
    // queued.
    if (atHead || m_nState == TUTO_STATE_IDLE || m_current.nOwner != owner->m_nObjectIndex)
        ShowNextStep();
    return QS_OK;
}

QSTATUS CTutoManager::PopSteps(CObjectsBase* owner, const char* popup)
{
    if (!owner)
        return QS_FAIL;
    // The steps leave the list before any function runs: a function may push or pop steps.
    const bool every = MatchesEveryStep(popup);
    std::vector<TutoStep*> removed;
    RemoveFromList(&owner->m_listTutoEntries, [&](uintptr_t value) {
        TutoStep* step = (TutoStep*)value;
        if (!every && (!step->szPopup || StrCompareA(step->szPopup, popup) != 0))
            return false;
        removed.push_back(step);
        return true;
    });
    QSTATUS result = QS_OK;
    for (TutoStep* step : removed) {
        // The record must still be alive here, because the call passes its popup text to the
        // script.
        if (step->szFunction)
            result = CallStepFunction(*step);
        ClearWaitingBit();
        // The record is already off the list, so the FinishStep after the fade does not find it
        // and the function is not called twice. A step that is already leaving is passed over.
        if (m_nState != TUTO_STATE_IDLE && !m_current.bExiting && SameTutoStep(*step, m_current)) {
            // The bubble of a removed step leaves the screen and the next step follows.
            LeaveState();
            m_current.bExiting = 1;
        }
        FreeTutoStep(step);
    }
    return result;
}

QSTATUS CTutoManager::CallStepFunction(const TutoStep& step)
{
    CObjectsBase* owner = GetObject(step.nOwner);
    if (!step.szFunction || !owner)
        return QS_OK;
    const uintptr_t values[2] = {0, (uintptr_t)(step.szPopup ? step.szPopup : "")};
    // Each argument type takes four bits of the type word, the first argument lowest, in the same
    // order as the values.
    return owner->CallScriptFunction(step.szFunction, TUTO_CALL_TAG, false, values,
                                     ScriptTypeWord(SCRIPT_ARG_INT | SCRIPT_ARG_TEXT << 4));
}

// ShowNextStep marks the item of a step that has to wait. Once shown, that step is m_current, so
// the mark is taken off through m_current's item.
void CTutoManager::ClearWaitingBit()
{
    CObjectsBase* object = GetObject(m_current.nItemObject);
    if (SElementInfo* e =
            object && m_current.HasItem() ? object->GetElement((uint32_t)m_current.nItemElement) : nullptr)
        e->m_nFlags &= ~ELEMENT_TUTO;
}

// ---------------------------------------------------------------------------------------------
// The step shown

QSTATUS CTutoManager::ShowNextStep()
{
    CFIFOList* active = GetActiveObjects();
    TutoStep* found = nullptr;
    if (!m_bOff && active) {
        // GetFirst and GetNext move the list's own cursor, so it is saved here and put back after
        // the search, for a caller that is walking the same list.
        FIFONode* cursor = active->GetCurrentNode();
        for (uintptr_t v = active->GetFirst(); v && !found; v = active->GetNext()) {
            CObjectsBase* object = (CObjectsBase*)v;
            if (!IsLive(object))
                continue;
            CFIFOList& steps = object->m_listTutoEntries;
            FIFONode* stepCursor = steps.GetCurrentNode();
            TutoStep* step = nullptr;
            for (uintptr_t s = steps.GetFirst(); s && !step; s = steps.GetNext())
                if (!((TutoStep*)s)->bExiting)
                    step = (TutoStep*)s;
            steps.SetCurrentNode(stepCursor);
            if (!step)
                continue;
            // Only the object's first step that is not exiting is weighed. If it has to wait, the
            // search goes on to the next object, not to the next step, so the steps of one object
            // keep their order.
            if (step->HasItem() && (step->nItemFlags & TUTO_ITEM_WAITS) && !IsItemReady(*step)) {
                CObjectsBase* itemObject = GetObject(step->nItemObject);
                if (SElementInfo* e = itemObject ? itemObject->GetElement((uint32_t)step->nItemElement) : nullptr)
                    e->m_nFlags |= ELEMENT_TUTO;
                continue;
            }
            found = step;
        }
        active->SetCurrentNode(cursor);
    }
    if (!found) {
        // A bubble still on screen leaves it.
        if (!m_current.bExiting)
            LeaveState();
        // Only the copy is marked. Unless RequestStepExit marked the queued record too, FinishStep
        // will not match it, and the step stays in its list to be shown again later.
        m_current.bExiting = 1;
        m_bPrompt = 0;
        return QS_FAIL;
    }
    // Returning here keeps the delay or fade of a step already on show from starting over at each
    // call.
    if (m_nState != TUTO_STATE_IDLE && !m_current.bExiting && SameTutoStep(*found, m_current))
        return QS_OK;
    // A step that was leaving the screen ends before another takes its place.
    if (m_current.bExiting && (m_nState == TUTO_STATE_FADING_OUT || m_bAdvance))
        FinishStep();
    if (QFailed(LayoutStepText(*found))) {
        m_current.bExiting = 1;
        return QS_FAIL;
    }
    LayoutSkipCaption();
    LayoutPrompt();
    StartFadeIn();
    m_nState = TUTO_STATE_DELAY;
    m_fTimer = found->fDelay;
    // When the copy fails, the idle state keeps GetRestriction from putting an incomplete step in
    // force.
    if (!CopyTutoStep(&m_current, *found)) {
        m_nState = TUTO_STATE_IDLE;
        m_pContext->m_nLastError = QS_OUTOFMEMORY;
        return QS_OUTOFMEMORY;
    }
    return QS_OK;
}

// From a fade-out the level in m_fTimer is kept, so the bubble turns back from where it was; from
// idle it starts at 0. Other states are left alone.
void CTutoManager::StartFadeIn()
{
    if (m_nState == TUTO_STATE_FADING_OUT) {
        m_nState = TUTO_STATE_FADING_IN;
    } else if (m_nState == TUTO_STATE_IDLE) {
        m_nState = TUTO_STATE_FADING_IN;
        m_fTimer = 0.0f;
    }
}

TutoStep* CTutoManager::GetCurrentStep()
{
    CFIFOList* active = GetActiveObjects();
    if (!active)
        return nullptr;
    TutoStep* step = nullptr;
    FIFONode* cursor = active->GetCurrentNode();
    for (uintptr_t v = active->GetFirst(); v && !step; v = active->GetNext()) {
        CObjectsBase* object = (CObjectsBase*)v;
        // Unlike ShowNextStep, this accepts locked objects and steps that are already exiting, so
        // the two can settle on different steps.
        if (object->m_bShown && object->IsModelLoaded() && !object->m_listTutoEntries.IsEmpty())
            step = (TutoStep*)object->m_listTutoEntries.GetFirst();
    }
    active->SetCurrentNode(cursor);
    return step;
}

// ---------------------------------------------------------------------------------------------
// Ending steps

void CTutoManager::LeaveState()
{
    switch (m_nState) {
    // Nothing has been faded in yet, so there is no fade-out to wait for: the state goes idle and
    // the next Update ends the step.
    case TUTO_STATE_DELAY:
        m_nState = TUTO_STATE_IDLE;
        m_bAdvance = 1;
        m_fTimer = 0.0f;
        break;
    // The timer keeps its level, so the fade-out starts from where the fade-in had got to. A
    // bubble at 0.4 fades from 0.4, not from 1.
    case TUTO_STATE_FADING_IN:
        m_nState = TUTO_STATE_FADING_OUT;
        break;
    case TUTO_STATE_SHOWN:
        m_nState = TUTO_STATE_FADING_OUT;
        m_fTimer = 1.0f;
        break;
    default:
        break;
    }
}

TutoStep* CTutoManager::FindCurrentInList(CFIFOList** list) const
{
    CObjectsBase* owner = GetObject(m_current.nOwner);
    if (!owner)
        return nullptr;
    CFIFOList& steps = owner->m_listTutoEntries;
    for (uintptr_t v = steps.GetFirst(); v; v = steps.GetNext()) {
        TutoStep* step = (TutoStep*)v;
        // Comparing bExiting as well tells a step that is ending from an equal one still waiting
        // in the same list.
        if (SameTutoStep(*step, m_current) && step->bExiting == m_current.bExiting) {
            *list = &steps;
            return step;
        }
    }
    return nullptr;
}

QSTATUS CTutoManager::RequestStepExit()
{
    if (m_current.nItemObject < 0)
        return QS_FAIL;
    CFIFOList* list = nullptr;
    // The record is looked up while both flags still agree, then both are set. If only one were
    // set, FinishStep could not find the record.
    if (TutoStep* step = FindCurrentInList(&list))
        step->bExiting = 1;
    m_current.bExiting = 1;
    LeaveState();
    return QS_OK;
}

QSTATUS CTutoManager::FinishStep()
{
    if (!m_current.bExiting)
        return QS_FAIL;
    CFIFOList* list = nullptr;
    TutoStep* step = FindCurrentInList(&list);
    if (!step)
        return QS_FAIL;
    // Off the list before the call, so a function that pushes or pops steps cannot meet this
    // record, and freed only after it, as the call reads its strings.
    list->Remove((uintptr_t)step);
    CallStepFunction(*step);
    ClearWaitingBit();
    FreeTutoStep(step);
    FireCommands();
    return QS_OK;
}

void CTutoManager::FireCommands()
{
    if (m_pCommands)
        m_pCommands->BurnCommands(0, 0, 0, -1);
}

QSTATUS CTutoManager::ClearAllSteps()
{
    m_current.bExiting = 1;
    CFIFOList* active = GetActiveObjects();
    if (active) {
        FIFONode* cursor = active->GetCurrentNode();
        for (uintptr_t v = active->GetFirst(); v; v = active->GetNext()) {
            CFIFOList& steps = ((CObjectsBase*)v)->m_listTutoEntries;
            // Starts from the head each time, because the function just called may have changed
            // the list. Update calls this with m_bOff set, when PushStep drops new steps, so the
            // functions cannot refill the list that way.
            for (uintptr_t s = steps.GetFirst(); s; s = steps.GetFirst()) {
                steps.RemoveCurrent();
                CallStepFunction(*(TutoStep*)s);
                ClearWaitingBit();
                FreeTutoStep((TutoStep*)s);
            }
        }
        active->SetCurrentNode(cursor);
    }
    if (m_services.tuto)
        m_services.tuto->OnTutorialDisabled();
    // Fired once for the whole clearing, not once for each step.
    FireCommands();
    return QS_OK;
}

void CTutoManager::StopStep(bool finish)
{
    // Only a step whose fade-out is under way is finished. In the other states just the shown copy
    // goes, and a record still queued can be shown again by ShowNextStep.
    if (finish && m_current.bExiting && m_nState == TUTO_STATE_FADING_OUT)
        FinishStep();
    m_nState = TUTO_STATE_IDLE;
    m_fTimer = 0.0f;
    if (m_pStepText)
        m_pStepText->Clear();
    ClearTutoStep(&m_current);
}

// Keeps the text blocks and the command list that Load made, so no new Load is needed, and leaves
// the steps queued on their owners alone.
void CTutoManager::Reset()
{
    ClearTutoStep(&m_current);
    m_nState = TUTO_STATE_IDLE;
    m_fTimer = 0.0f;
    m_bPrompt = 0;
    m_bAdvance = 0;
    for (CExtraDimTextString* text : {m_pStepText, m_pSkipText, m_pPromptText})
        if (text)
            text->Clear();
    if (m_pCommands)
        m_pCommands->Release();
}

// ---------------------------------------------------------------------------------------------
// What the objects manager and the objects ask

STutoRestriction CTutoManager::GetRestriction() const
{
    // The delay counts as in force here, though the bubble is not on screen yet; RestrictsObject
    // leaves it out.
    const bool inForce = m_current.nItemObject >= 0 && !m_current.bExiting && m_nState != TUTO_STATE_IDLE;
    return STutoRestriction{(uint8_t)(inForce ? 1 : 0), m_current.nItemObject, m_current.nItemElement,
                            m_current.nItemFlags};
}

bool CTutoManager::RestrictsObject(int32_t objectIndex) const
{
    const STutoRestriction r = GetRestriction();
    return r.bInForce && r.nObject == objectIndex && m_nState != TUTO_STATE_DELAY;
}

bool CTutoManager::WaitsForAnyAction() const
{
    // A press counts from the first moment of the fade-in, but not during the delay or once the
    // fade-out has begun.
    const bool shown = m_nState == TUTO_STATE_FADING_IN || m_nState == TUTO_STATE_SHOWN;
    return shown && m_current.nItemObject >= 0 && !m_current.bExiting &&
           (m_bOff || (m_current.nExitFlags & TUTO_EXIT_CLICK_OUT));
}

bool CTutoManager::WaitsForClickOn(int32_t objectIndex) const
{
    // For a step pushed without an item this is its owner, which PushStep stores as the item
    // object.
    return WaitsForAnyAction() && m_current.nItemObject == objectIndex;
}
