/*
 * Fills a paged font from a charset stream and turns text into textured quads. The memory, packer
 * and file loaders all pass through LoadFromNewStream to the stream parser, which builds new page
 * arrays on the side, hands them to AdoptPages and then has BuildPageMesh size the mesh for them;
 * Load takes the same last two steps with copies of another font's arrays. Pages, glyph
 * rectangles, metrics and batch size therefore belong together, with page k drawn by material k
 * from its own block of vertices. Create or Load has to supply the mesh before a charset can be
 * parsed, and textures are set after the pages exist. BuildTextMesh then fills the blocks and
 * reports where a text too long for one batch has to continue.
 */
#include "Qualtro3D_ToolBox/Font/FontEx.h"

#include <cmath>
#include <cstring>
#include <new>

#include "Qualtro3D/3DEngine.h"
#include "Qualtro3D/3DObject.h"
#include "Qualtro3D/3DWorld.h"
#include "QualtroUtils/UtilsStream.h"
#include "QualtroUtils/UtilsString.h"

namespace {

constexpr uint32_t INDEX16_LIMIT = 65535;
// Six vertices and six indices per character: 10,922 x 6 = 65,532 still fits, one character more
// would not.
constexpr uint32_t INDEX16_CHARS = 10922;  // 65,535 div 6

// Frees the code tables before the array that points to them. The count must be the allocated one,
// and a page not yet filled must hold a null table, which is why callers zero the array first.
void FreePageArray(CharsetPage* pPages, uint32_t count)
{
    if (!pPages)
        return;
    for (uint32_t i = 0; i < count; i++)
        QFREE(pPages[i].pCodes);
    QFREE(pPages);
}

}  // namespace

CVessaFontEx::CVessaFontEx(WorldContext* pContext)
    : CVessaFont(pContext), m_pPages(nullptr), m_nPages(0), m_nTextures(0), m_pPageVertices(nullptr)
{
}

CVessaFontEx::~CVessaFontEx()
{
    FreePages();
}

// Pointers and count are cleared as well, so Release followed by the destructor does not free the
// pages twice and lookups by page number find none.
void CVessaFontEx::FreePages()
{
    FreePageArray(m_pPages, m_nPages);
    m_pPages = nullptr;
    m_nPages = 0;
    QFREE(m_pPageVertices);
    m_pPageVertices = nullptr;
}

QSTATUS CVessaFontEx::Create(int32_t fontType, uint32_t flags, uint32_t maxChars)
{
    // A font is set up once: an existing mesh is refused. The upper bound is only a first limit,
    // as the page count is not known yet; AdoptPages makes the final cut.
    if (m_pMesh || maxChars == 0 || maxChars > INDEX16_CHARS * CHARSET_MAX_PAGES)
        return QS_FAIL;
    m_nType = fontType;
    m_nMaxCharsPerRender = maxChars;
    return CreateMesh(flags);
}

QSTATUS CVessaFontEx::Release()
{
    QSTATUS status = CVessaFont::Release();
    FreePages();
    m_nTextures = 0;
    return QSucceeded(status) ? QS_OK : QS_FAIL;
}

// Relies on m_nPages and m_nMaxCharsPerRender as AdoptPages left them, so it runs after it. With 4
// pages and 2,730 characters each page owns 16,380 vertices, page 2 starting at 32,760, and the
// mesh holds 65,520. BuildTextMesh computes the same offsets, so both must change together.
QSTATUS CVessaFontEx::BuildPageMesh()
{
    if (!m_pMesh)
        return QS_FAIL;
    const uint32_t perPage = m_nMaxCharsPerRender * 6;
    const uint32_t total = m_nPages * perPage;
    m_pMesh->Release();
    if (QFailed(m_pMesh->InitConstruct(m_nPages, total, total)))
        return QS_FAIL;
    m_pMesh->Lock();
    for (uint32_t k = 0; k < m_nPages; k++)
        m_pMesh->SetIndicesFrom(k * perPage, perPage);
    m_pMesh->CommitVertices(0);
    return QS_OK;
}

QSTATUS CVessaFontEx::AdoptPages(CharsetPage* pPages, uint32_t pages, GlyphRect* pGlyphs, FontMetrics* pMetrics,
                                 uint32_t* pCounters, uint32_t textures, uint32_t maxChars, const char16_t* caller)
{
    // The batch must keep the mesh within 16-bit indices.
    if ((uint64_t)pages * maxChars * 6 > INDEX16_LIMIT) {
        // Every page gets room for a whole batch, since a text may use one page alone. For 4 pages
        // and 4,096 characters, 98,304 indices are too many and the batch becomes 10,922 / 4 =
        // 2,730. At 85 pages it is still 128, so the minimum is missed only with more pages than
        // that.
        maxChars = INDEX16_CHARS / pages;
        if (maxChars < CHARSET_MIN_CHARS) {
            WriteLog(m_pContext ? m_pContext->m_szLogPath : nullptr, 0,
                     u"# CVessaFontEx::%s failed! m_nMaxCharsPerRender=%d\n", caller, (int)maxChars);
            // The arrays belong to this method from the call on, so callers must not free them
            // after a failure.
            QFREE(pGlyphs);
            QFREE(pMetrics);
            QFREE(pCounters);
            FreePageArray(pPages, pages);
            return QS_FAIL;
        }
    }
    // Old arrays go only now that the new ones are accepted; a refused set leaves the font as it
    // was.
    FreePages();
    QFREE(m_pGlyphs);
    QFREE(m_pMetrics);
    m_pPages = pPages;
    m_nPages = pages;
    m_nTextures = textures;
    m_pGlyphs = pGlyphs;
    m_pMetrics = pMetrics;
    m_pPageVertices = pCounters;
    m_nMaxCharsPerRender = maxChars;
    return QS_OK;
}

// Layout: version, page count and texture count; for each page its mask, value, code count and
// codes; then the rectangles of all pages; then the metrics of each page. Everything is read into
// local arrays, so a short or bad stream leaves the current pages in place.
QSTATUS CVessaFontEx::LoadFontCharsetFromStream(CStream* pStream)
{
    if (!pStream || !m_pMesh)
        return QS_FAIL;
    auto outOfMemory = [&]() {
        if (m_pContext)
            m_pContext->m_nLastError = QS_OUTOFMEMORY;
        return QS_OUTOFMEMORY;
    };
    uint32_t header[3];
    if (!pStream->Read(header, 4, 3) || header[0] != CHARSET_VERSION)
        return QS_FAIL;
    const uint32_t pages = header[1];
    const uint32_t textures = header[2];
    // The page count is checked before anything is allocated.
    if (pages == 0 || pages > CHARSET_MAX_PAGES)
        return QS_FAIL;

    CharsetPage* pPages = (CharsetPage*)QCALLOC(pages, sizeof(CharsetPage));
    if (!pPages)
        return outOfMemory();
    bool ok = true;
    for (uint32_t i = 0; ok && i < pages; i++) {
        uint32_t fields[3];
        if (!pStream->Read(fields, 4, 3)) {
            ok = false;
            break;
        }
        pPages[i].nLanguageMask = fields[0];
        pPages[i].nValue = fields[1];
        const uint32_t codes = fields[2];
        // Each code count is bounded by the bytes left.
        const int64_t left = pStream->GetBytesLeft();
        // A negative byte count is taken as unknown length, and a fixed cap of 65,536 codes
        // applies instead. The product is formed in 64 bits so that a huge count cannot wrap round
        // and pass.
        if (left >= 0 ? (uint64_t)codes * 2 > (uint64_t)left : codes > 0x10000) {
            ok = false;
            break;
        }
        if (codes) {
            pPages[i].pCodes = (uint16_t*)QALLOC((size_t)codes * 2);
            if (!pPages[i].pCodes) {
                FreePageArray(pPages, pages);
                return outOfMemory();
            }
            // The count is set only once the table exists, because MapCharsetCodes trusts nCodes
            // alone before it reads pCodes.
            pPages[i].nCodes = codes;
            ok = pStream->Read(pPages[i].pCodes, 2, codes);
        }
    }
    GlyphRect* pGlyphs = nullptr;
    FontMetrics* pMetrics = nullptr;
    uint32_t* pCounters = nullptr;
    if (ok) {
        pGlyphs = (GlyphRect*)QALLOC((size_t)pages * FONT_GLYPHS * sizeof(GlyphRect));
        pMetrics = (FontMetrics*)QCALLOC(pages, sizeof(FontMetrics));
        pCounters = (uint32_t*)QCALLOC(pages, sizeof(uint32_t));
        if (!pGlyphs || !pMetrics || !pCounters) {
            QFREE(pGlyphs);
            QFREE(pMetrics);
            QFREE(pCounters);
            FreePageArray(pPages, pages);
            return outOfMemory();
        }
        ok = pStream->Read(pGlyphs, 4, pages * FONT_GLYPHS * 4);
        for (uint32_t i = 0; ok && i < pages; i++) {
            // Read field by field because the stream packs a page's metrics into 9 bytes, without
            // the padding a struct may have.
            ok = pStream->Read(&pMetrics[i].nRefSize, 1, 1) && pStream->Read(&pMetrics[i].fTexWidth, 4, 1) &&
                 pStream->Read(&pMetrics[i].fTexHeight, 4, 1);
        }
    }
    if (!ok) {
        QFREE(pGlyphs);
        QFREE(pMetrics);
        QFREE(pCounters);
        FreePageArray(pPages, pages);
        return QS_FAIL;
    }

    // The current batch size goes in and may come out smaller. A later charset with fewer pages
    // starts from that cut value, not from the one given to Create.
    if (QFailed(AdoptPages(pPages, pages, pGlyphs, pMetrics, pCounters, textures, m_nMaxCharsPerRender,
                           u"LoadFontCharsetFromStream")))
        return QS_FAIL;
    return BuildPageMesh();
}

// Owns the stream it is given and deletes it whether or not opening and parsing succeed. A null
// pointer means the caller's nothrow new failed, hence the out-of-memory status; other failures
// are folded into QS_FAIL.
QSTATUS CVessaFontEx::LoadFromNewStream(CStream* pStream)
{
    if (!pStream) {
        if (m_pContext)
            m_pContext->m_nLastError = QS_OUTOFMEMORY;
        return QS_OUTOFMEMORY;
    }
    QSTATUS status = QS_FAIL;
    if (QSucceeded(pStream->Open())) {
        status = LoadFontCharsetFromStream(pStream);
        pStream->Close();
    }
    delete pStream;
    return status == QS_OUTOFMEMORY ? status : (QSucceeded(status) ? QS_OK : QS_FAIL);
}

QSTATUS CVessaFontEx::MakeFontCharsetFromAddress(const void* data, uint32_t size)
{
    if (!data)
        return QS_FAIL;
    // The const is cast away only for the stream's constructor, which is opened for reading. The
    // data need not outlive the call, since the parser copies what it keeps.
    return LoadFromNewStream(new (std::nothrow) CStreamStatic(STREAM_READ, const_cast<void*>(data), size, 0));
}

QSTATUS CVessaFontEx::LoadFontCharsetFromPacker(ResPacker* pEntry)
{
    if (!pEntry)
        return QS_FAIL;
    return LoadFromNewStream(new (std::nothrow) CStreamPacker(STREAM_READ, pEntry));
}

QSTATUS CVessaFontEx::LoadFontCharsetFromFile(const char16_t* path)
{
    if (!path)
        return QS_FAIL;
    return LoadFromNewStream(new (std::nothrow) CStreamFile(STREAM_READ, path));
}

QSTATUS CVessaFontEx::SetCharsetTextures(C3DTexture** ppTextures, uint32_t count)
{
    // m_nTextures is zero until a charset is loaded, so setting textures earlier fails for a count
    // above zero.
    if (count > m_nTextures || (count && !ppTextures) || !m_pMesh)
        return QS_FAIL;
    // Only materials that exist take a texture.
    const uint32_t materials = m_pMesh->GetMaterialCount();
    for (uint32_t i = 0; i < count && i < materials; i++)
        m_pMesh->SetTexture(ppTextures[i], i, 0);
    return QS_OK;
}

// Works in place: unit 321 is page 1, index 65, and becomes pCodes[65] of page 1. Units without an
// entry stay as they are. The result is glyph codes, so a second pass over the same text would map
// them again.
void CVessaFontEx::MapCharsetCodes(char16_t* text)
{
    for (; text && *text; text++) {
        const uint32_t page = *text / FONT_GLYPHS;
        const uint32_t index = *text % FONT_GLYPHS;
        if (page < m_nPages && index < m_pPages[page].nCodes)
            *text = m_pPages[page].pCodes[index];
    }
}

// Makes a deep copy of the pages, so the two fonts can be released in either order as far as these
// arrays go. The batch size is the caller's, not the source's, and is cut by the same rule.
QSTATUS CVessaFontEx::Load(CVessaFont* pBase, uint32_t maxChars)
{
    CVessaFontEx* pSource = dynamic_cast<CVessaFontEx*>(pBase);
    if (!pSource || !pSource->m_pMesh || pSource->m_nPages == 0 || m_pMesh || maxChars == 0)
        return QS_FAIL;
    if (!CopyKindOf(pSource))
        return QS_FAIL;
    const uint32_t pages = pSource->m_nPages;

    CharsetPage* pPages = (CharsetPage*)QCALLOC(pages, sizeof(CharsetPage));
    GlyphRect* pGlyphs = (GlyphRect*)QALLOC((size_t)pages * FONT_GLYPHS * sizeof(GlyphRect));
    FontMetrics* pMetrics = (FontMetrics*)QALLOC((size_t)pages * sizeof(FontMetrics));
    uint32_t* pCounters = (uint32_t*)QCALLOC(pages, sizeof(uint32_t));
    bool ok = pPages && pGlyphs && pMetrics && pCounters;
    for (uint32_t i = 0; ok && i < pages; i++) {
        pPages[i] = pSource->m_pPages[i];
        // The struct copy brought the source's table pointer along. It is cleared before the
        // allocation, otherwise a failure here would free the source's table.
        pPages[i].pCodes = nullptr;
        pPages[i].nCodes = 0;
        if (pSource->m_pPages[i].nCodes) {
            pPages[i].pCodes = (uint16_t*)QALLOC((size_t)pSource->m_pPages[i].nCodes * 2);
            ok = pPages[i].pCodes != nullptr;
            if (ok) {
                memcpy(pPages[i].pCodes, pSource->m_pPages[i].pCodes, (size_t)pSource->m_pPages[i].nCodes * 2);
                pPages[i].nCodes = pSource->m_pPages[i].nCodes;
            }
        }
    }
    if (!ok) {
        FreePageArray(pPages, pages);
        QFREE(pGlyphs);
        QFREE(pMetrics);
        QFREE(pCounters);
        if (m_pContext)
            m_pContext->m_nLastError = QS_OUTOFMEMORY;
        return QS_OUTOFMEMORY;
    }
    memcpy(pGlyphs, pSource->m_pGlyphs, (size_t)pages * FONT_GLYPHS * sizeof(GlyphRect));
    memcpy(pMetrics, pSource->m_pMetrics, (size_t)pages * sizeof(FontMetrics));

    if (QFailed(AdoptPages(pPages, pages, pGlyphs, pMetrics, pCounters, pSource->m_nTextures, maxChars, u"Load")) ||
        QFailed(BuildPageMesh()))
        return QS_FAIL;
    for (uint32_t i = 0; i < pages && i < pSource->m_pMesh->GetMaterialCount(); i++)
        m_pMesh->SetTexture(pSource->GetTexture(i), i, 0);
    return QS_OK;
}

bool CVessaFontEx::GetGlyphAdvance(uint32_t code, float scale, const GlyphRect** ppRect, float* pWidth) const
{
    const uint32_t page = code / FONT_GLYPHS;
    if (page >= m_nPages || !m_pGlyphs || !m_pMetrics)
        return false;
    // Rectangles lie page after page, so the code itself, page x 256 + index, is the position in
    // the array.
    const GlyphRect& r = m_pGlyphs[code];
    // A rectangle of four zeros marks a code without a glyph; the caller skips it and *pWidth
    // stays unset.
    if (r.left == 0.0f && r.top == 0.0f && r.right == 0.0f && r.bottom == 0.0f)
        return false;
    if (ppRect)
        *ppRect = &r;
    // Width in texels over the reference size, times the scale: a rectangle spanning 0.03125 of a
    // 1,024 texture is 32 texels, which at reference size 64 and scale 24 advances 12. A zero
    // reference size gives width 0 instead of a division by zero.
    const FontMetrics& m = m_pMetrics[page];
    *pWidth = m.nRefSize ? (r.right - r.left) * m.fTexWidth / (float)m.nRefSize * scale : 0.0f;
    return true;
}

C3DVector CVessaFontEx::MeasureText(const char16_t* text, float scale, float lineHeight)
{
    return CVessaFont::MeasureText(text, scale, lineHeight);
}

C3DVector CVessaFontEx::AlignText(float x, float y, float z, uint32_t flags, const C3DVector& size)
{
    return CVessaFont::AlignText(x, y, z, flags, size);
}

bool CVessaFontEx::TruncateToWidth(float scale, char16_t* text, uint16_t width)
{
    return CVessaFont::TruncateToWidth(scale, text, width);
}

uint32_t CVessaFontEx::BreakLinesEx(float scale, float ignored, const char16_t* text, char16_t* out, uint16_t width,
                                    char16_t breakChar, const char16_t* noBreakAfter, const char16_t* noBreakBefore)
{
    return BreakLinesCore(scale, text, out, width, breakChar, noBreakAfter, noBreakBefore, false, true);
}

C3DVector CVessaFontEx::BuildTextMesh(const char16_t* text, float lineStartX, float penX, float penY, float z,
                                      uint32_t flags, C3DColor vertexColor, float scale, float lineHeight,
                                      const C3DVector2* hover, const void* extra, uint32_t extraValue)
{
    C3DVector result = {penX, penY, 0.0f};
    m_pTextDrawing = text;
    if (!m_pMesh || !text || m_nPages == 0 || !m_pPageVertices) {
        m_pTextRemaining = nullptr;
        return result;
    }
    // The counters hold the vertices used per page in this batch and must start from zero, as they
    // are also the write positions.
    memset(m_pPageVertices, 0, m_nPages * sizeof(uint32_t));
    if (vertexColor >> 24)
        m_pMesh->m_nRenderFlags |= OBJRENDER_ALPHA;
    else
        m_pMesh->m_nRenderFlags &= ~OBJRENDER_ALPHA;
    m_pMesh->Lock();
    // Tested before any vertex is written, so a hit colours the whole batch.
    if (hover && (flags & TEXT_HOVER) &&
        HitTestText(text, penX, penY, z, flags, vertexColor, scale, lineHeight, hover, extra, extraValue))
        vertexColor = TextHoverColor(vertexColor);

    const uint32_t perPage = m_nMaxCharsPerRender * 6;
    const float screenH = ScreenHeight();
    const bool rotated = (flags & TEXT_ROTATED) != 0;
    const bool expand = (flags & TEXT_EXPAND) && extra;
    float x = penX, y = penY;
    uint32_t units = 0;
    const char16_t* p = text;
    // Line feeds and skipped characters count as units too. No page can thus receive more than
    // m_nMaxCharsPerRender quads and run into the next page's block.
    for (; *p && units < m_nMaxCharsPerRender; p++, units++) {
        const char16_t c = *p;
        if (c == 10) {
            // The first line starts at penX but later ones at lineStartX, which lets a continued
            // batch begin in the middle of a line.
            x = lineStartX;
            y += lineHeight;
            continue;
        }
        const GlyphRect* r = nullptr;
        float w;
        if (c == 13 || !GetGlyphAdvance(c, scale, &r, &w))
            continue;
        const uint32_t page = c / FONT_GLYPHS;
        float x0 = x, x1 = x + w, y0 = y, y1 = y + lineHeight;
        if (expand) {
            // extraValue is the byte stride of a table indexed by glyph code, whose entries start
            // with the horizontal and vertical growth. Only the quad grows; the advance stays w.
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
        // With 16,380 vertices per page, the third glyph on page 2 starts at 32,760 + 12 = 32,772.
        const uint32_t base = page * perPage + m_pPageVertices[page];
        for (int k = 0; k < 6; k++) {
            // A quarter turn: with a screen height of 600, point (100, 20) lands on (20, 500), so
            // text runs upwards.
            const float px = rotated ? vy[k] : vx[k];
            const float py = rotated ? screenH - vx[k] : vy[k];
            m_pMesh->SetVertex(base + k, px, py, 0.0f, vertexColor, tu[k], tv[k], 0.0f, 0.0f, 0.0f, 0);
        }
        m_pPageVertices[page] += 6;
        x += w;
    }
    const bool cut = *p != 0;
    // Pages this text did not touch are given a count of 0, or they would still show quads of the
    // previous text.
    for (uint32_t i = 0; i < m_nPages && i < m_pMesh->GetMaterialCount(); i++) {
        const int32_t count = (int32_t)m_pPageVertices[i];
        m_pMesh->SetMaterialRange(i, (int32_t)(i * perPage), count, (int32_t)(i * perPage), count, count / 3,
                                  PRIM_TRIANGLELIST, m_nCullMode, (int32_t)i);
    }
    m_pMesh->CommitVertices(1);
    // Points into the caller's text, which must stay alive until the rest is drawn. A text of
    // exactly the batch length ends on its terminator and is not cut.
    m_pTextRemaining = cut ? p : nullptr;
    result.x = x;
    // A cut text resumes on the same line at result.x; a finished one returns the line below.
    result.y = cut ? y : y + lineHeight;
    return result;
}
