// Scenes of the renderer tests, the same for the Direct3D 9 and the OpenGL renderer: the world
// context of a small window, screen quads, solid textures and colour comparison.
#pragma once

#include <gtest/gtest.h>

#include <windows.h>
#include <d3dx9.h>

#include <cstdio>
#include <cstring>

#include "Qualtro3D/3DEngine.h"
#include "Qualtro3D/3DMath.h"
#include "Qualtro3D/3DObject.h"
#include "Qualtro3D/3DStencilShadow.h"
#include "Qualtro3D/3DTexture.h"
#include "Qualtro3D/3DWorld.h"

// Cull value of the scene quads: 1, which no renderer culls for clockwise quads.
constexpr int32_t kSceneCullNone = 1;

// A window of w x h pixels drawn by the given renderer: screen space x right and y down over the
// back buffer, an identity view, a perspective projection.
inline void FillSceneContext(WorldContext* ctx, C3DMath* math, int w, int h, const ModuleDescriptor* renderer)
{
    ctx->m_p3DMath = math;
    ctx->m_nRelativePathOffset = 0;
    ctx->m_module3D.m_pDescriptor = renderer;
    ctx->m_nVirtualWidth = ctx->m_nRealWidth = (uint16_t)w;
    ctx->m_nVirtualHeight = ctx->m_nRealHeight = (uint16_t)h;
    ctx->m_fScaleX = ctx->m_fScaleY = ctx->m_fScaleZ = 1.0f;
    ctx->m_nColorDepth = 32;
    ctx->m_lighting = {1, 1};
    ctx->m_specular = {1, 1};
    ctx->m_alpha = {1, 1};
    ctx->m_stencilShadow = {1, 1};
    ctx->m_depthWrite = {1, 1};
    ctx->m_colorClear = 0xFF203040;
    ctx->m_colorAmbient = 0xFF7F7F7F;
    ctx->m_nGammaInitial = 128;
    ctx->m_fPointSizeMax = 100.0f;
    D3DXMATRIX m;
    D3DXMatrixOrthoOffCenterLH(&m, 0.0f, (float)w, (float)h, 0.0f, -1000.0f, 1000.0f);
    std::memcpy(&ctx->m_matScreen, &m, sizeof(m));
    D3DXMatrixIdentity(&m);
    std::memcpy(&ctx->m_matScreenView, &m, sizeof(m));
    std::memcpy(&ctx->m_matView, &m, sizeof(m));
    std::memcpy(&ctx->m_matCamera, &m, sizeof(m));
    D3DXMatrixPerspectiveFovLH(&m, 0.785f, (float)w / h, 1.0f, 20000.0f);
    std::memcpy(&ctx->m_matProjection, &m, sizeof(m));
}

// Screen-kind quad from (x0, y0) to (x1, y1) in back-buffer pixels, two clockwise triangles in
// one range, texture coordinates (0, 0) at the top left to (1, 1) at the bottom right.
inline C3DObject* SceneQuad(C3DEngine* engine, uint32_t renderFlags, float x0, float y0, float x1, float y1,
                            C3DColor color, uint32_t createFlags = OBJCREATE_SCREEN)
{
    C3DObject* o = engine->CreateObject(createFlags, renderFlags);
    if (!o)
        return nullptr;
    if (QFailed(o->InitConstruct(1, 4, 6)))
        return o;
    o->Lock();
    o->SetVertex(0, x0, y0, 0.0f, color, 0.0f, 0.0f, 0, 0, -1, 0);
    o->SetVertex(1, x1, y0, 0.0f, color, 1.0f, 0.0f, 0, 0, -1, 0);
    o->SetVertex(2, x0, y1, 0.0f, color, 0.0f, 1.0f, 0, 0, -1, 0);
    o->SetVertex(3, x1, y1, 0.0f, color, 1.0f, 1.0f, 0, 0, -1, 0);
    static const uint32_t idx[6] = {0, 1, 2, 2, 1, 3};
    for (uint32_t i = 0; i < 6; ++i)
        o->SetIndex(i, idx[i]);
    o->SetMaterialRange(0, 0, 4, 0, 6, 2, PRIM_TRIANGLELIST, kSceneCullNone, -1);
    o->CommitVertices(1);
    return o;
}

// Solid 2 x 2 texture of one colour (24-bit image).
inline C3DTexture* SceneSolidTexture(C3DEngine* engine, uint32_t rgb, uint32_t type = 0x8)
{
    C3DTexture* t = engine->CreateTexture(0, type);
    if (!t)
        return nullptr;
    uint8_t px[12];
    for (int i = 0; i < 4; ++i) {
        px[3 * i] = (rgb >> 16) & 0xFF;
        px[3 * i + 1] = (rgb >> 8) & 0xFF;
        px[3 * i + 2] = rgb & 0xFF;
    }
    t->MakeFromRaw(2, 2, 24, px, u"solid");
    return t;
}

// Two quads over the left and right halves of a w x h frame: range 0 names material 1 (the right
// half, blue texture), range 1 material 0 (the left half, red texture).
inline C3DObject* SceneTwoRanges(C3DEngine* engine, int w, int h)
{
    C3DObject* o = engine->CreateObject(OBJCREATE_SCREEN, OBJRENDER_STATES | OBJRENDER_TEXTURE0);
    if (!o || QFailed(o->InitConstruct(2, 8, 12)))
        return o;
    o->Lock();
    const float xs[2][2] = {{0, w / 2.0f}, {w / 2.0f, (float)w}};
    for (int q = 0; q < 2; ++q) {
        uint32_t b = 4 * q;
        o->SetVertex(b + 0, xs[q][0], 0, 0, 0xFFFFFFFF, 0, 0, 0, 0, 0, 0);
        o->SetVertex(b + 1, xs[q][1], 0, 0, 0xFFFFFFFF, 1, 0, 0, 0, 0, 0);
        o->SetVertex(b + 2, xs[q][0], (float)h, 0, 0xFFFFFFFF, 0, 1, 0, 0, 0, 0);
        o->SetVertex(b + 3, xs[q][1], (float)h, 0, 0xFFFFFFFF, 1, 1, 0, 0, 0, 0);
        static const uint32_t idx[6] = {0, 1, 2, 2, 1, 3};
        for (uint32_t i = 0; i < 6; ++i)
            o->SetIndex(6 * q + i, idx[i]);
    }
    o->SetMaterialRange(0, 0, 4, 0, 6, 2, PRIM_TRIANGLELIST, kSceneCullNone, 1);
    o->SetMaterialRange(1, 4, 4, 6, 6, 2, PRIM_TRIANGLELIST, kSceneCullNone, 0);
    o->CommitVertices(1);
    o->SetTexture(SceneSolidTexture(engine, 0xFF0000), 0, 0);
    o->SetTexture(SceneSolidTexture(engine, 0x0000FF), 1, 0);
    return o;
}

// An 8-bit glyph atlas on an alpha texture: left column coverage 0, right column 255 (point
// filter).
inline C3DTexture* SceneCoverageAtlas(C3DEngine* engine, uint32_t flags = 0)
{
    C3DTexture* atlas = engine->CreateTexture(flags, TEXTYPE_ALPHA | TEXTYPE_FILTER_POINT);
    const uint8_t coverage[4] = {0, 255, 0, 255};
    if (atlas && QFailed(atlas->MakeFromRaw(2, 2, 8, coverage, u"atlas")))
        return nullptr;
    return atlas;
}

// A shadow volume in the view space of a w x h frame: a front face over (16, 12)-(48, 36) at
// z 1.5, in front of a screen quad drawn at depth 0, and a back face at z 4, behind it; the faces
// are clockwise as seen.
inline void SceneShadowBox(C3DShadowCaster* c, const C3DMatrix& projection, int w, int h)
{
    const float* p = projection.m;
    auto corner = [&](float px, float py, float z) {
        float nx = px / w * 2.0f - 1.0f, ny = 1.0f - py / h * 2.0f;
        return C3DVector{nx * z / p[0], ny * z / p[5], z};
    };
    const float zf = 1.5f, zb = 4.0f;
    const C3DVector box[12] = {
        corner(16, 12, zf), corner(48, 12, zf), corner(16, 36, zf),
        corner(16, 36, zf), corner(48, 12, zf), corner(48, 36, zf),
        corner(16, 12, zb), corner(16, 36, zb), corner(48, 12, zb),
        corner(48, 12, zb), corner(16, 36, zb), corner(48, 36, zb),
    };
    for (int i = 0; i < 12 && (uint32_t)i < c->nCapacity; ++i)
        c->pSide[i] = box[i];
    c->nSide = c->nCapacity >= 12 ? 12 : 0;
}

// Colours equal within a small tolerance per channel (rasterisers may round differently).
inline ::testing::AssertionResult ColorNear(uint32_t actual, uint32_t expected, int tolerance = 3)
{
    for (int shift = 0; shift < 24; shift += 8) {
        int a = (actual >> shift) & 0xFF, e = (expected >> shift) & 0xFF;
        if (a - e > tolerance || e - a > tolerance) {
            char text[64];
            std::snprintf(text, sizeof(text), "colour %06X, expected %06X", (unsigned)actual, (unsigned)expected);
            return ::testing::AssertionFailure() << text;
        }
    }
    return ::testing::AssertionSuccess();
}

#define EXPECT_COLOR(actual, expected) EXPECT_TRUE(ColorNear((actual), (expected)))
