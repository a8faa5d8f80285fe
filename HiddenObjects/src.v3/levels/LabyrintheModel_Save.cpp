// The labyrinthe's record in a profile: one routine writes it and reads it back. What is read is
// checked against the level's items and against itself (grid size, piece indexes and types,
// cells inside the grid, occupancy matching the pieces) before the model takes it.
#include <cmath>
#include <new>

#include "HiddenObjects/src.v3/levels/LabyrintheModel.h"
#include "QualtroUtils/Chunk.h"
#include "QualtroUtils/ChunkSync.h"
#include "QualtroUtils/UtilsStream.h"

namespace {

// Least bytes of a saved piece: its type and a base block with no cells and an empty name.
constexpr uint32_t PIECE_MIN_SIZE = 4 + 1 + 4 + 4 + 4 + 1 + 8 + 8 + 8;
// One byte for the character and four for the piece index, as the layout loop in Sync writes them;
// the two must change together.
constexpr uint32_t LAYOUT_CELL_SIZE = 5;
constexpr float SIZE_LIMIT = 1.0e7f;

// The range is tested on loading only: a stored byte other than 0 or 1 is refused.
bool SyncFlag(CChunkSync& s, uint8_t& v)
{
    return s.U8(v) && s.Check(s.IsSaving() || v <= 1);
}

// The finite test rejects NaN and infinities, which would otherwise spread into positions computed
// from these sizes.
bool SyncSize(CChunkSync& s, float& v)
{
    return s.Float(v) && s.Check(s.IsSaving() || (std::isfinite(v) && v >= 0.0f && v <= SIZE_LIMIT));
}

// The grid's size: both 0 (no size given yet) or both 1 to LABY_MAX_SIDE.
bool SyncGridSize(CChunkSync& s, int32_t& columns, int32_t& rows)
{
    // Seen as unsigned, a negative size becomes huge and fails the upper limit: -1 turns into
    // 4294967295. A pair such as 0 and 5 is refused too. The caller's values change only after the
    // check.
    uint32_t c = (uint32_t)columns, r = (uint32_t)rows;
    s.U32(c);
    s.U32(r);
    if (!s.Check(s.IsSaving() || (c == 0 && r == 0) || (c >= 1 && r >= 1 && c <= (uint32_t)LABY_MAX_SIDE && r <= (uint32_t)LABY_MAX_SIDE)))
        return false;
    columns = (int32_t)c;
    rows = (int32_t)r;
    return true;
}

// Gives -1 without a stream, which fails the comparison in Sync even for an empty grid that needs
// 0 bytes.
int64_t BytesLeft(CChunkSync& s)
{
    CStreamStatic* data = s.GetChunk() ? s.GetChunk()->GetDataStream() : nullptr;
    return data ? data->GetBytesLeft() : -1;
}

template <class V, class T>
bool TryAssign(CChunkSync& s, V& v, size_t n, const T& value)
{
    // When saving, the vectors hold the data to be written and must not be refilled.
    if (s.IsSaving())
        return true;
    try {
        v.assign(n, value);
        return true;
    } catch (const std::bad_alloc&) {
        return s.FailOutOfMemory();
    }
}

}  // namespace

// The order of the calls is the record's format, the same for both ways, so moving one breaks
// existing records. Many single results are ignored here; failures are picked up through s.Ok()
// further on.
bool CLabyrintheModel::Sync(CChunkSync& s)
{
    const uint32_t items = m_pHost ? m_pHost->GetItemCount() : 0;
    for (uint8_t* b : {&m_bPaused, &m_bSolved, &m_bFlashlight, &m_bGestures})
        SyncFlag(s, *b);
    s.Index(m_nResetArrow, items);
    s.Index(m_nBoard, items);
    for (float* f : {&m_fCellWidth, &m_fCellHeight, &m_fHalfBoardWidth, &m_fHalfBoardHeight})
        SyncSize(s, *f);
    s.U32(m_nReserved);
    // The count is stored and compared, so a record made with another number of directions is
    // refused rather than read out of step.
    uint32_t directions = LABY_DIRECTIONS;
    if (!s.U32(directions) || !s.Check(directions == LABY_DIRECTIONS))
        return false;
    // Only the arrow items are stored: the bits come from the table and the enabled state is
    // worked out again by Load.
    for (SLabyrintheDirectionRecord& d : m_aDirections)
        s.Index(d.nArrowItem, items);
    if (!SyncGridSize(s, m_nColumns, m_nRows))
        return false;
    // The largest grid, 256 by 256, has 65536 cells, whose layout alone takes 327680 bytes.
    const size_t cells = (size_t)m_nColumns * (size_t)m_nRows;
    // The grid's bytes must be there before room is made for them.
    if (s.IsLoading() && !s.Check(BytesLeft(s) >= (int64_t)(cells * LAYOUT_CELL_SIZE)))
        return false;
    if (!TryAssign(s, m_layout, cells, SLabyrintheLayoutCell{0, -1}) || !TryAssign(s, m_occupancy, cells * LABY_SLOTS, -1))
        return false;
    for (SLabyrintheLayoutCell& cell : m_layout) {
        s.U8(cell.cChar);
        s.I32(cell.nPiece);
    }
    uint32_t slots = LABY_SLOTS;
    if (!s.U32(slots) || !s.Check(slots == LABY_SLOTS))
        return false;
    for (int32_t& slot : m_occupancy)
        s.I32(slot);
    uint32_t given = (uint32_t)m_nRowsGiven;
    s.U32(given) && s.Check(s.IsSaving() || given <= (uint32_t)m_nRows);
    m_nRowsGiven = (int32_t)given;

    uint32_t count = (uint32_t)m_pieces.size();
    if (!s.Count(count, PIECE_MIN_SIZE))
        return false;
    if (s.IsLoading()) {
        m_pieces.clear();
        try {
            // With this room reserved, the appends in the loop below do not reallocate and so
            // cannot throw while holding a bare pointer.
            m_pieces.reserve(count);
        } catch (const std::bad_alloc&) {
            return s.FailOutOfMemory();
        }
    }
    for (uint32_t i = 0; i < count && s.Ok(); i++) {
        // The type goes ahead of the piece's own data because loading must create the right class
        // before that piece can read the rest.
        int32_t type = s.IsSaving() ? m_pieces[i]->m_nType : 0;
        if (!s.I32(type) || !s.Check(type >= PIECE_TOKEN && type <= PIECE_SWITCH))
            break;
        if (s.IsLoading()) {
            // A switch belongs to the gate just before it.
            CLabyrintheElement* before = i ? m_pieces[i - 1].get() : nullptr;
            CLabyrintheGate* gate = before && before->m_nType == PIECE_GATE ? (CLabyrintheGate*)before : nullptr;
            if (!s.Check(type != PIECE_SWITCH || gate))
                break;
            CLabyrintheElement* piece = CreateLabyrinthePiece(this, type, (int32_t)i, gate);
            if (!piece)
                return s.FailOutOfMemory();
            m_pieces.emplace_back(piece);
        }
        m_pieces[i]->Sync(s);
    }
    // Pointers are stored as list indexes, with -1 for none, and turned back through Piece, which
    // gives null for -1.
    int32_t token = m_pToken ? m_pToken->m_nIndex : -1, goal = m_pGoal ? m_pGoal->m_nIndex : -1;
    s.Index(token, count);
    s.Index(goal, count);
    if (!s.Ok() || s.IsSaving())
        return s.Ok();
    m_pToken = Piece(token);
    m_pGoal = Piece(goal);
    return s.Check(CheckRecord(items));
}

// Tests what single values cannot show: that pieces, layout and slots agree with one another. A
// token that is not the named one is refused, so tokens at 0 and 3 with 0 named fail at 3.
bool CLabyrintheModel::CheckRecord(uint32_t items) const
{
    const int32_t count = (int32_t)m_pieces.size();
    for (int32_t i = 0; i < count; i++) {
        const CLabyrintheElement* p = m_pieces[(size_t)i].get();
        // The one token and the one goal are those named; a gate is always followed by its switch.
        if ((p->m_nType == PIECE_TOKEN) != (p == m_pToken) || (p->m_nType == PIECE_GOAL) != (p == m_pGoal))
            return false;
        if (p->m_nType == PIECE_GATE && (i + 1 >= count || m_pieces[(size_t)i + 1]->m_nType != PIECE_SWITCH))
            return false;
        if (p->m_nType == PIECE_WALL && !p->m_cells.empty())
            return false;
        if ((p->m_nAnchor == -1) != p->m_cells.empty())
            return false;
        // A cell listed twice by one piece would be counted twice in the occupancy, so pairs are
        // compared.
        for (size_t a = 0; a < p->m_cells.size(); a++)
            for (size_t b = a + 1; b < p->m_cells.size(); b++)
                if (p->m_cells[a].nColumn == p->m_cells[b].nColumn && p->m_cells[a].nRow == p->m_cells[b].nRow)
                    return false;
        // The count is cast to signed so that a negative item passes; unsigned, it would look
        // larger than any count.
        for (int which = 0; which < 2; which++)
            if (p->GetItem(which) >= (int32_t)items)
                return false;
    }
    // This range check must come before CheckOccupancy, which uses the layout's piece numbers as
    // indexes.
    for (const SLabyrintheLayoutCell& cell : m_layout) {
        if (cell.nPiece < -1 || cell.nPiece >= count)
            return false;
        // Mirrors what AddRow writes: character 0 in an empty cell, otherwise the character of the
        // piece placed there.
        if (cell.nPiece == -1 ? cell.cChar != 0 : cell.cChar != m_pieces[(size_t)cell.nPiece]->m_cChar)
            return false;
    }
    return CheckOccupancy();
}

// Every cell holds exactly the pieces whose cells are there, and its wall when the layout puts one.
bool CLabyrintheModel::CheckOccupancy() const
{
    const size_t cells = (size_t)m_nColumns * (size_t)m_nRows;
    std::vector<int32_t> expected(cells * LABY_SLOTS, -1);
    std::vector<uint8_t> used(cells, 0);
    // Adds a piece to the expected content of a cell and fails when a fourth would be needed. It
    // does not test the cell number, so piece cells must already lie inside the grid.
    auto put = [&](size_t cell, int32_t piece) {
        if (used[cell] >= LABY_SLOTS)
            return false;
        expected[cell * LABY_SLOTS + used[cell]++] = piece;
        return true;
    };
    for (size_t i = 0; i < cells; i++) {
        const int32_t p = m_layout[i].nPiece;
        if (p >= 0 && m_pieces[(size_t)p]->m_nType == PIECE_WALL && !put(i, p))
            return false;
    }
    for (const auto& piece : m_pieces)
        for (const SLabyrintheCell& c : piece->m_cells)
            if (!put((size_t)(c.nColumn + c.nRow * m_nColumns), piece->m_nIndex))
                return false;
    // Slots are compared without regard to order, since moves leave gaps and refill them: 5, -1, 2
    // matches an expected 2, 5, -1. For each expected value, n counts it in the record and m in
    // the expectation.
    for (size_t i = 0; i < cells; i++) {
        const int32_t* have = &m_occupancy[i * LABY_SLOTS];
        const int32_t* want = &expected[i * LABY_SLOTS];
        for (int a = 0; a < LABY_SLOTS; a++) {
            int n = 0, m = 0;
            for (int b = 0; b < LABY_SLOTS; b++) {
                n += have[b] == want[a];
                m += want[b] == want[a];
            }
            if (n != m)
                return false;
        }
        int held = 0;
        for (int b = 0; b < LABY_SLOTS; b++)
            held += have[b] != -1;
        if (held != used[i])
            return false;
    }
    return true;
}

QSTATUS CLabyrintheModel::Load(CChunkSync& s)
{
    // The record is read into a separate model, so a refused one leaves no half-read pieces or
    // grid here.
    CLabyrintheModel read(m_pHost);
    const bool ok = read.Sync(s);
    Clear();
    if (!ok)
        return s.OutOfMemory() ? QS_OUTOFMEMORY : QS_FAIL;
    // Clear leaves the paused and solved flags alone, so after a failed load they keep their
    // former values.
    m_bPaused = read.m_bPaused;
    m_bSolved = read.m_bSolved;
    m_bFlashlight = read.m_bFlashlight;
    m_bGestures = read.m_bGestures;
    m_nResetArrow = read.m_nResetArrow;
    m_nBoard = read.m_nBoard;
    m_fCellWidth = read.m_fCellWidth;
    m_fCellHeight = read.m_fCellHeight;
    m_fHalfBoardWidth = read.m_fHalfBoardWidth;
    m_fHalfBoardHeight = read.m_fHalfBoardHeight;
    m_nReserved = read.m_nReserved;
    for (int32_t d = 0; d < LABY_DIRECTIONS; d++)
        m_aDirections[d].nArrowItem = read.m_aDirections[d].nArrowItem;
    m_nColumns = read.m_nColumns;
    m_nRows = read.m_nRows;
    m_layout.swap(read.m_layout);
    m_occupancy.swap(read.m_occupancy);
    m_nRowsGiven = read.m_nRowsGiven;
    // The swap moves ownership but not the pieces themselves, so the token and goal pointers taken
    // below stay valid.
    m_pieces.swap(read.m_pieces);
    // The pieces were created with the temporary model as their level, and it is destroyed on
    // return.
    for (auto& piece : m_pieces)
        piece->m_pLevel = this;
    m_pToken = read.m_pToken;
    m_pGoal = read.m_pGoal;
    // Done after the pieces point to this model, since CanMove calls into them.
    if (m_pToken)
        UpdateArrows();
    return QS_OK;
}
