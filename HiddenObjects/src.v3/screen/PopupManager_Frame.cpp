// The popup manager's frame: fades, keys, the message and the pointer.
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
// Frame

void CPopupManager::UpdateMessage(float step, CObjectsBase* scene)
{
    // The fade and the closing keys work only while the owner is the scene's current object; with
    // another object current, the message keeps its level and state.
    if (!IsPopupMessageShown() || !scene || scene->m_nObjectIndex != m_nMessageOwner)
        return;
    if (m_nMessageState == POPUP_FADE_RISING) {
        // At a step of 1.0 the level gains 0.1 a frame, so a message rises from 0 to full in about
        // ten frames.
        m_fMessageLevel += MESSAGE_FADE_SPEED * step;
        if (m_fMessageLevel >= 1.0f) {
            m_fMessageLevel = 1.0f;
            m_nMessageState = POPUP_FADE_FULL;
        }
    } else if (m_nMessageState == POPUP_FADE_FALLING) {
        m_fMessageLevel -= MESSAGE_FADE_SPEED * step;
        if (m_fMessageLevel < 0.0f) {
            m_fMessageLevel = 0.0f;
            m_nMessageState = POPUP_FADE_GONE;
            HidePopupMessage(true);
            // Leaving here keeps a key released in the same frame from calling HidePopupMessage a
            // second time.
            return;
        }
    }
    uint8_t* released = m_pContext->m_abKeyReleased;
    if (released[KEY_SPACE] || released[KEY_ESCAPE]) {
        // Both flags are cleared, whichever was set, so one release cannot trigger another action
        // later in the frame.
        released[KEY_SPACE] = released[KEY_ESCAPE] = 0;
        HidePopupMessage(true);
    }
}

// Advances the narrator, then the popup text, then the message, and decides last whether the
// popups and labels objects are updated and shown.
QSTATUS CPopupManager::Update()
{
    CObjectsBase* popups = GetPopupsObject();
    if (!popups)
        return QS_OK;
    CObjectsBase* labels = GetLabelsObject();
    popups->m_bShown = 0;
    if (labels)
        labels->m_bShown = 0;
    float step = (float)m_pContext->m_dFrameStep;
    // The negated comparison also catches NaN. A bad step becomes 0, which holds the fades and the
    // typewriter for this frame instead of corrupting their levels.
    if (!(step >= 0.0f) || !Finite(step))
        step = 0.0f;

    m_narrator.Update(step);

    if (IsPopupTextShown()) {
        if (m_nLabelGroup >= 0) {
            // The level changes inside the condition, after the state test, so it moves only in
            // its own state and stops at exactly 1 or 0.
            if (m_nLabelFadeState == POPUP_FADE_RISING && (m_fLabelFade += LABEL_FADE_SPEED * step) >= 1.0f) {
                m_fLabelFade = 1.0f;
                m_nLabelFadeState = POPUP_FADE_FULL;
            } else if (m_nLabelFadeState == POPUP_FADE_FALLING && (m_fLabelFade -= LABEL_FADE_SPEED * step) <= 0.0f) {
                m_fLabelFade = 0.0f;
                m_nLabelFadeState = POPUP_FADE_GONE;
            }
        }
        UpdateTypewriter(step);
        uint8_t* released = m_pContext->m_abKeyReleased;
        if (released[KEY_SPACE]) {
            released[KEY_SPACE] = 0;
            // While the typewriter runs, this only completes the page and returns false; the popup
            // closes when no page or section is left.
            if (AdvancePopupText(false))
                HidePopupText(true);
        } else if (released[KEY_ESCAPE]) {
            released[KEY_ESCAPE] = 0;
            HidePopupText(true);
        }
    }

    // Runs after the text has cleared the key it used, so one press of space cannot both turn a
    // page and close the message.
    UpdateMessage(step, m_services.scene ? m_services.scene->GetCurrentObject() : nullptr);

    // Tested after the fades and keys, since those may just have closed a text or message.
    if (m_narrator.IsShown() || IsPopupTextShown() || IsPopupMessageShown()) {
        popups->Update();
        popups->m_bShown = 1;
        if (IsPopupTextShown() && m_nLabelGroup >= 0 && labels) {
            labels->Update();
            labels->m_bShown = 1;
        }
    }
    return QS_OK;
}

QSTATUS CPopupManager::UpdateComponents()
{
    // Texts with string index -1 keep their present layout, because there is no table entry to
    // read again.
    if (IsPopupTextShown() && m_nPopupString != -1)
        LayoutPopupText(GetString(m_nPopupString));
    if (IsPopupMessageShown() && m_nMessageString != -1)
        LayoutPopupMessage(m_nMessageString);
    if (m_narrator.IsShown() && m_narrator.GetStringIndex() != -1) {
        std::u16string text = GetString(m_narrator.GetStringIndex());
        // The table entry still carries the ten-character narrator prefix, which is cut before
        // wrapping. An entry of ten characters or fewer leaves nothing to wrap, so the line stays
        // as it is.
        if (text.size() > NARRATOR_PREFIX_LENGTH) {
            m_narrator.Rewrap(WrapNarratorText(text.substr(NARRATOR_PREFIX_LENGTH)));
        }
    }
    return QS_OK;
}

// ---------------------------------------------------------------------------------------------
// Mouse

QSTATUS CPopupManager::OnMouseDown(float x, float y, int flag)
{
    CObjectsBase* popups = GetPopupsObject();
    // A press the popups object accepts is remembered, so that the matching release goes back to
    // it and skips the hit test in OnMouseUp.
    m_bMouseCaptured = popups && QSucceeded(popups->OnMouseDown(x, y, flag)) ? 1 : 0;
    return QS_OK;
}

QSTATUS CPopupManager::OnMouseMove(float x, float y, int flag)
{
    CObjectsBase* popups = GetPopupsObject();
    if (popups)
        popups->OnMouseMove(x, y, flag);
    return QS_OK;
}

QSTATUS CPopupManager::OnMouseUp(float x, float y, int flag)
{
    CObjectsBase* popups = GetPopupsObject();
    if (m_bMouseCaptured) {
        m_bMouseCaptured = 0;
        if (popups)
            popups->OnMouseUp(x, y, flag);
        return QS_OK;
    }
    CPopupsFrame* frame = GetPopupsFrame();
    // The hit test is asked to play the button's sound, so the next, previous and close branches
    // play no click themselves.
    int32_t hit = frame ? frame->HitTest(x, y, 0, true) : POPUP_HIT_NOTHING;
    bool text = IsPopupTextShown();
    if (hit == POPUP_HIT_NEXT && text) {
        if (AdvancePopupText(false))
            HidePopupText(true);
    } else if (hit == POPUP_HIT_PREVIOUS && text) {
        // The result is ignored: on the first page nothing changes, and the popup stays open.
        PreviousPopupPage();
    } else if (hit == POPUP_HIT_CLOSE && IsPopupMessageShown()) {
        HidePopupMessage(true);
    } else if ((hit == POPUP_HIT_NOTHING || hit == POPUP_HIT_OTHER) && text) {
        // With a text shown, a release off the buttons acts like the next button, with the default
        // click.
        if (AdvancePopupText(false))
            HidePopupText(true);
        PlayClick(true);
    } else {
        PlayClick(false);
    }
    return QS_OK;
}
