// The spider patience level: the rules of CSpiderGame drawn from one card atlas (the texture of
// the element named by the parameter "spider_game_play"), fed by the pointer and driven by the
// script's commands.
#pragma once

#include "HiddenObjects/src.v3/levels/ObjectsLevelBase.h"
#include "HiddenObjects/src.v3/levels/SpiderGame.h"


class CObjectsLevelSpider : public CObjectsLevelBase {
public:
    CObjectsLevelSpider(WorldContext* context, int32_t objectIndex, int32_t constructValue = 0);

    QSTATUS Load() override;
    QSTATUS Release() override;
    QSTATUS UpdateComponents() override;
    QSTATUS Update() override;
    void Render() override;
    QSTATUS OnMouseDown(float x, float y, int flag) override;
    QSTATUS OnMouseMove(float x, float y, int flag) override;
    QSTATUS OnMouseUp(float x, float y, int flag) override;
    QSTATUS DrawElement(int32_t index) override;
    QSTATUS OnClick(float x, float y, int flag) override;
    QSTATUS PrepareStart() override;
    QSTATUS PrepareRun() override;
    QSTATUS ReleaseModel(bool force) override;
    QSTATUS CheatStep(bool next) override;
    QSTATUS LoadFromProfile(CChunk* chunk) override;
    QSTATUS SaveExtraToProfile(CChunkDocument* document, CChunk* chunk) override;
    // "reset" starts a game, "pause" and "resume" route the pointer, "undo" takes the last move back
    // (QS_NOTHANDLED when there is none).
    QSTATUS ExecuteCommand(const char* word) override;
    // "spider_game_play" names the cards element; "spider_suits" (1, 2 or 4) and "spider_seed" (0:
    // the world's generator) apply from the next "reset".
    QSTATUS SetObjectParameters(ScriptCallRecord* call) override;
    // "event" / "skip" ends the level as solved.
    QSTATUS SetObjectExtraRender(ScriptCallRecord* call) override;

    CSpiderGame m_game;
    C3DObject* m_pCardMesh = nullptr;
    int32_t m_nCardsElement = -1;
    uint32_t m_nSeed = 0;

    // Drawing steps of the states.
    void DrawStock();
    void DrawFoundation();
    void DrawPiles();
    void DrawMovingCards();
    void DrawReturningRun();
    void DrawClearingBase();
    void DrawClearingCards();
    void DrawDraggedRun();

private:
    // Runs a rules call and ends what the state it leaves behind needs: a new state drops the
    // pending press, and the won state finishes the level.
    void AfterRules(uint32_t changesBefore);
    void EndAsSolved();
    void DrawQuad(uint32_t quad, float x, float y, C3DColor color);
    void DrawFlying(const SpiderCard& card);
    void DrawRun(int32_t pile, int32_t first);
};
