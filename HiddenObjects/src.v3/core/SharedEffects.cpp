/*
 * Keeps the start values of the storm and the dimming, in field order, and copies them over the
 * live state.
 */
#include "HiddenObjects/src.v3/core/SharedEffects.h"

namespace {

const SStormState kStormStart = {STORM_WAITING, 0.0f, 10.0f, -1, 1.0f, 1, 0, 0.0f, 0};
const SGlobalDimState kDimStart = {DIM_WAITING, 0.0f, 0.0f, 0};

}  // namespace

void ResetSharedEffects(SSharedEffects* shared)
{
    shared->storm = kStormStart;
    shared->dim = kDimStart;
    shared->bStormChanged = 0;
}
