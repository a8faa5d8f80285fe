// The click-abuse penalty: too many clicks in a short time in a hidden-object scene show a
// full-screen picture for a while and swallow clicks.
#pragma once

#include <cstdint>

#include "HiddenObjects/src.v3/screen/ScreenServices.h"
#include "Qualtro3D_ToolBox/ManagedWorld/ManagedObject.h"

struct WorldContext;
class C3DObject;

enum { ABUSE_FADING_IN = 0, ABUSE_SHOWN = 1, ABUSE_FADING_OUT = 2, ABUSE_INACTIVE = 3 };

class CAbuse : public CManagedObject {
public:
    explicit CAbuse(WorldContext* context)
        : m_pContext(context), m_pMesh(nullptr), m_nClicks(1), m_nClicksAllowed(2), m_fSecondsShown(2.0f),
          m_fWindowSeconds(2.0f), m_fTicksCounted(0.0f), m_fTimer(0.0f), m_nState(ABUSE_INACTIVE) {}
    ~CAbuse() override { Release(); }

    // The level it watches and the click sound, before Load.
    void SetServices(const SScreenServices& services) { m_services = services; }

    // Settings of section ABUSE and the full-screen picture.
    QSTATUS Load() override;
    QSTATUS Release() override;
    QSTATUS UpdateComponents() override;
    QSTATUS Update() override;
    void Render() override;

    // A click in a scene: 0 when it is swallowed, QS_FAIL when it passes.
    QSTATUS OnClick();
    void Reset();
    bool IsActive() const { return m_nState != ABUSE_INACTIVE; }

    int32_t GetState() const { return m_nState; }
    uint8_t GetClicks() const { return m_nClicks; }
    float GetTimer() const { return m_fTimer; }
    C3DObject* GetMesh() const { return m_pMesh; }

protected:
    // Fade speed per tick of the world's default fade time.
    float FadePerTick() const;

    WorldContext* m_pContext;
    SScreenServices m_services;
    C3DObject* m_pMesh;
    uint8_t m_nClicks;
    uint8_t m_nClicksAllowed;
    float m_fSecondsShown;
    float m_fWindowSeconds;
    float m_fTicksCounted;     // since the count started
    float m_fTimer;
    int32_t m_nState;
};
