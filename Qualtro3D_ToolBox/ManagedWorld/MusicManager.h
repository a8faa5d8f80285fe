// Music of the toolbox (created only with an audio engine).
#pragma once

#include "Qualtro3D_ToolBox/ManagedWorld/ManagedObject.h"

struct WorldContext;

class CMusicManager : public CManagedObject {
public:
    explicit CMusicManager(WorldContext* context) : m_pContext(context), m_fVolume(1.0f) {}

    // Refills the stream and fades the music level by fadeSpeed per tick.
    void UpdateMusic(float fadeSpeed) {}
    void SetVolume(float volume) { m_fVolume = volume; }
    float GetVolume() const { return m_fVolume; }

protected:
    WorldContext* m_pContext;
    float m_fVolume;
};
