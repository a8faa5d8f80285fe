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
    // "abuse" with "on" or "off" switches the click-abuse count; the flashlight is reset.
    QSTATUS SetObjectExtraRender(ScriptCallRecord* call) override;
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
