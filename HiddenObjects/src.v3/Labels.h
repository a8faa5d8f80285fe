// Labels and their pages.
#pragma once

#include "Qualtro3D/3DTypes.h"
#include "Qualtro3D_ToolBox/ManagedWorld/ManagedObject.h"

struct WorldContext;

class CLabels : public CManagedObject {
public:
    explicit CLabels(WorldContext* context) : m_pContext(context) {}

protected:
    WorldContext* m_pContext;
};
