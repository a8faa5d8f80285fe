/*
 * Answers clicks on a hint button and an optional help button. OnClick gathers the current scene's
 * qualifying elements; PointAt then marks one chosen with a random number, or ShowNothingLeft
 * opens a popup when none is left, and RunTest can stop either. PointAt stores the target object
 * and element, which UpdateElementTransform reads to lay the marker over the item while Update
 * steps its fade. The marker state, target, element bindings and two owned strings are saved and
 * restored by one sync routine that changes the object only after everything read has passed its
 * checks.
 */
#include "HiddenObjects/src.v3/interface/ObjectsInterfaceHint.h"

#include <cstring>

#include "HiddenObjects/src.v3/core/ObjectHosts.h"
#include "HiddenObjects/src.v3/core/SharedInfos.h"
#include "HiddenObjects/src.v3/interface/InterfaceScene.h"
#include "HiddenObjects/src.v3/interface/ObjectsInterfaceToolbarItemsList.h"
#include "HiddenObjects/src.v3/motion/MotionEffects.h"
#include "HiddenObjects/src.v3/screen/ScreenControls.h"
#include "HiddenObjects/src.v3/script/ScriptBuiltins.h"
#include "Qualtro3D/3DMath.h"
#include "Qualtro3D/3DTimer.h"
#include "Qualtro3D/3DWorld.h"
#include "QualtroUtils/Chunk.h"
#include "QualtroUtils/ChunkSync.h"
#include "QualtroUtils/UtilsParameters.h"
#include "QualtroUtils/UtilsString.h"

namespace {

// How long the list highlights the hinted entry and the particle plays, in seconds.
constexpr float HINT_HIGHLIGHT_SECONDS = 3.0f;

// The caller owns the copy and releases it with QFREE. Null comes back for null input as well as
// for a failed allocation, so a caller that must tell them apart checks its input first, as
// SetHintPopup does.
char* CopyText(const char* text)
{
    if (!text)
        return nullptr;
    const size_t length = std::strlen(text);
    char* copy = (char*)QALLOC(length + 1);
    if (copy)
        std::memcpy(copy, text, length + 1);
    return copy;
}

}  // namespace

CObjectsInterfaceHint::~CObjectsInterfaceHint()
{
    QFREE(m_pszTestFunction);
    QFREE(m_pszPopupText);
}

// A null scene gives an empty list, which sends OnClick down the same path as a scene with nothing
// left. Indices come out in ascending order.
std::vector<int32_t> CObjectsInterfaceHint::Candidates(const CObjectsBase* scene)
{
    std::vector<int32_t> candidates;
    for (uint32_t i = 0; scene && i < scene->m_nElementCount; i++)
        if (IsHintCandidate(scene->GetElement(i)->m_nFlags))
            candidates.push_back((int32_t)i);
    return candidates;
}

QSTATUS CObjectsInterfaceHint::SetHintPopup(const char* name)
{
    IPopupTexts* popups = GetObjectHosts(m_pContext).popups;
    if (!name || !popups || !popups->HasNamedText(name)) {
        ReportScriptError(this, u"setHintPopup", -1, -1, 255, u"unrecognize popup name \"%S", name ? name : "");
        return QS_FAIL;
    }
    // The copy is made before the old text is freed, so running out of memory leaves the previous
    // popup name in place.
    char* copy = CopyText(name);
    if (!copy) {
        m_pContext->m_nLastError = QS_OUTOFMEMORY;
        return QS_OUTOFMEMORY;
    }
    QFREE(m_pszPopupText);
    m_pszPopupText = copy;
    return QS_OK;
}

// ---------------------------------------------------------------------------------------------
// The click

QSTATUS CObjectsInterfaceHint::RunTest()
{
    if (!m_pszTestFunction)
        return QS_OK;
    const uintptr_t values[1] = {0};
    const QSTATUS status =
        CallScriptFunction(m_pszTestFunction, SCRIPT_TAG_TIMER, false, values, ScriptTypeWord(SCRIPT_ARG_INT));
    // QS_WAIT is let through here and then skips the answer check below, so a test function that
    // is still waiting does not hold the hint back.
    if (QFailed(status) && status != QS_WAIT)
        return QS_FAIL;
    // A false answer refuses the hint, unless the developer mode is on.
    const SharedInfos* shared = Shared();
    if (status == QS_OK && m_pScript && m_pScript->m_nLastResult == 0 && !(shared && shared->m_bDeveloperMode)) {
        if (CPointerServices* pointer = Pointer())
            pointer->PlayNullClick();
        return QS_NOTHANDLED;
    }
    return QS_OK;
}

void CObjectsInterfaceHint::PlayButtonSound()
{
    CPointerServices* pointer = Pointer();
    const SElementInfo* button = GetElement((uint32_t)m_nHintButton);
    if (!pointer)
        return;
    if (button && button->m_nClickSound)
        pointer->PlayObjectSound(m_nObjectIndex, button->m_nClickSound);
    else
        pointer->PlayDefaultClick();
}

QSTATUS CObjectsInterfaceHint::ShowNothingLeft(int32_t clicked, bool* completes)
{
    IPopupTexts* popups = GetObjectHosts(m_pContext).popups;
    CPointerServices* pointer = Pointer();
    // A bound help button takes the popup away from the hint button. With help at 5 and hint at 3,
    // a click on 3 returns just below without a popup; with help at -1, button 3 opens it.
    const int32_t popupButton = m_nHelpButton != -1 ? m_nHelpButton : m_nHintButton;
    *completes = true;
    if (clicked != popupButton)
        return QS_OK;
    int32_t objective = -1;
    if (!m_pszPopupText) {
        objective = popups ? popups->GetCurrentObjective() : -1;
        // With neither a popup text nor a current objective there is nothing to show. Clearing
        // completes here keeps OnClick from finishing a tutorial step on such a click.
        if (objective < 0) {
            *completes = false;
            if (pointer)
                pointer->PlayNullClick();
            return QS_OK;
        }
    }
    if (m_pszTestFunction) {
        // The test runs before any sound or popup, and its status goes up unchanged; OnClick turns
        // a refusal into a handled click.
        const QSTATUS test = RunTest();
        if (test != QS_OK)
            return test;
        // This is the hint button's sound, also when the click was on the help button.
        PlayButtonSound();
    } else if (pointer) {
        pointer->PlayDefaultClick();
    }
    if (popups) {
        if (m_pszPopupText)
            popups->ShowNamedText(m_pszPopupText);
        else
            popups->ShowObjectiveText(objective);
    }
    return QS_OK;
}

// The scene must not be null. OnClick meets this because a candidate can only come from an
// existing scene.
void CObjectsInterfaceHint::PointAt(CObjectsBase* scene, int32_t element)
{
    m_nTargetObject = scene->m_nObjectIndex;
    m_nTargetElement = element;
    IMotionEffects* motion = GetObjectHosts(m_pContext).motion;
    if (SElementInfo* marker = GetElement((uint32_t)m_nMarker)) {
        // An idle marker starts from full transparency and is unhidden, since Update hides it when
        // a run ends. A marker still running keeps its current alpha, so a second click does not
        // make it drop to zero here.
        if (m_marker.m_nState == HINT_IDLE) {
            marker->m_fAlpha = 0.0f;
            marker->m_nFlags &= ~ELEMENT_HIDDEN;
        }
        m_marker.Restart();
    } else if (motion) {
        const SElementInfo* item = scene->GetElement((uint32_t)element);
        C3DVector point = {0.0f, 0.0f, 0.0f};
        // The item's point is stored as raw float bits, so memcpy reinterprets the four bytes
        // instead of converting a number: 0x3F800000 gives 1.0f. An item without extra data uses
        // the origin under its own matrix.
        if (item->m_pExtra && item->m_nExtraCount) {
            std::memcpy(&point.x, &item->m_pExtra[0][1], 4);
            std::memcpy(&point.y, &item->m_pExtra[0][2], 4);
            std::memcpy(&point.z, &item->m_pExtra[0][3], 4);
        }
        motion->AddHintParticle(point, &item->m_mWorldView, HINT_HIGHLIGHT_SECONDS);
    }
    PlayButtonSound();
    CSceneObjects* objects = GetSceneObjects(m_pContext);
    if (!objects)
        return;
    objects->StartUnzoom();
    // The cast gives null when there is no items list or the object is of another class, and the
    // highlight is then skipped.
    auto* list = dynamic_cast<CObjectsInterfaceToolbarItemsList*>(
        objects->GetObject(objects->FindObjectByKind(nullptr, OBJECT_KIND_ITEMS_LIST)));
    if (list && list->IsModelLoaded())
        list->HighlightItem(scene->m_nObjectIndex, element, HINT_HIGHLIGHT_SECONDS);
}

QSTATUS CObjectsInterfaceHint::OnClick(float x, float y, int flag)
{
    SPickRecord pick = PICK_NONE;
    // Nothing under the point fails, so the click is not taken; an element that is picked but
    // missed by the finer hit test below takes the click without effect.
    if (QFailed(PickElement(x, y, &pick, 0.0f, -1, nullptr, nullptr)))
        return QS_FAIL;
    if (QFailed(HitTestPickedElement(x, y, &pick)))
        return QS_OK;
    const int32_t clicked = pick.nElement;
    // The -1 check keeps an unbound help button out of the comparison. Clicks on other elements go
    // to the base class.
    if (clicked != m_nHintButton && (m_nHelpButton == -1 || clicked != m_nHelpButton))
        return CObjectsInterfaceBase::OnClick(x, y, flag);
    CObjectsBase* scene = SceneObjectAt(m_pContext, CurrentSceneObject(m_pContext));
    const std::vector<int32_t> candidates = Candidates(scene);
    bool completes = true;
    if (candidates.empty()) {
        const QSTATUS status = ShowNothingLeft(clicked, &completes);
        // QS_NOTHANDLED means the test refused the hint and the null click may already have
        // played. The click still counts as taken, and the tutorial step below is not completed.
        if (status != QS_OK)
            return status == QS_NOTHANDLED ? QS_OK : status;
    } else if (clicked == m_nHintButton) {
        const QSTATUS test = RunTest();
        if (test != QS_OK)
            return test == QS_NOTHANDLED ? QS_OK : test;
        PointAt(scene, ChooseHintCandidate(candidates, RandomNext(m_pContext)));
    }
    CPointerServices* pointer = Pointer();
    if (completes && pointer) {
        // The step is completed only when a restriction is in force and names this very object.
        const STutoRestriction restriction = pointer->GetTutoRestriction();
        if (restriction.bInForce && restriction.nObject == m_nObjectIndex)
            pointer->CompleteTutoStep();
    }
    return QS_OK;
}

// ---------------------------------------------------------------------------------------------
// The marker

QSTATUS CObjectsInterfaceHint::Load()
{
    if (QFailed(CObjectsInterfaceBase::Load()))
        return QS_FAIL;
    CParameters* app = m_pContext->m_pAppParams;
    // Without application parameters the marker keeps the times it already has. The defaults add
    // up to 1 + 3 + 1 = 5 seconds.
    if (app)
        m_marker.SetTimes(app->GetFloat(u"HINT", u"HINT_FADE_IN_TIME_SEC", 1.0f),
                          app->GetFloat(u"HINT", u"HINT_RENDERING_TIME_SEC", 3.0f),
                          app->GetFloat(u"HINT", u"HINT_FADE_OUT_TIME_SEC", 1.0f));
    return QS_OK;
}

QSTATUS CObjectsInterfaceHint::Release()
{
    QFREE(m_pszTestFunction);
    QFREE(m_pszPopupText);
    // The destructor frees the same pointers, so they must be null after this or they would be
    // freed twice.
    m_pszTestFunction = m_pszPopupText = nullptr;
    return CObjectsInterfaceBase::Release();
}

QSTATUS CObjectsInterfaceHint::Update()
{
    const QSTATUS status = CObjectsInterfaceBase::Update();
    SElementInfo* marker = GetElement((uint32_t)m_nMarker);
    if (!marker || m_nMarker < 0 || m_marker.m_nState == HINT_IDLE || m_nTargetObject == -1)
        return status;
    bool ended = false;
    marker->m_fAlpha = m_marker.Step((float)m_pContext->m_dFrameStep, &ended);
    // The flag stays set until PointAt starts the marker again from idle.
    if (ended)
        marker->m_nFlags |= ELEMENT_HIDDEN;
    return status;
}

QSTATUS CObjectsInterfaceHint::UpdateElementTransform(int32_t index, float opacity, bool forceVisible)
{
    if (index != m_nMarker || m_nMarker < 0)
        return CObjectsInterfaceBase::UpdateElementTransform(index, opacity, forceVisible);
    CObjectsBase* target = SceneObjectAt(m_pContext, m_nTargetObject);
    const SElementInfo* item = target ? target->GetElement((uint32_t)m_nTargetElement) : nullptr;
    SElementInfo* e = GetElement((uint32_t)index);
    if (m_marker.m_nState == HINT_IDLE || !item || !e)
        return QS_FAIL;
    // Position and pivot are zeroed so that the base computes a matrix free of the marker's own
    // offset; the item's place is added afterwards.
    if (e->m_pPositions && e->m_nPositionCount)
        e->m_pPositions[0].x = e->m_pPositions[0].y = e->m_pPositions[0].z = 0.0f;
    e->m_vPivot = {0.0f, 0.0f, 0.0f};
    CObjectsInterfaceBase::UpdateElementTransform(index, 1.0f, forceVisible);
    const QSTATUS status = CObjectsInterfaceBase::UpdateElementTransform(index, e->m_fAlpha, forceVisible);
    C3DMath* math = WorldMath(m_pContext);
    C3DMatrix toItem, placed;
    math->Identity(&toItem);
    // Only the item's translation is taken, so its rotation and scale do not reach the marker. For
    // an item at (100, 40, 0), the marker keeps its own size and moves by exactly that much.
    toItem.m[12] = item->m_mWorld.m[12];
    toItem.m[13] = item->m_mWorld.m[13];
    toItem.m[14] = item->m_mWorld.m[14];
    const C3DMatrix world = e->m_mWorld;
    math->Multiply(&placed, &world, &toItem);
    e->m_mWorld = placed;
    // The view matrix is that of the target element, not the marker's, so both are seen through
    // the same view.
    math->Multiply(&e->m_mWorldView, &placed, target->GetElementViewMatrix(m_nTargetElement));
    return status;
}

QSTATUS CObjectsInterfaceHint::PrepareRun()
{
    // Without its button the hint takes no click; the scene runs all the same.
    return QS_OK;
}

// ---------------------------------------------------------------------------------------------
// Parameters and profile

QSTATUS CObjectsInterfaceHint::SetObjectParameters(ScriptCallRecord* call)
{
    // The base class tries the key first; only QS_NOTHANDLED means it is free for the keys below.
    QSTATUS base = CObjectsInterfaceBase::SetObjectParameters(call);
    if (base != QS_NOTHANDLED)
        return base;
    const char* key = CallText(call, 0);
    const char* value = CallText(call, 1);
    if (std::strcmp(key, "hint_click_test") == 0) {
        char* copy = CopyText(value);
        if (!copy)
            return QS_FAIL;
        QFREE(m_pszTestFunction);
        m_pszTestFunction = copy;
        return QS_HANDLED;
    }
    const SElementKeyRow<CObjectsInterfaceHint> rows[] = {{"hint_click", &CObjectsInterfaceHint::m_nHintButton},
                                                          {"help_click", &CObjectsInterfaceHint::m_nHelpButton},
                                                          {"hint_effect", &CObjectsInterfaceHint::m_nMarker}};
    const SElementKeyRow<CObjectsInterfaceHint>* row = FindElementKey(rows, key);
    if (!row) {
        BuiltinReport2(this, call, "unrecognize command or parameters \"%s\" : %s", key, value);
        return QS_FAIL;
    }
    // A negative result returns before the write, so an earlier binding survives a bad value.
    const int32_t element = ElementOfValue(call);
    if (element < 0)
        return QS_FAIL;
    this->*row->pMember = element;
    return QS_HANDLED;
}

// Serves both saving and loading. The order of the sync calls is the record's layout, so changing
// it makes existing profiles unreadable. Loaded values stay in locals until all checks pass.
bool CObjectsInterfaceHint::SyncHint(CChunkSync& s)
{
    CHintMarker marker = m_marker;
    int32_t* const members[] = {&m_nHelpButton, &m_nHintButton, &m_nMarker};
    int32_t elements[3] = {m_nHelpButton, m_nHintButton, m_nMarker};
    char* test = s.IsSaving() ? m_pszTestFunction : nullptr;
    char* popup = s.IsSaving() ? m_pszPopupText : nullptr;
    const int32_t objects = Services()->GetObjectCount();
    int32_t targetObject = m_nTargetObject, targetElement = m_nTargetElement;
    bool ok = marker.Sync(s);
    for (int32_t& e : elements)
        ok = ok && s.Index(e, m_nElementCount);
    ok = ok && s.StringA(test, false) && s.StringA(popup, false) &&
         s.Index(targetObject, objects > 0 ? (uint32_t)objects : 0) && s.I32(targetElement);
    // When saving, test and popup are the member strings themselves, so this return must come
    // before the frees below.
    if (s.IsSaving())
        return ok;
    const int32_t targetElements = Services()->GetObjectElementCount(targetObject);
    // An element must lie inside its object: with 10 elements, 0 to 9 pass and 10 fails. Without
    // an object, -1 or more passes and is stored as -1 further down.
    ok = ok && s.Check(targetObject == -1 ? targetElement == -1 || targetElement >= 0
                                          : targetElement >= 0 && targetElement < targetElements);
    if (!ok) {
        QFREE(test);
        QFREE(popup);
        return false;
    }
    m_marker = marker;
    for (int i = 0; i < 3; i++)
        *members[i] = elements[i];
    // The old strings go only now, and the members take ownership of the loaded ones.
    QFREE(m_pszTestFunction);
    QFREE(m_pszPopupText);
    m_pszTestFunction = test;
    m_pszPopupText = popup;
    m_nTargetObject = targetObject;
    m_nTargetElement = targetObject == -1 ? -1 : targetElement;
    return true;
}

QSTATUS CObjectsInterfaceHint::LoadFromProfile(CChunk* chunk)
{
    return LoadOwnRecord(CObjectsInterfaceBase::LoadFromProfile(chunk), chunk,
                         [this](CChunkSync& s) { return SyncHint(s); });
}

QSTATUS CObjectsInterfaceHint::SaveExtraToProfile(CChunkDocument* document, CChunk* chunk)
{
    return SaveOwnRecord(CObjectsInterfaceBase::SaveExtraToProfile(document, chunk), chunk,
                         [this](CChunkSync& s) { return SyncHint(s); });
}
