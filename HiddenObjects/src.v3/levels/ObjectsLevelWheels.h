// The concentric-rings level: the board item's picture replaced by rings cut from their own
// pictures, turned by clicks or drags around the board's centre, started by "reset" and kept in
// the profile.
#pragma once

#include "HiddenObjects/src.v3/levels/ObjectsLevelBase.h"
#include "HiddenObjects/src.v3/levels/WheelsBoard.h"

class CChunkSync;

class CObjectsLevelWheels : public CObjectsLevelBase {
public:
    CObjectsLevelWheels(WorldContext* context, int32_t objectIndex, int32_t constructValue = 0);
    ~CObjectsLevelWheels() override;

    QSTATUS Load() override;
    QSTATUS Release() override;
    QSTATUS Update() override;
    QSTATUS DrawElement(int32_t index) override;
    QSTATUS OnMouseDown(float x, float y, int flag) override;
    QSTATUS OnMouseMove(float x, float y, int flag) override;
    QSTATUS OnMouseUp(float x, float y, int flag) override;
    QSTATUS OnClick(float x, float y, int flag) override;
    QSTATUS PrepareStart() override;
    QSTATUS PrepareRun() override;
    QSTATUS CheatStep(bool next) override;
    QSTATUS ReleaseModel(bool force) override;
    QSTATUS LoadFromProfile(CChunk* chunk) override;
    QSTATUS SaveExtraToProfile(CChunkDocument* document, CChunk* chunk) override;
    QSTATUS ExecuteCommand(const char* word) override;
    QSTATUS SetObjectParameters(ScriptCallRecord* call) override;
    QSTATUS SetObjectExtraRender(ScriptCallRecord* call) override;

    CWheelsBoard& Board() { return m_board; }
    const CWheelsBoard& Board() const { return m_board; }
    int32_t BoardElement() const { return m_nBoardElement; }
    C3DObject* RingMesh() const { return m_pRings; }
    // One quad per ring, each with its own picture; the board's radius for the ring bands.
    QSTATUS BuildRingMesh();
    // A screen point at distance fraction (of the board's radius) and angle (radians, clockwise
    // on the screen from the right) from the board's centre, for tests and tools.
    void BoardPointOnScreen(float fraction, float angle, float* x, float* y);

private:
    QSTATUS RegisterRing(ScriptCallRecord* call, const char* words);
    QSTATUS LinkRings(ScriptCallRecord* call, const char* words);
    QSTATUS RequireMesh();
    bool TakesPointer() const;
    // No element or the board item under the point.
    bool PicksBoard(float x, float y);
    void ToBoard(float x, float y, float* bx, float* by);
    // The angle of a board point, counterclockwise on the screen.
    static float BoardAngle(float bx, float by);
    void PlayFeedback(WheelsSound sound);
    bool SyncRecord(CChunkSync& s, CWheelsBoard& board, int32_t& element);

    CWheelsBoard m_board;
    int32_t m_nBoardElement;
    C3DObject* m_pRings;
    bool m_bMeshBuilt;
    float m_fPressAngle;   // the press point's angle while a ring is dragged
};
