/*
 * Shows a fading ring where each of two fingers touched the screen. AddTouch starts a ring at full
 * opacity, Update fades it by the frame's ticks, and Render draws the shared mesh once for each
 * ring still active. Create must have built the mesh before anything is drawn, but touches are
 * tracked without it.
 */
#include "HiddenObjects/src.v3/screen/TouchScreen.h"

#include "HiddenObjects/src.v3/core/OverlayMesh.h"
#include "Qualtro3D/3DObject.h"
#include "Qualtro3D/3DWorld.h"

namespace {
constexpr uint32_t RING_CREATE = 0x28010;
constexpr uint32_t RING_RENDER = 0x20C09;
// From 1.0, thirteen ticks leave 0.025 and the fourteenth ends the ring.
constexpr float RING_FADE_PER_TICK = 0.075f;
}  // namespace

QSTATUS CTouchScreen::Create(float halfDiameter, C3DColor color, const char16_t* section, const char16_t* key)
{
    Release();
    // Half the side of the square: 16 gives a quad 32 units wide, centred on the origin.
    float r = PositiveOr(halfDiameter, 16.0f);
    m_pMesh = CreateQuadMesh(m_pContext, RING_CREATE, RING_RENDER, 1);
    if (!m_pMesh)
        return QS_FAIL;
    // The picture turned a quarter turn: its left edge along the top of the square.
    m_pMesh->Lock();
    m_pMesh->SetVertex(0, -r, -r, 0, color, 0, 1, 0, 0, -1, 0xFFFFFFFFu);
    m_pMesh->SetVertex(1, r, -r, 0, color, 0, 0, 0, 0, -1, 0xFFFFFFFFu);
    m_pMesh->SetVertex(2, -r, r, 0, color, 1, 1, 0, 0, -1, 0xFFFFFFFFu);
    m_pMesh->SetVertex(3, r, r, 0, color, 1, 0, 0, 0, -1, 0xFFFFFFFFu);
    m_pMesh->CommitVertices(1);
    m_pMesh->SetColor(color);
    return LoadMeshTexture(m_pContext, m_pMesh, section, key, u"touch.png", false);
}

QSTATUS CTouchScreen::Release()
{
    DeleteMesh(m_pContext, m_pMesh);
    m_rings[0] = m_rings[1] = TouchRing{};
    m_bAnyActive = 0;
    return QS_OK;
}

void CTouchScreen::AddTouch(float x, float y, bool secondFinger)
{
    TouchRing& ring = m_rings[secondFinger ? 1 : 0];
    // A new touch replaces a ring of the same finger that is still fading.
    ring = TouchRing{1, 1.0f, x, y, 0.0f};
    m_bAnyActive = 1;
}

QSTATUS CTouchScreen::Update()
{
    float ticks = (float)m_pContext->m_dFrameStep;
    m_bAnyActive = 0;
    for (TouchRing& ring : m_rings) {
        if (!ring.bActive || ring.fAlpha == 0.0f)
            continue;
        ring.fAlpha -= ticks * RING_FADE_PER_TICK;
        // Clamped at zero, so the alpha handed to the mesh is never converted from a negative
        // number.
        if (ring.fAlpha <= 0.0f) {
            ring.fAlpha = 0.0f;
            ring.bActive = 0;
        }
        m_bAnyActive |= ring.bActive;
        // One mesh for both rings: the alpha of the last ring updated.
        if (m_pMesh)
            m_pMesh->SetAlpha((uint32_t)(ring.fAlpha * 255.0f));
    }
    return QS_OK;
}

void CTouchScreen::Render()
{
    if (!m_pMesh)
        return;
    for (const TouchRing& ring : m_rings) {
        if (!ring.bActive || ring.fAlpha == 0.0f)
            continue;
        C3DMatrix m = IdentityMatrix();
        // Elements 12 to 14 are the translation, which puts the quad's centre on the touch point.
        m.m[12] = ring.fX;
        m.m[13] = ring.fY;
        m.m[14] = ring.fZ;
        m_pMesh->SetMatrix(&m);
        m_pMesh->Render();
    }
}
