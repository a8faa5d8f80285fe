/*
 * Moves a piece of text upwards over its life while fading it in and out, and hands it to the
 * manager for drawing. Setup fixes the start position and the text, Update derives the drawn
 * position and colour from the elapsed fraction, and Release frees the text if it was copied.
 */
#include "Qualtro3D_ToolBox/ManagedWorld/ParticuleText.h"

#include <cmath>

#include "Qualtro3D_ToolBox/ManagedWorld/ParticulesBase.h"
#include "QualtroUtils/UtilsString.h"

CParticuleText::CParticuleText(WorldContext* context, CParticulesBase* manager)
    : CParticule(context, manager, PARTICULE_KIND_TEXT),
      m_pair{1.0f, 1.0f},
      m_nFlags(0),
      m_szText(nullptr),
      m_bOwned(0),
      m_current{0.0f, 0.0f, 0.0f}
{
}

CParticuleText::~CParticuleText()
{
    Release();
}

bool CParticuleText::Setup(C3DVector position, const char16_t* text, bool copy, C3DVector2 pair, uint16_t flags,
                           float life, C3DColor color)
{
    if (!text || !(life > 0.0f) || !std::isfinite(life))
        return false;
    m_position = m_current = position;
    m_pair = pair;
    m_nFlags = flags;
    m_fRemaining = m_fTotal = life;
    m_color = color;
    if (copy) {
        m_szText = StrDuplicateW(text);
        if (!m_szText)
            return false;
        m_bOwned = 1;
    } else {
        // Borrowed text must stay valid until Release or destruction.
        m_szText = text;
    }
    return true;
}

bool CParticuleText::Update(float seconds)
{
    m_fRemaining -= seconds;
    if (m_fRemaining < 0.0f)
        return true;
    float t = Elapsed();
    // Taken from the fixed start position, so nothing accumulates: y 100 with a line height of 20
    // gives 90 at half life.
    m_current = {m_position.x, m_position.y - t * m_pair.y, m_position.z};
    uint32_t alpha = (uint32_t)(255.0f * ParticuleAlpha(0, t, 1.0f));
    // The alpha byte passed to Setup lasts only until this first replaces it.
    m_color = (m_color & 0x00FFFFFFu) | (alpha << 24);
    return false;
}

void CParticuleText::Render()
{
    if (m_pManager && m_szText)
        m_pManager->DrawText(&m_current, m_color, &m_pair, m_nFlags, m_szText);
}

QSTATUS CParticuleText::Release()
{
    if (m_bOwned)
        QFREE(const_cast<char16_t*>(m_szText));
    // Clearing both members makes a second Release harmless, as when the destructor follows an
    // explicit call.
    m_szText = nullptr;
    m_bOwned = 0;
    return QS_OK;
}
