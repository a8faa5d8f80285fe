// Fades of the items.
#pragma once

#include "Qualtro3D/3DTypes.h"
#include "Qualtro3D_ToolBox/ManagedWorld/ManagedObject.h"

// A managed object whose only addition to CManagedObject is the world context it stores.
struct WorldContext;

class CFadeManager : public CManagedObject {
public:
    explicit CFadeManager(WorldContext* context) : m_pContext(context) {}

protected:
    WorldContext* m_pContext;
};
