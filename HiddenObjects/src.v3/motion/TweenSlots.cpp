/*
 * Keeps running tween items in an array of slots: StartItem puts an item in, Update advances the
 * unpaused ones once a frame, and an item whose advance fails leaves through StopSlot, which fires
 * its command. That command may come back into this object and add or remove items, so the loops
 * read the array and its size again on each pass. Saving and loading share SyncProfile, and
 * loading first empties the slots without firing anything.
 */
#include "HiddenObjects/src.v3/motion/TweenSlots.h"

#include "HiddenObjects/src.v3/core/SlotArray.h"

#include "Qualtro3D/3DWorld.h"
#include "QualtroUtils/ChunkSync.h"
#include "QualtroUtils/UtilsString.h"

CTweenSlots::CTweenSlots(WorldContext* context)
    : m_pContext(context), m_ppSlots(nullptr), m_nSlots(0), m_nLive(0)
{
}

CTweenSlots::~CTweenSlots()
{
    Release();
}

void CTweenSlots::StopSlot(uint32_t slot)
{
    CTweenItem* item = m_ppSlots[slot];
    if (!item)
        return;
    // Out of the slot first: the command fired by Stop may add or remove items.
    m_ppSlots[slot] = nullptr;
    // The count drops before Stop, so a command that reads it or starts another item finds it in
    // step with the slots.
    m_nLive--;
    item->Stop();
    delete item;
}

void CTweenSlots::RemoveAllItems()
{
    for (uint32_t slot = 0; slot < m_nSlots; slot++)
        StopSlot(slot);
    m_nLive = 0;
}

QSTATUS CTweenSlots::Release()
{
    while (m_nLive > 0)
        RemoveAllItems();
    QFREE(m_ppSlots);
    m_ppSlots = nullptr;
    m_nSlots = 0;
    m_nLive = 0;
    return QS_OK;
}

QSTATUS CTweenSlots::Update()
{
    for (uint32_t slot = 0; slot < m_nSlots; slot++) {
        CTweenItem* item = m_ppSlots[slot];
        if (!item || IsPaused(item))
            continue;
        if (QFailed(item->Update()))
            StopSlot(slot);
    }
    return QS_OK;
}

CTweenItem* CTweenSlots::GetItemByHandle(uint32_t handle) const
{
    // Handle 1 is slot 0: with 3 slots, handles 1 to 3 are looked up, while 0 and 4 give nullptr.
    return handle >= 1 && handle <= m_nSlots ? m_ppSlots[handle - 1] : nullptr;
}

QSTATUS CTweenSlots::RemoveItem(uint32_t handle)
{
    if (!GetItemByHandle(handle))
        return QS_FAIL;
    StopSlot(handle - 1);
    return QS_OK;
}

uint32_t CTweenSlots::StartItem(CTweenItem* item)
{
    if (!item)
        return 0;
    // An item that cannot start is still stopped, so its command is fired even though the caller
    // gets handle 0.
    if (QFailed(item->Start())) {
        item->Stop();
        delete item;
        return 0;
    }
    // The result is not needed: an item that ends on this first advance is still stored, and a
    // later Update gets the failure again and stops it.
    item->Update();
    uint32_t handle = StoreInFirstFreeSlot(m_ppSlots, m_nSlots, item);
    if (!handle) {
        m_pContext->m_nLastError = QS_OUTOFMEMORY;
        item->Stop();
        delete item;
        return 0;
    }
    m_nLive++;
    return handle;
}

// ---------------------------------------------------------------------------------------------
// Profile: live count, slot count, then per slot its kind (0 free) and the item's record.

QSTATUS CTweenSlots::SyncProfile(CChunkSync& sync)
{
    int32_t live = m_nLive;
    uint32_t slots = m_nSlots;
    sync.I32(live);
    // Every slot holds at least its kind.
    sync.Count(slots, 4) && sync.Check(slots <= MAX_TWEEN_SLOTS && live >= 0 && (uint32_t)live <= slots);
    if (!sync.Ok())
        return QS_FAIL;
    if (sync.IsLoading() && slots) {
        // The old array must be freed by now, since its pointer is overwritten. The zeroed slots
        // let DiscardItems clean up after a load that breaks off halfway.
        m_ppSlots = (CTweenItem**)QCALLOC(slots, sizeof(CTweenItem*));
        if (!m_ppSlots) {
            m_pContext->m_nLastError = QS_OUTOFMEMORY;
            return QS_OUTOFMEMORY;
        }
        m_nSlots = slots;
    }
    for (uint32_t slot = 0; slot < slots && sync.Ok(); slot++) {
        CTweenItem* item = m_ppSlots[slot];
        uint32_t kind = item ? item->GetKind() : 0;
        if (!sync.U32(kind) || kind == 0)
            continue;
        if (sync.IsLoading()) {
            item = CreateSavedItem(kind);
            // An unknown kind would misread every later slot: the record fails.
            if (!item)
                return QS_FAIL;
        }
        bool read = item->Sync(sync);
        if (sync.IsLoading()) {
            if (!read) {
                delete item;
                break;
            }
            // Items return to the slot they were saved from, so handles keep their meaning. The
            // live count is built up here; the saved one is only checked for range.
            m_ppSlots[slot] = item;
            m_nLive++;
        }
    }
    return sync.Ok() ? QS_OK : QS_FAIL;
}

void CTweenSlots::DiscardItems()
{
    for (uint32_t slot = 0; slot < m_nSlots; slot++)
        delete m_ppSlots[slot];
    QFREE(m_ppSlots);
    m_ppSlots = nullptr;
    m_nSlots = 0;
    m_nLive = 0;
}

QSTATUS CTweenSlots::LoadFromProfile(CChunk* chunk)
{
    // The profile's items replace the current ones; a damaged record restores nothing.
    DiscardItems();
    CChunkSync sync(chunk, false);
    QSTATUS result = SyncProfile(sync);
    if (QFailed(result))
        DiscardItems();
    return result;
}

QSTATUS CTweenSlots::SaveToProfile(CChunkDocument* document, CChunk* chunk)
{
    CChunkSync sync(chunk, true);
    return SyncProfile(sync);
}
