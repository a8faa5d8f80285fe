/*
 * Keeps the state of one items-to-find list without drawing it: m_entries holds the entries,
 * m_order maps positions to them, and each page covers a run of positions. The steps build on each
 * other: AddEntry fills the list, BuildOrder sizes the order that Layout requires, and
 * PlaceEntries marks what the pages show. CountClick then turns entries into found ones,
 * EndCheckMark starts a fade, and StepFade brings in a waiting entry when that fade ends. Sync
 * passes the same state through one routine for loading and saving.
 */
#include "HiddenObjects/src.v3/interface/ToolbarList.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "QualtroUtils/ChunkSync.h"

namespace {

const struct {
    const char* szWord;
    uint32_t nOption;
} ListOptionTable[] = {
    {"random", LIST_OPTION_RANDOM},
    {"enable_silhouette", LIST_OPTION_SILHOUETTE},
    {"enable_multi_page", LIST_OPTION_MULTI_PAGE},
    {"negative_one_by_one", LIST_OPTION_NEGATIVE_ONE_BY_ONE},
    {"negative_one_by_all", LIST_OPTION_NEGATIVE_ONE_BY_ALL},
};

// Largest grid of a page: normal and small screens.
constexpr uint32_t LIST_ROWS = 3, LIST_COLUMNS = 4;
constexpr uint32_t LIST_SMALL_ROWS = 2, LIST_SMALL_COLUMNS = 3;

// Opacity kept by a fully dimmed entry.
constexpr float LIST_DIMMED_OPACITY = 0.35f;

// A count of whole items in a float, clamped to 0..limit.
uint32_t WholeCount(float value, uint32_t limit)
{
    // The negated test also turns NaN into 0, and testing the limit before the cast keeps huge
    // values from overflowing. With limit 3, 2.7 gives 2 and 9.0 gives 3.
    if (!(value >= 1.0f))
        return 0;
    return value >= (float)limit ? limit : (uint32_t)value;
}

}  // namespace

bool SToolbarListEntry::Holds(uint32_t element) const
{
    if (nElement == element)
        return true;
    for (const SListMember& m : members)
        if (m.nElement == element)
            return true;
    return false;
}

// Words are separated by commas, spaces around them are dropped, and unknown words are ignored.
// Null or empty text gives no options.
uint32_t CToolbarList::ParseOptions(const char* text)
{
    uint32_t options = 0;
    while (text && *text) {
        while (*text == ' ' || *text == ',')
            text++;
        size_t length = std::strcspn(text, ",");
        size_t end = length;
        while (end > 0 && text[end - 1] == ' ')
            end--;
        // Comparing the length as well as the characters demands a whole word, so "rand" does not
        // match "random".
        for (const auto& row : ListOptionTable)
            if (std::strlen(row.szWord) == end && std::strncmp(row.szWord, text, end) == 0)
                options |= row.nOption;
        text += length;
    }
    return options;
}

void CToolbarList::Clear()
{
    m_nResumeFunction = 0;
    m_nOptions = 0;
    m_nState = LIST_NOT_STARTED;
    m_entries.clear();
    m_order.clear();
    m_nRemaining = 0;
    m_negatives.clear();
    m_pages.clear();
    m_nCurrentPage = 0;
}

// A main element may occur once among the entries and once among the negatives; a repeat within
// the same list is refused. The count to find is the main element plus its members, so two members
// make 3.
bool CToolbarList::AddEntry(uint32_t element, uint32_t flags, const std::vector<uint32_t>& members, bool negative)
{
    std::vector<SToolbarListEntry>& entries = negative ? m_negatives : m_entries;
    for (const SToolbarListEntry& e : entries)
        if (e.nElement == element)
            return false;
    SToolbarListEntry entry;
    entry.nElement = element;
    entry.nFlags = flags;
    for (uint32_t m : members)
        entry.members.push_back({m, flags});
    entry.nToFind = 1 + (uint32_t)entry.members.size();
    entries.push_back(std::move(entry));
    return true;
}

// The order starts as the identity and is changed only by swaps, so it remains a permutation of
// the entry indices, as Sync demands on loading.
void CToolbarList::BuildOrder(const std::function<uint32_t()>& random)
{
    const uint32_t count = (uint32_t)m_entries.size();
    m_order.resize(count);
    for (uint32_t i = 0; i < count; i++)
        m_order[i] = i;
    if (!(m_nOptions & LIST_OPTION_RANDOM) || !random)
        return;
    for (uint32_t i = 0; i < count; i++) {
        // Scales a 32-bit random number to 0..count-1 without a division: 0x80000000 with 5
        // entries gives 2. The 64-bit product keeps the multiplication from overflowing.
        const uint32_t j = (uint32_t)(((uint64_t)random() * count) >> 32);
        if (j != i)
            std::swap(m_order[i], m_order[j]);
    }
}

// Needs BuildOrder to have run for the present entries. The sizes are tested in negated form so
// that NaN is refused too, and a refusal leaves the existing pages untouched.
bool CToolbarList::Layout(const SListBox& box)
{
    const uint32_t count = (uint32_t)m_entries.size();
    if (count == 0 || m_order.size() != count || !(box.entryHeight > 0.0f) || !(box.width > 0.0f) ||
        !(box.height > 0.0f) || !std::isfinite(box.left) || !std::isfinite(box.top))
        return false;
    uint32_t rows = box.smallScreen ? LIST_SMALL_ROWS : LIST_ROWS;
    uint32_t columns = box.smallScreen ? LIST_SMALL_COLUMNS : LIST_COLUMNS;
    rows = std::min(rows, WholeCount(box.height / box.entryHeight, rows));
    const float scale = std::isfinite(box.interfaceScale) && box.interfaceScale > 0.0f ? box.interfaceScale : 0.0f;
    // The interface scale decides how many columns are added to the row count: 2 rows at scale 0.5
    // allow 2 + 1 = 3 columns, while scale 0 allows as many columns as rows.
    columns = std::min(columns, rows + WholeCount((float)rows * scale, columns));
    // Lower than one entry: no row, and so no column.
    if (rows == 0 || columns == 0)
        return false;
    // Too few entries for the full grid get a nearly square one: 5 entries give 2 rows and 3
    // columns, rounded up so that all fit. The count is at least 1 here, so rows cannot become 0
    // before the division.
    if (count < rows * columns) {
        rows = (uint32_t)std::floor(std::sqrt((double)count));
        columns = (count + rows - 1) / rows;
    }
    const uint32_t perPage = rows * columns;
    // With 12 per page, 30 entries make three pages, the last holding 6. Without the multi-page
    // option there is one page and the other 18 wait their turn.
    const uint32_t pages = IsMultiPage() ? (count + perPage - 1) / perPage : 1;
    const float columnWidth = box.width / (float)columns, rowHeight = box.height / (float)rows;
    m_pages.clear();
    m_nCurrentPage = 0;
    for (uint32_t k = 0; k < pages; k++) {
        SToolbarListPage page;
        page.nFirst = k * perPage;
        page.nCount = std::min(count - page.nFirst, perPage);
        page.nRows = rows;
        page.nColumns = columns;
        page.fColumnWidth = columnWidth;
        page.fRowHeight = rowHeight;
        // The half added to column and row puts each position at the centre of its cell: with
        // columns 100 wide, the first is 50 from the left edge.
        for (uint32_t n = 0; n < page.nCount; n++)
            page.positions.push_back({box.left + ((float)(n % columns) + 0.5f) * columnWidth,
                                      box.top + ((float)(n / columns) + 0.5f) * rowHeight, 0.0f});
        m_pages.push_back(std::move(page));
    }
    return true;
}

// Resets the state of every entry, found ones included, so it belongs to the start of a list. The
// result holds indices into m_entries, not positions.
std::vector<uint32_t> CToolbarList::PlaceEntries()
{
    for (SToolbarListEntry& e : m_entries)
        e.nState = ENTRY_WAITING;
    for (const SToolbarListPage& page : m_pages)
        for (uint32_t p = page.nFirst; p < page.nFirst + page.nCount && p < m_order.size(); p++)
            m_entries[m_order[p]].nState = ENTRY_SHOWN;
    std::vector<uint32_t> waiting;
    for (uint32_t i = 0; i < m_entries.size(); i++)
        if (m_entries[i].nState == ENTRY_WAITING)
            waiting.push_back(i);
    return waiting;
}

// Searches all pages, not just the current one. It returns the entry's index and stores its place
// in the order; on -1 the position is left unwritten.
int32_t CToolbarList::FindOnPages(uint32_t element, uint32_t* position) const
{
    for (const SToolbarListPage& page : m_pages)
        for (uint32_t p = page.nFirst; p < page.nFirst + page.nCount && p < m_order.size(); p++)
            if (m_entries[m_order[p]].Holds(element)) {
                *position = p;
                return (int32_t)m_order[p];
            }
    return -1;
}

int32_t CToolbarList::FindByMain(uint32_t element) const
{
    for (uint32_t i = 0; i < m_entries.size(); i++)
        if (m_entries[i].nElement == element)
            return (int32_t)i;
    return -1;
}

// A waiting entry is matched by its main element alone, a negative one by its members too.
bool CToolbarList::IsIgnoredClick(uint32_t element) const
{
    for (const SToolbarListEntry& e : m_entries)
        if (e.nState == ENTRY_WAITING && e.nElement == element)
            return true;
    for (const SToolbarListEntry& e : m_negatives)
        if (e.Holds(element))
            return true;
    return false;
}

// True is returned only for the click that completes the entry: with 3 to find, two calls return
// false and the third true. The entry that brings m_nRemaining to 0 also completes the list.
bool CToolbarList::CountClick(uint32_t entry)
{
    if (entry >= m_entries.size())
        return false;
    SToolbarListEntry& e = m_entries[entry];
    // A found entry is not counted twice.
    if (e.nState == ENTRY_FOUND || e.nToFind == 0)
        return false;
    if (--e.nToFind > 0)
        return false;
    e.nState = ENTRY_FOUND;
    // From here on Holds matches this entry by its main element only.
    e.members.clear();
    if (m_nRemaining > 0 && --m_nRemaining == 0)
        m_nState = LIST_COMPLETE;
    return true;
}

bool CToolbarList::HasWaiting() const
{
    for (const SToolbarListEntry& e : m_entries)
        if (e.nState == ENTRY_WAITING)
            return true;
    return false;
}

// Takes the first waiting entry in display order and starts its fade-in from opacity 0. Returns
// its index in m_entries, or -1 when nothing waits.
int32_t CToolbarList::ShowNextEntry(uint32_t position)
{
    if (position >= m_order.size())
        return -1;
    for (uint32_t p = 0; p < m_order.size(); p++) {
        SToolbarListEntry& e = m_entries[m_order[p]];
        if (e.nState != ENTRY_WAITING)
            continue;
        // Swapping rather than overwriting keeps the order a permutation; the replaced entry moves
        // to the newcomer's former place. The reference e points into m_entries and is unaffected.
        std::swap(m_order[p], m_order[position]);
        e.nState = ENTRY_FADING_IN;
        e.fAlpha = 0.0f;
        e.fHighlight = 0.0f;
        return (int32_t)m_order[position];
    }
    return -1;
}

// Only a single-page list with an entry still waiting starts a fade; otherwise the found entry
// keeps its place.
void CToolbarList::EndCheckMark(uint32_t position)
{
    if (IsMultiPage() || position >= m_order.size() || !HasWaiting())
        return;
    SToolbarListEntry& e = m_entries[m_order[position]];
    e.nState = ENTRY_FADING_OUT;
    e.fAlpha = 1.0f;
}

const SToolbarListPage* CToolbarList::CurrentPage() const
{
    return m_nCurrentPage < m_pages.size() ? &m_pages[m_nCurrentPage] : nullptr;
}

void CToolbarList::TurnPage(int32_t delta)
{
    const uint32_t count = (uint32_t)m_pages.size();
    if (count == 0)
        return;
    // Only the sign of delta counts: negative goes back one page, anything else forward one. Both
    // ends wrap, so going back from page 0 of 3 reaches page 2.
    m_nCurrentPage = delta < 0 ? (m_nCurrentPage == 0 ? count - 1 : m_nCurrentPage - 1) : (m_nCurrentPage + 1) % count;
}

int32_t CToolbarList::FindOnCurrentPage(uint32_t element) const
{
    const SToolbarListPage* page = CurrentPage();
    if (!page)
        return -1;
    for (uint32_t p = page->nFirst; p < page->nFirst + page->nCount && p < m_order.size(); p++)
        if (m_entries[m_order[p]].Holds(element))
            return (int32_t)m_order[p];
    return -1;
}

void CToolbarList::ClearHighlights()
{
    const SToolbarListPage* page = CurrentPage();
    if (!page)
        return;
    for (uint32_t p = page->nFirst; p < page->nFirst + page->nCount && p < m_order.size(); p++)
        m_entries[m_order[p]].fHighlight = 0.0f;
}

// Returns the opacity to draw with and advances the fade by step, so each call moves it on.
// Entries that are not fading are fully opaque, and multi-page lists keep their stored opacity.
float CToolbarList::StepFade(uint32_t position, float step, bool* fadedOut)
{
    *fadedOut = false;
    if (position >= m_order.size())
        return 0.0f;
    SToolbarListEntry& e = m_entries[m_order[position]];
    if (e.nState != ENTRY_FADING_IN && e.nState != ENTRY_FADING_OUT)
        return 1.0f;
    if (IsMultiPage())
        return e.fAlpha;
    if (e.nState == ENTRY_FADING_IN) {
        e.fAlpha += step * LIST_FADE_PER_TICK;
        if (e.fAlpha > 1.0f) {
            e.nState = ENTRY_SHOWN;
            e.fAlpha = 1.0f;
        }
        return e.fAlpha;
    }
    e.fAlpha -= step * LIST_FADE_PER_TICK;
    if (e.fAlpha >= 0.0f)
        return e.fAlpha;
    // The reference to the faded entry is kept because ShowNextEntry changes what the order holds
    // at this position. Still marked as fading out during that search, it cannot be picked as its
    // own replacement.
    SToolbarListEntry& gone = e;
    ShowNextEntry(position);
    gone.nState = ENTRY_FOUND;
    gone.fAlpha = 0.0f;
    *fadedOut = true;
    return 0.0f;
}

// The field fHighlight has two uses: for the hinted entry it counts elapsed ticks up to fTicks,
// for the others it is a dimming level from 0 to 1 that rises while the hint is on and falls
// afterwards.
float CToolbarList::StepHighlight(uint32_t position, bool lastPosition, SListHighlight* h, float step, bool* clear)
{
    if (position >= m_order.size())
        return 1.0f;
    SToolbarListEntry& e = m_entries[m_order[position]];
    const bool highlighted = h->nElement >= 0 && e.nElement == (uint32_t)h->nElement;
    float factor = 1.0f;
    if (h->bOn) {
        if (highlighted) {
            e.fHighlight += step;
            if (e.fHighlight > h->fTicks)
                h->bOn = false;
        } else {
            e.fHighlight = std::min(1.0f, e.fHighlight + step * LIST_FADE_PER_TICK);
            factor = 1.0f - e.fHighlight;
        }
    } else if (!highlighted) {
        e.fHighlight = std::max(0.0f, e.fHighlight - step * LIST_FADE_PER_TICK);
        factor = 1.0f - e.fHighlight;
    }
    // Decided at the page's last position only, after the others have been stepped, so the caller
    // gets at most one clear request per pass.
    if (lastPosition && !h->bOn && (highlighted || e.fHighlight <= 0.0f))
        *clear = true;
    // Maps the factor from 0..1 to 0.35..1, so a dimmed entry stays readable: a level of 0.5 gives
    // 0.5 * 0.65 + 0.35 = 0.675.
    return factor * (1.0f - LIST_DIMMED_OPACITY) + LIST_DIMMED_OPACITY;
}

// ---------------------------------------------------------------------------------------------
// Profile record

namespace {

// Bytes of an entry's fixed part, seven values of four bytes including the member count. This and
// the sizes below must follow the fields synced for each record.
constexpr uint32_t ENTRY_RECORD_BYTES = 28;
constexpr uint32_t MEMBER_RECORD_BYTES = 8;
constexpr uint32_t PAGE_RECORD_BYTES = 24;
constexpr uint32_t POSITION_RECORD_BYTES = 12;

bool Finite(CChunkSync& s, float& value)
{
    return s.Float(value) && s.Check(std::isfinite(value));
}

// The order of the calls is the layout of the record, so moving or adding a field changes the
// saved format. States and element indices are checked as they pass.
bool SyncEntry(CChunkSync& s, SToolbarListEntry& e, uint32_t ownerElements)
{
    uint32_t members = (uint32_t)e.members.size();
    if (!s.U32(e.nState) || !s.Check(e.nState <= ENTRY_FOUND) || !Finite(s, e.fAlpha) || !Finite(s, e.fHighlight) ||
        !s.U32(e.nElement) || !s.Check(e.nElement < ownerElements) || !s.U32(e.nFlags) ||
        !s.Count(members, MEMBER_RECORD_BYTES) || !s.U32(e.nToFind))
        return false;
    // On loading, the members must exist before the loop below can fill them.
    if (s.IsLoading())
        e.members.assign(members, SListMember{0, 0});
    for (SListMember& m : e.members)
        if (!s.U32(m.nElement) || !s.Check(m.nElement < ownerElements) || !s.U32(m.nFlags))
            return false;
    return true;
}

bool SyncEntries(CChunkSync& s, std::vector<SToolbarListEntry>& entries, uint32_t ownerElements)
{
    uint32_t count = (uint32_t)entries.size();
    if (!s.Count(count, ENTRY_RECORD_BYTES))
        return false;
    if (s.IsLoading())
        entries.assign(count, SToolbarListEntry());
    for (SToolbarListEntry& e : entries)
        if (!SyncEntry(s, e, ownerElements))
            return false;
    return true;
}

// The number of entries on a page is not stored separately but taken from its positions. Testing
// nFirst against the entry count first keeps the subtraction after it from wrapping below zero.
bool SyncPage(CChunkSync& s, SToolbarListPage& page, uint32_t entries)
{
    uint32_t count = (uint32_t)page.positions.size();
    if (!s.U32(page.nFirst) || !s.U32(page.nRows) || !s.U32(page.nColumns) || !Finite(s, page.fColumnWidth) ||
        !Finite(s, page.fRowHeight) || !s.Count(count, POSITION_RECORD_BYTES) ||
        !s.Check(page.nFirst <= entries && count <= entries - page.nFirst))
        return false;
    page.nCount = count;
    if (s.IsLoading())
        page.positions.assign(count, C3DVector{0.0f, 0.0f, 0.0f});
    for (C3DVector& v : page.positions)
        if (!Finite(s, v.x) || !Finite(s, v.y) || !Finite(s, v.z))
            return false;
    return true;
}

}  // namespace

// The entries come first because their count sizes the order and bounds the remaining count and
// the pages. A false return on loading can leave the list partly filled.
bool CToolbarList::Sync(CChunkSync& s, uint32_t ownerElements)
{
    if (!s.U32(m_nOwner) || !s.U32(m_nResumeFunction) || !s.U32(m_nOptions) || !s.U32(m_nState) ||
        !s.Check(m_nState <= LIST_RESUMED) || !SyncEntries(s, m_entries, ownerElements))
        return false;
    const uint32_t count = (uint32_t)m_entries.size();
    if (s.IsLoading())
        m_order.assign(count, 0);
    // The order is a permutation of the entries.
    std::vector<uint8_t> seen(count, 0);
    // Values below count and without repeats, count of them, must form a permutation: 0, 2, 2
    // fails at the third. The range test comes first so that seen is not read out of bounds.
    for (uint32_t& v : m_order) {
        if (!s.U32(v) || !s.Check(v < count && !seen[v]))
            return false;
        seen[v] = 1;
    }
    if (!s.U32(m_nRemaining) || !s.Check(m_nRemaining <= count) || !SyncEntries(s, m_negatives, ownerElements))
        return false;
    uint32_t pages = (uint32_t)m_pages.size();
    if (!s.Count(pages, PAGE_RECORD_BYTES))
        return false;
    if (s.IsLoading())
        m_pages.assign(pages, SToolbarListPage());
    for (SToolbarListPage& page : m_pages)
        if (!SyncPage(s, page, count))
            return false;
    // Page 0 is accepted even without pages, the state Clear leaves behind; CurrentPage then
    // returns null.
    return s.U32(m_nCurrentPage) && s.Check(m_nCurrentPage < pages || m_nCurrentPage == 0) &&
           s.I32(m_command.nAction) && s.I32(m_command.nSlot) && s.U32(m_command.nMagic) && s.I32(m_command.nUserA) &&
           s.I32(m_command.nUserB);
}
