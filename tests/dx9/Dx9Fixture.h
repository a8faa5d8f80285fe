// Fixture of the Direct3D 9 renderer tests: a small window on the test display, the scene
// context, a loaded C3DEngineDX90 and helpers to read back pixels and device states.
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
#include "tests/dx9/SceneFixture.h"

// Each test gets a fresh context, math object, hidden window and loaded engine from SetUp, and
// TearDown takes them down in reverse, so the engine goes before the context it was built on. The
// helpers read through dev, a borrowed pointer that holds no reference of its own; a test that
// keeps one makes the device count in TearDown fail.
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
        // Zeroed memory gives every field that FillSceneContext leaves alone a value of 0 or null.
        // No constructor runs, so TearDown pairs this with free, not delete.
        ctx = static_cast<WorldContext*>(std::calloc(1, sizeof(WorldContext)));
        math = new C3DMath;
        FillSceneContext(ctx, math, W, H, &g_RendererDescriptors[RENDERER_DX9]);

        hwnd = CreateWindowW(L"STATIC", L"dx9", WS_OVERLAPPEDWINDOW, 0, 0, W + 32, H + 48, nullptr, nullptr, nullptr,
                             nullptr);
        ASSERT_NE(hwnd, nullptr);
        engine = new C3DEngineDX90(ctx);
        ctx->m_p3DEngine = engine;
        // Waits the engine makes through this pointer return at once.
        engine->m_pfnSleep = [](DWORD) {};
        ASSERT_EQ(engine->Load(hwnd), QS_OK);
        dev = engine->GetDevice();
        ASSERT_NE(dev, nullptr);
    }

    void TearDown() override
    {
        // A failed ASSERT only leaves SetUp and TearDown still runs, so engine is null here when
        // the window was not created.
        if (engine) {
            // Every device object the engine and its resources created must be gone at release.
            IDirect3DDevice9* device = engine->GetDevice();
            // This extra reference keeps the device alive past the engine's release, so the last
            // Release below returns the count of references still held elsewhere.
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

    C3DObject* MakeQuad(uint32_t renderFlags, float x0, float y0, float x1, float y1, C3DColor color,
                        uint32_t createFlags = OBJCREATE_SCREEN)
    {
        return SceneQuad(engine, renderFlags, x0, y0, x1, y1, color, createFlags);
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
            // Pitch is in bytes, so the row is stepped before the cast: pixel (2, 1) lies at Pitch
            // + 8. The mask drops the top byte, so no colour read can equal the 0xDEADBEEF failure
            // value.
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
