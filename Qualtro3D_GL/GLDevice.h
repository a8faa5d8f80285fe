// OpenGL device record and the device-level helpers shared by the OpenGL classes: feature flags
// from the driver strings, the state tables, the pixel format and the current-context check.
#pragma once

#if !defined(QUALTRO_BACKEND_GL)
#error "OpenGL back-end header: include it only from targets that link Qualtro3D_GL"
#endif

#include <GL/glew.h>
#include <windows.h>

#include <cstdint>

#include "QualtroUtils/UtilsTypes.h"
#include "Qualtro3D_GL/GLStateCache.h"

struct WorldContext;
class C3DEngineGL;

// Platform handles of the OpenGL renderer; its address is the world context's render device.
struct SRenderDeviceGL {
    HWND hWnd;
    HDC hDC;
    HGLRC hGLRC;
    HPALETTE hPalette;      // only for palette displays
    uint8_t bGlewReady;     // extension entry points loaded for the context
    uint8_t bShaders;       // GL 2.0 or later
    uint8_t bPointSprites;  // GL 1.4 or later
    uint8_t bMultiTexture;  // "GL_ARB_multitexture"
    uint8_t nStencilBits;   // of the chosen pixel format
    uint8_t bSwapCopy;      // the chosen pixel format keeps the back buffer at a swap
    uint8_t bInScene;       // between BeginScene and EndScene
    uint8_t bSwapIntervalSet;  // nSwapInterval was set on the window's drawable
    int nSwapInterval;      // frames a swap waits: 0 immediate, 1 the display's refresh
    GLuint nShownFrame;     // texture with the frame last shown (formats without a copy swap)
    GLsizei nShownWidth, nShownHeight;  // the frame's size in it
    GLsizei nShownTexWidth, nShownTexHeight;  // the texture's size
    C3DEngineGL* pEngine;
    CStateCacheGL state;    // what the objects set, sent when they draw
};

// The record of a world context (NULL before the engine exists) and its engine.
SRenderDeviceGL* RenderDeviceGL(WorldContext* context);
C3DEngineGL* EngineGL(WorldContext* context);
// Whether the record has multitexture (units other than 0 may be selected).
bool HasMultiTextureGL(WorldContext* context);

// Shader and point-sprite flags from the version string ("major.minor" followed by anything;
// a bare "major.minor" or a NULL string sets neither) and the multitexture flag from the
// extension string (NULL: none).
struct SFeaturesGL {
    bool bParsed;
    bool bShaders;
    bool bPointSprites;
    bool bMultiTexture;
};
SFeaturesGL ParseFeaturesGL(const char* version, const char* extensions);

// Engine blend factor index 0..12 and compare function index 0..7 to OpenGL values (index 0 of the
// blend table is one minus source alpha in this renderer); outside the tables GL_ONE and GL_ALWAYS.
GLenum BlendFactorGL(int index);
GLenum CompareFuncGL(int index);

// Range primitive type to OpenGL (-1 and unknown types: points).
GLenum PrimitiveTypeGL(int type);

// Cull value of a range: 0 no culling, 2 clockwise faces culled, any other value counter-clockwise
// faces culled (as the Direct3D 9 draws treat 1, 3 and -1). Sent with the next draw.
void ApplyCullModeGL(CStateCacheGL& state, int cull);

// Pixel format of a window's device context: RGBA 32, depth 32, stencil 8, double buffer (a copy
// swap asked for); set only when the window has none yet (a window takes one pixel format in its
// life). Builds the logical palette of palette displays. Fills the stencil bits and the copy-swap
// flag of the format in use.
QSTATUS SetupPixelFormatGL(SRenderDeviceGL& device, HWND window);

// Drops pending OpenGL errors; returns the first one seen.
GLenum ClearErrorsGL();
