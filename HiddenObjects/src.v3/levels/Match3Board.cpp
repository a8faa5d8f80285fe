/*
 * Runs the match-3 board as a state machine over one plain state struct. Step adds ticks to the
 * progress of the current state, and at 1 EndOfState picks the next one: a swap or a fall that
 * made a run leads to clearing, clearing to falling, and the rest to ready. NewBoard deals pieces
 * that start in the falling state, so a fresh board takes the same path. Results for the level
 * gather in the events until TakeEvents empties them.
 */
#include "HiddenObjects/src.v3/levels/Match3Board.h"

#include <cmath>
#include <cstring>
#include <utility>

#include "QualtroUtils/EaseCurves.h"
#include "QualtroUtils/UtilsString.h"

// Indexed by board state. Clearing at 0.125 lasts 8 ticks and falling at 0.05 about 20; ready has
// no duration, hence 0.
const float Match3StateRate[MATCH3_STATE_COUNT] = {0.0f, 0.15f, 0.15f, 0.075f, 0.15f, 0.075f, 0.05f, 0.125f};

float Match3FallCurve(float t)
{
    return EaseOutBounce(t);
}

float Match3Cosine(float t)
{
    return std::cos(6.28318530718f * t);
}

namespace {

SMatch3State ConstructedState()
{
    SMatch3State s;
    std::memset(&s, 0, sizeof(s));
    s.m_nCellA = s.m_nCellB = -1;
    s.m_nSelected = s.m_nPrevSelected = -1;
    s.m_nPressedCol = s.m_nPressedRow = -1;
    s.m_fSpareFactor = 1.0f;
    return s;
}

}  // namespace

CMatch3Board::CMatch3Board() : m_s(ConstructedState()), m_pRandom(nullptr) {}

CMatch3Board::~CMatch3Board()
{
    FreeCells();
}

// Only the state, with its cell pointer, changes hands; each board keeps its own random source and
// pending events.
void CMatch3Board::Swap(CMatch3Board& other)
{
    std::swap(m_s, other.m_s);
}

void CMatch3Board::FreeCells()
{
    if (m_s.m_pCells)
        QFREE(m_s.m_pCells);
    m_s.m_pCells = nullptr;
}

void CMatch3Board::ResetGame()
{
    // The cells must go before the state is overwritten, because the fresh state holds a null
    // pointer and the allocation would be lost.
    FreeCells();
    SMatch3State s = ConstructedState();
    s.m_nAtlasColumns = m_s.m_nAtlasColumns;
    s.m_nAtlasRows = m_s.m_nAtlasRows;
    s.m_nColumns = m_s.m_nColumns;
    s.m_nRows = m_s.m_nRows;
    s.m_nKindCount = m_s.m_nKindCount;
    s.m_nKindOffset = m_s.m_nKindOffset;
    s.m_nGameType = m_s.m_nGameType;
    s.m_nSelectedColor = m_s.m_nSelectedColor;
    s.m_nPointsPerMatch = m_s.m_nPointsPerMatch;
    s.m_nPointsToWin = m_s.m_nPointsToWin;
    s.m_nPointsOnHint = m_s.m_nPointsOnHint;
    s.m_fHintDelay = m_s.m_fHintDelay;
    // Origin and cell size are not carried over, so SetGeometry has to run again before NewBoard
    // derives fall distances from the cell height.
    m_s = s;
    m_events = SMatch3Events();
}

void CMatch3Board::SetGeometry(float x0, float y0, float cellWidth, float cellHeight)
{
    m_s.m_fOriginX = x0;
    m_s.m_fOriginY = y0;
    m_s.m_fCellWidth = cellWidth;
    m_s.m_fCellHeight = cellHeight;
}

const char* CMatch3Board::StartRefusal(uint32_t atlasCells) const
{
    const SMatch3State& s = m_s;
    const uint32_t cells = CellCount();
    if (s.m_nAtlasColumns <= 2 && s.m_nAtlasRows <= 2)
        return "the kinds atlas needs more than 2 columns or rows";
    if (s.m_nKindCount < 4)
        return "fewer than 4 kinds";
    // The offset counts too: 5 kinds at offset 3 need at least 8 cells.
    if (cells < s.m_nKindCount || s.m_nKindOffset == 255 || cells < (uint32_t)s.m_nKindCount + s.m_nKindOffset)
        return "fewer board cells than kinds";
    if ((uint32_t)s.m_nKindCount + s.m_nKindOffset > atlasCells)
        return "kinds beyond the atlas";
    return nullptr;
}

int32_t CMatch3Board::NewKind()
{
    const uint32_t r = m_pRandom ? m_pRandom->Next() : 0;
    const uint32_t count = m_s.m_nKindCount ? m_s.m_nKindCount : 1;
    // Scales the 32-bit number to 0..count-1 without a division: r = 0x80000000 with 5 kinds gives
    // 2. With no random source the result is the first kind.
    return m_s.m_nKindOffset + (int32_t)(((uint64_t)r * count) >> 32);
}

QSTATUS CMatch3Board::NewBoard(bool keepScore)
{
    SMatch3State& s = m_s;
    s.m_bPaused = s.m_bOver = 0;
    s.m_nSelected = -1;
    s.m_nPressedCol = s.m_nPressedRow = -1;
    if (m_pRandom)
        m_pRandom->Reseed();
    // The old cells are released before the size check, so a failure leaves the board without
    // cells and Step then does nothing.
    FreeCells();
    const int32_t columns = s.m_nColumns, rows = s.m_nRows;
    if (!columns || !rows)
        return QS_FAIL;
    if (!(s.m_pCells = (SMatch3Cell*)QCALLOC((size_t)columns * rows, sizeof(SMatch3Cell))))
        return QS_OUTOFMEMORY;
    const int32_t count = s.m_nKindCount ? s.m_nKindCount : 1, offset = s.m_nKindOffset;
    auto same = [&](int32_t c, int32_t r, int32_t k) { return Cell(c, r).m_nKind == k; };
    for (int32_t r = 0; r < rows; r++)
        for (int32_t c = 0; c < columns; c++) {
            // The next kind (cycling through the kinds in play) until neither the two pieces on the
            // left nor the two above hold it.
            int32_t k = NewKind();
            // Cells are filled row by row, so only left and upper neighbours matter. Each
            // direction can rule out one kind at most, so with three or more kinds the count - 1
            // advances suffice.
            for (int32_t tries = 1; tries < count; tries++) {
                const bool left = c >= 2 && same(c - 1, r, k) && same(c - 2, r, k);
                const bool above = r >= 2 && same(c, r - 1, k) && same(c, r - 2, k);
                if (!left && !above)
                    break;
                // Wraps inside the kinds in play: with offset 2 and 5 kinds, 6 is followed by 2.
                k = offset + (k - offset + 1) % count;
            }
            SMatch3Cell& cell = Cell(c, r);
            cell.m_nKind = (int16_t)k;
            cell.m_nState = MATCH3_CELL_FALLING;
            // Upper rows fall further: on 8 rows, row 0 drops 8.5 cell heights and the last row
            // 1.5.
            cell.m_fFallOffset = ((float)(rows - r) + 0.5f) * s.m_fCellHeight;
        }
    if (!keepScore)
        s.m_nScore = 0;
    s.m_nCellA = s.m_nCellB = -1;
    s.m_nState = MATCH3_FALLING;
    s.m_fProgress = s.m_fAnimValue = s.m_fHintTimer = 0.0f;
    m_events.hintRemoved = true;
    m_events.hintCell = -1;
    return QS_OK;
}

bool CMatch3Board::IsReady() const
{
    return m_s.m_pCells && m_s.m_nState == MATCH3_READY && !m_s.m_bOver && !m_s.m_bPaused;
}

void CMatch3Board::TakeEvents(SMatch3Events* out)
{
    *out = std::move(m_events);
    // Moving leaves the plain flags and the hint cell as they were, so they are reset here to keep
    // them from being delivered twice.
    m_events = SMatch3Events();
}

// ---------------------------------------------------------------------------------------------
// States

void CMatch3Board::StartState(int32_t state, int32_t a, int32_t b)
{
    m_s.m_nState = state;
    m_s.m_nCellA = a;
    m_s.m_nCellB = b;
    m_s.m_fProgress = 0.0f;
}

void CMatch3Board::ShowHint()
{
    uint32_t flagged = 0;
    const uint32_t n = CellCount();
    for (uint32_t i = 0; i < n; i++)
        flagged += m_s.m_pCells[i].m_bMovable ? 1 : 0;
    if (!flagged)
        return;
    const uint32_t r = m_pRandom ? m_pRandom->Next() : 0;
    // Picks the nth movable cell: 3 flagged cells and r = 0xC0000000 give 2, the third one. The
    // countdown below runs on movable cells only, thanks to the short-circuit.
    uint32_t pick = (uint32_t)(((uint64_t)r * flagged) >> 32);
    for (uint32_t i = 0; i < n; i++)
        if (m_s.m_pCells[i].m_bMovable && pick-- == 0) {
            m_events.hintCell = (int32_t)i;
            return;
        }
}

void CMatch3Board::HintStep(float ticks)
{
    SMatch3State& s = m_s;
    const bool waiting = s.m_nState == MATCH3_READY || s.m_nState == MATCH3_CLICK_SWAP_REFUSED ||
                         s.m_nState == MATCH3_DRAG_SWAP_REFUSED;
    // A delay of 0 turns hints off.
    if (s.m_bOver || !waiting || s.m_fHintDelay == 0.0f || !s.m_pCells)
        return;
    s.m_fHintTimer += ticks;
    if (!(s.m_fHintTimer > s.m_fHintDelay))
        return;
    // The timer restarts even while a piece or line is pressed, so a hint held back then waits a
    // full delay again.
    s.m_fHintTimer = 0.0f;
    if (s.m_nPressedCol < 0 && s.m_nPressedRow < 0)
        ShowHint();
}

void CMatch3Board::EndOfState()
{
    SMatch3State& s = m_s;
    const int32_t state = s.m_nState;
    // Moves that changed nothing do not cost the player the waiting time already gathered toward a
    // hint.
    if (state != MATCH3_LINE_SETTLING && state != MATCH3_CLICK_SWAP_REFUSED && state != MATCH3_DRAG_SWAP_REFUSED)
        s.m_fHintTimer = 0.0f;
    switch (state) {
    case MATCH3_CLICK_SWAP:
    case MATCH3_DRAG_SWAP:
        StartState(FindMatches() ? MATCH3_CLEARING : MATCH3_READY, s.m_nCellA, s.m_nCellB);
        break;
    case MATCH3_FALLING:
        // Landed pieces must be marked in place, since the ready board draws no others.
        ReplaceCellState(MATCH3_CELL_FALLING, MATCH3_CELL_IN_PLACE);
        if (FindMatches()) {
            StartState(MATCH3_CLEARING, s.m_nCellA, s.m_nCellB);
            break;
        }
        StartState(MATCH3_READY, s.m_nCellA, s.m_nCellB);
        // A won board stays as it is; a board in play with fewer than two moves is dealt again.
        if (CountPossibleMoves() < 2 && !s.m_bOver) {
            // The new deal waits for the next Step, which leaves the level a chance to take the
            // event first.
            s.m_bReshufflePending = 1;
            m_events.reshuffle = true;
        }
        break;
    case MATCH3_CLEARING:
        StartState(MATCH3_FALLING, s.m_nCellA, s.m_nCellB);
        DropAndRefill();
        break;
    default:
        StartState(MATCH3_READY, s.m_nCellA, s.m_nCellB);
        break;
    }
    s.m_fProgress = 0.0f;
    s.m_fAnimValue = 0.0f;
}

void CMatch3Board::Step(double ticks)
{
    SMatch3State& s = m_s;
    if (!s.m_pCells)
        return;
    // NaN, infinite or negative time counts as 0, so progress cannot run backward.
    const float t = std::isfinite(ticks) && ticks > 0.0 ? (float)ticks : 0.0f;
    if (s.m_bReshufflePending) {
        s.m_bReshufflePending = 0;
        if (QFailed(NewBoard(true)))
            return;
    }
    HintStep(t);
    // Besides skipping the ready state, this keeps the index into the rate table in range.
    if (s.m_nState <= MATCH3_READY || s.m_nState >= MATCH3_STATE_COUNT)
        return;
    s.m_fProgress += t * Match3StateRate[s.m_nState];
    // One call ends at most one state; progress beyond 1 is dropped, not carried into the next
    // state.
    if (s.m_fProgress >= 1.0f)
        EndOfState();
}
