// The popup text cut into sections and pages: a text of sections separated by the section symbol,
// each beginning with an optional block of tags, wrapped by the popup font to the popup box and
// cut into pages of a number of lines. Rules only: the popup manager draws what it gives.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "QualtroUtils/UtilsTypes.h"

class CVessaFont;

// The special characters as the main font codes them.
struct SPopupSymbols {
    char16_t section = u'#';
    char16_t line = u'|';
    char16_t tag = u'\\';
    char16_t tagSeparator = u',';
    char16_t space = u' ';
};

// The box a section is laid out in.
struct SPopupBox {
    uint16_t width = 0;           // virtual units
    uint16_t linesPerPage = 1;
    float scale = 1.0f;           // font size
    float lineHeight = 1.0f;
    bool justify = false;
};

// Moments of a section's layout the owner hears of.
enum : uint32_t {
    POPUP_SECTION_BEGIN = 0,      // before its tags: the old section's state goes
    POPUP_SECTION_TAGS_READ = 1,  // after its tags: the owner may change the box and the title
};

class CPopupPages {
public:
    typedef void (*PFN_TAG)(const char16_t* tag, void* user);
    typedef void (*PFN_SECTION)(uint32_t moment, SPopupBox* box, std::u16string* title, void* user);

    CPopupPages(CVessaFont* font, const SPopupSymbols& symbols, const char16_t* noBreakAfter,
                const char16_t* noBreakBefore);

    // Lines of a box height at a line height: at least one, so every page holds some text.
    static uint16_t LinesPerPage(float boxHeight, float lineHeight);

    // Each tag of a section's tag block goes to the handler as the section is laid out.
    void SetTagHandler(PFN_TAG handler, void* user);
    // Told of every section laid out, before and after its tags.
    void SetSectionHandler(PFN_SECTION handler, void* user);
    // Takes the text (line symbols become line feeds) and lays out its first section.
    void SetText(const char16_t* text, const SPopupBox& box, const char16_t* title = nullptr);
    void Clear();

    // The next page, else the first page of the next section: true at the end of the text.
    bool Advance();
    // The page before, else the previous section from its first page: true on the first page of
    // the first section (nothing changes).
    bool Previous();

    // A saved state: the text (line symbols already line feeds), the section start and its pages.
    // False, with nothing changed, unless the section starts the text or follows a separator and
    // the current page is one of the pages (page 0 of none).
    bool Restore(const std::u16string& text, uint32_t section, const std::vector<std::u16string>& pages,
                 uint32_t page);

    const char16_t* GetPage() const;
    uint32_t GetPageCount() const { return (uint32_t)m_pages.size(); }
    uint32_t GetCurrentPage() const { return m_nPage; }
    uint32_t GetSectionStart() const { return m_nSection; }
    bool HasPrevious() const { return m_nSection != 0 || m_nPage != 0; }
    bool HasText() const { return !m_text.empty(); }
    const std::u16string& GetText() const { return m_text; }
    const std::vector<std::u16string>& GetPages() const { return m_pages; }
    // The separator that ends the current section, or -1 when it runs to the end of the text.
    int32_t GetSectionCut() const;
    const SPopupSymbols& GetSymbols() const { return m_symbols; }

protected:
    // Lays out the section that begins at a position of the text.
    void LayoutSection(uint32_t start);
    // The end of the section that begins at start: its separator, or the end of the text.
    uint32_t SectionEnd(uint32_t start) const;
    // Runs the tag block at the start of a section: the position where its text begins.
    uint32_t ReadTags(uint32_t start, uint32_t end);
    // Cuts the section's text from start to end into pages.
    void Paginate(uint32_t start, uint32_t end);
    // Wraps a text to the box with the popup font: the length of the wrapped text.
    uint32_t Wrap(const std::u16string& source, std::vector<char16_t>& wrapped) const;
    // Stores a page, re-flowed when the box justifies.
    void AddPage(std::u16string page);
    // Source characters one wrapped page stands for.
    uint32_t SourceOfWrapped(const std::u16string& source, const char16_t* wrapped, uint32_t cut) const;

    CVessaFont* m_pFont;
    SPopupSymbols m_symbols;
    const char16_t* m_szNoBreakAfter;
    const char16_t* m_szNoBreakBefore;
    PFN_TAG m_pfnTag;
    void* m_pTagUser;
    PFN_SECTION m_pfnSection;
    void* m_pSectionUser;

    std::u16string m_text;
    std::u16string m_title;
    SPopupBox m_box;
    uint32_t m_nSection;
    std::vector<std::u16string> m_pages;
    uint32_t m_nPage;
};
