/*
 * Runs a pipe puzzle: tiles are turned or exchanged, water fills them, and the game ends once the
 * flow is judged. Reset lets PrepareBoard bring the tiles home and choose their rotations, then
 * starts the game. Turns and moves change the stored board at once and leave behind an offset or a
 * progress value, which Step runs down tick by tick. Step also reports when motion starts and
 * stops, and it decides the result only while no tile moves: in a normal game at any such moment,
 * in a timed one after ReleaseWater. m_states runs parallel to m_board, so both must be reordered
 * together.
 */
#include "HiddenObjects/src.v3/levels/TubingModel.h"

#include <cmath>
#include <new>
#include <utility>

namespace {

constexpr float TURN_PER_TICK = 0.1f;
constexpr float FILL_PER_TICK = 0.1f;
// With one tick per step a move ends on the seventh, when 7 x 0.15 = 1.05 passes 1.
constexpr float MOVE_PER_TICK = 0.15f;

bool IsFinite(float v) { return std::isfinite(v); }

}  // namespace

CTubingModel::CTubingModel() {}

uint32_t CTubingModel::NextRandom()
{
    // A random source that has been set takes precedence, and the own seed then does not advance.
    if (m_random)
        return m_random();
    // xorshift32 of its own seed
    uint32_t x = m_nSeed;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return m_nSeed = x;
}

// Zero has to be replaced, because xorshift turns 0 into 0 and would return it for good.
void CTubingModel::Seed(uint32_t seed) { m_nSeed = seed ? seed : 0x2545F491u; }

void CTubingModel::Clear()
{
    // Vectors give their memory back.
    std::vector<STubingSheetCell>().swap(m_sheet);
    std::vector<STubingBoardCell>().swap(m_board);
    std::vector<STubingEnd>().swap(m_inputs);
    std::vector<STubingEnd>().swap(m_outputs);
    std::vector<STubingTileState>().swap(m_states);
    m_flow.Clear();
    m_nSheetColumns = m_nSheetRows = m_nBoardColumns = m_nBoardRows = 0;
    m_nSheetLines = m_nBoardLines = 0;
    m_bHasStates = 0;
    m_nGameType = TUBING_TYPE_UNSET;
    m_nMoveKind = MOVE_NONE;
    m_nMoveA = m_nMoveB = -1;
    m_fMoveProgress = 0.0f;
    m_fCellWidth = m_fCellHeight = m_fOriginX = m_fOriginY = 0.0f;
    m_bFinishedCommand = m_bRunning = m_bPaused = m_bSuccess = 0;
    ClearPointer();
    m_nMovingTiles = m_nPreviousMoving = 0;
    m_pszError = nullptr;
    m_nSelectedColor = 0;
    TilesChanged();
}

const uint8_t* CTubingModel::TileOpenings() const
{
    const uint32_t cells = CellCount();
    // The table is a cache, rebuilt on demand when it is marked stale or the board has another
    // size.
    if (m_bTileOpeningsStale || m_tileOpenings.size() != cells) {
        m_tileOpenings.resize(cells);
        const uint32_t sheetCount = (uint32_t)m_sheet.size(), cols = m_nBoardColumns, rows = m_nBoardRows;
        for (uint32_t i = 0; i < cells; i++) {
            const uint32_t index = m_board[i].tile & TUBING_TILE_INDEX;
            const uint32_t column = i % cols, row = i / cols;
            const uint32_t edges = (column == 0 ? TUBE_LEFT : 0) | (column + 1 == cols ? TUBE_RIGHT : 0) |
                                   (row == 0 ? TUBE_TOP : 0) | (row + 1 == rows ? TUBE_BOTTOM : 0);
            // The low four bits hold the tile's openings, the high four the board edges that the
            // cell touches. A tile index beyond the sheet counts as having no openings.
            m_tileOpenings[i] = (uint8_t)((index < sheetCount ? m_sheet[index].openings & 0xF : 0) | edges << 4);
        }
        m_bTileOpeningsStale = false;
    }
    // The pointer leads into the cache, so a later call that rebuilds the table can change its
    // contents or, after a resize, leave the pointer dangling.
    return m_tileOpenings.data();
}

void CTubingModel::ClearPointer()
{
    m_nSelection = m_nRememberedSelection = -1;
    m_nPressedCell = m_nDraggedCell = -1;
    for (int i = 0; i < 3; i++)
        m_vDragOffset[i] = m_vReturnOffset[i] = 0.0f;
    m_fLargestDrag = 0.0f;
    m_fLastX = m_fLastY = 0.0f;
}

QSTATUS CTubingModel::Fail(const char16_t* message)
{
    m_pszError = message;
    return QS_FAIL;
}

// ---------------------------------------------------------------------------------------------
// Board queries

uint32_t CTubingModel::SheetIndexOf(int32_t cell) const
{
    // The cell is used unchecked here and in SheetCellOf, so callers must pass one that is on the
    // board. An index beyond the sheet becomes 0 here, whereas SheetCellOf answers with its blank
    // entry.
    const uint32_t index = m_board[(size_t)cell].tile & TUBING_TILE_INDEX;
    return index < m_sheet.size() ? index : 0;
}

const STubingSheetCell& CTubingModel::SheetCellOf(int32_t cell) const
{
    // Static, so that the returned reference outlives the call.
    static const STubingSheetCell blank = {0, 0, 0xFFFF, 0};
    const uint32_t index = m_board[(size_t)cell].tile & TUBING_TILE_INDEX;
    return index < m_sheet.size() ? m_sheet[index] : blank;
}

bool CTubingModel::IsMovable(int32_t cell) const
{
    // The range test has to come first, as it keeps SheetCellOf from indexing outside the board;
    // -1 for no cell simply gives false.
    return cell >= 0 && (uint32_t)cell < CellCount() && SheetCellOf(cell).movable != 0;
}

bool CTubingModel::IsTurnable(int32_t cell) const
{
    if (!IsMovable(cell))
        return false;
    return (SheetCellOf(cell).openings & 0xF) != 0;
}


// ---------------------------------------------------------------------------------------------
// Commands

QSTATUS CTubingModel::PrepareBoard()
{
    ClearPointer();
    m_bFinishedCommand = m_bRunning = m_bPaused = m_bSuccess = 0;
    const uint32_t cells = CellCount();
    try {
        // Every tile back to its home cell.
        std::vector<int32_t> byHome(cells, -1);
        for (uint32_t j = 0; j < cells; j++) {
            const uint16_t home = m_board[j].home;
            if (home < cells && byHome[home] == -1)
                byHome[home] = (int32_t)j;
        }
        std::vector<STubingBoardCell> board(cells);
        for (uint32_t i = 0; i < cells; i++) {
            // With as many tiles as cells, a repeated or out-of-range home leaves another slot
            // empty, so this one test catches both.
            if (byHome[i] == -1)
                return QS_FAIL;
            board[i] = m_board[(size_t)byHome[i]];
        }
        std::vector<STubingTileState> states(cells, STubingTileState{0, 0.0f, 0.0f, 0.0f, FILL_DRY});
        for (uint32_t i = 0; i < cells; i++)
            states[i].rotation =
                board[i].random ? (uint8_t)(NextRandom() >> 30) : (uint8_t)(board[i].startRotation & 3);
        // The swaps wait until both new vectors are complete, so a bad home or a lack of memory
        // leaves the old tiles and states in place.
        m_board.swap(board);
        m_states.swap(states);
        TilesChanged();
        m_flow.Clear();
    } catch (const std::bad_alloc&) {
        return QS_OUTOFMEMORY;
    }
    m_bHasStates = cells != 0;
    for (STubingEnd& end : m_outputs)
        end.reached = 0;
    // Must follow the setting of m_bHasStates, without which UnsolveStart returns at once.
    UnsolveStart();
    m_nMoveKind = MOVE_NONE;
    m_nMoveA = m_nMoveB = -1;
    m_fMoveProgress = 0.0f;
    m_nMovingTiles = m_nPreviousMoving = 0;
    return QS_OK;
}

void CTubingModel::UnsolveStart()
{
    if (!m_bHasStates || !WouldBeSolved())
        return;
    const uint32_t cells = CellCount();
    // The whole board a quarter further, up to three times.
    for (int turn = 1; turn <= 4; turn++) {
        for (uint32_t i = 0; i < cells; i++)
            if (IsTurnable((int32_t)i))
                m_states[i].rotation = (uint8_t)((m_states[i].rotation + 1) & 3);
        if (turn < 4 && !WouldBeSolved())
            return;
    }
    // Tiles that look the same every way round: one tile at a time.
    for (uint32_t i = 0; i < cells; i++) {
        if (!IsTurnable((int32_t)i))
            continue;
        // The same four-turn cycle restores a tile that made no difference before the next one is
        // tried.
        for (int turn = 1; turn <= 4; turn++) {
            m_states[i].rotation = (uint8_t)((m_states[i].rotation + 1) & 3);
            if (turn < 4 && !WouldBeSolved())
                return;
        }
    }
    // No turn can undo it (no turnable tile changes the water): the board stays as it is.
}

QSTATUS CTubingModel::Reset()
{
    const QSTATUS status = PrepareBoard();
    if (QFailed(status))
        return status;
    m_bFinishedCommand = 0;
    m_bRunning = 1;
    // A normal game shows its water from the start; a timed one waits for ReleaseWater.
    if (m_nGameType == TUBING_TYPE_NORMAL)
        ComputeFlow();
    return QS_OK;
}

bool CTubingModel::ReleaseWater()
{
    ClearPointer();
    m_bFinishedCommand = 1;
    m_bRunning = 0;
    // Without a computed flow there is nothing to judge, so the command is withdrawn before Step
    // can act on it. The game stays stopped.
    if (!m_bHasStates || QFailed(ComputeFlow())) {
        m_bFinishedCommand = 0;
        m_bRunning = 0;
        return false;
    }
    return true;
}

void CTubingModel::MarkSolved()
{
    // Leaves the flags as Step does after a win, but without raising an event.
    m_bPaused = 0;
    m_bFinishedCommand = 0;
    m_bRunning = 0;
    m_bSuccess = 1;
}

// ---------------------------------------------------------------------------------------------
// Geometry and moves

void CTubingModel::SetGeometry(float left, float top, float right, float bottom)
{
    // An empty board gets a cell size of 0, which CellAtPoint answers with -1.
    m_fCellWidth = m_nBoardColumns ? (right - left) / m_nBoardColumns : 0.0f;
    m_fCellHeight = m_nBoardRows ? (bottom - top) / m_nBoardRows : 0.0f;
    m_fOriginX = left;
    m_fOriginY = top;
}

int32_t CTubingModel::CellAtPoint(float x, float y) const
{
    if (!(m_fCellWidth > 0.0f) || !(m_fCellHeight > 0.0f) || !IsFinite(x) || !IsFinite(y))
        return -1;
    auto find = [](float p, float origin, float size, int32_t count) -> int32_t {
        const float guess = std::floor((p - origin) / size);
        // Tested before the conversion, because casting a float that does not fit an int32_t is
        // undefined.
        if (!(guess > -2.0f) || !(guess < (float)count + 1.0f))
            return -1;
        // Division can round to the wrong side of a border, so the neighbours of the guess are
        // checked too. With origin 10 and size 50, p = 75 guesses 1 and matches 60 to 110. Both
        // borders are excluded, so p = 60 belongs to no cell.
        for (int32_t k = (int32_t)guess - 1; k <= (int32_t)guess + 1; k++)
            if (k >= 0 && k < count && origin + (float)k * size < p && p < origin + (float)(k + 1) * size)
                return k;
        return -1;
    };
    const int32_t column = find(x, m_fOriginX, m_fCellWidth, m_nBoardColumns);
    const int32_t row = find(y, m_fOriginY, m_fCellHeight, m_nBoardRows);
    return column < 0 || row < 0 ? -1 : column + row * m_nBoardColumns;
}

void CTubingModel::CellCentre(int32_t cell, float* x, float* y) const
{
    // Avoids a division by zero while the board has no columns.
    const int32_t cols = m_nBoardColumns ? m_nBoardColumns : 1;
    *x = m_fOriginX + (float)(cell % cols) * m_fCellWidth + m_fCellWidth / 2.0f;
    *y = m_fOriginY + (float)(cell / cols) * m_fCellHeight + m_fCellHeight / 2.0f;
}

bool CTubingModel::QuarterTurn(int32_t cell)
{
    if (!m_bHasStates || !IsTurnable(cell))
        return false;
    STubingTileState& state = m_states[(size_t)cell];
    state.rotation = (uint8_t)((state.rotation + 1) & 3);
    // The rotation is final at once; -1 means one quarter behind, and Step brings it up to 0.
    state.turnOffset = -1.0f;
    return true;
}

bool CTubingModel::TurnRow(int32_t row)
{
    if (row < 0 || row >= m_nBoardRows)
        return false;
    // Tiles that cannot turn are passed over, and the result is true even if none did; only a row
    // outside the board gives false.
    for (int32_t c = 0; c < m_nBoardColumns; c++)
        QuarterTurn(c + row * m_nBoardColumns);
    return true;
}

bool CTubingModel::TurnColumn(int32_t column)
{
    if (column < 0 || column >= m_nBoardColumns)
        return false;
    for (int32_t r = 0; r < m_nBoardRows; r++)
        QuarterTurn(column + r * m_nBoardColumns);
    return true;
}

void CTubingModel::StartMove(int32_t kind, int32_t a, int32_t b, float returnX, float returnY, float returnZ)
{
    const int32_t cells = (int32_t)CellCount();
    // The second cell matters only to the two kinds that swap. A bad cell leaves a move already
    // under way untouched.
    if (a < 0 || a >= cells || ((kind == MOVE_EXCHANGE || kind == MOVE_DROP) && (b < 0 || b >= cells)))
        return;
    m_nMoveKind = kind;
    m_nMoveA = a;
    m_nMoveB = b;
    m_fMoveProgress = 0.0f;
    m_vReturnOffset[0] = returnX;
    m_vReturnOffset[1] = returnY;
    m_vReturnOffset[2] = returnZ;
    if ((kind == MOVE_EXCHANGE || kind == MOVE_DROP) && a != b) {
        std::swap(m_board[(size_t)a], m_board[(size_t)b]);
        TilesChanged();
        // Rotation and water belong to the tile, so they travel with it.
        if (m_bHasStates)
            std::swap(m_states[(size_t)a], m_states[(size_t)b]);
    }
}

// ---------------------------------------------------------------------------------------------
// Animation steps

STubingStepEvents CTubingModel::Step(float ticks)
{
    STubingStepEvents events;
    if (m_nMoveKind != MOVE_NONE) {
        m_fMoveProgress += MOVE_PER_TICK * ticks;
        if (m_fMoveProgress > 1.0f) {
            m_nMoveKind = MOVE_NONE;
            m_fMoveProgress = 0.0f;
        }
    }
    if (!m_bHasStates)
        return events;
    uint32_t moving = 0;
    for (size_t i = 0; i < m_states.size(); i++) {
        STubingTileState& s = m_states[i];
        bool cellMoving = false;
        if (s.turnOffset != 0.0f) {
            cellMoving = true;
            s.turnOffset += TURN_PER_TICK * ticks;
            if (s.turnOffset > 0.0f) {
                // Set to exactly 0, since any other value counts as still turning.
                s.turnOffset = 0.0f;
                // In a normal game the water is worked out again when the turn lands, not when it
                // starts.
                if (m_nGameType == TUBING_TYPE_NORMAL)
                    ComputeFlow();
            }
        }
        cellMoving |= StepFill(s, ticks);
        moving += cellMoving;
    }
    m_nMovingTiles = moving;
    // Comparing with the count of the previous step makes each callback fire once per change: 0
    // when the last tile stops, 1 when the first one starts.
    if (moving == 0) {
        if (m_nPreviousMoving > 0)
            events.nCallback = 0;
        // Clearing m_bRunning below keeps the finish from being reported again on the next step.
        if (m_nGameType == TUBING_TYPE_NORMAL && m_bRunning && CheckSolved()) {
            m_bSuccess = 1;
            m_bFinishedCommand = 0;
            m_bRunning = 0;
            events.nFinish = 1;
        } else if (m_nGameType == TUBING_TYPE_TIMED && m_bFinishedCommand) {
            m_bSuccess = CheckSolved() ? 1 : 0;
            m_bFinishedCommand = 0;
            m_bRunning = 0;
            events.nFinish = m_bSuccess;
        }
    } else if (m_nPreviousMoving == 0) {
        events.nCallback = 1;
    }
    m_nPreviousMoving = moving;
    return events;
}

bool CTubingModel::StepFill(STubingTileState& s, float ticks)
{
    switch (s.fillState) {
    case FILL_WAITING:
        s.fillDelay -= FILL_PER_TICK * ticks;
        // With one tick per step a delay of 0.25 runs 0.15, 0.05, -0.05, so filling begins on the
        // third step. The tile counts as moving while it waits, which holds back the verdict until
        // the water has arrived.
        if (s.fillDelay < 0.0f) {
            s.fillState = FILL_FILLING;
            s.fillLevel = 0.0f;
            s.fillDelay = 0.0f;
        }
        return true;
    case FILL_FILLING:
        s.fillLevel += FILL_PER_TICK * ticks;
        if (s.fillLevel <= 1.0f)
            return true;
        // The step that completes the filling already counts as still, and the overshoot is cut
        // back to 1.
        s.fillState = FILL_FULL;
        s.fillLevel = 1.0f;
        return false;
    case FILL_DRAINING:
        s.fillLevel -= FILL_PER_TICK * ticks;
        if (s.fillLevel >= 0.0f)
            return true;
        s.fillState = FILL_DRY;
        s.fillLevel = 0.0f;
        return false;
    default:
        return false;
    }
}
