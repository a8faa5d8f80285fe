// The pipe mini-game level: its rules live in a CTubingModel; the level reads the start script's
// parameters into it, sends it the commands, the script events and the pointer (in the board
// item's coordinates), draws the board with one quad per sheet tile over its first item, and keeps
// the model's record in the profile.
#pragma once

#include "HiddenObjects/src.v3/levels/ObjectsLevelBase.h"
#include "HiddenObjects/src.v3/levels/TubingModel.h"

class C3DObject;

class CObjectsLevelTubing : public CObjectsLevelBase {
public:
    CObjectsLevelTubing(WorldContext* context, int32_t objectIndex, int32_t constructValue = 0);
    ~CObjectsLevelTubing() override;

    QSTATUS Load() override;
    QSTATUS Release() override;
    QSTATUS Update() override;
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

    // The tile mesh: one quad per sheet cell over the first item's texture.
    QSTATUS BuildTileMesh();

    CTubingModel& Model() { return m_model; }
    int32_t FirstItem() const { return m_nFirstItem; }
    int32_t SecondItem() const { return m_nSecondItem; }
    const char* Callback() const { return m_pszCallback; }
    C3DObject* TileObject() const { return m_pTileObject; }

    // Parameter handlers (rows of the level's key table).
    QSTATUS SetItem(ScriptCallRecord* call, const char* name, bool second);
    QSTATUS SetCallback(const char* name);
    QSTATUS ReportModelError(ScriptCallRecord* call, const char16_t* builtin, QSTATUS status);

private:
    bool IsBoardHit(float x, float y);
    bool IsItemUsable() const;
    void ToBoard(float x, float y, float* bx, float* by);
    void PlaySound(int32_t sound);
    void HandleEvents(const STubingStepEvents& events);
    void DrawBoard();
    void DrawTile(int32_t cell, float x, float y, float z, float angle, C3DColor color, uint32_t alpha, bool fill);

    CTubingModel m_model;
    int32_t m_nFirstItem = -1;
    int32_t m_nSecondItem = -1;
    C3DObject* m_pTileObject = nullptr;
    uint8_t m_bMeshBuilt = 0;
    char* m_pszCallback = nullptr;
};
