// Screen transitions.
#pragma once

#include "Qualtro3D_ToolBox/ManagedWorld/ManagedObject.h"

struct WorldContext;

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
