// The DirectSound engine and sound objects under Wine (ALSA null output): mappings read back from
// the buffers, WAV samples and stream rings read back through Lock, playback that ends by itself,
// and the intro video's sound through this engine.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "Qualtro3D/3DRefList.h"
#include "Qualtro3D/3DVideo.h"
#include "QualtroAudio/AudioEngineDX81.h"
#include "QualtroAudio/AudioMapping.h"
#include "tests/audio/AudioTestFiles.h"
#include "tests/support/MemoryRenderer.h"
#include "tools/fixtures/FixturesWave.h"

namespace {

// The buffer's bytes through Lock.
std::vector<uint8_t> BufferBytes(IDirectSoundBuffer* buffer)
{
    void* p = nullptr;
    DWORD n = 0;
    std::vector<uint8_t> out;
    // DSBLOCK_ENTIREBUFFER makes Lock ignore the size of 0 and hand out the buffer from offset 0
    // in one piece, so no second region is needed. A failed Lock leaves the result empty, which a
    // comparison with real samples then reports.
    if (SUCCEEDED(buffer->Lock(0, 0, &p, &n, nullptr, nullptr, DSBLOCK_ENTIREBUFFER))) {
        out.assign((uint8_t*)p, (uint8_t*)p + n);
        buffer->Unlock(p, n, nullptr, 0);
    }
    return out;
}

// Gives each test its own context, window and loaded engine. The engine is built on the context
// and loaded with the window, so both exist before it and go away after it. If the ASSERT in SetUp
// fails, the test body is skipped but TearDown still runs, with the engine pointer already set.
class AudioDx81Test : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Zeroed raw memory with no constructor run, hence std::free and not delete in TearDown.
        ctx = static_cast<WorldContext*>(std::calloc(1, sizeof(WorldContext)));
        ctx->m_nRelativePathOffset = -1;
        window = CreateWindowW(L"STATIC", L"audio", WS_OVERLAPPEDWINDOW, 0, 0, 64, 64, nullptr, nullptr, nullptr, nullptr);
        engine = new CAudioEngineDX81(ctx);
        ASSERT_EQ(QS_OK, engine->Load(window));
    }
    void TearDown() override
    {
        engine->Release();
        delete engine;
        DestroyWindow(window);
        std::free(ctx);
    }
    // Writes the bytes to the scratch file sound.wav, overwriting the one from an earlier call,
    // and loads it into a new object. Null means that either creation or loading failed; tests use
    // it as the sign of a refused sound.
    CAudioObjectDX81* Load(const qfix::Bytes& wav, uint32_t flags = 0, uint32_t options = 0)
    {
        CAudioObjectDX81* o = static_cast<CAudioObjectDX81*>(engine->CreateAudioObject(flags, options));
        std::u16string path = WriteTestFile("sound.wav", wav);
        return o && QSucceeded(o->LoadFromFile(path.c_str(), false)) ? o : nullptr;
    }

    WorldContext* ctx = nullptr;
    HWND window = nullptr;
    CAudioEngineDX81* engine = nullptr;
};

}  // namespace

TEST_F(AudioDx81Test, EngineKeepsItsDeviceAndListener)
{
    SAudioDeviceDX81* device = (SAudioDeviceDX81*)ctx->m_pAudioDevice;
    // The context must point at the engine's own device member, not at a copy.
    ASSERT_EQ(&engine->m_device, device);
    ASSERT_NE(nullptr, device->pDirectSound);
    DS3DLISTENER listener = {};
    // DirectSound checks dwSize, so it has to be set before the call.
    listener.dwSize = sizeof(listener);
    ASSERT_EQ(DS_OK, device->pListener->GetAllParameters(&listener));
    // With rolloff 0 distance does not quieten a sound, and with Doppler 0 movement does not bend
    // its pitch.
    EXPECT_EQ(0.0f, listener.flRolloffFactor);
    EXPECT_EQ(0.0f, listener.flDopplerFactor);
}

TEST_F(AudioDx81Test, VolumePanAndPitchReadBackFromTheBuffer)
{
    CAudioObjectDX81* o = Load(qfix::MakePcmWav(1, 22050, qfix::MakeToneSamples(1, 22050, 0.2, 440, 0.5)));
    ASSERT_NE(nullptr, o);
    // DirectSound volumes never exceed 0, so a GetVolume that wrote nothing would leave 1 and fail
    // the check.
    LONG value = 1;
    o->m_pBuffer->GetVolume(&value);
    EXPECT_EQ(0, value);  // a load sets full volume and centre pan
    // Levels are in hundredths of a decibel. Input beyond the range is clamped: -3 gives the
    // minimum of -10000 and 7 gives 0.
    struct {
        float volume;
        LONG level;
    } volumes[] = {{0.5f, -312}, {-3.0f, -10000}, {7.0f, 0}, {0.1f, -5000}};
    for (const auto& v : volumes) {
        o->SetVolume(v.volume);
        ASSERT_EQ(DS_OK, o->m_pBuffer->GetVolume(&value));
        EXPECT_EQ(v.level, value) << v.volume;
        // The volume read back is derived from the buffer level, not remembered from the setter:
        // after SetVolume(0.5) it is about 0.844.
        EXPECT_NEAR(AudioLevelToVolume(v.level), o->GetVolume(), 1e-4f);
    }
    o->SetVolume(0.5f);
    o->Play();
    o->m_pBuffer->GetVolume(&value);
    EXPECT_EQ(-312, value);  // Play leaves the volume as set
    EXPECT_NEAR(0.844f, o->GetVolume(), 1e-3f);
    o->Stop();

    // Pan scales by 10000, so -0.25 gives -2500, while 1.5 is clamped to 10000.
    struct {
        float pan;
        LONG level;
    } pans[] = {{1.5f, 10000}, {-0.25f, -2500}, {0.0f, 0}};
    for (const auto& p : pans) {
        o->SetPan(p.pan);
        ASSERT_EQ(DS_OK, o->m_pBuffer->GetPan(&value));
        EXPECT_EQ(p.level, value) << p.pan;
    }
    o->Set3DPosition(-0.5f, 1, 2);  // not a 3D sound: pans by x
    o->m_pBuffer->GetPan(&value);
    EXPECT_EQ(-5000, value);

    DWORD hz = 0;
    EXPECT_FLOAT_EQ(0.5f, o->GetPitch());  // the file's own rate
    // Pitch 0.5 stands for the file's 22050 Hz, so 0.25 is half that rate, 11025 Hz.
    o->SetPitch(0.25f);
    o->m_pBuffer->GetFrequency(&hz);
    EXPECT_EQ(11025u, hz);
    EXPECT_FLOAT_EQ(0.25f, o->GetPitch());
}

TEST_F(AudioDx81Test, ThreeDimensionalSoundsAreMonoAndHeadRelative)
{
    qfix::Bytes mono = qfix::MakePcmWav(1, 22050, qfix::MakeToneSamples(1, 22050, 0.1, 440, 0.5));
    qfix::Bytes stereo = qfix::MakePcmWav(2, 22050, qfix::MakeToneSamples(2, 22050, 0.1, 440, 0.5));
    // DirectSound takes only mono data in a 3D buffer, so the same tone in stereo must be refused
    // at load.
    EXPECT_EQ(nullptr, Load(stereo, AUDIO_FLAG_3D));
    CAudioObjectDX81* o = Load(mono, AUDIO_FLAG_3D);
    ASSERT_NE(nullptr, o);
    ASSERT_NE(nullptr, o->m_p3DBuffer);
    DS3DBUFFER params = {};
    params.dwSize = sizeof(params);
    ASSERT_EQ(DS_OK, o->m_p3DBuffer->GetAllParameters(&params));
    // Head-relative mode makes positions count from the listener, wherever it is.
    EXPECT_EQ((DWORD)DS3DMODE_HEADRELATIVE, params.dwMode);
    o->SetPan(1.0f);  // pan does nothing on a 3D sound
    EXPECT_EQ(0.0f, o->GetPan());
    o->Set3DPosition(1, 2, 3);
    o->m_p3DBuffer->GetAllParameters(&params);
    EXPECT_EQ(2.0f, params.vPosition.y);
}

TEST_F(AudioDx81Test, WholeFileLoadsIntoTheBuffer)
{
    struct {
        const char* name;
        qfix::WavRecipe recipe;
    } rows[] = {{"16-bit stereo", {}}, {"8-bit mono, data after a LIST", {}}, {"data cut short", {}}};
    rows[0].recipe.channels = 2;
    rows[0].recipe.samples = qfix::MakeToneSamples(2, 22050, 0.25, 330, 0.7);
    rows[1].recipe.bitsPerSample = 8;
    rows[1].recipe.listBeforeData = true;
    // An odd length, for which RIFF pads the chunk to an even size; the buffer must hold exactly
    // 3001 bytes, without a pad byte.
    rows[1].recipe.samples = CountingBytes(3001);
    rows[2].recipe.samples = CountingBytes(4000);
    rows[2].recipe.dataSizeField = 9000;  // the buffer holds the bytes present
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        CAudioObjectDX81* o = Load(qfix::MakeWav(r.recipe));
        ASSERT_NE(nullptr, o);
        EXPECT_TRUE(o->IsLoaded());
        EXPECT_STREQ("sound.wav", o->GetName());
        // Vector equality compares lengths too, so the row cut short must give a buffer of 4000
        // bytes, not 9000.
        EXPECT_EQ(r.recipe.samples, BufferBytes(o->m_pBuffer));
        engine->DeleteAudioObject(o);
    }
    CAudioObjectDX81* o = static_cast<CAudioObjectDX81*>(engine->CreateAudioObject(0, 0));
    EXPECT_EQ(QS_FAIL, o->LoadFromFile(u"Z:\\no\\such\\file.wav", false));
    EXPECT_FALSE(o->IsLoaded());
    o->Play();  // nothing to play: no effect
    EXPECT_FALSE(o->IsPlaying());
}

TEST_F(AudioDx81Test, OneShotStopsByItselfAndPlayRewinds)
{
    CAudioObjectDX81* o = Load(qfix::MakePcmWav(1, 22050, qfix::MakeToneSamples(1, 22050, 0.1, 440, 0.5)));
    ASSERT_NE(nullptr, o);
    // Moves the cursor away from the start, so that the check after Play can tell a rewind from a
    // resume.
    o->SetPosition(2000);
    o->Play();
    DWORD play = 1, write = 0;
    EXPECT_TRUE(o->IsPlaying());
    o->m_pBuffer->GetCurrentPosition(&play, &write);
    EXPECT_LT(play, 2000u);  // played from the start
    // Polls for up to about two seconds, far longer than the 0.1 second tone, rather than relying
    // on exact playback timing.
    for (int i = 0; i < 200 && o->IsPlaying(); i++)
        Sleep(10);
    EXPECT_FALSE(o->IsPlaying());

    o->SetLooping(true);
    o->Play();
    // 250 ms is two and a half times the tone's length, so a sound that did not loop would have
    // ended by now.
    Sleep(250);
    EXPECT_TRUE(o->IsPlaying());  // a looping sound goes round
    o->Stop();
    EXPECT_FALSE(o->IsPlaying());
}

TEST_F(AudioDx81Test, StreamRingWrapsAndRefusesOtherFormats)
{
    CAudioObjectDX81* o = static_cast<CAudioObjectDX81*>(engine->CreateAudioObject(0, 0));
    ASSERT_EQ(QS_OK, o->CreateStream(1, 8000, 8000, nullptr, u"videos\\intro.ogv"));
    EXPECT_STREQ("intro.ogv", o->GetName());
    const uint32_t ring = 64000;  // four seconds of 16-bit mono at 8,000 Hz
    ASSERT_EQ(ring, o->m_nStreamBytes);
    EXPECT_EQ(4u, o->GetStreamSeconds());
    std::vector<uint8_t> expected(ring, 0);
    // Makes a rising run of samples; a different base for each write keeps the blocks
    // distinguishable in the ring.
    auto block = [&](uint32_t frames, int16_t base) {
        std::vector<int16_t> s(frames);
        for (uint32_t i = 0; i < frames; i++)
            s[i] = (int16_t)(base + i);
        return s;
    };
    // Mirrors each write into the expected bytes. The offset has to be read before
    // UpdateAudioFromRaw moves it; the checks after each write confirm the offset itself.
    auto write = [&](const std::vector<int16_t>& s) {
        uint32_t at = o->m_nWriteOffset == ring ? 0 : o->m_nWriteOffset;
        const uint8_t* b = (const uint8_t*)s.data();
        for (size_t i = 0; i < s.size() * 2; i++)
            expected[(at + i) % ring] = b[i];
        return o->UpdateAudioFromRaw(1, 8000, (uint32_t)s.size(), s.data());
    };
    ASSERT_EQ(QS_OK, write(block(20000, 1)));
    EXPECT_EQ(40000u, o->m_nWriteOffset);
    ASSERT_EQ(QS_OK, write(block(12000, 3)));  // ends exactly at the ring's end
    // A write that ends exactly at the end (40000 + 24000 bytes) leaves the offset at 64000, not
    // 0; the next write goes back to the start.
    EXPECT_EQ(ring, o->m_nWriteOffset);
    ASSERT_EQ(QS_OK, write(block(5000, 5)));  // starts at the ring's start
    EXPECT_EQ(10000u, o->m_nWriteOffset);
    // 60000 bytes from offset 10000 reach 70000, so the last 6000 land at the start of the ring.
    ASSERT_EQ(QS_OK, write(block(30000, 7)));  // wraps past the end
    EXPECT_EQ(6000u, o->m_nWriteOffset);
    EXPECT_EQ(expected, BufferBytes(o->m_pBuffer));

    std::vector<int16_t> s = block(100, 9);
    EXPECT_EQ(QS_FAIL, o->UpdateAudioFromRaw(2, 8000, 50, s.data()));
    EXPECT_EQ(QS_FAIL, o->UpdateAudioFromRaw(1, 22050, 100, s.data()));
    // 32001 frames are 64002 bytes, two more than the ring holds.
    std::vector<int16_t> tooLong = block(32001, 0);
    EXPECT_EQ(QS_FAIL, o->UpdateAudioFromRaw(1, 8000, 32001, tooLong.data()));
    // A refused update must leave both the offset and the ring as they were.
    EXPECT_EQ(6000u, o->m_nWriteOffset);
    EXPECT_EQ(expected, BufferBytes(o->m_pBuffer));
}

TEST_F(AudioDx81Test, IntroVideoPlaysItsSoundThroughTheEngine)
{
    std::unique_ptr<CWorld> world(new CWorld());
    WorldContext* wctx = world->m_pContext;
    wctx->m_nRelativePathOffset = -1;
    CMemEngine renderer(wctx);
    CAudioEngineDX81 audio(wctx);
    ASSERT_EQ(QS_OK, audio.Load(window));
    // The video gets its sound from the world's engine, so this is set before the video is loaded.
    world->m_pAudioEngine = &audio;
    qfix::OggRecipe recipe;
    recipe.frameColours = {0x2060A0, 0x40C040, 0xC04040, 0xFFFFFF};
    recipe.audioChannels = 2;
    recipe.audioRate = 22050;
    recipe.audioSeconds = 0.5;
    qfix::Bytes ogv = qfix::MakeOggVideo(recipe);
    C3DVideo* video = renderer.CreateVideo(0, 0);
    ASSERT_EQ(QS_OK, video->LoadFromAddress(ogv.data(), (uint32_t)ogv.size(), u"intro.ogv", 1.0f));
    // The cast gives null when the video has no sound or when its sound is of another class.
    CAudioObjectDX81* sound = dynamic_cast<CAudioObjectDX81*>(video->GetSound());
    ASSERT_NE(nullptr, sound);
    EXPECT_EQ(2u, sound->m_nStreamChannels);
    EXPECT_EQ(22050u, sound->m_nStreamRate);
    video->Play();
    video->Update();
    EXPECT_TRUE(sound->IsPlaying());
    std::vector<uint8_t> ring = BufferBytes(sound->m_pBuffer);
    size_t loud = 0;
    // Half a second of 16-bit stereo at 22050 Hz is 44100 bytes, or 22050 samples over both
    // channels. Each byte pair is joined low byte first. A tone passes through zero, so only a
    // share of the samples has to be loud; silence would count 0.
    for (size_t i = 0; i + 1 < 22050 * 2; i += 2)
        loud += std::abs((int16_t)(ring[i] | (ring[i + 1] << 8))) > 1000;
    EXPECT_GT(loud, 5000u);  // the first half second holds the tone
    renderer.DeleteVideo(video);
    // Deleting the video must also remove its sound from the engine's list.
    EXPECT_TRUE(audio.m_plistObjects->IsEmpty());
    // The world is declared first and so destroyed last, after the local engine; clearing the
    // pointer keeps it from outliving that engine.
    world->m_pAudioEngine = nullptr;
    audio.Release();
    renderer.Release();
}
