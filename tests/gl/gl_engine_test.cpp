// The OpenGL engine: driver strings, state operations, display changes, shaders and the module
// loaded by a world.
#include "tests/gl/GlFixture.h"

#include <cstdio>
#include <string>

#include "Qualtro3D/3DShader.h"
#include "Qualtro3D_GL/3DShaderGL.h"
#include "Qualtro3D_GL/3DTextureGL.h"
#include "Qualtro3D_GL/ModuleGL.h"
#include "QualtroUtils/ResPacker.h"
#include "QualtroUtils/UtilsFile.h"
#include "QualtroUtils/UtilsParameters.h"

namespace {

// Checks the OpenGL engine against OpenGL itself: tests call an engine method, then compare its
// effect with the driver's own state or with pixels read back. Tests on GlTest get a loaded engine
// and a 64 x 48 window, and its teardown also fails on an OpenGL error left behind; the others set
// up what they need themselves. Pixels are read after BeginScene, and this constant is the colour
// expected wherever nothing was drawn.
const uint32_t kClear = 0x203040;

}  // namespace

TEST(GlFeatures, VersionAndExtensionStrings)
{
    struct Case {
        const char* version;
        const char* extensions;
        bool parsed, shaders, pointSprites, multiTexture;
    };
    // Version 1.4.0 brings point sprites but no shaders, 2.1.2 brings both and 1.3.1 neither.
    // Multitexture follows the extension string alone, so 2.1.2 without GL_ARB_multitexture
    // reports none. A version that does not parse leaves every feature off.
    const Case cases[] = {
        {"1.4.0", "GL_ARB_multitexture GL_EXT_bgra", true, false, true, true},
        {"2.1.2 NVIDIA", "GL_EXT_bgra", true, true, true, false},
        {"1.3.1", "", true, false, false, false},
        {"2.1", nullptr, false, false, false, false},  // nothing after the minor number
        {"4.5 (Compatibility Profile) Mesa", "GL_ARB_multitexture", true, true, true, true},
        {nullptr, nullptr, false, false, false, false},  // a driver may answer NULL
    };
    for (const Case& c : cases) {
        SFeaturesGL f = ParseFeaturesGL(c.version, c.extensions);
        // A std::string must not be built from a null pointer, so the null case gets a printable
        // name.
        std::string name = c.version ? c.version : "(null)";
        EXPECT_EQ(f.bParsed, c.parsed) << name;
        EXPECT_EQ(f.bShaders, c.shaders) << name;
        EXPECT_EQ(f.bPointSprites, c.pointSprites) << name;
        EXPECT_EQ(f.bMultiTexture, c.multiTexture) << name;
    }
}

TEST_F(GlTest, LoadReadsTheDriverAndTheDisplay)
{
    EXPECT_EQ(ctx->m_pRenderDevice, engine->GetDeviceRecord());
    EXPECT_EQ(ctx->m_nMaxTextureWidth, (uint32_t)Integer(GL_MAX_TEXTURE_SIZE));
    EXPECT_GE(ctx->m_nMaxTextureWidth, 1024u);
    // The same driver strings are parsed again here, so the engine's flags are checked on whatever
    // driver runs the test.
    SFeaturesGL f = ParseFeaturesGL(reinterpret_cast<const char*>(glGetString(GL_VERSION)),
                                    reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS)));
    EXPECT_EQ(engine->m_device.bShaders != 0, f.bShaders);
    EXPECT_EQ(engine->m_device.bMultiTexture != 0, f.bMultiTexture);
    EXPECT_EQ(engine->IsShaderSupported(), f.bShaders ? QS_OK : QS_FAIL);
    // With alignment 1 the rows of a 24-bit picture need no padding: a row of 3 pixels is 9 bytes,
    // where OpenGL's default of 4 would step 12.
    EXPECT_EQ(Integer(GL_UNPACK_ALIGNMENT), 1);
    EXPECT_NE(engine->GetCamera(), nullptr);
}

TEST(GlLoad, WithoutWindowFails)
{
    WorldContext* ctx = static_cast<WorldContext*>(std::calloc(1, sizeof(WorldContext)));
    C3DEngineGL* engine = new C3DEngineGL(ctx);
    EXPECT_EQ(engine->Load(nullptr), QS_NOMODULE);
    // The failure is both returned and left in the context.
    EXPECT_EQ(ctx->m_nLastError, QS_NOMODULE);
    // Deleted without Release: the destructor has to cope with an engine whose Load failed, and
    // the context must hold no device afterwards.
    delete engine;
    EXPECT_EQ(ctx->m_pRenderDevice, nullptr);
    std::free(ctx);
}

TEST(GlLoad, RefusedFullScreenModeLeavesAWindow)
{
    WorldContext* ctx = static_cast<WorldContext*>(std::calloc(1, sizeof(WorldContext)));
    C3DMath math;
    FillSceneContext(ctx, &math, 123, 77, &g_RendererDescriptors[RENDERER_GL]);  // no display has this mode
    ctx->m_bFullscreen = 1;
    HWND hwnd = SceneWindow(L"full", 123, 77);
    ASSERT_NE(hwnd, nullptr);
    C3DEngineGL* engine = new C3DEngineGL(ctx);
    // A refused mode is not a failed load: the engine falls back to the window and clears the
    // full-screen flag to say so.
    EXPECT_EQ(engine->Load(hwnd), QS_OK);
    EXPECT_EQ(ctx->m_bFullscreen, 0);
    EXPECT_EQ(engine->Release(), QS_OK);
    delete engine;
    DestroyWindow(hwnd);
    std::free(ctx);
}

TEST_F(GlTest, CreateObjectPicksTheKindByFlags)
{
    struct Case {
        uint32_t flags;
        uint32_t stride;
    };
    // 0x2 is tested before 0x4, 0x8 before 0x10.
    const Case cases[] = {{0x2, 40}, {0x6, 40}, {0x4, 48}, {0x8, 16}, {0x18, 16}, {0x10, 24}, {0x11, 24}};
    // The vertex stride tells which kind was made: 0x6 gives 40 as 0x2 does, not the 48 of 0x4,
    // and 0x18 gives 16, not the 24 of 0x10.
    for (const Case& c : cases) {
        C3DObject* o = engine->CreateObject(c.flags, 0);
        ASSERT_NE(o, nullptr) << c.flags;
        ASSERT_EQ(o->InitConstruct(1, 3, 3), QS_OK) << c.flags;
        uint8_t stride = 0;
        EXPECT_NE(o->GetVertexData(&stride), nullptr) << c.flags;
        EXPECT_EQ(stride, c.stride) << c.flags;
        EXPECT_EQ(engine->DeleteObject(o), QS_OK);
    }
    // Point sprites keep position and colour only.
    C3DObject* sprite = engine->CreateObject(OBJCREATE_POINTSPRITE, 0);
    ASSERT_EQ(sprite->InitConstruct(1, 1, 1), QS_OK);
    sprite->SetVertex(0, 1, 2, 3, 0xFF102030, 0.5f, 0.5f, 0, 1, 0, 0xFFFFFFFF);
    // Starts at 9 so that the zero below must have been written by GetVertexUV; the 0.5 passed to
    // SetVertex is dropped.
    C3DVector2 uv = {9, 9};
    sprite->GetVertexUV(&uv, 0);
    EXPECT_EQ(uv.x, 0.0f);
    EXPECT_EQ(sprite->GetVertexColor(0), 0xFF102030u);
    EXPECT_EQ(sprite->GetVertexSpecular(0), 0u);
    ctx->m_nLastError = 0;
    // Flag 0x1 names no kind by itself, although 0x11 above is accepted through its 0x10 bit.
    EXPECT_EQ(engine->CreateObject(0x1, 0), nullptr);
    EXPECT_EQ(ctx->m_nLastError, QS_NOTCREATED);
    EXPECT_EQ(engine->CreateObjectIndex(6, 3), nullptr);
}

TEST_F(GlTest, StencilSupportFollowsThePixelFormat)
{
    HDC dc = GetDC(hwnd);
    PIXELFORMATDESCRIPTOR pfd = {};
    ASSERT_NE(DescribePixelFormat(dc, GetPixelFormat(dc), sizeof(pfd), &pfd), 0);
    ReleaseDC(hwnd, dc);
    EXPECT_EQ(engine->m_device.nStencilBits, pfd.cStencilBits);
    EXPECT_EQ(engine->IsStencilSupported(), pfd.cStencilBits ? QS_OK : QS_FAIL);
    // Forcing zero bits tests the unsupported answer even on a driver with a stencil buffer; the
    // real count is put back before teardown.
    uint8_t bits = engine->m_device.nStencilBits;
    engine->m_device.nStencilBits = 0;
    EXPECT_EQ(engine->IsStencilSupported(), QS_FAIL);
    engine->m_device.nStencilBits = bits;
}

TEST_F(GlTest, BlendCallsChangeTheirOwnFactor)
{
    struct Step {
        bool source;
        uint32_t index;
        GLint src, dst;
    };
    // Sets a known pair to start from, because each step changes one factor and expects the other
    // to be left from the step before. The first step sets the source to GL_ONE, and the second
    // then changes only the destination to GL_ZERO.
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    const Step steps[] = {
        {true, 3, GL_ONE, GL_ONE_MINUS_SRC_ALPHA},
        {false, 1, GL_ONE, GL_ZERO},
        {false, 6, GL_ONE, GL_DST_COLOR},
        {true, 0, GL_ONE_MINUS_SRC_ALPHA, GL_DST_COLOR},  // index 0 of this renderer's table
        {true, 5, GL_SRC_ALPHA, GL_DST_COLOR},
        {false, 11, GL_SRC_ALPHA, GL_ONE_MINUS_DST_ALPHA},
    };
    for (const Step& s : steps) {
        if (s.source)
            EXPECT_EQ(engine->SetSrcBlend(s.index), QS_OK);
        else
            EXPECT_EQ(engine->SetDestBlend(s.index), QS_OK);
        EXPECT_EQ(Integer(GL_BLEND_SRC), s.src) << s.index;
        EXPECT_EQ(Integer(GL_BLEND_DST), s.dst) << s.index;
    }

    // Source one, destination one: a red quad adds onto the clear colour.
    C3DObject* o = MakeQuad(0, 0, 0, 16, 16, 0xFFFF0000);
    ASSERT_NE(o, nullptr);
    ASSERT_EQ(engine->BeginScene(), QS_OK);
    engine->SetSrcBlend(3);
    engine->SetDestBlend(3);
    glEnable(GL_BLEND);
    o->Render();
    glDisable(GL_BLEND);
    // The sum is taken per channel on 0x203040: red 0x20 + 0xFF stops at 0xFF, while green 0x30
    // and blue 0x40 gain nothing.
    EXPECT_COLOR(Pixel(8, 8), 0xFF3040);
}

TEST_F(GlTest, DepthAndAlphaFunctionsUseTheCompareTable)
{
    const GLint compare[8] = {GL_NEVER, GL_LESS, GL_EQUAL, GL_LEQUAL, GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS};
    for (uint32_t i = 0; i < 8; ++i) {
        engine->SetDepthFunc(i);
        EXPECT_EQ(Integer(GL_DEPTH_FUNC), compare[i]) << i;
        // The reference 0x1FF lies above the 8-bit range. As 511 / 255 it would be about 2, but
        // the value held by OpenGL must end at 1.
        engine->SetAlphaFunc(i, 0x1FF);
        EXPECT_EQ(Integer(GL_ALPHA_TEST_FUNC), compare[i]) << i;
    }
    GLfloat reference = 0;
    glGetFloatv(GL_ALPHA_TEST_REF, &reference);
    EXPECT_FLOAT_EQ(reference, 1.0f);
}

TEST_F(GlTest, ColourWriteMaskTakesEachFlagForItsChannel)
{
    ASSERT_EQ(engine->BeginScene(), QS_OK);
    // (alpha, red, green, blue): red and blue are written, green and alpha are not.
    ASSERT_EQ(engine->SetColorWriteMask(false, true, false, true), QS_OK);
    GLboolean mask[4];
    glGetBooleanv(GL_COLOR_WRITEMASK, mask);
    // OpenGL reports the mask as red, green, blue, alpha, while the engine takes alpha first.
    EXPECT_TRUE(mask[0] && !mask[1] && mask[2] && !mask[3]);
    glClearColor(1.0f, 1.0f, 1.0f, 1.0f);
    ASSERT_EQ(engine->Clear(true, false, false), QS_OK);
    // The clear obeys the mask: white replaces red and blue, and green keeps its 0x30.
    EXPECT_COLOR(Pixel(10, 10), 0xFF30FF);
    engine->SetColorWriteMask(true, true, true, true);
}

TEST_F(GlTest, ClearTakesOnlyTheNamedBuffers)
{
    ASSERT_EQ(engine->BeginScene(), QS_OK);
    glClearStencil(5);
    // Red differs from the colour on screen, so a colour buffer cleared by mistake would show in
    // the next check.
    glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
    ASSERT_EQ(engine->Clear(false, false, true), QS_OK);
    EXPECT_COLOR(Pixel(0, 0), kClear);
    GLint stencil = -1;
    // Reading GL_STENCIL_INDEX is an OpenGL error without a stencil buffer, so this test needs a
    // pixel format that has one.
    glReadPixels(0, 0, 1, 1, GL_STENCIL_INDEX, GL_INT, &stencil);
    EXPECT_EQ(stencil, 5);
    ASSERT_EQ(engine->Clear(true, false, true), QS_OK);
    EXPECT_COLOR(Pixel(0, 0), 0xFF0000);
    glClearStencil(0);
}

TEST_F(GlTest, DisplayChangesKeepTexturesAndLists)
{
    std::vector<uint8_t> px(4 * 3, 0);
    // Green is the middle byte of three, so the picture is the same in RGB and BGR order.
    for (int i = 0; i < 4; ++i)
        px[3 * i + 1] = 0xFF;  // green
    C3DTexture* t = engine->CreateTexture(TEXFLAG_SINGLE_LEVEL, TEXTYPE_FILTER_POINT);
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(t->MakeFromRaw(2, 2, 24, px.data(), u"green"), QS_OK);
    C3DObject* o = MakeQuad(OBJRENDER_STATES | OBJRENDER_TEXTURE0, 0, 0, 32, 32, 0xFFFFFFFF);
    ASSERT_NE(o, nullptr);
    o->SetTexture(t, 0, 0);
    // The OpenGL names are noted before the changes; finding the same names alive afterwards shows
    // the objects were kept, not made again.
    GLuint name = static_cast<C3DTextureGL*>(t)->GetTextureName();
    GLuint list = static_cast<C3DObjectIndexGL*>(o->GetObjectIndex())->GetList(0);
    ASSERT_NE(list, 0u);
    HDC dc = GetDC(hwnd);
    // Windows lets a window's pixel format be set only once, so the restored display must go on
    // with this one.
    int format = GetPixelFormat(dc);
    ReleaseDC(hwnd, dc);

    // The second round starts from a restored display instead of a freshly loaded one.
    for (int change = 0; change < 2; ++change) {
        ASSERT_EQ(engine->ReleaseDisplay(1), QS_OK) << change;
        EXPECT_EQ(wglGetCurrentContext(), nullptr);
        ASSERT_EQ(engine->RestoreDisplay(hwnd, W, H, false, 32, 1), QS_OK) << change;
        EXPECT_TRUE(glIsTexture(name)) << change;
        EXPECT_TRUE(glIsList(list)) << change;
    }
    dc = GetDC(hwnd);
    EXPECT_EQ(GetPixelFormat(dc), format);
    ReleaseDC(hwnd, dc);
    ASSERT_EQ(engine->BeginScene(), QS_OK);
    o->Render();
    // Valid names alone do not prove the contents: the white quad must still come out green from
    // its texture.
    EXPECT_COLOR(Pixel(16, 16), 0x00FF00);
    EXPECT_EQ(engine->EndScene(), QS_OK);
}

namespace {

// Each uniform value goes to its own colour channel, so a single pixel shows all three.
const char kShader[] =
    "uniform float u_level;\n"
    "uniform vec2 u_offset;\n"
    "void main() { gl_FragColor = vec4(u_level, u_offset.x, u_offset.y, 1.0); }\n";

const char kBroken[] = "void main() { gl_FragColor = vec4(1.0, ; }\n";

}  // namespace

TEST_F(GlTest, ShadersCompileLinkAndSetTheirUniforms)
{
    if (!engine->m_device.bShaders)
        GTEST_SKIP() << "no shader objects on this driver";
    C3DShader* broken = engine->CreateShader(0);
    ASSERT_NE(broken, nullptr);
    ctx->m_nLastError = 0;
    // The size leaves out the terminating zero of the array.
    EXPECT_EQ(broken->LoadFromAddress(kBroken, sizeof(kBroken) - 1, u"broken.gl.frag"), QS_NODEVICE);
    EXPECT_EQ(ctx->m_nLastError, QS_NODEVICE);
    // A failed compile leaves no program behind, and setting a uniform then fails instead of
    // reaching OpenGL with a dead name.
    EXPECT_EQ(static_cast<C3DShaderGL*>(broken)->m_hProgram, 0u);
    EXPECT_EQ(broken->SetFloat("u_level", 1.0f), QS_FAIL);

    C3DShader* shader = engine->CreateShader(0);
    ASSERT_NE(shader, nullptr);
    ASSERT_EQ(shader->LoadFromAddress(kShader, sizeof(kShader) - 1, u"folder\\default.gl.frag"), QS_OK);
    // Only the part after the folder is kept as the name.
    EXPECT_EQ(StrCompareW(shader->GetName(), u"default.gl.frag"), 0);
    C3DObject* o = MakeQuad(OBJRENDER_STATES, 8, 8, 40, 40, 0xFFFFFFFF);
    ASSERT_NE(o, nullptr);
    ASSERT_EQ(engine->BeginScene(), QS_OK);
    // OpenGL sets uniforms on the program in use, so the shader is bound before the values are
    // given.
    shader->Bind(nullptr, nullptr, nullptr);
    EXPECT_EQ(shader->SetFloat("u_level", 0.5f), QS_OK);
    EXPECT_EQ(shader->SetVector2("u_offset", 0.25f, 1.0f), QS_OK);
    EXPECT_EQ(shader->SetFloat("u_missing", 0.5f), QS_FAIL);
    o->Render();
    shader->Unbind();
    // 0.5, 0.25 and 1.0 times 255 are 127.5, 63.75 and 255, which round to 0x80, 0x40 and 0xFF.
    EXPECT_COLOR(Pixel(20, 20), 0x8040FF);
    // The quad ends at x = 40, so this pixel keeps the clear colour.
    EXPECT_COLOR(Pixel(50, 20), kClear);
    // Program 0 means Unbind has returned drawing to the fixed pipeline.
    EXPECT_EQ(Integer(GL_CURRENT_PROGRAM), 0);
}

TEST_F(GlTest, TheSampleShadersCompile)
{
    if (!engine->m_device.bShaders)
        GTEST_SKIP() << "no shader objects on this driver";
    for (const char* file : {"default.gl.frag", "transition.gl.frag"}) {
        std::string path = std::string(QUALTRO_SOURCE_DIR) + "/tools/sampledata/src/shaders/" + file;
        std::u16string wide(path.begin(), path.end());
        C3DShader* shader = engine->CreateShader(0);
        ASSERT_NE(shader, nullptr);
        EXPECT_EQ(shader->LoadFromFile(wide.c_str()), QS_OK) << file;

        // The same source as a pack entry: the file stands at the entry's data.
        ResPacker pack = {};
        pack.pFile = QFileOpenA(path.c_str(), "rb");
        ASSERT_NE(pack.pFile, nullptr);
        std::fseek(pack.pFile, 0, SEEK_END);
        pack.nEntrySize = (uint32_t)std::ftell(pack.pFile);
        // Measuring the size left the file at its end; it has to stand at the first byte of the
        // entry before the load.
        std::fseek(pack.pFile, 0, SEEK_SET);
        StrFormatW(pack.szEntryName, RESPACKER_NAME_SIZE, u"shaders/%S", file);
        EXPECT_EQ(shader->LoadFromPacker(&pack), QS_OK) << file;
        // A pack entry keeps its whole name, folder included, unlike the path given to
        // LoadFromAddress in the test before.
        EXPECT_EQ(StrCompareW(shader->GetName(), pack.szEntryName), 0);
        // An entry larger than the data left in the file fails cleanly.
        std::fseek(pack.pFile, 0, SEEK_SET);
        pack.nEntrySize = 100000;
        EXPECT_EQ(shader->LoadFromPacker(&pack), QS_FAIL) << file;
        std::fclose(pack.pFile);
    }
    C3DShader* missing = engine->CreateShader(0);
    ASSERT_NE(missing, nullptr);
    // A file that cannot be opened has its own status, apart from the QS_FAIL of a short entry.
    EXPECT_EQ(missing->LoadFromFile(u"no/such/file.gl.frag"), QS_NOTOPENED);
}

TEST(GlModule, RegisteredSelectedLoadedAndReleasedByTheWorld)
{
    static const char kWorld[] =
        "[LIGHT]\n"
        "COLOR_CLEAR_A=255\n"
        "COLOR_CLEAR_R=10\n"
        "COLOR_CLEAR_G=200\n"
        "COLOR_CLEAR_B=30\n"
        "[FOG]\n"
        "FOG_ENABLE=0\n";
    CParametersStatic params(kWorld, sizeof(kWorld) - 1);
    CWorld* world = new CWorld();
    WorldContext* ctx = world->GetContext();
    // The order counts: the module is registered first, ValidPlatform then selects it into the
    // context, and Load later makes the engine through it.
    ASSERT_EQ(RegisterModule3D_GL(ctx), QS_OK);
    ASSERT_EQ(ValidPlatform(RENDERER_GL, 0, 0, 0, ctx), QS_OK);
    EXPECT_EQ(ctx->m_module3D.m_pDescriptor, &g_RendererDescriptors[RENDERER_GL]);
    EXPECT_EQ(ctx->m_module3D.m_pfnCreate, &CreateModule3D_GL);
    ASSERT_EQ(world->SetParameters(&params, &params, nullptr, nullptr, 0, nullptr, nullptr), QS_OK);

    HWND hwnd = SceneWindow(L"world", 64, 48);
    ASSERT_NE(hwnd, nullptr);
    ASSERT_EQ(world->Load(hwnd, 64, 48, 32, 0, false, false, false, 1, u"", 0xFFFF, 0xFFFF), QS_OK);
    // The cast gives null for any other renderer, so it proves that the world made the OpenGL
    // engine.
    C3DEngineGL* engine = dynamic_cast<C3DEngineGL*>(world->Get3DEngine());
    ASSERT_NE(engine, nullptr);
    EXPECT_EQ(ctx->m_pRenderDevice, engine->GetDeviceRecord());
    ASSERT_EQ(engine->BeginScene(), QS_OK);
    // 10, 200 and 30 from the [LIGHT] section are 0x0A, 0xC8 and 0x1E; ReadFrameGL leaves the
    // alpha out.
    EXPECT_EQ(ReadFrameGL(64, 48)[0], 0x0AC81Eu);
    EXPECT_EQ(world->RunFrame(), QS_OK);
    EXPECT_EQ(world->Unload(), QS_OK);
    // Unload must drop the engine and leave no OpenGL context current, all before the window is
    // destroyed.
    EXPECT_EQ(world->Get3DEngine(), nullptr);
    EXPECT_EQ(wglGetCurrentContext(), nullptr);
    delete world;
    DestroyWindow(hwnd);
}

TEST_F(GlTest, ImmediateFramesSwapWithoutWaitingAndTheVerticalSyncComesBack)
{
    // A negative interval means that the driver offers no swap control, which leaves nothing to
    // test.
    if (engine->GetSwapInterval() < 0)
        GTEST_SKIP() << "the driver has no swap control";
    struct Case {
        bool vsync, immediate;
        int interval;
    };
    // The third case repeats the first after an immediate frame, so the interval has to go 1, 0,
    // 1. Without vertical sync it stays 0 either way.
    const Case cases[] = {
        {true, false, 1}, {true, true, 0}, {true, false, 1}, {false, false, 0}, {false, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.vsync) + " " + std::to_string(c.immediate));
        ctx->m_bVSync = c.vsync ? 1 : 0;
        engine->SetPresentImmediate(c.immediate);
        ASSERT_EQ(engine->BeginScene(), QS_OK);
        ASSERT_EQ(engine->EndScene(), QS_OK);
        // Checked after a whole frame, so the test does not fix which call changes the interval.
        EXPECT_EQ(engine->GetSwapInterval(), c.interval);
    }
}
