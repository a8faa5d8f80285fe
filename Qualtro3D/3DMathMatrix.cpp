// Matrices: products, inverse, scale, translation, rotations, axes and Euler angles.
#include "Qualtro3D/3DMath.h"

#include <cmath>

// Builds, combines and takes apart 4 x 4 matrices stored row by row, so element (row, col) sits at
// 4 * row + col and rows 0 to 2 are the x, y and z axes. The scale, translate and rotate builders
// edit the caller's matrix in place as a product from the left, so the step added last acts on a
// point first. Full products go through Multiply and its four row methods, while the in-place
// builders touch just the rows that change. The Euler readers work the other way, recovering
// angles from the axis rows.
static const float PI_F = 3.14159265358979323846f;

C3DMatrix* C3DMath::SetIdentity(C3DMatrix* m)
{
    return Identity(m);
}

// Expands the full 4 x 4 determinant from pairs of 2 x 2 minors: s0 to s5 come from rows 0 and 1,
// c0 to c5 from rows 2 and 3, and each s is multiplied by the c of the two columns it leaves out.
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

// The comparison is exact, so a matrix that is an identity only up to rounding, such as one
// rotated and turned back, can answer false.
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
    // The local result lets out be the same matrix as m; writing directly would overwrite elements
    // still to be read.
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
    // The rows are written straight into out while a and b are still being read, so an aliased
    // operand is copied first. The two checks are independent, which makes squaring a matrix in
    // place work as well.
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

// Works without a copy, so out must differ from both a and b when a row method is called directly;
// Multiply takes care of that for its callers.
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
    // The 4 x 4 determinant equals that of the 3 x 3 part only if the fourth column is (0, 0, 0,
    // 1), so the matrix must be affine. It must also be non-zero: a flattened matrix makes inv
    // infinite and the result unusable.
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
    // The inverse translation is the old one negated and passed through the inverted 3 x 3 part,
    // so those elements must be ready first. A uniform scale of 2 with tx = 6 gives r.m[0] = 0.5
    // and r.m[12] = -3.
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
    // In-place use works because Inverse finishes its result in a local before storing it.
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
    // One collapsed axis discards all three and restores the unmodified identity axes, including
    // any that normalised well; the translation stays as it was.
    if (zero) {
        for (int row = 0; row < 3; ++row)
            for (int col = 0; col < 3; ++col)
                m->m[4 * row + col] = row == col ? 1.0f : 0.0f;
    }
    return m;
}

// Takes the lengths of the axis rows, so the results are never negative and a mirrored axis reads
// the same as an unmirrored one.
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

// Row 3 is untouched, so an existing translation keeps its length: scaling by 2 after translating
// by 5 takes x = 1 to 7, not 12.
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

// The offset is measured along the matrix's own axes, so moving by x = 3 on a matrix scaled by 2
// adds 6 to m[12].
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
        // Both old values are needed for both new ones, so they are read before either row is
        // written.
        float a = m->m[4 * i + col];
        float b = m->m[4 * j + col];
        m->m[4 * i + col] = c * a + s * b;
        m->m[4 * j + col] = -s * a + c * b;
    }
}

// A positive quarter turn takes +y to +z; RotateY likewise takes +z to +x, and RotateZ takes +x to
// +y.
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

// Yields the same product as RotateEuler, apart from rounding, but through full matrix
// multiplications.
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
    // m is both output and right operand here, which relies on the copy Multiply makes.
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

// Points the z axis at the target and derives the other two from world up (0, 1, 0). From the
// origin to (0,0,5), right is (5,0,0) and up is (0,25,0) before normalising. The position is kept
// but any scale is lost. The target must not be straight above or below the position, because
// right and up then become zero.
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
    // The product would also transform the translation, so it is saved and put back; m therefore
    // turns about its own position rather than the world origin.
    GetTranslation(&t, m);
    Multiply(m, m, r);
    SetTranslation(m, &t);
    return m;
}

static C3DVector* GetRow(C3DVector* out, const C3DMatrix* m, int row)
{
    out->x = m->m[4 * row];
    out->y = m->m[4 * row + 1];
    out->z = m->m[4 * row + 2];
    return out;
}

// The fourth element of the row is left alone, so replacing an axis does not disturb the last
// column.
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
    // atan covers only the half circle with positive z, so directions facing backwards are moved
    // by half a turn. A z axis along (1, 0, -1) gives -45 degrees, corrected to 135; one pointing
    // exactly backwards gives -PI_F.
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
    // Undoes the heading, so that the y and x axes carried through r show only the remaining tilt
    // and roll.
    RotateY(&r, -yaw);
    C3DVector row1, row0, t1, t0;
    GetAxisY(&row1, &c);
    Vec3Normalize(&row1, &row1);
    TransformCoordV(&t1, &row1, &r);
    GetAxisX(&row0, &c);
    Vec3Normalize(&row0, &row0);
    TransformCoordV(&t0, &row0, &r);
    float a = std::atan(t0.x / t0.y);
    // Lets the z angle cover the full circle. A roll of -30 degrees gives t0 = (0.866, -0.5): atan
    // yields -60, the correction makes it 120, and 90 - 120 returns -30.
    if (t0.y < 0.0f)
        a += PI_F;
    if (y) *y = yaw;
    // There is no such half-turn correction for x, so it stays within a quarter turn of zero. Each
    // output pointer may be null if that angle is not wanted.
    if (x) *x = std::atan(t1.z / t1.y);
    if (z) *z = PI_F / 2.0f - a;
}
