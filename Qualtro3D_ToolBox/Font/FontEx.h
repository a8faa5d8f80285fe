// The charset font: glyphs on pages of 256, each page with its own texture and metrics. Texts
// are glyph codes (page x 256 + index).
#pragma once

#include "Qualtro3D_ToolBox/Font/Font.h"

struct CharsetPage {
    uint32_t nLanguageMask;  // LanguageTable page-mask bits the page serves
    uint32_t nValue;         // kept, not interpreted
    uint16_t* pCodes;        // code table (MemAlloc)
    uint32_t nCodes;
};

constexpr uint32_t CHARSET_VERSION = 7;
// Pages such that at least 128 characters per render fit 16-bit indices (10,922 div 85 = 128).
constexpr uint32_t CHARSET_MAX_PAGES = 85;
constexpr uint32_t CHARSET_MIN_CHARS = 128;

class CVessaFontEx : public CVessaFont {
public:
    explicit CVessaFontEx(WorldContext* pContext);
    ~CVessaFontEx() override;

    QSTATUS Load(CVessaFont* pSource, uint32_t maxChars) override;
    QSTATUS Create(int32_t fontType, uint32_t flags, uint32_t maxChars) override;
    QSTATUS Release() override;
    C3DVector BuildTextMesh(const char16_t* text, float lineStartX, float penX, float penY, float z, uint32_t flags,
                            C3DColor vertexColor, float scale, float lineHeight, const C3DVector2* hover,
                            const void* extra, uint32_t extraValue) override;
    C3DVector MeasureText(const char16_t* text, float scale, float lineHeight) override;
    C3DVector AlignText(float x, float y, float z, uint32_t flags, const C3DVector& size) override;
    bool TruncateToWidth(float scale, char16_t* text, uint16_t width) override;

    // Line breaking over glyph codes: characters of missing pages are dropped and a break
    // character at the very end always ends the walk.
    virtual uint32_t BreakLinesEx(float scale, float ignored, const char16_t* text, char16_t* out, uint16_t width,
                                  char16_t breakChar, const char16_t* noBreakAfter, const char16_t* noBreakBefore);
    virtual QSTATUS MakeFontCharsetFromAddress(const void* data, uint32_t size);
    virtual QSTATUS LoadFontCharsetFromPacker(ResPacker* pEntry);
    virtual QSTATUS LoadFontCharsetFromFile(const char16_t* path);
    // Texture i on material i (stage 0); a count above the texture count fails.
    virtual QSTATUS SetCharsetTextures(C3DTexture** ppTextures, uint32_t count);
    // Unused slot: keeps the operations in the interface's order; no kind gives it a body.
    virtual void Reserved0(uint32_t value) {}
    // Units whose page exists and whose index is below the page's code count become that code.
    virtual void MapCharsetCodes(char16_t* text);
    virtual QSTATUS LoadFontCharsetFromStream(CStream* pStream);

    uint32_t GetPageCount() const { return m_nPages; }
    uint32_t GetTextureCount() const { return m_nTextures; }
    const CharsetPage* GetPage(uint32_t page) const { return page < m_nPages ? &m_pPages[page] : nullptr; }

protected:
    bool GetGlyphAdvance(uint32_t code, float scale, const GlyphRect** ppRect, float* pWidth) const override;
    bool HasPage(uint32_t code) const override { return code / FONT_GLYPHS < m_nPages; }
    // Rebuilds the mesh: one material per page, maximum x 6 vertices and indices each.
    QSTATUS BuildPageMesh();
    // Takes the new page arrays, the batch cut to keep 16-bit indices; when it would fall below the
    // minimum, logs the caller's failure and frees the arrays instead.
    QSTATUS AdoptPages(CharsetPage* pPages, uint32_t pages, GlyphRect* pGlyphs, FontMetrics* pMetrics,
                       uint32_t* pCounters, uint32_t textures, uint32_t maxChars, const char16_t* caller);
    QSTATUS LoadFromNewStream(CStream* pStream);
    void FreePages();

    CharsetPage* m_pPages;
    uint32_t m_nPages;
    uint32_t m_nTextures;
    uint32_t* m_pPageVertices;
};
