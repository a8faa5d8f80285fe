// Picking and hit tests of a game object's items: a radius around the item, a clip-zone
// rectangle, or the item's triangles in the collision model hit by a ray along -z.
#include "HiddenObjects/src.v3/core/SharedInfos.h"
#include "HiddenObjects/src.v3/objects/ExtraDimTextString.h"
#include "HiddenObjects/src.v3/objects/ObjectsBase.h"
#include "Qualtro3D/3DMath.h"
#include "Qualtro3D/3DObject.h"
#include "Qualtro3D/3DObjectIndex.h"
#include "Qualtro3D/3DWorld.h"

namespace {

// Finds the item under a point by walking a model's draw slots from the last to the first and
// testing each element in turn. PickElement drives the walk and HitTestElement filters by state,
// moves the point into the element's local space and tries the radius. What is left goes to a
// shape test, either HitTestElementRect for a clip zone or PickSubObjectUV for triangles.
// SPickRecord carries the result between calls, both to resume a walk below the last hit and to
// test that same element again through HitTestPickedElement.
constexpr uint32_t POINTER_FLAGS = ELEMENT_CLICKABLE | ELEMENT_DRAGGABLE | ELEMENT_ROTABLE;

}  // namespace

// The element whose geometry and matrix stand for index: its hit proxy, or itself.
static int32_t HitGeometry(const CObjectsBase* object, int32_t index)
{
    // The index must name an existing element, since the pointer is used unchecked. Only one step
    // is followed: if 4 names 7 and 7 names 9, the geometry for 4 is 7.
    const int32_t proxy = object->GetElement((uint32_t)index)->m_nHitElement;
    return proxy != -1 && object->IsValidElement(proxy) ? proxy : index;
}

// The rectangle or mesh test of an item that passed the state tests; local is the point in the
// geometry element's space.
static QSTATUS HitTestShape(CObjectsBase* object, float x, float y, int32_t index, int32_t geometry,
                            const C3DVector* local, float* u, float* v)
{
    const SElementInfo* e = object->GetElement((uint32_t)index);
    // A clip zone counts only while the element stands for its own geometry. With a proxy in use
    // the zone is ignored and the proxy's triangles decide.
    if (e->m_nHitZone != -1 && geometry == index) {
        C3DMath* math = WorldMath(object->m_pContext);
        C3DMatrix inverse;
        math->Inverse(&inverse, nullptr, object->GetElementViewMatrix(index));
        C3DVector p;
        math->TransformCoord(&p, x, y, 1.0f, &inverse);
        const SharedInfos* s = object->Shared();
        // While the scene scrolls, the object's base position is added to the point before it is
        // compared with the rectangle. GetElementPosition leaves that same position out in this
        // state.
        if (object->m_bScrollCamera && s && s->m_bScrolling && object->m_pPositions && object->m_nPositionCount) {
            p.x += object->m_pPositions[0].x;
            p.y += object->m_pPositions[0].y;
        }
        return object->HitTestElementRect(index, e->m_nHitZone, &p) ? QS_OK : QS_FAIL;
    }
    return object->PickSubObjectUV(object->m_pCollision, geometry, local, u, v);
}

// The point in the geometry element's local space.
static void ToLocal(const CObjectsBase* object, float x, float y, int32_t geometry, C3DVector* out)
{
    C3DMath* math = WorldMath(object->m_pContext);
    C3DMatrix inverse;
    math->Inverse(&inverse, nullptr, &object->GetElement((uint32_t)geometry)->m_mWorldView);
    math->TransformCoord(out, x, y, 1.0f, &inverse);
}

// Tests one element at a point. The local point is stored in hit before the geometric tests, so
// hit may be written even when the result is a miss; u and v change only on a triangle hit.
QSTATUS CObjectsBase::HitTestElement(float x, float y, int32_t index, C3DVector* hit, float radius, int32_t excluded,
                                     float* u, float* v)
{
    const SElementInfo* e = GetElement((uint32_t)index);
    if (!e || !e->m_bPickable || e->m_bAuxiliary || index == excluded)
        return QS_FAIL;
    // At least one pointer flag is enough, but a consumed element is refused whatever its other
    // flags are.
    if (!(e->m_nFlags & POINTER_FLAGS) || (e->m_nFlags & ELEMENT_CONSUMED))
        return QS_FAIL;
    const int32_t geometry = HitGeometry(this, index);
    C3DVector local;
    ToLocal(this, x, y, geometry, &local);
    if (hit)
        *hit = local;
    // A radius of 0 skips the distance test. Otherwise half the sum of radius and geometry depth
    // is the reach: radius 20 and depth 30 accept a point less than 25 from the local origin. A
    // point outside the reach still gets the shape test.
    if (radius != 0.0f) {
        const float reach = (radius + GetElement((uint32_t)geometry)->m_fDepth) * 0.5f;
        if (WorldMath(m_pContext)->Vec3Length(&local) < reach)
            return QS_OK;
    }
    return HitTestShape(this, x, y, index, geometry, &local, u, v);
}

// On success the record is overwritten with the hit; on a miss it keeps its old contents. Passing
// the same record again therefore continues below the previous hit.
QSTATUS CObjectsBase::PickElement(float x, float y, SPickRecord* record, float radius, int32_t excluded, float* u,
                                  float* v)
{
    const uint32_t count = m_pModel ? m_pModel->GetMaterialCount() : 0;
    uint32_t start = 0;
    // The stored position counts from the end of the draw order. With 5 slots and a stored
    // position of 1, the search resumes at 2, which is slot 5 - 2 - 1 = 2. A record of another
    // object starts at 0.
    if (record->nObject == m_nObjectIndex && record->nDrawPosition >= 0)
        start = (uint32_t)record->nDrawPosition + 1;
    for (uint32_t p = start; p < count; p++) {
        const int32_t index = GetDrawOrder(count - p - 1);
        const SElementInfo* e = GetElement((uint32_t)index);
        if (!e || e->m_nDrawPass == DRAWPASS_NONE)
            continue;
        C3DVector hit;
        if (QSucceeded(HitTestElement(x, y, index, &hit, radius, excluded, u, v))) {
            *record = {m_nObjectIndex, index, (int32_t)p, hit.x, hit.y, hit.z};
            return QS_OK;
        }
    }
    return QS_FAIL;
}

// Asks whether the point is still over an element picked earlier. Pointer flags, the consumed
// flag, the radius and the excluded index play no part here, so an element consumed since the pick
// can still match.
QSTATUS CObjectsBase::HitTestPickedElement(float x, float y, const SPickRecord* record)
{
    const SElementInfo* e = GetElement((uint32_t)record->nElement);
    if (!e || !e->m_bPickable || e->m_bAuxiliary)
        return QS_FAIL;
    const int32_t geometry = HitGeometry(this, record->nElement);
    C3DVector local;
    ToLocal(this, x, y, geometry, &local);
    return HitTestShape(this, x, y, record->nElement, geometry, &local, nullptr, nullptr);
}

// Takes the first triangle hit in index order, which need not be the nearest. The index selects a
// material range of the collision model, so element and material numbers must correspond.
QSTATUS CObjectsBase::PickSubObjectUV(C3DObject* collision, int32_t index, const C3DVector* local, float* u, float* v)
{
    if (!collision || index < 0 || (uint32_t)index >= collision->GetMaterialCount() || !collision->GetObjectIndex())
        return QS_FAIL;
    // From here on the function must leave through CommitVertices at the end, which is why a hit
    // breaks out of the loop instead of returning.
    collision->Lock();
    C3DMaterialRange range;
    collision->GetMaterialRange((uint32_t)index, &range);
    const uint64_t indexCount = collision->GetObjectIndex()->GetIndexCount();
    const uint32_t vertexCount = collision->GetVertexCount();
    C3DMath* math = WorldMath(m_pContext);
    QSTATUS result = QS_FAIL;
    if (range.nStartIndex >= 0 && range.nIndexCount > 0) {
        const uint64_t end = (uint64_t)range.nStartIndex + (uint64_t)range.nIndexCount;
        // The 64-bit counter cannot wrap, and an incomplete last triple is dropped: a range
        // starting at 6 with 7 indices tests 6 and 9, then stops because 12 + 3 exceeds 13.
        for (uint64_t k = (uint64_t)range.nStartIndex; k + 3 <= end && k + 3 <= indexCount; k += 3) {
            uint32_t vertex[3];
            bool valid = true;
            for (int c = 0; c < 3; c++) {
                // The base vertex is signed, so the sum is formed in 64 bits and checked at both
                // ends before it is used as a vertex number.
                const int64_t n = (int64_t)collision->GetIndex((uint32_t)(k + c)) + range.nBaseVertex;
                valid = valid && n >= 0 && n < (int64_t)vertexCount;
                vertex[c] = (uint32_t)n;
            }
            if (!valid)
                continue;
            C3DVector p[3];
            for (int c = 0; c < 3; c++)
                collision->GetVertexPosition(&p[c], vertex[c]);
            float b1 = 0.0f, b2 = 0.0f;
            if (!math->DownRayTriangleHit(local, &p[0], &p[1], &p[2], &b1, &b2))
                continue;
            // b1 weights the second corner and b2 the third. Corner u values 0, 1 and 0.5 with b1
            // = 0.25 and b2 = 0.5 give 0.25 + 0.25 = 0.5. Both outputs must be given or neither is
            // written.
            if (u && v) {
                C3DVector2 t[3];
                for (int c = 0; c < 3; c++)
                    collision->GetVertexUV(&t[c], vertex[c]);
                *u = t[0].x + (t[2].x - t[0].x) * b2 + (t[1].x - t[0].x) * b1;
                *v = t[0].y + (t[2].y - t[0].y) * b2 + (t[1].y - t[0].y) * b1;
            }
            result = QS_OK;
            break;
        }
    }
    collision->CommitVertices(0);
    return result;
}

bool CObjectsBase::HitTestElementRect(int32_t index, int32_t zone, const C3DVector* point)
{
    float rect[4];
    GetElementRect(rect, index, zone, false);
    const SElementInfo* e = GetElement((uint32_t)index);
    CObjectServices* services = Services();
    // Multi-page text gets its page arrow height added to the far y edge, so the strip beyond the
    // text also counts as a hit.
    if (e && e->m_pText && e->m_pText->IsMultiPage() && services) {
        float width = 0.0f, height = 0.0f;
        services->GetPageArrowSize(&width, &height);
        rect[3] += height;
    }
    // The comparisons are strict: a point on an edge misses, and the all-zero rectangle of an
    // unknown element can never be hit.
    return rect[0] < point->x && point->x < rect[2] && rect[1] < point->y && point->y < rect[3];
}
