// Screen transitions.
#pragma once

#include "Qualtro3D_ToolBox/ManagedWorld/ManagedObject.h"

struct WorldContext;

// Transition kinds.
enum {
    TRANSITION_NONE = 0,           // the change happens at once
    TRANSITION_ZOOM = 1,           // the captured last frame zooms out
    TRANSITION_FADE = 2,           // the captured last frame fades out
    TRANSITION_SQUARES = 3,        // double squares cover and uncover the screen
    TRANSITION_LEFT_TO_RIGHT = 4,  // a band covers and uncovers the screen from the left
};

class CTransitions : public CManagedObject {
public:
    explicit CTransitions(WorldContext* context) : m_pContext(context) {}

    QSTATUS Start(int kind, int argument) { return QS_OK; }
    // A transition of two phases is running (the state machine waits).
    bool IsTwoPhase() const { return false; }
    // The screen is covered (the scene is not drawn).
    bool IsCovering() const { return false; }
    // The captured previous screen has faded out.
    bool IsCaptureFaded() const { return true; }

protected:
    WorldContext* m_pContext;
};
