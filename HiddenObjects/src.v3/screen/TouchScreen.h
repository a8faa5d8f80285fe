// Rings that fade where the screen was touched (one per finger, two fingers).
#pragma once

#include <cstdint>

#include "Qualtro3D/3DTypes.h"
#include "Qualtro3D_ToolBox/ManagedWorld/ManagedObject.h"

struct WorldContext;
class C3DObject;

struct TouchRing {
    uint8_t bActive;
    float fAlpha;
    float fX, fY, fZ;
};

class CTouchScreen : public CManagedObject {
public:
    explicit CTouchScreen(WorldContext* context) : m_pContext(context), m_bAnyActive(0), m_pMesh(nullptr), m_rings{} {}
    ~CTouchScreen() override { Release(); }

    // The ring mesh: a square of the half diameter around the origin in the colour, its picture
    // (named by section/key of the application parameters) turned a quarter turn.
    QSTATUS Create(float halfDiameter, C3DColor color, const char16_t* section, const char16_t* key);
    QSTATUS Release() override;
    // Fades the active rings out (alpha falls by 0.075 a tick).
    QSTATUS Update() override;
    void Render() override;

    // Starts ring 1 for the second finger, else ring 0, at full alpha.
    void AddTouch(float x, float y, bool secondFinger);

    const TouchRing& GetRing(uint32_t ring) const { return m_rings[ring & 1]; }
    C3DObject* GetMesh() const { return m_pMesh; }

protected:
    WorldContext* m_pContext;
    uint8_t m_bAnyActive;
    C3DObject* m_pMesh;
    TouchRing m_rings[2];
};
