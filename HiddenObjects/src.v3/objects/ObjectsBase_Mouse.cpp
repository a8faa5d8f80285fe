// The pointer on a game object's items: a press captures a drag or a turn, moves drag or turn
// the captured item, a release drops it or gives its feedback, a click fires the item's
// feedback and commands, and hovering chooses the cursor. The tutorial's restriction applies
// throughout.
#include <cmath>

#include "HiddenObjects/src.v3/core/SharedInfos.h"
#include "HiddenObjects/src.v3/motion/EffectManager.h"
#include "HiddenObjects/src.v3/objects/ExtraDimTextString.h"
#include "HiddenObjects/src.v3/objects/ObjectsBase.h"
#include "Qualtro3D/3DMath.h"
#include "Qualtro3D/3DWorld.h"

namespace {

constexpr float PI = 3.14159265f;
// Pointer vectors shorter than this around a turn's centre give no angle.
constexpr float TURN_MIN_RADIUS = 1e-4f;

bool IsConsumed(const SElementInfo* e)
{
    return (e->m_nFlags & ELEMENT_CONSUMED) != 0;
}

bool IsUnconsumedDroppable(const SElementInfo* e)
{
    return (e->m_nFlags & ELEMENT_DROPPABLE) && !IsConsumed(e);
}

}  // namespace

// The turn between two pointer positions around a centre, in (-pi, pi]; 0 when either is at
// the centre.
float TurnBetween(float ax, float ay, float bx, float by)
{
    if (std::hypot(ax, ay) < TURN_MIN_RADIUS || std::hypot(bx, by) < TURN_MIN_RADIUS)
        return 0.0f;
    // The raw difference can reach almost a full turn, so one correction is enough. Going from 170
    // to -170 degrees gives -340, which becomes a turn of 20.
    float d = std::atan2(by, bx) - std::atan2(ay, ax);
    if (d > PI)
        d -= 2.0f * PI;
    else if (d <= -PI)
        d += 2.0f * PI;
    return d;
}

static void FireList(CObjectsBase* object, CCommandList* list, int32_t element)
{
    // A missing list or missing services are passed over silently, so callers can hand on the
    // result of ElementClickedList untested.
    CObjectServices* services = object->Services();
    if (list && services)
        services->BurnCommands(list, COMMAND_EVENT_ITEM, object->m_nObjectIndex, element, -1);
}

static CCommandList* ElementClickedList(const CObjectsBase* object, int32_t index)
{
    return object->m_ppElementClicked && object->IsValidElement(index) ? object->m_ppElementClicked[index] : nullptr;
}

// The item's own click sound, or the default click sound.
static void PlayItemSound(CObjectsBase* object, const SElementInfo* e)
{
    CPointerServices* pointer = object->Pointer();
    if (!pointer)
        return;
    if (e->m_nClickSound)
        pointer->PlayObjectSound(object->m_nObjectIndex, e->m_nClickSound);
    else
        pointer->PlayDefaultClick();
}

// ---------------------------------------------------------------------------------------------
// Press, move, release

QSTATUS CObjectsBase::OnMouseDown(float x, float y, int)
{
    // Any earlier capture is forgotten first, so a press that hits nothing cannot leave an old
    // element following the pointer. After this method at most one of the two is set.
    m_nDraggedElement = m_nTurnElement = -1;
    CPointerServices* pointer = Pointer();
    SPickRecord pick = PICK_NONE;
    if (!pointer || QFailed(PickElement(x, y, &pick, 0.0f, -1, nullptr, nullptr)))
        return QS_FAIL;
    // Skips hits outside their element's zone. The loop relies on PickElement carrying on from the
    // record it is given, so pick must not be reset between calls.
    while (IsOutsideElementZone(pick.nElement, x, y))
        if (QFailed(PickElement(x, y, &pick, 0.0f, -1, nullptr, nullptr)))
            return QS_FAIL;
    const int32_t index = pick.nElement;
    SElementInfo* e = GetElement((uint32_t)index);
    if (e->m_nFlags & (ELEMENT_DROP_TARGET | ELEMENT_LOCKED))
        return QS_FAIL;
    if ((e->m_nFlags & ELEMENT_DRAGGABLE) && !IsConsumed(e)) {
        // While m_hPositionMove is set, the press is accepted with QS_OK but captures nothing.
        if (m_hPositionMove)
            return QS_OK;
        const STutoRestriction r = pointer->GetTutoRestriction();
        // Under a restriction the drag may start if this very element is named and dragging is
        // allowed, or if dropping is allowed, whichever element is named.
        if (r.Restricted() &&
            !((r.Names(m_nObjectIndex, index) && r.Allows(TUTO_ALLOW_DRAG)) || r.Allows(TUTO_ALLOW_DROP)))
            return QS_OK;
        // An element with a drop target takes the picked point as its offset at once. Others keep
        // the offset they had, and OnMouseMove adds to it.
        if ((e->m_nFlags & ELEMENT_DROPPABLE) && e->m_hDropTarget)
            e->m_vDragOffset = {pick.x, pick.y, 0.0f};
        if (r.bInForce && r.Names(m_nObjectIndex, index))
            pointer->CompleteTutoStep();
        pointer->EndDrag();
        m_nDraggedElement = index;
        StopElementFade(index);
        return QS_OK;
    }
    if ((e->m_nFlags & ELEMENT_ROTABLE) && !IsConsumed(e)) {
        if (m_hPositionMove)
            return QS_OK;
        m_nTurnElement = index;
        StopElementRotation(index);
        return QS_OK;
    }
    return QS_FAIL;
}

QSTATUS CObjectsBase::OnMouseMove(float x, float y, int)
{
    const WorldContext* c = m_pContext;
    if (!c)
        return QS_OK;
    if (SElementInfo* e = GetElement((uint32_t)m_nDraggedElement)) {
        // The movement comes from the context's mouse positions; x and y serve only the zone test.
        // Each scale in force is divided out: 30 pixels at zoom 2 and screen scale 1.5 are 10
        // units, and a base scale of 0.5 makes them 20.
        float dx = c->m_fMouseX - c->m_fPrevMouseX, dy = c->m_fMouseY - c->m_fPrevMouseY;
        const SharedInfos* s = Shared();
        if (s && IsInterface()) {
            dx /= s->m_fInterfaceScaleX;
            dy /= s->m_fInterfaceScaleY;
        } else if (s) {
            const float zoom = s->m_fZoom != 0.0f ? s->m_fZoom : 1.0f;
            dx *= 1.0f / zoom;
            dy *= 1.0f / zoom;
            // While the view scrolls, a scrolling object uses one scroll scale for both axes in
            // place of the two screen scales.
            if (m_bScrollCamera && s->m_bScrolling) {
                dx /= s->m_fScrollScale;
                dy /= s->m_fScrollScale;
            } else {
                dx /= s->m_fScreenScaleX;
                dy /= s->m_fScreenScaleY;
            }
        }
        const float base = GetElementBaseScale(m_nDraggedElement);
        dx /= base;
        dy /= base;
        e->m_vDragOffset.z = 0.0f;
        // Leaving before the offset changes holds the element at its last place inside the zone.
        // Looped elements are not held back by it.
        if (!(e->m_nMode & ELEMENT_MODE_LOOPED) && IsOutsideElementZone(m_nDraggedElement, x, y))
            return QS_FAIL;
        // A STRIP_X element moves and wraps in x only, a STRIP_Y element in y only. With neither
        // bit the element follows the pointer on both axes without wrapping.
        if (!(e->m_nMode & ELEMENT_MODE_STRIP_Y)) {
            e->m_vDragOffset.x += dx;
            if (e->m_nMode & ELEMENT_MODE_STRIP_X)
                WrapElementDragOffset(m_nDraggedElement);
        }
        if (!(e->m_nMode & ELEMENT_MODE_STRIP_X)) {
            e->m_vDragOffset.y += dy;
            if (e->m_nMode & ELEMENT_MODE_STRIP_Y)
                WrapElementDragOffset(m_nDraggedElement);
        }
        return QS_OK;
    }
    if (SElementInfo* e = GetElement((uint32_t)m_nTurnElement)) {
        const float cx = e->m_mWorldView.m[12], cy = e->m_mWorldView.m[13];
        // The angle is summed move by move, so it can pass a full circle, although TurnBetween
        // limits a single move to half a turn.
        e->m_fTurnAngle +=
            TurnBetween(c->m_fPrevMouseX - cx, c->m_fPrevMouseY - cy, c->m_fMouseX - cx, c->m_fMouseY - cy);
    }
    return QS_OK;
}

QSTATUS CObjectsBase::OnMouseUp(float x, float y, int)
{
    CPointerServices* pointer = Pointer();
    CObjectServices* services = Services();
    const int32_t dragged = m_nDraggedElement;
    SElementInfo* e = GetElement((uint32_t)dragged);
    // Without services there is no feedback to give, but both captures are still cleared, so later
    // moves do not go on dragging the element.
    if (e && (!pointer || !services)) {
        m_nDraggedElement = m_nTurnElement = -1;
        return QS_FAIL;
    }
    if (e) {
        // An item with a drop target is offered to DropItem, and the tutorial step is completed
        // only if the element that received it is the one named.
        if (IsUnconsumedDroppable(e) && e->m_hDropTarget) {
            int32_t targetObject = -1, targetElement = -1;
            if (pointer->DropItem(x, y, e->m_hDropTarget, m_nObjectIndex, dragged, &targetObject, &targetElement)) {
                const STutoRestriction r = pointer->GetTutoRestriction();
                if (r.bInForce && r.Names(targetObject, targetElement))
                    pointer->CompleteTutoStep();
            }
        } else {
            // The order matters: OnElementDragged may start a fade, and ResetElementState looks at
            // that fade to decide on ELEMENT_DRAG_RESET.
            OnElementDragged(dragged);
            ResetElementState(dragged);
        }
        // The element's own commands run after any drag, including a drop that DropItem did not
        // accept.
        FireList(this, ElementClickedList(this, dragged), dragged);
        services->SetCursor(nullptr);
    } else if (IsValidElement(m_nTurnElement)) {
        OnElementTurned(m_nTurnElement);
    }
    m_nDraggedElement = m_nTurnElement = -1;
    return QS_OK;
}

// ---------------------------------------------------------------------------------------------
// Click and hover

QSTATUS CObjectsBase::OnClick(float x, float y, int flag)
{
    CPointerServices* pointer = Pointer();
    CObjectServices* services = Services();
    if (!pointer || !services)
        return QS_FAIL;
    SPickRecord pick = PICK_NONE;
    SElementInfo* e = nullptr;
    // Walks through the picked elements until one is clickable, not consumed and inside its zone,
    // so an unsuitable element does not block a suitable one found after it.
    while (!e && QSucceeded(PickElement(x, y, &pick, 0.0f, -1, nullptr, nullptr))) {
        SElementInfo* candidate = GetElement((uint32_t)pick.nElement);
        if ((candidate->m_nFlags & ELEMENT_CLICKABLE) && !IsConsumed(candidate) &&
            !IsOutsideElementZone(pick.nElement, x, y))
            e = candidate;
    }
    // A click on no element still counts when the object has effects: it can complete a tutorial
    // step waiting on this object, and it restarts the dim. Without effects it fails.
    if (!e) {
        if (!m_pEffects || m_pEffects->GetEffectCount() == 0)
            return QS_FAIL;
        if (pointer->TutoWaitsClickOn(m_nObjectIndex))
            pointer->CompleteTutoStep();
        pointer->PlayDefaultClick();
        services->RestartGlobalDim(m_pEffects);
        if (m_bLevel)
            pointer->CountAbuseClick();
        return QS_OK;
    }
    const int32_t index = pick.nElement;
    const STutoRestriction r = pointer->GetTutoRestriction();
    // Tutorial objects are exempt from the restriction. For others a refused click only plays the
    // null sound and returns QS_OK, so it is treated as handled.
    if (r.Restricted() && m_nKind != OBJECT_KIND_TUTO &&
        !(r.Names(m_nObjectIndex, index) && r.Allows(TUTO_ALLOW_CLICK))) {
        pointer->PlayNullClick();
        if (m_bLevel)
            pointer->CountAbuseClick();
        return QS_OK;
    }
    // Drop targets, locked elements and droppables not yet consumed skip the press test and the
    // item feedback, but their commands below can still fire.
    if (!(e->m_nFlags & (ELEMENT_DROP_TARGET | ELEMENT_LOCKED)) && !IsUnconsumedDroppable(e)) {
        // A press that began elsewhere is no click.
        if (QFailed(HitTestPickedElement(m_pContext->m_fPressX, m_pContext->m_fPressY, &pick)))
            return QS_FAIL;
        if (m_hPositionMove)
            return QS_OK;
        OnElementClicked(index);
        if (e->m_pText) {
            C3DMath* math = WorldMath(m_pContext);
            C3DMatrix inverse;
            // The text works in its own coordinates, so the pointer is taken back through the
            // inverse of the view matrix.
            math->Inverse(&inverse, nullptr, GetViewMatrix());
            C3DVector local;
            math->TransformCoord(&local, x, y, 0.0f, &inverse);
            e->m_pText->OnClick(local.x, local.y, flag);
        }
    }
    // Tested again for the elements that did not enter the block above.
    if (m_hPositionMove)
        return QS_OK;
    FireList(this, ElementClickedList(this, pick.nElement), pick.nElement);
    // r was read before the feedback and commands ran, so the step is judged by the restriction
    // that held at the time of the click.
    if (r.bInForce && r.Names(m_nObjectIndex, index))
        pointer->CompleteTutoStep();
    return QS_OK;
}

QSTATUS CObjectsBase::UpdateCursor(float x, float y, void* result)
{
    CPointerServices* pointer = Pointer();
    CObjectServices* services = Services();
    SPickRecord own = PICK_NONE;
    // A caller's record is both the starting point of the search and its result. Without one the
    // search starts from PICK_NONE.
    SPickRecord* pick = result ? (SPickRecord*)result : &own;
    if (!pointer || !services || QFailed(PickElement(x, y, pick, 0.0f, -1, nullptr, nullptr)))
        return QS_FAIL;
    const STutoRestriction r = pointer->GetTutoRestriction();
    // The cursor is limited only by a restriction that names this object, whereas presses and
    // clicks are also held back by one that names another object.
    const bool restrictedHere = r.Restricted() && r.nObject == m_nObjectIndex;
    // In a do-while, continue jumps to the condition, so it moves on to the next picked element
    // rather than repeating this one.
    do {
        const int32_t index = pick->nElement;
        const SElementInfo* e = GetElement((uint32_t)index);
        if (e->m_bNoPointer)
            return QS_OK;
        if (IsOutsideElementZone(index, x, y))
            continue;
        if ((e->m_nFlags & ELEMENT_DRAGGABLE) && !IsConsumed(e)) {
            if (restrictedHere && !((r.nElement == index && r.Allows(TUTO_ALLOW_DRAG)) || r.Allows(TUTO_ALLOW_DROP)))
                return QS_OK;
            if (!(e->m_nFlags & ELEMENT_LOCKED))
                services->SetCursor("draggable");
            // While the button is held the search goes on past the dragged item, so that a drop
            // target under it can replace the cursor.
            if (!m_pContext->m_abButtonHeld[0])
                return QS_OK;
            continue;
        }
        if (e->m_nFlags & ELEMENT_DROP_TARGET) {
            if (!restrictedHere || (r.nElement == index && r.Allows(TUTO_ALLOW_DROP)))
                services->SetCursor("droppable");
            return QS_OK;
        }
        if ((e->m_nFlags & ELEMENT_CLICKABLE) && !IsConsumed(e) && !(e->m_nFlags & ELEMENT_NO_ROLLOVER)) {
            if (!restrictedHere || (r.nElement == index && r.Allows(TUTO_ALLOW_CLICK)))
                services->SetCursor("clickable");
            return QS_OK;
        }
        return QS_OK;
    } while (QSucceeded(PickElement(x, y, pick, 0.0f, -1, nullptr, nullptr)));
    return QS_FAIL;
}

// ---------------------------------------------------------------------------------------------
// Item feedback

// Replaces the item's fade by the one its mode word names, over the default fade time.
static void StartModeFade(CObjectsBase* object, CObjectServices* services, SElementInfo* e, int32_t index)
{
    // The old fade is stopped before its handle is overwritten. Without SharedInfos the fade time
    // is 0.
    object->StopElementFade(index);
    const SharedInfos* s = object->Shared();
    e->m_hFade =
        services->AddFade(e->m_nMode, s ? s->m_fDefaultFadeSeconds : 0.0f, object->m_nObjectIndex, index, nullptr);
}

QSTATUS CObjectsBase::OnElementClicked(int32_t index)
{
    SElementInfo* e = GetElement((uint32_t)index);
    CObjectServices* services = Services();
    CPointerServices* pointer = Pointer();
    if (!e || !services || !pointer)
        return QS_FAIL;
    // With mode 0 or a looped mode the element stays usable and the object's clicked list runs.
    // Any other mode marks it consumed, which keeps it out of later clicks, drags and turns, and
    // starts its fade.
    if (e->m_nMode == 0 || (e->m_nMode & ELEMENT_MODE_LOOPED)) {
        FireList(this, m_pClickedList, index);
    } else {
        e->m_nFlags |= ELEMENT_CONSUMED;
        StartModeFade(this, services, e, index);
        int32_t kind = 0;
        float value = 0.0f;
        if (e->m_hFade && services->GetFade(e->m_hFade, &kind, &value) && (kind == 4 || kind == 5))
            pointer->AddClickEffect(m_nObjectIndex, index);
    }
    PlayItemSound(this, e);
    return QS_OK;
}

QSTATUS CObjectsBase::OnElementDragged(int32_t index)
{
    SElementInfo* e = GetElement((uint32_t)index);
    CObjectServices* services = Services();
    if (!e || !services || !Pointer())
        return QS_FAIL;
    // An element with a mode fades and does not run the dragged list. Mode 0x2 alone also consumes
    // it, while 0x2 together with the looped bit only fades it.
    if (e->m_nMode) {
        if ((e->m_nMode & 0x2) && !(e->m_nMode & ELEMENT_MODE_LOOPED))
            e->m_nFlags |= ELEMENT_CONSUMED;
        StartModeFade(this, services, e, index);
    } else {
        SnapElementDragOffset(index);
        FireList(this, m_pDraggedList, index);
    }
    PlayItemSound(this, e);
    return QS_OK;
}

QSTATUS CObjectsBase::ResetElementState(int32_t index)
{
    SElementInfo* e = GetElement((uint32_t)index);
    if (!e)
        return QS_FAIL;
    // Modes with either bit keep their drag offset, so the element stays where it was let go.
    if (e->m_nMode & (0x80 | 0x100)) {
        e->m_nFlags &= ~ELEMENT_DRAG_RESET;
        return QS_OK;
    }
    int32_t kind = 0;
    float value = 0.0f;
    CObjectServices* services = Services();
    // The flag records whether a fade still exists at this moment; the offset returns to zero in
    // both cases.
    if (e->m_hFade && services && services->GetFade(e->m_hFade, &kind, &value))
        e->m_nFlags |= ELEMENT_DRAG_RESET;
    else
        e->m_nFlags &= ~ELEMENT_DRAG_RESET;
    e->m_vDragOffset = {0.0f, 0.0f, 0.0f};
    return QS_OK;
}

QSTATUS CObjectsBase::OnElementTurned(int32_t index)
{
    SElementInfo* e = GetElement((uint32_t)index);
    CPointerServices* pointer = Pointer();
    if (!e || !pointer || !Services())
        return QS_FAIL;
    // With a step set, the running rotation is stopped before the new one takes over its handle,
    // and the turned list is not fired. A step of 0 leaves the turn as it is and fires the list.
    if (e->m_nRotationStep) {
        StopElementRotation(index);
        e->m_hRotation = pointer->AddRotation((float)e->m_nRotationStep, 1.0f, m_nObjectIndex, index);
    } else {
        FireList(this, m_pTurnedList, index);
    }
    PlayItemSound(this, e);
    return QS_OK;
}

// A missing context and missing SharedInfos both give null, so callers have a single pointer to
// test.
CPointerServices* GetPointerServices(WorldContext* context)
{
    SharedInfos* shared = context ? context->m_pSharedInfos : nullptr;
    return shared ? shared->m_pPointerServices : nullptr;
}
