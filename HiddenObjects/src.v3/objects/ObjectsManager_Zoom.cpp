// The scene camera: zoom and pan advance once a frame from the wheel, the pinch and the scene
// drag, stay within the scene, and give the scene, popup and scroll view matrices.
#include <algorithm>

#include "HiddenObjects/src.v3/core/SharedInfos.h"
#include "HiddenObjects/src.v3/objects/ObjectsManager.h"
#include "Qualtro3D/3DMath.h"
#include "Qualtro3D/3DWorld.h"

namespace {

// The unzoom's share of the zoom lost per tick.
constexpr float UNZOOM_PER_TICK = 0.95f * 0.05f;

// Scale then offset in the plane; depth scaled by depthScale.
void SetPlaneMatrix(C3DMatrix* m, float scaleX, float scaleY, float depthScale, float x, float y, float z)
{
    MatrixIdentity(m);
    m->m[0] = scaleX;
    m->m[5] = scaleY;
    m->m[10] = depthScale;
    m->m[12] = x;
    m->m[13] = y;
    m->m[14] = z;
}

}  // namespace

void CObjectsManager::UpdateZoom(bool reset)
{
    SharedInfos* s = m_pContext->m_pSharedInfos;
    if (reset) {
        m_fZoom = 1.0f;
        m_vPan = {0.0f, 0.0f, 0.0f};
    } else {
        const float previous = m_fZoom;
        if (m_bUnzoom) {
            m_fZoom -= m_fZoom * UNZOOM_PER_TICK * (float)m_pContext->m_dFrameStep;
            if (!(m_fZoom > 1.0f)) {
                m_bUnzoom = 0;
                m_fZoom = 1.0f;
            }
        } else {
            m_fZoom += m_fZoomSpeed;
        }
        const float sceneWidth = s->m_afSceneBounds[2] - s->m_afSceneBounds[0];
        const float sceneHeight = s->m_afSceneBounds[3] - s->m_afSceneBounds[1];
        const float realWidth = m_pContext->m_nRealWidth ? (float)m_pContext->m_nRealWidth : 1.0f;
        const float largest = std::max({1.0f, s->m_fMaxZoom, sceneWidth / realWidth});
        m_fZoom = std::min(std::max(m_fZoom, 1.0f), largest);

        m_vPan.x += m_vPointerDelta.x / m_fZoom;
        m_vPan.y += m_vPointerDelta.y / m_fZoom;
        m_vPan.z += m_vPointerDelta.z / m_fZoom;
        // The zoom centre stays where it is on the screen.
        m_vPan.x += m_pContext->m_fZoomCentreX / m_fZoom - m_pContext->m_fZoomCentreX / previous;
        m_vPan.y += m_pContext->m_fZoomCentreY / m_fZoom - m_pContext->m_fZoomCentreY / previous;
        // The scene keeps covering the screen.
        const float minX = std::min(0.0f, (sceneWidth / m_fZoom - sceneWidth) * s->m_fInterfaceScaleX);
        const float minY = std::min(0.0f, (sceneHeight / m_fZoom - sceneHeight) * s->m_fInterfaceScaleY);
        m_vPan.x = std::min(std::max(m_vPan.x, minX), 0.0f);
        m_vPan.y = std::min(std::max(m_vPan.y, minY), 0.0f);
    }

    // Item units to virtual units: the design area's scale and offset, then pan and zoom.
    const float sx = s->m_fInterfaceScaleX, sy = s->m_fInterfaceScaleY;
    const float ox = s->m_fScreenOffsetX, oy = s->m_fScreenOffsetY;
    const float z = m_fZoom;
    SetPlaneMatrix(&s->m_matScene, sx * z, sy * z, z, (ox + m_vPan.x) * z, (oy + m_vPan.y) * z, m_vPan.z * z);
    SetPlaneMatrix(&s->m_matPopup, sx, sy, 1.0f, ox, oy, 0.0f);
    if (s->m_bScrolling)
        SetPlaneMatrix(&s->m_matScrollScene, s->m_fScrollScale, s->m_fScrollScale, 1.0f, s->m_fScrollOffsetX,
                       s->m_fScrollOffsetY, 0.0f);
    else
        SetPlaneMatrix(&s->m_matScrollScene, sx, sy, 1.0f, ox, oy, 0.0f);
    s->m_fZoom = m_fZoom;
    m_fZoomSpeed = 0.0f;
    m_vPointerDelta = {0.0f, 0.0f, 0.0f};
}
