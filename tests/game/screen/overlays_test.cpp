// Screen overlays and cursors on the memory renderer: cursor frames, touch rings, the abuse
// penalty, borders, obstruction, flashlight and the extra-text buttons.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "HiddenObjects/src.v3/objects/Cursors.h"
#include "HiddenObjects/src.v3/objects/ExtraTextManager.h"
#include "HiddenObjects/src.v3/objects/ObjectsBase.h"
#include "HiddenObjects/src.v3/objects/ObjectsManager.h"
#include "HiddenObjects/src.v3/objects/Obstruction.h"
#include "HiddenObjects/src.v3/screen/Abuse.h"
#include "HiddenObjects/src.v3/screen/Borders.h"
#include "HiddenObjects/src.v3/screen/Flashlight.h"
#include "HiddenObjects/src.v3/screen/TouchScreen.h"
#include "QualtroUtils/UtilsParameters.h"
#include "QualtroUtils/UtilsString.h"
#include "tests/game/support/GameFixture.h"
#include "tests/support/MemoryRenderer.h"

namespace {

// A loaded world whose application parameters a test may replace for the managers it makes.
struct OverlayWorld {
    // Owns the world behind ctx and engine. Members are destroyed after the destructor's body has
    // run, so the context still exists when the parameters are put back.
    GameFixture f;
    WorldContext* ctx = nullptr;
    CMemEngine* engine = nullptr;
    // Holds the world's own parameters, and means something only while params is not null.
    CParameters* saved = nullptr;
    CParametersStaticCopy* params = nullptr;

    bool Start()
    {
        // One frame is run after the start, and the pointers below are filled only if both
        // succeed. Tests therefore assert Start before they touch ctx or engine.
        if (QFailed(f.Start()) || QFailed(f.world->RunFrame()))
            return false;
        ctx = f.world->GetContext();
        engine = static_cast<CMemEngine*>(f.world->m_p3DEngine);
        return true;
    }
    void UseParams(const std::string& text)
    {
        // Putting the original back first keeps a second call from storing the earlier replacement
        // in saved, which would leave the context with a deleted object at the end.
        RestoreParams();
        params = new CParametersStaticCopy(text.data(), (uint32_t)text.size(), QUALTRO_KEY);
        saved = ctx->m_pAppParams;
        ctx->m_pAppParams = params;
    }
    void RestoreParams()
    {
        // Does nothing when no replacement is set, so UseParams and the destructor can both call
        // it at any time. The context gets its own pointer back before the replacement is deleted.
        if (params) {
            ctx->m_pAppParams = saved;
            delete params;
            params = nullptr;
        }
    }
    ~OverlayWorld() { RestoreParams(); }
    // Runs the update with a frame step of the given ticks.
    template <class T>
    void Step(T& manager, double ticks)
    {
        // The step is written into the shared context and stays there after the call. It may be
        // fractional, which the cursor test uses to go just past a frame's length.
        ctx->m_dFrameStep = ticks;
        manager.Update();
    }
    // Ranges drawn of one mesh since the last clear.
    std::vector<uint32_t> DrawnRanges(const C3DObject* mesh) const
    {
        // Ranges come back in drawing order with repeats kept, so a test can check an animation's
        // sequence as well as the number of draws.
        std::vector<uint32_t> ranges;
        for (const MemDrawCall& d : engine->m_draws)
            if (d.object == mesh)
                ranges.push_back(d.range);
        return ranges;
    }
};

MemVertex Vertex(C3DObject* mesh, uint32_t index)
{
    // An index the mesh does not have gives a default vertex, so a mesh that is too small shows up
    // as a failed comparison and not as a null access.
    MemVertex* v = static_cast<CMemObject*>(mesh)->Vertex(index);
    return v ? *v : MemVertex{};
}

// Ends with a line break so that further settings can be appended directly.
const char kCursorPicture[] = "CURSORS_TEXTURE_PATH = overlays/cursors.png\n";

}  // namespace

TEST(Cursors, FramesAreQuadsOfOneCellOfThePictureEach)
{
    OverlayWorld w;
    ASSERT_TRUE(w.Start());
    struct Case {
        int columns, rows;
    };
    const Case cases[] = {{4, 2}, {1, 1}, {3, 1}, {1, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.columns) + "x" + std::to_string(c.rows));
        w.UseParams("[CURSORS]\n" + std::string(kCursorPicture) + "CURSORS_SIZE = 48\nCURSORS_TEXTURE_DIV_X = " +
                    std::to_string(c.columns) + "\nCURSORS_TEXTURE_DIV_Y = " + std::to_string(c.rows) + "\n");
        CCursors cursors(w.ctx);
        ASSERT_EQ(QS_OK, cursors.Load());
        C3DObject* mesh = cursors.GetMesh();
        ASSERT_EQ((uint32_t)(c.columns * c.rows), mesh->GetMaterialCount());
        ASSERT_NE(nullptr, mesh->GetTexture(0, 0));
        for (int row = 0; row < c.rows; row++) {
            for (int column = 0; column < c.columns; column++) {
                uint32_t frame = (uint32_t)(row * c.columns + column);
                MemVertex tl = Vertex(mesh, 4 * frame), br = Vertex(mesh, 4 * frame + 3);
                EXPECT_FLOAT_EQ((float)column / c.columns, tl.uv.x);
                EXPECT_FLOAT_EQ((float)row / c.rows, tl.uv.y);
                if (column + 1 == c.columns)
                    EXPECT_EQ(1.0f, br.uv.x);  // exactly the picture's edge
                else
                    EXPECT_FLOAT_EQ((float)(column + 1) / c.columns, br.uv.x);
                EXPECT_FLOAT_EQ((float)(row + 1) / c.rows, br.uv.y);
                EXPECT_EQ(0.0f, tl.pos.x);
                EXPECT_EQ(48.0f, br.pos.x);
                EXPECT_EQ(48.0f, br.pos.y);
            }
        }
        // Released before the next round's UseParams deletes the parameters these cursors were
        // loaded from.
        cursors.Release();
    }
}

TEST(Cursors, ACursorCyclesThroughItsFramesAndRequestsTakeEffectAtTheNextRender)
{
    OverlayWorld w;
    ASSERT_TRUE(w.Start());
    // Frame numbers in the settings count from 1 and those in the code from 0: start 3 and stop 5
    // become frames 2 to 4, and start 7 becomes frame 6.
    w.UseParams("[CURSORS]\n" + std::string(kCursorPicture) +
                "CURSORS_TEXTURE_DIV_X = 4\nCURSORS_TEXTURE_DIV_Y = 2\nCURSORS_COUNT = 2\n"
                "CURSOR_1_START = 3\nCURSOR_1_STOP = 5\nCURSOR_1_TIME = 1.0\n"
                "CURSOR_2_NAME = clickable\nCURSOR_2_START = 7\nCURSOR_2_OFFSET_X = 10\nCURSOR_2_OFFSET_Y = 20\n");
    CCursors cursors(w.ctx);
    ASSERT_EQ(QS_OK, cursors.Load());
    EXPECT_EQ(std::u16string(u"CURSOR_1_NAME"), std::u16string(cursors.GetCursor(0)->szName));  // the key itself
    EXPECT_FLOAT_EQ(10.0f, cursors.GetCursor(0)->fTicksPerFrame);  // 30 ticks over 3 frames
    EXPECT_EQ(7, cursors.GetCursor(1)->nLastFrame);                 // stop defaults to the last frame
    w.engine->ClearRecords();
    std::vector<uint32_t> frames;
    for (int i = 0; i < 5; i++) {
        // The first step already leaves frame 2, so the draws begin at 3 and wrap from 4 to 2.
        // Even if the extra half ticks add up, five steps give only 2.5, too few for another
        // frame.
        w.Step(cursors, 10.5);  // just over one frame's ticks
        cursors.Render();
    }
    EXPECT_EQ((std::vector<uint32_t>{3, 4, 2, 3, 4}), w.DrawnRanges(cursors.GetMesh()));

    // An unknown name keeps the current cursor; a known one starts at its first frame.
    EXPECT_EQ(QS_FAIL, cursors.SetCursor(u"droppable"));
    EXPECT_EQ(QS_OK, cursors.SetCursor(u"clickable"));
    // The request is accepted but the first cursor stays current until Render, which then draws
    // frame 6.
    EXPECT_EQ(0, cursors.GetCurrent());
    w.engine->ClearRecords();
    cursors.Render();
    EXPECT_EQ((std::vector<uint32_t>{6}), w.DrawnRanges(cursors.GetMesh()));
    w.ctx->m_fMouseX = 300.0f;
    w.ctx->m_fMouseY = 200.0f;
    w.Step(cursors, 1.0);
    cursors.Render();
    // Elements 12 and 13 are the translation. The hot spot is taken off the mouse position: 300 -
    // 10 and 200 - 20.
    C3DMatrix placed = w.engine->m_draws.back().matrix;
    EXPECT_EQ(290.0f, placed.m[12]);
    EXPECT_EQ(180.0f, placed.m[13]);
    int32_t x = 0, y = 0;
    cursors.GetHotSpot(&x, &y);
    EXPECT_EQ(10, x);
    EXPECT_EQ(20, y);
    // No name: the first cursor again.
    EXPECT_EQ(QS_OK, cursors.SetCursor(nullptr));
    cursors.Render();
    EXPECT_EQ(0, cursors.GetCurrent());
    // Coming back starts the first cursor at its first frame, 2, and not at frame 4 where it was
    // left.
    EXPECT_EQ(2, cursors.GetFrame());
    cursors.Release();
}

TEST(Cursors, SettingsOutOfTheirRangesAreKeptInside)
{
    OverlayWorld w;
    ASSERT_TRUE(w.Start());
    struct Case {
        const char* settings;
        uint32_t frames;
        int32_t first, last;
        float size;
    };
    // The frame limits are clamped to the picture, then the stop is kept from falling below the
    // start. Start 4 with stop 2 gives frame 3 for both; start 9 in a four-frame picture also ends
    // at 3. Divisions below 1 count as 1, and a size below 0 gives 64.
    const Case cases[] = {
        {"CURSORS_TEXTURE_DIV_X = 0\nCURSORS_TEXTURE_DIV_Y = -3\n", 1, 0, 0, 64.0f},
        {"CURSORS_TEXTURE_DIV_X = 4\nCURSOR_1_START = 0\nCURSOR_1_STOP = 99\n", 4, 0, 3, 64.0f},
        {"CURSORS_TEXTURE_DIV_X = 4\nCURSOR_1_START = 4\nCURSOR_1_STOP = 2\n", 4, 3, 3, 64.0f},
        {"CURSORS_TEXTURE_DIV_X = 4\nCURSOR_1_START = 9\nCURSORS_SIZE = -5\nCURSOR_1_TIME = 0\n", 4, 3, 3, 64.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.settings);
        w.UseParams("[CURSORS]\n" + std::string(kCursorPicture) + "CURSORS_COUNT = 1\n" + c.settings);
        CCursors cursors(w.ctx);
        ASSERT_EQ(QS_OK, cursors.Load());
        EXPECT_EQ(c.frames, cursors.GetMesh()->GetMaterialCount());
        EXPECT_EQ(c.first, cursors.GetCursor(0)->nFirstFrame);
        EXPECT_EQ(c.last, cursors.GetCursor(0)->nLastFrame);
        float ticks = cursors.GetCursor(0)->fTicksPerFrame;
        // A time of 0 must still leave a usable frame length. Only finite and above 0 is required
        // here, not a particular value.
        EXPECT_TRUE(std::isfinite(ticks) && ticks > 0.0f) << ticks;
        EXPECT_EQ(c.size, Vertex(cursors.GetMesh(), 3).pos.x);
        cursors.Release();
    }
}

TEST(TouchScreen, ARingFadesOutInFourteenTicks)
{
    OverlayWorld w;
    ASSERT_TRUE(w.Start());
    CTouchScreen* touch = w.f.world->m_pTouchScreen;
    ASSERT_NE(nullptr, touch);
    // Corners 0 and 1 are the two ends of the top edge. In an unturned picture they would share
    // the same v, so different values show the quarter turn.
    MemVertex tl = Vertex(touch->GetMesh(), 0), tr = Vertex(touch->GetMesh(), 1);
    EXPECT_EQ(-16.0f, tl.pos.x);  // half of the default diameter
    EXPECT_EQ(16.0f, tr.pos.x);
    EXPECT_EQ(0xFFFFFF00u, tl.diffuse);  // the default colour
    EXPECT_NE(tl.uv.y, tr.uv.y);         // the picture turned a quarter turn
    touch->AddTouch(100.0f, 50.0f, false);
    // The two rings differ in the last argument as well as in place, yet both must fade at the
    // same rate.
    touch->AddTouch(300.0f, 60.0f, true);
    for (int tick = 1; tick <= 14; tick++) {
        w.engine->ClearRecords();
        w.Step(*touch, 1.0);
        touch->Render();
        size_t drawn = w.DrawnRanges(touch->GetMesh()).size();
        // Both rings are drawn for 13 ticks and neither on the 14th, when their slots become
        // inactive.
        EXPECT_EQ(tick < 14 ? 2u : 0u, drawn) << tick;
    }
    EXPECT_FALSE(touch->GetRing(0).bActive);
    EXPECT_FALSE(touch->GetRing(1).bActive);
}

namespace {

// An abuse overlay in a world whose current level is a hidden-object scene (or another kind).
struct AbuseScene {
    // Must be made after the world's Start, since the overlay takes ctx in its constructor.
    // Declared after the OverlayWorld, it is also destroyed first, while the world and any
    // replaced parameters still exist.
    OverlayWorld& w;
    CAbuse abuse;
    explicit AbuseScene(OverlayWorld& world, int32_t kind) : w(world), abuse(world.ctx)
    {
        CObjectsManager* objects = w.f.world->m_pObjectsManager;
        // The world's own objects are released before the array is replaced by one holding a
        // single object of the wanted kind. Index 0 then makes that object the current level.
        objects->Release();
        objects->m_ppObjects = (CObjectsBase**)QCALLOC(1, sizeof(CObjectsBase*));
        objects->m_ppObjects[0] = new CObjectsBase(w.ctx, kind, 0);
        objects->m_nObjectCount = 1;
        objects->m_nLevelObject = 0;
        abuse.SetServices(w.f.world->GetScreenServices());
    }
    ~AbuseScene()
    {
        abuse.Release();
        // The level index is cleared first so that it does not name an object that Release is
        // about to drop.
        w.f.world->m_pObjectsManager->m_nLevelObject = -1;
        w.f.world->m_pObjectsManager->Release();
    }
    // Clicks, then ticks of update: "c" a passing click, "s" a swallowed one, a number of ticks.
    void Play(const std::vector<std::string>& steps)
    {
        // QS_FAIL from OnClick means the click goes on to the game, QS_OK that the overlay took
        // it. Each number is played as that many updates of one tick.
        for (const std::string& s : steps) {
            if (s == "c" || s == "s")
                EXPECT_EQ(s == "c" ? QS_FAIL : QS_OK, abuse.OnClick()) << s;
            else
                for (int t = std::stoi(s); t > 0; t--)
                    w.Step(abuse, 1.0);
        }
    }
};

}  // namespace

TEST(Abuse, AThirdClickWithinTheWindowShowsThePictureAndIsSwallowed)
{
    OverlayWorld w;
    ASSERT_TRUE(w.Start());
    AbuseScene scene(w, 513);
    ASSERT_EQ(QS_OK, scene.abuse.Load());
    CAbuse& a = scene.abuse;
    EXPECT_FALSE(a.IsActive());
    // The clicks fall on ticks 0, 10 and 20, all inside the window: two pass and the third starts
    // the fade.
    scene.Play({"c", "10", "c", "10", "s"});
    EXPECT_EQ(ABUSE_FADING_IN, a.GetState());
    scene.Play({"s", "16"});  // the default fade of 0.5 s: 15 ticks
    EXPECT_EQ(ABUSE_SHOWN, a.GetState());
    w.engine->ClearRecords();
    a.Render();
    ASSERT_EQ(1u, w.DrawnRanges(a.GetMesh()).size());
    EXPECT_EQ(0xFFu, w.engine->m_draws.back().color >> 24);
    // A click while shown restarts the two seconds.
    scene.Play({"50", "s", "50"});
    EXPECT_EQ(ABUSE_SHOWN, a.GetState());
    scene.Play({"11"});
    EXPECT_EQ(ABUSE_FADING_OUT, a.GetState());
    scene.Play({"16"});
    EXPECT_FALSE(a.IsActive());
    EXPECT_EQ(1, a.GetClicks());
    w.engine->ClearRecords();
    a.Render();
    EXPECT_TRUE(w.DrawnRanges(a.GetMesh()).empty());
    // Clicks after the window start a new count.
    scene.Play({"c", "60", "c", "30", "c", "s"});
    EXPECT_EQ(ABUSE_FADING_IN, a.GetState());
}

TEST(Abuse, OnlyAHiddenObjectSceneCountsClicks)
{
    OverlayWorld w;
    ASSERT_TRUE(w.Start());
    AbuseScene scene(w, 514);
    ASSERT_EQ(QS_OK, scene.abuse.Load());
    // Five clicks with no time between them would trigger the overlay in a scene of kind 513; here
    // each one has to pass.
    scene.Play({"c", "c", "c", "c", "c"});
    EXPECT_FALSE(scene.abuse.IsActive());
}

TEST(Abuse, SettingsOutOfTheirRangesAreKeptInside)
{
    OverlayWorld w;
    ASSERT_TRUE(w.Start());
    AbuseScene scene(w, 513);
    // Set after the scene is built but before Load, which is where the overlay reads its settings.
    w.UseParams(
        "[ABUSE]\nABUSE_TEXTURE_PATH = overlays/abuse.png\nABUSE_OVER_CLICK = 0\nABUSE_SECONDS_SHOWED = 0.5\n"
        "IS_ABUSING_UNDER_SECONDS = -1\n[TRANSITIONS]\n");
    ASSERT_EQ(QS_OK, scene.abuse.Load());
    // At least two clicks pass; the half second of showing becomes the default two seconds.
    scene.Play({"c", "c", "s", "16", "59"});
    EXPECT_EQ(ABUSE_SHOWN, scene.abuse.GetState());
    scene.Play({"2"});
    EXPECT_EQ(ABUSE_FADING_OUT, scene.abuse.GetState());
}

TEST(Flashlight, TheLightDimsAfterItsSecondsWithoutPointerActivityButNotWhileTheButtonIsHeld)
{
    OverlayWorld w;
    ASSERT_TRUE(w.Start());
    CFlashlight* light = w.f.world->m_pFlashlight;
    ASSERT_NE(nullptr, light);
    EXPECT_EQ(FLASHLIGHT_OFF, light->GetState());
    EXPECT_EQ(512.0f, light->GetX());
    // QS_FAIL lets the press reach whatever lies below, although it has already started the light.
    EXPECT_EQ(QS_FAIL, light->OnMouseDown(100.0f, 100.0f, 0));  // the gesture goes on
    EXPECT_EQ(FLASHLIGHT_LIGHTING_UP, light->GetState());
    for (int t = 0; t < 11; t++)
        w.Step(*light, 1.0);
    EXPECT_EQ(FLASHLIGHT_ON, light->GetState());
    // Held: the idle time stays.
    w.ctx->m_abButtonHeld[MOUSE_LEFT] = 1;
    // 200 ticks are more than twice the 90 of the idle limit, so the light stays on only because
    // the held button stops the count.
    for (int t = 0; t < 200; t++)
        w.Step(*light, 1.0);
    EXPECT_EQ(FLASHLIGHT_ON, light->GetState());
    w.ctx->m_abButtonHeld[MOUSE_LEFT] = 0;
    // Three seconds at 30 ticks: 90 ticks less the 11 already gone.
    for (int t = 0; t < 78; t++)
        w.Step(*light, 1.0);
    // 11 + 78 = 89 ticks of idle time, one short of the limit. The two further steps go past it,
    // and dimming has barely begun.
    EXPECT_EQ(FLASHLIGHT_ON, light->GetState());
    w.Step(*light, 1.0);
    w.Step(*light, 1.0);
    EXPECT_EQ(FLASHLIGHT_DIMMING, light->GetState());
    EXPECT_NEAR(1.0f, light->GetIntensity(), 0.015f);
    for (int t = 0; t < 50; t++)
        w.Step(*light, 1.0);
    // Fifty ticks take away about half the light, or roughly 0.01 per tick.
    EXPECT_NEAR(0.5f, light->GetIntensity(), 0.02f);
    // The shade covers the light by what it lost.
    EXPECT_NEAR(127.0, (double)(light->GetShade()->GetColor() >> 24), 3.0);
    // A move lights it up again from where it was.
    light->OnMouseMove(120.0f, 100.0f, 0);
    light->OnMouseDown(120.0f, 100.0f, 0);
    EXPECT_EQ(FLASHLIGHT_LIGHTING_UP, light->GetState());
    EXPECT_NEAR(0.5f, light->GetIntensity(), 0.02f);
    // Lighting up from half takes about half of the 11 ticks a start from nothing needed.
    for (int t = 0; t < 6; t++)
        w.Step(*light, 1.0);
    EXPECT_EQ(FLASHLIGHT_ON, light->GetState());
    // Once on, a press farther than the jump radius (a quarter of 128) lights up from nothing.
    light->OnMouseDown(150.0f, 100.0f, 0);
    EXPECT_EQ(FLASHLIGHT_ON, light->GetState());
    light->OnMouseDown(200.0f, 100.0f, 0);
    EXPECT_EQ(FLASHLIGHT_LIGHTING_UP, light->GetState());
    EXPECT_EQ(0.0f, light->GetIntensity());
    light->Reset();
    EXPECT_EQ(FLASHLIGHT_OFF, light->GetState());
}

TEST(Borders, TheFrameStripGoesAroundTheDesignAreaInItsColour)
{
    OverlayWorld w;
    ASSERT_TRUE(w.Start());
    C3DObject* mesh = w.f.world->m_pBorders->GetMesh();
    ASSERT_EQ(10u, mesh->GetVertexCount());
    // Inner and outer corners alternate around the area, the outer ones half a screen further out:
    // 512 across and 384 down. The last pair repeats the first, which closes the ring and leaves
    // the middle open.
    const float expected[10][2] = {{0, 0},      {-512, -384}, {1024, 0},    {1536, -384}, {1024, 768},
                                   {1536, 1152}, {0, 768},    {-512, 1152}, {0, 0},       {-512, -384}};
    for (uint32_t v = 0; v < 10; v++) {
        EXPECT_EQ(expected[v][0], Vertex(mesh, v).pos.x) << v;
        EXPECT_EQ(expected[v][1], Vertex(mesh, v).pos.y) << v;
        EXPECT_EQ(0xFF302050u, Vertex(mesh, v).diffuse);  // the sample's colour, opaque
    }
    w.engine->ClearRecords();
    ASSERT_EQ(QS_OK, w.f.world->Render());
    EXPECT_EQ(1u, w.DrawnRanges(mesh).size());
}

TEST(Obstruction, TheQuadCoversThePowerOfTwoScreenUntilARectangleIsSet)
{
    OverlayWorld w;
    ASSERT_TRUE(w.Start());
    CObstruction* o = w.f.world->m_pObstruction;
    EXPECT_EQ(1024.0f, Vertex(o->GetMesh(), 3).pos.x);
    EXPECT_EQ(1024.0f, Vertex(o->GetMesh(), 3).pos.y);  // 768 rounded up
    // The last two arguments are the right and bottom edges, not a size: vertex 3 lands on (30,
    // 40), not on (40, 60). The texture still spans the whole rectangle.
    o->SetRect(10, 20, 30, 40);
    EXPECT_EQ(10.0f, Vertex(o->GetMesh(), 0).pos.x);
    EXPECT_EQ(20.0f, Vertex(o->GetMesh(), 1).pos.y);
    EXPECT_EQ(30.0f, Vertex(o->GetMesh(), 3).pos.x);
    EXPECT_EQ(40.0f, Vertex(o->GetMesh(), 3).pos.y);
    EXPECT_EQ(1.0f, Vertex(o->GetMesh(), 3).uv.x);
}

TEST(ExtraTextButtons, EachButtonDrawsItsQuarterOfThePicture)
{
    OverlayWorld w;
    ASSERT_TRUE(w.Start());
    CExtraTextManager* texts = w.f.world->m_pExtraTextManager;
    C3DObject* mesh = texts->GetButtonMesh();
    // Top right, top left, bottom left, bottom right.
    const float corners[4][2] = {{0.5f, 0.0f}, {0.0f, 0.0f}, {0.0f, 0.5f}, {0.5f, 0.5f}};
    for (uint32_t b = 0; b < 4; b++) {
        EXPECT_EQ(corners[b][0], Vertex(mesh, 4 * b).uv.x) << b;
        EXPECT_EQ(corners[b][1], Vertex(mesh, 4 * b).uv.y) << b;
        EXPECT_EQ(corners[b][0] + 0.5f, Vertex(mesh, 4 * b + 3).uv.x) << b;
        EXPECT_EQ(-32.0f, Vertex(mesh, 4 * b).pos.x);
    }
    w.engine->ClearRecords();
    // With the last argument false, this one draw goes without the mesh's render states. The flag
    // is cleared only for the draw, so the mesh must have it again afterwards.
    texts->DrawButton(2, 100.0f, 50.0f, 0.0f, 128, false);
    ASSERT_EQ((std::vector<uint32_t>{2}), w.DrawnRanges(mesh));
    const MemDrawCall& d = w.engine->m_draws.back();
    EXPECT_EQ(0u, d.renderFlags & OBJRENDER_STATES);
    EXPECT_EQ(128u, d.color >> 24);
    EXPECT_EQ(100.0f, d.matrix.m[12]);  // a 1024 x 768 window: the design area fills it
    EXPECT_EQ(50.0f, d.matrix.m[13]);
    EXPECT_NE(0u, mesh->GetRenderFlags() & OBJRENDER_STATES);  // set again afterwards
    // Button numbers end at 3, so this call adds nothing and the count stays at the one draw made
    // before.
    texts->DrawButton(4, 0, 0, 0, 255, true);                  // no such button
    EXPECT_EQ(1u, w.DrawnRanges(mesh).size());
}

TEST(Flashlight, SizesAndSecondsThatAreNotPositiveTakeTheirDefaults)
{
    OverlayWorld w;
    ASSERT_TRUE(w.Start());
    w.UseParams("[FLASHLIGHT]\nFLASHLIGHT_TEXTURE_FILE_NAME = overlays/flashlight.png\nFLASHLIGHT_SIZE_WIDTH = 0\n"
                "FLASHLIGHT_SIZE_HEIGHT = -8\nFLASHLIGHT_SECONDS_SHOWED = 0\n");
    // A separate light is made because the world's own was loaded with other settings. It is
    // stepped through the same context and released while the replaced parameters are still in
    // place.
    CFlashlight light(w.ctx);
    ASSERT_EQ(QS_OK, light.Load());
    EXPECT_EQ(64.0f, Vertex(light.GetLight(), 3).pos.x);  // half of 128
    light.OnMouseDown(100.0f, 100.0f, 0);
    // 89 ticks are one short of three seconds at 30 ticks, which shows that the 0 in the settings
    // did not become a limit that ends at once.
    for (int t = 0; t < 89; t++)
        w.Step(light, 1.0);
    EXPECT_NE(FLASHLIGHT_DIMMING, light.GetState());
    w.Step(light, 1.0);
    w.Step(light, 1.0);
    EXPECT_EQ(FLASHLIGHT_DIMMING, light.GetState());  // after the default three seconds
    light.Release();
}
