// The popup text's sections and pages: walking forward and back, line symbols, tag blocks, titles,
// boxes too small for a line and a long text.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "HiddenObjects/src.v3/screen/PopupPages.h"
#include "Qualtro3D/3DWorld.h"
#include "Qualtro3D_ToolBox/Font/Font.h"
#include "QualtroUtils/UtilsFile.h"
#include "QualtroUtils/UtilsString.h"
#include "tests/text/TableFont.h"
#include "tests/text/text_fixtures.h"

namespace {

// The layout font of the text tests: letters 10 wide, the space 5.
struct PagesBench {
    std::unique_ptr<WorldContext> ctx{new WorldContext()};
    std::unique_ptr<CVessaFont> font;
    std::vector<std::u16string> tags;
    PagesBench()
    {
        font.reset(new CTableFont(ctx.get()));
        std::vector<uint8_t> cache = MakeLayoutGlyphCache();
        EXPECT_EQ(QS_OK, font->MakeGlyphTableFromAddress(cache.data(), (uint32_t)cache.size()));
    }
    static SPopupBox Box(uint16_t width, uint16_t lines)
    {
        SPopupBox box;
        box.width = width;
        box.linesPerPage = lines;
        box.lineHeight = 20.0f;
        return box;
    }
};

// Every page met by walking forward from the first, and whether the walk ended.
std::vector<std::u16string> WalkForward(CPopupPages& pages, int most = 20000)
{
    std::vector<std::u16string> seen = {pages.GetPage()};
    while (most-- > 0) {
        if (pages.Advance())
            return seen;
        seen.push_back(pages.GetPage());
    }
    ADD_FAILURE() << "the walk does not end";
    return seen;
}

TEST(PopupPages, SpaceWalksEveryPageOfEverySectionThenCloses)
{
    PagesBench b;
    CPopupPages pages(b.font.get(), SPopupSymbols(), nullptr, nullptr);
    // "aaa bbb" is 65 wide; " ccc" does not fit in 75.
    pages.SetText(u"aaa bbb ccc#ddd|eee#fff", PagesBench::Box(75, 1));
    EXPECT_FALSE(pages.HasPrevious());
    const std::vector<std::u16string> expected = {u"aaa bbb", u"ccc", u"ddd", u"eee", u"fff"};
    EXPECT_EQ(expected, WalkForward(pages));

    // Two lines a page: the line symbol is a line feed within one page.
    pages.SetText(u"aaa bbb ccc#ddd|eee#fff", PagesBench::Box(75, 2));
    const std::vector<std::u16string> twoLines = {u"aaa bbb\nccc", u"ddd\neee", u"fff"};
    EXPECT_EQ(twoLines, WalkForward(pages));
}

TEST(PopupPages, PreviousGoesBackAPageThenToTheFirstPageOfTheSectionBefore)
{
    PagesBench b;
    CPopupPages pages(b.font.get(), SPopupSymbols(), nullptr, nullptr);
    pages.SetText(u"aaa bbb ccc#ddd#eee fff ggg", PagesBench::Box(75, 1));
    EXPECT_TRUE(pages.Previous());  // first page of the first section: nothing
    EXPECT_EQ(std::u16string(u"aaa bbb"), pages.GetPage());
    for (int i = 0; i < 4; i++)
        pages.Advance();
    EXPECT_EQ(std::u16string(u"ggg"), pages.GetPage());
    EXPECT_FALSE(pages.Previous());
    EXPECT_EQ(std::u16string(u"eee fff"), pages.GetPage());
    EXPECT_FALSE(pages.Previous());
    EXPECT_EQ(std::u16string(u"ddd"), pages.GetPage());
    EXPECT_FALSE(pages.Previous());
    EXPECT_EQ(std::u16string(u"aaa bbb"), pages.GetPage());  // the section before from its start
    EXPECT_EQ(0u, pages.GetSectionStart());
    EXPECT_TRUE(pages.Previous());
}

TEST(PopupPages, TagBlocksGoToTheHandlerAndEndWithTheirSection)
{
    const struct {
        const char16_t* text;
        std::vector<std::u16string> tags;
        std::vector<std::u16string> pages;
    } cases[] = {
        {u"\\L=group,A=x\\aaa", {u"L=group", u"A=x"}, {u"aaa"}},
        {u"\\narrator\\bbb#\\S=1,\\ccc", {u"narrator", u"S=1"}, {u"bbb", u"ccc"}},
        {u"\\\\aaa", {}, {u"\\aaa"}},              // a doubled symbol stands for itself
        {u"\\L=open#ddd", {u"L=open"}, {u"", u"ddd"}},  // left open: the block ends with its section
        {u"aaa\\", {}, {u"aaa\\"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QUtf16ToUtf8(c.text));
        PagesBench b;
        CPopupPages pages(b.font.get(), SPopupSymbols(), nullptr, nullptr);
        pages.SetTagHandler([](const char16_t* tag, void* user) {
            static_cast<std::vector<std::u16string>*>(user)->push_back(tag);
        }, &b.tags);
        pages.SetText(c.text, PagesBench::Box(200, 3));
        EXPECT_EQ(c.pages, WalkForward(pages));
        EXPECT_EQ(c.tags, b.tags);
    }
}

TEST(PopupPages, ATitleHeadsEveryPageAndATinyBoxStillMovesOn)
{
    PagesBench b;
    CPopupPages pages(b.font.get(), SPopupSymbols(), nullptr, nullptr);
    pages.SetText(u"aaa bbb ccc", PagesBench::Box(75, 2), u"tt\n");
    const std::vector<std::u16string> titled = {u"tt\naaa bbb", u"tt\nccc"};
    EXPECT_EQ(titled, WalkForward(pages));
    // A title taller than the page: each page still takes a line of the text.
    pages.SetText(u"aaa bbb ccc", PagesBench::Box(75, 1), u"t\nt\nt\n");
    const std::vector<std::u16string> tall = {u"t\nt\nt\naaa bbb", u"t\nt\nt\nccc"};
    EXPECT_EQ(tall, WalkForward(pages));

    // Lines per page: never 0, even for a box lower than a line or a line height of 0.
    const struct {
        float height, line;
        uint16_t lines;
    } boxes[] = {{100, 20, 5}, {5, 20, 1}, {100, 0, 1}, {100, 0.5f, 1}, {-3, 20, 1}, {1e9f, 20, 1}};
    for (const auto& box : boxes)
        EXPECT_EQ(box.lines, CPopupPages::LinesPerPage(box.height, box.line)) << box.height << " " << box.line;
    // A box narrower than a letter: a letter a page, and the walk ends.
    pages.SetText(u"ab cd", PagesBench::Box(5, CPopupPages::LinesPerPage(5, 20)));
    const std::vector<std::u16string> letters = {u"a", u"b", u"c", u"d"};
    EXPECT_EQ(letters, WalkForward(pages));
}

TEST(PopupPages, ALongTextIsCutIntoFullPagesThatKeepEveryWord)
{
    PagesBench b;
    CPopupPages pages(b.font.get(), SPopupSymbols(), nullptr, nullptr);
    std::u16string text;
    const char16_t* words[] = {u"lorem", u"ipsum", u"dolor", u"sit", u"amet", u"consectetur", u"adipiscing"};
    for (size_t i = 0; text.size() < 10000; i++)
        text += std::u16string(words[i % 7]) + u" ";
    pages.SetText(text.c_str(), PagesBench::Box(300, 6));
    std::vector<std::u16string> seen = WalkForward(pages);
    ASSERT_GT(seen.size(), 10u);
    std::u16string joined;
    for (const std::u16string& page : seen) {
        EXPECT_LE(std::count(page.begin(), page.end(), u'\n'), 5) << QUtf16ToUtf8(page);
        joined += page + u" ";
    }
    for (char16_t& c : joined)
        if (c == u'\n')
            c = u' ';
    EXPECT_EQ(text, joined);
}

}  // namespace
