/*
 * Runs the texts that appear over the game: paged popup texts, messages tied to an owner object,
 * the narrator line and label pages. A popup text is looked up by index, sent to the narrator line
 * if it begins with the narrator prefix, and otherwise laid out into pages and shown with a
 * transition. Both hide calls end in AfterClose, which hands control back to the scene. The scene,
 * texts, sounds and other services may each be absent, and Load has to come before a popup text
 * can be shown.
 */
#include "HiddenObjects/src.v3/screen/PopupManager.h"

#include "HiddenObjects/src.v3/core/SharedInfos.h"
#include "HiddenObjects/src.v3/screen/PopupManagerParts.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "HiddenObjects/src.v3/objects/CommandList.h"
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

// Rectangles are left, top, right, bottom. The result holds both centres and a scale that shrinks
// a frame too large for its owner but never enlarges one.
SMessagePlacement PlaceMessageFrame(const float* frame, const float* owner)
{
    SMessagePlacement p;
    const float frameWidth = frame[2] - frame[0], frameHeight = frame[3] - frame[1];
    const float ownerWidth = owner[2] - owner[0], ownerHeight = owner[3] - owner[1];
    p.frameX = (frame[0] + frame[2]) / 2.0f;
    p.frameY = (frame[1] + frame[3]) / 2.0f;
    p.centreX = (owner[0] + owner[2]) / 2.0f;
    p.centreY = (owner[1] + owner[3]) / 2.0f;
    p.scale = 1.0f;
    if (frameWidth > 0.0f && frameHeight > 0.0f && (frameWidth > ownerWidth || frameHeight > ownerHeight)) {
        // The tighter side decides: a frame of 400 by 200 in an owner of 200 by 150 gives min(0.5,
        // 0.75) = 0.5.
        float s = std::min(ownerWidth / frameWidth, ownerHeight / frameHeight);
        // An owner without width or height would give scale 0 and make the message vanish, so the
        // scale stays 1.
        p.scale = s > 0.0f && Finite(s) ? std::min(s, 1.0f) : 1.0f;
    }
    return p;
}

void AlignTextInBox(int32_t code, float boxWidth, float boxHeight, float textWidth, float textHeight, float* x,
                    float* y)
{
    *x = *y = 0.0f;
    // Codes 1 and 2 centre across, 3 and 4 centre both ways, 5 aligns right, and others stay top
    // left. With code 3, a text of 120 by 40 in a box of 200 by 100 starts at (40, 30). A text
    // larger than its box gets a negative offset and sticks out evenly when centred.
    switch (code) {
    case 1:
    case 2:
        *x = (boxWidth - textWidth) / 2.0f;
        break;
    case 3:
    case 4:
        *x = (boxWidth - textWidth) / 2.0f;
        *y = (boxHeight - textHeight) / 2.0f;
        break;
    case 5:
        *x = boxWidth - textWidth;
        break;
    default:
        break;
    }
}

// Index members start at -1 for none. The pages and the command list are made in Load; until then
// ShowText and AddCommand fail.
CPopupManager::CPopupManager(WorldContext* context)
    : m_pContext(context),
      m_bMouseCaptured(0),
      m_nPopupString(-1),
      m_afTextOffset{0.0f, 0.0f, 0.0f},
      m_nAlignment(0),
      m_bSectionLaidOut(0),
      m_nTypewriter(-1),
      m_fTypewriter(0.0f),
      m_nLabelFadeState(POPUP_FADE_GONE),
      m_fLabelFade(0.0f),
      m_nLabelGroup(-1),
      m_nTagStatus(QS_OK),
      m_nMessageOwner(-1),
      m_nMessageElement(-1),
      m_nMessageState(POPUP_FADE_GONE),
      m_fMessageLevel(0.0f),
      m_afMessageOffset{0.0f, 0.0f, 0.0f},
      m_nMessageString(-1),
      m_messagePlacement{1.0f, 0.0f, 0.0f, 0.0f, 0.0f},
      m_pCommands(nullptr)
{
}

CPopupManager::~CPopupManager()
{
    Release();
}

// ---------------------------------------------------------------------------------------------
// The game's pieces

CObjectsBase* CPopupManager::GetObject(int32_t index) const
{
    return m_services.scene ? m_services.scene->GetObject(index) : nullptr;
}

CObjectsBase* CPopupManager::GetPopupsObject() const
{
    // Found through its role on each call, not kept, so no pointer to a scene object can go stale
    // here.
    return m_services.objects ? GetObject(m_services.objects->GetRoleObject(SCREEN_OBJECT_POPUPS)) : nullptr;
}

CPopupsFrame* CPopupManager::GetPopupsFrame() const
{
    // Null when there is no popups object or when it is of another type.
    return dynamic_cast<CPopupsFrame*>(GetPopupsObject());
}

int32_t CPopupManager::LabelsObjectIndex() const
{
    return m_services.objects ? m_services.objects->GetRoleObject(SCREEN_OBJECT_LABELS) : -1;
}

CObjectsBase* CPopupManager::GetLabelsObject() const
{
    return GetObject(LabelsObjectIndex());
}

const LabelRecord* CPopupManager::GetLabel(int32_t group) const
{
    return m_services.texts ? m_services.texts->GetLabel(group) : nullptr;
}

CVessaFont* CPopupManager::GetFont() const
{
    return m_services.texts ? m_services.texts->GetMainFont() : nullptr;
}

CStringsManager* CPopupManager::GetStrings() const
{
    return m_services.texts ? m_services.texts->GetStrings() : nullptr;
}

bool CPopupManager::IsCharsetFont() const
{
    return m_services.texts && m_services.texts->IsCharsetFont();
}

void CPopupManager::PlayClick(bool defaultClick)
{
    if (!m_services.sounds)
        return;
    if (defaultClick)
        m_services.sounds->PlayDefaultClick();
    else
        m_services.sounds->PlayNullClick();
}

void CPopupManager::StartTransition()
{
    if (m_services.flow)
        m_services.flow->StartTransition(TRANSITION_FADE);
}

// ---------------------------------------------------------------------------------------------
// Load and release

QSTATUS CPopupManager::Load()
{
    if (CParameters* app = m_pContext->m_pAppParams)
        m_narrator.SetTiming(app->GetFloat(u"NARRATOR", u"NARRATOR_FADE_RATIO_SPEED", 0.075f),
                             app->GetFloat(u"NARRATOR", u"NARRATOR_TIME_SEC", 5.0f));
    CStringsManager* allStrings = GetStrings();
    // Null unless the main font has its own charset; the texts below then stay as written.
    CStringsManager* strings = IsCharsetFont() ? allStrings : nullptr;
    // Texts as the main font codes them.
    auto coded = [strings](const char16_t* text) {
        // The conversion works in place, so it gets a copy of the literal.
        std::u16string s = text;
        if (strings)
            strings->TextToSymbols(&s[0]);
        return s;
    };
    auto symbol = [&coded](char16_t c) {
        const char16_t text[2] = {c, 0};
        return coded(text)[0];
    };
    // The markers are converted once here, so that they can be compared directly with texts in the
    // font's coding.
    m_symbols.section = symbol(u'#');
    m_symbols.line = symbol(u'|');
    m_symbols.tag = symbol(u'\\');
    m_symbols.tagSeparator = symbol(u',');
    m_symbols.space = symbol(u' ');
    // Only the L= tag has a handler of its own; the other four are known but share OnIgnoredTag.
    m_tags = {{coded(u"L="), &CPopupManager::OnLabelTag},
              {coded(u"A="), &CPopupManager::OnIgnoredTag},
              {coded(u"narrator"), &CPopupManager::OnIgnoredTag},
              {coded(u"S="), &CPopupManager::OnIgnoredTag},
              {coded(u"T="), &CPopupManager::OnIgnoredTag}};
    m_narratorPrefix = coded(NARRATOR_PREFIX);
    // Pages are rebuilt on each Load, while an existing command list is kept. Both allocations
    // return null on failure and are checked together below.
    m_pages.reset(new (std::nothrow) CPopupPages(GetFont(), m_symbols,
                                                 allStrings ? allStrings->GetNoBreakAfter() : nullptr,
                                                 allStrings ? allStrings->GetNoBreakBefore() : nullptr));
    if (!m_pCommands)
        m_pCommands = new (std::nothrow) CCommandList(m_pContext);
    if (!m_pages || !m_pCommands) {
        m_pContext->m_nLastError = QS_OUTOFMEMORY;
        return QS_OUTOFMEMORY;
    }
    // The handlers get this manager as their context pointer, so the pages must not outlive it;
    // Release drops them.
    m_pages->SetTagHandler(&CPopupManager::OnTag, this);
    m_pages->SetSectionHandler(&CPopupManager::OnSection, this);
    return QSucceeded(m_pCommands->Load()) ? QS_OK : QS_FAIL;
}

QSTATUS CPopupManager::Release()
{
    // Reset comes first, as it still clears the pages and the command list that are given up
    // below.
    Reset();
    m_pages.reset();
    m_tags.clear();
    m_narratorPrefix.clear();
    m_labelSlots.clear();
    m_labelTextures.clear();
    if (m_pCommands) {
        m_pCommands->Release();
        // The list is given up through Discard, not delete, and must not be touched afterwards.
        m_pCommands->Discard();
        m_pCommands = nullptr;
    }
    return QS_OK;
}

// Drops everything shown but keeps what Load made, so texts can be shown again without a new Load.
// Unlike the hide calls it starts no transition and calls no script event.
void CPopupManager::Reset()
{
    if (m_pages)
        m_pages->Clear();
    m_nPopupString = -1;
    m_nTypewriter = -1;
    m_fTypewriter = 0.0f;
    m_afTextOffset[0] = m_afTextOffset[1] = m_afTextOffset[2] = 0.0f;
    m_messageText.clear();
    m_nMessageOwner = m_nMessageElement = m_nMessageString = -1;
    m_nMessageState = POPUP_FADE_GONE;
    m_fMessageLevel = 0.0f;
    m_afMessageOffset[0] = m_afMessageOffset[1] = m_afMessageOffset[2] = 0.0f;
    m_narrator.Clear();
    m_labelPages.clear();
    m_nLabelGroup = -1;
    m_nLabelFadeState = POPUP_FADE_GONE;
    m_fLabelFade = 0.0f;
    m_bMouseCaptured = 0;
    if (m_pCommands)
        m_pCommands->Release();
}

QSTATUS CPopupManager::AddCommand(const CommandHandle* handle)
{
    return m_pCommands ? m_pCommands->AddCommand(handle) : QS_FAIL;
}

// ---------------------------------------------------------------------------------------------
// Strings

std::u16string CPopupManager::GetString(int32_t stringIndex) const
{
    CStringsManager* manager = GetStrings();
    CStringsRaw* strings = manager ? manager->GetStrings() : nullptr;
    // The sign is tested before the cast, since -1 as an unsigned number would be huge. Any index
    // without a text gives MISSING_STRING, so callers always get a string.
    const char16_t* text =
        strings && stringIndex >= 0 && (uint32_t)stringIndex < strings->GetCount() ? strings->GetString(stringIndex)
                                                                                    : nullptr;
    return text ? text : MISSING_STRING;
}

int32_t CPopupManager::CommonStringIndex(int32_t index) const
{
    CStringsManager* manager = GetStrings();
    CStringsRaw* strings = manager ? manager->GetStrings() : nullptr;
    if (!strings || index < 0 || (uint32_t)index >= manager->GetCommonCount())
        return -1;
    // The common strings are the last ones in the table: with 500 strings, 20 of them common,
    // common index 3 is string 483.
    return (int32_t)(strings->GetCount() - manager->GetCommonCount() + (uint32_t)index);
}

int32_t CPopupManager::PopupStringIndex(int32_t index) const
{
    int32_t base = m_services.texts ? m_services.texts->GetExtraTextBase() : 0;
    // Extra texts start at a base in the string table: index 3 with base 400 is string 403.
    // Without a texts service the base is 0.
    return index + base;
}

bool CPopupManager::IsNarratorText(const std::u16string& text) const
{
    // An empty prefix, as before Load, would match every text and is ruled out first. A text
    // shorter than the prefix simply compares unequal.
    return !m_narratorPrefix.empty() && text.compare(0, m_narratorPrefix.size(), m_narratorPrefix) == 0;
}

// ---------------------------------------------------------------------------------------------
// Showing and hiding

QSTATUS CPopupManager::ShowPopupTextByName(const char* name)
{
    int32_t index = m_services.texts && name ? m_services.texts->FindExtraText(name) : -1;
    return index < 0 ? QS_FAIL : ShowPopupText(index);
}

QSTATUS CPopupManager::ShowPopupText(int32_t index)
{
    if (index < 0)
        return QS_FAIL;
    return ShowText(PopupStringIndex(index), false);
}

QSTATUS CPopupManager::ShowCommonPopupText(int32_t index, bool narrator)
{
    if (narrator) {
        ShowCommonNarratorText(index);
        // Fails even when the line is shown, for the same reason as in ShowText: nobody should
        // wait for a narrator line.
        return QS_FAIL;
    }
    int32_t stringIndex = CommonStringIndex(index);
    return stringIndex < 0 ? QS_FAIL : ShowText(stringIndex, true);
}

QSTATUS CPopupManager::ShowText(int32_t stringIndex, bool common)
{
    if (!m_pages)
        return QS_FAIL;
    std::u16string text = GetString(stringIndex);
    if (IsNarratorText(text)) {
        // Never waited on: the call fails so that a waiting script goes on.
        if (text.size() > NARRATOR_PREFIX_LENGTH)
            SetNarratorText(text.substr(NARRATOR_PREFIX_LENGTH), common ? -1 : stringIndex);
        return QS_FAIL;
    }
    // A common text is recorded as -1, so this member alone does not tell whether a popup is
    // shown.
    m_nPopupString = common ? -1 : stringIndex;
    QSTATUS result = LayoutPopupText(text);
    // The transition starts only after a successful layout, so a failed call causes no fade.
    if (QSucceeded(result))
        StartTransition();
    return result;
}

QSTATUS CPopupManager::ShowNarratorText(int32_t stringIndex)
{
    std::u16string text = GetString(stringIndex);
    // The prefix is cut off by length without being compared, so the string passed in has to begin
    // with it.
    if (text.size() <= NARRATOR_PREFIX_LENGTH)
        return QS_FAIL;
    return SetNarratorText(text.substr(NARRATOR_PREFIX_LENGTH), stringIndex);
}

QSTATUS CPopupManager::ShowCommonNarratorText(int32_t index)
{
    int32_t stringIndex = CommonStringIndex(index);
    // An index out of range gives an empty text, which the length test below turns into a failure.
    std::u16string text = stringIndex < 0 ? std::u16string() : GetString(stringIndex);
    if (text.size() <= NARRATOR_PREFIX_LENGTH)
        return QS_FAIL;
    return SetNarratorText(text.substr(NARRATOR_PREFIX_LENGTH), -1);
}

QSTATUS CPopupManager::LayoutPopupText(const std::u16string& text)
{
    // The pages of an earlier popup text go first.
    m_pages->Clear();
    m_nTypewriter = -1;
    m_fTypewriter = 0.0f;
    // Cleared before SetText, because the value returned at the end must belong to this text and
    // not to an earlier one.
    m_nTagStatus = QS_OK;
    SPopupBox box;
    m_pages->SetText(text.c_str(), box);
    AfterLayout(false);
    // A text that leaves nothing on the pages fails, whatever its tags reported.
    if (!m_pages->HasText())
        return QS_FAIL;
    return m_nTagStatus;
}

// Closes the popup text and its label group; a message or narrator line stays as it is.
QSTATUS CPopupManager::HidePopupText(bool animated)
{
    if (m_pages)
        m_pages->Clear();
    m_nPopupString = -1;
    m_nTypewriter = -1;
    m_fTypewriter = 0.0f;
    m_nLabelGroup = -1;
    return AfterClose(animated);
}

QSTATUS CPopupManager::HidePopupMessage(bool animated)
{
    // The event is called only for a message that was really shown, and before the fields are
    // cleared, so during the call the message still counts as shown.
    if (IsPopupMessageShown())
        if (CObjectsBase* popups = GetPopupsObject())
            popups->CallScriptEvent(POPUP_MESSAGE_CLOSED_EVENT);
    m_messageText.clear();
    m_nMessageOwner = m_nMessageElement = m_nMessageString = -1;
    m_nMessageState = POPUP_FADE_GONE;
    m_fMessageLevel = 0.0f;
    return AfterClose(animated);
}

// The common end of both hide calls: an optional transition, then the waiting commands, the
// scene's dimming, the mouse and the toolbox.
QSTATUS CPopupManager::AfterClose(bool animated)
{
    if (animated)
        StartTransition();
    if (m_pCommands)
        m_pCommands->BurnCommands(0, 0, 0, -1);
    if (CObjectsBase* current = m_services.scene ? m_services.scene->GetCurrentObject() : nullptr)
        current->RefreshGlobalDim();
    // The button release is used up here, so code that reads it later does not act again on the
    // click that closed the popup.
    m_pContext->m_abButtonReleased[MOUSE_LEFT] = 0;
    // Comes last, so the popup is fully closed even when the toolbox's request fails and the call
    // returns QS_FAIL.
    if (m_services.toolbox && QFailed(m_services.toolbox->ProcessRequest()))
        return QS_FAIL;
    return QS_OK;
}

QSTATUS CPopupManager::ShowPopupMessage(int32_t owner, const char* text, const char* ownerElement)
{
    // The old message goes, whether the new one shows or not.
    m_messageText.clear();
    m_nMessageOwner = m_nMessageElement = m_nMessageString = -1;
    CObjectsBase* ownerObject = GetObject(owner);
    // Without a texts service or a name the index is -1, which ends the call below just like an
    // unknown name.
    int32_t index = m_services.texts && text ? m_services.texts->FindExtraText(text) : -1;
    if (!ownerObject || index < 0)
        return QS_FAIL;
    // Owner and element are set before the layout, which is handed only the string index, and are
    // taken back if it fails.
    m_nMessageOwner = owner;
    m_nMessageElement = ownerElement ? ownerObject->FindElementIndex(ownerElement) : -1;
    if (QFailed(LayoutPopupMessage(PopupStringIndex(index)))) {
        m_nMessageOwner = m_nMessageElement = m_nMessageString = -1;
        return QS_FAIL;
    }
    // A message that was fading out turns round at its present level, for example 0.4, so the new
    // one does not flash. From any other state it rises from 0.
    if (m_nMessageState == POPUP_FADE_FALLING) {
        m_nMessageState = POPUP_FADE_RISING;
    } else {
        m_nMessageState = POPUP_FADE_RISING;
        m_fMessageLevel = 0.0f;
    }
    return QS_OK;
}

void CPopupManager::ClearNarratorText()
{
    // Takes the line away at once, without its fade-out.
    m_narrator.Clear();
}

void CPopupManager::ClearLabelPages()
{
    // The group index goes with the pages, so that it does not name a group whose pages are gone.
    m_labelPages.clear();
    m_nLabelGroup = -1;
}

