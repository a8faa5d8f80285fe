// Screen meshes of the world's overlays and managers: quads with a draw range each, strips,
// their textures and matrices.
#pragma once

#include <cstdint>

#include "Qualtro3D/3DTypes.h"
#include "QualtroUtils/UtilsTypes.h"

struct WorldContext;
class C3DObject;

// A mesh of quads through the renderer: range q draws vertices 4q..4q+3 (top-left, top-right,
// bottom-left, bottom-right) as a strip. NULL when the renderer cannot make it.
C3DObject* CreateQuadMesh(WorldContext* context, uint32_t createFlags, uint32_t renderFlags, uint32_t quads);
// A mesh of one strip of vertexCount vertices drawn as one range.
C3DObject* CreateStripMesh(WorldContext* context, uint32_t createFlags, uint32_t renderFlags, uint32_t vertexCount);
// Deletes the mesh through the renderer and clears the pointer.
void DeleteMesh(WorldContext* context, C3DObject*& mesh);

// The corners and texture coordinates of quad q, one colour (the mesh must be locked).
void SetQuad(C3DObject* mesh, uint32_t quad, float x0, float y0, float x1, float y1, float u0, float v0, float u1,
             float v1, C3DColor color);
// Only the corners of quad q.
void SetQuadCorners(C3DObject* mesh, uint32_t quad, float x0, float y0, float x1, float y1);

// Loads the texture named by section/key (default def) of the application parameters for every
// range of the mesh, by the world's texture source (texture type 82); with reduce, the world's
// texture reduction applies while it loads.
QSTATUS LoadMeshTexture(WorldContext* context, C3DObject* mesh, const char16_t* section, const char16_t* key,
                        const char16_t* def, bool reduce);

// View of design units on the virtual screen (the world's design layout): the interface items,
// the borders and, until a scene view exists, the flashlight's light.
C3DMatrix InterfaceView(WorldContext* context);
// Translation by (x, y, z) followed by the view matrix (points are row vectors).
C3DMatrix TranslatedView(const C3DMatrix& view, float x, float y, float z);
// Identity.
C3DMatrix IdentityMatrix();

// A setting that must be positive (sizes, seconds, counts): the value, or def when it is not.
float PositiveOr(float value, float def);
// Smallest power of two not below n (n >= 1).
float PowerOfTwoAbove(float n);
