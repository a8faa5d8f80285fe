// What the objects manager's frame walks and pointer routing ask of the world's other managers:
// popups and toolbox, the tutorial, the click-abuse overlay, the flashlight, touch rings, the
// cursor's hot spot and the null click. The base class reaches the world's managers; tests give
// the objects manager a double instead.
#pragma once

#include <cstdint>

#include "HiddenObjects/src.v3/ObjectsPointer.h"

struct WorldContext;

class CObjectsManagerServices {
public:
    explicit CObjectsManagerServices(WorldContext* context) : m_pContext(context) {}
    virtual ~CObjectsManagerServices() {}
    void SetContext(WorldContext* context) { m_pContext = context; }

    // Popups and toolbox: a popup text pending or shown; the owner of the shown popup message and
    // the opener of the toolbox (-1 none); their drawing at the place of the popups and toolbox
    // objects.
    virtual bool IsPopupShown();
    virtual int32_t GetPopupOwner();
    virtual int32_t GetToolboxOwner();
    virtual void RenderPopup(int32_t owner);
    virtual void RenderToolbox(int32_t owner);

    // Tutorial: the restriction of the current step, the manager's state (0 to 4), whether the
    // step waits for any action, the step's completion and the per-object frame hooks.
    virtual STutoRestriction GetTutoRestriction();
    virtual int32_t GetTutoState();
    virtual bool TutoWaitsForAnyAction();
    virtual void CompleteTutoStep();
    virtual void UpdateTutoFade(int32_t objectIndex);
    virtual void RenderTutoStep(int32_t objectIndex);

    // Click-abuse overlay of the levels.
    virtual void UpdateAbuse();
    virtual void RenderAbuse();
    virtual void CountAbuseClick();

    // Flashlight of dark scenes: a press (also used by releases) and a move.
    virtual void FlashlightPress(float x, float y, int32_t pointer);
    virtual void FlashlightMove(float x, float y, int32_t pointer);

    // Feedback: a touch ring (0 first finger, 1 second), the current cursor's hot spot, the
    // null-click sound.
    virtual void AddTouch(float x, float y, int32_t ring);
    virtual void GetCursorHotSpot(float* x, float* y);
    virtual void PlayNullClick();

protected:
    WorldContext* m_pContext;
};
