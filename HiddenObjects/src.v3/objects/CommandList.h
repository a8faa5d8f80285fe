// A list of command handles fired together: an object keeps one per kind of event, and the
// drag-and-drop, toolbox, popup and tutorial managers keep their own.
#pragma once

#include <cstdint>

#include "HiddenObjects/src.v3/objects/CommandManager.h"

class CCommandList : public CManagedObject {
public:
    explicit CCommandList(WorldContext* context);
    ~CCommandList() override;

    QSTATUS Load() override { return QS_OK; }
    // Frees the handles. A walk of this list that is firing stops.
    QSTATUS Release() override;
    virtual QSTATUS LoadFromProfile(CChunk* chunk);
    virtual QSTATUS SaveToProfile(CChunkDocument* document, CChunk* chunk);

    // Deletes the list, or, while it fires, once its walk ends. Owners delete lists only
    // through it, so an action may drop the list that fired it.
    void Discard();

    // Appends a copy unless a handle with the same slot and magic is there (0, nothing added);
    // QS_OUTOFMEMORY (also the world's last status).
    QSTATUS AddCommand(const CommandHandle* handle);
    // Detaches every handle of that action (slot -1, magic 0), removing its command from the
    // manager first when asked.
    QSTATUS RemoveCommands(int32_t action, bool removeFromManager);
    // Fires the handles present at the start; keeps those whose command asked to stay and those
    // appended meanwhile. A list fired again from its own walk does nothing.
    QSTATUS BurnCommands(int32_t eventCode, int32_t a, int32_t b, int32_t c);

    uint32_t GetCount() const { return m_nCount; }
    const CommandHandle* GetHandle(uint32_t i) const { return i < m_nCount ? &m_pHandles[i] : nullptr; }

protected:
    bool Sync(CChunkSync& sync);

    WorldContext* m_pContext;
    CommandHandle* m_pHandles;
    uint32_t m_nCount;
    uint32_t m_nReleases;     // bumped by Release: a walk that sees it change stops
    uint8_t m_bBurning;
    uint8_t m_bDiscarded;
};
