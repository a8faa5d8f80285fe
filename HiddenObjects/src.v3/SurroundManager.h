// Surround sounds.
#pragma once

#include "Qualtro3D/3DTypes.h"
#include "Qualtro3D_ToolBox/ManagedWorld/ManagedObject.h"

// Answers sound requests with fixed results: the steps that return a status report success, the
// volume reads 1.0 and no sound is played, so a caller's sequence goes on as if sounds worked.
struct WorldContext;

class CSurroundManager : public CManagedObject {
public:
    explicit CSurroundManager(WorldContext* context) : m_pContext(context) {}
    QSTATUS ClearSoundFlags() { return QS_OK; }
    QSTATUS PrepareAllSounds() { return QS_OK; }
    QSTATUS PrepareForRun() { return QS_OK; }
    void PlayDefaultClick() {}
    QSTATUS PlayNullClick() { return QS_OK; }
    QSTATUS PlayAbuseClick() { return QS_OK; }
    float GetSoundVolume() const { return 1.0f; }
    void RenderDebug() {}

protected:
    WorldContext* m_pContext;
};
