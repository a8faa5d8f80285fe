// Tutorial steps.
#pragma once

#include "Qualtro3D/3DTypes.h"
#include "Qualtro3D_ToolBox/ManagedWorld/ManagedObject.h"

struct WorldContext;

class CTutoManager : public CManagedObject {
public:
    explicit CTutoManager(WorldContext* context) : m_pContext(context) {}

protected:
    WorldContext* m_pContext;
};
