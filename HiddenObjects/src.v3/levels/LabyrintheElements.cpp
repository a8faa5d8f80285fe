/*
 * Turns the word lists of a level into pieces, keeps their state and writes or reads it as part of
 * the saved record. Configure takes character, items and mode from the words, Reset derives size,
 * scale and shown item from the model's layout, and Update moves slide offsets and opacities
 * toward their targets. During a move the pieces answer whether a mover may enter and record event
 * flags; a switch turns changes of those flags into opening or closing its linked gate. A switch
 * writes its gate's initial state while being configured and reads the gate's open state in its
 * own Reset, so the order is configure both, reset the gate, then reset the switch.
 */
#include "HiddenObjects/src.v3/levels/LabyrintheElements.h"

#include <cmath>
#include <cstring>
#include <new>

#include "HiddenObjects/src.v3/levels/LabyrintheModel.h"
#include "QualtroUtils/ChunkSync.h"
#include "QualtroUtils/UtilsString.h"

namespace {

// The bits a loaded event word may hold: 1 + 2 + 8 + 16 = 27. A saved value with bit 4 set, for
// example, is refused in Sync.
constexpr uint32_t PIECE_EVENT_ALL = PIECE_EVENT_MOVED | PIECE_EVENT_PUSHED | PIECE_EVENT_PRESSED | PIECE_EVENT_HELD;
// Opacity gained or lost per tick by a shown or hidden item.
constexpr float ITEM_FADE_PER_TICK = 0.1f;

// The words of a piece: comma-separated, blanks around each word dropped.
std::vector<std::string> SplitWords(const char* words)
{
    // The terminating zero closes the last word just as a comma does, so there is at least one
    // word in the result, even for a null text. " a, b ,," gives "a", "b", "" and ""; the empty
    // words match no prefix and the Configure methods pass over them.
    std::vector<std::string> out;
    std::string word;
    for (const char* p = words ? words : "";; p++) {
        if (*p == ',' || *p == 0) {
            size_t b = word.find_first_not_of(" \t"), e = word.find_last_not_of(" \t");
            out.push_back(b == std::string::npos ? std::string() : word.substr(b, e - b + 1));
            word.clear();
            if (!*p)
                break;
        } else {
            word += *p;
        }
    }
    return out;
}

bool StartsWith(const std::string& word, const char* prefix)
{
    // A word shorter than the prefix compares unequal, so it needs no length test of its own.
    return word.compare(0, std::strlen(prefix), prefix) == 0;
}

std::string After(const std::string& word, const char* prefix)
{
    // Call it only after StartsWith has matched: substr throws when the word is shorter than the
    // prefix.
    return word.substr(std::strlen(prefix));
}

bool SyncFloat(CChunkSync& s, float& v, float limit)
{
    // The range test applies to loading only; a value being saved is written as it stands.
    return s.Float(v) && s.Check(s.IsSaving() || (std::isfinite(v) && std::fabs(v) <= limit));
}

bool SyncFlag(CChunkSync& s, uint8_t& v)
{
    // Flags are kept as bytes, so a loaded byte above 1 is refused rather than taken as true.
    return s.U8(v) && s.Check(s.IsSaving() || v <= 1);
}

// Largest magnitude of a saved size or position: far beyond any screen, short of overflow.
constexpr float FLOAT_LIMIT = 1.0e7f;

}  // namespace

bool CLabyrintheElement::ReadChar(const std::string& word, const char* prefix, uint8_t* out)
{
    // False means that the word is a different one and *out is untouched. Only the first byte of
    // the value counts: "char=AB" gives 'A', and "char=" gives 0, which the layout scan in Reset
    // treats as no character.
    if (!StartsWith(word, prefix))
        return false;
    const std::string value = After(word, prefix);
    *out = value.empty() ? 0 : (uint8_t)value[0];
    return true;
}

bool CLabyrintheElement::HasCell(int32_t column, int32_t row) const
{
    for (const SLabyrintheCell& c : m_cells)
        if (c.nColumn == column && c.nRow == row)
            return true;
    return false;
}

QSTATUS CLabyrintheElement::Reset()
{
    // Only the moved mark is cleared here. Cells, anchor, slide offsets and event flags keep their
    // values.
    m_bMoved = 0;
    return QS_OK;
}

// The base block: character, cells inside the grid, anchor among the cells, function name,
// moved, slide offsets within the grid, event flags, size in cells.
bool CLabyrintheElement::Sync(CChunkSync& s)
{
    const CLabyrintheModel& level = *m_pLevel;
    // Saving and loading run through the same calls, so their order is the record's format; moving
    // one changes what existing records mean. Most results are not tested one by one, and the
    // final Ok() gives the answer for the block.
    s.U8(m_cChar);
    uint32_t count = (uint32_t)m_cells.size();
    // The count is bounded by the number of grid cells before the vector is sized from it: a 10 by
    // 8 grid accepts at most 80.
    if (!s.Count(count, 8) || !s.Check(s.IsSaving() || count <= (uint32_t)(level.m_nColumns * level.m_nRows)))
        return false;
    // The cells must exist before the loop below, which reads into them in place.
    if (s.IsLoading())
        m_cells.assign(count, SLabyrintheCell{0, 0});
    for (SLabyrintheCell& c : m_cells) {
        s.I32(c.nColumn);
        s.I32(c.nRow);
        if (!s.Check(s.IsSaving() || level.IsInside(c.nColumn, c.nRow)))
            return false;
    }
    s.Index(m_nAnchor, count);
    // When saving, the pointer leads into m_sFunction itself, and an empty name is passed as null.
    // When loading, the pointer starts as null and is filled by the call; the text is copied and
    // then freed. The IsLoading test keeps QFREE away from the string's own buffer.
    char* name = s.IsSaving() && !m_sFunction.empty() ? (char*)m_sFunction.c_str() : nullptr;
    if (s.StringA(name, false) && s.IsLoading()) {
        m_sFunction = name ? name : "";
        QFREE(name);
    }
    SyncFlag(s, m_bMoved);
    const float side = (float)LABY_MAX_SIDE;
    SyncFloat(s, m_fSlideX, side);
    SyncFloat(s, m_fSlideY, side);
    s.U32(m_nPreviousEvents) && s.Check(s.IsSaving() || (m_nPreviousEvents & ~PIECE_EVENT_ALL) == 0);
    s.U32(m_nCurrentEvents) && s.Check(s.IsSaving() || (m_nCurrentEvents & ~PIECE_EVENT_ALL) == 0);
    // The record holds the sizes unsigned, so a negative value read back appears as a huge number
    // and fails the upper bound; one comparison covers both ends.
    uint32_t w = (uint32_t)m_nWidthCells, h = (uint32_t)m_nHeightCells;
    s.U32(w) && s.Check(s.IsSaving() || w <= (uint32_t)level.m_nColumns);
    s.U32(h) && s.Check(s.IsSaving() || h <= (uint32_t)level.m_nRows);
    m_nWidthCells = (int32_t)w;
    m_nHeightCells = (int32_t)h;
    return s.Ok();
}

// ---------------------------------------------------------------------------------------------
// Goal and wall

QSTATUS CLabyrintheGoal::Configure(const char* words)
{
    for (const std::string& w : SplitWords(words))
        ReadChar(w, "char=", &m_cChar);
    return QS_OK;
}

QSTATUS CLabyrintheWall::Configure(const char* words)
{
    for (const std::string& w : SplitWords(words))
        ReadChar(w, "char=", &m_cChar);
    return QS_OK;
}

// ---------------------------------------------------------------------------------------------
// Pieces drawn with items

bool CLabyrintheItemElement::ReadItem(const std::string& word, const char* prefix, int32_t* out, bool* matched)
{
    // True here means no error, not a match: a word with another prefix passes, and false is left
    // for a named item that the host does not know. Configure can therefore try several prefixes
    // on one word and stop on the first false.
    if (!StartsWith(word, prefix))
        return true;
    *matched = true;
    *out = m_pLevel->Host()->FindItem(After(word, prefix).c_str());
    return *out != -1;
}

bool CLabyrintheItemElement::Sync(CChunkSync& s)
{
    // The base block comes first in the record, and the derived classes add their fields after
    // this one in the same way.
    if (!CLabyrintheElement::Sync(s))
        return false;
    const uint32_t items = m_pLevel->Host()->GetItemCount();
    s.Index(m_nFirstItem, items);
    SyncFlag(s, m_bFirstShown);
    // A NaN read back fails both comparisons, so the range test needs no separate test for finite
    // values.
    s.Float(m_fFirstOpacity) && s.Check(s.IsSaving() || (m_fFirstOpacity >= 0.0f && m_fFirstOpacity <= 1.0f));
    s.Index(m_nSecondItem, items);
    SyncFlag(s, m_bSecondShown);
    s.Float(m_fSecondOpacity) && s.Check(s.IsSaving() || (m_fSecondOpacity >= 0.0f && m_fSecondOpacity <= 1.0f));
    for (float* v : {&m_fScaleX, &m_fScaleY, &m_fPositionX, &m_fPositionY})
        SyncFloat(s, *v, FLOAT_LIMIT);
    s.U32(m_nReserved1);
    SyncFloat(s, m_fHalfWidth, FLOAT_LIMIT);
    SyncFloat(s, m_fHalfHeight, FLOAT_LIMIT);
    s.U32(m_nReserved2);
    return s.Ok();
}

// The layout: the item scaled over the bounding box of the layout cells of the piece's
// character.
QSTATUS CLabyrintheItemElement::Reset()
{
    // The piece is sized from the level's layout, not from m_cells, so the model's grid, cell size
    // and layout must be set before this call.
    CLabyrintheElement::Reset();
    m_bFirstShown = 1;
    m_fFirstOpacity = 1.0f;
    m_bSecondShown = 0;
    m_fSecondOpacity = 0.0f;
    const CLabyrintheModel& level = *m_pLevel;
    // The bounds start inverted, so the first matching cell sets all four. Matches in columns 2 to
    // 4 of row 1 give w = 3 and h = 1; without a match c1 and r1 stay -1 and both sizes become 0.
    int32_t c0 = level.m_nColumns, r0 = level.m_nRows, c1 = -1, r1 = -1;
    for (int32_t r = 0; r < level.m_nRows; r++)
        for (int32_t c = 0; c < level.m_nColumns; c++)
            if (m_cChar && level.m_layout[(size_t)(c + r * level.m_nColumns)].cChar == m_cChar) {
                c0 = c < c0 ? c : c0;
                c1 = c > c1 ? c : c1;
                r0 = r < r0 ? r : r0;
                r1 = r > r1 ? r : r1;
            }
    const int32_t w = c1 < 0 ? 0 : c1 - c0 + 1, h = r1 < 0 ? 0 : r1 - r0 + 1;
    m_nWidthCells = w;
    m_nHeightCells = h;
    m_fHalfWidth = (float)w * level.m_fCellWidth / 2.0f;
    m_fHalfHeight = (float)h * level.m_fCellHeight / 2.0f;
    m_fScaleX = m_fScaleY = 1.0f;
    // A piece without a first item keeps scale 1 and succeeds, as there is no size to divide by.
    if (m_nFirstItem == -1)
        return QS_OK;
    float iw = 0.0f, ih = 0.0f;
    // An item without a size would give the piece an endless scale.
    if (!level.Host()->GetItemSize(m_nFirstItem, &iw, &ih) || !(iw > 0.0f) || !(ih > 0.0f))
        return QS_FAIL;
    // With 3 cells of width 50 and an item 100 wide, the scale is 150 / 100 = 1.5 and the half
    // width 75. The first item's size sets the scale; the second item is not measured.
    m_fScaleX = (float)w * level.m_fCellWidth / iw;
    m_fScaleY = (float)h * level.m_fCellHeight / ih;
    return QS_OK;
}

void CLabyrintheItemElement::ShowState(bool second)
{
    m_bFirstShown = second ? 0 : 1;
    m_bSecondShown = second ? 1 : 0;
}

namespace {

float Toward(float value, float target, float step)
{
    // The step, which must not be negative, is cut at the target so that the value cannot swing
    // past it: 0.95 toward 1 by 0.1 gives exactly 1. Update relies on this, as it compares the
    // slide offsets with exact zero.
    if (value < target)
        return value + step > target ? target : value + step;
    return value - step < target ? target : value - step;
}

}  // namespace

void CLabyrintheItemElement::Update(float ticks)
{
    // A piece that is not placed in the grid neither slides nor fades.
    if (m_cells.empty() || m_nAnchor == -1)
        return;
    // Taken before the offsets shrink, so the flag is still 1 in the update that brings them to
    // zero and drops in the following one.
    m_bSliding = m_fSlideX != 0.0f || m_fSlideY != 0.0f;
    m_fSlideX = Toward(m_fSlideX, 0.0f, ticks);
    m_fSlideY = Toward(m_fSlideY, 0.0f, ticks);
    // The shown flags are the targets and the opacities follow them; at 0.1 per tick a full change
    // takes ten ticks. Both items fade at once, one in and the other out.
    m_fFirstOpacity = Toward(m_fFirstOpacity, m_bFirstShown ? 1.0f : 0.0f, ITEM_FADE_PER_TICK * ticks);
    m_fSecondOpacity = Toward(m_fSecondOpacity, m_bSecondShown ? 1.0f : 0.0f, ITEM_FADE_PER_TICK * ticks);
}

// ---------------------------------------------------------------------------------------------
// Token and sliding block

QSTATUS CLabyrintheToken::Configure(const char* words)
{
    bool matched = false;
    for (const std::string& w : SplitWords(words)) {
        ReadChar(w, "char=", &m_cChar);
        // An unknown item ends the reading at once; words before it have already taken effect.
        if (!ReadItem(w, "item=", &m_nFirstItem, &matched))
            return QS_FAIL;
        if (StartsWith(w, "function_name="))
            m_sFunction = After(w, "function_name=");
    }
    return QS_OK;
}

QSTATUS CLabyrintheSlidingBlock::Configure(const char* words)
{
    bool matched = false;
    for (const std::string& w : SplitWords(words)) {
        ReadChar(w, "char=", &m_cChar);
        if (StartsWith(w, "mode=")) {
            const std::string mode = After(w, "mode=");
            // The mask holds the direction bits tested in CanEnter: 12 for slide_x, 3 for slide_y,
            // and 15 = 12 + 3 for both. A mode not in the table leaves the mask as it was,
            // initially 0, which allows no push.
            static const struct {
                const char* name;
                uint8_t mask;
            } modes[] = {{"slide_xy", 15}, {"slide_x", 12}, {"slide_y", 3}};
            for (const auto& m : modes)
                if (mode == m.name)
                    m_nAxisMask = m.mask;
        }
        if (!ReadItem(w, "item=", &m_nFirstItem, &matched))
            return QS_FAIL;
        if (StartsWith(w, "function_name="))
            m_sFunction = After(w, "function_name=");
    }
    return QS_OK;
}

bool CLabyrintheSlidingBlock::CanEnter(const CLabyrintheElement* mover, bool noPush, int32_t direction)
{
    // Only the token can push, so a block that is itself moving is refused and one push does not
    // run through a row of blocks. The model is asked last, once the mover, the noPush flag and
    // the axis allow the direction.
    return mover->m_nType == PIECE_TOKEN && !noPush && (m_nAxisMask & LabyrintheDirections[direction].nBit) &&
           m_pLevel->CanMove(this, direction, false);
}

void CLabyrintheSlidingBlock::OnEntered(const CLabyrintheElement* mover, const SLabyrintheCell&, int32_t direction)
{
    if (mover->m_nType != PIECE_TOKEN)
        return;
    // The token's entry is what moves the block: it goes one step in the same direction, then the
    // model checks whether it stops there. The step is taken without a new test, so CanEnter must
    // have agreed beforehand.
    m_nCurrentEvents |= PIECE_EVENT_PUSHED;
    m_pLevel->MoveOneStep(this, direction);
    m_pLevel->CheckStop(this, direction);
}

bool CLabyrintheSlidingBlock::Sync(CChunkSync& s)
{
    if (!CLabyrintheItemElement::Sync(s))
        return false;
    // These are the masks Configure can leave behind, including 0 for a block without a mode.
    return s.U8(m_nAxisMask) && s.Check(s.IsSaving() || m_nAxisMask == 0 || m_nAxisMask == 3 || m_nAxisMask == 12 || m_nAxisMask == 15);
}

// ---------------------------------------------------------------------------------------------
// Gate and switch

QSTATUS CLabyrintheGate::Configure(const char* words)
{
    bool matched = false;
    for (const std::string& w : SplitWords(words)) {
        ReadChar(w, "char_gate=", &m_cChar);
        // The "on" item is the first one, drawn while the gate is closed; the "off" item is the
        // second, drawn while it is open.
        if (!ReadItem(w, "item_gate_on=", &m_nFirstItem, &matched) || !ReadItem(w, "item_gate_off=", &m_nSecondItem, &matched))
            return QS_FAIL;
    }
    return QS_OK;
}

bool CLabyrintheGate::Sync(CChunkSync& s)
{
    if (!CLabyrintheItemElement::Sync(s))
        return false;
    SyncFlag(s, m_bOpen);
    return SyncFlag(s, m_bInitialOpen);
}

// Back to its initial state, drawn as it stands: a gate that starts open shows its second item.
QSTATUS CLabyrintheGate::Reset()
{
    // The base Reset shows the first item at full opacity whatever the gate's state, so ShowState
    // has to come after it. The opacities are then set directly, so the gate starts without a
    // fade. A failure of the base is returned only after this is done.
    m_bOpen = m_bInitialOpen;
    QSTATUS status = CLabyrintheItemElement::Reset();
    ShowState(m_bOpen != 0);
    m_fFirstOpacity = m_bFirstShown ? 1.0f : 0.0f;
    m_fSecondOpacity = m_bSecondShown ? 1.0f : 0.0f;
    return status;
}

QSTATUS CLabyrintheSwitch::Configure(const char* words)
{
    bool matched = false;
    for (const std::string& w : SplitWords(words)) {
        ReadChar(w, "char_switch=", &m_cChar);
        if (!ReadItem(w, "item_switch_on=", &m_nFirstItem, &matched) ||
            !ReadItem(w, "item_switch_off=", &m_nSecondItem, &matched))
            return QS_FAIL;
        if (StartsWith(w, "function_name="))
            m_sFunction = After(w, "function_name=");
        if (!StartsWith(w, "mode="))
            continue;
        const std::string mode = After(w, "mode=");
        if (mode == "switch_closed" || mode == "switch_opened") {
            m_bToggle = 1;
            // This writes into the gate, whose Reset copies it into m_bOpen; the gate's own words
            // have no say in it. The "push" mode leaves the gate's initial state alone.
            if (m_pGate)
                m_pGate->m_bInitialOpen = mode == "switch_opened";
        } else if (mode == "push") {
            m_bToggle = 0;
        } else {
            return QS_FAIL;
        }
    }
    return QS_OK;
}

bool CLabyrintheSwitch::Sync(CChunkSync& s)
{
    if (!CLabyrintheItemElement::Sync(s))
        return false;
    // The link to the gate is not part of the record; it comes from the constructor.
    return SyncFlag(s, m_bToggle);
}

QSTATUS CLabyrintheSwitch::Reset()
{
    QSTATUS status = CLabyrintheItemElement::Reset();
    // The switch draws the gate's current state, so the gate must have been reset first. Without a
    // gate it shows its first item.
    const bool open = m_pGate && m_pGate->m_bOpen;
    ShowState(open);
    m_fFirstOpacity = m_bFirstShown ? 1.0f : 0.0f;
    m_fSecondOpacity = m_bSecondShown ? 1.0f : 0.0f;
    return status;
}

bool CLabyrintheSwitch::CheckTrigger(const CLabyrintheElement* mover)
{
    // Without cells the loop below would find nothing missing and report a trigger.
    if (m_cells.empty())
        return false;
    // One mover has to lie on all the cells: on a switch two cells wide, a piece covering one cell
    // does not trigger it.
    for (const SLabyrintheCell& c : m_cells)
        if (!m_pLevel->CellHolds(c, mover->m_nIndex))
            return false;
    // A toggle switch reacts to the token alone; another piece gets true but sets no PRESSED flag,
    // so the gate stays as it is. The token on a toggle switch sets the flag and gets false, while
    // in push mode any piece sets it and gets true.
    if (m_bToggle && mover->m_nType != PIECE_TOKEN)
        return true;
    m_nCurrentEvents |= PIECE_EVENT_PRESSED;
    return !m_bToggle;
}

bool CLabyrintheSwitch::IsCovered() const
{
    // Unlike CheckTrigger, this accepts different pieces on different cells, as long as none of
    // the cells is free of others.
    for (const SLabyrintheCell& c : m_cells)
        if (!m_pLevel->CellHoldsOther(c, m_nIndex))
            return false;
    return true;
}

void CLabyrintheSwitch::ApplyGate(bool open)
{
    if (!m_pGate)
        return;
    // Gate and switch change together so that their drawings agree. The moved mark goes on the
    // switch, which carries the function name; without a gate nothing is marked.
    m_pGate->m_bOpen = open ? 1 : 0;
    m_pGate->ShowState(open);
    ShowState(open);
    m_bMoved = 1;
}

void CLabyrintheSwitch::OnEventFlagsChanged(const CLabyrintheElement*)
{
    const uint32_t previous = m_nPreviousEvents, current = m_nCurrentEvents;
    // A press counts only when no flag was set before. A change from HELD (16) to PRESSED (8) is
    // therefore not a new press and does not flip a toggle switch again.
    const bool pressedNow = previous == 0 && (current & PIECE_EVENT_PRESSED);
    // For a toggle switch, 0 to 8 flips the gate, and release never flips it back. If the switch
    // is still covered after the press, HELD is stored so that the resting piece does not count as
    // a fresh press next time.
    if (m_bToggle) {
        if (pressedNow)
            ApplyGate(!(m_pGate && m_pGate->m_bOpen));
        else if ((previous & PIECE_EVENT_PRESSED) && current == 0 && IsCovered())
            m_nCurrentEvents = PIECE_EVENT_HELD;
        return;
    }
    if (pressedNow) {
        // In push mode the gate is open only while the switch is down: 0 to 8 opens it, then 8 to
        // 0 closes it if a cell is free, or becomes 16 and leaves it open if the switch is still
        // covered.
        ApplyGate(true);
    } else if ((previous & PIECE_EVENT_PRESSED) && current == 0) {
        if (IsCovered())
            m_nCurrentEvents = PIECE_EVENT_HELD;
        else
            ApplyGate(false);
    } else if (previous & PIECE_EVENT_HELD) {
        // Held by a piece resting on it: it stays held until that piece leaves.
        if (!IsCovered())
            ApplyGate(false);
        else if (current == 0)
            m_nCurrentEvents = PIECE_EVENT_HELD;
    }
}

CLabyrintheElement* CreateLabyrinthePiece(CLabyrintheModel* level, int32_t type, int32_t index, CLabyrintheGate* gate)
{
    // The caller owns the new piece. The gate is used for a switch only, which keeps the bare
    // pointer, so the gate must be created before the switch and outlive its use.
    switch (type) {
    case PIECE_TOKEN: return new (std::nothrow) CLabyrintheToken(level, index);
    case PIECE_GOAL: return new (std::nothrow) CLabyrintheGoal(level, index);
    case PIECE_WALL: return new (std::nothrow) CLabyrintheWall(level, index);
    case PIECE_BLOCK: return new (std::nothrow) CLabyrintheSlidingBlock(level, index);
    case PIECE_GATE: return new (std::nothrow) CLabyrintheGate(level, index);
    case PIECE_SWITCH: return new (std::nothrow) CLabyrintheSwitch(level, index, gate);
    default: return nullptr;
    }
}
