// The slots of the inventory bar: six places in one row inside the bar's box, each free or
// holding one element of the inventory object with its uses left. No drawing: the inventory
// object places, fades and draws the items.
#pragma once

#include <cstdint>
#include <vector>

#include "Qualtro3D/3DTypes.h"

class CChunkSync;

constexpr uint32_t INVENTORY_SLOT_COUNT = 6;

struct SInventorySlot {
    int32_t nElement = -1;   // -1: free
    uint32_t nCount = 0;     // uses left
    C3DVector position = {0.0f, 0.0f, 0.0f};   // centre, in the object's coordinates
};

// What one accepted drop did to an item.
enum InventoryUse { INVENTORY_USE_NONE = 0, INVENTORY_USE_LEFT = 1, INVENTORY_USE_DONE = 2 };

class CInventorySlots {
public:
    CInventorySlots() { Reset(); }
    // Six free slots at the origin.
    void Reset();
    // Slot centres in a row across the box (left, top, right, bottom).
    void Layout(const float* box);
    // The slot holding the element, -1 when none.
    int32_t Find(int32_t element) const;
    // The first free slot takes the element with its uses; the slot, -1 when none is free.
    int32_t Add(int32_t element, uint32_t count);
    // Frees the element's slot; the slot, -1 when the element is in none.
    int32_t Remove(int32_t element);
    // One use of the element: the last one frees its slot.
    InventoryUse Use(int32_t element);
    bool IsEmpty() const;
    // The profile record; elements read back are -1 or below elementCount, each in one slot.
    bool Sync(CChunkSync& s, uint32_t elementCount);

    std::vector<SInventorySlot> m_slots;
    float m_fSlotWidth = 0.0f;
    float m_fBoxHeight = 0.0f;
};
