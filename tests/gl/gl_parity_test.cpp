// The same scenes drawn through the Direct3D 9 and the OpenGL renderer give the same pixels.
#include "tests/gl/GlFixture.h"

#include <d3d9.h>

#include <functional>
#include <string>

#include "Qualtro3D/3DCamera.h"
#include "Qualtro3D/3DObjectIndex.h"
#include "Qualtro3D/3DStencilShadow.h"
#include "Qualtro3D/3DTextureRaw.h"
#include "Qualtro3D_DX90/3DEngineDX90.h"
#include "Qualtro3D_ToolBox/Screenshot/Screenshot.h"

namespace {

constexpr int W = 64;
constexpr int H = 48;

// The colours (0xRRGGBB) of the Direct3D 9 back buffer, row 0 at the top; after the device's
// EndScene and before the present.
std::vector<uint32_t> ReadFrameDX9(IDirect3DDevice9* dev)
{
    std::vector<uint32_t> frame;
    IDirect3DSurface9* bb = nullptr;
    if (FAILED(dev->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &bb)) || !bb)
        return frame;
    D3DLOCKED_RECT lr;
    if (SUCCEEDED(bb->LockRect(&lr, nullptr, D3DLOCK_READONLY))) {
        frame.resize((size_t)W * H);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                frame[(size_t)y * W + x] =
                    reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(lr.pBits) + y * lr.Pitch)[x] &
                    0xFFFFFF;
        bb->UnlockRect();
    }
    bb->Release();
    return frame;
}

// One renderer with its own window and context.
struct Renderer {
    WorldContext* ctx = nullptr;
    C3DMath math;
    HWND hwnd = nullptr;
    C3DEngine* engine = nullptr;
    bool gl = false;

    bool Open(bool openGL)
    {
        gl = openGL;
        ctx = static_cast<WorldContext*>(std::calloc(1, sizeof(WorldContext)));
        FillSceneContext(ctx, &math, W, H, &g_RendererDescriptors[gl ? RENDERER_GL : RENDERER_DX9]);
        hwnd = SceneWindow(gl ? L"gl" : L"dx9", W, H);
        if (gl)
            engine = new C3DEngineGL(ctx);
        else
            engine = new C3DEngineDX90(ctx);
        return hwnd && QSucceeded(engine->Load(hwnd));
    }

    // Draws a scene into a cleared frame and reads it back.
    std::vector<uint32_t> Draw(const std::function<void(C3DEngine*, WorldContext*)>& scene)
    {
        if (QFailed(engine->BeginScene()))
            return {};
        scene(engine, ctx);
        std::vector<uint32_t> frame;
        if (gl) {
            frame = ReadFrameGL(W, H);
        } else {
            IDirect3DDevice9* dev = static_cast<C3DEngineDX90*>(engine)->GetDevice();
            dev->EndScene();
            frame = ReadFrameDX9(dev);
            dev->BeginScene();
        }
        engine->EndScene();
        return frame;
    }

    ~Renderer()
    {
        if (engine) {
            engine->Release();
            delete engine;
        }
        if (hwnd)
            DestroyWindow(hwnd);
        std::free(ctx);
    }
};

struct Scene {
    const char* name;
    std::function<void(C3DEngine*, WorldContext*)> draw;
};

void VertexAndObjectColours(C3DEngine* e, WorldContext*)
{
    C3DObject* plain = SceneQuad(e, OBJRENDER_STATES, 8, 8, 24, 40, 0xFFFF0000);
    C3DObject* tinted = SceneQuad(e, OBJRENDER_STATES | OBJRENDER_DIRECTCOLOR | OBJRENDER_TEXTURE0, 32, 8, 56, 40,
                                  0xFFFFFFFF);
    tinted->SetTexture(SceneSolidTexture(e, 0xFFFFFF), 0, 0);
    tinted->SetColor(0xFF8080FF);
    plain->Render();
    tinted->Render();
}

void CoverageTexture(C3DEngine* e, WorldContext*)
{
    C3DObject* o = SceneQuad(e, OBJRENDER_STATES | OBJRENDER_ALPHA | OBJRENDER_TEXTURE0, 0, 0, 32, 48, 0xFFFFC040);
    o->SetTexture(SceneCoverageAtlas(e), 0, 0);
    o->Render();
}

void Picture24Bits(C3DEngine* e, WorldContext*)
{
    // Red, green (bottom row), blue, white (top row).
    C3DTexture* t = e->CreateTexture(0, 0x8);
    const uint8_t px[12] = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255};
    t->MakeFromRaw(2, 2, 24, px, u"picture");
    // Direct3D 9 samples a pixel at its corner, OpenGL at its centre: the texel boundaries lie at
    // 31.75 and 23.75, where both take the same texels.
    C3DObject* o = SceneQuad(e, OBJRENDER_STATES | OBJRENDER_TEXTURE0, -0.5f, -0.5f, 64, 48, 0xFFFFFFFF);
    o->SetTexture(t, 0, 0);
    o->Render();
}

void RangesThroughTheirEntries(C3DEngine* e, WorldContext*)
{
    SceneTwoRanges(e, W, H)->RenderRange(0);
}

void AlphaBlending(C3DEngine* e, WorldContext*)
{
    SceneQuad(e, OBJRENDER_STATES, 0, 0, 40, 30, 0xFF00FF00)->Render();
    SceneQuad(e, OBJRENDER_STATES | OBJRENDER_ALPHA, 20, 10, 60, 44, 0x80FF0000)->Render();
}

void MovedQuad(C3DEngine* e, WorldContext*)
{
    C3DObject* o = SceneQuad(e, OBJRENDER_STATES, 0, 0, 16, 16, 0xFF40C0FF);
    o->SetPosition({24.0f, 16.0f, 0.0f});
    o->Render();
}

void StencilShadow(C3DEngine* e, WorldContext* ctx)
{
    C3DObject* floor = SceneQuad(e, OBJRENDER_STATES | OBJRENDER_DIRECTCOLOR | OBJRENDER_DEPTHTEST | OBJRENDER_DEPTHWRITE,
                                 0, 0, W, H, 0xFFFFFFFF);
    floor->SetColor(0xFFC0C0C0);
    C3DStencilShadow* shadow = e->CreateStencilShadow(1, 0x80808080);
    shadow->SetCaster(0, floor, nullptr, nullptr, nullptr);
    SceneShadowBox(&shadow->m_pCasters[0], ctx->m_matProjection, W, H);
    floor->Render();
    // The Direct3D 9 volumes use the transforms in force; the OpenGL ones set the perspective.
    e->GetCamera()->SetPerspectiveTransforms();
    shadow->Render();
}

}  // namespace

TEST(RendererParity, ScenesGiveTheSamePixelsOnBothRenderers)
{
    Renderer dx9, gl;
    ASSERT_TRUE(dx9.Open(false)) << "no Direct3D 9 device";
    ASSERT_TRUE(gl.Open(true)) << "no OpenGL context";
    const Scene scenes[] = {
        {"vertex and object colours", VertexAndObjectColours},
        {"coverage texture", CoverageTexture},
        {"24-bit picture", Picture24Bits},
        {"ranges through their entries", RangesThroughTheirEntries},
        {"alpha blending", AlphaBlending},
        {"moved quad", MovedQuad},
        {"stencil shadow", StencilShadow},
    };
    for (const Scene& s : scenes) {
        std::vector<uint32_t> a = dx9.Draw(s.draw);
        std::vector<uint32_t> b = gl.Draw(s.draw);
        ASSERT_EQ(a.size(), (size_t)W * H) << s.name;
        ASSERT_EQ(b.size(), (size_t)W * H) << s.name;
        // Rasterisers may round edges and blends a little differently.
        int different = 0;
        std::string first;
        for (size_t i = 0; i < a.size(); ++i) {
            if (!ColorNear(b[i], a[i], 4)) {
                if (different++ == 0)
                    first = std::to_string(i % W) + "," + std::to_string(i / W) + ": " + std::to_string(b[i]) +
                            " against " + std::to_string(a[i]);
            }
        }
        EXPECT_EQ(different, 0) << s.name << ", first at " << first;
    }
}

TEST(RendererParity, ScreenshotsCopyTheFrameAndDrawItBack)
{
    for (bool openGL : {false, true}) {
        const char* name = openGL ? "OpenGL" : "Direct3D 9";
        Renderer r;
        ASSERT_TRUE(r.Open(openGL)) << name;
        CScreenshot shot(r.ctx);
        ASSERT_EQ(shot.Init(0x40400), QS_OK) << name;
        // The frame: red below, the clear colour above.
        std::vector<uint32_t> frame = r.Draw([&](C3DEngine* e, WorldContext*) {
            SceneQuad(e, OBJRENDER_STATES, 0, H / 2, W, H, 0xFFFF0000)->Render();
            shot.Capture(0, 0, 0, 0);
        });
        C3DTextureRaw raw(r.ctx);
        ASSERT_EQ(shot.ReadCapture(&raw), QS_OK) << name;
        ASSERT_EQ(raw.m_nWidth, W) << name;
        ASSERT_EQ(raw.m_nHeight, H) << name;
        auto texel = [&](int x, int yFromTop) {
            const uint8_t* p = raw.m_pPixels + ((size_t)(H - 1 - yFromTop) * W + x) * 3;
            return ((uint32_t)p[0] << 16) | ((uint32_t)p[1] << 8) | p[2];
        };
        EXPECT_COLOR(texel(5, H - 2), 0xFF0000) << name;
        EXPECT_COLOR(texel(W - 3, 2), 0x203040) << name;
        raw.Release();

        // Drawn over a green frame it gives the copied frame back.
        r.ctx->m_colorClear = 0xFF00FF00;
        std::vector<uint32_t> drawn = r.Draw([&](C3DEngine*, WorldContext*) { shot.DrawWithAlpha(255); });
        ASSERT_EQ(drawn.size(), (size_t)W * H) << name;
        EXPECT_COLOR(drawn[(size_t)(H - 4) * W + 8], 0xFF0000) << name;
        EXPECT_COLOR(drawn[(size_t)4 * W + 8], 0x203040) << name;
        shot.Release();
    }
}

// A texture drawn 1:1 on a screen-space quad with linear filtering: its one-texel lines fill one
// pixel each, full bright, on both renderers (no half-pixel blur on Direct3D 9).
TEST(RendererParity, OneTexelLinesFillOnePixelOnBothRenderers)
{
    for (bool openGL : {false, true}) {
        SCOPED_TRACE(openGL ? "OpenGL" : "Direct3D 9");
        Renderer r;
        ASSERT_TRUE(r.Open(openGL));
        std::vector<uint32_t> frame = r.Draw([](C3DEngine* e, WorldContext*) {
            // Black 16 x 16 with a white column 5 and a white row 7 (of the image's rows).
            uint8_t px[16 * 16 * 3] = {};
            for (int i = 0; i < 16; i++) {
                std::memset(&px[(i * 16 + 5) * 3], 255, 3);
                std::memset(&px[(7 * 16 + i) * 3], 255, 3);
            }
            C3DTexture* t = e->CreateTexture(0, TEXTYPE_FILTER_LINEAR);
            t->MakeFromRaw(16, 16, 24, px, u"lines");
            C3DObject* o = SceneQuad(e, OBJRENDER_STATES | OBJRENDER_TEXTURE0, 8, 8, 24, 24, 0xFFFFFFFF);
            o->SetTexture(t, 0, 0);
            o->Render();
        });
        ASSERT_EQ(frame.size(), (size_t)W * H);
        auto at = [&](int x, int y) { return frame[(size_t)y * W + x]; };
        // Inside the quad, away from its edges: the column lies at x 13, the row at one y.
        for (int y : {10, 12, 20, 22}) {
            EXPECT_TRUE(ColorNear(at(13, y), 0xFFFFFF, 4)) << y << ": " << std::hex << at(13, y);
            EXPECT_TRUE(ColorNear(at(12, y), 0x000000, 4)) << y << ": " << std::hex << at(12, y);
            EXPECT_TRUE(ColorNear(at(14, y), 0x000000, 4)) << y << ": " << std::hex << at(14, y);
        }
        int rows = 0, row = -1;
        for (int y = 9; y < 23; y++)
            if (ColorNear(at(20, y), 0xFFFFFF, 4)) {
                rows++;
                row = y;
            }
        ASSERT_EQ(1, rows);
        EXPECT_TRUE(ColorNear(at(20, row - 1), 0x000000, 4)) << std::hex << at(20, row - 1);
        EXPECT_TRUE(ColorNear(at(20, row + 1), 0x000000, 4)) << std::hex << at(20, row + 1);
    }
}
