// Screen shaders.
#pragma once

#include "Qualtro3D/3DTypes.h"
#include "Qualtro3D_ToolBox/ManagedWorld/ManagedObject.h"

struct WorldContext;

class CShaderManager : public CManagedObject {
public:
    explicit CShaderManager(WorldContext* context) : m_pContext(context) {}
    // Begin and end of the screen shader around the world's render.
    void BeginScreen() {}
    void EndScreen() {}

protected:
    WorldContext* m_pContext;
};
