// An object's bounds (positions and both UV sets, whole or per range) and its hit test.
#include "Qualtro3D/3DObject.h"

#include <cfloat>

#include "Qualtro3D/3DMath.h"
#include "Qualtro3D/3DObjectIndex.h"
#include "Qualtro3D/3DWorld.h"

namespace {
struct Bounds3 {
    C3DVector mn = {FLT_MAX, FLT_MAX, FLT_MAX};
    // FLT_MIN is the smallest positive normal float, not a lower limit, so Add has to take mx from
    // the first point: otherwise points all at x = -5 would leave mx.x just above 0. With no
    // points mn stays above mx, which marks an empty box.
    C3DVector mx = {FLT_MIN, FLT_MIN, FLT_MIN};
    bool first = true;
    void Add(const C3DVector& p)
    {
        if (first) {
            mn = mx = p;
            first = false;
            return;
        }
        if (p.x < mn.x) mn.x = p.x;
        if (p.y < mn.y) mn.y = p.y;
        if (p.z < mn.z) mn.z = p.z;
        if (p.x > mx.x) mx.x = p.x;
        if (p.y > mx.y) mx.y = p.y;
        if (p.z > mx.z) mx.z = p.z;
    }
    void Store(C3DVector* outMin, C3DVector* outMax) const
    {
        if (outMin) *outMin = mn;
        if (outMax) *outMax = mx;
    }
};

struct Bounds2 {
    C3DVector2 mn = {FLT_MAX, FLT_MAX};
    C3DVector2 mx = {FLT_MIN, FLT_MIN};
    // Makes the first point replace both start values, as in Bounds3.
    bool first = true;
    void Add(const C3DVector2& p)
    {
        if (first) {
            mn = mx = p;
            first = false;
            return;
        }
        if (p.x < mn.x) mn.x = p.x;
        if (p.y < mn.y) mn.y = p.y;
        if (p.x > mx.x) mx.x = p.x;
        if (p.y > mx.y) mx.y = p.y;
    }
    void Store(C3DVector2* outMin, C3DVector2* outMax) const
    {
        if (outMin) *outMin = mn;
        if (outMax) *outMax = mx;
    }
};
}  // namespace

// Calls fn(vertex) for every valid vertex that a range's indices name.
template <typename Fn> static void ForRangeVertices(C3DObject* obj, const C3DMaterialRange* r, Fn fn)
{
    C3DObjectIndex* ib = obj->GetObjectIndex();
    if (!r || !ib || r->nStartIndex < 0 || r->nIndexCount <= 0)
        return;
    // Added in 64 bits so that a large start plus count cannot overflow, then cut to the buffer's
    // size.
    uint64_t end = (uint64_t)r->nStartIndex + (uint64_t)r->nIndexCount;
    if (end > ib->GetIndexCount())
        end = ib->GetIndexCount();
    for (uint64_t k = (uint64_t)r->nStartIndex; k < end; ++k) {
        // The base vertex may be negative: index 10 with base -4 names vertex 6, while index 3
        // gives -1 and is skipped. A vertex named twice is passed twice.
        int64_t v = (int64_t)obj->GetIndex((uint32_t)k) + r->nBaseVertex;
        if (v >= 0 && v < (int64_t)obj->GetVertexCount())
            fn((uint32_t)v);
    }
}

// Bounds of what get gives for every vertex, or (whole false) for the vertices range r names.
// The caller has locked the object; its vertices are committed here.
template <typename B, typename V>
static B VertexBounds(C3DObject* obj, bool whole, const C3DMaterialRange* r,
                      V* (C3DObject::*get)(V*, uint32_t))
{
    B b;
    auto add = [&](uint32_t v) {
        V p;
        // A pointer to a virtual member calls the derived class's override, so this one routine
        // serves positions and both UV sets.
        b.Add(*(obj->*get)(&p, v));
    };
    if (whole) {
        for (uint32_t i = 0; i < obj->GetVertexCount(); ++i)
            add(i);
    } else {
        ForRangeVertices(obj, r, add);
    }
    obj->CommitVertices(0);
    return b;
}

// Stores position bounds, their corners moved by the object's matrix when transform is set.
static void StorePositionBounds(C3DObject* obj, Bounds3 b, int transform, C3DVector* outMin,
                                C3DVector* outMax)
{
    // Without a matrix the bounds are stored as measured, just as an identity would leave them.
    if (transform && obj->m_pMatrix) {
        C3DMath* math = WorldMath(obj->m_pContext);
        math->TransformCoordV(&b.mn, &b.mn, obj->m_pMatrix);
        math->TransformCoordV(&b.mx, &b.mx, obj->m_pMatrix);
    }
    b.Store(outMin, outMax);
}

void C3DObject::GetBounds(C3DVector* outMin, C3DVector* outMax, int transform)
{
    Lock();
    Bounds3 b = VertexBounds<Bounds3>(this, true, nullptr, &C3DObject::GetVertexPosition);
    StorePositionBounds(this, b, transform, outMin, outMax);
}

void C3DObject::GetRangeBounds(uint32_t range, C3DVector* outMin, C3DVector* outMax, int transform)
{
    Lock();
    // GetDrawEntry turns the range number into the range really drawn; its null for a bad number
    // leads to an empty box.
    Bounds3 b = VertexBounds<Bounds3>(this, false, GetDrawEntry(range), &C3DObject::GetVertexPosition);
    StorePositionBounds(this, b, transform, outMin, outMax);
}

void C3DObject::GetUVBounds(C3DVector2* outMin, C3DVector2* outMax)
{
    Lock();
    VertexBounds<Bounds2>(this, true, nullptr, &C3DObject::GetVertexUV).Store(outMin, outMax);
}

void C3DObject::GetRangeUVBounds(uint32_t range, C3DVector2* outMin, C3DVector2* outMax)
{
    Lock();
    VertexBounds<Bounds2>(this, false, GetDrawEntry(range), &C3DObject::GetVertexUV).Store(outMin, outMax);
}

void C3DObject::GetUV2Bounds(C3DVector2* outMin, C3DVector2* outMax)
{
    Lock();
    VertexBounds<Bounds2>(this, true, nullptr, &C3DObject::GetVertexUV2).Store(outMin, outMax);
}

void C3DObject::GetRangeUV2Bounds(uint32_t range, C3DVector2* outMin, C3DVector2* outMax)
{
    Lock();
    VertexBounds<Bounds2>(this, false, GetDrawEntry(range), &C3DObject::GetVertexUV2).Store(outMin, outMax);
}


// Looks for a triangle on the line through a and b, trying the cached one first and then the
// triangle-list ranges in order. The first hit found is returned, not the nearest; a miss gives a
// value that is not negative.
float C3DObject::HitTest(const C3DVector* a, const C3DVector* b, int32_t* cache)
{
    Lock();
    C3DMath* math = WorldMath(m_pContext);
    C3DMatrix identity;
    MatrixIdentity(&identity);
    const C3DMatrix* matrix = m_pMatrix ? m_pMatrix : &identity;
    float result = 0.0f;
    // dir points from a to b, but b is the starting point given to RayTriangle, so triangles on
    // a's side lie at negative distances: with a at z = 0, b at z = 10 and a triangle at z = 4,
    // that is -6.
    C3DVector dir = {b->x - a->x, b->y - a->y, b->z - a->z};
    math->Vec3Normalize(&dir, &dir);

    auto transformed = [&](uint32_t v) {
        C3DVector p;
        GetVertexPosition(&p, v);
        // The vertices are moved rather than the ray, so a and b must be in the space that the
        // matrix leads to.
        math->TransformCoordV(&p, &p, matrix);
        return p;
    };

    if (cache && cache[0] != -1) {
        // The object may have been rebuilt with fewer vertices since the cache was filled, so the
        // numbers are checked again.
        bool valid = true;
        for (int i = 0; i < 3; ++i)
            if (cache[i] < 0 || (uint32_t)cache[i] >= m_nVertices)
                valid = false;
        if (valid) {
            C3DVector p0 = transformed((uint32_t)cache[0]);
            C3DVector p1 = transformed((uint32_t)cache[1]);
            C3DVector p2 = transformed((uint32_t)cache[2]);
            float d = math->RayTriangle(b, &dir, &p0, &p1, &p2, nullptr, nullptr);
            if (d < 0.0f) {
                // Each way out after Lock has to commit.
                CommitVertices(0);
                return d;
            }
        }
        // A cached triangle that is invalid or missed empties the cache; the first number alone
        // marks that.
        cache[0] = -1;
    }

    C3DObjectIndex* ib = m_pIndex;
    uint32_t indexCount = ib ? ib->GetIndexCount() : 0;
    for (uint32_t r = 0; r < m_nMaterials && ib; ++r) {
        const C3DMaterialRange* range = GetDrawEntry(r);
        if (!range || range->nPrimitiveType != PRIM_TRIANGLELIST || range->nStartIndex < 0)
            continue;
        uint64_t end = (uint64_t)range->nStartIndex + (uint64_t)(range->nIndexCount > 0 ? range->nIndexCount : 0);
        // k + 2 is the triangle's last index and must lie in the buffer: with 8 indices k = 3 is
        // read, but k = 6 is not.
        for (uint64_t k = (uint64_t)range->nStartIndex; k < end && k + 2 < indexCount; k += 3) {
            int64_t v[3];
            bool ok = true;
            for (int i = 0; i < 3; ++i) {
                v[i] = (int64_t)GetIndex((uint32_t)(k + i)) + range->nBaseVertex;
                if (v[i] < 0 || v[i] >= (int64_t)m_nVertices)
                    ok = false;
            }
            // One corner out of range drops the whole triangle.
            if (!ok)
                continue;
            C3DVector p0 = transformed((uint32_t)v[0]);
            C3DVector p1 = transformed((uint32_t)v[1]);
            C3DVector p2 = transformed((uint32_t)v[2]);
            result = math->RayTriangle(b, &dir, &p0, &p1, &p2, nullptr, nullptr);
            if (result < 0.0f) {
                if (cache) {
                    // The base vertex is already added, so the next call can use these numbers
                    // without the range or the index buffer.
                    cache[0] = (int32_t)v[0];
                    cache[1] = (int32_t)v[1];
                    cache[2] = (int32_t)v[2];
                }
                CommitVertices(0);
                return result;
            }
        }
    }
    CommitVertices(0);
    return result;
}
