// Audio interface the video player streams its sound through: the renderer-independent audio
// engine and sound object bases. The platform audio module derives from them.
#pragma once

#include <cstdint>

#include "Qualtro3D/3DWorld.h"

struct ResPacker;

class CAudioObject : public CRoot {
public:
    CAudioObject(WorldContext* context, uint32_t flags, uint32_t options)
        : m_pContext(context), m_nFlags(flags), m_nOptions(options), m_szName(nullptr)
    {
    }
    ~CAudioObject() override {}

    virtual QSTATUS Init() { return QS_OK; }
    virtual QSTATUS Release() { return QS_OK; }
    virtual void Play() {}
    virtual void Stop() {}
    virtual void Pause() {}
    virtual float GetPitch() { return 1.0f; }
    virtual void SetPitch(float pitch) {}
    virtual float GetPan() { return 0.0f; }
    virtual void SetPan(float pan) {}
    virtual float GetVolume() { return 1.0f; }
    virtual void SetVolume(float volume) {}
    virtual bool IsLooping() { return (m_nOptions & 1) != 0; }
    virtual void SetLooping(bool looping) {}
    virtual bool IsPlaying() { return false; }
    virtual void SetPosition(uint32_t byteOffset) {}
    // Milliseconds played since the previous call.
    virtual uint32_t GetElapsedMs() { return 0; }
    virtual uint32_t GetPositionMs() { return 0; }
    virtual void Set3DPosition(float x, float y, float z) {}
    virtual void Set3DVelocity(float x, float y, float z) {}
    // A stream of 16-bit PCM refilled by UpdateAudioFromRaw.
    virtual QSTATUS CreateStream(uint32_t channels, uint32_t rate, uint32_t samplesPerChannel, const void* block,
                                 const char16_t* name) { return QS_FAIL; }
    virtual QSTATUS UpdateAudioFromRaw(uint32_t channels, uint32_t rate, uint32_t frames, const int16_t* samples)
    {
        return QS_FAIL;
    }
    virtual uint32_t GetStreamSeconds() { return 4; }
    virtual QSTATUS MakeFromAddress(const void* data, uint32_t size, const char16_t* name) { return QS_OK; }
    virtual QSTATUS LoadFromPacker(ResPacker* entry) { return QS_OK; }
    virtual QSTATUS LoadFromFile(const char16_t* path, bool keepPath) { return QS_FAIL; }
    virtual QSTATUS Reserved(uint32_t value) { return QS_FAIL; }
    virtual bool IsLoaded() { return false; }

    WorldContext* m_pContext;
    uint32_t m_nFlags;    // bit 0 share, bit 2 3D sound
    uint32_t m_nOptions;  // bit 0 looping
    char* m_szName;
};

class CAudioEngine : public CEngineBase {
public:
    explicit CAudioEngine(WorldContext* context) : m_pContext(context) {}
    ~CAudioEngine() override {}

    virtual CAudioObject* CreateAudioObject(uint32_t flags, uint32_t options) = 0;
    virtual QSTATUS DeleteAudioObject(CAudioObject* object) = 0;

    WorldContext* m_pContext;
};

// The world's audio engine, or NULL when there is none.
inline CAudioEngine* GetWorldAudioEngine(WorldContext* context)
{
    if (!context || !context->m_pWorld)
        return nullptr;
    return dynamic_cast<CAudioEngine*>(context->m_pWorld->m_pAudioEngine);
}
