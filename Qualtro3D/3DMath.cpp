// Vectors: lengths, products, transforms by a matrix and clamping.
#include "Qualtro3D/3DMath.h"

#include <cmath>

// Supplies the vector arithmetic that the rest of the math class builds on, working from the
// arguments alone with no stored state. Points are row vectors, so each transformed component is
// the dot product of the point with one matrix column. The variants taking a vector pointer unpack
// it and forward to the versions with separate floats, which hold the arithmetic. Inputs are read
// before the output overwrites them, so the output may be the same vector as an input.
C3DVector2* C3DMath::Vec2Normalize(C3DVector2* out, const C3DVector2* v)
{
    float len = std::sqrt(v->x * v->x + v->y * v->y);
    if (len != 0.0f) {
        out->x = v->x / len;
        out->y = v->y / len;
    } else {
        *out = *v;
    }
    return out;
}

float C3DMath::Vec2Length(const C3DVector2* v)
{
    return std::sqrt(v->x * v->x + v->y * v->y);
}

C3DVector* C3DMath::Cross(C3DVector* out, const C3DVector* a, const C3DVector* b)
{
    C3DVector r;
    r.x = a->y * b->z - a->z * b->y;
    r.y = a->z * b->x - a->x * b->z;
    r.z = a->x * b->y - a->y * b->x;
    *out = r;
    return out;
}

float C3DMath::Dot(const C3DVector* a, const C3DVector* b)
{
    return a->x * b->x + a->y * b->y + a->z * b->z;
}

C3DVector* C3DMath::Vec3Normalize(C3DVector* out, const C3DVector* v)
{
    float len = std::sqrt(v->x * v->x + v->y * v->y + v->z * v->z);
    // A zero vector has no direction, so it is copied through as zero instead of being divided
    // into NaN; NormalizeAxes relies on this to detect a collapsed axis.
    if (len != 0.0f) {
        C3DVector r = {v->x / len, v->y / len, v->z / len};
        *out = r;
    } else {
        *out = *v;
    }
    return out;
}

float C3DMath::Vec3Length(const C3DVector* v)
{
    return std::sqrt(v->x * v->x + v->y * v->y + v->z * v->z);
}

C3DVector* C3DMath::TransformCoord(C3DVector* out, float x, float y, float z, const C3DMatrix* m)
{
    const float* a = m->m;
    C3DVector r;
    r.x = x * a[0] + y * a[4] + z * a[8] + a[12];
    r.y = x * a[1] + y * a[5] + z * a[9] + a[13];
    r.z = x * a[2] + y * a[6] + z * a[10] + a[14];
    *out = r;
    return out;
}

C3DVector* C3DMath::TransformCoordV(C3DVector* out, const C3DVector* v, const C3DMatrix* m)
{
    return TransformCoord(out, v->x, v->y, v->z, m);
}

// Reads column 2 only, giving the same z as TransformCoord without the work for x and y.
float C3DMath::TransformZ(float x, float y, float z, const C3DMatrix* m)
{
    return x * m->m[2] + y * m->m[6] + z * m->m[10] + m->m[14];
}

float C3DMath::TransformZV(const C3DVector* v, const C3DMatrix* m)
{
    return TransformZ(v->x, v->y, v->z, m);
}

C3DVector* C3DMath::Cross2(C3DVector* out, const C3DVector* a, const C3DVector* b)
{
    return Cross(out, a, b);
}

void C3DMath::Clamp(C3DVector* v, float maxValue, float minValue)
{
    float* c[3] = {&v->x, &v->y, &v->z};
    for (float* p : c) {
        // The upper bound is applied last, so it wins if minValue is greater than maxValue.
        if (*p < minValue) *p = minValue;
        if (*p > maxValue) *p = maxValue;
    }
}

C3DVector* C3DMath::Clamped(C3DVector* out, const C3DVector* v, float maxValue, float minValue)
{
    *out = *v;
    Clamp(out, maxValue, minValue);
    return out;
}

// w weights the fourth row: with 1 the x, y and z match TransformCoord, with 0 the translation
// drops out and a direction is only turned and scaled.
C3DVector4* C3DMath::Vec4Transform(C3DVector4* out, float x, float y, float z, float w, const C3DMatrix* m)
{
    const float* a = m->m;
    C3DVector4 r;
    r.x = x * a[0] + y * a[4] + z * a[8] + w * a[12];
    r.y = x * a[1] + y * a[5] + z * a[9] + w * a[13];
    r.z = x * a[2] + y * a[6] + z * a[10] + w * a[14];
    r.w = x * a[3] + y * a[7] + z * a[11] + w * a[15];
    *out = r;
    return out;
}

C3DVector4* C3DMath::Vec4TransformV(C3DVector4* out, const C3DVector4* v, const C3DMatrix* m)
{
    return Vec4Transform(out, v->x, v->y, v->z, v->w, m);
}
