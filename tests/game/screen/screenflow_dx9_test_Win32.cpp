// Screen flow on the Direct3D 9 renderer under Wine: the sample shaders compile with their
// uniforms, a double-squares transition read back from the back buffer in both phases, and a
// transition started between frames over the frame last shown.
#include "tests/dx9/Dx9Fixture.h"

#include <string>

#include "HiddenObjects/src.v3/screen/Transitions.h"
#include "Qualtro3D/3DCamera.h"
#include "Qualtro3D/3DShader.h"
#include "Qualtro3D_DX90/3DShaderDX90.h"
#include "Qualtro3D_ToolBox/Screenshot/Screenshot.h"
#include "QualtroUtils/UtilsFile.h"
#include "tools/sampledata/SampleData.h"

namespace {

constexpr uint32_t kRed = 0xFF0000, kBlue = 0x0000FF, kBlack = 0x000000;

std::u16string SampleShader(const char* name)
{
    // Unix paths reach Wine through its Z: drive.
    return QUtf8ToUtf16("Z:" + SampleDataSourceDir() + "/shaders/" + name);
}

TEST_F(Dx9Test, SampleShadersCompileWithTheirUniforms)
{
    struct Case {
        const char* file;
        std::vector<const char*> floats, vectors;
    };
    const Case cases[] = {
        {"default.dx.frag", {}, {}},
        {"transition.dx.frag",
         {"u_trans_ratio", "u_border_factor", "u_noise_amp", "u_recip_screen_width", "u_recip_screen_height"},
         {"u_min_pos", "u_pos_scale"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        C3DShader* shader = engine->CreateShader(1);
        ASSERT_NE(nullptr, shader);
        ASSERT_EQ(QS_OK, shader->LoadFromFile(SampleShader(c.file).c_str()));
        EXPECT_NE(nullptr, static_cast<C3DShaderDX90*>(shader)->m_pVertexShader);
        for (const char* name : c.floats)
            EXPECT_EQ(QS_OK, shader->SetFloat(name, 0.5f)) << name;
        for (const char* name : c.vectors)
            EXPECT_EQ(QS_OK, shader->SetVector2(name, 0.5f, 0.5f)) << name;
        engine->DeleteShader(shader);
    }
}

class TestTransitions : public CTransitions {
public:
    TestTransitions(WorldContext* ctx, CScreenshot* shot) : CTransitions(ctx), m_pShot(shot) {}
    CScreenshot* GetScreenshot() override { return m_pShot; }
    CScreenshot* m_pShot;
};

TEST_F(Dx9Test, DoubleSquaresCoverTheOldScreenThenUncoverTheNewOne)
{
    ctx->m_lighting = {0, 0};
    engine->GetCamera()->m_nOrientation = 1;
    ctx->m_nOrientation = 1;
    C3DObject* oldScreen = MakeQuad(OBJRENDER_STATES, 0, 0, W, H, 0xFF000000 | kRed);
    C3DObject* newScreen = MakeQuad(OBJRENDER_STATES, 0, 0, W, H, 0xFF000000 | kBlue);
    ASSERT_NE(nullptr, oldScreen);
    ASSERT_NE(nullptr, newScreen);
    CScreenshot shot(ctx);
    ASSERT_EQ(QS_OK, shot.Init(0x40400));
    TestTransitions transitions(ctx, &shot);
    ASSERT_EQ(QS_OK, transitions.Load());
    ctx->m_dFrameStep = 1.0;

    ASSERT_EQ(QS_OK, engine->BeginScene());
    oldScreen->Render();
    dev->EndScene();
    transitions.Start(TRANSITION_SQUARES, 0);

    // Frame by frame the new screen is drawn, then the transition over it.
    auto frame = [&] {
        transitions.Update();
        engine->BeginScene();
        newScreen->Render();
        transitions.Render();
        dev->EndScene();
    };
    for (int i = 0; i < 8; i++)
        frame();
    // Covering: the captured old screen inside a black border that closes in.
    EXPECT_TRUE(transitions.IsCovering());
    EXPECT_EQ(kRed, Pixel(W / 2, H / 2));
    EXPECT_EQ(kBlack, Pixel(1, 1));
    EXPECT_EQ(kBlack, Pixel(W - 2, H - 2));
    for (int i = 0; i < 12; i++)
        frame();
    // Uncovering: a black square shrinks to the centre over the new screen.
    EXPECT_FALSE(transitions.IsCovering());
    EXPECT_EQ(kBlack, Pixel(W / 2, H / 2));
    EXPECT_EQ(kBlue, Pixel(1, 1));
    EXPECT_EQ(kBlue, Pixel(W - 2, H - 2));
    for (int i = 0; i < 12; i++)
        frame();
    EXPECT_EQ(0u, transitions.GetKind());
    EXPECT_EQ(kBlue, Pixel(W / 2, H / 2));

    transitions.Release();
    shot.Release();
    engine->DeleteObject(oldScreen);
    engine->DeleteObject(newScreen);
}

// Scripts and the splash sequence start transitions in the update, after the last frame was
// presented: the capture must still hold that frame.
TEST_F(Dx9Test, ATransitionStartedBetweenFramesFadesTheFrameLastShown)
{
    ctx->m_lighting = {0, 0};
    engine->GetCamera()->m_nOrientation = 1;
    ctx->m_nOrientation = 1;
    C3DObject* oldScreen = MakeQuad(OBJRENDER_STATES, 0, 0, W, H, 0xFF000000 | kRed);
    C3DObject* newScreen = MakeQuad(OBJRENDER_STATES, 0, 0, W, H, 0xFF000000 | kBlue);
    ASSERT_NE(nullptr, oldScreen);
    ASSERT_NE(nullptr, newScreen);
    CScreenshot shot(ctx);
    ASSERT_EQ(QS_OK, shot.Init(0x40400));
    TestTransitions transitions(ctx, &shot);
    ASSERT_EQ(QS_OK, transitions.Load());
    ctx->m_dFrameStep = 1.0;

    ASSERT_EQ(QS_OK, engine->BeginScene());
    oldScreen->Render();
    ASSERT_EQ(QS_OK, engine->EndScene());  // presented
    transitions.Start(TRANSITION_FADE, 0);
    engine->BeginScene();
    newScreen->Render();
    transitions.Render();
    dev->EndScene();
    EXPECT_EQ(kRed, Pixel(W / 2, H / 2));

    transitions.Release();
    shot.Release();
    engine->DeleteObject(oldScreen);
    engine->DeleteObject(newScreen);
}

}  // namespace
