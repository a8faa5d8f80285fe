// Tutorial steps.
#pragma once

#include <cstdint>

#include "Qualtro3D/3DTypes.h"
#include "Qualtro3D_ToolBox/ManagedWorld/ManagedObject.h"

struct WorldContext;
struct CommandHandle;
class CObjectsBase;

// Exit options of a step and options of its item.
enum : uint32_t {
    TUTO_EXIT_SKIPPABLE = 1,
    TUTO_EXIT_CLICK_IN = 2,
    TUTO_EXIT_CLICK_OUT = 4,
    TUTO_ITEM_ARROW = 1,
    TUTO_ITEM_FORCE_CONSUME = 0x10000002,
    TUTO_ITEM_EXIT_CLICK = 0x10000004,
    TUTO_ITEM_EXIT_DRAG = 0x10000008,
    TUTO_ITEM_EXIT_DROP = 0x10000010,
};

// States of the step shown.
enum { TUTO_STATE_DELAY = 0, TUTO_STATE_FADING_IN = 1, TUTO_STATE_SHOWN = 2, TUTO_STATE_FADING_OUT = 3, TUTO_STATE_IDLE = 4 };

// The operations the game objects call; until the tutorials are built no step is shown and a
// step pushed by a script fails so that the script goes on.
class CTutoManager : public CManagedObject {
public:
    explicit CTutoManager(WorldContext* context) : m_pContext(context) {}

    // A step of an owner object (at the head of its list when asked); the built-in name and
    // call position go with the error reports.
    QSTATUS PushStep(CObjectsBase* owner, const char* position, const char* popup, const char* exitOptions,
                     float seconds, const char* item, const char* itemOptions, const char* function, bool atHead,
                     const char16_t* builtin, int32_t file, int32_t line)
    {
        return QS_FAIL;
    }
    QSTATUS PopSteps(CObjectsBase* owner, const char* popup) { return QS_FAIL; }
    // Fired with event 0 when a step ends.
    QSTATUS AddCommand(const CommandHandle* handle) { return QS_FAIL; }
    // Stops the current step (as finished when asked).
    void StopStep(bool finish) {}
    // Tutorials turned off by the player's profile.
    void SetOff(bool off) {}
    // Looks at the pending steps again after the scene changed.
    void RefreshSteps() {}
    // Hover tests and clicks of the tutorial frame object.
    QSTATUS OnMouseMoveInBubble(float x, float y) { return QS_FAIL; }
    QSTATUS OnClickInBubble(float x, float y) { return QS_FAIL; }
    // State of the step shown (TUTO_STATE_*).
    int32_t GetState() const { return TUTO_STATE_IDLE; }
    // The step shown ends on any press or click.
    bool WaitsForAnyAction() const { return false; }
    // The awaited action happened: the step exits.
    void CompleteStep() {}
    // Per-object hooks of the objects manager's update and render.
    void UpdateFade(int32_t objectIndex) {}
    void RenderStep(int32_t objectIndex) {}

protected:
    WorldContext* m_pContext;
};
