// The tile levels' common object: one element's picture cut into the tiles of a CTileBoard, drawn
// through a mesh of one quad per cell, played with the pointer, started by "reset" and kept in
// the profile. The switch grid and the jigsaw add their parameters, start rules and record.
#pragma once

#include "HiddenObjects/src.v3/levels/ObjectsLevelBase.h"
#include "HiddenObjects/src.v3/levels/TileBoard.h"

class CChunkSync;

// Layout of a saved tile record: the switch grid's keeps the animation cells and the link
// lists, the jigsaw's does not.
enum TileRecordFormat { TILE_RECORD_SWITCH, TILE_RECORD_JIGSAW };

class CObjectsLevelTiles : public CObjectsLevelBase {
public:
    CObjectsLevelTiles(WorldContext* context, int32_t kind, int32_t objectIndex, int32_t constructValue,
                       TileRecordFormat format);
    ~CObjectsLevelTiles() override;

    QSTATUS Load() override;
    QSTATUS Release() override;
    QSTATUS Update() override;
    void Render() override;
    QSTATUS OnMouseDown(float x, float y, int flag) override;
    QSTATUS OnMouseMove(float x, float y, int flag) override;
    QSTATUS OnMouseUp(float x, float y, int flag) override;
    QSTATUS OnClick(float x, float y, int flag) override;
    QSTATUS DrawElement(int32_t index) override;
    QSTATUS CheatStep(bool next) override;
    QSTATUS ReleaseModel(bool force) override;
    QSTATUS LoadFromProfile(CChunk* chunk) override;
    QSTATUS SaveExtraToProfile(CChunkDocument* document, CChunk* chunk) override;
    QSTATUS ExecuteCommand(const char* word) override;
    QSTATUS SetObjectExtraRender(ScriptCallRecord* call) override;

    CTileBoard& Board() { return m_board; }
    int32_t GridElement() const { return m_nGridElement; }
    C3DObject* TileMesh() const { return m_pTiles; }
    // The mesh of one quad per cell cut from the grid element's picture; sets the board's cell
    // size and origin.
    QSTATUS BuildTileMesh();
    // Screen point in the grid element's coordinates.
    void ToGrid(float x, float y, float* gx, float* gy);
    // The grid cell's centre on the screen (the inverse of ToGrid), for tests and tools.
    void CellCentreOnScreen(uint32_t cell, float* x, float* y);

protected:
    // "..._game_play": the element cut into tiles.
    QSTATUS SetGridElement(ScriptCallRecord* call);
    // "..._row_col", "..._selected_color", "..._random_count" of either level; QS_NOTHANDLED for
    // another name.
    QSTATUS SetCommonParameter(ScriptCallRecord* call, const char* name, const char* suffix);
    // Drops the game: cells, selection and pointer state.
    void ResetGame();
    QSTATUS RequireMesh();
    void PlayFeedback(TileSound sound);
    void FinishIfSolved(bool solved);
    // The record after the common state; nothing of the level changes when it is refused.
    bool SyncRecord(CChunkSync& s, CTileBoard& board, int32_t& grid);

    CTileBoard m_board;
    int32_t m_nGridElement;
    C3DObject* m_pTiles;
    bool m_bMeshBuilt;
    TileRecordFormat m_eFormat;

private:
    bool TakesPointer() const;
    bool PicksGrid(float x, float y);
    void DrawTiles(int32_t index, bool overlay);
};
