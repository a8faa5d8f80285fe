/*
 * Holds copies of command handles and fires them in order through the command table, dropping
 * those reported as spent. A fired action may add to, release or discard the very list being
 * walked, so BurnCommands, Release and Discard work together through a burning flag, a release
 * counter and a discarded flag. Profiles store the handles through Sync, which expects an empty
 * list when loading.
 */
#include "HiddenObjects/src.v3/objects/CommandList.h"

#include "HiddenObjects/src.v3/objects/SceneObjects.h"
#include "Qualtro3D/3DWorld.h"
#include "QualtroUtils/ChunkSync.h"
#include "QualtroUtils/UtilsString.h"

namespace {

// Saved bytes of one handle: five u32.
constexpr uint32_t COMMAND_HANDLE_SIZE = 20;

}  // namespace

CCommandList::CCommandList(WorldContext* context)
    : m_pContext(context), m_pHandles(nullptr), m_nCount(0), m_nReleases(0), m_bBurning(0), m_bDiscarded(0)
{
}

CCommandList::~CCommandList()
{
    QFREE(m_pHandles);
}

QSTATUS CCommandList::Release()
{
    QFREE(m_pHandles);
    m_pHandles = nullptr;
    m_nCount = 0;
    // The walk compares this counter because the handle count could look unchanged if an action
    // releases the list and fills it again.
    m_nReleases++;
    return QS_OK;
}

void CCommandList::Discard()
{
    // BurnCommands still uses this object after the action returns, so the delete is left to it;
    // the Release here ends its walk.
    if (m_bBurning) {
        Release();
        m_bDiscarded = 1;
        return;
    }
    Release();
    delete this;
}

QSTATUS CCommandList::AddCommand(const CommandHandle* handle)
{
    if (!handle)
        return QS_FAIL;
    for (uint32_t i = 0; i < m_nCount; i++)
        if (m_pHandles[i].nSlot == handle->nSlot && m_pHandles[i].nMagic == handle->nMagic)
            return QS_OK;
    CommandHandle* grown = (CommandHandle*)QREALLOC(m_pHandles, (m_nCount + 1) * sizeof(CommandHandle));
    if (!grown) {
        m_pContext->m_nLastError = QS_OUTOFMEMORY;
        return QS_OUTOFMEMORY;
    }
    // The member changes only after the allocation succeeded, so running out of memory leaves the
    // old handles in place.
    m_pHandles = grown;
    m_pHandles[m_nCount++] = *handle;
    return QS_OK;
}

QSTATUS CCommandList::RemoveCommands(int32_t action, bool removeFromManager)
{
    CCommandTable* commands = GetCommandTable(m_pContext);
    const bool hasCommands = commands && commands->HasCommands();
    for (uint32_t i = 0; i < m_nCount; i++) {
        CommandHandle& h = m_pHandles[i];
        if (h.nAction != action || h.nMagic == 0)
            continue;
        if (removeFromManager && hasCommands)
            commands->RemoveCommand(h.nSlot, h.nMagic);
        // The entry is blanked rather than cut out, so the indexes of a walk in progress stay
        // right.
        h.nSlot = -1;
        h.nMagic = 0;
    }
    return QS_OK;
}

QSTATUS CCommandList::BurnCommands(int32_t eventCode, int32_t a, int32_t b, int32_t c)
{
    CCommandTable* commands = GetCommandTable(m_pContext);
    if (m_bBurning || !commands || !commands->HasCommands())
        return QS_OK;
    m_bBurning = 1;
    const uint32_t releases = m_nReleases;
    const uint32_t start = m_nCount;
    uint32_t kept = 0;
    uint32_t walked = 0;
    // Handles are copied out: the action may append to the list (moving the array) or release it.
    while (walked < start) {
        CommandHandle handle = m_pHandles[walked++];
        bool spent = commands->BurnCommand(handle, eventCode, a, b, c);
        if (m_nReleases != releases)
            break;
        // kept never passes walked, so packing in place overwrites only handles that were already
        // read.
        if (!spent)
            m_pHandles[kept++] = handle;
    }
    if (m_nReleases == releases) {
        // Handles appended during the walk follow the ones kept.
        for (uint32_t i = start; i < m_nCount; i++)
            m_pHandles[kept++] = m_pHandles[i];
        m_nCount = kept;
    }
    m_bBurning = 0;
    // This comes last because no member may be touched after the delete.
    if (m_bDiscarded)
        delete this;
    return QS_OK;
}

bool CCommandList::Sync(CChunkSync& sync)
{
    uint32_t count = m_nCount;
    if (!sync.Count(count, COMMAND_HANDLE_SIZE))
        return false;
    if (sync.IsLoading() && count) {
        m_pHandles = (CommandHandle*)QCALLOC(count, sizeof(CommandHandle));
        if (!m_pHandles)
            return sync.FailOutOfMemory();
        m_nCount = count;
    }
    // Slot is stored before action; this order is the saved layout and has to stay the same for
    // existing profiles to load.
    for (uint32_t i = 0; i < count; i++) {
        CommandHandle& h = m_pHandles[i];
        sync.I32(h.nSlot);
        sync.I32(h.nAction);
        sync.U32(h.nMagic);
        sync.I32(h.nUserA);
        sync.I32(h.nUserB);
    }
    return sync.Ok();
}

QSTATUS CCommandList::LoadFromProfile(CChunk* chunk)
{
    Release();
    CChunkSync sync(chunk, false);
    if (!Sync(sync))
        Release();
    return sync.Status(&m_pContext->m_nLastError);
}

QSTATUS CCommandList::SaveToProfile(CChunkDocument*, CChunk* chunk)
{
    CChunkSync sync(chunk, true);
    return Sync(sync) ? QS_OK : QS_FAIL;
}
