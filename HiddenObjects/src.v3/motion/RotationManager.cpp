/*
 * Each request only raises a counter, so handles run 1, 2, 3.
 */
#include "HiddenObjects/src.v3/motion/RotationManager.h"

int32_t CRotationManager::AddRotation(float target, float speed, int32_t object, int32_t item,
                                      const CommandHandle* command)
{
    return ++m_nRequests;
}
