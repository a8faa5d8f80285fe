// Script timers (they advance during the render pass).
#pragma once

#include "Qualtro3D/3DTypes.h"
#include "Qualtro3D_ToolBox/ManagedWorld/ManagedObject.h"

struct WorldContext;

class CTimerManager : public CManagedObject {
public:
    explicit CTimerManager(WorldContext* context) : m_pContext(context) {}

protected:
    WorldContext* m_pContext;
};
