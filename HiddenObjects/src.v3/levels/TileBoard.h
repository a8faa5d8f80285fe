// Rules of the tile levels (the switch grid and the jigsaw): a picture cut into columns x rows
// tiles that are swapped, turned and slid back into place. The board knows nothing of drawing:
// pointer positions come in the grid element's coordinates, and what each frame shows is given
// as a list of tile placements.
#pragma once

#include <cstdint>

#include "QualtroUtils/UtilsTypes.h"

struct SSwitchCell {
    uint16_t m_nTile;       // tile shown here; tile i belongs in cell i
    uint8_t m_nTurn;        // quarter turns, 0..3
    uint8_t m_nCellFlags;   // slide directions of a press (TILE_CELL_*)
};

// Game types: what a click or a drag does.
enum : int32_t { TILE_GAME_NONE = 0, TILE_GAME_SLIDE = 1, TILE_GAME_SWITCH = 2, TILE_GAME_ROTATE = 3 };

// Move kinds the data allows.
enum : uint16_t {
    TILE_MOVE_SLIDE = 0x01,     // tiles slide into the blank cell
    TILE_MOVE_SLIDE_X = 0x02,   // along rows
    TILE_MOVE_SLIDE_Y = 0x04,   // along columns
    TILE_MOVE_REPEAT = 0x08,    // whole rows and columns turn cyclically
    TILE_MOVE_SWITCH = 0x10,    // two tiles swap
    TILE_MOVE_ROTATE = 0x20,    // a tile turns a quarter
    TILE_MOVE_ALL = 0x3F,
};

// Animations.
enum : int32_t {
    TILE_ANIM_NONE = 0,
    TILE_ANIM_SLIDE = 1,       // a clicked tile slides into the blank
    TILE_ANIM_SWAP = 2,        // two tiles swapped by clicks
    TILE_ANIM_DROP = 4,        // a dragged tile dropped on another
    TILE_ANIM_RETURN = 5,      // a dropped tile goes back
    TILE_ANIM_TURN = 6,        // a quarter turn
};

// Directions a pressed tile follows the drag in.
enum : uint8_t { TILE_CELL_UP = 0x01, TILE_CELL_DOWN = 0x02, TILE_CELL_LEFT = 0x04, TILE_CELL_RIGHT = 0x08 };

constexpr uint16_t TILE_NONE = 0xFFFF;
constexpr uint32_t TILE_MAX_SIDE = 255;
// Animation speed: progress per tick.
constexpr float TILE_ANIM_SPEED = 0.15f;

// Feedback of a pointer step.
enum TileSound : uint8_t { TILE_SOUND_NONE = 0, TILE_SOUND_CLICK = 1, TILE_SOUND_NULL = 2 };
struct STileOutcome {
    QSTATUS status;      // QS_OK, QS_FAIL (nothing done), QS_NOTHANDLED (no cell: the object's own handler)
    TileSound sound;
    bool solved;         // a move without animation solved the board
};

// Random source of the shuffles: 32-bit outputs.
class CTileRandom {
public:
    virtual ~CTileRandom() {}
    virtual uint32_t Next() = 0;
};

// One tile to draw: its range in the tile mesh, its centre in grid coordinates, its turn in
// quarter turns (fractions while turning), its alpha and whether the selection tint applies.
struct STilePlacement {
    uint16_t tile;
    float x, y;
    float quarterTurns;
    uint8_t alpha;
    bool selected;
};

// The state, plain so that a record read back can be swapped in whole.
struct STileState {
    int32_t m_nGameType;
    int32_t m_nAnimType;
    int32_t m_nAnimCellA, m_nAnimCellB;
    float m_fAnimProgress;
    SSwitchCell* m_pCells;        // columns x rows, row-major; NULL before the first start
    float m_fCellWidth, m_fCellHeight, m_fGridX, m_fGridY;
    uint8_t m_bPaused, m_bSolved;
    uint16_t m_nSelected, m_nSavedSelected;
    int32_t m_nPressCol, m_nPressRow;
    int32_t m_nDragCol, m_nDragRow;
    float m_vecDrag[2];
    float m_vecReturn[2];
    float m_fMaxDrag;
    float m_vecLastPointer[2];
    uint8_t m_nColumns, m_nRows;
    uint16_t m_nBlankTile;
    uint16_t m_nMoveFlags;
    uint8_t m_nRandomCount;
    uint32_t m_nSelectedColor;
    uint8_t m_nLinkCount;
    uint8_t* m_pLinkLists;        // m_nLinkCount lists of m_nLinkSize flags
    uint32_t m_nLinkSize;         // cells of each list (the grid when they were made)
    uint32_t m_nLinkListsFilled;
};

class CTileBoard {
public:
    // With link lists (the switch grid), two tiles swap only when a list holds both; without
    // (the jigsaw), any two may.
    explicit CTileBoard(bool linkLists);
    ~CTileBoard();
    CTileBoard(const CTileBoard&) = delete;
    CTileBoard& operator=(const CTileBoard&) = delete;

    STileState& State() { return m_s; }
    const STileState& State() const { return m_s; }
    bool UsesLinkLists() const { return m_bLinkLists; }
    void Swap(CTileBoard& other);

    // Set-up. Sides are bytes, 0 and 1 becoming 2; a new size drops the cells (a new start is
    // needed) and is refused while link lists of another size exist.
    bool SetGridSize(int32_t columns, int32_t rows);
    uint32_t CellCount() const { return (uint32_t)m_s.m_nColumns * m_s.m_nRows; }
    bool HasCells() const { return m_s.m_pCells != nullptr; }
    void SetGeometry(float x0, float y0, float cellWidth, float cellHeight);
    // count lists of the current grid, all empty; QS_OUTOFMEMORY when they cannot be made.
    QSTATUS SetLinkCount(uint8_t count);
    void FreeLinkLists();
    // Fills the next list; QS_FAIL for an index outside the grid.
    QSTATUS FillLinkList(const char* text);
    bool AreLinked(uint32_t a, uint32_t b) const;
    void FreeCells();
    // Selection, press, drag and pointer members back to none.
    void ClearPointer();

    // A new game: tile i in cell i, then random moves until the board is no longer solved.
    // QS_FAIL with a reason when the data allows no move; QS_OUTOFMEMORY.
    QSTATUS Shuffle(CTileRandom* random, const char** reason);
    // Why no shuffle can run with the current data, or NULL.
    const char* ShuffleRefusal() const;
    bool IsSolved() const;

    // Pointer in grid coordinates.
    int32_t CellAt(float x, float y) const;
    QSTATUS Press(float x, float y);
    QSTATUS Move(float x, float y);
    STileOutcome Release(float x, float y);
    STileOutcome Click(float x, float y);
    // Advances the animation; true when one ended on a solved board.
    bool Step(double ticks);
    float DragThreshold() const;

    // The tiles of a frame, in drawing order, given one by one to draw(placement); returns the
    // count. Nothing while there are no cells.
    template <class F>
    uint32_t ForEachPlacement(F&& draw) const;

    // Moves, also used by the shuffle.
    void SwapCells(uint32_t a, uint32_t b);
    void TurnCell(uint32_t cell);
    // Turns column c by steps cells (positive: down) or row r (positive: right).
    void TurnColumn(uint32_t column, int32_t steps);
    void TurnRow(uint32_t row, int32_t steps);
    // The blank tile's cell, false when there is none on the board.
    bool FindBlank(uint32_t* column, uint32_t* row) const;
    uint8_t BlankNeighbours(uint32_t column, uint32_t row) const;
    bool IsBlankCell(uint32_t cell) const;

private:
    bool RandomMove(CTileRandom* random);
    bool RandomSwap(CTileRandom* random);
    bool RandomSlide(CTileRandom* random);
    bool RandomLineTurn(CTileRandom* random);
    bool CanSwap() const;
    bool CanSlide() const;
    bool CanTurnLines() const;
    bool SlidesIntoBlank() const;
    void StartAnimation(int32_t type, int32_t a, int32_t b);
    void MarkSlideLines(uint32_t column, uint32_t row);
    STileOutcome ReleaseSwitch(int32_t cell);
    STileOutcome ReleaseSlide(int32_t cell, bool* handled);
    bool TurnDraggedLine();
    bool SlideLine(uint32_t blankColumn, uint32_t blankRow);
    void EndPress();
    void CentreOf(uint32_t cell, float* x, float* y) const;
    void DragOffsetOf(uint32_t cell, float* dx, float* dy) const;

    STileState m_s;
    bool m_bLinkLists;
};

// ---------------------------------------------------------------------------------------------

template <class F>
uint32_t CTileBoard::ForEachPlacement(F&& draw) const
{
    const STileState& s = m_s;
    if (!s.m_pCells)
        return 0;
    const uint32_t n = CellCount();
    const bool animating = s.m_nAnimType != TILE_ANIM_NONE;
    const bool switchDrag = s.m_nGameType == TILE_GAME_SWITCH && s.m_nPressCol >= 0 && s.m_nDragCol >= 0 &&
                            s.m_nDragRow >= 0;
    const uint32_t dragCell = switchDrag ? (uint32_t)(s.m_nDragCol + s.m_nDragRow * s.m_nColumns) : n;
    uint32_t count = 0;
    auto emit = [&](uint32_t cell, float x, float y, float turns, uint8_t alpha) {
        const SSwitchCell& c = s.m_pCells[cell];
        // The blank cell stays empty while the game runs; a solved grid shows its whole picture.
        if (c.m_nTile == s.m_nBlankTile && !s.m_bSolved)
            return;
        draw(STilePlacement{c.m_nTile, x, y, turns + (float)c.m_nTurn, alpha, cell == s.m_nSelected});
        count++;
    };
    for (uint32_t i = 0; i < n; i++) {
        uint8_t alpha = 255;
        if (animating) {
            const bool isA = (int32_t)i == s.m_nAnimCellA, isB = (int32_t)i == s.m_nAnimCellB;
            if (s.m_nAnimType == TILE_ANIM_DROP && isA)
                continue;
            if (s.m_nAnimType == TILE_ANIM_RETURN && isA)
                alpha = 128;
            if ((s.m_nAnimType == TILE_ANIM_SWAP || s.m_nAnimType == TILE_ANIM_SLIDE ||
                 s.m_nAnimType == TILE_ANIM_TURN) && (isA || isB))
                continue;
        }
        if (i == dragCell)
            alpha = 128;
        float x, y, dx, dy;
        CentreOf(i, &x, &y);
        DragOffsetOf(i, &dx, &dy);
        emit(i, x + dx, y + dy, 0.0f, alpha);
    }
    // A cyclic line drag: the dragged line once more, a grid's length behind, so that it wraps.
    if (s.m_nGameType == TILE_GAME_SLIDE && (s.m_nMoveFlags & TILE_MOVE_REPEAT) && s.m_nPressCol >= 0) {
        const float width = s.m_nColumns * s.m_fCellWidth, height = s.m_nRows * s.m_fCellHeight;
        if (s.m_nDragCol < 0 && s.m_nDragRow >= 0 && s.m_vecDrag[0] != 0.0f)
            for (uint32_t c = 0; c < s.m_nColumns; c++) {
                const uint32_t i = c + (uint32_t)s.m_nDragRow * s.m_nColumns;
                float x, y;
                CentreOf(i, &x, &y);
                emit(i, x + s.m_vecDrag[0] + (s.m_vecDrag[0] < 0.0f ? width : -width), y, 0.0f, 255);
            }
        if (s.m_nDragRow < 0 && s.m_nDragCol >= 0 && s.m_vecDrag[1] != 0.0f)
            for (uint32_t r = 0; r < s.m_nRows; r++) {
                const uint32_t i = (uint32_t)s.m_nDragCol + r * s.m_nColumns;
                float x, y;
                CentreOf(i, &x, &y);
                emit(i, x, y + s.m_vecDrag[1] + (s.m_vecDrag[1] < 0.0f ? height : -height), 0.0f, 255);
            }
    }
    if (dragCell < n) {
        float x, y;
        CentreOf(dragCell, &x, &y);
        emit(dragCell, x + s.m_vecDrag[0], y + s.m_vecDrag[1], 0.0f, 255);
    }
    if (animating && s.m_nAnimCellA >= 0 && (uint32_t)s.m_nAnimCellA < n) {
        const float t = s.m_fAnimProgress;
        const uint32_t a = (uint32_t)s.m_nAnimCellA;
        const bool hasB = s.m_nAnimCellB >= 0 && (uint32_t)s.m_nAnimCellB < n;
        float ax, ay;
        CentreOf(a, &ax, &ay);
        switch (s.m_nAnimType) {
        case TILE_ANIM_SLIDE:
        case TILE_ANIM_SWAP:
        case TILE_ANIM_DROP: {
            if (!hasB)
                break;
            const uint32_t b = (uint32_t)s.m_nAnimCellB;
            float bx, by;
            CentreOf(b, &bx, &by);
            emit(a, ax + (1.0f - t) * (bx - ax), ay + (1.0f - t) * (by - ay), 0.0f, 255);
            if (s.m_nAnimType != TILE_ANIM_DROP)
                emit(b, bx + (1.0f - t) * (ax - bx), by + (1.0f - t) * (ay - by), 0.0f, 255);
            break;
        }
        case TILE_ANIM_RETURN:
            emit(a, ax + (1.0f - t) * s.m_vecReturn[0], ay + (1.0f - t) * s.m_vecReturn[1], 0.0f, 255);
            break;
        case TILE_ANIM_TURN:
            emit(a, ax, ay, t - 1.0f, 255);
            break;
        default:
            break;
        }
    }
    return count;
}
