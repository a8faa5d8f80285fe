// Frames presented without waiting for the display's refresh on the Direct3D 9 renderer: their own
// swap chain with an immediate interval, the device's chain keeping its interval, the frame last
// shown kept when the mode ends, and a display reset while the mode is on.
#include "tests/dx9/Dx9Fixture.h"

#include "Qualtro3D_DX90/3DTextureDX90.h"

namespace {

D3DPRESENT_PARAMETERS ChainParameters(IDirect3DSwapChain9* chain)
{
    D3DPRESENT_PARAMETERS pp = {};
    if (chain)
        chain->GetPresentParameters(&pp);
    return pp;
}

D3DPRESENT_PARAMETERS DeviceParameters(IDirect3DDevice9* dev)
{
    IDirect3DSwapChain9* chain = nullptr;
    D3DPRESENT_PARAMETERS pp = {};
    if (SUCCEEDED(dev->GetSwapChain(0, &chain)) && chain) {
        pp = ChainParameters(chain);
        chain->Release();
    }
    return pp;
}

// The colour (0xRRGGBB) at the middle of a 32-bit texture.
uint32_t MiddleTexel(C3DTextureDX90* t, int width, int height)
{
    D3DLOCKED_RECT lr;
    if (!t->m_pTexture || FAILED(t->m_pTexture->LockRect(0, &lr, nullptr, D3DLOCK_READONLY)))
        return 0xDEADBEEF;
    const uint8_t* row = static_cast<const uint8_t*>(lr.pBits) + (height / 2) * lr.Pitch;
    const uint32_t v = reinterpret_cast<const uint32_t*>(row)[width / 2] & 0xFFFFFF;
    t->m_pTexture->UnlockRect(0);
    return v;
}

unsigned long long g_nowUs = 0;

}  // namespace

TEST_F(Dx9Test, ImmediateFramesGoThroughAChainOfTheirOwnUntilTheModeEnds)
{
    const DWORD interval = DeviceParameters(dev).PresentationInterval;
    ASSERT_NE(interval, (DWORD)D3DPRESENT_INTERVAL_IMMEDIATE);

    // The mode takes effect at the next frame's start.
    engine->SetPresentImmediate(true);
    EXPECT_EQ(engine->GetImmediateChain(), nullptr);
    const uint32_t colours[2] = {0xFFFF0000, 0xFF00FF00};
    IDirect3DSwapChain9* chain = nullptr;
    for (uint32_t colour : colours) {
        ctx->m_colorClear = colour;
        ASSERT_EQ(engine->BeginScene(), QS_OK);
        ASSERT_EQ(engine->EndScene(), QS_OK);
        ASSERT_NE(engine->GetImmediateChain(), nullptr);
        if (!chain)
            chain = engine->GetImmediateChain();
        EXPECT_EQ(engine->GetImmediateChain(), chain) << "one chain for the whole span";
    }
    const D3DPRESENT_PARAMETERS immediate = ChainParameters(chain);
    EXPECT_EQ(immediate.PresentationInterval, (DWORD)D3DPRESENT_INTERVAL_IMMEDIATE);
    EXPECT_EQ(immediate.BackBufferWidth, (UINT)W);
    EXPECT_EQ(immediate.BackBufferHeight, (UINT)H);
    EXPECT_EQ(DeviceParameters(dev).PresentationInterval, interval);

    // Off: a copy of the screen taken before the next frame still gets the frame last shown.
    engine->SetPresentImmediate(false);
    C3DTextureDX90* copy = static_cast<C3DTextureDX90*>(engine->CreateTexture(0, 0));
    ASSERT_NE(copy, nullptr);
    ASSERT_EQ(copy->MakeFromRaw(16, 16, 32, nullptr, u"copy"), QS_OK);
    ASSERT_EQ(copy->CopyFromScreen(0, 0, 0, 0), QS_OK);
    EXPECT_COLOR(MiddleTexel(copy, 16, 16), 0x00FF00);

    // The next frame goes through the device's chain again, which holds it.
    ctx->m_colorClear = 0xFF0000FF;
    ASSERT_EQ(engine->BeginScene(), QS_OK);
    ASSERT_EQ(engine->EndScene(), QS_OK);
    EXPECT_EQ(engine->GetImmediateChain(), nullptr);
    EXPECT_EQ(DeviceParameters(dev).PresentationInterval, interval);
    EXPECT_COLOR(Pixel(W / 2, H / 2), 0x0000FF);
}

TEST_F(Dx9Test, ADisplayResetWhileFramesAreImmediateOpensTheirChainAgain)
{
    engine->SetPresentImmediate(true);
    ASSERT_EQ(engine->BeginScene(), QS_OK);
    ASSERT_EQ(engine->EndScene(), QS_OK);
    ASSERT_NE(engine->GetImmediateChain(), nullptr);

    // The device resets only without its additional chains.
    ASSERT_EQ(engine->ReleaseDisplay(1), QS_OK);
    ASSERT_EQ(engine->RestoreDisplay(hwnd, W, H, false, 32, 1), QS_OK);
    EXPECT_EQ(engine->GetImmediateChain(), nullptr);

    ctx->m_colorClear = 0xFFFF0000;
    ASSERT_EQ(engine->BeginScene(), QS_OK);
    ASSERT_EQ(engine->EndScene(), QS_OK);
    EXPECT_NE(engine->GetImmediateChain(), nullptr);
    EXPECT_EQ(DeviceParameters(dev).PresentationInterval, (DWORD)(ctx->m_bVSync ? D3DPRESENT_INTERVAL_ONE
                                                                                  : D3DPRESENT_INTERVAL_DEFAULT));
    // The fixture's release finds no device object left with the chain still open.
}

TEST_F(Dx9Test, ImmediateFramesWithinOneRefreshOfTheLastShownWaitForTheNextOrTheModesEnd)
{
    engine->m_pfnMicroseconds = [] { return g_nowUs; };
    g_nowUs = 5000000;
    engine->SetPresentImmediate(true);
    // The display of the test reports its refresh, or none: 60 Hz then; 20 ms is past either.
    struct Frame {
        unsigned long long afterUs;
        bool presented;
    };
    const Frame kFrames[] = {
        {0, true},       // the first frame of the chain
        {1000, false},   // too soon after it
        {2000, false},
        {20000, true},   // a refresh later
        {1000, false},
    };
    const CImmediateChainDX90& immediate = engine->GetImmediate();
    unsigned presents = immediate.GetPresentCount();
    for (const Frame& f : kFrames) {
        g_nowUs += f.afterUs;
        ASSERT_EQ(engine->BeginScene(), QS_OK);
        ASSERT_EQ(engine->EndScene(), QS_OK);
        ASSERT_TRUE(immediate.IsOpen());
        EXPECT_EQ(immediate.GetPresentCount(), presents + (f.presented ? 1 : 0)) << "at " << f.afterUs;
        presents = immediate.GetPresentCount();
    }
    // The mode's end presents the frame drawn last, which no other frame followed.
    engine->SetPresentImmediate(false);
    ASSERT_EQ(engine->BeginScene(), QS_OK);
    EXPECT_FALSE(immediate.IsOpen());
    EXPECT_EQ(immediate.GetPresentCount(), presents + 1);
    ASSERT_EQ(engine->EndScene(), QS_OK);

    // A span that ends on a frame presented has nothing left to show.
    engine->SetPresentImmediate(true);
    ASSERT_EQ(engine->BeginScene(), QS_OK);
    ASSERT_EQ(engine->EndScene(), QS_OK);
    presents = immediate.GetPresentCount();
    engine->SetPresentImmediate(false);
    ASSERT_EQ(engine->BeginScene(), QS_OK);
    EXPECT_EQ(immediate.GetPresentCount(), presents);
    ASSERT_EQ(engine->EndScene(), QS_OK);
}
