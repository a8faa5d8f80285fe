// Shared records of the engine: vectors, matrices, colours, materials and draw ranges.
#pragma once

#include <cstdint>

#include "QualtroUtils/UtilsTypes.h"

struct C3DVector2 {
    float x, y;
};

struct C3DVector {
    float x, y, z;
};

struct C3DVector4 {
    float x, y, z, w;
};

// 4 x 4 floats stored row by row (m[4 * row + column]); points are row vectors, (x, y, z, 1) * M.
// Rows 0..2 are the X, Y, Z axes and row 3 the translation.
struct C3DMatrix {
    float m[16];
};

// 0xAARRGGBB
typedef uint32_t C3DColor;

struct C3DColorValue {
    float r, g, b, a;
};

// Layout of a Direct3D 9 material (68 bytes).
struct C3DMaterial {
    C3DColorValue diffuse;
    C3DColorValue ambient;
    C3DColorValue specular;
    C3DColorValue emissive;
    float power;
};

// Default material of a new object: diffuse (1,1,1,0), ambient (1,1,1,1), specular and emissive
// (0,0,0,1), power 20.
inline C3DMaterial DefaultMaterial()
{
    C3DMaterial m;
    m.diffuse = {1.0f, 1.0f, 1.0f, 0.0f};
    m.ambient = {1.0f, 1.0f, 1.0f, 1.0f};
    m.specular = {0.0f, 0.0f, 0.0f, 1.0f};
    m.emissive = {0.0f, 0.0f, 0.0f, 1.0f};
    m.power = 20.0f;
    return m;
}

// Primitive types of a draw range.
enum {
    PRIM_TRIANGLESTRIP = 0,
    PRIM_TRIANGLELIST = 1,
    PRIM_TRIANGLEFAN = 2,
    PRIM_LINELIST = 3,
    PRIM_LINESTRIP = 4,
    PRIM_POINTLIST = 5,
};

// One draw range of an index buffer: nine signed 32-bit words.
struct C3DMaterialRange {
    int32_t nMaterial;        // material (and texture stages) drawing the range
    int32_t nLinkedMaterial;  // second material reference, -1 when none
    int32_t nBaseVertex;      // added to every index value of the range
    int32_t nVertexCount;     // vertices spanned from the base vertex
    int32_t nStartIndex;      // first index position
    int32_t nIndexCount;      // index positions
    int32_t nPrimitiveCount;
    int32_t nPrimitiveType;   // PRIM_*
    int32_t nCullMode;
};

static_assert(sizeof(C3DMaterialRange) == 36, "draw range is nine 32-bit words");
static_assert(sizeof(C3DMaterial) == 68, "material is 17 floats");
static_assert(sizeof(C3DMatrix) == 64, "matrix is 16 floats");
