// The Direct3D 9 renderer as the world's module: registration, selection, creation through the
// world's load, a frame and the release through the world's unload.
#include <gtest/gtest.h>

#include <windows.h>
#include <d3d9.h>

#include <cstdlib>
#include <cstring>

#include "Qualtro3D/3DEngine.h"
#include "Qualtro3D/3DWorld.h"
#include "Qualtro3D_DX90/3DEngineDX90.h"
#include "Qualtro3D_DX90/ModuleDX90.h"
#include "QualtroUtils/UtilsParameters.h"
#include "tests/dx9/SceneFixture.h"

// Drives the Direct3D 9 engine on a real device and checks what the world context, the
// presentation parameters and the back buffer hold afterwards. The first test goes the whole way
// through CWorld: register, select with ValidPlatform, set parameters, Load, one scene, one frame,
// Unload. The second leaves CWorld out and builds the engine on a hand-filled context, to look at
// the fullscreen fallback alone. In both, the window has to outlive the engine, so DestroyWindow
// comes last or nearly so.
TEST(Dx9Module, RegisteredSelectedLoadedAndReleasedByTheWorld)
{
    static const char kWorld[] =
        "[LIGHT]\n"
        "COLOR_CLEAR_A=255\n"
        "COLOR_CLEAR_R=10\n"
        "COLOR_CLEAR_G=200\n"
        "COLOR_CLEAR_B=30\n"
        "[FOG]\n"
        "FOG_ENABLE=0\n";
    CParametersStatic params(kWorld, sizeof(kWorld) - 1);
    CWorld* world = new CWorld();
    WorldContext* ctx = world->GetContext();
    ASSERT_EQ(RegisterModule3D_DX9(ctx), QS_OK);
    ASSERT_EQ(ValidPlatform(RENDERER_DX9, 0, 0, 0, ctx), QS_OK);
    EXPECT_EQ(ctx->m_module3D.m_pDescriptor, &g_RendererDescriptors[RENDERER_DX9]);
    EXPECT_EQ(ctx->m_module3D.m_pfnCreate, &CreateModule3D_DX9);
    EXPECT_EQ(ctx->m_module3D.m_pfnRelease, &ReleaseModule);
    ASSERT_EQ(world->SetParameters(&params, &params, nullptr, nullptr, 0, nullptr, nullptr), QS_OK);

    HWND hwnd = CreateWindowW(L"STATIC", L"world", WS_OVERLAPPEDWINDOW, 0, 0, 96, 96, nullptr, nullptr, nullptr,
                              nullptr);
    ASSERT_NE(hwnd, nullptr);
    ASSERT_EQ(world->Load(hwnd, 64, 48, 32, 0, false, false, false, 1, u"", 0xFFFF, 0xFFFF), QS_OK);
    C3DEngineDX90* engine = dynamic_cast<C3DEngineDX90*>(world->Get3DEngine());
    ASSERT_NE(engine, nullptr);
    EXPECT_EQ(ctx->m_pRenderDevice, engine->GetDeviceRecord());
    IDirect3DDevice9* dev = engine->GetDevice();
    ASSERT_NE(dev, nullptr);
    EXPECT_EQ(engine->m_device.pp.BackBufferWidth, 64u);

    ASSERT_EQ(engine->BeginScene(), QS_OK);
    // Ends the scene on the device directly, with no present in between, so the back buffer still
    // holds what BeginScene cleared.
    dev->EndScene();
    IDirect3DSurface9* bb = nullptr;
    ASSERT_EQ(dev->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &bb), S_OK);
    D3DLOCKED_RECT lr;
    ASSERT_EQ(bb->LockRect(&lr, nullptr, D3DLOCK_READONLY), S_OK);
    // The mask drops the top byte. The [LIGHT] values 10, 200 and 30 are 0x0A, 0xC8 and 0x1E,
    // hence 0x0AC81E.
    EXPECT_EQ(static_cast<const uint32_t*>(lr.pBits)[0] & 0xFFFFFF, 0x0AC81Eu);
    bb->UnlockRect();
    bb->Release();
    EXPECT_EQ(world->RunFrame(), QS_OK);

    // The extra reference keeps the pointer valid past Unload. If the Release below returns 0, it
    // was the last one, so the engine has given back all of its own.
    dev->AddRef();
    EXPECT_EQ(world->Unload(), QS_OK);
    EXPECT_EQ(dev->Release(), 0u);
    EXPECT_EQ(world->Get3DEngine(), nullptr);
    delete world;
    DestroyWindow(hwnd);
}

// A full-screen mode the adapter does not list cannot be made: the engine starts in a window.
TEST(Dx9Module, AFullScreenStartTheAdapterCannotMakeGoesOnInAWindow)
{
    WorldContext* ctx = static_cast<WorldContext*>(std::calloc(1, sizeof(WorldContext)));
    C3DMath math;
    FillSceneContext(ctx, &math, 64, 48, &g_RendererDescriptors[RENDERER_DX9]);
    ctx->m_bFullscreen = 1;  // no display lists a 64 x 48 mode
    HWND hwnd = CreateWindowW(L"STATIC", L"dx9", WS_POPUP | WS_VISIBLE, 0, 0, 64, 48, nullptr, nullptr, nullptr,
                              nullptr);
    ASSERT_NE(nullptr, hwnd);
    C3DEngineDX90* engine = new C3DEngineDX90(ctx);
    // Must be set before Load: it turns any wait the engine asks for through this pointer into a
    // no-op.
    engine->m_pfnSleep = [](DWORD) {};
    ASSERT_EQ(QS_OK, engine->Load(hwnd));
    EXPECT_EQ(0, ctx->m_bFullscreen);
    IDirect3DSwapChain9* chain = nullptr;
    ASSERT_TRUE(SUCCEEDED(engine->GetDevice()->GetSwapChain(0, &chain)));
    D3DPRESENT_PARAMETERS pp = {};
    chain->GetPresentParameters(&pp);
    chain->Release();
    EXPECT_TRUE(pp.Windowed);
    EXPECT_EQ(64u, pp.BackBufferWidth);
    EXPECT_EQ(48u, pp.BackBufferHeight);
    EXPECT_EQ(QS_OK, engine->Release());
    delete engine;
    DestroyWindow(hwnd);
    std::free(ctx);
}
