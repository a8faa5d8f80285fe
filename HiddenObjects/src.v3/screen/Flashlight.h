// A light spot that follows the pointer in a dark scene: the level that asks for it updates and
// draws it and hands it the pointer.
#pragma once

#include <cstdint>

#include "Qualtro3D_ToolBox/ManagedWorld/ManagedObject.h"

struct WorldContext;
class C3DObject;

enum { FLASHLIGHT_LIGHTING_UP = 0, FLASHLIGHT_ON = 1, FLASHLIGHT_DIMMING = 2, FLASHLIGHT_OFF = 3 };

class CFlashlight : public CManagedObject {
public:
    explicit CFlashlight(WorldContext* context)
        : m_pContext(context), m_pLight(nullptr), m_pShade(nullptr), m_pSurround(nullptr), m_fJumpRadius(32.0f),
          m_fFadeOffRate(1.0f / 90.0f), m_nState(FLASHLIGHT_OFF), m_fIntensity(0.0f), m_fIdle(0.0f), m_fX(0.0f),
          m_fY(0.0f), m_fZ(0.0f) {}
    ~CFlashlight() override { Release(); }

    // Settings of section FLASHLIGHT, the light, shade and surround meshes.
    QSTATUS Load() override;
    QSTATUS Release() override;
    QSTATUS Update() override;
    // Light, shade, surround.
    void Render() override;
    // Move the light and let the gesture go on to others (QS_FAIL).
    QSTATUS OnMouseDown(float x, float y, int flag) override;
    QSTATUS OnMouseMove(float x, float y, int flag) override;

    // Off, at the screen's centre, without intensity.
    void Reset();

    int32_t GetState() const { return m_nState; }
    float GetIntensity() const { return m_fIntensity; }
    float GetIdle() const { return m_fIdle; }
    float GetX() const { return m_fX; }
    float GetY() const { return m_fY; }
    C3DObject* GetLight() const { return m_pLight; }
    C3DObject* GetShade() const { return m_pShade; }
    C3DObject* GetSurround() const { return m_pSurround; }

protected:
    WorldContext* m_pContext;
    C3DObject* m_pLight;
    C3DObject* m_pShade;
    C3DObject* m_pSurround;
    float m_fJumpRadius;
    float m_fFadeOffRate;      // idle time lost per tick
    int32_t m_nState;
    float m_fIntensity;
    float m_fIdle;
    float m_fX, m_fY, m_fZ;
};
