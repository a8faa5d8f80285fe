/*
 * Holds elements of this object in a row of slots, each with a count of uses, and draws the counts
 * over the bar. PrepareRun lays the slots out from the bounding box; adding an item links it under
 * the box, moves it to its slot and fades it in, while removing it locks it and fades it out.
 * m_slots is the shared state and holds element indices, so it is reset whenever the element table
 * is loaded, reloaded or released. Profiles carry the slots in the object's record and the parent
 * link with each element.
 */
#include "HiddenObjects/src.v3/interface/ObjectsInterfaceToolbarInventory.h"

#include <cstring>

#include "HiddenObjects/src.v3/core/SharedInfos.h"
#include "HiddenObjects/src.v3/motion/FadeManager.h"
#include "HiddenObjects/src.v3/script/ScriptBuiltins.h"
#include "Qualtro3D/3DObject.h"
#include "Qualtro3D/3DObjectIndex.h"
#include "Qualtro3D/3DWorld.h"
#include "Qualtro3D_ToolBox/Font/Font.h"
#include "Qualtro3D_ToolBox/Font/FontTypes.h"
#include "Qualtro3D_ToolBox/ManagedWorld/StringsManager.h"
#include "QualtroUtils/Chunk.h"
#include "QualtroUtils/ChunkSync.h"
#include "QualtroUtils/UtilsString.h"

// ---------------------------------------------------------------------------------------------
// Slots

int32_t CObjectsInterfaceToolbarInventory::GetParentLink(int32_t index) const
{
    // The value -2 means there is no link to read and differs from -1, which is a real link value
    // for no parent. SaveElementToProfile writes either one.
    C3DObjectIndex* table = m_pModel ? m_pModel->GetObjectIndex() : nullptr;
    const C3DMaterialRange* range = table ? table->GetRange((uint32_t)index) : nullptr;
    return range ? range->nLinkedMaterial : -2;
}

// The walk climbs from the new parent until it reaches -1. It fails on the element itself, on an
// invalid index, or after more steps than there are elements, which means the links already loop.
// Linking 4 under 7 fails when 7 is under 4, as the walk goes 7, 4. A parent of -1 skips the walk
// and detaches the element.
bool CObjectsInterfaceToolbarInventory::SetParentLink(int32_t index, int32_t parent)
{
    C3DObjectIndex* table = m_pModel ? m_pModel->GetObjectIndex() : nullptr;
    C3DMaterialRange* range = table ? table->GetRange((uint32_t)index) : nullptr;
    if (!range)
        return false;
    // No element may end up among its own parents.
    for (int32_t p = parent, steps = 0; p != -1; p = m_pModel->GetParentSubObject((uint32_t)p))
        if (p == index || !IsValidElement(p) || ++steps > (int32_t)m_nElementCount)
            return false;
    range->nLinkedMaterial = parent;
    return true;
}

// The element must exist, since its pointer is used untested. The old fade is stopped before
// m_hFade is overwritten; afterwards its handle would be lost.
void CObjectsInterfaceToolbarInventory::StartFade(int32_t element, uint32_t mode)
{
    SElementInfo* e = GetElement((uint32_t)element);
    StopElementFade(element);
    const SharedInfos* s = Shared();
    e->m_hFade = Services()->AddFade(mode, s ? s->m_fDefaultFadeSeconds : 0.5f, m_nObjectIndex, element, nullptr);
}

// An element that already has a slot is refused, so adding it again does not raise its count. The
// box cannot hold itself.
QSTATUS CObjectsInterfaceToolbarInventory::AddItem(int32_t, int32_t element, uint32_t count)
{
    SElementInfo* e = GetElement((uint32_t)element);
    if (!e || element < 0 || !IsValidElement(m_nBoundingBox) || element == m_nBoundingBox ||
        m_slots.Find(element) >= 0)
        return QS_FAIL;
    const int32_t slot = m_slots.Add(element, count);
    if (slot < 0)
        return QS_FAIL;
    SetParentLink(element, m_nBoundingBox);
    // Slot positions come from Layout, which PrepareRun calls, so that has to run before an item
    // can land in its place.
    e->m_vPivot = m_slots.m_slots[(size_t)slot].position;
    // An item taken out earlier comes back usable.
    e->m_nFlags &= ~(ELEMENT_LOCKED | ELEMENT_CONSUMED);
    StartFade(element, FADE_MODE_IN);
    return QS_OK;
}

QSTATUS CObjectsInterfaceToolbarInventory::RemoveItem(int32_t, int32_t element)
{
    // Failing here for an element in no slot also means the element used below was accepted by
    // AddItem or by a loaded profile.
    if (m_slots.Remove(element) < 0)
        return QS_FAIL;
    GetElement((uint32_t)element)->m_nFlags |= ELEMENT_CONSUMED | ELEMENT_LOCKED;
    StartFade(element, FADE_MODE_OUT);
    return QS_OK;
}

// For a slot with 3 units the first two accepted drops return QS_FAIL and the third returns QS_OK
// and locks the element.
QSTATUS CObjectsInterfaceToolbarInventory::UseElement(int32_t index)
{
    switch (m_slots.Use(index)) {
    case INVENTORY_USE_DONE:
        GetElement((uint32_t)index)->m_nFlags |= ELEMENT_LOCKED;
        return QS_OK;
    default:
        return QS_FAIL;
    }
}

// The element being dragged wins. Otherwise the first slot whose element the services report as
// carried is taken; empty slots are skipped by their negative index.
int32_t CObjectsInterfaceToolbarInventory::HeldElement() const
{
    if (IsValidElement(m_nDraggedElement))
        return m_nDraggedElement;
    for (const SInventorySlot& slot : m_slots.m_slots)
        if (slot.nElement >= 0 && Services()->IsCarried(m_nObjectIndex, slot.nElement))
            return slot.nElement;
    return -1;
}

// ---------------------------------------------------------------------------------------------
// Life, drawing and clicks

QSTATUS CObjectsInterfaceToolbarInventory::Load()
{
    m_slots.Reset();
    return CObjectsInterfaceToolbarBase::Load();
}

QSTATUS CObjectsInterfaceToolbarInventory::Release()
{
    m_slots.Reset();
    return CObjectsInterfaceToolbarBase::Release();
}

QSTATUS CObjectsInterfaceToolbarInventory::ReloadElementInfos()
{
    const QSTATUS status = CObjectsInterfaceToolbarBase::ReloadElementInfos();
    // The slots name elements by index, and those indices may mean other elements after the
    // reload.
    m_slots.Reset();
    return status;
}

QSTATUS CObjectsInterfaceToolbarInventory::PrepareRun()
{
    // A bar without its parts has no slots laid out; the scene runs all the same.
    if (QFailed(CObjectsInterfaceToolbarBase::PrepareRun()))
        return QS_OK;
    float box[4];
    // The box is passed on unscaled; Render applies the screen scale to the slot positions.
    GetElementRect(box, m_nBoundingBox, GetElement((uint32_t)m_nBoundingBox)->m_nTextZone, false);
    m_slots.Layout(box);
    return QS_OK;
}

void CObjectsInterfaceToolbarInventory::Render()
{
    CObjectsInterfaceToolbarBase::Render();
    const int32_t held = HeldElement();
    if (SElementInfo* e = held >= 0 ? GetElement((uint32_t)held) : nullptr) {
        // The copy is drawn with no drag offset so that it appears in its slot, at half opacity.
        // The offset must be put back, because the drag still needs it.
        const C3DVector offset = e->m_vDragOffset;
        e->m_vDragOffset = {0.0f, 0.0f, 0.0f};
        UpdateAndDrawElement(held, 0.5f);
        e->m_vDragOffset = offset;
    }
    CVessaFont* font = Services()->GetTextFont();
    const SharedInfos* s = Shared();
    if (!font || !s)
        return;
    CStringsManager* strings = Services()->GetStrings();
    C3DVector at;
    GetPosition(&at);
    const float width = s->m_styleInventory.fWidth * s->m_fTextScale;
    const float height = s->m_styleInventory.fHeight * s->m_fTextScale;
    for (const SInventorySlot& slot : m_slots.m_slots) {
        // A single remaining unit shows no number.
        if (slot.nElement < 0 || slot.nCount < 2)
            continue;
        char16_t text[16];
        // A count of 3 gives "3 x ". The longest number takes 11 characters, so with " x " and the
        // terminator 15 of the 16 places are used.
        StrFormatW(text, 16, u"%d x ", (int)slot.nCount);
        if (font->GetType() == FONT_TYPE_CHARSET && strings)
            strings->TextToSymbols(text);
        // The text sits at the left edge of the slot and the bottom edge of the box. With slot
        // centre 100, slot width 40, bar at 10 and scale 2, x is (100 - 20 + 10) * 2 = 180. The
        // text height is subtracted after scaling because it is already in screen units.
        const float x = (slot.position.x - m_slots.m_fSlotWidth / 2.0f + at.x) * s->m_fScaleX;
        const float y = (slot.position.y + m_slots.m_fBoxHeight / 2.0f + at.y) * s->m_fScaleY - height;
        font->DrawText(text, x, y, slot.position.z + at.z, 0, s->m_styleInventory.color, width, height, nullptr,
                       nullptr, 0);
    }
}

QSTATUS CObjectsInterfaceToolbarInventory::OnClick(float x, float y, int flag)
{
    SPickRecord pick = PICK_NONE;
    if (QFailed(PickElement(x, y, &pick, 0.0f, -1, nullptr, nullptr)))
        return QS_FAIL;
    // A pick that fails the finer hit test is no error: the click simply does nothing here.
    if (QFailed(HitTestPickedElement(x, y, &pick)))
        return QS_OK;
    if (pick.nElement != m_nPreviousButton && pick.nElement != m_nNextButton)
        return CObjectsInterfaceToolbarBase::OnClick(x, y, flag);
    // The inventory does not page.
    if (CPointerServices* pointer = Pointer())
        pointer->PlayDefaultClick();
    return QS_OK;
}

// ---------------------------------------------------------------------------------------------
// Script parameters

QSTATUS CObjectsInterfaceToolbarInventory::SetObjectParameters(ScriptCallRecord* call)
{
    QSTATUS base = CObjectsInterfaceToolbarBase::SetObjectParameters(call);
    return base == QS_NOTHANDLED ? QS_HANDLED : base;
}

QSTATUS CObjectsInterfaceToolbarInventory::GetObjectParameters(ScriptCallRecord* call)
{
    QSTATUS base = CObjectsInterfaceToolbarBase::GetObjectParameters(call);
    if (base != QS_NOTHANDLED)
        return base;
    const char* key = CallText(call, 0);
    // For these questions QS_HANDLED stands for true and QS_NOTHANDLED for false.
    if (std::strcmp(key, "is_empty") == 0)
        return m_slots.IsEmpty() ? QS_HANDLED : QS_NOTHANDLED;
    if (std::strcmp(key, "is_prev_next") == 0)
        return QS_NOTHANDLED;
    BuiltinReport(this, call, u"unrecognize parameters %S", key);
    return QS_FAIL;
}

// ---------------------------------------------------------------------------------------------
// Profile records

QSTATUS CObjectsInterfaceToolbarInventory::LoadFromProfile(CChunk* chunk)
{
    return LoadOwnRecord(CObjectsInterfaceToolbarBase::LoadFromProfile(chunk), chunk,
                         [this](CChunkSync& s) { return m_slots.Sync(s, m_nElementCount); });
}

QSTATUS CObjectsInterfaceToolbarInventory::SaveExtraToProfile(CChunkDocument* document, CChunk* chunk)
{
    return SaveOwnRecord(CObjectsInterfaceToolbarBase::SaveExtraToProfile(document, chunk), chunk,
                         [this](CChunkSync& s) { return m_slots.Sync(s, m_nElementCount); });
}

QSTATUS CObjectsInterfaceToolbarInventory::LoadElementFromProfile(CChunk* chunk, int32_t index)
{
    QSTATUS status = CObjectsInterfaceToolbarBase::LoadElementFromProfile(chunk, index);
    if (QFailed(status))
        return status;
    // The link follows the base's element data in the chunk, so it can be read only after the base
    // has succeeded.
    CChunkSync s(chunk, false);
    int32_t parent = -2;
    if (!s.I32(parent) || !s.Check(parent == -2 || parent == -1 || (IsValidElement(parent) && parent != index)))
        return s.Status(&m_pContext->m_nLastError);
    // The link is applied only when one was stored and the model has a table to hold it. One that
    // would close a loop fails the load.
    if (parent != -2 && GetParentLink(index) != -2 && !SetParentLink(index, parent))
        return QS_FAIL;
    return QS_OK;
}

QSTATUS CObjectsInterfaceToolbarInventory::SaveElementToProfile(CChunkDocument* document, CChunk* chunk, int32_t index)
{
    if (QFailed(CObjectsInterfaceToolbarBase::SaveElementToProfile(document, chunk, index)))
        return QS_FAIL;
    CChunkSync s(chunk, true);
    // A missing link is written as -2 rather than left out, so the loader can count on the field
    // being there.
    int32_t parent = GetParentLink(index);
    return s.I32(parent) ? QS_OK : QS_FAIL;
}
