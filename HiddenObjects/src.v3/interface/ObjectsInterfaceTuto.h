// The tutorial bubble's frame (its pieces are laid out and drawn by the tutorial manager, which
// also takes its clicks and hover tests) and the plain buttons object.
#pragma once

#include <cstdint>

#include "HiddenObjects/src.v3/screen/TutoManager.h"
#include "HiddenObjects/src.v3/interface/ObjectsInterfaceBase.h"

class CObjectsInterfaceTuto : public CObjectsInterfaceBase, public CTutoFrame {
public:
    CObjectsInterfaceTuto(WorldContext* context, int32_t objectIndex, int32_t constructValue = 0);

    // The tutorial manager updates and draws the frame.
    QSTATUS Update() override { return QS_OK; }
    void Render() override {}
    // A click on a clickable piece goes to the tutorial manager.
    QSTATUS OnClick(float x, float y, int flag) override;
    // The tutorial manager's hover test.
    QSTATUS UpdateCursor(float x, float y, void* result) override;
    // QS_FAIL while a piece is unset.
    QSTATUS PrepareRun() override;
    // The value must name an element; the piece keys ("tuto_background" ... "tuto_arrow") store
    // it, other keys are accepted without effect.
    QSTATUS SetObjectParameters(ScriptCallRecord* call) override;

    int32_t GetFramePiece(int32_t piece) const override;

    int32_t m_anPieces[TUTO_PIECE_COUNT];
};

// Buttons whose behaviour comes from the object's script and the item handling alone.
class CObjectsInterfaceButtons : public CObjectsInterfaceBase {
public:
    CObjectsInterfaceButtons(WorldContext* context, int32_t objectIndex, int32_t constructValue = 0)
        : CObjectsInterfaceBase(context, OBJECT_KIND_BUTTONS, objectIndex, constructValue) {}
};
