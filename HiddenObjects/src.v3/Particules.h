// Explosion particles.
#pragma once

#include "Qualtro3D/3DTypes.h"
#include "Qualtro3D_ToolBox/ManagedWorld/ManagedObject.h"

struct WorldContext;

// Particle kinds, also the bits of the render masks.
enum : int {
    PARTICLE_KIND_FIREWORK = 0x1,
    PARTICLE_KIND_STAR = 0x2,
    PARTICLE_KIND_PULSE = 0x4,
    PARTICLE_KIND_SPANGLE = 0x8,
    PARTICLE_KIND_TEXT = 0x10,
};
// Texture blend bits: the star, pulse and extra textures add their colour; the spangle bit selects
// nothing of its own.
enum : uint32_t {
    PARTICLE_BLEND_STAR = 0x2,
    PARTICLE_BLEND_PULSE = 0x4,
    PARTICLE_BLEND_SPANGLE = 0x8,
    PARTICLE_BLEND_EXTRA = 0x20,
};

class CParticules : public CManagedObject {
public:
    explicit CParticules(WorldContext* context) : m_pContext(context) {}
    // Draws the particles whose kind has a bit of the mask.
    virtual void RenderLayers(int mask) {}

protected:
    WorldContext* m_pContext;
};
