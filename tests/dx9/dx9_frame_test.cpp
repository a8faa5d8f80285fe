// Frames drawn through the Direct3D 9 renderer and read back from the lockable back buffer.
#include "tests/dx9/Dx9Fixture.h"

#include "Qualtro3D/3DTexture.h"
#include "Qualtro3D_DX90/3DShaderDX90.h"
#include "Qualtro3D_DX90/3DStencilShadowDX90.h"
#include "Qualtro3D_DX90/3DTextureDX90.h"

namespace {

const uint32_t kClear = 0x203040;

}  // namespace

TEST_F(Dx9Test, FrameClearsToTheClearColour)
{
    ASSERT_EQ(engine->BeginScene(), QS_OK);
    dev->EndScene();
    EXPECT_COLOR(Pixel(0, 0), kClear);
    EXPECT_COLOR(Pixel(W - 1, H - 1), kClear);
    EXPECT_EQ(engine->EndScene(), QS_OK);

    ctx->m_colorClear = 0xFF00FF00;
    ASSERT_EQ(engine->BeginScene(), QS_OK);
    dev->EndScene();
    EXPECT_COLOR(Pixel(W / 2, H / 2), 0x00FF00);
}

TEST_F(Dx9Test, ScreenQuadDrawsVertexColoursAndDirectColour)
{
    // Vertex colours alone (no texture stage in use).
    C3DObject* plain = MakeQuad(OBJRENDER_STATES, 8, 8, 24, 40, 0xFFFF0000);
    // Direct colour: the object colour modulates the vertex colour.
    C3DObject* direct = MakeQuad(OBJRENDER_STATES | OBJRENDER_DIRECTCOLOR, 32, 8, 56, 40, 0xFFFFFF00);
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(direct, nullptr);
    direct->SetColor(0xFF8080FF);

    ASSERT_EQ(engine->BeginScene(), QS_OK);
    plain->Render();
    direct->Render();
    dev->EndScene();

    EXPECT_COLOR(Pixel(12, 20), 0xFF0000);
    EXPECT_COLOR(Pixel(40, 20), 0x808000);
    EXPECT_COLOR(Pixel(4, 4), kClear);
    EXPECT_COLOR(Pixel(28, 20), kClear);
    EXPECT_COLOR(Pixel(60, 44), kClear);
}

TEST_F(Dx9Test, CoverageTextureBlendsOverTheBackground)
{
    // No coverage shows the background, full coverage the vertex colour.
    C3DTexture* atlas = SceneCoverageAtlas(engine);
    ASSERT_NE(atlas, nullptr);
    C3DObject* o = MakeQuad(OBJRENDER_STATES | OBJRENDER_ALPHA | OBJRENDER_TEXTURE0, 0, 0, 32, 48, 0xFFFFFFFF);
    ASSERT_NE(o, nullptr);
    o->SetTexture(atlas, 0, 0);

    ASSERT_EQ(engine->BeginScene(), QS_OK);
    o->Render();
    dev->EndScene();
    EXPECT_COLOR(Pixel(8, 24), kClear);
    EXPECT_COLOR(Pixel(24, 24), 0xFFFFFF);
    EXPECT_COLOR(Pixel(48, 24), kClear);
}

TEST_F(Dx9Test, RangesWorkThroughTheEntryOfTheirMaterial)
{
    C3DObject* o = SceneTwoRanges(engine, W, H);
    ASSERT_NE(o, nullptr);

    // Range 0 draws entry 1: the right half, with material 1.
    ASSERT_EQ(engine->BeginScene(), QS_OK);
    o->RenderRange(0);
    dev->EndScene();
    EXPECT_COLOR(Pixel(48, 24), 0x0000FF);
    EXPECT_COLOR(Pixel(16, 24), kClear);

    ASSERT_EQ(engine->BeginScene(), QS_OK);
    o->RenderRange(1);
    dev->EndScene();
    EXPECT_COLOR(Pixel(16, 24), 0xFF0000);
    EXPECT_COLOR(Pixel(48, 24), kClear);

    // Geometry only: the same entries, without material textures.
    ASSERT_EQ(engine->BeginScene(), QS_OK);
    o->RenderRangeGeometry(0);
    dev->EndScene();
    EXPECT_NE(Pixel(48, 24), kClear);
    EXPECT_COLOR(Pixel(16, 24), kClear);

    // The non-indexed draw through the entry: range 1 uses entry 0's start and count, which name
    // the first four vertices of the buffer (the left quad as a strip).
    o->SetPrimitiveType(0, PRIM_TRIANGLESTRIP);
    ASSERT_EQ(engine->BeginScene(), QS_OK);
    o->ApplyRangeStates(1);
    o->DrawRange(1);
    dev->EndScene();
    EXPECT_COLOR(Pixel(16, 24), 0xFF0000);
    EXPECT_COLOR(Pixel(48, 24), kClear);
}

TEST_F(Dx9Test, IndexedCullValuesMapToDeviceCullModes)
{
    struct Case {
        int32_t cull;
        DWORD expected;
    };
    // 1, 2 and 3 are device values; 0 (forced by render flag 0x40) means no culling.
    const Case cases[] = {{0, D3DCULL_NONE}, {1, D3DCULL_NONE}, {2, D3DCULL_CW}, {3, D3DCULL_CCW}, {-1, D3DCULL_CCW}};
    C3DObject* o = MakeQuad(0, 0, 0, 16, 16, 0xFFFFFFFF);
    ASSERT_NE(o, nullptr);
    ASSERT_EQ(engine->BeginScene(), QS_OK);
    for (const Case& c : cases) {
        o->SetCullMode(0, c.cull);
        dev->SetRenderState(D3DRS_CULLMODE, 0x77);
        o->Render();
        EXPECT_EQ(RenderState(D3DRS_CULLMODE), c.expected) << "cull " << c.cull;
    }
    // The non-indexed draw has its own table; -1 type and cull are a point list culled CCW.
    const Case drawCases[] = {{0, D3DCULL_NONE}, {1, D3DCULL_CCW}, {2, D3DCULL_CW}, {3, D3DCULL_CCW}, {-1, D3DCULL_CCW}};
    for (const Case& c : drawCases) {
        o->DrawPrimitives(0, 0, 1, -1, c.cull);
        EXPECT_EQ(RenderState(D3DRS_CULLMODE), c.expected) << "draw cull " << c.cull;
    }
    dev->EndScene();
}

TEST_F(Dx9Test, ContextWireframeForcesWireframe)
{
    C3DObject* o = MakeQuad(0, 0, 0, 16, 16, 0xFFFFFFFF);
    ASSERT_NE(o, nullptr);
    ASSERT_EQ(engine->BeginScene(), QS_OK);
    o->Render();
    EXPECT_EQ(RenderState(D3DRS_FILLMODE), (DWORD)D3DFILL_SOLID);
    ctx->m_bWireframe = 1;
    o->Render();
    EXPECT_EQ(RenderState(D3DRS_FILLMODE), (DWORD)D3DFILL_WIREFRAME);
    dev->EndScene();
}

TEST_F(Dx9Test, StencilShadowDarkensExactlyTheCoveredPixels)
{
    ASSERT_EQ(engine->IsStencilSupported(), QS_OK);
    // A full-screen floor written into the depth buffer at depth 0.5.
    C3DObject* floor = MakeQuad(OBJRENDER_STATES | OBJRENDER_DIRECTCOLOR | OBJRENDER_DEPTHTEST |
                                    OBJRENDER_DEPTHWRITE,
                                0, 0, W, H, 0xFFC0C0C0);
    ASSERT_NE(floor, nullptr);
    C3DStencilShadow* shadow = engine->CreateStencilShadow(1, 0xFF808080);
    ASSERT_NE(shadow, nullptr);
    ASSERT_EQ(shadow->SetCaster(0, floor, nullptr, nullptr, nullptr), QS_OK);

    // A box volume over (16, 12)-(48, 36) that reaches through the floor: its front face is in
    // front of the floor, its back face behind it.
    C3DShadowCaster& c = shadow->m_pCasters[0];
    ASSERT_GE(c.nCapacity, 12u);
    const float x0 = 16, y0 = 12, x1 = 48, y1 = 36, zf = -10, zb = 10;
    const C3DVector box[12] = {
        {x0, y0, zf}, {x1, y0, zf}, {x0, y1, zf}, {x0, y1, zf}, {x1, y0, zf}, {x1, y1, zf},  // front, clockwise
        {x0, y0, zb}, {x0, y1, zb}, {x1, y0, zb}, {x1, y0, zb}, {x0, y1, zb}, {x1, y1, zb},  // back
    };
    for (int i = 0; i < 12; ++i)
        c.pSide[i] = box[i];
    c.nSide = 12;

    ASSERT_EQ(engine->BeginScene(), QS_OK);
    floor->Render();
    EXPECT_EQ(shadow->Render(), QS_OK);
    dev->EndScene();

    const uint32_t lit = 0xC0C0C0, shaded = 0x606060;
    EXPECT_COLOR(Pixel(16, 12), shaded);
    EXPECT_COLOR(Pixel(47, 35), shaded);
    EXPECT_COLOR(Pixel(32, 24), shaded);
    EXPECT_COLOR(Pixel(15, 12), lit);
    EXPECT_COLOR(Pixel(48, 12), lit);
    EXPECT_COLOR(Pixel(16, 11), lit);
    EXPECT_COLOR(Pixel(16, 36), lit);
    EXPECT_COLOR(Pixel(2, 2), lit);
    // The states are restored for the next objects.
    EXPECT_EQ(RenderState(D3DRS_STENCILENABLE), (DWORD)FALSE);
    EXPECT_EQ(RenderState(D3DRS_ZWRITEENABLE), (DWORD)TRUE);
    EXPECT_EQ(RenderState(D3DRS_ALPHABLENDENABLE), (DWORD)FALSE);
}

TEST_F(Dx9Test, ShadeQuadSpansTheBackBufferWithReciprocalWOne)
{
    C3DStencilShadowDX90* shadow = static_cast<C3DStencilShadowDX90*>(engine->CreateStencilShadow(1, 0xFF000000));
    ASSERT_NE(shadow, nullptr);
    ASSERT_NE(shadow->m_pQuad, nullptr);
    void* p = nullptr;
    ASSERT_EQ(shadow->m_pQuad->Lock(0, 0, &p, D3DLOCK_READONLY), S_OK);
    const float* v = static_cast<const float*>(p);
    // (0, H), (0, 0), (W, H), (W, 0); five 4-byte fields a vertex.
    const float expected[4][2] = {{0, H}, {0, 0}, {W, H}, {W, 0}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(v[5 * i], expected[i][0]);
        EXPECT_EQ(v[5 * i + 1], expected[i][1]);
        EXPECT_EQ(v[5 * i + 2], 0.0f);
        EXPECT_EQ(v[5 * i + 3], 1.0f);
    }
    shadow->m_pQuad->Unlock();
}

namespace {

const char kShader[] =
    "float4x4 WorldViewProj;\n"
    "float u_level;\n"
    "float2 u_offset;\n"
    "struct VS_OUT { float4 pos : POSITION; float4 color : COLOR0; float2 uv : TEXCOORD0; };\n"
    "VS_OUT vs_main(float3 pos : POSITION, float4 color : COLOR0, float2 uv : TEXCOORD0)\n"
    "{ VS_OUT o; o.pos = mul(float4(pos, 1.0), WorldViewProj); o.color = color; o.uv = uv; return o; }\n"
    "float4 ps_main(float4 color : COLOR0, float2 uv : TEXCOORD0) : COLOR0\n"
    "{ return float4(u_level, u_offset.x, u_offset.y, 1.0); }\n";

}  // namespace

TEST_F(Dx9Test, ShaderDrawsWithItsConstants)
{
    C3DShader* shader = engine->CreateShader(0);
    ASSERT_NE(shader, nullptr);
    ASSERT_EQ(shader->LoadFromAddress(kShader, sizeof(kShader) - 1, u"folder\\default.dx.frag"), QS_OK);
    EXPECT_EQ(StrCompareW(shader->GetName(), u"default.dx.frag"), 0);
    C3DObject* o = MakeQuad(OBJRENDER_STATES, 8, 8, 40, 40, 0xFFFFFFFF);
    ASSERT_NE(o, nullptr);

    ASSERT_EQ(engine->BeginScene(), QS_OK);
    shader->Bind(nullptr, nullptr, nullptr);
    EXPECT_EQ(shader->SetFloat("u_level", 0.5f), QS_OK);
    EXPECT_EQ(shader->SetVector2("u_offset", 0.25f, 1.0f), QS_OK);
    o->Render();
    shader->Unbind();
    dev->EndScene();
    EXPECT_COLOR(Pixel(20, 20), 0x8040FF);
    EXPECT_COLOR(Pixel(50, 20), kClear);
    EXPECT_EQ(engine->m_pVertexConstants, nullptr);
    EXPECT_EQ(engine->m_pPixelConstants, nullptr);
}
