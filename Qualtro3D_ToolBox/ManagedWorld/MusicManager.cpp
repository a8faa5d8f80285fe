/*
 * Keeps one looping sound for the background music and decides when its piece changes. PlayMusic
 * either loads a piece at once or, for a cross-fade, leaves its path waiting; Update then lowers
 * the fade level frame by frame, loads the waiting piece at the bottom and raises the level again.
 * The volume heard during a fade is the stored volume times that level. Load must come first,
 * because without a sound the other calls have nothing to act on.
 */
#include "Qualtro3D_ToolBox/ManagedWorld/MusicManager.h"

#include "Qualtro3D/3DAudio.h"
#include "QualtroUtils/UtilsParameters.h"
#include "QualtroUtils/UtilsStream.h"
#include "QualtroUtils/UtilsString.h"

// Level 0 with the fade-in flag at 0 is already a finished fade-out, so Update stays idle until a
// piece is played.
CMusicManager::CMusicManager(WorldContext* context)
    : m_pContext(context), m_fFadeLevel(0.0f), m_bFadingIn(0), m_pSound(nullptr), m_fVolume(1.0f),
      m_szDefaultName(), m_szPendingPath()
{
}

CMusicManager::~CMusicManager() {}

QSTATUS CMusicManager::Load()
{
    CAudioEngine* audio = GetWorldAudioEngine(m_pContext);
    m_pSound = audio ? audio->CreateAudioObject(AUDIO_FLAG_MUSIC, 0) : nullptr;
    if (!m_pSound)
        return QS_FAIL;
    m_pSound->SetLooping(true);
    m_szDefaultName[0] = 0;
    if (m_pContext->m_pAppParams)
        m_pContext->m_pAppParams->GetString(u"MUSIC", u"MUSIC_FILE_NAME", u"", m_szDefaultName, WORLD_TEXT_SIZE);
    if (m_szDefaultName[0] && QFailed(PlayMusic(m_szDefaultName, false, false))) {
        // PlayMusic builds the full path in the shared scratch buffer, which is why the log prints
        // that buffer.
        WriteLog(m_pContext->m_szLogPath, 0, u"# CMusicManager::Load failed! (\"%s\")\n", m_pContext->m_szScratchPath);
        return QS_FAIL;
    }
    return QS_OK;
}

QSTATUS CMusicManager::Release()
{
    CAudioEngine* audio = GetWorldAudioEngine(m_pContext);
    if (audio && m_pSound)
        audio->DeleteAudioObject(m_pSound);
    m_pSound = nullptr;
    m_szDefaultName[0] = 0;
    m_szPendingPath[0] = 0;
    return QS_OK;
}

bool CMusicManager::HoldsPiece(const char16_t* name)
{
    const char* held = m_pSound ? m_pSound->GetName() : nullptr;
    if (!held || !name)
        return false;
    const char16_t* part = GetFileNameW(name);
    const char* heldPart = GetFileNameA(held);
    size_t i = 0;
    // The held name is in bytes and the other in 16-bit units, so each byte is widened before
    // comparing. Case counts: "Theme.ogg" and "theme.ogg" are different pieces.
    for (; part[i] && heldPart[i]; i++)
        if (part[i] != (char16_t)(uint8_t)heldPart[i])
            return false;
    return part[i] == 0 && heldPart[i] == 0;
}

bool CMusicManager::IsOtherMusic(const char16_t* name, bool keep)
{
    if (!m_pSound || !m_pSound->IsLoaded() || !m_pSound->GetName())
        return true;
    // An empty name without keep leaves loaded music alone, whereas NULL is compared as the
    // default piece.
    if (name && !keep && !name[0])
        return false;
    return !HoldsPiece(name ? name : m_szDefaultName);
}

QSTATUS CMusicManager::LoadPiece(CAudioObject* sound, const char16_t* path)
{
    if (QSucceeded(sound->LoadFromFile(path, false)) || QSucceeded(sound->LoadFromFile(path, false)))
        return QS_OK;
    return QS_FAIL;
}

QSTATUS CMusicManager::ReplacePiece(const char16_t* path)
{
    // A sound's load lets go of what it held first: the new piece loads into a sound of its own,
    // so that a piece that cannot be loaded leaves the current one playing.
    CAudioEngine* audio = GetWorldAudioEngine(m_pContext);
    CAudioObject* sound = audio ? audio->CreateAudioObject(AUDIO_FLAG_MUSIC, 0) : nullptr;
    if (!sound)
        return QS_FAIL;
    sound->SetLooping(true);
    if (QFailed(LoadPiece(sound, path))) {
        audio->DeleteAudioObject(sound);
        return QS_FAIL;
    }
    // The old sound goes only after the new load has succeeded. Pointers taken earlier from
    // GetSound are invalid from here on.
    audio->DeleteAudioObject(m_pSound);
    m_pSound = sound;
    return QS_OK;
}

QSTATUS CMusicManager::PlayMusic(const char16_t* name, bool keep, bool crossFade)
{
    if (!m_pSound || !IsOtherMusic(name, keep))
        return QS_OK;
    if (!name || !name[0]) {
        if (!m_szDefaultName[0] || (m_pSound->IsLoaded() && HoldsPiece(m_szDefaultName)))
            return QS_OK;
        name = m_szDefaultName;
    }
    char16_t* path = m_pContext->m_szScratchPath;
    StrFormatW(path, WORLD_TEXT_SIZE, u"%s%s", m_pContext->m_szDataFolder, name);
    // A new request drops the piece that was waiting, so at most one piece waits.
    m_szPendingPath[0] = 0;
    if (crossFade && !keep && m_pSound->IsLoaded()) {
        // The new piece starts once the current one has faded out.
        if (FileExists(path)) {
            WorldCopyText(m_szPendingPath, WORLD_TEXT_SIZE, path);
            m_bFadingIn = 0;
        }
        return QS_FAIL;
    }
    // An empty sound has nothing to lose and loads in place; a loaded one goes through
    // ReplacePiece.
    if (QFailed(m_pSound->IsLoaded() ? ReplacePiece(path) : LoadPiece(m_pSound, path)))
        return QS_FAIL;
    m_pSound->SetVolume(m_fVolume);
    m_bFadingIn = 1;
    m_fFadeLevel = 1.0f;
    return QS_OK;
}

void CMusicManager::StopMusic()
{
    // Update takes a missing name as the sign to release the sound at the end of the fade, so the
    // piece stays loaded until then.
    if (m_pSound)
        m_pSound->FreeName();
    m_szPendingPath[0] = 0;
    m_bFadingIn = 0;
}

void CMusicManager::SetVolume(float volume, bool stop)
{
    // -1.0 only applies the stored volume again, which also starts a silent sound when that volume
    // is not 0.
    if (volume != -1.0f)
        m_fVolume = volume;
    if (!m_pSound || !GetWorldAudioEngine(m_pContext))
        return;
    m_pSound->SetVolume(m_fVolume);
    if (m_fVolume == 0.0f) {
        if (stop && m_pSound->IsPlaying())
            m_pSound->Stop();
    } else if (!m_pSound->IsPlaying()) {
        m_pSound->Play();
    }
}

void CMusicManager::Update(float fadeSpeed)
{
    // Nothing to do once the level has reached its target, 1 when fading in and 0 when fading out.
    if (!m_pSound || m_fFadeLevel == (m_bFadingIn ? 1.0f : 0.0f))
        return;
    // With a fade speed of 0.05 and a frame step of 1.0, a full fade takes about 20 calls.
    float step = fadeSpeed * (float)m_pContext->m_dFrameStep;
    if (m_bFadingIn) {
        m_fFadeLevel += step;
        if (m_fFadeLevel > 1.0f)
            m_fFadeLevel = 1.0f;
    } else {
        m_fFadeLevel -= step;
        if (m_fFadeLevel < 0.0f) {
            // The switch happens at level 0, so the new piece enters silent and is heard from the
            // next call on.
            if (m_szPendingPath[0]) {
                m_pSound->LoadFromFile(m_szPendingPath, false);
                m_szPendingPath[0] = 0;
                m_bFadingIn = 1;
            } else if (!m_pSound->GetName()) {
                m_pSound->Release();  // stopped music: nothing is held any more
            }
            m_fFadeLevel = 0.0f;
        }
    }
    if (GetWorldAudioEngine(m_pContext)) {
        float volume = m_fVolume * m_fFadeLevel;
        m_pSound->SetVolume(volume);
        if (volume != 0.0f && !m_pSound->IsPlaying())
            m_pSound->Play();
    }
}
