// OpenGL renderer: pixel format, rendering context and extension start-up, frame and state
// operations, and the factories of the OpenGL objects, index buffers, textures, shaders and
// stencil shadows.
#pragma once

#if !defined(QUALTRO_BACKEND_GL)
#error "OpenGL back-end header: include it only from targets that link Qualtro3D_GL"
#endif

#include "Qualtro3D/3DEngine.h"
#include "Qualtro3D_GL/GLDevice.h"

class C3DEngineGL : public C3DEngine {
public:
    explicit C3DEngineGL(WorldContext* context);
    ~C3DEngineGL() override;

    QSTATUS Load(void* window) override;
    QSTATUS Release() override;
    QSTATUS RestoreDisplay(void* window, uint32_t width, uint32_t height, bool fullscreen, uint32_t colorDepth,
                           int flag) override;
    QSTATUS ReleaseDisplay(int flag) override;
    QSTATUS SetLight(int32_t index) override;
    QSTATUS PointSpriteInit() override;
    QSTATUS FogingInit() override;
    // Each changes its own factor of the blend function and keeps the other.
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
    // From the stencil bits of the pixel format in use.
    QSTATUS IsStencilSupported() override;
    QSTATUS IsShaderSupported() override;
    QSTATUS SetStencilMode(uint32_t mode) override;

    // Makes the rendering context current on this thread when another one is.
    bool MakeCurrent();
    // Between frames, puts the frame last shown back into the back buffer (which a swap leaves
    // undefined unless the pixel format copies); nothing inside a scene.
    void RestoreShownFrame();

    // The swap interval the driver reports for the window (0 immediate, 1 the display's refresh);
    // -1 without the swap-control extension.
    int GetSwapInterval();

    SRenderDeviceGL* GetDeviceRecord() { return &m_device; }

    SRenderDeviceGL m_device;

private:
    // Context, extension entry points and feature flags; the message and log line on failure.
    QSTATUS CreateContext();
    void ReadFeatures();
    // Before a swap that does not copy: the back buffer into the shown-frame texture.
    void KeepShownFrame();
    // The swap interval of the present mode: 0 while it is immediate, else the context's vertical
    // sync; set when it changes (drivers without the swap-control extension keep their own).
    void ApplySwapInterval();
    void DeleteShownFrame();
};
