// Toolbox of the engine inside a game world on the memory renderer: the managed world's messages,
// window sizing and resource streams, the auto-loaders, the screenshot and the gamma ramp.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Qualtro3D/3DCamera.h"
#include "Qualtro3D/3DEngine.h"
#include "Qualtro3D/3DTexture.h"
#include "Qualtro3D/3DVideo.h"
#include "Qualtro3D_ToolBox/Font/Font.h"
#include "Qualtro3D_ToolBox/ManagedWorld/AutoLoaders.h"
#include "Qualtro3D_ToolBox/Screenshot/Screenshot.h"
#include "QualtroUtils/FIFOList.h"
#include "QualtroUtils/ResPacker.h"
#include "QualtroUtils/UtilsFile.h"
#include "QualtroUtils/UtilsParameters.h"
#include "QualtroUtils/UtilsStream.h"
#include "tests/game/support/GameFixture.h"
#include "tests/support/MemoryRenderer.h"
#include "tests/utils_core/ScratchFolder.h"
#include "tools/packtools/PackTools.h"

namespace {
// Swaps the process-wide platform table for functions that only record, and puts the old table
// back when destroyed. The records are static because lambdas without a capture cannot reach an
// object, so two instances at a time would share and reset the same counters.
struct FakePlatform {
    static int quits, restores, minimizes;
    static std::vector<uint32_t> displays;  // width of each display change (0: desktop mode)
    SManagedPlatform saved;
    FakePlatform()
    {
        // Has to be copied before the entries below are overwritten, or the destructor would put
        // the fakes back.
        saved = ManagedPlatform();
        quits = restores = minimizes = 0;
        displays.clear();
        SManagedPlatform& p = ManagedPlatform();
        p.PostQuit = [] { quits++; };
        p.RefreshCursor = [](void*) {};
        // Reports success without touching the display, so the world carries on as if the mode had
        // changed.
        p.ChangeDisplay = [](uint32_t w, uint32_t, uint32_t) {
            displays.push_back(w);
            return true;
        };
        // Each value other than SHOWWND_RESTORE is counted as a minimize.
        p.ShowWindow = [](void*, int32_t how) { (how == SHOWWND_RESTORE ? restores : minimizes)++; };
        p.PlaceWindow = [](void*, int32_t, int32_t, int32_t, int32_t) {};
        p.ClipCursor = [](void*) {};
    }
    ~FakePlatform() { ManagedPlatform() = saved; }
};
// Static members that are not inline need this definition outside the struct, or the program does
// not link.
int FakePlatform::quits, FakePlatform::restores, FakePlatform::minimizes;
std::vector<uint32_t> FakePlatform::displays;
}  // namespace

// Position (100, 50) divided by the scale 2 gives (50, 25). Orientation 2 mirrors both axes: 1024
// - 50 = 974 and 768 - 25 = 743. Orientation 3 swaps the axes and mirrors the second, giving (25,
// 974), and orientation 4 swaps them and mirrors the first, giving (743, 50).
TEST(ManagedWorld, MouseConversionForTheFourOrientations)
{
    struct Case {
        int32_t orientation, x, y;
    };
    const Case cases[] = {{1, 50, 25}, {2, 974, 743}, {3, 25, 974}, {4, 743, 50}};
    for (const Case& c : cases) {
        int32_t x, y;
        ConvertMousePosition(100, 50, 2.0f, 2.0f, c.orientation, 1024, 768, &x, &y);
        EXPECT_EQ(c.x, x) << c.orientation;
        EXPECT_EQ(c.y, y) << c.orientation;
    }
    int32_t x, y;
    ConvertMousePosition(-8, -4, 2.0f, 2.0f, 1, 1024, 768, &x, &y);  // signed positions
    EXPECT_EQ(-4, x);
    EXPECT_EQ(-2, y);
}

// The centre of the 1920x1080 screen must arrive as the centre of the virtual 1024x768 screen, so
// 960 becomes 512 and 540 becomes 384.
TEST(ManagedWorld, MouseMessagesReachTheWorldInVirtualUnits)
{
    GameFixture f;
    ASSERT_EQ(QS_OK, f.Start(1920, 1080));
    WorldContext* ctx = f.world->GetContext();
    SWorldMessage move = {nullptr, WORLDMSG_MOUSEMOVE, 0, WorldMessagePair(960, 540)};
    f.world->OnMessage(&move);
    EXPECT_FLOAT_EQ(512.0f, ctx->m_fMouseX);
    EXPECT_FLOAT_EQ(384.0f, ctx->m_fMouseY);
    // On the left border: dropped.
    SWorldMessage border = {nullptr, WORLDMSG_MOUSEMOVE, 0, WorldMessagePair(0, 540)};
    f.world->OnMessage(&border);
    EXPECT_FLOAT_EQ(512.0f, ctx->m_fMouseX);
}

// The cap structure carries the request from one call to the next, so the calls here depend on
// their order.
TEST(ManagedWorld, WindowCapAndSizing)
{
    SWindowCap cap = {};
    uint16_t w = 2048, h = 1536;
    // Nine tenths of the screen are allowed in this case: 1920 * 0.9 = 1728 and 1080 * 0.9 = 972.
    CapWindowSize(&cap, true, false, 1920, 1080, &w, &h);
    EXPECT_EQ(1728, w);
    EXPECT_EQ(972, h);
    // Passes the already capped 1728x972 back in. The result must stay the same and not shrink a
    // second time.
    CapWindowSize(&cap, true, false, 1920, 1080, &w, &h);  // the capped size asks for the request again
    EXPECT_EQ(1728, w);
    EXPECT_EQ(972, h);
    w = 2048, h = 1536;
    // With the third argument true the whole screen may be used, so the same request is cut to
    // 1920x1080.
    CapWindowSize(&cap, true, true, 1920, 1080, &w, &h);
    EXPECT_EQ(1920, w);
    EXPECT_EQ(1080, h);
    int32_t rect[4] = {0, 0, 1200, 768};
    // With edge code 2 the bottom follows the width: 1200 * 768 / 1024 = 900.
    KeepSizingAspect(rect, 2, 1024, 768);
    EXPECT_EQ(900, rect[3]);
}

// The version and the tag at the head of the file must both match what the caller passes. Each
// mismatch gives a null stream and its own message, so a wrong version can be told from a wrong
// tag and from a missing file.
TEST(ManagedWorld, ConstructionHeaderCheck)
{
    GameFixture f;
    ASSERT_EQ(QS_OK, f.Start());
    CStream* s = f.world->OpenConstructionStream(u"_raw.full.Win32/HiddenObjects_construct.raw", 495, "HiddenObjects", 1);
    ASSERT_NE(nullptr, s);
    // The caller owns the stream: it is closed first and then deleted.
    s->Close();
    delete s;
    EXPECT_EQ(nullptr,
              f.world->OpenConstructionStream(u"_raw.full.Win32/HiddenObjects_construct.raw", 494, "HiddenObjects", 1));
    EXPECT_EQ(std::u16string(u"The raw version files changed,\na new construction must be made: "
                             u"_raw.full.Win32/HiddenObjects_construct.raw"),
              std::u16string(f.world->GetContext()->m_szLastError));
    // The version is right again, so only the tag can cause this refusal.
    EXPECT_EQ(nullptr,
              f.world->OpenConstructionStream(u"_raw.full.Win32/HiddenObjects_construct.raw", 495, "Other", 1));
    EXPECT_EQ(std::u16string(u"Invalid construction,\na new construction must be made: "
                             u"_raw.full.Win32/HiddenObjects_construct.raw"),
              std::u16string(f.world->GetContext()->m_szLastError));
    EXPECT_EQ(nullptr, f.world->OpenConstructionStream(u"missing.raw", 495, "HiddenObjects", 1));
    EXPECT_EQ(std::u16string(u"Missing file: missing.raw"), std::u16string(f.world->GetContext()->m_szLastError));
}

// The tag may be stored with or without one closing NUL, but otherwise it must match in full. The
// file is built in memory for each case and handed out through the built-in lookup.
TEST(ManagedWorld, ConstructionTagWithOrWithoutItsNul)
{
    // Static so that the lambda below can use it without a capture.
    static std::vector<uint8_t> s_file;
    GameFixture f;
    ASSERT_EQ(QS_OK, f.Start());
    WorldContext* ctx = f.world->GetContext();
    // Data files from memory: the one file below.
    f.world->m_nLoadSources = (f.world->m_nLoadSources & ~0xF000u) | 0x1000u;
    // Answers each lookup with the same buffer, whatever the name. The pointer leads into the
    // vector, so s_file may be refilled only after the stream of the previous case is closed.
    ctx->m_pfnFindBuiltIn = [](const char16_t*, BuiltInEntry* out) -> QSTATUS {
        out->nSize = (uint32_t)s_file.size();
        out->pData = s_file.data();
        return QS_OK;
    };
    // The name has 13 letters, so a length of 14 includes the NUL, and 15 adds a stray letter
    // after it. The constructor with a length is needed there, because a plain literal would stop
    // at the NUL.
    const struct {
        std::string tag;
        bool opens;
    } cases[] = {
        {std::string("HiddenObjects", 14), true},   // as the writers store it
        {"HiddenObjects", true},
        {"HiddenObject", false},
        {std::string("HiddenObjects\0x", 15), false},
        {"", false},
    };
    for (const auto& c : cases) {
        // The version is stored low byte first: 0x01EF is 495.
        s_file = {0xEF, 0x01};  // version 495
        const uint32_t length = (uint32_t)c.tag.size();
        // The tag length follows as four bytes in the machine's own order, then the tag itself.
        // With the 14 byte tag the file has 2 + 4 + 14 = 20 bytes.
        s_file.insert(s_file.end(), (const uint8_t*)&length, (const uint8_t*)&length + 4);
        s_file.insert(s_file.end(), c.tag.begin(), c.tag.end());
        CStream* s = f.world->OpenConstructionStream(u"any.raw", 495, "HiddenObjects", 1);
        EXPECT_EQ(s != nullptr, c.opens) << c.tag.size();
        if (s) {
            s->Close();
            delete s;
        }
    }
    // Taken out before the fixture goes, so that no later lookup is answered with the test's
    // buffer.
    ctx->m_pfnFindBuiltIn = nullptr;
}

// Covers the edge results that callers have to know: the level for screens below the full size,
// the power of two for zero, names without a size or an extension, and a repeated string.
TEST(AutoLoaders, SharedHelpers)
{
    EXPECT_EQ(0u, ComputeAssetLevel(1024, 768, 1024, 768));
    EXPECT_EQ(1u, ComputeAssetLevel(800, 600, 1920, 1080));
    EXPECT_EQ(1u, ComputeAssetLevel(640, 480, 1920, 1080));
    // Zero gives 2, not 0 or 1.
    EXPECT_EQ(2u, NextPowerOfTwo(0));
    int32_t size[2];
    // The lone 0 before the size must not be taken for the width.
    ParseSizeFromFileName(size, u"splashscreen_0_1024x768.jpg", "%dx%d");
    EXPECT_EQ(1024, size[0]);
    EXPECT_EQ(768, size[1]);
    ParseSizeFromFileName(size, u"intro.1280x720.ogv", "%dx%d");
    EXPECT_EQ(1280, size[0]);
    ParseSizeFromFileName(size, u"loading.png", "%dx%d");
    // A name without a size gives -1, which a caller can tell from a real width.
    EXPECT_EQ(-1, size[0]);
    char16_t name[64];
    // The language part goes in front of the extension. That is why the name without an extension
    // fails below.
    EXPECT_EQ(QS_OK, BuildLocalizedFileName(u"splash.png", 1, name, 64));
    EXPECT_EQ(std::u16string(u"splash.fr.png"), std::u16string(name));
    EXPECT_EQ(QS_FAIL, BuildLocalizedFileName(u"splash", 1, name, 64));
    CFIFOList list;
    int32_t index;
    EXPECT_EQ(QS_OK, AddUniqueString(&list, u"a", &index));
    EXPECT_EQ(QS_OK, AddUniqueString(&list, u"b", &index));
    // A repeat is refused, and the index is then 1, the place of the "b" already in the list.
    EXPECT_EQ(QS_FAIL, AddUniqueString(&list, u"b", &index));
    EXPECT_EQ(1, index);
    FreeStringList(&list);
}

// An unknown source counts as success although nothing is loaded, so QS_OK from these helpers does
// not prove that a picture is there.
TEST(AutoLoaders, MissingFileReportsTheBareNameAndUnknownSourcesLoadNothing)
{
    GameFixture f;
    ASSERT_EQ(QS_OK, f.Start());
    WorldContext* ctx = f.world->GetContext();
    C3DTexture* texture = f.world->m_p3DEngine->CreateTexture(1, 82);
    EXPECT_EQ(QS_FAIL, AutoLoadTexture(LOAD_SOURCE_FILE, texture, u"nothing.png", ctx));
    // The message holds the name as the caller gave it, without the data folder in front.
    EXPECT_EQ(std::u16string(u"Missing file: nothing.png"), std::u16string(ctx->m_szLastError));
    EXPECT_EQ(QS_OK, AutoLoadTexture(3, texture, u"nothing.png", ctx));
    EXPECT_EQ(QS_OK, AutoFileExists(8, u"nothing.png", ctx));
    EXPECT_EQ(QS_OK, AutoFileExists(LOAD_SOURCE_PACKER, u"loading.1024x768.png", ctx));
    EXPECT_EQ(QS_FAIL, AutoFileExists(LOAD_SOURCE_PACKER, u"nothing.png", ctx));
    // The texture was made by the engine and is given back to it while the fixture still runs.
    f.world->m_p3DEngine->DeleteTexture(texture, false);
}

// A video that loads must have a frame and a texture at once. The cases after it must leave the
// object without a frame, whether they fail or are ignored.
TEST(AutoLoaders, VideoBySource)
{
    GameFixture f;
    ASSERT_EQ(QS_OK, f.Start());
    WorldContext* ctx = f.world->GetContext();
    C3DEngine* engine = f.world->m_p3DEngine;
    C3DVideo* video = engine->CreateVideo(0, 0);
    ASSERT_NE(nullptr, video);
    // The sample's intro video lies under the data folder as a plain file.
    EXPECT_EQ(QS_OK, AutoLoadVideoObject(LOAD_SOURCE_FILE, video, u"videos/intro.ogv", 1.0f, nullptr, ctx));
    EXPECT_TRUE(video->HasFrame());
    EXPECT_NE(nullptr, video->GetTexture());

    struct Case {
        uint32_t source;
        const char16_t* name;
        QSTATUS result;
    };
    const Case cases[] = {
        {LOAD_SOURCE_FILE, u"videos/missing.ogv", QS_FAIL},
        {LOAD_SOURCE_PACKER, u"videos/intro.ogv", QS_FAIL},  // not in the pack
        {LOAD_SOURCE_MEMORY, u"videos/intro.ogv", QS_FAIL},  // no built-in locator
        {3, u"videos/missing.ogv", QS_OK},                    // unknown source: nothing loaded
    };
    for (const Case& c : cases) {
        // A fresh object for each case, so a frame from an earlier load cannot hide a wrong
        // result.
        C3DVideo* other = engine->CreateVideo(0, 0);
        ASSERT_NE(nullptr, other);
        // Emptied so that the text checked below comes from this call; the unknown source must
        // leave it empty.
        ctx->m_szLastError[0] = 0;
        EXPECT_EQ(c.result, AutoLoadVideoObject(c.source, other, c.name, 1.0f, nullptr, ctx)) << c.source;
        EXPECT_FALSE(other->HasFrame());
        if (c.result == QS_FAIL)
            EXPECT_EQ(std::u16string(u"Missing file: ") + c.name, std::u16string(ctx->m_szLastError)) << c.source;
        else
            EXPECT_EQ(0, ctx->m_szLastError[0]);
        engine->DeleteVideo(other);
    }
    // A null video is refused even though the file itself exists.
    EXPECT_EQ(QS_FAIL, AutoLoadVideoObject(LOAD_SOURCE_FILE, nullptr, u"videos/intro.ogv", 1.0f, nullptr, ctx));
    engine->DeleteVideo(video);
}

// Sends the activation message first to a windowed world and then to one marked as full screen,
// and reads from the fake platform which display changes it asked for.
TEST(ManagedWorld, ActivationInFullScreenTreatsEveryStateButInactiveAsActive)
{
    GameFixture f;
    ASSERT_EQ(QS_OK, f.Start());
    // Declared after the fixture and so destroyed before it: the real platform functions are back
    // when the world is torn down.
    FakePlatform fake;
    WorldContext* ctx = f.world->GetContext();
    SWorldMessage activate = {nullptr, WORLDMSG_ACTIVATE, 0, 0};
    f.world->OnMessage(&activate);  // a window: nothing changes
    EXPECT_TRUE(FakePlatform::displays.empty());

    // Only the flag is set and no switch takes place, which is enough to send the message down the
    // full screen path.
    ctx->m_bFullscreen = 1;
    const struct {
        uintptr_t wParam;
        // 1024 means the game's mode is set again, 0 that the desktop mode comes back.
        uint32_t display;
    } cases[] = {{1, 1024}, {2, 1024}, {0, 0}};
    for (const auto& c : cases) {
        FakePlatform::displays.clear();
        activate.wParam = c.wParam;
        EXPECT_EQ(QS_OK, f.world->OnMessage(&activate));
        ASSERT_EQ(1u, FakePlatform::displays.size()) << c.wParam;
        EXPECT_EQ(c.display, FakePlatform::displays[0]) << c.wParam;
    }
    // The states 1 and 2 each restore the window, and state 0 minimizes it.
    EXPECT_EQ(2, FakePlatform::restores);
    EXPECT_EQ(1, FakePlatform::minimizes);
    // During a display switch activation is ignored.
    FakePlatform::displays.clear();
    ctx->m_bDisplaySwitching = 1;
    activate.wParam = 1;
    f.world->OnMessage(&activate);
    EXPECT_TRUE(FakePlatform::displays.empty());
    // Both flags go back to their windowed values before the fixture stops the world.
    ctx->m_bDisplaySwitching = 0;
    ctx->m_bFullscreen = 0;
}

// The quit counter stands in for the number of switches, so the test needs no real window. The
// same key message is sent again to imitate a key held down.
TEST(ManagedWorld, AltEnterNeedsAltAndSwitchesOncePerPress)
{
    GameFixture f;
    ASSERT_EQ(QS_OK, f.Start());
    FakePlatform fake;
    // Without a window the switch fails, and the failure posts the quit message: one per switch.
    SWorldMessage key = {nullptr, WORLDMSG_SYSKEYDOWN, KEY_RETURN, 0};  // Alt not held
    f.world->OnMessage(&key);
    EXPECT_EQ(0, FakePlatform::quits);
    // The Alt state is read from this bit of lParam; the message type alone does not start a
    // switch.
    key.lParam = WORLDKEY_ALT;
    f.world->OnMessage(&key);
    EXPECT_EQ(1, FakePlatform::quits);
    f.world->OnMessage(&key);  // held: the latch keeps it to one switch
    EXPECT_EQ(1, FakePlatform::quits);
    // Releasing Return opens the latch again, so the next press counts as a second switch, even
    // though this message carries no Alt bit.
    SWorldMessage up = {nullptr, WORLDMSG_SYSKEYUP, KEY_RETURN, 0};
    f.world->OnMessage(&up);
    f.world->OnMessage(&key);
    EXPECT_EQ(2, FakePlatform::quits);
    f.world->OnMessage(&up);
}

// Follows one screenshot through capture, fade, drawing and a change of resolution. The steps
// share one object, so each relies on the state left by the one before.
TEST(Screenshot, CaptureFadesAndDrawsTheRangeOfTheOrientation)
{
    GameFixture f;
    ASSERT_EQ(QS_OK, f.Start());
    WorldContext* ctx = f.world->GetContext();
    CScreenshot* shot = f.world->m_pScreenshot;
    ASSERT_NE(nullptr, shot);
    ASSERT_NE(nullptr, shot->GetTexture());
    // The memory renderer takes any texture size: the capture is the real screen size.
    EXPECT_EQ(1024u, shot->GetTexture()->GetWidth());
    EXPECT_EQ(768u, shot->GetTexture()->GetHeight());
    // Made without a picture of its own: the captures give it its texels.
    EXPECT_TRUE(static_cast<CMemTexture*>(shot->GetTexture())->m_pixels.empty());
    EXPECT_EQ(0.0f, shot->GetAlpha());

    shot->Capture(0, 0, 0, 0);
    EXPECT_EQ(1.0f, shot->GetAlpha());
    // One tick per Update, so the loop below counts ticks directly.
    ctx->m_dFrameStep = 1.0;
    int ticks = 0;
    // After 13 ticks 1 - 13 * 0.075 = 0.025 is left, so the fourteenth ends the fade. The limit of
    // 100 stops the loop if the alpha never reaches zero.
    while (shot->GetAlpha() > 0.0f && ticks < 100) {
        shot->Update();
        ticks++;
    }
    EXPECT_EQ(14, ticks);  // 0.075 per tick: gone after 13.3 ticks
    // Brings the alpha back to full without a new capture.
    shot->RestartFade();
    EXPECT_EQ(1.0f, shot->GetAlpha());

    // The cast holds because the fixture runs on the memory renderer; it gives access to the
    // recorded draw calls.
    CMemEngine* engine = static_cast<CMemEngine*>(f.world->m_p3DEngine);
    // Orientations 3 and 4 use ranges 3 and 2, so the range is not simply the orientation less
    // one. An unknown orientation draws nothing.
    const struct {
        int32_t orientation;
        int32_t range;
    } cases[] = {{1, 0}, {2, 1}, {3, 3}, {4, 2}, {5, -1}};
    for (const auto& c : cases) {
        engine->GetCamera()->SetOrientation(c.orientation);
        // Old records must go first, or the draw of the previous orientation would be found again.
        engine->ClearRecords();
        shot->DrawWithAlpha(255);
        // Starts at -1 so that no draw at all differs from range 0.
        int32_t drawn = -1;
        for (const MemDrawCall& d : engine->m_draws)
            if (d.object == shot->GetMesh())
                drawn = (int32_t)d.range;
        EXPECT_EQ(c.range, drawn) << c.orientation;
    }
    engine->GetCamera()->SetOrientation(1);

    // A capture after a resolution change rebuilds the texture first.
    ctx->m_nRealWidth = 800;
    ctx->m_nRealHeight = 600;
    shot->Capture(0, 0, 0, 0);
    EXPECT_EQ(800, shot->GetCapturedWidth());
    ASSERT_NE(nullptr, shot->GetTexture());
    EXPECT_EQ(600u, shot->GetTexture()->GetHeight());
}

// Each entry is its index times (level + 128), held at 0xFFFF. Level 128 gives 256 per step, and
// level 127 gives 10 * 255 = 2550. At level 255 entry 171 is 171 * 383 = 65493, while entry 172
// would be 65876 and is therefore cut.
TEST(Gamma, RampLevelsAndPlatforms)
{
    SGammaRamp ramp;
    const struct {
        uint32_t level, entry, value;
    } cases[] = {{128, 1, 256}, {128, 255, 255 * 256}, {127, 10, 2550}, {255, 171, 171 * 383}, {255, 172, 0xFFFF}};
    for (const auto& c : cases) {
        CGammaRamp::BuildRamp(c.level, &ramp);
        EXPECT_EQ(c.value, ramp.red[c.entry]) << c.level << "/" << c.entry;
        EXPECT_EQ(c.value, ramp.blue[c.entry]);
    }
    // Off WIN32 nothing is read or set; the level is still kept.
    CGammaRamp other(nullptr, 16);
    EXPECT_EQ(QS_FAIL, other.SaveRamp());
    EXPECT_FALSE(other.IsSaved());
    EXPECT_EQ(QS_FAIL, other.RestoreRamp());
    // A failed call still has an effect: 300 is held to 255 and kept as the level.
    EXPECT_EQ(QS_FAIL, other.SetGamma(300));
    EXPECT_EQ(255, other.GetLevel());
    other.SetGamma(0xFFFF);
    EXPECT_EQ(255, other.GetLevel());
    other.SetGamma(40);
    EXPECT_EQ(40, other.GetLevel());
}

// Mode 1 looks in the external pack and then in the main one, mode 2 in the external pack alone.
// The pack is written here, opened by the world and then used for streams and for the external
// parameters.
TEST(ManagedWorld, ExternalPackComesFirstAndModeTwoHasNoFallback)
{
    GameFixture f;
    ASSERT_EQ(QS_OK, f.Start());
    WorldContext* ctx = f.world->GetContext();
    std::string path = ScratchDir() + "external.pak";
    static const char ini[] = "[WEB_SCORING]\nMAIN_WEB_SITE_URL = https://external.example/\n";
    // The parameter text goes into the pack scrambled, as the parameter loader reads it; the
    // length leaves out the closing NUL.
    std::vector<uint8_t> scrambled = ScrambleParameterText(ini, sizeof(ini) - 1);
    CPackWriter pack;
    pack.Add("HiddenObjects.External.ini", scrambled.data(), scrambled.size());
    pack.Add("only_external.txt", std::string("external"));
    ASSERT_TRUE(pack.WriteFile(path));

    EXPECT_EQ(QS_OK, f.world->OpenExternalPacker(QUtf8ToUtf16(path).c_str(), 0, nullptr));
    // Checked apart from the result of the open call, since the lookups below need an open file.
    ASSERT_NE(nullptr, f.world->m_externalPacker.pFile);
    // Loads the index that the name lookups use, so it has to come before the first stream is
    // opened.
    ASSERT_EQ(QS_OK, LoadResPackerDichotomy(&f.world->m_externalPacker, &ctx->m_nLastError));

    struct Case {
        const char16_t* name;
        int32_t mode;
        bool found;
    };
    const Case cases[] = {
        {u"only_external.txt", 1, true},
        {u"only_external.txt", 2, true},
        {u"loading.1024x768.png", 1, true},   // main pack after the external one
        {u"loading.1024x768.png", 2, false},  // mode 2: the external pack only
        {u"missing.txt", 1, false},
    };
    for (const Case& c : cases) {
        CStream* s = f.world->OpenResourceStream(c.name, c.mode);
        EXPECT_EQ(c.found, s != nullptr) << QUtf16ToUtf8(c.name) << " mode " << c.mode;
        if (s) {
            s->Close();
            delete s;
        }
    }
    // The external parameters now come from the external pack.
    ASSERT_EQ(QS_OK, f.world->LoadExternalParam_FromPacker(u"HiddenObjects.External.ini"));
    char16_t url[260];
    // The empty default would show up in the comparison if the setting were not found.
    f.world->m_pExternalParams->GetString(u"WEB_SCORING", u"MAIN_WEB_SITE_URL", u"", url, 260);
    EXPECT_EQ(std::u16string(u"https://external.example/"), std::u16string(url));
    EXPECT_EQ(QS_FAIL, f.world->LoadExternalParam_FromPacker(u"missing.ini"));
    // Stopping comes before deleting, because Windows does not delete a file that is still open in
    // the usual way.
    f.Stop();  // releases the external pack's index and file
    QFileDeleteA(path.c_str());
}

// The section given to CreateFont must still be the one used when the pages are loaded later.
// Taking the desktop section instead would look for fonts/absent.0.png and fail.
TEST(ManagedWorld, CharsetPagesLoadWithTheNamesOfTheFontsOwnSection)
{
    GameFixture f;
    ASSERT_EQ(QS_OK, f.Start());
    WorldContext* ctx = f.world->GetContext();
    // Only the small-screen section names page pictures that exist.
    static const char text[] = "[DESKTOP_FONT]\nMAIN_FONT_CHARSET_FILE_PATH = fonts/main.charset\n"
                               "MAIN_FONT_CHARSET_TEXTURE_PATH = fonts/absent.%d.png\n"
                               "[EMBEDDED_FONT]\nMAIN_FONT_CHARSET_FILE_PATH = fonts/main.charset\n"
                               "MAIN_FONT_CHARSET_TEXTURE_PATH = fonts/charset.%d.png\n";
    CParametersStaticCopy params(text, sizeof(text) - 1, QUALTRO_KEY);
    CParameters* saved = ctx->m_pAppParams;
    // Points at a local object, so the saved pointer has to be put back before params goes out of
    // scope.
    ctx->m_pAppParams = &params;
    CVessaFont* font = f.world->CreateFont(FONT_TYPE_CHARSET, u"EMBEDDED_FONT");
    ASSERT_NE(nullptr, font);
    C3DTexture* page = font->GetTexture(0);
    ASSERT_NE(nullptr, page);
    // Drops the picture, so that HasImage afterwards can only be true through LoadCharsetPages.
    page->Release();
    ASSERT_FALSE(page->HasImage());
    EXPECT_EQ(QS_OK, f.world->LoadCharsetPages(font, 0));
    EXPECT_TRUE(page->HasImage());
    ctx->m_pAppParams = saved;
    // The caller owns the font: its contents are released first, then the object is deleted.
    font->Release();
    delete font;
}

// The three cases go one step further each: no path in the section, a path to no file, and a file
// that exists but is no TrueType font. Each must give a null font and a message that names the
// cause.
TEST(ManagedWorld, TrueTypeFontFailuresSayWhatIsMissingOrDamaged)
{
    GameFixture f;
    ASSERT_EQ(QS_OK, f.Start());
    WorldContext* ctx = f.world->GetContext();
    CParameters* saved = ctx->m_pAppParams;
    struct Case {
        const char* text;
        const char16_t* message;
    };
    const Case cases[] = {
        {"[DESKTOP_FONT]\nLOAD_FONT_TYPE = 0\n", u"Missing setting: MAIN_FONT_TTF_FILE_PATH in [DESKTOP_FONT]"},
        {"[DESKTOP_FONT]\nMAIN_FONT_TTF_FILE_PATH = fonts/absent.ttf\n", u"Missing file: fonts/absent.ttf"},
        {"[DESKTOP_FONT]\nMAIN_FONT_TTF_FILE_PATH = fonts/main.charset\n", u"Damaged file: fonts/main.charset"},
    };
    for (const Case& c : cases) {
        CParametersStaticCopy params(c.text, (uint32_t)strlen(c.text), QUALTRO_KEY);
        ctx->m_pAppParams = &params;
        // Cleared in each pass, so a message from the case before cannot satisfy the check.
        ctx->m_szLastError[0] = 0;
        EXPECT_EQ(nullptr, f.world->CreateFont(FONT_TYPE_TRUETYPE, u"DESKTOP_FONT")) << c.text;
        EXPECT_EQ(std::u16string(c.message), std::u16string(ctx->m_szLastError)) << c.text;
    }
    // The parameters of the last pass are already gone here, so the context gets its own back
    // before it is used again.
    ctx->m_pAppParams = saved;
}
