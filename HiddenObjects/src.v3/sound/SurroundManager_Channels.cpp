// Ambient channels: the scene commands that set them, and the per-frame table of command and state.
#include <cstring>

#include "HiddenObjects/src.v3/sound/SurroundManager.h"
#include "Qualtro3D/3DAudio.h"
#include "Qualtro3D/3DTimer.h"
#include "QualtroUtils/UtilsString.h"

namespace {

// Drives the ambient sound channels of scene objects. SetSurroundSound turns a comma list of words
// into a channel's command, pause limits and loop flag. Update then advances the sounds on the
// fade-out list and, for each channel of an active object, runs one action picked from a table by
// the channel's command and its sound's state. Command and pause timer belong to the channel,
// while state, fade and level belong to the sound, so channels with the same sound index work on
// one shared state. Timers and fades count in ticks, 30 to a second.
constexpr float FADE_PER_TICK = 0.1f;
constexpr float TICKS_PER_SECOND = 30.0f;
constexpr double RANDOM_RANGE = 4294967296.0;  // 2^32

// Words of a channel's command text.
enum ChannelWord { WORD_COMMAND, WORD_MIN_TIME, WORD_MAX_TIME, WORD_LOOP };

// Only WORD_COMMAND rows use the command value; the other words choose which argument of
// SetSurroundSound is taken over, so their 0 is never read.
const struct {
    const char* text;
    ChannelWord word;
    uint32_t command;
} kChannelWords[] = {
    {"fade_play", WORD_COMMAND, SURROUND_COMMAND_FADE_PLAY},
    {"force_play", WORD_COMMAND, SURROUND_COMMAND_FORCE_PLAY},
    {"fade_stop", WORD_COMMAND, SURROUND_COMMAND_FADE_STOP},
    {"force_stop", WORD_COMMAND, SURROUND_COMMAND_FORCE_STOP},
    {"min_time", WORD_MIN_TIME, 0},
    {"max_time", WORD_MAX_TIME, 0},
    {"loop", WORD_LOOP, 0},
};

// Calls visit(token, length) for each token of a comma list; blanks right after a comma are
// skipped, nothing else is trimmed.
template <class Visit>
void ForEachListToken(const char* list, Visit visit)
{
    // Tokens are not null-terminated, so visit must respect the length. "fade_play, loop" gives
    // lengths 9 and 4; an empty list still gives one visit, with length 0.
    const char* token = list;
    while (token) {
        const char* comma = std::strchr(token, ',');
        visit(token, comma ? (size_t)(comma - token) : std::strlen(token));
        if (!comma)
            break;
        token = comma + 1;
        while (*token == ' ' || *token == '\t')
            token++;
    }
}

bool IsPlaying(SurroundSound& sound) { return sound.pSound && sound.pSound->IsPlaying(); }

}  // namespace

// One frame of a channel: its manager, the channel, its sound and the frame's ticks.
struct SurroundChannelStep {
    CSurroundManager& manager;
    SurroundChannel& channel;
    SurroundSound& sound;
    float ticks;

    void Level(float level) { manager.SetSoundLevel(&sound, level); }
    void Play()
    {
        if (sound.pSound && !sound.pSound->IsPlaying())
            sound.pSound->Play();
    }
    // A looping sound stays steady once it is up. A one-shot goes back to waiting, where the
    // channel's timer counts down to its next start.
    uint32_t AfterPlay() const { return channel.bLoop ? SURROUND_STATE_STEADY : SURROUND_STATE_WAITING; }
    void Silence()
    {
        sound.nState = SURROUND_STATE_STEADY;
        sound.fFade = 0.0f;
        Level(0.0f);
    }
};

namespace {

typedef void (*ChannelAction)(SurroundChannelStep& s);

// Counts the pause down, then starts the sound from silence to fade in.
void WaitThenFadeIn(SurroundChannelStep& s)
{
    // The timer moves only in the waiting state, so a pause is counted from the end of the fade-in
    // and not from the moment the sound started.
    s.channel.fTimer -= s.ticks;
    if (s.channel.fTimer >= 0.0f)
        return;
    // The level drops to zero before Play so that the first moments are not heard at the old
    // level.
    s.Level(0.0f);
    s.Play();
    s.channel.fTimer = s.manager.RearmTimer(s.channel);
    s.sound.nState = SURROUND_STATE_FADING_IN;
    s.sound.fFade = 0.0f;
}

// Counts the pause down, then starts the sound at full level.
void WaitThenPlay(SurroundChannelStep& s)
{
    s.channel.fTimer -= s.ticks;
    if (s.channel.fTimer >= 0.0f)
        return;
    s.Level(1.0f);
    s.Play();
    s.channel.fTimer = s.manager.RearmTimer(s.channel);
    s.sound.nState = s.AfterPlay();
    s.sound.fFade = 0.0f;
}

void FadeIn(SurroundChannelStep& s)
{
    // At 0.1 per tick a full fade takes about ten ticks, a third of a second. A longer frame takes
    // a proportionally larger step, so the duration does not depend on the frame rate.
    s.sound.fFade += FADE_PER_TICK * s.ticks;
    if (s.sound.fFade > 1.0f) {
        s.sound.nState = s.AfterPlay();
        s.Level(1.0f);
        s.sound.fFade = 0.0f;
    } else {
        s.Level(s.sound.fFade);
    }
}

// A fade-out met by a play command turns back into a fade-in (looping) or a wait.
void FadeOutThenResume(SurroundChannelStep& s)
{
    s.sound.fFade -= FADE_PER_TICK * s.ticks;
    if (s.sound.fFade >= 0.0f) {
        s.Level(s.sound.fFade);
        return;
    }
    s.sound.fFade = 0.0f;
    s.sound.nState = s.channel.bLoop ? SURROUND_STATE_FADING_IN : SURROUND_STATE_WAITING;
    s.Level(0.0f);
}

void Hold(SurroundChannelStep& s)
{
    // A fade of 1 records that the sound is at full level, so a later fade-out from UpdateFadeOuts
    // starts from there.
    s.sound.fFade = 1.0f;
    s.sound.nState = s.AfterPlay();
    s.Level(1.0f);
}

void Silence(SurroundChannelStep& s) { s.Silence(); }

void BeginFadeOut(SurroundChannelStep& s)
{
    // The fade value reached by the interrupted fade-in is kept. A fade-in stopped at 0.4
    // therefore goes down from 0.4 without a jump, starting next frame.
    s.sound.nState = SURROUND_STATE_FADING_OUT;
    s.Level(s.sound.fFade);
}

void FadeOutThenSilence(SurroundChannelStep& s)
{
    // The end of this fade silences the sound but does not stop it. Silence makes the state
    // steady, and the next frame's table lookup lands on SilenceAndStop.
    s.sound.fFade -= FADE_PER_TICK * s.ticks;
    if (s.sound.fFade >= 0.0f)
        s.Level(s.sound.fFade);
    else
        s.Silence();
}

// The state stays steady, so this runs again each frame while the stop command stands; the playing
// test keeps Stop from being called repeatedly.
void SilenceAndStop(SurroundChannelStep& s)
{
    s.sound.fFade = 0.0f;
    s.Level(0.0f);
    if (IsPlaying(s.sound))
        s.sound.pSound->Stop();
}

// Action of each command (rows, from fade_play) in each state of its sound (columns: waiting,
// fading in, fading out, steady).
const ChannelAction kChannelTable[SURROUND_COMMAND_COUNT - 1][SURROUND_STATE_COUNT] = {
    {WaitThenFadeIn, FadeIn, FadeOutThenResume, Hold},
    {WaitThenPlay, FadeIn, FadeOutThenResume, Hold},
    {Silence, BeginFadeOut, FadeOutThenSilence, SilenceAndStop},
    {Silence, Silence, Silence, SilenceAndStop},
};

}  // namespace

float CSurroundManager::RearmTimer(const SurroundChannel& channel)
{
    // Scales a 32-bit random number to a pause in ticks between the two limits. With limits of 2
    // and 4 seconds, a draw of 2^31 gives 0.5 * 2 * 30 + 2 * 30 = 90 ticks.
    double r = (double)RandomNext(m_pContext);
    return (float)(r * (channel.fMaxPause - channel.fMinPause) * TICKS_PER_SECOND / RANDOM_RANGE +
                   channel.fMinPause * TICKS_PER_SECOND);
}

QSTATUS CSurroundManager::SetSurroundSound(int32_t object, const char* builtIn, int32_t fileIndex, int32_t line,
                                           const char* name, const char* command, bool loop, float minSeconds,
                                           float maxSeconds)
{
    SurroundObjectSounds* record = GetObjectSounds(object);
    if (!record)
        return QS_FAIL;
    // A channel is identified by its sound's name within the object, so a second call with the
    // same name changes the existing channel instead of adding one.
    SurroundChannel* channel = nullptr;
    for (uint32_t c = 0; c < record->nChannels && !channel; c++) {
        SurroundSound* sound = GetSound((int32_t)record->pChannels[c].nSound);
        if (sound && name && StrCompareA(sound->szName, name) == 0)
            channel = &record->pChannels[c];
    }
    if (!channel) {
        int32_t index = FindOrAddSound(name);
        if (index < 0)
            return QS_FAIL;
        uint32_t count = record->nChannels;
        // The result goes to a separate pointer because a failed reallocation leaves the old array
        // valid. The count is raised only after the new element is filled in.
        SurroundChannel* grown = (SurroundChannel*)QREALLOC(record->pChannels, sizeof(SurroundChannel) * (count + 1));
        if (!grown)
            return QS_FAIL;
        record->pChannels = grown;
        record->pChannels[count] = SurroundChannel{};
        record->pChannels[count].nSound = (uint32_t)index;
        record->nChannels = count + 1;
        channel = &record->pChannels[count];
    }

    bool rearm = false, setLoop = false;
    ForEachListToken(command ? command : "", [&](const char* token, size_t length) {
        for (const auto& w : kChannelWords) {
            // Comparing the length first demands the whole word, so "loo" does not pass as "loop".
            // Unknown words are ignored, and of several commands the last one stands.
            if (std::strlen(w.text) != length || std::strncmp(w.text, token, length) != 0)
                continue;
            switch (w.word) {
            case WORD_COMMAND:
                channel->nCommand = w.command;
                break;
            case WORD_MIN_TIME:
                channel->fMinPause = minSeconds;
                rearm = true;
                break;
            case WORD_MAX_TIME:
                channel->fMaxPause = maxSeconds;
                rearm = true;
                break;
            case WORD_LOOP:
                channel->bLoop = loop ? 1 : 0;
                setLoop = true;
                break;
            }
        }
    });
    // The script's report of an unknown command goes through the diagnostic hook, which this
    // game leaves empty.
    if (channel->nCommand == SURROUND_COMMAND_NONE)
        return QS_FAIL;
    // Drawn only after the whole list is read, so min_time and max_time both count whatever their
    // order.
    if (rearm)
        channel->fTimer = RearmTimer(*channel);
    SurroundSound* sound = GetSound((int32_t)channel->nSound);
    if (setLoop) {
        // The loop flag is copied to the sound as well, which affects other channels that use the
        // same sound.
        sound->bLoop = channel->bLoop;
        if (sound->pSound)
            sound->pSound->SetLooping(sound->bLoop != 0);
    }
    if (!sound->pSound)
        return QS_OK;
    bool play = channel->nCommand == SURROUND_COMMAND_FADE_PLAY || channel->nCommand == SURROUND_COMMAND_FORCE_PLAY;
    SetSoundLevel(sound, play ? 0.0f : 1.0f);
    return QS_OK;
}

void CSurroundManager::UpdateFadeOuts(float ticks)
{
    // Sounds on this list fade out without regard to channel commands or to whether their object
    // is active.
    m_listFadeOut.GetFirst();
    while (FIFONode* node = m_listFadeOut.GetCurrentNode()) {
        SurroundSound* sound = (SurroundSound*)node->m_value;
        if (sound->nState == SURROUND_STATE_FADING_IN || sound->nState == SURROUND_STATE_STEADY)
            sound->nState = SURROUND_STATE_FADING_OUT;
        if (sound->nState == SURROUND_STATE_FADING_OUT) {
            sound->fFade -= FADE_PER_TICK * ticks;
            SetSoundLevel(sound, sound->fFade);
            if (sound->fFade < 0.0f) {
                sound->nState = SURROUND_STATE_WAITING;
                sound->fFade = 0.0f;
                SetSoundLevel(sound, 0.0f);
                StopSound(sound);
                // The loop goes round without GetNext here and relies on RemoveCurrent to move the
                // list on; a further step would skip a sound.
                m_listFadeOut.RemoveCurrent();
                continue;
            }
        }
        m_listFadeOut.GetNext();
    }
}

void CSurroundManager::UpdateChannel(SurroundChannel& channel, float ticks)
{
    SurroundSound* sound = GetSound((int32_t)channel.nSound);
    // These tests keep both table indexes in range. The empty command has no row, which is why the
    // row index is the command minus one.
    if (!sound || channel.nCommand == SURROUND_COMMAND_NONE || channel.nCommand >= SURROUND_COMMAND_COUNT ||
        sound->nState >= SURROUND_STATE_COUNT)
        return;
    SurroundChannelStep step{*this, channel, *sound, ticks};
    kChannelTable[channel.nCommand - 1][sound->nState](step);
}

QSTATUS CSurroundManager::Update()
{
    if (!GetWorldAudioEngine(m_pContext) || !m_ppObjects)
        return QS_OK;
    float ticks = (float)m_pContext->m_dFrameStep;
    UpdateFadeOuts(ticks);
    // Channels of inactive objects are passed over, so their pause timers stand still until the
    // object is active again.
    for (uint32_t o = 0; o < m_nObjects; o++) {
        SurroundObjectSounds* record = m_ppObjects[o];
        if (!record || !IsObjectActive((int32_t)o))
            continue;
        for (uint32_t c = 0; c < record->nChannels; c++)
            UpdateChannel(record->pChannels[c], ticks);
    }
    return QS_OK;
}
