// What the screen managers offer the interface and level objects: the flashlight over a scene,
// the popup texts and label pages, and the tutorial's bubble. The world answers each with the
// manager it holds when called; without that manager a call does nothing (or fails).
#pragma once

#include <cstdint>

#include "QualtroUtils/UtilsTypes.h"

class IFlashlightControl {
public:
    virtual ~IFlashlightControl() {}
    virtual void ResetFlashlight() = 0;
    virtual void UpdateFlashlight() = 0;
    virtual void RenderFlashlight() = 0;
    // The light follows a press at that point.
    virtual void PressFlashlight(float x, float y, int32_t flag) = 0;
};

class IPopupTexts {
public:
    virtual ~IPopupTexts() {}
    // True when an extra text of that name exists.
    virtual bool HasNamedText(const char* name) = 0;
    virtual QSTATUS ShowNamedText(const char* name) = 0;
    // The current objective (-1 for none) and the popup text of an objective.
    virtual int32_t GetCurrentObjective() = 0;
    virtual QSTATUS ShowObjectiveText(int32_t objective) = 0;
    // A common text shown in the frame of that popups object.
    virtual QSTATUS ShowCommonText(int32_t popupsObject, int32_t text, bool narrator) = 0;
    // A label page is shown; the label pages' texture table is built again.
    virtual bool IsLabelPageShown() = 0;
    virtual QSTATUS BuildLabelTextures() = 0;
};

class ITutoBubble {
public:
    virtual ~ITutoBubble() {}
    virtual QSTATUS ClickInBubble(float x, float y, int32_t flag) = 0;
    virtual QSTATUS MoveInBubble(float x, float y, void* result) = 0;
};
