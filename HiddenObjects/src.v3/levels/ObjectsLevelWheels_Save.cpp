// The rings level's record in the profile, after the object's common state: one routine writes
// and reads it. A record read back goes into a board of its own and is checked whole (board
// item, game type, flags, divisions, radii, finite angles, link indexes) before it replaces the
// level's board.
#include <cmath>
#include <new>

#include "HiddenObjects/src.v3/levels/LevelRecord.h"
#include "HiddenObjects/src.v3/levels/ObjectsLevelWheels.h"
#include "Qualtro3D/3DWorld.h"
#include "QualtroUtils/Chunk.h"

namespace {

// Smallest ring record: six words, a byte, three words, two floats, two empty strings and a
// link count.
constexpr uint32_t RING_RECORD_MIN = 24 + 1 + 12 + 8 + 4 + 4 + 4;

QSTATUS Report(WorldContext* ctx, int line)
{
    return LevelRecordFailure(ctx, "ObjectsLevelWheels_Save", line);
}

// A finite angle no larger than the level ever makes.
bool SyncAngle(CChunkSync& s, float& v)
{
    return s.Float(v) && SyncValid(s, std::isfinite(v) && std::fabs(v) <= WHEELS_MAX_ANGLE);
}

bool SyncFraction(CChunkSync& s, float& v)
{
    return s.Float(v) && SyncValid(s, v >= 0.0f && v <= 1.0f);
}

bool SyncRing(CChunkSync& s, SWheelRing& ring, uint32_t ringCount)
{
    s.I32(ring.reserved);
    s.Float(ring.sign);
    SyncValid(s, ring.sign == 1.0f || ring.sign == 0.0f || ring.sign == -1.0f);
    s.Float(ring.angleRatio);
    SyncValid(s, std::isfinite(ring.angleRatio) && ring.angleRatio != 0.0f);
    SyncAngle(s, ring.offset);
    SyncAngle(s, ring.dragSnap);
    SyncAngle(s, ring.totalAngle);
    SyncFlag(s, ring.locked);
    s.I32(ring.divisions);
    s.I32(ring.division);
    s.I32(ring.endDivision);
    SyncValid(s, ring.divisions >= 1 && ring.division >= 0 && ring.division < ring.divisions &&
                     ring.endDivision >= 0 && ring.endDivision < ring.divisions);
    SyncFraction(s, ring.outer);
    SyncFraction(s, ring.inner);
    s.StringW(ring.texture);
    SyncName(s, ring.name);
    uint32_t links = (uint32_t)ring.links.size();
    if (!s.Count(links, 4) || !SyncValid(s, links <= ringCount))
        return false;
    if (s.IsLoading())
        ring.links.assign(links, -1);
    for (uint32_t i = 0; i < links && s.Ok(); i++) {
        s.I32(ring.links[i]);
        SyncValid(s, ring.links[i] >= 0 && (uint32_t)ring.links[i] < ringCount);
    }
    // Offsets are turned off at once when a record is read.
    if (s.IsLoading())
        ring.offset = 0.0f;
    return s.Ok();
}

}  // namespace

bool CObjectsLevelWheels::SyncRecord(CChunkSync& s, CWheelsBoard& board, int32_t& element)
{
    s.Index(element, m_nElementCount);
    s.I32(board.gameType);
    SyncValid(s, board.gameType >= WHEELS_GAME_NONE && board.gameType <= WHEELS_GAME_ROTATE);
    SyncFlag(s, board.paused);
    SyncFlag(s, board.solved);
    uint32_t count = (uint32_t)board.rings.size();
    if (!s.Count(count, RING_RECORD_MIN))
        return false;
    if (s.IsLoading())
        board.rings.resize(count);
    for (uint32_t i = 0; i < count && s.Ok(); i++)
        SyncRing(s, board.rings[i], count);
    return s.Ok();
}

QSTATUS CObjectsLevelWheels::SaveExtraToProfile(CChunkDocument* document, CChunk* chunk)
{
    if (QFailed(CObjectsLevelBase::SaveExtraToProfile(document, chunk)) || !chunk)
        return Report(m_pContext, __LINE__);
    CChunkSync s(chunk, true);
    int32_t element = m_nBoardElement;
    return SyncRecord(s, m_board, element) ? QS_OK : Report(m_pContext, __LINE__);
}

QSTATUS CObjectsLevelWheels::LoadFromProfile(CChunk* chunk)
{
    PrepareStart();
    if (QFailed(CObjectsLevelBase::LoadFromProfile(chunk)) || !chunk)
        return QS_FAIL;
    CWheelsBoard loaded;
    int32_t element = -1;
    CChunkSync s(chunk, false);
    const QSTATUS read = ReadLevelRecord(m_pContext, s, "ObjectsLevelWheels_Save", __LINE__,
                                         [&] { return SyncRecord(s, loaded, element); });
    if (QFailed(read))
        return read;
    loaded.draggedRing = -1;
    loaded.ClearDrag();
    m_board = std::move(loaded);
    m_nBoardElement = element;
    m_bMeshBuilt = false;
    return QS_OK;
}
