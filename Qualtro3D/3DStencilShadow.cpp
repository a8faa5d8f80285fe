/*
 * Builds shadow volumes by finding the outline of the triangles turned towards the light and
 * stretching it away from the light. Init creates the caster slots, SetCaster ties an object to a
 * slot and allocates its two vertex lists, and BuildVolume refills those lists for the object's
 * current placement. The side list holds the walls along the outline, and the cap list closes the
 * near and far ends. Release frees the lists but keeps the slots.
 */
#include "Qualtro3D/3DStencilShadow.h"

#include <cfloat>
#include <new>
#include <vector>

#include "Qualtro3D/3DMath.h"
#include "Qualtro3D/3DObject.h"
#include "Qualtro3D/3DObjectIndex.h"
#include "Qualtro3D/3DWorld.h"
#include "QualtroUtils/UtilsParameters.h"
#include "QualtroUtils/UtilsString.h"

// The bounds start inverted, with the minimum above the maximum, so they describe an empty box
// until SetCaster receives real ones.
static void ResetCaster(C3DShadowCaster* c)
{
    c->pObject = nullptr;
    c->pMatrix = nullptr;
    c->boundsMin = {FLT_MAX, FLT_MAX, FLT_MAX};
    c->boundsMax = {-FLT_MAX, -FLT_MAX, -FLT_MAX};
    c->pSide = nullptr;
    c->nCapacity = 0;
    c->nSide = 0;
    c->pCap = nullptr;
    c->nCap = 0;
}

// The capacity is zeroed along with the pointers, because Append relies on it to avoid writing to
// a freed list.
static void FreeCasterLists(C3DShadowCaster* c)
{
    if (c->pSide)
        QFREE(c->pSide);
    if (c->pCap)
        QFREE(c->pCap);
    c->pSide = nullptr;
    c->pCap = nullptr;
    c->nCapacity = 0;
    c->nSide = 0;
    c->nCap = 0;
}

C3DStencilShadow::C3DStencilShadow(WorldContext* context)
    : m_pContext(context), m_shadowColor(0), m_bShowConstruct(0), m_pCasters(nullptr), m_nCasters(0)
{
    MatrixIdentity(&m_matrix);
}

C3DStencilShadow::~C3DStencilShadow()
{
    // Release frees the vertex lists; the destructor only the caster array.
    if (m_pCasters)
        QFREE(m_pCasters);
    m_pCasters = nullptr;
}

QSTATUS C3DStencilShadow::Init(uint32_t casterCount, C3DColor shadowColor)
{
    // Release walks the old array using the old count, so it must run before the array is freed
    // and the count reset.
    if (m_pCasters) {
        Release();
        QFREE(m_pCasters);
    }
    // Cleared before allocating, so a failed allocation leaves an object with no casters.
    m_pCasters = nullptr;
    m_nCasters = 0;
    if (casterCount) {
        m_pCasters = (C3DShadowCaster*)QCALLOC(casterCount, sizeof(C3DShadowCaster));
        if (!m_pCasters) {
            if (m_pContext)
                m_pContext->m_nLastError = QS_OUTOFMEMORY;
            return QS_OUTOFMEMORY;
        }
        for (uint32_t i = 0; i < casterCount; ++i)
            ResetCaster(&m_pCasters[i]);
        m_nCasters = casterCount;
    }
    m_bShowConstruct = 0;
    if (m_pContext && m_pContext->m_pWorldParams)
        m_bShowConstruct = m_pContext->m_pWorldParams->GetBool(u"STENCIL_SHADOW", u"SHOW_CONSTRUCT", false) ? 1 : 0;
    m_shadowColor = shadowColor;
    MatrixIdentity(&m_matrix);
    return QS_OK;
}

QSTATUS C3DStencilShadow::Release()
{
    for (uint32_t i = 0; i < m_nCasters; ++i)
        FreeCasterLists(&m_pCasters[i]);
    return QS_OK;
}

// The object and matrix are stored as pointers, not copies, so both must stay alive for as long as
// BuildVolume may use this slot. A null matrix makes BuildVolume use the object's own.
QSTATUS C3DStencilShadow::SetCaster(uint32_t index, C3DObject* object, const C3DMatrix* matrix,
                                    const C3DVector* boundsMin, const C3DVector* boundsMax)
{
    if (index >= m_nCasters)
        return QS_FAIL;
    C3DShadowCaster* c = &m_pCasters[index];
    FreeCasterLists(c);
    c->pObject = object;
    c->pMatrix = matrix;
    // A null bound keeps the slot's previous value.
    if (boundsMin)
        c->boundsMin = *boundsMin;
    if (boundsMax)
        c->boundsMax = *boundsMax;
    if (object) {
        // Each list gets room for 200 entries per mesh vertex, so 24 vertices give 4800 entries,
        // enough for 800 outline edges at 6 entries each. The 64-bit product cannot wrap, and the
        // cap holds one list below 2 GB.
        uint64_t capacity = 200ull * object->GetVertexCount();
        if (capacity > 0x7FFFFFFFull / sizeof(C3DVector))
            capacity = 0x7FFFFFFFull / sizeof(C3DVector);
        if (capacity) {
            c->pSide = (C3DVector*)QALLOC((size_t)capacity * sizeof(C3DVector));
            c->pCap = (C3DVector*)QALLOC((size_t)capacity * sizeof(C3DVector));
            // If either allocation fails, both lists go. The capacity stays 0, so a later
            // BuildVolume stores nothing.
            if (!c->pSide || !c->pCap) {
                FreeCasterLists(c);
                return QS_OUTOFMEMORY;
            }
            c->nCapacity = (uint32_t)capacity;
        }
    }
    return QS_OK;
}

namespace {
struct Edge {
    uint32_t a, b;
};

// Adds an edge, or removes it if already present in either direction. For triangles 0, 1, 2 and 2,
// 1, 3 the shared edge 1-2 cancels and the four outer edges remain. Edges match by vertex number,
// so triangles that meet at duplicated vertices do not cancel.
void ToggleEdge(std::vector<Edge>& edges, uint32_t a, uint32_t b)
{
    for (size_t i = 0; i < edges.size(); ++i) {
        if ((edges[i].a == a && edges[i].b == b) || (edges[i].a == b && edges[i].b == a)) {
            // The last edge fills the gap, which changes the order; nothing later depends on it.
            edges[i] = edges.back();
            edges.pop_back();
            return;
        }
    }
    edges.push_back({a, b});
}

void Append(C3DVector* list, uint32_t& count, uint32_t capacity, const C3DVector& v)
{
    // Once the list is full, further vertices are dropped without an error.
    if (count < capacity)
        list[count++] = v;
}
}  // namespace

QSTATUS C3DStencilShadow::BuildVolume(uint32_t index)
{
    if (index >= m_nCasters)
        return QS_FAIL;
    C3DShadowCaster* c = &m_pCasters[index];
    C3DObject* obj = c->pObject;
    if (!obj)
        return QS_OK;
    c->nSide = 0;
    c->nCap = 0;
    C3DMatrix matrix;
    // The caster's matrix comes first, then the object's own, then identity.
    if (c->pMatrix)
        matrix = *c->pMatrix;
    else if (obj->GetMatrixPtr())
        matrix = *obj->GetMatrixPtr();
    else
        MatrixIdentity(&matrix);
    // Without a context the direction stays zero, so the facing test accepts every triangle and
    // the far points equal the near ones.
    C3DVector L = {0.0f, 0.0f, 0.0f};
    if (m_pContext)
        L = {m_pContext->m_shadowLightDirection[0], m_pContext->m_shadowLightDirection[1],
             m_pContext->m_shadowLightDirection[2]};
    // The object keeps this matrix after the call.
    if (c->pMatrix)
        obj->SetMatrixPtr(const_cast<C3DMatrix*>(c->pMatrix));
    C3DMath math;
    obj->Lock();

    C3DObjectIndex* ib = obj->GetObjectIndex();
    uint32_t ranges = ib ? ib->GetRangeCount() : 0;
    uint32_t indexCount = ib ? ib->GetIndexCount() : 0;
    uint32_t vertexCount = obj->GetVertexCount();
    std::vector<Edge> edges;

    auto position = [&](uint32_t v) {
        C3DVector p;
        obj->GetVertexPosition(&p, v);
        math.TransformCoordV(&p, &p, &matrix);
        return p;
    };
    auto faces = [&](const C3DVector& p0, const C3DVector& p1, const C3DVector& p2) {
        C3DVector a = {p2.x - p1.x, p2.y - p1.y, p2.z - p1.z};
        C3DVector b = {p1.x - p0.x, p1.y - p0.y, p1.z - p0.z};
        C3DVector n;
        math.Cross(&n, &a, &b);
        // A triangle seen exactly edge-on gives 0 and counts as facing the light.
        return math.Dot(&n, &L) >= 0.0f;
    };
    // Vertex of an index position, or false when the position or the vertex is out of range.
    auto vertexAt = [&](const C3DMaterialRange* r, int64_t pos, uint32_t* out) {
        if (pos < 0 || pos >= (int64_t)indexCount)
            return false;
        // The base vertex is added in 64 bits, so a negative or oversized sum is caught by the
        // test below instead of wrapping.
        int64_t v = (int64_t)obj->GetIndex((uint32_t)pos) + r->nBaseVertex;
        if (v < 0 || v >= (int64_t)vertexCount)
            return false;
        *out = (uint32_t)v;
        return true;
    };

    for (uint32_t ri = 0; ri < ranges; ++ri) {
        const C3DMaterialRange* r = ib->GetRange(ri);
        if (!r || r->nPrimitiveCount <= 0)
            continue;
        // Edges are collected per range, so one shared by two ranges does not cancel.
        edges.clear();
        edges.reserve((size_t)3 * (size_t)r->nPrimitiveCount);
        if (r->nPrimitiveType == PRIM_TRIANGLELIST) {
            for (int32_t t = 0; t < r->nPrimitiveCount; ++t) {
                uint32_t v0, v1, v2;
                int64_t base = (int64_t)r->nStartIndex + 3 * (int64_t)t;
                // A bad index ends this range, but the edges gathered so far are still used.
                if (!vertexAt(r, base, &v0) || !vertexAt(r, base + 1, &v1) || !vertexAt(r, base + 2, &v2))
                    break;
                if (faces(position(v0), position(v1), position(v2))) {
                    ToggleEdge(edges, v0, v1);
                    ToggleEdge(edges, v1, v2);
                    ToggleEdge(edges, v2, v0);
                }
            }
        } else if (r->nPrimitiveType == PRIM_TRIANGLEFAN) {
            uint32_t centre;
            if (vertexAt(r, r->nStartIndex, &centre)) {
                C3DVector pc = position(centre);
                for (int32_t u = 1; u <= r->nPrimitiveCount; ++u) {
                    uint32_t va, vb;
                    if (!vertexAt(r, (int64_t)r->nStartIndex + u, &va) ||
                        !vertexAt(r, (int64_t)r->nStartIndex + u + 1, &vb))
                        break;
                    // Only the rim edge is toggled; the spokes to the centre are left out.
                    if (faces(pc, position(va), position(vb)))
                        ToggleEdge(edges, va, vb);
                }
            }
        }
        // Ranges that are neither lists nor fans also arrive here without edges. Skipping them
        // avoids dividing by zero for the centres.
        if (edges.empty())
            continue;
        C3DVector nearC = {0, 0, 0}, farC = {0, 0, 0};
        // The end points are kept because the centres need all edges summed before the first cap
        // triangle can be written.
        std::vector<C3DVector> ends(edges.size() * 4);
        for (size_t e = 0; e < edges.size(); ++e) {
            C3DVector pa = position(edges[e].a), pb = position(edges[e].b);
            // Far points lie 10 times L away, against its direction, so the length of L scales the
            // depth of the volume.
            C3DVector pa2 = {pa.x - 10.0f * L.x, pa.y - 10.0f * L.y, pa.z - 10.0f * L.z};
            C3DVector pb2 = {pb.x - 10.0f * L.x, pb.y - 10.0f * L.y, pb.z - 10.0f * L.z};
            ends[4 * e] = pa;
            ends[4 * e + 1] = pb;
            ends[4 * e + 2] = pa2;
            ends[4 * e + 3] = pb2;
            nearC.x += pa.x + pb.x; nearC.y += pa.y + pb.y; nearC.z += pa.z + pb.z;
            farC.x += pa2.x + pb2.x; farC.y += pa2.y + pb2.y; farC.z += pa2.z + pb2.z;
        }
        float n = 2.0f * (float)edges.size();
        nearC = {nearC.x / n, nearC.y / n, nearC.z / n};
        farC = {farC.x / n, farC.y / n, farC.z / n};
        for (size_t e = 0; e < edges.size(); ++e) {
            const C3DVector& pa = ends[4 * e];
            const C3DVector& pb = ends[4 * e + 1];
            const C3DVector& pa2 = ends[4 * e + 2];
            const C3DVector& pb2 = ends[4 * e + 3];
            // Two triangles form the wall quad between the near and far edge. The cap adds one
            // triangle to each centre, so each edge puts 6 vertices in either list while room
            // remains.
            const C3DVector side[6] = {pa, pb, pa2, pb, pb2, pa2};
            const C3DVector cap[6] = {nearC, pa, pb, farC, pa2, pb2};
            for (const C3DVector& v : side) Append(c->pSide, c->nSide, c->nCapacity, v);
            for (const C3DVector& v : cap) Append(c->pCap, c->nCap, c->nCapacity, v);
        }
    }
    obj->CommitVertices(0);
    return QS_OK;
}
