/*
 * Keeps a grid of tiles that are swapped, turned in place or slid, where each cell records which
 * tile lies in it and how far that tile is turned. The grid is solved when every tile except the
 * blank lies unturned in the cell of its own number. The grid size has to be set before the link
 * lists, which hold one byte per cell. Shuffle checks the settings, lays out the solved grid and
 * scrambles it with the same cell operations that make up the moves. Step runs the current
 * animation and looks for a solution when it ends.
 */
#include "HiddenObjects/src.v3/levels/TileBoard.h"

#include <cmath>
#include <cstring>
#include <utility>

#include "HiddenObjects/src.v3/levels/LevelParams.h"
#include "QualtroUtils/UtilsString.h"

namespace {

// Rounds of random moves before single moves are tried, and single moves after them.
constexpr uint32_t SHUFFLE_ROUNDS = 32;
constexpr uint32_t SHUFFLE_EXTRA_MOVES = 1024;
// Draws of a random pair before a pair is taken from a list directly; draws of a move kind or
// direction before the first allowed one is taken.
constexpr uint32_t PAIR_DRAWS_PER_CELL = 4;
constexpr uint32_t KIND_DRAWS = 64;

// Maps a 32-bit draw to 0..n-1 through the high half of a 64-bit product: 0x80000000 with n = 10
// gives 5. The result stays below n for any draw when n is not 0.
uint32_t Scaled(uint32_t value, uint32_t n)
{
    return (uint32_t)(((uint64_t)value * n) >> 32);
}

// The % operator keeps the sign of the dividend, so -1 % 5 is -1 and is lifted to 4. n must be
// positive.
int32_t Wrap(int32_t value, int32_t n)
{
    const int32_t r = value % n;
    return r < 0 ? r + n : r;
}

}  // namespace

CTileBoard::CTileBoard(bool linkLists) : m_s(), m_bLinkLists(linkLists)
{
    // Zero is a valid tile, cell and column, so "none" needs markers of its own after the state is
    // zeroed.
    m_s.m_nBlankTile = TILE_NONE;
    m_s.m_nSelectedColor = 0xFFFFFFFFu;
    m_s.m_nAnimCellA = m_s.m_nAnimCellB = -1;
    ClearPointer();
}

CTileBoard::~CTileBoard()
{
    FreeCells();
    FreeLinkLists();
}

// The cells and link lists change owner along with the state, so each buffer is still freed once.
void CTileBoard::Swap(CTileBoard& other)
{
    std::swap(m_s, other.m_s);
    std::swap(m_bLinkLists, other.m_bLinkLists);
}

// Both sides are cut to 8 bits and then raised to at least 2, which RandomLineTurn relies on to
// have a real step to draw.
bool CTileBoard::SetGridSize(int32_t columns, int32_t rows)
{
    uint8_t c = (uint8_t)columns, r = (uint8_t)rows;
    if (c < 2)
        c = 2;
    if (r < 2)
        r = 2;
    // Link lists are laid out for a fixed number of cells, so a new size that changes this number
    // is refused before anything is touched. Going from 4 by 6 to 6 by 4 passes, as both have 24
    // cells.
    if (m_s.m_pLinkLists && m_s.m_nLinkSize != (uint32_t)c * r)
        return false;
    // Tiles of another shape are useless, so the cells go, and with them the animation and pointer
    // state that refer to them. Setting the same size again keeps the tiles.
    if (c != m_s.m_nColumns || r != m_s.m_nRows) {
        FreeCells();
        m_s.m_nAnimType = TILE_ANIM_NONE;
        m_s.m_nAnimCellA = m_s.m_nAnimCellB = -1;
        ClearPointer();
    }
    m_s.m_nColumns = c;
    m_s.m_nRows = r;
    if (m_s.m_nBlankTile != TILE_NONE && m_s.m_nBlankTile >= CellCount())
        m_s.m_nBlankTile = TILE_NONE;
    return true;
}

void CTileBoard::SetGeometry(float x0, float y0, float cellWidth, float cellHeight)
{
    m_s.m_fGridX = x0;
    m_s.m_fGridY = y0;
    m_s.m_fCellWidth = cellWidth;
    m_s.m_fCellHeight = cellHeight;
}

// Call after SetGridSize, since each list gets one byte per cell of the current grid. The old
// lists are freed first, so a failed allocation leaves the board with none.
QSTATUS CTileBoard::SetLinkCount(uint8_t count)
{
    FreeLinkLists();
    const uint32_t size = CellCount();
    m_s.m_pLinkLists = (uint8_t*)QCALLOC((size_t)count * size, 1);
    if (!m_s.m_pLinkLists)
        return QS_OUTOFMEMORY;
    m_s.m_nLinkCount = count;
    m_s.m_nLinkSize = size;
    m_s.m_nLinkListsFilled = 0;
    return QS_OK;
}

void CTileBoard::FreeLinkLists()
{
    QFREE(m_s.m_pLinkLists);
    m_s.m_pLinkLists = nullptr;
    m_s.m_nLinkCount = 0;
    m_s.m_nLinkSize = 0;
    m_s.m_nLinkListsFilled = 0;
}

QSTATUS CTileBoard::FillLinkList(const char* text)
{
    if (!m_s.m_pLinkLists || m_s.m_nLinkListsFilled >= m_s.m_nLinkCount)
        return QS_FAIL;
    uint8_t* list = m_s.m_pLinkLists + (size_t)m_s.m_nLinkListsFilled * m_s.m_nLinkSize;
    // The slot is taken before the text is parsed, so a list that fails to parse still uses up its
    // place and the next call fills the following one.
    m_s.m_nLinkListsFilled++;
    return ParseIndexList(text, list, m_s.m_nLinkSize);
}

// Two different cells are linked when some list marks both; without link lists any two are. Links
// do not chain: lists {0,1} and {1,2} link 0 with 1 and 1 with 2, but not 0 with 2.
bool CTileBoard::AreLinked(uint32_t a, uint32_t b) const
{
    if (a == b || a >= CellCount() || b >= CellCount())
        return false;
    if (!m_bLinkLists)
        return true;
    if (!m_s.m_pLinkLists || m_s.m_nLinkSize != CellCount())
        return false;
    for (uint32_t l = 0; l < m_s.m_nLinkCount; l++) {
        const uint8_t* list = m_s.m_pLinkLists + (size_t)l * m_s.m_nLinkSize;
        if (list[a] && list[b])
            return true;
    }
    return false;
}

void CTileBoard::FreeCells()
{
    QFREE(m_s.m_pCells);
    m_s.m_pCells = nullptr;
}

void CTileBoard::ClearPointer()
{
    m_s.m_nSelected = m_s.m_nSavedSelected = TILE_NONE;
    EndPress();
}

// Ends the press but leaves the selected tile alone, unlike ClearPointer. Column and row -1 mean
// that nothing is pressed or dragged.
void CTileBoard::EndPress()
{
    m_s.m_nPressCol = m_s.m_nPressRow = -1;
    m_s.m_nDragCol = m_s.m_nDragRow = -1;
    m_s.m_vecDrag[0] = m_s.m_vecDrag[1] = 0.0f;
    m_s.m_vecLastPointer[0] = m_s.m_vecLastPointer[1] = 0.0f;
    m_s.m_fMaxDrag = 0.0f;
}

// ---------------------------------------------------------------------------------------------
// Start

bool CTileBoard::CanSwap() const
{
    if (!(m_s.m_nMoveFlags & TILE_MOVE_SWITCH))
        return false;
    if (!m_bLinkLists)
        return true;
    if (!m_s.m_pLinkLists || m_s.m_nLinkSize != CellCount())
        return false;
    for (uint32_t l = 0; l < m_s.m_nLinkCount; l++) {
        const uint8_t* list = m_s.m_pLinkLists + (size_t)l * m_s.m_nLinkSize;
        uint32_t members = 0;
        // Two members already make a pair, so counting stops there.
        for (uint32_t i = 0; i < m_s.m_nLinkSize && members < 2; i++)
            members += list[i] != 0;
        if (members >= 2)
            return true;
    }
    return false;
}

// Sliding needs a blank inside the grid to move into and at least one allowed axis.
bool CTileBoard::CanSlide() const
{
    return (m_s.m_nMoveFlags & TILE_MOVE_SLIDE) && m_s.m_nBlankTile < CellCount() &&
           (m_s.m_nMoveFlags & (TILE_MOVE_SLIDE_X | TILE_MOVE_SLIDE_Y));
}

bool CTileBoard::CanTurnLines() const
{
    return (m_s.m_nMoveFlags & TILE_MOVE_REPEAT) && (m_s.m_nMoveFlags & (TILE_MOVE_SLIDE_X | TILE_MOVE_SLIDE_Y));
}

// Returns the reason a shuffle cannot work, or null. RandomMove relies on a null answer to have
// some move kind to fall back on.
const char* CTileBoard::ShuffleRefusal() const
{
    if (CellCount() == 0)
        return "no grid was given";
    if (m_s.m_nRandomCount == 0)
        return "no random count was given";
    if (m_s.m_nBlankTile != TILE_NONE && m_s.m_nBlankTile >= CellCount())
        return "the blank cell lies outside the grid";
    // When link lists are in use, swapping without a usable list is refused even if another move
    // kind could shuffle the grid.
    if ((m_s.m_nMoveFlags & TILE_MOVE_SWITCH) && !CanSwap() && m_bLinkLists)
        return "no link list holds two cells";
    if (!CanSwap() && !(m_s.m_nMoveFlags & TILE_MOVE_ROTATE) && !CanSlide() && !CanTurnLines())
        return "no move kind can shuffle the grid";
    return nullptr;
}

QSTATUS CTileBoard::Shuffle(CTileRandom* random, const char** reason)
{
    *reason = nullptr;
    m_s.m_bPaused = m_s.m_bSolved = 0;
    ClearPointer();
    m_s.m_nAnimType = TILE_ANIM_NONE;
    m_s.m_nAnimCellA = m_s.m_nAnimCellB = -1;
    m_s.m_fAnimProgress = 0.0f;
    // Without move flags there is nothing to check, and the grid is later left in its solved
    // layout. A refusal returns before the cells are replaced, so the old tiles remain, though the
    // pointer and animation are already reset.
    if (m_s.m_nMoveFlags && (*reason = ShuffleRefusal()) != nullptr)
        return QS_FAIL;
    const uint32_t n = CellCount();
    // Zeroed memory gives every tile a turn of 0. The old cells are freed only once this succeeds.
    SSwitchCell* cells = (SSwitchCell*)QCALLOC(n, sizeof(SSwitchCell));
    if (!cells)
        return QS_OUTOFMEMORY;
    FreeCells();
    m_s.m_pCells = cells;
    for (uint32_t i = 0; i < n; i++)
        cells[i].m_nTile = (uint16_t)i;
    if (!m_s.m_nMoveFlags)
        return QS_OK;
    // A further round runs only if the last one ended on the solved grid. With a single swappable
    // pair and a random count of 2 every round does, and then the first single move below breaks
    // the tie.
    for (uint32_t round = 0; round < SHUFFLE_ROUNDS && IsSolved(); round++)
        for (uint32_t m = 0; m < m_s.m_nRandomCount; m++)
            RandomMove(random);
    // Moves that undo each other (one pair swapped an even number of times) end where they began.
    for (uint32_t m = 0; m < SHUFFLE_EXTRA_MOVES && IsSolved(); m++)
        RandomMove(random);
    if (IsSolved()) {
        *reason = "the random moves never leave the solved grid";
        // A grid that is still solved would be no puzzle, so the cells are dropped along with the
        // failure.
        FreeCells();
        return QS_FAIL;
    }
    return QS_OK;
}

// One random move of a kind the data allows (ShuffleRefusal guarantees one). The kind is drawn
// a bounded number of times; a source that keeps drawing kinds the data refuses gets the first
// allowed kind.
bool CTileBoard::RandomMove(CTileRandom* random)
{
    for (uint32_t draw = 0; draw < KIND_DRAWS; draw++) {
        // Kind 0 is a slide or a line turn, 1 a swap and 2 a rotation. A refused kind is simply
        // drawn again, so the allowed ones stay about equally likely.
        const uint32_t kind = Scaled(random->Next(), 3);
        if (kind == 1 && CanSwap())
            return RandomSwap(random);
        if (kind == 2 && (m_s.m_nMoveFlags & TILE_MOVE_ROTATE)) {
            TurnCell(Scaled(random->Next(), CellCount()));
            return true;
        }
        if (kind == 0 && CanSlide())
            return RandomSlide(random);
        // Lines turn only when tiles do not slide into a blank. RandomLineTurn fails if it draws
        // an axis the flags forbid, and the loop then draws a new kind.
        if (kind == 0 && CanTurnLines() && !SlidesIntoBlank() && RandomLineTurn(random))
            return true;
    }
    if (CanSwap())
        return RandomSwap(random);
    if (m_s.m_nMoveFlags & TILE_MOVE_ROTATE) {
        TurnCell(Scaled(random->Next(), CellCount()));
        return true;
    }
    if (CanSlide())
        return RandomSlide(random);
    for (uint32_t draw = 0; draw < KIND_DRAWS; draw++)
        if (CanTurnLines() && RandomLineTurn(random))
            return true;
    return false;
}

bool CTileBoard::SlidesIntoBlank() const
{
    return (m_s.m_nMoveFlags & TILE_MOVE_SLIDE) && m_s.m_nBlankTile != TILE_NONE;
}

bool CTileBoard::RandomSwap(CTileRandom* random)
{
    const uint32_t n = CellCount();
    for (uint32_t tries = 0; tries < PAIR_DRAWS_PER_CELL * n; tries++) {
        const uint32_t a = Scaled(random->Next(), n);
        uint32_t b = Scaled(random->Next(), n);
        // One redraw, then the next cell, so a and b always differ: with n = 16, a = b = 15 ends
        // as b = 0.
        if (b == a)
            b = Scaled(random->Next(), n);
        if (b == a)
            b = (a + 1) % n;
        if (AreLinked(a, b)) {
            SwapCells(a, b);
            return true;
        }
    }
    // Sparse lists: two members of the first list that holds two or more.
    for (uint32_t l = 0; m_bLinkLists && l < m_s.m_nLinkCount; l++) {
        const uint8_t* list = m_s.m_pLinkLists + (size_t)l * m_s.m_nLinkSize;
        uint32_t members = 0;
        for (uint32_t i = 0; i < n; i++)
            members += list[i] != 0;
        if (members < 2)
            continue;
        // The second draw has one choice fewer and skips over the first, which gives two different
        // members without retrying. With 3 members and first = 1, draws 0 and 1 become 0 and 2.
        uint32_t first = Scaled(random->Next(), members), second = Scaled(random->Next(), members - 1);
        if (second >= first)
            second++;
        uint32_t a = n, b = n;
        // k numbers the members in cell order, turning the two drawn positions into cells. Both
        // lie below the member count, so a and b are always found.
        for (uint32_t i = 0, k = 0; i < n; i++)
            if (list[i]) {
                if (k == first)
                    a = i;
                if (k == second)
                    b = i;
                k++;
            }
        SwapCells(a, b);
        return true;
    }
    return false;
}

bool CTileBoard::RandomSlide(CTileRandom* random)
{
    uint32_t column = 0, row = 0;
    if (!FindBlank(&column, &row))
        return false;
    const uint16_t f = m_s.m_nMoveFlags;
    // In the order up, down, left, right, matching dc and dr below. A direction needs both its
    // axis flag and a neighbour inside the grid.
    const bool allowed[4] = {(f & TILE_MOVE_SLIDE_Y) && row > 0, (f & TILE_MOVE_SLIDE_Y) && row + 1 < m_s.m_nRows,
                             (f & TILE_MOVE_SLIDE_X) && column > 0, (f & TILE_MOVE_SLIDE_X) && column + 1 < m_s.m_nColumns};
    const int32_t dc[4] = {0, 0, -1, 1}, dr[4] = {-1, 1, 0, 0};
    // The top two bits of the draw give a direction from 0 to 3.
    uint32_t d = random->Next() >> 30;
    for (uint32_t draw = 0; draw < KIND_DRAWS && !allowed[d]; draw++)
        d = random->Next() >> 30;
    // If every draw hit a forbidden direction, the next allowed one in order is taken, so the loop
    // above may stay bounded.
    for (uint32_t k = 0; k < 4 && !allowed[d]; k++)
        d = (d + 1) & 3;
    if (!allowed[d])
        return false;
    const uint32_t blank = column + row * m_s.m_nColumns;
    // The blank trades places with its neighbour. In 4 columns a blank at column 1, row 2 is cell
    // 9, and moving up swaps it with cell 5.
    SwapCells(blank, (uint32_t)((int32_t)column + dc[d]) + (uint32_t)((int32_t)row + dr[d]) * m_s.m_nColumns);
    return true;
}

// Half of the draws pick a column and half a row. A forbidden axis returns false without touching
// the grid, and the caller draws again.
bool CTileBoard::RandomLineTurn(CTileRandom* random)
{
    const uint32_t d = random->Next() >> 30;
    if (d < 2 && (m_s.m_nMoveFlags & TILE_MOVE_SLIDE_Y)) {
        const uint32_t column = Scaled(random->Next(), m_s.m_nColumns);
        // Draws 1 to rows - 1 steps, because a full turn would change nothing: 4 rows give 1, 2 or
        // 3.
        TurnColumn(column, (int32_t)Scaled(random->Next(), m_s.m_nRows - 1u) + 1);
        return true;
    }
    if (d >= 2 && (m_s.m_nMoveFlags & TILE_MOVE_SLIDE_X)) {
        const uint32_t row = Scaled(random->Next(), m_s.m_nRows);
        TurnRow(row, (int32_t)Scaled(random->Next(), m_s.m_nColumns - 1u) + 1);
        return true;
    }
    return false;
}

// A board without cells counts as solved. The blank is skipped, turn included; since moves only
// rearrange tiles, it is in its own cell once all the others are.
bool CTileBoard::IsSolved() const
{
    if (!m_s.m_pCells)
        return true;
    for (uint32_t i = 0; i < CellCount(); i++) {
        const SSwitchCell& c = m_s.m_pCells[i];
        if (c.m_nTile == m_s.m_nBlankTile)
            continue;
        if (c.m_nTile != i || c.m_nTurn != 0)
            return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Moves

void CTileBoard::SwapCells(uint32_t a, uint32_t b)
{
    // The whole record changes place, so a tile takes its turn along.
    std::swap(m_s.m_pCells[a], m_s.m_pCells[b]);
}

void CTileBoard::TurnCell(uint32_t cell)
{
    // The turn runs 0, 1, 2, 3 and back to 0, so four calls restore the cell.
    m_s.m_pCells[cell].m_nTurn = (uint8_t)((m_s.m_pCells[cell].m_nTurn + 1) & 3);
}

// Positive steps move tiles towards higher rows, and those pushed off the end come back at the
// other: with 5 rows and 1 step, row 4 goes to row 0. The copy in line is needed because writing
// in place would overwrite tiles not yet moved. The side must not exceed TILE_MAX_SIDE.
void CTileBoard::TurnColumn(uint32_t column, int32_t steps)
{
    const uint32_t rows = m_s.m_nRows, columns = m_s.m_nColumns;
    SSwitchCell line[TILE_MAX_SIDE];
    for (uint32_t r = 0; r < rows; r++)
        line[Wrap((int32_t)r + steps, (int32_t)rows)] = m_s.m_pCells[column + r * columns];
    for (uint32_t r = 0; r < rows; r++)
        m_s.m_pCells[column + r * columns] = line[r];
}

void CTileBoard::TurnRow(uint32_t row, int32_t steps)
{
    const uint32_t columns = m_s.m_nColumns;
    SSwitchCell line[TILE_MAX_SIDE];
    SSwitchCell* cells = m_s.m_pCells + (size_t)row * columns;
    for (uint32_t c = 0; c < columns; c++)
        line[Wrap((int32_t)c + steps, (int32_t)columns)] = cells[c];
    // The cells of a row lie side by side, so the turned line goes back in one copy; a column has
    // to be written cell by cell.
    std::memcpy(cells, line, columns * sizeof(SSwitchCell));
}

// The blank is known by its tile number, not its place, so the cells are searched for it. The
// outputs are written only when it is found.
bool CTileBoard::FindBlank(uint32_t* column, uint32_t* row) const
{
    if (!m_s.m_pCells || m_s.m_nBlankTile == TILE_NONE)
        return false;
    for (uint32_t c = 0; c < m_s.m_nColumns; c++)
        for (uint32_t r = 0; r < m_s.m_nRows; r++)
            if (m_s.m_pCells[c + r * m_s.m_nColumns].m_nTile == m_s.m_nBlankTile) {
                *column = c;
                *row = r;
                return true;
            }
    return false;
}

bool CTileBoard::IsBlankCell(uint32_t cell) const
{
    return m_s.m_pCells && cell < CellCount() && m_s.m_nBlankTile != TILE_NONE &&
           m_s.m_pCells[cell].m_nTile == m_s.m_nBlankTile;
}

// Collects the sides on which the blank borders this cell. The edge tests keep an index from
// running into another row: in 4 columns, the cell left of column 0 in row 1 would be cell 3, at
// the far end of row 0.
uint8_t CTileBoard::BlankNeighbours(uint32_t column, uint32_t row) const
{
    const uint32_t columns = m_s.m_nColumns;
    uint8_t mask = 0;
    if (row > 0 && IsBlankCell(column + (row - 1) * columns))
        mask |= TILE_CELL_UP;
    if (row + 1 < m_s.m_nRows && IsBlankCell(column + (row + 1) * columns))
        mask |= TILE_CELL_DOWN;
    if (column > 0 && IsBlankCell(column - 1 + row * columns))
        mask |= TILE_CELL_LEFT;
    if (column + 1 < columns && IsBlankCell(column + 1 + row * columns))
        mask |= TILE_CELL_RIGHT;
    return mask;
}

void CTileBoard::StartAnimation(int32_t type, int32_t a, int32_t b)
{
    m_s.m_nAnimType = type;
    m_s.m_nAnimCellA = a;
    m_s.m_nAnimCellB = b;
    m_s.m_fAnimProgress = 0.0f;
}

// Returns true only in the step that ends an animation on a solved grid. Between animations it
// does nothing, so the solved flag is not refreshed until one has run out.
bool CTileBoard::Step(double ticks)
{
    if (m_s.m_nAnimType == TILE_ANIM_NONE)
        return false;
    m_s.m_fAnimProgress += (float)(TILE_ANIM_SPEED * ticks);
    // Progress has to pass 1, not just reach it; what goes beyond is dropped by the reset below.
    if (!(m_s.m_fAnimProgress > 1.0f))
        return false;
    m_s.m_nAnimType = TILE_ANIM_NONE;
    m_s.m_nAnimCellA = m_s.m_nAnimCellB = -1;
    m_s.m_fAnimProgress = 0.0f;
    m_s.m_bSolved = IsSolved() ? 1 : 0;
    return m_s.m_bSolved != 0;
}

// ---------------------------------------------------------------------------------------------
// Geometry

void CTileBoard::CentreOf(uint32_t cell, float* x, float* y) const
{
    // Cells are numbered row by row: in 4 columns, cell 9 is column 1, row 2.
    const uint32_t c = cell % m_s.m_nColumns, r = cell / m_s.m_nColumns;
    *x = m_s.m_fGridX + (float)c * m_s.m_fCellWidth + m_s.m_fCellWidth / 2.0f;
    *y = m_s.m_fGridY + (float)r * m_s.m_fCellHeight + m_s.m_fCellHeight / 2.0f;
}

// Both comparisons are strict, so a point exactly on a grid line or outside the grid gives -1.
// With the grid at x = 100 and cells 50 wide, x = 160 lies between 150 and 200, in column 1.
int32_t CTileBoard::CellAt(float x, float y) const
{
    const STileState& s = m_s;
    // Written as negations so that a NaN size is turned away along with zero and negative ones.
    if (!(s.m_fCellWidth > 0.0f) || !(s.m_fCellHeight > 0.0f))
        return -1;
    int32_t column = -1, row = -1;
    for (uint32_t c = 0; c < s.m_nColumns && column < 0; c++)
        if (s.m_fGridX + c * s.m_fCellWidth < x && x < s.m_fGridX + (c + 1) * s.m_fCellWidth)
            column = (int32_t)c;
    for (uint32_t r = 0; r < s.m_nRows && row < 0; r++)
        if (s.m_fGridY + r * s.m_fCellHeight < y && y < s.m_fGridY + (r + 1) * s.m_fCellHeight)
            row = (int32_t)r;
    return column < 0 || row < 0 ? -1 : column + row * s.m_nColumns;
}

// An eighth of the cell's diagonal: a cell of 64 by 48 gives 10.
float CTileBoard::DragThreshold() const
{
    return std::hypot(m_s.m_fCellWidth / 8.0f, m_s.m_fCellHeight / 8.0f);
}

// Tells how far to shift a cell while a press lasts in a sliding game; otherwise the offset is
// zero.
void CTileBoard::DragOffsetOf(uint32_t cell, float* dx, float* dy) const
{
    const STileState& s = m_s;
    *dx = *dy = 0.0f;
    if (s.m_nGameType != TILE_GAME_SLIDE || s.m_nPressCol < 0)
        return;
    const uint32_t column = cell % s.m_nColumns, row = cell / s.m_nColumns;
    // Here the whole dragged column follows the pointer vertically and the whole dragged row
    // horizontally, so the cell where they cross gets both offsets. A dragged column or row of -1
    // matches no cell.
    if (s.m_nMoveFlags & TILE_MOVE_REPEAT) {
        if ((int32_t)column == s.m_nDragCol)
            *dy = s.m_vecDrag[1];
        if ((int32_t)row == s.m_nDragRow)
            *dx = s.m_vecDrag[0];
        return;
    }
    // Without repeat a cell shifts only towards a side set in its flags, with negative y meaning
    // up. A drag to any other side leaves it in place.
    const uint8_t f = s.m_pCells[cell].m_nCellFlags;
    if (((f & TILE_CELL_UP) && s.m_vecDrag[1] < 0.0f) || ((f & TILE_CELL_DOWN) && s.m_vecDrag[1] > 0.0f))
        *dy = s.m_vecDrag[1];
    if (((f & TILE_CELL_LEFT) && s.m_vecDrag[0] < 0.0f) || ((f & TILE_CELL_RIGHT) && s.m_vecDrag[0] > 0.0f))
        *dx = s.m_vecDrag[0];
}
