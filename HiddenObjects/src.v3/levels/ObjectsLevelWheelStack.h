// The wheel stack level: discs that turn, slots whose pieces are drawn in their place (turning
// with their disc), pieces moved along links by clicks or drags, "reset" back to the registered
// layout, and the record in the profile.
#pragma once

#include "HiddenObjects/src.v3/levels/ObjectsLevelBase.h"
#include "HiddenObjects/src.v3/levels/WheelStackBoard.h"

class CChunkSync;

class CObjectsLevelWheelStack : public CObjectsLevelBase, private CWheelStackGeometry {
public:
    CObjectsLevelWheelStack(WorldContext* context, int32_t objectIndex, int32_t constructValue = 0);

    QSTATUS Release() override;
    QSTATUS Update() override;
    // A disc is placed at its wheel's angle; a piece is placed only by the slot that holds it.
    QSTATUS UpdateElementTransform(int32_t index, float opacity, bool forceVisible) override;
    QSTATUS DrawElement(int32_t index) override;
    QSTATUS OnMouseDown(float x, float y, int flag) override;
    QSTATUS OnMouseMove(float x, float y, int flag) override;
    QSTATUS OnMouseUp(float x, float y, int flag) override;
    QSTATUS OnClick(float x, float y, int flag) override;
    QSTATUS PrepareStart() override;
    QSTATUS PrepareRun() override;
    QSTATUS CheatStep(bool next) override;
    QSTATUS LoadFromProfile(CChunk* chunk) override;
    QSTATUS SaveExtraToProfile(CChunkDocument* document, CChunk* chunk) override;
    QSTATUS ExecuteCommand(const char* word) override;
    QSTATUS SetObjectParameters(ScriptCallRecord* call) override;
    QSTATUS SetObjectExtraRender(ScriptCallRecord* call) override;

    CWheelStackBoard& Board() { return m_board; }
    const CWheelStackBoard& Board() const { return m_board; }
    // Where an element is drawn on the screen (its world-view matrix's origin), for tests and tools.
    void ElementOnScreen(int32_t index, float* x, float* y) const;

private:
    void SlotPosition(int32_t element, float out[3]) override;
    QSTATUS RegisterGroup(ScriptCallRecord* call, const char* words);
    QSTATUS RegisterSubGroups(ScriptCallRecord* call, const char* words);
    QSTATUS RegisterSlots(ScriptCallRecord* call, const char* words);
    QSTATUS LinkGroups(ScriptCallRecord* call, const char* words);
    bool TakesPointer() const;
    int32_t PickedElement(float x, float y);
    float PointerAngle(int32_t disc, float x, float y);
    void PlayFeedback(const SWheelStackOutcome& outcome);
    QSTATUS DrawSlot(int32_t index, uint32_t tag, float opacity);
    bool SyncRecord(CChunkSync& s, CWheelStackBoard& board);

    CWheelStackBoard m_board;
    float m_fPressAngle;   // the press point's angle about the dragged disc
};
