/*
 * Shows the loading picture and, over it, a progress bar. CLoading and CProgressBar build their
 * quads with the same helpers, load their textures in Load and leave the geometry to
 * UpdateComponents, which has to run again when the screen's size or scales change. Progress runs
 * through SetRange and Step; both rewrite just the fill quad from GetFraction. The bar's Render
 * draws the loading picture first, so one call draws the whole screen.
 */
#include "HiddenObjects/src.v3/screen/Loading.h"

#include "HiddenObjects/src.v3/core/GameWorldBase.h"
#include "HiddenObjects/src.v3/screen/ProgressBar.h"
#include "Qualtro3D/3DEngine.h"
#include "Qualtro3D/3DObject.h"
#include "Qualtro3D/3DTexture.h"
#include "Qualtro3D_ToolBox/ManagedWorld/AutoLoaders.h"
#include "QualtroUtils/UtilsParameters.h"

namespace {

constexpr uint32_t QUAD_CREATE_FLAGS = 0x28010;
constexpr uint32_t QUAD_RENDER_TEXTURED = 0x20C29;
constexpr uint32_t QUAD_RENDER_COLOURED = 0x20429;

// One quad per material m over vertices 4m..4m+3 (top-left, top-right, bottom-left, bottom-right).
bool BuildQuads(C3DObject* object, uint32_t count)
{
    // Each quad takes four vertices and four indices, drawn as a strip of two triangles.
    if (!object || QFailed(object->InitConstruct(count, 4 * count, 4 * count)))
        return false;
    object->Lock();
    for (uint32_t m = 0; m < count; m++) {
        for (uint32_t k = 0; k < 4; k++)
            object->SetIndex(4 * m + k, k);
        // The index values start at 0 again for each material and the range supplies the vertex
        // base: material 2 uses vertices 8 to 11 through indices 0 to 3.
        object->SetMaterialRange(m, (int32_t)(4 * m), 4, (int32_t)(4 * m), 4, 2, PRIM_TRIANGLESTRIP, 0, (int32_t)m);
    }
    return true;
}

// Writes the four corners in strip order, with texture coordinates from (0, 0) to (u1, v1). The
// callers lock the object before and commit the vertices after.
void SetQuad(C3DObject* object, uint32_t m, float x0, float y0, float x1, float y1, float u1, float v1,
             C3DColor color)
{
    object->SetVertex(4 * m + 0, x0, y0, 0, color, 0, 0, 0, 0, -1, 0xFFFFFFFFu);
    object->SetVertex(4 * m + 1, x1, y0, 0, color, u1, 0, 0, 0, -1, 0xFFFFFFFFu);
    object->SetVertex(4 * m + 2, x0, y1, 0, color, 0, v1, 0, 0, -1, 0xFFFFFFFFu);
    object->SetVertex(4 * m + 3, x1, y1, 0, color, u1, v1, 0, 0, -1, 0xFFFFFFFFu);
}

}  // namespace

uint32_t CLoading::TextureSource() const
{
    // Without a resources service the pictures come from the packer source.
    return m_services.resources ? m_services.resources->GetTextureSource() : (uint32_t)LOAD_SOURCE_PACKER;
}

QSTATUS CLoading::Load()
{
    WorldContext* ctx = m_pContext;
    C3DEngine* engine = ctx->m_p3DEngine;
    CParameters* app = ctx->m_pAppParams;
    if (!engine || !app)
        return QS_FAIL;
    m_pBackdrop = engine->CreateObject(QUAD_CREATE_FLAGS, QUAD_RENDER_COLOURED);
    m_pPicture = engine->CreateObject(QUAD_CREATE_FLAGS, QUAD_RENDER_TEXTURED);
    if (!BuildQuads(m_pBackdrop, 1) || !BuildQuads(m_pPicture, 1))
        return QS_FAIL;
    SharedInfos* shared = ctx->m_pSharedInfos;
    // The reduction is a setting of the shared context, so it holds for this one load. It goes
    // back to 0 before the result is checked, so that a failed load does not leave it set.
    ctx->m_nTextureReduceShift = shared->m_nAssetHalvings;
    // The default name carries the picture's size.
    const char16_t* def = u"loading.1024x768.png";
    QSTATUS loaded =
        AutoLoad3DObjectTextureFromParam(TextureSource(), m_pPicture, TEXFLAG_SHARED, TEXTYPE_SPRITE,
                                         0, u"LOADING", u"LOADING_TEXTURE_PATH", def, app, ctx);
    ctx->m_nTextureReduceShift = 0;
    if (QFailed(loaded))
        return QS_FAIL;
    char16_t name[WORLD_TEXT_SIZE];
    // Read with the same key and default as the texture load, so that the size belongs to the
    // picture just loaded.
    app->GetString(u"LOADING", u"LOADING_TEXTURE_PATH", def, name, WORLD_TEXT_SIZE);
    int32_t size[2];
    // The default name gives 1024 and 768.
    ParseSizeFromFileName(size, name, "%dx%d");
    if (size[0] <= 0 || size[1] <= 0) {
        // No size in the name: the picture's own size.
        C3DTexture* texture = m_pPicture->GetTexture(0, 0);
        size[0] = texture ? (int32_t)texture->GetWidth() : -1;
        size[1] = texture ? (int32_t)texture->GetHeight() : -1;
    }
    // Reached with -1 when there was no texture to ask; a picture without a size cannot be laid
    // out.
    if (size[0] <= 0 || size[1] <= 0)
        return QS_FAIL;
    m_nWidth = size[0];
    m_nHeight = size[1];
    // The layout needs the size, so it comes after m_nWidth and m_nHeight are set.
    return UpdateComponents();
}

QSTATUS CLoading::Release()
{
    C3DEngine* engine = m_pContext->m_p3DEngine;
    if (engine) {
        if (m_pBackdrop)
            engine->DeleteObject(m_pBackdrop);
        if (m_pPicture)
            engine->DeleteObject(m_pPicture);
    }
    // Cleared pointers make a repeated Release harmless and let Render and UpdateComponents see
    // that nothing is loaded.
    m_pBackdrop = m_pPicture = nullptr;
    return QS_OK;
}

QSTATUS CLoading::UpdateComponents()
{
    WorldContext* ctx = m_pContext;
    if (!m_pBackdrop || !m_pPicture || m_nWidth <= 0 || m_nHeight <= 0)
        return QS_FAIL;
    float W = ctx->m_nVirtualWidth, H = ctx->m_nVirtualHeight;
    SDesignLayout layout;
    // The picture's own size serves as the design size, so the layout fits the picture, not the
    // game's design area, to the virtual screen.
    CGameWorldBase::ComputeDesignLayout(W, H, (float)m_nWidth, (float)m_nHeight, ctx->m_pSharedInfos->m_nAssetHalvings,
                                        false, &layout, nullptr, nullptr);
    C3DTexture* texture = m_pPicture->GetTexture(0, 0);
    // The key colour is forced opaque: 0x00336699 becomes 0xFF336699. Without a texture the
    // backdrop is black.
    C3DColor key = (texture ? texture->m_keyColor : 0) | 0xFF000000u;
    m_pBackdrop->Lock();
    SetQuad(m_pBackdrop, 0, 0, 0, W, H, 1, 1, key);
    m_pBackdrop->CommitVertices(1);
    m_pPicture->Lock();
    // The vertices keep the picture's own units; scale and offset come from the matrix alone. The
    // backdrop is already in screen units.
    SetQuad(m_pPicture, 0, 0, 0, (float)m_nWidth, (float)m_nHeight, 1, 1, 0xFFFFFFFFu);
    m_pPicture->CommitVertices(1);
    PlaceByDesignLayout(m_pPicture, layout);
    return QS_OK;
}

void PlaceByDesignLayout(C3DObject* picture, const SDesignLayout& layout)
{
    // A scale on the diagonal with the offset in elements 12 and 13: with scale 1.25 and offset
    // 160, x = 100 lands at 100 * 1.25 + 160 = 285. Depth is unchanged.
    C3DMatrix m = {};
    m.m[0] = layout.fScaleX;
    m.m[5] = layout.fScaleY;
    m.m[10] = 1.0f;
    m.m[12] = layout.fOffsetX;
    m.m[13] = layout.fOffsetY;
    m.m[15] = 1.0f;
    picture->SetMatrix(&m);
}

void CLoading::Render()
{
    // The backdrop goes first, so that the picture covers it and it shows only in the margins.
    if (m_pBackdrop)
        m_pBackdrop->Render();
    if (m_pPicture)
        m_pPicture->Render();
}

// ---------------------------------------------------------------------------------------------

uint32_t CProgressBar::TextureSource() const
{
    return m_services.resources ? m_services.resources->GetTextureSource() : (uint32_t)LOAD_SOURCE_PACKER;
}

QSTATUS CProgressBar::Load()
{
    WorldContext* ctx = m_pContext;
    C3DEngine* engine = ctx->m_p3DEngine;
    CParameters* app = ctx->m_pAppParams;
    if (!engine || !app)
        return QS_FAIL;
    m_fX = app->GetFloat(u"PROGRESS_BAR", u"PROGRESS_BAR_POS_X", 512.0f);
    m_fY = app->GetFloat(u"PROGRESS_BAR", u"PROGRESS_BAR_POS_Y", 650.0f);
    m_fWidth = app->GetFloat(u"PROGRESS_BAR", u"PROGRESS_BAR_WIDTH", 256.0f);
    m_fHeight = app->GetFloat(u"PROGRESS_BAR", u"PROGRESS_BAR_HEIGHT", 80.0f);
    m_pBar = engine->CreateObject(QUAD_CREATE_FLAGS, QUAD_RENDER_TEXTURED);
    // One mesh with three materials: quads 0 and 2 span the whole bar, quad 1 is the fill.
    if (!BuildQuads(m_pBar, 3))
        return QS_FAIL;
    static const char16_t* keys[3] = {u"PROGRESS_BAR_1_TEXTURE_PATH", u"PROGRESS_BAR_2_TEXTURE_PATH",
                                      u"PROGRESS_BAR_3_TEXTURE_PATH"};
    static const char16_t* defs[3] = {u"progress_bar.1.png", u"progress_bar.2.png", u"progress_bar.3.png"};
    ctx->m_nTextureReduceShift = ctx->m_pSharedInfos->m_nAssetHalvings;
    QSTATUS result = QS_OK;
    // The first texture that fails ends the loop, and the reduction is still put back to 0 below.
    for (int32_t m = 0; m < 3 && QSucceeded(result); m++)
        result = AutoLoad3DObjectOneTextureFromParam(TextureSource(), m_pBar, TEXFLAG_SHARED,
                                                     TEXTYPE_SPRITE, m, 0, u"PROGRESS_BAR", keys[m], defs[m], app, ctx);
    ctx->m_nTextureReduceShift = 0;
    if (QFailed(result))
        return QS_FAIL;
    return UpdateComponents();
}

QSTATUS CProgressBar::Release()
{
    if (m_pBar && m_pContext->m_p3DEngine)
        m_pContext->m_p3DEngine->DeleteObject(m_pBar);
    m_pBar = nullptr;
    return QS_OK;
}

// Centre from the shared position scales, half sizes from the shared size scales.
void CProgressBar::BarRect(float* x0, float* y0, float* x1, float* y1) const
{
    const SharedInfos* s = m_pContext->m_pSharedInfos;
    float x = m_fX * s->m_fScaleX, y = m_fY * s->m_fScaleY;
    // Position and size use separate scales. With the default settings and all scales 1, the
    // centre (512, 650) and half sizes 128 and 40 give 384 to 640 across and 610 to 690 down.
    float hw = m_fWidth * s->m_afLayoutScale[0] / 2.0f, hh = m_fHeight * s->m_afLayoutScale[1] / 2.0f;
    *x0 = x - hw;
    *y0 = y - hh;
    *x1 = x + hw;
    *y1 = y + hh;
}

QSTATUS CProgressBar::UpdateComponents()
{
    if (!m_pBar)
        return QS_FAIL;
    float x0, y0, x1, y1;
    BarRect(&x0, &y0, &x1, &y1);
    m_pBar->Lock();
    SetQuad(m_pBar, 0, x0, y0, x1, y1, 1, 1, 0xFFFFFFFFu);
    SetQuad(m_pBar, 2, x0, y0, x1, y1, 1, 1, 0xFFFFFFFFu);
    m_pBar->CommitVertices(1);
    // The fill depends on the same rectangle, so it is rebuilt too; it takes its own lock, after
    // the commit above.
    BuildFill();
    return QS_OK;
}

void CProgressBar::BuildFill()
{
    if (!m_pBar)
        return;
    float x0, y0, x1, y1;
    BarRect(&x0, &y0, &x1, &y1);
    // The fill texture is cut at the fraction, not stretched.
    float f = GetFraction();
    m_pBar->Lock();
    // Width and texture coordinate use the same fraction: for a bar from 384 to 640 at 0.25, the
    // fill ends at 448 with u = 0.25.
    SetQuad(m_pBar, 1, x0, y0, x0 + (x1 - x0) * f, y1, f, 1, 0xFFFFFFFFu);
    m_pBar->CommitVertices(1);
}

float CProgressBar::GetFraction() const
{
    // Before a range is set the maximum may be 0; the part is then 0 and the fraction stays at
    // m_fStart.
    float part = m_nMaximum ? (float)m_nCurrent / (float)m_nMaximum : 0.0f;
    // The range fills what was left when it began: from 0.4, 5 of 10 gives 0.4 + 0.6 * 0.5 = 0.7.
    return m_fStart + (1.0f - m_fStart) * part;
}

void CProgressBar::SetRange(uint32_t step, uint32_t maximum)
{
    // A range of nothing is ignored and leaves the bar as it was.
    if (!maximum)
        return;
    // Must come before the counts change, since GetFraction still reads the old range. The bar
    // therefore never jumps back: at 0.5, a new range of 10 with step 1 moves to 0.55 on its first
    // step.
    m_fStart = GetFraction();
    m_nCurrent = 0;
    m_nStep = step;
    m_nMaximum = maximum;
    BuildFill();
}

void CProgressBar::Restart()
{
    // Empties the bar but keeps step and maximum, so the same range can be stepped through again.
    m_fStart = 0.0f;
    m_nCurrent = 0;
    BuildFill();
}

void CProgressBar::Step()
{
    // The last step is cut at the maximum, as with step 3 of 10: 3, 6, 9, 10. Beyond it the fill
    // would run past the bar's end.
    m_nCurrent = m_nCurrent + m_nStep > m_nMaximum ? m_nMaximum : m_nCurrent + m_nStep;
    BuildFill();
}

void CProgressBar::Render()
{
    if (m_pLoading)
        m_pLoading->Render();
    if (m_pBar)
        m_pBar->Render();
}
