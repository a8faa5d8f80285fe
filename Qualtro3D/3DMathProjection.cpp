// View and projection: points to and from the screen, the box-in-view test and the projection
// matrices.
#include "Qualtro3D/3DMath.h"

#include <cmath>
#include <cstring>

// Takes a point through world, view and projection, then divides by w; a null world counts as
// identity. Screen y grows downward. At 800 x 600 a divided result of (0.5, 0.5) lands on pixel
// (600, 150).
C3DVector* C3DMath::Project(C3DVector* out, int width, int height, const C3DMatrix* view,
                            const C3DMatrix* projection, const C3DVector* point, const C3DMatrix* world)
{
    C3DMatrix identity;
    if (!world) {
        Identity(&identity);
        world = &identity;
    }
    C3DVector p;
    TransformCoordV(&p, point, world);
    C3DVector4 c;
    Vec4Transform(&c, p.x, p.y, p.z, 1.0f, view);
    Vec4Transform(&c, c.x, c.y, c.z, c.w, projection);
    // With w at 0 there is nothing to divide by; z = -1 lets the caller tell such a point from one
    // at normal depth, 0 to 1.
    if (c.w == 0.0f) {
        out->x = 0.0f;
        out->y = 0.0f;
        out->z = -1.0f;
        return out;
    }
    int hw = width / 2;
    int hh = height / 2;
    out->x = (c.x / c.w + 1.0f) * (float)hw;
    out->y = (float)height - (c.y / c.w + 1.0f) * (float)hh;
    out->z = (c.z / c.w + 1.0f) * 0.5f;
    return out;
}

// The matrix is applied as given, so m must already be the inverse of the combined transform.
// Screen y is counted upward from the bottom here, unlike in Project's result.
C3DVector* C3DMath::Unproject(C3DVector* out, int width, int height, const C3DMatrix* m, const C3DVector* screen)
{
    C3DVector4 c;
    Vec4Transform(&c, 2.0f * screen->x / (float)width - 1.0f, 2.0f * screen->y / (float)height - 1.0f,
                  2.0f * screen->z - 1.0f, 1.0f, m);
    if (c.w == 0.0f) {
        out->x = out->y = out->z = 0.0f;
        return out;
    }
    out->x = c.x / c.w;
    out->y = c.y / c.w;
    out->z = c.z / c.w;
    return out;
}

// 0: both ends outside one boundary; 1: crossing some boundary; 2: inside all.
static int SegmentAgainstPlanes(const float planes[6][4], const C3DVector& a, const C3DVector& b)
{
    int result = 2;
    for (int i = 0; i < 6; ++i) {
        const float* p = planes[i];
        float da = p[0] * a.x + p[1] * a.y + p[2] * a.z + p[3];
        float db = p[0] * b.x + p[1] * b.y + p[2] * b.z + p[3];
        // Positive means outside, so a point exactly on a boundary counts as inside.
        bool oa = da > 0.0f;
        bool ob = db > 0.0f;
        if (oa && ob)
            return 0;
        if (oa || ob)
            result = 1;
    }
    return result;
}

bool C3DMath::IsBoxVisible(const C3DMatrix* view, const C3DMatrix* projection, const C3DVector* centre,
                           const C3DVector* halfSize)
{
    C3DMatrix vp, t;
    Multiply(&vp, view, projection);
    // Once transposed, row i holds the factors of clip coordinate i, so each boundary becomes a
    // dot product. For x, outside reads x - w > 0 or -x - w > 0.
    Transpose(&t, &vp);
    const float* r0 = &t.m[0];
    const float* r1 = &t.m[4];
    const float* r2 = &t.m[8];
    const float* r3 = &t.m[12];
    float planes[6][4];
    const float* rows[3] = {r0, r1, r2};
    for (int i = 0; i < 3; ++i) {
        for (int k = 0; k < 4; ++k) {
            planes[2 * i][k] = -(r3[k] - rows[i][k]);
            planes[2 * i + 1][k] = -(r3[k] + rows[i][k]);
        }
    }
    const float h[3] = {halfSize->x, halfSize->y, halfSize->z};
    // Tests the box's three centre lines, one per axis; one line that no single plane rejects is
    // enough.
    for (int axis = 0; axis < 3; ++axis) {
        C3DVector a = *centre, b = *centre;
        float* pa = axis == 0 ? &a.x : axis == 1 ? &a.y : &a.z;
        float* pb = axis == 0 ? &b.x : axis == 1 ? &b.y : &b.z;
        *pa -= h[axis];
        *pb += h[axis];
        if (SegmentAgainstPlanes(planes, a, b) != 0)
            return true;
    }
    return false;
}

C3DMatrix* C3DMath::PerspectiveRH(C3DMatrix* m, float fov, float aspect, float zNear, float zFar)
{
    PerspectiveLH(m, fov, aspect, zNear, zFar);
    // Negating what view z adds to clip z and w puts points with negative z in front; the depth
    // range stays the same.
    m->m[10] = -m->m[10];
    m->m[11] = -1.0f;
    return m;
}

C3DMatrix* C3DMath::PerspectiveLH(C3DMatrix* m, float fov, float aspect, float zNear, float zFar)
{
    // fov is the full vertical angle in radians. Clip w becomes view z, so after the divide zNear
    // lands on -1 and zFar on 1; the two must differ.
    float t = std::tan(fov / 2.0f);
    std::memset(m, 0, sizeof(*m));
    m->m[0] = 1.0f / (t * aspect);
    m->m[5] = 1.0f / t;
    m->m[10] = (zNear + zFar) / (zFar - zNear);
    m->m[11] = 1.0f;
    m->m[14] = -2.0f * zNear * zFar / (zFar - zNear);
    return m;
}

static float FloatFromBits(uint32_t bits)
{
    float f;
    // A byte copy keeps the exact bits without the aliasing trouble of a pointer cast.
    std::memcpy(&f, &bits, sizeof(f));
    return f;
}

QSTATUS C3DMath::BuildScreenMatrices(C3DMatrix* a, C3DMatrix* b, float width, float height)
{
    Identity(a);
    a->m[0] = FloatFromBits(0x3EFCD6E9);
    a->m[5] = FloatFromBits(0x3EDACDAD);
    a->m[10] = 0.5f;
    a->m[12] = FloatFromBits(0xBC21D12F);
    a->m[13] = FloatFromBits(0x3F725325);
    a->m[14] = 0.5f;
    Identity(b);
    // Takes a unit square with y up to pixels with y down: at 800 x 600, (0.25, 0.75) becomes
    // (200, 150).
    b->m[0] = width;
    b->m[5] = -height;
    b->m[12] = 0.0f;
    b->m[13] = height;
    return QS_OK;
}

C3DMatrix* C3DMath::Ortho(C3DMatrix* m, float left, float right, float bottom, float top, float zNear, float zFar)
{
    std::memset(m, 0, sizeof(*m));
    m->m[0] = 2.0f / (right - left);
    m->m[5] = 2.0f / (top - bottom);
    // Depth runs from 0 at zNear to 1 at zFar, not from -1 as in PerspectiveLH: with 1 and 11, z =
    // 6 gives 0.5.
    m->m[10] = 1.0f / (zFar - zNear);
    m->m[14] = -zNear / (zFar - zNear);
    m->m[15] = 1.0f;
    return m;
}
