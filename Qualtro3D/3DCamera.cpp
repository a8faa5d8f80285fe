/*
 * Derives the view, perspective and screen matrices from sizes and settings in the shared world
 * context and writes them back there. Update handles the view alone, while the two orientation
 * setters exchange width and height when needed and then recompute the projections.
 * SetScreenOrientation works on the virtual size, SetOrientation on the real size and the angle,
 * and one flag shared by both records the exchange.
 */
#include "Qualtro3D/3DCamera.h"

#include <utility>

#include "Qualtro3D/3DMath.h"
#include "Qualtro3D/3DWorld.h"

static const float PI_F = 3.14159265358979323846f;

C3DCamera::C3DCamera(WorldContext* context) : m_pContext(context), m_nOrientation(1), m_fAngle(0.0f), m_bSwapped(0)
{
}

QSTATUS C3DCamera::Update()
{
    WorldContext* ctx = m_pContext;
    if (!ctx)
        return QS_FAIL;
    ctx->m_matView = ctx->m_matCamera;
    // Inversion works in place on the copy, so the camera matrix stays intact; a temporary C3DMath
    // steps in when the context has none.
    if (ctx->m_p3DMath)
        ctx->m_p3DMath->Invert(&ctx->m_matView);
    else
        C3DMath().Invert(&ctx->m_matView);
    return QS_OK;
}

QSTATUS C3DCamera::ResetView()
{
    Update();
    return QS_OK;
}

QSTATUS C3DCamera::ComputeProjections()
{
    WorldContext* ctx = m_pContext;
    if (!ctx)
        return QS_FAIL;
    C3DMath local;
    C3DMath* math = ctx->m_p3DMath ? ctx->m_p3DMath : &local;
    float w = (float)ctx->m_nVirtualWidth;
    float h = (float)ctx->m_nVirtualHeight;
    ctx->m_fAspectRatio = h != 0.0f ? w / h : 1.0f;

    math->Identity(&ctx->m_matProjection);
    // The field of view is in degrees and is converted here: 45 becomes about 0.785 radians.
    math->PerspectiveLH(&ctx->m_matProjection, ctx->m_fFieldOfView * 0.017453292522222223f, ctx->m_fAspectRatio,
                        ctx->m_fViewNear, ctx->m_fViewFar);
    math->RotateZ(&ctx->m_matProjection, m_fAngle);

    bool quarter = m_nOrientation == 3 || m_nOrientation == 4;
    math->Identity(&ctx->m_matScreen);
    if (quarter)
        math->Ortho(&ctx->m_matScreen, 0.0f, -w, -h, 0.0f, ctx->m_fViewNearScreen, ctx->m_fViewFarScreen);
    else
        math->Ortho(&ctx->m_matScreen, 0.0f, w, h, 0.0f, ctx->m_fViewNearScreen, ctx->m_fViewFarScreen);
    math->RotateZ(&ctx->m_matScreen, m_fAngle);
    // For a virtual size of 600 by 800, modes 3 and 4 shift by -400 and -300, the other modes by
    // -300 and -400.
    if (quarter)
        math->Translate(&ctx->m_matScreen, -h / 2.0f, -w / 2.0f, 0.0f);
    else
        math->Translate(&ctx->m_matScreen, -w / 2.0f, -h / 2.0f, 0.0f);

    SetPerspectiveTransforms();
    return QS_OK;
}

QSTATUS C3DCamera::SetScreenOrientation(int32_t mode)
{
    WorldContext* ctx = m_pContext;
    if (!ctx)
        return QS_FAIL;
    m_nOrientation = mode;
    if (mode == 1 || mode == 2) {
        if (m_bSwapped) {
            std::swap(ctx->m_nVirtualWidth, ctx->m_nVirtualHeight);
            m_bSwapped = 0;
        }
    } else if (mode == 3 || mode == 4) {
        if (!m_bSwapped) {
            std::swap(ctx->m_nVirtualWidth, ctx->m_nVirtualHeight);
            m_bSwapped = 1;
        }
    }
    ComputeProjections();
    return SetViewport(0, 0, ctx->m_nVirtualWidth, ctx->m_nVirtualHeight);
}

float C3DCamera::SetOrientation(int32_t mode)
{
    WorldContext* ctx = m_pContext;
    m_nOrientation = mode;
    switch (mode) {
    case 1: m_fAngle = 0.0f; break;
    case 2: m_fAngle = PI_F; break;
    case 3: m_fAngle = -PI_F / 2.0f; break;
    case 4: m_fAngle = PI_F / 2.0f; break;
    default: break;
    }
    if (ctx) {
        if (mode == 1 || mode == 2) {
            if (m_bSwapped) {
                std::swap(ctx->m_nRealWidth, ctx->m_nRealHeight);
                m_bSwapped = 0;
            }
        } else if (mode == 3 || mode == 4) {
            // The flag stops a second exchange: 800 by 600 becomes 600 by 800 in mode 3, stays so
            // in mode 4 and returns to 800 by 600 in mode 1.
            if (!m_bSwapped) {
                std::swap(ctx->m_nRealWidth, ctx->m_nRealHeight);
                m_bSwapped = 1;
            }
        }
        ComputeProjections();
    }
    return m_fAngle;
}

QSTATUS C3DCamera::ResetViewport()
{
    if (!m_pContext)
        return QS_FAIL;
    SetViewport(0, 0, m_pContext->m_nRealWidth, m_pContext->m_nRealHeight);
    return QS_OK;
}
