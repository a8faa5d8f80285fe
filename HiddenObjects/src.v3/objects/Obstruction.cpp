/*
 * Builds a mesh of one textured quad and moves its corners on request. Load creates the mesh at a
 * size taken from the design area, and SetRect does nothing until a mesh exists. Both write the
 * vertices between Lock and CommitVertices.
 */
#include "HiddenObjects/src.v3/objects/Obstruction.h"

#include "HiddenObjects/src.v3/core/SharedInfos.h"
#include "HiddenObjects/src.v3/core/OverlayMesh.h"
#include "Qualtro3D/3DObject.h"
#include "Qualtro3D/3DWorld.h"

namespace {
constexpr uint32_t OBSTRUCTION_CREATE = 0x8011;
constexpr uint32_t OBSTRUCTION_RENDER = 0xC29;
}  // namespace

QSTATUS CObstruction::Load()
{
    Release();
    const SharedInfos* shared = m_pContext->m_pSharedInfos;
    m_pMesh = CreateQuadMesh(m_pContext, OBSTRUCTION_CREATE, OBSTRUCTION_RENDER, 1);
    if (!m_pMesh)
        return QS_FAIL;
    m_pMesh->Lock();
    SetQuad(m_pMesh, 0, 0, 0, PowerOfTwoAbove(shared->m_fDesignWidth), PowerOfTwoAbove(shared->m_fDesignHeight), 0, 0,
            1, 1, 0xFFFFFFFFu);
    m_pMesh->CommitVertices(1);
    // A texture failure is returned after the quad has been built and committed.
    return LoadMeshTexture(m_pContext, m_pMesh, u"OBSTRUCTION", u"OBSTRUCTION_TEXTURE_PATH", u"obstruction.png", false);
}

QSTATUS CObstruction::Release()
{
    DeleteMesh(m_pContext, m_pMesh);
    return QS_OK;
}

void CObstruction::SetRect(float left, float top, float right, float bottom)
{
    if (!m_pMesh)
        return;
    m_pMesh->Lock();
    SetQuadCorners(m_pMesh, 0, left, top, right, bottom);
    m_pMesh->CommitVertices(1);
}
