// Endless effects on one item of a game object: lightning flashes, random flicker, a slow pulse,
// a dimming that all such items share, and a scrolling texture. Each writes the item's effect
// alpha (the scroll moves texture coordinates of the object's mesh instead).
#pragma once

#include <cstdint>

#include "HiddenObjects/src.v3/core/SharedEffects.h"
#include "HiddenObjects/src.v3/motion/ItemAccess.h"
#include "QualtroUtils/UtilsTypes.h"

struct WorldContext;
class CChunkSync;

enum : uint32_t {
    EFFECT_KIND_NONE = 0,
    EFFECT_KIND_STORM = 1,
    EFFECT_KIND_FLICKER = 2,
    EFFECT_KIND_PULSE = 3,
    EFFECT_KIND_GLOBAL_DIM = 4,
    EFFECT_KIND_SCROLL = 5,
};

// Advance the shared states by a frame step; each advances once per frame however many managers
// hold its effects. The storm answers whether its phase changed.
bool AdvanceSharedStorm(SSharedEffects* shared, WorldContext* context);
void AdvanceSharedGlobalDim(SSharedEffects* shared, WorldContext* context);
// The dim rises again, or holds again from the start of its hold.
void RestartSharedGlobalDim(SSharedEffects* shared);

class CEffectItem : public CRoot {
public:
    CEffectItem(WorldContext* context, SSharedEffects* shared, uint32_t kind, int32_t object, int32_t item);

    virtual QSTATUS Start() { return QS_OK; }
    // The item's effect alpha back to 1.
    virtual QSTATUS Stop();
    virtual QSTATUS Update() { return QS_OK; }
    // Writes or reads the record after its kind (the manager writes the kind first).
    virtual bool Sync(CChunkSync& sync);

    uint32_t GetKind() const { return m_nKind; }
    int32_t GetObject() const { return m_nObject; }
    int32_t GetItem() const { return m_nItem; }

protected:
    // The item's fields; false when the object or item is gone.
    bool Target(SItemFields* fields) const;
    // The item's period in ticks; a period of 0 or less (or not a number) counts as 1 second.
    float PeriodTicks(const SItemFields& fields) const;
    float FrameStep() const;
    // A random fraction in [0, 1) from the world's generator.
    float Random() const;
    // Writes the effect alpha, clamped to [0, 1].
    static void WriteAlpha(SItemFields& fields, float alpha);

    WorldContext* m_pContext;
    SSharedEffects* m_pShared;
    int32_t m_nObject;
    int32_t m_nItem;
    uint32_t m_nKind;
};

// Lightning: the item lights up with the shared storm's intensity between its low and high alpha.
class CEffectStorm : public CEffectItem {
public:
    CEffectStorm(WorldContext* context, SSharedEffects* shared, int32_t object, int32_t item);
    // Registers the storm sound once (when audio runs); an unknown sound refuses the storm.
    QSTATUS Start() override;
    QSTATUS Update() override;
    bool Sync(CChunkSync& sync) override;
    // New bounds for the storm's phase: random within the item's for the flashes.
    virtual void OnStormPhase(bool flashing);

    uint8_t GetLow() const { return m_nLow; }
    uint8_t GetHigh() const { return m_nHigh; }

protected:
    uint8_t m_nLow;
    uint8_t m_nHigh;
};

// Random flicker between bounds drawn afresh at each turn.
class CEffectFlicker : public CEffectItem {
public:
    CEffectFlicker(WorldContext* context, SSharedEffects* shared, int32_t object, int32_t item,
                   uint32_t kind = EFFECT_KIND_FLICKER);
    QSTATUS Start() override;
    QSTATUS Update() override;
    bool Sync(CChunkSync& sync) override;

    float GetLevel() const { return m_fLevel; }

protected:
    // Draws the bounds, the level and the direction.
    void Restart(const SItemFields& fields);
    // One flicker step; the alpha before the dimming, or a negative value without a target.
    float Step();
    // Factor of the flicker's alpha.
    virtual float Dimming() const { return 1.0f; }

    uint8_t m_bRising;
    float m_fLevel;
    uint8_t m_nLow;
    uint8_t m_nHigh;
};

// A slow pulse between the item's bounds.
class CEffectPulse : public CEffectItem {
public:
    CEffectPulse(WorldContext* context, SSharedEffects* shared, int32_t object, int32_t item);
    QSTATUS Start() override;
    QSTATUS Update() override;
    bool Sync(CChunkSync& sync) override;

    float GetLevel() const { return m_fLevel; }

protected:
    uint8_t m_bRising;
    float m_fLevel;
};

// A flicker dimmed by the shared global dim.
class CEffectGlobalDim : public CEffectFlicker {
public:
    CEffectGlobalDim(WorldContext* context, SSharedEffects* shared, int32_t object, int32_t item);
    // The shared dim replaces the flicker fields, which start again from their initial values.
    bool Sync(CChunkSync& sync) override;

protected:
    // The shared dim's value.
    float Dimming() const override;
};

// The item's texture scrolls along its angle and returns to its start once a period.
class CEffectScroll : public CEffectItem {
public:
    CEffectScroll(WorldContext* context, SSharedEffects* shared, int32_t object, int32_t item);
    QSTATUS Start() override;
    QSTATUS Update() override;
    bool Sync(CChunkSync& sync) override;

    double GetProgress() const { return m_dProgress; }
    C3DVector2 GetOffset() const { return m_offset; }

protected:
    // Moves the texture coordinates of the item's range by the shift, each vertex once.
    void MoveTexture(C3DVector2 shift);

    double m_dProgress;
    C3DVector2 m_direction;
    C3DVector2 m_offset;    // applied since the last return
};

// An effect of a kind with its initial values; NULL for another kind or without memory.
CEffectItem* CreateEffectItem(WorldContext* context, SSharedEffects* shared, uint32_t kind, int32_t object,
                              int32_t item);
