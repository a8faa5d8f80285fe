/*
 * Owns the effects in an array of slots and takes them through adding, the frame update, removal
 * and the profile. Slots are never closed up, so a handle stays good until its effect is removed
 * or the array is emptied. The storm and dim counts must match the kinds held, because Update
 * advances a shared state only while its count is not 0. Adding starts an effect before storing
 * it, whereas loading builds it bare and lets its record fill it.
 */
#include "HiddenObjects/src.v3/motion/EffectManager.h"

#include "HiddenObjects/src.v3/core/SharedInfos.h"
#include "HiddenObjects/src.v3/core/SlotArray.h"
#include "HiddenObjects/src.v3/motion/MotionServices.h"
#include "Qualtro3D/3DWorld.h"
#include "QualtroUtils/ChunkSync.h"
#include "QualtroUtils/UtilsString.h"

CEffectManager::CEffectManager(WorldContext* context, SSharedEffects* shared)
    : m_pContext(context), m_pShared(shared), m_ppSlots(nullptr), m_nSlots(0), m_nStorms(0), m_nDims(0)
{
}

CEffectManager::~CEffectManager()
{
    // A virtual call in a destructor runs this class's own version, so an override of Release in a
    // derived class is not reached from here.
    Release();
}

void CEffectManager::CountKind(uint32_t kind, int32_t delta)
{
    if (kind == EFFECT_KIND_STORM)
        m_nStorms += delta;
    else if (kind == EFFECT_KIND_GLOBAL_DIM)
        m_nDims += delta;
}

QSTATUS CEffectManager::Release()
{
    for (uint32_t slot = 0; slot < m_nSlots; slot++) {
        CEffectItem* effect = m_ppSlots[slot];
        // The slot is emptied before Stop and delete, so GetEffect cannot hand out an effect that
        // is going away.
        m_ppSlots[slot] = nullptr;
        if (effect) {
            effect->Stop();
            delete effect;
        }
    }
    QFREE(m_ppSlots);
    m_ppSlots = nullptr;
    m_nSlots = 0;
    m_nStorms = 0;
    m_nDims = 0;
    return QS_OK;
}

void CEffectManager::DiscardEffects()
{
    // Without Stop the items keep the alpha they have now; Release would set it back to 1.
    for (uint32_t slot = 0; slot < m_nSlots; slot++)
        delete m_ppSlots[slot];
    QFREE(m_ppSlots);
    m_ppSlots = nullptr;
    m_nSlots = 0;
    m_nStorms = 0;
    m_nDims = 0;
}

void CEffectManager::Update()
{
    // New bounds are handed out before the effects update, so they show in the same frame as the
    // phase change.
    if (m_nStorms != 0 && AdvanceSharedStorm(m_pShared, m_pContext)) {
        bool flashing = m_pShared->storm.nPhase == STORM_FLASHING;
        for (uint32_t slot = 0; slot < m_nSlots; slot++)
            if (m_ppSlots[slot] && m_ppSlots[slot]->GetKind() == EFFECT_KIND_STORM)
                static_cast<CEffectStorm*>(m_ppSlots[slot])->OnStormPhase(flashing);
    }
    if (m_nDims != 0)
        AdvanceSharedGlobalDim(m_pShared, m_pContext);
    for (uint32_t slot = 0; slot < m_nSlots; slot++)
        if (m_ppSlots[slot])
            m_ppSlots[slot]->Update();
}

uint32_t CEffectManager::AddEffect(int32_t kind, int32_t objectIndex, int32_t element)
{
    // Effects write into the items: without the item access there is nothing to drive.
    if (kind <= 0 || !GetItemAccess(m_pContext))
        return 0;
    CEffectItem* effect = CreateEffectItem(m_pContext, m_pShared, (uint32_t)kind, objectIndex, element);
    if (!effect)
        return 0;
    // A storm added in the middle of the flashes gets random bounds at once, as it missed the
    // phase change that would have brought them.
    if (kind == EFFECT_KIND_STORM)
        static_cast<CEffectStorm*>(effect)->OnStormPhase(m_pShared->storm.nPhase == STORM_FLASHING);
    if (QFailed(effect->Start())) {
        effect->Stop();
        delete effect;
        return 0;
    }
    // Storms and scrolls write nothing in Start, so this gives them their first state before the
    // next frame.
    effect->Update();
    // Counting comes only after the store succeeds, so the failure path has no count to take back.
    uint32_t handle = StoreInFirstFreeSlot(m_ppSlots, m_nSlots, effect);
    if (!handle) {
        m_pContext->m_nLastError = QS_OUTOFMEMORY;
        effect->Stop();
        delete effect;
        return 0;
    }
    CountKind(effect->GetKind(), +1);
    return handle;
}

CEffectItem* CEffectManager::GetEffect(uint32_t handle) const
{
    // Handle 0 is the failure value of AddEffect and finds nothing; handle 1 is slot 0.
    return handle >= 1 && handle <= m_nSlots ? m_ppSlots[handle - 1] : nullptr;
}

void CEffectManager::RemoveEffect(uint32_t handle)
{
    CEffectItem* effect = GetEffect(handle);
    if (!effect)
        return;
    m_ppSlots[handle - 1] = nullptr;
    CountKind(effect->GetKind(), -1);
    effect->Stop();
    delete effect;
}

uint32_t CEffectManager::GetEffectCount() const
{
    uint32_t count = 0;
    for (uint32_t slot = 0; slot < m_nSlots; slot++)
        count += m_ppSlots[slot] ? 1 : 0;
    return count;
}

void CEffectManager::RestartGlobalDim()
{
    RestartSharedGlobalDim(m_pShared);
}

QSTATUS CEffectManager::PrepareSounds()
{
    CMotionServices* services = GetMotionServices(m_pContext);
    int32_t sound = m_pShared->storm.nSound;
    if (m_nStorms != 0 && sound >= 0 && services)
        return services->PrepareSound(sound);
    return QS_OK;
}

// ---------------------------------------------------------------------------------------------
// Profile

QSTATUS CEffectManager::SyncProfile(CChunkSync& sync)
{
    // One walk serves both saving and loading, so the two cannot differ in order. A storm, a free
    // slot and a pulse give 3, then 1 with its record, 0, 3 with its record, and the counts 1 and
    // 0. Loading needs an empty manager, since the slot array is replaced without being freed.
    uint32_t slots = m_nSlots;
    // Every slot holds at least its kind.
    sync.Count(slots, 4) && sync.Check(slots <= MAX_EFFECT_SLOTS);
    if (!sync.Ok())
        return QS_FAIL;
    if (sync.IsLoading() && slots) {
        m_ppSlots = (CEffectItem**)QCALLOC(slots, sizeof(CEffectItem*));
        if (!m_ppSlots) {
            m_pContext->m_nLastError = QS_OUTOFMEMORY;
            return QS_OUTOFMEMORY;
        }
        // Set before any effect is read, so that after a failure DiscardEffects covers the slots
        // filled so far; the zeroed rest is harmless to delete.
        m_nSlots = slots;
    }
    for (uint32_t slot = 0; slot < slots && sync.Ok(); slot++) {
        CEffectItem* effect = m_ppSlots[slot];
        uint32_t kind = effect ? effect->GetKind() : EFFECT_KIND_NONE;
        if (!sync.U32(kind) || kind == EFFECT_KIND_NONE)
            continue;
        if (sync.IsLoading()) {
            // Object and item are placeholders of 0 until Sync reads the real ones.
            effect = CreateEffectItem(m_pContext, m_pShared, kind, 0, 0);
            // An unknown kind would misread every later slot: the record fails.
            if (!effect)
                return QS_FAIL;
        }
        bool read = effect->Sync(sync);
        if (sync.IsLoading()) {
            // The effect is not in its slot yet, so it has to be deleted here; DiscardEffects
            // would not find it.
            if (!read) {
                delete effect;
                break;
            }
            m_ppSlots[slot] = effect;
            CountKind(kind, +1);
        }
    }
    // The counts follow the kinds held, whatever the record says.
    int32_t storms = m_nStorms, dims = m_nDims;
    sync.I32(storms);
    sync.I32(dims);
    return sync.Ok() ? QS_OK : QS_FAIL;
}

QSTATUS CEffectManager::LoadFromProfile(CChunk* chunk)
{
    DiscardEffects();
    CChunkSync sync(chunk, false);
    QSTATUS result = SyncProfile(sync);
    // A failed load leaves the manager empty instead of holding part of a record.
    if (QFailed(result))
        DiscardEffects();
    return result;
}

QSTATUS CEffectManager::SaveToProfile(CChunkDocument* document, CChunk* chunk)
{
    CChunkSync sync(chunk, true);
    return SyncProfile(sync);
}

CMotionServices* GetMotionServices(WorldContext* context)
{
    SharedInfos* shared = context ? context->m_pSharedInfos : nullptr;
    return shared ? shared->m_pMotionServices : nullptr;
}
