/*
 * Times and draws the four kinds of screen change with a panel mesh, a black frame mesh and the
 * world's screenshot. Load reads the durations and builds the meshes; Start picks a kind and sets
 * the clock to zero; Update adds the frame step to that clock and reshapes or moves the cover, and
 * Render draws from the kind and phase that Update left. Kinds 1 and 2 run the clock once, kinds 3
 * and 4 twice for half the duration each, and the kind then falls back to TRANSITION_NONE.
 */
#include "HiddenObjects/src.v3/screen/Transitions.h"

#include <cmath>

#include "HiddenObjects/src.v3/core/SharedInfos.h"
#include "Qualtro3D/3DEngine.h"
#include "Qualtro3D/3DObject.h"
#include "Qualtro3D/3DTimer.h"
#include "Qualtro3D/3DWorld.h"
#include "Qualtro3D_ToolBox/Screenshot/Screenshot.h"
#include "QualtroUtils/UtilsParameters.h"

namespace {

constexpr uint32_t PANEL_CREATE_FLAGS = 0x28011;
constexpr uint32_t PANEL_RENDER_FLAGS = 0x20C29;
constexpr uint32_t FRAME_CREATE_FLAGS = 0x8011;
constexpr uint32_t FRAME_RENDER_FLAGS = 0xC29;
constexpr C3DColor FRAME_COLOR = 0xFF000000u;

const char16_t* const kDurationKeys[4] = {u"TRANSITION_OBJECT_ZOOM_TIME_SEC", u"TRANSITION_SIMPLE_FADE_TIME_SEC",
                                          u"TRANSITION_DOUBLE_SQUARES_TIME_SEC",
                                          u"TRANSITION_FROM_LEFT_TO_RIGHT_TIME_SEC"};

// Seconds to ticks; a duration of 0, below 0 or not a number ends at the first update.
float DurationTicks(float seconds)
{
    float ticks = seconds * 30.0f;
    // The comparison is false for NaN, and isfinite turns down infinity, with which the clock
    // would never pass the duration. 2.5 seconds give 75 ticks.
    return ticks > 0.0f && std::isfinite(ticks) ? ticks : 0.0f;
}

}  // namespace

CTransitions::CTransitions(WorldContext* context)
    : m_pContext(context),
      m_pPanel(nullptr),
      m_pFrame(nullptr),
      m_nKind(TRANSITION_NONE),
      m_afDurations{30.0f, 30.0f, 30.0f, 30.0f},
      m_fElapsed(0.0f),
      m_nPhase(TRANSITION_COVERING)
{
}

CTransitions::~CTransitions()
{
    Release();
}

QSTATUS CTransitions::Load()
{
    WorldContext* ctx = m_pContext;
    CParameters* app = ctx->m_pAppParams;
    // Slot i belongs to kind i + 1, so kDurationKeys must keep the order of the kinds.
    for (int i = 0; i < 4; i++)
        m_afDurations[i] = DurationTicks(app ? app->GetFloat(u"TRANSITIONS", kDurationKeys[i], 1.0f) : 1.0f);
    C3DEngine* engine = ctx->m_p3DEngine;
    if (!engine)
        return QS_FAIL;
    m_pPanel = engine->CreateObject(PANEL_CREATE_FLAGS, PANEL_RENDER_FLAGS);
    m_pFrame = engine->CreateObject(FRAME_CREATE_FLAGS, FRAME_RENDER_FLAGS);
    if (!m_pPanel || !m_pFrame || QFailed(m_pPanel->InitConstruct(1, 4, 4)) ||
        QFailed(m_pFrame->InitConstruct(1, 10, 10)))
        return QS_FAIL;
    m_pPanel->Lock();
    m_pPanel->SetIndicesFrom(0, 4);
    // A strip has two triangles fewer than vertices: 2 from the panel's 4 here, 8 from the frame's
    // 10 below.
    m_pPanel->SetMaterialRange(0, 0, 4, 0, 4, 2, PRIM_TRIANGLESTRIP, 1, 0);
    m_pFrame->Lock();
    m_pFrame->SetIndicesFrom(0, 10);
    m_pFrame->SetMaterialRange(0, 0, 10, 0, 10, 8, PRIM_TRIANGLESTRIP, 1, 0);
    m_pFrame->SetColor(FRAME_COLOR);
    return UpdateComponents();
}

QSTATUS CTransitions::Release()
{
    C3DEngine* engine = m_pContext->m_p3DEngine;
    if (engine) {
        if (m_pPanel)
            engine->DeleteObject(m_pPanel);
        if (m_pFrame)
            engine->DeleteObject(m_pFrame);
    }
    // Cleared so that the Release in the destructor deletes nothing twice.
    m_pPanel = m_pFrame = nullptr;
    return QS_OK;
}

// Sizes both meshes from the virtual screen and puts them back at its centre. The vertices hold
// absolute sizes, so this has to run again when the virtual size changes.
QSTATUS CTransitions::UpdateComponents()
{
    if (!m_pPanel || !m_pFrame)
        return QS_FAIL;
    float w = m_pContext->m_nVirtualWidth, h = m_pContext->m_nVirtualHeight;
    static const float kCornerX[4] = {-1.0f, 1.0f, -1.0f, 1.0f}, kCornerY[4] = {-1.0f, -1.0f, 1.0f, 1.0f};
    static const float kU[4] = {0.0f, 1.0f, 0.0f, 1.0f}, kV[4] = {1.0f, 1.0f, 0.0f, 0.0f};
    m_pPanel->Lock();
    for (uint32_t k = 0; k < 4; k++)
        m_pPanel->SetVertex(k, kCornerX[k] * w / 2.0f, kCornerY[k] * h / 2.0f, 0.0f, 0xFFFFFFFFu, kU[k], kV[k], 0.0f,
                            0.0f, -1.0f, 0xFFFFFFFFu);
    m_pPanel->CommitVertices(1);
    // Equal inner and outer squares give the strip no area until a transition reshapes it.
    BuildFrame(1.0f, 1.0f);
    C3DVector center = {w / 2.0f, h / 2.0f, 0.0f};
    m_pPanel->Identity();
    m_pPanel->C3DTransform::SetPosition(center);
    m_pFrame->Identity();
    m_pFrame->C3DTransform::SetPosition(center);
    return QS_OK;
}

void CTransitions::BuildFrame(float inner, float outer)
{
    if (!m_pFrame)
        return;
    float hw = m_pContext->m_nVirtualWidth / 2.0f, hh = m_pContext->m_nVirtualHeight / 2.0f;
    // Inner and outer corners in turn around the screen centre, closing the strip.
    static const float kSignX[4] = {-1.0f, 1.0f, 1.0f, -1.0f}, kSignY[4] = {-1.0f, -1.0f, 1.0f, 1.0f};
    m_pFrame->Lock();
    // The fifth round takes corner 0 again, so vertices 8 and 9 repeat 0 and 1. On a 1024 by 768
    // screen, inner 0.5 puts the first inner corner at -256, -192.
    for (uint32_t corner = 0; corner < 5; corner++) {
        uint32_t c = corner % 4;
        m_pFrame->SetVertex(2 * corner, kSignX[c] * inner * hw, kSignY[c] * inner * hh, 0.0f, FRAME_COLOR, 0.0f, 0.0f,
                            0.0f, 0.0f, -1.0f, FRAME_COLOR);
        m_pFrame->SetVertex(2 * corner + 1, kSignX[c] * outer * hw, kSignY[c] * outer * hh, 0.0f, FRAME_COLOR, 0.0f,
                            0.0f, 0.0f, 0.0f, -1.0f, FRAME_COLOR);
    }
    m_pFrame->CommitVertices(1);
}

CScreenshot* CTransitions::GetScreenshot()
{
    return m_services.resources ? m_services.resources->GetScreenshot() : nullptr;
}

QSTATUS CTransitions::Start(int32_t kind, int32_t reuse)
{
    // A kind out of range leaves a running transition as it is and still reports success.
    if (kind < (int32_t)TRANSITION_ZOOM || kind > (int32_t)TRANSITION_LEFT_TO_RIGHT)
        return QS_OK;
    if (m_pPanel)
        m_pPanel->SetColor(0xFFFFFFFFu);
    if (CScreenshot* shot = GetScreenshot()) {
        if (reuse) {
            shot->RestartFade();
        } else {
            shot->Capture(0, 0, 0, 0);
            if (m_pContext->m_pTimerFactor)
                m_pContext->m_pTimerFactor->SkipFrames(1);
        }
    }
    m_nKind = (uint32_t)kind;
    m_fElapsed = 0.0f;
    m_nPhase = TRANSITION_COVERING;
    return QS_OK;
}

bool CTransitions::IsCaptureFaded()
{
    CScreenshot* shot = GetScreenshot();
    return !shot || shot->GetAlpha() == 0.0f;
}

// Needs a kind from 1 to 4, as m_nKind - 1 indexes the durations. With 30 ticks each phase has 15:
// after 6 ticks s is 0.6, and at 16 it returns 0 and moves on. Ticks beyond the half are dropped,
// not carried over.
float CTransitions::StepPhase()
{
    float half = m_afDurations[m_nKind - 1] / 2.0f;
    m_fElapsed += (float)m_pContext->m_dFrameStep;
    if (m_fElapsed > half) {
        m_fElapsed = 0.0f;
        if (m_nPhase == TRANSITION_COVERING)
            m_nPhase = TRANSITION_UNCOVERING;
        else
            m_nKind = TRANSITION_NONE;
        return 0.0f;
    }
    return half > 0.0f ? 1.0f - m_fElapsed / half : 0.0f;
}

QSTATUS CTransitions::Update()
{
    // The capture keeps fading whatever runs, so whoever waits for it never waits for ever.
    if (CScreenshot* shot = GetScreenshot())
        shot->Update();
    switch (m_nKind) {
    case TRANSITION_ZOOM:
    case TRANSITION_FADE:
        m_fElapsed += (float)m_pContext->m_dFrameStep;
        if (!(m_fElapsed <= m_afDurations[m_nKind - 1]))
            m_nKind = TRANSITION_NONE;
        break;
    case TRANSITION_SQUARES: {
        // Read before StepPhase, which may switch the phase: the last covering update must still
        // use the covering formula, where s = 0 fills the whole screen.
        bool covering = m_nPhase == TRANSITION_COVERING;
        float s = StepPhase();
        if (covering)
            BuildFrame(s, 1.0f);
        else
            BuildFrame(0.0f, s);
        break;
    }
    case TRANSITION_LEFT_TO_RIGHT: {
        bool covering = m_nPhase == TRANSITION_COVERING;
        float s = StepPhase();
        float cx = m_pContext->m_nVirtualWidth / 2.0f, cy = m_pContext->m_nVirtualHeight / 2.0f;
        // On a 1024 wide screen x falls from 1536 to 512 while covering, which leaves the panel
        // centred over the screen, then from 512 to -512 while uncovering.
        float x = covering ? cx + 2.0f * s * cx : cx - 2.0f * (1.0f - s) * cx;
        if (m_pPanel)
            m_pPanel->C3DTransform::SetPosition({x, cy, 0.0f});
        break;
    }
    default:
        break;
    }
    return QS_OK;
}

void CTransitions::Render()
{
    CScreenshot* shot = GetScreenshot();
    switch (m_nKind) {
    case TRANSITION_ZOOM:
    case TRANSITION_FADE:
        if (shot)
            shot->Render();
        break;
    case TRANSITION_SQUARES:
    case TRANSITION_LEFT_TO_RIGHT:
        // The capture goes first so that the cover lies on top of it. It is left out while
        // uncovering, or it would hide the changed world.
        if (shot && m_nPhase == TRANSITION_COVERING)
            shot->DrawWithAlpha(255);
        if (C3DObject* cover = m_nKind == TRANSITION_SQUARES ? m_pFrame : m_pPanel)
            cover->Render();
        break;
    default:
        break;
    }
}
