// The two renderers side by side: frames of 1,000 textured screen quads (each quad its own object,
// as the game's sprites are), drawn and presented under the test display, one frame of each
// renderer in turn; reports both frame times and the OpenGL one over the Direct3D 9 one. A frame
// lasts until its drawing has finished (Wine's Direct3D 9 queues its work to a thread of its own,
// so the time to present alone would leave that work out).
#include <benchmark/benchmark.h>

#include <windows.h>
#include <d3d9.h>
#include <d3dx9.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Qualtro3D/3DMath.h"
#include "Qualtro3D/3DObject.h"
#include "Qualtro3D/3DTexture.h"
#include "Qualtro3D/3DWorld.h"
#include "Qualtro3D_DX90/3DEngineDX90.h"
#include "Qualtro3D_GL/3DEngineGL.h"
#include "Qualtro3D_GL/GLDevice.h"

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr int kQuads = 1000;

struct Scene {
    WorldContext* ctx = nullptr;
    C3DMath math;
    HWND hwnd = nullptr;
    C3DEngine* engine = nullptr;
    bool openGL = false;
    IDirect3DQuery9* drawn = nullptr;  // Direct3D 9: signalled when the frame's drawing is done
    std::vector<C3DObject*> quads;

    bool Open(bool useGL)
    {
        openGL = useGL;
        ctx = static_cast<WorldContext*>(std::calloc(1, sizeof(WorldContext)));
        ctx->m_p3DMath = &math;
        ctx->m_module3D.m_pDescriptor = &g_RendererDescriptors[openGL ? RENDERER_GL : RENDERER_DX9];
        ctx->m_nVirtualWidth = ctx->m_nRealWidth = kWidth;
        ctx->m_nVirtualHeight = ctx->m_nRealHeight = kHeight;
        ctx->m_fScaleX = ctx->m_fScaleY = ctx->m_fScaleZ = 1.0f;
        ctx->m_nColorDepth = 32;
        ctx->m_alpha = {1, 1};
        ctx->m_depthWrite = {1, 1};
        ctx->m_colorClear = 0xFF202020;
        D3DXMATRIX m;
        D3DXMatrixOrthoOffCenterLH(&m, 0.0f, (float)kWidth, (float)kHeight, 0.0f, -1000.0f, 1000.0f);
        std::memcpy(&ctx->m_matScreen, &m, sizeof(m));
        D3DXMatrixIdentity(&m);
        std::memcpy(&ctx->m_matScreenView, &m, sizeof(m));
        std::memcpy(&ctx->m_matView, &m, sizeof(m));
        std::memcpy(&ctx->m_matProjection, &m, sizeof(m));
        hwnd = CreateWindowW(L"STATIC", L"bench", WS_POPUP, 0, 0, kWidth, kHeight, nullptr, nullptr, nullptr,
                             nullptr);
        if (!hwnd)
            return false;
        ShowWindow(hwnd, SW_SHOWNOACTIVATE);
        if (openGL)
            engine = new C3DEngineGL(ctx);
        else
            engine = new C3DEngineDX90(ctx);
        if (QFailed(engine->Load(hwnd)))
            return false;
        if (!openGL &&
            FAILED(static_cast<C3DEngineDX90*>(engine)->GetDevice()->CreateQuery(D3DQUERYTYPE_EVENT, &drawn)))
            return false;

        C3DTexture* texture = engine->CreateTexture(0, 0x52);
        std::vector<uint8_t> px(64 * 64 * 4);
        for (size_t i = 0; i < px.size(); ++i)
            px[i] = (uint8_t)(i * 7);
        if (!texture || QFailed(texture->MakeFromRaw(64, 64, 32, px.data(), u"sprite")))
            return false;
        const uint32_t flags = OBJRENDER_STATES | OBJRENDER_TEXTURE0 | OBJRENDER_ALPHA;
        for (int i = 0; i < kQuads; ++i) {
            C3DObject* o = engine->CreateObject(OBJCREATE_SCREEN, flags);
            if (!o || QFailed(o->InitConstruct(1, 4, 6)))
                return false;
            float x = (float)((i * 37) % (kWidth - 32)), y = (float)((i * 53) % (kHeight - 32));
            o->Lock();
            o->SetVertex(0, x, y, 0, 0xFFFFFFFF, 0, 0, 0, 0, 0, 0);
            o->SetVertex(1, x + 32, y, 0, 0xFFFFFFFF, 1, 0, 0, 0, 0, 0);
            o->SetVertex(2, x, y + 32, 0, 0xFFFFFFFF, 0, 1, 0, 0, 0, 0);
            o->SetVertex(3, x + 32, y + 32, 0, 0xFFFFFFFF, 1, 1, 0, 0, 0, 0);
            const uint32_t idx[6] = {0, 1, 2, 2, 1, 3};
            for (uint32_t k = 0; k < 6; ++k)
                o->SetIndex(k, idx[k]);
            o->SetMaterialRange(0, 0, 4, 0, 6, 2, PRIM_TRIANGLELIST, 1, -1);
            o->CommitVertices(1);
            o->SetTexture(texture, 0, 0);
            quads.push_back(o);
        }
        return true;
    }

    // One frame; its wall time in seconds.
    double Frame()
    {
        auto start = std::chrono::steady_clock::now();
        PumpMessages();
        if (QSucceeded(engine->BeginScene())) {
            for (C3DObject* o : quads)
                o->Render();
            engine->EndScene();
            WaitUntilDrawn();
        }
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }

    // As the game's frame loop does: the window's pending messages first.
    static void PumpMessages()
    {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }

    void WaitUntilDrawn()
    {
        if (openGL) {
            glFinish();
            return;
        }
        drawn->Issue(D3DISSUE_END);
        while (drawn->GetData(nullptr, 0, D3DGETDATA_FLUSH) == S_FALSE)
            SwitchToThread();
    }

    ~Scene()
    {
        if (drawn)
            drawn->Release();
        if (engine) {
            engine->Release();
            delete engine;
        }
        if (hwnd)
            DestroyWindow(hwnd);
        std::free(ctx);
    }
};

double Median(std::vector<double> v)
{
    if (v.empty())
        return 0.0;
    std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
    return v[v.size() / 2];
}

void BM_TexturedQuadFrames(benchmark::State& state)
{
    Scene dx9, gl;
    if (!dx9.Open(false) || !gl.Open(true)) {
        state.SkipWithError("no Direct3D 9 device or no OpenGL context");
        return;
    }
    // The first frames build the drivers' programs for these states.
    for (int i = 0; i < 3; ++i) {
        dx9.Frame();
        gl.Frame();
    }
    // Medians: on a shared machine a frame of either renderer is now and then held up by others.
    std::vector<double> dx9Frames, glFrames;
    for (auto _ : state) {
        double a = dx9.Frame();
        double b = gl.Frame();
        dx9Frames.push_back(a);
        glFrames.push_back(b);
        state.SetIterationTime(a + b);
    }
    double dx9Median = Median(dx9Frames), glMedian = Median(glFrames);
    state.counters["dx9_ms"] = 1000.0 * dx9Median;
    state.counters["gl_ms"] = 1000.0 * glMedian;
    state.counters["gl_over_dx9"] = dx9Median > 0.0 ? glMedian / dx9Median : 0.0;
    state.counters["quads"] = kQuads;
}

}  // namespace

BENCHMARK(BM_TexturedQuadFrames)->Unit(benchmark::kMillisecond)->MinTime(5.0)->UseManualTime();
