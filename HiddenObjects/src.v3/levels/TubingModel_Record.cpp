// The pipe mini-game's record in a profile, after the level's item indexes and callback name:
// one routine writes it and reads it back. A record read back is read into a model of its own and
// checked whole (sizes, counts, cell and sheet indexes, sides, rotations, states and finite floats)
// before it replaces the level's state.
#include <cmath>
#include <new>
#include <utility>

#include "HiddenObjects/src.v3/levels/TubingModel.h"
#include "QualtroUtils/ChunkSync.h"

namespace {

constexpr uint32_t END_RECORD_SIZE = 6;

bool U16(CChunkSync& s, uint16_t& v) { return s.Bytes(&v, 2); }

bool Flag(CChunkSync& s, uint8_t& v) { return s.U8(v) && s.Check(v <= 1); }

bool Finite(CChunkSync& s, float& v) { return s.Float(v) && s.Check(s.IsSaving() || std::isfinite(v)); }

// A float read back must lie in [low, high].
bool Within(CChunkSync& s, float& v, float low, float high)
{
    return Finite(s, v) && s.Check(s.IsSaving() || (v >= low && v <= high));
}

bool IsSide(uint8_t side)
{
    return side == 0 || side == TUBE_LEFT || side == TUBE_RIGHT || side == TUBE_TOP || side == TUBE_BOTTOM;
}

// A side of 0 (no sheet or board) or 2 to 255 cells.
bool IsGridSide(uint16_t side) { return side == 0 || (side >= TUBING_MIN_SIDE && side <= TUBING_MAX_SIDE); }

// The count of a list and its records: cells within the board, sides, reached sets of the inputs
// the board has.
bool SyncEnds(CChunkSync& s, std::vector<STubingEnd>& ends, uint32_t cells, uint32_t inputs)
{
    uint32_t count = (uint32_t)ends.size();
    if (!s.Count(count, END_RECORD_SIZE) || !s.Check(count <= TUBING_MAX_ENDS && count <= cells))
        return false;
    if (s.IsLoading())
        ends.assign(count, STubingEnd{0, 0, 0, 0});
    const uint32_t all = inputs ? (1u << inputs) - 1 : 0;
    for (STubingEnd& end : ends) {
        s.U8(end.reserved);
        U16(s, end.reached) && s.Check(s.IsSaving() || (end.reached & ~all) == 0);
        U16(s, end.cell) && s.Check(s.IsSaving() || end.cell < cells);
        s.U8(end.side) && s.Check(IsSide(end.side));
        if (!s.Ok())
            return false;
    }
    return true;
}

}  // namespace

// Reads into m when loading; the caller keeps m only when everything read back holds.
static bool SyncModel(CChunkSync& s, CTubingModel& m)
{
    const bool loading = s.IsLoading();
    s.U32(m.m_nMovingTiles);
    U16(s, m.m_nSheetColumns);
    U16(s, m.m_nSheetRows);
    U16(s, m.m_nBoardColumns);
    U16(s, m.m_nBoardRows);
    if (!s.Check(IsGridSide(m.m_nSheetColumns) && IsGridSide(m.m_nSheetRows) && IsGridSide(m.m_nBoardColumns) &&
                 IsGridSide(m.m_nBoardRows)) ||
        !s.Check((m.m_nSheetColumns == 0) == (m.m_nSheetRows == 0) &&
                 (m.m_nBoardColumns == 0) == (m.m_nBoardRows == 0)))
        return false;
    const uint32_t cells = m.CellCount(), sheetCells = m.SheetCount();
    s.U32(m.m_nSheetLines) && s.Check(m.m_nSheetLines <= m.m_nSheetRows);
    s.U32(m.m_nBoardLines) && s.Check(m.m_nBoardLines <= m.m_nBoardRows);
    if (!s.Check(m.m_nMovingTiles <= cells))
        return false;
    if (loading) {
        m.m_board.assign(cells, STubingBoardCell{0, 0, 0, 0});
        m.m_sheet.assign(sheetCells, STubingSheetCell{1, 0, 0xFFFF, 0});
    }
    // Board: tiles of the sheet, each home once.
    std::vector<uint8_t> homes(loading ? cells : 0, 0);
    for (STubingBoardCell& cell : m.m_board) {
        U16(s, cell.tile);
        U16(s, cell.home);
        s.U8(cell.startRotation);
        s.U8(cell.random);
        if (!s.Ok())
            return false;
        if (!loading)
            continue;
        const uint32_t tile = cell.tile & TUBING_TILE_INDEX;
        if (!s.Check((sheetCells ? tile < sheetCells : tile == 0) && cell.home < cells && !homes[cell.home] &&
                     cell.startRotation <= 3 && cell.random <= 1))
            return false;
        homes[cell.home] = 1;
    }
    for (STubingSheetCell& cell : m.m_sheet) {
        Flag(s, cell.movable);
        U16(s, cell.number);
        U16(s, cell.reserved);
        s.U8(cell.openings) && s.Check(cell.openings <= 0xF);
        if (!s.Ok())
            return false;
    }
    if (!SyncEnds(s, m.m_inputs, cells, 0))
        return false;
    if (!SyncEnds(s, m.m_outputs, cells, (uint32_t)m.m_inputs.size()))
        return false;
    s.I32(m.m_nGameType) && s.Check(m.m_nGameType >= TUBING_TYPE_UNSET && m.m_nGameType <= TUBING_TYPE_TIMED);
    s.I32(m.m_nMoveKind) && s.Check(m.m_nMoveKind == MOVE_NONE || m.m_nMoveKind == MOVE_EXCHANGE ||
                                    m.m_nMoveKind == MOVE_DROP || m.m_nMoveKind == MOVE_RETURN);
    s.U32(m.m_nSelectedColor);
    Finite(s, m.m_fCellWidth);
    Finite(s, m.m_fCellHeight);
    Finite(s, m.m_fOriginX);
    Finite(s, m.m_fOriginY);
    Flag(s, m.m_bFinishedCommand);
    Flag(s, m.m_bRunning);
    Flag(s, m.m_bPaused);
    Flag(s, m.m_bSuccess);
    uint8_t present = m.m_bHasStates && cells && m.m_states.size() == cells;
    if (!Flag(s, present) || !s.Check(!present || cells))
        return false;
    if (loading) {
        m.m_bHasStates = present;
        m.m_states.assign(present ? cells : 0, STubingTileState{0, 0.0f, 0.0f, 0.0f, FILL_DRY});
    }
    if (!present)
        return s.Ok();
    for (STubingTileState& state : m.m_states) {
        s.U8(state.rotation) && s.Check(state.rotation <= 3);
        Within(s, state.turnOffset, -1.0f, 0.0f);
        Within(s, state.fillDelay, 0.0f, 1.0e6f);
        Within(s, state.fillLevel, 0.0f, 1.0f);
        s.U32(state.fillState) && s.Check(state.fillState <= FILL_DRAINING);
        if (!s.Ok())
            return false;
    }
    return s.Ok();
}

bool CTubingModel::Sync(CChunkSync& s)
{
    if (s.IsSaving())
        return SyncModel(s, *this);
    CTubingModel read;
    bool ok = false;
    try {
        ok = SyncModel(s, read);
    } catch (const std::bad_alloc&) {
        return s.FailOutOfMemory();
    }
    if (!ok)
        return s.Check(false);
    // Moves in progress are not kept: the kind runs out with nothing sliding. The random source
    // stays this model's.
    read.m_random = std::move(m_random);
    read.m_nSeed = m_nSeed;
    *this = std::move(read);
    m_nPreviousMoving = m_nMovingTiles;
    TilesChanged();
    m_flow.Clear();
    return true;
}
