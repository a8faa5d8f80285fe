/*
 * Builds the screen meshes of overlays and the matrices that place them. Both creators go through
 * CreateMesh, which lays out triangle strips with blank vertices; callers then place quads with
 * SetQuad or SetQuadCorners, may load a texture, and release the mesh with DeleteMesh. Matrices
 * keep their translation in elements 12 to 14, as row vectors need.
 */
#include "HiddenObjects/src.v3/core/OverlayMesh.h"

#include "HiddenObjects/src.v3/core/SharedInfos.h"
#include "Qualtro3D/3DEngine.h"
#include "Qualtro3D/3DObject.h"
#include "Qualtro3D_ToolBox/ManagedWorld/AutoLoaders.h"
#include "Qualtro3D_ToolBox/ManagedWorld/ManagedWorld.h"

namespace {

C3DObject* CreateMesh(WorldContext* ctx, uint32_t createFlags, uint32_t renderFlags, uint32_t ranges,
                      uint32_t verticesPerRange)
{
    C3DEngine* engine = ctx->m_p3DEngine;
    C3DObject* mesh = engine ? engine->CreateObject(createFlags, renderFlags) : nullptr;
    if (!mesh)
        return nullptr;
    uint32_t vertices = ranges * verticesPerRange;
    // One index per vertex, so both counts are the same; a mesh that fails here is deleted before
    // returning, as the caller gets no pointer to it.
    if (QFailed(mesh->InitConstruct(ranges, vertices, vertices))) {
        engine->DeleteObject(mesh);
        return nullptr;
    }
    mesh->Lock();
    for (uint32_t r = 0; r < ranges; r++) {
        int32_t first = (int32_t)(r * verticesPerRange);
        // Index values restart at 0 in each range and count from the range's first vertex: for
        // quads, range 1 stores 0..3 in indices 4..7. A strip of n vertices makes n - 2 triangles,
        // so a quad has 2.
        for (uint32_t k = 0; k < verticesPerRange; k++)
            mesh->SetIndex(first + k, k);
        mesh->SetMaterialRange(r, first, (int32_t)verticesPerRange, first, (int32_t)verticesPerRange,
                               (int32_t)verticesPerRange - 2, PRIM_TRIANGLESTRIP, 0, (int32_t)r);
    }
    // All vertices start white at the origin, so the mesh covers no area until its corners are
    // set.
    for (uint32_t v = 0; v < vertices; v++)
        mesh->SetVertex(v, 0, 0, 0, 0xFFFFFFFFu, 0, 0, 0, 0, -1, 0xFFFFFFFFu);
    mesh->CommitVertices(1);
    return mesh;
}

}  // namespace

C3DObject* CreateQuadMesh(WorldContext* ctx, uint32_t createFlags, uint32_t renderFlags, uint32_t quads)
{
    return CreateMesh(ctx, createFlags, renderFlags, quads, 4);
}

C3DObject* CreateStripMesh(WorldContext* ctx, uint32_t createFlags, uint32_t renderFlags, uint32_t vertexCount)
{
    return CreateMesh(ctx, createFlags, renderFlags, 1, vertexCount);
}

void DeleteMesh(WorldContext* ctx, C3DObject*& mesh)
{
    if (mesh && ctx->m_p3DEngine)
        ctx->m_p3DEngine->DeleteObject(mesh);
    // Cleared even without an engine, so a second call does nothing.
    mesh = nullptr;
}

void SetQuad(C3DObject* mesh, uint32_t q, float x0, float y0, float x1, float y1, float u0, float v0, float u1,
             float v1, C3DColor color)
{
    // The corners run in Z order because the strip joins 0-1-2 and 1-2-3 into the rectangle; quad
    // 2 fills vertices 8..11.
    mesh->SetVertex(4 * q + 0, x0, y0, 0, color, u0, v0, 0, 0, -1, 0xFFFFFFFFu);
    mesh->SetVertex(4 * q + 1, x1, y0, 0, color, u1, v0, 0, 0, -1, 0xFFFFFFFFu);
    mesh->SetVertex(4 * q + 2, x0, y1, 0, color, u0, v1, 0, 0, -1, 0xFFFFFFFFu);
    mesh->SetVertex(4 * q + 3, x1, y1, 0, color, u1, v1, 0, 0, -1, 0xFFFFFFFFu);
}

void SetQuadCorners(C3DObject* mesh, uint32_t q, float x0, float y0, float x1, float y1)
{
    mesh->SetVertexPosition(4 * q + 0, x0, y0, 0);
    mesh->SetVertexPosition(4 * q + 1, x1, y0, 0);
    mesh->SetVertexPosition(4 * q + 2, x0, y1, 0);
    mesh->SetVertexPosition(4 * q + 3, x1, y1, 0);
}

QSTATUS LoadMeshTexture(WorldContext* ctx, C3DObject* mesh, const char16_t* section, const char16_t* key,
                        const char16_t* def, bool reduce)
{
    // The cast is unchecked: the context's world must be a CManagedWorld.
    CManagedWorld* world = static_cast<CManagedWorld*>(ctx->m_pWorld);
    if (reduce)
        ctx->m_nTextureReduceShift = ctx->m_pSharedInfos->m_nAssetHalvings;
    QSTATUS result = AutoLoad3DObjectTextureFromParam(world->GetTextureSource(), mesh, 1, 82, 0, section, key, def,
                                                      ctx->m_pAppParams, ctx);
    // Reset whether or not the load succeeded, so the reduction does not carry over to later loads
    // through this context.
    ctx->m_nTextureReduceShift = 0;
    return result;
}

C3DMatrix IdentityMatrix()
{
    C3DMatrix m = {};
    m.m[0] = m.m[5] = m.m[10] = m.m[15] = 1.0f;
    return m;
}

C3DMatrix InterfaceView(WorldContext* ctx)
{
    const SDesignLayout& l = ctx->m_pSharedInfos->m_layout;
    C3DMatrix m = IdentityMatrix();
    // A design x becomes x * fScaleX + fOffsetX: with scale 2 and offset 10, 5 lands on 20.
    m.m[0] = l.fScaleX;
    m.m[5] = l.fScaleY;
    m.m[12] = l.fOffsetX;
    m.m[13] = l.fOffsetY;
    return m;
}

C3DMatrix TranslatedView(const C3DMatrix& view, float x, float y, float z)
{
    // Row 3 of a translation times the view: (x, y, z, 1) * view.
    C3DMatrix m = view;
    // Only row 3 changes, and it is computed from the untouched view, so the scale and rotation
    // rows stay as they were.
    for (int c = 0; c < 4; c++)
        m.m[12 + c] = x * view.m[c] + y * view.m[4 + c] + z * view.m[8 + c] + view.m[12 + c];
    return m;
}

float PositiveOr(float value, float def)
{
    // NaN fails the comparison and also gives def.
    return value > 0.0f ? value : def;
}

float PowerOfTwoAbove(float n)
{
    float p = 1.0f;
    // 5 gives 8 and 64 stays 64. The second test ends the loop for huge or infinite n, so the
    // result stops at 2^30.
    while (p < n && p < 1.0e9f)
        p *= 2.0f;
    return p;
}
