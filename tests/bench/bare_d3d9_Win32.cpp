// The bare peer of the game's start-up: a window of the game's default size, the Direct3D 9
// device made as the game's renderer makes it (same present parameters and first behaviour),
// textures of a given decoded size in the renderer's pool and format, each drawn once in the
// first frame, and that frame presented. Then it waits, with its memory in place, until it is
// ended from outside.
//   bare_d3d9.exe TIMES_FILE TEXTURE_BYTES [transformed]
// The quads are screen positions by default; with "transformed" they go through the fixed-function
// transform from a vertex and an index buffer in the managed pool, as the renderer draws its
// screen objects.
// TIMES_FILE receives "<us> started", "<us> device", "<us> textures", "<us> shown" (just before
// the first present) and "<us> presented" (performance counter in microseconds), as the game's
// QUALTRO_TIMES_LOG does.
#include <windows.h>
#include <d3d9.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Qualtro3D_DX90/DX90Device.h"

namespace {

constexpr int kWidth = 1024;
constexpr int kHeight = 768;
constexpr UINT kSide = 256;  // textures of 256 x 256 texels, 4 bytes each

FILE* g_times = nullptr;

void Stamp(const char* what)
{
    if (!g_times)
        return;
    LARGE_INTEGER now, frequency;
    QueryPerformanceCounter(&now);
    QueryPerformanceFrequency(&frequency);
    const long long f = frequency.QuadPart > 0 ? frequency.QuadPart : 1;
    fprintf(g_times, "%lld %s\n", now.QuadPart / f * 1000000 + now.QuadPart % f * 1000000 / f, what);
    fflush(g_times);
}

struct Vertex {
    float x, y, z, rhw;
    float u, v;
};

// The renderer's screen-object layout.
struct ScreenVertex {
    float x, y, z;
    DWORD color;
    float u, v;
};
constexpr DWORD kScreenFVF = D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1;

// Quad i's corner k, 64 texels wide, laid out in rows over the window.
void Corner(size_t i, int k, float* x, float* y)
{
    *x = (float)(i * 16 % (kWidth - 64)) + (k & 1 ? 64.0f : 0.0f);
    *y = (float)(i * 16 / (kWidth - 64) * 64 % kHeight) + (k & 2 ? 64.0f : 0.0f);
}

void DrawScreenQuads(IDirect3DDevice9* device, const std::vector<IDirect3DTexture9*>& textures)
{
    device->SetFVF(D3DFVF_XYZRHW | D3DFVF_TEX1);
    for (size_t i = 0; i < textures.size(); i++) {
        Vertex quad[4];
        for (int k = 0; k < 4; k++) {
            Corner(i, k, &quad[k].x, &quad[k].y);
            quad[k].z = 0.0f;
            quad[k].rhw = 1.0f;
            quad[k].u = (float)(k & 1);
            quad[k].v = (float)(k >> 1);
        }
        device->SetTexture(0, textures[i]);
        device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(Vertex));
    }
}

bool DrawTransformedQuads(IDirect3DDevice9* device, const std::vector<IDirect3DTexture9*>& textures)
{
    const UINT count = (UINT)textures.size();
    IDirect3DVertexBuffer9* vb = nullptr;
    IDirect3DIndexBuffer9* ib = nullptr;
    if (FAILED(device->CreateVertexBuffer(4 * count * sizeof(ScreenVertex), 0, kScreenFVF, D3DPOOL_MANAGED, &vb,
                                          nullptr)) ||
        FAILED(device->CreateIndexBuffer(4 * sizeof(WORD), 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &ib, nullptr)))
        return false;
    ScreenVertex* v = nullptr;
    WORD* index = nullptr;
    if (FAILED(vb->Lock(0, 0, (void**)&v, 0)) || FAILED(ib->Lock(0, 0, (void**)&index, 0)))
        return false;
    for (UINT i = 0; i < count; i++)
        for (int k = 0; k < 4; k++) {
            ScreenVertex& c = v[4 * i + k];
            Corner(i, k, &c.x, &c.y);
            c.z = 0.0f;
            c.color = 0xFFFFFFFFu;
            c.u = (float)(k & 1);
            c.v = (float)(k >> 1);
        }
    for (WORD k = 0; k < 4; k++)
        index[k] = k;
    vb->Unlock();
    ib->Unlock();
    // Screen units: an orthographic projection of the window, y downwards.
    D3DMATRIX identity = {}, projection = {};
    identity._11 = identity._22 = identity._33 = identity._44 = 1.0f;
    projection._11 = 2.0f / kWidth;
    projection._22 = -2.0f / kHeight;
    projection._33 = 1.0f / 2000.0f;
    projection._41 = -1.0f;
    projection._42 = 1.0f;
    projection._43 = 0.5f;
    projection._44 = 1.0f;
    device->SetTransform(D3DTS_WORLD, &identity);
    device->SetTransform(D3DTS_VIEW, &identity);
    device->SetTransform(D3DTS_PROJECTION, &projection);
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    device->SetFVF(kScreenFVF);
    device->SetStreamSource(0, vb, 0, sizeof(ScreenVertex));
    device->SetIndices(ib);
    for (UINT i = 0; i < count; i++) {
        device->SetTexture(0, textures[i]);
        device->DrawIndexedPrimitive(D3DPT_TRIANGLESTRIP, (INT)(4 * i), 0, 4, 0, 2);
    }
    return true;
}

int Run(int argc, wchar_t** argv)
{
    if (argc < 3)
        return 2;
    g_times = _wfopen(argv[1], L"wb");
    Stamp("started");
    const unsigned long long bytes = _wcstoui64(argv[2], nullptr, 10);
    const bool transformed = argc > 3 && wcscmp(argv[3], L"transformed") == 0;

    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hCursor = LoadCursorW(nullptr, (LPCWSTR)IDC_ARROW);
    wc.hbrBackground = (HBRUSH)GetStockObject(BLACK_BRUSH);
    wc.lpszClassName = L"BARE_D3D9";
    if (!RegisterClassExW(&wc))
        return 3;
    const DWORD style = WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_OVERLAPPEDWINDOW;
    RECT r = {0, 0, kWidth, kHeight};
    AdjustWindowRect(&r, style, FALSE);
    HWND hwnd = CreateWindowExW(0, L"BARE_D3D9", L"bare", style, 0, 0, r.right - r.left, r.bottom - r.top, nullptr,
                                nullptr, wc.hInstance, nullptr);
    if (!hwnd)
        return 3;
    ShowWindow(hwnd, SW_SHOW);
    UpdateWindow(hwnd);

    IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
    if (!d3d)
        return 4;
    D3DPRESENT_PARAMETERS pp = {};
    BuildPresentParametersDX90(pp, hwnd, false, 32, kWidth, kHeight, true, true);
    IDirect3DDevice9* device = nullptr;
    if (FAILED(d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, hwnd, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp,
                                 &device)))
        return 4;
    Stamp("device");

    // The textures, filled as the renderer fills a decoded picture (written through a lock).
    std::vector<IDirect3DTexture9*> textures;
    const unsigned long long each = (unsigned long long)kSide * kSide * 4;
    for (unsigned long long held = 0; held < bytes; held += each) {
        IDirect3DTexture9* t = nullptr;
        if (FAILED(device->CreateTexture(kSide, kSide, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t, nullptr)))
            return 5;
        D3DLOCKED_RECT lr;
        if (FAILED(t->LockRect(0, &lr, nullptr, 0)))
            return 5;
        for (UINT y = 0; y < kSide; y++) {
            uint32_t* row = (uint32_t*)((uint8_t*)lr.pBits + (size_t)y * lr.Pitch);
            for (UINT x = 0; x < kSide; x++)
                row[x] = 0xFF000000u | (uint32_t)(textures.size() * 40503u + y * 256u + x);
        }
        t->UnlockRect(0);
        textures.push_back(t);
    }

    Stamp("textures");
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF202020, 1.0f, 0);
    if (SUCCEEDED(device->BeginScene())) {
        if (transformed) {
            if (!DrawTransformedQuads(device, textures))
                return 6;
        } else {
            DrawScreenQuads(device, textures);
        }
        device->EndScene();
    }
    Stamp("shown");
    device->Present(nullptr, nullptr, nullptr, nullptr);
    Stamp("presented");

    // Held until ended from outside.
    for (;;) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&msg);
        Sleep(20);
    }
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    return argv ? Run(argc, argv) : 2;
}
