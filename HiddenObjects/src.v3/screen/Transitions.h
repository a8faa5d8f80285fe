// Screen transitions between two states of the world: a capture of the last frame that fades out
// (kinds 1 and 2), or a closing frame and a sweeping panel that cover the screen while the world
// changes behind them (kinds 3 and 4).
#pragma once

#include <cstdint>

#include "HiddenObjects/src.v3/screen/ScreenServices.h"
#include "Qualtro3D_ToolBox/ManagedWorld/ManagedObject.h"

struct WorldContext;
class C3DObject;
class CScreenshot;

enum : uint32_t { TRANSITION_COVERING = 0, TRANSITION_UNCOVERING = 1 };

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
    explicit CTransitions(WorldContext* context);
    ~CTransitions() override;

    // The captured screen it moves, before Load.
    void SetServices(const SScreenServices& services) { m_services = services; }

    QSTATUS Load() override;
    QSTATUS Release() override;
    QSTATUS UpdateComponents() override;
    QSTATUS Update() override;
    void Render() override;

    // Kinds 1 to 4 only; with reuse the previous capture fades again, else the back buffer is
    // captured and the next frame's elapsed time is dropped.
    QSTATUS Start(int32_t kind, int32_t reuse);
    bool IsTwoPhase() const { return m_nKind == TRANSITION_SQUARES || m_nKind == TRANSITION_LEFT_TO_RIGHT; }
    bool IsCovering() const { return IsTwoPhase() && m_nPhase == TRANSITION_COVERING; }
    bool IsCaptureFaded();

    uint32_t GetKind() const { return m_nKind; }
    uint32_t GetPhase() const { return m_nPhase; }
    float GetElapsed() const { return m_fElapsed; }
    float GetDuration(uint32_t kind) const { return kind >= 1 && kind <= 4 ? m_afDurations[kind - 1] : 0.0f; }
    C3DObject* GetPanel() const { return m_pPanel; }
    C3DObject* GetFrame() const { return m_pFrame; }

protected:
    // The world's screenshot, which holds the capture.
    virtual CScreenshot* GetScreenshot();
    // Remaining part s (1 down to 0) of the phase; moves to the next phase or ends the kind.
    float StepPhase();
    // The strip between the inner and the outer square (scales of the half screen).
    void BuildFrame(float inner, float outer);

    WorldContext* m_pContext;
    SScreenServices m_services;
    C3DObject* m_pPanel;
    C3DObject* m_pFrame;
    uint32_t m_nKind;
    float m_afDurations[4];   // ticks
    float m_fElapsed;         // ticks
    uint32_t m_nPhase;
};
