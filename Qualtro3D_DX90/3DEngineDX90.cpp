/*
 * Runs the Direct3D 9 device from creation to release and turns the engine's generic calls into
 * device state. Load creates the device and reads its capabilities, which the fog, stencil and
 * shader checks depend on later. A frame is BeginScene, drawing, then EndScene; either end can
 * find the device lost, in which case it calls HandleDeviceLost and gives the frame up. Matrices
 * set during drawing are only stored and flagged, and CommitTransforms sends their product to the
 * bound vertex shader. The device record is shared with other code through the context.
 */
#include "Qualtro3D_DX90/3DEngineDX90.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <new>

#include "Qualtro3D/3DMath.h"
#include "Qualtro3D_DX90/3DCameraDX90.h"
#include "Qualtro3D_DX90/3DObjectDX90.h"
#include "Qualtro3D_DX90/3DShaderDX90.h"
#include "Qualtro3D_DX90/3DStencilShadowDX90.h"
#include "Qualtro3D_DX90/3DTextureDX90.h"
#include "QualtroUtils/UtilsString.h"

namespace {

void SleepMilliseconds(DWORD milliseconds) { ::Sleep(milliseconds); }

// Returns 0 when the counter cannot be read.
unsigned long long CounterMicroseconds()
{
    LARGE_INTEGER now, frequency;
    if (!QueryPerformanceCounter(&now) || !QueryPerformanceFrequency(&frequency) || frequency.QuadPart <= 0)
        return 0;
    const unsigned long long f = (unsigned long long)frequency.QuadPart, n = (unsigned long long)now.QuadPart;
    // Whole seconds and the remainder are scaled apart to keep the product within 64 bits. At 10
    // MHz, 25,000,000 ticks give 2 * 1,000,000 + 5,000,000 * 1,000,000 / 10,000,000 = 2,500,000.
    // Multiplying n directly would overflow after about 21 days of ticks.
    return n / f * 1000000ull + n % f * 1000000ull / f;
}

// Render states take a DWORD, and float-valued ones expect the raw bits: 1.0f must arrive as
// 0x3F800000, while a plain cast would send 1.
DWORD FloatBits(float f)
{
    DWORD d;
    std::memcpy(&d, &f, sizeof(d));
    return d;
}

void IdentityMatrix(C3DMatrix* m)
{
    std::memset(m, 0, sizeof(*m));
    m->m[0] = m->m[5] = m->m[10] = m->m[15] = 1.0f;
}

}  // namespace

C3DEngineDX90::C3DEngineDX90(WorldContext* context)
    : C3DEngine(context),
      m_bTableFog(0),
      m_bVertexFog(0),
      m_bWFog(0),
      m_bZFog(0),
      m_bTransformDirty(0),
      m_pVertexConstants(nullptr),
      m_pPixelConstants(nullptr),
      m_pfnSleep(SleepMilliseconds),
      m_pfnMicroseconds(CounterMicroseconds)
{
    std::memset(&m_device, 0, sizeof(m_device));
    // Must follow the memset, which would wipe it. The context then holds the address of this
    // member, so the engine must stay in place while it is registered.
    m_device.pEngine = this;
    IdentityMatrix(&m_matProjection);
    IdentityMatrix(&m_matView);
    IdentityMatrix(&m_matWorld);
    std::memset(m_pShaderTextures, 0, sizeof(m_pShaderTextures));
    if (context)
        context->m_pRenderDevice = &m_device;
}

C3DEngineDX90::~C3DEngineDX90()
{
    // Release sets pD3D to null once it has let it go, so the interface is not released twice.
    if (m_device.pD3D) {
        m_device.pD3D->Release();
        m_device.pD3D = nullptr;
    }
    // Another engine may have registered its own record in the same context since; only this
    // engine's entry is withdrawn.
    if (m_pContext && m_pContext->m_pRenderDevice == &m_device)
        m_pContext->m_pRenderDevice = nullptr;
}

QSTATUS C3DEngineDX90::Load(void* window)
{
    WorldContext* ctx = m_pContext;
    if (!window) {
        ctx->m_nLastError = QS_NOMODULE;
        return QS_NOMODULE;
    }
    m_device.hWnd = static_cast<HWND>(window);
    m_device.pD3D = Direct3DCreate9(31);
    if (!m_device.pD3D)
        return ReportNoCompatibleRenderer(u"DirectX 9.0");

    m_device.bAllowFpuPreserve = 0;
    m_device.bAllowPureDevice = 0;
    m_device.bReferenceDevice = 0;
    std::memset(&m_device.pp, 0, sizeof(m_device.pp));
    m_device.dwDefaultBehavior = D3DCREATE_HARDWARE_VERTEXPROCESSING;
    BuildPresentParametersDX90(m_device.pp, m_device.hWnd, ctx->m_bFullscreen != 0, ctx->m_nColorDepth,
                               ctx->m_nRealWidth, ctx->m_nRealHeight, ctx->m_bVSync != 0, true);

    QSTATUS created = CreateDeviceDX90(m_device);
    if (QFailed(created) && ctx->m_bFullscreen) {
        // A full-screen mode the display cannot make: the game starts in a window.
        WriteLog(ctx->m_szLogPath, 1, u"# C3DEngineDX90::Load: no %ux%u full-screen device, a window is used\n",
                 (uint32_t)ctx->m_nRealWidth, (uint32_t)ctx->m_nRealHeight);
        // Stored in the context before the retry, so later resets that read the flag also ask for
        // a window. A windowed failure gets no second attempt.
        ctx->m_bFullscreen = 0;
        m_device.bReferenceDevice = 0;
        BuildPresentParametersDX90(m_device.pp, m_device.hWnd, false, ctx->m_nColorDepth, ctx->m_nRealWidth,
                                   ctx->m_nRealHeight, ctx->m_bVSync != 0, true);
        created = CreateDeviceDX90(m_device);
    }
    if (QFailed(created)) {
        ctx->m_nLastError = QS_NODEVICE;
        return QS_NODEVICE;
    }

    // Must succeed before the rest of Load: the texture limits below are copied from these
    // capabilities.
    HRESULT hr = m_device.pDevice->GetDeviceCaps(&m_device.caps);
    if (FAILED(hr))
        return (QSTATUS)hr;

    C3DCameraDX90* camera = new (std::nothrow) C3DCameraDX90(ctx);
    if (!camera) {
        ctx->m_nLastError = QS_OUTOFMEMORY;
        return QS_OUTOFMEMORY;
    }
    // Stored before Create runs, so a camera whose Create fails is still found and deleted by
    // Release.
    m_pCamera = camera;
    QSTATUS s = camera->Create();
    if (QFailed(s))
        return s;

    ctx->m_nMaxTextureWidth = m_device.caps.MaxTextureWidth;
    ctx->m_nMaxTextureHeight = m_device.caps.MaxTextureHeight;
    ctx->m_nMaxTextureWidthCopy = m_device.caps.MaxTextureWidth;
    ctx->m_nMaxTextureHeightCopy = m_device.caps.MaxTextureHeight;

    // The base class loads last, when the device, camera and texture limits are already in place.
    if (QFailed(C3DEngine::Load(window)))
        return QS_FAIL;
    return QS_OK;
}

// The order matters for the leak check at the end: whatever holds a reference to the device has to
// go before the device's own reference is dropped.
QSTATUS C3DEngineDX90::Release()
{
    if (QFailed(C3DEngine::Release()))
        return QS_FAIL;
    if (m_pCamera) {
        m_pCamera->Release();
        delete m_pCamera;
        m_pCamera = nullptr;
    }
    // These pointers are borrowed from the bound shaders and textures, so they are forgotten and
    // not released.
    m_pVertexConstants = nullptr;
    m_pPixelConstants = nullptr;
    std::memset(m_pShaderTextures, 0, sizeof(m_pShaderTextures));
    // Needs the device alive, so it comes before the device is released.
    m_immediate.Close(m_device.pDevice, false);
    if (m_device.pD3D) {
        m_device.pD3D->Release();
        m_device.pD3D = nullptr;
    }
    if (m_device.pDevice) {
        // A COM Release returns the references that remain. Anything above 0 means some resource
        // still holds the device, which is then logged.
        ULONG lost = m_device.pDevice->Release();
        m_device.pDevice = nullptr;
        if (lost != 0)
            WriteLog(m_pContext->m_szLogPath, 0, u"# C3DEngineDX90 detected memory leaks in DX90! (%u lost)\n",
                     (unsigned)lost);
    }
    return QS_OK;
}

// Stops at the first step that fails and passes on its status, where ReleaseDisplay and
// ResetDisplay turn a base class failure into QS_FAIL.
QSTATUS C3DEngineDX90::RestoreDisplay(void* window, uint32_t width, uint32_t height, bool fullscreen,
                                      uint32_t colorDepth, int flag)
{
    QSTATUS s = C3DEngine::ResetDisplay(window, width, height, fullscreen, colorDepth, flag);
    if (QFailed(s))
        return s;
    s = C3DEngine::RestoreDisplay(window, width, height, fullscreen, colorDepth, flag);
    if (QFailed(s))
        return s;
    return QS_OK;
}

QSTATUS C3DEngineDX90::ReleaseDisplay(int flag)
{
    if (QFailed(C3DEngine::ReleaseDisplay(flag)))
        return QS_FAIL;
    return QS_OK;
}

// Resets the existing device in place, keeping the same pointer. A null window or a missing device
// ends the call with the last error set.
QSTATUS C3DEngineDX90::ResetDisplay(void* window, uint32_t width, uint32_t height, bool fullscreen,
                                    uint32_t colorDepth, int flag)
{
    WorldContext* ctx = m_pContext;
    if (QFailed(C3DEngine::ResetDisplay(window, width, height, fullscreen, colorDepth, flag)))
        return QS_FAIL;
    m_device.hWnd = static_cast<HWND>(window);
    if (!window) {
        ctx->m_nLastError = QS_NOMODULE;
        return QS_NOMODULE;
    }
    if (!m_device.pDevice) {
        ctx->m_nLastError = QS_NODEVICE;
        return QS_NODEVICE;
    }
    // The back buffer has the size drawn into (the full-screen mode, or the window's client area),
    // not the virtual layout size.
    BuildPresentParametersDX90(m_device.pp, m_device.hWnd, fullscreen, (int)colorDepth, ctx->m_nRealWidth,
                               ctx->m_nRealHeight, ctx->m_bVSync != 0, false);

    IDirect3DDevice9* dev = m_device.pDevice;
    // A reset needs every additional chain and every texture of the default pool released; the
    // next frame opens the chain again when wanted, the next screen copy makes its target again.
    m_immediate.Close(dev, false);
    // A bound texture is referenced by the device, so the stages are emptied first; otherwise a
    // texture let go below could stay alive and make Reset fail.
    for (DWORD stage = 0; stage < 16; ++stage)
        dev->SetTexture(stage, nullptr);
    // The list stores plain addresses. They are turned back into C3DTexture pointers before the
    // downcast, which holds only because CreateTexture adds nothing but C3DTextureDX90 objects.
    for (uintptr_t t = m_plistTextures->GetFirst(); t; t = m_plistTextures->GetNext())
        static_cast<C3DTextureDX90*>(reinterpret_cast<C3DTexture*>(t))->LeaveScreenTarget();
    // Reset may write into the structure it is given, so it works on a copy. A failed attempt
    // leaves m_device.pp as built for the retry, and a successful one is stored at the end.
    D3DPRESENT_PARAMETERS pp = m_device.pp;
    if (FAILED(dev->Reset(&pp))) {
        // Waits for the device to report that it can be reset, for at most 10 pauses of 100 ms,
        // about a second. The second Reset is tried even if that report has not come.
        for (int round = 0; round < 10; ++round) {
            if (dev->TestCooperativeLevel() == D3DERR_DEVICENOTRESET)
                break;
            m_pfnSleep(100);
        }
        pp = m_device.pp;
        if (FAILED(dev->Reset(&pp))) {
            ctx->m_nLastError = QS_NODEVICE;
            return QS_NODEVICE;
        }
    }
    m_device.pp = pp;
    return QS_OK;
}

QSTATUS C3DEngineDX90::HandleDeviceLost(HRESULT result)
{
    WorldContext* ctx = m_pContext;
    // A device in this state cannot be reset yet. The pause keeps a frame loop from spinning, and
    // the next BeginScene asks the device again.
    if (result == D3DERR_DEVICELOST) {
        m_pfnSleep(100);
        return QS_OK;
    }
    // The device is back and may be reset. The display is released first, then restored with the
    // window, layout size and mode already in use.
    if (result == D3DERR_DEVICENOTRESET) {
        if (QFailed(ReleaseDisplay(1)))
            return QS_FAIL;
        QSTATUS s = RestoreDisplay(m_device.hWnd, ctx->m_nVirtualWidth, ctx->m_nVirtualHeight,
                                   ctx->m_bFullscreen != 0, ctx->m_nColorDepth, 1);
        return QFailed(s) ? QS_FAIL : QS_OK;
    }
    // Other errors, such as a driver fault, are not treated as loss.
    return QS_FAIL;
}

// Lights 0 and 1 exist; another index is ignored with QS_OK. The context's record is the source,
// and the Direct3D structure is rebuilt from it on each call.
QSTATUS C3DEngineDX90::SetLight(int32_t index)
{
    IDirect3DDevice9* dev = m_device.pDevice;
    if (!dev || index < 0 || index > 1)
        return QS_OK;
    WorldLight& rec = m_pContext->m_lights[index];
    if (!rec.bEnabled) {
        dev->LightEnable(index, FALSE);
        return QS_OK;
    }
    D3DLIGHT9& light = m_device.lights[index];
    // Leaves the fields not set below at 0, among them the colour alphas and the linear and
    // quadratic attenuation.
    std::memset(&light, 0, sizeof(light));
    light.Type = rec.nType != 0 ? D3DLIGHT_POINT : D3DLIGHT_DIRECTIONAL;
    light.Diffuse.r = light.Diffuse.g = light.Diffuse.b = rec.fDiffuse;
    light.Specular.r = light.Specular.g = light.Specular.b = rec.fSpecular;
    light.Ambient.r = light.Ambient.g = light.Ambient.b = rec.fAmbient;
    light.Position.x = rec.position[0];
    light.Position.y = rec.position[1];
    light.Position.z = rec.position[2];
    // For a directional light the position says where the light comes from, so the direction is
    // its negated unit vector: position (0, 10, 0) shines along (0, -1, 0). A point light keeps
    // the zero vector, as Direct3D ignores its direction.
    C3DVector dir = {0.0f, 0.0f, 0.0f};
    if (rec.nType == 0) {
        C3DVector negated = {-rec.position[0], -rec.position[1], -rec.position[2]};
        if (m_pContext->m_p3DMath) {
            m_pContext->m_p3DMath->Vec3Normalize(&dir, &negated);
        } else {
            float len = std::sqrt(negated.x * negated.x + negated.y * negated.y + negated.z * negated.z);
            // A light at the origin has no direction; the test avoids dividing by zero.
            if (len > 0.0f)
                dir = {negated.x / len, negated.y / len, negated.z / len};
        }
    }
    // The result also goes back into the context's record, overwriting the direction held there.
    rec.direction[0] = dir.x;
    rec.direction[1] = dir.y;
    rec.direction[2] = dir.z;
    light.Direction.x = dir.x;
    light.Direction.y = dir.y;
    light.Direction.z = dir.z;
    // The square root of FLT_MAX is the largest range Direct3D 9 accepts. With constant
    // attenuation 1 and the other terms 0, the light does not fade with distance.
    light.Range = std::sqrt(FLT_MAX);
    light.Attenuation0 = 1.0f;
    dev->SetLight(index, &light);
    dev->LightEnable(index, rec.bEnabled);
    return QS_OK;
}

QSTATUS C3DEngineDX90::FogingInit()
{
    WorldContext* ctx = m_pContext;
    DWORD raster = m_device.caps.RasterCaps;
    // Table fog counts as available only when the device also has a depth measure for it, w or z.
    m_bTableFog = ((raster & D3DPRASTERCAPS_FOGTABLE) && (raster & (D3DPRASTERCAPS_WFOG | D3DPRASTERCAPS_ZFOG))) ? 1 : 0;
    m_bVertexFog = (raster & D3DPRASTERCAPS_FOGVERTEX) ? 1 : 0;
    m_bWFog = (raster & D3DPRASTERCAPS_WFOG) ? 1 : 0;
    m_bZFog = (raster & D3DPRASTERCAPS_ZFOG) ? 1 : 0;

    IDirect3DDevice9* dev = m_device.pDevice;
    // W fog is required even where the device offers z fog.
    if (ctx->m_fog.bEnabled && m_bWFog && dev) {
        dev->SetRenderState(D3DRS_FOGCOLOR, ctx->m_fog.color);
        dev->SetRenderState(D3DRS_FOGSTART, FloatBits(ctx->m_fog.fStart));
        dev->SetRenderState(D3DRS_FOGEND, FloatBits(ctx->m_fog.fEnd));
        dev->SetRenderState(D3DRS_FOGDENSITY, FloatBits(ctx->m_fog.fDensity));
        ctx->m_fog.bTableFog = m_bTableFog;
        if (m_bTableFog) {
            // Vertex fog is switched off so that only the per-pixel table mode is in force.
            dev->SetRenderState(D3DRS_FOGVERTEXMODE, D3DFOG_NONE);
            dev->SetRenderState(D3DRS_FOGTABLEMODE, ctx->m_fog.nTableFogMode);
        }
        return QS_OK;
    }
    // Reached when fog is off, w fog is missing or there is no device. Both flags are cleared in
    // the context itself, so fog stays off in later frames until other code sets them again.
    ctx->m_fog.bEnabled = 0;
    ctx->m_fog.bEnabledConfig = 0;
    return QS_OK;
}

// Like the other state setters below, it does nothing and returns QS_OK while there is no device.
// The index is the engine's own numbering and must go through the conversion function.
QSTATUS C3DEngineDX90::SetSrcBlend(uint32_t index)
{
    if (m_device.pDevice)
        m_device.pDevice->SetRenderState(D3DRS_SRCBLEND, BlendFactorDX90((int)index));
    return QS_OK;
}

QSTATUS C3DEngineDX90::SetDestBlend(uint32_t index)
{
    if (m_device.pDevice)
        m_device.pDevice->SetRenderState(D3DRS_DESTBLEND, BlendFactorDX90((int)index));
    return QS_OK;
}

QSTATUS C3DEngineDX90::SetDepthFunc(uint32_t index)
{
    if (m_device.pDevice)
        m_device.pDevice->SetRenderState(D3DRS_ZFUNC, CompareFuncDX90((int)index));
    return QS_OK;
}

QSTATUS C3DEngineDX90::SetAlphaFunc(uint32_t function, uint32_t reference)
{
    if (m_device.pDevice) {
        m_device.pDevice->SetRenderState(D3DRS_ALPHAFUNC, CompareFuncDX90((int)function));
        // The reference value has 8 bits: 255 is kept, while 256 would become 0.
        m_device.pDevice->SetRenderState(D3DRS_ALPHAREF, reference & 0xFF);
    }
    return QS_OK;
}

QSTATUS C3DEngineDX90::SetColorWriteMask(bool alpha, bool red, bool green, bool blue)
{
    // The mask replaces the whole previous one, so a channel passed as false stops being written
    // until the next call.
    DWORD mask = (alpha ? D3DCOLORWRITEENABLE_ALPHA : 0) | (red ? D3DCOLORWRITEENABLE_RED : 0) |
                 (green ? D3DCOLORWRITEENABLE_GREEN : 0) | (blue ? D3DCOLORWRITEENABLE_BLUE : 0);
    if (m_device.pDevice)
        m_device.pDevice->SetRenderState(D3DRS_COLORWRITEENABLE, mask);
    return QS_OK;
}

// Clear with no arguments set reaches here with flags 0, which Direct3D rejects as an invalid
// call. Depth is cleared to 1.0, the far end, and stencil to 0, the value that STENCIL_MARK later
// replaces with 1.
QSTATUS C3DEngineDX90::ClearTargets(DWORD flags)
{
    if (m_device.pDevice && flags)
        m_device.pDevice->Clear(0, nullptr, flags, m_pContext->m_colorClear, 1.0f, 0);
    return QS_OK;
}

// On QS_FAIL no scene is open, so the caller must skip both drawing and EndScene.
QSTATUS C3DEngineDX90::BeginScene()
{
    IDirect3DDevice9* dev = m_device.pDevice;
    if (!dev)
        return QS_FAIL;
    HRESULT hr = dev->TestCooperativeLevel();
    if (FAILED(hr)) {
        // The frame is dropped even when recovery succeeds; the next call starts again with a
        // fresh test.
        HandleDeviceLost(hr);
        return QS_FAIL;
    }
    // Done before the clear and before the scene opens, so the presentation path changes between
    // frames and not within one.
    ApplyPresentMode();
    ClearTargets(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL);
    dev->BeginScene();
    // Fog, lights and transforms are set again every frame, which also brings them back after a
    // device reset has returned the device state to its defaults.
    FogingInit();
    LightingInit(-1);
    if (m_pCamera)
        m_pCamera->SetPerspectiveTransforms();
    return QS_OK;
}

QSTATUS C3DEngineDX90::EndScene()
{
    IDirect3DDevice9* dev = m_device.pDevice;
    if (!dev)
        return QS_FAIL;
    dev->EndScene();
    // Must follow the device's EndScene, since a frame cannot be presented while its scene is
    // open. Loss often shows up first in this result.
    HRESULT hr = m_immediate.IsOpen() ? m_immediate.Present(m_pfnMicroseconds())
                                      : dev->Present(nullptr, nullptr, nullptr, nullptr);
    if (FAILED(hr)) {
        HandleDeviceLost(hr);
        return QS_FAIL;
    }
    return QS_OK;
}

void C3DEngineDX90::ApplyPresentMode()
{
    if (!IsPresentImmediate()) {
        m_bImmediateRefused = false;
        m_immediate.Close(m_device.pDevice, true);
        return;
    }
    // While the chain is refused it stays closed, and EndScene presents through the device
    // instead. Remembering the refusal saves a failing Open in every frame.
    if (!m_immediate.IsOpen() && !m_bImmediateRefused)
        m_bImmediateRefused = !m_immediate.Open(m_device.pDevice, m_device.pp);
}

QSTATUS C3DEngineDX90::ClearAll() { return ClearTargets(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL); }

QSTATUS C3DEngineDX90::Clear(bool target, bool depth, bool stencil)
{
    return ClearTargets((target ? D3DCLEAR_TARGET : 0) | (depth ? D3DCLEAR_ZBUFFER : 0) |
                        (stencil ? D3DCLEAR_STENCIL : 0));
}

// The flags are tested in order and the first match wins, so OBJCREATE_NORMAL combined with
// OBJCREATE_SCREEN makes a normal object. With none of the four set, the last error becomes
// QS_NOTCREATED.
C3DObject* C3DEngineDX90::CreateObject(uint32_t createFlags, uint32_t renderFlags)
{
    WorldContext* ctx = m_pContext;
    C3DObject* object;
    if (createFlags & OBJCREATE_NORMAL)
        object = new (std::nothrow) C3DObjectDX90Normal(ctx);
    else if (createFlags & OBJCREATE_MULTITEXTURE)
        object = new (std::nothrow) C3DObjectDX90MultiTextures(ctx);
    else if (createFlags & OBJCREATE_POINTSPRITE)
        object = new (std::nothrow) C3DObjectDX90PointSprite(ctx);
    else if (createFlags & OBJCREATE_SCREEN)
        object = new (std::nothrow) C3DObjectDX90Screen(ctx);
    else {
        ctx->m_nLastError = QS_NOTCREATED;
        return nullptr;
    }
    if (!object) {
        ctx->m_nLastError = QS_OUTOFMEMORY;
        return nullptr;
    }
    if (QFailed(AddObject(object, createFlags, renderFlags)))
        return nullptr;
    return object;
}

// An unknown type returns null without touching the last error, so callers cannot rely on that
// code to explain a null.
C3DObjectIndex* C3DEngineDX90::CreateObjectIndex(uint32_t indexCount, uint32_t type)
{
    C3DObjectIndex* index;
    if (type == INDEX_TYPE_16)
        index = new (std::nothrow) C3DObjectIndex16DX90(m_pContext);
    else if (type == INDEX_TYPE_32)
        index = new (std::nothrow) C3DObjectIndex32DX90(m_pContext);
    else
        return nullptr;
    if (!index) {
        m_pContext->m_nLastError = QS_OUTOFMEMORY;
        return nullptr;
    }
    if (QFailed(AddObjectIndex(index, indexCount, type)))
        return nullptr;
    return index;
}

C3DTexture* C3DEngineDX90::CreateTexture(uint32_t flags, uint32_t type)
{
    // The nothrow form turns a failed allocation into null, which the other factories also check
    // to report QS_OUTOFMEMORY instead of throwing.
    C3DTextureDX90* texture = new (std::nothrow) C3DTextureDX90(m_pContext);
    if (!texture) {
        m_pContext->m_nLastError = QS_OUTOFMEMORY;
        return nullptr;
    }
    if (QFailed(AddTexture(texture, flags, type)))
        return nullptr;
    return texture;
}

C3DShader* C3DEngineDX90::CreateShader(uint32_t flags)
{
    // The shader is also given this engine, which holds the constant tables and textures in use
    // while drawing.
    C3DShaderDX90* shader = new (std::nothrow) C3DShaderDX90(m_pContext, this);
    if (!shader) {
        m_pContext->m_nLastError = QS_OUTOFMEMORY;
        return nullptr;
    }
    if (QFailed(AddShader(shader, flags)))
        return nullptr;
    return shader;
}

C3DStencilShadow* C3DEngineDX90::CreateStencilShadow(uint32_t casterCount, C3DColor shadowColor)
{
    C3DStencilShadowDX90* shadow = new (std::nothrow) C3DStencilShadowDX90(m_pContext);
    if (!shadow) {
        m_pContext->m_nLastError = QS_OUTOFMEMORY;
        return nullptr;
    }
    if (QFailed(AddStencilShadow(shadow, casterCount, shadowColor)))
        return nullptr;
    return shadow;
}

QSTATUS C3DEngineDX90::IsStencilSupported()
{
    const DWORD needed = D3DSTENCILCAPS_DECR | D3DSTENCILCAPS_DECRSAT | D3DSTENCILCAPS_INCR | D3DSTENCILCAPS_INVERT |
                         D3DSTENCILCAPS_KEEP | D3DSTENCILCAPS_REPLACE | D3DSTENCILCAPS_ZERO;
    // Every listed operation must be present: a device that lacks only D3DSTENCILCAPS_INVERT
    // fails, which a plain non-zero test would let through.
    return ((m_device.caps.StencilCaps & needed) == needed) ? QS_OK : QS_FAIL;
}

// A refused mode leaves the previous one in force. The mode is stored before ApplyStencilMode
// runs, because that method reads it from the member.
QSTATUS C3DEngineDX90::SetStencilMode(uint32_t mode)
{
    // The depth buffer always has its 8 stencil bits (D24S8).
    if (mode > STENCIL_INSIDE || !m_device.pDevice || !m_device.pp.EnableAutoDepthStencil ||
        m_device.pp.AutoDepthStencilFormat != D3DFMT_D24S8)
        return QS_FAIL;
    m_nStencilMode = mode;
    ApplyStencilMode();
    return QS_OK;
}

void C3DEngineDX90::ApplyStencilMode()
{
    IDirect3DDevice9* dev = m_device.pDevice;
    if (!dev)
        return;
    dev->SetRenderState(D3DRS_STENCILENABLE, m_nStencilMode != STENCIL_OFF ? TRUE : FALSE);
    // With the test disabled the remaining stencil states have no effect, so they are left as they
    // were.
    if (m_nStencilMode == STENCIL_OFF)
        return;
    const bool mark = m_nStencilMode == STENCIL_MARK;
    // Marking passes everywhere and writes 1 where the depth test also passes. The other mode then
    // draws only where the stencil equals 1 and changes nothing. Pixels still at 0 from the clear
    // are rejected, and so are those where the marking shape was hidden, because a depth failure
    // keeps the old value.
    dev->SetRenderState(D3DRS_STENCILFUNC, mark ? D3DCMP_ALWAYS : D3DCMP_EQUAL);
    dev->SetRenderState(D3DRS_STENCILREF, 1);
    dev->SetRenderState(D3DRS_STENCILMASK, 0xFF);
    dev->SetRenderState(D3DRS_STENCILWRITEMASK, 0xFF);
    dev->SetRenderState(D3DRS_STENCILFAIL, D3DSTENCILOP_KEEP);
    dev->SetRenderState(D3DRS_STENCILZFAIL, D3DSTENCILOP_KEEP);
    dev->SetRenderState(D3DRS_STENCILPASS, mark ? D3DSTENCILOP_REPLACE : D3DSTENCILOP_KEEP);
}

QSTATUS C3DEngineDX90::IsShaderSupported()
{
    // Vertex and pixel versions carry different high words, so each is compared with its own
    // macro. Version 3.0 passes and 1.4 does not.
    return (m_device.caps.PixelShaderVersion >= D3DPS_VERSION(2, 0) &&
            m_device.caps.VertexShaderVersion >= D3DVS_VERSION(2, 0))
               ? QS_OK
               : QS_FAIL;
}

// Copies the matrix, so the pointer is needed only during the call. The product is not computed
// here; several changes before a draw cost a single upload.
void C3DEngineDX90::SetProjectionMatrix(const C3DMatrix* matrix)
{
    m_matProjection = *matrix;
    m_bTransformDirty = 1;
}

void C3DEngineDX90::SetViewMatrix(const C3DMatrix* matrix)
{
    m_matView = *matrix;
    m_bTransformDirty = 1;
}

void C3DEngineDX90::SetWorldMatrix(const C3DMatrix* matrix)
{
    m_matWorld = *matrix;
    m_bTransformDirty = 1;
}

void C3DEngineDX90::CommitTransforms()
{
    if (m_bTransformDirty && m_pVertexConstants && m_device.pDevice) {
        D3DXMATRIX worldView, wvp;
        // Vectors are rows, so the matrices multiply in the order world, view, projection; another
        // order gives a different result.
        D3DXMatrixMultiply(&worldView, reinterpret_cast<const D3DXMATRIX*>(&m_matWorld),
                           reinterpret_cast<const D3DXMATRIX*>(&m_matView));
        D3DXMatrixMultiply(&wvp, &worldView, reinterpret_cast<const D3DXMATRIX*>(&m_matProjection));
        // SetMatrix arranges the rows and columns as the shader's constant expects, so the product
        // is passed without transposing it.
        m_pVertexConstants->SetMatrix(m_device.pDevice, "WorldViewProj", &wvp);
    }
    // Cleared even when no vertex table is bound, so a table bound later is filled only after the
    // flag has been raised again.
    m_bTransformDirty = 0;
}

// Puts the recorded textures back on stages 0 to 3. An empty entry is skipped and leaves that
// stage as it is. The entries hold no reference, so a texture must stay alive for as long as it is
// recorded here.
void C3DEngineDX90::RebindShaderTextures()
{
    if (!m_device.pDevice)
        return;
    for (DWORD s = 0; s < 4; ++s) {
        if (m_pShaderTextures[s])
            m_device.pDevice->SetTexture(s, m_pShaderTextures[s]);
    }
}
