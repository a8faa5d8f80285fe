// Tutorial bubble: its fades, its layout and drawing (frame, arrow, texts), and the pointer in it.
#include "HiddenObjects/src.v3/screen/TutoManager.h"

#include <cmath>

#include "HiddenObjects/src.v3/core/SharedInfos.h"
#include "HiddenObjects/src.v3/objects/ExtraDimTextString.h"
#include "HiddenObjects/src.v3/objects/ObjectsBase.h"
#include "Qualtro3D/3DMath.h"
#include "Qualtro3D/3DWorld.h"

namespace {

constexpr float PI = 3.14159265f;
// Common strings of the skip caption and of the close prompt (question and two answers).
constexpr int32_t STRING_SKIP = 121;
constexpr int32_t STRING_PROMPT = 122;
constexpr int32_t STRING_TURN_OFF = 72;
constexpr int32_t STRING_CONTINUE = 73;
// The arrow's distance from its item, in arrow sizes.
constexpr float ARROW_DISTANCE = 1.05f;
// Part of the text rectangle's height the skip caption takes, at its bottom.
constexpr float SKIP_SHARE = 0.2f;

// TutoStyle falls back on this when there is no context or no shared infos, so layout and drawing
// still get a size and a colour.
const STextStyle kNoStyle = {30.0f, 30.0f, 0xFFFFFFFF};

const STextStyle& TutoStyle(WorldContext* context)
{
    const SharedInfos* s = context ? context->m_pSharedInfos : nullptr;
    return s ? s->m_styleTuto : kNoStyle;
}

// What the frame object adds to an element's place beyond its rectangle: its current named
// position and its running offset.
C3DVector FrameOffset(const CObjectsBase* frame)
{
    C3DVector o = frame->m_vPositionMove;
    // Index 0 adds nothing here; only indices from 1 up to the count move the rectangle. The upper
    // bound matters because LayoutStepText copies the index from the step unchecked. With a
    // running offset of 10 in x and a named position of 5, the result is 15.
    if (frame->m_nCurrentPosition > 0 && (uint32_t)frame->m_nCurrentPosition < frame->m_nPositionCount) {
        const SNamedPosition& p = frame->m_pPositions[frame->m_nCurrentPosition];
        o = {o.x + p.x, o.y + p.y, o.z + p.z};
    }
    return o;
}

// The rectangle of an element or of one of its zones, moved with the frame.
STextRect FrameRect(const CObjectsBase* frame, int32_t element, int32_t zone)
{
    // Left, top, right, bottom: x goes to entries 0 and 2, y to 1 and 3, so the size is kept and
    // the z of the offset is dropped.
    float r[4];
    frame->GetElementRect(r, element, zone, false);
    const C3DVector o = FrameOffset(frame);
    return {r[0] + o.x, r[1] + o.y, r[2] + o.x, r[3] + o.y};
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Fades

bool CTutoManager::IsStepObject(int32_t objectIndex) const
{
    // A step without an item object matches no index, not even a negative one. UpdateFade and
    // RenderStep both rely on this test, so the bubble fades and draws only in the turn of the
    // object that holds the step's item.
    return m_nState != TUTO_STATE_IDLE && m_current.nItemObject >= 0 && m_current.nItemObject == objectIndex;
}

void CTutoManager::SetFrameAlpha(float alpha)
{
    if (CObjectsBase* frame = GetFrameObject())
        frame->m_fOpacity = alpha;
}

// m_fTimer changes meaning with the state: time left during the delay, opacity from 0 to 1 during
// the fades. With a fade speed of 2 and a frame step of 0.3, fading in gives 0.6, then 1.2, which
// is cut to 1 and moves the state to SHOWN.
void CTutoManager::UpdateFade(int32_t objectIndex)
{
    if (!IsStepObject(objectIndex))
        return;
    const float step = (float)m_pContext->m_dFrameStep;
    switch (m_nState) {
    case TUTO_STATE_DELAY:
        m_fTimer -= step;
        if (m_fTimer < 0.0f) {
            m_nState = TUTO_STATE_FADING_IN;
            // The overshoot below zero is dropped, because the same timer now starts counting the
            // opacity from 0.
            m_fTimer = 0.0f;
        }
        SetFrameAlpha(0.0f);
        break;
    case TUTO_STATE_FADING_IN:
        m_fTimer += m_fFadeSpeed * step;
        if (m_fTimer > 1.0f) {
            m_nState = TUTO_STATE_SHOWN;
            m_fTimer = 1.0f;
        }
        SetFrameAlpha(m_fTimer);
        break;
    case TUTO_STATE_SHOWN:
        SetFrameAlpha(1.0f);
        break;
    case TUTO_STATE_FADING_OUT:
        m_fTimer -= m_fFadeSpeed * step;
        if (m_fTimer >= 0.0f) {
            SetFrameAlpha(m_fTimer);
        } else {
            SetFrameAlpha(0.0f);
            m_fTimer = 0.0f;
            m_nState = TUTO_STATE_IDLE;
            // Raised once per fade-out: the state is now IDLE, so IsStepObject refuses the next
            // call.
            m_bAdvance = 1;
        }
        break;
    default:
        break;
    }
}

// ---------------------------------------------------------------------------------------------
// Layout

QSTATUS CTutoManager::UpdateComponents()
{
    if (m_nState == TUTO_STATE_IDLE)
        return QS_OK;
    CObjectsBase* frame = GetFrameObject();
    if (!frame)
        return QS_FAIL;
    // The frame's layout and model come first, as the three texts are placed from the rectangles
    // of its elements. The results of the skip caption and the prompt are ignored; only the step
    // text decides the status.
    if (!frame->m_bLaidOut)
        frame->UpdateComponents();
    if (!frame->IsModelLoaded() && QFailed(frame->LoadReleaseModel(frame->m_nObjectIndex)))
        return QS_FAIL;
    LayoutSkipCaption();
    LayoutPrompt();
    if (m_current.nItemObject >= 0)
        return LayoutStepText(m_current);
    return QS_OK;
}

QSTATUS CTutoManager::LayoutStepText(const TutoStep& step)
{
    CObjectsBase* frame = GetFrameObject();
    const int32_t text = GetFramePiece(TUTO_PIECE_TEXT);
    if (!frame || text < 0 || !m_pStepText)
        return QS_FAIL;
    // Must be set before FrameRect is called below, since FrameOffset reads it to place the text.
    frame->m_nCurrentPosition = step.nPosition;
    const STextStyle& style = TutoStyle(m_pContext);
    m_pStepText->Clear();
    return m_pStepText->BuildFromId(step.nText, false, TEXTALIGN_CENTRE, TEXTLINE_CLICK, 0, TEXTMODE_SHRINK_ARROWS,
                                    TextFont(), style.fWidth, style.fHeight,
                                    FrameRect(frame, text, frame->GetElement((uint32_t)text)->m_nTextZone), frame, text,
                                    nullptr);
}

QSTATUS CTutoManager::LayoutSkipCaption()
{
    CObjectsBase* frame = GetFrameObject();
    const int32_t text = GetFramePiece(TUTO_PIECE_TEXT);
    if (!m_pSkipText)
        return QS_FAIL;
    // Cleared before the zone is examined, so a frame without a usable text zone shows no caption
    // instead of an old one. That case counts as success.
    m_pSkipText->Clear();
    const int32_t zone = frame && text >= 0 ? frame->GetElement((uint32_t)text)->m_nTextZone : -1;
    if (zone < 0 || !frame->m_pZones || (uint32_t)zone >= frame->m_nZoneCount)
        return QS_OK;
    STextRect rect = FrameRect(frame, text, zone);
    // Only the top edge moves. With top 100 and bottom 200 it becomes 200 - 100 * 0.2 = 180,
    // leaving the strip from 180 to 200.
    rect.top = rect.bottom - (rect.bottom - rect.top) * SKIP_SHARE;
    const STextStyle& style = TutoStyle(m_pContext);
    return m_pSkipText->BuildFromId(STRING_SKIP, true, TEXTALIGN_RIGHT, TEXTLINE_CLICK | TEXTLINE_HOVER, 1,
                                    TEXTMODE_ZONES, TextFont(), style.fWidth,
                                    style.fHeight, rect, frame, text, nullptr);
}

QSTATUS CTutoManager::LayoutPrompt()
{
    CObjectsBase* frame = GetFrameObject();
    const int32_t text = GetFramePiece(TUTO_PIECE_TEXT);
    if (!m_pPromptText)
        return QS_FAIL;
    m_pPromptText->Clear();
    if (!frame || text < 0)
        return QS_FAIL;
    // Only the two answers react to the pointer; the question has no flags. The last field of an
    // answer is the code that OnClickInBubble compares with the result of OnClick.
    const uint8_t answer = TEXTLINE_CLICK | TEXTLINE_HOVER;
    const STextRecord records[3] = {
        {STRING_PROMPT, 1, TEXTALIGN_CENTRE, 0.5f, 0, 0},
        {STRING_TURN_OFF, 1, TEXTALIGN_CENTRE, 0.25f, answer, TUTO_PROMPT_TURN_OFF},
        {STRING_CONTINUE, 1, TEXTALIGN_CENTRE, 0.25f, answer, TUTO_PROMPT_CONTINUE},
    };
    const STextStyle& style = TutoStyle(m_pContext);
    return m_pPromptText->BuildFromRecords(
        records, 3, TEXTMODE_ZONES, TextFont(), style.fWidth, style.fHeight,
        FrameRect(frame, text, frame->GetElement((uint32_t)text)->m_nTextZone), frame, text, nullptr);
}

// ---------------------------------------------------------------------------------------------
// Drawing

void CTutoManager::RenderStep(int32_t objectIndex)
{
    CObjectsBase* frame = GetFrameObject();
    if (!IsStepObject(objectIndex) || !frame || !frame->IsModelLoaded())
        return;
    DrawFrame(frame);
    // The whole mask is compared, so an arrow needs every bit of TUTO_ITEM_ARROW. The frame is
    // drawn again after the arrow to cover it where they overlap, and the texts come last to stay
    // on top.
    if (m_current.HasItem() && (m_current.nItemFlags & TUTO_ITEM_ARROW) == TUTO_ITEM_ARROW) {
        DrawArrow(frame);
        DrawFrame(frame);
    }
    DrawTexts(frame);
}

void CTutoManager::DrawFrame(CObjectsBase* frame)
{
    for (int32_t piece = 0; piece < TUTO_FRAME_PIECES; piece++) {
        // The close button disappears while the prompt is open; OnClickInBubble and
        // OnMouseMoveInBubble skip its hit test under the same condition.
        if (piece == TUTO_PIECE_CLOSE && m_bPrompt)
            continue;
        const int32_t index = GetFramePiece(piece);
        const SElementInfo* e = index >= 0 ? frame->GetElement((uint32_t)index) : nullptr;
        if (e && !(e->m_nFlags & ELEMENT_HIDDEN))
            frame->UpdateAndDrawElement(index, 1.0f);
    }
}

// Aims from the text piece to the item, then builds the arrow's matrices around the item instead
// of the frame. It leaves without drawing if the anchor, the item or the arrow piece is absent.
void CTutoManager::DrawArrow(CObjectsBase* frame)
{
    const int32_t anchor = GetFramePiece(TUTO_PIECE_TEXT);
    const int32_t arrow = GetFramePiece(TUTO_PIECE_ARROW);
    CObjectsBase* itemObject = GetObject(m_current.nItemObject);
    SElementInfo* item = itemObject ? itemObject->GetElement((uint32_t)m_current.nItemElement) : nullptr;
    SElementInfo* arrowElement = arrow >= 0 ? frame->GetElement((uint32_t)arrow) : nullptr;
    if (anchor < 0 || !item || !arrowElement)
        return;
    if (item->m_nEffect == EFFECT_GLOBAL_DIM)
        itemObject->RefreshGlobalDim();
    // An item outside the draw passes may not have had its matrices computed this frame, and the
    // angle and the place below are read from them.
    if (item->m_nDrawPass == DRAWPASS_NONE && !item->m_bTransformDone)
        itemObject->UpdateElementTransform(m_current.nItemElement, 1.0f, false);
    frame->UpdateElementTransform(anchor, 1.0f, true);

    C3DMath* math = WorldMath(m_pContext);
    const SElementInfo* anchorElement = frame->GetElement((uint32_t)anchor);
    C3DVector from, to, at;
    // The direction is taken in view space because the bubble and the item can belong to objects
    // with different views. The place is taken from the item's world matrix, as the item's view is
    // applied at the end.
    math->GetTranslation(&from, &anchorElement->m_mWorldView);
    math->GetTranslation(&to, &item->m_mWorldView);
    math->GetTranslation(&at, &item->m_mWorld);
    float angle = std::atan2(to.y - from.y, to.x - from.x);
    if (angle < 0.0f)
        angle += 2.0f * PI;

    // The arrow's own placement is cancelled; it sits beside the item, pointing at it.
    if (arrowElement->m_pPositions && arrowElement->m_nPositionCount) {
        C3DVector framePosition;
        frame->GetPosition(&framePosition);
        const C3DVector own = {arrowElement->m_vPivot.x + arrowElement->m_vScreenOffset.x,
                               arrowElement->m_vPivot.y + arrowElement->m_vScreenOffset.y,
                               arrowElement->m_vPivot.z + arrowElement->m_vScreenOffset.z};
        // Entry 0 is overwritten at each draw with the negated sum of pivot, screen offset and
        // frame position. With 10, 5 and 100 in x it becomes -115, which brings the total back to
        // 0.
        SNamedPosition& p = arrowElement->m_pPositions[0];
        p.x = -(own.x + framePosition.x);
        p.y = -(own.y + framePosition.y);
        p.z = -(own.z + framePosition.z);
    }
    frame->UpdateElementTransform(arrow, 1.0f, true);
    C3DMatrix place;
    math->Identity(&place);
    math->Translate(&place, at.x, at.y, at.z);
    // The quarter turn puts the arrow on the bubble's side of the item. For an item straight to
    // the right the angle is 0, and an offset (0, d) turned by 90 degrees becomes (-d, 0), to the
    // item's left.
    math->RotateZ(&place, angle + PI / 2.0f);
    math->TranslateY(&place, ARROW_DISTANCE * arrowElement->m_fHeight);
    math->Multiply(&arrowElement->m_mWorld, &arrowElement->m_mWorld, &place);
    // Uses the view of the item's object, not the frame's, so the arrow follows the item. Updating
    // the arrow's transform after this point would undo the placement.
    math->Multiply(&arrowElement->m_mWorldView, &arrowElement->m_mWorld,
                   itemObject->GetElementViewMatrix(m_current.nItemElement));
    frame->DrawElement(arrow);
}

void CTutoManager::DrawTexts(CObjectsBase* frame)
{
    float alpha = frame->m_fOpacity * 255.0f;
    // Clamped before the cast, since converting a float outside the integer's range is undefined.
    // The style's own alpha is masked out: opacity 0.5 gives 127, so 0xFFFFFFFF becomes
    // 0x7FFFFFFF.
    alpha = alpha <= 0.0f ? 0.0f : (alpha >= 255.0f ? 255.0f : alpha);
    const C3DColor color = (TutoStyle(m_pContext).color & 0x00FFFFFFu) | ((uint32_t)alpha << 24);
    const bool skippable = (m_current.nExitFlags & TUTO_EXIT_SKIPPABLE) != 0;
    if (m_bPrompt && skippable) {
        m_pPromptText->Draw(color, nullptr, 0);
        return;
    }
    m_pStepText->Draw(color, nullptr, 0);
    if (skippable)
        m_pSkipText->Draw(color, nullptr, 0);
}

// ---------------------------------------------------------------------------------------------
// The pointer in the bubble

void CTutoManager::ToFrameSpace(CObjectsBase* frame, float x, float y, float* lx, float* ly) const
{
    const int32_t text = GetFramePiece(TUTO_PIECE_TEXT);
    C3DMath* math = WorldMath(m_pContext);
    C3DMatrix inverse;
    // The text objects are hit-tested in the text piece's space, so the pointer goes back through
    // that piece's view matrix, or the frame's if the piece is absent. HitsClose takes the
    // unconverted coordinates.
    math->Inverse(&inverse, nullptr, text >= 0 ? frame->GetElementViewMatrix(text) : frame->GetViewMatrix());
    C3DVector local;
    math->TransformCoord(&local, x, y, 0.0f, &inverse);
    *lx = local.x;
    *ly = local.y;
}

bool CTutoManager::HitsClose(CObjectsBase* frame, float x, float y)
{
    const int32_t close = GetFramePiece(TUTO_PIECE_CLOSE);
    C3DVector hit;
    return close >= 0 && QSucceeded(frame->HitTestElement(x, y, close, &hit, 0.0f, -1, nullptr, nullptr));
}

QSTATUS CTutoManager::OpenPrompt()
{
    m_bPrompt = 1;
    LayoutPrompt();
    // The bubble fades in again with the prompt in place of the step text.
    StartFadeIn();
    return QS_OK;
}

QSTATUS CTutoManager::AnswerPrompt(int32_t answer)
{
    if (!m_bPrompt)
        return QS_FAIL;
    if (answer == TUTO_PROMPT_TURN_OFF) {
        m_bOff = 1;
        // The same flag that the end of a fade-out raises, so turning off moves on without waiting
        // for a fade.
        m_bAdvance = 1;
        return QS_OK;
    }
    if (answer != TUTO_PROMPT_CONTINUE)
        return QS_FAIL;
    m_bPrompt = 0;
    StopStep(false);
    if (QSucceeded(ShowNextStep())) {
        // Skips the delay and the fade-in: the player was already looking at the bubble, so the
        // next UpdateFade sets full opacity.
        m_nState = TUTO_STATE_SHOWN;
        m_fTimer = 0.0f;
    }
    return QS_OK;
}

// Order of priority: the prompt's answers, the close button, the step text, the skip caption, then
// leaving the step. A click on an open prompt that misses both answers returns QS_FAIL and does
// not end the step.
QSTATUS CTutoManager::OnClickInBubble(float x, float y, int32_t pointer)
{
    CObjectsBase* frame = GetFrameObject();
    if (!frame || !m_pStepText)
        return QS_FAIL;
    float lx, ly;
    ToFrameSpace(frame, x, y, &lx, &ly);
    const bool skippable = (m_current.nExitFlags & TUTO_EXIT_SKIPPABLE) != 0;
    if (m_bPrompt && skippable) {
        const QSTATUS zone = m_pPromptText->OnClick(lx, ly, pointer);
        if (zone == TUTO_PROMPT_TURN_OFF || zone == TUTO_PROMPT_CONTINUE)
            return AnswerPrompt(zone);
    }
    if (!m_bPrompt) {
        if (HitsClose(frame, x, y)) {
            // Clears the three buttons so that code reading them later in the frame does not act
            // on the same click.
            for (int b = 0; b < 3; b++)
                m_pContext->m_abButtonReleased[b] = m_pContext->m_abButtonPressed[b] = 0;
            return OpenPrompt();
        }
        if (QSucceeded(m_pStepText->OnClick(lx, ly, pointer)))
            return QS_OK;
        if (skippable && QSucceeded(m_pSkipText->OnClick(lx, ly, pointer))) {
            if (m_services.tuto)
                m_services.tuto->KeepTutorialOff();
            return OpenPrompt();
        }
    }
    if (!m_current.bExiting && !m_bPrompt && (m_bOff || (m_current.nExitFlags & TUTO_EXIT_CLICK_IN)))
        return RequestStepExit();
    return QS_FAIL;
}

QSTATUS CTutoManager::OnMouseMoveInBubble(float x, float y, void*)
{
    CObjectsBase* frame = GetFrameObject();
    if (!frame || !m_pStepText)
        return QS_FAIL;
    // Returns before ResetCursor, so the cursor is left alone over the close button. Elsewhere it
    // is reset first, and the text lines are asked about the hover afterwards.
    if (!m_bPrompt && HitsClose(frame, x, y))
        return QS_OK;
    if (m_services.tuto)
        m_services.tuto->ResetCursor();
    float lx, ly;
    ToFrameSpace(frame, x, y, &lx, &ly);
    const bool skippable = (m_current.nExitFlags & TUTO_EXIT_SKIPPABLE) != 0;
    if (m_bPrompt && skippable)
        return m_pPromptText->OnMouseOver(lx, ly, nullptr);
    if (QSucceeded(m_pStepText->OnMouseOver(lx, ly, nullptr)))
        return QS_OK;
    return skippable ? m_pSkipText->OnMouseOver(lx, ly, nullptr) : QS_FAIL;
}
