/*
 * Runs a window's rendering on an OpenGL context, from the device context and its mode to lights,
 * stencil, frames and resource creation. Load goes through RestoreDisplay, CreateContext and
 * ReadFeatures in that order, since each needs what the one before obtained. Handles, feature
 * flags and the kept frame live in m_device, which the world context points to. Blend, depth and
 * light switches go through the state cache and reach GL at its Flush. A frame runs from
 * BeginScene to EndScene, which may copy it into a texture for RestoreShownFrame to draw again.
 */
#include "Qualtro3D_GL/3DEngineGL.h"

#include <GL/wglew.h>

#include <cmath>
#include <cstring>
#include <new>

#include "Qualtro3D/3DMath.h"
#include "Qualtro3D/3DTextureAtlas.h"
#include "Qualtro3D_GL/3DCameraGL.h"
#include "Qualtro3D_GL/3DObjectGL.h"
#include "Qualtro3D_GL/3DShaderGL.h"
#include "Qualtro3D_GL/3DStencilShadowGL.h"
#include "Qualtro3D_GL/3DTextureGL.h"
#include "QualtroUtils/UtilsString.h"

namespace {

// Unpacks a colour with alpha in the top byte, then red, green and blue, into GL's order R G B A.
// 0x80FF0000 gives 1.0, 0.0, 0.0 and 128 / 255 = 0.502.
void ColorToFloats(C3DColor c, GLfloat out[4])
{
    out[0] = ((c >> 16) & 0xFF) / 255.0f;
    out[1] = ((c >> 8) & 0xFF) / 255.0f;
    out[2] = (c & 0xFF) / 255.0f;
    out[3] = ((c >> 24) & 0xFF) / 255.0f;
}

// Creates an engine resource and lists it; NULL with the last error on allocation failure.
template <typename T, typename... Args> T* NewResource(WorldContext* ctx, Args... args)
{
    T* r = new (std::nothrow) T(args...);
    if (!r)
        ctx->m_nLastError = QS_OUTOFMEMORY;
    return r;
}

}  // namespace

C3DEngineGL::C3DEngineGL(WorldContext* context) : C3DEngine(context)
{
    // Clears the whole record, the state cache inside it included, so the cache can be set up only
    // after this line.
    std::memset(&m_device, 0, sizeof(m_device));
    m_device.pEngine = this;
    m_device.state.SetUnitCount(1);
    m_device.state.Forget();
    if (context)
        context->m_pRenderDevice = &m_device;
}

// Release sets the handles it gives back to null, so after a complete Release the tests below find
// nothing left to free.
C3DEngineGL::~C3DEngineGL()
{
    delete m_pCamera;
    m_pCamera = nullptr;
    // An engine deleted without Release still gives its context and device context back.
    if (m_device.hGLRC) {
        if (wglGetCurrentContext() == m_device.hGLRC)
            wglMakeCurrent(nullptr, nullptr);
        wglDeleteContext(m_device.hGLRC);
    }
    if (m_device.hDC && m_device.hWnd)
        ReleaseDC(m_device.hWnd, m_device.hDC);
    if (m_device.hPalette)
        ::DeleteObject(m_device.hPalette);
    // The pointer is cleared only while it still names this record; another engine may have put
    // its own there.
    if (m_pContext && m_pContext->m_pRenderDevice == &m_device)
        m_pContext->m_pRenderDevice = nullptr;
}

// Both the context and the device context are compared, because RestoreDisplay can fetch a new
// device context for the same GL context. The calling thread must own or be able to take the
// context.
bool C3DEngineGL::MakeCurrent()
{
    if (!m_device.hGLRC || !m_device.hDC)
        return false;
    if (wglGetCurrentContext() == m_device.hGLRC && wglGetCurrentDC() == m_device.hDC)
        return true;
    return wglMakeCurrent(m_device.hDC, m_device.hGLRC) != FALSE;
}

QSTATUS C3DEngineGL::CreateContext()
{
    m_device.hGLRC = wglCreateContext(m_device.hDC);
    if (!m_device.hGLRC)
        return ReportNoCompatibleRenderer(u"OpenGL");
    // glewInit looks up its entry points through the current context, so the context is bound
    // first. When a step fails hGLRC stays set, and Release or the destructor deletes it.
    if (!wglMakeCurrent(m_device.hDC, m_device.hGLRC))
        return ReportNoCompatibleRenderer(u"OpenGL");
    // Makes GLEW load every entry point the driver offers, even those whose extension the driver
    // does not list.
    glewExperimental = GL_TRUE;
    if (glewInit() != GLEW_OK)
        return ReportNoCompatibleRenderer(u"OpenGL");
    m_device.bGlewReady = 1;
    return QS_OK;
}

void C3DEngineGL::ReadFeatures()
{
    // Drivers may answer NULL for any of these strings.
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    const char* extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    // Needs the context current, as both strings come from it. The flags decide later whether
    // sprites are set up and which answer IsShaderSupported gives.
    SFeaturesGL f = ParseFeaturesGL(version, extensions);
    m_device.bShaders = f.bShaders ? 1 : 0;
    m_device.bPointSprites = f.bPointSprites ? 1 : 0;
    m_device.bMultiTexture = f.bMultiTexture ? 1 : 0;
    StateCacheGL(m_pContext).Forget();
    WriteLog(m_pContext->m_szLogPath, 0, u"# OpenGL implementation (%S) (shader=%d, point_sprite=%d)\n",
             version ? version : "", (int)m_device.bShaders, (int)m_device.bPointSprites);
}

// Brings the renderer up in dependent steps and stops at the first that fails. What was obtained
// until then stays in m_device and m_pCamera, where Release or the destructor finds it.
QSTATUS C3DEngineGL::Load(void* window)
{
    WorldContext* ctx = m_pContext;
    if (!window) {
        ctx->m_nLastError = QS_NOMODULE;
        return QS_NOMODULE;
    }
    // wglCreateContext needs a device context that already has a pixel format, so the display
    // comes first. hGLRC is still null on a first load, and RestoreDisplay then skips binding the
    // context and setting the swap interval.
    QSTATUS s = RestoreDisplay(window, ctx->m_nVirtualWidth, ctx->m_nVirtualHeight, ctx->m_bFullscreen != 0,
                               ctx->m_nColorDepth, 0);
    if (QFailed(s))
        return s == QS_NOMODULE || s == QS_NODEVICE ? s : QS_FAIL;
    s = CreateContext();
    if (QFailed(s))
        return s;

    C3DCameraGL* camera = new (std::nothrow) C3DCameraGL(ctx);
    if (!camera) {
        ctx->m_nLastError = QS_OUTOFMEMORY;
        return QS_OUTOFMEMORY;
    }
    // Stored before Create, so that the destructor deletes the camera when Create fails.
    m_pCamera = camera;
    if (QFailed(camera->Create()))
        return QS_FAIL;

    ReadFeatures();

    glFogi(GL_FOG_MODE, GL_LINEAR);
    glHint(GL_FOG_HINT, GL_NICEST);
    glShadeModel(GL_SMOOTH);
    glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
    glEnable(GL_POINT_SMOOTH);
    // Replaces the texture coordinates of a point by ones that run across the sprite, so a single
    // vertex shows a whole image.
    if (m_device.bPointSprites)
        glTexEnvf(GL_POINT_SPRITE, GL_COORD_REPLACE, 1.0f);
    // Image rows follow one another without padding (odd widths of 24-bit images).
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // Drops errors raised by the setup calls above, so that a later error check does not report
    // them.
    ClearErrorsGL();

    // The first chance to set the interval: RestoreDisplay ran before there was a context.
    ApplySwapInterval();

    // Stays 0 if the query fails. GL gives one limit for both sides, so width and height receive
    // the same value.
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    ctx->m_nMaxTextureWidth = ctx->m_nMaxTextureHeight = (uint32_t)maxSize;
    ctx->m_nMaxTextureWidthCopy = ctx->m_nMaxTextureHeightCopy = (uint32_t)maxSize;

    // Runs last, when the context, the camera and the texture limits are in place.
    if (QFailed(C3DEngine::Load(window)))
        return QS_FAIL;
    return QS_OK;
}

QSTATUS C3DEngineGL::Release()
{
    // GL objects can be deleted only while their context is current, so it is bound before the
    // base class releases.
    MakeCurrent();
    if (QFailed(C3DEngine::Release()))
        return QS_FAIL;
    if (m_pCamera) {
        m_pCamera->Release();
        delete m_pCamera;
        m_pCamera = nullptr;
    }
    // Must come before ReleaseDisplay, which unbinds the context and gives up the device context
    // that MakeCurrent needs.
    DeleteShownFrame();
    ReleaseDisplay(0);
    if (m_device.hGLRC) {
        BOOL deleted = wglDeleteContext(m_device.hGLRC);
        m_device.hGLRC = nullptr;
        // Stops the swap interval methods from calling WGL extensions until CreateContext has run
        // GLEW again.
        m_device.bGlewReady = 0;
        if (!deleted)
            return QS_FAIL;
    }
    if (m_device.hPalette) {
        ::DeleteObject(m_device.hPalette);
        m_device.hPalette = nullptr;
    }
    return QS_OK;
}

// Serves the first load and later changes of window or mode. An existing GL context is kept and
// bound to the new device context, so its textures and other objects survive.
QSTATUS C3DEngineGL::RestoreDisplay(void* window, uint32_t width, uint32_t height, bool fullscreen,
                                    uint32_t colorDepth, int flag)
{
    WorldContext* ctx = m_pContext;
    m_device.hWnd = static_cast<HWND>(window);
    if (!window) {
        ctx->m_nLastError = QS_NOMODULE;
        return QS_NOMODULE;
    }
    if (fullscreen) {
        DEVMODEW mode;
        std::memset(&mode, 0, sizeof(mode));
        mode.dmSize = sizeof(mode);
        // The mode is the size drawn into, not the virtual layout size.
        mode.dmPelsWidth = ctx->m_nRealWidth ? ctx->m_nRealWidth : width;
        // With a real height of 600 and a requested height of 480 the mode asks for 600; the
        // argument counts only while the real height is 0.
        mode.dmPelsHeight = ctx->m_nRealHeight ? ctx->m_nRealHeight : height;
        mode.dmBitsPerPel = colorDepth;
        mode.dmFields = DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT;
        // A mode the display refuses leaves a window.
        if (ChangeDisplaySettingsW(&mode, CDS_FULLSCREEN) != DISP_CHANGE_SUCCESSFUL)
            fullscreen = false;
    }
    // The pixel format comes before GetDC and the binding, because a context can be bound only to
    // a device context of a matching format.
    if (QFailed(SetupPixelFormatGL(m_device, m_device.hWnd)))
        return QS_FAIL;
    if (m_device.hDC)
        ReleaseDC(m_device.hWnd, m_device.hDC);
    m_device.hDC = GetDC(m_device.hWnd);
    if (!m_device.hDC) {
        ctx->m_nLastError = QS_NODEVICE;
        return QS_NODEVICE;
    }
    if (m_device.hGLRC && !wglMakeCurrent(m_device.hDC, m_device.hGLRC)) {
        ctx->m_nLastError = QS_NODEVICE;
        return QS_NODEVICE;
    }
    // The cached values may no longer match the driver after the rebinding, so the next settings
    // are sent again.
    StateCacheGL(m_pContext).Forget();
    m_device.bSwapIntervalSet = 0;   // a new device context: set again at the next frame
    if (m_device.hGLRC)
        ApplySwapInterval();
    // Passes on the outcome of the mode change: fullscreen is false here when the display refused
    // the mode.
    if (QFailed(C3DEngine::RestoreDisplay(window, width, height, fullscreen, colorDepth, flag)))
        return QS_FAIL;
    return QS_OK;
}

QSTATUS C3DEngineGL::ReleaseDisplay(int flag)
{
    if (QFailed(C3DEngine::ReleaseDisplay(flag)))
        return QS_FAIL;
    // Null with flags 0 returns the display to the mode stored in the registry.
    if (m_pContext->m_bFullscreen)
        ChangeDisplaySettingsW(nullptr, 0);
    QSTATUS result = QS_OK;
    // A failed unbinding is remembered and reported at the end, so the device context is still
    // given back.
    if (m_device.hGLRC && wglGetCurrentContext() == m_device.hGLRC && !wglMakeCurrent(nullptr, nullptr))
        result = QS_FAIL;
    if (m_device.hDC) {
        ReleaseDC(m_device.hWnd, m_device.hDC);
        m_device.hDC = nullptr;
    }
    return result;
}

// Sends one light of the world context to GL. Indices other than 0 and 1 are ignored with QS_OK,
// and so is a call before the GL context exists.
QSTATUS C3DEngineGL::SetLight(int32_t index)
{
    if (index < 0 || index > 1 || !m_device.hGLRC)
        return QS_OK;
    WorldContext* ctx = m_pContext;
    WorldLight& rec = ctx->m_lights[index];
    GLenum light = GL_LIGHT0 + (GLenum)index;
    StateCacheGL(m_pContext).SetCapability(index == 0 ? CAP_LIGHT0 : CAP_LIGHT1, rec.bEnabled != 0);
    // Flushed before the early return, so that switching a light off reaches GL too.
    StateCacheGL(m_pContext).Flush();
    if (!rec.bEnabled)
        return QS_OK;
    const GLfloat ambient[4] = {rec.fAmbient, rec.fAmbient, rec.fAmbient, 1.0f};
    const GLfloat diffuse[4] = {rec.fDiffuse, rec.fDiffuse, rec.fDiffuse, 1.0f};
    const GLfloat specular[4] = {rec.fSpecular, rec.fSpecular, rec.fSpecular, 1.0f};
    const GLfloat emission[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    glLightfv(light, GL_AMBIENT, ambient);
    glLightfv(light, GL_DIFFUSE, diffuse);
    glLightfv(light, GL_SPECULAR, specular);
    // The material takes the light's own values. There is one material for both lights, so the
    // enabled light set last decides it.
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, ambient);
    glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, diffuse);
    glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, specular);
    glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, 25.0f);
    glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, emission);
    glLightf(light, GL_CONSTANT_ATTENUATION, 1.0f);
    glLightf(light, GL_LINEAR_ATTENUATION, 0.0f);
    glLightf(light, GL_QUADRATIC_ATTENUATION, 0.0f);
    GLfloat position[4];
    // A light with a place: w = 1 makes GL treat the vector as a point, and the stored direction
    // is zeroed. GL transforms the vector by the model-view matrix current at the call, so the
    // view must be loaded beforehand.
    if (rec.nType != 0) {
        rec.direction[0] = rec.direction[1] = rec.direction[2] = 0.0f;
        position[0] = rec.position[0];
        position[1] = rec.position[1];
        position[2] = rec.position[2];
        position[3] = 1.0f;
    } else {
        // A directional light: its position is read as the direction towards it from the origin,
        // and w = 0 tells GL so. A position of (0, 10, 0) becomes (0, 1, 0, 0), and the unit
        // vector is also stored in the record.
        C3DVector p = {rec.position[0], rec.position[1], rec.position[2]};
        C3DVector dir;
        WorldMath(ctx)->Vec3Normalize(&dir, &p);
        rec.direction[0] = dir.x;
        rec.direction[1] = dir.y;
        rec.direction[2] = dir.z;
        position[0] = dir.x;
        position[1] = dir.y;
        position[2] = dir.z;
        position[3] = 0.0f;
    }
    glLightfv(light, GL_POSITION, position);
    return QS_OK;
}

QSTATUS C3DEngineGL::PointSpriteInit()
{
    WorldContext* ctx = m_pContext;
    // The entry points are tested as well as the flag, since GLEW leaves them null when the driver
    // has none.
    if (!m_device.bPointSprites || !glPointParameterfv || !glPointParameterf)
        return QS_OK;
    glPointParameterfv(GL_POINT_DISTANCE_ATTENUATION, ctx->m_fPointAttenuation);
    glPointParameterf(GL_POINT_SIZE_MAX, ctx->m_fPointSizeMax);
    glPointParameterf(GL_POINT_SIZE_MIN, ctx->m_fPointSizeMin);
    return QS_OK;
}

QSTATUS C3DEngineGL::FogingInit()
{
    WorldContext* ctx = m_pContext;
    if (!m_device.hGLRC)
        return QS_OK;
    GLfloat color[4];
    ColorToFloats(ctx->m_fog.color, color);
    glFogfv(GL_FOG_COLOR, color);
    glFogf(GL_FOG_START, ctx->m_fog.fStart);
    glFogf(GL_FOG_END, ctx->m_fog.fEnd);
    // Load selects linear fog, which is shaped by start and end; density matters only to the
    // exponential modes.
    glFogf(GL_FOG_DENSITY, ctx->m_fog.fDensity);
    return QS_OK;
}

QSTATUS C3DEngineGL::SetSrcBlend(uint32_t index)
{
    // A factor never set is the driver's (the cache asks for it).
    CStateCacheGL& state = StateCacheGL(m_pContext);
    // GL sets both factors in one call, so the destination is read back from the cache and passed
    // along unchanged.
    state.SetBlendFunc(BlendFactorGL((int)index), state.BlendDestination());
    state.Flush();
    return QS_OK;
}

QSTATUS C3DEngineGL::SetDestBlend(uint32_t index)
{
    CStateCacheGL& state = StateCacheGL(m_pContext);
    // The counterpart of SetSrcBlend: here the source factor is the one kept.
    state.SetBlendFunc(state.BlendSource(), BlendFactorGL((int)index));
    state.Flush();
    return QS_OK;
}

QSTATUS C3DEngineGL::SetDepthFunc(uint32_t index)
{
    StateCacheGL(m_pContext).SetDepthFunc(CompareFuncGL((int)index));
    StateCacheGL(m_pContext).Flush();
    return QS_OK;
}

QSTATUS C3DEngineGL::SetAlphaFunc(uint32_t function, uint32_t reference)
{
    // Only the low byte of the reference counts: 128 becomes 0.502, and 256 becomes 0. The call
    // goes straight to GL, past the state cache.
    glAlphaFunc(CompareFuncGL((int)function), (GLfloat)(reference & 0xFF) / 255.0f);
    return QS_OK;
}

QSTATUS C3DEngineGL::SetColorWriteMask(bool alpha, bool red, bool green, bool blue)
{
    // GL takes alpha last, while the parameters have it first.
    glColorMask(red ? GL_TRUE : GL_FALSE, green ? GL_TRUE : GL_FALSE, blue ? GL_TRUE : GL_FALSE,
                alpha ? GL_TRUE : GL_FALSE);
    return QS_OK;
}

// Opens a frame. The interval is checked again here, so a change of vertical sync or of immediate
// presenting takes effect at the next frame.
QSTATUS C3DEngineGL::BeginScene()
{
    if (!MakeCurrent())
        return QS_FAIL;
    // Keeps RestoreShownFrame from drawing the old frame over the one in progress.
    m_device.bInScene = 1;
    ApplySwapInterval();
    // States may have been set around the renderer since the last frame.
    StateCacheGL(m_pContext).Forget();
    ClearAll();
    glMatrixMode(GL_MODELVIEW);
    // Loaded before LightingInit, because GL fixes a light's position with the model-view matrix
    // of that moment.
    glLoadMatrixf(m_pContext->m_matView.m);
    if (m_pCamera)
        m_pCamera->SetPerspectiveTransforms();
    FogingInit();
    LightingInit(-1);
    return QS_OK;
}

QSTATUS C3DEngineGL::EndScene()
{
    if (!m_device.hDC)
        return QS_FAIL;
    StateCacheGL(m_pContext).Flush();
    // Copied before the swap, as the back buffer's contents are not defined afterwards. With
    // bSwapCopy set no copy is made, and RestoreShownFrame does nothing either.
    if (!m_device.bSwapCopy)
        KeepShownFrame();
    SwapBuffers(m_device.hDC);
    m_device.bInScene = 0;
    return QS_OK;
}

void C3DEngineGL::ApplySwapInterval()
{
    // Immediate presenting wins over vertical sync: 0 swaps at once, 1 waits for one refresh.
    const int interval = IsPresentImmediate() ? 0 : (m_pContext->m_bVSync ? 1 : 0);
    if (m_device.bSwapIntervalSet && m_device.nSwapInterval == interval)
        return;
    // On failure bSwapIntervalSet stays as it was, so the next BeginScene tries again. The
    // extension flag means something only after glewInit.
    if (!m_device.bGlewReady || !WGLEW_EXT_swap_control || !wglSwapIntervalEXT(interval))
        return;
    m_device.nSwapInterval = interval;
    m_device.bSwapIntervalSet = 1;
}

// Asks the driver rather than the stored value; -1 means the interval cannot be read.
int C3DEngineGL::GetSwapInterval()
{
    if (!m_device.bGlewReady || !WGLEW_EXT_swap_control || !MakeCurrent())
        return -1;
    return wglGetSwapIntervalEXT();
}

// ---------------------------------------------------------------------------------------------
// The frame last shown

void C3DEngineGL::KeepShownFrame()
{
    GLsizei w = (GLsizei)m_pContext->m_nRealWidth, h = (GLsizei)m_pContext->m_nRealHeight;
    if (w <= 0 || h <= 0)
        return;
    // Its own state: what the objects' cache knows is left as it was.
    glPushAttrib(GL_TEXTURE_BIT);
    // The copy uses unit 0; the pushed texture state brings back the unit that was active.
    if (HasMultiTextureGL(m_pContext))
        glActiveTextureARB(GL_TEXTURE0_ARB);
    if (!m_device.nShownFrame)
        glGenTextures(1, &m_device.nShownFrame);
    glBindTexture(GL_TEXTURE_2D, m_device.nShownFrame);
    GLsizei tw = (GLsizei)AtlasNextPowerOfTwo((uint32_t)w), th = (GLsizei)AtlasNextPowerOfTwo((uint32_t)h);
    // Storage is made anew only when the rounded size changes, so small changes of the window size
    // reuse the texture.
    if (tw != m_device.nShownTexWidth || th != m_device.nShownTexHeight) {
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, tw, th, 0, GL_RGB, GL_UNSIGNED_BYTE, nullptr);
        m_device.nShownTexWidth = tw;
        m_device.nShownTexHeight = th;
    }
    // Copies from the lower left corner of the back buffer; the rest of the texture beyond w by h
    // is left unused.
    glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, w, h);
    m_device.nShownWidth = w;
    m_device.nShownHeight = h;
    glPopAttrib();
}

// Draws the kept frame over the back buffer as one textured rectangle, without swapping. The GL
// context must be current.
void C3DEngineGL::RestoreShownFrame()
{
    if (m_device.bInScene || m_device.bSwapCopy || !m_device.nShownFrame || m_device.nShownWidth <= 0)
        return;
    GLsizei w = m_device.nShownWidth, h = m_device.nShownHeight;
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    uint32_t units = HasMultiTextureGL(m_pContext) ? CStateCacheGL::kUnits : 1;
    // Counts down so that unit 0 is the active one after the loop, and the texture set up next
    // belongs to it.
    for (uint32_t unit = units; unit-- > 0;) {
        if (units > 1)
            glActiveTextureARB(GL_TEXTURE0_ARB + unit);
        glDisable(GL_TEXTURE_2D);
        glDisable(GL_TEXTURE_GEN_S);
        glDisable(GL_TEXTURE_GEN_T);
        glDisable(GL_TEXTURE_GEN_R);
        glDisable(GL_TEXTURE_GEN_Q);
    }
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, m_device.nShownFrame);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    static const GLenum kOff[] = {GL_BLEND, GL_ALPHA_TEST, GL_DEPTH_TEST, GL_STENCIL_TEST, GL_SCISSOR_TEST,
                                  GL_CULL_FACE, GL_LIGHTING, GL_FOG, GL_COLOR_MATERIAL};
    // Each of these could discard or recolour pixels, and the kept frame has to come back
    // unchanged.
    for (GLenum cap : kOff)
        glDisable(cap);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glViewport(0, 0, w, h);
    glMatrixMode(GL_PROJECTION);
    // The attribute stack does not hold matrices, so both are saved by hand. Identity matrices
    // make -1 to 1 span the viewport.
    glPushMatrix();
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    // Only the used part of the texture is shown: 800 by 600 in a 1024 by 1024 texture gives u =
    // 0.781 and v = 0.586.
    GLfloat u = (GLfloat)w / (GLfloat)m_device.nShownTexWidth, v = (GLfloat)h / (GLfloat)m_device.nShownTexHeight;
    glBegin(GL_QUADS);
    glTexCoord2f(0.0f, 0.0f);
    glVertex2f(-1.0f, -1.0f);
    glTexCoord2f(u, 0.0f);
    glVertex2f(1.0f, -1.0f);
    glTexCoord2f(u, v);
    glVertex2f(1.0f, 1.0f);
    glTexCoord2f(0.0f, v);
    glVertex2f(-1.0f, 1.0f);
    glEnd();
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    // Comes after the matrix pops, since it also restores the matrix mode.
    glPopAttrib();
}

void C3DEngineGL::DeleteShownFrame()
{
    if (m_device.nShownFrame && m_device.hGLRC && MakeCurrent())
        glDeleteTextures(1, &m_device.nShownFrame);
    // Reset even when the texture could not be deleted. The zero sizes make the next
    // KeepShownFrame allocate storage again.
    m_device.nShownFrame = 0;
    m_device.nShownWidth = m_device.nShownHeight = 0;
    m_device.nShownTexWidth = m_device.nShownTexHeight = 0;
}

QSTATUS C3DEngineGL::ClearAll()
{
    CStateCacheGL& state = StateCacheGL(m_pContext);
    state.SetCapability(CAP_DEPTH_TEST, true);
    state.SetDepthFunc(GL_LESS);
    // glClear leaves the depth buffer alone while depth writes are off, so they are switched on
    // and flushed first.
    state.SetDepthMask(true);
    state.Flush();
    GLfloat c[4];
    ColorToFloats(m_pContext->m_colorClear, c);
    glClearColor(c[0], c[1], c[2], c[3]);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    return QS_OK;
}

QSTATUS C3DEngineGL::Clear(bool target, bool depth, bool stencil)
{
    GLbitfield mask = (target ? GL_COLOR_BUFFER_BIT : 0) | (depth ? GL_DEPTH_BUFFER_BIT : 0) |
                      (stencil ? GL_STENCIL_BUFFER_BIT : 0);
    // Sends pending states first, because the write masks in force decide what glClear touches.
    StateCacheGL(m_pContext).Flush();
    if (mask)
        glClear(mask);
    return QS_OK;
}

// The kinds are tested in order and the first match wins, so a call with both the normal and the
// screen flag gives a normal object. Without a known kind the last error is QS_NOTCREATED.
C3DObject* C3DEngineGL::CreateObject(uint32_t createFlags, uint32_t renderFlags)
{
    WorldContext* ctx = m_pContext;
    C3DObject* object;
    if (createFlags & OBJCREATE_NORMAL)
        object = NewResource<C3DObjectGLNormal>(ctx, ctx);
    else if (createFlags & OBJCREATE_MULTITEXTURE)
        object = NewResource<C3DObjectGLMultiTextures>(ctx, ctx);
    else if (createFlags & OBJCREATE_POINTSPRITE)
        object = NewResource<C3DObjectGLPointSprite>(ctx, ctx);
    else if (createFlags & OBJCREATE_SCREEN)
        object = NewResource<C3DObjectGLScreen>(ctx, ctx);
    else {
        ctx->m_nLastError = QS_NOTCREATED;
        return nullptr;
    }
    if (!object || QFailed(AddObject(object, createFlags, renderFlags)))
        return nullptr;
    return object;
}

C3DObjectIndex* C3DEngineGL::CreateObjectIndex(uint32_t indexCount, uint32_t type)
{
    // Refused before anything is allocated, and without setting the last error.
    if (type != INDEX_TYPE_16 && type != INDEX_TYPE_32)
        return nullptr;
    C3DObjectIndex* index = NewResource<C3DObjectIndexGL>(m_pContext, m_pContext);
    if (!index || QFailed(AddObjectIndex(index, indexCount, type)))
        return nullptr;
    return index;
}

C3DTexture* C3DEngineGL::CreateTexture(uint32_t flags, uint32_t type)
{
    C3DTextureGL* texture = NewResource<C3DTextureGL>(m_pContext, m_pContext);
    if (!texture || QFailed(AddTexture(texture, flags, type)))
        return nullptr;
    return texture;
}

C3DShader* C3DEngineGL::CreateShader(uint32_t flags)
{
    C3DShaderGL* shader = NewResource<C3DShaderGL>(m_pContext, m_pContext);
    if (!shader || QFailed(AddShader(shader, flags)))
        return nullptr;
    return shader;
}

C3DStencilShadow* C3DEngineGL::CreateStencilShadow(uint32_t casterCount, C3DColor shadowColor)
{
    C3DStencilShadowGL* shadow = NewResource<C3DStencilShadowGL>(m_pContext, m_pContext);
    if (!shadow || QFailed(AddStencilShadow(shadow, casterCount, shadowColor)))
        return nullptr;
    return shadow;
}

QSTATUS C3DEngineGL::IsStencilSupported() { return m_device.nStencilBits > 0 ? QS_OK : QS_FAIL; }

QSTATUS C3DEngineGL::SetStencilMode(uint32_t mode)
{
    // Also refuses when the pixel format has no stencil bits, so a caller learns that masking will
    // not work.
    if (mode > STENCIL_INSIDE || m_device.nStencilBits == 0 || !m_device.hGLRC)
        return QS_FAIL;
    StateCacheGL(m_pContext).Flush();
    if (mode == STENCIL_OFF) {
        glDisable(GL_STENCIL_TEST);
        return QS_OK;
    }
    glEnable(GL_STENCIL_TEST);
    glStencilMask(0xFF);
    if (mode == STENCIL_MARK) {
        glStencilFunc(GL_ALWAYS, 1, 0xFF);
        // Writes 1 only where the depth test passes too; hidden pixels keep their old value.
        glStencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
    } else {
        // Draws only where marking left a 1, and leaves the mask unchanged for further draws.
        glStencilFunc(GL_EQUAL, 1, 0xFF);
        glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
    }
    return QS_OK;
}

QSTATUS C3DEngineGL::IsShaderSupported() { return m_device.bShaders ? QS_OK : QS_FAIL; }
