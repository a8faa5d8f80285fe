// Position changes of items and of whole objects along a named easing curve.
#pragma once

#include "HiddenObjects/src.v3/motion/EaseItems.h"
#include "HiddenObjects/src.v3/motion/TweenSlots.h"

// Profile chunk of the position changes.
constexpr int32_t POSITION_PROFILE_CHUNK = 100000;

class CPositionManager : public CTweenSlots {
public:
    explicit CPositionManager(WorldContext* context) : CTweenSlots(context) {}

    // Eases the position offset of an item (or of the object, item WHOLE_OBJECT) from its current
    // stored position to the one of the target slot; slot 0 is always the origin. The new handle,
    // or 0 when nothing was started.
    uint32_t AddPosition(int32_t targetSlot, int row, float seconds, int32_t object, int32_t item,
                         const CommandHandle* command);
    QSTATUS RemovePosition(uint32_t handle) { return RemoveItem(handle); }

protected:
    bool IsPaused(CTweenItem* item) override;
    CTweenItem* CreateSavedItem(uint32_t kind) override;
};
