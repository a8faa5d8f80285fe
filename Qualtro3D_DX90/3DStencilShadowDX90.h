// Direct3D 9 stencil shadow: the volumes counted into the stencil buffer in two passes, then a
// full-screen quad that multiplies the shadowed pixels by the shadow colour.
#pragma once

#if !defined(QUALTRO_BACKEND_DX90)
#error "Direct3D 9 back-end header: include it only from targets that link Qualtro3D_DX90"
#endif

#include <windows.h>
#include <d3d9.h>

#include "Qualtro3D/3DStencilShadow.h"

class C3DStencilShadowDX90 : public C3DStencilShadow {
public:
    explicit C3DStencilShadowDX90(WorldContext* context);
    ~C3DStencilShadowDX90() override;

    QSTATUS Init(uint32_t casterCount, C3DColor shadowColor) override;
    QSTATUS Release() override;
    // Draws every caster.
    QSTATUS Render() override;
    // Draws the volumes of one caster and shades the pixels they cover.
    QSTATUS RenderCaster(uint32_t caster);

    IDirect3DVertexBuffer9* m_pQuad;

private:
    // Writes the quad over the back buffer's size when that size changed.
    QSTATUS UpdateQuad();
    UINT m_nQuadWidth;
    UINT m_nQuadHeight;
};
