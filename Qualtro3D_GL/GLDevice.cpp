/*
 * Finds the OpenGL record behind a world context, translates engine values into OpenGL ones, and
 * gives a window its pixel format. The lookups answer null or false for a null context or a
 * missing record, so they can be called before the renderer exists. The pixel format setup writes
 * what the window really got into the record, not what was asked for, and builds a palette when
 * that format needs one.
 */
#include "Qualtro3D_GL/GLDevice.h"

#include <cstring>

#include "Qualtro3D/3DWorld.h"
#include "QualtroUtils/UtilsString.h"

SRenderDeviceGL* RenderDeviceGL(WorldContext* context)
{
    return context ? static_cast<SRenderDeviceGL*>(context->m_pRenderDevice) : nullptr;
}

C3DEngineGL* EngineGL(WorldContext* context)
{
    SRenderDeviceGL* dev = RenderDeviceGL(context);
    return dev ? dev->pEngine : nullptr;
}

// The entry point is tested as well as the flag, since calling it while it is not loaded would
// crash.
bool HasMultiTextureGL(WorldContext* context)
{
    SRenderDeviceGL* dev = RenderDeviceGL(context);
    return dev && dev->bMultiTexture && glActiveTextureARB;
}

// "1.5.0" sets point sprites but not shaders, and "2.1.0" sets both. Multitexture depends on the
// extension string alone, so it can be set even when the version does not parse.
SFeaturesGL ParseFeaturesGL(const char* version, const char* extensions)
{
    SFeaturesGL f = {false, false, false, false};
    int major = 0, minor = 0;
    if (version && StrParseVersionA(version, &major, &minor)) {
        f.bParsed = true;
        f.bPointSprites = major > 1 || (major == 1 && minor >= 4);
        f.bShaders = major >= 2;
    }
    f.bMultiTexture = extensions && std::strstr(extensions, "GL_ARB_multitexture") != nullptr;
    return f;
}

// The table cannot be reversed: 0 and 10 give the same factor, and so do 1 and 2.
GLenum BlendFactorGL(int index)
{
    static const GLenum kBlend[13] = {
        GL_ONE_MINUS_SRC_ALPHA, GL_ZERO,           GL_ZERO,
        GL_ONE,                 GL_SRC_COLOR,      GL_SRC_ALPHA,
        GL_DST_COLOR,           GL_DST_ALPHA,      GL_ONE_MINUS_SRC_COLOR,
        GL_ONE_MINUS_DST_COLOR, GL_ONE_MINUS_SRC_ALPHA, GL_ONE_MINUS_DST_ALPHA,
        GL_SRC_ALPHA_SATURATE,
    };
    if (index < 0 || index >= 13)
        return GL_ONE;
    return kBlend[index];
}

GLenum CompareFuncGL(int index)
{
    static const GLenum kCompare[8] = {GL_NEVER,   GL_LESS,     GL_EQUAL,  GL_LEQUAL,
                                       GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS};
    if (index < 0 || index >= 8)
        return GL_ALWAYS;
    return kCompare[index];
}

GLenum PrimitiveTypeGL(int type)
{
    switch (type) {
    case 0: return GL_TRIANGLE_STRIP;
    case 1: return GL_TRIANGLES;
    case 2: return GL_TRIANGLE_FAN;
    case 3: return GL_LINES;
    case 4: return GL_LINE_STRIP;
    default: return GL_POINTS;
    }
}

void ApplyCullModeGL(CStateCacheGL& state, int cull)
{
    // The culled side stays GL_BACK; the value only decides which winding counts as the front. All
    // three go to the cache, not to the driver.
    state.SetCapability(CAP_CULL_FACE, cull != 0);
    state.SetFrontFace(cull == 2 ? GL_CCW : GL_CW);
    state.SetCullFace(GL_BACK);
}

GLenum ClearErrorsGL()
{
    // OpenGL can hold several error flags and returns one per call, so a single read may leave
    // others for a later check to find.
    GLenum first = glGetError();
    // A lost context keeps answering errors; a bounded loop cannot hang.
    for (int i = 0; i < 32 && glGetError() != GL_NO_ERROR; ++i) {
    }
    return first;
}

// Logical palette of a palette display: for an RGBA format the colour of each entry from the
// bits of its index at the format's shifts; for a colour-index format pure red, green and blue
// in the first three entries.
static void BuildPaletteGL(SRenderDeviceGL& device, HDC dc, const PIXELFORMATDESCRIPTOR& pfd)
{
    // One entry for each index value, at most 256: 4 colour bits give 16 entries.
    int count = 1 << (pfd.cColorBits < 8 ? pfd.cColorBits : 8);
    LOGPALETTE* pal = static_cast<LOGPALETTE*>(QCALLOC(1, sizeof(LOGPALETTE) + count * sizeof(PALETTEENTRY)));
    if (!pal)
        return;
    pal->palVersion = 0x300;
    pal->palNumEntries = (WORD)count;
    // The system's colours come first, so a colour-index format keeps them from entry 3 on.
    GetSystemPaletteEntries(dc, 0, count, pal->palPalEntry);
    // Spreads a channel's bits over 0 to 255: value 5 in 3 bits gives 5 * 255 / 7 = 182. A channel
    // without bits gives 0, which also avoids dividing by zero.
    auto channel = [](int i, int shift, int bits) -> BYTE {
        int max = (1 << bits) - 1;
        return max > 0 ? (BYTE)(((i >> shift) & max) * 255 / max) : 0;
    };
    if (pfd.iPixelType == PFD_TYPE_RGBA) {
        for (int i = 0; i < count; ++i) {
            pal->palPalEntry[i].peRed = channel(i, pfd.cRedShift, pfd.cRedBits);
            pal->palPalEntry[i].peGreen = channel(i, pfd.cGreenShift, pfd.cGreenBits);
            pal->palPalEntry[i].peBlue = channel(i, pfd.cBlueShift, pfd.cBlueBits);
            pal->palPalEntry[i].peFlags = 0;
        }
    } else if (count >= 3) {
        const BYTE pure[3][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
        for (int i = 0; i < 3; ++i) {
            pal->palPalEntry[i].peRed = pure[i][0];
            pal->palPalEntry[i].peGreen = pure[i][1];
            pal->palPalEntry[i].peBlue = pure[i][2];
            pal->palPalEntry[i].peFlags = 0;
        }
    }
    // The record owns its palette, so the previous one is deleted before the handle is replaced.
    if (device.hPalette)
        DeleteObject(device.hPalette);
    device.hPalette = CreatePalette(pal);
    QFREE(pal);
    if (device.hPalette) {
        SelectPalette(dc, device.hPalette, FALSE);
        RealizePalette(dc);
    }
}

// The device context is released on each path after GetDC succeeds; the pixel format stays with
// the window.
QSTATUS SetupPixelFormatGL(SRenderDeviceGL& device, HWND window)
{
    HDC dc = GetDC(window);
    if (!dc)
        return QS_FAIL;
    PIXELFORMATDESCRIPTOR pfd;
    std::memset(&pfd, 0, sizeof(pfd));
    pfd.nSize = sizeof(pfd);
    pfd.nVersion = 1;
    // A copy swap (a hint the driver may not follow) keeps the shown frame in the back buffer.
    pfd.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER | PFD_STEREO_DONTCARE | PFD_SWAP_COPY;
    pfd.iPixelType = PFD_TYPE_RGBA;
    pfd.cColorBits = 32;
    pfd.cRedBits = 8;
    pfd.cRedShift = 16;
    pfd.cGreenBits = 8;
    pfd.cGreenShift = 8;
    pfd.cBlueBits = 8;
    pfd.cBlueShift = 0;
    pfd.cAccumBits = 64;
    pfd.cAccumRedBits = 16;
    pfd.cAccumGreenBits = 16;
    pfd.cAccumBlueBits = 16;
    pfd.cDepthBits = 32;
    pfd.cStencilBits = 8;
    pfd.iLayerType = PFD_MAIN_PLANE;

    // A window keeps the pixel format it was given first; only a window without one gets ours.
    int format = GetPixelFormat(dc);
    if (format == 0) {
        // Returns the closest format the driver offers, which may lack something requested.
        format = ChoosePixelFormat(dc, &pfd);
        if (format == 0 || !SetPixelFormat(dc, format, &pfd)) {
            ReleaseDC(window, dc);
            return QS_FAIL;
        }
    }
    PIXELFORMATDESCRIPTOR chosen;
    std::memset(&chosen, 0, sizeof(chosen));
    // Reads back the format in use, whether it was set here or earlier, because the stencil bits
    // and the copy swap may differ from the request.
    if (!DescribePixelFormat(dc, format, sizeof(chosen), &chosen)) {
        ReleaseDC(window, dc);
        return QS_FAIL;
    }
    device.nStencilBits = chosen.cStencilBits;
    device.bSwapCopy = (chosen.dwFlags & PFD_SWAP_COPY) ? 1 : 0;
    if ((chosen.dwFlags & PFD_NEED_PALETTE) || chosen.iPixelType == PFD_TYPE_COLORINDEX)
        BuildPaletteGL(device, dc, chosen);
    ReleaseDC(window, dc);
    return QS_OK;
}
