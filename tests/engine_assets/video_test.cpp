// Ogg video playback against the memory renderer and a fake sound object.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

#include "Qualtro3D/3DAudio.h"
#include "Qualtro3D/3DVideo.h"
#include "QualtroUtils/ResPacker.h"
#include "QualtroUtils/UtilsFile.h"
#include "tests/engine_assets/AssetsTestUtil.h"
#include "tests/support/MemoryRenderer.h"
#include "tools/fixtures/Fixtures.h"

using qfix::Bytes;

namespace {

// Takes the place of a real sound for the video: it records the format, volume and sample blocks
// it is given, and its elapsed time is set by the test. That makes the sound clock, which the
// picture follows, fully controllable.
class FakeSound : public CAudioObject {
public:
    explicit FakeSound(WorldContext* c) : CAudioObject(c, 0, 0) {}
    QSTATUS CreateStream(uint32_t channels, uint32_t rate, uint32_t samples, const void*, const char16_t*) override
    {
        m_channels = channels;
        m_rate = rate;
        return QS_OK;
    }
    QSTATUS UpdateAudioFromRaw(uint32_t channels, uint32_t rate, uint32_t frames, const int16_t* samples) override
    {
        // The samples are copied because the buffer belongs to the caller. They are interleaved,
        // so a block holds frames * channels values; 22050 stereo frames make 44100.
        std::vector<int16_t> block(samples, samples + (size_t)frames * channels);
        m_blocks.push_back(block);
        return QS_OK;
    }
    uint32_t GetElapsedMs() override
    {
        // With m_elapsedOnce unset the same value is returned on each call, so the clock keeps
        // running without the test setting it again. With it set, a second read before the next
        // assignment gives 0.
        uint32_t e = m_elapsed;
        if (m_elapsedOnce)  // the time played since the previous call
            m_elapsed = 0;
        return e;
    }
    void Play() override { m_playing = true; }
    // Stops are counted as well as applied, so a test can tell a sound that was stopped and
    // restarted from one that ran through.
    void Stop() override { m_playing = false; ++m_stops; }
    bool IsPlaying() override { return m_playing; }
    void SetVolume(float v) override { m_volume = v; }

    uint32_t m_channels = 0, m_rate = 0, m_elapsed = 0;
    bool m_elapsedOnce = false;
    // A start value outside the volumes used by the tests, so that a missing SetVolume call shows
    // up.
    float m_volume = -1;
    bool m_playing = false;
    int m_stops = 0;
    std::vector<std::vector<int16_t>> m_blocks;
};

// Creates FakeSound objects and counts creations and deletions. The tests reach the sound a video
// made through last, and compare the two counts to see that the video gave back what it took.
class FakeAudio : public CAudioEngine {
public:
    explicit FakeAudio(WorldContext* c) : CAudioEngine(c) {}
    CAudioObject* CreateAudioObject(uint32_t, uint32_t) override
    {
        last = new FakeSound(m_pContext);
        ++created;
        return last;
    }
    QSTATUS DeleteAudioObject(CAudioObject* o) override
    {
        ++deleted;
        // last is cleared only if it is the object being deleted, so it does not point at freed
        // memory and a newer sound stays reachable.
        if (o == last)
            last = nullptr;
        delete o;
        return QS_OK;
    }
    FakeSound* last = nullptr;
    int created = 0, deleted = 0;
};

// Reads three bytes in the order red, green, blue into 0xRRGGBB. The top byte stays 0, which
// matches the form of kColours.
uint32_t Argb(const uint8_t* p) { return ((uint32_t)p[0] << 16) | ((uint32_t)p[1] << 8) | p[2]; }

// Video coding is lossy, so colours are compared channel by channel with a tolerance. 0xF01008
// passes for 0xFF0000, with differences of 15, 16 and 8; a difference of 25 in one channel fails.
bool Near(uint32_t got, uint32_t want, int tol = 24)
{
    for (int s = 0; s < 24; s += 8)
        if (std::abs((int)((got >> s) & 0xFF) - (int)((want >> s) & 0xFF)) > tol)
            return false;
    return true;
}

// Any two of these differ by 255 in at least one channel, far beyond the tolerance of Near, so a
// frame cannot be taken for another.
const std::vector<uint32_t> kColours = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};

}  // namespace

// Fixture that builds a world and puts the memory engine into its context. The fake audio engine
// is created too but not attached: a test that wants sound sets world->m_pAudioEngine itself, and
// the others run on frame ticks.
class VideoTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        world.reset(new CWorld());
        ctx = world->m_pContext;
        ctx->m_nRelativePathOffset = -1;
        engine = new CMemEngine(ctx);
        ctx->m_p3DEngine = engine;
        audio = new FakeAudio(ctx);
    }
    void TearDown() override
    {
        // The fixture deletes both engines itself, so the world's pointers to them are cleared
        // first. The context is reached through the world, which therefore goes last.
        world->m_pAudioEngine = nullptr;
        engine->Release();
        delete engine;
        ctx->m_p3DEngine = nullptr;
        delete audio;
        world.reset();
    }
    // Test frames have a single colour, so the first pixel identifies the frame. The cast is valid
    // for Ogg videos, not for the native kind.
    uint32_t FramePixel(C3DVideo* v) { return Argb(static_cast<C3DVideoOgg*>(v)->GetFrame()); }

    std::unique_ptr<CWorld> world;
    WorldContext* ctx = nullptr;
    CMemEngine* engine = nullptr;
    FakeAudio* audio = nullptr;
};

TEST_F(VideoTest, SilentFramesInOrderAtThirtyOverFpsTicks)
{
    qfix::OggRecipe video;
    video.frameColours = kColours;  // 15 fps: one frame every 2 ticks
    Bytes ogv = qfix::MakeOggVideo(video);
    // The picture clock counts 30 ticks a second, so at 15 fps a frame lasts 30 / 15 = 2 ticks,
    // and one tick per update shows it twice.
    ctx->m_dFrameStep = 1.0;
    C3DVideo* v = engine->CreateVideo(0, 0);
    ASSERT_NE(v, nullptr);
    ASSERT_EQ(v->LoadFromAddress(ogv.data(), (uint32_t)ogv.size(), u"clip.ogv", 1.0f), QS_OK);
    EXPECT_EQ(v->m_nWidth, 32);
    EXPECT_EQ(v->m_nBitsPerPixel, 24);
    EXPECT_EQ(v->GetSound(), nullptr);
    // Loading already decodes the first frame, and the texture holds it too, before the first
    // Update.
    EXPECT_TRUE(Near(FramePixel(v), kColours[0])) << std::hex << FramePixel(v);
    CMemTexture* tex = static_cast<CMemTexture*>(v->GetTexture());
    ASSERT_NE(tex, nullptr);
    ASSERT_GE(tex->m_pixels.size(), 3u);
    EXPECT_TRUE(Near(Argb(tex->m_pixels.data()), kColours[0]));
    std::vector<uint32_t> seen;
    // The fixed number of rounds keeps a video that fails to end from hanging the test. After
    // updates 1 to 6 the frames are 0, 1, 1, 2, 2, 3.
    for (int i = 0; i < 6 && !v->IsFinished(); i++) {
        v->Update();  // 1 tick: a new frame every second update
        if (!v->IsFinished())
            seen.push_back(FramePixel(v));
    }
    ASSERT_GE(seen.size(), 6u);
    EXPECT_TRUE(Near(seen[0], kColours[0]));
    EXPECT_TRUE(Near(seen[1], kColours[1]));
    EXPECT_TRUE(Near(seen[2], kColours[1]));
    EXPECT_TRUE(Near(seen[3], kColours[2]));
    EXPECT_TRUE(Near(seen[5], kColours[3]));
    // A fifth frame would be due at tick 8, the second of these updates. There is none, so the
    // video must end; the other rounds are slack.
    for (int i = 0; i < 4 && !v->IsFinished(); i++)
        v->Update();
    EXPECT_TRUE(v->IsFinished());
    EXPECT_EQ(engine->DeleteVideo(v), QS_OK);
}

TEST_F(VideoTest, ThirtyFpsAtOneTickAnUpdateShowsEveryFrame)
{
    // Frame times and tick targets meet at whole frames: none may be skipped as late.
    std::vector<uint32_t> colours;
    // Blue switches between 0x10 and 0xE0, so neighbouring frames differ by 208 in that channel
    // and coding errors cannot make them look alike.
    for (uint32_t i = 0; i < 12; i++)
        colours.push_back(((i * 0x15 + 0x20) << 16) | ((0xF0 - i * 0x13) << 8) | ((i % 2) ? 0xE0 : 0x10));
    qfix::OggRecipe video;
    video.fpsNum = 30;
    video.frameColours = colours;
    Bytes ogv = qfix::MakeOggVideo(video);
    ctx->m_dFrameStep = 1.0;
    C3DVideo* v = engine->CreateVideo(0, 0);
    ASSERT_NE(v, nullptr);
    ASSERT_EQ(v->LoadFromAddress(ogv.data(), (uint32_t)ogv.size(), u"clip.ogv", 1.0f), QS_OK);
    // The list starts with the frame shown at load. After that a pixel is added when it changes,
    // so a skipped frame would leave fewer than 12 entries.
    std::vector<uint32_t> seen = {FramePixel(v)};
    for (int i = 0; i < 20 && !v->IsFinished(); i++) {
        v->Update();
        if (!v->IsFinished() && FramePixel(v) != seen.back())
            seen.push_back(FramePixel(v));
    }
    ASSERT_EQ(colours.size(), seen.size());
    for (size_t i = 0; i < colours.size(); i++)
        EXPECT_TRUE(Near(seen[i], colours[i])) << i << ": " << std::hex << seen[i] << " for " << colours[i];
    EXPECT_TRUE(v->IsFinished());
    EXPECT_EQ(engine->DeleteVideo(v), QS_OK);
}

TEST_F(VideoTest, LoopingRestartsFromTheFirstFrame)
{
    qfix::OggRecipe video;
    video.frameColours = kColours;
    Bytes ogv = qfix::MakeOggVideo(video);
    // Two ticks per update are exactly one 15 fps frame, so each of the first updates moves on by
    // one colour.
    ctx->m_dFrameStep = 2.0;
    C3DVideo* v = engine->CreateVideo(0, VIDEO_VALUE_LOOP);
    ASSERT_EQ(v->LoadFromAddress(ogv.data(), (uint32_t)ogv.size(), u"loop.ogv", 1.0f), QS_OK);
    std::vector<uint32_t> seen = {FramePixel(v)};
    for (int i = 0; i < 9; i++) {
        v->Update();
        seen.push_back(FramePixel(v));
    }
    EXPECT_FALSE(v->IsFinished());
    for (size_t i = 0; i < 4; i++)
        EXPECT_TRUE(Near(seen[i], kColours[i])) << i;
    // after the end the first frames come again
    bool againRed = false;
    // The search accepts red followed by green anywhere after the first pass, so it does not
    // depend on the update in which the restart falls.
    for (size_t i = 4; i < seen.size(); i++)
        if (Near(seen[i], kColours[0]) && i + 1 < seen.size() && Near(seen[i + 1], kColours[1]))
            againRed = true;
    EXPECT_TRUE(againRed);
    engine->DeleteVideo(v);
}

TEST_F(VideoTest, StereoSoundInOneSecondBlocks)
{
    world->m_pAudioEngine = audio;
    qfix::OggRecipe video;
    video.frameColours = kColours;
    video.audioChannels = 2;
    video.audioRate = 22050;
    video.audioSeconds = 1.5;
    Bytes ogv = qfix::MakeOggVideo(video);
    C3DVideo* v = engine->CreateVideo(0, 0);
    ASSERT_EQ(v->LoadFromAddress(ogv.data(), (uint32_t)ogv.size(), u"snd.ogv", 0.5f), QS_OK);
    FakeSound* s = audio->last;
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->m_channels, 2u);
    EXPECT_EQ(s->m_rate, 22050u);
    EXPECT_FLOAT_EQ(s->m_volume, 0.5f);
    // One second is 22050 stereo frames, or 44100 values. The 1.5 seconds of sound thus fill one
    // block and half of a second one.
    ASSERT_EQ(s->m_blocks.size(), 1u);  // the first second at load
    EXPECT_EQ(s->m_blocks[0].size(), 22050u * 2);
    v->Update();  // the rest: half a second of sound, then zeros
    ASSERT_EQ(s->m_blocks.size(), 2u);
    const std::vector<int16_t>& b = s->m_blocks[1];
    ASSERT_EQ(b.size(), 22050u * 2);
    int nonZeroHead = 0, nonZeroTail = 0;
    // The first 10000 values are 5000 stereo frames, about 0.23 s, well inside the remaining half
    // second of sound. The last 10000 lie in the padding, which must be exactly zero and not
    // leftovers from the block before.
    for (size_t i = 0; i < 10000; i++)
        nonZeroHead += b[i] != 0;
    for (size_t i = b.size() - 10000; i < b.size(); i++)
        nonZeroTail += b[i] != 0;
    EXPECT_GT(nonZeroHead, 5000);
    EXPECT_EQ(nonZeroTail, 0);
    EXPECT_TRUE(s->IsPlaying());
    // the video clock follows the sound: 70 ms per update moves one 15 fps frame
    std::vector<uint32_t> seen;
    for (int i = 0; i < 8 && !v->IsFinished(); i++) {
        // A 15 fps frame lasts about 66.7 ms, so 70 ms is just enough to reach the next one at
        // each step.
        s->m_elapsed = 70;
        v->Update();
        seen.push_back(FramePixel(v));
    }
    ASSERT_GE(seen.size(), 3u);
    EXPECT_TRUE(Near(seen[0], kColours[1]) || Near(seen[0], kColours[0]));
    // The pixel is also read after an update that ends the video, so the last decoded frame has to
    // stay readable.
    EXPECT_TRUE(Near(seen.back(), kColours[3]));
    // m_elapsed still holds 70 and is not used up by reading, so the clock goes on running through
    // these updates.
    for (int i = 0; i < 10 && !v->IsFinished(); i++)
        v->Update();
    EXPECT_TRUE(v->IsFinished());
    EXPECT_GE(s->m_stops, 1);
    engine->DeleteVideo(v);
    EXPECT_EQ(audio->deleted, audio->created);
}

TEST_F(VideoTest, WithoutAudioEngineThePictureStillPlays)
{
    qfix::OggRecipe video;
    video.frameColours = kColours;
    video.audioChannels = 2;
    video.audioSeconds = 0.5;
    Bytes ogv = qfix::MakeOggVideo(video);
    ctx->m_dFrameStep = 2.0;
    C3DVideo* v = engine->CreateVideo(0, 0);
    ASSERT_EQ(v->LoadFromAddress(ogv.data(), (uint32_t)ogv.size(), u"snd.ogv", 1.0f), QS_OK);
    EXPECT_EQ(v->GetSound(), nullptr);
    // The file has a sound track but there is no engine to play it, so ticks drive the clock: 2
    // ticks lead to the second frame.
    v->Update();
    EXPECT_TRUE(Near(FramePixel(v), kColours[1]));
    engine->DeleteVideo(v);
}

TEST_F(VideoTest, TruncatedAndPowerOfTwo)
{
    world->m_pAudioEngine = audio;
    qfix::OggRecipe video;
    video.frameColours = {0x808080};
    video.audioChannels = 1;
    video.audioSeconds = 0.2;
    Bytes ogv = qfix::MakeOggVideo(video);
    // Cuts the file at every 97th byte, starting from an empty one, so the ends fall in headers as
    // well as in data. A video whose load failed must still be deletable.
    for (size_t n = 0; n < ogv.size(); n += 97) {
        C3DVideo* v = engine->CreateVideo(0, 0);
        QSTATUS s = v->LoadFromAddress(ogv.data(), (uint32_t)n, u"t.ogv", 1.0f);
        if (QSucceeded(s)) {
            // a cut inside the frame data still has complete headers: it plays and ends
            for (int i = 0; i < 5; i++)
                v->Update();
        }
        engine->DeleteVideo(v);
    }
    // Equal counts after all the cuts show that a load which broke off did not keep a sound
    // object.
    EXPECT_EQ(audio->deleted, audio->created);
    video.width = 48;
    video.height = 48;
    Bytes odd = qfix::MakeOggVideo(video);
    ctx->m_bPowerOfTwoTextures = 1;
    C3DVideo* v = engine->CreateVideo(VIDEO_FLAG_POW2, 0);
    // 48 is not a power of two. The context setting is the same for the next video, which loads
    // without VIDEO_FLAG_POW2, so here the refusal depends on the flag.
    EXPECT_EQ(v->LoadFromAddress(odd.data(), (uint32_t)odd.size(), u"o.ogv", 1.0f), QS_VIDEONOTPOW2);
    EXPECT_EQ(ctx->m_nLastError, QS_VIDEONOTPOW2);
    engine->DeleteVideo(v);
    v = engine->CreateVideo(0, 0);
    EXPECT_EQ(v->LoadFromAddress(odd.data(), (uint32_t)odd.size(), u"o.ogv", 1.0f), QS_OK);
    engine->DeleteVideo(v);
    // An Ogg page begins with the letters OggS, which do not occur in this run of equal bytes, so
    // no stream is found.
    Bytes junk(5000, 0x41);
    v = engine->CreateVideo(0, 0);
    EXPECT_EQ(v->LoadFromAddress(junk.data(), (uint32_t)junk.size(), u"j.ogv", 1.0f), QS_FAIL);
    engine->DeleteVideo(v);
}

TEST_F(VideoTest, LoopingWithSoundRestartsPictureSoundAndClocks)
{
    world->m_pAudioEngine = audio;
    qfix::OggRecipe video;
    video.frameColours = kColours;
    video.audioChannels = 2;
    video.audioSeconds = 0.2;  // shorter than the picture: the sound ends first
    Bytes ogv = qfix::MakeOggVideo(video);
    C3DVideo* v = engine->CreateVideo(0, VIDEO_VALUE_LOOP);
    ASSERT_EQ(v->LoadFromAddress(ogv.data(), (uint32_t)ogv.size(), u"loop.ogv", 1.0f), QS_OK);
    FakeSound* s = audio->last;
    ASSERT_NE(s, nullptr);
    // The elapsed time is handed out once per assignment, so exactly 70 ms pass in each round of
    // the loop below.
    s->m_elapsedOnce = true;
    ASSERT_EQ(s->m_blocks.size(), 1u);  // 0.2 s of sound, then zeros
    EXPECT_TRUE(Near(FramePixel(v), kColours[0]));
    // 70 ms per update moves one 15 fps frame; the update that finds the end shows the first
    // frame again, and every pass plays all four frames at the same pace
    std::vector<size_t> blocks;
    for (int i = 0; i < 12; i++) {
        s->m_elapsed = 70;
        v->Update();
        // Updates 0 to 2 show frames 1 to 3, and update 3 wraps to frame 0. Twelve updates make
        // three full passes at an even pace.
        EXPECT_TRUE(Near(FramePixel(v), kColours[(i + 1) % 4])) << "update " << i << " " << std::hex << FramePixel(v);
        blocks.push_back(s->m_blocks.size());
    }
    EXPECT_FALSE(v->IsFinished());
    // The restart must not go through Stop, even though the sound runs out before the picture in
    // each pass.
    EXPECT_EQ(s->m_stops, 0);
    // the sound starts again with the picture: a new block that begins with sound
    EXPECT_EQ(blocks[2], 1u);
    EXPECT_EQ(blocks[3], 2u);
    ASSERT_GE(s->m_blocks.size(), 2u);
    const std::vector<int16_t>& b = s->m_blocks[1];
    int nonZeroHead = 0, nonZeroTail = 0;
    for (size_t i = 0; i < 4000; i++)
        nonZeroHead += b[i] != 0;
    for (size_t i = b.size() - 4000; i < b.size(); i++)
        nonZeroTail += b[i] != 0;
    EXPECT_GT(nonZeroHead, 2000);
    EXPECT_EQ(nonZeroTail, 0);
    engine->DeleteVideo(v);
    EXPECT_EQ(audio->deleted, audio->created);
}

TEST_F(VideoTest, UnsupportedChannelCountPlaysSilent)
{
    world->m_pAudioEngine = audio;
    qfix::OggRecipe video;
    video.frameColours = kColours;
    video.audioChannels = 3;
    video.audioSeconds = 0.5;
    Bytes ogv = qfix::MakeOggVideo(video);
    // Makes sure that the three-channel file was really produced; otherwise the test would examine
    // a failed encoding.
    ASSERT_FALSE(ogv.empty());
    ctx->m_dFrameStep = 2.0;  // one 15 fps frame per update
    C3DVideo* v = engine->CreateVideo(0, 0);
    ASSERT_EQ(v->LoadFromAddress(ogv.data(), (uint32_t)ogv.size(), u"three.ogv", 1.0f), QS_OK);
    EXPECT_EQ(v->GetSound(), nullptr);
    // No sound object may be created at all, which is stricter than creating one and deleting it
    // again.
    EXPECT_EQ(audio->created, 0);
    EXPECT_TRUE(Near(FramePixel(v), kColours[0]));
    v->Update();
    EXPECT_TRUE(Near(FramePixel(v), kColours[1]));
    engine->DeleteVideo(v);
}

TEST_F(VideoTest, FromFileAndFromPackEntry)
{
    qfix::OggRecipe video;
    video.frameColours = kColours;
    Bytes ogv = qfix::MakeOggVideo(video);
    ctx->m_dFrameStep = 2.0;
    TempFile file("clip_file.ogv");
    ASSERT_TRUE(qfix::WriteFileBytes(file.path, ogv));
    C3DVideo* v = engine->CreateVideo(0, 0);
    ASSERT_EQ(v->LoadFromFile(U16(file.path).c_str(), 1.0f), QS_OK);
    EXPECT_EQ(std::u16string(v->GetName()), U16(file.path));
    for (size_t i = 1; i < kColours.size(); i++) {
        v->Update();
        EXPECT_TRUE(Near(FramePixel(v), kColours[i])) << i;
    }
    engine->DeleteVideo(v);
    v = engine->CreateVideo(0, 0);
    EXPECT_EQ(v->LoadFromFile(u"i5_no_such_clip.ogv", 1.0f), QS_FAIL);
    engine->DeleteVideo(v);

    // a pack entry between other bytes; other loads move the shared pack file between frames.
    // One frame a second among six seconds of sound: the frames lie in several read blocks.
    world->m_pAudioEngine = nullptr;
    qfix::OggRecipe slow = video;
    slow.fpsNum = 1;
    slow.audioChannels = 2;
    slow.audioSeconds = 6.0;
    slow.pagePerFrame = true;
    Bytes big = qfix::MakeOggVideo(slow);
    // The file must be longer than two read blocks of 8500 bytes, so that reading has to go on
    // from the pack after its position has been moved.
    ASSERT_GT(big.size(), 2u * 8500);
    TempFile pack("clip_pack.bin");
    // 777 bytes before the entry and 500 after it, sized once.
    Bytes blob(777 + big.size() + 500, 0x53);
    // The filler before and after the entry is not video data, so ignoring the entry's start or
    // its size would bring foreign bytes into the stream.
    std::fill_n(blob.begin(), 777, 0x4F);
    std::copy(big.begin(), big.end(), blob.begin() + 777);
    ASSERT_TRUE(qfix::WriteFileBytes(pack.path, blob));
    // Zeroing the structure matters for the name: the copy below writes the characters without a
    // terminator, and the zeros already there end the string.
    ResPacker pak{};
    pak.pFile = QFileOpenA(pack.path.c_str(), "rb");
    ASSERT_NE(pak.pFile, nullptr);
    // The entry's start is given by the file position at the time of the call; the offset 777 is
    // not stored in a field here.
    fseek(pak.pFile, 777, SEEK_SET);
    pak.nEntrySize = (uint32_t)big.size();
    std::u16string name = u"videos\\clip.ogv";
    std::copy(name.begin(), name.end(), pak.szEntryName);
    ctx->m_dFrameStep = 30.0;
    v = engine->CreateVideo(0, VIDEO_VALUE_LOOP);
    ASSERT_EQ(v->LoadFromPacker(&pak, 1.0f), QS_OK);
    EXPECT_EQ(std::u16string(v->GetName()), name);
    std::vector<uint32_t> seen = {FramePixel(v)};
    for (int i = 0; i < 6; i++) {
        // Moves the shared file away before each update, so the video has to seek to its own place
        // before reading.
        fseek(pak.pFile, 0, SEEK_SET);
        v->Update();
        seen.push_back(FramePixel(v));
    }
    EXPECT_FALSE(v->IsFinished());
    // Seven frames at 30 ticks, one second each, run 0, 1, 2, 3, 0, 1, 2. The wrap must return to
    // the start of the entry, not of the pack.
    for (size_t i = 0; i < seen.size(); i++)
        EXPECT_TRUE(Near(seen[i], kColours[i % 4])) << i << " " << std::hex << seen[i];
    // The video reads from the pack during playback, so it is deleted before the file is closed.
    engine->DeleteVideo(v);
    fclose(pak.pFile);
}

TEST_F(VideoTest, LastShortReadBlockIsDecoded)
{
    // one frame a second after two seconds of sound: the last frames sit in the short last block
    qfix::OggRecipe video;
    video.frameColours = kColours;
    video.fpsNum = 1;
    video.audioChannels = 2;
    video.audioSeconds = 2.0;
    video.pagePerFrame = true;
    Bytes ogv = qfix::MakeOggVideo(video);
    ASSERT_GT(ogv.size(), 8500u);
    // A remainder guarantees a last block shorter than 8500 bytes; a file of 20000 would end with
    // one of 3000. Losing that block would lose the last frames.
    ASSERT_NE(ogv.size() % 8500, 0u);
    ctx->m_dFrameStep = 30.0;
    C3DVideo* v = engine->CreateVideo(0, 0);
    ASSERT_EQ(v->LoadFromAddress(ogv.data(), (uint32_t)ogv.size(), u"late.ogv", 1.0f), QS_OK);
    EXPECT_TRUE(Near(FramePixel(v), kColours[0]));
    for (size_t i = 1; i < kColours.size(); i++) {
        v->Update();
        // Reaching the end of the data must not end the video while decoded frames are still to be
        // shown; the end comes with the update after the fourth frame.
        EXPECT_FALSE(v->IsFinished()) << i;
        EXPECT_TRUE(Near(FramePixel(v), kColours[i])) << i;
    }
    v->Update();
    EXPECT_TRUE(v->IsFinished());
    engine->DeleteVideo(v);
}

namespace {

// The host hook is a plain function pointer and cannot carry state, so the calls and the switch
// below are globals that the test resets before use.
std::vector<std::pair<uint32_t, uintptr_t>> g_hostCalls;
bool g_hostEnds = false;

// The meaning of the argument depends on the command: a number for the volume, the address of the
// file name for play, the address of a status byte for poll. Recorded addresses are valid only as
// long as the video keeps what they point to.
int32_t RecordingHost(uint32_t command, uintptr_t argument)
{
    g_hostCalls.push_back({command, argument});
    // The status byte is written only when the player has ended; leaving it untouched means that
    // playback continues.
    if (command == VIDEO_HOST_POLL && g_hostEnds)
        *(uint8_t*)argument = 0;  // the host's player has finished
    return 0;
}

}  // namespace

TEST_F(VideoTest, NativeKindHandsTheFileToTheHost)
{
    g_hostCalls.clear();
    g_hostEnds = false;
    // The hook is static and shared by all native videos, so the test sets it back to null at its
    // end.
    C3DVideoNative::s_pfnHost = RecordingHost;
    C3DVideo* v = engine->CreateVideo(VIDEO_FLAG_NATIVE, 0);
    ASSERT_NE(dynamic_cast<C3DVideoNative*>(v), nullptr);
    EXPECT_EQ(v->LoadFromAddress("x", 1, u"x.ogv", 1.0f), QS_FAIL);  // files only
    ASSERT_EQ(v->LoadFromFile(u"videos/intro.ogv", 0.5f), QS_OK);
    // Two calls in total also show that the refused load from memory did not reach the host.
    ASSERT_EQ(g_hostCalls.size(), 2u);
    EXPECT_EQ(g_hostCalls[0].first, (uint32_t)VIDEO_HOST_VOLUME);
    // The volume goes over as a whole percentage, 0.5 as 50, and before the play command, so
    // playback starts at the right level.
    EXPECT_EQ(g_hostCalls[0].second, 50u);
    EXPECT_EQ(g_hostCalls[1].first, (uint32_t)VIDEO_HOST_PLAY);
    // The host receives the bare file name: the folder part videos/ has been cut off.
    EXPECT_EQ(std::u16string((const char16_t*)g_hostCalls[1].second), u"intro.ogv");
    v->Update();
    EXPECT_EQ(g_hostCalls.back().first, (uint32_t)VIDEO_HOST_POLL);
    EXPECT_FALSE(v->IsFinished());
    g_hostEnds = true;
    v->Update();
    EXPECT_TRUE(v->IsFinished());
    size_t n = g_hostCalls.size();
    v->Update();  // the host ended it itself: nothing more to say
    EXPECT_EQ(g_hostCalls.size(), n);
    engine->DeleteVideo(v);
    // finished by the game while the host shows it: the host is told to stop, once
    g_hostEnds = false;
    v = engine->CreateVideo(VIDEO_FLAG_NATIVE, 0);
    ASSERT_EQ(v->LoadFromFile(u"videos/intro.ogv", 1.0f), QS_OK);
    v->Update();
    // Finish alone is not checked for a host call. The stop command has to be the latest one after
    // the following Update, and a further Update must add nothing.
    v->Finish();
    v->Update();
    EXPECT_EQ(g_hostCalls.back().first, (uint32_t)VIDEO_HOST_STOP);
    n = g_hostCalls.size();
    v->Update();
    EXPECT_EQ(g_hostCalls.size(), n);
    engine->DeleteVideo(v);
    C3DVideoNative::s_pfnHost = nullptr;
}
