// The jigsaw: tiles slide into a blank cell (one or a line of them), whole rows and columns turn
// cyclically, any two tiles swap, or a click turns a tile, as the data combines them.
#pragma once

#include "HiddenObjects/src.v3/levels/ObjectsLevelTiles.h"

class CObjectsLevelJigsaw : public CObjectsLevelTiles {
public:
    CObjectsLevelJigsaw(WorldContext* context, int32_t objectIndex, int32_t constructValue = 0);

    QSTATUS PrepareStart() override;
    QSTATUS PrepareRun() override;
    QSTATUS SetObjectParameters(ScriptCallRecord* call) override;
};
