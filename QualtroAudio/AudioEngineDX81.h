// DirectSound 8 audio engine and its sound objects: one secondary buffer per sound, either a
// whole WAV file or a four-second ring of 16-bit samples that a producer refills.
#pragma once

#include <windows.h>
#include <mmsystem.h>
#include <dsound.h>

#include "Qualtro3D/3DAudio.h"

// Platform handles of the DirectSound engine; its address is the world context's audio device.
struct SAudioDeviceDX81 {
    IDirectSound8* pDirectSound;
    DWORD dwApply3D;                     // DS3D_IMMEDIATE
    IDirectSound3DListener* pListener;
    DS3DLISTENER listener;
};

class CAudioEngineDX81 : public CAudioEngine {
public:
    explicit CAudioEngineDX81(WorldContext* context);
    ~CAudioEngineDX81() override;

    QSTATUS Load(void* window) override;
    QSTATUS Release() override;
    CAudioObject* CreateAudioObject(uint32_t flags, uint32_t options) override;

    SAudioDeviceDX81 m_device;
};

class CAudioObjectDX81 : public CAudioObject {
public:
    CAudioObjectDX81(WorldContext* context, uint32_t flags, uint32_t options);
    ~CAudioObjectDX81() override;

    QSTATUS Release() override;
    void Play() override;
    void Stop() override;
    void Pause() override;
    float GetPitch() override;
    void SetPitch(float pitch) override;
    float GetPan() override;
    void SetPan(float pan) override;
    float GetVolume() override;
    void SetVolume(float volume) override;
    void SetLooping(bool looping) override;
    bool IsPlaying() override;
    void SetPosition(uint32_t byteOffset) override;
    uint32_t GetElapsedMs() override;
    uint32_t GetPositionMs() override;
    void Set3DPosition(float x, float y, float z) override;
    void Set3DVelocity(float x, float y, float z) override;
    QSTATUS CreateStream(uint32_t channels, uint32_t rate, uint32_t samplesPerChannel, const void* block,
                         const char16_t* name) override;
    QSTATUS UpdateAudioFromRaw(uint32_t channels, uint32_t rate, uint32_t frames, const int16_t* samples) override;
    QSTATUS LoadFromFile(const char16_t* path, bool keepPath) override;
    bool IsLoaded() override { return m_pBuffer != nullptr; }

    IDirectSoundBuffer* m_pBuffer;
    uint32_t m_nWriteOffset;             // stream ring, bytes
    IDirectSound3DBuffer* m_p3DBuffer;   // 3D sounds only
    DS3DBUFFER m_3DParams;
    DWORD m_dwApply3D;                   // DS3D_IMMEDIATE
    uint32_t m_nPreviousMs;              // for GetElapsedMs
    // The stream ring as created: its size in bytes, channels and rate.
    uint32_t m_nStreamBytes;
    uint32_t m_nStreamChannels;
    uint32_t m_nStreamRate;

protected:
    SAudioDeviceDX81* Device() const;
    // Restores a lost buffer; QS_FAIL when it stays lost.
    QSTATUS RestoreBuffer();
    QSTATUS CreateBuffer(DWORD flags, DWORD bytes, const WAVEFORMATEX* format, const GUID& algorithm);
    // Copies the file's samples into the whole buffer, padding with silence.
    QSTATUS FillFromReader(class CWaveReader* reader, uint16_t bitsPerSample);
    QSTATUS Make3D();
    void ApplyDefaults();
};
