/*
 * Runs a grid maze whose token slides cell by cell until something stops it. The size and the
 * pieces must be given before the rows of characters, which are matched against both; PrepareMaze
 * then turns that layout into slots and piece cells. Where a movable piece stands is recorded
 * twice, in the slots of the grid and in the piece's own cell list, and LeaveCell and EnterCell
 * keep the two in step. A request passes through RequestMove to MoveToken, which repeats single
 * steps and hands events to the pieces. Step then advances the animation and frees the model for
 * the next request.
 */
#include "HiddenObjects/src.v3/levels/LabyrintheModel.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <new>

// Indexed directly by the LABY_ direction values, so the order of the rows must follow that enum.
// Rows grow downwards: up is a row step of -1. The bits combine into masks, up and right together
// being 1 | 8 = 9.
const SLabyrintheDirection LabyrintheDirections[LABY_DIRECTIONS] = {
    {0, -1, 1, 2},   // up
    {0, 1, 2, 1},    // down
    {-1, 0, 4, 8},   // left
    {1, 0, 8, 4},    // right
};

namespace {

// A whole number of 1 to LABY_MAX_SIDE at *p, blanks before it skipped; false otherwise.
bool ReadSide(const char*& p, int32_t* out)
{
    while (*p == ' ' || *p == '\t')
        p++;
    // The cast keeps characters above 127 from reaching isdigit as negative values, which it does
    // not accept.
    if (!std::isdigit((unsigned char)*p))
        return false;
    int32_t v = 0;
    // The limit is tested after each digit, so a long number cannot overflow: "257" goes 2, 25,
    // 257 and is refused there.
    while (std::isdigit((unsigned char)*p)) {
        v = v * 10 + (*p++ - '0');
        if (v > LABY_MAX_SIDE)
            return false;
    }
    *out = v;
    return v >= 1;
}

// "COLUMNSxROWS" with nothing else but blanks.
bool ParseColumnsRows(const char* text, int32_t* columns, int32_t* rows)
{
    // A null text becomes an empty one, which the first ReadSide refuses.
    const char* p = text ? text : "";
    if (!ReadSide(p, columns))
        return false;
    while (*p == ' ' || *p == '\t')
        p++;
    if (*p != 'x' && *p != 'X')
        return false;
    p++;
    if (!ReadSide(p, rows))
        return false;
    while (*p == ' ' || *p == '\t')
        p++;
    return *p == 0;
}

template <class V, class T>
bool TryAssign(V& v, size_t n, const T& value)
{
    try {
        v.assign(n, value);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

// Returns QS_FAIL in every case so that callers can refuse in one statement. The format pointer is
// kept, not copied, so it must outlive the error; a null argument becomes an empty string.
QSTATUS Refuse(SLabyrintheError* error, const char16_t* format, const char* argument)
{
    if (error) {
        error->szFormat = format;
        error->sArgument = argument ? argument : "";
    }
    return QS_FAIL;
}

}  // namespace

CLabyrintheModel::CLabyrintheModel(CLabyrintheHost* host) : m_pHost(host)
{
    Clear();
}

// Destroying the pieces leaves the token and goal pointers dangling, so they are nulled here too.
// The direction bits are restored from the table, and the arrow items go back to -1.
void CLabyrintheModel::Clear()
{
    m_nMoving = 0;
    m_bFlashlight = m_bGestures = 0;
    m_nResetArrow = m_nBoard = -1;
    m_fCellWidth = m_fCellHeight = m_fHalfBoardWidth = m_fHalfBoardHeight = 0.0f;
    m_nReserved = 0;
    for (int32_t d = 0; d < LABY_DIRECTIONS; d++)
        m_aDirections[d] = {0, LabyrintheDirections[d].nBit, LabyrintheDirections[d].nOppositeBit, -1};
    m_nColumns = m_nRows = m_nRowsGiven = 0;
    m_layout.clear();
    m_occupancy.clear();
    m_pieces.clear();
    m_pToken = m_pGoal = nullptr;
    m_bOverflow = false;
}

// ---------------------------------------------------------------------------------------------
// Parameters

QSTATUS CLabyrintheModel::SetSize(const char* value, SLabyrintheError* error)
{
    int32_t columns = 0, rows = 0;
    if (!ParseColumnsRows(value, &columns, &rows))
        return Refuse(error, u"invalid size %S in \"labyrinthe_add_col_row\"", value);
    // The new grid is built aside and swapped in once both allocations have succeeded, so a
    // refused size or a lack of memory leaves the old grid usable. "8x6" gives 48 layout cells and
    // 144 slots.
    std::vector<SLabyrintheLayoutCell> layout;
    std::vector<int32_t> occupancy;
    const size_t cells = (size_t)columns * (size_t)rows;
    if (!TryAssign(layout, cells, SLabyrintheLayoutCell{0, -1}) || !TryAssign(occupancy, cells * LABY_SLOTS, -1))
        return QS_OUTOFMEMORY;
    m_layout.swap(layout);
    m_occupancy.swap(occupancy);
    m_nColumns = columns;
    m_nRows = rows;
    m_nRowsGiven = 0;
    // Cells of the old grid mean nothing in the new one: the pieces wait for "reset".
    for (auto& piece : m_pieces) {
        piece->m_cells.clear();
        piece->m_nAnchor = -1;
    }
    m_nMoving = 0;
    return QS_OK;
}

QSTATUS CLabyrintheModel::AddRow(const char* value, SLabyrintheError* error)
{
    // Before SetSize both counts are 0, so a row given too early is refused here and the empty
    // layout is never indexed.
    if (m_nRowsGiven >= m_nRows)
        return Refuse(error, u"too many call of \"labyrinthe_add_row\"", nullptr);
    std::vector<uint8_t> chars;
    for (const char* p = value ? value : ""; *p; p++)
        if (*p != ' ' && *p != '\t')
            chars.push_back((uint8_t)*p);
    // A shorter row is accepted: its remaining cells keep the empty value that SetSize gave them.
    if (chars.size() > (size_t)m_nColumns)
        return Refuse(error, u"too many elements in \"labyrinthe_add_row\"", value);
    SLabyrintheLayoutCell* row = &m_layout[(size_t)m_nRowsGiven * (size_t)m_nColumns];
    for (size_t c = 0; c < chars.size(); c++) {
        row[c] = {0, -1};
        // The search runs from the newest piece back, so when pieces 1 and 4 share a character the
        // cell gets 4. A character that matches no piece leaves the cell empty, which is why
        // pieces must be registered before the rows.
        for (size_t i = m_pieces.size(); i-- > 0;)
            if (m_pieces[i]->m_cChar == chars[c]) {
                row[c] = {chars[c], (int32_t)i};
                break;
            }
    }
    m_nRowsGiven++;
    return QS_OK;
}

// Takes ownership of the piece, deleting it on failure. A null piece is reported as lack of
// memory, so the result of a creation call can be passed in unchecked.
QSTATUS CLabyrintheModel::AppendPiece(CLabyrintheElement* piece, const char* words)
{
    if (!piece)
        return QS_OUTOFMEMORY;
    if (QFailed(piece->Configure(words))) {
        delete piece;
        return QS_FAIL;
    }
    try {
        m_pieces.emplace_back(piece);
    } catch (const std::bad_alloc&) {
        delete piece;
        return QS_OUTOFMEMORY;
    }
    return QS_OK;
}

QSTATUS CLabyrintheModel::RegisterPiece(int32_t type, const char* words, SLabyrintheError* error)
{
    if (type == PIECE_TOKEN && m_pToken)
        return Refuse(error, u"already configured element \"labyrinthe_register_token\"", nullptr);
    if (type == PIECE_GOAL && m_pGoal)
        return Refuse(error, u"already configured element \"labyrinthe_register_goal\"", nullptr);
    if (type < PIECE_TOKEN || type > PIECE_BLOCK)
        return QS_FAIL;
    // The index given to the new piece is the place it will take in the list. Slots and layout
    // cells refer to pieces by that number, so pieces must not be reordered or removed singly.
    const QSTATUS status = AppendPiece(CreateLabyrinthePiece(this, type, (int32_t)m_pieces.size(), nullptr), words);
    if (QFailed(status))
        return status;
    // The pointers are set after the append has succeeded, so a piece that failed to configure
    // does not count as the one token or goal.
    if (type == PIECE_TOKEN)
        m_pToken = m_pieces.back().get();
    else if (type == PIECE_GOAL)
        m_pGoal = m_pieces.back().get();
    return QS_OK;
}

QSTATUS CLabyrintheModel::RegisterSwitchAndGate(const char* words, SLabyrintheError*)
{
    // The gate takes the next index and its switch the one after. Sync relies on this adjacency to
    // link them again, and CheckRecord refuses a gate without a switch behind it.
    const int32_t index = (int32_t)m_pieces.size();
    std::unique_ptr<CLabyrintheGate> gate(new (std::nothrow) CLabyrintheGate(this, index));
    if (!gate)
        return QS_OUTOFMEMORY;
    std::unique_ptr<CLabyrintheSwitch> sw(new (std::nothrow) CLabyrintheSwitch(this, index + 1, gate.get()));
    if (!sw)
        return QS_OUTOFMEMORY;
    if (QFailed(sw->Configure(words)) || QFailed(gate->Configure(words)))
        return QS_FAIL;
    // With room for both reserved, the two appends cannot throw after release() has given up
    // ownership, and a gate never enters the list without its switch.
    try {
        m_pieces.reserve(m_pieces.size() + 2);
    } catch (const std::bad_alloc&) {
        return QS_OUTOFMEMORY;
    }
    m_pieces.emplace_back(gate.release());
    m_pieces.emplace_back(sw.release());
    return QS_OK;
}

// ---------------------------------------------------------------------------------------------
// The maze

QSTATUS CLabyrintheModel::PrepareMaze(float boardWidth, float boardHeight, SLabyrintheError* error)
{
    if (m_nColumns <= 0 || m_nRows <= 0)
        return Refuse(error, u"the maze has no size (\"labyrinthe_add_col_row\")", nullptr);
    if (!m_pToken || !m_pGoal)
        return Refuse(error, u"the maze needs a token and a goal %S", m_pToken ? "(no goal)" : "(no token)");
    // The size of one cell follows from the board: 800 wide with 8 columns gives 100.
    m_fCellWidth = boardWidth / (float)m_nColumns;
    m_fCellHeight = boardHeight / (float)m_nRows;
    m_fHalfBoardWidth = boardWidth / 2.0f;
    m_fHalfBoardHeight = boardHeight / 2.0f;
    m_bPaused = m_bSolved = 0;
    m_nMoving = 0;
    m_bOverflow = false;
    for (auto& piece : m_pieces) {
        piece->m_cells.clear();
        piece->m_nAnchor = -1;
    }
    try {
        for (int32_t r = 0; r < m_nRows; r++)
            for (int32_t c = 0; c < m_nColumns; c++) {
                int32_t* slots = Slots(c, r);
                slots[0] = slots[1] = slots[2] = -1;
                const int32_t p = m_layout[(size_t)(c + r * m_nColumns)].nPiece;
                if (p < 0)
                    continue;
                slots[0] = p;
                // A wall takes a slot but gets no cell list. CheckRecord and CheckOccupancy count
                // on this and find walls through the layout instead.
                if (m_pieces[(size_t)p]->m_nType != PIECE_WALL)
                    m_pieces[(size_t)p]->m_cells.push_back({c, r});
            }
    } catch (const std::bad_alloc&) {
        return QS_OUTOFMEMORY;
    }
    // The rows must place the token and the goal, or the token could never reach it.
    if (m_pToken->m_cells.empty() || m_pGoal->m_cells.empty())
        return Refuse(error, u"the maze needs a token and a goal %S",
                      m_pToken->m_cells.empty() ? "(no token in the rows)" : "(no goal in the rows)");
    for (auto& piece : m_pieces) {
        // A piece that the rows did not place keeps an anchor of -1; one with cells gets an index
        // into its own list. CheckRecord demands the same pairing.
        std::vector<SLabyrintheCell>& cells = piece->m_cells;
        for (size_t i = 0; i < cells.size(); i++)
            if (piece->m_nAnchor == -1 || (cells[i].nColumn < cells[(size_t)piece->m_nAnchor].nColumn &&
                                           cells[i].nRow < cells[(size_t)piece->m_nAnchor].nRow))
                piece->m_nAnchor = (int32_t)i;
        piece->m_fSlideX = piece->m_fSlideY = 0.0f;
        piece->m_nPreviousEvents = piece->m_nCurrentEvents = 0;
        piece->m_bSliding = 0;
        if (QFailed(piece->Reset()))
            return QS_FAIL;
    }
    // Comes last because CanMove reads the slots and asks the pieces, which must all be placed and
    // reset by then.
    UpdateArrows();
    return QS_OK;
}

// A cell outside the grid holds nothing. The piece must be a real index, since -1 would match a
// free slot.
bool CLabyrintheModel::CellHolds(const SLabyrintheCell& cell, int32_t piece) const
{
    if (!IsInside(cell.nColumn, cell.nRow))
        return false;
    const int32_t* slots = Slots(cell.nColumn, cell.nRow);
    return slots[0] == piece || slots[1] == piece || slots[2] == piece;
}

bool CLabyrintheModel::CellHoldsOther(const SLabyrintheCell& cell, int32_t piece) const
{
    if (!IsInside(cell.nColumn, cell.nRow))
        return false;
    const int32_t* slots = Slots(cell.nColumn, cell.nRow);
    for (int i = 0; i < LABY_SLOTS; i++)
        if (slots[i] != -1 && slots[i] != piece)
            return true;
    return false;
}

// Positions outside the grid count as having no block, so CheckStop can probe one cell beyond an
// edge.
bool CLabyrintheModel::IsBlockCell(int32_t column, int32_t row) const
{
    if (!IsInside(column, row))
        return false;
    const int32_t* slots = Slots(column, row);
    for (int i = 0; i < LABY_SLOTS; i++)
        if (CLabyrintheElement* p = Piece(slots[i]))
            if (p->m_nType == PIECE_BLOCK)
                return true;
    return false;
}

// ---------------------------------------------------------------------------------------------
// Moves

bool CLabyrintheModel::CanMove(const CLabyrintheElement* piece, int32_t direction, bool noPush)
{
    if (m_bSolved || direction < 0 || direction >= LABY_DIRECTIONS)
        return false;
    const SLabyrintheDirection& d = LabyrintheDirections[direction];
    // Every cell of the piece must be able to step. A piece without cells passes untested, a case
    // MoveToken excludes itself.
    for (const SLabyrintheCell& cell : piece->m_cells) {
        const int32_t c = cell.nColumn + d.nColumnStep, r = cell.nRow + d.nRowStep;
        if (!IsInside(c, r))
            return false;
        int32_t slots[LABY_SLOTS];
        std::memcpy(slots, Slots(c, r), sizeof(slots));
        for (int32_t occupant : slots) {
            // Pieces with the mover's own character do not block it. A token on columns 3 and 4
            // going right finds itself in column 4, skips that, and is decided by column 5.
            CLabyrintheElement* other = Piece(occupant);
            if (!other || other->m_cChar == piece->m_cChar)
                continue;
            if (other->m_nType == PIECE_WALL || !other->CanEnter(piece, noPush, direction))
                return false;
        }
    }
    return true;
}

void CLabyrintheModel::LeaveCell(CLabyrintheElement* piece, const SLabyrintheCell& cell, int32_t direction)
{
    int32_t* slots = Slots(cell.nColumn, cell.nRow);
    // One slot is freed and no more, because a wide piece can be in a cell twice during a step.
    // With cells in columns 3 and 4 going right, the first cell enters column 4 before the second
    // has left it; clearing both entries would lose the first.
    for (int i = 0; i < LABY_SLOTS; i++)
        if (slots[i] == piece->m_nIndex) {
            slots[i] = -1;
            break;
        }
    int32_t others[LABY_SLOTS];
    std::memcpy(others, slots, sizeof(others));
    for (int32_t occupant : others)
        if (CLabyrintheElement* other = Piece(occupant))
            if (other != piece)
                other->OnLeft(piece, cell, direction);
}

void CLabyrintheModel::EnterCell(CLabyrintheElement* piece, const SLabyrintheCell& cell, int32_t direction)
{
    // Occupants are told before the piece takes a slot, since their answer may be to move away.
    // The copy keeps the loop steady while such a push rewrites the slots.
    int32_t occupants[LABY_SLOTS];
    std::memcpy(occupants, Slots(cell.nColumn, cell.nRow), sizeof(occupants));
    for (int32_t occupant : occupants)
        if (CLabyrintheElement* other = Piece(occupant))
            other->OnEntered(piece, cell, direction);
    // An occupant pushed on has left its slot free.
    int32_t* slots = Slots(cell.nColumn, cell.nRow);
    for (int i = 0; i < LABY_SLOTS; i++)
        if (slots[i] == -1) {
            slots[i] = piece->m_nIndex;
            return;
        }
    // The flag ends the loop in MoveToken and makes it fail. It stays set until Clear or
    // PrepareMaze, so later moves fail as well.
    m_bOverflow = true;
}

// Makes no test of its own: the caller must have had a yes from CanMove, or the slots could be
// indexed outside the grid.
void CLabyrintheModel::MoveOneStep(CLabyrintheElement* piece, int32_t direction)
{
    const SLabyrintheDirection& d = LabyrintheDirections[direction];
    for (SLabyrintheCell& cell : piece->m_cells) {
        LeaveCell(piece, cell, direction);
        cell.nColumn += d.nColumnStep;
        cell.nRow += d.nRowStep;
        EnterCell(piece, cell, direction);
    }
    // The slide is counted in cells and adds up over the steps of a move: three steps right make
    // 3.
    piece->m_fSlideX += (float)d.nColumnStep;
    piece->m_fSlideY += (float)d.nRowStep;
    piece->m_nCurrentEvents |= PIECE_EVENT_MOVED;
    piece->m_bMoved = 1;
}

// Tells whether the piece should rest where it now stands. Any other piece reporting a trigger
// stops it; beyond that the token alone is judged, by the blocks around it.
bool CLabyrintheModel::CheckStop(CLabyrintheElement* piece, int32_t direction)
{
    bool triggered = false;
    // The loop does not end at the first trigger, so each other piece gets its CheckTrigger call.
    for (auto& other : m_pieces)
        if (other.get() != piece && other->CheckTrigger(piece))
            triggered = true;
    if (triggered)
        return true;
    if (piece != m_pToken)
        return false;
    // The bounds start inside out, so c1 is still -1 when no slot holds the token's character.
    // Otherwise they frame all cells with that character.
    int32_t c0 = m_nColumns, r0 = m_nRows, c1 = -1, r1 = -1;
    for (int32_t r = 0; r < m_nRows; r++)
        for (int32_t c = 0; c < m_nColumns; c++) {
            const int32_t* slots = Slots(c, r);
            for (int i = 0; i < LABY_SLOTS; i++) {
                CLabyrintheElement* p = Piece(slots[i]);
                if (p && p->m_cChar == piece->m_cChar) {
                    c0 = c < c0 ? c : c0;
                    c1 = c > c1 ? c : c1;
                    r0 = r < r0 ? r : r0;
                    r1 = r > r1 ? r : r1;
                }
            }
        }
    if (c1 < 0)
        return true;
    // Counts the blocks along the two sides parallel to the move. A token on columns 3 to 4 of row
    // 5 going right looks at those columns in row 4 for before and row 6 for after.
    int32_t before = 0, after = 0;
    if (direction == LABY_LEFT || direction == LABY_RIGHT) {
        for (int32_t c = c0; c <= c1; c++) {
            before += r0 > 0 && IsBlockCell(c, r0 - 1);
            after += IsBlockCell(c, r1 + 1);
        }
    } else {
        for (int32_t r = r0; r <= r1; r++) {
            before += c0 > 0 && IsBlockCell(c0 - 1, r);
            after += IsBlockCell(c1 + 1, r);
        }
    }
    // Two blocks along one side stop the token, so a token one cell long in the direction of
    // travel cannot stop by this rule.
    if (before >= 2 || after >= 2)
        return true;
    // A single block on one side, or one on each, lets it slide on, and the corners are not looked
    // at.
    if (before == 1 || after == 1)
        return false;
    // Reached with no block on either side: a block touching a corner of the frame then stops the
    // token.
    return IsBlockCell(c0 - 1, r0 - 1) || IsBlockCell(c1 + 1, r0 - 1) || IsBlockCell(c0 - 1, r1 + 1) ||
           IsBlockCell(c1 + 1, r1 + 1);
}

void CLabyrintheModel::HandEventFlags(const CLabyrintheElement* mover)
{
    // MoveToken clears the current flags but not the previous ones, so a flag from the last move
    // that is now gone counts as a change too. The previous value is updated after the handler,
    // which can still compare both.
    for (auto& piece : m_pieces)
        if (piece->m_nCurrentEvents != piece->m_nPreviousEvents) {
            piece->OnEventFlagsChanged(mover);
            piece->m_nPreviousEvents = piece->m_nCurrentEvents;
        }
}

uint32_t CLabyrintheModel::OpenDirections(bool noPush)
{
    uint32_t open = 0;
    for (int32_t d = 0; d < LABY_DIRECTIONS; d++)
        if (CanMove(m_pToken, d, noPush))
            open |= LabyrintheDirections[d].nBit;
    return open;
}

QSTATUS CLabyrintheModel::MoveToken(int32_t direction)
{
    if (!m_pToken || m_pToken->m_cells.empty() || direction < 0 || direction >= LABY_DIRECTIONS)
        return QS_FAIL;
    // Slides, moved marks and events describe one move, so they start from zero here.
    for (auto& piece : m_pieces) {
        piece->m_fSlideX = piece->m_fSlideY = 0.0f;
        piece->m_bMoved = 0;
        piece->m_nCurrentEvents = 0;
    }
    // The first step is tested with noPush false and the following ones with true, so an occupant
    // can refuse later what it allows at the start.
    uint32_t open = OpenDirections(false);
    if (!(open & LabyrintheDirections[direction].nBit))
        return QS_FAIL;
    const uint32_t bit = LabyrintheDirections[direction].nBit, opposite = LabyrintheDirections[direction].nOppositeBit;
    // Each step stays inside the grid, so a move has at most a side's length of steps.
    for (int32_t steps = 0; steps < m_nColumns + m_nRows && !m_bOverflow; steps++) {
        MoveOneStep(m_pToken, direction);
        m_nMoving = 1;
        // The goal is tested before CheckStop, so the token rests on it even where nothing else
        // would stop it. Once solved, CanMove refuses all directions.
        m_bSolved = IsTokenOnGoal() ? 1 : 0;
        if (m_bSolved || CheckStop(m_pToken, direction))
            break;
        HandEventFlags(m_pToken);
        const uint32_t next = OpenDirections(true);
        // Stops when the way ahead is shut or a side way has newly opened. Going right (bit 8,
        // opposite 4) from open 8, a next of 12 slides on, while 13 leaves bit 1, up, and stops.
        // Had up been open already (9), 13 would not stop it.
        if (!(next & bit) || (next & ~open & ~opposite))
            break;
        open = next;
    }
    // The breaks above can skip the call inside the loop, so the events of the last step are
    // handed on here.
    HandEventFlags(m_pToken);
    if (m_bOverflow)
        return QS_FAIL;
    // Each moved piece has its function called once per move, however many steps it made. The
    // first failure ends the move as failed, before the arrows are updated.
    for (auto& piece : m_pieces)
        if (piece->m_bMoved && !piece->m_sFunction.empty() && m_pHost &&
            QFailed(m_pHost->CallPieceFunction(piece->m_sFunction.c_str(), piece->m_cChar)))
            return QS_FAIL;
    UpdateArrows();
    return QS_OK;
}

// Every cell of the token must lie on the goal; a token of two cells with one outside has not won.
// The goal itself may be larger.
bool CLabyrintheModel::IsTokenOnGoal() const
{
    if (!m_pToken || !m_pGoal || m_pToken->m_cells.empty())
        return false;
    for (const SLabyrintheCell& c : m_pToken->m_cells)
        if (!CellHolds(c, m_pGoal->m_nIndex))
            return false;
    return true;
}

QSTATUS CLabyrintheModel::UpdateArrows()
{
    if (!m_pToken)
        return QS_FAIL;
    for (int32_t d = 0; d < LABY_DIRECTIONS; d++) {
        // The state is stored even when there is no host or arrow item to show it.
        m_aDirections[d].bEnabled = CanMove(m_pToken, d, false) ? 1 : 0;
        if (m_pHost && m_aDirections[d].nArrowItem != -1)
            m_pHost->SetArrowEnabled(m_aDirections[d].nArrowItem, m_aDirections[d].bEnabled != 0);
    }
    return QS_OK;
}

// MoveToken completes the whole move in the grid at once, so m_nMoving is what holds back a second
// request until Step sees the slide end.
QSTATUS CLabyrintheModel::RequestMove(int32_t direction)
{
    if (!IsActive() || m_nMoving || !m_pToken || direction < 0 || direction >= LABY_DIRECTIONS ||
        !CanMove(m_pToken, direction, false))
        return QS_FAIL;
    return MoveToken(direction);
}

bool CLabyrintheModel::Step(float ticks)
{
    for (auto& piece : m_pieces)
        piece->Update(ticks);
    // While the token still slides the win is held back, so the level does not finish before the
    // token is seen to arrive.
    if (!m_pToken || m_pToken->m_bSliding)
        return false;
    m_nMoving = 0;
    return m_bSolved != 0;
}

void CLabyrintheModel::Skip()
{
    m_nMoving = 0;
    m_bSolved = 1;
}
