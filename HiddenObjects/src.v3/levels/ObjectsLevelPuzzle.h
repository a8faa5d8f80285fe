// The picture puzzle level: its pieces are elements of the level's model authored in their solved
// place; the rules live in CPuzzleModel, the level feeds it the pointer and the script's
// parameters and draws the pieces in the play element's place.
#pragma once

#include <vector>

#include "HiddenObjects/src.v3/levels/ObjectsLevelBase.h"
#include "HiddenObjects/src.v3/levels/PuzzleModel.h"

class CObjectsLevelPuzzle : public CObjectsLevelBase {
public:
    CObjectsLevelPuzzle(WorldContext* context, int32_t objectIndex, int32_t constructValue = 0)
        : CObjectsLevelBase(context, OBJECT_KIND_PUZZLE, objectIndex, constructValue) {}

    QSTATUS Release() override;
    void Render() override;
    QSTATUS OnMouseDown(float x, float y, int flag) override;
    QSTATUS OnMouseMove(float x, float y, int flag) override;
    QSTATUS OnMouseUp(float x, float y, int flag) override;
    QSTATUS UpdateElementTransform(int32_t index, float opacity, bool forceVisible) override;
    QSTATUS DrawElement(int32_t index) override;
    QSTATUS PrepareStart() override;
    QSTATUS PrepareRun() override;
    QSTATUS CheatStep(bool next) override;
    QSTATUS LoadFromProfile(CChunk* chunk) override;
    QSTATUS SaveExtraToProfile(CChunkDocument* document, CChunk* chunk) override;
    QSTATUS ExecuteCommand(const char* word) override;
    QSTATUS SetObjectParameters(ScriptCallRecord* call) override;
    QSTATUS SetObjectExtraRender(ScriptCallRecord* call) override;

    CPuzzleModel& Model() { return m_model; }
    // The rectangle the pieces are scattered over and kept in.
    SPuzzleRect ScreenRect() const;

private:
    // Pieces are taken while a game runs, not paused and not finished.
    bool Playing() const;
    bool HitTestPiece(uint32_t piece, float x, float y);
    C3DVector PointerInPlayArea(float x, float y);

    CPuzzleModel m_model;
    std::vector<uint8_t> m_isPiece;     // per element: drawn only as a piece
    std::vector<uint32_t> m_drawOrder;
    bool m_bDrawingPieces = false;
};
