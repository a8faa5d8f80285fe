// Text layout and drawing: measure, align, batches into the text mesh, hit test, line
// breaking, truncation and centred lines.
#include <cmath>
#include <cstring>
#include <vector>

#include "Qualtro3D/3DObject.h"
#include "Qualtro3D/3DWorld.h"
#include "Qualtro3D_ToolBox/Font/Font.h"
#include "QualtroUtils/UtilsString.h"

namespace {

// The low 16 bits hold the flags that place or test the text. With none of them set, AlignText
// returns the position as given.
constexpr uint32_t TEXT_ALIGN_MASK = 0xFFFF;
constexpr uint32_t FORMAT_MAX_UNITS = 4096;

// A null set or a zero character never matches, so text[i + 1] may be passed at the end of a text.
bool InSet(const char16_t* set, char16_t c)
{
    if (!set || c == 0)
        return false;
    for (; *set; set++) {
        if (*set == c)
            return true;
    }
    return false;
}

}  // namespace

// The width is the glyph's share of the texture, scaled: with fTexWidth 256, nRefSize 32 and scale
// 16, a glyph from left 0.25 to right 0.5 is 0.25 * 256 / 32 * 16 = 32 wide. A negative scale
// gives a negative width, which mirrored text relies on. On false neither output is written.
bool CVessaFont::GetGlyphAdvance(uint32_t code, float scale, const GlyphRect** ppRect, float* pWidth) const
{
    if (code >= FONT_GLYPHS || !m_pGlyphs)
        return false;
    const GlyphRect& r = m_pGlyphs[code];
    // An all-zero rectangle marks a code the font has no glyph for.
    if (r.left == 0.0f && r.top == 0.0f && r.right == 0.0f && r.bottom == 0.0f)
        return false;
    if (ppRect)
        *ppRect = &r;
    // Without a reference size (bitmap font without metrics) a glyph takes no room.
    const float ref = m_pMetrics ? (float)m_pMetrics->nRefSize : 0.0f;
    *pWidth = ref > 0.0f ? (r.right - r.left) * m_pMetrics->fTexWidth / ref * scale : 0.0f;
    return true;
}

// Sums the glyph widths per line and keeps the widest. Null or empty text still counts as one
// line, and a trailing line feed adds another.
C3DVector CVessaFont::MeasureText(const char16_t* text, float scale, float lineHeight)
{
    const float absScale = std::fabs(scale);
    float widest = 0.0f, line = 0.0f;
    uint32_t lines = 1;
    for (const char16_t* p = text; p && *p; p++) {
        if (*p == 10) {
            if (line > widest)
                widest = line;
            line = 0.0f;
            lines++;
            continue;
        }
        float w;
        if (*p != 13 && GetGlyphAdvance(*p, absScale, nullptr, &w))
            line += w;
    }
    if (line > widest)
        widest = line;
    C3DVector size;
    size.x = scale < 0.0f ? -widest : widest;
    size.y = (float)lines * std::fabs(lineHeight);
    size.z = 0.0f;
    return size;
}

C3DVector CVessaFont::AlignText(float x, float y, float z, uint32_t flags, const C3DVector& size)
{
    C3DVector pos = {x, y, z};
    if ((flags & TEXT_ALIGN_MASK) == 0)
        return pos;
    // Only a mesh made without OBJCREATE_NORMAL is aligned to the screen edges. For others, or
    // with no mesh, just the two plain centre flags work.
    const bool screen = m_pMesh && (m_pMesh->GetCreateFlags() & OBJCREATE_NORMAL) == 0;
    if (!screen) {
        if (flags & TEXT_CENTER_X)
            pos.x = x - size.x / 2.0f;
        if (flags & TEXT_CENTER_Y)
            pos.y = y - size.y / 2.0f;
        return pos;
    }
    const bool rotated = (flags & TEXT_ROTATED) != 0;
    const float across = rotated ? ScreenHeight() : ScreenWidth();
    const float down = rotated ? ScreenWidth() : ScreenHeight();
    // The first matching flag wins. The screen variants take x as an offset: at x 0 on a width of
    // 1920, text 400 wide starts at 760 when centred and at 1520 when right-aligned.
    if (flags & TEXT_CENTER_X)
        pos.x = x - size.x / 2.0f;
    else if (flags & TEXT_SCREEN_CENTER_X)
        pos.x = x + (across - size.x) / 2.0f;
    else if (flags & TEXT_SCREEN_RIGHT)
        pos.x = x + across - size.x;
    if (flags & TEXT_CENTER_Y)
        pos.y = y - size.y / 2.0f;
    else if (flags & TEXT_SCREEN_CENTER_Y)
        pos.y = y + (down - size.y) / 2.0f;
    return pos;
}

bool CVessaFont::IsPointOnText(const C3DVector& size, uint32_t flags, C3DVector* pos, const C3DVector2& point) const
{
    const float margin = (flags & TEXT_HIT_MARGIN) ? 0.75f * size.y : 0.0f;
    bool hit;
    if (flags & TEXT_ROTATED) {
        // Undoes the turn made in BuildTextMesh: the screen's x is the text's y, and
        // ScreenHeight() - y is the text's x.
        const float py = ScreenHeight() - point.y;
        hit = pos->y - margin < point.x && point.x < pos->y + size.y + margin && pos->x < py &&
              py < pos->x + size.x;
    } else {
        hit = pos->x < point.x && point.x < pos->x + size.x && pos->y - margin < point.y &&
              point.y < pos->y + size.y + margin;
    }
    if (hit)
        pos->z = 1.0f;
    return hit;
}

bool CVessaFont::HitTestText(const char16_t* text, float x, float y, float z, uint32_t flags, C3DColor color,
                             float scale, float lineHeight, const C3DVector2* point, const void* extra,
                             uint32_t extraValue)
{
    if ((flags & TEXT_ALIGN_MASK) == 0 || !point)
        return false;
    const C3DVector size = MeasureText(text, scale, lineHeight);
    C3DVector pos = AlignText(x, y, z, flags, size);
    return IsPointOnText(size, flags, &pos, *point);
}

// Draws in batches of at most m_nMaxCharsPerRender units and returns the pen after the last one,
// with z 1 when the hover point lies on the text. BuildTextMesh leaves the start of the next batch
// in m_pTextRemaining, or null at the end, and that drives the loop. With a limit of 100, 250
// units take batches of 100, 100 and 50.
C3DVector CVessaFont::DrawText(const char16_t* text, float x, float y, float z, uint32_t flags, C3DColor color,
                               float scale, float lineHeight, const C3DVector2* hover, const void* extra,
                               uint32_t extraValue)
{
    C3DVector result = {x, y, 0.0f};
    if (!m_pMesh || !text)
        return result;
    float hovered = 0.0f;
    C3DVector pos = {x, y, z};
    if (flags & TEXT_ALIGN_MASK) {
        const C3DVector size = MeasureText(text, scale, lineHeight);
        pos = AlignText(x, y, z, flags, size);
        if (hover) {
            // IsPointOnText writes z on a hit, so it gets a copy and pos keeps its depth.
            C3DVector probe = pos;
            if (IsPointOnText(size, flags, &probe, *hover)) {
                hovered = 1.0f;
                if (flags & TEXT_HOVER)
                    color = TextHoverColor(color);
            }
        }
        if (flags & TEXT_MIRROR) {
            // Mirrored text starts at the far corner and runs back with negative steps over the
            // same area: a box of 100 by 20 at (50, 30) is drawn from (150, 50). The size has to
            // be measured before the signs change.
            scale = -scale;
            lineHeight = -lineHeight;
            pos.x += size.x;
            pos.y += size.y;
        }
    } else if (hover) {
        const C3DVector size = MeasureText(text, scale, lineHeight);
        C3DVector probe = pos;
        if (IsPointOnText(size, 0, &probe, *hover))
            hovered = 1.0f;
    }

    const float startX = std::floor(pos.x) + 0.5f;
    // The text colour sits in the mesh and the vertices stay opaque white, so RenderTextMesh can
    // draw the shadow from the same vertices.
    m_pMesh->SetColor(color);
    C3DVector pen = {startX, pos.y, 0.0f};
    m_pTextRemaining = text;
    while (m_pTextRemaining && *m_pTextRemaining) {
        // A line feed returns to startX, while pen.x lets a batch go on in the middle of a line.
        pen = BuildTextMesh(m_pTextRemaining, startX, pen.x, pen.y, pos.z, flags, 0xFFFFFFFFu, scale, lineHeight,
                            nullptr, extra, extraValue);
        // The next batch overwrites the mesh from vertex 0, so this one has to be rendered first.
        RenderTextMesh(flags, extra, 0);
    }
    result.x = pen.x;
    result.y = pen.y;
    result.z = hovered;
    return result;
}

// Fills the mesh with two triangles per glyph. Line feeds, carriage returns and absent glyphs
// count towards the batch limit too, so there are at most six times m_nMaxCharsPerRender vertices.
C3DVector CVessaFont::BuildTextMesh(const char16_t* text, float lineStartX, float penX, float penY, float z,
                                    uint32_t flags, C3DColor vertexColor, float scale, float lineHeight,
                                    const C3DVector2* hover, const void* extra, uint32_t extraValue)
{
    C3DVector result = {penX, penY, 0.0f};
    m_pTextDrawing = text;
    if (!m_pMesh || !text) {
        m_pTextRemaining = nullptr;
        return result;
    }
    if (vertexColor >> 24)
        m_pMesh->m_nRenderFlags |= OBJRENDER_ALPHA;
    else
        m_pMesh->m_nRenderFlags &= ~OBJRENDER_ALPHA;
    m_pMesh->Lock();
    if (hover && (flags & TEXT_HOVER) && HitTestText(text, penX, penY, z, flags, vertexColor, scale, lineHeight,
                                                     hover, extra, extraValue))
        vertexColor = TextHoverColor(vertexColor);

    const float screenH = ScreenHeight();
    const bool rotated = (flags & TEXT_ROTATED) != 0;
    const bool expand = (flags & TEXT_EXPAND) && extra;
    float x = penX, y = penY;
    uint32_t vertex = 0, units = 0;
    const char16_t* p = text;
    for (; *p && units < m_nMaxCharsPerRender; p++, units++) {
        const char16_t c = *p;
        if (c == 10) {
            x = lineStartX;
            y += lineHeight;
            continue;
        }
        const GlyphRect* r = nullptr;
        float w;
        if (c == 13 || !GetGlyphAdvance(c, scale, &r, &w))
            continue;
        float x0 = x, x1 = x + w, y0 = y, y1 = y + lineHeight;
        if (expand) {
            // extra is a table indexed by character with a stride of extraValue bytes, each entry
            // starting with two floats. The quad grows on both sides, but the pen still moves by w
            // alone.
            const float* e = (const float*)((const uint8_t*)extra + (size_t)c * extraValue);
            x0 -= e[0];
            x1 += e[0];
            y0 -= e[1];
            y1 += e[1];
        }
        const float vx[6] = {x0, x1, x0, x0, x1, x1};
        const float vy[6] = {y0, y0, y1, y1, y0, y1};
        const float tu[6] = {r->left, r->right, r->left, r->left, r->right, r->right};
        const float tv[6] = {r->top, r->top, r->bottom, r->bottom, r->top, r->bottom};
        for (int k = 0; k < 6; k++) {
            // Quarter turn: on a screen 1080 high, text point (100, 20) lands at (20, 980).
            const float px = rotated ? vy[k] : vx[k];
            const float py = rotated ? screenH - vx[k] : vy[k];
            m_pMesh->SetVertex(vertex + k, px, py, 0.0f, vertexColor, tu[k], tv[k], 0.0f, 0.0f, 0.0f, 0);
        }
        vertex += 6;
        x += w;
    }
    const bool cut = *p != 0;
    m_pMesh->SetMaterialRange(0, 0, (int32_t)vertex, 0, (int32_t)vertex, (int32_t)(vertex / 3), PRIM_TRIANGLELIST,
                              m_nCullMode, 0);
    m_pMesh->CommitVertices(1);
    m_pTextRemaining = cut ? p : nullptr;
    result.x = x;
    // A cut batch leaves the pen on its line for the next one to continue; finished text leaves it
    // one line further.
    result.y = cut ? y : y + lineHeight;
    return result;
}

// The flags decide what extra points to: a float angle for TEXT_ANGLE, a matrix for TEXT_MATRIX,
// and in BuildTextMesh the size table for TEXT_EXPAND. One call can therefore serve only one of
// them.
void CVessaFont::RenderTextMesh(uint32_t flags, const void* extra, uint32_t ignored)
{
    if (!m_pMesh)
        return;
    m_pMesh->SetupTransforms();
    auto placeTransform = [&]() {
        m_pMesh->Identity();
        if ((flags & TEXT_ANGLE) && extra)
            m_pMesh->RotateZ(*(const float*)extra);
        else if ((flags & TEXT_MATRIX) && extra)
            m_pMesh->SetMatrix((const C3DMatrix*)extra);
    };
    if (flags & TEXT_SHADOW) {
        placeTransform();
        // Rotated text advances towards smaller y, so the sign flips to keep the shadow on the
        // same side of the letters.
        m_pMesh->Translate(C3DVector{2.0f, (flags & TEXT_ROTATED) ? -2.0f : 2.0f, 0.0f});
        const C3DColor color = m_pMesh->GetColor();
        m_pMesh->SetColor(color & 0xFF000000u);
        m_pMesh->Render();
        m_pMesh->SetColor(color);
    }
    // The transform is placed anew, or the shadow's offset would carry over into the text.
    placeTransform();
    m_pMesh->Render();
    m_pTextDrawing = nullptr;
}

uint32_t CVessaFont::BreakLines(float scale, float ignored, const char16_t* text, char16_t* out, uint16_t width,
                                char16_t breakChar, const char16_t* noBreakAfter, const char16_t* noBreakBefore,
                                uint8_t keepTrailing)
{
    return BreakLinesCore(scale, text, out, width, breakChar, noBreakAfter, noBreakBefore, keepTrailing != 0, false);
}

// Copies text to out and puts a line feed where a line would exceed width, preferably in place of
// the last allowed breakChar. With glyphs 10 wide and a width of 50, "ab cdefg" is split at the
// space: at e the sum reaches 60. The size of out is not passed: a forced break adds a unit, so
// out may need twice the text's length, plus the terminator.
uint32_t CVessaFont::BreakLinesCore(float scale, const char16_t* text, char16_t* out, uint16_t width,
                                    char16_t breakChar, const char16_t* noBreakAfter, const char16_t* noBreakBefore,
                                    bool keepTrailing, bool dropAbsent)
{
    if (!out)
        return 0;
    if (!text) {
        out[0] = 0;
        return 0;
    }
    const float limit = (float)width;
    uint32_t o = 0;
    float lineWidth = 0.0f;
    bool hasCandidate = false;
    size_t candIn = 0;
    uint32_t candOut = 0;
    size_t i = 0;
    while (text[i]) {
        const char16_t c = text[i];
        if (c == 10) {
            out[o++] = 10;
            lineWidth = 0.0f;
            hasCandidate = false;
            i++;
            continue;
        }
        if (dropAbsent && !HasPage(c)) {
            i++;
            continue;
        }
        if (breakChar && c == breakChar) {
            if (!keepTrailing && text[i + 1] == 0)
                break;
            // No break if the next character may not start a line or the previous one may not end
            // it. Both are looked up in the source, not in out.
            if (!InSet(noBreakBefore, text[i + 1]) && !(i > 0 && InSet(noBreakAfter, text[i - 1]))) {
                hasCandidate = true;
                candIn = i;
                candOut = o;
            }
        }
        float w = 0.0f;
        if (c != 13)
            GetGlyphAdvance(c, scale, nullptr, &w);
        const bool lineStart = lineWidth == 0.0f;
        lineWidth += w;
        if (lineWidth > limit) {
            if (hasCandidate) {
                // Goes back to the break character, which the line feed replaces, and copies what
                // followed it again. Since i ends up past that character, the loop still advances.
                o = candOut;
                i = candIn + 1;
                out[o++] = 10;
                lineWidth = 0.0f;
                hasCandidate = false;
                continue;
            }
            // The same character is tried again on the new line. There lineStart holds and it is
            // copied even if too wide, which keeps the loop from adding line feeds forever.
            if (!lineStart) {
                // The character starts the next line.
                out[o++] = 10;
                lineWidth = 0.0f;
                continue;
            }
            // Wider than the line on its own: it keeps a line of its own.
        }
        out[o++] = c;
        i++;
    }
    out[o] = 0;
    return o;
}

// Cuts in place at the first glyph that passes the width; an exact fit stays. With glyphs 10 wide
// and a width of 50, the sixth is overwritten.
bool CVessaFont::TruncateToWidth(float scale, char16_t* text, uint16_t width)
{
    if (!text)
        return false;
    float sum = 0.0f;
    for (char16_t* p = text; *p; p++) {
        float w;
        if (*p == 13 || !GetGlyphAdvance(*p, scale, nullptr, &w))
            continue;
        sum += w;
        if (sum > (float)width) {
            *p = 0;
            return true;
        }
    }
    return false;
}

// Centres the fields between separators by putting fill characters in front of the shorter ones.
// Returns the number of fields, including those that no longer fit, or -1 with the buffer
// unchanged.
int32_t CVessaFont::FormatLines(char16_t* buffer, uint32_t capacity, float scale, float lineHeight, char16_t fill,
                                char16_t separator)
{
    if (!buffer)
        return -1;
    size_t len = StrLengthW(buffer);
    if (len > FORMAT_MAX_UNITS)
        return -1;
    std::vector<char16_t> text;
    try {
        text.assign(buffer, buffer + len);
    } catch (...) {
        return -1;
    }
    if (!text.empty() && text.back() == separator)
        text.pop_back();

    struct Field {
        size_t start, length;
        float width;
    };
    std::vector<Field> fields;
    std::vector<char16_t> scratch(text.size() + 1);
    size_t start = 0;
    for (size_t k = 0; k <= text.size(); k++) {
        if (k == text.size() || text[k] == separator) {
            Field f = {start, k - start, 0.0f};
            memcpy(scratch.data(), text.data() + start, f.length * sizeof(char16_t));
            scratch[f.length] = 0;
            f.width = MeasureText(scratch.data(), scale, lineHeight).x;
            fields.push_back(f);
            start = k + 1;
        }
    }
    float widest = 0.0f;
    for (size_t k = 0; k < fields.size(); k++) {
        if (k == 0 || fields[k].width > widest)
            widest = fields[k].width;
    }
    const char16_t fillText[2] = {fill, 0};
    const float fillWidth = MeasureText(fillText, scale, lineHeight).x;

    // Input and output share the buffer, so the text had to be copied out before this. The zeros
    // also terminate the result.
    memset(buffer, 0, (size_t)capacity * sizeof(char16_t));
    size_t o = 0;
    for (size_t k = 0; k < fields.size(); k++) {
        size_t fills = 0;
        // A fill character without width gives no fill.
        if (fillWidth != 0.0f) {
            // Half the free room goes in front: widest 100, field 60 and fill 8 give floor(40 / 8)
            // = 5, halved to 2.
            const float n = std::floor((widest - fields[k].width) / fillWidth);
            if (n > 0.0f && n < 1.0e6f)
                fills = (size_t)n / 2;
        }
        const size_t sep = k + 1 < fields.size() ? 1 : 0;
        // A field goes in whole or not at all, with room for its separator and the terminator.
        if (o + fills + fields[k].length + sep + 1 > capacity)
            break;
        for (size_t f = 0; f < fills; f++)
            buffer[o++] = fill;
        memcpy(buffer + o, text.data() + fields[k].start, fields[k].length * sizeof(char16_t));
        o += fields[k].length;
        if (sep)
            buffer[o++] = separator;
    }
    return (int32_t)fields.size();
}
