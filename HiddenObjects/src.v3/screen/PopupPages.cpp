/*
 * Splits a text into sections at a separator symbol and each section into pages that fit a box.
 * The whole text is kept, but only the pages of the current section exist at a time. SetText lays
 * out the first section; Advance and Previous step through its pages and lay out the neighbouring
 * section when they run past an end. Each layout calls the section handler, sends the leading tags
 * to the tag handler and then wraps the rest, so both handlers must be set before SetText. Restore
 * puts back a saved state without any of these calls.
 */
#include "HiddenObjects/src.v3/screen/PopupPages.h"

#include <algorithm>
#include <utility>

#include "Qualtro3D_ToolBox/Font/Font.h"

namespace {

constexpr char16_t LINE_FEED = 10;
// Room per character of a page that the justification re-flows.
constexpr size_t JUSTIFY_ROOM = 8;

}  // namespace

CPopupPages::CPopupPages(CVessaFont* font, const SPopupSymbols& symbols, const char16_t* noBreakAfter,
                         const char16_t* noBreakBefore)
    : m_pFont(font),
      m_symbols(symbols),
      m_szNoBreakAfter(noBreakAfter),
      m_szNoBreakBefore(noBreakBefore),
      m_pfnTag(nullptr),
      m_pTagUser(nullptr),
      m_pfnSection(nullptr),
      m_pSectionUser(nullptr),
      m_nSection(0),
      m_nPage(0)
{
}

// Both heights are cut to whole numbers before the division: 100.9 over 24.7 gives 100 / 24 = 4
// lines. A height outside 1..65535 counts as 0, and the result is at least 1, even for a box lower
// than one line.
uint16_t CPopupPages::LinesPerPage(float boxHeight, float lineHeight)
{
    auto cut = [](float v) { return v >= 1.0f && v < 65536.0f ? (uint16_t)v : (uint16_t)0; };
    uint16_t height = cut(boxHeight), line = cut(lineHeight);
    uint16_t lines = line ? (uint16_t)(height / line) : 0;
    return lines ? lines : 1;
}

void CPopupPages::SetTagHandler(PFN_TAG handler, void* user)
{
    m_pfnTag = handler;
    m_pTagUser = user;
}

void CPopupPages::SetSectionHandler(PFN_SECTION handler, void* user)
{
    m_pfnSection = handler;
    m_pSectionUser = user;
}

// The box and the handlers stay set; only the text, the title and the position in them go.
void CPopupPages::Clear()
{
    m_text.clear();
    m_title.clear();
    m_pages.clear();
    m_nSection = 0;
    m_nPage = 0;
}

void CPopupPages::SetText(const char16_t* text, const SPopupBox& box, const char16_t* title)
{
    Clear();
    m_box = box;
    // With 0 the feed count in Paginate would never match, and a section without a title would
    // stay on one page.
    if (m_box.linesPerPage == 0)
        m_box.linesPerPage = 1;
    m_text = text ? text : u"";
    // One character replaces another, so offsets into the text stay the same.
    for (char16_t& c : m_text)
        if (c == m_symbols.line)
            c = LINE_FEED;
    m_title = title ? title : u"";
    LayoutSection(0);
}

bool CPopupPages::Restore(const std::u16string& text, uint32_t section, const std::vector<std::u16string>& pages,
                          uint32_t page)
{
    // A section may start at the very end of the text, which is the empty section after a last
    // separator. Both tests come before any change, so a refused state leaves the object as it
    // was.
    if (text.empty() || section > text.size() || (section > 0 && text[section - 1] != m_symbols.section))
        return false;
    if (pages.empty() ? page != 0 : page >= pages.size())
        return false;
    m_text = text;
    // The title is not part of the saved state; sections laid out later have one only if the
    // section handler sets it. The box also stays as it is.
    m_title.clear();
    m_nSection = section;
    m_pages = pages;
    m_nPage = page;
    return true;
}

int32_t CPopupPages::GetSectionCut() const
{
    uint32_t end = SectionEnd(m_nSection);
    return end < m_text.size() ? (int32_t)end : -1;
}

const char16_t* CPopupPages::GetPage() const
{
    return m_nPage < m_pages.size() ? m_pages[m_nPage].c_str() : u"";
}

uint32_t CPopupPages::SectionEnd(uint32_t start) const
{
    size_t end = m_text.find(m_symbols.section, start);
    return end == std::u16string::npos ? (uint32_t)m_text.size() : (uint32_t)end;
}

// Sends the tags at the start of a section to the handler and returns where the visible text
// begins. With # as tag symbol and a comma as separator, #a,b#Text sends a and b and returns 5.
uint32_t CPopupPages::ReadTags(uint32_t start, uint32_t end)
{
    const char16_t tag = m_symbols.tag;
    if (start >= end || m_text[start] != tag)
        return start;
    if (start + 1 < end && m_text[start + 1] == tag)
        return start + 1;  // a doubled tag symbol stands for itself
    uint32_t p = start + 1;
    while (p < end) {
        uint32_t q = p;
        while (q < end && m_text[q] != tag && m_text[q] != m_symbols.tagSeparator)
            q++;
        // Empty tags are left out. Without a handler the block is still skipped, so it never shows
        // up on a page.
        if (q > p && m_pfnTag) {
            std::u16string one = m_text.substr(p, q - p);
            m_pfnTag(one.c_str(), m_pTagUser);
        }
        if (q >= end)
            return end;  // a block left open ends with its section
        if (m_text[q] == tag)
            return q + 1;
        p = q + 1;
    }
    return end;
}

// Counts the source characters used up by the wrapped text before the cut, so the next page can
// start there. For the source "ab cd" wrapped after "ab" with the cut at 2, the walk stops at 2,
// the space behind the line feed is added, and the result is 3, the c.
uint32_t CPopupPages::SourceOfWrapped(const std::u16string& source, const char16_t* wrapped, uint32_t cut) const
{
    // The wrap copies the source, turning break characters into line feeds, inserting line feeds
    // where a word had to be cut and dropping characters the font has no glyph for.
    size_t i = 0;
    uint32_t j = 0;
    while (j < cut && i < source.size()) {
        char16_t w = wrapped[j], s = source[i];
        if (w == s) {
            i++;
            j++;
        } else if (w == LINE_FEED) {
            // The line feed replaced this space, unless the space itself comes next in the wrapped
            // text; then the feed was inserted and uses up nothing.
            if (s == m_symbols.space && wrapped[j + 1] != s)
                i++;
            j++;
        } else {
            // The wrap dropped this source character, so only the source moves on.
            i++;
        }
    }
    // The line feed that ends the page stands for the break character or line feed after it.
    if (wrapped[cut] == LINE_FEED && i < source.size() && (source[i] == LINE_FEED || source[i] == m_symbols.space))
        i++;
    return (uint32_t)i;
}

uint32_t CPopupPages::Wrap(const std::u16string& source, std::vector<char16_t>& wrapped) const
{
    // Two units per character leave space for a line feed after each one, plus a terminator: 5
    // characters get 11 units. Without a font the count is 0, and Paginate makes one empty page.
    wrapped.assign(2 * source.size() + 1, 0);
    return m_pFont ? m_pFont->BreakLines(m_box.scale, 0.0f, source.c_str(), wrapped.data(), m_box.width,
                                         m_symbols.space, m_szNoBreakAfter, m_szNoBreakBefore, 0)
                   : 0;
}

void CPopupPages::AddPage(std::u16string page)
{
    if (m_box.justify && m_pFont && !page.empty()) {
        std::vector<char16_t> room(page.size() * JUSTIFY_ROOM + 1, 0);
        std::copy(page.begin(), page.end(), room.begin());
        if (m_pFont->FormatLines(room.data(), (uint32_t)room.size(), m_box.scale, m_box.lineHeight, m_symbols.space,
                                 LINE_FEED) >= 0)
            page = room.data();
    }
    m_pages.push_back(std::move(page));
}

void CPopupPages::Paginate(uint32_t start, uint32_t end)
{
    // A section with nothing but tags gets no pages, and GetPage then returns an empty text.
    if (start >= end)
        return;
    std::vector<char16_t> wrapped;
    if (m_title.empty()) {
        // A line starts afresh after every line feed: one wrap of the section cut every
        // linesPerPage lines gives the pages.
        uint32_t n = Wrap(m_text.substr(start, end - start), wrapped);
        uint32_t from = 0, feeds = 0;
        for (uint32_t j = 0; j < n; j++) {
            // The feed that fills a page is dropped, not drawn. Seven lines at three per page give
            // pages of 3, 3 and 1 lines.
            if (wrapped[j] == LINE_FEED && ++feeds == m_box.linesPerPage) {
                AddPage(std::u16string(wrapped.data() + from, j - from));
                from = j + 1;
                feeds = 0;
            }
        }
        // A feed that closes the last page must not add an empty one, but a section with text has
        // at least one page.
        if (from < n || m_pages.empty())
            AddPage(std::u16string(wrapped.data() + from, n - from));
        return;
    }
    // With a title heading every page, each page wraps the title and the text left.
    uint32_t titleLength = (uint32_t)m_title.size();
    uint32_t pos = start;
    while (pos < end) {
        std::u16string source = m_title + m_text.substr(pos, end - pos);
        uint32_t n = Wrap(source, wrapped);
        // Cut after the line that fills the page; a page takes some text of the section whatever
        // its lines hold.
        uint32_t cut = n, feeds = 0, taken = end - pos;
        for (uint32_t j = 0; j < n; j++) {
            // Counting goes on past the limit, so if the title alone fills the page, each later
            // feed is tried until some text fits. Such a page is longer than the box allows.
            if (wrapped[j] != LINE_FEED || ++feeds < m_box.linesPerPage)
                continue;
            uint32_t consumed = SourceOfWrapped(source, wrapped.data(), j);
            if (consumed > titleLength) {
                cut = j;
                // The title is not part of the section, so its length comes off: 42 characters
                // used with a title of 10 move the position by 32. This is at least 1, which is
                // what ends the outer loop.
                taken = consumed - titleLength < end - pos ? consumed - titleLength : end - pos;
                break;
            }
        }
        AddPage(std::u16string(wrapped.data(), cut));
        pos += taken;
    }
}

void CPopupPages::LayoutSection(uint32_t start)
{
    m_nSection = start;
    m_pages.clear();
    m_nPage = 0;
    uint32_t end = SectionEnd(start);
    if (m_pfnSection)
        m_pfnSection(POPUP_SECTION_BEGIN, &m_box, &m_title, m_pSectionUser);
    // The tags are sent on every layout, so going back to a section sends them again.
    uint32_t from = ReadTags(start, end);
    if (m_pfnSection) {
        // Called a second time because the tags may have changed what the box or title should be;
        // both can still be altered before the wrap. The line count is corrected again for the
        // same reason.
        m_pfnSection(POPUP_SECTION_TAGS_READ, &m_box, &m_title, m_pSectionUser);
        if (m_box.linesPerPage == 0)
            m_box.linesPerPage = 1;
    }
    Paginate(from, end);
}

// Returns true only when the last page of the last section is already showing; the position then
// stays where it is.
bool CPopupPages::Advance()
{
    if (m_nPage + 1 < m_pages.size()) {
        m_nPage++;
        return false;
    }
    uint32_t end = SectionEnd(m_nSection);
    if (end >= m_text.size())
        return true;
    LayoutSection(end + 1);
    return false;
}

// Going back over a section start shows the first page of the section before, not its last. True
// means there is nothing earlier.
bool CPopupPages::Previous()
{
    if (m_nPage > 0) {
        m_nPage--;
        return false;
    }
    if (m_nSection == 0)
        return true;
    // The section before ends at the separator just before this one.
    size_t before = m_nSection >= 2 ? m_text.rfind(m_symbols.section, m_nSection - 2) : std::u16string::npos;
    // The search started two characters back to pass over the separator that closes the earlier
    // section. In A/B/C with / as separator, from section 4 it finds index 1 and starts at 2, the
    // B.
    LayoutSection(before == std::u16string::npos ? 0 : (uint32_t)before + 1);
    return false;
}
