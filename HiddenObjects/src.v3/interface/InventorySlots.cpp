/*
 * Keeps the inventory bar's row of slots: which element each one holds, the uses it has left and
 * where its centre lies. Removal and use both locate the element through Find, and a freed slot
 * keeps its position, so the layout outlives the items. Sync serves saving and loading alike; it
 * works on copies and replaces the members once the whole record has passed its checks.
 */
#include "HiddenObjects/src.v3/interface/InventorySlots.h"

#include <cmath>

#include "QualtroUtils/ChunkSync.h"

namespace {

// An element index and a use count of 4 bytes each, then three floats: 4 + 4 + 12 = 20.
constexpr uint32_t SLOT_RECORD_BYTES = 20;

bool Finite(CChunkSync& s, float& value)
{
    return s.Float(value) && s.Check(std::isfinite(value));
}

}  // namespace

void CInventorySlots::Reset()
{
    m_slots.assign(INVENTORY_SLOT_COUNT, SInventorySlot());
}

void CInventorySlots::Layout(const float* box)
{
    if (m_slots.empty())
        return;
    const float width = box[2] - box[0], height = box[3] - box[1];
    m_fSlotWidth = width / (float)m_slots.size();
    m_fBoxHeight = height;
    // A box from x 0 to 600 with six slots gives centres at 50, 150 and so on up to 550.
    for (size_t i = 0; i < m_slots.size(); i++)
        m_slots[i].position = {box[0] + m_fSlotWidth * ((float)i + 0.5f), box[1] + height / 2.0f, 0.0f};
}

int32_t CInventorySlots::Find(int32_t element) const
{
    // A negative element ends the search at once, since -1 would otherwise match a free slot.
    for (size_t i = 0; element >= 0 && i < m_slots.size(); i++)
        if (m_slots[i].nElement == element)
            return (int32_t)i;
    return -1;
}

int32_t CInventorySlots::Add(int32_t element, uint32_t count)
{
    for (size_t i = 0; i < m_slots.size(); i++)
        if (m_slots[i].nElement == -1) {
            m_slots[i].nElement = element;
            m_slots[i].nCount = count;
            return (int32_t)i;
        }
    return -1;
}

int32_t CInventorySlots::Remove(int32_t element)
{
    const int32_t slot = Find(element);
    if (slot >= 0)
        m_slots[(size_t)slot] = {-1, 0, m_slots[(size_t)slot].position};
    return slot;
}

InventoryUse CInventorySlots::Use(int32_t element)
{
    const int32_t slot = Find(element);
    if (slot < 0)
        return INVENTORY_USE_NONE;
    SInventorySlot& s = m_slots[(size_t)slot];
    // An element stored with 0 uses must not wrap below zero; its first use frees the slot.
    if (s.nCount > 0)
        s.nCount--;
    if (s.nCount > 0)
        return INVENTORY_USE_LEFT;
    s.nElement = -1;
    return INVENTORY_USE_DONE;
}

bool CInventorySlots::IsEmpty() const
{
    for (const SInventorySlot& s : m_slots)
        if (s.nElement != -1)
            return false;
    return true;
}

bool CInventorySlots::Sync(CChunkSync& s, uint32_t elementCount)
{
    uint32_t count = (uint32_t)m_slots.size();
    if (!s.Count(count, SLOT_RECORD_BYTES))
        return false;
    std::vector<SInventorySlot> slots = s.IsSaving() ? m_slots : std::vector<SInventorySlot>(count);
    // One flag per element, set when a slot names it, so a second slot with the same element fails
    // the whole record.
    std::vector<uint8_t> held(elementCount, 0);
    for (SInventorySlot& slot : slots) {
        if (!s.Index(slot.nElement, elementCount) || !s.U32(slot.nCount) || !Finite(s, slot.position.x) ||
            !Finite(s, slot.position.y) || !Finite(s, slot.position.z))
            return false;
        // An element sits in one slot at most.
        if (slot.nElement >= 0 && !s.Check(!held[(size_t)slot.nElement]))
            return false;
        if (slot.nElement >= 0)
            held[(size_t)slot.nElement] = 1;
    }
    float width = m_fSlotWidth, height = m_fBoxHeight;
    if (!Finite(s, width) || !Finite(s, height))
        return false;
    if (s.IsLoading()) {
        m_slots = std::move(slots);
        m_fSlotWidth = width;
        m_fBoxHeight = height;
    }
    return true;
}
