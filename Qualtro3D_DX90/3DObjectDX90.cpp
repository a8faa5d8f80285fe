/*
 * Holds mesh vertices and indices in Direct3D 9 buffers and draws them, either through the
 * fixed-function pipeline or with the shader constant tables the engine currently points at.
 * InitConstruct creates the vertex buffer, Lock maps it into m_pVertices, and CommitVertices
 * unmaps it together with the index buffer. UploadVertices moves no vertices: it records render
 * flags and context settings into a state block that SetShaderConstants replays. For drawing,
 * BeginDraw sets object-wide state, ApplyEntryStates sets one material entry, and DrawEntry issues
 * the indexed call. The state block is dropped in OnDisplayReleased and recorded again in
 * OnDisplayRestored, while the buffers stay.
 */
#include "Qualtro3D_DX90/3DObjectDX90.h"

#include <d3dx9.h>

#include <algorithm>
#include <climits>
#include <initializer_list>
#include <cstring>

#include "Qualtro3D/3DCamera.h"
#include "Qualtro3D/3DTexture.h"
#include "Qualtro3D/3DWorld.h"
#include "Qualtro3D_DX90/3DEngineDX90.h"
#include "Qualtro3D_DX90/DX90Device.h"
#include "QualtroUtils/UtilsString.h"

namespace {

// The stride and offsets must match the vertex format beside them, because Direct3D derives its
// own offsets from the format. Here position takes 12 bytes, normal 12, two colours 4 each and one
// coordinate pair 8, which makes 40. An offset of -1 marks an element the record lacks.
const SVertexLayoutDX90 kLayoutNormal = {{40, 12, 24, 28, 32, -1, 0},
                                         D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX1,
                                         OBJKIND_DX90_NORMAL};
// Same as the normal record plus a second coordinate pair at offset 40, so the stride grows to 48.
const SVertexLayoutDX90 kLayoutMulti = {{48, 12, 24, 28, 32, 40, 0},
                                        D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX2,
                                        OBJKIND_DX90_MULTITEXTURES};
// Position, one colour and one coordinate pair: 12 + 4 + 8 = 24 bytes. The position is D3DFVF_XYZ,
// not pre-transformed, so these vertices still need the matrices that
// C3DObjectDX90Screen::SetupTransforms supplies.
const SVertexLayoutDX90 kLayoutScreen = {{24, -1, 12, -1, 16, -1, 0}, D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1,
                                         OBJKIND_DX90_SCREEN};
// No vertex record at all; C3DObjectDX90::InitConstruct refuses a stride of 0.
const SVertexLayoutDX90 kLayoutNone = {{0, -1, -1, -1, -1, -1, 0}, 0, OBJKIND_DX90_NONE};

// Vertex and index buffers are managed: read and written through their locks, kept over a device
// reset, and drawn from the device's own copy. (Drawing from system-memory buffers makes Wine's
// Direct3D 9 stream them through a large staging area of its own, tens of megabytes at the first
// draw.)
constexpr D3DPOOL kBufferPool = D3DPOOL_MANAGED;

// SetRenderState takes only DWORDs, so float states such as the point size travel as their bit
// pattern: 1.0f becomes 0x3F800000, not 1.
DWORD FloatBits(float f)
{
    // Copying the bytes avoids the undefined behaviour of reading a float through a DWORD pointer.
    DWORD d;
    std::memcpy(&d, &f, sizeof(d));
    return d;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// C3DObjectDX90

C3DObjectDX90::C3DObjectDX90(WorldContext* context, const SVertexLayoutDX90& layout)
    : C3DRendererObject(context, layout.vertex),
      m_pVertexBuffer(nullptr),
      m_nStride(0),
      m_nFVF(0),
      m_nKind(0),
      m_pStateBlock(nullptr),
      m_nLayoutFVF(layout.nFVF),
      m_nLayoutKind(layout.nKind)
{
}

C3DObjectDX90::~C3DObjectDX90()
{
    // A non-null m_pVertices means the buffer is still locked, so the lock is ended before the
    // reference is given up.
    if (m_pVertices && m_pVertexBuffer)
        m_pVertexBuffer->Unlock();
    if (m_pVertexBuffer)
        m_pVertexBuffer->Release();
    if (m_pStateBlock)
        m_pStateBlock->Release();
}

IDirect3DDevice9* C3DObjectDX90::Device() const { return DeviceDX90(m_pContext); }

C3DEngineDX90* C3DObjectDX90::Engine() const { return EngineDX90(m_pContext); }

// Can be called repeatedly, since each pointer is cleared once its object is released. The device
// objects go even when the base class then reports failure.
QSTATUS C3DObjectDX90::Release()
{
    if (m_pVertexBuffer) {
        if (m_pVertices)
            m_pVertexBuffer->Unlock();
        // The pointer led into the buffer's mapped memory, so it must be gone before the base
        // class runs.
        m_pVertices = nullptr;
        m_pVertexBuffer->Release();
        m_pVertexBuffer = nullptr;
    }
    if (m_pStateBlock) {
        m_pStateBlock->Release();
        m_pStateBlock = nullptr;
    }
    return QFailed(C3DRendererObject::Release()) ? QS_FAIL : QS_OK;
}

void C3DObjectDX90::SetupTransforms()
{
    C3DEngineDX90* engine = Engine();
    if (engine && engine->m_pCamera)
        engine->m_pCamera->SetPerspectiveTransforms();
}

// BeginDraw and DrawEntry use the device and the index buffer object without testing them, so this
// check has to come before either.
bool C3DObjectDX90::CanDraw() const { return Device() && m_pIndex; }

// Work grows with the pass: every pass sets transforms and the vertex stream, passes other than
// DRAW_GEOMETRY also replay the state block and constants, and DRAW_FULL adds the render states
// that follow live context switches.
void C3DObjectDX90::BeginDraw(DrawPass pass)
{
    IDirect3DDevice9* dev = Device();
    C3DEngineDX90* engine = Engine();
    WorldContext* ctx = m_pContext;
    uint32_t rf = m_nRenderFlags;
    // The recorded block goes first so that the single states below override it. Depth writing,
    // for example, is recorded from the render flag alone, while DRAW_FULL also requires
    // ctx->m_depthWrite.bCurrent.
    if (pass != DRAW_GEOMETRY && (rf & OBJRENDER_STATES)) {
        SetShaderConstants();
        // The state block turns the stencil off.
        if (engine && engine->m_nStencilMode != STENCIL_OFF)
            engine->ApplyStencilMode();
    }
    if (pass == DRAW_FULL) {
        dev->SetRenderState(D3DRS_ZENABLE, (rf & OBJRENDER_DEPTHTEST) ? TRUE : FALSE);
        dev->SetRenderState(D3DRS_ZWRITEENABLE, ((rf & OBJRENDER_DEPTHWRITE) && ctx->m_depthWrite.bCurrent) ? TRUE : FALSE);
        dev->SetRenderState(D3DRS_FOGENABLE, ((rf & OBJRENDER_FOG) && ctx->m_fog.bEnabled) ? TRUE : FALSE);
        // One condition switches both blending and alpha testing. Under the recorded default,
        // D3DCMP_ALWAYS, the test rejects nothing; it only discards pixels when
        // OBJRENDER_ALPHATEST recorded a stricter comparison.
        BOOL alpha = ((rf & OBJRENDER_ALPHA) && ctx->m_alpha.bCurrent) ? TRUE : FALSE;
        dev->SetRenderState(D3DRS_ALPHABLENDENABLE, alpha);
        dev->SetRenderState(D3DRS_ALPHATESTENABLE, alpha);
        dev->SetRenderState(D3DRS_SPECULARENABLE, ((rf & OBJRENDER_SPECULAR) && ctx->m_specular.bCurrent) ? TRUE : FALSE);
        dev->SetRenderState(D3DRS_FILLMODE,
                            ((rf & OBJRENDER_WIREFRAME) || ctx->m_bWireframe) ? D3DFILL_WIREFRAME : D3DFILL_SOLID);
        if (m_nCreateFlags & OBJCREATE_POINTSPRITE)
            dev->SetRenderState(D3DRS_POINTSIZE, FloatBits(m_fPointSize));
    }
    SetupTransforms();
    // A non-null table means C3DShaderDX90::Bind put a vertex shader on the device. Such a shader
    // does not see D3DTS_WORLD, so the matrix has to reach it through the engine as constants.
    if (engine && engine->m_pVertexConstants) {
        engine->SetWorldMatrix(m_pMatrix);
        engine->CommitTransforms();
    } else {
        dev->SetTransform(D3DTS_WORLD, reinterpret_cast<const D3DMATRIX*>(m_pMatrix));
    }
    dev->SetStreamSource(0, m_pVertexBuffer, 0, m_nStride);
    // Skipped while a pixel shader is bound: SetFVF would replace the vertex declaration that Bind
    // set, and the null shader would take the bound one off.
    if (!engine || !engine->m_pPixelConstants) {
        dev->SetFVF(m_nFVF);
        dev->SetPixelShader(nullptr);
    }
}

// Textures lie in m_ppTextures as four consecutive slots per entry, one for each stage: entry 2,
// stage 1 is slot 4 * 2 + 1 = 9.
void C3DObjectDX90::ApplyEntryStates(const C3DMaterialRange& entry, uint32_t m)
{
    IDirect3DDevice9* dev = Device();
    uint32_t rf = m_nRenderFlags;
    // Clears stage 0 first, so an entry without a texture does not inherit the one from the entry
    // drawn before it.
    dev->SetTexture(0, nullptr);
    if ((rf & OBJRENDER_MATERIAL) && m_pMaterials)
        dev->SetMaterial(reinterpret_cast<const D3DMATERIAL9*>(&m_pMaterials[m]));
    C3DTexture* stage0 = m_ppTextures ? m_ppTextures[4 * m] : nullptr;
    if ((rf & OBJRENDER_TEXTURE0) && stage0) {
        stage0->Apply(rf, 0);
    } else if (rf & OBJRENDER_DIRECTCOLOR) {
        // Without a texture, direct colour multiplies the vertex colour by the texture factor,
        // which SetShaderConstants loads from m_color. D3DTOP_MODULATE reads only arguments 1 and
        // 2; argument 0 matters to three-operand operations alone.
        dev->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        dev->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
        dev->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
        dev->SetTextureStageState(0, D3DTSS_ALPHAARG0, D3DTA_CURRENT);
        dev->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
        dev->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_TFACTOR);
        dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
        dev->SetTextureStageState(0, D3DTSS_COLORARG0, D3DTA_CURRENT);
        dev->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
        dev->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_TFACTOR);
    }
    if ((rf & OBJRENDER_TEXTURES123) && m_ppTextures) {
        for (uint32_t s = 1; s < 4; ++s) {
            C3DTexture* t = m_ppTextures[4 * m + s];
            // An empty slot leaves its stage as it was.
            if (t)
                t->Apply(rf, s);
        }
    }
}

// The index buffer and cull mode are set even for an entry that draws nothing. nBaseVertex is
// added to each index by Direct3D, and the count is in primitives, not indices: a triangle list of
// 12 indices has a count of 4.
void C3DObjectDX90::DrawEntry(uint32_t range, const C3DMaterialRange& entry, uint32_t material)
{
    IDirect3DDevice9* dev = Device();
    m_pIndex->Apply(&entry);
    dev->SetRenderState(D3DRS_CULLMODE, IndexedCullDX90(entry.nCullMode));
    // The count is signed here but unsigned in the call below, where -1 would turn into 4294967295
    // primitives.
    if (entry.nPrimitiveCount <= 0)
        return;
    dev->DrawIndexedPrimitive(PrimitiveTypeDX90(entry.nPrimitiveType), entry.nBaseVertex, 0,
                              (UINT)entry.nVertexCount, (UINT)entry.nStartIndex, (UINT)entry.nPrimitiveCount);
}

// Prepares the device as for a full draw of one range but issues no draw, so the states stay in
// place for whatever the caller draws next. When GetDrawEntry finds no entry, only the object-wide
// part has been set.
void C3DObjectDX90::ApplyRangeStates(uint32_t range)
{
    if (!CanDraw())
        return;
    BeginDraw(DRAW_FULL);
    uint32_t m;
    if (const C3DMaterialRange* entry = GetDrawEntry(range, &m)) {
        ApplyEntryStates(*entry, m);
        m_pIndex->Apply(entry);
    }
}

// A non-indexed draw from whatever stream, vertex format and transforms are already on the device;
// this method sets none of them, so something like ApplyRangeStates must have run before.
void C3DObjectDX90::DrawPrimitives(uint32_t ignored, uint32_t start, uint32_t count, int32_t primitiveType,
                                   int32_t cullMode)
{
    IDirect3DDevice9* dev = Device();
    if (!dev)
        return;
    if (m_nCreateFlags & OBJCREATE_POINTSPRITE)
        dev->SetRenderState(D3DRS_POINTSIZE, FloatBits(m_fPointSize));
    // Set on each call, so a changed m_color takes effect without recording the state block again.
    dev->SetRenderState(D3DRS_TEXTUREFACTOR, m_color);
    // Uses DrawCullDX90, whereas indexed draws go through IndexedCullDX90; the two conversions are
    // separate and should not be swapped.
    dev->SetRenderState(D3DRS_CULLMODE, DrawCullDX90(cullMode));
    if (count == 0)
        return;
    dev->DrawPrimitive(PrimitiveTypeDX90(primitiveType), start, count);
}

void* C3DObjectDX90::GetVertexData(uint8_t* outStride)
{
    // The narrowing is harmless for the layouts defined above, whose largest stride is 48.
    if (outStride)
        *outStride = (uint8_t)m_nStride;
    // No reference is added, so the pointer holds only until Release, InitConstruct or the
    // destructor drops the buffer.
    return m_pVertexBuffer;
}

// Creates an empty buffer of vertexCount records; the caller fills it between Lock and
// CommitVertices. If the base class fails, an existing buffer is kept; after that step the old one
// is dropped, and any later failure leaves none.
QSTATUS C3DObjectDX90::InitConstruct(uint32_t materialCount, uint32_t vertexCount, uint32_t indexCount)
{
    if (QFailed(C3DRendererObject::InitConstruct(materialCount, vertexCount, indexCount)))
        return QS_FAIL;
    // Stride, format and kind stay 0 until this point, because the constructor stores the layout
    // values separately.
    m_nStride = m_layout.nStride;
    m_nFVF = m_nLayoutFVF;
    m_nKind = m_nLayoutKind;
    if (m_pVertexBuffer) {
        if (m_pVertices)
            m_pVertexBuffer->Unlock();
        m_pVertices = nullptr;
        m_pVertexBuffer->Release();
        m_pVertexBuffer = nullptr;
    }
    IDirect3DDevice9* dev = Device();
    // The division guards the size computed below against wrapping. With a stride of 40 the limit
    // is 107374182 vertices; one more would give 4294967320 bytes, which wraps to 24 in 32 bits.
    if (!dev || m_nStride == 0 || vertexCount == 0 || vertexCount > UINT_MAX / m_nStride)
        return QS_FAIL;
    if (FAILED(dev->CreateVertexBuffer(vertexCount * m_nStride, 0, m_nFVF, kBufferPool,
                                       &m_pVertexBuffer, nullptr))) {
        m_pVertexBuffer = nullptr;
        return QS_FAIL;
    }
    return QS_OK;
}

// Maps the whole buffer for reading and writing. m_pVertices doubles as the locked flag, so a
// second call does not lock again and a single CommitVertices ends the lock. When mapping fails
// m_pVertices stays null, which callers must check before writing.
void C3DObjectDX90::Lock()
{
    C3DRendererObject::Lock();
    if (m_pVertexBuffer && !m_pVertices) {
        void* p = nullptr;
        if (SUCCEEDED(m_pVertexBuffer->Lock(0, 0, &p, 0)))
            m_pVertices = static_cast<uint8_t*>(p);
    }
}

void C3DObjectDX90::CommitVertices(int upload)
{
    // Runs while m_pVertices still points at mapped memory; after the Unlock below the vertices
    // can no longer be reached through it.
    C3DRendererObject::CommitVertices(upload);
    if (m_pVertexBuffer && m_pVertices)
        m_pVertexBuffer->Unlock();
    m_pVertices = nullptr;
    // The index buffer is unlocked along with the vertices, as Direct3D needs both unlocked before
    // they are drawn from.
    if (m_pIndex)
        m_pIndex->Unlock(upload);
}

// Between BeginStateBlock and EndStateBlock the Set calls are captured instead of applied, so the
// device's current state does not change. Render flags, lights, fog and ambient colour are frozen
// as they are now; a later change to them needs another call here before the block reflects it.
// The old block is released first, so after a failure there is none and SetShaderConstants simply
// skips the replay.
QSTATUS C3DObjectDX90::UploadVertices()
{
    IDirect3DDevice9* dev = Device();
    if (m_pStateBlock) {
        m_pStateBlock->Release();
        m_pStateBlock = nullptr;
    }
    if (!dev)
        return QS_FAIL;
    WorldContext* ctx = m_pContext;
    uint32_t rf = m_nRenderFlags;
    if (FAILED(dev->BeginStateBlock()))
        return QS_FAIL;

    // Baseline for all four stages: nothing bound and every stage disabled. Later calls in the
    // recording override it, since the last value set for a state is the one the block keeps.
    for (DWORD s = 0; s < 4; ++s) {
        dev->SetTexture(s, nullptr);
        dev->LightEnable(s, FALSE);
        dev->SetTextureStageState(s, D3DTSS_COLOROP, D3DTOP_DISABLE);
        dev->SetTextureStageState(s, D3DTSS_COLORARG0, D3DTA_CURRENT);
        dev->SetTextureStageState(s, D3DTSS_COLORARG1, D3DTA_CURRENT);
        dev->SetTextureStageState(s, D3DTSS_COLORARG2, D3DTA_CURRENT);
        dev->SetTextureStageState(s, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
        dev->SetTextureStageState(s, D3DTSS_ALPHAARG0, D3DTA_CURRENT);
        dev->SetTextureStageState(s, D3DTSS_ALPHAARG1, D3DTA_CURRENT);
        dev->SetTextureStageState(s, D3DTSS_ALPHAARG2, D3DTA_CURRENT);
        dev->SetSamplerState(s, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
        dev->SetSamplerState(s, D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP);
        dev->SetSamplerState(s, D3DSAMP_ADDRESSW, D3DTADDRESS_WRAP);
        dev->SetTextureStageState(s, D3DTSS_TEXCOORDINDEX, 0);
    }
    if (!(rf & OBJRENDER_TEXTURE0))
        dev->SetTexture(0, nullptr);

    // Chooses what stage 0 multiplies: direct colour takes the factor times the texture, or times
    // the vertex colour when there is no texture; otherwise it is texture times vertex colour. For
    // example, an m_color of 0x80FFFFFF over an opaque untextured vertex gives an alpha of 0x80.
    DWORD arg1, arg2;
    if (rf & OBJRENDER_DIRECTCOLOR) {
        arg1 = D3DTA_TFACTOR;
        arg2 = (rf & OBJRENDER_TEXTURE0) ? D3DTA_TEXTURE : D3DTA_DIFFUSE;
    } else {
        arg1 = D3DTA_TEXTURE;
        arg2 = D3DTA_DIFFUSE;
    }
    dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    dev->SetTextureStageState(0, D3DTSS_COLORARG0, D3DTA_CURRENT);
    dev->SetTextureStageState(0, D3DTSS_COLORARG1, arg1);
    dev->SetTextureStageState(0, D3DTSS_COLORARG2, arg2);
    dev->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    dev->SetTextureStageState(0, D3DTSS_ALPHAARG0, D3DTA_CURRENT);
    dev->SetTextureStageState(0, D3DTSS_ALPHAARG1, arg1);
    dev->SetTextureStageState(0, D3DTSS_ALPHAARG2, arg2);

    // Only the blend factors are recorded; blending itself is switched on or off by BeginDraw.
    dev->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    dev->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    dev->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_ALWAYS);
    dev->SetRenderState(D3DRS_ALPHAREF, 0);
    dev->SetRenderState(D3DRS_CLIPPING, TRUE);
    dev->SetRenderState(D3DRS_CLIPPLANEENABLE, 0);
    dev->SetRenderState(D3DRS_STENCILENABLE, FALSE);
    dev->SetRenderState(D3DRS_VERTEXBLEND, D3DVBF_DISABLE);
    dev->SetRenderState(D3DRS_INDEXEDVERTEXBLENDENABLE, FALSE);
    dev->SetRenderState(D3DRS_AMBIENT, ctx->m_colorAmbient);
    dev->SetRenderState(D3DRS_SHADEMODE, D3DSHADE_GOURAUD);
    // Keeps lighting correct when the world matrix scales the object, which would otherwise change
    // the length of the normals.
    dev->SetRenderState(D3DRS_NORMALIZENORMALS, TRUE);
    dev->SetRenderState(D3DRS_DITHERENABLE, FALSE);
    dev->SetRenderState(D3DRS_LOCALVIEWER, FALSE);
    dev->SetRenderState(D3DRS_TEXTUREFACTOR, m_color);

    for (DWORD s = 0; s < 3; ++s)
        dev->SetTextureStageState(s, D3DTSS_TEXCOORDINDEX, 0);
    dev->SetTexture(1, nullptr);
    dev->LightEnable(1, FALSE);
    dev->SetTexture(2, nullptr);
    dev->LightEnable(2, FALSE);
    dev->SetTextureStageState(2, D3DTSS_COLOROP, D3DTOP_DISABLE);
    dev->SetTextureStageState(2, D3DTSS_COLORARG0, D3DTA_CURRENT);
    dev->SetTextureStageState(2, D3DTSS_COLORARG1, D3DTA_CURRENT);
    dev->SetTextureStageState(2, D3DTSS_COLORARG2, D3DTA_CURRENT);
    dev->SetTextureStageState(2, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    dev->SetTextureStageState(2, D3DTSS_ALPHAARG0, D3DTA_CURRENT);
    dev->SetTextureStageState(2, D3DTSS_ALPHAARG1, D3DTA_CURRENT);
    dev->SetTextureStageState(2, D3DTSS_ALPHAARG2, D3DTA_CURRENT);

    // Overrides the disabled lights recorded above. Only lights 0 and 1 follow the context.
    dev->LightEnable(0, ((rf & OBJRENDER_LIGHTS) && ctx->m_lights[0].bEnabled) ? TRUE : FALSE);
    dev->LightEnable(1, ((rf & OBJRENDER_LIGHTS) && ctx->m_lights[1].bEnabled) ? TRUE : FALSE);
    dev->LightEnable(2, FALSE);

    dev->SetRenderState(D3DRS_FOGENABLE, ((rf & OBJRENDER_FOG) && ctx->m_fog.bEnabled) ? TRUE : FALSE);
    dev->SetRenderState(D3DRS_LIGHTING, ((rf & OBJRENDER_LIGHTING) && ctx->m_lighting.bCurrent) ? TRUE : FALSE);
    dev->SetRenderState(D3DRS_SPECULARENABLE, ((rf & OBJRENDER_SPECULAR) && ctx->m_specular.bCurrent) ? TRUE : FALSE);
    dev->SetRenderState(D3DRS_ZENABLE, (rf & OBJRENDER_DEPTHTEST) ? TRUE : FALSE);
    dev->SetRenderState(D3DRS_ZWRITEENABLE, (rf & OBJRENDER_DEPTHWRITE) ? TRUE : FALSE);

    // With a material, diffuse and ambient come from the first vertex colour, specular from the
    // second, and emission from the material ApplyEntryStates sets. Without one, all four read the
    // second vertex colour.
    if (rf & OBJRENDER_MATERIAL) {
        dev->SetRenderState(D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_COLOR1);
        dev->SetRenderState(D3DRS_SPECULARMATERIALSOURCE, D3DMCS_COLOR2);
        dev->SetRenderState(D3DRS_AMBIENTMATERIALSOURCE, D3DMCS_COLOR1);
        dev->SetRenderState(D3DRS_EMISSIVEMATERIALSOURCE, D3DMCS_MATERIAL);
    } else {
        dev->SetRenderState(D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_COLOR2);
        dev->SetRenderState(D3DRS_SPECULARMATERIALSOURCE, D3DMCS_COLOR2);
        dev->SetRenderState(D3DRS_AMBIENTMATERIALSOURCE, D3DMCS_COLOR2);
        dev->SetRenderState(D3DRS_EMISSIVEMATERIALSOURCE, D3DMCS_COLOR2);
    }
    // The vertex colour sources chosen above count only while this is on.
    dev->SetRenderState(D3DRS_COLORVERTEX, TRUE);

    // Replaces the always-pass comparison: with a reference of 1, pixels of alpha 0 are dropped
    // and those of 1 to 255 stay.
    if (rf & OBJRENDER_ALPHATEST) {
        dev->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        dev->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
        dev->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
        dev->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL);
        dev->SetRenderState(D3DRS_ALPHAREF, 1);
    }

    // Must be reached once recording has begun, otherwise the device stays in recording mode; keep
    // early returns out of the code above.
    IDirect3DStateBlock9* block = nullptr;
    if (FAILED(dev->EndStateBlock(&block)))
        return QS_FAIL;
    m_pStateBlock = block;
    return QS_OK;
}

// Replays the recorded block, then feeds the current colour and flags to whichever constant tables
// are bound. The block comes first because it holds older values, including the texture factor and
// empty texture stages.
void C3DObjectDX90::SetShaderConstants()
{
    IDirect3DDevice9* dev = Device();
    if (!dev)
        return;
    if (m_pStateBlock)
        m_pStateBlock->Apply();
    dev->SetRenderState(D3DRS_TEXTUREFACTOR, m_color);
    C3DEngineDX90* engine = Engine();
    if (!engine)
        return;
    uint32_t rf = m_nRenderFlags;
    if (engine->m_pVertexConstants) {
        if (rf & OBJRENDER_DIRECTCOLOR) {
            // m_color is packed as alpha, red, green, blue from the top byte down, while the
            // vector wants red first. 0xFF804020 becomes about (0.502, 0.251, 0.125, 1.0).
            D3DXVECTOR4 c(((m_color >> 16) & 0xFF) / 255.0f, ((m_color >> 8) & 0xFF) / 255.0f,
                          (m_color & 0xFF) / 255.0f, ((m_color >> 24) & 0xFF) / 255.0f);
            engine->m_pVertexConstants->SetVector(dev, "u_direct_color", &c);
            engine->m_pVertexConstants->SetBool(dev, "u_is_direct_color", TRUE);
        } else {
            engine->m_pVertexConstants->SetBool(dev, "u_is_direct_color", FALSE);
        }
    }
    if (engine->m_pPixelConstants) {
        // The shader is told to sample a texture unless the object uses direct colour without
        // OBJRENDER_TEXTURE0.
        BOOL hasTexture = TRUE;
        if (rf & OBJRENDER_DIRECTCOLOR)
            hasTexture = (rf & OBJRENDER_TEXTURE0) ? TRUE : FALSE;
        engine->m_pPixelConstants->SetBool(dev, "u_has_texture", hasTexture);
        // The replayed block cleared all four texture stages, so the textures noted by
        // C3DShaderDX90::Bind have to go back on.
        engine->RebindShaderTextures();
    }
}

// Only the state block is rebuilt; the managed buffers keep their contents over the reset and need
// no refill.
QSTATUS C3DObjectDX90::OnDisplayRestored(int flag)
{
    UploadVertices();
    return QS_OK;
}

// Direct3D 9 refuses to reset a device while a state block is still held, so it has to go before
// the reset.
QSTATUS C3DObjectDX90::OnDisplayReleased(int flag)
{
    if (m_pStateBlock) {
        m_pStateBlock->Release();
        m_pStateBlock = nullptr;
    }
    return QS_OK;
}

// ---------------------------------------------------------------------------------------------
// Kinds

C3DObjectDX90Normal::C3DObjectDX90Normal(WorldContext* context) : C3DObjectDX90(context, kLayoutNormal) {}

C3DObjectDX90MultiTextures::C3DObjectDX90MultiTextures(WorldContext* context)
    : C3DObjectDX90(context, kLayoutMulti)
{
}

C3DObjectDX90Screen::C3DObjectDX90Screen(WorldContext* context) : C3DObjectDX90(context, kLayoutScreen) {}

// Called through the virtual in BeginDraw, this swaps the camera's perspective matrices for its
// screen ones; the rest of the drawing path is shared.
void C3DObjectDX90Screen::SetupTransforms()
{
    C3DEngineDX90* engine = Engine();
    if (engine && engine->m_pCamera)
        engine->m_pCamera->SetScreenTransforms();
}

C3DObjectDX90PointSprite::C3DObjectDX90PointSprite(WorldContext* context) : C3DObjectDX90(context, kLayoutNone) {}

QSTATUS C3DObjectDX90PointSprite::InitConstruct(uint32_t materialCount, uint32_t vertexCount, uint32_t indexCount)
{
    WriteLog(m_pContext->m_szLogPath, 0, u"# C3DObjectDX90PointSprite::InitConstruct not implemented !\n");
    return QS_OK;
}

void C3DObjectDX90PointSprite::Lock() {}

// ---------------------------------------------------------------------------------------------
// Index buffers

C3DObjectIndexDX90::C3DObjectIndexDX90(WorldContext* context, uint32_t elementSize, D3DFORMAT format)
    : C3DObjectIndex(context), m_pIndexBuffer(nullptr), m_nElementSize(elementSize), m_format(format)
{
}

C3DObjectIndexDX90::~C3DObjectIndexDX90()
{
    if (m_pIndexBuffer) {
        if (m_pIndices)
            m_pIndexBuffer->Unlock();
        m_pIndexBuffer->Release();
    }
}

IDirect3DDevice9* C3DObjectIndexDX90::Device() const { return DeviceDX90(m_pContext); }

// The base result is kept aside so that the buffer is released even when the base class fails.
QSTATUS C3DObjectIndexDX90::Release()
{
    QSTATUS s = C3DObjectIndex::Release();
    if (m_pIndexBuffer) {
        if (m_pIndices)
            m_pIndexBuffer->Unlock();
        m_pIndices = nullptr;
        m_pIndexBuffer->Release();
        m_pIndexBuffer = nullptr;
    }
    return QFailed(s) ? QS_FAIL : QS_OK;
}

// The whole buffer is bound whatever the range, because DrawEntry passes the start index to the
// draw call itself.
void C3DObjectIndexDX90::Apply(const C3DMaterialRange* range)
{
    if (IDirect3DDevice9* dev = Device())
        dev->SetIndices(m_pIndexBuffer);
}

// Drops the old buffer before anything can fail, so an unsuccessful call leaves no buffer, and
// Lock then does nothing.
QSTATUS C3DObjectIndexDX90::Init(uint32_t rangeCount, uint32_t indexCount)
{
    if (m_pIndexBuffer) {
        if (m_pIndices)
            m_pIndexBuffer->Unlock();
        m_pIndices = nullptr;
        m_pIndexBuffer->Release();
        m_pIndexBuffer = nullptr;
    }
    if (QFailed(C3DObjectIndex::Init(rangeCount, indexCount)))
        return QS_FAIL;
    IDirect3DDevice9* dev = Device();
    // The same wrap guard as for vertices: with 4-byte indices the limit is 1073741823.
    if (!dev || indexCount == 0 || indexCount > UINT_MAX / m_nElementSize)
        return QS_FAIL;
    if (FAILED(dev->CreateIndexBuffer(indexCount * m_nElementSize, 0, m_format, kBufferPool,
                                      &m_pIndexBuffer, nullptr))) {
        m_pIndexBuffer = nullptr;
        return QS_FAIL;
    }
    return QS_OK;
}

// As with the vertices, a non-null m_pIndices marks the buffer as locked, so locks do not nest.
void C3DObjectIndexDX90::Lock()
{
    if (m_pIndexBuffer && !m_pIndices) {
        void* p = nullptr;
        if (SUCCEEDED(m_pIndexBuffer->Lock(0, 0, &p, 0)))
            m_pIndices = static_cast<uint8_t*>(p);
    }
}

// Harmless when nothing is locked, which lets CommitVertices call it without checking.
void C3DObjectIndexDX90::Unlock(int upload)
{
    if (m_pIndexBuffer && m_pIndices)
        m_pIndexBuffer->Unlock();
    m_pIndices = nullptr;
}
