// Text block: a wide text laid out inside a rectangle of an item (projected to the screen through
// the item's view matrix), word-wrapped, aligned and either run over, shrunk to fit or cut into
// pages that the player turns with page arrows.
#pragma once

#include <cstdint>

#include "Qualtro3D/3DTypes.h"

struct WorldContext;
class CVessaFont;
class CObjectsBase;
class CChunk;
class CChunkSync;
class CChunkDocument;

// One laid-out entry (a page, a zone or a whole text).
struct STextBlockLine {
    char16_t* pszText;   // lines separated by '\n'
    float fScaleX, fScaleY;
    float x, y, z;       // screen position of the top-left corner
    float left, top, right, bottom;  // rectangle in item units
    float fFit;          // 1, or the shrink factor
    int32_t nAlignment;
    uint32_t nFlags;     // TEXTLINE_*
    int32_t nValue;      // returned by a click in zone mode
};

// Entry flags.
enum : uint32_t { TEXTLINE_CLICK = 0x1, TEXTLINE_HOVER = 0x2 };

// Alignments.
enum {
    TEXTALIGN_LEFT = 0,
    TEXTALIGN_CENTRE_X = 1,
    TEXTALIGN_JUSTIFY = 2,
    TEXTALIGN_CENTRE = 3,
    TEXTALIGN_CENTRE_JUSTIFY = 4,
    TEXTALIGN_RIGHT = 5,
    TEXTALIGN_NONE = 6,
};

// Paging modes.
enum {
    TEXTMODE_OVERRUN = 0,
    TEXTMODE_SHRINK_ARROWS = 1,
    TEXTMODE_SHRINK = 2,
    TEXTMODE_SHRINK_HOVER = 3,
    TEXTMODE_ZONES = 4,
    TEXTMODE_PAGES = 5,
};

// Page arrow kinds and the answers of a click on them.
enum { ARROW_NEXT = 0, ARROW_PREVIOUS = 1, ARROW_PAGE_PREVIOUS = 2, ARROW_PAGE_NEXT = 3 };
enum { TEXTCLICK_PREVIOUS = 1, TEXTCLICK_NEXT = 2 };

// Rectangle of a text block in item units.
struct STextRect {
    float left, top, right, bottom;
};

class CExtraDimTextBase : public CRoot {
public:
    explicit CExtraDimTextBase(WorldContext* context);
    ~CExtraDimTextBase() override;

    // Lays text out (its '|' symbols become line feeds in place) and appends its entries.
    virtual QSTATUS Build(char16_t* text, int32_t alignment, uint32_t flags, int32_t value, int32_t mode,
                          CVessaFont* font, float scaleX, float scaleY, const STextRect& rect, CObjectsBase* object,
                          int32_t element, C3DVector* outSize);
    virtual QSTATUS Clear();
    virtual QSTATUS Update() { return QS_OK; }
    // Draws the current entry (every entry in zone mode); returns the count drawn.
    virtual uint32_t Draw(C3DColor color, const C3DVector* offset, uint32_t arrowFlag);
    virtual QSTATUS OnMouseDown(float x, float y, int32_t flag) { return QS_FAIL; }
    virtual QSTATUS OnMouseMove(float x, float y, int32_t flag) { return QS_FAIL; }
    virtual QSTATUS OnMouseUp(float x, float y, int32_t flag) { return QS_FAIL; }
    virtual QSTATUS OnMouseOver(float x, float y, void* pick);
    // Page turns or arrow answers (TEXTCLICK_*), the value of a zone, or QS_FAIL.
    virtual QSTATUS OnClick(float x, float y, int32_t pointer);
    virtual QSTATUS Load(CChunk* chunk, CVessaFont* font);
    virtual QSTATUS Save(CChunkDocument* document, CChunk* chunk);
    virtual bool IsEmpty() const { return m_nEntries == 0; }
    virtual bool IsMultiPage() const;
    virtual int32_t GetAlignment() const;
    virtual QSTATUS AddLine(const char16_t* text, int32_t alignment, uint32_t flags, int32_t value, float scaleX,
                            float scaleY, const C3DVector& position, const STextRect& rect, float fit);

    int32_t GetMode() const { return m_nMode; }
    uint32_t GetEntryCount() const { return m_nEntries; }
    const STextBlockLine* GetEntry(uint32_t index) const { return index < m_nEntries ? m_ppEntries[index] : nullptr; }
    int32_t GetCurrentPage() const { return m_nCurrentPage; }
    void SetCurrentPage(int32_t page) { m_nCurrentPage = page; }

protected:
    // The saved state, both ways through one routine; derived blocks append their fields.
    virtual bool SyncState(CChunkSync& sync);
    // Which arrow of the current entry the point is on.
    void ArrowsAt(float x, float y, bool* previous, bool* next) const;
    const STextBlockLine* Current() const;

    WorldContext* m_pContext;
    int32_t m_nMode;
    CVessaFont* m_pFont;
    STextBlockLine** m_ppEntries;
    uint32_t m_nEntries;
    int32_t m_nCurrentPage;
};

// Position of the n-th (1-based) unit c among the first limit units of text, or -1.
int32_t FindNthWideChar(const char16_t* text, char16_t c, uint32_t n, uint32_t limit);
