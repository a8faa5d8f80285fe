// Platform clock and mouse capture on Windows.
#include <windows.h>

#include "Qualtro3D/3DTimer.h"
#include "Qualtro3D/3DWorld.h"

// Gives raw counter ticks, not a unit of time: a difference of two values becomes seconds only
// when divided by the result of Win32QueryFrequency.
static bool Win32QueryCounter(uint64_t* value)
{
    LARGE_INTEGER v;
    if (!QueryPerformanceCounter(&v))
        return false;
    *value = (uint64_t)v.QuadPart;
    return true;
}

static bool Win32QueryFrequency(uint64_t* value)
{
    LARGE_INTEGER v;
    if (!QueryPerformanceFrequency(&v))
        return false;
    *value = (uint64_t)v.QuadPart;
    return true;
}

// Milliseconds since system start in 32 bits, wrapping after about 49.7 days; unsigned differences
// stay right across one wrap.
static uint32_t Win32TickCount()
{
    return (uint32_t)GetTickCount();
}

const QEngineClock* PlatformClock()
{
    static const QEngineClock clock = {Win32QueryCounter, Win32QueryFrequency, Win32TickCount};
    return &clock;
}

void WorldSetCapture(void* window)
{
    if (window)
        SetCapture((HWND)window);
}

void WorldReleaseCapture()
{
    ReleaseCapture();
}
