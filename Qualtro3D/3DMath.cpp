#include "Qualtro3D/3DMath.h"

#include <cmath>
#include <cstring>

static const float PI_F = 3.14159265358979323846f;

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

void C3DMath::Clamp(C3DVector* v, float maxValue, float minValue)
{
    float* c[3] = {&v->x, &v->y, &v->z};
    for (float* p : c) {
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

// 0: both ends outside one boundary; 1: crossing some boundary; 2: inside all.
static int SegmentAgainstPlanes(const float planes[6][4], const C3DVector& a, const C3DVector& b)
{
    int result = 2;
    for (int i = 0; i < 6; ++i) {
        const float* p = planes[i];
        float da = p[0] * a.x + p[1] * a.y + p[2] * a.z + p[3];
        float db = p[0] * b.x + p[1] * b.y + p[2] * b.z + p[3];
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
    float t = (pa2 + L * L - pb2) / (2.0f * L);
    if (t < 0.0f)
        return std::sqrt(pa2);
    if (t > L)
        return std::sqrt(pb2);
    float d = pa2 - t * t;
    return d > 0.0f ? std::sqrt(d) : 0.0f;
}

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

C3DMatrix* C3DMath::SetIdentity(C3DMatrix* m)
{
    return Identity(m);
}

float C3DMath::Determinant(const C3DMatrix* mat)
{
    const float* m = mat->m;
    float s0 = m[0] * m[5] - m[4] * m[1];
    float s1 = m[0] * m[6] - m[4] * m[2];
    float s2 = m[0] * m[7] - m[4] * m[3];
    float s3 = m[1] * m[6] - m[5] * m[2];
    float s4 = m[1] * m[7] - m[5] * m[3];
    float s5 = m[2] * m[7] - m[6] * m[3];
    float c5 = m[10] * m[15] - m[14] * m[11];
    float c4 = m[9] * m[15] - m[13] * m[11];
    float c3 = m[9] * m[14] - m[13] * m[10];
    float c2 = m[8] * m[15] - m[12] * m[11];
    float c1 = m[8] * m[14] - m[12] * m[10];
    float c0 = m[8] * m[13] - m[12] * m[9];
    return s0 * c5 - s1 * c4 + s2 * c3 + s3 * c2 - s4 * c1 + s5 * c0;
}

C3DVector* C3DMath::GetTranslation(C3DVector* out, const C3DMatrix* m)
{
    out->x = m->m[12];
    out->y = m->m[13];
    out->z = m->m[14];
    return out;
}

void C3DMath::SetTranslation(C3DMatrix* m, const C3DVector* v)
{
    m->m[12] = v->x;
    m->m[13] = v->y;
    m->m[14] = v->z;
}

void C3DMath::SetTranslationXYZ(C3DMatrix* m, float x, float y, float z)
{
    C3DVector v = {x, y, z};
    SetTranslation(m, &v);
}

C3DMatrix* C3DMath::Identity(C3DMatrix* m)
{
    MatrixIdentity(m);
    return m;
}

bool C3DMath::IsIdentity(const C3DMatrix* m)
{
    for (int i = 0; i < 16; ++i) {
        if (i % 5 == 0) {
            if (m->m[i] != 1.0f)
                return false;
        } else if (m->m[i] != 0.0f) {
            return false;
        }
    }
    return true;
}

bool C3DMath::Equals(const C3DMatrix* a, const C3DMatrix* b)
{
    for (int i = 0; i < 16; ++i)
        if (a->m[i] != b->m[i])
            return false;
    return true;
}

C3DMatrix* C3DMath::Transpose(C3DMatrix* out, const C3DMatrix* m)
{
    C3DMatrix r;
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 4; ++col)
            r.m[4 * col + row] = m->m[4 * row + col];
    *out = r;
    return out;
}

C3DMatrix* C3DMath::Multiply(C3DMatrix* out, const C3DMatrix* a, const C3DMatrix* b)
{
    C3DMatrix ca, cb;
    if (out == a) {
        ca = *a;
        a = &ca;
    }
    if (out == b) {
        cb = *b;
        b = &cb;
    }
    MultiplyRow0(out, a, b);
    MultiplyRow1(out, a, b);
    MultiplyRow2(out, a, b);
    MultiplyRow3(out, a, b);
    return out;
}

static inline void MulRow(C3DMatrix* out, const C3DMatrix* a, const C3DMatrix* b, int row)
{
    const float* r = &a->m[4 * row];
    for (int col = 0; col < 4; ++col)
        out->m[4 * row + col] =
            r[0] * b->m[col] + r[1] * b->m[4 + col] + r[2] * b->m[8 + col] + r[3] * b->m[12 + col];
}

void C3DMath::MultiplyRow0(C3DMatrix* out, const C3DMatrix* a, const C3DMatrix* b) { MulRow(out, a, b, 0); }
void C3DMath::MultiplyRow1(C3DMatrix* out, const C3DMatrix* a, const C3DMatrix* b) { MulRow(out, a, b, 1); }
void C3DMath::MultiplyRow2(C3DMatrix* out, const C3DMatrix* a, const C3DMatrix* b) { MulRow(out, a, b, 2); }
void C3DMath::MultiplyRow3(C3DMatrix* out, const C3DMatrix* a, const C3DMatrix* b) { MulRow(out, a, b, 3); }

C3DMatrix* C3DMath::Inverse(C3DMatrix* out, float* outScale, const C3DMatrix* mat)
{
    const float* m = mat->m;
    float det = Determinant(mat);
    float inv = 1.0f / det;
    C3DMatrix r;
    // Adjugate of the 3 x 3 part divided by the determinant.
    r.m[0] = (m[5] * m[10] - m[6] * m[9]) * inv;
    r.m[1] = (m[2] * m[9] - m[1] * m[10]) * inv;
    r.m[2] = (m[1] * m[6] - m[2] * m[5]) * inv;
    r.m[4] = (m[6] * m[8] - m[4] * m[10]) * inv;
    r.m[5] = (m[0] * m[10] - m[2] * m[8]) * inv;
    r.m[6] = (m[2] * m[4] - m[0] * m[6]) * inv;
    r.m[8] = (m[4] * m[9] - m[5] * m[8]) * inv;
    r.m[9] = (m[1] * m[8] - m[0] * m[9]) * inv;
    r.m[10] = (m[0] * m[5] - m[1] * m[4]) * inv;
    float tx = m[12], ty = m[13], tz = m[14];
    r.m[12] = -(tx * r.m[0] + ty * r.m[4] + tz * r.m[8]);
    r.m[13] = -(tx * r.m[1] + ty * r.m[5] + tz * r.m[9]);
    r.m[14] = -(tx * r.m[2] + ty * r.m[6] + tz * r.m[10]);
    r.m[3] = m[3];
    r.m[7] = m[7];
    r.m[11] = m[11];
    r.m[15] = m[15];
    *out = r;
    if (outScale)
        *outScale = inv;
    return out;
}

C3DMatrix* C3DMath::Invert(C3DMatrix* m)
{
    return Inverse(m, nullptr, m);
}

C3DMatrix* C3DMath::NormalizeAxes(C3DMatrix* m)
{
    bool zero = false;
    for (int row = 0; row < 3; ++row) {
        C3DVector v = {m->m[4 * row], m->m[4 * row + 1], m->m[4 * row + 2]};
        Vec3Normalize(&v, &v);
        m->m[4 * row] = v.x;
        m->m[4 * row + 1] = v.y;
        m->m[4 * row + 2] = v.z;
        if (v.x == 0.0f && v.y == 0.0f && v.z == 0.0f)
            zero = true;
    }
    if (zero) {
        for (int row = 0; row < 3; ++row)
            for (int col = 0; col < 3; ++col)
                m->m[4 * row + col] = row == col ? 1.0f : 0.0f;
    }
    return m;
}

C3DVector* C3DMath::GetScale(C3DVector* out, const C3DMatrix* m)
{
    C3DVector r0 = {m->m[0], m->m[1], m->m[2]};
    C3DVector r1 = {m->m[4], m->m[5], m->m[6]};
    C3DVector r2 = {m->m[8], m->m[9], m->m[10]};
    out->x = Vec3Length(&r0);
    out->y = Vec3Length(&r1);
    out->z = Vec3Length(&r2);
    return out;
}

C3DMatrix* C3DMath::ScaleUniform(C3DMatrix* m, float s)
{
    return Scale(m, s, s, s);
}

C3DMatrix* C3DMath::ScaleVector(C3DMatrix* m, const C3DVector* v)
{
    return Scale(m, v->x, v->y, v->z);
}

C3DMatrix* C3DMath::Scale(C3DMatrix* m, float x, float y, float z)
{
    // S * m scales rows 0, 1, 2.
    for (int col = 0; col < 4; ++col) {
        m->m[col] *= x;
        m->m[4 + col] *= y;
        m->m[8 + col] *= z;
    }
    return m;
}

C3DMatrix* C3DMath::TranslateX(C3DMatrix* m, float d) { return Translate(m, d, 0.0f, 0.0f); }
C3DMatrix* C3DMath::TranslateY(C3DMatrix* m, float d) { return Translate(m, 0.0f, d, 0.0f); }
C3DMatrix* C3DMath::TranslateZ(C3DMatrix* m, float d) { return Translate(m, 0.0f, 0.0f, d); }

C3DMatrix* C3DMath::TranslateVector(C3DMatrix* m, const C3DVector* v)
{
    return Translate(m, v->x, v->y, v->z);
}

C3DMatrix* C3DMath::Translate(C3DMatrix* m, float x, float y, float z)
{
    // T * m: row 3 becomes (x, y, z, 1) * m.
    for (int col = 0; col < 4; ++col)
        m->m[12 + col] += x * m->m[col] + y * m->m[4 + col] + z * m->m[8 + col];
    return m;
}

// R * m where R differs from the identity only in rows i and j:
// row i of R = (c at i, s at j), row j of R = (-s at i, c at j).
static void RotateRows(C3DMatrix* m, int i, int j, float c, float s)
{
    for (int col = 0; col < 4; ++col) {
        float a = m->m[4 * i + col];
        float b = m->m[4 * j + col];
        m->m[4 * i + col] = c * a + s * b;
        m->m[4 * j + col] = -s * a + c * b;
    }
}

C3DMatrix* C3DMath::RotateX(C3DMatrix* m, float angle)
{
    RotateRows(m, 1, 2, std::cos(angle), std::sin(angle));
    return m;
}

C3DMatrix* C3DMath::RotateY(C3DMatrix* m, float angle)
{
    // Row 0 = (c, 0, -s), row 2 = (s, 0, c): rows (2, 0) with the pattern above.
    RotateRows(m, 2, 0, std::cos(angle), std::sin(angle));
    return m;
}

C3DMatrix* C3DMath::RotateZ(C3DMatrix* m, float angle)
{
    RotateRows(m, 0, 1, std::cos(angle), std::sin(angle));
    return m;
}

C3DMatrix* C3DMath::RotateEuler(C3DMatrix* m, const C3DVector* angles)
{
    // m = Rz * Ry * Rx * m
    RotateX(m, angles->x);
    RotateY(m, angles->y);
    RotateZ(m, angles->z);
    return m;
}

C3DMatrix* C3DMath::RotateXYZ(C3DMatrix* m, const C3DVector* angles)
{
    MulRotateX(m, angles->x);
    MulRotateY(m, angles->y);
    MulRotateZ(m, angles->z);
    return m;
}

C3DMatrix* C3DMath::MulRotateX(C3DMatrix* m, float angle)
{
    C3DMatrix r;
    Identity(&r);
    float c = std::cos(angle), s = std::sin(angle);
    r.m[5] = c;
    r.m[6] = s;
    r.m[9] = -s;
    r.m[10] = c;
    return Multiply(m, &r, m);
}

C3DMatrix* C3DMath::MulRotateY(C3DMatrix* m, float angle)
{
    C3DMatrix r;
    Identity(&r);
    float c = std::cos(angle), s = std::sin(angle);
    r.m[0] = c;
    r.m[2] = -s;
    r.m[8] = s;
    r.m[10] = c;
    return Multiply(m, &r, m);
}

C3DMatrix* C3DMath::MulRotateZ(C3DMatrix* m, float angle)
{
    C3DMatrix r;
    Identity(&r);
    float c = std::cos(angle), s = std::sin(angle);
    r.m[0] = c;
    r.m[1] = s;
    r.m[4] = -s;
    r.m[5] = c;
    return Multiply(m, &r, m);
}

void C3DMath::FaceTowards(C3DMatrix* m, const C3DVector* target)
{
    C3DVector d = {target->x - m->m[12], target->y - m->m[13], target->z - m->m[14]};
    C3DVector up0 = {0.0f, 1.0f, 0.0f};
    C3DVector right, up;
    Cross(&right, &up0, &d);
    Cross(&up, &d, &right);
    Vec3Normalize(&right, &right);
    Vec3Normalize(&up, &up);
    Vec3Normalize(&d, &d);
    SetAxisX(m, &right);
    SetAxisY(m, &up);
    SetAxisZ(m, &d);
}

C3DMatrix* C3DMath::FaceTowardsEx(C3DMatrix* m, const C3DVector* target)
{
    FaceTowards(m, target);
    return m;
}

C3DMatrix* C3DMath::MultiplyKeepTranslation(C3DMatrix* m, const C3DMatrix* r)
{
    C3DVector t;
    GetTranslation(&t, m);
    Multiply(m, m, r);
    SetTranslation(m, &t);
    return m;
}

C3DMatrix* C3DMath::PerspectiveRH(C3DMatrix* m, float fov, float aspect, float zNear, float zFar)
{
    PerspectiveLH(m, fov, aspect, zNear, zFar);
    m->m[10] = -m->m[10];
    m->m[11] = -1.0f;
    return m;
}

C3DMatrix* C3DMath::PerspectiveLH(C3DMatrix* m, float fov, float aspect, float zNear, float zFar)
{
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
    m->m[10] = 1.0f / (zFar - zNear);
    m->m[14] = -zNear / (zFar - zNear);
    m->m[15] = 1.0f;
    return m;
}

static C3DVector* GetRow(C3DVector* out, const C3DMatrix* m, int row)
{
    out->x = m->m[4 * row];
    out->y = m->m[4 * row + 1];
    out->z = m->m[4 * row + 2];
    return out;
}

static void SetRow(C3DMatrix* m, int row, const C3DVector* v)
{
    m->m[4 * row] = v->x;
    m->m[4 * row + 1] = v->y;
    m->m[4 * row + 2] = v->z;
}

C3DVector* C3DMath::GetAxisZ(C3DVector* out, const C3DMatrix* m) { return GetRow(out, m, 2); }
C3DVector* C3DMath::GetAxisY(C3DVector* out, const C3DMatrix* m) { return GetRow(out, m, 1); }
C3DVector* C3DMath::GetAxisX(C3DVector* out, const C3DMatrix* m) { return GetRow(out, m, 0); }
void C3DMath::SetAxisZ(C3DMatrix* m, const C3DVector* v) { SetRow(m, 2, v); }
void C3DMath::SetAxisY(C3DMatrix* m, const C3DVector* v) { SetRow(m, 1, v); }
void C3DMath::SetAxisX(C3DMatrix* m, const C3DVector* v) { SetRow(m, 0, v); }

C3DVector* C3DMath::GetEulerAngles(C3DVector* out, const C3DMatrix* m)
{
    GetEulerAnglesParts(m, &out->x, &out->y, &out->z);
    return out;
}

float C3DMath::GetYaw(const C3DMatrix* m)
{
    C3DVector z;
    GetAxisZ(&z, m);
    Vec3Normalize(&z, &z);
    float a = std::atan(z.x / z.z);
    if (z.z < 0.0f)
        return z.x > 0.0f ? a + PI_F : a - PI_F;
    return a;
}

void C3DMath::GetEulerAnglesParts(const C3DMatrix* m, float* x, float* y, float* z)
{
    C3DMatrix c = *m;
    c.m[12] = c.m[13] = c.m[14] = 0.0f;
    float yaw = GetYaw(&c);
    C3DMatrix r;
    Identity(&r);
    RotateY(&r, -yaw);
    C3DVector row1, row0, t1, t0;
    GetAxisY(&row1, &c);
    Vec3Normalize(&row1, &row1);
    TransformCoordV(&t1, &row1, &r);
    GetAxisX(&row0, &c);
    Vec3Normalize(&row0, &row0);
    TransformCoordV(&t0, &row0, &r);
    float a = std::atan(t0.x / t0.y);
    if (t0.y < 0.0f)
        a += PI_F;
    if (y) *y = yaw;
    if (x) *x = std::atan(t1.z / t1.y);
    if (z) *z = PI_F / 2.0f - a;
}

QSTATUS C3DMath::TriangleFacing(const C3DVector* a, const C3DVector* b, const C3DVector* c, int ignored, int mode)
{
    if (mode == 0)
        return QS_OK;
    C3DVector ab = {a->x - b->x, a->y - b->y, a->z - b->z};
    C3DVector ac = {a->x - c->x, a->y - c->y, a->z - c->z};
    C3DVector n;
    Cross(&n, &ab, &ac);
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
    if (det > 0.0f) {
        t0 = {origin->x - v0->x, origin->y - v0->y, origin->z - v0->z};
    } else {
        t0 = {v0->x - origin->x, v0->y - origin->y, v0->z - origin->z};
        det = -det;
    }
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
        if (k > 0.0f && k < e2 && k * k >= e2 * (wx * wx + wy * wy - r2))
            return true;
    }
    return false;
}
