// Fixture of the Direct3D 9 renderer tests: a small window on the test display, a world context
// filled by hand, a loaded C3DEngineDX90 and helpers to build screen quads and read back pixels.
#pragma once

#include <gtest/gtest.h>

#include <windows.h>
#include <d3d9.h>
#include <d3dx9.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Qualtro3D/3DMath.h"
#include "Qualtro3D/3DObject.h"
#include "Qualtro3D/3DObjectIndex.h"
#include "Qualtro3D/3DWorld.h"
#include "Qualtro3D_DX90/3DEngineDX90.h"
#include "Qualtro3D_DX90/3DObjectDX90.h"
#include "QualtroUtils/UtilsString.h"

class Dx9Test : public ::testing::Test {
protected:
    static constexpr int W = 64;
    static constexpr int H = 48;

    WorldContext* ctx = nullptr;
    C3DMath* math = nullptr;
    HWND hwnd = nullptr;
    C3DEngineDX90* engine = nullptr;
    IDirect3DDevice9* dev = nullptr;

    void SetUp() override
    {
        ctx = static_cast<WorldContext*>(std::calloc(1, sizeof(WorldContext)));
        math = new C3DMath;
        ctx->m_p3DMath = math;
        ctx->m_nRelativePathOffset = 0;
        ctx->m_module3D.m_pDescriptor = &g_RendererDescriptors[RENDERER_DX9];
        ctx->m_nVirtualWidth = ctx->m_nRealWidth = W;
        ctx->m_nVirtualHeight = ctx->m_nRealHeight = H;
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
        // Screen space: x right, y down, over the back buffer.
        D3DXMATRIX m;
        D3DXMatrixOrthoOffCenterLH(&m, 0.0f, (float)W, (float)H, 0.0f, -1000.0f, 1000.0f);
        std::memcpy(&ctx->m_matScreen, &m, sizeof(m));
        D3DXMatrixIdentity(&m);
        std::memcpy(&ctx->m_matScreenView, &m, sizeof(m));
        std::memcpy(&ctx->m_matView, &m, sizeof(m));
        std::memcpy(&ctx->m_matCamera, &m, sizeof(m));
        D3DXMatrixPerspectiveFovLH(&m, 0.785f, (float)W / H, 1.0f, 20000.0f);
        std::memcpy(&ctx->m_matProjection, &m, sizeof(m));

        hwnd = CreateWindowW(L"STATIC", L"dx9", WS_OVERLAPPEDWINDOW, 0, 0, W + 32, H + 48, nullptr, nullptr, nullptr,
                             nullptr);
        ASSERT_NE(hwnd, nullptr);
        engine = new C3DEngineDX90(ctx);
        ctx->m_p3DEngine = engine;
        engine->m_pfnSleep = [](DWORD) {};
        ASSERT_EQ(engine->Load(hwnd), QS_OK);
        dev = engine->GetDevice();
        ASSERT_NE(dev, nullptr);
    }

    void TearDown() override
    {
        if (engine) {
            // Every device object the engine and its resources created must be gone at release.
            IDirect3DDevice9* device = engine->GetDevice();
            if (device)
                device->AddRef();
            EXPECT_EQ(engine->Release(), QS_OK);
            if (device) {
                EXPECT_EQ(device->Release(), 0u) << "device objects left at release";
            }
            delete engine;
        }
        if (hwnd)
            DestroyWindow(hwnd);
        delete math;
        std::free(ctx);
    }

    // Screen-kind quad from (x0, y0) to (x1, y1) in back-buffer pixels, two triangles in one range.
    C3DObject* MakeQuad(uint32_t renderFlags, float x0, float y0, float x1, float y1, C3DColor color,
                        uint32_t createFlags = OBJCREATE_SCREEN)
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
        o->SetMaterialRange(0, 0, 4, 0, 6, 2, PRIM_TRIANGLELIST, D3DCULL_NONE, -1);
        o->CommitVertices(1);
        return o;
    }

    // Colour (0xRRGGBB) of a back-buffer pixel; call outside a scene.
    uint32_t Pixel(int x, int y)
    {
        IDirect3DSurface9* bb = nullptr;
        if (FAILED(dev->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &bb)) || !bb)
            return 0xDEADBEEF;
        D3DLOCKED_RECT lr;
        uint32_t v = 0xDEADBEEF;
        if (SUCCEEDED(bb->LockRect(&lr, nullptr, D3DLOCK_READONLY))) {
            v = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(lr.pBits) + y * lr.Pitch)[x] & 0xFFFFFF;
            bb->UnlockRect();
        }
        bb->Release();
        return v;
    }

    DWORD RenderState(D3DRENDERSTATETYPE s)
    {
        DWORD v = 0xDEADBEEF;
        dev->GetRenderState(s, &v);
        return v;
    }

    DWORD StageState(DWORD stage, D3DTEXTURESTAGESTATETYPE s)
    {
        DWORD v = 0xDEADBEEF;
        dev->GetTextureStageState(stage, s, &v);
        return v;
    }

    DWORD SamplerState(DWORD stage, D3DSAMPLERSTATETYPE s)
    {
        DWORD v = 0xDEADBEEF;
        dev->GetSamplerState(stage, s, &v);
        return v;
    }
};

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
