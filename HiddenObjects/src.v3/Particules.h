// Explosion particles.
#pragma once

#include "Qualtro3D/3DTypes.h"
#include "Qualtro3D_ToolBox/ManagedWorld/ManagedObject.h"

struct WorldContext;

class CParticules : public CManagedObject {
public:
    explicit CParticules(WorldContext* context) : m_pContext(context) {}
    // Draws the particle layers whose bit is set in the mask (layer n is bit n - 1).
    void RenderLayers(int mask) {}

protected:
    WorldContext* m_pContext;
};
