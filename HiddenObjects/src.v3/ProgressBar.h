// Progress bar drawn over the loading picture.
#pragma once

#include <cstdint>

#include "Qualtro3D_ToolBox/ManagedWorld/ManagedObject.h"

struct WorldContext;
class CLoading;

// Counts fixed steps towards a maximum: SetRange restarts the count, then Step advances it and the
// getters expose both values.
class CProgressBar : public CManagedObject {
public:
    CProgressBar(WorldContext* context, CLoading* loading)
        : m_pContext(context), m_pLoading(loading), m_nCurrent(0), m_nStep(0), m_nMaximum(1) {}

    // A maximum of 0 changes nothing.
    void SetRange(uint32_t step, uint32_t maximum)
    {
        // The maximum starts at 1 and zero is refused here, so a reader can divide by it.
        if (maximum) {
            m_nCurrent = 0;
            m_nStep = step;
            m_nMaximum = maximum;
        }
    }
    void Step()
    {
        // Clamped to the maximum: with step 30 and maximum 100 the count goes 30, 60, 90, 100.
        m_nCurrent = m_nCurrent + m_nStep > m_nMaximum ? m_nMaximum : m_nCurrent + m_nStep;
    }
    uint32_t GetCurrent() const { return m_nCurrent; }
    uint32_t GetMaximum() const { return m_nMaximum; }

protected:
    WorldContext* m_pContext;
    CLoading* m_pLoading;
    uint32_t m_nCurrent;
    uint32_t m_nStep;
    uint32_t m_nMaximum;
};
