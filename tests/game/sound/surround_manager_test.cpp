// The surround sound manager on the memory audio engine: clicks and their substitute, sounds
// shared by objects across a scene change, channel commands and the command x state table, the
// global volume, release, and the profile chunk (round trip and damaged chunks).
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "HiddenObjects/src.v3/objects/ObjectsBase.h"
#include "HiddenObjects/src.v3/objects/ObjectsManager.h"
#include "HiddenObjects/src.v3/screen/ScreenServices.h"
#include "HiddenObjects/src.v3/sound/SurroundManager.h"
#include "HiddenObjects/src.v3/world/HiddenObjectsWorld.h"
#include "QualtroAudio/AudioMapping.h"
#include "QualtroUtils/Chunk.h"
#include "QualtroUtils/UtilsParameters.h"
#include "QualtroUtils/UtilsStream.h"
#include "QualtroUtils/UtilsString.h"
#include "tests/audio/AudioTestFiles.h"
#include "tests/support/MemoryAudio.h"

namespace {

// Two of these entries set up cases on purpose. The negative click names a file that SetUp never
// writes, so it has to fall back on the substitute, and there is no abuse click entry, so that
// index stays at -1.
const char kParams[] =
    "[SOUNDS]\n"
    "NULL_CLICK_FILE_NAME = sounds/null_click.wav\n"
    "DEFAULT_CLICK_FILE_NAME = sounds/click.wav\n"
    "NEGATIVE_CLICK_FILE_NAME = sounds/missing.wav\n";

// Builds a small world around a real surround manager: a memory audio engine that records its
// calls, three objects with only object 0 shown, and click names read from kParams. A test changes
// object sounds, channels or visibility, runs PrepareAllSounds or Update, then checks both the
// manager's own records and the audio object behind them. The world, the context and the managers
// point at each other with raw pointers, so the order in SetUp and TearDown matters.
class SurroundTest : public ::testing::Test {
protected:
    // The sound files and the parameters have to be in place before the manager is created and
    // prepared, because the clicks are already loaded when a test body starts.
    void SetUp() override
    {
        for (const char* name : {"sounds/null.wav", "sounds/null_click.wav", "sounds/click.wav", "sounds/wind.wav",
                                 "sounds/bird.wav", "sounds/rain.wav"})
            WriteTestFile(name, ToneWav());
        // Exists on disk but holds only four bytes, so it can be opened yet not loaded as a wave.
        // The click test uses it to force the substitute path.
        WriteTestFile("sounds/bad.wav", qfix::Bytes{'R', 'I', 'F', 'X'});
        world.reset(new CHiddenObjectsWorld());
        ctx = world->GetContext();
        ctx->m_dFrameStep = 1.0;
        WorldCopyText(ctx->m_szDataFolder, WORLD_TEXT_SIZE, ScratchPathW("").c_str());
        // The length leaves out the literal's terminating null, so the parser gets the text alone.
        params.reset(new CParametersStaticCopy(kParams, sizeof(kParams) - 1, QUALTRO_SCRAMBLE_KEY));
        ctx->m_pAppParams = params.get();
        audio = new CMemAudioEngine(ctx);
        world->m_pAudioEngine = audio;
        objects = new CObjectsManager(ctx);
        objects->m_nObjectCount = 3;
        objects->m_ppObjects = (CObjectsBase**)QCALLOC(3, sizeof(CObjectsBase*));
        for (int32_t i = 0; i < 3; i++)
            objects->m_ppObjects[i] = new CObjectsBase(ctx, OBJECT_KIND_LEVEL, i);
        Show(0, true);
        world->m_pObjectsManager = objects;
        surround = new CSurroundManager(ctx);
        surround->SetServices(SoundServicesOf(world->GetScreenServices()));
        world->m_pSurroundManager = surround;
        // Last on purpose: when an assertion fails in SetUp, gtest skips the test body but still
        // runs TearDown, which uses every pointer set above.
        ASSERT_EQ(QS_OK, surround->PrepareForRun());
    }
    // The manager is released while the engine still lives, because its sound objects go back
    // through the engine. The live count is read at the very end, so a sound object left behind by
    // either one fails the test.
    void TearDown() override
    {
        // ReleaseHandsTheSoundObjectsBack has already called Release by the time it gets here, so
        // a second call on an empty manager must do no harm.
        surround->Release();
        delete surround;
        delete objects;
        audio->Release();
        delete audio;
        world->m_pSurroundManager = nullptr;
        world->m_pObjectsManager = nullptr;
        world->m_pAudioEngine = nullptr;
        // params is declared after world and so is destroyed before it. Clearing this pointer,
        // like the three above, keeps the world's destructor from meeting a freed object.
        ctx->m_pAppParams = nullptr;
        EXPECT_EQ(0, CMemAudioObject::s_nLive);
    }
    // Sets both flags together, so a test object is either shown with its model loaded or neither.
    void Show(int32_t object, bool shown)
    {
        objects->m_ppObjects[object]->m_bShown = shown;
        objects->m_ppObjects[object]->m_bModelLoaded = shown;
    }
    SurroundSound* Sound(const char* name) { return surround->GetSound(surround->FindOrAddSound(name)); }
    // The cast holds because the fixture's engine is the memory one. The result is null while the
    // sound is only listed and not yet prepared.
    CMemAudioObject* Object(const char* name) { return static_cast<CMemAudioObject*>(Sound(name)->pSound); }
    // A prepared sound on object 0 with one channel.
    SurroundSound* Channel(const char* name, const char* command, bool loop = false, float min = 0, float max = 0)
    {
        // The order counts: adding the sound to object 0 asks for it, preparing creates the audio
        // object, and only then does the channel get its command. Tests can therefore use
        // Object(name) as soon as this returns.
        EXPECT_EQ(QS_OK, surround->AddObjectSound(0, name));
        EXPECT_EQ(QS_OK, surround->PrepareAllSounds());
        surround->SetSurroundSound(0, "setSurroundSound", 0, 1, name, command, loop, min, max);
        return Sound(name);
    }

    std::unique_ptr<CHiddenObjectsWorld> world;
    WorldContext* ctx = nullptr;
    std::unique_ptr<CParameters> params;
    CMemAudioEngine* audio = nullptr;
    CObjectsManager* objects = nullptr;
    CSurroundManager* surround = nullptr;
};

// Returns the whole document, chunk header included, which is why the damage tests offset their
// patches by the header size. The bytes are copied out after doc.Save() and before the local
// stream goes away.
std::vector<uint8_t> SaveChunk(CSurroundManager* s)
{
    CStreamStatic stream(STREAM_MEMORY | STREAM_GROW | STREAM_WRITE, nullptr, 0, 0);
    stream.Open();
    CChunkDocument doc(&stream, 0);
    CChunk* chunk = doc.CreateChunk(SURROUND_CHUNK_ID, nullptr);
    EXPECT_EQ(QS_OK, s->SaveToProfile(chunk));
    doc.Save();
    return std::vector<uint8_t>(stream.GetBuffer(), stream.GetBuffer() + stream.GetSize());
}

// Takes the bytes by value because the stream reads straight from that buffer; the copy outlives
// the stream and the caller's data stays unchanged. QS_FAIL can mean that no chunk was found or
// that the manager refused it.
QSTATUS LoadChunk(CSurroundManager* s, std::vector<uint8_t> bytes)
{
    CStreamStatic stream(STREAM_MEMORY | STREAM_READ, bytes.data(), (uint32_t)bytes.size(), 0);
    stream.Open();
    CChunkDocument doc(&stream, 0);
    CChunk* chunk = doc.ReadFirstChunk();
    return chunk ? s->LoadFromProfile(chunk) : QS_FAIL;
}

}  // namespace

TEST_F(SurroundTest, ClicksFromTheParametersAndTheirSubstitute)
{
    EXPECT_STREQ("sounds/null_click.wav", surround->GetSound(surround->m_nNullClick)->szName);
    EXPECT_STREQ("sounds/click.wav", surround->GetSound(surround->m_nDefaultClick)->szName);
    // Follows from the missing entry in kParams: an index of -1 makes playing fail instead of
    // reaching for a sound.
    EXPECT_EQ(-1, surround->m_nAbuseClick);
    EXPECT_EQ(QS_FAIL, surround->PlayAbuseClick());
    // The missing negative click plays the substitute.
    CMemAudioObject* negative = Object("sounds/missing.wav");
    ASSERT_TRUE(negative && negative->IsLoaded());
    // Picks the load attempts out of the object's call log. "LoadFromFile" is 12 characters long,
    // and the rest of each entry names the file, which the third one is checked for.
    std::vector<std::string> loads;
    for (const std::string& call : negative->m_calls)
        if (call.compare(0, 12, "LoadFromFile") == 0)
            loads.push_back(call);
    ASSERT_EQ(3u, loads.size());  // two tries, then the substitute
    EXPECT_NE(std::string::npos, loads[2].find("sounds/null.wav"));
    EXPECT_EQ(QS_OK, surround->PlayNegativeClick());
    EXPECT_TRUE(negative->IsPlaying());

    surround->SetSoundVolume(0.5f);
    EXPECT_EQ(QS_OK, surround->PlayDefaultClick());
    EXPECT_EQ(AudioVolumeToLevel(0.5f), Object("sounds/click.wav")->m_nLevel);  // level 1 x global 0.5

    // Without the substitute, preparing fails.
    ASSERT_EQ(QS_OK, surround->SetNullClickSound("sounds/bad.wav"));
    // With this file gone, bad.wav fails to load and has nothing to fall back on, so the failure
    // reaches the caller of PrepareAllSounds.
    QFileDeleteW(ScratchPathW("sounds/null.wav").c_str());
    EXPECT_EQ(QS_FAIL, surround->PrepareAllSounds());
    WriteTestFile("sounds/null.wav", ToneWav());
}

TEST_F(SurroundTest, SoundSharedByTwoObjectsAcrossASceneChange)
{
    Show(1, true);
    ASSERT_EQ(QS_OK, surround->AddObjectSound(0, "sounds/wind.wav"));
    ASSERT_EQ(QS_OK, surround->AddObjectSound(1, "sounds/wind.wav"));
    EXPECT_EQ(1u, surround->AddObjectClickSound(1, "sounds/wind.wav"));  // already first in the list
    // The return value is the sound's position in the object's list, counted from 1: wind is 1,
    // bird is 2. PlayObjectSound takes the same numbering.
    EXPECT_EQ(2u, surround->AddObjectClickSound(1, "sounds/bird.wav"));
    ASSERT_EQ(QS_OK, surround->PrepareAllSounds());
    CMemAudioObject* wind = Object("sounds/wind.wav");
    ASSERT_NE(nullptr, wind);
    // One reference for each object that added the wind. Listing it again as a click sound of
    // object 1 added none.
    EXPECT_EQ(2u, Sound("sounds/wind.wav")->nRefs);
    EXPECT_EQ(nullptr, Sound("sounds/bird.wav")->pSound);  // listed, not asked for

    // Scene change: object 0 leaves, object 1 stays; the sound is kept, not loaded again.
    ASSERT_EQ(QS_OK, surround->ClearSoundFlags());
    surround->ReleaseObjectSounds(0);
    Show(0, false);
    // Only marks the sounds of object 1 as wanted again after ClearSoundFlags; the reference count
    // stays as it was. Its list holds the bird too, so the next prepare loads both, and that is
    // why two audio objects disappear further down.
    surround->RequestObjectSounds(1);
    ASSERT_EQ(QS_OK, surround->PrepareAllSounds());
    EXPECT_EQ(wind, Object("sounds/wind.wav"));
    EXPECT_EQ(1u, wind->CountCalls("LoadFromFile"));
    EXPECT_EQ(1u, Sound("sounds/wind.wav")->nRefs);

    // Released more often than referenced: the count stops at 0 and the sound goes.
    surround->ReleaseObjectSounds(1);
    surround->ReleaseObjectSounds(1);
    // The count is unsigned: the first release takes it from 1 to 0, and the second must leave it
    // there, since a wrapped count would look like a sound in heavy use.
    EXPECT_EQ(0u, Sound("sounds/wind.wav")->nRefs);
    ASSERT_EQ(QS_OK, surround->ClearSoundFlags());
    int live = CMemAudioObject::s_nLive;
    ASSERT_EQ(QS_OK, surround->PrepareAllSounds());
    EXPECT_EQ(nullptr, Sound("sounds/wind.wav")->pSound);
    EXPECT_EQ(live - 2, CMemAudioObject::s_nLive);  // wind and bird deleted through the engine
    EXPECT_EQ(1u, audio->CountCalls("DeleteAudioObject wind.wav"));

    // Only the audio object was deleted; the name can be added again and its count starts from 0,
    // giving 1.
    EXPECT_EQ(QS_OK, surround->AddObjectSound(1, "sounds/wind.wav"));
    EXPECT_EQ(1u, Sound("sounds/wind.wav")->nRefs);
}

TEST_F(SurroundTest, PlayingObjectSounds)
{
    ASSERT_EQ(QS_OK, surround->AddObjectSound(0, "sounds/wind.wav"));
    ASSERT_EQ(QS_OK, surround->AddObjectSound(0, "sounds/bird.wav"));
    ASSERT_EQ(QS_OK, surround->PrepareAllSounds());
    EXPECT_EQ(QS_OK, surround->PlayObjectSound(0, 2));
    EXPECT_TRUE(Object("sounds/bird.wav")->IsPlaying());
    EXPECT_EQ(QS_FAIL, surround->PlayObjectSound(0, 3));
    // Positions start at 1 and the list has two sounds, so 0 and 3 are the nearest values outside
    // it on either side.
    EXPECT_EQ(QS_FAIL, surround->PlayObjectSound(0, 0));
    EXPECT_EQ(QS_OK, surround->PlayObjectSoundByName(0, "sounds/wind.wav"));
    EXPECT_TRUE(Object("sounds/wind.wav")->IsPlaying());
    // The rain file exists on disk, but object 0 never added it; playing by name looks only in the
    // object's own list.
    EXPECT_EQ(QS_FAIL, surround->PlayObjectSoundByName(0, "sounds/rain.wav"));
    EXPECT_EQ(QS_FAIL, surround->PlayObjectSoundByName(2, "sounds/wind.wav"));  // no record
    EXPECT_EQ(QS_FAIL, surround->AddObjectSound(7, "sounds/wind.wav"));        // no such object
}

// The text is split at commas. Blanks are skipped before the later words but not before the first,
// and a word that matches no command leaves force_play in effect. Looping needs both the word
// "loop" and the argument: "loop, force_play" with false gives 0, and "fade_play" with true also
// gives 0.
TEST_F(SurroundTest, CommandTexts)
{
    ASSERT_EQ(QS_OK, surround->AddObjectSound(0, "sounds/rain.wav"));
    struct {
        const char* command;
        bool loop;
        uint32_t expected;
        uint8_t loopKept;
    } rows[] = {
        {"fade_play", true, SURROUND_COMMAND_FADE_PLAY, 0},  // the loop argument needs the word
        {"force_stop,  loop", true, SURROUND_COMMAND_FORCE_STOP, 1},
        {"loop, force_play", false, SURROUND_COMMAND_FORCE_PLAY, 0},
        {" fade_stop", true, SURROUND_COMMAND_FORCE_PLAY, 0},  // a leading blank on the first word: unknown
        {"fade_stop ,loop", true, SURROUND_COMMAND_FORCE_PLAY, 1},  // trailing blanks are kept
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.command);
        EXPECT_EQ(QS_OK, surround->SetSurroundSound(0, "b", 0, 1, "sounds/rain.wav", r.command, r.loop, 0, 0));
        SurroundObjectSounds* record = surround->GetObjectSounds(0);
        // Repeating the call for the same object and sound updates the existing channel, so the
        // count stays at 1 through all five rows. Another sound name adds a second channel below.
        ASSERT_EQ(1u, record->nChannels);
        EXPECT_EQ(r.expected, record->pChannels[0].nCommand);
        EXPECT_EQ(r.loopKept, record->pChannels[0].bLoop);
        EXPECT_EQ(r.loopKept, Sound("sounds/rain.wav")->bLoop);
    }
    // Only pauses on a new channel: refused, but the channel and its sound stay.
    EXPECT_EQ(QS_FAIL, surround->SetSurroundSound(0, "b", 0, 1, "sounds/new.wav", "min_time,max_time", false, 2, 5));
    EXPECT_EQ(2u, surround->GetObjectSounds(0)->nChannels);
    EXPECT_NE(nullptr, Sound("sounds/new.wav"));
    EXPECT_EQ(QS_FAIL, surround->SetSurroundSound(2, "b", 0, 1, "sounds/rain.wav", "fade_play", false, 0, 0));
}

// The pauses are given in seconds and the timer counts ticks at 30 a second: 2 gives 60 and 5
// gives 150. The lower bound can be drawn, the upper one cannot. The value is random, hence the
// 200 draws.
TEST_F(SurroundTest, RearmedTimersLieBetweenThePauses)
{
    Channel("sounds/wind.wav", "force_play, min_time, max_time", false, 2, 5);
    SurroundChannel& channel = surround->GetObjectSounds(0)->pChannels[0];
    for (int i = 0; i < 200; i++) {
        float t = surround->RearmTimer(channel);
        EXPECT_GE(t, 60.0f);
        EXPECT_LT(t, 150.0f);
    }
}

TEST_F(SurroundTest, CommandAndStateTable)
{
    SurroundSound* sound = Channel("sounds/wind.wav", "fade_play");
    CMemAudioObject* object = Object("sounds/wind.wav");
    SurroundChannel& channel = surround->GetObjectSounds(0)->pChannels[0];
    enum { SAME = -1 };
    struct {
        uint32_t command, state;
        float fade, timer;
        bool loop, playing;
        uint32_t state2;
        float fade2, level2;  // level SAME: not set
        int playing2;         // 1 playing, 0 stopped
    } rows[] = {
        // fade_play
        {1, 0, 0.0f, 5.0f, false, false, 0, 0.0f, SAME, 0},   // still waiting
        {1, 0, 0.0f, 0.5f, false, false, 1, 0.0f, 0.0f, 1},   // starts silent, fades in
        {1, 1, 0.5f, 0.0f, false, true, 1, 0.6f, 0.6f, 1},
        {1, 1, 0.95f, 0.0f, true, true, 3, 0.0f, 1.0f, 1},    // faded in, steady
        {1, 1, 0.95f, 0.0f, false, true, 0, 0.0f, 1.0f, 1},   // faded in, waits for the next play
        {1, 2, 0.5f, 0.0f, false, true, 2, 0.4f, 0.4f, 1},
        {1, 2, 0.05f, 0.0f, true, true, 1, 0.0f, 0.0f, 1},    // the fade-out turns back
        {1, 3, 0.0f, 0.0f, true, true, 3, 1.0f, 1.0f, 1},
        // force_play
        {2, 0, 0.0f, 0.5f, true, false, 3, 0.0f, 1.0f, 1},
        {2, 0, 0.0f, 0.5f, false, false, 0, 0.0f, 1.0f, 1},
        {2, 1, 0.2f, 0.0f, false, true, 1, 0.3f, 0.3f, 1},
        // fade_stop
        {3, 0, 0.7f, 0.0f, false, true, 3, 0.0f, 0.0f, 1},
        {3, 1, 0.7f, 0.0f, false, true, 2, 0.7f, 0.7f, 1},    // reverses from its level
        {3, 2, 0.7f, 0.0f, false, true, 2, 0.6f, 0.6f, 1},
        {3, 2, 0.05f, 0.0f, false, true, 3, 0.0f, 0.0f, 1},
        {3, 3, 1.0f, 0.0f, false, true, 3, 0.0f, 0.0f, 0},    // silent and stopped
        // force_stop
        {4, 1, 0.7f, 0.0f, false, true, 3, 0.0f, 0.0f, 1},    // silent at once...
        {4, 3, 0.0f, 0.0f, false, true, 3, 0.0f, 0.0f, 0},    // ...stopped on the next frame
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << "command " << r.command << " state " << r.state << " fade " << r.fade);
        channel.nCommand = r.command;
        channel.bLoop = r.loop;
        channel.fTimer = r.timer;
        sound->nState = r.state;
        sound->fFade = r.fade;
        // No row expects a level of 0.25, so finding it afterwards shows that Update left the
        // level alone, which is what SAME stands for.
        surround->SetSoundLevel(sound, 0.25f);
        if (r.playing)
            object->Play();
        else
            object->Stop();
        // Read after the setup above, so that its own Play call is not counted. The count may then
        // rise by one only in rows that start stopped and end playing.
        size_t plays = object->CountCalls("Play");
        ASSERT_EQ(QS_OK, surround->Update());
        EXPECT_EQ(r.state2, sound->nState);
        EXPECT_NEAR(r.fade2, sound->fFade, 1e-5f);
        EXPECT_NEAR(r.level2 == SAME ? 0.25f : r.level2, sound->fLevel, 1e-5f);
        EXPECT_EQ(r.playing2 == 1, object->IsPlaying());
        EXPECT_EQ(plays + (!r.playing && r.playing2 ? 1 : 0), object->CountCalls("Play"));  // never restarted
    }
}

TEST_F(SurroundTest, FadePlayLoopFadesInOverTenTicksAndStays)
{
    SurroundSound* sound = Channel("sounds/wind.wav", "fade_play, loop", true);
    // Puts the channel at the end of its pause whatever SetSurroundSound left there: a waiting
    // sound with a timer of 0 starts on the next Update.
    sound->nState = SURROUND_STATE_WAITING;
    surround->GetObjectSounds(0)->pChannels[0].fTimer = 0.0f;
    surround->Update();  // the pause is over: starts silent
    EXPECT_EQ(SURROUND_STATE_FADING_IN, sound->nState);
    int ticks = 0;
    // The limit of 20 turns a fade that never ends into a failed check instead of a hanging test.
    while (sound->nState == SURROUND_STATE_FADING_IN && ticks < 20) {
        surround->Update();
        ticks++;
    }
    EXPECT_GE(ticks, 10);  // ten steps of 0.1, give or take the float sum
    EXPECT_LE(ticks, 11);
    EXPECT_EQ(SURROUND_STATE_STEADY, sound->nState);
    EXPECT_EQ(1.0f, sound->fLevel);
    EXPECT_TRUE(Object("sounds/wind.wav")->IsPlaying());
    EXPECT_TRUE(Object("sounds/wind.wav")->IsLooping());

    // The object leaves the screen: the sound fades out of use and stops.
    Show(0, false);
    ASSERT_EQ(QS_OK, surround->ClearSoundFlags());
    // Sets up a loaded sound at full level that nobody has asked for since ClearSoundFlags.
    // PrepareAllSounds moves such a sound to the fade-out list instead of cutting it off.
    sound->nState = SURROUND_STATE_STEADY;
    sound->fFade = 1.0f;
    sound->nLoadState = SURROUND_LOAD_PREPARED;
    ASSERT_EQ(QS_OK, surround->PrepareAllSounds());
    ASSERT_EQ(1, surround->m_listFadeOut.GetCount());
    surround->Update();
    EXPECT_EQ(SURROUND_STATE_FADING_OUT, sound->nState);
    EXPECT_NEAR(0.9f, sound->fLevel, 1e-5f);
    // From 0.9, nine more steps bring the fade down to about 0. The two extra updates leave room
    // for float rounding and for the update that stops the sound and takes it off the list.
    for (int i = 0; i < 11; i++)
        surround->Update();
    EXPECT_EQ(SURROUND_STATE_WAITING, sound->nState);
    EXPECT_FALSE(Object("sounds/wind.wav")->IsPlaying());
    EXPECT_TRUE(surround->m_listFadeOut.IsEmpty());
}

TEST_F(SurroundTest, GlobalVolumeAppliesAtOnceToEveryLoadedSound)
{
    SurroundSound* wind = Channel("sounds/wind.wav", "force_play");
    // The sound's own level is kept apart from the global volume, and the audio object gets their
    // product: 0.5 x 0 is silence, and 0.5 x 1 brings back 0.5. Muting must not overwrite the 0.5.
    surround->SetSoundLevel(wind, 0.5f);
    surround->SetSoundVolume(0.0f);  // muted in the options
    EXPECT_EQ(AUDIO_LEVEL_SILENCE, Object("sounds/wind.wav")->m_nLevel);
    EXPECT_EQ(AUDIO_LEVEL_SILENCE, Object("sounds/click.wav")->m_nLevel);
    surround->SetSoundVolume(1.0f);
    EXPECT_EQ(AUDIO_LEVEL_FULL, Object("sounds/click.wav")->m_nLevel);
    EXPECT_EQ(AudioVolumeToLevel(0.5f), Object("sounds/wind.wav")->m_nLevel);
    // Preparing applies the global volume too.
    surround->SetSoundVolume(0.5f);
    surround->AddObjectSound(0, "sounds/bird.wav");
    ASSERT_EQ(QS_OK, surround->PrepareAllSounds());
    EXPECT_EQ(AudioVolumeToLevel(0.5f), Object("sounds/bird.wav")->m_nLevel);
}

TEST_F(SurroundTest, ReleaseHandsTheSoundObjectsBack)
{
    Channel("sounds/wind.wav", "fade_play");
    EXPECT_GT(CMemAudioObject::s_nLive, 0);
    // Each load replaces the sound table of a manager that already holds loaded sounds. Audio
    // objects that were not handed back would pile up over the three rounds.
    for (int load = 0; load < 3; load++) {
        std::vector<uint8_t> chunk = SaveChunk(surround);
        ASSERT_EQ(QS_OK, LoadChunk(surround, chunk));
        ASSERT_EQ(QS_OK, surround->PrepareAllSounds());
    }
    // The engine's own list and the global count must agree; a difference would mean an object was
    // deleted without the engine or dropped by it while still alive.
    EXPECT_EQ((size_t)CMemAudioObject::s_nLive, audio->Objects().size());
    EXPECT_LE(CMemAudioObject::s_nLive, 4);  // three clicks and the wind, not a set per profile load
    surround->Release();
    EXPECT_EQ(0, CMemAudioObject::s_nLive);
    EXPECT_EQ(0u, surround->m_nSounds);
}

TEST_F(SurroundTest, ProfileRoundTrip)
{
    Show(1, true);
    Channel("sounds/wind.wav", "fade_play, loop, min_time, max_time", true, 1, 3);
    surround->AddObjectSound(1, "sounds/bird.wav");
    surround->AddObjectSound(1, "sounds/rain.wav");
    surround->SetSurroundSound(1, "b", 0, 1, "sounds/rain.wav", "force_stop", false, 0, 0);
    // Has to be set before the load, because LoadFromProfile treats the channel sounds of the
    // current object differently from the others, as the last checks show.
    objects->m_pCurrent = objects->m_ppObjects[1];
    std::vector<uint8_t> saved = SaveChunk(surround);

    // A second manager on the same context, and so on the same audio engine. It is released by
    // hand at the end, before TearDown counts the live objects.
    CSurroundManager other(ctx);
    other.SetServices(SoundServicesOf(world->GetScreenServices()));
    ASSERT_EQ(QS_OK, LoadChunk(&other, saved));
    ASSERT_EQ(surround->m_nSounds, other.m_nSounds);
    for (uint32_t i = 0; i < other.m_nSounds; i++) {
        EXPECT_STREQ(surround->m_ppSounds[i]->szName, other.m_ppSounds[i]->szName);
        EXPECT_EQ(surround->m_ppSounds[i]->nRefs, other.m_ppSounds[i]->nRefs);
        EXPECT_EQ(surround->m_ppSounds[i]->bLoop, other.m_ppSounds[i]->bLoop);
    }
    for (int32_t o = 0; o < 3; o++) {
        SurroundObjectSounds* a = surround->GetObjectSounds(o);
        SurroundObjectSounds* b = other.GetObjectSounds(o);
        // Objects without a record must stay without one. Object 2 never got a sound, so it covers
        // the null case on both sides.
        ASSERT_EQ(a == nullptr, b == nullptr) << o;
        if (!a)
            continue;
        ASSERT_EQ(a->nSounds, b->nSounds);
        // Sound indexes take 4 bytes each. The lengths were asserted equal just before, so the
        // compare stays inside both arrays.
        EXPECT_EQ(0, std::memcmp(a->pSounds, b->pSounds, a->nSounds * 4));
        ASSERT_EQ(a->nChannels, b->nChannels);
        for (uint32_t c = 0; c < a->nChannels; c++) {
            EXPECT_EQ(a->pChannels[c].nCommand, b->pChannels[c].nCommand);
            EXPECT_EQ(a->pChannels[c].nSound, b->pChannels[c].nSound);
            EXPECT_EQ(a->pChannels[c].fTimer, b->pChannels[c].fTimer);
            EXPECT_EQ(a->pChannels[c].fMaxPause, b->pChannels[c].fMaxPause);
            EXPECT_EQ(a->pChannels[c].bLoop, b->pChannels[c].bLoop);
        }
    }
    // The current object's channel sounds start again; the others wait.
    SurroundSound* rain = other.GetSound(other.FindOrAddSound("sounds/rain.wav"));
    EXPECT_EQ(SURROUND_LOAD_REQUESTED, rain->nLoadState);
    EXPECT_EQ(SURROUND_STATE_WAITING, rain->nState);
    // The wind belongs to object 0, which is not the current one, so its state is steady and it
    // does not start by itself after the load.
    EXPECT_EQ(SURROUND_STATE_STEADY, other.GetSound(other.FindOrAddSound("sounds/wind.wav"))->nState);
    other.Release();
}

TEST_F(SurroundTest, DamagedChunksAreRefusedOrTrimmed)
{
    Show(1, true);
    Channel("sounds/wind.wav", "fade_play");
    surround->AddObjectSound(1, "sounds/bird.wav");
    std::vector<uint8_t> saved = SaveChunk(surround);
    const size_t header = 20;  // the chunk header, then the data
    // Overwrites four bytes in a fresh copy, with the offset counted from the start of the chunk's
    // data, so each row carries exactly one damaged value.
    auto patched = [&](size_t at, uint32_t value) {
        std::vector<uint8_t> b = saved;
        std::memcpy(&b[header + at], &value, 4);
        return b;
    };
    // Data: object count, object 0 (present, 1 sound, index, 1 channel of 21 bytes), object 1 ...
    const size_t object0Sounds = 5, object0Index = 9, object0Channels = 13, channelSound = 17 + 13;
    // Counts larger than the data must fail the load, while a single index outside the sound table
    // only loses its entry. The first count is chosen well for this: 0x40000000 times 4 bytes is
    // 2^32, which wraps to 0 in 32 bits.
    struct {
        const char* name;
        std::vector<uint8_t> bytes;
        QSTATUS result;
    } rows[] = {
        {"huge object count", patched(0, 0x40000000), QS_FAIL},
        {"huge sound count", patched(object0Sounds, 0xFFFFFFF0u), QS_FAIL},
        {"huge channel count", patched(object0Channels, 0x10000000), QS_FAIL},
        {"sound index past the table", patched(object0Index, 999), QS_OK},
        {"channel sound past the table", patched(channelSound, 0x7FFFFFFF), QS_OK},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        CSurroundManager other(ctx);
        other.SetServices(SoundServicesOf(world->GetScreenServices()));
        EXPECT_EQ(r.result, LoadChunk(&other, r.bytes));
        SurroundObjectSounds* record = other.GetObjectSounds(0);
        // A refused load may leave no record at all. Where one remains, its indexes must lie
        // inside the new manager's table, because Update follows them.
        if (record) {
            for (uint32_t i = 0; i < record->nSounds; i++)
                EXPECT_LT(record->pSounds[i], other.m_nSounds);
            for (uint32_t i = 0; i < record->nChannels; i++)
                EXPECT_LT(record->pChannels[i].nSound, other.m_nSounds);
        }
        // Run after refused loads too: whatever state the load left must be one that Update and
        // Release can work on.
        other.Update();
        other.Release();
    }
    for (size_t n = header; n < saved.size(); n++) {  // every cut of the data
        CSurroundManager other(ctx);
        other.SetServices(SoundServicesOf(world->GetScreenServices()));
        std::vector<uint8_t> cut(saved.begin(), saved.begin() + n);
        // Rewrites the total size at byte 12 and the data size at byte 16 to match the shortened
        // data. The header is then consistent, and the refusal has to come from reading the
        // contents. The first cut has no data at all, the last lacks one byte.
        uint32_t size = (uint32_t)(n - header);
        uint32_t total = size + (uint32_t)header;
        std::memcpy(&cut[12], &total, 4);
        std::memcpy(&cut[16], &size, 4);
        EXPECT_EQ(QS_FAIL, LoadChunk(&other, cut)) << n;
        other.Release();
    }
    // A scene of fewer objects than the profile's: the records past it are dropped.
    objects->m_nObjectCount = 1;
    CSurroundManager smaller(ctx);
    smaller.SetServices(SoundServicesOf(world->GetScreenServices()));
    EXPECT_EQ(QS_OK, LoadChunk(&smaller, saved));
    EXPECT_EQ(1u, smaller.m_nObjects);
    EXPECT_NE(nullptr, smaller.GetObjectSounds(0));
    smaller.Release();
    // Restores the count so that TearDown deletes a manager that knows all three of its objects
    // again.
    objects->m_nObjectCount = 3;
}
