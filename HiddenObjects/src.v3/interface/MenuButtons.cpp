/*
 * Lays out the menu's button lists and computes the vertices of the three-slice bar. A list is
 * allocated zeroed, its codes and columns are filled in, and the layout then works in two passes:
 * the first resolves and measures the texts, the second places the records with the scale and gap
 * found from those sizes. The layout may be run again on the same list, as owned text copies are
 * replaced each time. The list is released through FreeButtonList, which relies on the same
 * ownership flag as the layout.
 */
#include "HiddenObjects/src.v3/interface/MenuButtons.h"

#include <cmath>

#include "QualtroUtils/UtilsString.h"

const char16_t* SMenuButton::Shown() const
{
    const char16_t* text = bOn ? pszText2 : pszText1;
    return text ? text : u"";
}

// The zeroing matters: the layout frees the previous text pointer of an owning record, so that
// pointer must not start as garbage.
SMenuButton* AllocButtonList(uint32_t count)
{
    return count ? (SMenuButton*)QCALLOC(count, sizeof(SMenuButton)) : nullptr;
}

void FreeButtonList(SMenuButton*& list, uint32_t& count)
{
    if (list) {
        // Only owned copies are freed; other records point into the string table. The flag must
        // therefore not change between a layout and this call.
        for (uint32_t i = 0; i < count; i++)
            if (list[i].nOwnsText == 1) {
                QFREE(list[i].pszText1);
                QFREE(list[i].pszText2);
            }
        QFREE(list);
    }
    list = nullptr;
    count = 0;
}

namespace {

// The text of a code: a wrapped copy in *owned (replacing the previous one) or the string itself.
bool ResolveText(CMenuTextSource& texts, uint32_t code, bool own, char16_t** slot, float sx, float sy, float width)
{
    const char16_t* text = texts.CommonText(code);
    if (!own) {
        *slot = const_cast<char16_t*>(text);
        return true;
    }
    // Breaking a line only turns a space into a line feed or adds one: twice the length is room.
    const size_t capacity = 2 * StrLengthW(text) + 2;
    char16_t* wrapped = (char16_t*)QCALLOC(capacity, sizeof(char16_t));
    if (!wrapped)
        return false;
    texts.BreakText(text, wrapped, (uint32_t)capacity, sx, sy, width);
    wrapped[capacity - 1] = 0;
    // The old copy goes only after the new one exists, so a failed allocation leaves the record
    // with its previous text.
    QFREE(*slot);
    *slot = wrapped;
    return true;
}

}  // namespace

QSTATUS LayoutButtonList(CMenuTextSource& texts, SMenuButton* list, uint32_t count, const float* topLeft,
                         const float* bottomRight, float margin, float startWidth, float startHeight, float sx,
                         float sy)
{
    const float x0 = topLeft[0], y0 = topLeft[1], w = bottomRight[0] - x0, h = bottomRight[1] - y0;
    // The tallest text (startHeight on) does not enter the layout: each row keeps its own height.
    (void)startHeight;
    // The column sizes start at 1, so they stay positive even when no record is in a column.
    float listWidth = startWidth, columnWidth = 1.0f, columnHeight = 1.0f, total = 0.0f;
    uint32_t rows = 0;
    for (uint32_t i = 0; i < count; i++) {
        SMenuButton& b = list[i];
        const bool own = b.nOwnsText == 1;
        if (!ResolveText(texts, b.nCode1, own, &b.pszText1, sx, sy, w))
            return QS_OUTOFMEMORY;
        C3DVector size = texts.MeasureText(b.pszText1, sx, sy);
        b.fTextWidth = size.x;
        b.fTextHeight = size.y;
        auto widen = [&](const C3DVector& s) {
            listWidth = std::fmax(listWidth, s.x);
            if (b.InColumns()) {
                columnWidth = std::fmax(columnWidth, s.x);
                columnHeight = std::fmax(columnHeight, s.y);
            }
        };
        widen(size);
        if (b.nCode2) {
            // The second text may run to twice the popup width before it is broken, unlike the
            // first.
            if (!ResolveText(texts, b.nCode2, own, &b.pszText2, sx, sy, 2.0f * w))
                return QS_OUTOFMEMORY;
            size = texts.MeasureText(b.pszText2, sx, sy);
            b.fTextHeight = std::fmax(b.fTextHeight, size.y);
            widen(size);
        }
        // A right-column record adds no row, because it stands beside the left-column record
        // before it.
        if (b.nColumn != MENU_COLUMN_RIGHT)
            rows++;
        total += b.fTextHeight;
    }
    float scale = 1.0f;
    // With no margin the scale stays 1, even for a list that is too wide. With a width of 400, a
    // widest text of 450 and a margin of 50, the scale is 400 / 500 = 0.8, if the height then
    // suffices.
    if (margin != 0.0f) {
        if (w < listWidth + margin)
            scale = w / (listWidth + margin);
        if (h < scale * total)
            scale = scale * h / total;
    }
    scale = std::fmin(scale, 1.0f);
    // The free height is shared by the gaps between the rows and those above and below them. Three
    // centred rows of 40 in a height of 300 leave 180 for 4 gaps of 45, so the rows start at 45,
    // 130 and 215.
    const float gap = total < h ? (h - total) / (float)(rows + 1) : 0.0f;
    float offset = gap;
    for (uint32_t i = 0; i < count; i++) {
        SMenuButton& b = list[i];
        b.fListWidth = listWidth;
        b.fColumnWidth = columnWidth;
        b.fColumnHeight = columnHeight;
        const float middle = x0 + 0.5f * w;
        if (b.nColumn == MENU_COLUMN_CENTRE || b.nColumn == MENU_COLUMN_BAR)
            b.afPosition[0] = middle;
        else if (b.nColumn == MENU_COLUMN_LEFT)
            b.afPosition[0] = middle - MENU_COLUMN_OFFSET * w;
        else if (b.nColumn == MENU_COLUMN_RIGHT)
            b.afPosition[0] = middle + MENU_COLUMN_OFFSET * w;
        b.afPosition[1] = y0 + offset + (b.nHalfRow == 1 ? gap + 0.5f * b.fTextHeight : 0.0f);
        b.afPosition[2] = 0.0f;
        b.fScale = scale;
        // A left-column record and the right-column record after it share one row.
        if (b.nColumn != MENU_COLUMN_LEFT)
            offset += b.fTextHeight + gap;
    }
    return QS_OK;
}

SMenuBarGeometry MenuBarGeometry(float w, float h, float k, bool repeat, float bodyTextureWidth)
{
    // Rounds to the nearest whole number, halves downward. A width of 5 gives -3 and 2 for the
    // edges, so the bar is still 5 wide.
    auto snap = [](float v) { return std::ceil(v - 0.5f); };
    SMenuBarGeometry g = {};
    g.left = snap(-0.5f * w);
    g.top = snap(-0.5f * h);
    g.right = snap(0.5f * w);
    g.bottom = snap(0.5f * h);
    g.cap = snap(k);
    g.repeat = 1.0f;
    // The repeat is made whole so that the texture ends on a full tile: a bar 200 wide with caps
    // of 20 has a body of 160, and over a texture of 64 that is 2.5, snapped to 2.
    if (repeat && bodyTextureWidth > 0.0f)
        g.repeat = snap(((g.right - g.cap) - (g.left + g.cap)) / bodyTextureWidth);
    const float xs[3][2] = {{g.left, g.left + g.cap}, {g.left + g.cap, g.right - g.cap}, {g.right - g.cap, g.right}};
    const float us[3] = {1.0f, g.repeat, 1.0f};
    for (int part = 0; part < 3; part++)
        for (int corner = 0; corner < 4; corner++) {
            const int v = 4 * part + corner;
            // Bit 0 of the corner selects the right edge and bit 1 the bottom, so vertex 6 (part
            // 1, corner 2) is the body's bottom-left.
            const bool right = (corner & 1) != 0, bottom = (corner & 2) != 0;
            g.afX[v] = xs[part][right ? 1 : 0];
            g.afY[v] = bottom ? g.bottom : g.top;
            g.afU[v] = right ? us[part] : 0.0f;
            g.afV[v] = bottom ? 1.0f : 0.0f;
        }
    return g;
}
