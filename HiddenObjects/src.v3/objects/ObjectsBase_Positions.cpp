// Object and element positions: the view matrices, element positions and anchors, element
// rectangles on the screen, and screen points as element offsets and drag angles.
#include <cmath>

#include "HiddenObjects/src.v3/core/SharedInfos.h"
#include "HiddenObjects/src.v3/objects/ObjectsBase.h"
#include "Qualtro3D/3DMath.h"
#include "Qualtro3D/3DWorld.h"

// Computes where objects and elements stand, and converts between screen points and those
// positions. An object's place is its base entry plus the selected entry plus a running move,
// while an element's place combines its own first entry, pivot and screen offset with, in some
// cases, the object's base entry. GetElementPosition is the common ground: setting, anchoring,
// rectangles and screen offsets are all worked out relative to its result. The matrix chosen by
// GetElementViewMatrix decides the space in which screen points are turned back.
void CObjectsBase::GetPosition(C3DVector* out) const
{
    C3DVector p = {0.0f, 0.0f, 0.0f};
    if (m_pPositions && m_nPositionCount) {
        p = {m_pPositions[0].x, m_pPositions[0].y, m_pPositions[0].z};
        // Entries after the first are offsets from entry 0, not places of their own. A base x of
        // 100 with a selected entry of 10 gives 110 before the move is added. Index 0 is skipped
        // so the base is not counted twice.
        if (m_nCurrentPosition > 0 && (uint32_t)m_nCurrentPosition < m_nPositionCount) {
            const SNamedPosition& c = m_pPositions[m_nCurrentPosition];
            p = {p.x + c.x, p.y + c.y, p.z + c.z};
        }
    }
    *out = {p.x + m_vPositionMove.x, p.y + m_vPositionMove.y, p.z + m_vPositionMove.z};
}

const C3DMatrix* CObjectsBase::GetViewMatrix() const
{
    const SharedInfos* s = Shared();
    // An interface object of the menu kind falls through to the scene matrices below. The returned
    // pointers refer into the shared infos, which must exist and stay alive while the matrix is
    // used.
    if (IsInterface() && m_nKind != OBJECT_KIND_MENU) {
        if (m_nKind == OBJECT_KIND_POPUPS || m_nKind == OBJECT_KIND_TOOLBOX)
            return &s->m_matPopup;
        return &s->m_matInterface;
    }
    return m_bScrollCamera ? &s->m_matScrollScene : &s->m_matScene;
}

const C3DMatrix* CObjectsBase::GetElementViewMatrix(int32_t index) const
{
    return IsScreenElement(index) ? &Shared()->m_matInterface : GetViewMatrix();
}

void CObjectsBase::GetElementPosition(C3DVector* out, int32_t index) const
{
    const SElementInfo* e = GetElement((uint32_t)index);
    if (!e) {
        *out = {0.0f, 0.0f, 0.0f};
        return;
    }
    C3DVector p = {0.0f, 0.0f, 0.0f};
    if (e->m_pPositions && e->m_nPositionCount)
        p = {e->m_pPositions[0].x, e->m_pPositions[0].y, e->m_pPositions[0].z};
    // Pivot and screen offset are part of the result, so code that needs the bare entry must take
    // them off again.
    p.x += e->m_vPivot.x + e->m_vScreenOffset.x;
    p.y += e->m_vPivot.y + e->m_vScreenOffset.y;
    p.z += e->m_vPivot.z + e->m_vScreenOffset.z;
    const SharedInfos* s = Shared();
    const bool scrolled = m_bScrollCamera && s && s->m_bScrolling;
    // Only the object's base entry is added, without the selected entry or the move that
    // GetPosition includes. Elements of type 1, screen elements and elements of a scrolling scene
    // stay relative to their own entry.
    if (e->m_nType != 1 && !scrolled && m_pPositions && m_nPositionCount && !IsScreenElement(index)) {
        p.x += m_pPositions[0].x;
        p.y += m_pPositions[0].y;
        p.z += m_pPositions[0].z;
    }
    *out = p;
}

void CObjectsBase::SetElementPosition(int32_t index, const C3DVector* position)
{
    SElementInfo* e = GetElement((uint32_t)index);
    if (!e || !e->m_pPositions || !e->m_nPositionCount)
        return;
    C3DVector now;
    GetElementPosition(&now, index);
    SNamedPosition& p = e->m_pPositions[0];
    // Shifting the stored entry by the difference leaves pivot, offsets and object position
    // untouched. If the element stands at 120 with a stored x of 20 and must go to 150, the entry
    // becomes 50.
    p.x += position->x - now.x;
    p.y += position->y - now.y;
    p.z += position->z - now.z;
}

void CObjectsBase::PlaceElementOnAnchor(int32_t index, int32_t target)
{
    const SElementInfo* t = GetElement((uint32_t)target);
    if (!t || !GetElement((uint32_t)index))
        return;
    C3DVector p;
    GetElementPosition(&p, target);
    // The target's position already contains its pivot, so that is exchanged for the anchor. A
    // position of 300 with pivot 40 and anchor 10 gives 270, and the moved element's own position,
    // pivot included, lands there.
    p.x += t->m_vAnchor.x - t->m_vPivot.x;
    p.y += t->m_vAnchor.y - t->m_vPivot.y;
    p.z += t->m_vAnchor.z - t->m_vPivot.z;
    SetElementPosition(index, &p);
}

void CObjectsBase::GetElementRect(float* out, int32_t index, int32_t zone, bool scroll) const
{
    out[0] = out[1] = out[2] = out[3] = 0.0f;
    const SElementInfo* e = GetElement((uint32_t)index);
    if (!e)
        return;
    // Without a usable zone the bounds are placed around the element's position: bounds from -20
    // to 20 at x = 100 give 80 to 120. The scroll flag has no effect on this path.
    if (zone == -1 || !m_pZones || zone < 0 || (uint32_t)zone >= m_nZoneCount) {
        C3DVector p;
        GetElementPosition(&p, index);
        out[0] = p.x + e->m_rcBounds[0];
        out[1] = p.y + e->m_rcBounds[1];
        out[2] = p.x + e->m_rcBounds[2];
        out[3] = p.y + e->m_rcBounds[3];
        return;
    }
    const SObjectZone& z = m_pZones[zone];
    out[0] = z.x0;
    out[1] = z.y0;
    out[2] = z.x1;
    out[3] = z.y1;
    const bool known = e->m_nType >= 0 && e->m_nType < ELEMENT_TYPE_COUNT;
    if (known && ElementZoneFollowsLayout[e->m_nType]) {
        // Zone rectangles are stored in absolute coordinates, so for these types they are moved by
        // how far the layout offset differs from the screen offset. Equal offsets leave the zone
        // where it is.
        const float dx = e->m_vLayoutOffset.x - e->m_vScreenOffset.x;
        const float dy = e->m_vLayoutOffset.y - e->m_vScreenOffset.y;
        out[0] += dx;
        out[2] += dx;
        out[1] += dy;
        out[3] += dy;
    }
    const SharedInfos* s = Shared();
    if (scroll && known && ElementScrollCorrection[e->m_nType] && s) {
        out[1] -= s->m_fScrollOffsetY;
        out[3] -= s->m_fScrollOffsetY;
    }
}

// The result is measured from the element's position with its pivot included, so a point exactly
// on the pivot gives zero when the depths agree too.
void CObjectsBase::ScreenToElementOffset(C3DVector* out, float x, float y, float depth, int32_t index)
{
    C3DMath* math = WorldMath(m_pContext);
    C3DMatrix inverse;
    math->Inverse(&inverse, nullptr, GetElementViewMatrix(index));
    C3DVector local;
    math->TransformCoord(&local, x, y, depth, &inverse);
    C3DVector p;
    GetElementPosition(&p, index);
    *out = {local.x - p.x, local.y - p.y, local.z - p.z};
}

// Returns the signed turn in radians around the element's position, from the previous mouse point
// to (x, y). The context must still hold the earlier mouse point; if it already equals (x, y), the
// angle is 0.
float CObjectsBase::GetDragRotationAngle(int32_t index, float x, float y)
{
    const float pi = 3.14159265358979f;
    C3DVector last, now;
    ScreenToElementOffset(&last, m_pContext->m_fPrevMouseX, m_pContext->m_fPrevMouseY, 0.0f, index);
    ScreenToElementOffset(&now, x, y, 0.0f, index);
    // The half-plane correction of the two atan angles is the difference of their full angles.
    float delta = std::atan2(now.y, now.x) - std::atan2(last.y, last.x);
    // The difference jumps by a full turn where atan2 changes sign. From 170 to -170 degrees it is
    // -340, which is brought back to the short turn of 20.
    while (delta > pi)
        delta -= 2.0f * pi;
    while (delta < -pi)
        delta += 2.0f * pi;
    return delta;
}
