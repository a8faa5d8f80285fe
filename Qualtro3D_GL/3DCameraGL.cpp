#include "Qualtro3D_GL/3DCameraGL.h"

#include "Qualtro3D/3DWorld.h"
#include "Qualtro3D_GL/GLDevice.h"

void C3DCameraGL::SetPerspectiveTransforms()
{
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixf(m_pContext->m_matProjection.m);
}

void C3DCameraGL::SetScreenTransforms()
{
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixf(m_pContext->m_matScreen.m);
}

// Rectangles come with their top-left corner in back-buffer pixels; OpenGL counts rows from the
// bottom of the back buffer, whose height is the real one.
static int32_t BottomRow(WorldContext* ctx, int32_t y, int32_t height)
{
    return ctx->m_nRealHeight ? (int32_t)ctx->m_nRealHeight - y - height : y;
}

QSTATUS C3DCameraGL::SetViewport(int32_t x, int32_t y, int32_t width, int32_t height)
{
    glViewport(x, BottomRow(m_pContext, y, height), width, height);
    return QS_OK;
}

QSTATUS C3DCameraGL::ResetScissor()
{
    glDisable(GL_SCISSOR_TEST);
    return QS_OK;
}

QSTATUS C3DCameraGL::SetScissor(int32_t x, int32_t y, int32_t width, int32_t height)
{
    glScissor(x, BottomRow(m_pContext, y, height), width, height);
    glEnable(GL_SCISSOR_TEST);
    return QS_OK;
}
