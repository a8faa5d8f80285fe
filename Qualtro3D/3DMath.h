// Vector and matrix library: row vectors, translation in the fourth row, angles in radians.
#pragma once

#include "Qualtro3D/3DTypes.h"

class C3DMath : public CRoot {
public:
    C3DMath() {}
    ~C3DMath() override {}

    virtual C3DVector2* Vec2Normalize(C3DVector2* out, const C3DVector2* v);
    virtual float Vec2Length(const C3DVector2* v);
    virtual C3DVector* Cross(C3DVector* out, const C3DVector* a, const C3DVector* b);
    virtual float Dot(const C3DVector* a, const C3DVector* b);
    virtual C3DVector* Vec3Normalize(C3DVector* out, const C3DVector* v);
    virtual float Vec3Length(const C3DVector* v);
    // First three components of (x, y, z, 1) * m, without division by w.
    virtual C3DVector* TransformCoord(C3DVector* out, float x, float y, float z, const C3DMatrix* m);
    virtual C3DVector* TransformCoordV(C3DVector* out, const C3DVector* v, const C3DMatrix* m);
    virtual float TransformZ(float x, float y, float z, const C3DMatrix* m);
    virtual float TransformZV(const C3DVector* v, const C3DMatrix* m);
    virtual C3DVector* Cross2(C3DVector* out, const C3DVector* a, const C3DVector* b);
    virtual C3DVector* Project(C3DVector* out, int width, int height, const C3DMatrix* view,
                               const C3DMatrix* projection, const C3DVector* point, const C3DMatrix* world);
    virtual C3DVector* Unproject(C3DVector* out, int width, int height, const C3DMatrix* m, const C3DVector* screen);
    virtual void Clamp(C3DVector* v, float maxValue, float minValue);
    virtual C3DVector* Clamped(C3DVector* out, const C3DVector* v, float maxValue, float minValue);
    virtual bool IsBoxVisible(const C3DMatrix* view, const C3DMatrix* projection, const C3DVector* centre,
                              const C3DVector* halfSize);
    virtual float PointSegmentDistance(const C3DVector* p, const C3DVector* a, const C3DVector* b);
    virtual C3DVector4* Vec4Transform(C3DVector4* out, float x, float y, float z, float w, const C3DMatrix* m);
    virtual C3DVector4* Vec4TransformV(C3DVector4* out, const C3DVector4* v, const C3DMatrix* m);
    virtual C3DMatrix* SetIdentity(C3DMatrix* m);
    virtual float Determinant(const C3DMatrix* m);
    virtual C3DVector* GetTranslation(C3DVector* out, const C3DMatrix* m);
    virtual void SetTranslation(C3DMatrix* m, const C3DVector* v);
    virtual void SetTranslationXYZ(C3DMatrix* m, float x, float y, float z);
    virtual C3DMatrix* Identity(C3DMatrix* m);
    virtual bool IsIdentity(const C3DMatrix* m);
    virtual bool Equals(const C3DMatrix* a, const C3DMatrix* b);
    virtual C3DMatrix* Transpose(C3DMatrix* out, const C3DMatrix* m);
    // out = a * b (a point is transformed by a first, then by b); out may alias a or b.
    virtual C3DMatrix* Multiply(C3DMatrix* out, const C3DMatrix* a, const C3DMatrix* b);
    // Inverse of an affine matrix; writes 1 / determinant to outScale when given.
    virtual C3DMatrix* Inverse(C3DMatrix* out, float* outScale, const C3DMatrix* m);
    virtual C3DMatrix* Invert(C3DMatrix* m);
    virtual C3DMatrix* NormalizeAxes(C3DMatrix* m);
    virtual C3DVector* GetScale(C3DVector* out, const C3DMatrix* m);
    // The builders below pre-multiply: m = T * m.
    virtual C3DMatrix* ScaleUniform(C3DMatrix* m, float s);
    virtual C3DMatrix* ScaleVector(C3DMatrix* m, const C3DVector* v);
    virtual C3DMatrix* Scale(C3DMatrix* m, float x, float y, float z);
    virtual C3DMatrix* TranslateX(C3DMatrix* m, float d);
    virtual C3DMatrix* TranslateY(C3DMatrix* m, float d);
    virtual C3DMatrix* TranslateZ(C3DMatrix* m, float d);
    virtual C3DMatrix* TranslateVector(C3DMatrix* m, const C3DVector* v);
    virtual C3DMatrix* Translate(C3DMatrix* m, float x, float y, float z);
    virtual C3DMatrix* RotateEuler(C3DMatrix* m, const C3DVector* angles);
    virtual C3DMatrix* RotateX(C3DMatrix* m, float angle);
    virtual C3DMatrix* RotateY(C3DMatrix* m, float angle);
    virtual C3DMatrix* RotateZ(C3DMatrix* m, float angle);
    virtual C3DMatrix* RotateXYZ(C3DMatrix* m, const C3DVector* angles);
    virtual C3DMatrix* MulRotateX(C3DMatrix* m, float angle);
    virtual C3DMatrix* MulRotateY(C3DMatrix* m, float angle);
    virtual C3DMatrix* MulRotateZ(C3DMatrix* m, float angle);
    virtual void FaceTowards(C3DMatrix* m, const C3DVector* target);
    virtual C3DMatrix* FaceTowardsEx(C3DMatrix* m, const C3DVector* target);
    virtual C3DMatrix* MultiplyKeepTranslation(C3DMatrix* m, const C3DMatrix* r);
    virtual C3DMatrix* PerspectiveRH(C3DMatrix* m, float fov, float aspect, float zNear, float zFar);
    virtual C3DMatrix* PerspectiveLH(C3DMatrix* m, float fov, float aspect, float zNear, float zFar);
    virtual QSTATUS BuildScreenMatrices(C3DMatrix* a, C3DMatrix* b, float width, float height);
    virtual C3DMatrix* Ortho(C3DMatrix* m, float left, float right, float bottom, float top, float zNear, float zFar);
    virtual C3DVector* GetAxisZ(C3DVector* out, const C3DMatrix* m);
    virtual C3DVector* GetAxisY(C3DVector* out, const C3DMatrix* m);
    virtual C3DVector* GetAxisX(C3DVector* out, const C3DMatrix* m);
    virtual void SetAxisZ(C3DMatrix* m, const C3DVector* v);
    virtual void SetAxisY(C3DMatrix* m, const C3DVector* v);
    virtual void SetAxisX(C3DMatrix* m, const C3DVector* v);
    virtual C3DVector* GetEulerAngles(C3DVector* out, const C3DMatrix* m);
    virtual float GetYaw(const C3DMatrix* m);
    virtual void GetEulerAnglesParts(const C3DMatrix* m, float* x, float* y, float* z);
    virtual QSTATUS TriangleFacing(const C3DVector* a, const C3DVector* b, const C3DVector* c, int ignored, int mode);
    // Moller-Trumbore; 0 on a miss, else the signed distance along the normalised direction.
    virtual float RayTriangle(const C3DVector* origin, const C3DVector* direction, const C3DVector* v0,
                              const C3DVector* v1, const C3DVector* v2, float* u, float* v);
    // The same test answering hit or miss: a hit at distance 0 (origin on the triangle) is a hit.
    bool RayTriangleHit(const C3DVector* origin, const C3DVector* direction, const C3DVector* v0, const C3DVector* v1,
                        const C3DVector* v2, float* u, float* v, float* distance);
    // RayTriangleHit for the ray straight down the z axis (0, 0, -1), the pick ray of the items:
    // the same answer and barycentrics without the general ray's normalisation and products.
    bool DownRayTriangleHit(const C3DVector* origin, const C3DVector* v0, const C3DVector* v1, const C3DVector* v2,
                            float* u, float* v);
    virtual bool CircleTouchesTriangle(float cx, float cy, float r, float x0, float y0, float x1, float y1,
                                       float x2, float y2);
    virtual void MultiplyRow0(C3DMatrix* out, const C3DMatrix* a, const C3DMatrix* b);
    virtual void MultiplyRow1(C3DMatrix* out, const C3DMatrix* a, const C3DMatrix* b);
    virtual void MultiplyRow2(C3DMatrix* out, const C3DMatrix* a, const C3DMatrix* b);
    virtual void MultiplyRow3(C3DMatrix* out, const C3DMatrix* a, const C3DMatrix* b);
};

// Plain helpers for callers that have no math object at hand.
inline void MatrixIdentity(C3DMatrix* m)
{
    for (int i = 0; i < 16; ++i) m->m[i] = (i % 5 == 0) ? 1.0f : 0.0f;
}
