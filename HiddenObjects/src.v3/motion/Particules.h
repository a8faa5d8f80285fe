// The game's particles: explosions of sparkles upward or all around, rotating sparkle emitters
// that follow an item, score texts and shortcuts for single stars, pulses and fireworks.
#pragma once

#include <cstdint>

#include "Qualtro3D_ToolBox/ManagedWorld/ParticulesBase.h"

class CChunk;
class CChunkDocument;

// Kinds of the particles, also the bits of the render masks (sparkles are drawn as stars).
enum : int {
    PARTICLE_KIND_FIREWORK = PARTICULE_KIND_FIREWORK,
    PARTICLE_KIND_STAR = PARTICULE_KIND_STAR,
    PARTICLE_KIND_PULSE = PARTICULE_KIND_PULSE,
    PARTICLE_KIND_TEXT = PARTICULE_KIND_TEXT,
};
// Texture blend bits: the star, pulse and extra textures add their colour; the spangle bit selects
// nothing of its own.
enum : uint32_t {
    PARTICLE_BLEND_STAR = 0x2,
    PARTICLE_BLEND_PULSE = 0x4,
    PARTICLE_BLEND_SPANGLE = 0x8,
    PARTICLE_BLEND_EXTRA = 0x20,
};

// Profile chunk of the particles (nothing is saved in it).
constexpr int32_t PARTICULES_PROFILE_CHUNK = 170000;
// Kind flags of the game: stars, pulses, spangles, texts and the extra texture; no fireworks.
constexpr uint32_t GAME_PARTICULE_KINDS = 62;
// The game's 20 sprites.
extern const ParticuleSprite GameParticuleSprites[PARTICULE_SPRITE_COUNT];

// Two sparkles at opposite sides of a circle that turns around its centre.
struct ParticleEmitter {
    float fAccumulator;   // ticks since the last pair
    C3DVector center;
    float fRadius;
    float fAngle;         // radians
    float fRemaining;     // ticks
    int32_t nCurve;
    const C3DMatrix* pParent;
};

// Count, gravity and speed ranges of one kind of explosion.
struct ExplosionSettings {
    int8_t nMinCount, nMaxCount;
    float fMinGravity, fMaxGravity;
    float fMinSpeed, fMaxSpeed;
};

class CParticules : public CParticulesBase {
public:
    explicit CParticules(WorldContext* context);
    ~CParticules() override;

    // The world's configuration: kind flags 62, the game's sprites, the given blend flags and the
    // text drawn through the main font.
    QSTATUS InitForWorld(uint32_t blendFlags);
    QSTATUS Init(const ParticuleSprite sprites[PARTICULE_SPRITE_COUNT], uint32_t blendFlags) override;
    QSTATUS Release() override;
    QSTATUS Update() override;
    void ClearAll() override;
    void ClearByMask(uint32_t mask) override;
    void ReleaseParentMatrix(const C3DMatrix* matrix) override;
    // The world's particle layers: kinds in the mask.
    void RenderLayers(int mask) { RenderByMask((uint32_t)mask); }

    // Loading a profile removes the emitters; nothing is saved.
    QSTATUS LoadFromProfile(CChunk* chunk);
    QSTATUS SaveToProfile(CChunkDocument* document, CChunk* chunk) { return QS_OK; }

    // Sparkles thrown upward that fall back (a fountain); the colour is not used.
    QSTATUS AddExplosionUp(C3DVector position, uint32_t textureSlot, uint32_t baseSprite, int32_t curve, float life,
                           C3DColor ignored, const C3DMatrix* parent);
    // Sparkles thrown all around, without gravity.
    QSTATUS AddExplosionAround(C3DVector position, uint32_t textureSlot, uint32_t baseSprite, int32_t curve,
                               float life, C3DColor ignored, const C3DMatrix* parent);
    // A white pulse; the colour is not used.
    CParticule* AddPulseAt(C3DVector position, uint32_t textureSlot, uint32_t sprite, int32_t curve, float period,
                           bool randomPhase, C3DColor ignored, const C3DMatrix* parent);
    CParticule* AddStarAt(C3DVector position, uint32_t textureSlot, uint32_t sprite, int32_t curve, float life,
                          C3DColor color, const C3DMatrix* parent);
    CParticule* AddFireworkShortcut(C3DVector position, uint32_t textureSlot, uint32_t sprite, int32_t curve,
                                    float life, C3DColor color, const C3DMatrix* parent);
    // An emitter turning around the position for seconds x 30 ticks; durations of 0, below 0 or
    // not a number start nothing.
    QSTATUS AddHintParticle(C3DVector position, const C3DMatrix* parent, float seconds, int32_t ignored);
    // "+10" in green, "-5" in red, rising and fading.
    QSTATUS AddScoreText(C3DVector position, int32_t value, C3DVector2 pair, float life);
    bool HasNoEmitter() { return m_emitters.IsEmpty(); }
    bool IsIdle() { return m_emitters.IsEmpty() && m_list.IsEmpty(); }

    const ExplosionSettings& GetUpSettings() const { return m_up; }
    const ExplosionSettings& GetAroundSettings() const { return m_around; }
    void SetUpSettings(const ExplosionSettings& settings) { m_up = settings; }
    void SetAroundSettings(const ExplosionSettings& settings) { m_around = settings; }
    int GetEmitterCount() { return m_emitters.GetCount(); }

protected:
    // A value between a and b from the next random draw.
    float Between(float a, float b);
    // Two sparkles of an emitter, at angle a and a + pi.
    void SpawnPair(const ParticleEmitter& emitter);
    void FreeEmitters();

    CFIFOList m_emitters;
    ExplosionSettings m_up;
    ExplosionSettings m_around;
};
