/*
 * Measures frame time in game ticks and supplies the world's random numbers, with results kept in
 * the world context. Both halves read time through one replaceable clock, so swapping it changes
 * frame steps and tick-based seeds alike. The timer needs a successful Init before Update yields
 * nonzero steps, and the generator needs RandomSeed before RandomNext.
 */
#include "Qualtro3D/3DTimer.h"

#include <cmath>

#include "Qualtro3D/3DWorld.h"

static const QEngineClock* g_pEngineClock = nullptr;

const QEngineClock* SetEngineClock(const QEngineClock* clock)
{
    // Taken through the getter, so the caller receives a usable pointer even when no clock was
    // installed.
    const QEngineClock* previous = GetEngineClock();
    g_pEngineClock = clock;
    return previous;
}

const QEngineClock* GetEngineClock()
{
    return g_pEngineClock ? g_pEngineClock : PlatformClock();
}

CTimerFactor::CTimerFactor(WorldContext* context) : m_pContext(context), m_nFrequency(0), m_nLast(0), m_nSkip(0) {}

QSTATUS CTimerFactor::Init()
{
    const QEngineClock* clock = GetEngineClock();
    uint64_t counter = 0, frequency = 0;
    if (!clock->pfnQueryCounter(&counter) || !clock->pfnQueryFrequency(&frequency) || frequency == 0)
        return QS_FAIL;
    m_nLast = counter;
    m_nFrequency = frequency;
    return QS_OK;
}

void CTimerFactor::Measure()
{
    uint64_t counter = 0;
    if (!GetEngineClock()->pfnQueryCounter(&counter))
        counter = m_nLast;
    // A counter that went back gives a step of 0.
    uint64_t elapsed = counter >= m_nLast ? counter - m_nLast : 0;
    // At 3,000,000 counts per second, 50,000 elapsed counts give a step of 0.5 and a rate of 60. A
    // zero frequency gives step 0.
    double step = m_nFrequency ? (double)elapsed / ((double)m_nFrequency * (1.0 / TIMER_TICKS_PER_SECOND)) : 0.0;
    if (m_pContext) {
        m_pContext->m_dFrameStep = step;
        // A zero step would divide by zero, so the last rate stays.
        if (step != 0.0)
            m_pContext->m_dFramesPerSecond = TIMER_TICKS_PER_SECOND / step;
    }
    m_nLast = counter;
}

void CTimerFactor::Update()
{
    Measure();
    if (m_nSkip != 0) {
        m_nSkip--;
        // Measuring again right away overwrites the long step with the tiny time since the first
        // call, which hides a pause such as loading.
        Measure();
    }
}

void CTimerFactor::SkipNextFrame()
{
    m_nSkip = 1;
}

void CTimerFactor::SkipFrames(uint32_t count)
{
    m_nSkip += count;
}

static uint32_t g_nTickSeed = 0;

int RandomTickSeed()
{
    g_nTickSeed = GetEngineClock()->pfnTickCount();
    g_nTickSeed = g_nTickSeed * 214013u + 2531011u;
    return (int)((g_nTickSeed >> 16) & 0x7FFF);
}

void RandomSeed(WorldContext* context, uint32_t seed)
{
    if (!context)
        return;
    if (seed == 0)
        seed = (uint32_t)RandomTickSeed();
    uint32_t* mt = context->m_mtState;
    mt[0] = seed;
    for (uint32_t i = 1; i < MT_STATE_SIZE; ++i)
        mt[i] = 1812433253u * (mt[i - 1] ^ (mt[i - 1] >> 30)) + i;
    // Marks the state as used up, so the first draw regenerates it.
    context->m_mtIndex = MT_STATE_SIZE;
}

uint32_t RandomNext(WorldContext* context)
{
    uint32_t* mt = context->m_mtState;
    if (context->m_mtIndex >= MT_STATE_SIZE) {
        // Works in place and in ascending order: later entries mix in ones already rewritten, so
        // the order shapes the sequence.
        for (int i = 0; i < MT_STATE_SIZE; ++i) {
            uint32_t y = (mt[i] & 0x80000000u) | (mt[(i + 1) % MT_STATE_SIZE] & 0x7fffffffu);
            uint32_t v = mt[(i + 397) % MT_STATE_SIZE] ^ (y >> 1);
            if (y & 1)
                v ^= 0x9908b0dfu;
            mt[i] = v;
        }
        context->m_mtIndex = 0;
    }
    uint32_t y = mt[context->m_mtIndex++];
    y ^= y >> 11;
    y ^= (y << 7) & 0x9d2c5680u;
    y ^= (y << 15) & 0xefc60000u;
    y ^= y >> 18;
    return y;
}

double RandomToRange(uint32_t r, double low, double high)
{
    return low + (double)r * (high - low) * (1.0 / 4294967296.0);
}

int32_t RandomToRangeInt(uint32_t r, int32_t low, int32_t high)
{
    // Doubles keep the full int32 span from overflowing. For 1 to 6, r = 2147483648 gives
    // floor(3.0), so 4.
    double span = (double)high - (double)low + 1.0;
    double v = std::floor((double)r * span * (1.0 / 4294967296.0));
    int64_t out = (int64_t)low + (int64_t)v;
    if (out > high)
        out = high;
    return (int32_t)out;
}
