/*
 * Measures elapsed time by reading the engine clock's counter at the start and on request, then
 * scaling the difference to microseconds.
 */
#include "HiddenObjects/src.v3/core/Chronometer.h"

#include "Qualtro3D/3DTimer.h"

uint64_t CountsToMicroseconds(uint64_t counts, uint64_t frequency)
{
    if (frequency == 0)
        return 0;
    // The product needs 128 bits, since it can exceed 64. 30,000,000 counts at 10,000,000 per
    // second give 3,000,000; larger results stop at UINT64_MAX.
    unsigned __int128 us = (unsigned __int128)counts * 1000000u / frequency;
    return us > UINT64_MAX ? UINT64_MAX : (uint64_t)us;
}

CChronometer::CChronometer() : m_nFrequency(0), m_nStart(0), m_nEnd(0)
{
    if (!GetEngineClock()->pfnQueryFrequency(&m_nFrequency))
        m_nFrequency = 0;
}

void CChronometer::Start()
{
    if (!GetEngineClock()->pfnQueryCounter(&m_nStart))
        m_nStart = 0;
}

uint64_t CChronometer::GetElapsedMicroseconds()
{
    // A failed reading counts as no time elapsed.
    if (!GetEngineClock()->pfnQueryCounter(&m_nEnd))
        m_nEnd = m_nStart;
    uint64_t counts = m_nEnd >= m_nStart ? m_nEnd - m_nStart : m_nEnd;
    return CountsToMicroseconds(counts, m_nFrequency);
}
