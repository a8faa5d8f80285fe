// The sliding-block level: a reference picture cut into cells, drawn on the board element as one
// quad per cell of a tile mesh; the rules live in CSlidingModel, the level feeds it the pointer
// and the script's parameters and draws the board.
#pragma once

#include "HiddenObjects/src.v3/levels/ObjectsLevelBase.h"
#include "HiddenObjects/src.v3/levels/SlidingModel.h"

class C3DObject;
class C3DTexture;

class CObjectsLevelSliding : public CObjectsLevelBase {
public:
    CObjectsLevelSliding(WorldContext* context, int32_t objectIndex, int32_t constructValue = 0)
        : CObjectsLevelBase(context, OBJECT_KIND_SLIDING, objectIndex, constructValue) {}
    ~CObjectsLevelSliding() override;

    QSTATUS Load() override;
    QSTATUS Release() override;
    QSTATUS OnMouseDown(float x, float y, int flag) override;
    QSTATUS OnMouseMove(float x, float y, int flag) override;
    QSTATUS OnMouseUp(float x, float y, int flag) override;
    QSTATUS OnClick(float x, float y, int flag) override;
    QSTATUS DrawElement(int32_t index) override;
    QSTATUS PrepareStart() override;
    QSTATUS PrepareRun() override;
    QSTATUS CheatStep(bool next) override;
    QSTATUS ReleaseModel(bool force) override;
    QSTATUS LoadFromProfile(CChunk* chunk) override;
    QSTATUS SaveExtraToProfile(CChunkDocument* document, CChunk* chunk) override;
    QSTATUS ExecuteCommand(const char* word) override;
    QSTATUS SetObjectParameters(ScriptCallRecord* call) override;
    QSTATUS SetObjectExtraRender(ScriptCallRecord* call) override;

    CSlidingModel& Model() { return m_model; }
    // Centre of a board cell in the board element's space.
    void CellCentre(uint32_t column, uint32_t row, float* x, float* y) const;

private:
    bool Playing() const;
    // True when the press or click is on an item other than the board.
    bool OnOtherItem(float x, float y);
    void BoardPointer(float x, float y, float* bx, float* by);
    QSTATUS BuildTileMesh();
    void FinishLevel();
    void DeleteTileMesh();

    CSlidingModel m_model;
    C3DObject* m_pTileMesh = nullptr;
    uint32_t m_nMeshQuads = 0;
    C3DTexture* m_pMeshTexture = nullptr;
};
