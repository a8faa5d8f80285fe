/*
 * Feeds camera state from the world context to the Direct3D 9 device. The device is looked up
 * again on each call, and without one the calls skip their device work and still report success.
 * Perspective and screen transforms meet in SetTransforms, which gives the same pair of matrices
 * to the device and to the engine.
 */
#include "Qualtro3D_DX90/3DCameraDX90.h"

#include <cstring>

#include "Qualtro3D/3DWorld.h"
#include "Qualtro3D_DX90/3DEngineDX90.h"
#include "Qualtro3D_DX90/DX90Device.h"

C3DCameraDX90::C3DCameraDX90(WorldContext* context) : C3DCamera(context)
{
    std::memset(&m_gammaRamp, 0, sizeof(m_gammaRamp));
}

// The device copy serves fixed-function drawing. The engine copy marks the transforms dirty, so
// the next CommitTransforms can pass them to a vertex shader; with only one of the two set, the
// two kinds of drawing would disagree.
void C3DCameraDX90::SetTransforms(const C3DMatrix* projection, const C3DMatrix* view)
{
    IDirect3DDevice9* dev = DeviceDX90(m_pContext);
    if (!dev)
        return;
    dev->SetTransform(D3DTS_PROJECTION, reinterpret_cast<const D3DMATRIX*>(projection));
    dev->SetTransform(D3DTS_VIEW, reinterpret_cast<const D3DMATRIX*>(view));
    if (C3DEngineDX90* engine = EngineDX90(m_pContext)) {
        engine->SetProjectionMatrix(projection);
        engine->SetViewMatrix(view);
    }
}

void C3DCameraDX90::SetPerspectiveTransforms() { SetTransforms(&m_pContext->m_matProjection, &m_pContext->m_matView); }

void C3DCameraDX90::SetScreenTransforms()
{
    // Direct3D 9 puts pixel centres on whole screen coordinates, half a pixel from where texel
    // centres fall: screen-space drawing moves half a pixel up and left, so a texel drawn 1:1 fills
    // one pixel as under OpenGL. Clip x and y move by w times the offset in normalised units.
    C3DMatrix screen = m_pContext->m_matScreen;
    const float w = m_pContext->m_nRealWidth, h = m_pContext->m_nRealHeight;
    // Before a size is known the shift is left out, which avoids a division by zero.
    if (w > 0.0f && h > 0.0f)
        for (int row = 0; row < 4; row++) {
            // With row vectors column 3 yields clip w. At width 800 a pixel spans 2/800 of the
            // normalised range, so half a pixel is 1/800. Working on a copy keeps the shift from
            // adding up over calls.
            screen.m[row * 4 + 0] -= screen.m[row * 4 + 3] / w;
            screen.m[row * 4 + 1] += screen.m[row * 4 + 3] / h;
        }
    SetTransforms(&screen, &m_pContext->m_matScreenView);
}

QSTATUS C3DCameraDX90::ApplyGamma()
{
    WorldContext* ctx = m_pContext;
    BuildGammaRampDX90(m_gammaRamp, ctx->m_nGammaInitial, ctx->m_nGammaRed, ctx->m_nGammaGreen, ctx->m_nGammaBlue);
    if (IDirect3DDevice9* dev = DeviceDX90(ctx))
        dev->SetGammaRamp(0, D3DSGR_NO_CALIBRATION, &m_gammaRamp);
    return QS_OK;
}

QSTATUS C3DCameraDX90::SetViewport(int32_t x, int32_t y, int32_t width, int32_t height)
{
    IDirect3DDevice9* dev = DeviceDX90(m_pContext);
    if (!dev)
        return QS_OK;
    D3DVIEWPORT9 vp;
    // The fields are unsigned, so a negative argument would wrap to a huge value.
    vp.X = (DWORD)x;
    vp.Y = (DWORD)y;
    vp.Width = (DWORD)width;
    vp.Height = (DWORD)height;
    vp.MinZ = 0.0f;
    vp.MaxZ = 1.0f;
    dev->SetViewport(&vp);
    return QS_OK;
}

QSTATUS C3DCameraDX90::ResetScissor()
{
    if (IDirect3DDevice9* dev = DeviceDX90(m_pContext))
        dev->SetRenderState(D3DRS_SCISSORTESTENABLE, FALSE);
    return QS_OK;
}

QSTATUS C3DCameraDX90::SetScissor(int32_t x, int32_t y, int32_t width, int32_t height)
{
    IDirect3DDevice9* dev = DeviceDX90(m_pContext);
    if (!dev)
        return QS_OK;
    // Right and bottom are exclusive: x 10 and width 20 give 10 to 30, covering pixels 10 to 29.
    RECT rc = {x, y, x + width, y + height};
    dev->SetScissorRect(&rc);
    dev->SetRenderState(D3DRS_SCISSORTESTENABLE, TRUE);
    return QS_OK;
}
