// One list of items to find, as the items-to-find toolbar keeps it for one scene object: the
// entries (element indexes of the caller), their display order, the pages of the grid they are
// laid out in, and the rules of striking, replacing, paging and the hint highlight. No renderer:
// the toolbar object feeds it boxes, clicks and frame steps and draws what it holds.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "HiddenObjects/src.v3/objects/CommandManager.h"
#include "Qualtro3D/3DTypes.h"

class CChunkSync;

// Options of a list.
enum : uint32_t {
    LIST_OPTION_RANDOM = 0x1,
    LIST_OPTION_MULTI_PAGE = 0x100,
    LIST_OPTION_SILHOUETTE = 0x10000,
    LIST_OPTION_NEGATIVE_ONE_BY_ONE = 0x1000000,
    LIST_OPTION_NEGATIVE_ONE_BY_ALL = 0x2000000,
};

// List states.
enum : uint32_t { LIST_NOT_STARTED = 0, LIST_RUNNING = 1, LIST_COMPLETE = 2, LIST_RESUMED = 3 };

// Entry states.
enum : uint32_t { ENTRY_WAITING = 0, ENTRY_FADING_IN = 1, ENTRY_SHOWN = 2, ENTRY_FADING_OUT = 3, ENTRY_FOUND = 4 };

// Alpha change of an entry fade, and of the highlight dimming, per tick.
constexpr float LIST_FADE_PER_TICK = 0.05f;

struct SListMember {
    uint32_t nElement;
    uint32_t nFlags;   // the main element's flag word when the entry was added
};

struct SToolbarListEntry {
    uint32_t nState = ENTRY_WAITING;
    float fAlpha = 1.0f;
    float fHighlight = 0.0f;   // dimming of the others, or the highlighted entry's elapsed ticks
    uint32_t nElement = 0;     // main element in the caller
    uint32_t nFlags = 0;       // the main element's flag word when added
    uint32_t nToFind = 1;      // clicks still needed
    std::vector<SListMember> members;

    // The main element or one of the members.
    bool Holds(uint32_t element) const;
};

struct SToolbarListPage {
    uint32_t nFirst = 0;   // first position
    uint32_t nCount = 0;
    uint32_t nRows = 0;
    uint32_t nColumns = 0;
    float fColumnWidth = 0.0f;
    float fRowHeight = 0.0f;
    std::vector<C3DVector> positions;   // centres, screen units
};

// The box of the entries in screen units, the height of one entry and the screen's class.
struct SListBox {
    float left, top, width, height;
    float entryHeight;
    float interfaceScale;
    bool smallScreen;
};

// The hint highlight of one entry: the object and main element, whether it is still within its
// time, and that time in ticks.
struct SListHighlight {
    int32_t nObject = -1;
    int32_t nElement = -1;
    bool bOn = false;
    float fTicks = 0.0f;
};

class CToolbarList {
public:
    // The options of a comma-separated text; unknown words are ignored.
    static uint32_t ParseOptions(const char* text);

    // Empties the list for a new start: owner and command stay.
    void Clear();
    bool IsMultiPage() const { return (m_nOptions & LIST_OPTION_MULTI_PAGE) != 0; }
    // Appends an entry (or a negative entry) of a main element with its members; false when an
    // entry of that main element exists.
    bool AddEntry(uint32_t element, uint32_t flags, const std::vector<uint32_t>& members, bool negative);
    // The display order: in entry order, or shuffled with random draws (32-bit outputs).
    void BuildOrder(const std::function<uint32_t()>& random);
    // The pages of the grid in the box, from the first page; false (the pages unchanged) without
    // entries or without room for one entry.
    bool Layout(const SListBox& box);
    // After a start: entries placed on a page are shown, the others wait. The waiting entries.
    std::vector<uint32_t> PlaceEntries();

    // Clicks. The entry on the pages (scanned in order) holding the element, its position in
    // *position; -1 when none.
    int32_t FindOnPages(uint32_t element, uint32_t* position) const;
    // The first entry whose main element it is, -1 when none.
    int32_t FindByMain(uint32_t element) const;
    // Clicks that the list ignores: a waiting entry's main element, or an element of a negative.
    bool IsIgnoredClick(uint32_t element) const;
    // One click on the entry: true when it is found by it (state found, members dropped, the
    // remaining count lowered, the list complete at zero).
    bool CountClick(uint32_t entry);
    bool HasWaiting() const;
    // The first waiting entry in display order comes to the position and fades in; its index,
    // -1 when none waits.
    int32_t ShowNextEntry(uint32_t position);
    // The check mark over the entry at the position ended: it fades out when entries wait
    // (single page only).
    void EndCheckMark(uint32_t position);

    // Pages
    const SToolbarListPage* CurrentPage() const;
    // Previous (-1) or next (+1) page, wrapping; nothing without pages.
    void TurnPage(int32_t delta);
    // The entry on the current page holding the element, -1 when none.
    int32_t FindOnCurrentPage(uint32_t element) const;
    void ClearHighlights();

    // Drawing pass of the entry at a position of the current page (step in ticks): the fades of a
    // single-page list advance, a finished fade-out shows the next waiting entry there; returns
    // the entry's opacity and sets *fadedOut when its fade-out ended this frame.
    float StepFade(uint32_t position, float step, bool* fadedOut);
    // The highlight's dimming of the entry: its opacity factor (0.35 .. 1). *clear is set when
    // the highlight has faded away at the page's last position.
    float StepHighlight(uint32_t position, bool lastPosition, SListHighlight* highlight, float step, bool* clear);

    // The profile record; every value read back is checked (elements below ownerElements).
    bool Sync(CChunkSync& s, uint32_t ownerElements);

    uint32_t m_nOwner = 0;
    uint32_t m_nResumeFunction = 0;
    uint32_t m_nOptions = 0;
    uint32_t m_nState = LIST_NOT_STARTED;
    std::vector<SToolbarListEntry> m_entries;
    std::vector<uint32_t> m_order;   // position p shows entry m_order[p]
    uint32_t m_nRemaining = 0;
    std::vector<SToolbarListEntry> m_negatives;
    std::vector<SToolbarListPage> m_pages;
    uint32_t m_nCurrentPage = 0;
    CommandHandle m_command{0, -1, 0, 0, 0};
};
