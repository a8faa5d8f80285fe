// The maze level: a board item shows the maze, the pieces are drawn over it, and the player moves
// the token with the arrow keys, the four arrow items or a swipe. The rules are the model's; the
// level feeds it the script's parameters and commands, the keys and the pointer, and draws it.
#pragma once

#include "HiddenObjects/src.v3/levels/LabyrintheModel.h"
#include "HiddenObjects/src.v3/levels/ObjectsLevelBase.h"

class CObjectsLevelLabyrinthe : public CObjectsLevelBase, private CLabyrintheHost {
public:
    CObjectsLevelLabyrinthe(WorldContext* context, int32_t objectIndex, int32_t constructValue = 0);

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
    QSTATUS ReloadElementInfos() override;
    QSTATUS LoadFromProfile(CChunk* chunk) override;
    QSTATUS SaveExtraToProfile(CChunkDocument* document, CChunk* chunk) override;
    QSTATUS ExecuteCommand(const char* word) override;
    QSTATUS SetObjectParameters(ScriptCallRecord* call) override;
    QSTATUS SetObjectExtraRender(ScriptCallRecord* call) override;

    CLabyrintheModel& Model() { return m_model; }

private:
    // CLabyrintheHost
    int32_t FindItem(const char* name) override;
    uint32_t GetItemCount() override;
    bool GetItemSize(int32_t item, float* width, float* height) override;
    void SetArrowEnabled(int32_t item, bool enabled) override;
    QSTATUS CallPieceFunction(const char* name, uint8_t character) override;

    struct SParameterRow;
    static const SParameterRow ParameterTable[];
    QSTATUS SetBoardItem(ScriptCallRecord* call, int32_t which);
    QSTATUS SetSize(ScriptCallRecord* call, int32_t);
    QSTATUS AddRow(ScriptCallRecord* call, int32_t);
    QSTATUS RegisterPiece(ScriptCallRecord* call, int32_t type);
    QSTATUS SetGestures(ScriptCallRecord* call, int32_t);
    // The answer to a parameter: done, or the failure reported.
    QSTATUS Answer(ScriptCallRecord* call, QSTATUS status, const SLabyrintheError& error);
    // Items drawn by the level only: the ordinary element pass leaves them out.
    void MarkDrawnByLevel(int32_t item);
    // A move asked by a key, an arrow item or a swipe, with its sound.
    void PlayMove(int32_t direction);
    void DrawPieces(const SElementInfo* board);
    int32_t ArrowDirection(int32_t item) const;

    CLabyrintheModel m_model;
};
