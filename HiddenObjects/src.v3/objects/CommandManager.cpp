/*
 * Keeps the table of commands that handles refer to by slot and magic number. AddCommand fills a
 * record and hands out the handle; OnBurnCommand checks a handle against its record, lets the
 * object dispatch it and then frees the record unless it is to stay. Magic 0 marks a free slot,
 * and the removal methods skip a record whose dispatch is running. Dispatching can change the
 * table itself, so record pointers do not outlive that call. Profiles store the whole table, which
 * keeps saved slot numbers valid.
 */
#include "HiddenObjects/src.v3/objects/CommandManager.h"

#include <cstring>

#include "HiddenObjects/src.v3/objects/ObjectsBase.h"
#include "HiddenObjects/src.v3/objects/SceneObjects.h"
#include "Qualtro3D/3DWorld.h"
#include "QualtroUtils/ChunkSync.h"
#include "QualtroUtils/UtilsString.h"

namespace {

// Saved bytes of one record: kind, then six u32.
constexpr uint32_t COMMAND_RECORD_SIZE = 25;

}  // namespace

CCommandManager::CCommandManager(WorldContext* context)
    : m_pContext(context),
      m_pRecords(nullptr),
      m_nLastSlot(0),
      m_nRecordCount(0),
      m_nNextMagic(1),
      m_pObjects(GetSceneObjects(context))
{
}

CCommandManager::~CCommandManager()
{
    Release();
}

QSTATUS CCommandManager::Release()
{
    QFREE(m_pRecords);
    m_pRecords = nullptr;
    // The next magic is left alone, so handles from before the release do not match commands added
    // to the new table.
    m_nRecordCount = 0;
    return QS_OK;
}

QSTATUS CCommandManager::AddCommand(int32_t objectIndex, uint8_t kind, int32_t action, int32_t eventCode,
                                    int32_t waitTag, int32_t userA, int32_t userB, CommandHandle* handle)
{
    int32_t slot = 0;
    // The search runs from the top down and stops before record 0: with 4 records it looks at 3, 2
    // and 1. An empty table fails the first test and goes on to grow.
    for (uint32_t i = m_nRecordCount; i-- > 1;) {
        if (m_pRecords[i].nMagic == 0 && !m_pRecords[i].bBurning) {
            slot = (int32_t)i;
            break;
        }
    }
    if (slot == 0) {
        // Record 0 stays free: slot 0 stands for "no command".
        uint32_t grown = m_nRecordCount ? m_nRecordCount + 1 : 2;
        CommandRecord* records = (CommandRecord*)QREALLOC(m_pRecords, grown * sizeof(CommandRecord));
        if (!records) {
            m_pContext->m_nLastError = QS_OUTOFMEMORY;
            return QS_OUTOFMEMORY;
        }
        // QREALLOC does not promise cleared memory, and a record counts as free only when its
        // magic is 0.
        std::memset(records + m_nRecordCount, 0, (grown - m_nRecordCount) * sizeof(CommandRecord));
        m_pRecords = records;
        m_nRecordCount = grown;
        slot = (int32_t)grown - 1;
    }
    CommandRecord& r = m_pRecords[slot];
    r.bBurning = 0;
    r.nKind = kind;
    r.nMagic = m_nNextMagic;
    r.nObjectIndex = objectIndex;
    r.nWaitTag = waitTag;
    // A reused slot may still carry the lock count of its former command, which would keep the new
    // one from firing.
    r.nLockCount = 0;
    r.nAction = action;
    r.nEventCode = eventCode;
    // After 0xFFFFFFFF the numbering goes back to 1, skipping the 0 that means free.
    m_nNextMagic = m_nNextMagic == 0xFFFFFFFFu ? 1 : m_nNextMagic + 1;
    if (handle)
        *handle = {action, slot, r.nMagic, userA, userB};
    m_nLastSlot = slot;
    return QS_OK;
}

void CCommandManager::FreeRecord(int32_t slot, const char16_t* trace)
{
    // The magic is logged before it is cleared. The other fields keep their old values until
    // AddCommand reuses the slot.
    WriteLog(m_pContext->m_szLogPath, 0, trace, m_pRecords[slot].nMagic);
    m_pRecords[slot].nMagic = 0;
}

QSTATUS CCommandManager::RemoveLastCommand()
{
    const CommandRecord* r = GetRecord(m_nLastSlot);
    if (m_nLastSlot == 0 || !r || r->nMagic == 0 || r->nKind != COMMAND_KIND_SCRIPT || r->bBurning)
        return QS_FAIL;
    FreeRecord(m_nLastSlot, u"# CCommandManager::RemoveLastCommand - magic_index = %d\n");
    // Forgetting the slot makes a second call fail instead of removing a command that was added
    // there later.
    m_nLastSlot = 0;
    return QS_OK;
}

QSTATUS CCommandManager::RemoveCommandByIndex(int32_t slot, uint32_t magic)
{
    const CommandRecord* r = GetRecord(slot);
    // The test for magic 0 keeps a detached handle from matching a free slot.
    if (!r || r->nMagic == 0 || r->nMagic != magic || r->nKind != COMMAND_KIND_SCRIPT || r->bBurning)
        return QS_FAIL;
    FreeRecord(slot, u"# CCommandManager::RemoveCommandByIndex - magic_index = %d\n");
    return QS_OK;
}

QSTATUS CCommandManager::RemoveCommandByFunctionIndex(int32_t objectIndex, int32_t action, int32_t eventCode,
                                                      int32_t waitTag)
{
    for (uint32_t i = 0; i < m_nRecordCount; i++) {
        const CommandRecord& r = m_pRecords[i];
        // Only the event code has a wildcard; the wait tag must match exactly, so passing
        // COMMAND_STANDING removes just standing commands.
        if (r.nMagic && r.nKind == COMMAND_KIND_SCRIPT && !r.bBurning && r.nObjectIndex == objectIndex &&
            r.nAction == action && (eventCode == COMMAND_EVENT_ANY || r.nEventCode == eventCode) &&
            r.nWaitTag == waitTag)
            FreeRecord((int32_t)i, u"# CCommandManager::RemoveCommandByFunctionIndex - magic_index = %d\n");
    }
    return QS_OK;
}

QSTATUS CCommandManager::RemoveCommandsByObjectIndex(int32_t objectIndex)
{
    for (uint32_t i = 0; i < m_nRecordCount; i++) {
        CommandRecord& r = m_pRecords[i];
        if (r.nMagic && r.nKind == COMMAND_KIND_SCRIPT && !r.bBurning && r.nObjectIndex == objectIndex)
            r.nMagic = 0;
    }
    return QS_OK;
}

QSTATUS CCommandManager::LockCommand(const CommandHandle* handle)
{
    // Locks are counted: a command locked twice needs two unlocks before OnBurnCommand will fire
    // it.
    if (handle && GetRecord(handle->nSlot) && m_pRecords[handle->nSlot].nMagic)
        m_pRecords[handle->nSlot].nLockCount++;
    return QS_OK;
}

QSTATUS CCommandManager::UnlockCommand(const CommandHandle* handle)
{
    // The test for a positive count stops an extra unlock from wrapping the unsigned count round
    // to 0xFFFFFFFF, which would leave the command locked.
    if (handle && GetRecord(handle->nSlot) && m_pRecords[handle->nSlot].nLockCount > 0)
        m_pRecords[handle->nSlot].nLockCount--;
    return QS_OK;
}

bool CCommandManager::OnBurnCommand(const CommandHandle* handle, int32_t eventCode, int32_t a, int32_t b, int32_t c)
{
    if (!handle)
        return true;
    int32_t slot = handle->nSlot;
    const CommandRecord* r = GetRecord(slot);
    // The event code is compared as it is, so COMMAND_EVENT_ANY is no wildcard here. A refused
    // handle returns true, the same answer as a spent one, and its record is left unchanged.
    if (!r || r->nMagic == 0 || r->nEventCode != eventCode || r->nMagic != handle->nMagic || r->nLockCount)
        return true;
    CObjectsBase* object = m_pObjects ? m_pObjects->GetObject(r->nObjectIndex) : nullptr;
    if (!object)
        return true;
    uint32_t magic = r->nMagic;
    m_pRecords[slot].bBurning = 1;
    // The dispatch may grow (move) or release the table: the record is looked up again after it.
    bool spent = object->DispatchCommand(handle, eventCode, a, b, c);
    CommandRecord* after = GetRecord(slot) ? &m_pRecords[slot] : nullptr;
    // A different magic means the command was removed or its slot now belongs to another one, so
    // that record must not be touched.
    if (!after || after->nMagic != magic)
        return true;
    after->bBurning = 0;
    if (!spent)
        return false;
    // A standing command keeps its record even when the dispatch reports it spent; the caller
    // still gets true.
    if (after->nWaitTag != COMMAND_STANDING)
        FreeRecord(slot, u"# CCommandManager::OnBurnCommand - magic_index = %d\n");
    return true;
}

bool CCommandManager::Sync(CChunkSync& sync)
{
    uint32_t lastSlot = (uint32_t)m_nLastSlot;
    uint32_t count = m_nRecordCount;
    // When loading, the next magic is read straight into the member, which is why LoadFromProfile
    // keeps a copy to restore on failure.
    if (!sync.U32(m_nNextMagic) || !sync.U32(lastSlot) || !sync.Count(count, COMMAND_RECORD_SIZE))
        return false;
    if (sync.IsLoading()) {
        if (!sync.Check(lastSlot < count || lastSlot == 0))
            return false;
        if (count) {
            // Zeroed memory matters here: the burning flag is not in the record and has to start
            // at 0.
            m_pRecords = (CommandRecord*)QCALLOC(count, sizeof(CommandRecord));
            if (!m_pRecords)
                return sync.FailOutOfMemory();
        }
        m_nRecordCount = count;
        m_nLastSlot = (int32_t)lastSlot;
        if (m_nNextMagic == 0)
            m_nNextMagic = 1;
    }
    CSceneObjects* objects = m_pObjects;
    // One record takes 1 + 6 * 4 = 25 bytes, as COMMAND_RECORD_SIZE states; a new field changes
    // both. Lock counts are stored too, so a command locked when saved is still locked after
    // loading.
    for (uint32_t i = 0; i < count; i++) {
        CommandRecord& r = m_pRecords[i];
        sync.U8(r.nKind);
        sync.U32(r.nMagic);
        sync.I32(r.nObjectIndex);
        sync.I32(r.nWaitTag);
        sync.U32(r.nLockCount);
        sync.I32(r.nAction);
        sync.I32(r.nEventCode);
        // A command in use names an existing object.
        if (sync.IsLoading() && r.nMagic && objects && !sync.Check(objects->GetObject(r.nObjectIndex) != nullptr))
            return false;
    }
    return sync.Ok();
}

QSTATUS CCommandManager::LoadFromProfile(CChunk* chunk)
{
    Release();
    Load();
    uint32_t nextMagic = m_nNextMagic;
    CChunkSync sync(chunk, false);
    if (!Sync(sync)) {
        // Nothing of a bad chunk is kept.
        Release();
        m_nLastSlot = 0;
        // With the earlier counter back, magic numbers already given out are not handed out again
        // because of a failed load.
        m_nNextMagic = nextMagic;
    }
    return sync.Status(&m_pContext->m_nLastError);
}

QSTATUS CCommandManager::SaveToProfile(CChunkDocument*, CChunk* chunk)
{
    CChunkSync sync(chunk, true);
    return Sync(sync) ? QS_OK : QS_FAIL;
}
