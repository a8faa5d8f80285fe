// Background music: one looping piece from the data folder, the music volume of the options, and
// a cross-fade to another piece (the current one fades out, then the new one fades in).
#pragma once

#include "Qualtro3D/3DWorld.h"

class CAudioObject;

class CMusicManager : public CRoot {
public:
    explicit CMusicManager(WorldContext* context);
    ~CMusicManager() override;

    // Creates the music sound and plays the default piece (MUSIC_FILE_NAME of section MUSIC);
    // QS_FAIL without an audio engine or when the default piece cannot be loaded.
    virtual QSTATUS Load();
    virtual QSTATUS Release();

    // Plays a piece (a name under the data folder; NULL or empty: the default piece). Nothing
    // when that piece is already held. With crossFade, and music loaded, the piece waits until
    // the current one has faded out and QS_FAIL is returned.
    QSTATUS PlayMusic(const char16_t* name, bool keep, bool crossFade);
    // Whether the name (NULL: the default piece) is another piece than the one held; the folder
    // does not count.
    bool IsOtherMusic(const char16_t* name, bool keep);
    // Stops the music: the piece is forgotten and nothing waits; Update fades it out and releases it.
    void StopMusic();
    // volume -1.0 keeps the stored volume. A volume of 0 stops the music when stop is set;
    // any other volume starts it when it is not playing.
    void SetVolume(float volume, bool stop);
    // Fades the music level by fadeSpeed per tick of the frame step.
    void Update(float fadeSpeed);

    float GetVolume() const { return m_fVolume; }
    CAudioObject* GetSound() const { return m_pSound; }

    WorldContext* m_pContext;
    float m_fFadeLevel;
    uint8_t m_bFadingIn;        // 1 while audible or becoming so, 0 while fading out
    CAudioObject* m_pSound;
    float m_fVolume;
    char16_t m_szDefaultName[WORLD_TEXT_SIZE];
    char16_t m_szPendingPath[WORLD_TEXT_SIZE];  // the piece to start once faded out, or empty

protected:
    // Loads a path into a sound, trying twice.
    QSTATUS LoadPiece(CAudioObject* sound, const char16_t* path);
    // Loads a path into a new sound that replaces the current one once loaded; the current piece
    // stays when the path cannot be loaded.
    QSTATUS ReplacePiece(const char16_t* path);
    // The sound's file is named like the name (file name parts compared).
    bool HoldsPiece(const char16_t* name);
};
