// The match-3 level's record in the profile, after the object's common state: one routine writes
// and reads it. A record read back goes into a board of its own and is checked whole (element and
// objects, sizes, kinds in play, cell count against the board, cell kinds and states, flags,
// finite floats) before it replaces the level's game.
#include <cmath>

#include "HiddenObjects/src.v3/levels/ObjectsLevelMatch3.h"
#include "HiddenObjects/src.v3/objects/ObjectsBase_Construct.h"
#include "HiddenObjects/src.v3/objects/SceneObjects.h"
#include "Qualtro3D/3DWorld.h"
#include "QualtroUtils/Chunk.h"
#include "QualtroUtils/ChunkSync.h"
#include "QualtroUtils/UtilsString.h"

namespace {

constexpr uint32_t CELL_RECORD_SIZE = 11;

QSTATUS Report(WorldContext* ctx, int line)
{
    return LogAndReturn(QS_FAIL, ctx ? ctx->m_szLogPath : nullptr, 0, u"ERROR: %S : line=%d\n",
                        "ObjectsLevelMatch3_Save", line);
}

// A condition on a value read back (what is saved is the level's own state).
bool Valid(CChunkSync& s, bool condition)
{
    return s.Check(s.IsSaving() || condition);
}

bool SyncFloat(CChunkSync& s, float& v)
{
    return s.Float(v) && Valid(s, std::isfinite(v));
}

bool SyncFlag(CChunkSync& s, uint8_t& v)
{
    return s.U8(v) && Valid(s, v <= 1);
}

// A board or atlas side: 0 before the script gives it, else at least 2.
bool SyncSide(CChunkSync& s, uint8_t& v)
{
    return s.U8(v) && Valid(s, v != 1);
}

bool SyncCells(CChunkSync& s, SMatch3State& t)
{
    const uint32_t cells = (uint32_t)t.m_nColumns * t.m_nRows;
    uint32_t count = t.m_pCells ? cells : 0;
    // A count that is not the board's would be read past the cells.
    if (!s.Count(count, CELL_RECORD_SIZE) || !Valid(s, count == 0 || count == cells))
        return false;
    if (s.IsLoading() && count && !(t.m_pCells = (SMatch3Cell*)QCALLOC(count, sizeof(SMatch3Cell))))
        return s.FailOutOfMemory();
    const int32_t lowest = t.m_nKindOffset, highest = (int32_t)t.m_nKindOffset + t.m_nKindCount - 1;
    for (uint32_t i = 0; i < count && s.Ok(); i++) {
        SMatch3Cell& c = t.m_pCells[i];
        SyncFloat(s, c.m_fFallOffset);
        s.Bytes(&c.m_nKind, 2);
        s.I32(c.m_nState);
        s.U8(c.m_bMovable);
        Valid(s, c.m_fFallOffset >= 0.0f && c.m_nKind >= lowest && c.m_nKind <= highest &&
                     c.m_nState >= MATCH3_CELL_FALLING && c.m_nState <= MATCH3_CELL_MATCHED && c.m_bMovable <= 1);
    }
    return s.Ok();
}

}  // namespace

bool CObjectsLevelMatch3::SyncRecord(CChunkSync& s, CMatch3Board& board, int32_t* objects, std::string& callback)
{
    SMatch3State& t = board.State();
    s.Index(objects[0], m_nElementCount);
    // The monitor and the popup object: objects of their kinds in the scene, when it is known.
    CSceneObjects* manager = GetSceneObjects(m_pContext);
    const int32_t kinds[2] = {OBJECT_KIND_MONITOR, OBJECT_KIND_POPUPS};
    for (int i = 1; i <= 2; i++) {
        s.I32(objects[i]);
        const CObjectsBase* o = manager && objects[i] >= 0 ? manager->GetObject(objects[i]) : nullptr;
        Valid(s, objects[i] >= -1 && (objects[i] == -1 || !manager || (o && o->m_nKind == kinds[i - 1])));
    }
    s.I32(t.m_nState);
    Valid(s, t.m_nState >= MATCH3_READY && t.m_nState < MATCH3_STATE_COUNT);
    SyncFloat(s, t.m_fCellWidth);
    SyncFloat(s, t.m_fCellHeight);
    SyncFloat(s, t.m_fOriginX);
    SyncFloat(s, t.m_fOriginY);
    Valid(s, t.m_fCellWidth >= 0.0f && t.m_fCellHeight >= 0.0f);
    SyncSide(s, t.m_nAtlasColumns);
    SyncSide(s, t.m_nAtlasRows);
    SyncSide(s, t.m_nColumns);
    SyncSide(s, t.m_nRows);
    s.U8(t.m_nKindCount);
    s.U8(t.m_nKindOffset);
    s.Bytes(&t.m_nGameType, 2);
    Valid(s, !(t.m_nGameType & ~MATCH3_PLAY_ALL));
    s.U32(t.m_nSelectedColor);
    s.I32(t.m_nPointsPerMatch);
    s.I32(t.m_nPointsToWin);
    s.I32(t.m_nPointsOnHint);
    Valid(s, t.m_nPointsPerMatch >= 0 && t.m_nPointsToWin >= 0 && t.m_nPointsOnHint >= 0);
    SyncFloat(s, t.m_fSpareFactor);
    SyncFloat(s, t.m_fHintDelay);
    Valid(s, t.m_fHintDelay >= 0.0f);
    char* text = s.IsSaving() ? const_cast<char*>(callback.c_str()) : nullptr;
    s.StringA(text, false);
    if (s.IsLoading()) {
        callback = text ? text : "";
        if (text)
            QFREE(text);
    }
    SyncCells(s, t);
    s.I32(t.m_nScore);
    SyncFlag(s, t.m_bPaused);
    SyncFlag(s, t.m_bOver);
    SyncFlag(s, t.m_bReshufflePending);
    if (s.IsSaving() || !s.Ok())
        return s.Ok();
    // A game under way needs its board; the score stays within the target.
    return s.Check((t.m_pCells || t.m_nState == MATCH3_READY) && t.m_nScore >= 0 &&
                   (t.m_nScore <= t.m_nPointsToWin || !t.m_pCells));
}

QSTATUS CObjectsLevelMatch3::SaveExtraToProfile(CChunkDocument* document, CChunk* chunk)
{
    if (QFailed(CObjectsLevelBase::SaveExtraToProfile(document, chunk)) || !chunk)
        return Report(m_pContext, __LINE__);
    CChunkSync s(chunk, true);
    int32_t objects[3] = {m_nBoardElement, m_nMonitorObject, m_nPopupObject};
    return SyncRecord(s, m_board, objects, m_sResponseCallback) ? QS_OK : Report(m_pContext, __LINE__);
}

QSTATUS CObjectsLevelMatch3::LoadFromProfile(CChunk* chunk)
{
    RemoveHint();
    m_board.ResetGame();
    m_bMeshBuilt = false;
    if (QFailed(CObjectsLevelBase::LoadFromProfile(chunk)) || !chunk)
        return QS_FAIL;
    CMatch3Board loaded;
    int32_t objects[3] = {-1, -1, -1};
    std::string callback;
    CChunkSync s(chunk, false);
    if (!SyncRecord(s, loaded, objects, callback)) {
        if (s.OutOfMemory()) {
            m_pContext->m_nLastError = QS_OUTOFMEMORY;
            return QS_OUTOFMEMORY;
        }
        return Report(m_pContext, __LINE__);
    }
    m_board.Swap(loaded);
    m_board.SetRandom(&m_random);
    m_nBoardElement = objects[0];
    m_nMonitorObject = objects[1];
    m_nPopupObject = objects[2];
    m_sResponseCallback = callback;
    const SMatch3State& t = m_board.State();
    m_bRunnable = IsValidElement(m_nBoardElement) && m_nMonitorObject >= 0 && m_nPopupObject >= 0 &&
                  !m_board.StartRefusal((uint32_t)t.m_nAtlasColumns * t.m_nAtlasRows);
    return QS_OK;
}
