// A font with its glyph tables but no mesh: enough for measuring and breaking lines.
#pragma once

#include "Qualtro3D_ToolBox/Font/Font.h"
#include "QualtroUtils/UtilsString.h"

class CTableFont : public CVessaFont {
public:
    explicit CTableFont(WorldContext* ctx) : CVessaFont(ctx)
    {
        m_pGlyphs = (GlyphRect*)QCALLOC(FONT_GLYPHS, sizeof(GlyphRect));
        m_pMetrics = (FontMetrics*)QCALLOC(1, sizeof(FontMetrics));
    }
};
