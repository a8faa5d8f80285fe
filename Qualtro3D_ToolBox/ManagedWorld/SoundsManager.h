// Sounds of the toolbox (created only with an audio engine).
#pragma once

#include "Qualtro3D_ToolBox/ManagedWorld/ManagedObject.h"

struct WorldContext;

class CSoundsManager : public CManagedObject {
public:
    explicit CSoundsManager(WorldContext* context) : m_pContext(context) {}

protected:
    WorldContext* m_pContext;
};
