/*
 * Keeps an OpenGL texture object for an engine texture: it uploads engine pixels, binds the object
 * with the states its type flags ask for, and copies pixels in from the back buffer or out to a
 * raw texture. Capabilities and the blend function are only noted in the context's state cache and
 * reach the driver at its next flush, while unit selection, binding, wrap modes and the texture
 * environment go out at once. Uploads and parameters act on the bound object, so the methods bind
 * before they touch it.
 */
#include "Qualtro3D_GL/3DTextureGL.h"

#include <initializer_list>

#include "Qualtro3D/3DCamera.h"
#include "Qualtro3D/3DEngine.h"
#include "Qualtro3D/3DObject.h"
#include "Qualtro3D/3DTextureAtlas.h"
#include "Qualtro3D/3DTextureRaw.h"
#include "Qualtro3D/3DWorld.h"
#include "Qualtro3D_GL/3DEngineGL.h"

// The plain numbers 1 to 4 are OpenGL's old component counts, which leave the storage precision to
// the driver. An unsupported depth leaves both outputs unset, so the result must be checked before
// they are used.
bool TextureFormatGL(uint32_t bitsPerPixel, uint32_t type, GLint* internalFormat, GLenum* format)
{
    switch (bitsPerPixel) {
    case 8:
        *internalFormat = (type & TEXTYPE_ALPHA) ? GL_ALPHA8 : 1;
        *format = (type & TEXTYPE_ALPHA) ? GL_ALPHA : GL_LUMINANCE;
        return true;
    case 16:
        *internalFormat = 2;
        *format = GL_LUMINANCE_ALPHA;
        return true;
    case 24:
        *internalFormat = 3;
        *format = GL_RGB;
        return true;
    case 32:
        *internalFormat = 4;
        *format = GL_RGBA;
        return true;
    default: return false;
    }
}

// The point flag wins over everything else. TEXTYPE_MIPMAPS alone gives the trilinear filter for a
// full chain but GL_LINEAR for a single level, because a texture with a mipmap filter and missing
// levels is incomplete and is not sampled.
GLint MinFilterGL(uint32_t type, bool singleLevel)
{
    if (type & TEXTYPE_MIP_POINT)
        return GL_NEAREST;
    if (singleLevel || (type & TEXTYPE_MIP_LINEAR) || !(type & TEXTYPE_MIPMAPS) || (type & TEXTYPE_NO_ANISOTROPIC))
        return GL_LINEAR;
    return GL_LINEAR_MIPMAP_LINEAR;
}

C3DTextureGL::~C3DTextureGL() { DeleteName(); }

void C3DTextureGL::DeleteName()
{
    // The cache is told because the driver may hand out the same number again, and a remembered
    // binding would then suppress the bind of the new object.
    if (m_nName) {
        StateCacheGL(m_pContext).ForgetTexture(m_nName);
        glDeleteTextures(1, &m_nName);
        m_nName = 0;
    }
    // A new object starts with the driver's default wrap modes, so the remembered ones must go
    // with the old name.
    m_nWrapS = m_nWrapT = 0;
}

QSTATUS C3DTextureGL::Release()
{
    // When the base class fails to release, the texture object is kept.
    if (QFailed(C3DTexture::Release()))
        return QS_FAIL;
    DeleteName();
    return QS_OK;
}

// Binds on whichever unit is selected now; the argument does not select one. Apply therefore calls
// ActiveTexture first.
void C3DTextureGL::Bind(uint32_t unit) { StateCacheGL(m_pContext).BindTexture(m_nName); }

void C3DTextureGL::ApplyEyeLinear(uint32_t unit)
{
    // Fixed planes given in the view of the first light looking at the origin; the object keeps
    // its own transform.
    static const GLfloat kPlanes[4][4] = {
        {-0.97830999f, -0.46783715f, -0.72879684f, 1603.1221f},
        {-0.92340457f, -0.041891571f, 0.92340457f, 1603.1221f},
        {-0.24951814f, -0.93569303f, 0.24951814f, 3205.3083f},
        {-0.24951315f, -0.93567431f, 0.24951315f, 3206.2441f},
    };
    static const GLenum kCoords[4] = {GL_S, GL_T, GL_R, GL_Q};
    static const UnitCapabilityGL kGen[4] = {UNIT_GEN_S, UNIT_GEN_T, UNIT_GEN_R, UNIT_GEN_Q};
    const float* eye = m_pContext->m_lights[0].position;
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    // OpenGL multiplies an eye plane by the inverse of the modelview matrix current at the
    // glTexGenfv call. The light's view therefore has to be loaded before the loop and can be
    // popped right after it.
    gluLookAt(eye[0], eye[1], eye[2], 0.0, 0.0, 0.0, 0.0, 1.0, 0.0);
    for (int i = 0; i < 4; ++i) {
        glTexGeni(kCoords[i], GL_TEXTURE_GEN_MODE, GL_EYE_LINEAR);
        glTexGenfv(kCoords[i], GL_EYE_PLANE, kPlanes[i]);
        // The planes go straight to the selected unit while the capability waits for the flush, so
        // the given unit must already be the active one.
        StateCacheGL(m_pContext).SetUnitCapability(unit, kGen[i], true);
    }
    glPopMatrix();
}

void C3DTextureGL::Apply(uint32_t renderFlags, uint32_t unit)
{
    CStateCacheGL& state = StateCacheGL(m_pContext);
    uint32_t type = m_nType;
    // Blending needs all three: alpha current in the context, the alpha flag of this draw and an
    // alpha texture type. The alpha test follows the same condition.
    bool blend = m_pContext->m_alpha.bCurrent && (renderFlags & OBJRENDER_ALPHA) && (type & TEXTYPE_ALPHA);
    state.SetCapability(CAP_BLEND, blend);
    state.SetCapability(CAP_ALPHA_TEST, blend);
    state.SetBlendFunc(GL_SRC_ALPHA, (type & TEXTYPE_ADDITIVE) ? GL_ONE : GL_ONE_MINUS_SRC_ALPHA);

    // Without multitexture every unit's calls reach the only one.
    if (unit >= state.UnitCount())
        unit = 0;
    // The bind, wrap and environment calls below address the selected unit, so this has to come
    // first.
    state.ActiveTexture(unit);
    state.SetUnitCapability(unit, UNIT_TEXTURE_2D, true);
    state.BindTexture(m_nName);
    GLint wrapS = (type & TEXTYPE_WRAP_U) ? GL_REPEAT : GL_CLAMP_TO_EDGE;
    GLint wrapT = (type & TEXTYPE_WRAP_V) ? GL_REPEAT : GL_CLAMP_TO_EDGE;
    // Wrap modes belong to the texture object, not the unit, and are sent only when they change.
    // The starting value 0 equals neither mode, so the first Apply sends both.
    if (wrapS != m_nWrapS) {
        glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, (GLfloat)wrapS);
        m_nWrapS = wrapS;
    }
    if (wrapT != m_nWrapT) {
        glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, (GLfloat)wrapT);
        m_nWrapT = wrapT;
    }
    // Clears generation wanted by an earlier texture on this unit. ApplyEyeLinear may ask for it
    // again below; only the last wish before the flush counts.
    for (UnitCapabilityGL gen : {UNIT_GEN_S, UNIT_GEN_T, UNIT_GEN_R, UNIT_GEN_Q})
        state.SetUnitCapability(unit, gen, false);

    // The names mislead here: TEXTYPE_MODULATE selects the replace environment, and modulate is
    // what types with neither flag get. TEXTYPE_MODULATE wins when both flags are set, and
    // eye-linear generation is reached only in the last branch.
    if (type & TEXTYPE_MODULATE) {
        state.TexEnv(TEXENV_REPLACE);
    } else if (type & TEXTYPE_MULTIPLYADD) {
        state.TexEnv(TEXENV_INTERPOLATE);
    } else {
        state.TexEnv(TEXENV_MODULATE);
        if (type & TEXTYPE_NO_ANISOTROPIC)
            ApplyEyeLinear(unit);
    }
}

QSTATUS C3DTextureGL::CopyFromScreen(int subImage, int realSize, int luminance, int level)
{
    if (!m_nName)
        return QS_FAIL;
    WorldContext* ctx = m_pContext;
    CStateCacheGL& state = StateCacheGL(ctx);
    state.SetUnitCapability(state.CurrentUnit(), UNIT_TEXTURE_2D, true);
    Bind(0);
    uint32_t w = realSize ? ctx->m_nRealWidth : m_nWidth;
    uint32_t h = realSize ? ctx->m_nRealHeight : m_nHeight;
    C3DEngine* engine = ctx->m_p3DEngine;
    C3DCamera* camera = engine ? engine->GetCamera() : nullptr;
    int32_t orientation = camera ? camera->GetOrientationMode() : ctx->m_nOrientation;
    // These two orientations swap the sides before rounding: 480 x 800 becomes 800 x 480 and then
    // 1024 x 512.
    if (orientation == 3 || orientation == 4) {
        uint32_t t = w;
        w = h;
        h = t;
    }
    w = AtlasNextPowerOfTwo(w);
    h = AtlasNextPowerOfTwo(h);
    // Between frames (a transition starting in an update) the frame last shown is wanted.
    if (C3DEngineGL* engineGL = EngineGL(ctx))
        engineGL->RestoreShownFrame();
    // The sub-image copy writes into storage the level must already have, at least this large. The
    // other call defines the level anew, so the object's size can then differ from m_nWidth and
    // m_nHeight.
    if (subImage)
        glCopyTexSubImage2D(GL_TEXTURE_2D, level, 0, 0, 0, 0, (GLsizei)w, (GLsizei)h);
    else
        glCopyTexImage2D(GL_TEXTURE_2D, level, luminance ? GL_LUMINANCE : GL_RGB, 0, 0, (GLsizei)w, (GLsizei)h, 0);
    return QS_OK;
}

QSTATUS C3DTextureGL::MakeFromRaw(uint32_t width, uint32_t height, uint32_t bitsPerPixel, const uint8_t* pixels,
                                  const char16_t* name)
{
    // A texture created empty only takes its name.
    if (width == 0 && height == 0 && bitsPerPixel == 0 && !pixels)
        return C3DTexture::MakeFromRaw(0, 0, 0, nullptr, name);
    GLint internalFormat;
    GLenum format;
    // The sides are stored in 16 bits, hence the upper limit. The check comes before any change,
    // so a refused image leaves the existing texture as it was.
    if (!TextureFormatGL(bitsPerPixel, m_nType, &internalFormat, &format) || width == 0 || height == 0 ||
        width > 0xFFFF || height > 0xFFFF)
        return QS_FAIL;
    m_nBitsPerPixel = (uint8_t)bitsPerPixel;
    m_nWidth = (uint16_t)width;
    m_nHeight = (uint16_t)height;
    // Starting from a new object means no levels or parameters of the previous image remain.
    DeleteName();
    glGenTextures(1, &m_nName);
    if (!m_nName)
        return QS_FAIL;
    Bind(0);
    // Without pixels only level 0 is made (its texels stay undefined until an update). Nor are the
    // lower levels made where the minification filter never reads them, unless the mipmap builder
    // would rescale level 0 (a side that is not a power of two, or past the largest size).
    GLint largest = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &largest);
    const bool keepsItsSize = AtlasNextPowerOfTwo(width) == width && AtlasNextPowerOfTwo(height) == height &&
                              width <= (uint32_t)largest && height <= (uint32_t)largest;
    // With pixels and a type that only filters linearly, 256 x 128 is uploaded as one level, while
    // 200 x 128 goes to the mipmap builder to be rescaled.
    bool singleLevel = (m_nFlags & TEXFLAG_SINGLE_LEVEL) || !pixels ||
                       (MinFilterGL(m_nType, false) != GL_LINEAR_MIPMAP_LINEAR && keepsItsSize);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, MinFilterGL(m_nType, singleLevel));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, (m_nType & TEXTYPE_FILTER_POINT) ? GL_NEAREST : GL_LINEAR);
    // Engine rows have no padding. A 24-bit row of 3 pixels is 9 bytes, and the default alignment
    // of 4 would step 12.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    if (singleLevel) {
        glTexParameteri(GL_TEXTURE_2D, GL_GENERATE_MIPMAP, GL_FALSE);
        // Older errors are dropped first, so the one read after the upload belongs to the upload.
        ClearErrorsGL();
        glTexImage2D(GL_TEXTURE_2D, 0, internalFormat, (GLsizei)width, (GLsizei)height, 0, format, GL_UNSIGNED_BYTE,
                     pixels);
        GLenum error = ClearErrorsGL();
        if (error == GL_OUT_OF_MEMORY) {
            m_pContext->m_nLastError = QS_OUTOFMEMORY;
            return QS_OUTOFMEMORY;
        }
        if (error != GL_NO_ERROR)
            return QS_FAIL;
    } else if (gluBuild2DMipmaps(GL_TEXTURE_2D, internalFormat, (GLint)width, (GLint)height, format,
                                            GL_UNSIGNED_BYTE, pixels) != 0) {
        // Removes an object that may hold only part of its levels.
        DeleteName();
        return QS_FAIL;
    }
    // The base class takes the image only after the upload has succeeded.
    return C3DTexture::MakeFromRaw(width, height, bitsPerPixel, pixels, name);
}

QSTATUS C3DTextureGL::UpdateFromRaw(uint32_t width, uint32_t height, uint32_t bitsPerPixel, const uint8_t* pixels)
{
    GLint internalFormat;
    GLenum format;
    // The rows must fit the texture in place, in its own depth.
    if (!m_nName || !pixels || !TextureFormatGL(bitsPerPixel, m_nType, &internalFormat, &format) ||
        bitsPerPixel != m_nBitsPerPixel || width > m_nWidth || height > m_nHeight)
        return QS_FAIL;
    CStateCacheGL& state = StateCacheGL(m_pContext);
    state.SetUnitCapability(state.CurrentUnit(), UNIT_TEXTURE_2D, true);
    Bind(0);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // Writes from the first texel of level 0. A smaller image replaces only that corner, and the
    // remaining texels keep their values.
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, (GLsizei)width, (GLsizei)height, format, GL_UNSIGNED_BYTE, pixels);
    return QS_OK;
}

QSTATUS C3DTextureGL::ReadPixels(C3DTextureRaw* out)
{
    if (!out || !m_nName)
        return QS_FAIL;
    Bind(0);
    GLint w = 0, h = 0;
    // The size is asked from the driver because a screen copy or the mipmap builder may have given
    // level 0 another size than the fields say.
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h);
    if (w <= 0 || h <= 0 || w > 0xFFFF || h > 0xFFFF ||
        QFailed(out->CreateFromPixels((uint16_t)w, (uint16_t)h, 24, nullptr)) || !out->m_pPixels)
        return QS_FAIL;
    // Rows without padding, the first one the bottom row: the engine's layout.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_BYTE, out->m_pPixels);
    return QS_OK;
}
