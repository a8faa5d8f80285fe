// Loading screen and progress bar: the bar's place on screens of other sizes and its fill.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "HiddenObjects/src.v3/screen/Loading.h"
#include "HiddenObjects/src.v3/screen/ProgressBar.h"
#include "QualtroUtils/UtilsParameters.h"
#include "tests/game/support/GameFixture.h"
#include "tests/support/MemoryRenderer.h"

#include <vector>

namespace {

MemVertex Corner(CProgressBar* bar, uint32_t quad, uint32_t corner)
{
    return static_cast<CMemObject*>(bar->GetBar())->m_vertices[4 * quad + corner];
}

TEST(ProgressBar, PlacedByThePositionScalesAndSizedByTheSizeScales)
{
    struct Case {
        uint32_t width, height;
        float x0, y0, x1, y1;   // the frame quad, virtual units
    };
    // The bar of the built-in settings: centre (512, 650), 256 x 80.
    const Case cases[] = {
        {1024, 768, 384.0f, 610.0f, 640.0f, 690.0f},
        {1920, 1080, 384.0f, 610.0f, 640.0f, 690.0f},   // stretched design-sized screen
        {800, 600, 300.0f, 476.5625f, 500.0f, 539.0625f},
        {1024, 600, 384.0f, 467.8125f, 640.0f, 547.8125f},   // wide: the bar keeps its shape
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        GameFixture f;
        ASSERT_EQ(QS_OK, f.Start(c.width, c.height));
        CProgressBar* bar = f.world->m_pProgressBar;
        for (uint32_t quad : {0u, 2u}) {
            EXPECT_FLOAT_EQ(c.x0, Corner(bar, quad, 0).pos.x);
            EXPECT_FLOAT_EQ(c.y0, Corner(bar, quad, 0).pos.y);
            EXPECT_FLOAT_EQ(c.x1, Corner(bar, quad, 3).pos.x);
            EXPECT_FLOAT_EQ(c.y1, Corner(bar, quad, 3).pos.y);
        }
    }
}

TEST(ProgressBar, FillsStepByStepAndCutsItsTexture)
{
    GameFixture f;
    ASSERT_EQ(QS_OK, f.Start());
    CProgressBar* bar = f.world->m_pProgressBar;
    bar->SetRange(1, 42);
    for (int i = 0; i < 21; i++)
        bar->Step();
    // Half way: the left half of the fill texture over the left 128 units.
    EXPECT_FLOAT_EQ(384.0f + 128.0f, Corner(bar, 1, 3).pos.x);
    EXPECT_FLOAT_EQ(0.5f, Corner(bar, 1, 3).uv.x);
    EXPECT_FLOAT_EQ(384.0f, Corner(bar, 1, 0).pos.x);
    for (int i = 0; i < 21; i++)
        bar->Step();
    EXPECT_EQ(42u, bar->GetCurrent());
    bar->Step();
    EXPECT_EQ(42u, bar->GetCurrent());
    EXPECT_FLOAT_EQ(640.0f, Corner(bar, 1, 3).pos.x);
    // A maximum of 0 keeps the range and the value.
    bar->SetRange(5, 0);
    EXPECT_EQ(42u, bar->GetMaximum());
    EXPECT_EQ(42u, bar->GetCurrent());
}

// The bar's fill at each frame drawn.
std::vector<float> g_loadingFills;
void RecordLoadingFill(CHiddenObjectsWorld* world)
{
    if (world->m_pProgressBar)
        g_loadingFills.push_back(world->m_pProgressBar->GetFraction());
}

TEST(ProgressBar, NeverRunsBackFromTheStartToTheSampleScene)
{
    FakeClock clock;
    GameFixture f;
    ASSERT_EQ(QS_OK, f.Start());
    g_loadingFills.clear();
    g_pfnWorldRenderHook = RecordLoadingFill;
    for (int frame = 0; frame < 300 && f.world->GetState() != WORLD_STATE_PLAYING; frame++) {
        clock.Advance(FakeClock::s_frequency / 30);
        ASSERT_EQ(QS_OK, f.world->RunFrame()) << frame;
    }
    g_pfnWorldRenderHook = nullptr;
    ASSERT_EQ(WORLD_STATE_PLAYING, f.world->GetState());
    ASSERT_GT(g_loadingFills.size(), 10u);
    for (size_t i = 1; i < g_loadingFills.size(); i++)
        EXPECT_GE(g_loadingFills[i], g_loadingFills[i - 1]) << "frame " << i;
    EXPECT_FLOAT_EQ(1.0f, g_loadingFills.back());

    // A load from the scene starts a new bar; a new range half way fills the other half.
    CProgressBar* bar = f.world->m_pProgressBar;
    f.world->ResetProgress(true);
    EXPECT_FLOAT_EQ(0.0f, bar->GetFraction());
    bar->SetRange(1, 4);
    bar->Step();
    bar->Step();
    bar->SetRange(1, 2);
    EXPECT_FLOAT_EQ(0.5f, bar->GetFraction());
    bar->Step();
    EXPECT_FLOAT_EQ(0.75f, bar->GetFraction());
    EXPECT_FLOAT_EQ(384.0f + 192.0f, Corner(bar, 1, 3).pos.x);
}

// The loading flag at each frame drawn.
std::vector<bool> g_loadingFrames;
void RecordLoadingFrame(CHiddenObjectsWorld* world)
{
    g_loadingFrames.push_back(world->GetSharedInfos()->m_bLoading != 0);
}

TEST(Loading, OnlyTheLoadingFramesArePresentedWithoutWaiting)
{
    FakeClock clock;
    GameFixture f;
    ASSERT_EQ(QS_OK, f.Start());
    CMemEngine* engine = static_cast<CMemEngine*>(f.world->Get3DEngine());
    engine->m_presentedImmediately.clear();
    g_loadingFrames.clear();
    g_pfnWorldRenderHook = RecordLoadingFrame;
    // The game's load, the title's, then frames of play.
    int played = 0;
    for (int frame = 0; frame < 400 && played < 10; frame++) {
        clock.Advance(FakeClock::s_frequency / 30);
        ASSERT_EQ(QS_OK, f.world->RunFrame()) << frame;
        if (f.world->GetState() == WORLD_STATE_PLAYING)
            played++;
    }
    g_pfnWorldRenderHook = nullptr;
    ASSERT_EQ(10, played);
    EXPECT_EQ(g_loadingFrames, engine->m_presentedImmediately);
    // Every step of the game's load shows a frame.
    EXPECT_GE(std::count(g_loadingFrames.begin(), g_loadingFrames.end(), true), (std::ptrdiff_t)WORLD_PROGRESS_STEPS);
    EXPECT_FALSE(engine->IsPresentImmediate());
}

TEST(Loading, TheDefaultPictureNameCarriesItsSize)
{
    GameFixture f;
    ASSERT_EQ(QS_OK, f.Start());
    WorldContext* ctx = f.world->GetContext();
    // Without the key the default name gives the picture's size.
    static const char text[] = "[LOADING]\n";
    CParametersStaticCopy params(text, sizeof(text) - 1, QUALTRO_KEY);
    CParameters* saved = ctx->m_pAppParams;
    ctx->m_pAppParams = &params;
    CLoading loading(ctx);
    loading.SetServices(f.world->GetScreenServices());
    QSTATUS result = loading.Load();
    ctx->m_pAppParams = saved;
    ASSERT_EQ(QS_OK, result);
    EXPECT_EQ(1024, loading.GetPictureWidth());
    EXPECT_EQ(768, loading.GetPictureHeight());
    loading.Release();
}

}  // namespace
