// Geometry tests: distance to a segment, triangle facing, rays against triangles and a circle
// against a triangle.
#include "Qualtro3D/3DMath.h"

#include <cmath>

// Answers distance, facing and intersection questions from the coordinates passed in, without
// keeping any state. The ray tests share one scheme: a determinant measures how squarely the ray
// meets the triangle, and the barycentric terms are compared with it before any division.
// RayTriangle wraps RayTriangleHit, while DownRayTriangleHit repeats its steps in two dimensions
// for a fixed direction. The circle test is purely two-dimensional and goes from corners to
// interior to edges, each stage covering what the previous one left.
float C3DMath::PointSegmentDistance(const C3DVector* p, const C3DVector* a, const C3DVector* b)
{
    C3DVector ab = {b->x - a->x, b->y - a->y, b->z - a->z};
    C3DVector pa = {p->x - a->x, p->y - a->y, p->z - a->z};
    C3DVector pb = {p->x - b->x, p->y - b->y, p->z - b->z};
    float L = Vec3Length(&ab);
    float pa2 = Dot(&pa, &pa);
    float pb2 = Dot(&pb, &pb);
    if (L == 0.0f)
        return std::sqrt(pa2);
    // Distance from a to the foot of the perpendicular, by the law of cosines. For a = (0,0,0), b
    // = (10,0,0), p = (3,4,0): (25 + 100 - 65) / 20 = 3, and the result is sqrt(25 - 9) = 4.
    float t = (pa2 + L * L - pb2) / (2.0f * L);
    if (t < 0.0f)
        return std::sqrt(pa2);
    if (t > L)
        return std::sqrt(pb2);
    float d = pa2 - t * t;
    // Rounding can push d slightly below zero when p lies on the segment, and its square root
    // would be NaN.
    return d > 0.0f ? std::sqrt(d) : 0.0f;
}


QSTATUS C3DMath::TriangleFacing(const C3DVector* a, const C3DVector* b, const C3DVector* c, int ignored, int mode)
{
    if (mode == 0)
        return QS_OK;
    C3DVector ab = {a->x - b->x, a->y - b->y, a->z - b->z};
    C3DVector ac = {a->x - c->x, a->y - c->y, a->z - c->z};
    C3DVector n;
    Cross(&n, &ab, &ac);
    // Only the winding in the xy plane counts: (0,0), (1,0), (0,1) gives k = 1, which passes every
    // mode except 2. An edge-on triangle has k = 0 and passes in mode 2 but fails in the other
    // non-zero modes.
    float k = n.z;
    if (mode == 2)
        return k > 0.0f ? QS_FAIL : QS_OK;
    return k > 0.0f ? QS_OK : QS_FAIL;
}

float C3DMath::RayTriangle(const C3DVector* origin, const C3DVector* direction, const C3DVector* v0,
                           const C3DVector* v1, const C3DVector* v2, float* u, float* v)
{
    float distance = 0.0f;
    return RayTriangleHit(origin, direction, v0, v1, v2, u, v, &distance) ? distance : 0.0f;
}

bool C3DMath::RayTriangleHit(const C3DVector* origin, const C3DVector* direction, const C3DVector* v0,
                             const C3DVector* v1, const C3DVector* v2, float* u, float* v, float* distance)
{
    C3DVector dir;
    Vec3Normalize(&dir, direction);
    C3DVector e1 = {v1->x - v0->x, v1->y - v0->y, v1->z - v0->z};
    C3DVector e2 = {v2->x - v0->x, v2->y - v0->y, v2->z - v0->z};
    C3DVector p;
    Cross(&p, &dir, &e2);
    float det = Dot(&e1, &p);
    C3DVector t0;
    // Both sides of the triangle can be hit: for a negative determinant t0 and det change sign
    // together, so the range checks below work unchanged and the quotients keep their values.
    if (det > 0.0f) {
        t0 = {origin->x - v0->x, origin->y - v0->y, origin->z - v0->z};
    } else {
        t0 = {v0->x - origin->x, v0->y - origin->y, v0->z - origin->z};
        det = -det;
    }
    // Rejects rays nearly parallel to the plane; det also shrinks with the triangle's area, so
    // very small triangles miss too.
    if (det < 0.0001f)
        return false;
    float a = Dot(&t0, &p);
    if (a < 0.0f || a > det)
        return false;
    C3DVector q;
    Cross(&q, &t0, &e1);
    float b = Dot(&dir, &q);
    if (b < 0.0f || a + b > det)
        return false;
    // u is the weight of v1 and v that of v2, leaving 1 - u - v for v0. The outputs are written
    // only on a hit, and the distance is negative when the triangle lies behind the origin.
    if (u) *u = a / det;
    if (v) *v = b / det;
    *distance = Dot(&e2, &q) / det;
    return true;
}

bool C3DMath::DownRayTriangleHit(const C3DVector* origin, const C3DVector* v0, const C3DVector* v1,
                                 const C3DVector* v2, float* u, float* v)
{
    // With the direction (0, 0, -1) the general test's products reduce to these terms.
    const float e1x = v1->x - v0->x, e1y = v1->y - v0->y;
    const float e2x = v2->x - v0->x, e2y = v2->y - v0->y;
    // No z is read, so a triangle above the origin counts as well. For corners (0,0), (10,0),
    // (0,10) and origin (2,3): det = 100, a = 20, b = 30, hence u = 0.2 and v = 0.3.
    float det = e1x * e2y - e1y * e2x;
    float tx, ty;
    if (det > 0.0f) {
        tx = origin->x - v0->x;
        ty = origin->y - v0->y;
    } else {
        tx = v0->x - origin->x;
        ty = v0->y - origin->y;
        det = -det;
    }
    if (det < 0.0001f)
        return false;
    const float a = tx * e2y - ty * e2x;
    if (a < 0.0f || a > det)
        return false;
    const float b = ty * e1x - tx * e1y;
    if (b < 0.0f || a + b > det)
        return false;
    if (u) *u = a / det;
    if (v) *v = b / det;
    return true;
}

bool C3DMath::CircleTouchesTriangle(float cx, float cy, float r, float x0, float y0, float x1, float y1, float x2,
                                    float y2)
{
    const float xs[3] = {x0, x1, x2};
    const float ys[3] = {y0, y1, y2};
    float r2 = r * r;
    for (int i = 0; i < 3; ++i) {
        float dx = cx - xs[i], dy = cy - ys[i];
        if (dx * dx + dy * dy - r2 <= 0.0f)
            return true;
    }
    bool inside = true;
    for (int i = 0; i < 3; ++i) {
        int n = (i + 1) % 3;
        // Inside means no negative cross product, which needs corners running clockwise with y up,
        // such as (0,0), (0,10), (10,0).
        if ((cx - xs[i]) * (ys[n] - ys[i]) - (cy - ys[i]) * (xs[n] - xs[i]) < 0.0f) {
            inside = false;
            break;
        }
    }
    if (inside)
        return true;
    for (int i = 0; i < 3; ++i) {
        int n = (i + 1) % 3;
        float ex = xs[n] - xs[i], ey = ys[n] - ys[i];
        float wx = cx - xs[i], wy = cy - ys[i];
        float k = wx * ex + wy * ey;
        float e2 = ex * ex + ey * ey;
        // Perpendicular distance against radius without a division or root. For the edge (0,0) to
        // (10,0), centre (5,3) and r = 4: k = 50, e2 = 100, and 2500 >= 100 * (34 - 16) is a
        // touch. A zero-length edge fails the range check on k.
        if (k > 0.0f && k < e2 && k * k >= e2 * (wx * wx + wy * wy - r2))
            return true;
    }
    return false;
}
