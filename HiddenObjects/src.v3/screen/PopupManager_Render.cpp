// Drawing of the narrator line, the popup text and the message, and the wraps of the narrator
// line and the message.
#include <algorithm>
#include <vector>

#include "HiddenObjects/src.v3/core/SharedInfos.h"
#include "HiddenObjects/src.v3/objects/Labels.h"
#include "HiddenObjects/src.v3/objects/ObjectsBase.h"
#include "HiddenObjects/src.v3/screen/PopupManager.h"
#include "HiddenObjects/src.v3/screen/PopupManagerParts.h"
#include "Qualtro3D/3DWorld.h"
#include "Qualtro3D_ToolBox/Font/Font.h"
#include "Qualtro3D_ToolBox/ManagedWorld/StringsManager.h"

using namespace popup;

namespace {

// Room per character of a page that the justification re-flows.
constexpr uint32_t JUSTIFY_ROOM = 8;
// The narrator line uses these flags, so the point given to DrawText is the centre of the text and
// not its corner.
constexpr uint32_t TEXT_CENTRED = TEXT_CENTER_X | TEXT_CENTER_Y;
constexpr uint32_t TEXT_CENTRED_SHADOW = TEXT_CENTER_X | TEXT_CENTER_Y | TEXT_SHADOW;

// The top byte of the colour is replaced by the level, so an alpha held in a text style has no
// effect here. The level is clamped to 0..1 first, which keeps the shifted value within one byte:
// 0.5 gives 127.5, cut to 127, or 0x7F.
C3DColor WithAlpha(C3DColor color, float level)
{
    float a = std::min(std::max(level, 0.0f), 1.0f) * 255.0f;
    return (color & 0x00FFFFFFu) | ((uint32_t)a << 24);
}

// The line breaker takes a 16-bit width, so the value is cut to a whole number and held within
// 1..65535: 0.4 becomes 1 and 70000 becomes 65535. A NaN fails the first comparison and also
// becomes 1.
uint16_t BreakWidth(float width)
{
    return width >= 1.0f ? (width < 65535.0f ? (uint16_t)width : (uint16_t)65535) : (uint16_t)1;
}

// a then b, row vectors: a point goes through a first.
C3DMatrix Multiply(const C3DMatrix& a, const C3DMatrix& b)
{
    C3DMatrix out;
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++) {
            float v = 0.0f;
            // Each cell is a row of a times a column of b. With this layout a translation sits in
            // cells 12, 13 and 14, which is where the narrator text reads its position and the
            // message placement writes its own.
            for (int k = 0; k < 4; k++)
                v += a.m[i * 4 + k] * b.m[k * 4 + j];
            out.m[i * 4 + j] = v;
        }
    return out;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Wraps

std::u16string CPopupManager::BreakText(const std::u16string& text, float width, const STextStyle& style,
                                        uint32_t room) const
{
    // Without a font nothing can be measured, so the text comes back unwrapped rather than lost.
    CVessaFont* font = GetFont();
    if (!font || text.empty())
        return text;
    SharedInfos* shared = m_pContext->m_pSharedInfos;
    float textScale = shared ? shared->m_fTextScale : 1.0f;
    CStringsManager* strings = GetStrings();
    // BreakLines is not told the size of this buffer, so room has to cover every character the
    // wrap can add. Ten characters with a room of 2 give 21 units, the last one for the
    // terminator.
    std::vector<char16_t> out(text.size() * room + 1, 0);
    uint32_t n = font->BreakLines(style.fWidth * textScale, 0.0f, text.c_str(), out.data(), BreakWidth(width),
                                  m_symbols.space, strings ? strings->GetNoBreakAfter() : nullptr,
                                  strings ? strings->GetNoBreakBefore() : nullptr, 0);
    // The count is capped one short of the buffer, so the terminator is never taken as text.
    return std::u16string(out.data(), std::min<size_t>(n, out.size() - 1));
}

std::u16string CPopupManager::WrapNarratorText(const std::u16string& text) const
{
    std::u16string lines = text;
    // Line symbols become line feeds before the wrap, so the breaker sees the forced line ends and
    // starts its width count from real lines.
    std::replace(lines.begin(), lines.end(), m_symbols.line, LINE_FEED);
    SharedInfos* shared = m_pContext->m_pSharedInfos;
    // Without the shared settings there is no width or style to wrap with, so just the line
    // symbols are replaced.
    if (!shared)
        return lines;
    return BreakText(lines, m_pContext->m_nVirtualWidth * shared->m_fPopupTextSizeBorder, shared->m_styleNarrator, 2);
}

// The line is wrapped before it is handed over, and RenderNarrator then draws the stored text as
// it is.
QSTATUS CPopupManager::SetNarratorText(const std::u16string& text, int32_t stringIndex)
{
    // A new line holds its full time again and fades in from the level shown.
    m_narrator.Show(WrapNarratorText(text), stringIndex);
    return QS_OK;
}

// Prepares what RenderPopupMessage draws: the wrapped text and its offset from the top left corner
// of the frame. It reads m_nMessageElement to choose the format, so the owner's element has to be
// set before this call.
QSTATUS CPopupManager::LayoutPopupMessage(int32_t stringIndex)
{
    SharedInfos* shared = m_pContext->m_pSharedInfos;
    std::u16string text = GetString(stringIndex);
    std::replace(text.begin(), text.end(), m_symbols.line, LINE_FEED);
    CObjectsBase* popups = GetPopupsObject();
    CPopupsFrame* frame = GetPopupsFrame();
    int32_t frameElement = frame ? frame->GetPopupElement(POPUP_ELEMENT_MESSAGE_FRAME) : -1;
    // This share of the virtual screen is the box when the frame element is not valid; the format
    // then stays 0.
    float width = m_pContext->m_nVirtualWidth * (shared ? shared->m_fPopupTextSizeBorder : 1.0f);
    float height = m_pContext->m_nVirtualHeight * (shared ? shared->m_fPopupTextSizeBorder : 1.0f);
    int32_t code = 0;
    if (popups && popups->IsValidElement(frameElement)) {
        float rect[4];
        popups->GetElementRect(rect, frameElement, -1, false);
        const float* ls = shared ? shared->m_afLayoutScale : nullptr;
        // Element rectangles are in layout units and text sizes are not, so the box is scaled
        // first: a frame from 100 to 500 with a scale of 1.5 gives a width of 600.
        width = (rect[2] - rect[0]) * (ls ? ls[0] : 1.0f);
        height = (rect[3] - rect[1]) * (ls ? ls[1] : 1.0f);
        code = popups->GetElement((uint32_t)frameElement)->m_nTextFormat;
        // A message tied to an element uses format 2 in place of 4. Both are justified below, so
        // the change matters just for the placement by AlignTextInBox.
        if (code == 4 && m_nMessageElement != -1)
            code = 2;
    }
    const STextStyle style = shared ? shared->m_styleMessage : STextStyle{1.0f, 1.0f, 0xFF000000};
    std::u16string wrapped = BreakText(text, width, style, JUSTIFY_ROOM);
    CVessaFont* font = GetFont();
    float textScale = shared ? shared->m_fTextScale : 1.0f;
    if (font && (code == 2 || code == 4) && !wrapped.empty()) {
        // The justification works in place and can lengthen the text, hence the larger buffer: 100
        // wrapped characters get 801 units. A negative result leaves the plain wrap in use.
        std::vector<char16_t> room(wrapped.size() * JUSTIFY_ROOM + 1, 0);
        std::copy(wrapped.begin(), wrapped.end(), room.begin());
        if (font->FormatLines(room.data(), (uint32_t)room.size(), style.fWidth * textScale, style.fHeight * textScale,
                              m_symbols.space, LINE_FEED) >= 0)
            wrapped = room.data();
    }
    m_afMessageOffset[0] = m_afMessageOffset[1] = m_afMessageOffset[2] = 0.0f;
    if (font) {
        // Measured after the justification, because the alignment has to use the size of the text
        // that is really drawn.
        C3DVector size = font->MeasureText(wrapped.c_str(), style.fWidth * textScale, style.fHeight * textScale);
        AlignTextInBox(code, width, height, size.x, size.y, &m_afMessageOffset[0], &m_afMessageOffset[1]);
    }
    // The stored text is never empty after a layout: an empty string is kept as a single space.
    m_messageText = wrapped.empty() ? std::u16string(1, m_symbols.space) : wrapped;
    m_nMessageString = stringIndex;
    return QS_OK;
}

// ---------------------------------------------------------------------------------------------
// Drawing

void CPopupManager::DrawElementOf(CObjectsBase* object, int32_t element, float alpha)
{
    // An absent object or an invalid index draws nothing, so callers can pass what GetPopupElement
    // returns without testing it.
    if (object && object->IsValidElement(element))
        object->UpdateAndDrawElement(element, alpha);
}

void CPopupManager::DrawLabelLayer(CObjectsBase* labels, int32_t layer)
{
    if (!labels)
        return;
    labels->SetDrawLayer(1);
    labels->DrawElements(layer, true);
}

// Both pointers and the shared settings must exist; Render tests them before the call.
void CPopupManager::RenderNarrator(CObjectsBase* popups, CPopupsFrame* frame)
{
    int32_t anchor = frame->GetPopupElement(POPUP_ELEMENT_NARRATOR);
    CVessaFont* font = GetFont();
    if (!m_narrator.IsShown() || !popups->IsValidElement(anchor))
        return;
    float level = m_narrator.GetLevel();
    // The anchor is drawn before the text, which therefore lies over it, and before its matrix is
    // read below for the text position. The same level fades both.
    DrawElementOf(popups, anchor, level);
    if (!font)
        return;
    SharedInfos* shared = m_pContext->m_pSharedInfos;
    const STextStyle& style = shared->m_styleNarrator;
    const C3DMatrix& m = popups->GetElement((uint32_t)anchor)->m_mWorldView;
    font->DrawText(m_narrator.GetText().c_str(), m.m[12], m.m[13], 0.0f, TEXT_CENTRED, WithAlpha(style.color, level),
                   style.fWidth * shared->m_fTextScale, style.fHeight * shared->m_fTextScale, nullptr, nullptr, 0);
}

// Draws from back to front: frame, label layers, decoration, label items, page buttons, then the
// text. Changing the order changes what covers what.
void CPopupManager::RenderPopupText(CObjectsBase* popups, CPopupsFrame* frame)
{
    int32_t frameElement = frame->GetPopupElement(POPUP_ELEMENT_FRAME);
    if (!IsPopupTextShown() || !popups->IsValidElement(frameElement))
        return;
    bool previous = m_pages->HasPrevious();
    // The message sets its own combination of buttons on the same frame object, so the state is
    // set again here before anything is drawn.
    frame->SetPageButtons(previous, true, false);
    DrawElementOf(popups, frameElement, 1.0f);
    CObjectsBase* labels = m_nLabelGroup >= 0 ? GetLabelsObject() : nullptr;
    if (labels) {
        DrawLabelLayer(labels, LABEL_LAYER_ALL);
        DrawLabelLayer(labels, LABEL_LAYER_DOCKED);
    }
    DrawElementOf(popups, frame->GetPopupElement(POPUP_ELEMENT_DECORATION), 1.0f);
    if (labels)
        DrawLabelLayer(labels, LABEL_LAYER_ITEMS);
    DrawElementOf(popups, frame->GetPopupElement(POPUP_ELEMENT_NEXT), 1.0f);
    if (previous)
        DrawElementOf(popups, frame->GetPopupElement(POPUP_ELEMENT_PREVIOUS), 1.0f);

    CVessaFont* font = GetFont();
    if (!font)
        return;
    SharedInfos* shared = m_pContext->m_pSharedInfos;
    const STextStyle& style = shared->m_stylePopup;
    // Just the part of the page revealed so far is copied, which is how the typewriter effect
    // reaches the screen.
    std::u16string page(GetDisplayedPage(), GetRevealedLength());
    const float scale = style.fWidth * shared->m_fTextScale, line = style.fHeight * shared->m_fTextScale;
    // Without a label box the text is centred on the middle of the virtual screen, with a shadow.
    float x = m_pContext->m_nVirtualWidth / 2.0f, y = m_pContext->m_nVirtualHeight / 2.0f;
    uint32_t flags = TEXT_CENTRED_SHADOW;
    const LabelRecord* label = labels ? GetLabel(m_nLabelGroup) : nullptr;
    int32_t box = label ? LabelLook(label).frame : -1;
    if (labels && labels->IsValidElement(box)) {
        float rect[4];
        labels->GetElementRect(rect, box, -1, false);
        // In a label box the text starts from the scaled top left corner plus the stored offset: a
        // left edge of 100, a scale of 2 and an offset of 30 give x = 230. The flags are cleared
        // because this point is a corner, not a centre.
        x = rect[0] * shared->m_afLayoutScale[0] + m_afTextOffset[0];
        y = rect[1] * shared->m_afLayoutScale[1] + m_afTextOffset[1];
        flags = 0;
    }
    font->DrawText(page.c_str(), x, y, 0.0f, flags, style.color, scale, line, nullptr, nullptr, 0);
}

void CPopupManager::Render()
{
    CObjectsBase* popups = GetPopupsObject();
    // The frame is the same object seen through another type. A null object gives a null frame, so
    // the test below covers both.
    CPopupsFrame* frame = dynamic_cast<CPopupsFrame*>(popups);
    if (!popups || !frame || !m_pContext->m_pSharedInfos)
        return;
    RenderNarrator(popups, frame);
    RenderPopupText(popups, frame);
}

// Takes the index of an object and draws only when it is the owner of the message, so the message
// gets its place in the drawing order from its owner.
void CPopupManager::RenderPopupMessage(int32_t objectIndex)
{
    CObjectsBase* popups = GetPopupsObject();
    CPopupsFrame* frame = dynamic_cast<CPopupsFrame*>(popups);
    SharedInfos* shared = m_pContext->m_pSharedInfos;
    if (objectIndex != m_nMessageOwner || !IsPopupMessageShown() || !frame || !shared)
        return;
    frame->SetPageButtons(false, false, true);
    const float* ls = shared->m_afLayoutScale;
    int32_t frameElement = frame->GetPopupElement(POPUP_ELEMENT_MESSAGE_FRAME);
    float rect[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    if (popups->IsValidElement(frameElement)) {
        popups->GetElementRect(rect, frameElement, -1, false);
        // Even entries are horizontal and odd ones vertical, so i & 1 picks the matching scale.
        for (int i = 0; i < 4; i++)
            rect[i] *= ls[i & 1];
    }
    // Over an owner item the frame is centred on it and scaled down to fit.
    m_messagePlacement = {1.0f, (rect[0] + rect[2]) / 2.0f, (rect[1] + rect[3]) / 2.0f, (rect[0] + rect[2]) / 2.0f,
                          (rect[1] + rect[3]) / 2.0f};
    // The placement set above has scale 1 and the frame's own centre as target, so without a valid
    // owner element the frame stays where it is.
    CObjectsBase* owner = GetObject(m_nMessageOwner);
    if (owner && owner->IsValidElement(m_nMessageElement)) {
        float ownerRect[4];
        owner->GetElementRect(ownerRect, m_nMessageElement, -1, false);
        for (int i = 0; i < 4; i++)
            ownerRect[i] *= ls[i & 1];
        m_messagePlacement = PlaceMessageFrame(rect, ownerRect);
    }
    const SMessagePlacement& p = m_messagePlacement;
    const C3DMatrix base = shared->m_matPopup;
    // Scales about the frame's centre and moves that centre to the target. With a scale of 0.5, a
    // frame centre of 400 and a target of 600 the translation is 600 - 200 = 400, and the point
    // 400 lands on 200 + 400 = 600.
    C3DMatrix place = {{p.scale, 0, 0, 0, 0, p.scale, 0, 0, 0, 0, 1, 0, p.centreX - p.scale * p.frameX,
                        p.centreY - p.scale * p.frameY, 0, 1}};
    // The placement goes first and the usual popup matrix second. The matrix is shared, so it must
    // be put back once the message elements are drawn.
    shared->m_matPopup = Multiply(place, base);
    uint32_t count = 0;
    const int32_t* elements = frame->GetMessageElements(&count);
    for (uint32_t i = 0; elements && i < count; i++)
        DrawElementOf(popups, elements[i], m_fMessageLevel);
    shared->m_matPopup = base;

    CVessaFont* font = GetFont();
    if (!font)
        return;
    const STextStyle& style = shared->m_styleMessage;
    // The corner of the placed frame is worked out by hand, as the text does not go through the
    // matrix. A left edge of 200, a frame centre of 400, a target of 500 and a scale of 0.5 give
    // 500 - 100 = 400, before the offset is added.
    float left = p.centreX + (rect[0] - p.frameX) * p.scale + m_afMessageOffset[0];
    float top = p.centreY + (rect[1] - p.frameY) * p.scale + m_afMessageOffset[1];
    font->DrawText(m_messageText.c_str(), left, top, 0.0f, 0, WithAlpha(style.color, m_fMessageLevel),
                   style.fWidth * shared->m_fTextScale, style.fHeight * shared->m_fTextScale, nullptr, nullptr, 0);
}
