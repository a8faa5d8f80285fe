/*
 * Lights a spot around the pointer and keeps the rest of the scene black. Load builds three
 * meshes: the textured light, a black shade over it and a black ring around it. Update puts all
 * three at the spot under one matrix and turns the intensity into the shade's alpha. A press
 * starts the light, presses and moves refill an idle clock, and Update dims the light once that
 * clock has run down with the left button up.
 */
#include "HiddenObjects/src.v3/screen/Flashlight.h"

#include <cmath>

#include "HiddenObjects/src.v3/core/OverlayMesh.h"
#include "HiddenObjects/src.v3/core/SharedInfos.h"
#include "Qualtro3D/3DObject.h"
#include "Qualtro3D/3DWorld.h"
#include "QualtroUtils/UtilsParameters.h"

namespace {
constexpr uint32_t LIGHT_CREATE = 0x8010;
constexpr uint32_t LIGHT_RENDER = 0xC29;
constexpr uint32_t SURROUND_RENDER = 0x429;
constexpr uint32_t SHADE_CREATE = 0x28010;
constexpr uint32_t SHADE_RENDER = 0x20429;
// From dark to full takes about 10 ticks at this rate, while dimming at 0.01 a tick takes about
// 100.
constexpr float LIGHT_UP_PER_TICK = 0.1f;
constexpr float DIM_PER_TICK = 0.01f;
const char16_t* const SECTION = u"FLASHLIGHT";

const SharedInfos* Shared(WorldContext* ctx)
{
    return ctx->m_pSharedInfos;
}
}  // namespace

QSTATUS CFlashlight::Load()
{
    WorldContext* ctx = m_pContext;
    CParameters* app = ctx->m_pAppParams;
    if (!app)
        return QS_FAIL;
    // A second Load starts by deleting the meshes of the first, since the pointers are overwritten
    // below.
    Release();
    float w = PositiveOr(app->GetFloat(SECTION, u"FLASHLIGHT_SIZE_WIDTH", 128.0f), 128.0f);
    float h = PositiveOr(app->GetFloat(SECTION, u"FLASHLIGHT_SIZE_HEIGHT", 128.0f), 128.0f);
    float seconds = PositiveOr(app->GetFloat(SECTION, u"FLASHLIGHT_SECONDS_SHOWED", 3.0f), 3.0f);
    // A quarter of the longer side: a light of 128 by 128 gives a radius of 32.
    m_fJumpRadius = std::fmax(w, h) / 4.0f;
    // At 30 ticks a second, 3 seconds are 90 ticks, so the idle clock loses 1/90 per tick and runs
    // from 1 to 0 in that time.
    m_fFadeOffRate = 1.0f / (seconds * 30.0f);
    m_pLight = CreateQuadMesh(ctx, LIGHT_CREATE, LIGHT_RENDER, 1);
    m_pSurround = CreateStripMesh(ctx, LIGHT_CREATE, SURROUND_RENDER, 10);
    m_pShade = CreateQuadMesh(ctx, SHADE_CREATE, SHADE_RENDER, 1);
    if (!m_pLight || !m_pSurround || !m_pShade)
        return QS_FAIL;
    m_pLight->Lock();
    SetQuad(m_pLight, 0, -w / 2, -h / 2, w / 2, h / 2, 0, 0, 1, 1, 0xFFFFFFFFu);
    m_pLight->CommitVertices(1);
    m_pShade->Lock();
    // The shade is a tenth larger than the light, so its edge reaches past the light's and under
    // the ring.
    SetQuad(m_pShade, 0, -1.1f * w / 2, -1.1f * h / 2, 1.1f * w / 2, 1.1f * h / 2, 0, 0, 1, 1, 0xFF000000u);
    m_pShade->CommitVertices(1);
    m_pShade->SetColor(0xFF000000u);
    // Black between the light's corners and a rectangle well beyond the screen.
    float W = Shared(ctx)->m_fDesignWidth, H = Shared(ctx)->m_fDesignHeight;
    const float inner[4][2] = {{-w / 2, -h / 2}, {w / 2, -h / 2}, {w / 2, h / 2}, {-w / 2, h / 2}};
    // The ring moves with the spot, so it must still cover the design area when the spot is at an
    // edge. With W = 1024 it reaches 1280 to each side, 256 more than needed at x = 0.
    const float outer[4][2] = {{-1.25f * W, -1.25f * H}, {1.25f * W, -1.25f * H}, {1.25f * W, 1.25f * H}, {-1.25f * W, 1.25f * H}};
    m_pSurround->Lock();
    // Five pairs for four corners: k = 4 repeats corner 0 and closes the ring.
    for (uint32_t k = 0; k < 5; k++) {
        m_pSurround->SetVertex(2 * k, inner[k % 4][0], inner[k % 4][1], 0, 0xFF000000u, 0, 0, 0, 0, -1, 0xFFFFFFFFu);
        m_pSurround->SetVertex(2 * k + 1, outer[k % 4][0], outer[k % 4][1], 0, 0xFF000000u, 0, 0, 0, 0, -1,
                               0xFFFFFFFFu);
    }
    m_pSurround->CommitVertices(1);
    m_pSurround->SetColor(0xFF000000u);
    if (QFailed(LoadMeshTexture(ctx, m_pLight, SECTION, u"FLASHLIGHT_TEXTURE_FILE_NAME", u"flashlight.png", false)))
        return QS_FAIL;
    Reset();
    return QS_OK;
}

QSTATUS CFlashlight::Release()
{
    DeleteMesh(m_pContext, m_pLight);
    DeleteMesh(m_pContext, m_pShade);
    DeleteMesh(m_pContext, m_pSurround);
    return QS_OK;
}

void CFlashlight::Reset()
{
    m_nState = FLASHLIGHT_OFF;
    m_fX = Shared(m_pContext)->m_fDesignWidth / 2.0f;
    m_fY = Shared(m_pContext)->m_fDesignHeight / 2.0f;
    m_fZ = 0.0f;
    m_fIntensity = 0.0f;
    m_fIdle = 0.0f;
}

QSTATUS CFlashlight::Update()
{
    WorldContext* ctx = m_pContext;
    float ticks = (float)ctx->m_dFrameStep;
    switch (m_nState) {
    case FLASHLIGHT_LIGHTING_UP:
        m_fIntensity += ticks * LIGHT_UP_PER_TICK;
        if (m_fIntensity > 1.0f) {
            m_fIntensity = 1.0f;
            m_nState = FLASHLIGHT_ON;
        }
        break;
    case FLASHLIGHT_ON:
        m_fIntensity = 1.0f;
        break;
    case FLASHLIGHT_DIMMING:
        m_fIntensity -= ticks * DIM_PER_TICK;
        if (m_fIntensity < 0.0f) {
            m_fIntensity = 0.0f;
            m_nState = FLASHLIGHT_OFF;
        }
        break;
    default:
        m_fIntensity = 0.0f;
        break;
    }
    // The clock stands still while the left button is held; 0 means it has already run out.
    if (!ctx->m_abButtonHeld[MOUSE_LEFT] && m_fIdle != 0.0f) {
        m_fIdle -= ticks * m_fFadeOffRate;
        if (m_fIdle < 0.0f) {
            m_fIdle = 0.0f;
            if (m_nState == FLASHLIGHT_LIGHTING_UP || m_nState == FLASHLIGHT_ON) {
                m_nState = FLASHLIGHT_DIMMING;
                // Dimming starts from full intensity, even when the light was still coming up.
                m_fIntensity = 1.0f;
            }
        }
    }
    if (m_pLight && m_pShade && m_pSurround) {
        C3DMatrix m = TranslatedView(InterfaceView(ctx), m_fX, m_fY, m_fZ);
        m_pLight->SetMatrix(&m);
        m_pShade->SetMatrix(&m);
        m_pSurround->SetMatrix(&m);
        // The light is darkened by covering it: intensity 0 gives alpha 255 (hidden), 1 gives 0.
        // The clamping above keeps the value within 0 to 255.
        m_pShade->SetAlpha((uint32_t)((1.0f - m_fIntensity) * 255.0f));
    }
    return QS_OK;
}

void CFlashlight::Render()
{
    if (!m_pLight || !m_pShade || !m_pSurround)
        return;
    m_pLight->Render();
    m_pShade->Render();
    m_pSurround->Render();
}

QSTATUS CFlashlight::OnMouseDown(float x, float y, int flag)
{
    m_fIdle = 1.0f;
    // A press during dimming brightens from the present level, while one from the off state starts
    // at 0.
    if (m_nState == FLASHLIGHT_DIMMING) {
        m_nState = FLASHLIGHT_LIGHTING_UP;
    } else if (m_nState == FLASHLIGHT_OFF) {
        m_nState = FLASHLIGHT_LIGHTING_UP;
        m_fIntensity = 0.0f;
    } else if (m_nState == FLASHLIGHT_ON && flag != -1 && std::hypot(x - m_fX, y - m_fY) > m_fJumpRadius) {
        m_nState = FLASHLIGHT_LIGHTING_UP;
        m_fIntensity = 0.0f;
    }
    m_fX = x;
    m_fY = y;
    m_fZ = 0.0f;
    return QS_FAIL;
}

QSTATUS CFlashlight::OnMouseMove(float x, float y, int flag)
{
    // A move keeps a lit spot alive but does not change the state: an unlit or dimming light needs
    // a press.
    m_fIdle = 1.0f;
    m_fX = x;
    m_fY = y;
    m_fZ = 0.0f;
    return QS_FAIL;
}
