/*
 * Marks the pixels covered by a caster's shadow volume in the stencil buffer, then blends one
 * black quad over the marked pixels. The stencil is cleared for each caster, so where two casters'
 * shadows overlap the screen is darkened twice. OpenGL is called directly here, so a caster's
 * drawing begins by flushing the shared state cache and ends by making it forget.
 */
#include "Qualtro3D_GL/3DStencilShadowGL.h"

#include "Qualtro3D/3DCamera.h"
#include "Qualtro3D/3DEngine.h"
#include "Qualtro3D/3DWorld.h"
#include "Qualtro3D_GL/GLDevice.h"

namespace {

// The count is in vertices, and an incomplete last triangle is dropped: 7 vertices draw two
// triangles.
void DrawTriangles(const C3DVector* positions, uint32_t count)
{
    if (!positions || count < 3)
        return;
    glBegin(GL_TRIANGLES);
    for (uint32_t i = 0; i + 2 < count; i += 3)
        for (uint32_t k = 0; k < 3; ++k)
            glVertex3f(positions[i + k].x, positions[i + k].y, positions[i + k].z);
    glEnd();
}

}  // namespace

QSTATUS C3DStencilShadowGL::Render()
{
    QSTATUS result = QS_OK;
    // A caster that fails does not stop the ones after it, but the result stays QS_FAIL.
    for (uint32_t k = 0; k < m_nCasters; ++k)
        if (QFailed(RenderCaster(k)))
            result = QS_FAIL;
    return result;
}

QSTATUS C3DStencilShadowGL::RenderCaster(uint32_t caster)
{
    if (caster >= m_nCasters)
        return QS_FAIL;
    const C3DShadowCaster& c = m_pCasters[caster];
    if (!c.pSide || c.nSide == 0)
        return QS_OK;
    WorldContext* ctx = m_pContext;
    C3DEngine* engine = ctx->m_p3DEngine;
    C3DCamera* camera = engine ? engine->GetCamera() : nullptr;
    // The shadow sets its states itself; the objects' cache learns them again afterwards.
    CStateCacheGL& state = StateCacheGL(ctx);
    // Forget at the end drops wanted values too, so changes not yet sent would be lost without
    // this flush.
    state.Flush();

    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glDepthMask(GL_TRUE);
    glDisable(GL_COLOR_MATERIAL);
    glDisable(GL_TEXTURE_2D);
    if (camera)
        camera->SetPerspectiveTransforms();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();

    // Volumes: front faces count up, back faces down.
    glCullFace(GL_FRONT);
    glEnable(GL_CULL_FACE);
    glDisable(GL_LIGHTING);
    // The volume must not write depth, or its own faces would hide each other and disturb the
    // count.
    glDepthMask(GL_FALSE);
    glDepthFunc(GL_LEQUAL);
    glEnable(GL_STENCIL_TEST);
    glClear(GL_STENCIL_BUFFER_BIT);
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    glStencilFunc(GL_ALWAYS, 1, 0xFFFFFFFFu);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glColor4f(0.0f, 0.0f, 0.0f, 0.0f);
    // GL_FRONT is culled, so pass 0 draws the triangles wound clockwise on screen and pass 1 the
    // others. Counting up comes first because GL_DECR stops at 0.
    const GLenum fronts[2] = {GL_CCW, GL_CW};
    const GLenum counts[2] = {GL_INCR, GL_DECR};
    for (int pass = 0; pass < 2; ++pass) {
        glFrontFace(fronts[pass]);
        // Only the third operation counts, so a volume face behind the scene's depth leaves the
        // stencil alone.
        glStencilOp(GL_KEEP, GL_KEEP, counts[pass]);
        DrawTriangles(c.pSide, c.nSide);
        DrawTriangles(c.pCap, c.nCap);
    }

    // Shade: a black quad over the screen, as opaque as the shadow colour is transparent.
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDisable(GL_DEPTH_TEST);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glStencilFunc(GL_NOTEQUAL, 0, 0xFFFFFFFFu);
    glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
    glFrontFace(GL_CCW);
    if (camera)
        camera->SetScreenTransforms();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    // A top byte of 0x40 is 64 / 255 = 0.25, which gives a quad about 0.75 opaque.
    glColor4f(0.0f, 0.0f, 0.0f, 1.0f - ((m_shadowColor >> 24) & 0xFF) / 255.0f);
    float w = ctx->m_nVirtualWidth, h = ctx->m_nVirtualHeight;
    glBegin(GL_QUADS);
    glVertex3f(0.0f, 0.0f, 0.0f);
    glVertex3f(w, 0.0f, 0.0f);
    glVertex3f(w, h, 0.0f);
    glVertex3f(0.0f, h, 0.0f);
    glEnd();
    glPopMatrix();

    glEnable(GL_DEPTH_TEST);
    glDisable(GL_STENCIL_TEST);
    glDisable(GL_BLEND);
    glDepthFunc(GL_LESS);
    glDepthMask(GL_TRUE);

    // Outlines the volume in white lines, with culling off so that both windings show.
    if (m_bShowConstruct) {
        if (camera)
            camera->SetPerspectiveTransforms();
        glMatrixMode(GL_MODELVIEW);
        glDisable(GL_LIGHT0);
        glDisable(GL_CULL_FACE);
        glFrontFace(GL_CW);
        glCullFace(GL_BACK);
        glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
        glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
        DrawTriangles(c.pSide, c.nSide);
        DrawTriangles(c.pCap, c.nCap);
        glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    }
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    state.Forget();
    return QS_OK;
}
