// The scripts' profile chunk: every record's registered functions, the queued events and, in a
// child chunk, the main script's globals and frames.
#include "HiddenObjects/src.v3/core/GameWorldBase.h"
#include "HiddenObjects/src.v3/script/ScriptManager.h"
#include "QualtroUtils/ChunkSync.h"
#include "QualtroUtils/FIFOList.h"
#include "QualtroUtils/UtilsString.h"

namespace {

// Saved bytes of an event: three u32.
constexpr uint32_t SCRIPT_EVENT_SIZE = 12;

}  // namespace

// One routine serves both directions: each variable is filled with the live value first, which a
// save writes out and a load overwrites. The order of the sync calls is therefore the chunk's
// layout, and a field added for one direction is added for the other.
bool CScriptManager::SyncTables(CChunkSync& sync)
{
    uint32_t records = m_nRecordCount;
    // Tables are matched to records by position, so the saved count must equal the live one: a
    // chunk of 5 records is refused by a manager holding 4.
    if (!sync.U32(records) || !sync.Check(records == m_nRecordCount))
        return false;
    for (uint32_t i = 0; i < records; i++) {
        ScriptRecord* record = m_ppRecords[i];
        // An empty record slot is written as zero entries to keep its place. A load that finds
        // entries for such a slot fails, which keeps the null record from being dereferenced
        // below.
        uint32_t entries = record ? record->nEntryCount : 0;
        // An entry takes at least its presence byte.
        if (!sync.Count(entries, 1) || !sync.Check(record || entries == 0))
            return false;
        if (sync.IsLoading() && entries) {
            // The old table pointer is overwritten, not freed, so a load relies on the ClearState
            // call in LoadFromProfile. Zeroed slots let the count be set before the entries are
            // read.
            record->ppEntries = (ScriptFunctionEntry**)QCALLOC(entries, sizeof(ScriptFunctionEntry*));
            if (!record->ppEntries)
                return sync.FailOutOfMemory();
            record->nEntryCount = entries;
        }
        for (uint32_t j = 0; j < entries; j++) {
            ScriptFunctionEntry* entry = sync.IsSaving() ? record->ppEntries[j] : nullptr;
            // Empty slots are saved too, because events name functions by slot: a table of A,
            // empty, C writes presence 1, 0, 1 and C returns to slot 2.
            uint8_t present = entry != nullptr;
            if (!sync.U8(present) || !sync.Check(present <= 1))
                return false;
            if (!present)
                continue;
            ScriptFunctionEntry read = {};
            ScriptFunctionEntry* target = sync.IsSaving() ? entry : &read;
            sync.U8(target->bKeep);
            sync.U32(target->nCallTag);
            sync.StringA(target->szName, false);
            if (sync.IsSaving())
                continue;
            // Until the name is copied into a heap entry it belongs to this function, so both
            // failure paths free it.
            if (!sync.Check(read.szName != nullptr)) {
                QFREE(read.szName);
                return false;
            }
            entry = (ScriptFunctionEntry*)QCALLOC(1, sizeof(ScriptFunctionEntry));
            if (!entry) {
                QFREE(read.szName);
                return sync.FailOutOfMemory();
            }
            *entry = read;
            // Serials are not part of the chunk; a loaded entry draws a new one from the manager's
            // counter.
            entry->nSerial = m_nNextEntrySerial++;
            record->ppEntries[j] = entry;
        }
    }
    // Events follow the tables because loading checks each event's slot against the entry counts
    // just read.
    return SyncEvents(sync);
}

bool CScriptManager::SyncEvents(CChunkSync& sync)
{
    uint32_t count = GetEventCount();
    if (!sync.Count(count, SCRIPT_EVENT_SIZE))
        return false;
    if (sync.IsSaving()) {
        // The walk moves the list's own cursor, so it is put back afterwards for a caller that may
        // be in the middle of a walk.
        FIFONode* current = m_plistEvents->GetCurrentNode();
        for (uintptr_t v = m_plistEvents->GetFirst(); v; v = m_plistEvents->GetNext()) {
            ScriptEvent* event = (ScriptEvent*)v;
            sync.U32(event->nRecord);
            sync.U32(event->nFunction);
            sync.U32(event->nArgument);
        }
        m_plistEvents->SetCurrentNode(current);
        return sync.Ok();
    }
    for (uint32_t i = 0; i < count; i++) {
        uint32_t record = 0, function = 0, argument = 0;
        if (!sync.U32(record) || !sync.U32(function) || !sync.U32(argument))
            return false;
        // The event names an existing script and a slot of its function table.
        const ScriptRecord* target = GetRecord(record);
        if (!sync.Check(target && function < target->nEntryCount))
            return false;
        QSTATUS queued = QueueScriptEvent(target->pScript, (int32_t)function, argument);
        // Lack of memory is kept apart from bad data, so that LoadFromProfile can return the real
        // cause.
        if (queued == QS_OUTOFMEMORY)
            return sync.FailOutOfMemory();
        if (!sync.Check(QSucceeded(queued)))
            return false;
    }
    return true;
}

QSTATUS CScriptManager::SaveToProfile(CChunkDocument* document, CChunk* chunk)
{
    if (!document || !chunk || !m_plistEvents)
        return QS_FAIL;
    CChunkSync sync(chunk, true);
    if (!SyncTables(sync))
        return QS_FAIL;
    CChunk* state = document->CreateChunk(SCRIPT_MAIN_STATE_CHUNK_ID, chunk);
    // Globals are written before frames, and LoadFromProfile reads them back in the same order.
    if (!state || !m_pMainScript || QFailed(m_pMainScript->SaveGlobals(state)) ||
        QFailed(m_pMainScript->SaveFrames(state)))
        return QS_FAIL;
    return QS_OK;
}

QSTATUS CScriptManager::LoadFromProfile(CChunkDocument*, CChunk* chunk)
{
    if (!chunk || !m_plistEvents)
        return QS_FAIL;
    ClearState();
    CChunkSync sync(chunk, false);
    QSTATUS result = SyncTables(sync) ? QS_OK : QS_FAIL;
    // Children with another id are skipped, and the first failure ends the walk.
    for (CChunk* child = chunk->ReadFirstChild(); child && QSucceeded(result); child = chunk->ReadNextChild()) {
        if (child->GetId() != SCRIPT_MAIN_STATE_CHUNK_ID)
            continue;
        if (!m_pMainScript || QFailed(m_pMainScript->LoadGlobals(child)) || QFailed(m_pMainScript->LoadFrames(child)))
            result = QS_FAIL;
    }
    if (QSucceeded(result))
        return QS_OK;
    // Nothing of a bad chunk is kept: no registered function, no event, no suspended frame.
    ClearState();
    if (m_pMainScript)
        m_pMainScript->StopFunction("");
    // The sync's own failure is the more exact one and wins. A failure it did not see, such as one
    // from LoadGlobals, comes back as QS_FAIL.
    QSTATUS status = sync.Status(&m_pContext->m_nLastError);
    return QFailed(status) ? status : QS_FAIL;
}
