// Floating text particle: rises by one line over its life and fades; the manager's text callback
// draws it.
#pragma once

#include "Qualtro3D_ToolBox/ManagedWorld/Particule.h"

class CParticuleText : public CParticule {
public:
    CParticuleText(WorldContext* context, CParticulesBase* manager);
    ~CParticuleText() override;

    // pair: {scale, line height}. With copy the particle keeps its own copy of the text, else it
    // borrows the caller's.
    bool Setup(C3DVector position, const char16_t* text, bool copy, C3DVector2 pair, uint16_t flags, float life,
               C3DColor color);
    bool Update(float seconds) override;
    void Render() override;
    QSTATUS Release() override;

    const char16_t* GetText() const { return m_szText; }
    C3DVector GetCurrentPosition() const { return m_current; }
    C3DColor GetColor() const { return m_color; }

protected:
    C3DVector2 m_pair;
    uint16_t m_nFlags;
    const char16_t* m_szText;
    uint8_t m_bOwned;
    C3DVector m_current;
};
