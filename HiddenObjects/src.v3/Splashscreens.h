// Splash screens and intro videos.
#pragma once

#include "Qualtro3D_ToolBox/ManagedWorld/ManagedObject.h"

struct WorldContext;

class CSplashscreens : public CManagedObject {
public:
    explicit CSplashscreens(WorldContext* context) : m_pContext(context) {}

    // Starts the next splash screen; fails when there is none to show.
    QSTATUS NextSplash() { return QS_FAIL; }
    void UpdateSequence() {}
    void UpdateRequested() {}
    bool IsDone() const { return true; }
    void ReleaseMedia() {}
    // Requested media: mode 0/1 a picture, 2/3 a video; -1 when nothing is requested.
    int GetRequestedMode() const { return -1; }
    static bool IsPictureMode(int mode) { return mode == 0 || mode == 1; }
    static bool IsVideoMode(int mode) { return mode == 2 || mode == 3; }
    bool HasRequestedName() const { return false; }

protected:
    WorldContext* m_pContext;
};
