// Scripts and their records, registered functions, calls, events and entry points.
#include "HiddenObjects/src.v3/script/ScriptManager.h"

#include <new>

#include "HiddenObjects/src.v3/core/GameWorldBase.h"
#include "HiddenObjects/src.v3/core/SharedInfos.h"
#include "HiddenObjects/src.v3/objects/ObjectsBase.h"
#include "HiddenObjects/src.v3/objects/SceneObjects.h"
#include "HiddenObjects/src.v3/objects/ScriptBase.h"
#include "HiddenObjects/src.v3/script/ScriptServices.h"
#include "Qualtro3D/3DTimer.h"
#include "Qualtro3D_ToolBox/ManagedWorld/ManagedWorld.h"
#include "QualtroUtils/FIFOList.h"
#include "QualtroUtils/UtilsString.h"

namespace {

// A main script function that stops in a wait has started properly, so the entry points treat that
// status like success.
bool IsDone(QSTATUS status)
{
    return QSucceeded(status) || status == BRIXSCRIPT_WAIT;
}

// A call that failed as it ran (not one that waits or whose frame went).
bool IsRunFailure(QSTATUS status)
{
    return QFailed(status) && status != BRIXSCRIPT_WAIT && status != BRIXSCRIPT_FRAME_GONE;
}

}  // namespace

// The objects and services are looked up once, here; either may be null and is tested before use.
// Managers that appear in the shared block later reach this one only through SetServices.
CScriptManager::CScriptManager(WorldContext* context)
    : m_pContext(context),
      m_pObjects(GetSceneObjects(context)),
      m_pServices(GetScriptServices(context)),
      m_ppRecords(nullptr),
      m_nRecordCount(0),
      m_plistEvents(nullptr),
      m_pMainScript(nullptr),
      m_nNextEventSerial(0),
      m_nNextEntrySerial(0),
      m_bUpdating(0)
{
}

CScriptManager::~CScriptManager()
{
    // Release frees the queued events but leaves the empty list, which is why the list is deleted
    // separately and last.
    Release();
    delete m_plistEvents;
}

// ---------------------------------------------------------------------------------------------
// Scripts and records

QSTATUS CScriptManager::Load()
{
    // Both creations skip what already exists, so a Load after a Release reuses the list and makes
    // only the main script. Owner -1 with no parent is what marks a script as the main one
    // throughout this class.
    if (!m_plistEvents)
        m_plistEvents = new (std::nothrow) CFIFOList();
    if (!m_pMainScript)
        m_pMainScript = m_plistEvents ? CreateScript(-1, nullptr) : nullptr;
    if (!m_pMainScript) {
        m_pContext->m_nLastError = QS_OUTOFMEMORY;
        return QS_OUTOFMEMORY;
    }
    return LoadMainScript();
}

// "_raw.<...>/<app>_main.script"; false without the game block.
static bool MainScriptName(WorldContext* context, char16_t* name)
{
    CManagedWorld* world = context ? static_cast<CManagedWorld*>(context->m_pWorld) : nullptr;
    SharedInfos* shared = world ? context->m_pSharedInfos : nullptr;
    if (!shared)
        return false;
    StrFormatW(name, WORLD_TEXT_SIZE, u"%s%S_main.script", shared->m_szRawFolder, world->m_szAppNameNarrow);
    return true;
}

QSTATUS CScriptManager::LoadMainScript()
{
    char16_t name[WORLD_TEXT_SIZE];
    if (!m_pMainScript || !MainScriptName(m_pContext, name))
        return QS_FAIL;
    if (QSucceeded(m_pMainScript->RunFile(name)))
        return QS_OK;
    WorldContext* ctx = m_pContext;
    // The look-up comes after the failure and only picks the error text: it tells an entry the
    // packer has, but which did not run, from one that was not found.
    bool found = ctx->m_pfnFindPackerEntry && QSucceeded(ctx->m_pfnFindPackerEntry(name, &ctx->m_resPacker));
    WorldSetFileError(ctx, WorldEntryProblem(found), name);
    return QS_FAIL;
}

QSTATUS CScriptManager::Release()
{
    // Unlike DropEvents this also frees an event being delivered, so Release must not be called
    // from a script that Update is running.
    if (m_plistEvents) {
        RemoveFromList(m_plistEvents, [](uintptr_t value) {
            QFREE((ScriptEvent*)value);
            return true;
        });
    }
    // Children first: their modules live in their parent's library context.
    for (bool removed = true; removed;) {
        // Each pass destroys the records that no remaining record names as parent, until a pass
        // removes nothing. With the main script at 0 and children at 1 and 2, the downward walk
        // removes 2, 1 and then 0 in the first pass, and the second pass ends the loop.
        removed = false;
        for (uint32_t i = m_nRecordCount; i-- > 0;) {
            if (!m_ppRecords[i])
                continue;
            bool parent = false;
            for (uint32_t j = 0; j < m_nRecordCount && !parent; j++)
                parent = m_ppRecords[j] && m_ppRecords[j]->pScript->m_pParent == m_ppRecords[i]->pScript;
            if (!parent) {
                DestroyRecord(i);
                removed = true;
            }
        }
    }
    QFREE(m_ppRecords);
    m_ppRecords = nullptr;
    m_nRecordCount = 0;
    m_pMainScript = nullptr;
    return QS_OK;
}

// A new script always takes the next index at the end, and slots of deleted scripts stay NULL
// until Release. Indexes held by queued events or by a call under way therefore never come to mean
// a different script in between.
CScriptBase* CScriptManager::CreateScript(int32_t ownerId, CScriptBase* parent)
{
    if (parent && !RecordOf(parent))
        return nullptr;
    CScriptBaseBrix* script = new (std::nothrow) CScriptBaseBrix(m_pContext, ownerId, m_nRecordCount, parent);
    ScriptRecord* record = (ScriptRecord*)QCALLOC(1, sizeof(ScriptRecord));
    ScriptRecord** grown = (ScriptRecord**)QREALLOC(m_ppRecords, (m_nRecordCount + 1) * sizeof(ScriptRecord*));
    // The grown array is taken over even when another allocation failed, because the reallocation
    // has already released the old block. The count is unchanged then, so the spare slot is not
    // seen.
    if (grown)
        m_ppRecords = grown;
    if (!script || !record || !grown) {
        m_pContext->m_nLastError = QS_OUTOFMEMORY;
        QFREE(record);
        delete script;
        return nullptr;
    }
    // The script is not in the table yet, so RecordOf answers NULL for it during these two steps.
    // Storing it only after both succeed means a failure needs no table clean-up.
    if (QFailed(script->Create()) || QFailed(RegisterGlobalBuiltins(script))) {
        QFREE(record);
        delete script;
        return nullptr;
    }
    record->pScript = script;
    record->nCurrentEntry = -1;
    m_ppRecords[m_nRecordCount++] = record;
    return script;
}

// Empties the slot without closing the gap, since the other scripts carry their own index. The
// caller must make sure that no call of this script is still running and that no child is left.
void CScriptManager::DestroyRecord(uint32_t index)
{
    ScriptRecord* record = m_ppRecords[index];
    if (record->pScript == m_pMainScript)
        m_pMainScript = nullptr;
    record->pScript->Destroy();
    delete record->pScript;
    FreeEntries(record);
    QFREE(record);
    m_ppRecords[index] = nullptr;
}

QSTATUS CScriptManager::DeleteScript(CScriptBase* script)
{
    ScriptRecord* record = RecordOf(script);
    if (!record)
        return QS_FAIL;
    // A parent's library context is shared by its children: it goes last.
    for (uint32_t i = 0; i < m_nRecordCount; i++)
        if (m_ppRecords[i] && m_ppRecords[i]->pScript->m_pParent == script)
            return QS_FAIL;
    uint32_t index = script->m_nRecordIndex;
    DropEvents((int32_t)index, -1);
    FreeEntries(record);
    // The script is on the call stack, so only its events and entries go now. The pending flag
    // makes RecordOf hide it, which refuses new calls and a second delete, and the outermost
    // RunCall destroys it on return.
    if (record->nRunDepth) {
        record->bDeletePending = 1;
        return QS_OK;
    }
    DestroyRecord(index);
    return QS_OK;
}

QSTATUS CScriptManager::ResetScript(CScriptBase* script)
{
    ScriptRecord* record = RecordOf(script);
    if (!record)
        return QS_FAIL;
    FreeEntries(record);
    return QS_OK;
}

QSTATUS CScriptManager::StopScript(CScriptBase* script)
{
    ScriptRecord* record = RecordOf(script);
    if (!record)
        return QS_FAIL;
    DropEvents((int32_t)script->m_nRecordIndex, -1);
    QSTATUS stopped = script->StopFunction("");
    FreeEntries(record);
    return QFailed(stopped) ? QS_FAIL : QS_OK;
}

QSTATUS CScriptManager::ClearState()
{
    DropEvents(-1, -1);
    for (uint32_t i = 0; i < m_nRecordCount; i++)
        if (m_ppRecords[i])
            FreeEntries(m_ppRecords[i]);
    return QS_OK;
}

// Gate for the public calls: gives NULL for a null script, for one not yet stored or owned by
// another manager, and for one waiting to be deleted. It reads the index from the script itself,
// so the pointer must still refer to an existing object.
ScriptRecord* CScriptManager::RecordOf(CScriptBase* script) const
{
    if (!script || script->m_nRecordIndex >= m_nRecordCount)
        return nullptr;
    ScriptRecord* record = m_ppRecords[script->m_nRecordIndex];
    return record && record->pScript == script && !record->bDeletePending ? record : nullptr;
}

// Compares the pointer without following it, so it may be asked about a record that has already
// been freed. A record pending deletion still counts as alive, because its memory stays until its
// last call returns.
bool CScriptManager::IsRecordAlive(uint32_t index, const ScriptRecord* record) const
{
    return index < m_nRecordCount && m_ppRecords[index] == record;
}

uint32_t CScriptManager::SwapCallTag(ScriptRecord* record, uint32_t callTag)
{
    uint32_t old = record->pScript->m_nCallTag;
    record->pScript->m_nCallTag = callTag;
    return old;
}

// ---------------------------------------------------------------------------------------------
// Registered functions

ScriptFunctionEntry* CScriptManager::EntryOf(ScriptRecord* record, int32_t index) const
{
    return record && index >= 0 && (uint32_t)index < record->nEntryCount ? record->ppEntries[index] : nullptr;
}

void CScriptManager::FreeEntry(ScriptRecord* record, int32_t index)
{
    ScriptFunctionEntry* entry = EntryOf(record, index);
    if (!entry)
        return;
    QFREE(entry->szName);
    QFREE(entry);
    // The slot is kept and only emptied: timers, commands and events refer to functions by index,
    // so the entries behind it must not move.
    record->ppEntries[index] = nullptr;
}

void CScriptManager::FreeEntries(ScriptRecord* record)
{
    for (uint32_t i = 0; i < record->nEntryCount; i++)
        FreeEntry(record, (int32_t)i);
    QFREE(record->ppEntries);
    record->ppEntries = nullptr;
    record->nEntryCount = 0;
    record->nCurrentEntry = -1;
}

const char* CScriptManager::GetFunctionName(CScriptBase* script, int32_t index) const
{
    ScriptFunctionEntry* entry = EntryOf(RecordOf(script), index);
    return entry ? entry->szName : nullptr;
}

int32_t CScriptManager::AddEntry(ScriptRecord* record, const char* name, uint32_t callTag, uint8_t keep)
{
    uint32_t slot = 0;
    // Reusing the first free slot means an index can name a different function later; the serial
    // given below is what tells the two apart.
    while (slot < record->nEntryCount && record->ppEntries[slot])
        slot++;
    if (slot == record->nEntryCount) {
        ScriptFunctionEntry** grown =
            (ScriptFunctionEntry**)QREALLOC(record->ppEntries, (slot + 1) * sizeof(ScriptFunctionEntry*));
        if (!grown)
            return -1;
        grown[slot] = nullptr;
        record->ppEntries = grown;
        // The count grows before the entry is allocated. If that allocation fails, the new slot is
        // NULL and simply counts as free for the next registration.
        record->nEntryCount = slot + 1;
    }
    ScriptFunctionEntry* entry = (ScriptFunctionEntry*)QCALLOC(1, sizeof(ScriptFunctionEntry));
    char* copy = StrDuplicateA(name);
    if (!entry || !copy) {
        QFREE(entry);
        QFREE(copy);
        return -1;
    }
    entry->szName = copy;
    entry->nCallTag = callTag;
    entry->bKeep = keep;
    entry->nSerial = m_nNextEntrySerial++;
    record->ppEntries[slot] = entry;
    return (int32_t)slot;
}

// An entry that is found keeps its own call tag and keep flag; the arguments apply only to a new
// one. Without find, name must not be the old entry's own string, which is freed before AddEntry
// copies the name.
int32_t CScriptManager::RegisterFunction(CScriptBase* script, const char* name, bool find, uint8_t keep)
{
    ScriptRecord* record = RecordOf(script);
    if (!record || !name)
        return -1;
    int32_t existing = -1;
    for (uint32_t i = 0; i < record->nEntryCount && existing < 0; i++)
        if (record->ppEntries[i] && StrCompareA(record->ppEntries[i]->szName, name) == 0)
            existing = (int32_t)i;
    if (existing >= 0) {
        if (find)
            return existing;
        // A new registration replaces the old one and everything that still refers to it.
        if (QFailed(script->StopFunction(name)))
            return -1;
        int32_t owner = script->m_nOwnerId;
        // The new entry may land in the slot just freed. Timers, commands or events left over from
        // the old function would then call the new one through the same index.
        if (m_pServices) {
            m_pServices->RemoveTimer(owner, existing);
            m_pServices->RemoveFunctionCommands(owner, COMMAND_ACTION_SCRIPT_EVENT, COMMAND_EVENT_ANY, existing);
        }
        FreeEntry(record, existing);
        DropEvents((int32_t)script->m_nRecordIndex, existing);
    }
    int32_t index = AddEntry(record, name, script->m_nCallTag, keep);
    if (index < 0)
        m_pContext->m_nLastError = QS_OUTOFMEMORY;
    return index;
}

// ---------------------------------------------------------------------------------------------
// Calls

QSTATUS CScriptManager::RunCall(ScriptRecord* record, const char* name, bool resume, uint32_t user,
                                const uintptr_t* values, uint32_t typeWord, int64_t pending)
{
    uint32_t index = record->pScript->m_nRecordIndex;
    // Calls can nest when a script reaches itself again through a built-in, hence a depth and not
    // a flag. Only the outermost call, back at depth 0, may destroy the script, because the inner
    // ones still have frames that use it. After this method returns the record may be gone, so
    // callers check IsRecordAlive before touching it.
    record->nRunDepth++;
    QSTATUS status = record->pScript->CallFunction(name, resume, user, values, typeWord, pending);
    if (IsRunFailure(status))
        EndFailedCall(record->pScript, name);
    record->nRunDepth--;
    if (record->nRunDepth == 0 && record->bDeletePending)
        DestroyRecord(index);
    if (m_pContext->m_pTimerFactor)
        m_pContext->m_pTimerFactor->SkipNextFrame();
    return status;
}

void CScriptManager::EndFailedCall(CScriptBase* script, const char* name)
{
    // A failure without the library's message (a function that is not there, a built-in that
    // reported its own) has nothing more to tell.
    BrixScriptContext* library = script->GetContext();
    const char16_t* message = library ? library->lastError : nullptr;
    if (!message || !message[0])
        return;
    ReportScriptFailure(script, name, message);
    script->StopFunction(name);
}

void CScriptManager::ReleaseEntryAfterCall(ScriptRecord* record, uint32_t recordIndex, int32_t index, uint64_t serial)
{
    // The call may have deleted the script or replaced the entry.
    if (!IsRecordAlive(recordIndex, record))
        return;
    ScriptFunctionEntry* entry = EntryOf(record, index);
    // The serial guards against a reused slot: if the call began on serial 7 at index 2 and
    // re-registered the function there as serial 9, the new entry is left alone.
    if (entry && entry->nSerial == serial && !entry->bKeep)
        FreeEntry(record, index);
}

QSTATUS CScriptManager::CallFunctionByName(CScriptBase* script, const char* name, bool resume, const uintptr_t* values,
                                           uint32_t typeWord, int64_t pending)
{
    ScriptRecord* record = RecordOf(script);
    // resume also decides the look-up: a resumed call goes on with the entry it finds, while a
    // fresh call replaces it and stops the frames of the earlier one.
    int32_t index = record ? RegisterFunction(script, name, resume, 0) : -1;
    if (index < 0)
        return QS_FAIL;
    // Index and serial are copied before the call, since afterwards neither script nor entry may
    // exist to be asked.
    uint32_t recordIndex = script->m_nRecordIndex;
    uint64_t serial = record->ppEntries[index]->nSerial;
    QSTATUS status = RunCall(record, name, resume, (uint32_t)index, values, typeWord, pending);
    // A waiting function keeps its entry because the event that resumes it will name it by this
    // index.
    if (status != BRIXSCRIPT_WAIT && status != BRIXSCRIPT_FRAME_GONE)
        ReleaseEntryAfterCall(record, recordIndex, index, serial);
    return status;
}

QSTATUS CScriptManager::CallFunctionByIndex(CScriptBase* script, int32_t index, bool keep, const uintptr_t* values,
                                            uint32_t typeWord, int64_t pending)
{
    ScriptRecord* record = RecordOf(script);
    if (!record)
        return QS_FAIL;
    ScriptFunctionEntry* entry = EntryOf(record, index);
    if (!entry)
        return QS_OK;
    uint32_t recordIndex = script->m_nRecordIndex;
    uint64_t serial = entry->nSerial;
    QSTATUS status = RunCall(record, entry->szName, true, (uint32_t)index, values, typeWord, pending);
    // Here a call whose frame is gone does release its entry, unlike in CallFunctionByName. keep
    // protects the entry for this call only; an entry registered with its own keep flag stays
    // either way.
    if (status != BRIXSCRIPT_WAIT && !keep)
        ReleaseEntryAfterCall(record, recordIndex, index, serial);
    return status;
}

QSTATUS CScriptManager::CallOwnerFunction(int32_t owner, const char* name, uint32_t callTag, bool resume,
                                          const uintptr_t* values, uint32_t typeWord)
{
    if (owner == -1) {
        CScriptBase* main = m_pMainScript;
        // Without a main script CallWithTag answers QS_FAIL and the lambda is not run.
        return CallWithTag(main, callTag,
                           [&] { return CallFunctionByName(main, name, resume, values, typeWord, -1); });
    }
    CObjectsBase* object = m_pObjects ? m_pObjects->GetObject(owner) : nullptr;
    return object ? object->CallScriptFunction(name, callTag, resume, values, typeWord) : QS_FAIL;
}

QSTATUS CScriptManager::CallOwnerFunctionByIndex(int32_t owner, int32_t index, uint32_t callTag, bool keep,
                                                 const uintptr_t* values, uint32_t typeWord)
{
    if (owner == -1) {
        CScriptBase* main = m_pMainScript;
        return CallWithTag(main, callTag,
                           [&] { return CallFunctionByIndex(main, index, keep, values, typeWord, -1); });
    }
    CObjectsBase* object = m_pObjects ? m_pObjects->GetObject(owner) : nullptr;
    return object ? object->CallScriptFunctionByIndex(index, callTag, keep, values, typeWord) : QS_FAIL;
}

// ---------------------------------------------------------------------------------------------
// Events

QSTATUS CScriptManager::QueueScriptEvent(CScriptBase* script, int32_t function, uint32_t argument)
{
    // The function index is not checked here. An event whose index holds no entry when its turn
    // comes is discarded by Update without a call.
    if (!RecordOf(script) || !m_plistEvents)
        return QS_FAIL;
    ScriptEvent* event = (ScriptEvent*)QCALLOC(1, sizeof(ScriptEvent));
    if (!event || QFailed(m_plistEvents->AddTail((uintptr_t)event))) {
        QFREE(event);
        m_pContext->m_nLastError = QS_OUTOFMEMORY;
        return QS_OUTOFMEMORY;
    }
    event->nRecord = script->m_nRecordIndex;
    event->nFunction = (uint32_t)function;
    event->nArgument = argument;
    event->nSerial = m_nNextEventSerial++;
    return QS_OK;
}

void CScriptManager::DropEvents(int32_t record, int32_t function)
{
    if (!m_plistEvents)
        return;
    RemoveFromList(m_plistEvents, [=](uintptr_t value) {
        ScriptEvent* event = (ScriptEvent*)value;
        // A negative argument matches everything: (3, -1) drops all waiting events of record 3,
        // (3, 5) only those for its function 5. Taken events are passed over because Update still
        // uses their node and frees them itself.
        if (event->bTaken || (record >= 0 && event->nRecord != (uint32_t)record) ||
            (function >= 0 && event->nFunction != (uint32_t)function))
            return false;
        QFREE(event);
        return true;
    });
}

uint32_t CScriptManager::GetEventCount() const
{
    return m_plistEvents ? (uint32_t)m_plistEvents->GetCount() : 0;
}

// A held event stays queued and is asked about again in the next Update. A missing record or
// object answers false, so that its events leave the queue instead of staying for ever.
bool CScriptManager::IsEventHeld(const ScriptEvent* event) const
{
    const ScriptRecord* record = GetRecord(event->nRecord);
    // The main script has no object: nothing holds its events.
    if (!record || record->pScript->m_nOwnerId == -1)
        return false;
    CObjectsBase* object = m_pObjects ? m_pObjects->GetObject(record->pScript->m_nOwnerId) : nullptr;
    if (!object)
        return false;
    if (!object->m_bInUse)
        return true;
    // While the current profile is held, only objects of the menu kind still receive their events.
    bool held = m_pServices && m_pServices->IsCurrentProfileHeld();
    return held && object->m_nKind != OBJECT_KIND_MENU;
}

void CScriptManager::DeliverEvent(ScriptEvent* event)
{
    const ScriptRecord* queued = GetRecord(event->nRecord);
    // Going through RecordOf again filters out a script that is waiting for its deletion, which
    // GetRecord would still return.
    ScriptRecord* record = queued ? RecordOf(queued->pScript) : nullptr;
    ScriptFunctionEntry* entry = EntryOf(record, (int32_t)event->nFunction);
    if (!entry)
        return;
    CScriptBase* script = record->pScript;
    record->nCurrentEntry = (int32_t)event->nFunction;
    // The call runs under the tag the function was registered with, not the script's present one.
    // The argument is widened from unsigned, so even 0xFFFFFFFF arrives as 4294967295 and cannot
    // be mistaken for the -1 that the other calls pass.
    CallWithTag(script, entry->nCallTag | SCRIPT_TAG_RESUMED, [&] {
        return CallFunctionByName(script, entry->szName, true, nullptr, 0, (int64_t)event->nArgument);
    });
    // The script may have been deleted by its own function, and then the record must not be
    // written.
    if (IsRecordAlive(event->nRecord, record))
        record->nCurrentEntry = -1;
}

QSTATUS CScriptManager::Update()
{
    // A delivered script may cause another Update; that inner one returns at once, so the walk
    // below is not run twice over the same list.
    if (m_bUpdating || !m_plistEvents)
        return QS_OK;
    m_bUpdating = 1;
    // Events queued while delivering wait for the next frame.
    const uint64_t stop = m_nNextEventSerial;
    FIFONode* node = m_plistEvents->GetFirst() ? m_plistEvents->GetCurrentNode() : nullptr;
    while (node) {
        ScriptEvent* event = (ScriptEvent*)node->m_value;
        // With the next serial at 12, events 0 to 11 can go now, and one queued by a delivery gets
        // 12 and waits. Held events are stepped over and do not block those behind them.
        if (event->nSerial >= stop || event->bTaken || IsEventHeld(event)) {
            node = node->m_pNext;
            continue;
        }
        // A taken event is never removed by others, so its node outlives the call.
        event->bTaken = 1;
        DeliverEvent(event);
        // The next node is read only after the delivery, because the called script may have
        // dropped the event that followed or added a new one.
        FIFONode* next = node->m_pNext;
        // The call may have moved the list's current position, so it is set back to this node
        // before the removal.
        m_plistEvents->SetCurrentNode(node);
        m_plistEvents->RemoveCurrent();
        QFREE(event);
        node = next;
    }
    m_bUpdating = 0;
    return QS_OK;
}

// Compares names, because entry is a position in ObjectScriptEntryTable while nCurrentEntry is a
// slot in the script's own table. It holds only during DeliverEvent: a function called directly
// leaves nCurrentEntry as it was.
bool CScriptManager::IsScriptInEntry(CScriptBase* script, int32_t entry)
{
    ScriptRecord* record = RecordOf(script);
    ScriptFunctionEntry* current = record ? EntryOf(record, record->nCurrentEntry) : nullptr;
    return current && entry >= 0 && entry < SCRIPT_ENTRY_COUNT &&
           StrCompareA(current->szName, ObjectScriptEntryTable[entry].szName) == 0;
}

// ---------------------------------------------------------------------------------------------
// Entry points of the main script

QSTATUS CScriptManager::CallMainEntry(const char* name)
{
    // Testing for the function first keeps a script that lacks it from getting a table entry for
    // that name.
    if (!m_pMainScript || !m_pMainScript->FunctionExists(name))
        return QS_FAIL;
    WriteLog(m_pContext->m_szLogPath, g_nWorldTraceLog, u"# CScriptManager - %S\n", name);
    return IsDone(CallFunctionByName(m_pMainScript, name, true, nullptr, 0, -1)) ? QS_OK : QS_FAIL;
}

QSTATUS CScriptManager::OnMain()
{
    // A main function that waits passes this test too, so OnMainStarted can run before main has
    // reached its end.
    if (QFailed(CallMainEntry("main"))) {
        char16_t name[WORLD_TEXT_SIZE];
        if (MainScriptName(m_pContext, name))
            WorldSetFileError(m_pContext, u"No main function or it failed", name);
        return QS_FAIL;
    }
    if (m_pServices)
        m_pServices->OnMainStarted();
    return QS_OK;
}

QSTATUS CScriptManager::OnStart()
{
    // Unlike OnMain, this and the tutorial entries set no file error: a script without the
    // function just gives QS_FAIL.
    return CallMainEntry("OnStart");
}

QSTATUS CScriptManager::OnEnableTutorial()
{
    return CallMainEntry("OnEnableTutorial");
}

QSTATUS CScriptManager::OnDisableTutorial()
{
    return CallMainEntry("OnDisableTutorial");
}

// Answers NULL when the context or its shared block is missing, so the constructor can use it
// before either is set up.
CScriptServices* GetScriptServices(WorldContext* context)
{
    SharedInfos* shared = context ? context->m_pSharedInfos : nullptr;
    return shared ? shared->m_pScriptServices : nullptr;
}
