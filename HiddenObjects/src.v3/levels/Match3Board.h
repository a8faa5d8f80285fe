// Rules of the match-3 level: a board of columns x rows pieces of a few kinds where three or more
// equal kinds in a row or column are cleared, the pieces above fall and new ones drop in. The
// board knows nothing of drawing: pointer positions come in the board element's coordinates,
// what each frame shows is given as a list of piece placements, and what the level must pass on
// (matches, the win, the reshuffle message, the hint) is kept as events the level takes.
#pragma once

#include <cstdint>
#include <vector>

#include "QualtroUtils/UtilsTypes.h"

// Cell states.
enum : int32_t { MATCH3_CELL_FALLING = 0, MATCH3_CELL_IN_PLACE = 1, MATCH3_CELL_MATCHED = 2 };

struct SMatch3Cell {
    float m_fFallOffset;   // distance still to fall toward the last row; 0 in place
    int16_t m_nKind;       // the piece's picture in the kinds atlas
    int32_t m_nState;      // MATCH3_CELL_*
    uint8_t m_bMovable;    // moving this piece one step can make a run
};

// Board states.
enum : int32_t {
    MATCH3_READY = 0,
    MATCH3_LINE_SETTLING = 1,        // a slid line that made no run springs back
    MATCH3_CLICK_SWAP = 2,           // two clicked pieces exchange places (already swapped)
    MATCH3_CLICK_SWAP_REFUSED = 3,   // two clicked pieces move toward each other and back
    MATCH3_DRAG_SWAP = 4,            // a dragged piece's swap (already swapped)
    MATCH3_DRAG_SWAP_REFUSED = 5,    // a dragged piece returns to its cell
    MATCH3_FALLING = 6,
    MATCH3_CLEARING = 7,
    MATCH3_STATE_COUNT = 8,
};

// Ways of playing.
enum : uint16_t { MATCH3_PLAY_SLIDE = 1, MATCH3_PLAY_ONE_CELL = 2, MATCH3_PLAY_SWITCH = 4, MATCH3_PLAY_ALL = 7 };

// Progress per tick of each board state.
extern const float Match3StateRate[MATCH3_STATE_COUNT];

enum Match3Sound : uint8_t { MATCH3_SOUND_NONE = 0, MATCH3_SOUND_CLICK = 1, MATCH3_SOUND_NULL = 2 };

// Random source: 32-bit outputs; a new board asks for a fresh seed first.
class CMatch3Random {
public:
    virtual ~CMatch3Random() {}
    virtual uint32_t Next() = 0;
    virtual void Reseed() {}
};

// What the level passes on after a call into the board.
struct SMatch3Events {
    std::vector<uint32_t> matches;   // cells marked by each clearing, in order
    bool won = false;                // the score reached the target
    bool reshuffle = false;          // too few moves: a new board comes next frame
    bool hintRemoved = false;        // the hint star goes
    int32_t hintCell = -1;           // a hint shows on this cell
};

// One piece to draw: its kind, centre in board coordinates, scale, alpha and whether the
// selected colour applies.
struct SMatch3Placement {
    int16_t kind;
    float x, y;
    float scale;
    uint8_t alpha;
    bool selected;
};

// The state, plain so that a record read back can be swapped in whole.
struct SMatch3State {
    int32_t m_nState;
    int32_t m_nCellA, m_nCellB;
    float m_fAnimValue;
    float m_fProgress;
    float m_fHintTimer;
    float m_fCellWidth, m_fCellHeight, m_fOriginX, m_fOriginY;
    SMatch3Cell* m_pCells;   // columns x rows, row by row; NULL before the first board
    int32_t m_nScore;
    uint8_t m_bPaused, m_bOver, m_bReshufflePending;
    int16_t m_nSelected, m_nPrevSelected;
    int32_t m_nPressedCol, m_nPressedRow;
    float m_vecSlide[2];        // dragged line offset (slide) or drag vector (switch)
    float m_vecSwapOffset[2];   // offset a refused drag swap returns from
    float m_fLongestDrag;
    float m_vecLastPointer[2];
    uint8_t m_nAtlasColumns, m_nAtlasRows, m_nColumns, m_nRows, m_nKindCount, m_nKindOffset;
    uint16_t m_nGameType;
    uint32_t m_nSelectedColor;
    int32_t m_nPointsPerMatch, m_nPointsToWin, m_nPointsOnHint;
    float m_fSpareFactor, m_fHintDelay;
};

class CMatch3Board {
public:
    CMatch3Board();
    ~CMatch3Board();
    CMatch3Board(const CMatch3Board&) = delete;
    CMatch3Board& operator=(const CMatch3Board&) = delete;

    SMatch3State& State() { return m_s; }
    const SMatch3State& State() const { return m_s; }
    void Swap(CMatch3Board& other);
    // Every field back to its constructed value, the settings (sizes, kinds, game type, colour,
    // points, hint delay) kept.
    void ResetGame();
    void FreeCells();
    bool HasCells() const { return m_s.m_pCells != nullptr; }
    uint32_t CellCount() const { return (uint32_t)m_s.m_nColumns * m_s.m_nRows; }
    void SetGeometry(float x0, float y0, float cellWidth, float cellHeight);
    // Why the settings cannot start a board (atlas cells given for the kinds), or NULL.
    const char* StartRefusal(uint32_t atlasCells) const;

    // A new board without runs, falling in; QS_OUTOFMEMORY when the cells cannot be made.
    QSTATUS NewBoard(bool keepScore);
    void SetRandom(CMatch3Random* random) { m_pRandom = random; }
    // Advances the board by ticks of game time.
    void Step(double ticks);
    SMatch3Events& Events() { return m_events; }
    void TakeEvents(SMatch3Events* out);
    // Waits for the player (board, ready state, neither over nor paused).
    bool IsReady() const;

    // Rules.
    uint32_t FindMatches();
    void DropAndRefill();
    void ReplaceCellState(int32_t from, int32_t to);
    uint32_t CountPossibleMoves();
    bool RowNeighbours(int32_t c, int32_t r, int32_t shift, int32_t n, int32_t kind, int32_t ignore1,
                       int32_t ignore2) const;
    bool ColumnNeighbours(int32_t c, int32_t r, int32_t shift, int32_t n, int32_t kind, int32_t ignore1,
                          int32_t ignore2) const;
    bool MakesRun(int32_t c, int32_t r, int32_t kind, int32_t ignore1, int32_t ignore2) const;
    bool SlideMakesRun(int32_t column, int32_t row, int32_t shift) const;
    bool IsLegalSwap(int32_t a, int32_t b) const;
    bool AreNeighbours(int32_t a, int32_t b) const;
    // Rotates a column toward row 0 (steps > 0) or toward the last row, or a row toward column 0
    // (steps > 0) or toward the last column.
    void RotateColumn(int32_t column, int32_t steps);
    void RotateRow(int32_t row, int32_t steps);
    void SwapCells(int32_t a, int32_t b);
    int32_t NewKind();
    SMatch3Cell& Cell(int32_t c, int32_t r) { return m_s.m_pCells[c + r * m_s.m_nColumns]; }
    const SMatch3Cell& Cell(int32_t c, int32_t r) const { return m_s.m_pCells[c + r * m_s.m_nColumns]; }

    // Pointer, in board coordinates; the answer is the status of the level's handler.
    int32_t HitCell(float x, float y) const;
    QSTATUS Press(float x, float y);
    QSTATUS Move(float x, float y);
    QSTATUS Release(float x, float y, Match3Sound* sound);
    QSTATUS Click(float x, float y, Match3Sound* sound);

    // The pieces of a frame, in drawing order, given one by one to draw(placement).
    template <class F>
    void ForEachPlacement(F&& draw) const;
    void CentreOf(int32_t cell, float* x, float* y) const;

private:
    void ClearPointer();
    void StartState(int32_t state, int32_t a, int32_t b);
    void EndOfState();
    void HintStep(float ticks);
    void ShowHint();
    void CheckWin();
    bool IsWithin(int32_t cell) const { return cell >= 0 && (uint32_t)cell < CellCount(); }
    bool PlaysSlide() const { return (m_s.m_nGameType & MATCH3_PLAY_SLIDE) != 0; }
    bool PlaysSwitch() const
    {
        return (m_s.m_nGameType & MATCH3_PLAY_SWITCH) && !(m_s.m_nGameType & (MATCH3_PLAY_SLIDE | MATCH3_PLAY_ONE_CELL));
    }
    uint32_t MarkLine(bool rows);
    void CountSwitchMoves(uint8_t* flags);
    void CountOneCellMoves(uint8_t* flags);
    void CountSlideMoves(uint8_t* flags);
    bool CountLine(int32_t c, int32_t r, int32_t dc, int32_t dr, int32_t shift, int32_t n, int32_t kind,
                   int32_t ignore1, int32_t ignore2) const;
    void ReleaseSlide();
    void ReleaseSwitch(float x, float y, Match3Sound* sound, bool* clicked);
    void ClampToPressBand(float* x, float* y) const;
    void RefusedSwapOffset();
    void StartClickSwap(int32_t s, int32_t f, bool legal);

    SMatch3State m_s;
    CMatch3Random* m_pRandom;
    SMatch3Events m_events;
};

// The ease curve of the falls, and cos(2 pi t) of the refused click swap.
float Match3FallCurve(float t);
float Match3Cosine(float t);

// ---------------------------------------------------------------------------------------------

template <class F>
void CMatch3Board::ForEachPlacement(F&& draw) const
{
    const SMatch3State& s = m_s;
    if (!s.m_pCells)
        return;
    const int32_t columns = s.m_nColumns, rows = s.m_nRows;
    const float w = s.m_fCellWidth, h = s.m_fCellHeight;
    const bool switchPlay = PlaysSwitch(), slidePlay = PlaysSlide();
    const int32_t pressed = s.m_nPressedCol >= 0 && s.m_nPressedRow >= 0 ? s.m_nPressedCol + s.m_nPressedRow * columns
                                                                         : -1;
    auto emit = [&](int32_t cell, float x, float y, float scale, uint8_t alpha, bool tint) {
        draw(SMatch3Placement{s.m_pCells[cell].m_nKind, x, y, scale, alpha, tint && cell == s.m_nSelected});
    };
    // Pieces in place.
    for (int32_t c = 0; c < columns; c++)
        for (int32_t r = 0; r < rows; r++) {
            const int32_t i = c + r * columns;
            if (s.m_pCells[i].m_nState != MATCH3_CELL_IN_PLACE)
                continue;
            const int32_t st = s.m_nState;
            if (st == MATCH3_LINE_SETTLING && (c == s.m_nCellA || r == s.m_nCellB))
                continue;
            if ((st == MATCH3_CLICK_SWAP || st == MATCH3_CLICK_SWAP_REFUSED) && (i == s.m_nCellA || i == s.m_nCellB))
                continue;
            if (st == MATCH3_DRAG_SWAP && i == s.m_nCellA)
                continue;
            uint8_t alpha = st == MATCH3_DRAG_SWAP_REFUSED && i == s.m_nCellA ? 128 : 255;
            float x, y;
            CentreOf(i, &x, &y);
            if (slidePlay && c == s.m_nPressedCol && s.m_nPressedRow < 0)
                y += s.m_vecSlide[1];
            else if (slidePlay && r == s.m_nPressedRow && s.m_nPressedCol < 0)
                x += s.m_vecSlide[0];
            if (switchPlay && i == pressed)
                alpha = 128;
            emit(i, x, y, 1.0f, alpha, true);
        }
    // The dragged piece (switch), clamped to one cell along one axis.
    if (switchPlay && pressed >= 0) {
        float dx = s.m_vecSlide[0], dy = s.m_vecSlide[1];
        dx = dx < -w ? -w : (dx > w ? w : dx);
        dy = dy < -h ? -h : (dy > h ? h : dy);
        if ((s.m_nPressedCol == 0 && dx < 0.0f) || (s.m_nPressedCol == columns - 1 && dx > 0.0f))
            dx = 0.0f;
        if ((s.m_nPressedRow == 0 && dy < 0.0f) || (s.m_nPressedRow == rows - 1 && dy > 0.0f))
            dy = 0.0f;
        (dx < 0.0f ? -dx : dx) >= (dy < 0.0f ? -dy : dy) ? dy = 0.0f : dx = 0.0f;
        float x, y;
        CentreOf(pressed, &x, &y);
        emit(pressed, x + dx, y + dy, 1.0f, 255, false);
    }
    // The wrap-around copy of the dragged line.
    if (slidePlay) {
        if (s.m_nPressedRow >= 0 && s.m_nPressedCol < 0 && s.m_vecSlide[0] != 0.0f) {
            const float shift = s.m_vecSlide[0] < 0.0f ? columns * w : -columns * w;
            for (int32_t c = 0; c < columns; c++) {
                float x, y;
                CentreOf(c + s.m_nPressedRow * columns, &x, &y);
                emit(c + s.m_nPressedRow * columns, x + s.m_vecSlide[0] + shift, y, 1.0f, 255, false);
            }
        }
        if (s.m_nPressedCol >= 0 && s.m_nPressedRow < 0 && s.m_vecSlide[1] != 0.0f) {
            const float shift = s.m_vecSlide[1] < 0.0f ? rows * h : -rows * h;
            for (int32_t r = 0; r < rows; r++) {
                float x, y;
                CentreOf(s.m_nPressedCol + r * columns, &x, &y);
                emit(s.m_nPressedCol + r * columns, x, y + s.m_vecSlide[1] + shift, 1.0f, 255, false);
            }
        }
    }
    if (s.m_nState == MATCH3_READY)
        return;
    // The running animation.
    const float t = s.m_fProgress;
    const int32_t a = s.m_nCellA, b = s.m_nCellB;
    float ax = 0.0f, ay = 0.0f, bx = 0.0f, by = 0.0f;
    if (IsWithin(a))
        CentreOf(a, &ax, &ay);
    if (IsWithin(b))
        CentreOf(b, &bx, &by);
    switch (s.m_nState) {
    case MATCH3_LINE_SETTLING: {
        const float offset = (1.0f - t) * s.m_fAnimValue;
        if (b >= 0 && b < rows) {
            const float wrap = s.m_fAnimValue < 0.0f ? columns * w : -columns * w;
            for (int32_t c = 0; c < columns; c++) {
                float x, y;
                CentreOf(c + b * columns, &x, &y);
                emit(c + b * columns, x + offset, y, 1.0f, 255, false);
                emit(c + b * columns, x + offset + wrap, y, 1.0f, 255, false);
            }
        }
        if (a >= 0 && a < columns) {
            const float wrap = s.m_fAnimValue < 0.0f ? rows * h : -rows * h;
            for (int32_t r = 0; r < rows; r++) {
                float x, y;
                CentreOf(a + r * columns, &x, &y);
                emit(a + r * columns, x, y + offset, 1.0f, 255, false);
                emit(a + r * columns, x, y + offset + wrap, 1.0f, 255, false);
            }
        }
        break;
    }
    case MATCH3_CLICK_SWAP:
    case MATCH3_CLICK_SWAP_REFUSED: {
        if (!IsWithin(a) || !IsWithin(b))
            break;
        const float k = s.m_nState == MATCH3_CLICK_SWAP ? 1.0f - t : (1.0f - Match3Cosine(t)) / 2.0f;
        emit(a, ax + (bx - ax) * k, ay + (by - ay) * k, 1.0f, 255, true);
        emit(b, bx + (ax - bx) * k, by + (ay - by) * k, 1.0f, 255, true);
        break;
    }
    case MATCH3_DRAG_SWAP:
        if (IsWithin(a) && IsWithin(b))
            emit(a, ax + (bx - ax) * (1.0f - t), ay + (by - ay) * (1.0f - t), 1.0f, 255, true);
        break;
    case MATCH3_DRAG_SWAP_REFUSED:
        if (IsWithin(a))
            emit(a, ax + s.m_vecSwapOffset[0] * (1.0f - t), ay + s.m_vecSwapOffset[1] * (1.0f - t), 1.0f, 255, true);
        break;
    case MATCH3_FALLING:
        for (int32_t c = 0; c < columns; c++)
            for (int32_t r = 0; r < rows; r++) {
                const int32_t i = c + r * columns;
                if (s.m_pCells[i].m_fFallOffset == 0.0f)
                    continue;
                float u = ((float)c / columns + (float)r / rows) / 2.0f + 1.0f;
                u *= t;
                u = u < 0.0f ? 0.0f : (u > 1.0f ? 1.0f : u);
                float x, y;
                CentreOf(i, &x, &y);
                emit(i, x, y - (1.0f - Match3FallCurve(u)) * s.m_pCells[i].m_fFallOffset, 1.0f, 255, true);
            }
        break;
    case MATCH3_CLEARING:
        for (int32_t i = 0; i < columns * rows; i++)
            if (s.m_pCells[i].m_nState == MATCH3_CELL_MATCHED) {
                float x, y;
                CentreOf(i, &x, &y);
                emit(i, x, y, 1.0f - t, 255, true);
            }
        break;
    default:
        break;
    }
}
