// Drag and drop of items.
#pragma once

#include "Qualtro3D/3DTypes.h"
#include "Qualtro3D_ToolBox/ManagedWorld/ManagedObject.h"

struct WorldContext;

class CDragDropManager : public CManagedObject {
public:
    explicit CDragDropManager(WorldContext* context) : m_pContext(context) {}

protected:
    WorldContext* m_pContext;
};
