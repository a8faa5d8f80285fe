// The rings level's record in the profile, after the object's common state: one routine writes
// and reads it. A record read back goes into a board of its own and is checked whole (board
// item, game type, flags, divisions, radii, finite angles, link indexes) before it replaces the
// level's board.
#include <cmath>
#include <new>

#include "HiddenObjects/src.v3/levels/ObjectsLevelWheels.h"
#include "Qualtro3D/3DWorld.h"
#include "QualtroUtils/Chunk.h"
#include "QualtroUtils/ChunkSync.h"
#include "QualtroUtils/UtilsString.h"

namespace {

// Smallest ring record: six words, a byte, three words, two floats, two empty strings and a
// link count.
constexpr uint32_t RING_RECORD_MIN = 24 + 1 + 12 + 8 + 4 + 4 + 4;

QSTATUS Report(WorldContext* ctx, int line)
{
    return LogAndReturn(QS_FAIL, ctx ? ctx->m_szLogPath : nullptr, 0, u"ERROR: %S : line=%d\n",
                        "ObjectsLevelWheels_Save", line);
}

bool Valid(CChunkSync& s, bool condition)
{
    return s.Check(s.IsSaving() || condition);
}

bool SyncFlag(CChunkSync& s, uint8_t& v)
{
    return s.U8(v) && Valid(s, v <= 1);
}

// A finite angle no larger than the level ever makes.
bool SyncAngle(CChunkSync& s, float& v)
{
    return s.Float(v) && Valid(s, std::isfinite(v) && std::fabs(v) <= WHEELS_MAX_ANGLE);
}

bool SyncFraction(CChunkSync& s, float& v)
{
    return s.Float(v) && Valid(s, v >= 0.0f && v <= 1.0f);
}

bool SyncName(CChunkSync& s, std::string& name)
{
    char* text = s.IsSaving() ? const_cast<char*>(name.c_str()) : nullptr;
    if (!s.StringA(text, false))
        return false;
    if (s.IsLoading()) {
        name = text ? text : "";
        QFREE(text);
    }
    return true;
}

bool SyncRing(CChunkSync& s, SWheelRing& ring, uint32_t ringCount)
{
    s.I32(ring.reserved);
    s.Float(ring.sign);
    Valid(s, ring.sign == 1.0f || ring.sign == 0.0f || ring.sign == -1.0f);
    s.Float(ring.angleRatio);
    Valid(s, std::isfinite(ring.angleRatio) && ring.angleRatio != 0.0f);
    SyncAngle(s, ring.offset);
    SyncAngle(s, ring.dragSnap);
    SyncAngle(s, ring.totalAngle);
    SyncFlag(s, ring.locked);
    s.I32(ring.divisions);
    s.I32(ring.division);
    s.I32(ring.endDivision);
    Valid(s, ring.divisions >= 1 && ring.division >= 0 && ring.division < ring.divisions && ring.endDivision >= 0 &&
                 ring.endDivision < ring.divisions);
    SyncFraction(s, ring.outer);
    SyncFraction(s, ring.inner);
    s.StringW(ring.texture);
    SyncName(s, ring.name);
    uint32_t links = (uint32_t)ring.links.size();
    if (!s.Count(links, 4) || !Valid(s, links <= ringCount))
        return false;
    if (s.IsLoading())
        ring.links.assign(links, -1);
    for (uint32_t i = 0; i < links && s.Ok(); i++) {
        s.I32(ring.links[i]);
        Valid(s, ring.links[i] >= 0 && (uint32_t)ring.links[i] < ringCount);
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
    Valid(s, board.gameType >= WHEELS_GAME_NONE && board.gameType <= WHEELS_GAME_ROTATE);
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
    bool ok = false;
    try {
        ok = SyncRecord(s, loaded, element);
    } catch (const std::bad_alloc&) {
        m_pContext->m_nLastError = QS_OUTOFMEMORY;
        return QS_OUTOFMEMORY;
    }
    if (!ok) {
        if (s.OutOfMemory()) {
            m_pContext->m_nLastError = QS_OUTOFMEMORY;
            return QS_OUTOFMEMORY;
        }
        return Report(m_pContext, __LINE__);
    }
    loaded.draggedRing = -1;
    loaded.ClearDrag();
    m_board = std::move(loaded);
    m_nBoardElement = element;
    m_bMeshBuilt = false;
    return QS_OK;
}
