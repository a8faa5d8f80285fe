/*
 * Turns script-named elements into working frames: the toolbox, the popup frame and the label
 * page. The script or the profile fills the element members, PrepareRun refuses an incomplete
 * frame, and the hit tests then pick an element under the pointer and translate it into a hit code
 * by comparing it with those members. The popup frame also owns an allocated list of message
 * items, which is replaced only when its successor is complete. Labels hold no such members: they
 * draw only while the popup host reports their page as shown.
 */
#include "HiddenObjects/src.v3/interface/ObjectsInterfaceFrames.h"

#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "HiddenObjects/src.v3/core/ObjectHosts.h"
#include "HiddenObjects/src.v3/screen/ScreenControls.h"
#include "HiddenObjects/src.v3/script/ScriptBuiltins.h"
#include "Qualtro3D/3DObject.h"
#include "Qualtro3D/3DWorld.h"
#include "QualtroUtils/Chunk.h"
#include "QualtroUtils/ChunkSync.h"
#include "QualtroUtils/UtilsString.h"

namespace {

// The unknown-key report of the frames, with the key and the value.
void ReportUnknownKey(CObjectsBase* object, const ScriptCallRecord* call, const char* key, const char* value)
{
    BuiltinReport2(object, call, "unrecognize command or parameters \"%s\" : %s", key, value);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Frames

int32_t CObjectsInterfaceFrame::PickFrameElement(float x, float y)
{
    SPickRecord pick = PICK_NONE;
    // Both steps must succeed: PickElement finds a candidate, then HitTestPickedElement confirms
    // it. Either failure counts as no element.
    if (QFailed(PickElement(x, y, &pick, 0.0f, -1, nullptr, nullptr)) || QFailed(HitTestPickedElement(x, y, &pick)))
        return -1;
    return IsValidElement(pick.nElement) ? pick.nElement : -1;
}

void CObjectsInterfaceFrame::PlayButtonSound(int32_t element)
{
    CPointerServices* pointer = Pointer();
    const SElementInfo* e = GetElement((uint32_t)element);
    if (!pointer || !e)
        return;
    // A click sound of 0 means that the element has none of its own, so the default click is
    // played.
    if (e->m_nClickSound)
        pointer->PlayObjectSound(m_nObjectIndex, e->m_nClickSound);
    else
        pointer->PlayDefaultClick();
}

// ---------------------------------------------------------------------------------------------
// Toolbox frame

int32_t CObjectsInterfaceToolbox::HitTest(float x, float y, int32_t, bool playSound)
{
    const int32_t element = PickFrameElement(x, y);
    if (element < 0)
        return 0;
    // Every element but the close button counts as a tool and makes no sound here.
    if (element != m_nCloseButton)
        return TOOLBOX_HIT_TOOL;
    if (playSound)
        PlayButtonSound(element);
    return TOOLBOX_HIT_CLOSE;
}

QSTATUS CObjectsInterfaceToolbox::PrepareRun()
{
    return m_nCloseButton == -1 ? QS_FAIL : QS_OK;
}

bool CObjectsInterfaceToolbox::SyncToolbox(CChunkSync& s)
{
    // The order is the record's layout. The m_anKept entries get the same index check as the
    // button.
    int32_t* const members[] = {&m_nCloseButton, &m_anKept[0], &m_anKept[1]};
    return SyncElements(s, members, 3);
}

QSTATUS CObjectsInterfaceToolbox::LoadFromProfile(CChunk* chunk)
{
    return LoadOwnRecord(CObjectsInterfaceFrame::LoadFromProfile(chunk), chunk,
                         [this](CChunkSync& s) { return SyncToolbox(s); });
}

QSTATUS CObjectsInterfaceToolbox::SaveExtraToProfile(CChunkDocument* document, CChunk* chunk)
{
    return SaveOwnRecord(CObjectsInterfaceFrame::SaveExtraToProfile(document, chunk), chunk,
                         [this](CChunkSync& s) { return SyncToolbox(s); });
}

QSTATUS CObjectsInterfaceToolbox::SetObjectParameters(ScriptCallRecord* call)
{
    QSTATUS base = CObjectsInterfaceFrame::SetObjectParameters(call);
    if (base != QS_NOTHANDLED)
        return base;
    const char* key = CallText(call, 0);
    const char* value = CallText(call, 1);
    if (std::strcmp(key, "toolbox_message_close_button") != 0) {
        ReportUnknownKey(this, call, key, value);
        return QS_FAIL;
    }
    // An unknown name is not refused here: the call is still answered as handled, and a missing
    // button shows up only in PrepareRun.
    m_nCloseButton = FindElementIndex(value);
    return QS_HANDLED;
}

void CObjectsInterfaceToolbox::SetToolboxOpener(int32_t opener, int32_t value)
{
    m_nOpener = opener;
    m_nOpenerValue = value;
}

void CObjectsInterfaceToolbox::SetOpeningAmount(float amount)
{
    // Clamps to 0..1: 0.4 stays, 1.5 becomes 1 and -0.2 becomes 0. NaN fails both comparisons and
    // also gives 0.
    m_fOpacity = amount >= 0.0f && amount <= 1.0f ? amount : (amount > 1.0f ? 1.0f : 0.0f);
}

int32_t CObjectsInterfaceToolbox::HitTestTool(float x, float y, int32_t button, int32_t)
{
    // Same test with the sound always on; HitTest ignores the button passed to it.
    return HitTest(x, y, button, true);
}

// ---------------------------------------------------------------------------------------------
// Popup frame

namespace {

const SElementKeyRow<CObjectsInterfacePopups> PopupKeyTable[] = {
    {"popup_background", &CObjectsInterfacePopups::m_nBackground},
    {"popup_click_prev", &CObjectsInterfacePopups::m_nPreviousButton},
    {"popup_click_next", &CObjectsInterfacePopups::m_nNextButton},
    {"popup_band_up", &CObjectsInterfacePopups::m_nUpperBand},
    {"popup_band_down", &CObjectsInterfacePopups::m_nLowerBand},
    {"popup_message_close_button", &CObjectsInterfacePopups::m_nCloseButton},
    {"popup_message_item_ref", &CObjectsInterfacePopups::m_nItemReference},
};

// The member the popup manager asks for by role.
int32_t CObjectsInterfacePopups::* const PopupRoleTable[POPUP_ELEMENT_ROLES] = {
    &CObjectsInterfacePopups::m_nBackground,      // frame of the popup text
    &CObjectsInterfacePopups::m_nUpperBand,       // drawn over the frame
    &CObjectsInterfacePopups::m_nNextButton,
    &CObjectsInterfacePopups::m_nPreviousButton,
    &CObjectsInterfacePopups::m_nLowerBand,       // the narrator line's place
    &CObjectsInterfacePopups::m_nItemReference,   // the message's frame over its owner item
    &CObjectsInterfacePopups::m_nLowerBand,
};

}  // namespace

CObjectsInterfacePopups::~CObjectsInterfacePopups()
{
    // Release sets the pointer to NULL after freeing, so the block is not freed twice when both
    // run.
    QFREE(m_pMessageItems);
}

QSTATUS CObjectsInterfacePopups::Release()
{
    QFREE(m_pMessageItems);
    m_pMessageItems = nullptr;
    m_nMessageItemCount = 0;
    return CObjectsInterfaceFrame::Release();
}

QSTATUS CObjectsInterfacePopups::PrepareRun()
{
    // All seven parts and at least one message item are required; a list in which no name was
    // found keeps the frame from running.
    const bool complete = m_nBackground != -1 && m_nCloseButton != -1 && m_nItemReference != -1 &&
                          m_nPreviousButton != -1 && m_nNextButton != -1 && m_nUpperBand != -1 &&
                          m_nLowerBand != -1 && m_nMessageItemCount > 0;
    return complete ? QS_OK : QS_FAIL;
}

QSTATUS CObjectsInterfacePopups::SetMessageItems(const char* names)
{
    // One name more than there are commas: "a,b,c" has two commas and gets room for three.
    uint32_t capacity = 1;
    for (const char* c = names; *c; c++)
        capacity += *c == ',' ? 1 : 0;
    int32_t* items = (int32_t*)QALLOC(capacity * sizeof(int32_t));
    if (!items) {
        m_pContext->m_nLastError = QS_OUTOFMEMORY;
        return QS_OUTOFMEMORY;
    }
    uint32_t count = 0;
    std::string name;
    // The loop has no end condition because the final zero must close the last name just as a
    // comma does; the break comes after that lookup.
    for (const char* c = names;; c++) {
        if (*c && *c != ',') {
            name += *c;
            continue;
        }
        // Names are looked up exactly as written, spaces included: "a, b" searches for "a" and for
        // " b".
        const int32_t element = FindElementIndex(name.c_str());
        // Names that match no element are left out, so count can end below capacity and even at 0.
        if (element >= 0 && count < capacity)
            items[count++] = element;
        name.clear();
        if (!*c)
            break;
    }
    // The old list is freed only now, so running out of memory above leaves it in use.
    QFREE(m_pMessageItems);
    m_pMessageItems = items;
    m_nMessageItemCount = count;
    return QS_HANDLED;
}

QSTATUS CObjectsInterfacePopups::SetObjectParameters(ScriptCallRecord* call)
{
    QSTATUS base = CObjectsInterfaceFrame::SetObjectParameters(call);
    if (base != QS_NOTHANDLED)
        return base;
    const char* key = CallText(call, 0);
    const char* value = CallText(call, 1);
    if (const SElementKeyRow<CObjectsInterfacePopups>* row = FindElementKey(PopupKeyTable, key)) {
        // The index is stored as found, so a name without an element leaves the part unset and
        // PrepareRun fails.
        this->*row->pMember = FindElementIndex(value);
        return QS_HANDLED;
    }
    if (std::strcmp(key, "popup_message_items") == 0)
        return SetMessageItems(value);
    ReportUnknownKey(this, call, key, value);
    return QS_FAIL;
}

bool CObjectsInterfacePopups::SyncPopups(CChunkSync& s)
{
    // Fixes the place of each part in the profile record. Saving and loading both go through it,
    // so a reordering would break profiles already written.
    int32_t CObjectsInterfacePopups::* const order[] = {
        &CObjectsInterfacePopups::m_nBackground, &CObjectsInterfacePopups::m_nPreviousButton,
        &CObjectsInterfacePopups::m_nNextButton, &CObjectsInterfacePopups::m_nUpperBand,
        &CObjectsInterfacePopups::m_nLowerBand,  &CObjectsInterfacePopups::m_nCloseButton,
        &CObjectsInterfacePopups::m_nItemReference};
    // Read into copies: the frame changes only when the whole record is good.
    int32_t parts[7];
    int32_t* partRefs[7];
    for (int i = 0; i < 7; i++) {
        parts[i] = this->*order[i];
        partRefs[i] = &parts[i];
    }
    // On loading this fills parts, not the members, because the references point into the local
    // copies.
    if (!SyncElements(s, partRefs, 7))
        return false;
    uint32_t count = m_nMessageItemCount;
    // Limiting the count to the number of elements also bounds the vector and the block allocated
    // below.
    if (!s.Count(count, 4) || !s.Check(count <= m_nElementCount))
        return false;
    std::vector<int32_t> items(count);
    for (uint32_t i = 0; i < count; i++) {
        if (s.IsSaving())
            items[i] = m_pMessageItems[i];
        // Index accepts -1 as an unset element, but a message item must be a real one, hence the
        // second check.
        if (!s.Index(items[i], m_nElementCount) || !s.Check(items[i] != -1))
            return false;
    }
    if (s.IsSaving())
        return true;
    // An empty list needs no block: NULL with a count of 0 is a good result and must not be taken
    // for an allocation failure.
    int32_t* block = count ? (int32_t*)QALLOC(count * sizeof(int32_t)) : nullptr;
    if (count && !block)
        return s.FailOutOfMemory();
    for (uint32_t i = 0; i < count; i++)
        block[i] = items[i];
    // Nothing can fail from here on, so the list and the seven parts change together.
    QFREE(m_pMessageItems);
    m_pMessageItems = block;
    m_nMessageItemCount = count;
    for (int i = 0; i < 7; i++)
        this->*order[i] = parts[i];
    return true;
}

QSTATUS CObjectsInterfacePopups::LoadFromProfile(CChunk* chunk)
{
    return LoadOwnRecord(CObjectsInterfaceFrame::LoadFromProfile(chunk), chunk,
                         [this](CChunkSync& s) { return SyncPopups(s); });
}

QSTATUS CObjectsInterfacePopups::SaveExtraToProfile(CChunkDocument* document, CChunk* chunk)
{
    return SaveOwnRecord(CObjectsInterfaceFrame::SaveExtraToProfile(document, chunk), chunk,
                         [this](CChunkSync& s) { return SyncPopups(s); });
}

int32_t CObjectsInterfacePopups::GetPopupElement(int32_t role) const
{
    if (role < 0 || role >= POPUP_ELEMENT_ROLES)
        return -1;
    // Two of the roles lead to the same member, the lower band, so a role can't be told from the
    // element returned.
    const int32_t element = this->*PopupRoleTable[role];
    return IsValidElement(element) ? element : -1;
}

const int32_t* CObjectsInterfacePopups::GetMessageElements(uint32_t* count) const
{
    *count = m_nMessageItemCount;
    // The frame keeps ownership. The pointer becomes invalid with the next SetMessageItems,
    // profile load or Release, so callers must not store it.
    return m_pMessageItems;
}

int32_t CObjectsInterfacePopups::HitTest(float x, float y, int32_t, bool playSound)
{
    const int32_t element = PickFrameElement(x, y);
    if (element < 0)
        return POPUP_HIT_NOTHING;
    // Stays for elements that are no button, such as the background. If the script gives one
    // element several roles, the first match counts: next, then previous, then close.
    int32_t hit = POPUP_HIT_OTHER;
    if (element == m_nNextButton)
        hit = POPUP_HIT_NEXT;
    else if (element == m_nPreviousButton)
        hit = POPUP_HIT_PREVIOUS;
    else if (element == m_nCloseButton)
        hit = POPUP_HIT_CLOSE;
    if (playSound && hit != POPUP_HIT_OTHER)
        PlayButtonSound(element);
    return hit;
}

void CObjectsInterfacePopups::ShowButton(int32_t element, bool shown)
{
    // An unset button is skipped quietly, so SetPageButtons works on an incomplete frame too.
    SElementInfo* e = IsValidElement(element) ? GetElement((uint32_t)element) : nullptr;
    if (!e)
        return;
    if (shown) {
        e->m_fAlpha = 1.0f;
        e->m_nFlags |= ELEMENT_CLICKABLE;
        // Undoes the three flags set by hiding, and also the drag, drop and rotate flags, so that
        // a shown button can only be clicked.
        e->m_nFlags &= ~(ELEMENT_HIDDEN | ELEMENT_DRAGGABLE | ELEMENT_DROPPABLE | ELEMENT_ROTABLE |
                         ELEMENT_NO_ROLLOVER | ELEMENT_CONSUMED);
    } else {
        e->m_fAlpha = 0.0f;
        // Alpha 0 alone would leave the element open to the pointer; the flags take it out of use.
        // ELEMENT_CLICKABLE is left as it is.
        e->m_nFlags |= ELEMENT_NO_ROLLOVER | ELEMENT_HIDDEN | ELEMENT_CONSUMED;
    }
}

QSTATUS CObjectsInterfacePopups::SetPageButtons(bool previous, bool next, bool close)
{
    // Each call sets all three buttons: on a first page with more to follow, (false, true, true)
    // hides previous and shows the other two.
    ShowButton(m_nPreviousButton, previous);
    ShowButton(m_nNextButton, next);
    ShowButton(m_nCloseButton, close);
    return QS_OK;
}

// ---------------------------------------------------------------------------------------------
// Labels

bool CObjectsInterfaceLabels::IsLabelPageShown() const
{
    IPopupTexts* popups = GetObjectHosts(m_pContext).popups;
    // Without a popup host the page counts as hidden, so labels are neither laid out nor drawn.
    return popups && popups->IsLabelPageShown();
}

QSTATUS CObjectsInterfaceLabels::UpdateElementTransform(int32_t index, float opacity, bool forceVisible)
{
    // Callers get QS_FAIL for a hidden page as well as for a real failure, and can't tell them
    // apart by the status.
    if (!IsLabelPageShown())
        return QS_FAIL;
    return CObjectsInterfaceBase::UpdateElementTransform(index, opacity, forceVisible);
}

QSTATUS CObjectsInterfaceLabels::DrawElement(int32_t index)
{
    if (!IsLabelPageShown())
        return QS_FAIL;
    return CObjectsInterfaceBase::DrawElement(index);
}

QSTATUS CObjectsInterfaceLabels::LoadReleaseModel(int32_t objectIndex)
{
    // Set before the base call, so that the flag is already on the model when the base does its
    // work.
    if (m_pModel)
        m_pModel->m_nRenderFlags |= OBJRENDER_TEXNAMEONLY;
    if (QFailed(CObjectsInterfaceBase::LoadReleaseModel(objectIndex)))
        return QS_FAIL;
    IPopupTexts* popups = GetObjectHosts(m_pContext).popups;
    // Label textures are built only after the base step has succeeded. Without a popup host this
    // step is skipped and the load still counts as good.
    if (popups && QFailed(popups->BuildLabelTextures())) {
        WriteLog(m_pContext->m_szLogPath, 0, u"# CObjectsInterfaceLabels::LoadReleaseModel failed! internal error\n");
        return QS_FAIL;
    }
    return QS_OK;
}
