// Player profiles.
#pragma once

#include "Qualtro3D_ToolBox/ManagedWorld/ManagedObject.h"

struct WorldContext;

class CProfileManager : public CManagedObject {
public:
    CProfileManager(WorldContext* context, int currentIndex)
        : m_pContext(context), m_nCurrentIndex(currentIndex) {}

    // Index of the selected profile, -1 when none is selected.
    int GetCurrentIndex() const { return -1; }
    QSTATUS SaveProfile(int index) { return QS_OK; }
    // Second load step, run once the construction file is read.
    QSTATUS LoadAfterConstruction() { return QS_OK; }
    void StepPlayTime() {}
    // Profile slots, and the selection of one.
    int32_t GetProfileCount() const { return 1; }
    void SetCurrentProfile(int32_t index) {}
    // The current profile holds the game's script events (none without a current profile).
    virtual bool IsCurrentProfileHeld() const { return false; }

protected:
    WorldContext* m_pContext;
    int m_nCurrentIndex;
};
