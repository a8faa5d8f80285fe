// The tile levels' record in the profile, after the object's common state: one routine writes
// and reads it. A record read back goes into a board of its own and is checked whole (grid
// element, counts, tile permutation, turns, flags, animation, finite floats) before it replaces
// the level's board.
#include <cmath>
#include <vector>

#include "HiddenObjects/src.v3/levels/ObjectsLevelTiles.h"
#include "Qualtro3D/3DWorld.h"
#include "QualtroUtils/Chunk.h"
#include "QualtroUtils/ChunkSync.h"
#include "QualtroUtils/UtilsString.h"
#include "QualtroUtils/UtilsString.h"

namespace {

QSTATUS Report(WorldContext* ctx, int line)
{
    return LogAndReturn(QS_FAIL, ctx ? ctx->m_szLogPath : nullptr, 0, u"ERROR: %S : line=%d\n",
                        "ObjectsLevelTiles_Save", line);
}

bool SyncU16(CChunkSync& s, uint16_t& v)
{
    return s.Bytes(&v, 2);
}

// A condition on a value read back (what is saved is the level's own state).
bool Valid(CChunkSync& s, bool condition)
{
    // Lets one routine serve both directions: the condition is enforced on values read back and
    // passes without effect when saving.
    return s.Check(s.IsSaving() || condition);
}

bool SyncFloat(CChunkSync& s, float& v)
{
    // NaN and infinity are refused on loading. For the grid origin this is the sole test, as
    // SyncRecord puts no range on it.
    return s.Float(v) && Valid(s, std::isfinite(v));
}

bool SyncFlag(CChunkSync& s, uint8_t& v)
{
    return s.U8(v) && Valid(s, v <= 1);
}

// A grid side: 0 before the script gives the grid, else at least 2.
bool SyncSide(CChunkSync& s, uint8_t& v)
{
    return s.U8(v) && Valid(s, v != 1);
}

bool IsAnimationOf(int32_t type, TileRecordFormat format)
{
    switch (type) {
    case TILE_ANIM_NONE:
    case TILE_ANIM_SWAP:
    case TILE_ANIM_DROP:
    case TILE_ANIM_RETURN:
    case TILE_ANIM_TURN:
        return true;
    // Sliding belongs to the jigsaw; a switch record naming it is refused.
    case TILE_ANIM_SLIDE:
        return format == TILE_RECORD_JIGSAW;
    default:
        return false;
    }
}

// The cells: none, or one per grid cell holding every tile once, turns 0..3, known flags.
bool SyncCells(CChunkSync& s, STileState& t, uint32_t cells)
{
    // A board without cells is saved as a count of 0. Otherwise the count must equal columns times
    // rows, so a 4 by 3 grid accepts 0 or 12. The 4 passed to Count matches a cell's size in the
    // record: two bytes of tile, one of turn, one of flags.
    uint32_t count = t.m_pCells ? cells : 0;
    if (!s.Count(count, 4) || !Valid(s, count == 0 || count == cells))
        return false;
    if (s.IsLoading() && count) {
        if (!(t.m_pCells = (SSwitchCell*)QCALLOC(count, sizeof(SSwitchCell))))
            return s.FailOutOfMemory();
    }
    for (uint32_t i = 0; i < count && s.Ok(); i++) {
        SSwitchCell& c = t.m_pCells[i];
        SyncU16(s, c.m_nTile);
        s.U8(c.m_nTurn);
        s.U8(c.m_nCellFlags);
        // The tile number must be below the cell count, because it is used as an index into the
        // table of seen tiles further down.
        Valid(s, c.m_nTile < cells && c.m_nTurn <= 3 && c.m_nCellFlags <= 0x0F);
    }
    if (!s.Ok() || s.IsSaving() || !count)
        return s.Ok();
    // With as many cells as tiles and all numbers in range, finding no duplicate proves that no
    // tile is missing.
    std::vector<uint8_t> seen(cells, 0);
    for (uint32_t i = 0; i < count; i++) {
        if (seen[t.m_pCells[i].m_nTile])
            return s.Fail();
        seen[t.m_pCells[i].m_nTile] = 1;
    }
    return true;
}

bool SyncLinkLists(CChunkSync& s, STileState& t, uint32_t cells)
{
    s.U8(t.m_nLinkCount);
    // The lists are one block with a byte per cell for each list: 3 lists on a 4 by 3 grid take 36
    // bytes. On loading, the size is read with the block and then compared with the count and
    // grid.
    uint32_t size = t.m_pLinkLists ? t.m_nLinkCount * t.m_nLinkSize : 0;
    if (s.IsSaving())
        return s.Blob(t.m_pLinkLists, size);
    if (!s.Blob(t.m_pLinkLists, size))
        return false;
    if (!s.Check(size == (uint32_t)t.m_nLinkCount * cells))
        return false;
    // An entry is a membership flag for one cell, so values other than 0 and 1 are refused.
    for (uint32_t i = 0; i < size; i++)
        if (!s.Check(t.m_pLinkLists[i] <= 1))
            return false;
    // List size and filled count are not in the record but derived here. Marking the lists as
    // filled makes SetObjectParameters refuse a further "switch_link_list" beyond them.
    t.m_nLinkSize = size ? cells : 0;
    if (!size)
        t.m_nLinkCount = 0;
    t.m_nLinkListsFilled = t.m_nLinkCount;
    return true;
}

}  // namespace

bool CObjectsLevelTiles::SyncRecord(CChunkSync& s, CTileBoard& board, int32_t& grid)
{
    STileState& t = board.State();
    const bool switchFormat = m_eFormat == TILE_RECORD_SWITCH;
    // The order of the calls is the layout of the record for saving and loading alike, so moving,
    // adding or removing one changes how existing profiles are read.
    s.Index(grid, m_nElementCount);
    s.I32(t.m_nGameType);
    Valid(s, t.m_nGameType >= TILE_GAME_NONE && t.m_nGameType <= TILE_GAME_ROTATE &&
            (!switchFormat || t.m_nGameType != TILE_GAME_SLIDE));
    s.I32(t.m_nAnimType);
    Valid(s, IsAnimationOf(t.m_nAnimType, m_eFormat));
    if (switchFormat) {
        s.I32(t.m_nAnimCellA);
        s.I32(t.m_nAnimCellB);
        SyncFloat(s, t.m_fAnimProgress);
        // Holds a place in the switch layout: written as 0, and whatever is read back is ignored.
        int32_t reserved = 0;
        s.I32(reserved);
    }
    SyncFloat(s, t.m_fCellWidth);
    SyncFloat(s, t.m_fCellHeight);
    SyncFloat(s, t.m_fGridX);
    SyncFloat(s, t.m_fGridY);
    SyncFlag(s, t.m_bPaused);
    SyncFlag(s, t.m_bSolved);
    SyncSide(s, t.m_nColumns);
    SyncSide(s, t.m_nRows);
    SyncU16(s, t.m_nBlankTile);
    SyncU16(s, t.m_nMoveFlags);
    Valid(s, !(t.m_nMoveFlags & ~TILE_MOVE_ALL) &&
            (!switchFormat || !(t.m_nMoveFlags & ~(TILE_MOVE_SWITCH | TILE_MOVE_ROTATE))));
    s.U8(t.m_nRandomCount);
    s.U32(t.m_nSelectedColor);
    // Sides are single bytes, so a grid has at most 255 * 255 = 65025 cells, which fits the 16-bit
    // tile numbers. The count is needed from here on to check the blank tile, link lists and
    // cells.
    const uint32_t cells = (uint32_t)t.m_nColumns * t.m_nRows;
    Valid(s, t.m_nBlankTile == TILE_NONE || (!switchFormat && t.m_nBlankTile < cells));
    if (switchFormat)
        SyncLinkLists(s, t, cells);
    if (!SyncCells(s, t, cells) || s.IsSaving())
        return s.Ok();
    // The animation names cells of the grid, and runs only over cells.
    const bool cellsKnown = t.m_pCells != nullptr;
    const int32_t n = (int32_t)cells;
    // The jigsaw record does not hold the animation cells, so they are set to none before the
    // range check below.
    if (!switchFormat)
        t.m_nAnimCellA = t.m_nAnimCellB = -1;
    // Cell -1 stands for no cell. An animation without cells is refused, since it would have
    // nothing to move.
    return s.Check(t.m_nAnimCellA >= -1 && t.m_nAnimCellA < n && t.m_nAnimCellB >= -1 && t.m_nAnimCellB < n &&
                   t.m_fAnimProgress >= 0.0f && t.m_fAnimProgress <= 1.0f &&
                   (cellsKnown || t.m_nAnimType == TILE_ANIM_NONE) && t.m_fCellWidth >= 0.0f &&
                   t.m_fCellHeight >= 0.0f);
}

QSTATUS CObjectsLevelTiles::SaveExtraToProfile(CChunkDocument* document, CChunk* chunk)
{
    if (QFailed(CObjectsLevelBase::SaveExtraToProfile(document, chunk)) || !chunk)
        return Report(m_pContext, __LINE__);
    CChunkSync s(chunk, true);
    int32_t grid = m_nGridElement;
    return SyncRecord(s, m_board, grid) ? QS_OK : Report(m_pContext, __LINE__);
}

QSTATUS CObjectsLevelTiles::LoadFromProfile(CChunk* chunk)
{
    // The current game is dropped before anything is read, so a failed load leaves the level
    // without cells or link lists instead of returning to the earlier game; the grid element keeps
    // its value.
    m_board.FreeLinkLists();
    ResetGame();
    if (QFailed(CObjectsLevelBase::LoadFromProfile(chunk)) || !chunk)
        return QS_FAIL;
    // Reading goes into a local board, so a record refused halfway never reaches m_board.
    CTileBoard loaded(m_eFormat == TILE_RECORD_SWITCH);
    int32_t grid = -1;
    CChunkSync s(chunk, false);
    if (!SyncRecord(s, loaded, grid)) {
        if (s.OutOfMemory()) {
            m_pContext->m_nLastError = QS_OUTOFMEMORY;
            return QS_OUTOFMEMORY;
        }
        return Report(m_pContext, __LINE__);
    }
    loaded.ClearPointer();
    // After the swap the local board holds the level's former contents and takes them along when
    // it goes out of scope.
    m_board.Swap(loaded);
    m_nGridElement = grid;
    // The mesh is cut again for the loaded grid, and BuildTileMesh then replaces the saved cell
    // size and origin with those of the current element.
    m_bMeshBuilt = false;
    return QS_OK;
}
