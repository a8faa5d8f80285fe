// Fade items of the fade manager: alpha fades in and out, slides that continue a throw, looped
// slides of strips, and hides through the transition shader.
#pragma once

#include "HiddenObjects/src.v3/motion/TweenItem.h"

// Fade item kinds (the kind is saved before each record).
enum : uint32_t {
    FADE_KIND_ALPHA = 1,
    FADE_KIND_VELOCITY = 2,
    FADE_KIND_VELOCITY_LOOPED = 3,
    FADE_KIND_TRANSITION = 4,
    FADE_KIND_ALPHA_PLAIN = 5,   // alpha fade-out standing in for a transition without shaders
};

enum : uint8_t { FADE_OUT = 0, FADE_IN = 1 };

// Highest friction of a slide: a slide must lose speed to stop.
constexpr float MAX_SLIDE_FRICTION = 0.99f;

class CFadeItem : public CTweenItem {
public:
    CFadeItem(WorldContext* context, uint32_t kind, int32_t object, int32_t item, float seconds,
              const CommandHandle* command);

    // Resets the drag offsets when the item asks for it, clears its fade handle, fires the command.
    QSTATUS Stop() override;
    bool Sync(CChunkSync& sync) override;

protected:
    float m_fSpeed;
};

class CFadeItemAlpha : public CFadeItem {
public:
    CFadeItemAlpha(WorldContext* context, uint32_t kind, int32_t object, int32_t item, float seconds,
                   const CommandHandle* command, uint8_t direction);

    QSTATUS Update() override;
    QSTATUS Stop() override;
    bool Sync(CChunkSync& sync) override;

    uint8_t GetDirection() const { return m_nDirection; }

protected:
    // One frame of the fade; sets the finished flag at the end.
    void StepAlpha(SItemFields& fields);
    // Alpha 1 and shown, or alpha 0 and hidden, and the drag offsets back to 0.
    void WriteFinalAlpha(SItemFields& fields);

    uint8_t m_nDirection;
};

class CFadeItemVelocity : public CFadeItemAlpha {
public:
    CFadeItemVelocity(WorldContext* context, uint32_t kind, int32_t object, int32_t item, float seconds,
                      const CommandHandle* command, bool hide, C3DVector2 velocity, float friction);

    QSTATUS Update() override;
    QSTATUS Stop() override;
    bool Sync(CChunkSync& sync) override;

    C3DVector2 GetVelocity() const { return m_velocity; }
    float GetFriction() const { return m_fFriction; }

protected:
    // Slows the slide by the friction; true when it is slow enough to settle.
    bool Brake();

    uint8_t m_bHide;
    C3DVector2 m_velocity;
    float m_fFriction;
};

class CFadeItemVelocityLooped : public CFadeItemVelocity {
public:
    // axis 0 slides on x, 1 on y.
    CFadeItemVelocityLooped(WorldContext* context, int32_t object, int32_t item, const CommandHandle* command,
                            uint8_t axis, C3DVector2 velocity, float friction);

    QSTATUS Update() override;
    bool Sync(CChunkSync& sync) override;

protected:
    uint8_t m_nAxis;
};

class CFadeItemTransition : public CFadeItem {
public:
    CFadeItemTransition(WorldContext* context, int32_t object, int32_t item, float seconds,
                        const CommandHandle* command);

    QSTATUS Update() override;
    QSTATUS Stop() override;

    // Progress of the hide, 0 to 1 (the element renderer draws through the shader with it).
    float GetProgress() const { return m_fProgress; }

protected:
    float m_fProgress;
};

// A fade item of a saved kind with neutral values, ready to read its record; NULL for other kinds.
CFadeItem* CreateFadeItem(WorldContext* context, uint32_t kind);
