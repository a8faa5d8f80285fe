// The pointer in the objects manager: a press goes to the topmost object that takes it, which
// then holds the gesture until the release; a release nobody held is offered as a click; a press
// nobody takes drags the scene, and its release is a null click. Two fingers zoom.
#include <new>

#include "HiddenObjects/src.v3/objects/DraggingInertia.h"
#include "HiddenObjects/src.v3/objects/ObjectsBase.h"
#include "HiddenObjects/src.v3/objects/ObjectsManager.h"
#include "HiddenObjects/src.v3/objects/ObjectsManagerServices.h"
#include "Qualtro3D/3DMath.h"
#include "Qualtro3D/3DWorld.h"

namespace {

// Distance change of two fingers to zoom speed.
constexpr float PINCH_ZOOM_PER_UNIT = 0.005f;

// The press is judged by the coordinates alone; the unnamed record is there only so the signature
// fits a pointer walk.
QSTATUS OfferPress(CObjectsBase* o, float x, float y, int pointer, SPickRecord*)
{
    return o->OnMouseDown(x, y, pointer);
}

// A press only asks whether the point hits the tutorial. A hit ends the walk as WALK_TUTORIAL, and
// no object further down gets the press.
QSTATUS PickTutorial(CObjectsBase* tutorial, float x, float y, int, SPickRecord* record)
{
    return tutorial->PickElement(x, y, record, 0.0f, -1, nullptr, nullptr);
}

QSTATUS OfferClick(CObjectsBase* o, float x, float y, int pointer, SPickRecord*)
{
    return o->OnClick(x, y, pointer);
}

QSTATUS OfferHover(CObjectsBase* o, float x, float y, int, SPickRecord* record)
{
    return o->UpdateCursor(x, y, record);
}

const SPointerWalk PRESS_WALK = {OfferPress, PickTutorial, true};
// Unlike a press, a click is delivered to the tutorial itself through OnClick.
const SPointerWalk CLICK_WALK = {OfferClick, OfferClick, true};
// Hovering is no action: it never completes a tutorial step.
const SPointerWalk HOVER_WALK = {OfferHover, OfferHover, false};

bool FollowsFlashlight(const CObjectsBase* current)
{
    return current && (current->m_nObjectFlags & OBJECT_FLAG_FLASHLIGHT);
}

// A touch ring where the cursor's picture points.
void TouchRingAt(CObjectsManagerServices* world, float x, float y)
{
    // A pointer at (100, 80) with a hot spot of (10, 4) puts the ring at (90, 76).
    float hx = 0.0f, hy = 0.0f;
    world->GetCursorHotSpot(&hx, &hy);
    world->AddTouch(x - hx, y - hy, 0);
}

}  // namespace

// Calling this again keeps the existing inertia object and only runs its Load once more.
QSTATUS CObjectsManager::Load()
{
    if (!m_pInertia && !(m_pInertia = new (std::nothrow) CDraggingInertia(m_pContext)))
        return QS_OUTOFMEMORY;
    return m_pInertia->Load();
}

// Clearing m_pInertia lets a later Load create a new one, and the pointer handlers skip inertia
// while it is null. The captured pointer goes with the list, so no later move or release reaches
// an object through it.
void CObjectsManager::ReleaseFrameState()
{
    if (m_pInertia) {
        m_pInertia->Release();
        delete m_pInertia;
        m_pInertia = nullptr;
    }
    m_listActive.RemoveAll();
    m_pCaptured = nullptr;
}

QSTATUS CObjectsManager::OnMouseDown(float x, float y, int pointer)
{
    CObjectsManagerServices* world = WorldServices();
    if (FollowsFlashlight(m_pCurrent))
        world->FlashlightPress(x, y, pointer);
    m_pCaptured = nullptr;
    m_bPanned = 0;
    SPickRecord record = PICK_NONE;
    CObjectsBase* taker = nullptr;
    const int32_t end = WalkPointer(PRESS_WALK, x, y, pointer, &record, &taker);
    if (end == WALK_TAKEN || end == WALK_TUTORIAL) {
        // The tutorial is never captured, so the release after a press on it goes through the
        // click walk instead of OnMouseUp.
        if (end == WALK_TAKEN)
            m_pCaptured = taker;
        if (m_pInertia)
            m_pInertia->OnPress(x, y);
        return QS_OK;
    }
    if (end == WALK_STEP_COMPLETED)
        return QS_OK;
    // PanScene measures the first move of a drag from this point.
    SetPointer(x, y);
    TouchRingAt(world, x, y);
    return QS_OK;
}

QSTATUS CObjectsManager::OnMouseMove(float x, float y, int pointer)
{
    CObjectsManagerServices* world = WorldServices();
    const bool held = m_pContext->m_abButtonHeld[0] != 0;
    if (held && FollowsFlashlight(m_pCurrent))
        world->FlashlightMove(x, y, pointer);
    // The holder gets its moves wherever the pointer is, without a new walk. With no holder the
    // move pans the scene, and PanScene ignores it unless the button is down.
    if (m_pCaptured) {
        if (m_pInertia)
            m_pInertia->OnMove(x, y);
        m_pCaptured->OnMouseMove(x, y, pointer);
    } else {
        PanScene(x, y);
    }
    if (held)
        TouchRingAt(world, x, y);
    return QS_OK;
}

QSTATUS CObjectsManager::OnMouseUp(float x, float y, int pointer)
{
    CObjectsManagerServices* world = WorldServices();
    if (FollowsFlashlight(m_pCurrent))
        world->FlashlightPress(x, y, pointer);
    // A holder that fails the release does not end it: the code falls through to the click walk,
    // where the same object may be offered OnClick. The capture is cleared only after the call, so
    // it is still set while the holder's OnMouseUp runs.
    if (CObjectsBase* captured = m_pCaptured) {
        if (m_pInertia)
            m_pInertia->OnRelease(x, y);
        const QSTATUS result = captured->OnMouseUp(x, y, pointer);
        m_pCaptured = nullptr;
        if (QSucceeded(result))
            return QS_OK;
    }
    SPickRecord record = PICK_NONE;
    CObjectsBase* taker = nullptr;
    if (WalkPointer(CLICK_WALK, x, y, pointer, &record, &taker) != WALK_NOBODY)
        return QS_OK;
    // A click on nothing. Dragging the scene is no click: neither sound nor abuse count.
    if (world->TutoWaitsForAnyAction())
        world->CompleteTutoStep();
    // One of the three is enough to silence the null click and keep it out of the abuse count.
    const bool overlay = world->IsPopupShown() || world->GetPopupOwner() != -1 || world->GetToolboxOwner() != -1;
    if (!overlay && !m_bPanned) {
        world->PlayNullClick();
        if (m_pCurrent && m_pCurrent->m_bLevel)
            world->CountAbuseClick();
    }
    // Movement that UpdateZoom has not taken yet is dropped here.
    m_vPointerDelta = {0.0f, 0.0f, 0.0f};
    m_pCaptured = nullptr;
    return QS_OK;
}

QSTATUS CObjectsManager::UpdateCursor(float x, float y)
{
    SPickRecord record = PICK_NONE;
    CObjectsBase* taker = nullptr;
    WalkPointer(HOVER_WALK, x, y, 0, &record, &taker);
    // The tutorial counts as a taker too, so its index can be stored here; -1 means nothing took
    // the hover.
    m_nObjectUnderPointer = taker ? taker->m_nObjectIndex : -1;
    return taker ? QS_OK : QS_FAIL;
}

// The record is both input and output: passing back the last hit continues the search below it.
// Tutorial restrictions are not consulted, unlike in WalkPointer.
QSTATUS CObjectsManager::PickElement(float x, float y, SPickRecord* record, float radius, int32_t excluded, float* u,
                                     float* v)
{
    CObjectsManagerServices* world = WorldServices();
    const bool popupShown = world->IsPopupShown();
    const int32_t popupOwner = world->GetPopupOwner();
    const int32_t toolboxOwner = world->GetToolboxOwner();
    std::vector<CObjectsBase*> active;
    CollectActive(&active);
    // A record of an active object goes on below its last hit, skipping the objects above it.
    bool seekRecord = false;
    // With objects 3, 5 and 7 from head to tail and a record naming 5, the walk skips 7, asks 5
    // again with the record, then asks 3. A record whose object is not in the list starts at 7.
    for (CObjectsBase* o : active)
        seekRecord = seekRecord || o->m_nObjectIndex == record->nObject;
    for (auto it = active.rbegin(); it != active.rend(); ++it) {
        CObjectsBase* o = *it;
        if (seekRecord && o->m_nObjectIndex != record->nObject)
            continue;
        seekRecord = false;
        if (IsOfferedPointer(o, popupShown, popupOwner, toolboxOwner) &&
            QSucceeded(o->PickElement(x, y, record, radius, excluded, u, v)))
            return QS_OK;
    }
    return QS_FAIL;
}

void CObjectsManager::SetPointer(float x, float y)
{
    m_fPointerX = x;
    m_fPointerY = y;
    m_vPointerDelta.z = 0.0f;
    m_bPanned = 0;
}

void CObjectsManager::PanScene(float x, float y)
{
    if (!m_pContext->m_abButtonHeld[0])
        return;
    // Any move with the button down counts, however short, and keeps the release from being a null
    // click.
    m_bPanned = 1;
    // Moves add up until the frame's zoom step takes them.
    m_vPointerDelta.x += x - m_fPointerX;
    // From (100, 50), moves to (110, 50) and (125, 48) within one frame add up to (25, -2).
    m_vPointerDelta.y += y - m_fPointerY;
    m_fPointerX = x;
    m_fPointerY = y;
}

QSTATUS CObjectsManager::OnPinch(float x1, float y1, float x2, float y2)
{
    // The second finger ends a held gesture. The capture is null afterwards, so later pinch calls
    // do not release again.
    if (m_pCaptured)
        OnMouseUp(0.0f, 0.0f, 0);
    m_pContext->m_fZoomCentreX = (x1 + x2) * 0.5f;
    m_pContext->m_fZoomCentreY = (y1 + y2) * 0.5f;
    const C3DVector2 span = {x2 - x1, y2 - y1};
    const float distance = WorldMath(m_pContext)->Vec2Length(&span);
    // The first call of a pinch has no earlier distance and only records one. After that, going
    // from 200 to 240 gives a speed of 40 * 0.005 = 0.2.
    if (m_fPinchDistance != 0.0f)
        OnZoom((distance - m_fPinchDistance) * PINCH_ZOOM_PER_UNIT);
    m_fPinchDistance = distance;
    CObjectsManagerServices* world = WorldServices();
    world->AddTouch(x1, y1, 0);
    world->AddTouch(x2, y2, 1);
    return QS_OK;
}

// Zero marks that no pinch is running; without it the next pinch would zoom by the gap between the
// old and new finger distances.
QSTATUS CObjectsManager::OnPinchEnd(float, float, int)
{
    m_fPinchDistance = 0.0f;
    return QS_OK;
}

// The speed is replaced, not added to, so the last call before UpdateZoom decides the frame's
// zoom; UpdateZoom then sets it back to zero.
void CObjectsManager::OnZoom(float speed)
{
    m_fZoomSpeed = speed;
}
