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

class CPopupPages {
public:
    typedef void (*PFN_TAG)(const char16_t* tag, void* user);

    CPopupPages(CVessaFont* font, const SPopupSymbols& symbols, const char16_t* noBreakAfter,
                const char16_t* noBreakBefore);

    // Lines of a box height at a line height: at least one, so every page holds some text.
    static uint16_t LinesPerPage(float boxHeight, float lineHeight);

    // Each tag of a section's tag block goes to the handler as the section is laid out.
    void SetTagHandler(PFN_TAG handler, void* user);
    // Takes the text (line symbols become line feeds) and lays out its first section.
    void SetText(const char16_t* text, const SPopupBox& box, const char16_t* title = nullptr);
    void Clear();

    // The next page, else the first page of the next section: true at the end of the text.
    bool Advance();
    // The page before, else the previous section from its first page: true on the first page of
    // the first section (nothing changes).
    bool Previous();

    const char16_t* GetPage() const;
    uint32_t GetPageCount() const { return (uint32_t)m_pages.size(); }
    uint32_t GetCurrentPage() const { return m_nPage; }
    uint32_t GetSectionStart() const { return m_nSection; }
    bool HasPrevious() const { return m_nSection != 0 || m_nPage != 0; }
    bool HasText() const { return !m_text.empty(); }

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

    std::u16string m_text;
    std::u16string m_title;
    SPopupBox m_box;
    uint32_t m_nSection;
    std::vector<std::u16string> m_pages;
    uint32_t m_nPage;
};
