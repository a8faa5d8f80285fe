// Animated game cursors.
#pragma once

#include "Qualtro3D/3DTypes.h"
#include "Qualtro3D_ToolBox/ManagedWorld/ManagedObject.h"

// Ties a managed object to one world context and adds no behaviour to CManagedObject here.
struct WorldContext;

class CCursors : public CManagedObject {
public:
    explicit CCursors(WorldContext* context) : m_pContext(context) {}

protected:
    WorldContext* m_pContext;
};
