// The menu's button lists: the records its pages are made of, their layout over the popup's
// rectangle, and the geometry of the three-slice bar drawn behind a dialog button.
#pragma once

#include <cstdint>

#include "Qualtro3D/3DTypes.h"
#include "QualtroUtils/UtilsTypes.h"

// Columns of a record: centred, left or right of the middle, or centred with a bar.
enum { MENU_COLUMN_CENTRE = 0, MENU_COLUMN_LEFT = 1, MENU_COLUMN_RIGHT = 2, MENU_COLUMN_BAR = 3 };

// Share of the popup width between the middle and a side column's centre.
constexpr float MENU_COLUMN_OFFSET = 0.3f;

struct SMenuButton {
    uint8_t bOn;             // two-state record: 0 shows text 1 and acts by code 1, else text 2 / code 2
    uint32_t nCode1;         // commons string of text 1, also the record's command
    char16_t* pszText1;      // as drawn: into the string table, or an owned wrapped copy
    uint32_t nCode2;         // 0: no second text
    char16_t* pszText2;
    int32_t nColumn;         // MENU_COLUMN_*; any other value keeps x
    int32_t nHalfRow;        // 1: moved down by a gap and half its height
    int32_t nOwnsText;       // 1: the texts are owned wrapped copies
    float afPosition[3];     // anchor in screen units
    float fScale;            // at most 1
    float fTextWidth;        // text 1's width
    float fTextHeight;       // the greater height of the two texts
    float fListWidth;        // the widest text of the list
    float fColumnWidth;      // the widest and tallest texts of the column records (at least 1)
    float fColumnHeight;

    // The command of the record as it stands.
    uint32_t Code() const { return bOn ? nCode2 : nCode1; }
    // The text drawn, "" for none.
    const char16_t* Shown() const;
    bool InColumns() const { return nColumn >= MENU_COLUMN_LEFT && nColumn <= MENU_COLUMN_BAR; }
};

// What the layout asks of the strings and the font.
class CMenuTextSource {
public:
    virtual ~CMenuTextSource() {}
    // Commons string (a text for a missing one, never NULL).
    virtual const char16_t* CommonText(uint32_t code) = 0;
    // Width and height of a text at a scale.
    virtual C3DVector MeasureText(const char16_t* text, float sx, float sy) = 0;
    // The text with its '|' symbols turned into line feeds, broken to the width, in out (capacity
    // units, always terminated).
    virtual void BreakText(const char16_t* text, char16_t* out, uint32_t capacity, float sx, float sy,
                           float width) = 0;
};

// A zeroed list (NULL when count is 0 or memory runs out).
SMenuButton* AllocButtonList(uint32_t count);
// Frees the owned texts and the list; both become empty.
void FreeButtonList(SMenuButton*& list, uint32_t& count);

// Measures every record (owned texts wrapped again to the popup width), scales the list to fit
// the rectangle when a side margin is given, and spreads the rows with equal gaps. The starting
// sizes are the widest and tallest text so far. QS_OUTOFMEMORY when a wrapped copy cannot be
// made; the records laid out before keep their new values.
QSTATUS LayoutButtonList(CMenuTextSource& texts, SMenuButton* list, uint32_t count, const float* topLeft,
                         const float* bottomRight, float margin, float startWidth, float startHeight, float sx,
                         float sy);

// The bar of width w and height h with square caps of width k, centred on the origin and snapped
// to whole units: 12 vertices (left cap, body, right cap; top-left, top-right, bottom-left,
// bottom-right each) and the body's repeat along u.
struct SMenuBarGeometry {
    float left, top, right, bottom, cap;
    float repeat;            // u of the body's right edge
    float afX[12], afY[12], afU[12], afV[12];
};
// The body repeats over a texture of that width in pixels when repeat is set, else it stretches.
SMenuBarGeometry MenuBarGeometry(float w, float h, float k, bool repeat, float bodyTextureWidth);
