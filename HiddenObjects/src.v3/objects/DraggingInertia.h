// Throw of a drag: the last pointer moves are timed, and a quick release leaves a velocity that
// slows down frame after frame (the menu's scrolling lists read it).
#pragma once

#include <cstdint>

#include "HiddenObjects/src.v3/core/Chronometer.h"
#include "Qualtro3D/3DTypes.h"
#include "Qualtro3D_ToolBox/ManagedWorld/ManagedObject.h"

struct WorldContext;

class CDraggingInertia : public CManagedObject {
public:
    static constexpr uint32_t SAMPLES = 4;

    explicit CDraggingInertia(WorldContext* context);
    ~CDraggingInertia() override;

    // Settings of section "DRAGGING_INERTIA" and the stopwatch.
    QSTATUS Load() override;
    QSTATUS Release() override;

    void OnPress(float x, float y);
    void OnMove(float x, float y);
    void OnRelease(float x, float y);
    // This frame's share of the throw (zero when none); the velocity then slows down.
    void GetInertiaOffset(C3DVector* out);

    float GetVelocityX() const { return m_fVelocityX; }
    float GetVelocityY() const { return m_fVelocityY; }
    // How much of the throw's speed is kept from one frame to the next.
    float GetFriction() const { return m_fDecRatio; }

protected:
    struct Sample {
        uint64_t nMicroseconds;
        float dx, dy;
    };

    // Microseconds since the clock's last restart, and its restart.
    virtual uint64_t ElapsedMicroseconds();
    virtual void RestartClock();
    void AddSample(float x, float y);

    WorldContext* m_pContext;
    CChronometer* m_pClock;
    float m_fVelocityX, m_fVelocityY;
    Sample m_aSamples[SAMPLES];
    uint8_t m_nSamples;
    float m_fDecRatio;
    float m_fTestRef;
    float m_fSpeed;
    float m_fLastX, m_fLastY;
};
