// Toolbox opened over the scene.
#pragma once

#include "Qualtro3D/3DTypes.h"
#include "Qualtro3D_ToolBox/ManagedWorld/ManagedObject.h"

struct WorldContext;

class CToolboxManager : public CManagedObject {
public:
    explicit CToolboxManager(WorldContext* context) : m_pContext(context) {}
    bool IsOpen() const { return false; }
    void Close() {}

protected:
    WorldContext* m_pContext;
};
