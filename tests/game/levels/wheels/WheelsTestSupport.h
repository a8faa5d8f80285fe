// Helpers of the rings level tests: seeded and constant random sources.
#pragma once

#include <cstdint>

#include "HiddenObjects/src.v3/levels/WheelsBoard.h"

class SeededWheelsRandom : public CWheelsRandom {
public:
    explicit SeededWheelsRandom(uint64_t seed) : m_state(seed * 2654435761u + 1) {}
    uint32_t Next() override
    {
        m_state ^= m_state << 13;
        m_state ^= m_state >> 7;
        m_state ^= m_state << 17;
        return (uint32_t)(m_state >> 16);
    }

private:
    uint64_t m_state;
};

class ConstantWheelsRandom : public CWheelsRandom {
public:
    explicit ConstantWheelsRandom(uint32_t value) : m_value(value) {}
    uint32_t Next() override { return m_value; }

private:
    uint32_t m_value;
};

// A ring of the given divisions and end, the band between inner and outer.
inline SWheelRing& AddTestRing(CWheelsBoard& b, const char* name, int32_t divisions, int32_t end = 0,
                               bool locked = false, float outer = 1.0f, float inner = 0.0f)
{
    SWheelRing& r = b.AddRing();
    r.name = name;
    r.divisions = divisions;
    r.endDivision = end;
    r.locked = locked ? 1 : 0;
    r.outer = outer;
    r.inner = inner;
    return r;
}

// Steps until every offset is turned off; the number of steps that reported a solve.
inline int Settle(CWheelsBoard& b, int ticks = 400)
{
    int solves = 0;
    for (int i = 0; i < ticks; i++)
        solves += b.Step(1.0) ? 1 : 0;
    return solves;
}
