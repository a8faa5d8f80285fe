// Microsecond stopwatch over the engine clock's performance counter (the drag-inertia tracker
// times throws with it).
#pragma once

#include <cstdint>

#include "QualtroUtils/UtilsTypes.h"

class CChronometer : public CRoot {
public:
    CChronometer();

    void Start();
    // Microseconds from the start to now; from the counter's zero when it went back; 0 without a
    // counter frequency.
    uint64_t GetElapsedMicroseconds();

    uint64_t GetFrequency() const { return m_nFrequency; }

protected:
    uint64_t m_nFrequency;   // counts per second
    uint64_t m_nStart;
    uint64_t m_nEnd;
};

// counts x 1,000,000 / frequency without overflow or loss for any counter frequency.
uint64_t CountsToMicroseconds(uint64_t counts, uint64_t frequency);
