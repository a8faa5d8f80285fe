// Progress bar drawn over the loading picture.
#pragma once

#include <cstdint>

#include "HiddenObjects/src.v3/screen/ScreenServices.h"
#include "Qualtro3D_ToolBox/ManagedWorld/ManagedObject.h"

struct WorldContext;
class CLoading;
class C3DObject;

class CProgressBar : public CManagedObject {
public:
    CProgressBar(WorldContext* context, CLoading* loading)
        : m_pContext(context), m_pLoading(loading), m_pBar(nullptr), m_fX(512.0f), m_fY(650.0f), m_fWidth(256.0f),
          m_fHeight(80.0f), m_nCurrent(0), m_nStep(0), m_nMaximum(1), m_fStart(0.0f) {}

    // Where the pictures come from, before Load.
    void SetServices(const SScreenServices& services) { m_services = services; }
    QSTATUS Load() override;
    QSTATUS Release() override;
    QSTATUS UpdateComponents() override;
    void Render() override;

    // A maximum of 0 changes nothing. A new range fills what is left of the bar from where it
    // stands, so the bar never runs back during a load.
    void SetRange(uint32_t step, uint32_t maximum);
    // Empties the bar for a new load.
    void Restart();
    void Step();
    uint32_t GetCurrent() const { return m_nCurrent; }
    uint32_t GetMaximum() const { return m_nMaximum; }
    // The part of the bar shown filled, 0 to 1.
    float GetFraction() const;
    C3DObject* GetBar() const { return m_pBar; }

protected:
    // The texture source of the game's pictures.
    uint32_t TextureSource() const;

    void BuildFill();
    // The bar's rectangle on the virtual screen.
    void BarRect(float* x0, float* y0, float* x1, float* y1) const;

    WorldContext* m_pContext;
    SScreenServices m_services;
    CLoading* m_pLoading;
    C3DObject* m_pBar;
    float m_fX, m_fY, m_fWidth, m_fHeight;
    uint32_t m_nCurrent;
    uint32_t m_nStep;
    uint32_t m_nMaximum;
    float m_fStart;  // the fraction shown when the range was set
};
