// The level kinds: the base of every scene object of the level kinds, and the plain levels that add
// little to it (the hidden-object scene, the empty and mixture levels).
#pragma once

#include "HiddenObjects/src.v3/objects/ObjectsBase.h"

class CObjectsLevelBase : public CObjectsBase {
public:
    CObjectsLevelBase(WorldContext* context, int32_t kind, int32_t objectIndex, int32_t constructValue = 0)
        : CObjectsBase(context, kind, objectIndex, constructValue) {}

    // The base steps, any failure answered as QS_FAIL.
    QSTATUS Load() override;
    QSTATUS Release() override;
    QSTATUS UpdateComponents() override;
    QSTATUS RegisterScriptFunctions() override;
    // The slots a level does not change, any failure answered as QS_FAIL.
    QSTATUS OnClick(float x, float y, int flag) override;
    QSTATUS UpdateElementTransform(int32_t index, float opacity, bool forceVisible) override;
    QSTATUS DrawElement(int32_t index) override;
    QSTATUS CheatStep(bool next) override;
    QSTATUS LoadReleaseModel(int32_t objectIndex) override;
    QSTATUS ReleaseModel(bool force) override;
    QSTATUS OnMouseDown(float x, float y, int flag) override;
    QSTATUS OnMouseMove(float x, float y, int flag) override;
    QSTATUS OnMouseUp(float x, float y, int flag) override;
    QSTATUS LoadFromProfile(CChunk* chunk) override;
    QSTATUS SaveExtraToProfile(CChunkDocument* document, CChunk* chunk) override;
    QSTATUS LoadElementFromProfile(CChunk* chunk, int32_t index) override;
    QSTATUS SaveElementToProfile(CChunkDocument* document, CChunk* chunk, int32_t index) override;
    // "abuse" with "on" or "off" switches the click-abuse count; the flashlight is reset.
    QSTATUS SetObjectExtraRender(ScriptCallRecord* call) override;

protected:
    // The rules of a level whose board keeps a pause and a solved flag: "pause" and "resume" set
    // the pause (false for any other word); the extra render "event" "skip" solves the level after
    // the base's own extra renders; a cheat step solves a level that is not paused.
    static bool ApplyPauseWord(const char* word, uint8_t& paused);
    QSTATUS SetExtraRenderOrSkip(ScriptCallRecord* call, uint8_t& solved);
    QSTATUS CheatSolve(bool next, uint8_t& paused, uint8_t& solved);
    // An angle swept by the pointer, brought into [-pi, pi].
    static float WrapHalfTurn(float angle);
    // The element's click sound, the default click when it has none (or is no element).
    void PlayElementClick(int32_t element);
};

// The hidden-object scene: the profile's play time runs while it is shown, so the player's
// progress in it is saved; the flashlight overlay follows its "flashlight" extra render.
class CObjectsLevelExploration : public CObjectsLevelBase {
public:
    CObjectsLevelExploration(WorldContext* context, int32_t objectIndex, int32_t constructValue = 0)
        : CObjectsLevelBase(context, OBJECT_KIND_EXPLORATION, objectIndex, constructValue)
    {
        m_nObjectFlags |= OBJECT_FLAG_PLAYTIME;
    }

    QSTATUS Update() override;
    void Render() override;
    QSTATUS SetObjectExtraRender(ScriptCallRecord* call) override;
};

// The plain levels (empty and mixture): a scene with the level base's behaviour that accepts
// every parameter and the command "reset", and keeps no record of its own.
class CObjectsLevelPlain : public CObjectsLevelBase {
public:
    CObjectsLevelPlain(WorldContext* context, int32_t kind, int32_t objectIndex, int32_t constructValue)
        : CObjectsLevelBase(context, kind, objectIndex, constructValue) {}

    QSTATUS ExecuteCommand(const char* word) override;
    QSTATUS SetObjectParameters(ScriptCallRecord* call) override { return QS_HANDLED; }
};

class CObjectsLevelEmpty : public CObjectsLevelPlain {
public:
    CObjectsLevelEmpty(WorldContext* context, int32_t objectIndex, int32_t constructValue = 0)
        : CObjectsLevelPlain(context, OBJECT_KIND_EMPTY, objectIndex, constructValue) {}
};

class CObjectsLevelMixture : public CObjectsLevelPlain {
public:
    CObjectsLevelMixture(WorldContext* context, int32_t objectIndex, int32_t constructValue = 0)
        : CObjectsLevelPlain(context, OBJECT_KIND_MIXTURE, objectIndex, constructValue) {}
};
