// What the objects manager's frame walks and pointer routing ask of the world's other managers:
// popups and toolbox, the tutorial, the click-abuse overlay, the flashlight, touch rings, the
// cursor's hot spot and the null click; and the objects of the construction file, made by kind. The world puts its implementation in the shared block;
// tests give the objects manager a double instead.
#pragma once

#include <cstdint>

#include "HiddenObjects/src.v3/objects/ObjectsPointer.h"

struct WorldContext;
class CObjectsBase;

class CObjectsManagerServices {
public:
    virtual ~CObjectsManagerServices() {}

    // Popups and toolbox: a popup text pending or shown; the owner of the shown popup message and
    // the opener of the toolbox (-1 none); their drawing at the place of the popups and toolbox
    // objects.
    virtual bool IsPopupShown() = 0;
    virtual int32_t GetPopupOwner() = 0;
    virtual int32_t GetToolboxOwner() = 0;
    virtual void RenderPopup(int32_t owner) = 0;
    virtual void RenderToolbox(int32_t owner) = 0;

    // Tutorial: the restriction of the current step, the manager's state (0 to 4), whether the
    // step waits for any action, the step's completion and the per-object frame hooks.
    virtual STutoRestriction GetTutoRestriction() = 0;
    virtual int32_t GetTutoState() = 0;
    virtual bool TutoWaitsForAnyAction() = 0;
    virtual void CompleteTutoStep() = 0;
    virtual void UpdateTutoFade(int32_t objectIndex) = 0;
    virtual void RenderTutoStep(int32_t objectIndex) = 0;

    // Click-abuse overlay of the levels.
    virtual void UpdateAbuse() = 0;
    virtual void RenderAbuse() = 0;
    virtual void CountAbuseClick() = 0;

    // Flashlight of dark scenes: a press (also used by releases) and a move.
    virtual void FlashlightPress(float x, float y, int32_t pointer) = 0;
    virtual void FlashlightMove(float x, float y, int32_t pointer) = 0;

    // Feedback: a touch ring (0 first finger, 1 second), the current cursor's hot spot, the
    // null-click sound.
    virtual void AddTouch(float x, float y, int32_t ring) = 0;
    virtual void GetCursorHotSpot(float* x, float* y) = 0;
    virtual void PlayNullClick() = 0;

    // A new game object of a kind of the kind table (not loaded yet); NULL when the kind has no
    // row or memory runs out.
    virtual CObjectsBase* CreateObject(int32_t kind, int32_t objectIndex, int32_t constructValue) = 0;
};
