// Direct3D 9 renderer: device creation and loss, frame and state operations, and the factories
// of the Direct3D 9 objects, index buffers, textures, shaders and stencil shadows.
#pragma once

#if !defined(QUALTRO_BACKEND_DX90)
#error "Direct3D 9 back-end header: include it only from targets that link Qualtro3D_DX90"
#endif

#include <windows.h>
#include <d3d9.h>
#include <d3dx9.h>

#include "Qualtro3D/3DEngine.h"
#include "Qualtro3D_DX90/DX90Device.h"
#include "Qualtro3D_DX90/ImmediateChainDX90.h"

class C3DEngineDX90 : public C3DEngine {
public:
    explicit C3DEngineDX90(WorldContext* context);
    ~C3DEngineDX90() override;

    QSTATUS Load(void* window) override;
    QSTATUS Release() override;
    QSTATUS RestoreDisplay(void* window, uint32_t width, uint32_t height, bool fullscreen, uint32_t colorDepth,
                           int flag) override;
    QSTATUS ReleaseDisplay(int flag) override;
    QSTATUS ResetDisplay(void* window, uint32_t width, uint32_t height, bool fullscreen, uint32_t colorDepth,
                         int flag) override;
    QSTATUS SetLight(int32_t index) override;
    QSTATUS PointSpriteInit() override { return QS_OK; }
    QSTATUS FogingInit() override;
    QSTATUS SetSrcBlend(uint32_t index) override;
    QSTATUS SetDestBlend(uint32_t index) override;
    QSTATUS SetDepthFunc(uint32_t index) override;
    QSTATUS SetAlphaFunc(uint32_t function, uint32_t reference) override;
    QSTATUS SetColorWriteMask(bool alpha, bool red, bool green, bool blue) override;
    QSTATUS BeginScene() override;
    QSTATUS EndScene() override;
    QSTATUS ClearAll() override;
    QSTATUS Clear(bool target, bool depth, bool stencil) override;
    C3DObject* CreateObject(uint32_t createFlags, uint32_t renderFlags) override;
    C3DObjectIndex* CreateObjectIndex(uint32_t indexCount, uint32_t type) override;
    C3DTexture* CreateTexture(uint32_t flags, uint32_t type) override;
    C3DShader* CreateShader(uint32_t flags) override;
    C3DStencilShadow* CreateStencilShadow(uint32_t casterCount, C3DColor shadowColor) override;
    QSTATUS IsStencilSupported() override;
    QSTATUS IsShaderSupported() override;
    QSTATUS SetStencilMode(uint32_t mode) override;
    // The stencil mode again, after a state block that turned the stencil off.
    void ApplyStencilMode();

    // Transform and shader state shared by the resources while drawing.
    void SetProjectionMatrix(const C3DMatrix* matrix);
    void SetViewMatrix(const C3DMatrix* matrix);
    void SetWorldMatrix(const C3DMatrix* matrix);
    // World x View x Projection into the bound vertex shader's "WorldViewProj" when a matrix changed.
    void CommitTransforms();
    void RebindShaderTextures();
    // Reaction to a device result that reports loss: wait, or release and restore the display.
    QSTATUS HandleDeviceLost(HRESULT result);

    // The chain the frames go through while they are presented without waiting; null when they
    // go through the device's own chain.
    IDirect3DSwapChain9* GetImmediateChain() const { return m_immediate.GetChain(); }
    const CImmediateChainDX90& GetImmediate() const { return m_immediate; }

    SRenderDeviceDX90* GetDeviceRecord() { return &m_device; }
    IDirect3DDevice9* GetDevice() const { return m_device.pDevice; }

    SRenderDeviceDX90 m_device;
    uint8_t m_bTableFog;
    uint8_t m_bVertexFog;
    uint8_t m_bWFog;
    uint8_t m_bZFog;
    C3DMatrix m_matProjection;
    C3DMatrix m_matView;
    C3DMatrix m_matWorld;
    uint8_t m_bTransformDirty;
    ID3DXConstantTable* m_pVertexConstants;   // bound vertex shader's table, not owned
    ID3DXConstantTable* m_pPixelConstants;    // bound pixel shader's table, not owned
    IDirect3DBaseTexture9* m_pShaderTextures[4];  // no reference held
    uint32_t m_nStencilMode = STENCIL_OFF;

    // Pause used while a lost device waits (milliseconds); tests shorten it.
    void (*m_pfnSleep)(DWORD milliseconds);
    // Clock of the immediate frames' presents (microseconds); tests set it.
    unsigned long long (*m_pfnMicroseconds)();

private:
    QSTATUS ClearTargets(DWORD flags);
    // At a frame's start: opens or closes the immediate chain as the present mode asks. A device
    // that cannot make one is not asked again until the mode has been off.
    void ApplyPresentMode();

    CImmediateChainDX90 m_immediate;
    bool m_bImmediateRefused = false;
};
