// Screen transitions (timing, phases, covering, geometry) and the screen shaders (support off and
// on, the fallback flag, the uniforms, the loaders by source).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "HiddenObjects/src.v3/motion/FadeManager.h"
#include "HiddenObjects/src.v3/motion/ShaderManager.h"
#include "HiddenObjects/src.v3/screen/Transitions.h"
#include "Qualtro3D/3DShader.h"
#include "Qualtro3D/3DTexture.h"
#include "Qualtro3D_ToolBox/ManagedWorld/AutoLoaders.h"
#include "Qualtro3D_ToolBox/Screenshot/Screenshot.h"
#include "QualtroUtils/UtilsFile.h"
#include "QualtroUtils/UtilsParameters.h"
#include "QualtroUtils/UtilsString.h"
#include "tests/game/support/GameFixture.h"
#include "tests/game/support/ScreenflowFixture.h"

namespace {

// Transitions with a screenshot of their own (no managed world behind the bare context).
class TestTransitions : public CTransitions {
public:
    // Members are destroyed before the base class, so the screenshot goes before CTransitions
    // does. The tests therefore call Release on the transitions while the screenshot still exists.
    explicit TestTransitions(WorldContext* ctx) : CTransitions(ctx), shot(ctx)
    {
        shot.Init(0x40400);
    }
    ~TestTransitions() override { shot.Release(); }
    CScreenshot* GetScreenshot() override { return &shot; }
    CScreenshot shot;
};

// Positions are in the frame's own space, centred on the origin: the full screen reaches from -512
// to 512 and from -384 to 384.
C3DVector FrameVertex(CTransitions& t, uint32_t i)
{
    C3DVector v;
    t.GetFrame()->GetVertexPosition(&v, i);
    return v;
}

struct TickCase {
    uint32_t kind;
    int ticks;            // updates after the start
    // 0 means the transition has ended. The fields after it are then not checked.
    uint32_t kindAfter;
    uint32_t phase;
    bool covering;
    float inner, outer;   // frame scales (kind 3), or the panel's x (kind 4) in inner
};

TEST(Transitions, KindByTickTable)
{
    // These are half of the 1024 x 768 screen, and the scale left after one of the 15 ticks of a
    // phase, 14/15 or about 0.933.
    const float hw = 512.0f, hh = 384.0f, s1 = 1.0f - 1.0f / 15.0f;
    // Kind 3 shrinks its inner edge to 0 in 15 ticks, switches phase on tick 16 without moving,
    // shrinks its outer edge by tick 31 and ends on 32. At tick 8 the inner scale is 7/15, which
    // puts the corner at x = -239. The panel of kind 4 comes from the right, about 1468 after one
    // tick, rests at 512 and leaves to -512. Kinds 1 and 2 have one phase and end on tick 31.
    const TickCase cases[] = {
        {3, 1, 3, TRANSITION_COVERING, true, s1, 1.0f},
        {3, 8, 3, TRANSITION_COVERING, true, 1.0f - 8.0f / 15.0f, 1.0f},
        {3, 15, 3, TRANSITION_COVERING, true, 0.0f, 1.0f},   // covered after 15 ticks
        {3, 16, 3, TRANSITION_UNCOVERING, false, 0.0f, 1.0f},
        {3, 17, 3, TRANSITION_UNCOVERING, false, 0.0f, s1},
        {3, 31, 3, TRANSITION_UNCOVERING, false, 0.0f, 0.0f},
        {3, 32, 0, TRANSITION_UNCOVERING, false, 0.0f, 0.0f},
        {4, 1, 4, TRANSITION_COVERING, true, hw + 2.0f * s1 * hw, 0.0f},
        {4, 15, 4, TRANSITION_COVERING, true, hw, 0.0f},
        {4, 17, 4, TRANSITION_UNCOVERING, false, hw - 2.0f / 15.0f * hw, 0.0f},
        {4, 31, 4, TRANSITION_UNCOVERING, false, -hw, 0.0f},
        {2, 30, 2, TRANSITION_COVERING, false, 0.0f, 0.0f},
        {2, 31, 0, TRANSITION_COVERING, false, 0.0f, 0.0f},
        {1, 31, 0, TRANSITION_COVERING, false, 0.0f, 0.0f},
    };
    for (const TickCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.kind) + " after " + std::to_string(c.ticks));
        // Each row has its own world, so no screenshot or timer is carried over from the row
        // before.
        BareWorld w;
        TestTransitions t(w.ctx);
        ASSERT_EQ(QS_OK, t.Load());
        ASSERT_EQ(QS_OK, t.Start((int32_t)c.kind, 0));
        w.Frames(t, c.ticks);
        EXPECT_EQ(c.kindAfter, t.GetKind());
        if (c.kindAfter == 0)
            continue;
        EXPECT_EQ(c.phase, t.GetPhase());
        EXPECT_EQ(c.covering, t.IsCovering());
        EXPECT_EQ(c.kind >= 3, t.IsTwoPhase());
        if (c.kind == 3) {
            // Inner and outer top-left corners, then the other corners in turn, closing the strip.
            EXPECT_NEAR(-c.inner * hw, FrameVertex(t, 0).x, 1e-3f);
            EXPECT_NEAR(-c.inner * hh, FrameVertex(t, 0).y, 1e-3f);
            // Even vertices lie on the inner edge and odd ones on the outer, so the strip fills
            // the border between the two. Vertices 8 and 9 repeat 0 and 1.
            EXPECT_NEAR(-c.outer * hw, FrameVertex(t, 1).x, 1e-3f);
            EXPECT_NEAR(c.inner * hw, FrameVertex(t, 2).x, 1e-3f);
            EXPECT_NEAR(c.outer * hh, FrameVertex(t, 5).y, 1e-3f);
            EXPECT_NEAR(-c.outer * hw, FrameVertex(t, 7).x, 1e-3f);
            EXPECT_EQ(FrameVertex(t, 0).x, FrameVertex(t, 8).x);
            EXPECT_EQ(FrameVertex(t, 1).y, FrameVertex(t, 9).y);
        } else if (c.kind == 4) {
            // Elements 12 and 13 of the matrix hold the panel's x and y. Only x changes; y stays
            // at half the screen height.
            EXPECT_NEAR(c.inner, t.GetPanel()->GetMatrixPtr()->m[12], 1e-2f);
            EXPECT_EQ(hh, t.GetPanel()->GetMatrixPtr()->m[13]);
        }
        t.Release();
    }
}

TEST(Transitions, StartChecksTheKindAndCapturesTheScreen)
{
    BareWorld w;
    TestTransitions t(w.ctx);
    ASSERT_EQ(QS_OK, t.Load());
    EXPECT_TRUE(t.IsCaptureFaded());
    // Valid kinds run from 1 to 4. One outside that range starts nothing and takes no capture
    // either, so the capture still counts as faded.
    for (int32_t kind : {0, 5, -1}) {
        t.Start(kind, 0);
        EXPECT_EQ(0u, t.GetKind()) << kind;
        EXPECT_TRUE(t.IsCaptureFaded());
    }
    t.Start(TRANSITION_FADE, 0);
    EXPECT_FALSE(t.IsCaptureFaded());
    // The capture fades at the screenshot's own speed, also after the kind has ended.
    w.Frames(t, 13);
    EXPECT_FALSE(t.IsCaptureFaded());
    // The capture is gone on the 14th tick, while a fade with the built-in duration runs until
    // tick 31. The two timers are independent.
    w.Frames(t, 1);
    EXPECT_TRUE(t.IsCaptureFaded());
    // The 1 keeps the picture captured earlier, but its alpha is set back to full so that it can
    // be seen again.
    t.Start(TRANSITION_ZOOM, 1);   // reuses the capture
    EXPECT_EQ(1.0f, t.shot.GetAlpha());
    t.Release();
}

TEST(Transitions, DrawsTheCaptureThenTheCoverWhileCovering)
{
    BareWorld w;
    TestTransitions t(w.ctx);
    ASSERT_EQ(QS_OK, t.Load());
    t.Start(TRANSITION_SQUARES, 0);
    w.Frames(t, 3);
    w.engine->ClearRecords();
    t.Render();
    ASSERT_EQ(2u, w.engine->m_draws.size());
    EXPECT_EQ(t.shot.GetMesh(), w.engine->m_draws[0].object);
    // The top byte of the colour is the alpha. The capture stays opaque while covering, or the new
    // screen would show through before the cover has closed.
    EXPECT_EQ(0xFFu, w.engine->m_draws[0].color >> 24);
    EXPECT_EQ(t.GetFrame(), w.engine->m_draws[1].object);
    // This makes 17 ticks, one past the switch to uncovering. The capture is left out from there,
    // so the new screen shows around the frame.
    w.Frames(t, 14);
    w.engine->ClearRecords();
    t.Render();
    ASSERT_EQ(1u, w.engine->m_draws.size());
    EXPECT_EQ(t.GetFrame(), w.engine->m_draws[0].object);
    t.Release();
}

TEST(Transitions, DurationsOfZeroNegativeOrNaNEndWithoutNaNs)
{
    static const char text[] = "[TRANSITIONS]\nTRANSITION_DOUBLE_SQUARES_TIME_SEC = 0\n"
                               "TRANSITION_FROM_LEFT_TO_RIGHT_TIME_SEC = -2\nTRANSITION_SIMPLE_FADE_TIME_SEC = nan\n";
    BareWorld w;
    CParametersStaticCopy params(text, sizeof(text) - 1, QUALTRO_KEY);
    // params is declared after the world and so is destroyed before it. That is why the pointer
    // has to be cleared at the end of the test.
    w.ctx->m_pAppParams = &params;
    TestTransitions t(w.ctx);
    ASSERT_EQ(QS_OK, t.Load());
    for (uint32_t kind : {2u, 3u, 4u}) {
        SCOPED_TRACE(kind);
        // The durations 0, -2 and nan are all read as 0, so no later division can carry a NaN into
        // the geometry.
        EXPECT_EQ(0.0f, t.GetDuration(kind));
        t.Start((int32_t)kind, 0);
        // Three updates are enough to pass both phases when each has no length. All ten vertices
        // of the frame's strip are checked after each one.
        for (int i = 0; i < 3; i++) {
            t.Update();
            for (uint32_t v = 0; v < 10; v++)
                EXPECT_FALSE(std::isnan(FrameVertex(t, v).x));
            EXPECT_FALSE(std::isnan(t.GetPanel()->GetMatrixPtr()->m[12]));
        }
        EXPECT_EQ(0u, t.GetKind());
    }
    w.ctx->m_pAppParams = nullptr;
    t.Release();
}

// ---------------------------------------------------------------------------------------------
// Screen shaders

struct ShadersOn {
    // The switch is global. Declaring this guard before the fixture has shaders on when the
    // renderer starts and keeps them on until the world is gone; the destructor then turns them
    // off for the tests that follow.
    ShadersOn() { g_memModuleFaults.shaders = true; }
    ~ShadersOn() { g_memModuleFaults.shaders = false; }
};

TEST(ShaderManager, WithoutShaderSupportBothEffectsLoadEmptyAndFadesArePlain)
{
    GameFixture f;
    ASSERT_EQ(QS_OK, f.Start());
    CShaderManager* shaders = f.world->m_pShaderManager;
    ASSERT_NE(nullptr, shaders);
    EXPECT_EQ(nullptr, shaders->GetTransition()->GetShader());
    EXPECT_EQ(nullptr, shaders->GetDefault()->GetShader());
    // A renderer without shader support is not treated as a missing shader file: both effects load
    // empty and the flag stays 0.
    EXPECT_EQ(0, f.world->GetSharedInfos()->m_bNoTransitionShader);
    // The element renderer's call records the effect and draws nothing special.
    shaders->GetTransition()->SetParameters(0.5f, 0, 0, 1, 1);
    // The current effect is recorded even though there is no shader behind it, so SetParameters
    // and End have to be paired here as well.
    EXPECT_EQ(shaders->GetTransition(), shaders->GetCurrent());
    shaders->GetTransition()->End();
    EXPECT_EQ(nullptr, shaders->GetCurrent());
}

TEST(ShaderManager, WithShadersTheTransitionSetsItsUniformsAndTextures)
{
    ShadersOn on;
    GameFixture f;
    ASSERT_EQ(QS_OK, f.Start(1024, 768, RENDERER_DX9));
    CShaderManager* shaders = f.world->m_pShaderManager;
    CShaderTransition* transition = shaders->GetTransition();
    auto* shader = static_cast<CMemShader*>(transition->GetShader());
    ASSERT_NE(nullptr, shader);
    EXPECT_EQ(0, StrCompareW(u"shaders/transition.dx.frag", shader->GetName()));
    ASSERT_NE(nullptr, shaders->GetDefault()->GetShader());
    EXPECT_EQ(0, StrCompareW(u"shaders/default.dx.frag", shaders->GetDefault()->GetShader()->GetName()));
    EXPECT_EQ(0, f.world->GetSharedInfos()->m_bNoTransitionShader);
    ASSERT_NE(nullptr, transition->GetNoiseTexture());
    ASSERT_NE(nullptr, transition->GetControlTexture());

    transition->SetParameters(0.25f, 0.1f, 0.2f, 0.6f, 0.7f);
    EXPECT_EQ(transition, shaders->GetCurrent());
    // The transition puts nothing in slot 0; it binds only the noise in slot 1 and the control
    // picture in slot 2.
    EXPECT_EQ(nullptr, shader->m_bound[0]);
    EXPECT_EQ(transition->GetNoiseTexture(), shader->m_bound[1]);
    EXPECT_EQ(transition->GetControlTexture(), shader->m_bound[2]);
    struct Uniform {
        const char* name;
        std::vector<float> value;
    };
    // For the rectangle from (0.1, 0.2) to (0.6, 0.7), the scale is 1 / 0.5 = 2 on both axes. The
    // y axis is turned over, so the lowest y is 1 - 0.7 = 0.3. The ratio is turned over too: 0.25
    // becomes 0.75.
    const Uniform uniforms[] = {
        {"u_min_pos", {0.1f, 0.3f}},
        {"u_pos_scale", {2.0f, 2.0f}},
        {"u_trans_ratio", {0.75f}},
        {"u_border_factor", {2.5f}},
        {"u_noise_amp", {1.0f}},
        {"u_recip_screen_width", {1.0f / 1024.0f}},
        {"u_recip_screen_height", {1.0f / 768.0f}},
    };
    for (const Uniform& u : uniforms) {
        // The uniform is looked up with count first, because the [] below would add an empty entry
        // for a name that was never set.
        ASSERT_EQ(1u, shader->m_uniforms.count(u.name)) << u.name;
        const std::vector<float>& got = shader->m_uniforms[u.name];
        ASSERT_EQ(u.value.size(), got.size()) << u.name;
        for (size_t i = 0; i < got.size(); i++)
            EXPECT_NEAR(u.value[i], got[i], 1e-5f) << u.name;
    }
    // An empty rectangle gives no infinite scale.
    transition->SetParameters(0.5f, 0.4f, 0.4f, 0.4f, 0.4f);
    // Width and height are both 0.4 - 0.4 = 0, and the scale is then set to 0 instead of being
    // divided out.
    EXPECT_EQ(0.0f, shader->m_uniforms["u_pos_scale"][0]);
    EXPECT_EQ(0.0f, shader->m_uniforms["u_pos_scale"][1]);
    transition->End();
    EXPECT_EQ(1, shader->m_nUnbinds);

    // The fades now hide items through it, for the duration times the transition ratio.
    f.world->GetSharedInfos()->m_fDefaultTransitionRatioSeconds = 2.0f;
    FakeItemAccess items(f.world->GetSharedInfos());
    CFadeManager fades(f.world->GetContext());
    f.world->GetContext()->m_dFrameStep = 1.0;
    uint32_t handle = fades.AddFade(FADE_MODE_TRANSITION, 1.0f, 0, 0, nullptr);
    ASSERT_NE(nullptr, fades.GetFade(handle));
    EXPECT_EQ(FADE_KIND_TRANSITION, fades.GetFade(handle)->GetKind());
    fades.Update();
    EXPECT_NEAR(2.0f / 60.0f, static_cast<CFadeItemTransition*>(fades.GetFade(handle))->GetProgress(), 1e-6f);
}

TEST(ShaderManager, AMissingTransitionShaderSetsTheFlagAndAMissingDefaultFailsTheLoad)
{
    ShadersOn on;
    GameFixture f;
    ASSERT_EQ(QS_OK, f.Start(1024, 768, RENDERER_DX9));
    WorldContext* ctx = f.world->GetContext();
    struct Case {
        const char* name;
        const char* params;
        QSTATUS result;
        uint8_t flag;
    };
    // A missing transition shader or one of its pictures is tolerated: the load succeeds, the flag
    // is set and the effect is left without a shader, even if the shader file itself was found.
    // The default shader is required, so the last row, which has no path for it, fails the load
    // while the flag stays 0.
    const Case cases[] = {
        {"transition shader missing",
         "[SHADER]\nSHADER_TRANSITION_DX_PATH = shaders/none.dx.frag\nSHADER_DEFAULT_DX_PATH = shaders/default.dx.frag\n",
         QS_OK, 1},
        {"noise picture missing",
         "[SHADER]\nSHADER_TRANSITION_DX_PATH = shaders/transition.dx.frag\nSHADER_NOISE_TEXTURE_PATH = x.png\n"
         "SHADER_DEFAULT_DX_PATH = shaders/default.dx.frag\n",
         QS_OK, 1},
        {"default shader missing",
         "[SHADER]\nSHADER_TRANSITION_DX_PATH = shaders/transition.dx.frag\n"
         "SHADER_NOISE_TEXTURE_PATH = shaders/transition_noise.png\n"
         "SHADER_CONTROL_TEXTURE_PATH = shaders/transition_con_b.png\n",
         QS_FAIL, 0},
    };
    CParameters* saved = ctx->m_pAppParams;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CParametersStaticCopy params(c.params, (uint32_t)std::strlen(c.params), QUALTRO_KEY);
        ctx->m_pAppParams = &params;
        // The flag belongs to the world and outlives each manager, so it is cleared to show only
        // what this row's load did.
        f.world->GetSharedInfos()->m_bNoTransitionShader = 0;
        CShaderManager shaders(ctx);
        EXPECT_EQ(c.result, shaders.Load());
        EXPECT_EQ(c.flag, f.world->GetSharedInfos()->m_bNoTransitionShader);
        if (c.flag) {
            EXPECT_EQ(nullptr, shaders.GetTransition()->GetShader());
        }
        // Release has to succeed after a failed load too, as in the last row.
        EXPECT_EQ(QS_OK, shaders.Release());
    }
    // Each row's settings die with their pass of the loop, so the world's own have to be back
    // before it shuts down.
    ctx->m_pAppParams = saved;
}

TEST(ShaderManager, ARendererWithoutShaderProgramsOfItsKindFailsTheStart)
{
    ShadersOn on;
    GameFixture f;
    // The start fails here instead of going on with plain fades. The world object still exists
    // afterwards, so the flag can be read.
    EXPECT_TRUE(QFailed(f.Start(1024, 768, RENDERER_QV3D)));
    EXPECT_EQ(1, f.world->GetSharedInfos()->m_bNoTransitionShader);
}

TEST(AutoLoaders, ShadersByParameterFromEachSource)
{
    GameFixture f;
    ASSERT_EQ(QS_OK, f.Start());
    WorldContext* ctx = f.world->GetContext();
    // Each key names a file held by a different source: the packer, the plain folder and the
    // built-in table.
    static const char text[] = "[SHADER]\nPACKED = shaders/default.dx.frag\nPLAIN = videos/_volumes.ini\n"
                               "BUILTIN = builtin.frag\n";
    CParametersStaticCopy params(text, sizeof(text) - 1, QUALTRO_KEY);
    static const char kBuiltIn[] = "float4 ps_main() : COLOR0 { return 1; }";
    // The lambda captures nothing, so it can be stored as a plain function pointer; it may still
    // use kBuiltIn because that is static. The size it reports includes the terminating zero.
    ctx->m_pfnFindBuiltIn = [](const char16_t* name, BuiltInEntry* out) {
        if (StrCompareW(name, u"builtin.frag") != 0)
            return QS_FAIL;
        *out = {(uint32_t)sizeof(kBuiltIn), kBuiltIn};
        return QS_OK;
    };
    struct Case {
        uint32_t source;
        const char16_t* key;
        QSTATUS result;
        const char16_t* message;   // the context's message after a failure
    };
    // A key that is absent falls back to fallback.frag, so the message names that file. A key that
    // is present but not held by the source is reported by its own path: the built-in table knows
    // only builtin.frag.
    const Case cases[] = {
        {LOAD_SOURCE_PACKER, u"PACKED", QS_OK, nullptr},
        {LOAD_SOURCE_FILE, u"PLAIN", QS_OK, nullptr},
        {LOAD_SOURCE_MEMORY, u"BUILTIN", QS_OK, nullptr},
        {LOAD_SOURCE_PACKER, u"MISSING", QS_FAIL, u"Missing file: fallback.frag"},
        {LOAD_SOURCE_MEMORY, u"PACKED", QS_FAIL, u"Missing file: shaders/default.dx.frag"},
        {3, u"PACKED", QS_OK, nullptr},   // no such source: nothing is loaded
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QUtf16ToUtf8(c.key) + " from " + std::to_string(c.source));
        // The message is cleared first, so the text compared below comes from this row.
        ctx->m_szLastError[0] = 0;
        C3DShader* shader = ctx->m_p3DEngine->CreateShader(1);
        EXPECT_EQ(c.result, AutoLoadShaderFromParam(c.source, shader, u"SHADER", c.key, u"fallback.frag", &params, ctx));
        if (c.message) {
            EXPECT_EQ(0, StrCompareW(c.message, ctx->m_szLastError)) << QUtf16ToUtf8(ctx->m_szLastError);
        } else if (c.source != 3) {
            EXPECT_NE(nullptr, shader->GetName());
        }
        ctx->m_p3DEngine->DeleteShader(shader);
    }
    ctx->m_pfnFindBuiltIn = nullptr;
}

}  // namespace
