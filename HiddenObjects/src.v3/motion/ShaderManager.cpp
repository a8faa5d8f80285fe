/*
 * Owns the two effects and tracks which one is current. BeginFrame starts the default effect;
 * another effect that becomes current ends it first, and ending that effect starts the default
 * again. The effects call back into SetCurrent and EndCurrent from their own begin and end code,
 * so m_pCurrent changes during those calls.
 */
#include "HiddenObjects/src.v3/motion/ShaderManager.h"

#include <new>

#include "HiddenObjects/src.v3/core/SharedInfos.h"
#include "Qualtro3D/3DEngine.h"

CShaderManager::CShaderManager(WorldContext* context)
    : m_pContext(context), m_pTransition(nullptr), m_pDefault(nullptr), m_pCurrent(nullptr)
{
}

CShaderManager::~CShaderManager()
{
    Release();
}

QSTATUS CShaderManager::Load()
{
    WorldContext* ctx = m_pContext;
    m_pTransition = new (std::nothrow) CShaderTransition(ctx, this);
    if (!m_pTransition) {
        ctx->m_nLastError = QS_OUTOFMEMORY;
        return QS_OUTOFMEMORY;
    }
    // After a failure the object stays, emptied, so GetTransition still returns it and its calls
    // find no shader.
    if (QFailed(m_pTransition->Load())) {
        // The fades dissolve items without it (plain fades).
        m_pTransition->Release();
        if (ctx->m_pSharedInfos)
            ctx->m_pSharedInfos->m_bNoTransitionShader = 1;
    }
    m_pDefault = new (std::nothrow) CShaderDefault(ctx, this);
    if (!m_pDefault) {
        ctx->m_nLastError = QS_OUTOFMEMORY;
        return QS_OUTOFMEMORY;
    }
    return QFailed(m_pDefault->Load()) ? QS_FAIL : QS_OK;
}

QSTATUS CShaderManager::Release()
{
    QSTATUS result = QS_OK;
    // Cleared before the deletes so that it never points to a deleted effect.
    m_pCurrent = nullptr;
    if (m_pDefault) {
        if (QFailed(m_pDefault->Release()))
            result = QS_FAIL;
        delete m_pDefault;
        m_pDefault = nullptr;
    }
    if (m_pTransition) {
        if (QFailed(m_pTransition->Release()))
            result = QS_FAIL;
        delete m_pTransition;
        m_pTransition = nullptr;
    }
    return result;
}

bool CShaderManager::ScreenShadersSupported() const
{
    C3DEngine* engine = m_pContext->m_p3DEngine;
    return engine && QSucceeded(engine->IsScreenShaderSupported());
}

void CShaderManager::BeginFrame()
{
    if (ScreenShadersSupported() && m_pDefault && m_pCurrent != m_pDefault)
        m_pDefault->Begin();
}

void CShaderManager::EndFrame()
{
    if (!ScreenShadersSupported())
        return;
    // Ending the default effect does not restart it, because EndCurrent sees that it was the
    // current one.
    if (m_pDefault && m_pCurrent == m_pDefault)
        m_pDefault->End();
    m_pCurrent = nullptr;
}

void CShaderManager::SetCurrent(CShaderEffect* effect)
{
    // End calls EndCurrent, which clears m_pCurrent, so the new effect is recorded only
    // afterwards.
    if (ScreenShadersSupported() && m_pDefault && m_pCurrent == m_pDefault && effect != m_pDefault)
        m_pDefault->End();
    m_pCurrent = effect;
}

void CShaderManager::EndCurrent()
{
    // Must be read before the pointer is cleared; Begin then records the default effect through
    // SetCurrent.
    bool wasDefault = m_pCurrent == m_pDefault;
    m_pCurrent = nullptr;
    if (!wasDefault && m_pDefault && ScreenShadersSupported())
        m_pDefault->Begin();
}
