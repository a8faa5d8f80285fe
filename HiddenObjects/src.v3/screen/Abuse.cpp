/*
 * Counts clicks in hidden-object scenes and, when too many fall within one time window, fades in a
 * full-screen picture, holds it and fades it out. OnClick does the counting and starts or prolongs
 * the picture; Update advances the window or the fade by the frame step, at 30 ticks a second;
 * Render draws while a penalty is active. m_fTimer changes meaning with the state: opacity from 0
 * to 1 while fading, ticks left while shown.
 */
#include "HiddenObjects/src.v3/screen/Abuse.h"

#include <cmath>

#include "HiddenObjects/src.v3/core/OverlayMesh.h"
#include "HiddenObjects/src.v3/core/SharedInfos.h"
#include "HiddenObjects/src.v3/objects/ObjectsBase.h"
#include "Qualtro3D/3DObject.h"
#include "Qualtro3D/3DWorld.h"
#include "QualtroUtils/UtilsParameters.h"

namespace {
constexpr uint32_t ABUSE_CREATE = 0x28011;
constexpr uint32_t ABUSE_RENDER = 0x20C29;
constexpr int32_t HIDDEN_OBJECT_SCENE = 513;
const char16_t* const SECTION = u"ABUSE";

// Whole seconds, at least one.
float WholeSeconds(float seconds, float def)
{
    // Fractions are dropped, and anything under one second falls back to the default: 2.7 gives 2,
    // 0.9 gives def.
    float whole = std::floor(seconds);
    return whole >= 1.0f ? whole : def;
}
}  // namespace

QSTATUS CAbuse::Load()
{
    WorldContext* ctx = m_pContext;
    CParameters* app = ctx->m_pAppParams;
    if (!app)
        return QS_FAIL;
    Release();
    m_fSecondsShown = WholeSeconds(app->GetFloat(SECTION, u"ABUSE_SECONDS_SHOWED", 2.0f), 2.0f);
    m_fWindowSeconds = WholeSeconds(app->GetFloat(SECTION, u"IS_ABUSING_UNDER_SECONDS", 2.0f), 2.0f);
    int32_t allowed = app->GetInt(SECTION, u"ABUSE_OVER_CLICK", 2);
    // Limited before the cast to 8 bits, which would otherwise turn 300 into 44 instead of 254.
    m_nClicksAllowed = (uint8_t)(allowed < 2 ? 2 : allowed > 254 ? 254 : allowed);
    uint32_t a = (uint32_t)app->GetInt(SECTION, u"ABUSE_COLOR_A", 255) & 0xFF;
    uint32_t r = (uint32_t)app->GetInt(SECTION, u"ABUSE_COLOR_R", 16) & 0xFF;
    uint32_t g = (uint32_t)app->GetInt(SECTION, u"ABUSE_COLOR_G", 0) & 0xFF;
    uint32_t b = (uint32_t)app->GetInt(SECTION, u"ABUSE_COLOR_B", 0) & 0xFF;
    Reset();
    // Starts with the window already expired, so the first click opens a new count instead of
    // adding to one. Must follow Reset, which sets the ticks to 0.
    m_fTicksCounted = m_fWindowSeconds * 30.0f;
    m_pMesh = CreateQuadMesh(ctx, ABUSE_CREATE, ABUSE_RENDER, 1);
    if (!m_pMesh)
        return QS_FAIL;
    m_pMesh->SetColor((a << 24) | (r << 16) | (g << 8) | b);
    m_pMesh->Lock();
    // The unit-size corners are provisional; UpdateComponents sets the real size at the end of
    // Load.
    SetQuad(m_pMesh, 0, 0, 0, 1, 1, 0, 0, 1, 1, (a << 24) | (r << 16) | (g << 8) | b);
    m_pMesh->CommitVertices(1);
    if (QFailed(LoadMeshTexture(ctx, m_pMesh, SECTION, u"ABUSE_TEXTURE_PATH", u"abuse.png", true)))
        return QS_FAIL;
    return UpdateComponents();
}

QSTATUS CAbuse::Release()
{
    DeleteMesh(m_pContext, m_pMesh);
    return QS_OK;
}

QSTATUS CAbuse::UpdateComponents()
{
    if (!m_pMesh)
        return QS_FAIL;
    const SharedInfos* shared = m_pContext->m_pSharedInfos;
    m_pMesh->Lock();
    SetQuadCorners(m_pMesh, 0, 0, 0, PowerOfTwoAbove(shared->m_fDesignWidth), PowerOfTwoAbove(shared->m_fDesignHeight));
    m_pMesh->CommitVertices(1);
    return QS_OK;
}

void CAbuse::Reset()
{
    // The count starts at 1 because OnClick resets on the very click that opens a window.
    m_nClicks = 1;
    m_fTicksCounted = 0.0f;
    m_fTimer = 0.0f;
    m_nState = ABUSE_INACTIVE;
}

float CAbuse::FadePerTick() const
{
    float seconds = PositiveOr(m_pContext->m_pSharedInfos->m_fDefaultFadeSeconds, 0.5f);
    // For a fade of 0.5 seconds this is 1/15 of the opacity per tick.
    return 1.0f / (seconds * 30.0f);
}

QSTATUS CAbuse::Update()
{
    float ticks = (float)m_pContext->m_dFrameStep;
    switch (m_nState) {
    case ABUSE_FADING_IN:
        m_fTimer += ticks * FadePerTick();
        if (m_fTimer > 1.0f) {
            m_nState = ABUSE_SHOWN;
            m_fTimer = m_fSecondsShown * 30.0f;
        }
        break;
    case ABUSE_SHOWN:
        m_fTimer -= ticks;
        if (m_fTimer < 0.0f) {
            m_fTimer = 1.0f;
            m_nState = ABUSE_FADING_OUT;
        }
        break;
    case ABUSE_FADING_OUT:
        m_fTimer -= ticks * FadePerTick();
        if (m_fTimer < 0.0f)
            Reset();
        break;
    default:
        // The window runs only while no penalty is active, so it cannot expire under the picture.
        // It is capped at its full length, which is the value OnClick tests for.
        m_fTicksCounted = std::fmin(m_fTicksCounted + ticks, m_fWindowSeconds * 30.0f);
        break;
    }
    if (m_pMesh) {
        // The shown state needs its own case because its timer holds ticks, not opacity.
        float alpha = m_nState == ABUSE_SHOWN ? 1.0f : std::fmax(0.0f, std::fmin(1.0f, m_fTimer));
        C3DMatrix view = InterfaceView(m_pContext);
        m_pMesh->SetMatrix(&view);
        m_pMesh->SetAlpha((uint32_t)(alpha * 255.0f));
    }
    return QS_OK;
}

void CAbuse::Render()
{
    if (m_pMesh && IsActive())
        m_pMesh->Render();
}

QSTATUS CAbuse::OnClick()
{
    IScreenObjects* objects = m_services.objects;
    CSceneObjects* scene = m_services.scene;
    CObjectsBase* level = objects && scene ? scene->GetObject(objects->GetRoleObject(SCREEN_OBJECT_LEVEL)) : nullptr;
    if (!level || level->m_nKind != HIDDEN_OBJECT_SCENE)
        return QS_FAIL;
    // The window is measured from its first click, not from the latest one. With 2 seconds and 2
    // clicks allowed, a third click within 60 ticks is swallowed; one at 60 ticks or later passes
    // and counts as click 1.
    if (m_fTicksCounted >= m_fWindowSeconds * 30.0f) {
        Reset();
        return QS_FAIL;
    }
    if (++m_nClicks <= m_nClicksAllowed)
        return QS_FAIL;
    m_nClicks = m_nClicksAllowed + 1;
    if (m_nState == ABUSE_SHOWN) {
        // Another click during the picture restarts its full display time.
        m_fTimer = m_fSecondsShown * 30.0f;
    } else if (m_nState == ABUSE_FADING_OUT || m_nState == ABUSE_INACTIVE) {
        // The timer is cleared only from the inactive state. A fade-out at 0.4 turns back into a
        // fade-in from 0.4, so the picture does not jump.
        if (m_nState == ABUSE_INACTIVE)
            m_fTimer = 0.0f;
        m_nState = ABUSE_FADING_IN;
        if (m_services.sounds)
            m_services.sounds->PlayAbuseClick();
    }
    return QS_OK;
}
