// The pointer on the tile board: a press picks the cell, moves drag a tile or a line, a release
// drops, slides or turns, and a click selects, swaps, slides or turns one tile.
#include <cmath>

#include "HiddenObjects/src.v3/levels/TileBoard.h"

namespace {

// The defaults fit a step that makes no sound and solves nothing, so callers name only what
// differs.
STileOutcome Outcome(QSTATUS status, TileSound sound = TILE_SOUND_NONE, bool solved = false)
{
    return STileOutcome{status, sound, solved};
}

float Clamp(float v, float limit)
{
    return v < -limit ? -limit : (v > limit ? limit : v);
}

// Brings v within [-length, length] by whole lengths.
float WrapInto(float v, float length)
{
    // The negated comparison also turns away a NaN length. An infinite v would stay infinite in
    // the loops below and they would not end.
    if (!(length > 0.0f) || !std::isfinite(v))
        return 0.0f;
    // With length 300, v = 650 goes to 350 and then 50; v = 300 stays as it is, because the bounds
    // belong to the range.
    while (v > length)
        v -= length;
    while (v < -length)
        v += length;
    return v;
}

// Whole steps of a line drag: its size in cells, halves rounded down.
int32_t DragSteps(float offset, float size)
{
    const float cells = std::fabs(offset) / size;
    // Taking half a cell off before rounding up makes exact halves fall towards zero. With size
    // 100, an offset of 150 gives ceil(1.0) = 1 step, and -160 gives ceil(1.1) = 2, returned as
    // -2.
    const int32_t steps = (int32_t)std::ceil(cells - 0.5f);
    return offset < 0.0f ? -steps : steps;
}

}  // namespace

QSTATUS CTileBoard::Press(float x, float y)
{
    STileState& s = m_s;
    if (!s.m_pCells)
        return QS_FAIL;
    // Flags of the previous press have to go first, since MarkSlideLines only adds bits to what is
    // there.
    for (uint32_t i = 0; i < CellCount(); i++)
        s.m_pCells[i].m_nCellFlags = 0;
    EndPress();
    // Stored before the cell test, so the first Move measures its delta from the place of the
    // press, even if that lies outside the grid.
    s.m_vecLastPointer[0] = x;
    s.m_vecLastPointer[1] = y;
    const int32_t cell = CellAt(x, y);
    if (cell < 0)
        return QS_FAIL;
    const uint32_t column = (uint32_t)cell % s.m_nColumns, row = (uint32_t)cell / s.m_nColumns;
    s.m_nPressCol = s.m_nDragCol = (int32_t)column;
    s.m_nPressRow = s.m_nDragRow = (int32_t)row;
    // The press cell is already recorded here, so after a QS_FAIL for the blank later steps still
    // see a press. Click turns the blank away itself, and SlideLine finds no distance between
    // press and blank.
    if (IsBlankCell((uint32_t)cell))
        return QS_FAIL;
    switch (s.m_nGameType) {
    case TILE_GAME_SWITCH:
        // Move uses m_nSelected to mark the cell under a dragged tile, so the real selection is
        // kept aside for Release to put back when the drag turns out to be a click.
        s.m_nSavedSelected = s.m_nSelected;
        return QS_OK;
    case TILE_GAME_SLIDE:
        // Cell flags serve only tiles that slide into the blank. A cyclic drag is identified by
        // m_nDragCol or m_nDragRow instead.
        if ((s.m_nMoveFlags & TILE_MOVE_REPEAT) || !(s.m_nMoveFlags & TILE_MOVE_SLIDE))
            return QS_OK;
        // A tile next to the blank follows the drag alone; the line search is needed only for one
        // further away.
        s.m_pCells[cell].m_nCellFlags = BlankNeighbours(column, row);
        if (!s.m_pCells[cell].m_nCellFlags)
            MarkSlideLines(column, row);
        return QS_OK;
    // A rotate press ends here too. Its stored press cell still matters, because Click accepts no
    // other cell.
    default:
        return QS_FAIL;
    }
}

// The cells between the blank and a pressed tile in line with it follow the drag towards it.
void CTileBoard::MarkSlideLines(uint32_t column, uint32_t row)
{
    const uint32_t columns = m_s.m_nColumns;
    SSwitchCell* cells = m_s.m_pCells;
    // Each scan runs from a grid edge to the pressed tile, and the latch closes at the cell that
    // has the blank just behind it. With the blank in row 0 and the press in row 3 of the same
    // column, the first scan starts marking at row 1 and flags rows 1 to 3. If the blank is not on
    // that side, the latch stays open and nothing is flagged.
    bool on = false;
    for (uint32_t r = 0; r <= row; r++)
        if ((on = on || (BlankNeighbours(column, r) & TILE_CELL_UP)))
            cells[column + r * columns].m_nCellFlags |= TILE_CELL_UP;
    on = false;
    // The counter is signed because the scan may have to run down past row 0 to end.
    for (int32_t r = m_s.m_nRows - 1; r >= (int32_t)row; r--)
        if ((on = on || (BlankNeighbours(column, (uint32_t)r) & TILE_CELL_DOWN)))
            cells[column + (uint32_t)r * columns].m_nCellFlags |= TILE_CELL_DOWN;
    on = false;
    for (uint32_t c = 0; c <= column; c++)
        if ((on = on || (BlankNeighbours(c, row) & TILE_CELL_LEFT)))
            cells[c + row * columns].m_nCellFlags |= TILE_CELL_LEFT;
    on = false;
    for (int32_t c = (int32_t)columns - 1; c >= (int32_t)column; c--)
        if ((on = on || (BlankNeighbours((uint32_t)c, row) & TILE_CELL_RIGHT)))
            cells[(uint32_t)c + row * columns].m_nCellFlags |= TILE_CELL_RIGHT;
}

QSTATUS CTileBoard::Move(float x, float y)
{
    STileState& s = m_s;
    // A non-finite coordinate is refused before it is stored, since it would spoil the last
    // pointer and through it the drag sums of later moves.
    if (!s.m_pCells || !std::isfinite(x) || !std::isfinite(y))
        return QS_FAIL;
    const float dx = x - s.m_vecLastPointer[0], dy = y - s.m_vecLastPointer[1];
    s.m_vecLastPointer[0] = x;
    s.m_vecLastPointer[1] = y;
    const uint16_t f = s.m_nMoveFlags;
    const bool repeat = (f & TILE_MOVE_REPEAT) != 0;
    if (s.m_nGameType == TILE_GAME_SLIDE && (f & TILE_MOVE_SLIDE) && s.m_nPressCol >= 0) {
        // Both drag members set means that no axis is locked yet. Without TILE_MOVE_REPEAT they
        // stay set, so each move picks its axis afresh and both offsets can grow during one drag.
        if (s.m_nDragCol >= 0 && s.m_nDragRow >= 0) {
            if ((f & TILE_MOVE_SLIDE_X) && std::fabs(dy) < std::fabs(dx)) {
                s.m_vecDrag[0] += dx;
                // Dropping the column locks the drag to its row: TurnDraggedLine and
                // ForEachPlacement then see a row turn.
                if (repeat)
                    s.m_nDragCol = -1;
            } else if (f & TILE_MOVE_SLIDE_Y) {
                s.m_vecDrag[1] += dy;
                if (repeat)
                    s.m_nDragRow = -1;
            }
        } else if ((f & TILE_MOVE_SLIDE_X) && s.m_vecDrag[0] != 0.0f) {
            s.m_vecDrag[0] += dx;
        } else if ((f & TILE_MOVE_SLIDE_Y) && s.m_vecDrag[1] != 0.0f) {
            s.m_vecDrag[1] += dy;
        }
    } else if (s.m_nGameType == TILE_GAME_SWITCH && s.m_nPressCol >= 0) {
        s.m_vecDrag[0] += dx;
        s.m_vecDrag[1] += dy;
        // During a drag the selection marks a possible drop target, so it is cleared and set again
        // on each move as the hovered cell changes.
        s.m_nSelected = TILE_NONE;
        const int32_t hovered = CellAt(x, y);
        const int32_t dragged = s.m_nDragCol + s.m_nDragRow * s.m_nColumns;
        if (hovered >= 0 && hovered != dragged && AreLinked((uint32_t)hovered, (uint32_t)dragged))
            s.m_nSelected = (uint16_t)hovered;
    }
    if (repeat) {
        // A line pulled by a whole grid length is back where it began. With 4 columns of width 50,
        // an offset of 230 becomes 30; that rounds to 1 step, the same turn as the 5 steps of 230.
        // It also keeps the offset within reach of the one extra copy that ForEachPlacement draws.
        s.m_vecDrag[0] = WrapInto(s.m_vecDrag[0], s.m_nColumns * s.m_fCellWidth);
        s.m_vecDrag[1] = WrapInto(s.m_vecDrag[1], s.m_nRows * s.m_fCellHeight);
    } else if (f & TILE_MOVE_SLIDE) {
        // Tiles move at most one cell into the blank, so the offset stops at one cell size.
        s.m_vecDrag[0] = Clamp(s.m_vecDrag[0], s.m_fCellWidth);
        s.m_vecDrag[1] = Clamp(s.m_vecDrag[1], s.m_fCellHeight);
    }
    const float length = std::hypot(s.m_vecDrag[0], s.m_vecDrag[1]);
    // The peak is kept, not the present length, so a slide drag that went beyond the threshold and
    // came back is not taken for a click in ReleaseSlide.
    if (length > s.m_fMaxDrag)
        s.m_fMaxDrag = length;
    return QS_OK;
}

STileOutcome CTileBoard::Release(float x, float y)
{
    STileState& s = m_s;
    if (!s.m_pCells)
        return Outcome(QS_FAIL);
    const int32_t cell = CellAt(x, y);
    STileOutcome result = Outcome(QS_OK);
    bool handled = false;
    if (s.m_nGameType == TILE_GAME_SWITCH && s.m_nDragCol >= 0 && s.m_nDragRow >= 0) {
        result = ReleaseSwitch(cell);
        handled = result.status != QS_NOTHANDLED;
    } else if (s.m_nGameType == TILE_GAME_SLIDE) {
        result = ReleaseSlide(cell, &handled);
    }
    // A rotate game comes straight here, as do switch and slide releases that amount to a click.
    // The saved selection must be back first, because Click decides by it whether to select,
    // deselect or swap.
    if (!handled) {
        s.m_nSelected = s.m_nSavedSelected;
        result = Click(x, y);
        if (result.status == QS_NOTHANDLED)
            result = Outcome(QS_OK);
    }
    // The press may end only now: the release helpers and Click read the press cell, and the
    // helpers also the drag offset.
    EndPress();
    // With cells present the caller gets QS_OK whatever happened; the sound and the solved flag
    // carry the result.
    result.status = QS_OK;
    return result;
}

STileOutcome CTileBoard::ReleaseSwitch(int32_t cell)
{
    STileState& s = m_s;
    const int32_t dragged = s.m_nDragCol + s.m_nDragRow * s.m_nColumns;
    // The offset is copied because the drag itself ends with this release. ForEachPlacement scales
    // the copy by what is left of the animation: a tile dropped 80 units away is drawn 60 away at
    // progress 0.25.
    auto back = [&]() {
        StartAnimation(TILE_ANIM_RETURN, dragged, -1);
        s.m_vecReturn[0] = s.m_vecDrag[0];
        s.m_vecReturn[1] = s.m_vecDrag[1];
        s.m_nSelected = TILE_NONE;
        return Outcome(QS_OK, TILE_SOUND_NULL);
    };
    if (cell < 0)
        return back();
    if (s.m_fMaxDrag > DragThreshold() && cell != dragged) {
        if (!(s.m_nMoveFlags & TILE_MOVE_SWITCH) || !AreLinked((uint32_t)dragged, (uint32_t)cell))
            return back();
        SwapCells((uint32_t)dragged, (uint32_t)cell);
        // The cells are already swapped, so the dropped tile shows at its new place at once, while
        // the displaced one, now in the dragged cell, glides there from the target.
        StartAnimation(TILE_ANIM_DROP, dragged, cell);
        s.m_nSelected = TILE_NONE;
        return Outcome(QS_OK, TILE_SOUND_CLICK);
    }
    // A short drag, or one that ends over its own cell, is passed back for Release to treat as a
    // click.
    return Outcome(QS_NOTHANDLED);
}

STileOutcome CTileBoard::ReleaseSlide(int32_t cell, bool* handled)
{
    STileState& s = m_s;
    *handled = true;
    bool moved = false;
    if (s.m_nMoveFlags & TILE_MOVE_REPEAT) {
        moved = TurnDraggedLine();
    } else if (s.m_nMoveFlags & TILE_MOVE_SLIDE) {
        const int32_t pressed = s.m_nPressCol + s.m_nPressRow * s.m_nColumns;
        // Both conditions are needed for a click: the drag stayed short and the pointer is still
        // over the pressed cell.
        if (s.m_fMaxDrag < DragThreshold() && cell >= 0 && cell == pressed) {
            *handled = false;
            return Outcome(QS_OK);
        }
        uint32_t blankColumn = 0, blankRow = 0;
        if (FindBlank(&blankColumn, &blankRow))
            moved = SlideLine(blankColumn, blankRow);
    }
    if (!moved)
        return Outcome(QS_OK, s.m_nPressCol >= 0 ? TILE_SOUND_CLICK : TILE_SOUND_NONE);
    s.m_nSelected = TILE_NONE;
    // Line moves start no animation, so Step has no end to report and the board is tested here.
    s.m_bSolved = IsSolved() ? 1 : 0;
    return Outcome(QS_OK, TILE_SOUND_CLICK, s.m_bSolved != 0);
}

// A cyclic drag of more than half a cell turns its column or row by the cells dragged.
bool CTileBoard::TurnDraggedLine()
{
    STileState& s = m_s;
    const float h = s.m_fCellHeight, w = s.m_fCellWidth;
    // The strict comparison agrees with DragSteps: at exactly half a cell that would give 0 steps,
    // so a line that passes this test turns by at least one.
    if (s.m_nDragCol >= 0 && (s.m_vecDrag[1] < -h / 2.0f || s.m_vecDrag[1] > h / 2.0f)) {
        TurnColumn((uint32_t)s.m_nDragCol, DragSteps(s.m_vecDrag[1], h));
        return true;
    }
    if (s.m_nDragRow >= 0 && (s.m_vecDrag[0] < -w / 2.0f || s.m_vecDrag[0] > w / 2.0f)) {
        TurnRow((uint32_t)s.m_nDragRow, DragSteps(s.m_vecDrag[0], w));
        return true;
    }
    return false;
}

// A drag of more than half a cell towards the blank moves every tile between the blank and the
// dragged tile's column (or row) one cell, in the blank's row (or column).
bool CTileBoard::SlideLine(uint32_t bc, uint32_t br)
{
    STileState& s = m_s;
    const uint32_t columns = s.m_nColumns;
    SSwitchCell* cells = s.m_pCells;
    const float w = s.m_fCellWidth, h = s.m_fCellHeight;
    const int32_t dc = s.m_nPressCol, dr = s.m_nPressRow;
    if (dc < 0 || dr < 0)
        return false;
    auto at = [&](uint32_t c, uint32_t r) -> SSwitchCell& { return cells[c + r * columns]; };
    // The row is tried first and returns, so a drag that qualifies on both axes moves tiles along
    // the row only.
    if (s.m_nMoveFlags & TILE_MOVE_SLIDE_X) {
        if (s.m_vecDrag[0] < -w / 2.0f && bc + 1 < columns && (uint32_t)dc > bc) {
            // The blank is saved because the first copy overwrites it. With the blank in column 1
            // and the press in column 3, tile 2 goes to 1, tile 3 to 2 and the blank to 3; working
            // away from the blank reads each tile before its cell is overwritten.
            const SSwitchCell blank = at(bc, br);
            for (uint32_t c = bc + 1; c <= (uint32_t)dc; c++)
                at(c - 1, br) = at(c, br);
            at((uint32_t)dc, br) = blank;
            return true;
        }
        if (s.m_vecDrag[0] > w / 2.0f && bc > 0 && (uint32_t)dc < bc) {
            const SSwitchCell blank = at(bc, br);
            // Mirrored order, again away from the blank; the signed counter lets the loop end when
            // the pressed column is 0.
            for (int32_t c = (int32_t)bc - 1; c >= dc; c--)
                at((uint32_t)c + 1, br) = at((uint32_t)c, br);
            at((uint32_t)dc, br) = blank;
            return true;
        }
    }
    if (s.m_nMoveFlags & TILE_MOVE_SLIDE_Y) {
        if (s.m_vecDrag[1] < -h / 2.0f && br + 1 < s.m_nRows && (uint32_t)dr > br) {
            const SSwitchCell blank = at(bc, br);
            for (uint32_t r = br + 1; r <= (uint32_t)dr; r++)
                at(bc, r - 1) = at(bc, r);
            at(bc, (uint32_t)dr) = blank;
            return true;
        }
        if (s.m_vecDrag[1] > h / 2.0f && br > 0 && (uint32_t)dr < br) {
            const SSwitchCell blank = at(bc, br);
            for (int32_t r = (int32_t)br - 1; r >= dr; r--)
                at(bc, (uint32_t)r + 1) = at(bc, (uint32_t)r);
            at(bc, (uint32_t)dr) = blank;
            return true;
        }
    }
    return false;
}

STileOutcome CTileBoard::Click(float x, float y)
{
    STileState& s = m_s;
    if (!s.m_pCells)
        return Outcome(QS_NOTHANDLED);
    const int32_t found = CellAt(x, y);
    if (found < 0)
        return Outcome(QS_NOTHANDLED);
    const uint32_t cell = (uint32_t)found;
    // A click counts only on the cell where the press began, which is why Release calls this
    // before it ends the press.
    if (found != s.m_nPressCol + s.m_nPressRow * s.m_nColumns || s.m_nPressCol < 0 || IsBlankCell(cell)) {
        EndPress();
        return Outcome(QS_FAIL);
    }
    const uint16_t f = s.m_nMoveFlags;
    TileSound sound = TILE_SOUND_NONE;
    if (s.m_nSelected == cell) {
        s.m_nSelected = TILE_NONE;
        // A selection index beyond the present grid is treated like no selection.
        sound = TILE_SOUND_CLICK;
    } else if (s.m_nSelected == TILE_NONE || s.m_nSelected >= CellCount()) {
        if (s.m_nGameType == TILE_GAME_SLIDE && SlidesIntoBlank()) {
            const uint32_t column = cell % s.m_nColumns, row = cell / s.m_nColumns;
            const uint8_t mask = BlankNeighbours(column, row);
            // Each entry pairs the side on which the blank lies with the move flag it needs and
            // the offset to the blank. With 5 columns, cell 12 and the blank above, the offset of
            // -5 gives cell 7.
            const struct {
                uint8_t side;
                uint16_t needs;
                int32_t offset;
            } sides[4] = {{TILE_CELL_UP, TILE_MOVE_SLIDE_Y, -(int32_t)s.m_nColumns},
                          {TILE_CELL_DOWN, TILE_MOVE_SLIDE_Y, (int32_t)s.m_nColumns},
                          {TILE_CELL_LEFT, TILE_MOVE_SLIDE_X, -1},
                          {TILE_CELL_RIGHT, TILE_MOVE_SLIDE_X, 1}};
            for (const auto& side : sides)
                if ((mask & side.side) && (f & side.needs)) {
                    const uint32_t blank = (uint32_t)((int32_t)cell + side.offset);
                    SwapCells(cell, blank);
                    StartAnimation(TILE_ANIM_SLIDE, (int32_t)cell, (int32_t)blank);
                    sound = TILE_SOUND_CLICK;
                    break;
                }
        } else if (s.m_nGameType == TILE_GAME_SWITCH && (f & TILE_MOVE_SWITCH)) {
            s.m_nSelected = (uint16_t)cell;
            sound = TILE_SOUND_CLICK;
        } else if (s.m_nGameType == TILE_GAME_ROTATE && (f & TILE_MOVE_ROTATE)) {
            // The turn is stored at once; the animation draws the tile from one quarter behind up
            // to its new position.
            TurnCell(cell);
            StartAnimation(TILE_ANIM_TURN, (int32_t)cell, -1);
            sound = TILE_SOUND_CLICK;
        }
    } else if (s.m_nGameType == TILE_GAME_SWITCH) {
        const uint32_t selected = s.m_nSelected;
        if ((f & TILE_MOVE_SWITCH) && AreLinked(selected, cell)) {
            SwapCells(selected, cell);
            StartAnimation(TILE_ANIM_SWAP, (int32_t)selected, (int32_t)cell);
            s.m_nSelected = TILE_NONE;
        } else {
            // A second click on a tile that cannot be swapped moves the selection there instead of
            // failing.
            s.m_nSelected = (uint16_t)cell;
        }
        sound = TILE_SOUND_CLICK;
    }
    EndPress();
    // The solved flag stays false, since each move made by a click starts an animation and Step
    // reports a solved board when that ends.
    return Outcome(QS_OK, sound);
}
