// Item effects of one game object (storm, flicker, pulse, global dim, swing).
#pragma once

#include <cstdint>

#include "QualtroUtils/UtilsTypes.h"

struct WorldContext;
class CChunk;
class CChunkDocument;

// The operations the game objects call; until the effects are built no effect starts.
class CEffectManager : public CRoot {
public:
    explicit CEffectManager(WorldContext* context) : m_pContext(context) {}

    virtual QSTATUS Load() { return QS_OK; }
    virtual QSTATUS Release() { return QS_OK; }
    virtual void Update() {}
    virtual void Reset() {}
    virtual QSTATUS Restart() { return QS_OK; }
    virtual QSTATUS PrepareSounds() { return QS_OK; }
    virtual QSTATUS LoadFromProfile(CChunk* chunk) { return QS_OK; }
    virtual QSTATUS SaveToProfile(CChunkDocument* document, CChunk* chunk) { return QS_OK; }

    // An effect of a kind on an object's item: its 1-based handle, 0 when nothing started.
    uint32_t AddEffect(int32_t kind, int32_t objectIndex, int32_t element) { return 0; }
    void RemoveEffect(uint32_t handle) {}
    uint32_t GetEffectCount() const { return 0; }
    uint32_t GetGlobalDimCount() const { return 0; }
    // Starts the shared dimming fade again.
    void RestartGlobalDim() {}

protected:
    WorldContext* m_pContext;
};
