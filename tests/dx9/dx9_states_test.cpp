// Device states set by the Direct3D 9 engine, objects, textures and camera.
#include "tests/dx9/Dx9Fixture.h"

#include "Qualtro3D/3DCamera.h"
#include "Qualtro3D/3DTexture.h"
#include "Qualtro3D_DX90/3DCameraDX90.h"
#include "Qualtro3D_DX90/3DTextureDX90.h"
#include "Qualtro3D_DX90/DX90Device.h"

#include <cmath>

// A state block records the states that follow from an object's render flags. The test spoils the
// device states after recording and has SetShaderConstants replay the block, so each value checked
// must have come from the block or from that call.
TEST_F(Dx9Test, StateBlocksRecordTheRenderFlags)
{
    struct Case {
        uint32_t flags;
        DWORD zenable, zwrite, fog, lighting, specular, alphatest, alphafunc, alpharef;
        DWORD arg1, arg2, diffuseSource, light0;
    };
    const DWORD T = TRUE, F = FALSE;
    // The rows differ by small groups of flags. Compared with the first row, 0x2000 alone turns
    // the alpha test on with GREATEREQUAL and reference 1, and adding 0x800 to 0x20000 turns the
    // second argument from DIFFUSE to TEXTURE.
    const Case cases[] = {
        {0, F, F, F, F, F, F, D3DCMP_ALWAYS, 0, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DMCS_COLOR2, F},
        {0x8000 | 0x10000, T, T, F, F, F, F, D3DCMP_ALWAYS, 0, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DMCS_COLOR2, F},
        {0x1 | 0x2 | 0x4 | 0x10, F, F, T, T, T, F, D3DCMP_ALWAYS, 0, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DMCS_COLOR2, T},
        {0x20, F, F, F, F, F, F, D3DCMP_ALWAYS, 0, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DMCS_COLOR1, F},
        {0x2000, F, F, F, F, F, T, D3DCMP_GREATEREQUAL, 1, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DMCS_COLOR2, F},
        {0x20000, F, F, F, F, F, F, D3DCMP_ALWAYS, 0, D3DTA_TFACTOR, D3DTA_DIFFUSE, D3DMCS_COLOR2, F},
        {0x20000 | 0x800, F, F, F, F, F, F, D3DCMP_ALWAYS, 0, D3DTA_TFACTOR, D3DTA_TEXTURE, D3DMCS_COLOR2, F},
    };
    // Fog and light 0 are on in the context for all rows, so the rows that expect them off show
    // that the render flags decide.
    ctx->m_fog.bEnabled = 1;
    ctx->m_lights[0].bEnabled = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "render flags 0x" << std::hex << c.flags);
        C3DObjectDX90* o = static_cast<C3DObjectDX90*>(MakeQuad(c.flags, 0, 0, 8, 8, 0xFFFFFFFF));
        ASSERT_NE(o, nullptr);
        ASSERT_NE(o->GetStateBlock(), nullptr);
        // Disturb every state the block holds, then replay it.
        for (D3DRENDERSTATETYPE s : {D3DRS_ZENABLE, D3DRS_ZWRITEENABLE, D3DRS_FOGENABLE, D3DRS_LIGHTING,
                                     D3DRS_SPECULARENABLE, D3DRS_ALPHAFUNC, D3DRS_ALPHAREF,
                                     D3DRS_DIFFUSEMATERIALSOURCE, D3DRS_TEXTUREFACTOR})
            dev->SetRenderState(s, 7);
        // Only the alpha test flag records the alpha test switch.
        dev->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
        // No row expects D3DTA_SPECULAR, so an argument that the block failed to set cannot pass
        // by chance.
        dev->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_SPECULAR);
        dev->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_SPECULAR);
        // The light starts in the opposite of the expected state, for the same reason.
        dev->LightEnable(0, !c.light0);
        // The colour is set after the block was recorded, which separates the value at drawing
        // from the one at recording.
        o->SetColor(0xFF112233);
        o->SetShaderConstants();
        EXPECT_EQ(RenderState(D3DRS_ZENABLE), c.zenable);
        EXPECT_EQ(RenderState(D3DRS_ZWRITEENABLE), c.zwrite);
        EXPECT_EQ(RenderState(D3DRS_FOGENABLE), c.fog);
        EXPECT_EQ(RenderState(D3DRS_LIGHTING), c.lighting);
        EXPECT_EQ(RenderState(D3DRS_SPECULARENABLE), c.specular);
        EXPECT_EQ(RenderState(D3DRS_ALPHATESTENABLE), c.alphatest);
        EXPECT_EQ(RenderState(D3DRS_ALPHAFUNC), c.alphafunc);
        EXPECT_EQ(RenderState(D3DRS_ALPHAREF), c.alpharef);
        EXPECT_EQ(RenderState(D3DRS_DIFFUSEMATERIALSOURCE), c.diffuseSource);
        EXPECT_EQ(StageState(0, D3DTSS_COLOROP), (DWORD)D3DTOP_MODULATE);
        EXPECT_EQ(StageState(0, D3DTSS_COLORARG1), c.arg1);
        EXPECT_EQ(StageState(0, D3DTSS_COLORARG2), c.arg2);
        EXPECT_EQ(StageState(0, D3DTSS_ALPHAARG1), c.arg1);
        EXPECT_EQ(StageState(0, D3DTSS_ALPHAARG2), c.arg2);
        // A disabled stage 1 ends the texture stage chain, so leftovers in later stages have no
        // effect.
        EXPECT_EQ(StageState(1, D3DTSS_COLOROP), (DWORD)D3DTOP_DISABLE);
        // The texture factor is the colour at the time of drawing, not of recording.
        EXPECT_EQ(RenderState(D3DRS_TEXTUREFACTOR), 0xFF112233u);
        // The variable starts with the wrong answer, so a query that fails is noticed.
        BOOL on = !c.light0;
        dev->GetLightEnable(0, &on);
        // The device may report an enabled light as a nonzero value other than 1, so it is reduced
        // to TRUE or FALSE before the comparison.
        EXPECT_EQ((DWORD)(on ? TRUE : FALSE), c.light0);
        EXPECT_EQ(engine->DeleteObject(o), QS_OK);
    }
}

// Direct3D 9 refuses a reset while state blocks exist, so ReleaseDisplay drops them and
// RestoreDisplay records them again. The vertex buffer is managed and stays through both.
TEST_F(Dx9Test, DisplayReleaseDropsAndRestoreRecordsStateBlocks)
{
    C3DObjectDX90* o = static_cast<C3DObjectDX90*>(MakeQuad(0x400, 0, 0, 8, 8, 0xFFFFFFFF));
    ASSERT_NE(o, nullptr);
    ASSERT_NE(o->GetStateBlock(), nullptr);
    EXPECT_EQ(engine->ReleaseDisplay(1), QS_OK);
    EXPECT_EQ(o->GetStateBlock(), nullptr);
    EXPECT_NE(o->m_pVertexBuffer, nullptr);
    EXPECT_EQ(engine->RestoreDisplay(hwnd, W, H, false, 32, 1), QS_OK);
    EXPECT_NE(o->GetStateBlock(), nullptr);
}

// Each texture type is applied to stage 1 together with render flags, and the sampler, stage and
// blend states are read back from the device. The last check turns off the context's alpha switch.
TEST_F(Dx9Test, TextureTypeBitsGiveSamplerAndStageStates)
{
    struct Case {
        uint32_t type;
        uint32_t renderFlags;
        DWORD addressU, addressV, mip, filter, colorOp, alphaOp, colorArg2, destBlend, alphaBlend;
    };
    const DWORD T = TRUE, F = FALSE;
    const DWORD C = D3DTADDRESS_CLAMP, Wr = D3DTADDRESS_WRAP;
    // Rows that differ by one bit show what it does: 0x20 asks for anisotropic filtering, and
    // 0x420 is back to linear, so 0x400 overrides it. With render flag 0x8, type 0x40 blends with
    // INVSRCALPHA and 0xC0 with ONE, which adds the texture to the picture.
    const Case cases[] = {
        {0x0, 0, C, C, D3DTEXF_LINEAR, D3DTEXF_LINEAR, D3DTOP_MODULATE, D3DTOP_MODULATE, D3DTA_DIFFUSE, D3DBLEND_INVSRCALPHA, F},
        {0x1 | 0x8, 0, C, C, D3DTEXF_POINT, D3DTEXF_POINT, D3DTOP_MODULATE, D3DTOP_MODULATE, D3DTA_DIFFUSE, D3DBLEND_INVSRCALPHA, F},
        // 0x10 is tested before 0x20.
        {0x30, 0, C, C, D3DTEXF_LINEAR, D3DTEXF_LINEAR, D3DTOP_MODULATE, D3DTOP_MODULATE, D3DTA_DIFFUSE, D3DBLEND_INVSRCALPHA, F},
        {0x20, 0, C, C, D3DTEXF_LINEAR, D3DTEXF_ANISOTROPIC, D3DTOP_MODULATE, D3DTOP_MODULATE, D3DTA_DIFFUSE, D3DBLEND_INVSRCALPHA, F},
        {0x420, 0, C, C, D3DTEXF_LINEAR, D3DTEXF_LINEAR, D3DTOP_MODULATE, D3DTOP_MODULATE, D3DTA_DIFFUSE, D3DBLEND_INVSRCALPHA, F},
        {0x1000, 0, Wr, C, D3DTEXF_LINEAR, D3DTEXF_LINEAR, D3DTOP_MODULATE, D3DTOP_MODULATE, D3DTA_DIFFUSE, D3DBLEND_INVSRCALPHA, F},
        {0x2000, 0, C, Wr, D3DTEXF_LINEAR, D3DTEXF_LINEAR, D3DTOP_MODULATE, D3DTOP_MODULATE, D3DTA_DIFFUSE, D3DBLEND_INVSRCALPHA, F},
        // Alpha blending needs the alpha bit, render flag 0x8 and the context's switch.
        {0x40, 0x8, C, C, D3DTEXF_LINEAR, D3DTEXF_LINEAR, D3DTOP_MODULATE, D3DTOP_MODULATE, D3DTA_DIFFUSE, D3DBLEND_INVSRCALPHA, T},
        {0x40, 0, C, C, D3DTEXF_LINEAR, D3DTEXF_LINEAR, D3DTOP_MODULATE, D3DTOP_MODULATE, D3DTA_DIFFUSE, D3DBLEND_INVSRCALPHA, F},
        {0xC0, 0x8, C, C, D3DTEXF_LINEAR, D3DTEXF_LINEAR, D3DTOP_MODULATE, D3DTOP_MODULATE, D3DTA_DIFFUSE, D3DBLEND_ONE, T},
        // 0x100 wins over 0x200.
        {0x300, 0, C, C, D3DTEXF_LINEAR, D3DTEXF_LINEAR, D3DTOP_MODULATE, D3DTOP_MODULATE, D3DTA_DIFFUSE, D3DBLEND_INVSRCALPHA, F},
        {0x200, 0, C, C, D3DTEXF_LINEAR, D3DTEXF_LINEAR, D3DTOP_MULTIPLYADD, D3DTOP_DISABLE, D3DTA_DIFFUSE | D3DTA_COMPLEMENT, D3DBLEND_INVSRCALPHA, F},
        // Direct colour modulates with the texture factor.
        {0x200, 0x20000, C, C, D3DTEXF_LINEAR, D3DTEXF_LINEAR, D3DTOP_MODULATE, D3DTOP_MODULATE, D3DTA_TFACTOR, D3DBLEND_INVSRCALPHA, F},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type 0x" << std::hex << c.type << " flags 0x" << c.renderFlags);
        C3DTextureDX90* t = static_cast<C3DTextureDX90*>(engine->CreateTexture(0, c.type));
        ASSERT_NE(t, nullptr);
        const uint8_t px[12] = {0};
        ASSERT_EQ(t->MakeFromRaw(2, 2, 24, px, u"t"), QS_OK);
        // Apply sets the states and binds the texture in one call, on the stage given as its
        // second argument.
        t->Apply(c.renderFlags, 1);
        EXPECT_EQ(SamplerState(1, D3DSAMP_ADDRESSU), c.addressU);
        EXPECT_EQ(SamplerState(1, D3DSAMP_ADDRESSV), c.addressV);
        EXPECT_EQ(SamplerState(1, D3DSAMP_MIPFILTER), c.mip);
        EXPECT_EQ(SamplerState(1, D3DSAMP_MAGFILTER), c.filter);
        EXPECT_EQ(SamplerState(1, D3DSAMP_MINFILTER), c.filter);
        EXPECT_EQ(StageState(1, D3DTSS_COLOROP), c.colorOp);
        EXPECT_EQ(StageState(1, D3DTSS_ALPHAOP), c.alphaOp);
        EXPECT_EQ(StageState(1, D3DTSS_COLORARG2), c.colorArg2);
        EXPECT_EQ(RenderState(D3DRS_SRCBLEND), (DWORD)D3DBLEND_SRCALPHA);
        EXPECT_EQ(RenderState(D3DRS_DESTBLEND), c.destBlend);
        EXPECT_EQ(RenderState(D3DRS_ALPHABLENDENABLE), c.alphaBlend);
        // The alpha test is switched together with blending, so one expected value serves both.
        EXPECT_EQ(RenderState(D3DRS_ALPHATESTENABLE), c.alphaBlend);
        IDirect3DBaseTexture9* bound = nullptr;
        dev->GetTexture(1, &bound);
        EXPECT_EQ(bound, t->m_pTexture);
        if (bound)
            bound->Release();
        // The stage is emptied first, so the device holds no reference to the texture when it is
        // deleted.
        dev->SetTexture(1, nullptr);
        EXPECT_EQ(engine->DeleteTexture(t, true), QS_OK);
    }
    // The context's alpha switch turns blending off for every texture.
    ctx->m_alpha.bCurrent = 0;
    // Type 0x40 with render flag 0x8 is the pair that turned blending on in the table above, so
    // only the context's switch can turn it off. The texture has no image, and Apply still sets
    // the states.
    C3DTexture* t = engine->CreateTexture(0, 0x40);
    t->Apply(0x8, 0);
    EXPECT_EQ(RenderState(D3DRS_ALPHABLENDENABLE), (DWORD)FALSE);
}

// Blend factors and compare functions are passed as the engine's own indices and translated
// through tables. The test walks every index of both.
TEST_F(Dx9Test, EngineStateOperationsUseTheTables)
{
    // The engine's order is not that of Direct3D, and some factors appear twice: indices 0 and 3
    // both give ONE, 1 and 2 both give ZERO.
    const D3DBLEND blends[13] = {D3DBLEND_ONE,         D3DBLEND_ZERO,        D3DBLEND_ZERO,        D3DBLEND_ONE,
                                 D3DBLEND_SRCCOLOR,    D3DBLEND_SRCALPHA,    D3DBLEND_DESTCOLOR,   D3DBLEND_DESTALPHA,
                                 D3DBLEND_INVSRCCOLOR, D3DBLEND_INVDESTCOLOR, D3DBLEND_INVSRCALPHA, D3DBLEND_INVDESTALPHA,
                                 D3DBLEND_SRCALPHASAT};
    for (uint32_t i = 0; i < 13; ++i) {
        engine->SetSrcBlend(i);
        // The destination runs through the table backwards, so a mix-up of source and destination
        // shows. At i = 4 the source is SRCCOLOR and the destination, index 8, is INVSRCCOLOR.
        engine->SetDestBlend(12 - i);
        EXPECT_EQ(RenderState(D3DRS_SRCBLEND), (DWORD)blends[i]) << i;
        EXPECT_EQ(RenderState(D3DRS_DESTBLEND), (DWORD)blends[12 - i]) << i;
    }
    // Here the order matches that of Direct3D, whose values start at 1, so index i stands for the
    // value i + 1.
    const D3DCMPFUNC compares[8] = {D3DCMP_NEVER,   D3DCMP_LESS,     D3DCMP_EQUAL,        D3DCMP_LESSEQUAL,
                                    D3DCMP_GREATER, D3DCMP_NOTEQUAL, D3DCMP_GREATEREQUAL, D3DCMP_ALWAYS};
    for (uint32_t i = 0; i < 8; ++i) {
        engine->SetDepthFunc(i);
        EXPECT_EQ(RenderState(D3DRS_ZFUNC), (DWORD)compares[i]) << i;
    }
    // Index 4 gives GREATER, and the reference 0x1FF ends up as 0xFF, since the device's alpha
    // reference has 8 bits.
    engine->SetAlphaFunc(4, 0x1FF);
    EXPECT_EQ(RenderState(D3DRS_ALPHAFUNC), (DWORD)D3DCMP_GREATER);
    EXPECT_EQ(RenderState(D3DRS_ALPHAREF), 0xFFu);
    // The first and third arguments switch alpha (8) and green (2). The call below sets the other
    // two, red (1) and blue (4), so between them each argument is seen both on and off.
    engine->SetColorWriteMask(true, false, true, false);
    EXPECT_EQ(RenderState(D3DRS_COLORWRITEENABLE), 8u | 2u);
    engine->SetColorWriteMask(false, true, false, true);
    EXPECT_EQ(RenderState(D3DRS_COLORWRITEENABLE), 1u | 4u);
}

// LightingInit turns the context's light records into device lights and writes the direction it
// worked out back into the record. SetLight does the same for one light after its record changed.
TEST_F(Dx9Test, LightsFollowTheContextRecords)
{
    WorldLight& sun = ctx->m_lights[0];
    sun = {};
    sun.bEnabled = 1;
    sun.nType = 0;
    // The direction of the sun is not given. It points from the position to the origin and has
    // length 1, so z = -2000 becomes a direction of +1 along z.
    sun.position[2] = -2000.0f;
    sun.fDiffuse = 1.0f;
    sun.fSpecular = 0.6f;
    sun.fAmbient = 0.3f;
    WorldLight& lamp = ctx->m_lights[1];
    lamp = {};
    lamp.bEnabled = 1;
    lamp.nType = 1;
    lamp.position[0] = -5000.0f;
    // A point light has no direction, and this value is here only to show that it is cleared.
    lamp.direction[0] = 9.0f;
    // The argument -1 sets up both records filled here in one call.
    ASSERT_EQ(engine->LightingInit(-1), QS_OK);

    D3DLIGHT9 l;
    ASSERT_EQ(dev->GetLight(0, &l), S_OK);
    EXPECT_EQ(l.Type, D3DLIGHT_DIRECTIONAL);
    EXPECT_FLOAT_EQ(l.Direction.z, 1.0f);
    EXPECT_FLOAT_EQ(sun.direction[2], 1.0f);
    EXPECT_FLOAT_EQ(l.Diffuse.r, 1.0f);
    EXPECT_FLOAT_EQ(l.Specular.g, 0.6f);
    EXPECT_FLOAT_EQ(l.Ambient.b, 0.3f);
    // The scalar strength of the record goes to red, green and blue, while alpha stays 0.
    EXPECT_EQ(l.Diffuse.a, 0.0f);
    EXPECT_FLOAT_EQ(l.Attenuation0, 1.0f);
    ASSERT_EQ(dev->GetLight(1, &l), S_OK);
    EXPECT_EQ(l.Type, D3DLIGHT_POINT);
    EXPECT_EQ(lamp.direction[0], 0.0f);
    EXPECT_FLOAT_EQ(l.Position.x, -5000.0f);
    BOOL on = FALSE;
    dev->GetLightEnable(1, &on);
    EXPECT_TRUE(on);

    lamp.bEnabled = 0;
    // A disabled record switches the device light off, so a caller has only to change the record
    // and call SetLight.
    engine->SetLight(1);
    dev->GetLightEnable(1, &on);
    EXPECT_FALSE(on);
}

// Whether fog can be used is decided from the capability bits in the engine's device record. The
// test edits those bits, so the result does not depend on the graphics card.
TEST_F(Dx9Test, FogNeedsWBasedFog)
{
    ctx->m_fog = {};
    ctx->m_fog.bEnabled = ctx->m_fog.bEnabledConfig = 1;
    ctx->m_fog.color = 0xFF112233;
    ctx->m_fog.fStart = 10.0f;
    engine->m_device.caps.RasterCaps |= D3DPRASTERCAPS_WFOG | D3DPRASTERCAPS_FOGTABLE;
    ASSERT_EQ(engine->FogingInit(), QS_OK);
    EXPECT_EQ(RenderState(D3DRS_FOGCOLOR), 0xFF112233u);
    float start = 0;
    DWORD bits = RenderState(D3DRS_FOGSTART);
    // The fog start is a float stored in the bits of a DWORD state, so it is copied bit by bit and
    // not converted.
    std::memcpy(&start, &bits, 4);
    EXPECT_EQ(start, 10.0f);
    // The context notes that table fog is available while both fog modes of the device stay at
    // NONE.
    EXPECT_EQ(ctx->m_fog.bTableFog, 1);
    EXPECT_EQ(RenderState(D3DRS_FOGTABLEMODE), (DWORD)D3DFOG_NONE);
    EXPECT_EQ(RenderState(D3DRS_FOGVERTEXMODE), (DWORD)D3DFOG_NONE);
    EXPECT_EQ(ctx->m_fog.bEnabled, 1);

    engine->m_device.caps.RasterCaps &= ~D3DPRASTERCAPS_WFOG;
    // A device without w-based fog is not an error: the call succeeds and turns fog off, in the
    // current setting and in the configured one.
    ASSERT_EQ(engine->FogingInit(), QS_OK);
    EXPECT_EQ(ctx->m_fog.bEnabled, 0);
    EXPECT_EQ(ctx->m_fog.bEnabledConfig, 0);
}

// The camera writes the viewport, the scissor and the transforms straight to the device. The
// projection is also kept in the engine's own copy and marked dirty, so that a bound shader gets
// it at the next commit.
TEST_F(Dx9Test, CameraSetsViewportScissorAndTransforms)
{
    C3DCamera* camera = engine->GetCamera();
    ASSERT_NE(camera, nullptr);
    camera->SetViewport(2, 4, 30, 20);
    D3DVIEWPORT9 vp;
    dev->GetViewport(&vp);
    EXPECT_EQ(vp.X, 2u);
    EXPECT_EQ(vp.Y, 4u);
    EXPECT_EQ(vp.Width, 30u);
    EXPECT_EQ(vp.Height, 20u);
    EXPECT_EQ(vp.MinZ, 0.0f);
    EXPECT_EQ(vp.MaxZ, 1.0f);

    // The arguments are x, y, width and height, while the device takes edges: right is 10 + 30 =
    // 40 and bottom is 20 + 40 = 60.
    camera->SetScissor(10, 20, 30, 40);
    RECT rc;
    dev->GetScissorRect(&rc);
    EXPECT_EQ(rc.left, 10);
    EXPECT_EQ(rc.top, 20);
    EXPECT_EQ(rc.right, 40);
    EXPECT_EQ(rc.bottom, 60);
    EXPECT_EQ(RenderState(D3DRS_SCISSORTESTENABLE), (DWORD)TRUE);
    camera->ResetScissor();
    EXPECT_EQ(RenderState(D3DRS_SCISSORTESTENABLE), (DWORD)FALSE);

    // The screen projection moves half a pixel up and left: clip x by -w / width, y by +w / height.
    camera->SetScreenTransforms();
    C3DMatrix screen = ctx->m_matScreen;
    // Clip space is 2 units wide across W pixels, so half a pixel is 1 / W. Each row's fourth
    // column feeds w, and taking a share of it from the x column moves the result by that much
    // after the division by w.
    for (int row = 0; row < 4; row++) {
        screen.m[row * 4 + 0] -= screen.m[row * 4 + 3] / W;
        screen.m[row * 4 + 1] += screen.m[row * 4 + 3] / H;
    }
    D3DMATRIX m;
    dev->GetTransform(D3DTS_PROJECTION, &m);
    // The comparison is exact to the bit, so the expected matrix has to be built with the same
    // arithmetic as the camera's.
    EXPECT_EQ(std::memcmp(&m, &screen, sizeof(m)), 0);
    EXPECT_EQ(std::memcmp(&engine->m_matProjection, &screen, sizeof(m)), 0);
    EXPECT_EQ(engine->m_bTransformDirty, 1);
    // The perspective projection goes to the device as the context holds it, without the
    // half-pixel shift.
    camera->SetPerspectiveTransforms();
    dev->GetTransform(D3DTS_PROJECTION, &m);
    EXPECT_EQ(std::memcmp(&m, &ctx->m_matProjection, sizeof(m)), 0);
}

// The ramp is a power curve, 65535 * (i / 255) ^ e, with e = ln((L + C) / 255) / ln(0.5). Both
// ends are fixed at 0 and 65535 whatever the level.
TEST(Dx9Gamma, RampOfLevelAndCorrections)
{
    D3DGAMMARAMP ramp;
    BuildGammaRampDX90(ramp, 128, 0, 0, 0);
    EXPECT_EQ(ramp.red[0], 0);
    EXPECT_EQ(ramp.red[255], 65535);
    // exponent ln(128/255)/ln(0.5) = 0.9944: nearly linear.
    EXPECT_NEAR(ramp.green[128], 65535.0 * std::pow(128 / 255.0, 0.99435), 2.0);
    // L + C is held in [1, 254]: a level of 255 is not a flat white ramp, and a negative sum
    // does not turn into a NaN ramp.
    BuildGammaRampDX90(ramp, 255, 0, 0, 0);
    EXPECT_EQ(ramp.red[0], 0);
    // With a sum of 255 the exponent would be 0 and every entry would be 65535. Held at 254, the
    // entry next to black stays below full white.
    EXPECT_LT(ramp.red[1], 65535);
    EXPECT_EQ(ramp.red[255], 65535);
    // The corrections are far out of range on both sides: red sums to -372 and green to 1128,
    // which gives the two ends of the allowed range in one ramp.
    BuildGammaRampDX90(ramp, 128, -500, 1000, 0);
    for (int i = 0; i < 256; ++i) {
        EXPECT_LE(ramp.red[i], ramp.red[255]);
        EXPECT_LE(ramp.green[i], 65535);
    }
    EXPECT_LT(ramp.red[128], 1000);   // L + C held at 1: exponent 7.99
    EXPECT_EQ(ramp.red[255], 65535);
    EXPECT_GT(ramp.green[1], 60000);  // L + C held at 254: exponent 0.0057
}

// The function only fills in a structure and needs no device, so the window handle can be any
// number that is easy to recognise.
TEST(Dx9PresentParameters, WindowAndFullScreenModes)
{
    struct Case {
        bool fullscreen;
        int depth;
        bool vsync;
        D3DFORMAT format;
        UINT interval;
    };
    // A window gets the format UNKNOWN, which takes over that of the desktop, and its depth plays
    // no part. In full screen 32 gives X8R8G8B8, while 16 and 24 both give R5G6B5.
    const Case cases[] = {
        {false, 32, false, D3DFMT_UNKNOWN, D3DPRESENT_INTERVAL_DEFAULT},
        {false, 16, true, D3DFMT_UNKNOWN, D3DPRESENT_INTERVAL_ONE},
        {true, 32, false, D3DFMT_X8R8G8B8, D3DPRESENT_INTERVAL_DEFAULT},
        {true, 16, false, D3DFMT_R5G6B5, D3DPRESENT_INTERVAL_DEFAULT},
        {true, 24, true, D3DFMT_R5G6B5, D3DPRESENT_INTERVAL_ONE},
    };
    for (const Case& c : cases) {
        D3DPRESENT_PARAMETERS pp = {};
        BuildPresentParametersDX90(pp, (HWND)0x1234, c.fullscreen, c.depth, 800, 600, c.vsync, true);
        EXPECT_EQ(pp.Windowed, c.fullscreen ? FALSE : TRUE);
        EXPECT_EQ(pp.BackBufferFormat, c.format);
        EXPECT_EQ(pp.PresentationInterval, c.interval);
        EXPECT_EQ(pp.BackBufferWidth, 800u);
        EXPECT_EQ(pp.BackBufferHeight, 600u);
        EXPECT_EQ(pp.BackBufferCount, 1u);
        // The copy swap effect allows exactly one back buffer and leaves its contents in place
        // after a present.
        EXPECT_EQ(pp.SwapEffect, D3DSWAPEFFECT_COPY);
        EXPECT_EQ(pp.EnableAutoDepthStencil, TRUE);
        EXPECT_EQ(pp.AutoDepthStencilFormat, D3DFMT_D24S8);
        EXPECT_EQ(pp.Flags, (DWORD)D3DPRESENTFLAG_LOCKABLE_BACKBUFFER);
        EXPECT_EQ(pp.hDeviceWindow, (HWND)0x1234);
    }
    // A reset keeps the depth buffer fields.
    D3DPRESENT_PARAMETERS pp = {};
    // These values differ from those a first creation sets, so the check shows that passing false
    // as the last argument leaves them alone.
    pp.EnableAutoDepthStencil = FALSE;
    pp.AutoDepthStencilFormat = D3DFMT_D16;
    // The width 0x10020 is 65568, and its low 16 bits are 0x20, or 32.
    BuildPresentParametersDX90(pp, nullptr, false, 32, 0x10020, 10, false, false);
    EXPECT_EQ(pp.EnableAutoDepthStencil, FALSE);
    EXPECT_EQ(pp.AutoDepthStencilFormat, D3DFMT_D16);
    EXPECT_EQ(pp.BackBufferWidth, 0x20u);  // cut to 16 bits
}

// Device creation is tried in numbered attempts, each with weaker behaviour flags than those
// before it or the same, ending in software vertex processing.
TEST(Dx9Device, CreationAttemptsBehaviourFlags)
{
    SRenderDeviceDX90 dev = {};
    dev.dwDefaultBehavior = D3DCREATE_HARDWARE_VERTEXPROCESSING;
    // The values are hardware (0x40) twice, then mixed (0x80), then software (0x20) vertex
    // processing.
    const DWORD plain[4] = {0x40, 0x40, 0x80, 0x20};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(DeviceBehaviorDX90(dev, i), plain[i]) << i;
    dev.bAllowFpuPreserve = dev.bAllowPureDevice = 1;
    EXPECT_EQ(DeviceBehaviorDX90(dev, 0), 0x40u);
    // Only the second attempt adds FPU preserve (0x2) and pure device (0x10). A pure device needs
    // hardware vertex processing, so the mixed attempt after it goes without.
    EXPECT_EQ(DeviceBehaviorDX90(dev, 1), 0x40u | 0x2u | 0x10u);
    EXPECT_EQ(DeviceBehaviorDX90(dev, 2), 0x80u);
}

// Load leaves its device record in the context and stores the texture limits twice. The support
// queries read the stored capabilities, which the test lowers to see the answers change.
TEST_F(Dx9Test, LoadRecordsTheDeviceAndItsLimits)
{
    EXPECT_EQ(ctx->m_pRenderDevice, engine->GetDeviceRecord());
    EXPECT_EQ(engine->m_device.pp.BackBufferWidth, (UINT)W);
    EXPECT_EQ(engine->m_device.pp.BackBufferHeight, (UINT)H);
    EXPECT_GT(ctx->m_nMaxTextureWidth, 0u);
    EXPECT_EQ(ctx->m_nMaxTextureWidthCopy, ctx->m_nMaxTextureWidth);
    EXPECT_EQ(ctx->m_nMaxTextureHeightCopy, ctx->m_nMaxTextureHeight);
    EXPECT_NE(engine->GetCamera(), nullptr);
    EXPECT_EQ(engine->IsShaderSupported(), QS_OK);
    // Pixel shader 1.4 is below what the engine asks for, and lowering the stored value is enough,
    // as the query does not ask the device again.
    engine->m_device.caps.PixelShaderVersion = D3DPS_VERSION(1, 4);
    EXPECT_EQ(engine->IsShaderSupported(), QS_FAIL);
    engine->m_device.caps.StencilCaps &= ~D3DSTENCILCAPS_INVERT;
    EXPECT_EQ(engine->IsStencilSupported(), QS_FAIL);
    // Both capabilities are lowered by now, so this check does not tell which of them the screen
    // shader needs.
    EXPECT_EQ(engine->IsScreenShaderSupported(), QS_FAIL);
}

TEST(Dx9Load, WithoutWindowFails)
{
    // The context is a block of zeros, as the engine expects to find it before anything is set.
    WorldContext* ctx = static_cast<WorldContext*>(std::calloc(1, sizeof(WorldContext)));
    {
        // The engine gets a scope of its own so that its destructor runs while the context still
        // exists. The render device pointer is checked and the memory freed only after that.
        C3DEngineDX90 engine(ctx);
        EXPECT_EQ(engine.Load(nullptr), QS_NOMODULE);
        EXPECT_EQ(ctx->m_nLastError, QS_NOMODULE);
    }
    EXPECT_EQ(ctx->m_pRenderDevice, nullptr);
    std::free(ctx);
}

// The vertex stride tells which kind of object was made, as each kind has its own vertex layout.
TEST_F(Dx9Test, CreateObjectPicksTheKindByFlags)
{
    struct Case {
        uint32_t flags;
        uint32_t stride;
    };
    // Where several flags are set, one wins: 0x6 gives the same 40 bytes as 0x2, so 0x2 goes
    // before 0x4, and 0x18 gives no vertices at all, so 0x8 goes before 0x10. In 0x11 the bit 0x1
    // changes nothing.
    const Case cases[] = {{0x2, 40}, {0x6, 40}, {0x4, 48}, {0x18, 0}, {0x10, 24}, {0x11, 24}};
    for (const Case& c : cases) {
        C3DObject* o = engine->CreateObject(c.flags, 0);
        ASSERT_NE(o, nullptr) << c.flags;
        o->InitConstruct(1, 3, 3);
        // The start value 0xFF is no real stride, so a call that leaves the output unset is
        // noticed.
        uint8_t stride = 0xFF;
        void* vb = o->GetVertexData(&stride);
        EXPECT_EQ(stride, c.stride) << c.flags;
        EXPECT_EQ(vb != nullptr, c.stride != 0) << c.flags;
        EXPECT_EQ(engine->DeleteObject(o), QS_OK);
    }
    ctx->m_nLastError = 0;
    // The flag 0x1 alone names no kind, so nothing is made and the context's error says so.
    EXPECT_EQ(engine->CreateObject(0x1, 0), nullptr);
    EXPECT_EQ(ctx->m_nLastError, QS_NOTCREATED);
    ctx->m_nLastError = 0;
    // This call returns null without setting an error, so a caller has to check the pointer and
    // not the last error.
    EXPECT_EQ(engine->CreateObjectIndex(6, 3), nullptr);
    EXPECT_EQ(ctx->m_nLastError, 0);
}

// One full vertex is written to three kinds of object through the same call. Each keeps the fields
// that its layout has, and reading a field that it lacks gives zero.
TEST_F(Dx9Test, VertexAccessorsFollowTheKindLayout)
{
    C3DObject* multi = engine->CreateObject(OBJCREATE_MULTITEXTURE, 0);
    C3DObject* screen = engine->CreateObject(OBJCREATE_SCREEN, 0);
    C3DObject* normal = engine->CreateObject(OBJCREATE_NORMAL, 0);
    ASSERT_TRUE(multi && screen && normal);
    for (C3DObject* o : {multi, screen, normal}) {
        // Two vertices and three indices: vertices 0 and 1 exist, and 2 is the first one out of
        // range.
        ASSERT_EQ(o->InitConstruct(1, 2, 3), QS_OK);
        o->Lock();
        o->SetVertex(0, 1, 2, 3, 0xFF102030, 0.25f, 0.75f, 0, 1, 0, 0xFF405060);
    }
    C3DVector2 uv, uv2;
    multi->GetVertexUV(&uv, 0);
    multi->GetVertexUV2(&uv2, 0);
    // SetVertex writes its one pair of texture coordinates to both sets, and SetVertexUV2 then
    // changes the second set alone.
    EXPECT_EQ(uv.x, uv2.x);
    EXPECT_EQ(uv.y, uv2.y);
    multi->SetVertexUV2(0, 0.5f, 0.5f);
    multi->GetVertexUV(&uv, 0);
    multi->GetVertexUV2(&uv2, 0);
    EXPECT_EQ(uv.x, 0.25f);
    EXPECT_EQ(uv2.x, 0.5f);

    C3DVector n;
    // The screen layout has no normal and no specular colour, so these writes must be dropped and
    // not land in a neighbouring field.
    screen->SetVertexNormal(0, 7, 7, 7);
    screen->SetVertexSpecular(0, 0xFFFFFFFF);
    screen->GetVertexNormal(&n, 0);
    EXPECT_EQ(n.x, 0.0f);
    EXPECT_EQ(n.y, 0.0f);
    EXPECT_EQ(screen->GetVertexSpecular(0), 0u);
    EXPECT_EQ(screen->GetVertexColor(0), 0xFF102030u);
    C3DVector p;
    screen->GetVertexPosition(&p, 0);
    EXPECT_EQ(p.z, 3.0f);
    screen->GetVertexUV2(&uv2, 0);
    EXPECT_EQ(uv2.x, 0.0f);

    normal->GetVertexNormal(&n, 0);
    EXPECT_EQ(n.y, 1.0f);
    EXPECT_EQ(normal->GetVertexSpecular(0), 0xFF405060u);
    C3DColor diffuse = 0, specular = 0;
    // The second texture coordinate is passed as null, and the remaining outputs are still filled.
    normal->GetVertex(0, &p, &diffuse, &uv, nullptr, &specular);
    EXPECT_EQ(p.y, 2.0f);
    EXPECT_EQ(diffuse, 0xFF102030u);
    EXPECT_EQ(specular, 0xFF405060u);
    // Out of range vertices are neither written nor read.
    normal->SetVertexColor(2, 0xFFFFFFFF);
    EXPECT_EQ(normal->GetVertexColor(2), 0u);

    // Index buffers: 16-bit values, read back zero-extended.
    normal->SetIndex(0, 0x12345);
    // Only the low 16 bits of 0x12345 fit in the buffer, so 0x2345 comes back.
    EXPECT_EQ(normal->GetIndex(0), 0x2345u);
    uint8_t width = 0;
    EXPECT_NE(normal->GetIndexData(&width), nullptr);
    EXPECT_EQ(width, 2);
    for (C3DObject* o : {multi, screen, normal})
        o->CommitVertices(0);
    // The index pointer is valid only between Lock and CommitVertices, and after that the object
    // returns null.
    EXPECT_EQ(normal->GetIndexData(&width), nullptr);
}

// The index width follows from the number of vertices. 70000 of them are more than 16 bits can
// address, so the buffer takes 4 bytes an index.
TEST_F(Dx9Test, LargeObjectsGet32BitIndices)
{
    C3DObject* o = engine->CreateObject(OBJCREATE_NORMAL, 0);
    ASSERT_NE(o, nullptr);
    ASSERT_EQ(o->InitConstruct(1, 70000, 3), QS_OK);
    o->Lock();
    // In 16 bits the value 69999 would come back as 4463, so reading it unchanged proves the wider
    // format.
    o->SetIndex(2, 69999);
    EXPECT_EQ(o->GetIndex(2), 69999u);
    uint8_t width = 0;
    o->GetIndexData(&width);
    EXPECT_EQ(width, 4);
    o->CommitVertices(0);
}

// This kind has no vertex buffer, yet the whole sequence of construct, lock, write, read and
// commit must run as for any other, with writes dropped and reads giving 0.
TEST_F(Dx9Test, PointSpritesKeepNoVertices)
{
    C3DObject* o = engine->CreateObject(OBJCREATE_POINTSPRITE, 0);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->InitConstruct(1, 10, 10), QS_OK);
    o->Lock();
    o->SetVertexColor(0, 0xFFFFFFFF);
    EXPECT_EQ(o->GetVertexColor(0), 0u);
    uint8_t stride = 0xFF;
    EXPECT_EQ(o->GetVertexData(&stride), nullptr);
    EXPECT_EQ(stride, 0);
    o->CommitVertices(0);
}
