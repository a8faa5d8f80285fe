// Short-lived sprites of the particle layer: fireworks that grow and fade, spinning stars, pulsing
// glows and sparkles under gravity (the text kind is in ParticuleText.h). Each kind keeps its own
// state and rules; drawing goes through the manager's 20-sprite mesh.
#pragma once

#include <cstdint>

#include "Qualtro3D/3DTypes.h"
#include "Qualtro3D_ToolBox/ManagedWorld/ManagedObject.h"

struct WorldContext;
class CParticulesBase;

// Particle kinds (bits of the kind masks).
enum : uint32_t {
    PARTICULE_KIND_BASE = 0,
    PARTICULE_KIND_FIREWORK = 1,
    PARTICULE_KIND_STAR = 2,    // stars and spangles
    PARTICULE_KIND_PULSE = 4,
    PARTICULE_KIND_TEXT = 16,
};

constexpr uint32_t PARTICULE_SPRITE_COUNT = 20;
constexpr uint32_t PARTICULE_TEXTURE_COUNT = 4;
// Alpha curve that leaves the alpha as it is.
constexpr int32_t PARTICULE_CURVE_NONE = 4;

// Alpha of a curve type at t (0..1 of the life), within 0..1; other types keep the current alpha.
float ParticuleAlpha(int32_t curve, float t, float current);
// True in the falling part of a curve (types 0 to 3).
bool IsParticuleFalling(int32_t curve, float t);

class CParticule : public CManagedObject {
public:
    CParticule(WorldContext* context, CParticulesBase* manager, uint32_t kind);

    using CManagedObject::Update;
    // Advances by seconds; true once the particle has finished.
    virtual bool Update(float seconds) { return true; }
    virtual uint32_t GetKind() const { return m_nKind; }
    virtual void SetPosition(C3DVector position) { m_position = position; }

    C3DVector GetPosition() const { return m_position; }
    float GetAlpha() const { return m_fAlpha; }
    float GetRemaining() const { return m_fRemaining; }
    uint32_t GetSprite() const { return m_nSprite; }
    uint32_t GetTextureSlot() const { return m_nTextureSlot; }
    const C3DMatrix* GetParentMatrix() const { return m_pParent; }
    // The owner of the parent matrix is going away.
    void ForgetParentMatrix() { m_pParent = nullptr; }

protected:
    // Stores what every sprite kind shares; false for a slot, sprite or life out of range.
    bool SetupSprite(C3DVector position, uint32_t textureSlot, uint32_t sprite, int32_t curve, float life,
                     C3DColor color, const C3DMatrix* parent);
    // Elapsed fraction of the life.
    float Elapsed() const { return (m_fTotal - m_fRemaining) / m_fTotal; }
    // Sprite transform (parent, position), then the kind's own turn and scale, colour, alpha, draw.
    void DrawSprite(float angle, float scale);
    // A random angle of a full turn from the world's generator.
    float RandomAngle() const;

    WorldContext* m_pContext;
    uint32_t m_nKind;
    CParticulesBase* m_pManager;
    uint32_t m_nTextureSlot;
    uint32_t m_nSprite;
    int32_t m_nCurve;
    float m_fRemaining;
    float m_fTotal;
    C3DVector m_position;
    C3DColor m_color;
    const C3DMatrix* m_pParent;
    float m_fAlpha;
};

class CParticuleFirework : public CParticule {
public:
    CParticuleFirework(WorldContext* context, CParticulesBase* manager);
    bool Setup(C3DVector position, uint32_t textureSlot, uint32_t sprite, int32_t curve, float life, C3DColor color,
               const C3DMatrix* parent);
    bool Update(float seconds) override;
    void Render() override { DrawSprite(m_fStartAngle, m_fScale); }
    float GetScale() const { return m_fScale; }

protected:
    float m_fStartAngle;
    float m_fScale;
};

class CParticuleStar : public CParticule {
public:
    CParticuleStar(WorldContext* context, CParticulesBase* manager);
    bool Setup(C3DVector position, uint32_t textureSlot, uint32_t sprite, int32_t curve, float life, C3DColor color,
               const C3DMatrix* parent);
    // Half a turn per second from its start angle.
    bool Update(float seconds) override;
    void Render() override { DrawSprite(m_fAngle, 1.0f); }
    float GetAngle() const { return m_fAngle; }

protected:
    float m_fStartAngle;
    float m_fAngle;
};

class CParticulePulse : public CParticule {
public:
    CParticulePulse(WorldContext* context, CParticulesBase* manager);
    // A period of 0, below 0 or not a number is refused.
    bool Setup(C3DVector position, uint32_t textureSlot, uint32_t sprite, int32_t curve, float period,
               bool randomPhase, C3DColor color, const C3DMatrix* parent);
    // Restarts its period for ever.
    bool Update(float seconds) override;
    void Render() override { DrawSprite(0.0f, 1.0f); }
};

class CParticuleSpangle : public CParticule {
public:
    CParticuleSpangle(WorldContext* context, CParticulesBase* manager);
    bool Setup(C3DVector position, uint32_t textureSlot, uint32_t sprite, int32_t curve, C3DVector velocity,
               float gravity, float life, C3DColor color, const C3DMatrix* parent, bool twinkle);
    // Moves by its velocity each tick and falls by 0.75 x gravity per tick.
    bool Update(float seconds) override;
    void Render() override { DrawSprite(m_fAngle, 1.0f); }
    C3DVector GetVelocity() const { return m_velocity; }

protected:
    float m_fStartAngle;
    float m_fAngle;
    uint8_t m_bTwinkle;
    C3DVector m_velocity;
    float m_fGravity;
};
