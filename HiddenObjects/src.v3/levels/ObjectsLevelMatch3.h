// The match-3 level: a CMatch3Board drawn over one element of the scene through a mesh of one
// quad per kind cut from that element's picture, played with the pointer in the ways the script
// chose, started by "reset", its score shown by a monitor object and its game kept in the profile.
#pragma once

#include <string>

#include "HiddenObjects/src.v3/levels/Match3Board.h"
#include "HiddenObjects/src.v3/levels/ObjectsLevelBase.h"

class CChunkSync;
class CParticule;
class C3DObject;

// The world's generator as the board's random source; a new board reseeds it from the tick count.
class CWorldMatch3Random : public CMatch3Random {
public:
    explicit CWorldMatch3Random(WorldContext* context) : m_pContext(context) {}
    uint32_t Next() override;
    void Reseed() override;

private:
    WorldContext* m_pContext;
};

class CObjectsLevelMatch3 : public CObjectsLevelBase {
public:
    CObjectsLevelMatch3(WorldContext* context, int32_t objectIndex, int32_t constructValue = 0);
    ~CObjectsLevelMatch3() override;

    QSTATUS Load() override;
    QSTATUS Release() override;
    QSTATUS Update() override;
    void Render() override;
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
    // "match3_score": the score.
    QSTATUS GetObjectParameters(ScriptCallRecord* call) override;
    QSTATUS SetObjectExtraRender(ScriptCallRecord* call) override;

    CMatch3Board& Board() { return m_board; }
    int32_t BoardElement() const { return m_nBoardElement; }
    int32_t MonitorObject() const { return m_nMonitorObject; }
    int32_t PopupObject() const { return m_nPopupObject; }
    const std::string& ResponseCallback() const { return m_sResponseCallback; }
    C3DObject* KindsMesh() const { return m_pKinds; }
    CParticule* HintParticle() const { return m_pHintParticle; }
    // The mesh of one quad per atlas cell cut from the board element's picture; sets the board's
    // cell size and origin.
    QSTATUS BuildKindsMesh();
    // Screen point in the board element's coordinates, and a cell's centre on the screen.
    void ToBoard(float x, float y, float* bx, float* by);
    void CellCentreOnScreen(int32_t cell, float* x, float* y);

private:
    bool TakesPointer() const;
    bool PicksBoard(float x, float y);
    void PlayFeedback(Match3Sound sound);
    // Passes on what the board asked for: the response callback, the finish, the reshuffle
    // message and the hint star.
    void TakeBoardEvents();
    void RemoveHint();
    void ShowHint(int32_t cell);
    QSTATUS RequireMesh();
    void DrawPieces(int32_t index, bool overlay);
    // The score to the monitor object: QS_FAIL when the monitor refuses it.
    QSTATUS ShowScore();
    QSTATUS SetObjectReference(ScriptCallRecord* call, int32_t kind, int32_t* field, const char16_t* error);
    bool SyncRecord(CChunkSync& s, CMatch3Board& board, int32_t* objects, std::string& callback);

    CMatch3Board m_board;
    CWorldMatch3Random m_random;
    int32_t m_nBoardElement;
    int32_t m_nMonitorObject;
    int32_t m_nPopupObject;
    CParticule* m_pHintParticle;
    C3DObject* m_pKinds;
    bool m_bMeshBuilt;
    bool m_bRunnable;   // the parameters passed the start checks
    std::string m_sResponseCallback;
};
