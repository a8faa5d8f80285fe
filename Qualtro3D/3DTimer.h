// Frame timer (game ticks of 1/30 s) and the world's random generator (MT19937).
#pragma once

#include <cstdint>

#include "QualtroUtils/UtilsTypes.h"

struct WorldContext;

// Game ticks per second: frame steps count thirtieths of a second.
constexpr uint32_t TIMER_TICKS_PER_SECOND = 30;

// Clock the timer and the tick-count seed read. Tests install their own.
struct QEngineClock {
    bool (*pfnQueryCounter)(uint64_t* value);
    bool (*pfnQueryFrequency)(uint64_t* value);
    uint32_t (*pfnTickCount)();
};

// The platform clock (performance counter and tick count).
const QEngineClock* PlatformClock();
// Installs a clock (NULL restores the platform clock); returns the previous one.
const QEngineClock* SetEngineClock(const QEngineClock* clock);
const QEngineClock* GetEngineClock();

class CTimerFactor : public CRoot {
public:
    explicit CTimerFactor(WorldContext* context);
    ~CTimerFactor() override {}

    virtual QSTATUS Init();
    virtual void Update();
    virtual void SkipNextFrame();
    virtual void SkipFrames(uint32_t count);
    virtual void Measure();

    WorldContext* m_pContext;
    uint64_t m_nFrequency;
    uint64_t m_nLast;
    uint32_t m_nSkip;
};

// Seeds the generator; seed 0 takes a fresh seed from the tick count (0..32767).
void RandomSeed(WorldContext* context, uint32_t seed);
uint32_t RandomNext(WorldContext* context);
// Next value (0..32767) of a 15-bit generator seeded with the tick count.
int RandomTickSeed();

// Range mapping of the script functions: a float in [low, high) and an integer in [low, high].
double RandomToRange(uint32_t r, double low, double high);
int32_t RandomToRangeInt(uint32_t r, int32_t low, int32_t high);
