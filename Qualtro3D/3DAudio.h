// Audio interface of the engine: the renderer-independent audio engine and sound object bases.
// The platform audio module derives from them; the video player streams its sound through them
// and the music and sound managers play through them.
#pragma once

#include <cstdint>

#include "Qualtro3D/3DWorld.h"

struct ResPacker;
class C3DRefList;

// Sound object flags and options.
enum : uint32_t {
    AUDIO_FLAG_SHARE = 0x1,
    AUDIO_FLAG_MUSIC = 0x2,   // given by the music manager; read by nobody
    AUDIO_FLAG_3D = 0x4,
    AUDIO_OPTION_LOOP = 0x1,
};

class CAudioObject : public CRoot {
public:
    CAudioObject(WorldContext* context, uint32_t flags, uint32_t options)
        : m_pContext(context), m_nFlags(flags), m_nOptions(options), m_szName(nullptr)
    {
    }
    ~CAudioObject() override;

    virtual QSTATUS Init() { return QS_OK; }
    virtual QSTATUS Release();
    // Plays from the start.
    virtual void Play() {}
    // Stops and rewinds.
    virtual void Stop() {}
    virtual void Pause() {}
    // Playback rate against 44,100 Hz.
    virtual float GetPitch() { return 1.0f; }
    virtual void SetPitch(float pitch) {}
    virtual float GetPan() { return 0.0f; }
    virtual void SetPan(float pan) {}
    virtual float GetVolume() { return 1.0f; }
    virtual void SetVolume(float volume) {}
    virtual bool IsLooping() { return (m_nOptions & AUDIO_OPTION_LOOP) != 0; }
    virtual void SetLooping(bool looping) {}
    virtual bool IsPlaying() { return false; }
    virtual void SetPosition(uint32_t byteOffset) {}
    // Milliseconds played since the previous call.
    virtual uint32_t GetElapsedMs() { return 0; }
    virtual uint32_t GetPositionMs() { return 0; }
    virtual void Set3DPosition(float x, float y, float z) {}
    virtual void Set3DVelocity(float x, float y, float z) {}
    // A four-second ring of 16-bit PCM refilled by UpdateAudioFromRaw.
    virtual QSTATUS CreateStream(uint32_t channels, uint32_t rate, uint32_t samplesPerChannel, const void* block,
                                 const char16_t* name) { return QS_FAIL; }
    virtual QSTATUS UpdateAudioFromRaw(uint32_t channels, uint32_t rate, uint32_t frames, const int16_t* samples)
    {
        return QS_FAIL;
    }
    virtual uint32_t GetStreamSeconds() { return 4; }
    // Sounds play from files only: these two keep the name and make no sound.
    virtual QSTATUS MakeFromAddress(const void* data, uint32_t size, const char16_t* name);
    virtual QSTATUS LoadFromPacker(ResPacker* entry);
    virtual QSTATUS LoadFromFile(const char16_t* path, bool keepPath) { return QS_FAIL; }
    // Kept for the interface's layout; answers QS_FAIL.
    virtual QSTATUS Reserved(uint32_t value) { return QS_FAIL; }
    virtual bool IsLoaded() { return false; }

    bool Is3D() const { return (m_nFlags & AUDIO_FLAG_3D) != 0; }
    const char* GetName() const { return m_szName; }
    // Forgets the name: the object then holds no file for the managers' lookups.
    void FreeName();

    WorldContext* m_pContext;
    uint32_t m_nFlags;    // AUDIO_FLAG_*
    uint32_t m_nOptions;  // AUDIO_OPTION_*
    char* m_szName;       // narrow copy, or NULL

protected:
    // Name of a loaded file: the path without the context's relative-path offset; with an offset
    // of -1 the file name alone, or the whole path when keepPath is set.
    void SetNameFromPath(const char16_t* path, bool keepPath);
    // The file name part of a given name.
    void SetNameFromFileName(const char16_t* name);
};

// Keeps every sound object it created in a reference list and destroys what is left at release.
class CAudioEngine : public CEngineBase {
public:
    explicit CAudioEngine(WorldContext* context);
    ~CAudioEngine() override;

    // Releases and deletes every listed object; logs a leak line when the list is not empty after.
    QSTATUS Release() override;
    virtual CAudioObject* CreateAudioObject(uint32_t flags, uint32_t options) = 0;
    // Drops one reference; the object is released and deleted with its last one. QS_FAIL for NULL;
    // QS_OK and nothing else while references remain or for an object this engine did not list.
    virtual QSTATUS DeleteAudioObject(CAudioObject* object);

    WorldContext* m_pContext;
    C3DRefList* m_plistObjects;

protected:
    // Inits a new object of the back-end and lists it (shared when flags has AUDIO_FLAG_SHARE);
    // deletes it and answers NULL when either step fails.
    CAudioObject* AdoptObject(CAudioObject* object);
};

// The world's audio engine, or NULL when there is none.
inline CAudioEngine* GetWorldAudioEngine(WorldContext* context)
{
    if (!context || !context->m_pWorld)
        return nullptr;
    return dynamic_cast<CAudioEngine*>(context->m_pWorld->m_pAudioEngine);
}
