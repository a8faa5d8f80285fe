// Surround sounds.
#pragma once

#include "Qualtro3D/3DTypes.h"
#include "Qualtro3D_ToolBox/ManagedWorld/ManagedObject.h"

struct WorldContext;

class CSurroundManager : public CManagedObject {
public:
    explicit CSurroundManager(WorldContext* context) : m_pContext(context) {}
    QSTATUS ClearSoundFlags() { return QS_OK; }
    QSTATUS PrepareAllSounds() { return QS_OK; }
    QSTATUS PrepareForRun() { return QS_OK; }
    void PlayDefaultClick() {}
    void RenderDebug() {}

protected:
    WorldContext* m_pContext;
};
