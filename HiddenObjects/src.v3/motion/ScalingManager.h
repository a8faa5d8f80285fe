// Scale changes of items along a named easing curve.
#pragma once

#include "HiddenObjects/src.v3/motion/EaseItems.h"
#include "HiddenObjects/src.v3/motion/TweenSlots.h"

// Profile chunk of the scale changes.
constexpr int32_t SCALING_PROFILE_CHUNK = 110000;

class CScalingManager : public CTweenSlots {
public:
    explicit CScalingManager(WorldContext* context) : CTweenSlots(context) {}

    // Eases the item's scale offset from its current stored scale to the one of the target slot
    // (easing row 1 to 25): the new handle, or 0 when nothing was started.
    uint32_t AddScaling(int32_t targetSlot, int row, float seconds, int32_t object, int32_t item,
                        const CommandHandle* command);
    QSTATUS RemoveScaling(uint32_t handle) { return RemoveItem(handle); }

protected:
    bool IsPaused(CTweenItem* item) override;
    CTweenItem* CreateSavedItem(uint32_t kind) override;
};
