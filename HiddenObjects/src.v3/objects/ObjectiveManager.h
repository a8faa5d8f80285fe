// The player's objectives and sub-objectives, each known by a number (an extra-text record), and
// the objective shown as current.
#pragma once

#include <cstdint>

#include "Qualtro3D_ToolBox/ManagedWorld/ManagedObject.h"
#include "QualtroUtils/FIFOList.h"

struct WorldContext;
class CChunk;
class CChunkDocument;
class CChunkSync;

// Profile chunk of the objectives.
constexpr int32_t OBJECTIVES_CHUNK_ID = 220000;

// An objective or a sub-objective.
struct ObjectiveEntry {
    uint8_t bImplicit;        // made only because one of its sub-objectives was named first
    uint8_t bDone;
    int32_t nId;
    CFIFOList* plistSubs;     // sub-objectives (objectives only; NULL until the first)
    uint32_t nSequence;       // the manager's counter at creation
};

class CObjectiveManager : public CManagedObject {
public:
    explicit CObjectiveManager(WorldContext* context) : m_pContext(context), m_nCounter(0) {}
    ~CObjectiveManager() override;

    // Deletes every entry, then OnChanged; the counter starts again.
    QSTATUS Release() override;
    // Releases, then reads the lists in file order: QS_FAIL at a short read (the entries read so
    // far stay), QS_OUTOFMEMORY.
    QSTATUS LoadFromProfile(CChunk* chunk);
    QSTATUS SaveToProfile(CChunkDocument* document, CChunk* chunk);

    QSTATUS StartObjective(int32_t id);
    QSTATUS StopObjective(int32_t id);
    // QS_FAIL when there is no such objective.
    QSTATUS PutObjectiveToTop(int32_t id);
    QSTATUS StartSubObjective(int32_t id, int32_t subId);
    QSTATUS StopSubObjective(int32_t id, int32_t subId);
    // QS_FAIL when there is no such objective; a missing sub-objective changes nothing.
    QSTATUS PutSubObjectiveToTop(int32_t id, int32_t subId);
    // The latest started or raised objective that is neither implicit nor done, or its latest
    // open sub-objective; -1 when none.
    int32_t GetCurrentObjective();
    // Called after every change.
    virtual void OnChanged() {}

    uint32_t GetCounter() const { return m_nCounter; }
    CFIFOList* GetObjectives() { return &m_listObjectives; }

protected:
    ObjectiveEntry* Find(CFIFOList* list, int32_t id);
    // A new entry at the tail of list (made current): NULL when memory runs out (stored as the
    // last status).
    ObjectiveEntry* Append(CFIFOList* list, int32_t id, uint8_t implicit, uint8_t done);
    // The objective (a new implicit one when missing) with its list of sub-objectives.
    ObjectiveEntry* FindOrAppendWithSubs(int32_t id);
    static void DeleteEntry(ObjectiveEntry* entry);
    QSTATUS OutOfMemory();
    // Both directions of the chunk: a list's count and entries; objectives carry their subs.
    QSTATUS SyncList(CChunkSync& sync, CFIFOList** list, bool objectives);

    WorldContext* m_pContext;
    uint32_t m_nCounter;
    CFIFOList m_listObjectives;   // the latest started or raised at the tail
};
