// Scripts of the game: the main script and one per game object, sharing the main script's
// library context. Per script a table of named functions that commands and timers refer to by
// index, the queue of script events delivered once per frame, the main script's entry points,
// waits and resumes, the global built-ins, the object and item list walkers, and the profile
// chunks of the scripts.
#pragma once

#include <cstdint>

#include "HiddenObjects/src.v3/objects/CommandManager.h"
#include "HiddenObjects/src.v3/objects/ScriptBase.h"
#include "HiddenObjects/src.v3/objects/ScriptCall.h"
#include "Qualtro3D/3DTypes.h"
#include "Qualtro3D_ToolBox/ManagedWorld/ManagedObject.h"

struct WorldContext;
class CChunk;
class CChunkDocument;
class CChunkSync;
class CFIFOList;
class CSceneObjects;
class CScriptServices;

// Profile chunks: the function tables and events, and (its child) the main script's state.
constexpr int32_t SCRIPT_CHUNK_ID = 50000;
constexpr int32_t SCRIPT_MAIN_STATE_CHUNK_ID = 50001;

struct ScriptFunctionEntry {
    char* szName;
    uint32_t nCallTag;   // the script's call tag when the entry was made
    uint8_t bKeep;       // 0: freed after a call that does not wait
    uint64_t nSerial;    // order of registration (not saved)
};

struct ScriptRecord {
    CScriptBase* pScript;
    uint32_t nEntryCount;
    int32_t nCurrentEntry;            // -1 while no registered function is being delivered
    ScriptFunctionEntry** ppEntries;  // NULL entries are free
    uint32_t nRunDepth;               // calls of the script under way
    uint8_t bDeletePending;           // deleted from inside its own call: goes when the call returns
};

struct ScriptEvent {
    uint32_t bTaken;       // being delivered
    uint32_t nRecord;
    uint32_t nFunction;
    uint32_t nArgument;    // pending value of the resumed call
    uint64_t nSerial;      // order of queueing (not saved)
};

// Walk over an object list ("this", "parent", object names, comma separated).
struct SObjectListIterator {
    const char* pToken;        // current token (ends at the next comma or the end)
    char* pNext;               // where the next token starts, NULL at the end
    int32_t nCaller;
    uint8_t bDone;
    int32_t nObject;           // found object
    uint8_t nPrefixMode;       // 1 when the token began with "*"
};

// Walk over an item list ("*", item names, "@GP@group", "@OBJnnn@item", "@object@item").
struct SElementListIterator {
    const char* pToken;
    char* pNext;
    int32_t nCaller;
    int32_t nGroup;            // -1 when the token is no group
    uint32_t nGroupMember;
    int32_t nObject;           // found object and item
    int32_t nElement;
    uint8_t bDone;
    uint8_t nPrefixMode;
    uint8_t bAllItems;         // the list is "*": every item of the caller
};

class CScriptManager : public CManagedObject {
public:
    explicit CScriptManager(WorldContext* context);
    ~CScriptManager() override;

    // Creates the main script and runs the main script file.
    QSTATUS Load() override;
    // Deletes the events and every script, children before the main script.
    QSTATUS Release() override;
    // Delivers the events queued before this frame.
    QSTATUS Update() override;
    // Drops the events not being delivered and forgets every registered function.
    virtual QSTATUS ClearState();
    virtual QSTATUS LoadMainScript();
    virtual QSTATUS LoadFromProfile(CChunkDocument* document, CChunk* chunk);
    virtual QSTATUS SaveToProfile(CChunkDocument* document, CChunk* chunk);
    // Registers a host function answered by a game object (codes: one nibble per argument).
    virtual QSTATUS RegisterBuiltin(CScriptBase* script, const char* declaration, const char* name,
                                    CObjectsBase* object, PFN_OBJECTBUILTIN handler, uint32_t codes);
    virtual QSTATUS RegisterGlobalBuiltin(CScriptBase* script, const char* declaration, const char* name,
                                          PFN_GLOBALBUILTIN handler, uint32_t codes);
    // Index of the function in the script's table, -1 on failure. With find an entry of that
    // name is returned as it is; without, it is replaced: its frames stopped, its timers,
    // commands and queued events removed.
    virtual int32_t RegisterFunction(CScriptBase* script, const char* name, bool find, uint8_t keep);
    // Registers the name (find = resume) and calls it; an entry without keep is freed after a
    // call that neither waits nor lost its frame. Returns the call's status.
    virtual QSTATUS CallFunctionByName(CScriptBase* script, const char* name, bool resume, const uintptr_t* values,
                                       uint32_t typeWord, int64_t pending);
    // Resumes a registered function; 0 when there is none at that index.
    virtual QSTATUS CallFunctionByIndex(CScriptBase* script, int32_t index, bool keep, const uintptr_t* values,
                                        uint32_t typeWord, int64_t pending);
    // Drops the script's queued events, stops all its functions and forgets its registered ones.
    virtual QSTATUS StopScript(CScriptBase* script);

    // Global built-ins.
    virtual QSTATUS OnSendObjectMessage(ScriptCallRecord* call);
    virtual QSTATUS OnTrace(ScriptCallRecord* call);
    virtual QSTATUS OnRandomFloat(ScriptCallRecord* call);
    virtual QSTATUS OnRandomLong(ScriptCallRecord* call);
    virtual QSTATUS OnCommand(ScriptCallRecord* call);

    // A script with the global built-ins registered, or NULL. Object scripts take the main
    // script as parent and their object index as owner.
    CScriptBase* CreateScript(int32_t ownerId, CScriptBase* parent);
    // Refused (QS_FAIL) while other scripts have it as parent.
    QSTATUS DeleteScript(CScriptBase* script);
    // Forgets the script's registered functions.
    QSTATUS ResetScript(CScriptBase* script);
    QSTATUS QueueScriptEvent(CScriptBase* script, int32_t function, uint32_t argument);
    // The script is delivering that entry of ObjectScriptEntryTable.
    bool IsScriptInEntry(CScriptBase* script, int32_t entry);

    // Entry points of the main script. A call that waits counts as done.
    QSTATUS OnMain();
    QSTATUS OnStart();
    QSTATUS OnEnableTutorial();
    QSTATUS OnDisableTutorial();

    // Calls in the script of an owner (an object index, or -1 for the main script) under a call
    // tag: objects answer through their own virtual script calls.
    QSTATUS CallOwnerFunction(int32_t owner, const char* name, uint32_t callTag, bool resume, const uintptr_t* values,
                              uint32_t typeWord);
    QSTATUS CallOwnerFunctionByIndex(int32_t owner, int32_t index, uint32_t callTag, bool keep, const uintptr_t* values,
                                     uint32_t typeWord);
    // Runs call with the script's call tag set to callTag, and puts the tag back afterwards
    // unless the call deleted the script.
    template <class Call>
    QSTATUS CallWithTag(CScriptBase* script, uint32_t callTag, Call call)
    {
        ScriptRecord* record = RecordOf(script);
        if (!record)
            return QS_FAIL;
        uint32_t index = record->pScript->m_nRecordIndex;
        uint32_t saved = SwapCallTag(record, callTag);
        QSTATUS status = call();
        if (IsRecordAlive(index, record))
            SwapCallTag(record, saved);
        return status;
    }

    // Waits of the built-ins. A wait on a command answers done at once for a last statement;
    // otherwise it makes the resume command (kind 0, action 3, the call's function index),
    // hands its handle to attach (a command list or a manager) and answers QS_WAIT; when attach
    // fails the command is removed and the answer is QS_FAIL.
    template <class Attach>
    QSTATUS WaitForCommand(int32_t owner, const ScriptCallRecord* call, int32_t eventCode, Attach attach)
    {
        if (call->bLastStatement)
            return QS_HANDLED;
        CommandHandle handle;
        if (QFailed(BeginWait(owner, call, eventCode, &handle)))
            return QS_FAIL;
        if (QFailed(attach(handle))) {
            CancelWait();
            return QS_FAIL;
        }
        return QS_WAIT;
    }
    QSTATUS BeginWait(int32_t owner, const ScriptCallRecord* call, int32_t eventCode, CommandHandle* handle);
    void CancelWait();
    // _waitSeconds (time) and onTimerFunction (function, param, type, time) of an owner.
    QSTATUS WaitSeconds(int32_t owner, ScriptCallRecord* call);
    QSTATUS StartTimerFunction(int32_t owner, ScriptCallRecord* call);

    // List walkers, one found object or item per step: tokens are copied for their look-up, so
    // the script's text is never written to. Unknown names are reported (unless silent) and
    // skipped. False when the walk is done.
    bool FindFirstObject(SObjectListIterator* it, char* list, int32_t caller, const char16_t* builtin, int32_t file,
                         int32_t line, bool silent);
    bool FindNextObject(SObjectListIterator* it, const char16_t* builtin, int32_t file, int32_t line, bool silent);
    bool FindFirstElement(SElementListIterator* it, char* list, int32_t caller, const char16_t* builtin,
                          int32_t file, int32_t line, bool silent);
    bool FindNextElement(SElementListIterator* it, const char16_t* builtin, int32_t file, int32_t line, bool silent);

    CScriptBase* GetMainScript() const { return m_pMainScript; }
    uint32_t GetRecordCount() const { return m_nRecordCount; }
    const ScriptRecord* GetRecord(uint32_t index) const
    {
        return index < m_nRecordCount ? m_ppRecords[index] : nullptr;
    }
    uint32_t GetEventCount() const;
    // Name of a registered function, NULL when the index holds none.
    const char* GetFunctionName(CScriptBase* script, int32_t index) const;

protected:
    ScriptRecord* RecordOf(CScriptBase* script) const;
    bool IsRecordAlive(uint32_t index, const ScriptRecord* record) const;
    static uint32_t SwapCallTag(ScriptRecord* record, uint32_t callTag);
    ScriptFunctionEntry* EntryOf(ScriptRecord* record, int32_t index) const;
    // Puts a new entry into the first free slot, or at the end; -1 when out of memory.
    int32_t AddEntry(ScriptRecord* record, const char* name, uint32_t callTag, uint8_t keep);
    void FreeEntry(ScriptRecord* record, int32_t index);
    void FreeEntries(ScriptRecord* record);
    // Deletes the queued events of a record (all records for -1) and function (all for -1)
    // that are not being delivered.
    void DropEvents(int32_t record, int32_t function);
    // Runs a call of the script, deleting it afterwards when it was deleted meanwhile.
    QSTATUS RunCall(ScriptRecord* record, const char* name, bool resume, uint32_t user, const uintptr_t* values,
                    uint32_t typeWord, int64_t pending);
    void DestroyRecord(uint32_t index);
    bool IsEventHeld(const ScriptEvent* event) const;
    void DeliverEvent(ScriptEvent* event);
    QSTATUS CallMainEntry(const char* name);
    QSTATUS RegisterGlobalBuiltins(CScriptBase* script);
    QSTATUS RegisterHost(CScriptBase* script, const char* declaration, const char* name, uintptr_t host,
                         uintptr_t handler, BrixScriptHostCallback callback, uint32_t codes);
    // After a call that did not wait: frees the entry unless it is kept, replaced or gone with
    // its script.
    void ReleaseEntryAfterCall(ScriptRecord* record, uint32_t recordIndex, int32_t index, uint64_t serial);
    bool SyncTables(CChunkSync& sync);
    bool SyncEvents(CChunkSync& sync);
    // A name of a list that names nothing, reported in the caller's script (the main script's
    // without a caller).
    void ReportListError(CObjectsBase* caller, const char16_t* builtin, int32_t file, int32_t line,
                         const char16_t* format, const char* name);
    // After a call that failed as it ran: the failure is reported, and the function's frames end
    // so that its next call starts afresh.
    void EndFailedCall(CScriptBase* script, const char* name);
    bool NextObject(SObjectListIterator* it, const char16_t* builtin, int32_t file, int32_t line, bool silent);
    bool NextElement(SElementListIterator* it, const char16_t* builtin, int32_t file, int32_t line, bool silent);

public:
    // The scene's objects and the other managers the scripts reach: the world's (from the shared
    // block) unless others are given.
    void SetServices(CSceneObjects* objects, CScriptServices* services)
    {
        m_pObjects = objects;
        m_pServices = services;
    }

protected:
    WorldContext* m_pContext;
    CSceneObjects* m_pObjects;
    CScriptServices* m_pServices;
    ScriptRecord** m_ppRecords;
    uint32_t m_nRecordCount;
    CFIFOList* m_plistEvents;
    CScriptBase* m_pMainScript;
    uint64_t m_nNextEventSerial;
    uint64_t m_nNextEntrySerial;
    uint8_t m_bUpdating;
};
