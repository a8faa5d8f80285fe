// The switch grid: tiles swap within link lists (select two, or drag one onto another) or turn a
// quarter at each click.
#pragma once

#include "HiddenObjects/src.v3/levels/ObjectsLevelTiles.h"

class CObjectsLevelSwitch : public CObjectsLevelTiles {
public:
    CObjectsLevelSwitch(WorldContext* context, int32_t objectIndex, int32_t constructValue = 0);

    QSTATUS PrepareStart() override;
    QSTATUS PrepareRun() override;
    QSTATUS SetObjectParameters(ScriptCallRecord* call) override;
};
