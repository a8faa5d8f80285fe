// Shared shape of the fade, scaling, rotation and position managers: a growable array of item
// slots addressed from outside by handle = slot + 1 (0: no item), freed slots reused first, one
// advance per frame, and one profile record for all the items.
#pragma once

#include <cstdint>

#include "HiddenObjects/src.v3/motion/TweenItem.h"
#include "Qualtro3D_ToolBox/ManagedWorld/ManagedObject.h"

class CChunk;
class CChunkDocument;

// Most slots a profile record may hold.
constexpr uint32_t MAX_TWEEN_SLOTS = 4096;

class CTweenSlots : public CManagedObject {
public:
    explicit CTweenSlots(WorldContext* context);
    ~CTweenSlots() override;

    // Stops and deletes every item and frees the slots.
    QSTATUS Release() override;
    // Advances every item that is not paused; stops and deletes those that finished.
    QSTATUS Update() override;
    virtual QSTATUS LoadFromProfile(CChunk* chunk);
    virtual QSTATUS SaveToProfile(CChunkDocument* document, CChunk* chunk);

    // The item of a handle, NULL for a free slot or a handle out of range.
    CTweenItem* GetItemByHandle(uint32_t handle) const;
    // Stops and deletes the item of a handle; QS_FAIL when the handle holds none.
    QSTATUS RemoveItem(uint32_t handle);
    // Stops and deletes every item; the slots stay, all free.
    void RemoveAllItems();

    uint32_t GetSlotCount() const { return m_nSlots; }
    int32_t GetLiveCount() const { return m_nLive; }

protected:
    // Starts the item, advances it once and stores it in the first free slot: its handle, or 0
    // (item deleted) when it could not be stored.
    uint32_t StartItem(CTweenItem* item);
    // Items whose target is paused are neither advanced nor finished.
    virtual bool IsPaused(CTweenItem* item) { return false; }
    // An item of a saved kind with neutral values; NULL for a kind this manager does not make.
    virtual CTweenItem* CreateSavedItem(uint32_t kind) = 0;
    // The profile record; a manager that saves nothing overrides it.
    virtual QSTATUS SyncProfile(CChunkSync& sync);
    // Takes the item out of its slot, stops and deletes it.
    void StopSlot(uint32_t slot);
    // Deletes every item without stopping it (no command fires) and frees the slots.
    void DiscardItems();

    WorldContext* m_pContext;
    CTweenItem** m_ppSlots;
    uint32_t m_nSlots;
    int32_t m_nLive;
};
