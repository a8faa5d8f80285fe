/*
 * Turns the last moves of a drag into a velocity that dies away after the release. OnPress starts
 * afresh, OnMove records distance and time in a small ring, OnRelease averages the ring into a
 * velocity, and GetInertiaOffset pays it out while shrinking it. The clock restarts at each
 * sample, so a sample's time is the gap since the one before.
 */
#include "HiddenObjects/src.v3/objects/DraggingInertia.h"

#include <cmath>
#include <new>

#include "Qualtro3D/3DWorld.h"
#include "QualtroUtils/UtilsParameters.h"

namespace {

const char16_t* const SECTION = u"DRAGGING_INERTIA";
// Microseconds of one frame tick (a thirtieth of a second).
constexpr double TICK_MICROSECONDS = 33333.0;

}  // namespace

CDraggingInertia::CDraggingInertia(WorldContext* context)
    : m_pContext(context), m_pClock(nullptr), m_fVelocityX(0.0f), m_fVelocityY(0.0f), m_aSamples(), m_nSamples(0),
      m_fDecRatio(0.95f), m_fTestRef(30.0f), m_fSpeed(30.0f), m_fLastX(0.0f), m_fLastY(0.0f)
{
}

CDraggingInertia::~CDraggingInertia()
{
    Release();
}

QSTATUS CDraggingInertia::Load()
{
    if (CParameters* app = m_pContext ? m_pContext->m_pAppParams : nullptr) {
        m_fDecRatio = app->GetFloat(SECTION, u"DRAGGING_SPEED_DEC_RATIO", 0.95f);
        m_fTestRef = app->GetFloat(SECTION, u"DRAGGING_TEST_REF", 30.0f);
        m_fSpeed = app->GetFloat(SECTION, u"DRAGGING_SPEED", 30.0f);
    }
    if (!m_pClock && !(m_pClock = new (std::nothrow) CChronometer()))
        return QS_OUTOFMEMORY;
    return QS_OK;
}

QSTATUS CDraggingInertia::Release()
{
    delete m_pClock;
    m_pClock = nullptr;
    return QS_OK;
}

uint64_t CDraggingInertia::ElapsedMicroseconds()
{
    return m_pClock ? m_pClock->GetElapsedMicroseconds() : 0;
}

void CDraggingInertia::RestartClock()
{
    if (m_pClock)
        m_pClock->Start();
}

void CDraggingInertia::OnPress(float x, float y)
{
    m_fVelocityX = m_fVelocityY = 0.0f;
    m_fLastX = x;
    m_fLastY = y;
    m_nSamples = 0;
    RestartClock();
}

void CDraggingInertia::AddSample(float x, float y)
{
    m_aSamples[m_nSamples % SAMPLES] = {ElapsedMicroseconds(), x - m_fLastX, y - m_fLastY};
    m_nSamples++;
    m_fLastX = x;
    m_fLastY = y;
    RestartClock();
}

void CDraggingInertia::OnMove(float x, float y)
{
    m_fVelocityX = m_fVelocityY = 0.0f;
    AddSample(x, y);
}

void CDraggingInertia::OnRelease(float x, float y)
{
    // A press and release without a move gets its one sample here, and the n < 2 test then ends it
    // with no throw.
    if (m_nSamples == 0)
        AddSample(x, y);
    const uint32_t n = m_nSamples < SAMPLES ? m_nSamples : SAMPLES;
    if (n < 2)
        return;
    double dx = 0.0, dy = 0.0, t = 0.0;
    // Slot 0 is left out of the sums, hence the division by n - 1.
    for (uint32_t i = 1; i < n; i++) {
        dx += m_aSamples[i].dx;
        dy += m_aSamples[i].dy;
        t += (double)m_aSamples[i].nMicroseconds;
    }
    dx /= (n - 1);
    dy /= (n - 1);
    t /= (n - 1);
    // The average move must be longer than m_fTestRef to count as a throw. The test on t keeps the
    // division below from zero, as when there is no clock and each time reads 0.
    if (std::hypot(dx, dy) <= m_fTestRef || t <= 0.0)
        return;
    // Displacement per frame tick, scaled by the speed setting (30 keeps it as it is).
    const double scale = TICK_MICROSECONDS / t * m_fSpeed / 30.0;
    // An average of 40 units in 16666.5 microseconds at speed 30 gives scale 2 and a velocity of
    // 80 per tick.
    m_fVelocityX = (float)(dx * scale);
    m_fVelocityY = (float)(dy * scale);
}

void CDraggingInertia::GetInertiaOffset(C3DVector* out)
{
    *out = {0.0f, 0.0f, 0.0f};
    if (m_fVelocityX == 0.0f && m_fVelocityY == 0.0f)
        return;
    const float step = m_pContext ? (float)m_pContext->m_dFrameStep : 1.0f;
    out->x = m_fVelocityX * step;
    out->y = m_fVelocityY * step;
    // The decay is applied per call and not scaled by the frame step, so this is to be called once
    // a frame: at 0.95, 80 becomes 76, then 72.2.
    m_fVelocityX *= m_fDecRatio;
    m_fVelocityY *= m_fDecRatio;
}
