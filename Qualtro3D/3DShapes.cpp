// Primitive shapes built through the object's own operations.
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "Qualtro3D/3DMath.h"
#include "Qualtro3D/3DObjectIndex.h"
#include "Qualtro3D/3DObjectPrivate.h"
#include "Qualtro3D/3DObjectRaw.h"
#include "Qualtro3D/3DTimer.h"
#include "Qualtro3D/3DWorld.h"

namespace {

constexpr float kPi = 3.14159265358979f;

// Typed view of the caller's parameter words. Floats and integers share one 32-bit array, so the
// caller must supply as many words as the chosen builder reads.
struct ShapeParams {
    uint32_t* w;
    float F(int i) const
    {
        // Copying the bits avoids reading a uint32_t through a float pointer, which the language's
        // aliasing rules forbid.
        float f;
        memcpy(&f, &w[i], 4);
        return f;
    }
    uint32_t U(int i) const { return w[i]; }
    // Clamps a count word in place and returns it.
    uint32_t Clamp(int i, uint32_t lo, uint32_t hi)
    {
        // The limited value is written back, so the caller's block holds the count really used
        // after the build.
        if (w[i] < lo)
            w[i] = lo;
        if (w[i] > hi)
            w[i] = hi;
        return w[i];
    }
};

// Orientation 1 gives +x and 2 gives +y; 0 and unknown values give -z.
C3DVector OrientationNormal(uint32_t o)
{
    if (o == 1)
        return {1.0f, 0.0f, 0.0f};
    if (o == 2)
        return {0.0f, 1.0f, 0.0f};
    return {0.0f, 0.0f, -1.0f};
}

C3DVector Normalized(C3DVector v)
{
    float l = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    // A zero vector is returned unchanged instead of being divided by zero, which matters when
    // opposite normals cancel in the terrain joins.
    if (l > 0.0f)
        return {v.x / l, v.y / l, v.z / l};
    return v;
}

}  // namespace

// Vertices are stored as n copies of the top pole, then n - 1 rings of n + 1 vertices, then n
// copies of the bottom pole. Kind 1 sweeps a full turn and kind 2 half a turn. Like the other
// builders except the terrain, it leaves CommitVertices to BuildShape.
QSTATUS C3DObjectPrivate::BuildSphere(uint32_t* params, uint32_t shapeType, int32_t cull)
{
    ShapeParams p{params};
    float r = p.F(0);
    uint32_t n = p.Clamp(1, 3, 255);
    C3DColor color = p.U(2), specular = p.U(3);
    // With n = 3 this is 2 * 4 + 6 = 14 vertices and 36 indices, or 12 triangles. The upper limit
    // of 255 gives 65534 vertices.
    uint32_t V = (n - 1) * (n + 1) + 2 * n, I = 6 * n * (n - 1);
    if (QFailed(InitConstruct(1, V, I)))
        return QS_FAIL;
    Lock();
    // The pole is repeated per segment so that the copies can carry different u values at the same
    // position.
    for (uint32_t k = 0; k < n; k++)
        SetVertex(k, 0, r, 0, color, (float)k / n, 0, 0, 1, 0, specular);
    float step = (shapeType == 1 ? 2.0f * kPi : kPi) / n;
    for (uint32_t j = 1; j < n; j++) {
        // Theta runs from just past a quarter turn to just before three quarters, so its sine
        // falls from near 1 to near -1 and the rings go from top to bottom. The poles themselves
        // are written separately.
        float theta = kPi / 2 + j * kPi / n;
        // k runs to n inclusive: on the full sphere the last vertex lies on the first but has u =
        // 1 instead of 0, so the texture does not run backwards across the seam.
        for (uint32_t k = 0; k <= n; k++) {
            float phi = k * step;
            C3DVector d = {std::cos(phi) * std::cos(theta), std::sin(theta), std::sin(phi) * std::cos(theta)};
            // The cosine of theta is negative here, so the half turn of phi covers z at or below
            // 0. Negating x and z turns that half to z at or above 0, and the normal turns with it
            // because both come from d.
            if (shapeType == 2) {
                d.x = -d.x;
                d.z = -d.z;
            }
            SetVertex(j * (n + 1) + k - 1, r * d.x, r * d.y, r * d.z, color, (float)k / n, (float)j / n, d.x, d.y,
                      d.z, specular);
        }
    }
    for (uint32_t k = 0; k < n; k++)
        SetVertex(n * (n + 1) + k - 1, 0, -r, 0, color, (float)k / n, 1, 0, -1, 0, specular);
    // Vertex number of column k in ring j, counted from j = 1. With n = 3, ring 1 starts at 3,
    // right after the three pole copies, ring 2 at 7, and the bottom pole at 11.
    auto R = [n](uint32_t j, uint32_t k) { return j * (n + 1) + k - 1; };
    uint32_t pos = 0;
    auto tri = [&](uint32_t a, uint32_t b, uint32_t c) {
        SetIndex(pos++, a);
        SetIndex(pos++, b);
        SetIndex(pos++, c);
    };
    for (uint32_t k = 0; k < n; k++)
        tri(k, R(1, k + 1), R(1, k));
    // Each cell between two rings becomes two triangles. This loop is empty only when no two rings
    // are neighbours; with the minimum n = 3 it runs once, for rings 1 and 2.
    for (uint32_t l = 1; l + 1 < n; l++)
        for (uint32_t k = 0; k < n; k++) {
            tri(R(l, k), R(l + 1, k + 1), R(l + 1, k));
            tri(R(l, k), R(l, k + 1), R(l + 1, k + 1));
        }
    for (uint32_t k = 0; k < n; k++)
        tri(R(n - 1, k), R(n - 1, k + 1), n * (n + 1) + k - 1);
    SetMaterialRange(0, 0, V, 0, I, I / 3, PRIM_TRIANGLELIST, cull, -1);
    return QS_OK;
}

// Builds a triangle fan: vertex 0 is the tip and vertices 1 to n + 1 are the rim, the last one
// repeating the first to close the fan. The orientation picks the plane of the rim and the one
// normal shared by the tip and the rim.
QSTATUS C3DObjectPrivate::BuildCone(uint32_t* params, uint32_t shapeType, int32_t cull)
{
    ShapeParams p{params};
    float D = p.F(0), h = p.F(2);
    // The limit keeps n + 2, which is both the vertex and the index count, at 65535 or below.
    uint32_t n = p.Clamp(1, 3, 65533);
    uint32_t o = p.U(3), mode = p.U(4);
    C3DColor color = p.U(5), specular = p.U(6);
    float us = p.F(7), vs = p.F(8);
    C3DVector nrm = OrientationNormal(o);
    if (QFailed(InitConstruct(1, n + 2, n + 2)))
        return QS_FAIL;
    Lock();
    SetIndicesSequential();
    SetVertex(0, 0, h / 2, 0, color, 0.5f, 0.5f, nrm.x, nrm.y, nrm.z, specular);
    for (uint32_t i = 1; i <= n + 1; i++) {
        // The closing vertex reuses the angle of vertex 1 rather than one a full turn later, so
        // the two positions match exactly and no rounding gap appears.
        float a = (i == n + 1 ? 1 : i) * 2.0f * kPi / n;
        float s = D / 2 * std::sin(a), c = D / 2 * std::cos(a);
        C3DVector pos = {0, 0, 0};
        if (o == 0)
            pos = {s, c, -h / 2};
        else if (o == 1)
            pos = {-h / 2, c, s};
        else if (o == 2)
            pos = {s, -h / 2, c};
        float u = 0, v = 0;
        // Modes 0 and 1 map the rim to a circle around the texture centre, a quarter turn behind
        // the position angle. With both scales at 1 the coordinates span 0 to 1. Other modes leave
        // the rim at 0, 0.
        if (mode == 0 || mode == 1) {
            u = us * std::cos(a - kPi / 2) / 2 + 0.5f;
            v = vs * std::sin(a - kPi / 2) / 2 + 0.5f;
        }
        SetVertex(i, pos.x, pos.y, pos.z, color, u, v, nrm.x, nrm.y, nrm.z, specular);
    }
    SetMaterialRange(0, 0, n + 2, 0, n + 2, n, PRIM_TRIANGLEFAN, cull, -1);
    return QS_OK;
}

// Builds a flat grid of c columns and w rows centred on the origin, with vertices stored row by
// row. A grid of 2 columns and 1 row has 3 * 2 = 6 vertices and 12 indices.
QSTATUS C3DObjectPrivate::BuildGrid(uint32_t* params, uint32_t shapeType, int32_t cull)
{
    ShapeParams p{params};
    float W = p.F(0), H = p.F(1);
    uint32_t c = p.Clamp(2, 1, 1024), w = p.Clamp(3, 1, 1024);
    uint32_t o = p.U(4);
    C3DColor color = p.U(5), specular = p.U(6);
    float us = p.F(7), vs = p.F(8);
    if (QFailed(InitConstruct(1, (c + 1) * (w + 1), 6 * c * w)))
        return QS_FAIL;
    Lock();
    for (uint32_t i = 0; i <= w; i++)
        for (uint32_t j = 0; j <= c; j++) {
            // Column 0 lies at -W/2 and column c at W/2, while row 0 lies at H/2 and row w at
            // -H/2. With W = 4 and c = 2 the columns are at -2, 0 and 2. The lower clamp of 1
            // keeps both divisions defined.
            float a = j * W / c - W / 2, b = H / 2 - i * H / w;
            C3DVector pos = {0, 0, 0}, nrm = {0, 0, 0};
            if (o == 0) {
                pos = {a, b, 0};
                nrm = {0, 0, -1};
            } else if (o == 1) {
                pos = {0, b, a};
                nrm = {1, 0, 0};
            } else if (o == 2) {
                pos = {a, 0, b};
                nrm = {0, 1, 0};
            }
            SetVertex(i * (c + 1) + j, pos.x, pos.y, pos.z, color, (float)j / c * us, (float)i / w * vs, nrm.x,
                      nrm.y, nrm.z, specular);
        }
    auto V = [c](uint32_t row, uint32_t col) { return row * (c + 1) + col; };
    uint32_t pos = 0;
    for (uint32_t j = 0; j < c; j++)
        for (uint32_t k = 0; k < w; k++) {
            // Both triangles of a cell share the diagonal from V(k + 1, j) to V(k, j + 1). Cells
            // are emitted column by column although vertices are stored by row, so anything that
            // depends on triangle order must follow this loop.
            uint32_t q[6] = {V(k + 1, j), V(k, j), V(k, j + 1), V(k + 1, j), V(k, j + 1), V(k + 1, j + 1)};
            for (uint32_t x : q)
                SetIndex(pos++, x);
        }
    SetMaterialRange(0, 0, (c + 1) * (w + 1), 0, 6 * c * w, 2 * c * w, PRIM_TRIANGLELIST, cull, -1);
    return QS_OK;
}

// Builds six faces of four vertices, each face a separate material range drawn as a two-triangle
// strip. Corners are not shared between faces, so each face can have its own normal and texture
// coordinates. The sizes are multiplied by -1 or 1, so they are half extents: x = 2 gives a box 4
// wide.
QSTATUS C3DObjectPrivate::BuildBox(uint32_t* params, uint32_t shapeType, int32_t cull)
{
    ShapeParams p{params};
    float x = p.F(0), y = p.F(1), z = p.F(2);
    uint32_t mode = p.U(3);
    C3DColor color = p.U(4), specular = p.U(5);
    float A = p.F(6), B = p.F(7);
    if (QFailed(InitConstruct(6, 24, 24)))
        return QS_FAIL;
    Lock();
    // Indices restart at 0 for each face because its range supplies a base vertex of 4 * f. Index
    // 5 holds 1, and range 1 adds 4, which gives vertex 5.
    for (uint32_t i = 0; i < 24; i++)
        SetIndex(i, i % 4);
    // positions of mode 0 and mode 2 (signs of x, y, z)
    static const int8_t pos0[24][3] = {{-1, 1, 1},  {-1, -1, 1},  {1, 1, 1},   {1, -1, 1},  {1, 1, -1},  {1, -1, -1},
                                       {-1, 1, -1}, {-1, -1, -1}, {1, 1, 1},   {1, -1, 1},  {1, 1, -1},  {1, -1, -1},
                                       {-1, 1, 1},  {-1, 1, -1},  {-1, -1, 1}, {-1, -1, -1}, {-1, -1, 1}, {-1, -1, -1},
                                       {1, -1, 1},  {1, -1, -1},  {-1, 1, 1},  {1, 1, 1},   {-1, 1, -1}, {1, 1, -1}};
    static const int8_t pos2[24][3] = {{1, 1, -1},  {1, -1, -1},  {1, 1, 1},   {1, -1, 1},  {-1, 1, 1},  {-1, -1, 1},
                                       {-1, 1, -1}, {-1, -1, -1}, {1, 1, 1},   {1, -1, 1},  {-1, 1, 1},  {-1, -1, 1},
                                       {1, 1, -1},  {-1, 1, -1},  {1, -1, -1}, {-1, -1, -1}, {1, -1, -1}, {-1, -1, -1},
                                       {1, -1, 1},  {-1, -1, 1},  {1, 1, -1},  {1, 1, 1},   {-1, 1, -1}, {-1, 1, 1}};
    // One normal per face, looked up with v / 4, so the faces must stay in the same order as in
    // the position tables.
    static const int8_t nrm0[6][3] = {{0, 0, 1}, {0, 0, -1}, {1, 0, 0}, {-1, 0, 0}, {0, -1, 0}, {0, 1, 0}};
    static const int8_t nrm2[6][3] = {{0, 0, -1}, {0, 0, 1}, {-1, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, -1, 0}};
    // texture coordinates: 0 = A, 1 = B
    static const uint8_t uv0[24][2] = {{1, 0}, {1, 1}, {0, 0}, {0, 1}, {1, 0}, {1, 1}, {0, 0}, {0, 1},
                                       {1, 0}, {1, 1}, {0, 0}, {0, 1}, {0, 0}, {1, 0}, {0, 1}, {1, 1},
                                       {0, 1}, {0, 0}, {1, 1}, {1, 0}, {0, 0}, {1, 0}, {0, 1}, {1, 1}};
    static const uint8_t uv1[24][2] = {{0, 1}, {0, 0}, {1, 1}, {1, 0}, {1, 0}, {1, 1}, {0, 0}, {0, 1},
                                       {0, 0}, {1, 0}, {0, 1}, {1, 1}, {1, 0}, {1, 1}, {0, 0}, {0, 1},
                                       {0, 0}, {1, 0}, {0, 1}, {1, 1}, {0, 1}, {0, 0}, {1, 1}, {1, 0}};
    static const uint8_t uv2[24][2] = {{1, 0}, {1, 1}, {0, 0}, {0, 1}, {1, 0}, {1, 1}, {0, 0}, {0, 1},
                                       {1, 0}, {1, 1}, {0, 0}, {0, 1}, {0, 0}, {1, 0}, {0, 1}, {1, 1},
                                       {0, 0}, {1, 0}, {0, 1}, {1, 1}, {0, 0}, {1, 0}, {0, 1}, {1, 1}};
    if (mode <= 2) {
        for (uint32_t v = 0; v < 24; v++) {
            const int8_t* ps = mode == 2 ? pos2[v] : pos0[v];
            const int8_t* ns = mode == 2 ? nrm2[v / 4] : nrm0[v / 4];
            // Modes 0 and 1 share positions and normals and differ only in this table.
            const uint8_t* t = mode == 0 ? uv0[v] : mode == 1 ? uv1[v] : uv2[v];
            // The table bits choose between the two limits, so A = 0 and B = 2 spread two texture
            // widths over a face.
            SetVertex(v, ps[0] * x, ps[1] * y, ps[2] * z, color, t[0] ? B : A, t[1] ? B : A, ns[0], ns[1], ns[2],
                      specular);
        }
    }
    // A strip of four indices yields two triangles, hence the primitive count of 2.
    for (uint32_t f = 0; f < 6; f++)
        SetMaterialRange(f, 4 * f, 4, 4 * f, 4, 2, PRIM_TRIANGLESTRIP, cull, -1);
    return QS_OK;
}

// Draws three separate lines from the origin along x, y and z, each L long. The start point is
// stored three times because each line has its own colour, taken from words 1 to 3.
QSTATUS C3DObjectPrivate::BuildAxes(uint32_t* params, uint32_t shapeType, int32_t cull)
{
    ShapeParams p{params};
    float L = p.F(0);
    if (QFailed(InitConstruct(1, 6, 6)))
        return QS_FAIL;
    Lock();
    SetIndicesSequential();
    for (uint32_t a = 0; a < 3; a++) {
        C3DColor c = p.U(1 + a);
        SetVertex(2 * a, 0, 0, 0, c, 0, 0, 0, 0, 0, 0);
        SetVertex(2 * a + 1, a == 0 ? L : 0, a == 1 ? L : 0, a == 2 ? L : 0, c, 0, 0, 0, 0, 0, 0);
    }
    SetMaterialRange(0, 0, 6, 0, 6, 3, PRIM_LINELIST, -1, -1);
    return QS_OK;
}

// Builds a pyramid as a triangle fan with its tip at z = -o and its base at z = L - o, so o shifts
// the shape along its axis. Tip and base have separate colours.
QSTATUS C3DObjectPrivate::BuildFrustum(uint32_t* params, uint32_t shapeType, int32_t cull)
{
    ShapeParams p{params};
    uint32_t n = p.Clamp(0, 3, 65533);
    float o = p.F(1), L = p.F(2), alpha = p.F(3);
    C3DColor apex = p.U(4), base = p.U(5);
    if (QFailed(InitConstruct(1, n + 2, n + 2)))
        return QS_FAIL;
    Lock();
    SetIndicesSequential();
    SetVertex(0, 0, 0, -o, apex, 0, 0, 0, 0, 0, 0);
    // Four sides follow the virtual screen's proportions; other counts give a regular polygon.
    if (n == 4) {
        float c = std::tan(alpha) * L;
        // A missing context or a zero virtual height falls back to a ratio of 1, which avoids
        // dividing by zero.
        float wh = m_pContext && m_pContext->m_nVirtualHeight ? (float)m_pContext->m_nVirtualWidth /
                                                                  (float)m_pContext->m_nVirtualHeight
                                                            : 1.0f;
        float d = c * wh;
        for (uint32_t i = 1; i <= 5; i++) {
            // The odd multiples of 45 degrees put the base points at the corners of a rectangle.
            // Point 1 is at 135 degrees and point 5 at 495, the same place, which closes the fan.
            float a = (2 * i + 1) * kPi / 4;
            SetVertex(i, c * std::cos(a), d * std::sin(a), L - o, base, 0, 0, 0, 0, 0, 0);
        }
    } else {
        // The angle itself is used instead of a tangent, so alpha = 0.2 and L = 100 give a radius
        // of 10. This is close to the tangent of half the angle only while alpha is small.
        float e = alpha * L / 2;
        for (uint32_t i = 1; i <= n + 1; i++) {
            float a = kPi / 2 + i * 2.0f * kPi / n;
            SetVertex(i, e * std::cos(a), e * std::sin(a), L - o, base, 0, 0, 0, 0, 0, 0);
        }
    }
    SetMaterialRange(0, 0, n + 2, 0, n + 2, n, PRIM_TRIANGLEFAN, -1, -1);
    return QS_OK;
}

// Makes a random height field of n by n cells in a temporary raw mesh, loads that into this
// object, then evens out the normals along opposite edges. The edge steps need the normals made by
// BuildFlatNormals, so they must come after it.
QSTATUS C3DObjectPrivate::BuildTerrain(uint32_t* params, uint32_t shapeType, int32_t cull)
{
    ShapeParams p{params};
    float s = p.F(0);
    uint32_t n = p.Clamp(1, 1, 1024);
    float low = p.F(2), high = p.F(3);
    uint8_t border = (uint8_t)p.U(4);
    float us = p.F(7), vs = p.F(8);
    uint32_t side = n + 1, V = side * side, I = 6 * n * n;
    C3DObjectRaw* raw = new (std::nothrow) C3DObjectRaw(m_pContext);
    if (!raw)
        return QS_FAIL;
    if (QFailed(raw->Init(1, V, I))) {
        raw->Release();
        delete raw;
        return QS_FAIL;
    }
    C3DObjectRawMesh* m = raw->GetMesh();
    float cell = s / n;
    std::vector<float> h(V), tmp(V);
    for (uint32_t c = 0; c <= n; c++)
        for (uint32_t r = 0; r <= n; r++)
            h[r + side * c] = ((double)RandomNext(m_pContext) / 4294967296.0 >= 0.55) ? 100.0f : 0.0f;
    for (int pass = 0; pass < 2; pass++) {
        for (uint32_t c = 0; c <= n; c++)
            for (uint32_t r = 0; r <= n; r++) {
                float sum = 0;
                // Neighbours wrap round to the opposite side. Adding side before the remainder
                // keeps r - 1 from going below zero: r = 0 with dr = -1 gives side - 1.
                for (int dc = -1; dc <= 1; dc++)
                    for (int dr = -1; dr <= 1; dr++)
                        sum += h[(r + side + dr) % side + side * ((c + side + dc) % side)];
                // Nine values are summed but scaled by 0.1, so each pass also lowers the level: a
                // uniform 100 becomes 90, then 81. Results go to tmp so that later points still
                // read the values from before this pass.
                tmp[r + side * c] = 0.1f * sum;
            }
        h.swap(tmp);
    }
    for (uint32_t c = 0; c <= n; c++)
        for (uint32_t r = 0; r <= n; r++) {
            uint32_t v = r + side * c;
            // The mapping is inverted: h = 0 gives high, 25 the midpoint and 50 low. Values above
            // 50 go below low; with low = 0 and high = 10, h = 81 gives -6.2.
            float y = (high - low) * (1.0f - 0.02f * h[v]) + low;
            // With border at 0 the outer ring is set to height 0, not to low, so neighbouring
            // pieces meet at one level.
            if (!border && (r == 0 || r == n || c == 0 || c == n))
                y = 0.0f;
            m->pPositions[v] = {r * cell - s / 2, y, c * cell - s / 2};
            // The v coordinate is flipped, so it is vs at c = 0 and 0 at c = n.
            m->pUVs[v] = {(float)r / n * us, (1.0f - (float)c / n) * vs};
            m->pColors[v] = 0xFFFFFFFF;
            m->pSpeculars[v] = 0xFFFFFFFF;
        }
    uint32_t k = 0;
    for (uint32_t c = 0; c < n; c++)
        for (uint32_t r = 0; r < n; r++) {
            uint32_t v = r + side * c;
            uint32_t q[6] = {v, v + side, v + 1, v + 1, v + side, v + side + 1};
            for (uint32_t x : q)
                m->pIndices[k++] = x;
        }
    m->nIndexWidth = 2;
    m->pRanges[0] = {0, -1, 0, (int32_t)V, 0, (int32_t)I, (int32_t)(2 * n * n), PRIM_TRIANGLELIST, 1};
    QSTATUS st = LoadFromRaw(raw, NULL, NULL, NULL);
    // The temporary mesh is freed before the status is tested, so success and failure both clean
    // it up.
    raw->Release();
    delete raw;
    if (QFailed(st))
        return QS_FAIL;
    Lock();
    BuildFlatNormals();
    // Gives two vertices the normalized average of their normals, so lighting agrees where their
    // edges are placed side by side.
    auto join = [this](uint32_t a, uint32_t b) {
        C3DVector na, nb;
        GetVertexNormal(&na, a);
        GetVertexNormal(&nb, b);
        C3DVector m2 = Normalized({(na.x + nb.x) / 2, (na.y + nb.y) / 2, (na.z + nb.z) / 2});
        SetVertexNormal(a, m2.x, m2.y, m2.z);
        SetVertexNormal(b, m2.x, m2.y, m2.z);
    };
    // The first loop pairs the edge c = 0 with c = n; the second pairs r = 0 with r = n.
    for (uint32_t r = 0; r <= n; r++)
        join(r, n * side + r);
    for (uint32_t start = 0; start < V; start += side)
        join(start, start + n);
    // The corners lie on both pairs of edges, so the pairwise joins may leave them unequal. They
    // are averaged once more as a group of four. With n = 2 they are vertices 0, 6, 2 and 8.
    uint32_t corners[4] = {0, n * side, n, n * (n + 2)};
    C3DVector sum = {0, 0, 0};
    for (uint32_t c : corners) {
        C3DVector nn;
        GetVertexNormal(&nn, c);
        sum = {sum.x + nn.x, sum.y + nn.y, sum.z + nn.z};
    }
    sum = Normalized(sum);
    for (uint32_t c : corners)
        SetVertexNormal(c, sum.x, sum.y, sum.z);
    CommitVertices(0);
    return QS_OK;
}

// Builds the open side wall between a ring of diameter D1 and one of diameter D2 as a single
// strip. Even vertices lie on the first ring and odd ones on the second, so the order of the two
// SetVertex calls' numbers forms the strip.
QSTATUS C3DObjectPrivate::BuildTube(uint32_t* params, uint32_t shapeType, int32_t cull)
{
    ShapeParams p{params};
    float D1 = p.F(0), D2 = p.F(1), h = p.F(2);
    // Word 3 is overwritten in the caller's block, so whatever was passed there is lost.
    p.w[3] = 1;
    uint32_t n = p.Clamp(4, 3, 65535);
    uint32_t o = p.U(5), mode = p.U(6);
    C3DColor color = p.U(7), specular = p.U(8);
    float us = p.F(9), vs = p.F(10);
    if (QFailed(InitConstruct(1, 2 * n, 2 * n)))
        return QS_FAIL;
    Lock();
    SetIndicesSequential();
    for (uint32_t i = 0; i < n; i++) {
        // Dividing by n - 1 makes the last column coincide with the first. With n = 5 the columns
        // are 90 degrees apart, giving four sides, 10 vertices and 2 * 5 - 2 = 8 triangles. The
        // minimum of 3 keeps the divisor above zero.
        float a = i * 2.0f * kPi / (n - 1);
        C3DVector top = {0, 0, 0}, bot = {0, 0, 0};
        if (o == 0 || o == 1) {
            top = {D1 / 2 * std::sin(a), h / 2, D1 / 2 * std::cos(a)};
            bot = {D2 / 2 * std::sin(a), -h / 2, D2 / 2 * std::cos(a)};
        } else if (o == 2) {
            top = {D1 / 2 * std::cos(a), D1 / 2 * std::sin(a), h / 2};
            bot = {D2 / 2 * std::cos(a), D2 / 2 * std::sin(a), -h / 2};
        }
        float ut = 0, vt = 0, ub = 0, vb = 0;
        if (mode == 0) {
            // u runs from us down to 0 round the tube, so the coinciding first and last columns
            // can hold different texture coordinates.
            ut = ub = us * (1.0f - (float)i / (n - 1));
            vb = vs;
        } else if (mode == 1) {
            ut = 1;
        }
        SetVertex(2 * i, top.x, top.y, top.z, color, ut, vt, 0, 1, 0, specular);
        SetVertex(2 * i + 1, bot.x, bot.y, bot.z, color, ub, vb, 0, 1, 0, specular);
    }
    SetMaterialRange(0, 0, 2 * n, 0, 2 * n, 2 * n - 2, PRIM_TRIANGLESTRIP, cull, -1);
    return QS_OK;
}

// Builds a flat central disc and then widening rings that rise towards height h. R is a diameter,
// f sets how quickly the rings approach the rim, and m is the number of rings, the disc's edge
// included.
QSTATUS C3DObjectPrivate::BuildBowl(uint32_t* params, uint32_t shapeType, int32_t cull)
{
    ShapeParams p{params};
    float R = p.F(0), h = p.F(2), f = p.F(3);
    uint32_t n = p.Clamp(1, 3, 4096);
    uint32_t m = p.Clamp(4, 1, 1024);
    uint32_t o = p.U(5);
    C3DColor color = p.U(6), specular = p.U(7);
    C3DVector nrm = OrientationNormal(o);
    // The disc takes n triangles and each further ring 2n. With n = 4 and m = 3 that is 4 + 16 =
    // 20 triangles, or 60 indices.
    uint32_t V = n * (m + 1) + 1, I = 3 * n * (2 * m - 1);
    if (QFailed(InitConstruct(1, V, I)))
        return QS_FAIL;
    Lock();
    auto place = [&](uint32_t v, float t, float a, float height) {
        // The ring's share of the full diameter scales its texture circle, so the texture is laid
        // flat over the bowl. A zero diameter uses 0 instead of dividing.
        float s = R != 0.0f ? t / R : 0.0f;
        float u = std::cos(a - kPi / 2) * s / 2 + 0.5f, w = std::sin(a - kPi / 2) * s / 2 + 0.5f;
        float x = t / 2 * std::sin(a), y = t / 2 * std::cos(a);
        C3DVector pos = {0, 0, 0};
        if (o == 0)
            pos = {x, y, height};
        else if (o == 1)
            pos = {height, y, x};
        else if (o == 2)
            pos = {x, height, y};
        SetVertex(v, pos.x, pos.y, pos.z, color, u, w, nrm.x, nrm.y, nrm.z, specular);
    };
    SetVertex(0, 0, 0, 0, color, 0.5f, 0.5f, nrm.x, nrm.y, nrm.z, specular);
    float t = R / m;
    for (uint32_t i = 1; i <= n; i++)
        place(i, t, i * 2.0f * kPi / n, 0.0f);
    uint32_t pos = 0;
    for (uint32_t i = 1; i <= n; i++) {
        SetIndex(pos++, 0);
        SetIndex(pos++, i);
        // The last triangle wraps to vertex 1, so no closing vertex is stored.
        SetIndex(pos++, i == n ? 1 : i + 1);
    }
    float g = h;
    for (uint32_t j = 1; j < m; j++) {
        // The remaining height and width shrink by steps of f. With R = 8, h = 8, m = 4 and f =
        // 0.5 the diameters are 2, 5, 6.5 and 7.25 at heights 0, 4, 6 and 7. For f between 0 and 1
        // the rim nears R and h without reaching them.
        g *= f;
        t = t + (R - t) * f;
        for (uint32_t k = 0; k < n; k++)
            place(j * n + k + 1, t, (k + 1) * 2.0f * kPi / n, h - g);
        for (uint32_t k = 0; k < n; k++) {
            uint32_t k1 = (k + 1) % n;
            // P is the ring before and Q the one just placed, whose vertices start at j * n + 1.
            // The remainder in k1 joins the last column to the first.
            uint32_t P0 = (j - 1) * n + k + 1, P1 = (j - 1) * n + k1 + 1;
            uint32_t Q0 = j * n + k + 1, Q1 = j * n + k1 + 1;
            SetIndex(pos++, P0);
            SetIndex(pos++, Q0);
            SetIndex(pos++, Q1);
            SetIndex(pos++, P1);
            SetIndex(pos++, P0);
            SetIndex(pos++, Q1);
        }
    }
    SetMaterialRange(0, 0, V, 0, I, I / 3, PRIM_TRIANGLELIST, cull, -1);
    return QS_OK;
}

// Checks the kind, picks the cull mode, runs the matching builder and commits the vertices. The
// builders may change count words in params.
QSTATUS C3DObjectPrivate::BuildShape(uint32_t shapeType, void* params)
{
    // By shape kind from 1; the terrain commits its own vertices.
    static const struct {
        QSTATUS (C3DObjectPrivate::*build)(uint32_t* params, uint32_t shapeType, int32_t cull);
        bool commitsOwnVertices;
    } kBuilders[10] = {
        {&C3DObjectPrivate::BuildSphere, false},
        {&C3DObjectPrivate::BuildSphere, false},
        {&C3DObjectPrivate::BuildCone, false},
        {&C3DObjectPrivate::BuildGrid, false},
        {&C3DObjectPrivate::BuildBox, false},
        {&C3DObjectPrivate::BuildAxes, false},
        {&C3DObjectPrivate::BuildFrustum, false},
        {&C3DObjectPrivate::BuildTerrain, true},
        {&C3DObjectPrivate::BuildTube, false},
        {&C3DObjectPrivate::BuildBowl, false}
    };
    if (shapeType < 1 || shapeType > 10 || !params)
        return QS_FAIL;
    // When several cull flags are set, the order of these tests decides: CULL0 wins, then CULL2,
    // then CULL1.
    int32_t cull = (m_nRenderFlags & OBJRENDER_CULL0) ? 0
                   : (m_nRenderFlags & OBJRENDER_CULL2) ? 2
                   : (m_nRenderFlags & OBJRENDER_CULL1) ? 1
                                                        : 0;
    // The flags are cleared before building and stay cleared if the builder fails. Kinds 6 to 10
    // keep theirs.
    if (shapeType <= 5)
        m_nCreateFlags &= ~(OBJCREATE_FLATNORMALS | OBJCREATE_SMOOTHNORMALS);

    // The table order defines the kind numbers, so entries must not be moved. Kinds 1 and 2 share
    // BuildSphere, which tells them apart by shapeType.
    const auto& builder = kBuilders[shapeType - 1];
    if (QFailed((this->*builder.build)((uint32_t*)params, shapeType, cull)))
        return QS_FAIL;
    if (!builder.commitsOwnVertices)
        CommitVertices(1);
    return QS_OK;
}
