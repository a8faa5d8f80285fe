// The match-3 board's rules: neighbour counts and legal swaps and slides, the moves themselves,
// matches, falls with refills, and the count of moves left.
#include <utility>

#include "HiddenObjects/src.v3/levels/Match3Board.h"

// ---------------------------------------------------------------------------------------------
// Neighbour counts

bool CMatch3Board::CountLine(int32_t c, int32_t r, int32_t dc, int32_t dr, int32_t shift, int32_t n, int32_t kind,
                             int32_t ignore1, int32_t ignore2) const
{
    // Walks up to n steps both ways from the place and counts pieces of the kind, adding both
    // sides together. With n = 2, one match on each side is as good as two on one side. The piece
    // at the place itself is not looked at, so callers can ask about a piece that is not there
    // yet.
    const int32_t columns = m_s.m_nColumns, rows = m_s.m_nRows;
    const int32_t length = dc ? columns : rows;
    if (!m_s.m_pCells || !length)
        return false;
    const int32_t position = dc ? c : r;
    int32_t count = 0;
    for (int32_t direction = -1; direction <= 1; direction += 2)
        for (int32_t step = 1; step <= n; step++) {
            const int32_t p = position + direction * step;
            // Places end at the border; the wrap-around below applies just to where a shifted
            // piece comes from.
            if (p < 0 || p >= length)
                break;
            // Reads the line as if it had already slid by shift. The 64-bit sum cannot overflow,
            // and a negative remainder is brought back into range: with length 6, place 1 and
            // shift -3 the remainder is -2, so the piece comes from 4.
            int32_t source = (int32_t)(((int64_t)p + shift) % length);
            if (source < 0)
                source += length;
            const int32_t cell = dc ? source + r * columns : c + source * columns;
            // An ignored cell ends the walk, as its piece is taken to have left.
            if (cell == ignore1 || cell == ignore2)
                break;
            const SMatch3Cell& piece = m_s.m_pCells[cell];
            // A piece that is not in place is stepped over: it neither counts nor ends the run.
            if (piece.m_nState != MATCH3_CELL_IN_PLACE)
                continue;
            if (piece.m_nKind != kind)
                break;
            count++;
        }
    return count >= n;
}

bool CMatch3Board::RowNeighbours(int32_t c, int32_t r, int32_t shift, int32_t n, int32_t kind, int32_t ignore1,
                                 int32_t ignore2) const
{
    return CountLine(c, r, 1, 0, shift, n, kind, ignore1, ignore2);
}

bool CMatch3Board::ColumnNeighbours(int32_t c, int32_t r, int32_t shift, int32_t n, int32_t kind, int32_t ignore1,
                                    int32_t ignore2) const
{
    return CountLine(c, r, 0, 1, shift, n, kind, ignore1, ignore2);
}

// Two matching neighbours plus the piece itself make a run of three. Row and column are asked
// separately, so one match beside and one above are not enough.
bool CMatch3Board::MakesRun(int32_t c, int32_t r, int32_t kind, int32_t ignore1, int32_t ignore2) const
{
    return RowNeighbours(c, r, 0, 2, kind, ignore1, ignore2) || ColumnNeighbours(c, r, 0, 2, kind, ignore1, ignore2);
}

// Tests a slide without changing the board. A negative column selects the row; for every place on
// the line, the piece that would arrive there is looked for in a run.
bool CMatch3Board::SlideMakesRun(int32_t column, int32_t row, int32_t shift) const
{
    const int32_t columns = m_s.m_nColumns, rows = m_s.m_nRows;
    if (!m_s.m_pCells || !columns || !rows)
        return false;
    const bool isRow = column < 0;
    if ((isRow && (row < 0 || row >= rows)) || (!isRow && column >= columns))
        return false;
    const int32_t length = isRow ? columns : rows;
    for (int32_t p = 0; p < length; p++) {
        int32_t source = (int32_t)(((int64_t)p + shift) % length);
        if (source < 0)
            source += length;
        const int32_t cell = isRow ? source + row * columns : column + source * columns;
        const int32_t kind = m_s.m_pCells[cell].m_nKind;
        // Along the sliding line the neighbours are read with the same shift, while the crossing
        // lines stay put and are read with shift 0.
        if (isRow ? RowNeighbours(p, row, shift, 2, kind, cell, -1) || ColumnNeighbours(p, row, 0, 2, kind, cell, -1)
                  : ColumnNeighbours(column, p, shift, 2, kind, cell, -1) ||
                        RowNeighbours(column, p, 0, 2, kind, cell, -1))
            return true;
    }
    return false;
}

bool CMatch3Board::AreNeighbours(int32_t a, int32_t b) const
{
    if (!IsWithin(a) || !IsWithin(b))
        return false;
    const int32_t columns = m_s.m_nColumns;
    // Columns and rows are compared instead of indices, because consecutive indices can lie on
    // different rows: with 8 columns, cells 7 and 8 are (7, 0) and (0, 1) and do not touch.
    const int32_t dc = a % columns - b % columns, dr = a / columns - b / columns;
    return (dc == 0 && (dr == 1 || dr == -1)) || (dr == 0 && (dc == 1 || dc == -1));
}

bool CMatch3Board::IsLegalSwap(int32_t a, int32_t b) const
{
    if (!AreNeighbours(a, b))
        return false;
    const int32_t columns = m_s.m_nColumns;
    const SMatch3Cell &pa = m_s.m_pCells[a], &pb = m_s.m_pCells[b];
    // Swapping equal kinds would leave the board looking the same.
    if (pa.m_nKind == pb.m_nKind)
        return false;
    // Each piece is tried at the other's place with both cells ignored. In a row 1 2 1, moving the
    // last piece to the middle would otherwise count its own old place as a second neighbour and
    // report a run that the result 1 1 2 does not have.
    return MakesRun(a % columns, a / columns, pb.m_nKind, a, b) || MakesRun(b % columns, b / columns, pa.m_nKind, a, b);
}

// ---------------------------------------------------------------------------------------------
// Moves

void CMatch3Board::SwapCells(int32_t a, int32_t b)
{
    if (IsWithin(a) && IsWithin(b))
        std::swap(m_s.m_pCells[a], m_s.m_pCells[b]);
}

// Moves every piece up by steps, wrapping at the ends: with 6 rows and 2 steps, row 0 goes to row
// 4. The direction must agree with the shift in SlideMakesRun, or the slide carried out would
// differ from the one tested.
void CMatch3Board::RotateColumn(int32_t column, int32_t steps)
{
    const int32_t columns = m_s.m_nColumns, rows = m_s.m_nRows;
    if (!m_s.m_pCells || column < 0 || column >= columns || !rows)
        return;
    // The line is copied first, as writing in place would overwrite pieces not yet moved.
    std::vector<SMatch3Cell> line((size_t)rows);
    for (int32_t r = 0; r < rows; r++)
        line[(size_t)r] = Cell(column, r);
    for (int32_t r = 0; r < rows; r++) {
        int32_t to = (int32_t)(((int64_t)r - steps) % rows);
        Cell(column, to < 0 ? to + rows : to) = line[(size_t)r];
    }
}

// The same for a row: positive steps move the pieces towards column 0.
void CMatch3Board::RotateRow(int32_t row, int32_t steps)
{
    const int32_t columns = m_s.m_nColumns, rows = m_s.m_nRows;
    if (!m_s.m_pCells || row < 0 || row >= rows || !columns)
        return;
    std::vector<SMatch3Cell> line((size_t)columns);
    for (int32_t c = 0; c < columns; c++)
        line[(size_t)c] = Cell(c, row);
    for (int32_t c = 0; c < columns; c++) {
        int32_t to = (int32_t)(((int64_t)c - steps) % columns);
        Cell(to < 0 ? to + columns : to, row) = line[(size_t)c];
    }
}

// ---------------------------------------------------------------------------------------------
// Matches, falls and moves left

uint32_t CMatch3Board::MarkLine(bool rows)
{
    const int32_t columns = m_s.m_nColumns, rowCount = m_s.m_nRows;
    const int32_t lines = rows ? rowCount : columns, length = rows ? columns : rowCount;
    uint32_t marked = 0;
    auto at = [&](int32_t line, int32_t p) -> SMatch3Cell& {
        return rows ? m_s.m_pCells[p + line * columns] : m_s.m_pCells[line + p * columns];
    };
    for (int32_t line = 0; line < lines; line++) {
        int32_t kind = -1, count = 0, start = 0;
        for (int32_t p = 0; p < length; p++) {
            const SMatch3Cell& cell = at(line, p);
            // Cells already matched take part, so a piece marked in a row can still complete a
            // column. Cells in other states are passed over without ending the run.
            if (cell.m_nState != MATCH3_CELL_IN_PLACE && cell.m_nState != MATCH3_CELL_MATCHED)
                continue;
            if (cell.m_nKind != kind) {
                kind = cell.m_nKind;
                count = 0;
                start = p;
                continue;
            }
            // The count leaves out the first piece of the run, so 2 is reached at the third.
            if (++count < 2)
                continue;
            for (int32_t q = start; q <= p; q++) {
                SMatch3Cell& run = at(line, q);
                // A longer run is walked again from its start at each further piece; the state
                // test keeps marked cells from counting twice. A run of four adds 3 and then 1.
                if (run.m_nState == MATCH3_CELL_IN_PLACE && run.m_nKind == kind) {
                    run.m_nState = MATCH3_CELL_MATCHED;
                    marked++;
                }
            }
        }
    }
    return marked;
}

uint32_t CMatch3Board::FindMatches()
{
    if (!m_s.m_pCells)
        return 0;
    // A cell shared by a row and a column counts once, in whichever pass reaches it first: two
    // crossing runs of three give 5. The total is therefore the same in either order.
    const uint32_t marked = MarkLine(true) + MarkLine(false);
    if (!marked)
        return 0;
    // Points are given per marked cell, summed in 64 bits and capped at the goal: score 95 with 5
    // cells at 2 points and a goal of 100 becomes 100.
    const int64_t score = (int64_t)m_s.m_nScore + (int64_t)marked * m_s.m_nPointsPerMatch;
    m_s.m_nScore = (int32_t)(score > m_s.m_nPointsToWin ? m_s.m_nPointsToWin : score);
    CheckWin();
    m_events.matches.push_back(marked);
    return marked;
}

void CMatch3Board::CheckWin()
{
    // The over flag keeps the win from being reported again while it stays set.
    if (m_s.m_nScore >= m_s.m_nPointsToWin && !m_s.m_bOver) {
        m_s.m_bOver = 1;
        m_events.won = true;
    }
}

// Packs each column downwards and then fills the matched cells left above with new pieces. The
// pieces get their final cells at once; the fall offset holds the distance they still have to
// fall.
void CMatch3Board::DropAndRefill()
{
    const int32_t columns = m_s.m_nColumns, rows = m_s.m_nRows;
    const float h = m_s.m_fCellHeight;
    if (!m_s.m_pCells)
        return;
    for (int32_t c = 0; c < columns; c++) {
        // The lowest row not yet filled by a piece in place.
        int32_t write = rows - 1;
        for (int32_t r = rows - 1; r >= 0; r--) {
            if (Cell(c, r).m_nState != MATCH3_CELL_IN_PLACE)
                continue;
            if (write != r) {
                // State and offset are set before the swap because they travel with the piece. The
                // matched cell goes up in exchange, ready for the refill.
                Cell(c, r).m_nState = MATCH3_CELL_FALLING;
                Cell(c, r).m_fFallOffset = (float)(write - r) * h;
                std::swap(Cell(c, r), Cell(c, write));
            }
            write--;
        }
        int32_t fresh = 0;
        for (int32_t r = rows - 1; r >= 0; r--) {
            SMatch3Cell& cell = Cell(c, r);
            if (cell.m_nState != MATCH3_CELL_MATCHED)
                continue;
            fresh++;
            cell.m_nState = MATCH3_CELL_FALLING;
            // Starts the new pieces stacked above the board. With matched cells in rows 1 and 0,
            // both fall 2 rows, from rows -1 and -2.
            cell.m_fFallOffset = (float)(r + fresh) * h;
            cell.m_nKind = (int16_t)NewKind();
        }
    }
}

// Moves all cells of one state to another and clears their fall offset, so they rest exactly on
// their cells.
void CMatch3Board::ReplaceCellState(int32_t from, int32_t to)
{
    for (uint32_t i = 0; m_s.m_pCells && i < CellCount(); i++)
        if (m_s.m_pCells[i].m_nState == from) {
            m_s.m_pCells[i].m_fFallOffset = 0.0f;
            m_s.m_pCells[i].m_nState = to;
        }
}

// Tries every neighbouring pair once, to the right and downwards. The flag goes to the piece that
// would complete a run at the other's place, not to the place.
void CMatch3Board::CountSwitchMoves(uint8_t* flags)
{
    const int32_t columns = m_s.m_nColumns, rows = m_s.m_nRows;
    auto test = [&](int32_t c1, int32_t r1, int32_t c2, int32_t r2) {
        const int32_t a = c1 + r1 * columns, b = c2 + r2 * columns;
        if (!flags[b] && MakesRun(c1, r1, m_s.m_pCells[b].m_nKind, a, b))
            flags[b] = 1;
        if (!flags[a] && MakesRun(c2, r2, m_s.m_pCells[a].m_nKind, a, b))
            flags[a] = 1;
    };
    for (int32_t r = 0; r < rows; r++)
        for (int32_t c = 0; c + 1 < columns; c++)
            test(c, r, c + 1, r);
    for (int32_t r = 0; r + 1 < rows; r++)
        for (int32_t c = 0; c < columns; c++)
            test(c, r, c, r + 1);
}

// Tries every piece one cell away in four directions, wrapping at the borders.
void CMatch3Board::CountOneCellMoves(uint8_t* flags)
{
    const int32_t columns = m_s.m_nColumns, rows = m_s.m_nRows;
    const int32_t offsets[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
    for (int32_t r = 0; r < rows; r++)
        for (int32_t c = 0; c < columns; c++)
            for (const auto& o : offsets) {
                // Adding the size first keeps the remainder from going negative: column -1 of 8
                // becomes 7.
                const int32_t hc = (c + o[0] + columns) % columns, hr = (r + o[1] + rows) % rows;
                const int32_t e = c + r * columns, h = hc + hr * columns;
                const int32_t ke = m_s.m_pCells[e].m_nKind, kh = m_s.m_pCells[h].m_nKind;
                const bool horizontal = o[0] != 0;
                auto run = [&](int32_t cc, int32_t rr, int32_t kind) {
                    // The whole line moves together, so the run is looked for across the direction
                    // of the slide.
                    return horizontal ? ColumnNeighbours(cc, rr, 0, 2, kind, -1, -1)
                                      : RowNeighbours(cc, rr, 0, 2, kind, -1, -1);
                };
                if (!flags[h] && run(c, r, kh))
                    flags[h] = 1;
                if (!flags[e] && run(hc, hr, ke))
                    flags[e] = 1;
            }
}

// A free slide can bring a piece to any other place on its line, so each of those places is tested
// for a run across the line.
void CMatch3Board::CountSlideMoves(uint8_t* flags)
{
    const int32_t columns = m_s.m_nColumns, rows = m_s.m_nRows;
    auto kindAt = [&](int32_t c, int32_t r) { return (int32_t)Cell(c, r).m_nKind; };
    for (int32_t r = 0; r < rows; r++)
        for (int32_t c1 = 0; c1 < columns; c1++)
            for (int32_t c2 = 0; c2 < columns; c2++) {
                const int32_t a = c1 + r * columns;
                if (c1 != c2 && !flags[a] && ColumnNeighbours(c2, r, 0, 2, kindAt(c1, r), -1, -1))
                    flags[a] = 1;
            }
    for (int32_t c = 0; c < columns; c++)
        for (int32_t r1 = 0; r1 < rows; r1++)
            for (int32_t r2 = 0; r2 < rows; r2++) {
                const int32_t a = c + r1 * columns;
                if (r1 != r2 && !flags[a] && RowNeighbours(c, r2, 0, 2, kindAt(c, r1), -1, -1))
                    flags[a] = 1;
            }
    // A piece at one end joins the two at the other end through the wrap-around.
    if (rows > 3 && columns >= 3)
        for (int32_t r = 0; r < rows; r++) {
            const int32_t last = columns - 1;
            // In a row 1 1 2 3 1, sliding right by one brings the last piece to the front and
            // gives 1 1 1 2 3.
            if (kindAt(0, r) == kindAt(last, r) && kindAt(1, r) == kindAt(last, r))
                flags[last + r * columns] = 1;
            if (kindAt(last, r) == kindAt(0, r) && kindAt(last - 1, r) == kindAt(0, r))
                flags[r * columns] = 1;
        }
    if (columns > 3 && rows >= 3)
        for (int32_t c = 0; c < columns; c++) {
            const int32_t last = rows - 1;
            if (kindAt(c, 0) == kindAt(c, last) && kindAt(c, 1) == kindAt(c, last))
                flags[c + last * columns] = 1;
            if (kindAt(c, last) == kindAt(c, 0) && kindAt(c, last - 1) == kindAt(c, 0))
                flags[c] = 1;
        }
}

// Counts the pieces that can make a run, not the separate moves: a piece with several moves, or
// one movable by both swap and slide, counts once. The answer is also stored in each cell.
uint32_t CMatch3Board::CountPossibleMoves()
{
    const uint32_t n = CellCount();
    if (!m_s.m_pCells || !n)
        return 0;
    std::vector<uint8_t> flags(n, 0);
    if (m_s.m_nGameType & MATCH3_PLAY_SWITCH)
        CountSwitchMoves(flags.data());
    if ((m_s.m_nGameType & MATCH3_PLAY_SLIDE) && (m_s.m_nGameType & MATCH3_PLAY_ONE_CELL))
        CountOneCellMoves(flags.data());
    else if (m_s.m_nGameType & MATCH3_PLAY_SLIDE)
        CountSlideMoves(flags.data());
    uint32_t count = 0;
    for (uint32_t i = 0; i < n; i++) {
        m_s.m_pCells[i].m_bMovable = flags[i];
        count += flags[i];
    }
    return count;
}
