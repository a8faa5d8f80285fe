// libFuzzer: glyph cache tables read from memory, then measured and broken.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Qualtro3D_ToolBox/Font/Font.h"
#include "QualtroUtils/UtilsString.h"

namespace {
// Reads the input as a glyph table and, if it is accepted, runs the measuring, breaking,
// formatting and truncating code on fixed texts. The font has no world and is never passed through
// Create, so its constructor allocates the zeroed tables itself.
class CTableFont : public CVessaFont {
public:
    CTableFont() : CVessaFont(nullptr)
    {
        m_pGlyphs = (GlyphRect*)QCALLOC(FONT_GLYPHS, sizeof(GlyphRect));
        m_pMetrics = (FontMetrics*)QCALLOC(1, sizeof(FontMetrics));
    }
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> copy(data, data + size);
    CTableFont font;
    if (font.MakeGlyphTableFromAddress(copy.data(), (uint32_t)copy.size()) == QS_OK) {
        const char16_t text[] = u"The quick brown fox\njumps over the lazy dog !";
        font.MeasureText(text, 1.5f, 20.0f);
        // text has 46 elements with its terminator, so out has 93.
        char16_t out[2 * sizeof(text) / sizeof(char16_t) + 1];
        font.BreakLines(1.0f, 0.0f, text, out, 60, u' ', u"(", u"!", 0);
        // FormatLines gets the array and its full size of 128, which leaves room for the text to
        // grow in place.
        char16_t lines[128] = u"a\nbb\nccc";
        font.FormatLines(lines, 128, 1.0f, 10.0f, u' ', u'\n');
        char16_t cut[] = u"truncate me";
        font.TruncateToWidth(1.0f, cut, 30);
    }
    font.Release();
    return 0;
}
