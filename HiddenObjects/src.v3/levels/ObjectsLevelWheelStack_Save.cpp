// The wheel stack level's record in the profile, after the object's common state: one routine
// writes and reads it. A record read back goes into a table of its own and is checked whole
// (limits, disc and slot elements, pieces each in one slot at most, rotations, links) before it
// replaces the level's table; the element tags are then made again from it.
#include <new>
#include <vector>

#include "HiddenObjects/src.v3/levels/LevelRecord.h"
#include "HiddenObjects/src.v3/levels/ObjectsLevelWheelStack.h"
#include "Qualtro3D/3DWorld.h"
#include "QualtroUtils/Chunk.h"

namespace {

// Smallest group record: flag, four bytes, the disc byte, an empty name and three counts.
constexpr uint32_t GROUP_RECORD_MIN = 1 + 4 + 1 + 4 + 12;
constexpr uint32_t SLOT_RECORD_SIZE = 16;
constexpr uint32_t LINK_RECORD_SIZE = 8;

QSTATUS Report(WorldContext* ctx, int line)
{
    return LevelRecordFailure(ctx, "ObjectsLevelWheelStack_Save", line);
}

// An element of the object, or -1 where allowed.
bool ValidElement(int32_t element, uint32_t elements, bool none)
{
    return (none && element == -1) || (element >= 0 && (uint32_t)element < elements);
}

// A group or, one level down, a sub-group (never a wheel, never with sub-groups of its own).
bool SyncGroup(CChunkSync& s, SWheelStackGroup& g, uint32_t elements, bool sub)
{
    SyncFlag(s, g.m_bWheel);
    uint8_t disc = (uint8_t)(g.m_nWheelElement & 0xFF), zero = 0, discAgain = disc;
    s.U8(g.m_nRotation);
    s.U8(zero);
    SyncValid(s, zero == 0);
    s.U8(zero);
    SyncValid(s, zero == 0);
    s.U8(disc);
    s.U8(discAgain);
    SyncValid(s, disc == discAgain);
    SyncName(s, g.m_szName);
    if (!s.Ok())
        return false;
    if (s.IsLoading())
        g.m_nWheelElement = g.m_bWheel ? (int32_t)disc : -1;
    SyncValid(s, !(sub && g.m_bWheel) && (!g.m_bWheel || ValidElement(g.m_nWheelElement, elements, false)));
    uint32_t slots = (uint32_t)g.m_dummies.size();
    if (!s.Count(slots, SLOT_RECORD_SIZE) || !SyncValid(s, slots <= WHEEL_STACK_MAX_SLOTS))
        return false;
    if (s.IsLoading())
        g.m_dummies.assign(slots, SWheelStackDummy{-1, -1, -1, -1});
    for (SWheelStackDummy& d : g.m_dummies) {
        s.I32(d.m_nDummy);
        s.I32(d.m_nStartItem);
        s.I32(d.m_nItem);
        s.I32(d.m_nFinishedItem);
        if (!SyncValid(s, ValidElement(d.m_nDummy, elements, false) && ValidElement(d.m_nStartItem, elements, true) &&
                              ValidElement(d.m_nItem, elements, true) &&
                              ValidElement(d.m_nFinishedItem, elements, true)))
            return false;
    }
    uint32_t subs = (uint32_t)g.m_subGroups.size();
    if (!s.Count(subs, GROUP_RECORD_MIN) || !SyncValid(s, subs <= WHEEL_STACK_MAX_SUB_GROUPS && (!sub || subs == 0)))
        return false;
    if (s.IsLoading())
        g.m_subGroups.resize(subs);
    for (SWheelStackGroup& child : g.m_subGroups)
        if (!SyncGroup(s, child, elements, true))
            return false;
    // A wheel turns over its positions.
    if (!SyncValid(s, !g.m_bWheel || (subs > 0 && g.m_nRotation < subs)) ||
        !SyncValid(s, g.m_bWheel || g.m_nRotation == 0))
        return false;
    uint32_t links = (uint32_t)g.m_links.size();
    if (!s.Count(links, LINK_RECORD_SIZE))
        return false;
    if (s.IsLoading())
        g.m_links.assign(links, SWheelStackLink{-1, -1});
    for (SWheelStackLink& l : g.m_links) {
        s.I32(l.m_nGroup);
        s.I32(l.m_nSubGroup);
    }
    return s.Ok();
}

// What a whole table read back must hold: links to columns that exist (never a wheel's own),
// and each piece in one slot at most.
bool TableHolds(const CWheelStackBoard& b, uint32_t elements)
{
    std::vector<uint8_t> placed(elements, 0);
    for (size_t g = 0; g < b.groups.size(); g++)
        for (int32_t s = -1; s < (int32_t)b.groups[g].m_subGroups.size(); s++) {
            const SWheelStackGroup* column = b.Column((int32_t)g, s);
            for (const SWheelStackLink& l : column->m_links) {
                if (!b.Column(l.m_nGroup, l.m_nSubGroup) || l.m_nSubGroup < -1 ||
                    (l.m_nSubGroup == -1 && b.groups[(size_t)l.m_nGroup].m_bWheel))
                    return false;
            }
            for (const SWheelStackDummy& d : column->m_dummies)
                if (d.m_nItem >= 0 && placed[(size_t)d.m_nItem]++)
                    return false;
        }
    return true;
}

}  // namespace

bool CObjectsLevelWheelStack::SyncRecord(CChunkSync& s, CWheelStackBoard& board)
{
    SyncFlag(s, board.paused);
    SyncFlag(s, board.solved);
    SyncFlag(s, board.draggingEnabled);
    uint32_t count = (uint32_t)board.groups.size();
    if (!s.Count(count, GROUP_RECORD_MIN) || !SyncValid(s, count <= WHEEL_STACK_MAX_GROUPS))
        return false;
    if (s.IsLoading())
        board.groups.resize(count);
    for (SWheelStackGroup& g : board.groups)
        if (!SyncGroup(s, g, m_nElementCount, false))
            return false;
    return s.Ok() && SyncValid(s, TableHolds(board, m_nElementCount));
}

QSTATUS CObjectsLevelWheelStack::SaveExtraToProfile(CChunkDocument* document, CChunk* chunk)
{
    if (QFailed(CObjectsLevelBase::SaveExtraToProfile(document, chunk)) || !chunk)
        return Report(m_pContext, __LINE__);
    CChunkSync s(chunk, true);
    return SyncRecord(s, m_board) ? QS_OK : Report(m_pContext, __LINE__);
}

QSTATUS CObjectsLevelWheelStack::LoadFromProfile(CChunk* chunk)
{
    PrepareStart();
    if (QFailed(CObjectsLevelBase::LoadFromProfile(chunk)) || !chunk)
        return QS_FAIL;
    CWheelStackBoard loaded;
    loaded.Clear(m_nElementCount);
    CChunkSync s(chunk, false);
    const QSTATUS read = ReadLevelRecord(m_pContext, s, "ObjectsLevelWheelStack_Save", __LINE__,
                                         [&] { return SyncRecord(s, loaded); });
    if (QFailed(read))
        return read;
    loaded.RebuildTags();
    m_board = std::move(loaded);
    return QS_OK;
}
