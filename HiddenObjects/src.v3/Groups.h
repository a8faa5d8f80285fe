// Item groups.
#pragma once

#include "Qualtro3D/3DTypes.h"
#include "Qualtro3D_ToolBox/ManagedWorld/ManagedObject.h"

struct WorldContext;

class CGroups : public CManagedObject {
public:
    explicit CGroups(WorldContext* context) : m_pContext(context) {}

protected:
    WorldContext* m_pContext;
};
