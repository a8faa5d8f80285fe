// The match-3 board's pointer: presses, drags, releases and clicks in board coordinates become
// line slides (with wrap-around, or by one cell) and swaps of neighbours (dragged or clicked).
#include <cmath>

#include "HiddenObjects/src.v3/levels/Match3Board.h"

namespace {

// A NaN value passes through unchanged, because both comparisons are false for it.
float Clamp(float v, float low, float high)
{
    return v < low ? low : (v > high ? high : v);
}

}  // namespace

// Splits the index into column and row, then adds half a cell. With 8 columns, cell 10 is column
// 2, row 1, so its centre lies 2.5 cell widths and 1.5 cell heights from the origin.
void CMatch3Board::CentreOf(int32_t cell, float* x, float* y) const
{
    // A board with no columns counts as one column, which keeps the modulo and division below from
    // dividing by zero.
    const int32_t columns = m_s.m_nColumns ? m_s.m_nColumns : 1;
    *x = m_s.m_fOriginX + ((float)(cell % columns) + 0.5f) * m_s.m_fCellWidth;
    *y = m_s.m_fOriginY + ((float)(cell / columns) + 0.5f) * m_s.m_fCellHeight;
}

// Answers the cell index, or -1 for a point off the board, on a grid line, or on a board without
// cells or a positive cell size.
int32_t CMatch3Board::HitCell(float x, float y) const
{
    const SMatch3State& s = m_s;
    // The negated comparisons also refuse NaN sizes, which a plain "<= 0" test would let through
    // to the division.
    if (!s.m_pCells || !(s.m_fCellWidth > 0.0f) || !(s.m_fCellHeight > 0.0f))
        return -1;
    const float u = (x - s.m_fOriginX) / s.m_fCellWidth, v = (y - s.m_fOriginY) / s.m_fCellHeight;
    if (!(u > 0.0f && u < (float)s.m_nColumns && v > 0.0f && v < (float)s.m_nRows))
        return -1;
    // Both values are above zero here, so truncation is the same as rounding down.
    const int32_t c = (int32_t)u, r = (int32_t)v;
    // Strict bounds: a point on a line between two cells is on neither.
    if (s.m_fOriginX + (float)c * s.m_fCellWidth >= x || s.m_fOriginY + (float)r * s.m_fCellHeight >= y)
        return -1;
    return c + r * s.m_nColumns;
}

// Forgets the press and its drag. The selected cell and the swap offset are left alone, since a
// click selection has to outlive the press that made it.
void CMatch3Board::ClearPointer()
{
    m_s.m_nPressedCol = m_s.m_nPressedRow = -1;
    m_s.m_vecSlide[0] = m_s.m_vecSlide[1] = 0.0f;
    m_s.m_fLongestDrag = 0.0f;
    m_s.m_vecLastPointer[0] = m_s.m_vecLastPointer[1] = 0.0f;
    m_s.m_nPrevSelected = -1;
}

// Starts a new press. The pointer position is stored before the hit test, so a later Move measures
// from here even when the press missed the board.
QSTATUS CMatch3Board::Press(float x, float y)
{
    SMatch3State& s = m_s;
    ClearPointer();
    s.m_vecSwapOffset[0] = s.m_vecSwapOffset[1] = 0.0f;
    s.m_vecLastPointer[0] = x;
    s.m_vecLastPointer[1] = y;
    const int32_t cell = HitCell(x, y);
    if (cell < 0)
        return QS_FAIL;
    s.m_nPressedCol = cell % s.m_nColumns;
    s.m_nPressedRow = cell / s.m_nColumns;
    if (s.m_nGameType & (MATCH3_PLAY_SLIDE | MATCH3_PLAY_ONE_CELL))
        return QS_OK;
    if (s.m_nGameType & MATCH3_PLAY_SWITCH) {
        // Move drops the selection while dragging, so it is kept here for ReleaseSwitch to restore
        // if the press turns out to be a click.
        s.m_nPrevSelected = s.m_nSelected;
        return QS_OK;
    }
    return QS_FAIL;
}

// Limits a point to half a cell beyond the pressed cell on each side, so a long drag still lands
// in the adjacent cell. With origin 0, width 10 and pressed column 2, x stays within 15 to 35.
void CMatch3Board::ClampToPressBand(float* x, float* y) const
{
    const SMatch3State& s = m_s;
    const float w = s.m_fCellWidth, h = s.m_fCellHeight;
    *x = Clamp(*x, s.m_fOriginX + ((float)s.m_nPressedCol - 0.5f) * w, s.m_fOriginX + ((float)s.m_nPressedCol + 1.5f) * w);
    *y = Clamp(*y, s.m_fOriginY + ((float)s.m_nPressedRow - 0.5f) * h, s.m_fOriginY + ((float)s.m_nPressedRow + 1.5f) * h);
}

QSTATUS CMatch3Board::Move(float x, float y)
{
    SMatch3State& s = m_s;
    const float dx = x - s.m_vecLastPointer[0], dy = y - s.m_vecLastPointer[1];
    s.m_vecLastPointer[0] = x;
    s.m_vecLastPointer[1] = y;
    // One of the two is -1 once a slide has chosen its line, so either one being set still means a
    // press.
    const bool pressed = s.m_nPressedCol >= 0 || s.m_nPressedRow >= 0;
    if (PlaysSlide()) {
        if (pressed) {
            if (s.m_nPressedCol >= 0 && s.m_nPressedRow >= 0) {
                // The first move chooses the line: the column when it goes at least as far down
                // as across.
                if (std::fabs(dy) >= std::fabs(dx))
                    s.m_nPressedRow = -1;
                else
                    s.m_nPressedCol = -1;
            }
            if (s.m_nPressedRow < 0)
                s.m_vecSlide[1] += dy;
            else
                s.m_vecSlide[0] += dx;
            if (s.m_nGameType & MATCH3_PLAY_ONE_CELL) {
                // The stored offset itself is limited, not just its display, so dragging back
                // takes effect at once instead of first undoing the excess.
                s.m_vecSlide[0] = Clamp(s.m_vecSlide[0], -s.m_fCellWidth, s.m_fCellWidth);
                s.m_vecSlide[1] = Clamp(s.m_vecSlide[1], -s.m_fCellHeight, s.m_fCellHeight);
            }
        }
        m_events.hintRemoved = true;
    } else if (PlaysSwitch()) {
        s.m_nSelected = -1;
        s.m_vecSlide[0] += dx;
        s.m_vecSlide[1] += dy;
        if (s.m_nPressedCol >= 0 && s.m_nPressedRow >= 0) {
            float cx = x, cy = y;
            ClampToPressBand(&cx, &cy);
            const int32_t cell = HitCell(cx, cy), pressedCell = s.m_nPressedCol + s.m_nPressedRow * s.m_nColumns;
            // The limited point can still fall in a diagonal cell at a corner, or off the board;
            // AreNeighbours rejects these and nothing is selected.
            if (cell != pressedCell && AreNeighbours(cell, pressedCell))
                s.m_nSelected = (int16_t)cell;
        }
    }
    // The greatest distance is kept rather than the last one, so a drag that returns near its
    // start still counts as long.
    const float length = std::sqrt(s.m_vecSlide[0] * s.m_vecSlide[0] + s.m_vecSlide[1] * s.m_vecSlide[1]);
    if (length > s.m_fLongestDrag)
        s.m_fLongestDrag = length;
    return QS_OK;
}

// Smallest count n of cells with |offset| <= (n + 0.5) cells.
static int32_t CellsMoved(float offset, float size)
{
    // For size 10, an offset of 17 gives 1.2 and rounds up to 2 cells; an offset of exactly 25
    // gives 2.
    const float cells = std::fabs(offset) / size - 0.5f;
    const float n = std::ceil(cells);
    // The negated test also turns NaN into 1, and the cap keeps the conversion to an integer in
    // range.
    return !(n > 1.0f) ? 1 : (n > 255.0f ? 255 : (int32_t)n);
}

// Ends a line slide. A drag of at most half a cell changes nothing; a longer one is tried on the
// unchanged board first, and the line is rotated only if that makes a run.
void CMatch3Board::ReleaseSlide()
{
    SMatch3State& s = m_s;
    const float dx = s.m_vecSlide[0], dy = s.m_vecSlide[1], w = s.m_fCellWidth, h = s.m_fCellHeight;
    int32_t column = -1, row = -1, shift = 0;
    float value = 0.0f;
    if (s.m_nPressedCol >= 0 && (dy < -h / 2.0f || dy > h / 2.0f)) {
        column = s.m_nPressedCol;
        // A positive shift means a place takes its piece from further down, so an upward drag
        // (negative dy) gives a positive shift. With height 10, dy -17 gives shift 2: row 0
        // receives the piece of row 2, as RotateColumn does it.
        shift = dy < 0.0f ? CellsMoved(dy, h) : -CellsMoved(dy, h);
        value = dy;
    } else if (s.m_nPressedRow >= 0 && (dx < -w / 2.0f || dx > w / 2.0f)) {
        row = s.m_nPressedRow;
        shift = dx < 0.0f ? CellsMoved(dx, w) : -CellsMoved(dx, w);
        value = dx;
    } else {
        return;
    }
    s.m_nSelected = -1;
    if (!SlideMakesRun(column, row, shift)) {
        StartState(MATCH3_LINE_SETTLING, column, row);
        // Keeps how far the line was dragged, as the board itself was not changed.
        s.m_fAnimValue = value;
        return;
    }
    if (column >= 0)
        RotateColumn(column, shift);
    else
        RotateRow(row, shift);
    StartState(MATCH3_CLEARING, -1, -1);
    FindMatches();
}

// Keeps the part of the drag a refused swap may show: at most one cell, nothing towards a border
// the piece touches, and one axis. For column 0, 40 by 40 cells and a drag of (-30, 12), x becomes
// 0 and the offset is (0, 12).
void CMatch3Board::RefusedSwapOffset()
{
    SMatch3State& s = m_s;
    const float w = s.m_fCellWidth, h = s.m_fCellHeight;
    float x = Clamp(s.m_vecSlide[0], s.m_nPressedCol == 0 ? 0.0f : -w, s.m_nPressedCol == s.m_nColumns - 1 ? 0.0f : w);
    float y = Clamp(s.m_vecSlide[1], s.m_nPressedRow == 0 ? 0.0f : -h, s.m_nPressedRow == s.m_nRows - 1 ? 0.0f : h);
    if (std::fabs(x) >= std::fabs(y))
        y = 0.0f;
    else
        x = 0.0f;
    s.m_vecSwapOffset[0] = x;
    s.m_vecSwapOffset[1] = y;
}

void CMatch3Board::ReleaseSwitch(float x, float y, Match3Sound* sound, bool* clicked)
{
    SMatch3State& s = m_s;
    const int32_t pressed = s.m_nPressedCol + s.m_nPressedRow * s.m_nColumns;
    float cx = x, cy = y;
    ClampToPressBand(&cx, &cy);
    // An eighth of the cell's diagonal: 6.25 for cells of 30 by 40.
    const float threshold = std::sqrt(s.m_fCellWidth * s.m_fCellWidth + s.m_fCellHeight * s.m_fCellHeight) / 8.0f;
    const int32_t cell = HitCell(cx, cy);
    // Returning to the pressed cell makes a click however far the drag went.
    if (cell >= 0 && (!(s.m_fLongestDrag > threshold) || cell == pressed)) {
        s.m_nSelected = s.m_nPrevSelected;
        // Click gets the unlimited point and tests it again, so a short drag that ended over
        // another cell fails there, without sound and with the old selection restored.
        Click(x, y, sound);
        *clicked = true;
        return;
    }
    s.m_nSelected = -1;
    if (cell >= 0 && IsLegalSwap(pressed, cell)) {
        SwapCells(pressed, cell);
        s.m_vecSwapOffset[0] = s.m_vecSwapOffset[1] = 0.0f;
        StartState(MATCH3_DRAG_SWAP, pressed, cell);
        return;
    }
    RefusedSwapOffset();
    StartState(MATCH3_DRAG_SWAP_REFUSED, pressed, cell);
}

QSTATUS CMatch3Board::Release(float x, float y, Match3Sound* sound)
{
    SMatch3State& s = m_s;
    *sound = MATCH3_SOUND_NONE;
    // Taken before the handlers run, because a successful Click clears the press.
    const bool pressed = s.m_nPressedCol >= 0 || s.m_nPressedRow >= 0;
    bool clicked = false;
    if (PlaysSlide() && pressed)
        ReleaseSlide();
    else if (PlaysSwitch() && s.m_nPressedCol >= 0 && s.m_nPressedRow >= 0)
        ReleaseSwitch(x, y, sound, &clicked);
    // Click has already chosen its own sound; for the other releases the state just started tells
    // a refused swap from the rest.
    if (pressed && !clicked)
        *sound = s.m_nState == MATCH3_DRAG_SWAP_REFUSED ? MATCH3_SOUND_NULL : MATCH3_SOUND_CLICK;
    // Has to come last, since the handlers above read the press and the slide.
    ClearPointer();
    return QS_OK;
}

void CMatch3Board::StartClickSwap(int32_t s, int32_t f, bool legal)
{
    if (legal) {
        SwapCells(s, f);
        StartState(MATCH3_CLICK_SWAP, s, f);
        m_events.hintRemoved = true;
    } else {
        StartState(MATCH3_CLICK_SWAP_REFUSED, s, f);
    }
}

QSTATUS CMatch3Board::Click(float x, float y, Match3Sound* sound)
{
    SMatch3State& s = m_s;
    *sound = MATCH3_SOUND_NONE;
    const int32_t f = HitCell(x, y);
    // The click must end on the cell where it was pressed. A press that has already chosen a slide
    // line has a -1 here and fails too.
    if (f < 0 || s.m_nPressedCol < 0 || s.m_nPressedRow < 0 || f != s.m_nPressedCol + s.m_nPressedRow * s.m_nColumns)
        return QS_FAIL;
    // With a cell selected, clicking it again drops the selection, clicking a neighbour tries the
    // swap, and clicking elsewhere moves the selection there.
    if (f == s.m_nSelected) {
        s.m_nSelected = -1;
        *sound = MATCH3_SOUND_CLICK;
    } else if (s.m_nSelected < 0) {
        if (PlaysSwitch()) {
            s.m_nSelected = (int16_t)f;
            *sound = MATCH3_SOUND_CLICK;
        }
    } else if (PlaysSwitch() && AreNeighbours(s.m_nSelected, f)) {
        const bool legal = IsLegalSwap(s.m_nSelected, f);
        StartClickSwap(s.m_nSelected, f, legal);
        s.m_nSelected = -1;
        *sound = legal ? MATCH3_SOUND_CLICK : MATCH3_SOUND_NULL;
    } else {
        s.m_nSelected = (int16_t)f;
        *sound = MATCH3_SOUND_CLICK;
    }
    ClearPointer();
    return QS_OK;
}
