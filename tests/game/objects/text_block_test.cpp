// Text blocks with a font of known widths (letters 10 units wide at scale 1, the space 5): word
// wrap, alignment, the paging modes, arrows, clicks, saved entries, strings by id and counters.
#include <gtest/gtest.h>

#include "HiddenObjects/src.v3/core/SharedInfos.h"
#include "HiddenObjects/src.v3/objects/ExtraDimTextString.h"
#include "Qualtro3D/3DWorld.h"
#include "Qualtro3D_ToolBox/Font/Font.h"
#include "Qualtro3D_ToolBox/ManagedWorld/StringsManager.h"
#include "Qualtro3D_ToolBox/ManagedWorld/StringsRaw.h"
#include "QualtroUtils/Chunk.h"
#include "QualtroUtils/UtilsFile.h"
#include "QualtroUtils/UtilsString.h"
#include "tests/game/objects/ObjectFixtures.h"
#include "tests/text/text_fixtures.h"

namespace {

// The layout font of the text tests; draws are recorded, not made.
class CRecordingFont : public CVessaFont {
public:
    explicit CRecordingFont(WorldContext* ctx) : CVessaFont(ctx)
    {
        // Both tables are allocated before MakeGlyphTableFromAddress gets the cache. The cache
        // vector lives only until the constructor ends.
        m_pGlyphs = (GlyphRect*)QCALLOC(FONT_GLYPHS, sizeof(GlyphRect));
        m_pMetrics = (FontMetrics*)QCALLOC(1, sizeof(FontMetrics));
        const std::vector<uint8_t> cache = MakeLayoutGlyphCache();
        MakeGlyphTableFromAddress(cache.data(), (uint32_t)cache.size());
    }
    ~CRecordingFont() override { Release(); }
    // Only the text, position, scale, line height and flags are kept. Colour, hover point and the
    // trailing arguments are dropped, so no test can check them through drawn. The returned vector
    // is the start position, not the end of the text.
    C3DVector DrawText(const char16_t* text, float x, float y, float z, uint32_t flags, C3DColor color, float scale,
                       float lineHeight, const C3DVector2* hover, const void* extra, uint32_t value) override
    {
        drawn.push_back({text, x, y, scale, lineHeight, flags});
        return {x, y, 0.0f};
    }
    struct Draw {
        std::u16string text;
        float x, y, scale, lineHeight;
        uint32_t flags;
    };
    std::vector<Draw> drawn;
};

// A string table: level strings first, the commons last.
class CTableStrings : public CStringsManager {
public:
    // The last commons entries of the list form the common part. With four strings and commons 2,
    // entries 0 and 1 belong to the level and entries 2 and 3 are the commons.
    CTableStrings(WorldContext* ctx, const std::vector<std::u16string>& strings, uint32_t commons)
        : CStringsManager(ctx, nullptr)
    {
        m_pStrings = new CStringsRaw(ctx);
        for (const std::u16string& s : strings)
            m_pStrings->Insert(s.c_str(), -1);
        m_nCommonCount = commons;
    }
};

struct TextWorld : public ::testing::Test {
    ObjectWorld w;
    // Declared after w because it is constructed from w's context. Members are destroyed in
    // reverse order, so the font also goes before the world.
    CRecordingFont font{w.ctx.get()};
    void SetUp() override { w.services.font = &font; }
    // A block built from text in a rectangle of the given height (line height 10).
    QSTATUS Build(CExtraDimTextBase& block, std::u16string text, int32_t mode, float height, int32_t align = 0,
                  uint32_t flags = TEXTLINE_CLICK | TEXTLINE_HOVER, int32_t value = 0, float width = 200.0f,
                  float lineHeight = 10.0f)
    {
        // Build writes into the text it is given, so it gets a mutable buffer: the by-value
        // parameter, which also lets callers pass literals. That buffer dies on return while the
        // tests read the entries afterwards, so an entry must hold text of its own.
        return block.Build(&text[0], align, flags, value, mode, &font, 1.0f, lineHeight, {0.0f, 0.0f, width, height},
                           nullptr, 0, nullptr);
    }
};

}  // namespace

TEST_F(TextWorld, BarsBecomeLineFeedsInTheCallersText)
{
    CExtraDimTextBase block(w.ctx.get());
    char16_t text[] = u"ab|cd";
    ASSERT_EQ(block.Build(text, 0, 0, 0, 1, &font, 1.0f, 10.0f, {0, 0, 200, 100}, nullptr, 0, nullptr), QS_OK);
    // The change is made in place in the caller's array, and the entry shows the same converted
    // text. A caller that needs its bars again has to keep a copy.
    EXPECT_EQ(std::u16string(text), u"ab\ncd");
    ASSERT_EQ(block.GetEntryCount(), 1u);
    EXPECT_EQ(std::u16string(block.GetEntry(0)->pszText), u"ab\ncd");
    EXPECT_FALSE(block.IsMultiPage());
}

TEST_F(TextWorld, AnEmptyBlock)
{
    CExtraDimTextBase block(w.ctx.get());
    EXPECT_TRUE(block.IsEmpty());
    // With no entries the block still reports several pages, unlike the filled mode 1 block of the
    // previous test, so IsMultiPage cannot stand in for a check that there is something to show.
    EXPECT_TRUE(block.IsMultiPage());
    EXPECT_EQ(block.GetAlignment(), TEXTALIGN_NONE);
    EXPECT_EQ(block.OnClick(1, 1, 0), QS_FAIL);
    EXPECT_EQ(block.Draw(0xFFFFFFFF, nullptr, 0), 0u);
}

TEST_F(TextWorld, WrapsAndAligns)
{
    // "aa bb cc dd" in 60 units wraps to "aa bb" and "cc dd", 45 wide and 20 high.
    const struct {
        // Expected offsets come from the space left over in a rectangle 60 wide and 80 high:
        // centred x is (60 - 45) / 2 = 7.5, right is 60 - 45 = 15, and centred y is (80 - 20) / 2
        // = 30. TEXTALIGN_CENTRE is the one case here that moves the text down.
        int32_t align;
        float x, y;
    } cases[] = {
        {TEXTALIGN_LEFT, 0, 0},     {TEXTALIGN_CENTRE_X, 7.5f, 0}, {TEXTALIGN_CENTRE, 7.5f, 30},
        {TEXTALIGN_RIGHT, 15, 0},   {TEXTALIGN_JUSTIFY, 0, 0},
    };
    for (const auto& c : cases) {
        CExtraDimTextBase block(w.ctx.get());
        // "aa bb" takes 20 + 5 + 20 = 45 units; a third word would need 45 + 5 + 20 = 70, more
        // than the 60 available, so the break falls there.
        ASSERT_EQ(Build(block, u"aa bb cc dd", 1, 80.0f, c.align, 0, 0, 60.0f), QS_OK);
        ASSERT_EQ(block.GetEntryCount(), 1u);
        const STextBlockLine* e = block.GetEntry(0);
        // A wrap is stored as a line feed in the entry's text, just like a converted bar, so
        // counting line feeds counts the breaks.
        EXPECT_EQ(StrCountCharW(e->pszText, u'\n'), 1u) << c.align;
        EXPECT_FLOAT_EQ(e->x, c.x) << c.align;
        EXPECT_FLOAT_EQ(e->y, c.y) << c.align;
        EXPECT_EQ(block.GetAlignment(), c.align);
    }
}

TEST_F(TextWorld, PagesOfWholeLines)
{
    // The rectangle is 30 high, so a line height of 10 gives three lines a page and seven lines
    // split into 3 + 3 + 1. At 0.25 the page has room for 120 lines and all three stay together.
    const struct {
        const char16_t* text;
        float lineHeight;
        std::vector<std::u16string> pages;
    } cases[] = {
        {u"aa|bb|cc", 10.0f, {u"aa\nbb\ncc"}},                        // N lines: one page
        {u"aa|bb|cc|dd", 10.0f, {u"aa\nbb\ncc", u"dd"}},               // N + 1: the last alone
        {u"a|b|c|d|e|f|g", 10.0f, {u"a\nb\nc", u"d\ne\nf", u"g"}},
        {u"a|b|c", 0.25f, {u"a\nb\nc"}},                              // a line below one unit
    };
    for (const auto& c : cases) {
        CExtraDimTextBase block(w.ctx.get());
        ASSERT_EQ(Build(block, c.text, TEXTMODE_PAGES, 30.0f, 0, 0, 0, 200.0f, c.lineHeight), QS_OK);
        // Each page becomes an entry of its own, so the entry count is the page count. The text is
        // converted to UTF-8 only to label a failure.
        ASSERT_EQ(block.GetEntryCount(), c.pages.size()) << QUtf16ToUtf8(c.text);
        for (size_t i = 0; i < c.pages.size(); i++)
            EXPECT_EQ(std::u16string(block.GetEntry((uint32_t)i)->pszText), c.pages[i]);
        // Holds for the one-page cases too: in this mode the answer doesn't depend on how many
        // entries there are.
        EXPECT_TRUE(block.IsMultiPage());
    }
    // Far more lines than one unit of height holds: one line per page.
    CExtraDimTextBase tiny(w.ctx.get());
    // The plain quotient 0.5 / 0.25 would put two lines on a page and give two pages; the three
    // expected entries pin down one line each when the rectangle is less than one unit high.
    ASSERT_EQ(Build(tiny, u"a|b|c", TEXTMODE_PAGES, 0.5f, 0, 0, 0, 200.0f, 0.25f), QS_OK);
    EXPECT_EQ(tiny.GetEntryCount(), 3u);
}

TEST_F(TextWorld, ShrinksATallTextToFit)
{
    CExtraDimTextBase block(w.ctx.get());
    ASSERT_EQ(Build(block, u"aa|bb|cc|dd", TEXTMODE_SHRINK_ARROWS, 30.0f), QS_OK);
    ASSERT_EQ(block.GetEntryCount(), 1u);
    // Four lines of 10 need 40 units but have 30, so the fit is 30 / 40 = 0.75 and the text stays
    // in one entry instead of being split into pages.
    EXPECT_FLOAT_EQ(block.GetEntry(0)->fFit, 0.75f);
    CExtraDimTextBase over(w.ctx.get());
    ASSERT_EQ(Build(over, u"aa|bb|cc|dd", TEXTMODE_OVERRUN, 30.0f), QS_OK);
    // The same text in the overrun mode keeps its full size and is allowed to pass the bottom of
    // the rectangle.
    EXPECT_FLOAT_EQ(over.GetEntry(0)->fFit, 1.0f);
    font.drawn.clear();
    block.Draw(0xFFFFFFFF, nullptr, 0);
    ASSERT_EQ(font.drawn.size(), 1u);
    // The fit is applied when drawing: 10 * 0.75 = 7.5 reaches the font as line height.
    EXPECT_FLOAT_EQ(font.drawn[0].lineHeight, 7.5f);
}

TEST_F(TextWorld, ArrowsAndClicksOfSeveralEntries)
{
    w.services.arrowWidth = 10.0f;
    w.services.arrowHeight = 10.0f;
    CExtraDimTextBase block(w.ctx.get());
    ASSERT_EQ(Build(block, u"one", TEXTMODE_SHRINK_ARROWS, 50.0f), QS_OK);
    // A second Build on the same block appends an entry rather than replacing the first, and in
    // this mode each entry is a page.
    ASSERT_EQ(Build(block, u"two", TEXTMODE_SHRINK_ARROWS, 50.0f), QS_OK);
    ASSERT_EQ(block.GetEntryCount(), 2u);
    EXPECT_TRUE(block.IsMultiPage());
    w.services.calls.clear();
    block.Draw(0x80FFFFFF, nullptr, 1);
    // On the first of two pages only this arrow is drawn; the last page below draws only Arrow 1.
    // An arrow that leads nowhere is left out.
    EXPECT_EQ(w.services.calls, (std::vector<std::string>{"Arrow 0"}));
    // Clicking the text turns the page and wraps round from the last one.
    EXPECT_EQ(block.OnClick(100.0f, 20.0f, 0), QS_OK);
    EXPECT_EQ(block.GetCurrentPage(), 1);
    w.services.calls.clear();
    block.Draw(0x80FFFFFF, nullptr, 1);
    EXPECT_EQ(w.services.calls, (std::vector<std::string>{"Arrow 1"}));
    EXPECT_EQ(block.OnClick(100.0f, 20.0f, 0), QS_OK);
    EXPECT_EQ(block.GetCurrentPage(), 0);
    // The next arrow (right, bottom band) and the previous one.
    EXPECT_EQ(block.OnClick(195.0f, 48.0f, 0), QS_OK);
    EXPECT_EQ(block.GetCurrentPage(), 1);
    EXPECT_EQ(block.OnClick(195.0f, 48.0f, 0), QS_OK);   // on the last page the arrow is the text
    EXPECT_EQ(block.GetCurrentPage(), 0);
    EXPECT_EQ(block.OnClick(5.0f, 48.0f, 0), QS_OK);     // no previous page: the text turns it
    EXPECT_EQ(block.GetCurrentPage(), 1);
    // Page 1 is current here, so this corner has no arrow and the point counts as text, which is
    // clickable as well.
    EXPECT_EQ(block.OnMouseOver(195.0f, 48.0f, nullptr), QS_OK);
    // The calls were last cleared before the second Draw. Four clicks have happened since, so a
    // count of one shows that hovering sets the cursor and clicking does not.
    EXPECT_EQ(w.services.Count("Cursor clickable"), 1u);
    EXPECT_EQ(block.OnClick(300.0f, 20.0f, 0), QS_FAIL);
}

TEST_F(TextWorld, PageModeArrowsAreAnswers)
{
    w.services.arrowWidth = 10.0f;
    w.services.arrowHeight = 10.0f;
    CExtraDimTextBase block(w.ctx.get());
    ASSERT_EQ(Build(block, u"a|b|c|d", TEXTMODE_PAGES, 30.0f), QS_OK);
    w.services.calls.clear();
    block.Draw(0xFFFFFFFF, nullptr, 0);
    // Both arrows are drawn although the first page is current, unlike the shrinking mode, which
    // leaves out the one without a target.
    EXPECT_EQ(w.services.calls, (std::vector<std::string>{"Arrow 2", "Arrow 3"}));
    // The answer is given even on the first page, where nothing precedes it, so the caller has to
    // check the range before turning the page.
    EXPECT_EQ(block.OnClick(5.0f, 28.0f, 0), TEXTCLICK_PREVIOUS);
    EXPECT_EQ(block.OnClick(195.0f, 28.0f, 0), TEXTCLICK_NEXT);
    EXPECT_EQ(block.OnClick(100.0f, 10.0f, 0), QS_FAIL);
    // Neither arrow click moved the page: in this mode the block only reports what was hit and
    // leaves the turning to its caller.
    EXPECT_EQ(block.GetCurrentPage(), 0);
}

TEST_F(TextWorld, ZonesAnswerTheirValue)
{
    CExtraDimTextBase block(w.ctx.get());
    char16_t a[] = u"yes", b[] = u"no", c[] = u"info";
    // Each zone is a separate Build with its own rectangle and value. The gap between 50 and 60
    // and the row starting at 30 keep them from overlapping, so a point can hit at most one.
    block.Build(a, 0, TEXTLINE_CLICK, 11, TEXTMODE_ZONES, &font, 1.0f, 10.0f, {0, 0, 50, 20}, nullptr, 0, nullptr);
    block.Build(b, 0, TEXTLINE_CLICK, 22, TEXTMODE_ZONES, &font, 1.0f, 10.0f, {60, 0, 110, 20}, nullptr, 0, nullptr);
    block.Build(c, 0, TEXTLINE_HOVER, 33, TEXTMODE_ZONES, &font, 1.0f, 10.0f, {0, 30, 50, 50}, nullptr, 0, nullptr);
    EXPECT_EQ(block.OnClick(10.0f, 10.0f, 0), 11);
    EXPECT_EQ(block.OnClick(70.0f, 10.0f, 0), 22);
    // The point x = 60 is exactly the left edge of the second zone, so an edge doesn't count as
    // inside.
    EXPECT_EQ(block.OnClick(60.0f, 10.0f, 0), QS_FAIL);   // on the border
    EXPECT_EQ(block.OnClick(10.0f, 40.0f, 0), QS_FAIL);   // hover only
    EXPECT_EQ(block.OnMouseOver(10.0f, 40.0f, nullptr), QS_OK);
    EXPECT_EQ(block.OnMouseOver(10.0f, 10.0f, nullptr), QS_FAIL);
    font.drawn.clear();
    // All three entries are drawn at once, and the result is their number; the current page plays
    // no part for zones.
    EXPECT_EQ(block.Draw(0xFFFFFFFF, nullptr, 0), 3u);
    ASSERT_EQ(font.drawn.size(), 3u);
    // Entry 2 is the hover-only zone. Its line flag reaches the font as TEXT_HOVER alone.
    EXPECT_EQ(font.drawn[2].flags, (uint32_t)TEXT_HOVER);
}

TEST_F(TextWorld, SavedEntriesLoadBack)
{
    CExtraDimTextString block(w.ctx.get());
    // Four lines in a height for three make two entries, "a\nb\nc" and "d", so the record has to
    // carry more than one page.
    ASSERT_EQ(Build(block, u"a|b|c|d", TEXTMODE_PAGES, 30.0f, TEXTALIGN_CENTRE, TEXTLINE_CLICK, 5), QS_OK);
    CChunk chunk(1, nullptr, nullptr);
    ASSERT_EQ(chunk.Open(STREAM_MEMORY | STREAM_GROW | STREAM_READ | STREAM_WRITE, 0), QS_OK);
    ASSERT_EQ(block.Save(nullptr, &chunk), QS_OK);
    const uint32_t size = chunk.GetDataLength();
    // Saving leaves the position at the end of the data; without the rewind Load would start
    // there.
    ASSERT_TRUE(chunk.Rewind());
    CExtraDimTextString copy(w.ctx.get());
    ASSERT_EQ(copy.Load(&chunk, &font), QS_OK);
    ASSERT_EQ(copy.GetEntryCount(), 2u);
    EXPECT_EQ(copy.GetMode(), TEXTMODE_PAGES);
    EXPECT_EQ(std::u16string(copy.GetEntry(1)->pszText), u"d");
    EXPECT_EQ(copy.GetEntry(0)->nAlignment, TEXTALIGN_CENTRE);
    EXPECT_EQ(copy.GetEntry(0)->nValue, 5);
    EXPECT_FLOAT_EQ(copy.GetEntry(0)->bottom, 30.0f);
    // The block was built from a text and not from a string id, and that comes back as -1.
    EXPECT_EQ(copy.GetStringId(), -1);
    // Every shorter record fails and leaves the block empty.
    for (uint32_t n = 0; n < size; n++) {
        CChunk cut(1, nullptr, nullptr);
        ASSERT_EQ(cut.Open(STREAM_MEMORY | STREAM_GROW | STREAM_READ | STREAM_WRITE, 0), QS_OK);
        // Copies the first n bytes of the good record, starting with none at all. The original
        // chunk must stay open through the loop because its buffer is the source.
        cut.Write(chunk.GetDataStream()->GetBuffer(), 1, n);
        cut.Rewind();
        CExtraDimTextString broken(w.ctx.get());
        // Even a record short of just its last byte is refused, so Load needs the whole record and
        // has no optional tail.
        EXPECT_EQ(broken.Load(&cut, &font), QS_FAIL) << n;
        EXPECT_TRUE(broken.IsEmpty());
        cut.Close();
    }
    chunk.Close();
}

TEST_F(TextWorld, StringsByIdAndRecordsSharingARectangle)
{
    // Level ids run through the whole table, so id 3 reaches "common1". Ids of commons count from
    // the first common string: id 0 is entry 0 + 2. Thus commons id 2 is already past the end.
    CTableStrings strings(w.ctx.get(), {u"level0", u"level1", u"common0", u"common1"}, 2);
    w.services.strings = &strings;
    const struct {
        int32_t id;
        bool commons;
        const char16_t* text;
    } cases[] = {
        {1, false, u"level1"},
        {3, false, u"common1"},
        {4, false, u"MISSING STRING !!!"},
        {-1, false, u"MISSING STRING !!!"},
        {0, true, u"common0"},
        {1, true, u"common1"},
        {2, true, u"MISSING COMMONS STRING !!!"},
    };
    for (const auto& c : cases) {
        CExtraDimTextString block(w.ctx.get());
        // An id without a string still builds successfully, with a placeholder as its text. The
        // width of 1000 keeps the longer placeholders on one line; a wrap would put line feeds
        // into the text compared.
        ASSERT_EQ(block.BuildFromId(c.id, c.commons, 0, 0, 0, TEXTMODE_OVERRUN, &font, 1.0f, 10.0f, {0, 0, 1000, 50},
                                    nullptr, 0, nullptr),
                  QS_OK);
        EXPECT_EQ(std::u16string(block.GetEntry(0)->pszText), c.text);
        // The requested id is kept even if no string was found for it.
        EXPECT_EQ(block.GetStringId(), c.id);
    }
    CExtraDimTextString block(w.ctx.get());
    // The fraction is each record's share of the height, not a position: of 200 units the first
    // takes 50 (100 to 150) and the second 150 (150 to 300). The second field picks the commons,
    // so the second record reads "common1".
    const STextRecord records[] = {{0, 0, TEXTALIGN_LEFT, 0.25f, TEXTLINE_CLICK, 7}, {1, 1, TEXTALIGN_RIGHT, 0.75f, 0, 8}};
    ASSERT_EQ(block.BuildFromRecords(records, 2, TEXTMODE_ZONES, &font, 1.0f, 10.0f, {0, 100, 200, 300}, nullptr, 0,
                                     nullptr),
              QS_OK);
    ASSERT_EQ(block.GetEntryCount(), 2u);
    EXPECT_FLOAT_EQ(block.GetEntry(0)->top, 100.0f);
    EXPECT_FLOAT_EQ(block.GetEntry(0)->bottom, 150.0f);
    EXPECT_FLOAT_EQ(block.GetEntry(1)->top, 150.0f);
    EXPECT_FLOAT_EQ(block.GetEntry(1)->bottom, 300.0f);
    EXPECT_EQ(std::u16string(block.GetEntry(1)->pszText), u"common1");
    EXPECT_EQ(block.GetEntry(1)->nAlignment, TEXTALIGN_RIGHT);
    EXPECT_EQ(block.OnClick(50.0f, 120.0f, 0), 7);
    // The block keeps the id of the first record, not that of the last, which is 1.
    EXPECT_EQ(block.GetStringId(), 0);
    // The table is a local and dies before the fixture's world, so the services must not keep
    // pointing at it.
    w.services.strings = nullptr;
}

TEST_F(TextWorld, CounterCountsToItsValue)
{
    CExtraDimTextCounter counter(w.ctx.get());
    auto set = [&](int32_t value, float seconds, int32_t ease) {
        return counter.SetValue(value, seconds, ease, 0, 0, 0, TEXTMODE_OVERRUN, &font, 1.0f, 10.0f, {0, 0, 200, 20},
                                nullptr, 0, nullptr);
    };
    ASSERT_EQ(set(10, 0.0f, -1), QS_OK);
    EXPECT_EQ(std::u16string(counter.GetEntry(0)->pszText), u"10");
    ASSERT_EQ(set(40, 1.0f, -1), QS_OK);
    EXPECT_EQ(std::u16string(counter.GetEntry(0)->pszText), u"40");  // until the first update
    std::vector<int32_t> shown;
    // Thirty updates make up the one second asked for. The counter only signals that its shown
    // number changed; the caller must then call Rebuild to bring the entry's text up to date.
    for (int tick = 0; tick < 30; tick++) {
        counter.Update();
        if (counter.NeedsRebuild()) {
            ASSERT_EQ(counter.Rebuild(0, 0, 0, TEXTMODE_OVERRUN, &font, 1.0f, 10.0f, {0, 0, 200, 20}, nullptr, 0, nullptr),
                      QS_OK);
            shown.push_back(counter.GetShown());
        }
    }
    ASSERT_FALSE(shown.empty());
    // A linear count from 10 to 40 over 30 ticks moves 1 per tick, so the first number should be
    // about 11; a start from 0 or a jump to 40 would show up here or in the order check.
    EXPECT_LE(shown.front(), 12);   // from about 10 (linear without an ease)
    EXPECT_EQ(shown.back(), 40);
    EXPECT_TRUE(std::is_sorted(shown.begin(), shown.end()));
    EXPECT_EQ(std::u16string(counter.GetEntry(0)->pszText), u"40");
    // Down from 40 to 10 with an ease: between the two.
    ASSERT_EQ(set(10, 1.0f, FindEaseIndex("outQuad")), QS_OK);
    // No Rebuild is made in this loop, so only the shown number is followed, not the entry's text.
    // One tick more than the second leaves room for the end to be reached.
    for (int tick = 0; tick < 31; tick++) {
        counter.Update();
        if (counter.NeedsRebuild()) {
            EXPECT_GE(counter.GetShown(), 10);
            EXPECT_LE(counter.GetShown(), 40);
        }
    }
    EXPECT_EQ(counter.GetShown(), 10);
    // At once with no time.
    ASSERT_EQ(set(99, 0.0f, -1), QS_OK);
    counter.Update();
    // With no time SetValue has already built the final text, so the next update must not ask for
    // another build.
    EXPECT_FALSE(counter.NeedsRebuild());
    EXPECT_EQ(std::u16string(counter.GetEntry(0)->pszText), u"99");
}

TEST_F(TextWorld, CounterSavesItsTargetAndEase)
{
    CExtraDimTextCounter counter(w.ctx.get());
    // An ease is stored even when the value is set at once. Number 4 is "inCubic" in the order
    // checked by the EaseNames test.
    counter.SetValue(25, 0.0f, 4, 0, 0, 0, TEXTMODE_OVERRUN, &font, 1.0f, 10.0f, {0, 0, 200, 20}, nullptr, 0, nullptr);
    CChunk chunk(1, nullptr, nullptr);
    ASSERT_EQ(chunk.Open(STREAM_MEMORY | STREAM_GROW | STREAM_READ | STREAM_WRITE, 0), QS_OK);
    ASSERT_EQ(counter.Save(nullptr, &chunk), QS_OK);
    chunk.Rewind();
    CExtraDimTextCounter copy(w.ctx.get());
    ASSERT_EQ(copy.Load(&chunk, &font), QS_OK);
    EXPECT_EQ(copy.GetTarget(), 25);
    EXPECT_EQ(copy.GetEase(), 4);
    // Loading brings back the entries as well, so the text is there without an update or a
    // rebuild.
    EXPECT_EQ(std::u16string(copy.GetEntry(0)->pszText), u"25");
    chunk.Close();
}

TEST(EaseNames, EveryNameAndNoOther)
{
    // The position in this list is the ease's number, so the order matters as much as the
    // spelling: a name inserted in the middle would shift every number after it.
    const char* names[] = {"linear", "inQuad", "outQuad", "inEaseOutQuad", "inCubic", "outCubic", "inEaseOutCubic",
                           "inExpo", "outExpo", "inEaseOutExpo", "inCirc", "outCirc", "inEaseOutCirc", "inSin",
                           "outSin", "inEaseOutSin", "outBounce", "inBounce", "inEaseOutBounce", "inBack",
                           "outBack", "inEaseOutBack", "inElastic", "outElastic", "inEaseOutElastic"};
    for (int i = 0; i < 25; i++)
        EXPECT_EQ(FindEaseIndex(names[i]), i);
    // An unknown name gives -1, the same value the counter tests pass for no ease, so a misspelt
    // name counts linearly instead of failing. Case matters, and null is accepted.
    EXPECT_EQ(FindEaseIndex("none"), -1);
    EXPECT_EQ(FindEaseIndex("Linear"), -1);
    EXPECT_EQ(FindEaseIndex(nullptr), -1);
}
