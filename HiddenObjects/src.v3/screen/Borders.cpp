/*
 * Draws a single-coloured frame around the design area, covering what lies just outside it. Load
 * creates a ten-vertex strip and gives it its colour, UpdateComponents places the vertices from
 * the design size, and Update refreshes the interface view matrix that Render draws with.
 */
#include "HiddenObjects/src.v3/screen/Borders.h"

#include "HiddenObjects/src.v3/core/OverlayMesh.h"
#include "HiddenObjects/src.v3/core/SharedInfos.h"
#include "Qualtro3D/3DObject.h"
#include "Qualtro3D/3DWorld.h"
#include "QualtroUtils/UtilsParameters.h"

namespace {
constexpr uint32_t BORDERS_CREATE = 0x8010;
constexpr uint32_t BORDERS_RENDER = 0x421;
}  // namespace

QSTATUS CBorders::Load()
{
    WorldContext* ctx = m_pContext;
    CParameters* app = ctx->m_pAppParams;
    if (!app)
        return QS_FAIL;
    Release();
    uint32_t r = (uint32_t)app->GetInt(u"BORDERS", u"BORDERS_COLOR_R", 255) & 0xFF;
    uint32_t g = (uint32_t)app->GetInt(u"BORDERS", u"BORDERS_COLOR_G", 255) & 0xFF;
    uint32_t b = (uint32_t)app->GetInt(u"BORDERS", u"BORDERS_COLOR_B", 255) & 0xFF;
    // Alpha is fixed at full; only red, green and blue come from the settings.
    C3DColor color = 0xFF000000u | (r << 16) | (g << 8) | b;
    m_pMesh = CreateStripMesh(ctx, BORDERS_CREATE, BORDERS_RENDER, 10);
    if (!m_pMesh)
        return QS_FAIL;
    m_pMesh->SetColor(color);
    m_pMesh->Lock();
    // Sets the colour of each vertex, with all positions at 0. UpdateComponents then writes
    // positions only, so a later resize keeps these colours.
    for (uint32_t v = 0; v < 10; v++)
        m_pMesh->SetVertex(v, 0, 0, 0, color, 0, 0, 0, 0, -1, 0xFFFFFFFFu);
    m_pMesh->CommitVertices(1);
    return UpdateComponents();
}

QSTATUS CBorders::Release()
{
    DeleteMesh(m_pContext, m_pMesh);
    return QS_OK;
}

QSTATUS CBorders::UpdateComponents()
{
    if (!m_pMesh)
        return QS_FAIL;
    const SharedInfos* shared = m_pContext->m_pSharedInfos;
    float W = shared->m_fDesignWidth, H = shared->m_fDesignHeight;
    // Inner and outer corners in turn, around the screen and back to the first pair.
    const float inner[4][2] = {{0, 0}, {W, 0}, {W, H}, {0, H}};
    // The outer corners lie half a screen beyond each edge: 1024 by 768 gives -512 to 1536 across
    // and -384 to 1152 down.
    const float outer[4][2] = {{-W / 2, -H / 2}, {1.5f * W, -H / 2}, {1.5f * W, 1.5f * H}, {-W / 2, 1.5f * H}};
    m_pMesh->Lock();
    // Five pairs for four corners: at k = 4 the modulo returns to corner 0, so vertices 8 and 9
    // repeat 0 and 1 and close the left side.
    for (uint32_t k = 0; k < 5; k++) {
        m_pMesh->SetVertexPosition(2 * k, inner[k % 4][0], inner[k % 4][1], 0);
        m_pMesh->SetVertexPosition(2 * k + 1, outer[k % 4][0], outer[k % 4][1], 0);
    }
    m_pMesh->CommitVertices(1);
    return QS_OK;
}

QSTATUS CBorders::Update()
{
    if (m_pMesh) {
        C3DMatrix view = InterfaceView(m_pContext);
        m_pMesh->SetMatrix(&view);
    }
    return QS_OK;
}

void CBorders::Render()
{
    if (m_pMesh)
        m_pMesh->Render();
}
