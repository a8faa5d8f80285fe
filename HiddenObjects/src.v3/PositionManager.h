// Position tweens.
#pragma once

#include "Qualtro3D/3DTypes.h"
#include "Qualtro3D_ToolBox/ManagedWorld/ManagedObject.h"

struct WorldContext;

// Adds nothing to CManagedObject but the world context pointer, stored as given and not freed
// here.
class CPositionManager : public CManagedObject {
public:
    explicit CPositionManager(WorldContext* context) : m_pContext(context) {}

protected:
    WorldContext* m_pContext;
};
