// Commands: an event of a game object bound to an action (resume or call the object's script,
// call an item's function, switch to the object's scene). Each command has a slot and a magic
// number; whoever fires it later keeps a handle, and a handle whose command was removed or whose
// slot was reused no longer matches.
#pragma once

#include <cstdint>

#include "HiddenObjects/src.v3/core/CommandTable.h"
#include "Qualtro3D/3DTypes.h"
#include "Qualtro3D_ToolBox/ManagedWorld/ManagedObject.h"

struct WorldContext;
class CChunk;
class CChunkDocument;
class CChunkSync;
class CSceneObjects;

// Actions.
enum : int32_t {
    COMMAND_ACTION_COLLECT = 0,      // handles only collected
    COMMAND_ACTION_SHOW_OBJECT = 1,  // switch the game to the object's scene
    COMMAND_ACTION_CALL_ITEM = 2,    // call the item's script function
    COMMAND_ACTION_SCRIPT_EVENT = 3, // queue a script event for the object's script
};

// Kinds: commands of built-ins and managers, and those an object registers itself when it loads.
enum : uint8_t {
    COMMAND_KIND_SCRIPT = 0,
    COMMAND_KIND_OBJECT = 1,
};

// Event codes that fire lists.
enum : int32_t {
    COMMAND_EVENT_DONE = 0,    // a manager's work ended (fade, popup, drop ...)
    COMMAND_EVENT_ITEM = 1,    // an item or object event (click, turn, animation end ...)
    COMMAND_EVENT_ANY = -1,    // matches every code in removals
};

// Wait tag of a standing command (it stays after firing).
constexpr int32_t COMMAND_STANDING = -1;
// Profile chunk of the command table.
constexpr int32_t COMMAND_CHUNK_ID = 60000;

struct CommandRecord {
    uint8_t bBurning;   // the command's dispatch runs (not saved)
    uint8_t nKind;
    uint32_t nMagic;    // 0: free slot
    int32_t nObjectIndex;
    int32_t nWaitTag;   // COMMAND_STANDING, or freed after firing once
    uint32_t nLockCount;
    int32_t nAction;
    int32_t nEventCode;
};

class CCommandManager : public CManagedObject {
public:
    explicit CCommandManager(WorldContext* context);
    ~CCommandManager() override;
    // The scene's objects the commands act on (the world's unless others are given).
    void SetObjects(CSceneObjects* objects) { m_pObjects = objects; }

    QSTATUS Load() override { return QS_OK; }
    // Frees the table (the next magic and the last slot stay).
    QSTATUS Release() override;
    virtual QSTATUS LoadFromProfile(CChunk* chunk);
    virtual QSTATUS SaveToProfile(CChunkDocument* document, CChunk* chunk);

    // 0, or QS_OUTOFMEMORY (also the world's last status) when the table cannot grow.
    QSTATUS AddCommand(int32_t objectIndex, uint8_t kind, int32_t action, int32_t eventCode, int32_t waitTag,
                       int32_t userA, int32_t userB, CommandHandle* handle);
    // Removes the command added last (kind 0, not firing); built-ins call it when the wait they
    // were preparing fails.
    QSTATUS RemoveLastCommand();
    QSTATUS RemoveCommandByIndex(int32_t slot, uint32_t magic);
    // Every kind-0 command not firing that matches all four (COMMAND_EVENT_ANY: any event code).
    QSTATUS RemoveCommandByFunctionIndex(int32_t objectIndex, int32_t action, int32_t eventCode, int32_t waitTag);
    QSTATUS RemoveCommandsByObjectIndex(int32_t objectIndex);
    QSTATUS LockCommand(const CommandHandle* handle);
    QSTATUS UnlockCommand(const CommandHandle* handle);
    // Fires one handle: false when the command fired and asked to stay in the list; true when it
    // fired once and is spent, or when the handle does not match (stale, wrong event, locked).
    bool OnBurnCommand(const CommandHandle* handle, int32_t eventCode, int32_t a, int32_t b, int32_t c);

    const CommandRecord* GetRecord(int32_t slot) const
    {
        return (slot >= 0 && (uint32_t)slot < m_nRecordCount) ? &m_pRecords[slot] : nullptr;
    }
    uint32_t GetRecordCount() const { return m_nRecordCount; }
    uint32_t GetNextMagic() const { return m_nNextMagic; }
    void SetNextMagic(uint32_t magic) { m_nNextMagic = magic ? magic : 1; }

protected:
    bool Sync(CChunkSync& sync);
    void FreeRecord(int32_t slot, const char16_t* trace);

    WorldContext* m_pContext;
    CommandRecord* m_pRecords;   // record 0 is reserved: slot 0 means "none"
    int32_t m_nLastSlot;         // 0: none
    uint32_t m_nRecordCount;
    uint32_t m_nNextMagic;       // never 0
    CSceneObjects* m_pObjects;
};
