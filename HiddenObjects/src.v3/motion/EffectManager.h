// Item effects of one game object (storm, flicker, pulse, global dim, scroll): slots addressed by
// handle = slot + 1, one update a frame, and the object's profile record of them.
#pragma once

#include <cstdint>

#include "HiddenObjects/src.v3/motion/EffectItems.h"

struct WorldContext;
class CChunk;
class CChunkDocument;
class CChunkSync;

// Most effect slots a profile record may hold.
constexpr uint32_t MAX_EFFECT_SLOTS = 4096;
// The object's profile chunk of its effects.
constexpr int32_t EFFECTS_PROFILE_CHUNK = 20005;

class CEffectManager : public CRoot {
public:
    // The shared storm and dim belong to the game; the manager advances them.
    CEffectManager(WorldContext* context, SSharedEffects* shared);
    ~CEffectManager() override;

    virtual QSTATUS Load() { return QS_OK; }
    // Stops and deletes every effect and frees the slots.
    virtual QSTATUS Release();
    // Advances the shared storm and dim when effects of theirs are held, then every effect.
    virtual void Update();
    virtual QSTATUS LoadFromProfile(CChunk* chunk);
    virtual QSTATUS SaveToProfile(CChunkDocument* document, CChunk* chunk);
    // Asks the surround manager to keep the storm sound while storms are held.
    virtual QSTATUS PrepareSounds();
    void Reset() { Release(); }
    QSTATUS Restart() { return PrepareSounds(); }

    // An effect of a kind on an object's item: its handle, 0 for another kind or a failed start.
    uint32_t AddEffect(int32_t kind, int32_t objectIndex, int32_t element);
    void RemoveEffect(uint32_t handle);
    CEffectItem* GetEffect(uint32_t handle) const;
    // The shared dim rises again, or holds again from the start of its hold.
    void RestartGlobalDim();

    uint32_t GetSlotCount() const { return m_nSlots; }
    uint32_t GetEffectCount() const;
    int32_t GetStormCount() const { return m_nStorms; }
    int32_t GetGlobalDimCount() const { return m_nDims; }

protected:
    // The record: slot count, per slot its kind (0 free) and the effect's record, the two counts.
    QSTATUS SyncProfile(CChunkSync& sync);
    // Deletes every effect without stopping it and frees the slots.
    void DiscardEffects();
    // Counts a kind in (+1) or out (-1) of the storm and dim counts.
    void CountKind(uint32_t kind, int32_t delta);

    WorldContext* m_pContext;
    SSharedEffects* m_pShared;
    CEffectItem** m_ppSlots;
    uint32_t m_nSlots;
    int32_t m_nStorms;
    int32_t m_nDims;
};
