// Sound effects of the game: one table of WAV sounds shared by reference count (clicks, the
// sounds game objects play, ambient channels driven by scene commands), the per-object sound
// lists and channels, fades at 0.1 per tick, and the channels' state saved in the profile.
#pragma once

#include <cstdint>

#include "HiddenObjects/src.v3/sound/SoundServices.h"
#include "Qualtro3D_ToolBox/ManagedWorld/ManagedObject.h"
#include "QualtroUtils/FIFOList.h"

struct WorldContext;
class CAudioObject;
class CChunk;
class CChunkSync;

// Profile chunk id of the surround sound.
constexpr uint32_t SURROUND_CHUNK_ID = 180000;

enum : uint32_t {
    SURROUND_STATE_WAITING = 0,
    SURROUND_STATE_FADING_IN = 1,
    SURROUND_STATE_FADING_OUT = 2,
    SURROUND_STATE_STEADY = 3,
    SURROUND_STATE_COUNT = 4,
};

enum : uint32_t {
    SURROUND_LOAD_NONE = 0,
    SURROUND_LOAD_REQUESTED = 1,
    SURROUND_LOAD_PREPARED = 2,
};

// Channel commands, as the command texts name them.
enum : uint32_t {
    SURROUND_COMMAND_NONE = 0,
    SURROUND_COMMAND_FADE_PLAY = 1,
    SURROUND_COMMAND_FORCE_PLAY = 2,
    SURROUND_COMMAND_FADE_STOP = 3,
    SURROUND_COMMAND_FORCE_STOP = 4,
    SURROUND_COMMAND_COUNT = 5,
};

struct SurroundSound {
    uint32_t nRefs;
    uint8_t bAlwaysLoaded;
    uint8_t bInUse;           // used by a shown object this scene
    uint8_t bLoop;
    float fLevel;             // 0..1, before the global volume
    char* szName;             // relative to the data folder
    float fFade;
    uint32_t nState;          // SURROUND_STATE_*
    CAudioObject* pSound;     // NULL while not prepared
    uint32_t nLoadState;      // SURROUND_LOAD_*
};

struct SurroundChannel {
    uint8_t bLoop;
    float fMinPause;          // seconds
    float fMaxPause;          // seconds
    float fTimer;             // ticks left before the next play
    uint32_t nSound;
    uint32_t nCommand;        // SURROUND_COMMAND_*
};

struct SurroundObjectSounds {
    uint32_t* pSounds;        // the object's sound list (sound table indexes)
    uint32_t nSounds;
    SurroundChannel* pChannels;
    uint32_t nChannels;
};

class CSurroundManager : public CManagedObject {
public:
    explicit CSurroundManager(WorldContext* context);
    ~CSurroundManager() override;

    // The objects and the debug lines' font, before Load.
    void SetServices(const SSoundServices& services) { m_services = services; }

    QSTATUS Release() override;
    QSTATUS Update() override;
    void RenderDebug();
    // Empty records for the objects of the scene and the click sounds of section SOUNDS.
    QSTATUS PrepareForRun();
    QSTATUS LoadFromProfile(CChunk* chunk);
    QSTATUS SaveToProfile(CChunk* chunk);

    // Click sounds: the name is added when unknown; QS_FAIL for an empty name.
    QSTATUS SetNullClickSound(const char* name) { return SetClickSound(&m_nNullClick, name); }
    QSTATUS SetDefaultClickSound(const char* name) { return SetClickSound(&m_nDefaultClick, name); }
    QSTATUS SetNegativeClickSound(const char* name) { return SetClickSound(&m_nNegativeClick, name); }
    QSTATUS SetAbuseClickSound(const char* name) { return SetClickSound(&m_nAbuseClick, name); }
    QSTATUS PlayNullClick() { return PlaySound(m_nNullClick); }
    QSTATUS PlayDefaultClick() { return PlaySound(m_nDefaultClick); }
    QSTATUS PlayNegativeClick() { return PlaySound(m_nNegativeClick); }
    QSTATUS PlayAbuseClick() { return PlaySound(m_nAbuseClick); }

    // An ambient channel of the object: command is a comma list of "fade_play", "force_play",
    // "fade_stop", "force_stop" (the action), "min_time" and "max_time" (take the pauses, in
    // seconds) and "loop" (take the loop flag). QS_FAIL without an action.
    QSTATUS SetSurroundSound(int32_t object, const char* builtIn, int32_t fileIndex, int32_t line, const char* sound,
                             const char* command, bool loop, float minSeconds, float maxSeconds);
    // The object's sound at that position of its list (counted from 1), at full level.
    QSTATUS PlayObjectSound(int32_t object, uint32_t position);
    // The first sound of the object's list with that name, at full level.
    QSTATUS PlayObjectSoundByName(int32_t object, const char* name);
    // Global sound volume (the options' sound volume), applied at once to every loaded sound.
    void SetSoundVolume(float volume);
    float GetSoundVolume() const { return m_fVolume; }

    // The object's sounds: AddObjectSound takes a reference, AddObjectClickSound does not and
    // answers the position (from 1) in the object's list, 0 when the name is empty.
    QSTATUS AddObjectSound(int32_t object, const char* name);
    uint32_t AddObjectClickSound(int32_t object, const char* name);
    // Asks for every sound of the object's list to be loaded and restarted.
    QSTATUS RequestObjectSounds(int32_t object);
    // Every sound of the object's list loses one reference.
    QSTATUS ReleaseObjectSounds(int32_t object);
    // Asks for the sound to be loaded and restarted (waiting state).
    QSTATUS PrepareSound(int32_t sound);
    // Loads what is asked for or always kept, fades out what no shown object uses and deletes
    // what nothing references. QS_FAIL when a sound and its substitute both fail.
    QSTATUS PrepareAllSounds();
    // Forgets every request and use, before a scene change.
    QSTATUS ClearSoundFlags();

    // Adds a sound kept loaded (alwaysLoaded) or asked for once, and prepares; -1 on failure.
    int32_t RegisterSound(const char* name, bool alwaysLoaded);
    QSTATUS PlaySound(int32_t sound);
    QSTATUS ReleaseSound(int32_t sound);
    // Index of the sound of that name, added when unknown; -1 for an empty name.
    int32_t FindOrAddSound(const char* name);
    // Position (from 1) of the sound in the object's list, appended when absent; 0 on failure.
    uint32_t LinkObjectSound(int32_t object, uint32_t sound);
    // Stores the level and sets the sound's volume to level x the global volume.
    void SetSoundLevel(SurroundSound* sound, float level);
    // Ticks until the channel's next play, drawn between its pauses.
    float RearmTimer(const SurroundChannel& channel);

    SurroundSound* GetSound(int32_t index) const
    {
        return index >= 0 && (uint32_t)index < m_nSounds ? m_ppSounds[index] : nullptr;
    }
    SurroundObjectSounds* GetObjectSounds(int32_t object) const
    {
        return object >= 0 && (uint32_t)object < m_nObjects ? m_ppObjects[object] : nullptr;
    }

    WorldContext* m_pContext;
    SSoundServices m_services;
    SurroundObjectSounds** m_ppObjects;  // one slot per object of the objects manager
    uint32_t m_nObjects;
    SurroundSound** m_ppSounds;
    uint32_t m_nSounds;
    CFIFOList m_listFadeOut;             // SurroundSound pointers fading out of use
    int32_t m_nNullClick;
    int32_t m_nDefaultClick;
    int32_t m_nNegativeClick;
    int32_t m_nAbuseClick;
    float m_fVolume;

protected:
    QSTATUS SetClickSound(int32_t* click, const char* name);
    SurroundObjectSounds* ObjectRecord(int32_t object);
    // Whether the object at that index is shown and loaded.
    bool IsObjectActive(int32_t object) const;
    void DropReference(SurroundSound* sound);
    void StopSound(SurroundSound* sound);
    void DeleteSoundObject(SurroundSound* sound);
    QSTATUS LoadSoundObject(SurroundSound* sound);
    void FreeObjectRecords();
    static void FreeObjectRecord(SurroundObjectSounds* record);
    void FreeSounds();
    void UpdateFadeOuts(float ticks);
    void UpdateChannel(SurroundChannel& channel, float ticks);
    // Both directions of the profile chunk.
    bool SyncProfile(CChunkSync& sync);
};
