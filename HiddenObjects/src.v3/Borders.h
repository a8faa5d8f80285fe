// Screen borders overlay.
#pragma once

#include "Qualtro3D/3DTypes.h"
#include "Qualtro3D_ToolBox/ManagedWorld/ManagedObject.h"

// A managed object that adds only a stored world context to what CManagedObject provides.
struct WorldContext;

class CBorders : public CManagedObject {
public:
    explicit CBorders(WorldContext* context) : m_pContext(context) {}

protected:
    WorldContext* m_pContext;
};
