// The tutorial manager's profile chunk: the off flag, the bubble's state, its three texts, the
// shown step and the command list.
#include <cmath>

#include "HiddenObjects/src.v3/objects/CommandList.h"
#include "HiddenObjects/src.v3/objects/ExtraDimTextString.h"
#include "HiddenObjects/src.v3/objects/ObjectsBase.h"
#include "HiddenObjects/src.v3/screen/TutoManager.h"
#include "Qualtro3D/3DWorld.h"
#include "QualtroUtils/Chunk.h"
#include "QualtroUtils/ChunkSync.h"

// Gathers the bounds that a loaded step is checked against. A service that is absent gives limits
// of 0 rather than an error.
TutoStepLimits TutoStepLimitsOf(const SScreenServices& services)
{
    IScreenObjects* objects = services.objects;
    CSceneObjects* scene = services.scene;
    IScreenTexts* texts = services.texts;
    const CObjectsBase* frame =
        objects && scene ? scene->GetObject(objects->GetRoleObject(SCREEN_OBJECT_TUTO)) : nullptr;
    TutoStepLimits limits;
    limits.nObjects = scene ? scene->GetObjectCount() : 0;
    // Captures the raw scene pointer, so the limits must not outlive the scene. An unknown object
    // counts as having no elements.
    limits.elementCount = [scene](int32_t object) {
        const CObjectsBase* o = scene ? scene->GetObject(object) : nullptr;
        return o ? o->m_nElementCount : 0u;
    };
    limits.nPositions = frame ? (int32_t)frame->m_nPositionCount : 0;
    limits.nFirstText = texts ? texts->GetExtraTextBase() : 0;
    limits.nTexts = texts ? (int32_t)texts->GetExtraTextCount() : 0;
    return limits;
}

// Saving and loading share this one sequence, so the order of the calls is the order of the data
// in the chunk. Moving or inserting a field makes existing profiles unreadable.
bool CTutoManager::SyncProfile(CChunkSync& s, CChunkDocument* document)
{
    s.U8(m_bOff);
    s.U32(m_nState);
    s.Float(m_fTimer);
    CChunk* chunk = s.GetChunk();
    CVessaFont* font = TextFont();
    for (CExtraDimTextString* text : {m_pStepText, m_pSkipText, m_pPromptText}) {
        if (!s.Ok())
            break;
        const QSTATUS status = s.IsSaving() ? text->Save(document, chunk) : text->Load(chunk, font);
        if (status == QS_OUTOFMEMORY)
            s.FailOutOfMemory();
        s.Check(QSucceeded(status));
    }
    bool valid = true;
    SyncTutoStep(s, m_current, TutoStepLimitsOf(m_services), &valid);
    if (s.Ok()) {
        const QSTATUS status =
            s.IsSaving() ? m_pCommands->SaveToProfile(document, chunk) : m_pCommands->LoadFromProfile(chunk);
        if (status == QS_OUTOFMEMORY)
            s.FailOutOfMemory();
        s.Check(QSucceeded(status));
    }
    // Values from a chunk are checked before use. A NaN timer, for example, would hold UpdateFade
    // in the delay for good, because NaN < 0 is false.
    if (!s.Check(m_bOff <= 1 && m_nState <= TUTO_STATE_IDLE && std::isfinite(m_fTimer)))
        return false;
    // A shown step that names what no longer exists is dropped with its bubble.
    if (s.IsLoading() && (!valid || m_current.nItemObject < 0)) {
        ClearTutoStep(&m_current);
        m_nState = TUTO_STATE_IDLE;
        m_fTimer = 0.0f;
        m_pStepText->Clear();
    }
    return true;
}

QSTATUS CTutoManager::SaveToProfile(CChunkDocument* document, CChunk* chunk)
{
    if (!m_pStepText || !m_pCommands)
        return QS_FAIL;
    // A profile never holds an open prompt.
    if (m_bPrompt) {
        // Replaces the prompt with the next step before anything is written, so the saved state
        // and step are those that follow it.
        m_bPrompt = 0;
        m_bOff = 0;
        StopStep(false);
        ShowNextStep();
    }
    CChunkSync s(chunk, true);
    return SyncProfile(s, document) ? QS_OK : QS_FAIL;
}

QSTATUS CTutoManager::LoadFromProfile(CChunk* chunk)
{
    // What the manager held goes without calling or firing anything: the state it belonged to
    // is being replaced.
    Reset();
    if (!m_pStepText || !m_pCommands)
        return QS_FAIL;
    // SyncProfile can overwrite the flag before a later field fails. The second Reset drops the
    // partly read state, and the flag is then put back from this copy.
    const uint8_t off = m_bOff;
    CChunkSync s(chunk, false);
    if (SyncProfile(s, nullptr))
        return QS_OK;
    Reset();
    m_bOff = off;
    return s.Status(&m_pContext->m_nLastError);
}
