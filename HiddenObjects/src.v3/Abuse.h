// Click-abuse overlay.
#pragma once

#include "Qualtro3D/3DTypes.h"
#include "Qualtro3D_ToolBox/ManagedWorld/ManagedObject.h"

struct WorldContext;

class CAbuse : public CManagedObject {
public:
    explicit CAbuse(WorldContext* context) : m_pContext(context) {}
    // True while the click-abuse penalty runs.
    bool IsPenaltyRunning() const { return false; }

protected:
    WorldContext* m_pContext;
};
