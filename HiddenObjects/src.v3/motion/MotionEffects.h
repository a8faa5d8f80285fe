// What the motion layer offers the interface and level objects: the particles they start and
// stop, and whether a fade is running. The world answers with the managers it holds when called;
// without them nothing starts and no fade runs.
#pragma once

#include <cstdint>

#include "Qualtro3D/3DTypes.h"

class CParticule;

class IMotionEffects {
public:
    virtual ~IMotionEffects() {}
    // An emitter turning around the position for that many seconds.
    virtual QSTATUS AddHintParticle(C3DVector position, const C3DMatrix* parent, float seconds) = 0;
    // A star at the position, NULL when none was started.
    virtual CParticule* AddStar(C3DVector position, uint32_t textureSlot, uint32_t sprite, int32_t curve, float life,
                                C3DColor color, const C3DMatrix* parent) = 0;
    virtual void RemoveParticle(CParticule* particle) = 0;
    virtual bool IsFading() = 0;
};
