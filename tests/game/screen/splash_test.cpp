// Splash screens: the start-up sequence on game ticks, skipping, the built-in names, the picture
// quads, requested media and the profile chunk.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "HiddenObjects/src.v3/objects/CommandList.h"
#include "HiddenObjects/src.v3/screen/Splashscreens.h"
#include "HiddenObjects/src.v3/screen/Transitions.h"
#include "Qualtro3D/3DTexture.h"
#include "Qualtro3D/3DVideo.h"
#include "QualtroUtils/ChunkSync.h"
#include "QualtroUtils/UtilsFile.h"
#include "QualtroUtils/UtilsString.h"
#include "tests/game/support/GameFixture.h"
#include "tests/game/support/ScreenflowFixture.h"
#include "tools/fixtures/Fixtures.h"

namespace {

// A started world whose splash screens the test drives itself, with its own settings.
struct SplashBench {
    // The destructor body below runs before this member is destroyed, so the context it writes to
    // still belongs to a living world.
    GameFixture f;
    CParametersStaticCopy* params = nullptr;
    CParameters* saved = nullptr;
    WorldContext* ctx = nullptr;

    // loadWorld: the world loads (with the built-in settings) before the test's settings apply.
    explicit SplashBench(const char* settings, bool loadWorld = false)
    {
        // gtest's ASSERT macros return from the function and cannot be used in a constructor. A
        // failed start is therefore only recorded, and the lines below still run.
        EXPECT_EQ(QS_OK, f.Start());
        if (loadWorld) {
            EXPECT_EQ(QS_OK, f.world->RunFrame());
        }
        ctx = f.world->GetContext();
        // With a step of 1.0 each update counts as one tick. The tests that follow rely on this:
        // seven updates leave the timer at 7, and a one-second picture ends on the 30th.
        ctx->m_dFrameStep = 1.0;
        params = new CParametersStaticCopy(settings, (uint32_t)std::strlen(settings), QUALTRO_KEY);
        saved = ctx->m_pAppParams;
        // The context now uses the bench's settings. A CSplashscreens made by a test must
        // therefore be built and loaded after the bench to see them.
        ctx->m_pAppParams = params;
    }
    ~SplashBench()
    {
        // The old settings go back before the bench's are deleted, so the context holds no freed
        // pointer when the world shuts down afterwards.
        ctx->m_pAppParams = saved;
        delete params;
    }
    // These are the world's own transitions. A splash under test reaches them through the world's
    // screen services, so a transition it starts can be read here.
    CTransitions* Transitions() { return f.world->m_pTransitions; }
};

// A picture is followed by a video, the kind being told by the path. One second is 30 ticks at a
// frame step of 1.0, and transition 3 is TRANSITION_SQUARES.
const char kSampleSequence[] = "[SPLASHSCREENS]\nSPLASHSCREENS_COUNT = 2\nSPLASHSCREENS_TIME_SEC = 1.0\n"
                               "SPLASHSCREENS_TRANSITION = 3\n"
                               "SPLASHSCREENS_1_TEXTURE_PATH = textures/splash.1024x768.png\n"
                               "SPLASHSCREENS_2_TEXTURE_PATH = videos/intro.ogv\n";

std::string DataFile(const GameFixture& f, const char* name)
{
    // The last character of dataFolder is cut and a slash put in its place, so the folder has to
    // end with a one-character separator.
    return QUtf16ToUtf8(f.dataFolder.substr(0, f.dataFolder.size() - 1)) + "/" + name;
}

TEST(Splashscreens, SequenceTable)
{
    struct Case {
        const char* name;
        const char* settings;
        bool builtInFile;          // splashscreen_1_1024x768.jpg beside the data
        bool started;
        // The index counts from 1 and includes skipped entries; it is 0 when nothing started. With
        // three entries of which the first is missing and the second is a sound, the splash shown
        // has index 3.
        uint32_t index, mode;
        // The name is kept without its leading star, and it stays empty when the first splash
        // shown is a video.
        const char16_t* picture;   // name kept for the first splash
    };
    const Case cases[] = {
        {"count 0", "[SPLASHSCREENS]\nSPLASHSCREENS_COUNT = 0\n", false, false, 0, SPLASH_NONE, u""},
        {"picture first", kSampleSequence, false, true, 1, SPLASH_PICTURE_LOCALIZED,
         u"textures/splash.1024x768.png"},
        {"a star turns localisation off",
         "[SPLASHSCREENS]\nSPLASHSCREENS_COUNT = 1\nSPLASHSCREENS_1_TEXTURE_PATH = *textures/splash.1024x768.png\n",
         false, true, 1, SPLASH_PICTURE, u"textures/splash.1024x768.png"},
        {"missing and unknown kinds are skipped",
         "[SPLASHSCREENS]\nSPLASHSCREENS_COUNT = 3\nSPLASHSCREENS_1_TEXTURE_PATH = textures/none.png\n"
         "SPLASHSCREENS_2_TEXTURE_PATH = sounds/null.wav\nSPLASHSCREENS_3_TEXTURE_PATH = *videos/intro.ogv\n",
         false, true, 3, SPLASH_VIDEO, u""},
        {"the built-in file overrides the key", kSampleSequence, true, true, 1, SPLASH_PICTURE_LOCALIZED,
         u"splashscreen_1_1024x768.jpg"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SplashBench b(c.settings);
        std::string builtIn = DataFile(b.f, "splashscreen_1_1024x768.jpg");
        if (c.builtInFile) {
            // Only the name is compared, so a small grey picture of 64 x 64 x 3 = 12288 bytes will
            // do despite the size in its file name. It has to be on disk before NextSplash looks
            // for it.
            qfix::Bytes pixels(64 * 64 * 3, 0x80);
            ASSERT_TRUE(qfix::WriteFileBytes(builtIn, qfix::MakeJpeg(64, 64, 3, pixels, 90)));
        }
        CSplashscreens s(b.ctx);
        s.SetServices(b.f.world->GetScreenServices());
        ASSERT_EQ(QS_OK, s.Load());
        // One call is enough for every row: NextSplash passes over entries it cannot show until
        // one starts or the list ends, and in the latter case it fails and the sequence is done.
        EXPECT_EQ(c.started, QSucceeded(s.NextSplash()));
        EXPECT_EQ(c.index, s.GetSplashIndex());
        EXPECT_EQ(c.mode, s.GetMode());
        EXPECT_EQ(!c.started, s.IsDone());
        EXPECT_EQ(0, StrCompareW(c.picture, s.GetPictureName())) << QUtf16ToUtf8(s.GetPictureName());
        s.Release();
        QFileDeleteA(builtIn.c_str());
    }
}

TEST(Splashscreens, APictureLastsItsTimeThenTheVideoPlaysToItsEndBehindTransitions)
{
    SplashBench b(kSampleSequence);
    CSplashscreens s(b.ctx);
    s.SetServices(b.f.world->GetScreenServices());
    ASSERT_EQ(QS_OK, s.Load());
    ASSERT_EQ(QS_OK, s.NextSplash());
    // The timer stands at 29 of 30 ticks after this loop, so the picture is still up. The first
    // splash also came without a transition, as the kind of 0 shows.
    for (int frame = 1; frame < 30; frame++)
        ASSERT_EQ(QS_OK, s.UpdateSequence());
    EXPECT_EQ(SPLASH_PICTURE_LOCALIZED, s.GetMode());
    EXPECT_EQ(0u, b.Transitions()->GetKind());
    // The 30th tick completes the second. The same update moves on to the video and starts the
    // transition set in the settings.
    ASSERT_EQ(QS_OK, s.UpdateSequence());
    EXPECT_EQ(SPLASH_VIDEO_LOCALIZED, s.GetMode());
    EXPECT_EQ(2u, s.GetSplashIndex());
    EXPECT_EQ(TRANSITION_SQUARES, b.Transitions()->GetKind());
    ASSERT_NE(nullptr, s.GetVideo());
    // The video's frames go on the video quad.
    CMemEngine* engine = static_cast<CMemEngine*>(b.f.world->m_p3DEngine);
    engine->ClearRecords();
    s.Render();
    ASSERT_EQ(1u, engine->m_draws.size());
    // The quad is picked by the mode: the range drawn has the same number as the mode, so a
    // localised video has a quad of its own.
    EXPECT_EQ(SPLASH_VIDEO_LOCALIZED, engine->m_draws[0].range);
    EXPECT_EQ(s.GetVideo()->GetTexture(), engine->m_draws[0].textures[0]);
    int frames = 0;
    // The video is the last entry, so the update fails once it has ended. The limit of 600 frames
    // keeps a video that never ends from hanging the test.
    while (QSucceeded(s.UpdateSequence()) && frames < 600)
        frames++;
    EXPECT_LT(frames, 600);
    EXPECT_TRUE(s.IsDone());
    // The video is dropped at the end of the sequence, not only in Release, which is why the
    // Render below draws nothing.
    EXPECT_EQ(nullptr, s.GetVideo());
    engine->ClearRecords();
    s.Render();
    EXPECT_TRUE(engine->m_draws.empty());
    s.Release();
}

TEST(Splashscreens, AClickEscapeOrSpaceEndsASplashAtOnce)
{
    const struct {
        const char* name;
        bool click, escape, space;
    } inputs[] = {{"click", true, false, false}, {"Escape", false, true, false}, {"Space", false, false, true}};
    for (const auto& in : inputs) {
        SCOPED_TRACE(in.name);
        SplashBench b(kSampleSequence);
        CSplashscreens s(b.ctx);
        s.SetServices(b.f.world->GetScreenServices());
        ASSERT_EQ(QS_OK, s.Load());
        ASSERT_EQ(QS_OK, s.NextSplash());
        // One tick of 30 has passed, so the step to the second splash further down can only come
        // from the input.
        s.UpdateSequence();
        b.ctx->m_abButtonReleased[MOUSE_LEFT] = in.click;
        b.ctx->m_abKeyReleased[KEY_ESCAPE] = in.escape;
        b.ctx->m_abKeyReleased[KEY_SPACE] = in.space;
        ASSERT_EQ(QS_OK, s.UpdateSequence());
        EXPECT_EQ(2u, s.GetSplashIndex());
        // The input is used up: the video is not skipped by it as well.
        EXPECT_EQ(0, b.ctx->m_abButtonReleased[MOUSE_LEFT] + b.ctx->m_abKeyReleased[KEY_ESCAPE] +
                         b.ctx->m_abKeyReleased[KEY_SPACE]);
        // The video is the last splash. Had the input still been set, this update would have
        // skipped it too and ended the sequence.
        EXPECT_EQ(QS_OK, s.UpdateSequence());
        EXPECT_FALSE(s.IsDone());
        s.Release();
    }
}

TEST(Splashscreens, PictureQuadsDifferOnlyInTheirTextureCoordinates)
{
    SplashBench b(kSampleSequence);
    CSplashscreens s(b.ctx);
    s.SetServices(b.f.world->GetScreenServices());
    ASSERT_EQ(QS_OK, s.Load());
    // The layout is called directly, without NextSplash, so the quads are checked with no picture
    // loaded.
    ASSERT_EQ(QS_OK, s.LayoutPicture(1024, 768));
    auto* picture = static_cast<CMemObject*>(s.GetPicture());
    // Per quad: right edge u, then v at the top and at the bottom (the reference 1024 x 768 in a
    // 1024 x 1024 texture).
    const float uv[4][3] = {{1.0f, 0.0f, 0.75f}, {1.0f, 0.0f, 1.0f}, {1.0f, 0.75f, 0.0f}, {1.0f, 1.0f, 0.0f}};
    // Each quad takes four vertices, the first being its top left and the fourth its bottom right:
    // quad 2 uses vertices 8 to 11. The value 0.75 is 768 / 1024, the used part of the texture's
    // height; quads 2 and 3 are quads 0 and 1 with v turned upside down.
    for (uint32_t q = 0; q < 4; q++) {
        const MemVertex& topLeft = picture->m_vertices[4 * q];
        const MemVertex& bottomRight = picture->m_vertices[4 * q + 3];
        EXPECT_EQ(0.0f, topLeft.pos.x);
        EXPECT_EQ(1024.0f, bottomRight.pos.x);
        EXPECT_EQ(768.0f, bottomRight.pos.y);
        EXPECT_EQ(uv[q][1], topLeft.uv.y) << q;
        EXPECT_EQ(uv[q][0], bottomRight.uv.x) << q;
        EXPECT_EQ(uv[q][2], bottomRight.uv.y) << q;
        // Opaque white leaves the colours of the texture unchanged when the two are multiplied.
        EXPECT_EQ(0xFFFFFFFFu, topLeft.diffuse);
    }
    EXPECT_EQ(1.0f, s.GetPicture()->GetMatrixPtr()->m[0]);
    EXPECT_EQ(0.0f, s.GetPicture()->GetMatrixPtr()->m[13]);
    s.Release();
}

TEST(Splashscreens, RequestedMediaWaitForInputOrTheirEndAndFireTheirCommands)
{
    // The world's own splash screens are used here because a request also changes the state of the
    // world. The world therefore has to be loaded first, by one frame on its built-in settings.
    SplashBench b(kSampleSequence, true);
    CSplashscreens* s = b.f.world->m_pSplashscreens;
    CCommandManager* commands = b.f.world->m_pCommandManager;
    ASSERT_NE(nullptr, commands);
    b.ctx->m_dFrameStep = 1.0;

    CommandHandle handle;
    // The command is made before the request, since Request takes its handle and puts it in the
    // splash's own command list.
    ASSERT_EQ(QS_OK, commands->AddCommand(0, 0, COMMAND_ACTION_SCRIPT_EVENT, COMMAND_EVENT_DONE, 5, 5, 0, &handle));
    ASSERT_EQ(QS_OK, s->Request(u"*textures/splash.1024x768.png", false, &handle));
    EXPECT_EQ(WORLD_STATE_REQUESTED_PICTURE, b.f.world->GetState());
    EXPECT_EQ(SPLASH_PICTURE, s->GetMode());
    EXPECT_EQ(1u, s->GetCommands()->GetCount());
    // 300 ticks are ten times the one second set for the sequence. A requested picture ignores
    // that time and stays until there is input.
    for (int i = 0; i < 300; i++)
        ASSERT_EQ(QS_OK, s->UpdateRequested());
    b.ctx->m_abButtonReleased[MOUSE_LEFT] = 1;
    // A failing update is the sign that the medium has ended. The command list and the texture are
    // emptied by the ReleaseMedia that follows.
    EXPECT_EQ(QS_FAIL, s->UpdateRequested());
    EXPECT_TRUE(s->IsDone());
    s->ReleaseMedia();
    EXPECT_EQ(0u, s->GetCommands()->GetCount());
    EXPECT_EQ(nullptr, s->GetTexture());

    // A video ends by itself; one that does not load starts nothing.
    b.f.world->SetState(WORLD_STATE_PLAYING);
    ASSERT_EQ(QS_OK, s->Request(u"videos/intro.ogv", true, nullptr));
    EXPECT_EQ(WORLD_STATE_REQUESTED_VIDEO, b.f.world->GetState());
    EXPECT_TRUE(s->HasRequestedName());
    int frames = 0;
    while (QSucceeded(s->UpdateRequested()) && frames < 600)
        frames++;
    EXPECT_LT(frames, 600);
    s->ReleaseMedia();
    // The state is set back first, so that finding it unchanged below shows that a request which
    // fails does not touch it.
    b.f.world->SetState(WORLD_STATE_PLAYING);
    EXPECT_EQ(QS_FAIL, s->Request(u"videos/none.ogv", true, nullptr));
    EXPECT_EQ(WORLD_STATE_PLAYING, b.f.world->GetState());
    EXPECT_EQ(QS_FAIL, s->Request(u"textures/none.png", false, nullptr));
    EXPECT_EQ(WORLD_STATE_PLAYING, b.f.world->GetState());
}

TEST(Splashscreens, TheProfileChunkRoundTripsAndABadModeShowsNothing)
{
    SplashBench b(kSampleSequence);
    CSplashscreens s(b.ctx);
    s.SetServices(b.f.world->GetScreenServices());
    ASSERT_EQ(QS_OK, s.Load());
    ASSERT_EQ(QS_OK, s.NextSplash());
    // Seven of 30 ticks leave the first picture showing with a timer that is not zero, so a lost
    // or reset timer would be noticed after loading.
    for (int i = 0; i < 7; i++)
        s.UpdateSequence();
    ChunkBench bench;
    CChunk* chunk = bench.NewChunk(SPLASH_PROFILE_CHUNK);
    ASSERT_EQ(QS_OK, s.SaveToProfile(&bench.document, chunk));
    std::vector<uint8_t> good = ChunkBench::Bytes(chunk);

    CSplashscreens restored(b.ctx);
    restored.SetServices(b.f.world->GetScreenServices());
    ASSERT_EQ(QS_OK, restored.Load());
    ASSERT_EQ(QS_OK, restored.LoadFromProfile(bench.ChunkOf(good)));
    EXPECT_EQ(SPLASH_PICTURE_LOCALIZED, restored.GetMode());
    EXPECT_EQ(1u, restored.GetSplashIndex());
    EXPECT_EQ(7.0f, restored.GetTimer());
    EXPECT_NE(nullptr, restored.GetTexture());
    EXPECT_FALSE(restored.IsDone());
    CChunk* again = bench.NewChunk(SPLASH_PROFILE_CHUNK);
    ASSERT_EQ(QS_OK, restored.SaveToProfile(&bench.document, again));
    // Saving what was loaded has to give the same bytes, which also covers saved fields that have
    // no getter checked above.
    EXPECT_EQ(good, ChunkBench::Bytes(again));

    // Mode 9 is read as "none"; empty names load nothing.
    std::vector<uint8_t> bad = good;
    const uint32_t mode = 9;
    // The mode is the first four bytes of the chunk. An unknown value does not fail the load: it
    // succeeds and leaves nothing to draw.
    std::memcpy(&bad[0], &mode, 4);
    CSplashscreens odd(b.ctx);
    odd.SetServices(b.f.world->GetScreenServices());
    ASSERT_EQ(QS_OK, odd.Load());
    ASSERT_EQ(QS_OK, odd.LoadFromProfile(bench.ChunkOf(bad)));
    EXPECT_EQ(SPLASH_NONE, odd.GetMode());
    CMemEngine* engine = static_cast<CMemEngine*>(b.f.world->m_p3DEngine);
    engine->ClearRecords();
    odd.Render();
    EXPECT_TRUE(engine->m_draws.empty());

    // Every truncation fails.
    for (size_t n = 0; n < good.size(); n++) {
        // The lengths run from 0 to one byte short of the whole chunk. The same object is used
        // throughout, so each failed load also has to leave it done and ready for the next.
        std::vector<uint8_t> cut(good.begin(), good.begin() + (long)n);
        EXPECT_TRUE(QFailed(odd.LoadFromProfile(bench.ChunkOf(cut)))) << n;
        EXPECT_TRUE(odd.IsDone());
    }
    s.Release();
    restored.Release();
    odd.Release();
}

}  // namespace
