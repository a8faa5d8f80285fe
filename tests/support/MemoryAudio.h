// Memory audio engine for headless tests: sound objects that keep their samples in RAM, follow the
// same volume, pan, pitch and stream-ring rules as the platform back-end, and record every call.
// The play cursor moves only when a test advances it.
#pragma once

#include <string>
#include <vector>

#include "Qualtro3D/3DAudio.h"
#include "QualtroAudio/WaveRiff.h"

class CMemAudioEngine;

class CMemAudioObject : public CAudioObject {
public:
    CMemAudioObject(WorldContext* context, CMemAudioEngine* engine, uint32_t flags, uint32_t options);
    ~CMemAudioObject() override;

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
    bool IsPlaying() override { return m_bPlaying; }
    void SetPosition(uint32_t byteOffset) override;
    uint32_t GetElapsedMs() override;
    uint32_t GetPositionMs() override;
    void Set3DPosition(float x, float y, float z) override;
    void Set3DVelocity(float x, float y, float z) override;
    QSTATUS CreateStream(uint32_t channels, uint32_t rate, uint32_t samplesPerChannel, const void* block,
                         const char16_t* name) override;
    QSTATUS UpdateAudioFromRaw(uint32_t channels, uint32_t rate, uint32_t frames, const int16_t* samples) override;
    QSTATUS LoadFromFile(const char16_t* path, bool keepPath) override;
    bool IsLoaded() override { return m_bLoaded; }

    // Moves the play cursor; a sound that does not loop stops at its end, a looping one wraps.
    void AdvanceMs(uint32_t ms);
    // The sound has played to its end.
    void Finish();
    size_t CountCalls(const std::string& prefix) const;

    CMemAudioEngine* m_pEngine;
    std::vector<std::string> m_calls;  // "Play", "SetVolume -312", "LoadFromFile sounds/a.wav" ...
    std::vector<uint8_t> m_buffer;     // the sound buffer's bytes
    WaveFormat m_format = {};
    bool m_bLoaded = false;
    bool m_bPlaying = false;
    int32_t m_nLevel = 0;              // hundredths of a decibel
    float m_fVolumeSet = 1.0f;         // the last value given to SetVolume
    int32_t m_nPan = 0;
    uint32_t m_nFrequency = 0;
    uint32_t m_nCursor = 0;            // play cursor, bytes
    uint32_t m_nWrite = 0;             // stream write offset, bytes
    uint32_t m_nPreviousMs = 0;
    float m_position3D[3] = {0, 0, 0};
    int m_nOverruns = 0;
    static int s_nLive;                // instances alive
};

// Failures a test can ask of the memory audio engine.
struct MemAudioFaults {
    bool failCreate = false;           // CreateAudioObject answers NULL
    int failLoads = 0;                 // the next n LoadFromFile calls fail
};

class CMemAudioEngine : public CAudioEngine {
public:
    explicit CMemAudioEngine(WorldContext* context);
    ~CMemAudioEngine() override;

    QSTATUS Load(void* window) override;
    QSTATUS Release() override;
    CAudioObject* CreateAudioObject(uint32_t flags, uint32_t options) override;
    QSTATUS DeleteAudioObject(CAudioObject* object) override;

    // Listed objects in creation order.
    std::vector<CMemAudioObject*> Objects() const;
    // The listed object loaded from a file of that name (file name part compared), or NULL.
    CMemAudioObject* Find(const std::string& fileName) const;
    size_t CountCalls(const std::string& prefix) const;

    std::vector<std::string> m_calls;  // "CreateAudioObject 1 0", "DeleteAudioObject a.wav" ...
    MemAudioFaults m_faults;
    static CMemAudioEngine* s_pLast;   // the engine a world created last
};

// Registration of the memory audio engine as the audio module with that id.
QSTATUS RegisterModuleAudio_Memory(ModuleSlots* slots, uint32_t id = 2);
