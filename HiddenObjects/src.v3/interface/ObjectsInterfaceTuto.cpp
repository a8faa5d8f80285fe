/*
 * Links the tutorial frame object to the bubble registered in the context's object hosts: clicks
 * and hover tests are passed on to it. Script parameters store one element index per frame piece,
 * PrepareRun refuses to run while one is missing, and GetFramePiece hands them out.
 */
#include "HiddenObjects/src.v3/interface/ObjectsInterfaceTuto.h"

#include <cstring>

#include "HiddenObjects/src.v3/core/ObjectHosts.h"
#include "HiddenObjects/src.v3/screen/ScreenControls.h"
#include "HiddenObjects/src.v3/script/ScriptBuiltins.h"

namespace {

// Parameter keys of the pieces, in piece order.
const char* const TutoPieceKeys[TUTO_PIECE_COUNT] = {
    "tuto_background", "tuto_top_left", "tuto_top",    "tuto_top_right", "tuto_right", "tuto_bottom_right",
    "tuto_bottom",     "tuto_bottom_left", "tuto_left", "tuto_center",    "tuto_close", "tuto_arrow",
};

ITutoBubble* TutoBubbleOf(WorldContext* context)
{
    return GetObjectHosts(context).tuto;
}

}  // namespace

CObjectsInterfaceTuto::CObjectsInterfaceTuto(WorldContext* context, int32_t objectIndex, int32_t constructValue)
    : CObjectsInterfaceBase(context, OBJECT_KIND_TUTO, objectIndex, constructValue)
{
    // -1 marks a piece as unset, which is what PrepareRun tests for.
    for (int32_t& piece : m_anPieces)
        piece = -1;
}

// A click the base class refuses never reaches the bubble. Once accepted it counts as handled,
// whatever the bubble does and even without one.
QSTATUS CObjectsInterfaceTuto::OnClick(float x, float y, int flag)
{
    if (QFailed(CObjectsInterfaceBase::OnClick(x, y, flag)))
        return QS_FAIL;
    if (ITutoBubble* tuto = TutoBubbleOf(m_pContext))
        tuto->ClickInBubble(x, y, flag);
    return QS_OK;
}

QSTATUS CObjectsInterfaceTuto::UpdateCursor(float x, float y, void* result)
{
    ITutoBubble* tuto = TutoBubbleOf(m_pContext);
    return tuto && QSucceeded(tuto->MoveInBubble(x, y, result)) ? QS_OK : QS_FAIL;
}

QSTATUS CObjectsInterfaceTuto::PrepareRun()
{
    for (int32_t piece : m_anPieces)
        if (piece == -1)
            return QS_FAIL;
    return QS_OK;
}

// The base class gets the call first, and only QS_NOTHANDLED lets it continue here. The value is
// checked before the key, so a bad element fails even under an unknown key.
QSTATUS CObjectsInterfaceTuto::SetObjectParameters(ScriptCallRecord* call)
{
    QSTATUS base = CObjectsInterfaceBase::SetObjectParameters(call);
    if (base != QS_NOTHANDLED)
        return base;
    const int32_t element = ElementOfValue(call);
    if (element < 0)
        return QS_FAIL;
    const char* key = CallText(call, 0);
    for (int32_t piece = 0; piece < TUTO_PIECE_COUNT; piece++)
        if (std::strcmp(TutoPieceKeys[piece], key) == 0)
            m_anPieces[piece] = element;
    return QS_HANDLED;
}

int32_t CObjectsInterfaceTuto::GetFramePiece(int32_t piece) const
{
    return piece >= 0 && piece < TUTO_PIECE_COUNT ? m_anPieces[piece] : -1;
}
