// The game world with an audio engine, on the sample data: the load starts the default music at
// the options' volume, the clicks are ready, and the sounds go back to the engine at unload.
#include <gtest/gtest.h>

#include "HiddenObjects/src.v3/sound/SurroundManager.h"
#include "Qualtro3D_ToolBox/ManagedWorld/MusicManager.h"
#include "QualtroAudio/AudioMapping.h"
#include "QualtroUtils/UtilsString.h"
#include "tests/game/support/GameFixture.h"
#include "tests/support/MemoryAudio.h"

// The volume option is set between Start and the first frame because that frame does the load, and
// the load starts the music: 0.6 must already be there for the level check to hold.
TEST(WorldAudio, LoadStartsTheDefaultMusicAndPreparesTheClicks)
{
    GameFixture f;
    f.withAudio = true;
    ASSERT_EQ(QS_OK, f.Start());
    f.world->GetSharedInfos()->m_fMusicVolume = 0.6f;
    ASSERT_EQ(QS_OK, f.world->RunFrame());  // the world's own load
    ASSERT_TRUE(f.world->IsLoadComplete());
    CMemAudioEngine* audio = CMemAudioEngine::s_pLast;
    ASSERT_NE(nullptr, audio);
    ASSERT_NE(nullptr, f.world->m_pMusicManager);
    CMemAudioObject* music = static_cast<CMemAudioObject*>(f.world->m_pMusicManager->GetSound());
    EXPECT_STREQ("theme.wav", GetFileNameA(music->GetName()));
    EXPECT_TRUE(music->IsPlaying());
    EXPECT_TRUE(music->IsLooping());
    EXPECT_EQ(AudioVolumeToLevel(0.6f), music->m_nLevel);
    // One more ordinary frame shows that the music outlives the load itself.
    ASSERT_EQ(QS_OK, f.world->RunFrame());
    EXPECT_TRUE(music->IsPlaying());

    CSurroundManager* surround = f.world->m_pSurroundManager;
    // No click has been played yet, so a loaded sound here can only come from the world's load.
    for (int32_t click : {surround->m_nNullClick, surround->m_nDefaultClick, surround->m_nNegativeClick,
                          surround->m_nAbuseClick}) {
        SurroundSound* sound = surround->GetSound(click);
        ASSERT_NE(nullptr, sound);
        ASSERT_NE(nullptr, sound->pSound);
        EXPECT_TRUE(sound->pSound->IsLoaded()) << sound->szName;
    }
    EXPECT_EQ(QS_OK, surround->PlayDefaultClick());
    // Stopping by hand unloads the world before the count; the fixture's own end would come after
    // it. The music and surround pointers are not used from here on.
    f.Stop();
    EXPECT_EQ(0, CMemAudioObject::s_nLive);
}

TEST(WorldAudio, AMissingMusicFileKeepsThePiecePlaying)
{
    GameFixture f;
    f.withAudio = true;
    ASSERT_EQ(QS_OK, f.Start());
    ASSERT_EQ(QS_OK, f.world->RunFrame());
    ASSERT_TRUE(f.world->IsLoadComplete());
    CMusicManager* music = f.world->m_pMusicManager;
    ASSERT_NE(nullptr, music);
    CMemAudioObject* sound = static_cast<CMemAudioObject*>(music->GetSound());
    ASSERT_TRUE(sound->IsPlaying());
    // The second pass starts from what the first failure left, so a refused direct change must not
    // disturb the cross-fade attempt.
    for (bool crossFade : {false, true}) {
        EXPECT_EQ(QS_FAIL, music->PlayMusic(u"sounds/missing.wav", false, crossFade));
        EXPECT_EQ(sound, music->GetSound());
        EXPECT_STREQ("theme.wav", GetFileNameA(sound->GetName()));
        EXPECT_TRUE(sound->IsLoaded());
        ASSERT_EQ(QS_OK, f.world->RunFrame());
        EXPECT_TRUE(sound->IsPlaying());
        // The level is read after a frame, when a cross-fade begun by mistake would have had time
        // to lower it.
        EXPECT_EQ(AudioVolumeToLevel(music->GetVolume()), sound->m_nLevel);
    }
}
