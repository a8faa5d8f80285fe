/*
 * Draws stencil shadows by counting volume faces that pass the depth test. Init sets up the base
 * class and then a four-vertex screen quad, and Render runs RenderCaster for each caster.
 * RenderCaster refits the quad through UpdateQuad, counts the caster's volume into the stencil
 * buffer with colour and depth writes off, then blends the quad over the pixels whose count is not
 * 0. The device is fetched from the world context at each use, so Init and RenderCaster fail while
 * there is none.
 */
#include "Qualtro3D_DX90/3DStencilShadowDX90.h"

#include "Qualtro3D/3DWorld.h"
#include "Qualtro3D_DX90/DX90Device.h"

namespace {

// Field order and packing must match kShadeFVF: four floats for the transformed position, then the
// colour, 20 bytes in all.
struct SShadeVertex {
    float x, y, z, rhw;
    DWORD color;
};

constexpr DWORD kShadeFVF = D3DFVF_XYZRHW | D3DFVF_DIFFUSE;

// A pixel's count changes where a volume face passes the depth test; KEEP on ZFAIL leaves it alone
// where nearer scene geometry hides the face.
void SetVolumeStates(IDirect3DDevice9* dev, D3DSTENCILOP pass, D3DCULL cull)
{
    dev->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_ALWAYS);
    dev->SetRenderState(D3DRS_STENCILZFAIL, D3DSTENCILOP_KEEP);
    dev->SetRenderState(D3DRS_STENCILFAIL, D3DSTENCILOP_KEEP);
    dev->SetRenderState(D3DRS_STENCILPASS, pass);
    dev->SetRenderState(D3DRS_CULLMODE, cull);
    dev->SetFVF(D3DFVF_XYZ);
}

// Vertices that do not fill a triangle are dropped: a count of 7 draws 2 triangles. A null list
// draws nothing.
void DrawList(IDirect3DDevice9* dev, const C3DVector* positions, uint32_t count)
{
    if (positions && count >= 3)
        dev->DrawPrimitiveUP(D3DPT_TRIANGLELIST, count / 3, positions, sizeof(C3DVector));
}

}  // namespace

C3DStencilShadowDX90::C3DStencilShadowDX90(WorldContext* context)
    : C3DStencilShadow(context), m_pQuad(nullptr), m_nQuadWidth(0), m_nQuadHeight(0)
{
}

C3DStencilShadowDX90::~C3DStencilShadowDX90()
{
    if (m_pQuad)
        m_pQuad->Release();
}

QSTATUS C3DStencilShadowDX90::UpdateQuad()
{
    SRenderDeviceDX90* rec = RenderDeviceDX90(m_pContext);
    if (!rec || !m_pQuad)
        return QS_FAIL;
    // The quad is in screen pixels (pre-transformed), so it spans the real back buffer.
    UINT w = rec->pp.BackBufferWidth;
    UINT h = rec->pp.BackBufferHeight;
    if (w == m_nQuadWidth && h == m_nQuadHeight)
        return QS_OK;
    void* p = nullptr;
    if (FAILED(m_pQuad->Lock(0, 0, &p, 0)) || !p)
        return QS_FAIL;
    SShadeVertex* v = static_cast<SShadeVertex*>(p);
    // The strip order bottom-left, top-left, bottom-right, top-right gives clockwise triangles,
    // which survive the D3DCULL_CCW of the shading step.
    v[0] = {0.0f, (float)h, 0.0f, 1.0f, 0xFF000000};
    v[1] = {0.0f, 0.0f, 0.0f, 1.0f, 0xFF000000};
    v[2] = {(float)w, (float)h, 0.0f, 1.0f, 0xFF000000};
    v[3] = {(float)w, 0.0f, 0.0f, 1.0f, 0xFF000000};
    m_pQuad->Unlock();
    // The size is recorded after the write, so a failed lock is tried again on the next call.
    m_nQuadWidth = w;
    m_nQuadHeight = h;
    return QS_OK;
}

QSTATUS C3DStencilShadowDX90::Init(uint32_t casterCount, C3DColor shadowColor)
{
    if (QFailed(C3DStencilShadow::Init(casterCount, shadowColor)))
        return QS_FAIL;
    IDirect3DDevice9* dev = DeviceDX90(m_pContext);
    if (!dev)
        return QS_FAIL;
    // A repeated Init replaces the quad, so the old buffer's reference must be dropped first.
    if (m_pQuad) {
        m_pQuad->Release();
        m_pQuad = nullptr;
    }
    if (FAILED(dev->CreateVertexBuffer(4 * sizeof(SShadeVertex), D3DUSAGE_WRITEONLY, kShadeFVF, D3DPOOL_MANAGED,
                                       &m_pQuad, nullptr))) {
        m_pQuad = nullptr;
        return QS_FAIL;
    }
    // No back buffer has this size, so the UpdateQuad below is forced to write the new buffer.
    m_nQuadWidth = m_nQuadHeight = 0xFFFFFFFF;
    return UpdateQuad();
}

QSTATUS C3DStencilShadowDX90::Release()
{
    if (m_pQuad) {
        m_pQuad->Release();
        m_pQuad = nullptr;
    }
    return QFailed(C3DStencilShadow::Release()) ? QS_FAIL : QS_OK;
}

QSTATUS C3DStencilShadowDX90::Render()
{
    // One failing caster does not stop the rest; the failure is still reported at the end.
    QSTATUS result = QS_OK;
    for (uint32_t k = 0; k < m_nCasters; ++k) {
        if (QFailed(RenderCaster(k)))
            result = QS_FAIL;
    }
    return result;
}

QSTATUS C3DStencilShadowDX90::RenderCaster(uint32_t caster)
{
    IDirect3DDevice9* dev = DeviceDX90(m_pContext);
    if (!dev || caster >= m_nCasters)
        return QS_FAIL;
    const C3DShadowCaster& c = m_pCasters[caster];
    // A caster without side geometry has nothing to count, which is a success and not an error.
    if (!c.pSide || c.nSide == 0)
        return QS_OK;
    UpdateQuad();

    dev->SetTransform(D3DTS_WORLD, reinterpret_cast<const D3DMATRIX*>(&m_matrix));

    dev->SetRenderState(D3DRS_LIGHTING, FALSE);
    dev->SetRenderState(D3DRS_COLORVERTEX, TRUE);
    dev->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATER);
    dev->SetRenderState(D3DRS_ALPHAREF, 1);
    dev->SetTexture(0, nullptr);
    dev->SetRenderState(D3DRS_SHADEMODE, D3DSHADE_GOURAUD);
    dev->SetRenderState(D3DRS_STENCILENABLE, TRUE);
    dev->SetRenderState(D3DRS_ZENABLE, TRUE);
    // Volumes are tested against the scene's depth but must not write it, or one face would hide
    // another from the count.
    dev->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    dev->SetRenderState(D3DRS_COLORWRITEENABLE, 0);
    dev->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    dev->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
    dev->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    dev->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    dev->SetRenderState(D3DRS_STENCILMASK, 0xFFFFFFFF);
    dev->SetRenderState(D3DRS_STENCILWRITEMASK, 0xFFFFFFFF);
    dev->SetRenderState(D3DRS_STENCILREF, 1);

    // Pass A: front faces count up.
    SetVolumeStates(dev, D3DSTENCILOP_INCR, D3DCULL_CCW);
    DrawList(dev, c.pSide, c.nSide);
    if (c.pCap && c.nCap) {
        SetVolumeStates(dev, D3DSTENCILOP_INCR, D3DCULL_CCW);
        DrawList(dev, c.pCap, c.nCap);
    }
    // Pass B: back faces count down.
    SetVolumeStates(dev, D3DSTENCILOP_DECRSAT, D3DCULL_CW);
    DrawList(dev, c.pSide, c.nSide);

    // Shade: the screen is multiplied by the shadow colour where the count is not 0.
    dev->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    dev->SetRenderState(D3DRS_COLORWRITEENABLE, 0xF);
    dev->SetRenderState(D3DRS_LIGHTING, FALSE);
    dev->SetRenderState(D3DRS_TEXTUREFACTOR, m_shadowColor);
    dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    dev->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TFACTOR);
    dev->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    // The result is source times destination: a shadow colour channel of 128 turns a screen value
    // of 200 into about 100.
    dev->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_DESTCOLOR);
    dev->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ZERO);
    // The test compares this reference with the stored count, so pixels with a count of 0 are left
    // untouched.
    dev->SetRenderState(D3DRS_STENCILREF, 0);
    dev->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_NOTEQUAL);
    dev->SetRenderState(D3DRS_STENCILZFAIL, D3DSTENCILOP_KEEP);
    dev->SetRenderState(D3DRS_STENCILFAIL, D3DSTENCILOP_KEEP);
    dev->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_KEEP);
    dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
    dev->SetFVF(kShadeFVF);
    // DrawPrimitiveUP clears stream 0, so the quad must be bound again after the volumes are
    // drawn.
    dev->SetStreamSource(0, m_pQuad, 0, sizeof(SShadeVertex));
    dev->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2);

    // Blending, stencil and depth writes are put back here. The world matrix, lighting, cull mode
    // and texture stages keep the values set above, so later drawing must set its own.
    dev->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    dev->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    dev->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    dev->SetRenderState(D3DRS_STENCILENABLE, FALSE);
    dev->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);

    if (m_bShowConstruct) {
        dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        dev->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TFACTOR);
        dev->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
        dev->SetRenderState(D3DRS_TEXTUREFACTOR, 0xFFFFFFFF);
        dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        dev->SetRenderState(D3DRS_FILLMODE, D3DFILL_WIREFRAME);
        dev->SetFVF(D3DFVF_XYZ);
        DrawList(dev, c.pSide, c.nSide);
        DrawList(dev, c.pCap, c.nCap);
        dev->SetRenderState(D3DRS_FILLMODE, D3DFILL_SOLID);
    }
    return QS_OK;
}
