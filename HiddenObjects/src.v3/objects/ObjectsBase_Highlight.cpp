// The highlight of one element: its shape marked in the stencil buffer, so that the draws that
// follow can be kept inside it.
#include "HiddenObjects/src.v3/core/SharedInfos.h"
#include "HiddenObjects/src.v3/objects/ObjectsBase.h"
#include "Qualtro3D/3DEngine.h"
#include "Qualtro3D/3DObject.h"
#include "Qualtro3D/3DWorld.h"

// Draws one element into the stencil alone and records it in the shared infos. The element index
// is also the material index of the model, hence the check against the material count.
bool CObjectsBase::HighlightElement(int32_t index)
{
    SharedInfos* shared = Shared();
    SElementInfo* e = IsValidElement(index) ? GetElement((uint32_t)index) : nullptr;
    C3DEngine* engine = m_pContext->m_p3DEngine;
    if (!shared || !e || !m_pModel || !engine || (uint32_t)index >= m_pModel->GetMaterialCount())
        return false;
    // The mark of this element is still in place, so the stencil is neither cleared nor drawn
    // again.
    if (shared->m_pHighlightModel == m_pModel && shared->m_nHighlightElement == index && shared->m_nHighlightZone == -1)
        return true;
    engine->Clear(false, false, true);
    if (QFailed(engine->SetStencilMode(STENCIL_MARK)))
        return false;
    shared->m_nHighlightObject = m_nObjectIndex;
    shared->m_pHighlightModel = m_pModel;
    shared->m_nHighlightElement = index;
    // -1 says that the mark covers an element and not a zone; the shortcut above relies on it.
    shared->m_nHighlightZone = -1;
    // Only the stencil is written: no colour, no depth.
    const uint32_t flags = m_pModel->m_nRenderFlags;
    m_pModel->m_nRenderFlags &= ~(OBJRENDER_DEPTHTEST | OBJRENDER_DEPTHWRITE);
    m_pModel->SetMatrix(&e->m_mWorldView);
    m_pModel->SetColor(0xFFFFFFFFu);
    m_pModel->SetAlpha(0xFF);
    engine->SetColorWriteMask(false, false, false, false);
    m_pModel->RenderRange((uint32_t)index);
    // Colour writes, stencil mode and render flags go back to normal here, or later draws of this
    // model and others would inherit the marking state.
    engine->SetColorWriteMask(true, true, true, true);
    engine->SetStencilMode(STENCIL_OFF);
    m_pModel->m_nRenderFlags = flags;
    return true;
}

// Resetting the shared record matters as much as clearing the stencil: with the old model and
// index left in it, the next HighlightElement for the same element would return early with nothing
// marked.
void CObjectsBase::ClearHighlight()
{
    SharedInfos* shared = Shared();
    if (C3DEngine* engine = m_pContext->m_p3DEngine) {
        engine->SetStencilMode(STENCIL_OFF);
        engine->Clear(false, false, true);
    }
    if (!shared)
        return;
    shared->m_nHighlightObject = -1;
    shared->m_pHighlightModel = nullptr;
    shared->m_nHighlightElement = -1;
    shared->m_nHighlightZone = -1;
}
