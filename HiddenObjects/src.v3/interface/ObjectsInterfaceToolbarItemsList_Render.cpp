// Drawing of the items-to-find list: one caption per entry of the shown list's current page,
// whose fades (and so the one-by-one replacement of found entries) advance here, the hint's
// dimming of the other entries, and the check mark over found entries.
#include "HiddenObjects/src.v3/interface/ObjectsInterfaceToolbarItemsList.h"

#include "HiddenObjects/src.v3/core/SharedInfos.h"
#include "Qualtro3D/3DMath.h"
#include "Qualtro3D/3DWorld.h"
#include "Qualtro3D_ToolBox/Font/Font.h"
#include "Qualtro3D_ToolBox/Font/FontTypes.h"
#include "Qualtro3D_ToolBox/ManagedWorld/StringsManager.h"
#include "Qualtro3D_ToolBox/ManagedWorld/StringsRaw.h"
#include "QualtroUtils/UtilsString.h"

namespace {

// Alpha replaces the top byte and the low 24 bits are kept. It is clamped before the cast, and the
// cast drops the fraction, so 0.5 becomes 127.
C3DColor WithAlpha(C3DColor color, float alpha)
{
    const float a = alpha <= 0.0f ? 0.0f : (alpha >= 1.0f ? 255.0f : alpha * 255.0f);
    return (color & 0x00FFFFFFu) | ((uint32_t)a << 24);
}

}  // namespace

// The cases are tried in order: dashes for a found entry, the element's own name when it has no
// string index, then the string table. A count prefix goes before the last two.
std::u16string CObjectsInterfaceToolbarItemsList::Caption(const CToolbarList& list, const SToolbarListEntry& entry) const
{
    CObjectsBase* owner = SceneObject((int32_t)list.m_nOwner);
    const SElementInfo* e = owner ? owner->GetElement(entry.nElement) : nullptr;
    CObjectServices* services = Services();
    CVessaFont* font = services->GetTextFont();
    CStringsManager* strings = services->GetStrings();
    const bool symbols = font && font->GetType() == FONT_TYPE_CHARSET && strings;
    char16_t caption[LIST_CAPTION_MAX + 1];
    // With a check mark element the found entry keeps its real caption, because RenderEntry draws
    // the mark over it; the dashes only stand in when there is no mark.
    if (entry.nState == ENTRY_FOUND && !IsValidElement(m_nCheckMark)) {
        StrFormatW(caption, LIST_CAPTION_MAX + 1, u"---");
        if (symbols)
            strings->TextToSymbols(caption);
        return caption;
    }
    char16_t prefix[16] = {0};
    // nToFind is what is still left, so an entry with two extra members reads "3 x ", then "2 x "
    // after one click, and has no prefix for the last one.
    if (entry.nToFind >= 2) {
        StrFormatW(prefix, 16, u"%d x ", (int)entry.nToFind);
        if (symbols)
            strings->TextToSymbols(prefix);
    }
    // An element that cannot be resolved also gets -1 here and ends up with an empty name instead
    // of a table lookup.
    const int32_t index = e ? e->m_nLayer : -1;
    if (index == -1) {
        char16_t name[LIST_CAPTION_MAX + 1];
        StrFormatW(name, LIST_CAPTION_MAX + 1, u"%S", e && e->m_pszName ? e->m_pszName : "");
        if (symbols)
            strings->TextToSymbols(name);
        // Prefix and name were each converted to symbols above, so the joined text must not be
        // converted again.
        StrFormatW(caption, LIST_CAPTION_MAX + 1, u"%s%s", prefix, name);
        return caption;
    }
    const CStringsRaw* table = strings ? strings->GetStrings() : nullptr;
    // The index is checked against the table before the read; a negative or too large one leaves
    // text null and shows the visible placeholder below.
    const char16_t* text = table && index >= 0 && (uint32_t)index < table->GetCount() ? table->GetString((uint32_t)index)
                                                                                       : nullptr;
    if (text)
        StrFormatW(caption, LIST_CAPTION_MAX + 1, u"%s%s", prefix, text);
    else
        StrFormatW(caption, LIST_CAPTION_MAX + 1, u"%sMISSING STRING !!!", prefix);
    return caption;
}

// The base call comes first, so m_bAnimFinished is read after this frame's update. When the mark's
// animation ends on the shown object, the fade of the entry at the remembered position is
// requested; the base status is returned either way.
QSTATUS CObjectsInterfaceToolbarItemsList::UpdateElementTransform(int32_t index, float opacity, bool forceVisible)
{
    const QSTATUS status = CObjectsInterfaceToolbarBase::UpdateElementTransform(index, opacity, forceVisible);
    if (index == m_nCheckMark && m_nAnimatingObject != -1 && m_nAnimatingObject == ShownObject() &&
        GetElement((uint32_t)index)->m_bAnimFinished && m_nAnimatingPosition >= 0) {
        CToolbarList* list = GetList(m_nAnimatingObject);
        FadeOutEntry(list, (uint32_t)m_nAnimatingPosition);
    }
    return status;
}

QSTATUS CObjectsInterfaceToolbarItemsList::DrawElement(int32_t index)
{
    // The check mark is drawn over the entries only.
    if (index == m_nCheckMark)
        return QS_OK;
    return CObjectsInterfaceToolbarBase::DrawElement(index);
}

// One check mark element serves all found entries: it is moved to each entry's place and drawn
// again there.
void CObjectsInterfaceToolbarItemsList::DrawCheckMark(const C3DVector& at, float alpha)
{
    SElementInfo* e = GetElement((uint32_t)m_nCheckMark);
    if (!e || !m_bModelLoaded)
        return;
    // Calling the base version by name bypasses the override above, which could otherwise request
    // a fade in the middle of drawing.
    CObjectsInterfaceToolbarBase::UpdateElementTransform(m_nCheckMark, alpha, true);
    e->m_mWorld.m[12] = at.x;
    e->m_mWorld.m[13] = at.y;
    e->m_mWorld.m[14] = at.z;
    // The world-view matrix has to be rebuilt after the translation is overwritten, or the mark
    // would be drawn with a matrix that ignores the entry's place.
    WorldMath(m_pContext)->Multiply(&e->m_mWorldView, &e->m_mWorld, GetElementViewMatrix(m_nCheckMark));
    CObjectsInterfaceToolbarBase::DrawElement(m_nCheckMark);
}

// The position indexes m_order, not m_entries, and must lie on the given page, since its distance
// from nFirst selects the grid offset.
void CObjectsInterfaceToolbarItemsList::RenderEntry(CToolbarList& list, const SToolbarListPage& page,
                                                     uint32_t position, bool* clearHighlight)
{
    const SharedInfos* s = Shared();
    SToolbarListEntry& entry = list.m_entries[list.m_order[position]];
    C3DVector at;
    GetPosition(&at);
    const C3DVector& offset = page.positions[position - page.nFirst];
    // Only the object's own position is scaled; the page offsets are added as they are.
    at = {at.x * s->m_fScaleX + offset.x, at.y * s->m_fScaleY + offset.y, at.z * s->m_afLayoutScale[2] + offset.z};
    const std::u16string caption = Caption(list, entry);

    const float step = (float)m_pContext->m_dFrameStep;
    bool fadedOut = false;
    // StepFade may put another entry at this position. The reference and caption taken above still
    // belong to the old one, which is drawn a last time at opacity 0; the newcomer appears from
    // the next frame.
    float alpha = list.StepFade(position, step, &fadedOut);
    if (fadedOut)
        m_nAnimatingObject = m_nAnimatingElement = m_nAnimatingPosition = -1;
    // The hint's dimming multiplies the fade, so both can run at once. The last position of the
    // page is flagged because StepHighlight decides there whether the hint is over.
    if (m_highlight.nObject != -1 && m_highlight.nObject == ShownObject())
        alpha *= list.StepHighlight(position, position + 1 == page.nFirst + page.nCount, &m_highlight, step,
                                    clearHighlight);

    CVessaFont* font = Services()->GetTextFont();
    if (font) {
        const float width = s->m_styleToolbar.fWidth * s->m_fTextScale;
        const float height = s->m_styleToolbar.fHeight * s->m_fTextScale;
        const C3DVector size = font->MeasureText(caption.c_str(), width, height);
        // A caption wider than its column is reduced in both directions to keep its proportions:
        // 200 wide in a column of 150 gives 0.75.
        const float shrink = size.x > page.fColumnWidth && size.x > 0.0f ? page.fColumnWidth / size.x : 1.0f;
        CObjectsBase* owner = SceneObject((int32_t)list.m_nOwner);
        const SElementInfo* item = owner ? owner->GetElement(entry.nElement) : nullptr;
        C3DColor color = item && (item->m_nFlags & ELEMENT_DROP_TARGET) ? s->m_colorToolbarDroppable : s->m_styleToolbar.color;
        // An element's own text colour wins over the droppable and style colours until the entry
        // is found.
        if (item && item->m_bTextColor && entry.nState != ENTRY_FOUND)
            color = item->m_nTextColor;
        font->DrawText(caption.c_str(), at.x, at.y, at.z, TEXT_CENTER_X | TEXT_CENTER_Y, WithAlpha(color, alpha),
                       width * shrink, height * shrink, nullptr, nullptr, 0);
    }

    if (!IsValidElement(m_nCheckMark) || (entry.nState != ENTRY_FADING_OUT && entry.nState != ENTRY_FOUND))
        return;
    DrawCheckMark(at, alpha);
}

void CObjectsInterfaceToolbarItemsList::Render()
{
    CObjectsInterfaceToolbarBase::Render();
    CToolbarList* list = GetList(ShownObject());
    const SToolbarListPage* page = list ? list->CurrentPage() : nullptr;
    if (!page || !Shared())
        return;
    bool clear = false;
    for (uint32_t p = page->nFirst; p < page->nFirst + page->nCount && p < list->m_order.size(); p++)
        RenderEntry(*list, *page, p, &clear);
    // The entries only raise the flag; the hint is cleared after the loop, when no entry reads
    // m_highlight any more.
    if (clear)
        ClearHintHighlight();
}
