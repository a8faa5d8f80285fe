// The music manager on the memory audio engine: the default piece at load, the same piece in
// another folder, the cross-fade through the pending piece, stop, and the volume rules.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "Qualtro3D_ToolBox/ManagedWorld/MusicManager.h"
#include "QualtroAudio/AudioMapping.h"
#include "QualtroUtils/UtilsParameters.h"
#include "tests/audio/AudioTestFiles.h"
#include "tests/support/MemoryAudio.h"

namespace {

// Names the default piece, the one that Load and a null name in PlayMusic refer to.
const char kParams[] = "[MUSIC]\nMUSIC_FILE_NAME = sounds/theme.wav\n";

// Runs the real manager on an audio engine that records its calls, with sound files in a scratch
// folder. The fixture owns the engine; the world only holds a pointer to it.
class MusicTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        WriteTestFile("sounds/theme.wav", ToneWav(0.2, 330));
        // Same file name as the piece above but in another folder and with another tone, for the
        // test that compares pieces by bare name.
        WriteTestFile("music/theme.wav", ToneWav(0.2, 660));
        WriteTestFile("sounds/other.wav", ToneWav(0.2, 550));
        world.reset(new CWorld());
        ctx = world->m_pContext;
        ctx->m_dFrameStep = 1.0;
        // The paths in the settings are relative, so the data folder must point at the scratch
        // files before Load is called.
        WorldCopyText(ctx->m_szDataFolder, WORLD_TEXT_SIZE, ScratchPathW("").c_str());
        params.reset(new CParametersStaticCopy(kParams, sizeof(kParams) - 1, QUALTRO_SCRAMBLE_KEY));
        ctx->m_pAppParams = params.get();
        audio = new CMemAudioEngine(ctx);
        world->m_pAudioEngine = audio;
        music.reset(new CMusicManager(ctx));
    }
    // The manager lets go of its sound while the engine still exists. The world's pointers are
    // then cleared, because the engine is deleted here and the parameters are destroyed before the
    // world.
    void TearDown() override
    {
        music->Release();
        audio->Release();
        delete audio;
        world->m_pAudioEngine = nullptr;
        ctx->m_pAppParams = nullptr;
    }
    // Asked anew each time, as the manager may hold another object after a change of piece.
    CMemAudioObject* Sound() { return static_cast<CMemAudioObject*>(music->GetSound()); }
    // Updates at one tick each until the sound loads a file of that name; the updates it took.
    int UpdatesUntilLoaded(const std::string& name, int limit)
    {
        // The update comes before the check, so a piece that is already loaded still counts as 1.
        // The result is -1 when the limit is reached.
        for (int i = 1; i <= limit; i++) {
            music->Update(1.0f / 30.0f);
            if (Sound()->GetName() && std::string(Sound()->GetName()).find(name) != std::string::npos)
                return i;
        }
        return -1;
    }

    // Declared first and so destroyed last, after the manager and the parameters that work with
    // its context.
    std::unique_ptr<CWorld> world;
    WorldContext* ctx = nullptr;
    std::unique_ptr<CParameters> params;
    CMemAudioEngine* audio = nullptr;
    std::unique_ptr<CMusicManager> music;
};

}  // namespace

// Load prepares a looping sound but does not start it; the first SetVolume does.
TEST_F(MusicTest, DefaultPieceStartsWithTheLoadVolume)
{
    ASSERT_EQ(QS_OK, music->Load());
    EXPECT_EQ(1u, audio->CountCalls("CreateAudioObject 2 0"));
    CMemAudioObject* sound = Sound();
    EXPECT_TRUE(sound->IsLoaded());
    EXPECT_TRUE(sound->IsLooping());
    EXPECT_FALSE(sound->IsPlaying());  // the level is already full: Update does nothing
    // An unchanged number of recorded calls shows that Update did not touch the sound.
    size_t calls = sound->m_calls.size();
    music->Update(1.0f / 30.0f);
    EXPECT_EQ(calls, sound->m_calls.size());
    music->SetVolume(0.8f, true);  // what the world's load step does
    EXPECT_TRUE(sound->IsPlaying());
    EXPECT_EQ(AudioVolumeToLevel(0.8f), sound->m_nLevel);
}

// Pieces are compared by file name without the folder. PlayMusic then reports success without a
// second load or start.
TEST_F(MusicTest, SamePieceInAnotherFolderDoesNotRestart)
{
    ASSERT_EQ(QS_OK, music->Load());
    music->SetVolume(1.0f, true);
    EXPECT_FALSE(music->IsOtherMusic(u"music/theme.wav", false));
    EXPECT_EQ(QS_OK, music->PlayMusic(u"music/theme.wav", false, true));
    EXPECT_EQ(QS_OK, music->PlayMusic(nullptr, false, false));  // the default piece: already held
    EXPECT_EQ(1u, Sound()->CountCalls("LoadFromFile"));
    EXPECT_EQ(1u, Sound()->CountCalls("Play"));
    EXPECT_TRUE(music->IsOtherMusic(u"sounds/other.wav", false));
}

// With the fade asked for, PlayMusic returns QS_FAIL while the old piece is still fading out, so
// here the result means "not yet" and not an error.
TEST_F(MusicTest, CrossFadeStartsTheNewPieceOneSecondLater)
{
    ASSERT_EQ(QS_OK, music->Load());
    music->SetVolume(1.0f, true);
    EXPECT_EQ(QS_FAIL, music->PlayMusic(u"sounds/other.wav", false, true));
    EXPECT_EQ(QS_FAIL, music->PlayMusic(u"sounds/missing.wav", false, true));  // nothing waits for it
    EXPECT_EQ(0, music->m_szPendingPath[0]);
    // Asked for again because the missing piece has cleared the pending path.
    ASSERT_EQ(QS_FAIL, music->PlayMusic(u"sounds/other.wav", false, true));
    EXPECT_STRNE("other.wav", Sound()->GetName());
    music->Update(1.0f / 30.0f);
    EXPECT_NEAR(29.0f / 30.0f, Sound()->m_fVolumeSet, 1e-5f);  // fading out
    // Adds the update already made above. Thirty steps of 1/30 may leave a tiny rest through float
    // rounding, so 31 is accepted too.
    int updates = 1 + UpdatesUntilLoaded("other.wav", 40);
    EXPECT_GE(updates, 30);
    EXPECT_LE(updates, 31);
    EXPECT_EQ(0.0f, Sound()->m_fVolumeSet);
    for (int i = 0; i < 15; i++)
        music->Update(1.0f / 30.0f);
    EXPECT_TRUE(Sound()->IsPlaying());
    EXPECT_NEAR(0.5f, Sound()->m_fVolumeSet, 1e-4f);  // fading in
    // 35 steps in all would be 1.17, so the volume must stop at 1.
    for (int i = 0; i < 20; i++)
        music->Update(1.0f / 30.0f);
    EXPECT_EQ(1.0f, Sound()->m_fVolumeSet);
}

// The 31 updates are thirty for the fade and one for rounding. After that no piece is held, so
// even the default one counts as other music.
TEST_F(MusicTest, StopMusicFadesOutAndReleases)
{
    ASSERT_EQ(QS_OK, music->Load());
    music->SetVolume(1.0f, true);
    music->StopMusic();
    for (int i = 0; i < 31; i++)
        music->Update(1.0f / 30.0f);
    EXPECT_FALSE(Sound()->IsLoaded());
    EXPECT_FALSE(Sound()->IsPlaying());
    music->SetVolume(1.0f, true);  // nothing to play
    EXPECT_FALSE(Sound()->IsPlaying());
    EXPECT_TRUE(music->IsOtherMusic(nullptr, false));
    // Succeeds at once despite the fade argument, as there is nothing left to fade out.
    ASSERT_EQ(QS_OK, music->PlayMusic(nullptr, false, true));  // the default piece comes back at once
    music->SetVolume(-1.0f, true);
    EXPECT_TRUE(Sound()->IsPlaying());
}

// A negative volume means the stored one. The second argument decides whether zero also stops the
// sound.
TEST_F(MusicTest, VolumeRules)
{
    ASSERT_EQ(QS_OK, music->Load());
    music->SetVolume(0.7f, true);
    // Changes the sound behind the manager's back, so the next call has something to put right.
    Sound()->SetVolume(0.1f);
    music->SetVolume(-1.0f, true);  // re-applies the stored volume
    EXPECT_EQ(AudioVolumeToLevel(0.7f), Sound()->m_nLevel);
    EXPECT_FLOAT_EQ(0.7f, music->GetVolume());
    music->SetVolume(0.0f, false);
    EXPECT_TRUE(Sound()->IsPlaying());  // silent, not stopped
    music->SetVolume(0.0f, true);
    EXPECT_FALSE(Sound()->IsPlaying());
    // A volume above zero starts a stopped sound again, even with the second argument false.
    music->SetVolume(0.5f, false);
    EXPECT_TRUE(Sound()->IsPlaying());
}

// A failed change must keep the same sound object, its name, its level and its playing state.
TEST_F(MusicTest, APieceThatCannotLoadLeavesTheCurrentOnePlaying)
{
    WriteTestFile("sounds/broken.wav", std::vector<uint8_t>(64, 0x5A));
    ASSERT_EQ(QS_OK, music->Load());
    music->SetVolume(0.7f, true);
    CMemAudioObject* playing = Sound();
    ASSERT_TRUE(playing->IsPlaying());
    for (const char16_t* name : {u"sounds/missing.wav", u"sounds/broken.wav"}) {
        EXPECT_EQ(QS_FAIL, music->PlayMusic(name, false, false));
        EXPECT_EQ(playing, Sound());
        EXPECT_STREQ("theme.wav", Sound()->GetName());
        EXPECT_TRUE(Sound()->IsPlaying());
        EXPECT_EQ(AudioVolumeToLevel(0.7f), Sound()->m_nLevel);
    }
    // One live object shows that the failed attempts left no second sound behind.
    EXPECT_EQ(1, CMemAudioObject::s_nLive);

    // A piece that loads at its second try replaces the current one.
    audio->m_faults.failLoads = 1;
    ASSERT_EQ(QS_OK, music->PlayMusic(u"sounds/other.wav", false, false));
    EXPECT_STREQ("other.wav", Sound()->GetName());
    EXPECT_TRUE(Sound()->IsLooping());
    EXPECT_EQ(1, CMemAudioObject::s_nLive);
    // The new piece has not been shown to play yet; re-applying the stored volume starts it at the
    // old level of 0.7.
    music->SetVolume(-1.0f, true);
    EXPECT_TRUE(Sound()->IsPlaying());
    EXPECT_EQ(AudioVolumeToLevel(0.7f), Sound()->m_nLevel);
}

// Load tries the file twice, so one fault is survived and two are not.
TEST_F(MusicTest, LoadFailures)
{
    audio->m_faults.failLoads = 2;  // the default piece fails twice in a row
    EXPECT_EQ(QS_FAIL, music->Load());
    EXPECT_EQ(2u, Sound()->CountCalls("LoadFromFile"));
    music->Release();

    audio->m_faults.failLoads = 1;  // a second try succeeds
    EXPECT_EQ(QS_OK, music->Load());
    music->Release();

    // Without an engine Load must fail cleanly; the pointer is put back afterwards for TearDown.
    world->m_pAudioEngine = nullptr;
    EXPECT_EQ(QS_FAIL, music->Load());
    world->m_pAudioEngine = audio;
}
