// Platform clock and mouse capture off Windows (no capture there).
#include <time.h>

#include "Qualtro3D/3DTimer.h"
#include "Qualtro3D/3DWorld.h"

static bool PosixQueryCounter(uint64_t* value)
{
    timespec ts;
    if (clock_gettime(CLOCK_MONOTONIC, &ts) != 0)
        return false;
    *value = (uint64_t)ts.tv_sec * 1000000000ull + (uint64_t)ts.tv_nsec;
    return true;
}

static bool PosixQueryFrequency(uint64_t* value)
{
    *value = 1000000000ull;
    return true;
}

static uint32_t PosixTickCount()
{
    // Starts at 0 because the result of the clock read is ignored here: a failed read then gives
    // tick 0 rather than an indeterminate value.
    uint64_t ns = 0;
    PosixQueryCounter(&ns);
    // Nanoseconds to milliseconds. The cast keeps the low 32 bits, so the count wraps after about
    // 49.7 days.
    return (uint32_t)(ns / 1000000ull);
}

const QEngineClock* PlatformClock()
{
    static const QEngineClock clock = {PosixQueryCounter, PosixQueryFrequency, PosixTickCount};
    return &clock;
}

void WorldSetCapture(void* window) {}

void WorldReleaseCapture() {}
