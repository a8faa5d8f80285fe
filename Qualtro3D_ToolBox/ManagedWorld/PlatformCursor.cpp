/*
 * Draws a mouse cursor and a window-corner grip from one mesh of two quads, material range 0 for
 * the mouse and range 1 for the corner. Init takes sizes and texture names from the EXTRA_PLATFORM
 * parameters and keeps the flags, which Render reads again to choose the ranges. The corner has
 * fixed screen positions in its vertices, while the mouse quad starts at the origin and is moved
 * by a matrix in each Render.
 */
#include "Qualtro3D_ToolBox/ManagedWorld/PlatformCursor.h"

#include "Qualtro3D/3DEngine.h"
#include "Qualtro3D/3DMath.h"
#include "Qualtro3D/3DObject.h"
#include "Qualtro3D/3DTexture.h"
#include "Qualtro3D/3DWorld.h"
#include "Qualtro3D_ToolBox/ManagedWorld/AutoLoaders.h"
#include "QualtroUtils/UtilsParameters.h"

QSTATUS CPlatformCursor::Init(uint32_t flags)
{
    WorldContext* ctx = m_pContext;
    m_nFlags = flags;
    C3DEngine* engine = ctx->m_p3DEngine;
    CParameters* app = ctx->m_pAppParams;
    if (!engine || !app)
        return QS_FAIL;
    // The pointer is overwritten without a look at its old value, so call Release before a second
    // Init.
    m_pMesh = engine->CreateObject(0x8010, 0xC29);
    if (!m_pMesh || QFailed(m_pMesh->InitConstruct(2, 8, 8)))
        return QS_FAIL;
    m_pMesh->Lock();
    if (flags & PLATFORM_CURSOR_MOUSE) {
        float w = app->GetFloat(u"EXTRA_PLATFORM", u"MOUSE_CURSOR_SIZE_WIDTH", 16.0f);
        float h = app->GetFloat(u"EXTRA_PLATFORM", u"MOUSE_CURSOR_SIZE_HEIGHT", 32.0f);
        m_pMesh->SetVertex(0, 0, 0, 0, 0xFFFFFFFFu, 0, 0, 0, 0, -1, 0xFFFFFFFFu);
        m_pMesh->SetVertex(1, w, 0, 0, 0xFFFFFFFFu, 1, 0, 0, 0, -1, 0xFFFFFFFFu);
        m_pMesh->SetVertex(2, 0, h, 0, 0xFFFFFFFFu, 0, 1, 0, 0, -1, 0xFFFFFFFFu);
        m_pMesh->SetVertex(3, w, h, 0, 0xFFFFFFFFu, 1, 1, 0, 0, -1, 0xFFFFFFFFu);
        if (QFailed(AutoLoad3DObjectOneTextureFromParam(LOAD_SOURCE_PACKER, m_pMesh, TEXFLAG_SHARED, TEXTYPE_SPRITE, 0,
                                                        0, u"EXTRA_PLATFORM", u"MOUSE_CURSOR_TEXTURE_FILE_NAME",
                                                        u"mouse.png", app, ctx)))
            return QS_FAIL;
    }
    if (flags & PLATFORM_CURSOR_CORNER) {
        float w = app->GetFloat(u"EXTRA_PLATFORM", u"WINDOW_CORNER_SIZE_WIDTH", 16.0f);
        float h = app->GetFloat(u"EXTRA_PLATFORM", u"WINDOW_CORNER_SIZE_HEIGHT", 16.0f);
        float W = ctx->m_nVirtualWidth, H = ctx->m_nVirtualHeight;
        // The grip sits against the bottom right of the virtual screen: at 1024 x 768 with the
        // default 16 x 16 it spans (1008, 752) to (1024, 768).
        m_pMesh->SetVertex(4, W - w, H - h, 0, 0xFFFFFFFFu, 0, 0, 0, 0, -1, 0xFFFFFFFFu);
        m_pMesh->SetVertex(5, W, H - h, 0, 0xFFFFFFFFu, 1, 0, 0, 0, -1, 0xFFFFFFFFu);
        m_pMesh->SetVertex(6, W - w, H, 0, 0xFFFFFFFFu, 0, 1, 0, 0, -1, 0xFFFFFFFFu);
        m_pMesh->SetVertex(7, W, H, 0, 0xFFFFFFFFu, 1, 1, 0, 0, -1, 0xFFFFFFFFu);
        if (QFailed(AutoLoad3DObjectOneTextureFromParam(LOAD_SOURCE_PACKER, m_pMesh, TEXFLAG_SHARED, TEXTYPE_SPRITE, 1,
                                                        0, u"EXTRA_PLATFORM", u"WINDOW_CORNER_TEXTURE_FILE_NAME",
                                                        u"corner.png", app, ctx)))
            return QS_FAIL;
    }
    for (uint32_t m = 0; m < 2; m++) {
        for (uint32_t k = 0; k < 4; k++)
            m_pMesh->SetIndex(4 * m + k, 4 * m + k);
        // Both ranges are declared even if a flag left its quad unfilled; Render tests the flags
        // before it draws either. The indices count from the start of the buffer, so each range
        // names all 8 vertices.
        m_pMesh->SetMaterialRange(m, 0, 8, 4 * m, 4, 2, PRIM_TRIANGLESTRIP, 1, (int32_t)m);
    }
    m_pMesh->CommitVertices(1);
    return QS_OK;
}

QSTATUS CPlatformCursor::Release()
{
    if (m_pMesh && m_pContext->m_p3DEngine)
        m_pContext->m_p3DEngine->DeleteObject(m_pMesh);
    m_pMesh = nullptr;
    return QS_OK;
}

void CPlatformCursor::Render()
{
    if (!m_pMesh)
        return;
    WorldContext* ctx = m_pContext;
    m_pMesh->UseOwnMatrix();
    // The grip is for resizing a window, so it is left out in fullscreen.
    if ((m_nFlags & PLATFORM_CURSOR_CORNER) && !ctx->m_bFullscreen)
        m_pMesh->RenderRange(1);
    if (m_nFlags & PLATFORM_CURSOR_MOUSE) {
        C3DMatrix m;
        // Indices 0, 5, 10 and 15 are the diagonal, which makes an identity matrix; 12 and 13 then
        // hold the x and y translation.
        for (int i = 0; i < 16; i++)
            m.m[i] = (i % 5 == 0) ? 1.0f : 0.0f;
        m.m[12] = ctx->m_fMouseX;
        m.m[13] = ctx->m_fMouseY;
        m_pMesh->SetMatrix(&m);
        m_pMesh->RenderRange(0);
    }
}
