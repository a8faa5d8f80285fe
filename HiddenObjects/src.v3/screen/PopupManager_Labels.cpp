// Sections, pages and the typewriter of the popup text; its tags, label pages and their pictures.
#include "HiddenObjects/src.v3/screen/PopupManager.h"

#include "HiddenObjects/src.v3/core/SharedInfos.h"
#include "HiddenObjects/src.v3/screen/PopupManagerParts.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "HiddenObjects/src.v3/objects/CommandList.h"
#include "HiddenObjects/src.v3/objects/Labels.h"
#include "HiddenObjects/src.v3/objects/ObjectsBase.h"
#include "HiddenObjects/src.v3/screen/Transitions.h"
#include "Qualtro3D/3DObject.h"
#include "Qualtro3D/3DTexture.h"
#include "Qualtro3D/3DWorld.h"
#include "Qualtro3D_ToolBox/Font/Font.h"
#include "Qualtro3D_ToolBox/ManagedWorld/AutoLoaders.h"
#include "Qualtro3D_ToolBox/ManagedWorld/StringsManager.h"
#include "Qualtro3D_ToolBox/ManagedWorld/StringsRaw.h"
#include "QualtroUtils/UtilsParameters.h"
#include "QualtroUtils/UtilsString.h"

using namespace popup;

// ---------------------------------------------------------------------------------------------
// Pages

void CPopupManager::AfterLayout(bool wholePage)
{
    // EndSectionTags sets this flag and it is consumed here, so later pages of the same section
    // keep the offsets computed for its first page.
    bool section = m_bSectionLaidOut != 0;
    m_bSectionLaidOut = 0;
    const char16_t* page = m_pages->GetPage();
    if (section) {
        // The first page of a new section is placed in its box by the alignment.
        m_afTextOffset[0] = m_afTextOffset[1] = m_afTextOffset[2] = 0.0f;
        CObjectsBase* labels = GetLabelsObject();
        const LabelRecord* label = GetLabel(m_nLabelGroup);
        int32_t frame = label ? LabelLook(label).frame : -1;
        CVessaFont* font = GetFont();
        // Without a valid frame element or a font the offsets stay 0, and the text is not moved.
        if (labels && labels->IsValidElement(frame) && font) {
            SharedInfos* shared = (SharedInfos*)m_pContext->m_pSharedInfos;
            float rect[4];
            labels->GetElementRect(rect, frame, -1, false);
            float textScale = shared ? shared->m_fTextScale : 1.0f;
            const STextStyle* style = shared ? &shared->m_stylePopup : nullptr;
            C3DVector size = font->MeasureText(page, style ? style->fWidth * textScale : 1.0f,
                                               style ? style->fHeight * textScale : 1.0f);
            const float* ls = shared ? shared->m_afLayoutScale : nullptr;
            // The frame rectangle is multiplied by the layout scale, as EndSectionTags does for
            // the wrapping box, so wrapping and alignment use the same box size.
            AlignTextInBox(m_nAlignment, (rect[2] - rect[0]) * (ls ? ls[0] : 1.0f),
                           (rect[3] - rect[1]) * (ls ? ls[1] : 1.0f), size.x, size.y, &m_afTextOffset[0],
                           &m_afTextOffset[1]);
        }
    }
    // With label pictures the page is revealed a character at a time.
    m_nTypewriter = -1;
    m_fTypewriter = 0.0f;
    // A new section starts with its first character visible, a further page of the section with
    // none. Without a label group, or when the whole page is asked for, the typewriter stays off.
    if (m_nLabelGroup >= 0 && page[0] && !wholePage)
        m_nTypewriter = section ? 1 : 0;
    // A start on the terminator means nothing is hidden: a one-character page of a new section
    // starts at 1 and counts as fully shown.
    if (m_nTypewriter >= 0 && !page[m_nTypewriter])
        m_nTypewriter = -1;
    if (CPopupsFrame* frame = GetPopupsFrame())
        frame->SetPageButtons(m_pages->HasPrevious(), true, false);
}

// Has two stages: the first call during the typewriter only uncovers the rest of the page, and the
// next one moves on. With wholePage set, the first stage is skipped and the new page appears
// complete.
bool CPopupManager::AdvancePopupText(bool wholePage)
{
    if (!m_pages || !m_pages->HasText())
        return true;
    if (m_nTypewriter >= 0 && !wholePage) {
        m_nTypewriter = -1;
        StartLabelPageAnimations();
        return false;
    }
    // Cleared before moving, because a new section may run tag handlers and OnTag keeps only the
    // first failure it sees.
    m_nTagStatus = QS_OK;
    if (m_pages->Advance())
        return true;
    AfterLayout(wholePage);
    return false;
}

bool CPopupManager::PreviousPopupPage()
{
    if (!m_pages || !m_pages->HasText())
        return true;
    m_nTagStatus = QS_OK;
    if (m_pages->Previous())
        return true;
    // Going back passes true, so a page reached this way is shown complete, without the
    // typewriter.
    AfterLayout(true);
    return false;
}

uint32_t CPopupManager::GetRevealedLength() const
{
    const char16_t* page = GetDisplayedPage();
    uint32_t length = (uint32_t)StrLengthW(page);
    // The typewriter index is also the count of visible characters: 5 on a page of 20 gives 5,
    // while -1 or an index past the end gives 20.
    return m_nTypewriter >= 0 && (uint32_t)m_nTypewriter < length ? (uint32_t)m_nTypewriter : length;
}

void CPopupManager::UpdateTypewriter(float step)
{
    if (m_nTypewriter < 0)
        return;
    const char16_t* page = GetDisplayedPage();
    uint32_t length = (uint32_t)StrLengthW(page);
    m_fTypewriter += TYPEWRITER_SPEED * step;
    // The remainder is dropped, so an update uncovers at most one character or one run of spaces,
    // however long the step. At a step of 1.0 that is every update; at 0.25 the counter goes 0.5,
    // 1.0, 1.5, so every third.
    if (m_fTypewriter > 1.0f) {
        m_fTypewriter = 0.0f;
        uint32_t next = (uint32_t)m_nTypewriter + 1;
        // A run of spaces shows at once.
        if (next + 1 < length && page[next] == m_symbols.space && page[next + 1] == m_symbols.space)
            while (next < length && page[next] == m_symbols.space)
                next++;
        m_nTypewriter = (int32_t)next;
    }
    // Once the page is complete, the animations of the label pictures are started, just as when
    // AdvancePopupText cuts the typewriter short.
    if ((uint32_t)m_nTypewriter >= length) {
        m_nTypewriter = -1;
        StartLabelPageAnimations();
    }
}

// ---------------------------------------------------------------------------------------------
// Sections and tags

void CPopupManager::OnTag(const char16_t* tag, void* user)
{
    CPopupManager* self = (CPopupManager*)user;
    for (const STag& t : self->m_tags) {
        // Tags match by prefix and the first match in the table wins, so a tag that begins with
        // another tag's text must come before it. Whatever follows the prefix is the value.
        if (std::u16string(tag).compare(0, t.text.size(), t.text) != 0)
            continue;
        std::u16string value = tag + t.text.size();
        // With a charset font the value is in the font's coding and is turned back into text in
        // this local copy before the handler reads it.
        if (self->IsCharsetFont())
            self->GetStrings()->SymbolsToText(&value[0]);
        QSTATUS result = (self->*t.handler)(value.c_str());
        // Only the first failure is kept; later tags still run.
        if (QFailed(result) && QSucceeded(self->m_nTagStatus))
            self->m_nTagStatus = result;
        return;
    }
}

void CPopupManager::OnSection(uint32_t moment, SPopupBox* box, std::u16string* title, void* user)
{
    // The start of a section clears the label state, its tags then choose the label group, and the
    // end sizes the box from the group chosen. The order matters, because EndSectionTags reads
    // what OnLabelTag left.
    CPopupManager* self = (CPopupManager*)user;
    if (moment == POPUP_SECTION_BEGIN)
        self->BeginSection();
    else
        self->EndSectionTags(box, title);
}

void CPopupManager::HideLabelElements()
{
    CObjectsBase* labels = GetLabelsObject();
    for (uint32_t i = 0; labels && i < labels->m_nElementCount; i++) {
        SElementInfo* e = labels->GetElement(i);
        // Every element is hidden and given an empty layer mask; OnLabelTag then turns on just the
        // items of the labels named in the section.
        e->m_nFlags |= LABEL_HIDDEN_FLAGS;
        e->m_nLayerMask = 0;
        e->m_fAlpha = 0.0f;
    }
}

void CPopupManager::BeginSection()
{
    m_nLabelGroup = -1;
    HideLabelElements();
    // The records themselves stay, so OnLabelTag can still find the groups of earlier sections.
    for (SLabelPage& page : m_labelPages)
        page.shown = 0;
}

void CPopupManager::CountDownLabelTextures()
{
    for (SLabelSlot& slot : m_labelSlots) {
        // Zero means the slot holds no use. OnLabelTag sets 3 and the end of that same section
        // makes it 2, so an unused picture goes at the end of the second section after it.
        if (!slot.countdown || --slot.countdown)
            continue;
        if (slot.texture < 0 || (size_t)slot.texture >= m_labelTextures.size())
            continue;
        SLabelTexture& t = m_labelTextures[(size_t)slot.texture];
        // Elements can share a picture, so the image is released only when the last slot holding
        // it runs out. The table entry stays, which lets LoadLabelTexture load it again.
        if (t.uses && --t.uses == 0 && t.texture && t.texture->HasImage())
            t.texture->Release();
    }
}

void CPopupManager::EndSectionTags(SPopupBox* box, std::u16string* title)
{
    // The section's own tags have already set their slots back to 3, so a picture used again is
    // not released here and then reloaded.
    CountDownLabelTextures();
    SharedInfos* shared = (SharedInfos*)m_pContext->m_pSharedInfos;
    const float border = shared ? shared->m_fPopupTextSizeBorder : 0.9f;
    const float textScale = shared ? shared->m_fTextScale : 1.0f;
    const STextStyle style = shared ? shared->m_stylePopup : STextStyle{1.0f, 1.0f, 0xFF000000};
    // This is the box for a section without a usable label frame: a virtual width of 1000 and a
    // border of 0.9 give about 900.
    float boxWidth = m_pContext->m_nVirtualWidth * border;
    float boxHeight = m_pContext->m_nVirtualHeight * border;
    title->clear();
    box->justify = false;
    m_nAlignment = 0;
    const LabelRecord* label = GetLabel(m_nLabelGroup);
    CObjectsBase* labels = GetLabelsObject();
    if (label) {
        SLabelLook look = LabelLook(label);
        SElementInfo* frame = labels && labels->IsValidElement(look.frame) ? labels->GetElement(look.frame) : nullptr;
        if (look.title != -1 && frame && frame->m_nTextIndex != -1) {
            *title = GetString(PopupStringIndex(frame->m_nTextIndex));
            CStringsManager* strings = GetStrings();
            uint32_t language = strings ? strings->GetLanguage() : LANGUAGE_NONE;
            // The range test comes before the table lookup. A language outside the table counts as
            // unspaced, so line symbols in the title become line feeds instead of spaces.
            bool spaced = language < LANGUAGE_COUNT && !(LanguageTable[language].nFlags & LANGUAGE_FLAG_NOSPACE);
            for (char16_t& c : *title)
                if (c == m_symbols.line)
                    c = spaced ? m_symbols.space : LINE_FEED;
        }
        if (frame) {
            float rect[4];
            labels->GetElementRect(rect, look.frame, -1, false);
            const float* ls = shared ? shared->m_afLayoutScale : nullptr;
            boxWidth = (rect[2] - rect[0]) * (ls ? ls[0] : 1.0f);
            boxHeight = (rect[3] - rect[1]) * (ls ? ls[1] : 1.0f);
            m_nAlignment = frame->m_nTextFormat;
            // Codes 2 and 4 are placed like 1 and 3 but also justify the lines.
            box->justify = m_nAlignment == 2 || m_nAlignment == 4;
        }
    }
    // Clamped before the cast, since converting a float outside the 16-bit range is undefined.
    // 70000 gives 65535; 0.5, a negative width or NaN gives 0.
    box->width = boxWidth >= 1.0f ? (boxWidth < 65535.0f ? (uint16_t)boxWidth : (uint16_t)65535) : (uint16_t)0;
    box->scale = style.fWidth * textScale;
    box->lineHeight = style.fHeight * textScale;
    box->linesPerPage = CPopupPages::LinesPerPage(boxHeight, box->lineHeight);
    // Tells AfterLayout to compute new offsets and to start the typewriter as for a new section.
    m_bSectionLaidOut = 1;
}

// Loads the picture of one labels element if its image is absent. An element outside the table,
// one without a picture, or an image already present counts as success, so callers need not check
// first.
QSTATUS CPopupManager::LoadLabelTexture(int32_t element)
{
    if (element < 0 || (size_t)element >= m_labelSlots.size())
        return QS_OK;
    SLabelSlot& slot = m_labelSlots[(size_t)element];
    if (slot.texture < 0 || (size_t)slot.texture >= m_labelTextures.size())
        return QS_OK;
    C3DTexture* texture = m_labelTextures[(size_t)slot.texture].texture;
    if (!texture || texture->HasImage())
        return QS_OK;
    SharedInfos* shared = (SharedInfos*)m_pContext->m_pSharedInfos;
    // The reduction applies through the shared context, so it is set just for this load and put
    // back to 0 before the result is examined, on failure too.
    m_pContext->m_nTextureReduceShift = shared ? shared->m_nAssetHalvings : 0;
    uint32_t source = m_services.resources ? m_services.resources->GetTextureSource() : (uint32_t)LOAD_SOURCE_FILE;
    QSTATUS result = AutoLoadTexture(source, texture, texture->GetName(), m_pContext);
    m_pContext->m_nTextureReduceShift = 0;
    return QFailed(result) ? QS_FAIL : QS_OK;
}

QSTATUS CPopupManager::OnLabelTag(const char16_t* value)
{
    if (!m_services.texts || !m_services.objects)
        return QS_OK;
    // The converted name is a separate allocation, freed with QFREE on every return path. A failed
    // conversion gives group -1, and the tag is ignored like one with an unknown label.
    std::unique_ptr<char, void (*)(void*)> name(StrDuplicateWToA(value), [](void* p) { QFREE(p); });
    int32_t group = name ? m_services.texts->FindLabel(name.get()) : -1;
    const LabelRecord* label = GetLabel(group);
    if (!label)
        return QS_OK;
    SLabelLook look = LabelLook(label);
    auto same = [group](const SLabelPage& p) { return p.group == group; };
    auto page = std::find_if(m_labelPages.begin(), m_labelPages.end(), same);
    if (page == m_labelPages.end()) {
        m_labelPages.push_back({group, 0});
        // push_back may move the vector's storage, so the iterator is taken again; it is still
        // needed below to mark the page as shown.
        page = m_labelPages.end() - 1;
    }
    m_nLabelGroup = group;
    // A fade that is already full stays full, so moving from one label to the next does not fade
    // the pictures in again. Any other state rises from its present level.
    if (m_nLabelFadeState != POPUP_FADE_FULL)
        m_nLabelFadeState = POPUP_FADE_RISING;
    for (uint32_t i = 0; i < label->nItemCount; i++) {
        const GroupItem& item = label->pItems[i];
        CObjectsBase* object = GetObject(item.nObjectIndex);
        if (!object || !object->IsValidElement(item.nElementIndex))
            continue;
        int32_t index = item.nElementIndex;
        if (QFailed(object->LayoutElement(index)))
            return QS_FAIL;
        if (item.nObjectIndex == LabelsObjectIndex() && (size_t)index < m_labelSlots.size()) {
            SLabelSlot& slot = m_labelSlots[(size_t)index];
            if (slot.texture >= 0 && (size_t)slot.texture < m_labelTextures.size()) {
                // A slot adds one use when it starts holding the picture; naming it again only
                // renews the countdown. Two elements with the same picture therefore give 2 uses,
                // matching the one decrement per slot in CountDownLabelTextures.
                if (!slot.countdown)
                    m_labelTextures[(size_t)slot.texture].uses++;
                // Set before loading, so that even after a failed load the use just counted is
                // given back by the countdown.
                slot.countdown = LABEL_TEXTURE_LAYOUTS;
                if (QFailed(LoadLabelTexture(index)))
                    return QS_FAIL;
            }
        }
        SElementInfo* e = object->GetElement((uint32_t)index);
        if (e->m_pAnimations && e->m_nAnimationCount) {
            if (e->m_nCurrentAnimation >= 0 && (uint32_t)e->m_nCurrentAnimation < e->m_nAnimationCount) {
                // Gives the element its animation's own mode again, since the tag of another label
                // may have set it to 0.
                const SNamedAnimation& a = e->m_pAnimations[e->m_nCurrentAnimation];
                if (a.bByte)
                    object->SetElementModifiersMode(index, a.nMode, false, false, false, false);
            }
            e->m_nColor = 0xFFFFFFFF;
            e->m_fOpacityFactor = 1.0f;
        }
        e->m_nFlags = (e->m_nFlags | ELEMENT_LAYERED) & ~LABEL_SHOWN_CLEARED;
        e->m_fAlpha = 1.0f;
        e->m_fElementBrightness = 1.0f;
        // A show-all label puts all its items in layer 1. Otherwise docked elements go to layer 2
        // and the rest to layer 3, so they can be drawn in separate passes.
        e->m_nLayerMask = look.showAll ? LABEL_LAYER_ALL
                                       : (e->m_nType == ELEMENT_TYPE_DOCKED ? LABEL_LAYER_DOCKED : LABEL_LAYER_ITEMS);
        // Reached only for a valid item, so a label whose items are all missing stays marked as
        // not shown.
        page->shown = 1;
    }
    // The pictures of the pages before stop moving; those of a dimmed label darken.
    for (const SLabelPage& before : m_labelPages) {
        // The current group yields null, which skips the inner loop and leaves its own items as
        // just set up.
        const LabelRecord* other = before.group == group ? nullptr : GetLabel(before.group);
        for (uint32_t i = 0; other && i < other->nItemCount; i++) {
            CObjectsBase* object = GetObject(other->pItems[i].nObjectIndex);
            int32_t index = other->pItems[i].nElementIndex;
            SElementInfo* e = object && object->IsValidElement(index) ? object->GetElement((uint32_t)index) : nullptr;
            if (!e)
                continue;
            if (e->m_nCurrentAnimation >= 0 && (uint32_t)e->m_nCurrentAnimation < e->m_nAnimationCount &&
                e->m_pAnimations) {
                const SNamedAnimation& a = e->m_pAnimations[e->m_nCurrentAnimation];
                // Animations that play once are left to finish; other modes are set to 0.
                if (a.bByte && a.nMode != ANIMATION_MODE_ONCE)
                    object->SetElementModifiersMode(index, 0, false, false, false, false);
            }
            // The dim byte is read from the earlier label, not from the one now being shown.
            if (LabelLook(other).dim)
                e->m_fElementBrightness = DIMMED_BRIGHTNESS;
        }
    }
    return QS_OK;
}

// Runs when a page becomes fully visible. It makes the same mode call as OnLabelTag but with the
// last argument true, for the items of the current label group.
void CPopupManager::StartLabelPageAnimations()
{
    const LabelRecord* label = GetLabel(m_nLabelGroup);
    for (uint32_t i = 0; label && i < label->nItemCount; i++) {
        CObjectsBase* object = GetObject(label->pItems[i].nObjectIndex);
        int32_t index = label->pItems[i].nElementIndex;
        SElementInfo* e = object && object->IsValidElement(index) ? object->GetElement((uint32_t)index) : nullptr;
        if (!e || !e->m_pAnimations || e->m_nCurrentAnimation < 0 ||
            (uint32_t)e->m_nCurrentAnimation >= e->m_nAnimationCount)
            continue;
        const SNamedAnimation& a = e->m_pAnimations[e->m_nCurrentAnimation];
        if (a.bByte)
            object->SetElementModifiersMode(index, a.nMode, false, false, false, true);
    }
}

QSTATUS CPopupManager::BuildLabelTextureTable()
{
    m_labelSlots.clear();
    // Both tables are emptied before the labels object is looked up, so a failure leaves no
    // pointers to textures of a former model. Use counts and countdowns start again from 0.
    m_labelTextures.clear();
    CObjectsBase* labels = GetLabelsObject();
    if (!labels)
        return QS_FAIL;
    for (uint32_t i = 0; i < labels->m_nElementCount; i++) {
        C3DTexture* texture = labels->m_pModel ? labels->m_pModel->GetTexture(i, 0) : nullptr;
        const char16_t* name = texture ? texture->GetName() : nullptr;
        SLabelSlot slot = {0, -1};
        if (name && name[0]) {
            // Textures are matched by name: elements with the same picture name share one entry
            // and one use count, and the first element's texture object represents them.
            auto same = [name](const SLabelTexture& t) { return StrCompareW(t.texture->GetName(), name) == 0; };
            auto found = std::find_if(m_labelTextures.begin(), m_labelTextures.end(), same);
            if (found == m_labelTextures.end()) {
                m_labelTextures.push_back({texture, 0});
                found = m_labelTextures.end() - 1;
            }
            slot.texture = (int32_t)(found - m_labelTextures.begin());
        }
        // A slot is added even for an element without a picture, because slots are indexed by
        // element number.
        m_labelSlots.push_back(slot);
    }
    return QS_OK;
}

QSTATUS CPopupManager::LoadLabelPageTextures()
{
    if (!m_services.objects)
        return QS_OK;
    // Goes through every page recorded so far, shown or not. Images still present are skipped, use
    // counts and countdowns do not change, and the first failed load ends the pass.
    for (const SLabelPage& page : m_labelPages) {
        const LabelRecord* label = GetLabel(page.group);
        for (uint32_t i = 0; label && i < label->nItemCount; i++)
            if (label->pItems[i].nObjectIndex == LabelsObjectIndex() &&
                QFailed(LoadLabelTexture(label->pItems[i].nElementIndex)))
                return QS_FAIL;
    }
    return QS_OK;
}

uint32_t CPopupManager::GetLabelTextureUses(int32_t element) const
{
    if (element < 0 || (size_t)element >= m_labelSlots.size())
        return 0;
    // The count belongs to the picture, so elements that share it report the same number.
    int32_t t = m_labelSlots[(size_t)element].texture;
    return t >= 0 && (size_t)t < m_labelTextures.size() ? m_labelTextures[(size_t)t].uses : 0;
}

