// Growable arrays of item pointers addressed by handle = slot + 1 (NULL: a free slot).
#pragma once

#include <cstdint>

#include "QualtroUtils/UtilsString.h"

// Stores the item in the first free slot, or in a new slot at the end: its handle, or 0 (nothing
// changed) when the array cannot grow.
template <class T>
uint32_t StoreInFirstFreeSlot(T**& slots, uint32_t& count, T* item)
{
    uint32_t slot = 0;
    while (slot < count && slots[slot])
        slot++;
    if (slot == count) {
        T** grown = (T**)QREALLOC(slots, sizeof(T*) * (count + 1));
        if (!grown)
            return 0;
        slots = grown;
        slots[count++] = nullptr;
    }
    slots[slot] = item;
    return slot + 1;
}
