/*
 * Lays out text in a rectangle as one or more entries, draws them and answers clicks and hovering.
 * Build wraps the text, shrinks it or cuts it into pages, and hands each piece to AddLine; Load
 * fills the same entries from a saved chunk. Zones are drawn and tested all together, while the
 * other modes work on the entry chosen by m_nCurrentPage. Entries own their text and are freed by
 * Clear; the font is only borrowed. Build adds to the entries already present, so replacing a text
 * takes a Clear first.
 */
#include "HiddenObjects/src.v3/objects/ExtraDimTextBase.h"

#include <cfloat>
#include <initializer_list>
#include <new>

#include "HiddenObjects/src.v3/core/SharedInfos.h"
#include "HiddenObjects/src.v3/objects/ObjectServices.h"
#include "HiddenObjects/src.v3/objects/ObjectsBase.h"
#include "Qualtro3D/3DMath.h"
#include "Qualtro3D/3DWorld.h"
#include "Qualtro3D_ToolBox/Font/Font.h"
#include "Qualtro3D_ToolBox/ManagedWorld/StringsManager.h"
#include "QualtroUtils/Chunk.h"
#include "QualtroUtils/ChunkSync.h"
#include "QualtroUtils/UtilsString.h"

namespace {

// Glyph symbol of a character code (the code itself without a symbols table).
char16_t SymbolOf(CStringsManager* strings, char16_t code)
{
    // Codes past the end of the table pass through unchanged.
    if (strings && strings->GetSymbols() && code < strings->GetSymbolCount())
        return (char16_t)strings->GetSymbols()[code];
    return code;
}

float GlobalTextScale(WorldContext* context)
{
    const SharedInfos* s = context ? context->m_pSharedInfos : nullptr;
    // A missing, zero or negative setting counts as 1, so it cannot make the text vanish.
    return (s && s->m_fGlobalTextScale > 0.0f) ? s->m_fGlobalTextScale : 1.0f;
}

// A wrapped (and for the justified alignments re-spread) copy of text in buffer.
struct SWrapper {
    CVessaFont* font;
    CStringsManager* strings;
    char16_t* buffer;
    uint32_t capacity;
    float width;

    // Reads from text and writes to buffer, so it can be run again at a smaller scale from the
    // same source.
    C3DVector Wrap(const char16_t* text, int32_t alignment, float sx, float sy)
    {
        // The width is clamped before the cast because a float outside the 16-bit range has no
        // defined conversion: 300.7 becomes 300, -5 becomes 0 and 70000 becomes 65535.
        const uint16_t w = (uint16_t)(width > 0.0f ? (width < 65535.0f ? width : 65535.0f) : 0.0f);
        const char16_t space = SymbolOf(strings, u' ');
        font->BreakLines(sx, sy, text, buffer, w, space, strings ? strings->GetNoBreakAfter() : nullptr,
                         strings ? strings->GetNoBreakBefore() : nullptr, 0);
        // Spreading works on lines that are already broken, and it changes their width, so it sits
        // between the breaking and the measuring.
        if (alignment == TEXTALIGN_JUSTIFY || alignment == TEXTALIGN_CENTRE_JUSTIFY)
            font->FormatLines(buffer, capacity, sx, sy, space, u'\n');
        return font->MeasureText(buffer, sx, sy);
    }
};

}  // namespace

// Gives the index of the n-th c, or -1 when the text, its terminator or limit ends the search
// first. In "a|b|c" the second '|' is at 3. An n of 0 finds nothing, since the count is raised
// before it is compared.
int32_t FindNthWideChar(const char16_t* text, char16_t c, uint32_t n, uint32_t limit)
{
    uint32_t seen = 0;
    for (uint32_t i = 0; text && i < limit && text[i]; i++)
        if (text[i] == c && ++seen == n)
            return (int32_t)i;
    return -1;
}

CExtraDimTextBase::CExtraDimTextBase(WorldContext* context)
    : m_pContext(context), m_nMode(TEXTMODE_SHRINK_ARROWS), m_pFont(nullptr), m_ppEntries(nullptr), m_nEntries(0),
      m_nCurrentPage(0)
{
}

CExtraDimTextBase::~CExtraDimTextBase()
{
    CExtraDimTextBase::Clear();
}

QSTATUS CExtraDimTextBase::Clear()
{
    // Each slot below m_nEntries is dereferenced, so the count may only cover entries that are
    // really allocated.
    for (uint32_t i = 0; i < m_nEntries; i++) {
        QFREE(m_ppEntries[i]->pszText);
        QFREE(m_ppEntries[i]);
    }
    QFREE(m_ppEntries);
    m_ppEntries = nullptr;
    m_nEntries = 0;
    m_nMode = TEXTMODE_SHRINK_ARROWS;
    m_nCurrentPage = 0;
    return QS_OK;
}

QSTATUS CExtraDimTextBase::AddLine(const char16_t* text, int32_t alignment, uint32_t flags, int32_t value, float scaleX,
                                   float scaleY, const C3DVector& position, const STextRect& rect, float fit)
{
    STextBlockLine* line = (STextBlockLine*)QCALLOC(1, sizeof(STextBlockLine));
    char16_t* copy = StrDuplicateW(text ? text : u"");
    // The array grows only once the entry and its text exist. If any of the three allocations
    // fails, the old array and its entries stay as they were.
    STextBlockLine** grown =
        (line && copy) ? (STextBlockLine**)QREALLOC(m_ppEntries, ((size_t)m_nEntries + 1) * sizeof(STextBlockLine*))
                       : nullptr;
    if (!grown) {
        QFREE(line);
        QFREE(copy);
        if (m_pContext)
            m_pContext->m_nLastError = QS_OUTOFMEMORY;
        return QS_OUTOFMEMORY;
    }
    // Stored at once, since the old array pointer may be stale after the reallocation.
    m_ppEntries = grown;
    *line = {copy, scaleX, scaleY, position.x, position.y, position.z, rect.left, rect.top, rect.right, rect.bottom,
             fit, alignment, flags & 0xFF, value};
    m_ppEntries[m_nEntries++] = line;
    return QS_OK;
}

QSTATUS CExtraDimTextBase::Build(char16_t* text, int32_t alignment, uint32_t flags, int32_t value, int32_t mode,
                                 CVessaFont* font, float scaleX, float scaleY, const STextRect& rect,
                                 CObjectsBase* object, int32_t element, C3DVector* outSize)
{
    // Mode and font are shared by all entries, so the last Build decides them for earlier entries
    // too, even when it fails just below.
    m_nMode = mode;
    m_pFont = font;
    if (!text || !font)
        return QS_FAIL;
    CStringsManager* strings = GetObjectServices(m_pContext)->GetStrings();
    // This changes the caller's text in place. The bar is looked up as a symbol because the text
    // may already hold symbols instead of character codes.
    StrReplaceCharW(text, SymbolOf(strings, u'|'), u'\n');

    // The rectangle's corners on the screen.
    C3DMath* math = WorldMath(m_pContext);
    C3DMatrix identity;
    MatrixIdentity(&identity);
    const C3DMatrix* view = object ? object->GetElementViewMatrix(element) : &identity;
    C3DVector a, b;
    // Entries are placed and measured against these transformed corners, but AddLine stores the
    // rectangle as it was given, and the pointer tests use that one.
    math->TransformCoord(&a, rect.left, rect.top, 0.0f, view);
    math->TransformCoord(&b, rect.right, rect.bottom, 0.0f, view);
    const float width = b.x - a.x, height = b.y - a.y;

    const size_t length = StrLengthW(text);
    // Leaves room for a wrapped copy longer than the text: 10 characters get a buffer of 88.
    const uint32_t capacity = (uint32_t)(8 * length + 8);
    char16_t* buffer = (char16_t*)QALLOC(capacity * sizeof(char16_t));
    if (!buffer) {
        if (m_pContext)
            m_pContext->m_nLastError = QS_OUTOFMEMORY;
        return QS_OUTOFMEMORY;
    }
    const float g = GlobalTextScale(m_pContext);
    float sx = g * scaleX, sy = g * scaleY, fit = 1.0f;
    SWrapper wrapper{font, strings, buffer, capacity, width};
    C3DVector size = wrapper.Wrap(text, alignment, sx, sy);

    // Pages of whole lines (mode 5), or one entry shrunk to fit in the other modes.
    uint32_t perPage = 0;
    if (size.y > height && mode == TEXTMODE_PAGES) {
        // The vertical scale serves as the line height, cut to a whole number: 24.7 gives 24, and
        // a height of 100 then holds 4 lines. The lower limits of 1 avoid a division by zero and a
        // page without lines.
        int32_t lineHeight = (int16_t)(int32_t)(g * scaleY);
        if (lineHeight < 1)
            lineHeight = 1;
        const int32_t fitting = (int16_t)(int32_t)height / lineHeight;
        perPage = fitting < 1 ? 1 : (uint32_t)fitting;
    } else if (size.y > height && mode != TEXTMODE_OVERRUN && size.y > 0.0f) {
        // A text 160 high in a height of 100 gets fit 0.625. It is wrapped again because smaller
        // glyphs may break at other places; the factor itself is not worked out anew.
        fit = height / size.y;
        size = wrapper.Wrap(text, alignment, sx * fit, sy * fit);
    }
    QSTATUS result = QS_OK;
    // FLT_MIN is the smallest normal positive float, so the reported size stays just above zero
    // even for a text that measures 0.
    float widest = FLT_MIN, tallest = FLT_MIN;
    // Ends the piece with a temporary terminator so that it can be measured and copied alone.
    // AddLine takes its own copy, so the character can be put back afterwards.
    auto addPiece = [&](uint32_t start, uint32_t end) {
        const char16_t saved = buffer[end];
        buffer[end] = 0;
        const C3DVector entry = font->MeasureText(buffer + start, sx * fit, sy * fit);
        C3DVector pos = a;
        // In a width of 200, an entry 120 wide moves 80 to the right when right-aligned and 40
        // when centred. Alignments not named here stay at the top left corner.
        if (alignment == TEXTALIGN_RIGHT)
            pos.x = width - entry.x + a.x;
        if (alignment == TEXTALIGN_CENTRE_X || alignment == TEXTALIGN_CENTRE || alignment == TEXTALIGN_CENTRE_JUSTIFY)
            pos.x += (width - entry.x) * 0.5f;
        if (alignment == TEXTALIGN_CENTRE || alignment == TEXTALIGN_CENTRE_JUSTIFY)
            pos.y += (height - entry.y) * 0.5f;
        // The result is a plain failure, but AddLine has already noted the lack of memory in the
        // context's last error.
        if (QFailed(AddLine(buffer + start, alignment, flags, value, scaleX, scaleY, pos, rect, fit)))
            result = QS_FAIL;
        buffer[end] = saved;
        widest = entry.x > widest ? entry.x : widest;
        tallest = entry.y > tallest ? entry.y : tallest;
    };
    const uint32_t end = (uint32_t)StrLengthW(buffer);
    uint32_t start = 0;
    if (perPage) {
        uint32_t lines = (uint32_t)StrCountCharW(buffer, u'\n') + 1;
        // Ten lines at 4 a page are cut after the fourth and eighth, and the last two are left for
        // the final piece. As the test is strict, 8 lines give two pages and no empty third. The
        // newline at each cut is dropped.
        while (lines > perPage && QSucceeded(result)) {
            const int32_t cut = FindNthWideChar(buffer + start, u'\n', perPage, end - start);
            if (cut < 0)
                break;
            addPiece(start, start + (uint32_t)cut);
            start += (uint32_t)cut + 1;
            lines -= perPage;
        }
    }
    // Also adds the whole text when there are no pages. After a failure, the pieces already added
    // remain until Clear.
    if (QSucceeded(result))
        addPiece(start, end);
    QFREE(buffer);
    if (outSize)
        *outSize = {widest, tallest, 0.0f};
    return result;
}

// ---------------------------------------------------------------------------------------------
// Drawing and pointer

const STextBlockLine* CExtraDimTextBase::Current() const
{
    if (!m_nEntries)
        return nullptr;
    // A page number out of range falls back to the first entry, so the result is null only when
    // there are no entries.
    const uint32_t page = m_nCurrentPage >= 0 && (uint32_t)m_nCurrentPage < m_nEntries ? (uint32_t)m_nCurrentPage : 0;
    return m_ppEntries[page];
}

uint32_t CExtraDimTextBase::Draw(C3DColor color, const C3DVector* offset, uint32_t arrowFlag)
{
    if (!m_nEntries || !m_pFont)
        return 0;
    const float g = GlobalTextScale(m_pContext);
    const C3DVector2 pointer = {m_pContext->m_fMouseX, m_pContext->m_fMouseY};
    const C3DVector o = offset ? *offset : C3DVector{0.0f, 0.0f, 0.0f};
    auto draw = [&](const STextBlockLine* e) {
        // Multiplies the same three scales that Build measured with; the entry stores its own
        // scale and fit apart from the global one.
        m_pFont->DrawText(e->pszText, e->x + o.x, e->y + o.y, e->z + o.z, (e->nFlags & TEXTLINE_HOVER) ? (uint32_t)TEXT_HOVER : 0u,
                          color, g * e->fFit * e->fScaleX, g * e->fFit * e->fScaleY, &pointer, nullptr, 0);
    };
    if (m_nMode == TEXTMODE_ZONES) {
        for (uint32_t i = 0; i < m_nEntries; i++)
            draw(m_ppEntries[i]);
        return m_nEntries;
    }
    const STextBlockLine* e = Current();
    CObjectServices* services = GetObjectServices(m_pContext);
    const SharedInfos* s = m_pContext->m_pSharedInfos;
    const float ix = s ? s->m_fInterfaceScaleX : 1.0f, iy = s ? s->m_fInterfaceScaleY : 1.0f;
    float w = 0.0f, h = 0.0f;
    services->GetPageArrowSize(&w, &h);
    // With arrows 30 by 40 and a rectangle from 100 to 700 with its bottom at 500, the arrows go
    // to x 145 and 655 and y 520, before the interface scale.
    const float y = (h / 2.0f + e->bottom) * iy;
    const float previousX = (e->left + w / 2.0f + w) * ix, nextX = (e->right - w / 2.0f - w) * ix;
    // The top byte of the colour is its alpha, so the arrows fade together with the text.
    const uint32_t alpha = color >> 24;
    if (m_nMode == TEXTMODE_SHRINK_ARROWS && m_nEntries > 1) {
        if (m_nCurrentPage > 0)
            services->DrawPageArrow(ARROW_PREVIOUS, previousX, y, alpha, arrowFlag);
        if ((uint32_t)m_nCurrentPage + 1 < m_nEntries)
            services->DrawPageArrow(ARROW_NEXT, nextX, y, alpha, arrowFlag);
    } else if (m_nMode == TEXTMODE_PAGES) {
        // Both arrows are drawn whatever the page, because in this mode OnClick only reports them
        // and leaves the turning to its caller.
        services->DrawPageArrow(ARROW_PAGE_PREVIOUS, previousX, y, alpha, arrowFlag);
        services->DrawPageArrow(ARROW_PAGE_NEXT, nextX, y, alpha, arrowFlag);
    }
    draw(e);
    return 1;
}

static bool StrictlyInside(const STextBlockLine* e, float x, float y)
{
    // Points on the border are outside, so a point on the edge shared by two zones hits neither.
    return e->left < x && x < e->right && e->top < y && y < e->bottom;
}

void CExtraDimTextBase::ArrowsAt(float x, float y, bool* previous, bool* next) const
{
    // Used without a null test: callers must have checked that there are entries.
    const STextBlockLine* e = Current();
    float w = 0.0f, h = 0.0f;
    GetObjectServices(m_pContext)->GetPageArrowSize(&w, &h);
    // The zones are wider than the arrows: two arrow widths inward from each side, and one arrow
    // height above and below the bottom edge. They are in the rectangle's own units, without the
    // interface scale that Draw applies.
    const bool band = e->bottom - h < y && y < e->bottom + h;
    *previous = band && e->left < x && x < e->left + 2.0f * w;
    *next = band && e->right - 2.0f * w < x && x < e->right;
}

QSTATUS CExtraDimTextBase::OnClick(float x, float y, int32_t pointer)
{
    if (!m_nEntries)
        return QS_FAIL;
    if (m_nMode == TEXTMODE_ZONES) {
        // Where zones overlap, the one added first wins. Its value is returned in place of a
        // status.
        for (uint32_t i = 0; i < m_nEntries; i++)
            if ((m_ppEntries[i]->nFlags & TEXTLINE_CLICK) && StrictlyInside(m_ppEntries[i], x, y))
                return m_ppEntries[i]->nValue;
        return QS_FAIL;
    }
    bool previous, next;
    ArrowsAt(x, y, &previous, &next);
    // The page is not changed here; the caller acts on the code. In a rectangle narrower than four
    // arrow widths the two zones overlap, and previous wins.
    if (m_nMode == TEXTMODE_OVERRUN || m_nMode == TEXTMODE_PAGES)
        return previous ? (QSTATUS)TEXTCLICK_PREVIOUS : next ? (QSTATUS)TEXTCLICK_NEXT : QS_FAIL;
    const bool last = (uint32_t)m_nCurrentPage + 1 >= m_nEntries;
    // Here the object turns its own pages, and next is tried first.
    if (next && !last) {
        m_nCurrentPage++;
        return QS_OK;
    }
    if (previous && m_nCurrentPage > 0) {
        m_nCurrentPage--;
        return QS_OK;
    }
    const STextBlockLine* e = Current();
    // A click on the text itself goes forward and returns from the last page to the first. A click
    // on the next arrow's zone on the last page also ends up here if it lies inside the rectangle.
    if (m_nEntries > 1 && (e->nFlags & TEXTLINE_CLICK) && StrictlyInside(e, x, y)) {
        m_nCurrentPage = last ? 0 : m_nCurrentPage + 1;
        return QS_OK;
    }
    return QS_FAIL;
}

QSTATUS CExtraDimTextBase::OnMouseOver(float x, float y, void* pick)
{
    if (!m_nEntries)
        return QS_FAIL;
    bool hover = false;
    if (m_nMode == TEXTMODE_ZONES) {
        // Hovering looks at its own flag, so a zone can take clicks without changing the cursor.
        for (uint32_t i = 0; i < m_nEntries && !hover; i++)
            hover = (m_ppEntries[i]->nFlags & TEXTLINE_HOVER) && StrictlyInside(m_ppEntries[i], x, y);
    } else {
        bool previous, next;
        ArrowsAt(x, y, &previous, &next);
        const STextBlockLine* e = Current();
        if (m_nMode == TEXTMODE_OVERRUN || m_nMode == TEXTMODE_PAGES) {
            hover = previous || next;
        } else {
            // An arrow counts only when there is a page on its side, as in OnClick.
            hover = (next && (uint32_t)m_nCurrentPage + 1 < m_nEntries) || (previous && m_nCurrentPage > 0);
            if (!hover && StrictlyInside(e, x, y))
                hover = (m_nMode == TEXTMODE_SHRINK_ARROWS && m_nEntries > 1) ||
                        (m_nMode == TEXTMODE_SHRINK_HOVER && (e->nFlags & TEXTLINE_HOVER));
        }
    }
    if (!hover)
        return QS_FAIL;
    GetObjectServices(m_pContext)->SetCursor("clickable");
    return QS_OK;
}

bool CExtraDimTextBase::IsMultiPage() const
{
    // The answer is false in one case only: a single entry, on page 0, in a mode other than pages.
    // No entries at all also counts as true.
    if (m_nMode == TEXTMODE_PAGES || m_nEntries == 0)
        return true;
    return !(m_nEntries == 1 && m_nCurrentPage == 0);
}

int32_t CExtraDimTextBase::GetAlignment() const
{
    const STextBlockLine* e = Current();
    return e ? e->nAlignment : TEXTALIGN_NONE;
}

// ---------------------------------------------------------------------------------------------
// Saved entries

bool CExtraDimTextBase::SyncState(CChunkSync& sync)
{
    // A record of an empty text (4 bytes) and thirteen words.
    constexpr uint32_t ENTRY_MIN = 4 + 13 * 4;
    // One routine serves both directions, so saving and loading cannot differ in field order. The
    // current page is not part of the record, and a loaded text opens on page 0.
    uint32_t mode = (uint32_t)m_nMode, count = m_nEntries;
    if (!sync.U32(mode) || !sync.Count(count, ENTRY_MIN))
        return false;
    if (sync.IsLoading()) {
        m_nMode = (int32_t)mode;
        // The count is not taken over yet: m_nEntries stays 0 until entries exist, so a failure
        // here leaves nothing for Clear to follow.
        if (count && !(m_ppEntries = (STextBlockLine**)QCALLOC(count, sizeof(STextBlockLine*))))
            return sync.FailOutOfMemory();
    }
    for (uint32_t i = 0; i < count && sync.Ok(); i++) {
        if (sync.IsLoading()) {
            if (!(m_ppEntries[i] = (STextBlockLine*)QCALLOC(1, sizeof(STextBlockLine))))
                return sync.FailOutOfMemory();
            // Raised entry by entry, so that after a failure halfway Clear frees just those that
            // were allocated.
            m_nEntries = i + 1;
        }
        STextBlockLine* e = m_ppEntries[i];
        sync.StringW(e->pszText, false);
        // Ten floats here and the three integers below make the thirteen words of ENTRY_MIN, 56
        // bytes with the text. A new field has to be counted there too.
        for (float* f : {&e->fScaleX, &e->fScaleY, &e->x, &e->y, &e->z, &e->left, &e->top, &e->right, &e->bottom,
                         &e->fFit})
            sync.Float(*f);
        sync.I32(e->nAlignment);
        sync.U32(e->nFlags);
        sync.I32(e->nValue);
    }
    return sync.Ok();
}

QSTATUS CExtraDimTextBase::Save(CChunkDocument* document, CChunk* chunk)
{
    CChunkSync sync(chunk, true);
    return SyncState(sync) ? QS_OK : QS_FAIL;
}

QSTATUS CExtraDimTextBase::Load(CChunk* chunk, CVessaFont* font)
{
    Clear();
    CChunkSync sync(chunk, false);
    const bool loaded = SyncState(sync);
    // The font is not saved, so the caller supplies it. It is set even after a failed read, where
    // the missing entries keep Draw from using it.
    m_pFont = font;
    if (loaded)
        return QS_OK;
    // Drops a half-read set of entries, so a failed load leaves the object empty. Lack of memory
    // is then told apart from a record that could not be read.
    Clear();
    if (!sync.OutOfMemory())
        return QS_FAIL;
    m_pContext->m_nLastError = QS_OUTOFMEMORY;
    return QS_OUTOFMEMORY;
}
