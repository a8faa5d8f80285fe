// Fixture of the OpenGL renderer tests: a window of the scene size on the test display, the scene
// context of the Direct3D 9 tests, a loaded C3DEngineGL and pixels read back with glReadPixels.
#pragma once

#include "Qualtro3D_GL/3DEngineGL.h"

#include <cstdlib>
#include <vector>

#include "Qualtro3D_GL/3DObjectGL.h"
#include "QualtroUtils/UtilsString.h"
#include "tests/dx9/SceneFixture.h"

// A shown pop-up window whose client area is exactly w x h.
inline HWND SceneWindow(const wchar_t* title, int w, int h)
{
    HWND hwnd = CreateWindowW(L"STATIC", title, WS_POPUP, 0, 0, w, h, nullptr, nullptr, nullptr, nullptr);
    if (hwnd)
        ShowWindow(hwnd, SW_SHOWNOACTIVATE);
    return hwnd;
}

// The colours (0xRRGGBB) of the OpenGL back buffer, row 0 at the top.
inline std::vector<uint32_t> ReadFrameGL(int w, int h)
{
    std::vector<uint8_t> rgba((size_t)w * h * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    std::vector<uint32_t> frame((size_t)w * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint8_t* p = &rgba[((size_t)(h - 1 - y) * w + x) * 4];
            frame[(size_t)y * w + x] = ((uint32_t)p[0] << 16) | ((uint32_t)p[1] << 8) | p[2];
        }
    return frame;
}

class GlTest : public ::testing::Test {
protected:
    static constexpr int W = 64;
    static constexpr int H = 48;

    WorldContext* ctx = nullptr;
    C3DMath* math = nullptr;
    HWND hwnd = nullptr;
    C3DEngineGL* engine = nullptr;

    void SetUp() override
    {
        ctx = static_cast<WorldContext*>(std::calloc(1, sizeof(WorldContext)));
        math = new C3DMath;
        FillSceneContext(ctx, math, W, H, &g_RendererDescriptors[RENDERER_GL]);
        hwnd = SceneWindow(L"gl", W, H);
        ASSERT_NE(hwnd, nullptr);
        engine = new C3DEngineGL(ctx);
        ASSERT_EQ(engine->Load(hwnd), QS_OK) << "no OpenGL context";
    }

    void TearDown() override
    {
        if (engine) {
            EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR) << "a call of the test left an OpenGL error";
            EXPECT_EQ(engine->Release(), QS_OK);
            delete engine;
        }
        if (hwnd)
            DestroyWindow(hwnd);
        delete math;
        std::free(ctx);
    }

    C3DObject* MakeQuad(uint32_t renderFlags, float x0, float y0, float x1, float y1, C3DColor color,
                        uint32_t createFlags = OBJCREATE_SCREEN)
    {
        return SceneQuad(engine, renderFlags, x0, y0, x1, y1, color, createFlags);
    }

    // Colour (0xRRGGBB) of a back-buffer pixel, row 0 at the top; call before EndScene.
    uint32_t Pixel(int x, int y)
    {
        uint8_t p[4] = {0, 0, 0, 0};
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadBuffer(GL_BACK);
        glReadPixels(x, H - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
        return ((uint32_t)p[0] << 16) | ((uint32_t)p[1] << 8) | p[2];
    }

    GLint Integer(GLenum name)
    {
        GLint v = -1;
        glGetIntegerv(name, &v);
        return v;
    }

    bool Enabled(GLenum capability) { return glIsEnabled(capability) != GL_FALSE; }
};
