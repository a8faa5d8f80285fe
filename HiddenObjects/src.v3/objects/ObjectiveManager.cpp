/*
 * Keeps the player's objectives and their sub-objectives in ordered lists, where the tail is the
 * top and the current objective is searched from there backwards. Top-level entries and subs share
 * one entry type, and only top-level entries get a list of subs. Starting, stopping and raising
 * entries all go through Find, which also places the list's cursor for a following move. The state
 * is saved to and loaded from a profile chunk by one shared routine, and a common counter numbers
 * the entries as they are added.
 */
#include "HiddenObjects/src.v3/objects/ObjectiveManager.h"

#include <new>

#include "Qualtro3D/3DWorld.h"
#include "QualtroUtils/ChunkSync.h"

CObjectiveManager::~CObjectiveManager()
{
    for (uintptr_t v = m_listObjectives.GetFirst(); v; v = m_listObjectives.GetNext())
        DeleteEntry((ObjectiveEntry*)v);
    m_listObjectives.RemoveAll();
}

// Frees an entry with its subs. Subs never get a list of their own, so a plain delete is enough
// for them. The entry is not unlinked here; callers empty the list afterwards.
void CObjectiveManager::DeleteEntry(ObjectiveEntry* entry)
{
    if (entry->plistSubs) {
        for (uintptr_t v = entry->plistSubs->GetFirst(); v; v = entry->plistSubs->GetNext())
            delete (ObjectiveEntry*)v;
        delete entry->plistSubs;
    }
    delete entry;
}

QSTATUS CObjectiveManager::Release()
{
    for (uintptr_t v = m_listObjectives.GetFirst(); v; v = m_listObjectives.GetNext())
        DeleteEntry((ObjectiveEntry*)v);
    m_listObjectives.RemoveAll();
    OnChanged();
    m_nCounter = 0;
    return QS_OK;
}

QSTATUS CObjectiveManager::OutOfMemory()
{
    if (m_pContext)
        m_pContext->m_nLastError = QS_OUTOFMEMORY;
    return QS_OUTOFMEMORY;
}

// Leaves the list's cursor on the entry it found, which MoveCurrentToTail depends on. A null list
// is treated as empty.
ObjectiveEntry* CObjectiveManager::Find(CFIFOList* list, int32_t id)
{
    if (!list)
        return nullptr;
    for (uintptr_t v = list->GetFirst(); v; v = list->GetNext())
        if (((ObjectiveEntry*)v)->nId == id)
            return (ObjectiveEntry*)v;
    return nullptr;
}

// Adds an entry at the tail, that is, on top. The counter advances only after the entry is in the
// list, so a failed append uses up no number: with a counter of 4 the new entry gets 5, and the
// counter becomes 5 only on success.
ObjectiveEntry* CObjectiveManager::Append(CFIFOList* list, int32_t id, uint8_t implicit, uint8_t done)
{
    ObjectiveEntry* entry = new (std::nothrow) ObjectiveEntry{implicit, done, id, nullptr, m_nCounter + 1};
    if (!entry || QFailed(list->AddTail((uintptr_t)entry, true))) {
        delete entry;
        OutOfMemory();
        return nullptr;
    }
    m_nCounter++;
    return entry;
}

// Starting an entry that existed only because of its subs makes it explicit. A finished objective
// stays finished and is not raised; an open one moves to the top.
QSTATUS CObjectiveManager::StartObjective(int32_t id)
{
    ObjectiveEntry* objective = Find(&m_listObjectives, id);
    if (objective) {
        objective->bImplicit = 0;
        return objective->bDone ? QS_OK : PutObjectiveToTop(id);
    }
    if (!Append(&m_listObjectives, id, 0, 0))
        return QS_OUTOFMEMORY;
    OnChanged();
    return QS_OK;
}

QSTATUS CObjectiveManager::StopObjective(int32_t id)
{
    ObjectiveEntry* objective = Find(&m_listObjectives, id);
    // An unknown objective is stored as already done, so a later StartObjective finds it finished
    // and does not open it.
    if (!objective)
        return Append(&m_listObjectives, id, 0, 1) ? QS_OK : QS_OUTOFMEMORY;
    objective->bDone = 1;
    if (objective->plistSubs) {
        for (uintptr_t v = objective->plistSubs->GetFirst(); v; v = objective->plistSubs->GetNext()) {
            ((ObjectiveEntry*)v)->bDone = 1;
            ((ObjectiveEntry*)v)->bImplicit = 0;
        }
    }
    OnChanged();
    return QS_OK;
}

QSTATUS CObjectiveManager::PutObjectiveToTop(int32_t id)
{
    if (!Find(&m_listObjectives, id))
        return QS_FAIL;
    // Moves the entry on which Find has just left the cursor; no other walk of this list may come
    // between the two.
    m_listObjectives.MoveCurrentToTail();
    OnChanged();
    return QS_OK;
}

// Creates a missing objective as implicit, so GetCurrentObjective passes over it until
// StartObjective names it. If the sub list cannot be allocated, the objective itself remains in
// the main list.
ObjectiveEntry* CObjectiveManager::FindOrAppendWithSubs(int32_t id)
{
    ObjectiveEntry* objective = Find(&m_listObjectives, id);
    if (!objective && !(objective = Append(&m_listObjectives, id, 1, 0)))
        return nullptr;
    if (!objective->plistSubs && !(objective->plistSubs = new (std::nothrow) CFIFOList())) {
        OutOfMemory();
        return nullptr;
    }
    return objective;
}

QSTATUS CObjectiveManager::StartSubObjective(int32_t id, int32_t subId)
{
    ObjectiveEntry* objective = FindOrAppendWithSubs(id);
    if (!objective)
        return QS_OUTOFMEMORY;
    ObjectiveEntry* sub = Find(objective->plistSubs, subId);
    // A finished sub is not reopened; an open one is raised together with its objective.
    if (sub)
        return sub->bDone ? QS_OK : PutSubObjectiveToTop(id, subId);
    if (!Append(objective->plistSubs, subId, 0, 0))
        return QS_OUTOFMEMORY;
    OnChanged();
    return QS_OK;
}

QSTATUS CObjectiveManager::StopSubObjective(int32_t id, int32_t subId)
{
    ObjectiveEntry* objective = FindOrAppendWithSubs(id);
    if (!objective)
        return QS_OUTOFMEMORY;
    ObjectiveEntry* sub = Find(objective->plistSubs, subId);
    if (sub)
        sub->bDone = 1;
    else if (!Append(objective->plistSubs, subId, 0, 1))
        return QS_OUTOFMEMORY;
    OnChanged();
    return QS_OK;
}

// Raises the sub within its objective and then the objective within the main list, so the pair
// becomes the first candidate of GetCurrentObjective. An unknown objective fails, but an unknown
// sub returns QS_OK and changes nothing.
QSTATUS CObjectiveManager::PutSubObjectiveToTop(int32_t id, int32_t subId)
{
    ObjectiveEntry* objective = Find(&m_listObjectives, id);
    if (!objective)
        return QS_FAIL;
    if (!Find(objective->plistSubs, subId))
        return QS_OK;
    objective->plistSubs->MoveCurrentToTail();
    // The main list has its own cursor, which must be on the objective before the move.
    Find(&m_listObjectives, id);
    m_listObjectives.MoveCurrentToTail();
    OnChanged();
    return QS_OK;
}

// Searches from the top for the first explicit, open objective and prefers its topmost open sub.
// With objective 2 holding subs 7 (open) and 8 (done), and a finished objective 3 above it, the
// result is 7; once 7 is done too, it is 2. Gives -1 when nothing is open.
int32_t CObjectiveManager::GetCurrentObjective()
{
    for (uintptr_t v = m_listObjectives.GetLast(); v; v = m_listObjectives.GetPrev()) {
        ObjectiveEntry* objective = (ObjectiveEntry*)v;
        if (objective->bImplicit || objective->bDone)
            continue;
        if (objective->plistSubs)
            for (uintptr_t s = objective->plistSubs->GetLast(); s; s = objective->plistSubs->GetPrev())
                if (!((ObjectiveEntry*)s)->bDone)
                    return ((ObjectiveEntry*)s)->nId;
        return objective->nId;
    }
    return -1;
}

// One routine both saves and loads, so the order of the fields here is the stored format and stays
// the same in both directions. The list is passed by address because loading may have to create
// it; a count of 0 creates none. The objectives flag lets the recursion go one level down, to the
// subs, and no further.
QSTATUS CObjectiveManager::SyncList(CChunkSync& s, CFIFOList** list, bool objectives)
{
    // Entries are made one by one as they are read, so a count beyond the chunk ends at its
    // first short read with the entries before it kept.
    uint32_t count = *list ? (uint32_t)(*list)->GetCount() : 0;
    if (!s.U32(count))
        return QS_FAIL;
    if (count && !*list && !(*list = new (std::nothrow) CFIFOList()))
        return OutOfMemory();
    // Saving walks the list; loading appends each entry once its own fields are read.
    uintptr_t next = s.IsSaving() ? (*list ? (*list)->GetFirst() : 0) : 0;
    for (uint32_t i = 0; i < count; i++) {
        ObjectiveEntry* entry = s.IsSaving() ? (ObjectiveEntry*)next : new (std::nothrow) ObjectiveEntry{};
        if (!entry)
            return OutOfMemory();
        s.U8(entry->bImplicit);
        s.U8(entry->bDone);
        s.I32(entry->nId);
        s.U32(entry->nSequence);
        // The stream's state is checked once for all four fields. A partly read entry is deleted,
        // as no list owns it yet.
        if (s.IsLoading()) {
            if (!s.Ok()) {
                delete entry;
                return QS_FAIL;
            }
            if (QFailed((*list)->AddTail((uintptr_t)entry))) {
                delete entry;
                return OutOfMemory();
            }
        }
        // When loading, the entry is already in its list, so if reading its subs fails, Release
        // can still free it.
        if (objectives) {
            QSTATUS result = SyncList(s, &entry->plistSubs, false);
            if (QFailed(result))
                return result;
        }
        // The nested call walked the sub list, so this list's cursor is still on the current
        // entry.
        if (s.IsSaving())
            next = (*list)->GetNext();
    }
    return s.Ok() ? QS_OK : QS_FAIL;
}

QSTATUS CObjectiveManager::SaveToProfile(CChunkDocument* document, CChunk* chunk)
{
    CChunkSync s(chunk, true);
    CFIFOList* objectives = &m_listObjectives;
    s.U32(m_nCounter);
    return s.Ok() ? SyncList(s, &objectives, true) : QS_FAIL;
}

// Replaces the current objectives; without the Release first, the loaded entries would be appended
// to the old ones. After a failed read, the entries already loaded stay.
QSTATUS CObjectiveManager::LoadFromProfile(CChunk* chunk)
{
    Release();
    CChunkSync s(chunk, false);
    CFIFOList* objectives = &m_listObjectives;
    uint32_t counter = 0;
    QSTATUS result = s.U32(counter) ? SyncList(s, &objectives, true) : QS_FAIL;
    // Set after Release, which zeroes it, so numbering continues from the saved state: a stored 12
    // makes the next added entry 13.
    m_nCounter = counter;
    OnChanged();
    return result;
}
