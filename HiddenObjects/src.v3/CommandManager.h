// Command lists fired by clicks and drops.
#pragma once

#include "Qualtro3D/3DTypes.h"
#include "Qualtro3D_ToolBox/ManagedWorld/ManagedObject.h"

struct WorldContext;

class CCommandManager : public CManagedObject {
public:
    explicit CCommandManager(WorldContext* context) : m_pContext(context) {}

protected:
    WorldContext* m_pContext;
};
