// Text layout with a synthetic font whose widths are known: measure, break, truncate, centre
// lines, and the glyph table readers.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Qualtro3D/3DWorld.h"
#include "Qualtro3D_ToolBox/Font/Font.h"
#include "QualtroUtils/UtilsFile.h"
#include "QualtroUtils/UtilsString.h"
#include "text_fixtures.h"

namespace {

// A font with its tables but no mesh: enough for every layout operation.
class CLayoutFont : public CVessaFont {
public:
    // Only the two tables are allocated here; their contents come from MakeGlyphTableFromAddress
    // in the fixture's SetUp.
    explicit CLayoutFont(WorldContext* ctx) : CVessaFont(ctx)
    {
        m_pGlyphs = (GlyphRect*)QCALLOC(FONT_GLYPHS, sizeof(GlyphRect));
        m_pMetrics = (FontMetrics*)QCALLOC(1, sizeof(FontMetrics));
    }
};

struct LayoutFixture : public ::testing::Test {
    std::unique_ptr<WorldContext> ctx{new WorldContext()};
    std::unique_ptr<CLayoutFont> font;
    void SetUp() override
    {
        font.reset(new CLayoutFont(ctx.get()));
        std::vector<uint8_t> cache = MakeLayoutGlyphCache();
        ASSERT_EQ(font->MakeGlyphTableFromAddress(cache.data(), (uint32_t)cache.size()), QS_OK);
    }
    std::u16string Break(const char16_t* text, uint16_t width, char16_t breakChar = u' ',
                         const char16_t* after = nullptr, const char16_t* before = nullptr, uint8_t keep = 0,
                         float scale = 1.0f)
    {
        // Room for a break in front of each character plus the terminator. The 0x7777 filling
        // makes a missing 0 show up in the check of out[n].
        std::vector<char16_t> out(2 * StrLengthW(text) + 1, 0x7777);
        const uint32_t n = font->BreakLines(scale, 0.0f, text, out.data(), width, breakChar, after, before, keep);
        EXPECT_EQ(out[n], 0) << "terminated at the returned length";
        return std::u16string(out.data());
    }
};

}  // namespace

// Width is that of the widest line, height the line count times the line height. "a b!" at scale 2
// is (10 + 5 + 10 + 3) x 2 = 56. Empty text still counts as one line, and a final newline opens
// another, so "abc\nd\n" is 3 x 20 = 60 high. A negative scale gives a negative width but a
// positive height.
TEST_F(LayoutFixture, MeasuresWidestLineAndLineCount)
{
    const struct {
        const char16_t* text;
        float scale, lineHeight, width, height;
    } cases[] = {
        {u"", 1.0f, 20.0f, 0.0f, 20.0f},
        {u"ab", 1.0f, 20.0f, 20.0f, 20.0f},
        {u"ab\ncde", 1.0f, 20.0f, 30.0f, 40.0f},
        {u"abc\nd\n", 1.0f, 20.0f, 30.0f, 60.0f},
        {u"a b!", 2.0f, 10.0f, 56.0f, 10.0f},
        {u"ab\ncde", -2.0f, -20.0f, -60.0f, 40.0f},
        {u"a#\r\u0101b", 1.0f, 5.0f, 20.0f, 5.0f},  // no glyph, CR and codes above 255 take no room
    };
    for (const auto& c : cases) {
        const C3DVector size = font->MeasureText(c.text, c.scale, c.lineHeight);
        EXPECT_FLOAT_EQ(size.x, c.width) << (const char*)QUtf16ToUtf8(c.text).c_str();
        EXPECT_FLOAT_EQ(size.y, c.height);
        EXPECT_FLOAT_EQ(size.z, 0.0f);
    }
}

TEST_F(LayoutFixture, BreaksLines)
{
    const char16_t bang[] = {u'!', 0};
    const char16_t paren[] = {u'(', 0};
    EXPECT_EQ(Break(u"a b", 12), u"a\nb");                                  // the space becomes the break
    // At width 50, "aa bb " measures 20 + 5 + 20 + 5 = 50 and "!" makes 53. Since "!" may not
    // start a line here, the break falls back to the space before "bb".
    EXPECT_EQ(Break(u"aa bb !", 50, u' ', nullptr, bang), u"aa\nbb !");     // "!" moves with its word
    EXPECT_EQ(Break(u"aa bb !", 50), u"aa bb\n!");
    EXPECT_EQ(Break(u"ab ", 100), u"ab");                                   // trailing break dropped
    EXPECT_EQ(Break(u"ab ", 100, u' ', nullptr, nullptr, 1), u"ab ");       // ...unless kept
    // "aa( " is 28 wide and the first b makes 38, over 35. The space after "(" may not turn into
    // the break, so it stays and the newline is added behind it.
    EXPECT_EQ(Break(u"aa( bb", 35, u' ', paren), u"aa( \nbb");              // no break after "("
    EXPECT_EQ(Break(u"aa( bb", 35), u"aa(\nbb");
    EXPECT_EQ(Break(u"abcd", 25, 0), u"ab\ncd");                           // no break character
    EXPECT_EQ(Break(u"aa\naa", 25), u"aa\naa");
    EXPECT_EQ(Break(u"aa bb cc", 55), u"aa bb\ncc");
    EXPECT_EQ(Break(u"aa bb cc", 100), u"aa bb cc");
    EXPECT_EQ(Break(u"", 10), u"");
    EXPECT_EQ(Break(u"aa bb", 10, u' ', nullptr, nullptr, 0, -1.0f), u"aa bb");  // negative widths never overflow
}

TEST_F(LayoutFixture, BreakingMakesProgressOnGlyphsWiderThanTheLine)
{
    // A W is 50 wide and does not fit in 30, so it gets a line of its own. No break is put before
    // the first character, or an empty line would lead the text.
    EXPECT_EQ(Break(u"WW", 30), u"W\nW");
    EXPECT_EQ(Break(u"aWa", 30), u"a\nW\na");
    EXPECT_EQ(Break(u"a W a", 30), u"a\nW\na");
    EXPECT_EQ(Break(u"W", 0), u"W");
    EXPECT_EQ(Break(u"abc", 0, 0), u"a\nb\nc");
    // Worst case: a break before every character keeps within twice the length.
    std::u16string many(300, u'a');
    EXPECT_EQ(Break(many.c_str(), 5, 0).size(), 2 * many.size() - 1);
}

// The cut comes when the running width exceeds the limit, so 30 fits into 30. At width 20, "a " is
// 15 and b makes 25, which leaves the space in place. Glyphs without width are kept.
TEST_F(LayoutFixture, TruncatesAtTheFirstCharacterThatOverflows)
{
    const struct {
        const char16_t* text;
        uint16_t width;
        float scale;
        bool cut;
        const char16_t* result;
    } cases[] = {
        {u"abc", 25, 1.0f, true, u"ab"},
        {u"abc", 30, 1.0f, false, u"abc"},
        {u"a bc", 20, 1.0f, true, u"a "},
        {u"abc", 19, 2.0f, true, u""},
        {u"abc", 1, -1.0f, false, u"abc"},
        {u"##a", 5, 1.0f, true, u"##"},
    };
    for (const auto& c : cases) {
        std::u16string text = c.text;
        EXPECT_EQ(font->TruncateToWidth(c.scale, &text[0], c.width), c.cut);
        EXPECT_EQ(std::u16string(text.c_str()), c.result);
    }
}

TEST_F(LayoutFixture, FormatLinesCentresFieldsOnTheWidest)
{
    char16_t buffer[64];
    StrFormatW(buffer, 64, u"%s", u"a\nabc\n");
    // Widest field 30, "a" 10: (30 - 10) / 5 = 4 fills, halved to 2 in front. The separator at the
    // end of the text adds no field and is dropped.
    EXPECT_EQ(font->FormatLines(buffer, 64, 1.0f, 10.0f, u' ', u'\n'), 2);
    EXPECT_EQ(std::u16string(buffer), u"  a\nabc");

    // "ab|c": (20 - 10) / 5 = 2 fills, halved to 1.
    StrFormatW(buffer, 64, u"%s", u"ab|c||");
    EXPECT_EQ(font->FormatLines(buffer, 64, 1.0f, 10.0f, u' ', u'|'), 3);
    EXPECT_EQ(std::u16string(buffer), u"ab| c|  ");

    // A fill character without width adds nothing.
    StrFormatW(buffer, 64, u"%s", u"a\nabc");
    EXPECT_EQ(font->FormatLines(buffer, 64, 1.0f, 10.0f, u'#', u'\n'), 2);
    EXPECT_EQ(std::u16string(buffer), u"a\nabc");

    // The rebuild stops at the first field that does not fit; the earlier fields stay.
    StrFormatW(buffer, 64, u"%s", u"abc\na\nb");
    // Nine units hold "abc\n  a\n", which is 8, plus the terminator. The returned 3 counts the
    // fields found, not those written.
    EXPECT_EQ(font->FormatLines(buffer, 9, 1.0f, 10.0f, u' ', u'\n'), 3);
    EXPECT_EQ(std::u16string(buffer), u"abc\n  a\n");

    std::u16string longText(4097, u'a');
    std::vector<char16_t> big(longText.begin(), longText.end());
    big.push_back(0);
    // The -1 comes from the text length: the buffer size passed covers all 4097 characters and the
    // terminator.
    EXPECT_EQ(font->FormatLines(big.data(), (uint32_t)big.size(), 1.0f, 10.0f, u' ', u'\n'), -1);
}

TEST_F(LayoutFixture, HitTestNeedsAlignmentFlags)
{
    const C3DVector2 point = {5.0f, 5.0f};
    EXPECT_FALSE(font->HitTestText(u"abc", 0.0f, 0.0f, 0.0f, 0, 0, 1.0f, 10.0f, &point, nullptr, 0));
    // Without a mesh the text is placed as a 3D text: centred on the point.
    EXPECT_TRUE(font->HitTestText(u"abc", 5.0f, 5.0f, 0.0f, TEXT_CENTER_X | TEXT_CENTER_Y, 0, 1.0f, 10.0f, &point,
                                  nullptr, 0));
    // The two calls below differ in one flag: a point at y -2 misses the text, and TEXT_HIT_MARGIN
    // makes it a hit.
    const C3DVector2 above = {5.0f, -2.0f};
    EXPECT_FALSE(font->HitTestText(u"abc", 5.0f, 5.0f, 0.0f, TEXT_CENTER_X, 0, 1.0f, 10.0f, &above, nullptr, 0));
    EXPECT_TRUE(font->HitTestText(u"abc", 5.0f, 5.0f, 0.0f, TEXT_CENTER_X | TEXT_HIT_MARGIN, 0, 1.0f, 10.0f, &above,
                                  nullptr, 0));
}

TEST(FontColors, HoverColourSaturatesNonZeroChannels)
{
    // The top byte passes through; of the other three, each non-zero one becomes FF: 10 and 20
    // saturate, 00 stays.
    EXPECT_EQ(TextHoverColor(0x80102000u), 0x80FFFF00u);
    EXPECT_EQ(TextHoverColor(0x00000001u), 0x000000FFu);
    EXPECT_EQ(TextHoverColor(0xFF000000u), 0xFF000000u);
}
