/*
 * Runs the life of the sprite particles: each kind is set up with a life in seconds, counts it
 * down in Update and is drawn by Render. Setup goes through SetupSprite, which refuses bad values,
 * and then adds what the kind needs. Update turns the remaining time into a fraction from 0 to 1,
 * and ParticuleAlpha turns that fraction into opacity. DrawSprite then places, turns and draws one
 * sprite of the mesh that the particles of a manager share.
 */
#include "Qualtro3D_ToolBox/ManagedWorld/Particule.h"

#include <cmath>

#include "Qualtro3D/3DObject.h"
#include "Qualtro3D/3DTimer.h"
#include "Qualtro3D/3DWorld.h"
#include "Qualtro3D_ToolBox/ManagedWorld/ParticulesBase.h"
#include "QualtroUtils/EaseCurves.h"

namespace {

constexpr float kPi = 3.14159265358979f;

float Clamp01(float v)
{
    // Not a number fails the first comparison and becomes 0.
    return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f;
}

bool IsValidLife(float seconds)
{
    // Elapsed divides by the life: 0 or infinity would give not a number there. A life that is
    // itself not a number fails the comparison.
    return seconds > 0.0f && std::isfinite(seconds);
}

}  // namespace

// Each curve rises over [0, rise) with t^3 stretched to that span and falls after fall.
float ParticuleAlpha(int32_t curve, float t, float current)
{
    float a;
    switch (curve) {
    case 0:
        // At t = 0.165 the rise gives 0.495 cubed, about 0.12. At t = 1 the fall reaches 3 x 0.34
        // = 1.02, so the result dips just below 0 and the final clamp is needed.
        a = t < 0.33f ? EaseInCubic(3.0f * t) : t > 0.66f ? 1.0f - EaseInCubic(3.0f * (t - 0.66f)) : 1.0f;
        break;
    case 1:
        // Halfway through the rise, t = 0.1 gives 0.125; halfway through the fall, t = 0.85 gives
        // 0.875.
        a = t < 0.2f ? EaseInCubic(5.0f * t) : t > 0.7f ? 1.0f - EaseInCubic(3.3333333f * (t - 0.7f)) : 1.0f;
        break;
    case 2:
        a = t < 0.1f ? EaseInCubic(10.0f * t) : t > 0.66f ? 1.0f - EaseInCubic(3.0f * (t - 0.66f)) : 1.0f;
        break;
    case 3:
        // No plateau: the fall starts from 1 at exactly t = 0.5, which is why IsParticuleFalling
        // uses >= for this curve.
        a = t < 0.5f ? EaseInCubic(2.0f * t) : 1.0f - EaseInCubic(2.0f * (t - 0.5f));
        break;
    default:
        a = current;
        break;
    }
    return Clamp01(a);
}

// The limits repeat those of ParticuleAlpha and must change together with them.
bool IsParticuleFalling(int32_t curve, float t)
{
    switch (curve) {
    case 0:
    case 2:
        return t > 0.66f;
    case 1:
        return t > 0.7f;
    case 3:
        return t >= 0.5f;
    default:
        return false;
    }
}

// ---------------------------------------------------------------------------------------------
// CParticule

CParticule::CParticule(WorldContext* context, CParticulesBase* manager, uint32_t kind)
    : m_pContext(context),
      m_nKind(kind),
      m_pManager(manager),
      m_nTextureSlot(1),
      m_nSprite(PARTICULE_SPRITE_COUNT),
      m_nCurve(PARTICULE_CURVE_NONE),
      m_fRemaining(1.0f),
      m_fTotal(1.0f),
      m_position{0.0f, 0.0f, 0.0f},
      m_color(0xFFFFFFFFu),
      m_pParent(nullptr),
      m_fAlpha(1.0f)
{
}

bool CParticule::SetupSprite(C3DVector position, uint32_t textureSlot, uint32_t sprite, int32_t curve, float life,
                             C3DColor color, const C3DMatrix* parent)
{
    // Every check comes before the first store, so a refused call leaves the particle as it was.
    // The curve is not checked, since an unknown one just keeps the current alpha.
    if (textureSlot >= PARTICULE_TEXTURE_COUNT || sprite >= PARTICULE_SPRITE_COUNT || !IsValidLife(life))
        return false;
    m_position = position;
    m_nTextureSlot = textureSlot;
    m_nSprite = sprite;
    m_nCurve = curve;
    m_fRemaining = m_fTotal = life;
    m_color = color;
    // The matrix is borrowed and read at each draw, so its owner must call ForgetParentMatrix
    // before it goes away.
    m_pParent = parent;
    return true;
}

float CParticule::RandomAngle() const
{
    // Scales a 32-bit value to a full turn: 2147483648 gives half a turn. The product is formed in
    // double because a float cannot hold all 32 bits.
    return (float)((double)RandomNext(m_pContext) * (2.0 * 3.14159265358979323846) / 4294967296.0);
}

void CParticule::DrawSprite(float angle, float scale)
{
    C3DObject* mesh = m_pManager ? m_pManager->GetMesh() : nullptr;
    C3DTexture* texture = m_pManager ? m_pManager->GetTexture(m_nTextureSlot) : nullptr;
    // A slot without its texture draws nothing rather than a plain square.
    if (!mesh || !texture || m_nSprite >= PARTICULE_SPRITE_COUNT)
        return;
    mesh->SetTexture(texture, m_nSprite, 0);
    if (m_pParent) {
        // The mesh still carries the transform of the particle drawn before, so both branches
        // start by overwriting it.
        mesh->SetMatrix(m_pParent);
        mesh->Translate(m_position);
    } else {
        mesh->Identity();
        mesh->C3DTransform::SetPosition(m_position);
    }
    if (angle != 0.0f)
        mesh->RotateZ(angle);
    if (scale != 1.0f)
        mesh->ScaleUniform(scale);
    mesh->SetColor(m_color);
    // The clamp matters because converting a negative float to unsigned is undefined. The product
    // is truncated: 0.5 gives 127.
    mesh->SetAlpha((uint32_t)(Clamp01(m_fAlpha) * 255.0f));
    mesh->RenderRange(m_nSprite);
}

// ---------------------------------------------------------------------------------------------
// Kinds

CParticuleFirework::CParticuleFirework(WorldContext* context, CParticulesBase* manager)
    : CParticule(context, manager, PARTICULE_KIND_FIREWORK), m_fStartAngle(0.0f), m_fScale(0.0f)
{
}

bool CParticuleFirework::Setup(C3DVector position, uint32_t textureSlot, uint32_t sprite, int32_t curve, float life,
                               C3DColor color, const C3DMatrix* parent)
{
    if (!SetupSprite(position, textureSlot, sprite, curve, life, color, parent))
        return false;
    m_fStartAngle = RandomAngle();
    return true;
}

bool CParticuleFirework::Update(float seconds)
{
    m_fRemaining -= seconds;
    // A remaining time of exactly 0 still counts as alive, so t can reach 1. On the finishing call
    // scale and alpha keep their last values.
    if (m_fRemaining < 0.0f)
        return true;
    float t = Elapsed();
    m_fScale = EaseInSin(t);
    m_fAlpha = ParticuleAlpha(m_nCurve, t, m_fAlpha);
    return false;
}

CParticuleStar::CParticuleStar(WorldContext* context, CParticulesBase* manager)
    : CParticule(context, manager, PARTICULE_KIND_STAR), m_fStartAngle(0.0f), m_fAngle(0.0f)
{
}

bool CParticuleStar::Setup(C3DVector position, uint32_t textureSlot, uint32_t sprite, int32_t curve, float life,
                           C3DColor color, const C3DMatrix* parent)
{
    if (!SetupSprite(position, textureSlot, sprite, curve, life, color, parent))
        return false;
    m_fStartAngle = m_fAngle = RandomAngle();
    return true;
}

bool CParticuleStar::Update(float seconds)
{
    m_fRemaining -= seconds;
    if (m_fRemaining < 0.0f)
        return true;
    float t = Elapsed();
    // Life times fraction is the elapsed time in seconds. With a life of 4, t = 0.25 is one second
    // and adds pi. Computing from the start angle avoids adding up rounding errors.
    m_fAngle = kPi * (m_fTotal * t) + m_fStartAngle;
    m_fAlpha = ParticuleAlpha(m_nCurve, t, m_fAlpha);
    return false;
}

CParticulePulse::CParticulePulse(WorldContext* context, CParticulesBase* manager)
    : CParticule(context, manager, PARTICULE_KIND_PULSE)
{
}

bool CParticulePulse::Setup(C3DVector position, uint32_t textureSlot, uint32_t sprite, int32_t curve, float period,
                            bool randomPhase, C3DColor color, const C3DMatrix* parent)
{
    if (!SetupSprite(position, textureSlot, sprite, curve, period, color, parent))
        return false;
    // Without a random phase the remaining time is 0, so the first Update with a positive step
    // restarts the period at t = 0. A random phase keeps pulses created together from beating in
    // step.
    m_fRemaining = randomPhase ? (float)((double)RandomNext(m_pContext) * period / 4294967296.0) : 0.0f;
    return true;
}

bool CParticulePulse::Update(float seconds)
{
    m_fRemaining -= seconds;
    if (m_fRemaining < 0.0f)
        m_fRemaining = m_fTotal;
    m_fAlpha = ParticuleAlpha(m_nCurve, Elapsed(), m_fAlpha);
    return false;
}

CParticuleSpangle::CParticuleSpangle(WorldContext* context, CParticulesBase* manager)
    : CParticule(context, manager, PARTICULE_KIND_STAR),
      m_fStartAngle(0.0f),
      m_fAngle(0.0f),
      m_bTwinkle(0),
      m_velocity{0.0f, 0.0f, 0.0f},
      m_fGravity(0.0f)
{
}

bool CParticuleSpangle::Setup(C3DVector position, uint32_t textureSlot, uint32_t sprite, int32_t curve,
                              C3DVector velocity, float gravity, float life, C3DColor color, const C3DMatrix* parent,
                              bool twinkle)
{
    if (!SetupSprite(position, textureSlot, sprite, curve, life, color, parent))
        return false;
    m_fStartAngle = RandomAngle();
    m_velocity = velocity;
    m_fGravity = gravity;
    m_bTwinkle = twinkle ? 1 : 0;
    return true;
}

bool CParticuleSpangle::Update(float seconds)
{
    m_fRemaining -= seconds;
    if (m_fRemaining < 0.0f)
        return true;
    float t = Elapsed();
    float alpha = ParticuleAlpha(m_nCurve, t, m_fAlpha);
    // The sine runs on the life fraction, so a full life holds about 8 cycles whatever its length.
    // The twinkle stops in the fall to leave a smooth fade.
    if (m_bTwinkle && !IsParticuleFalling(m_nCurve, t))
        alpha *= std::sin(50.0f * t);
    // The twinkle dips below zero half of the time: that half is invisible, not negative.
    m_fAlpha = Clamp01(alpha);
    // Velocity and gravity are per tick, at 30 ticks a second. A step of 0.1 s is 3 ticks: a y
    // velocity of 2 moves the sprite by 6, then a gravity of 0.2 raises that velocity by 0.45.
    float ticks = seconds * 30.0f;
    m_position.x += ticks * m_velocity.x;
    m_position.y += ticks * m_velocity.y;
    m_position.z += ticks * m_velocity.z;
    m_velocity.y += ticks * m_fGravity * 0.75f;
    return false;
}
