// Rotation requests: counted, nothing turns, nothing is saved (its profile chunk stays empty).
#pragma once

#include "HiddenObjects/src.v3/motion/TweenSlots.h"

// Profile chunk of the rotations.
constexpr int32_t ROTATION_PROFILE_CHUNK = 90000;

class CRotationManager : public CTweenSlots {
public:
    explicit CRotationManager(WorldContext* context) : CTweenSlots(context), m_nRequests(0) {}

    // Counts the request; the new count becomes the item's rotation handle.
    int32_t AddRotation(float target, float speed, int32_t object, int32_t item, const CommandHandle* command);
    int32_t GetRequestCount() const { return m_nRequests; }

protected:
    CTweenItem* CreateSavedItem(uint32_t kind) override { return nullptr; }
    QSTATUS SyncProfile(CChunkSync& sync) override { return QS_OK; }

    int32_t m_nRequests;
};
