// OpenGL texture: texture name, upload of 8/16/24/32-bit engine images as they are (rows bottom
// first, no colour exchange), the unit states of the texture type and screen copies.
#pragma once

#if !defined(QUALTRO_BACKEND_GL)
#error "OpenGL back-end header: include it only from targets that link Qualtro3D_GL"
#endif

#include "Qualtro3D/3DTexture.h"
#include "Qualtro3D_GL/GLDevice.h"

class C3DTextureGL : public C3DTexture {
public:
    explicit C3DTextureGL(WorldContext* context) : C3DTexture(context), m_nName(0), m_nWrapS(0), m_nWrapT(0) {}
    ~C3DTextureGL() override;

    QSTATUS Create() override { return QS_OK; }
    QSTATUS Release() override;
    void Apply(uint32_t renderFlags, uint32_t unit) override;
    void Bind(uint32_t unit) override;
    // (sub-image flag, real-size flag, luminance flag, level): the lower-left corner of the back
    // buffer, the size rounded up to powers of two.
    QSTATUS CopyFromScreen(int subImage, int realSize, int luminance, int level) override;
    QSTATUS MakeFromRaw(uint32_t width, uint32_t height, uint32_t bitsPerPixel, const uint8_t* pixels,
                        const char16_t* name) override;
    QSTATUS UpdateFromRaw(uint32_t width, uint32_t height, uint32_t bitsPerPixel, const uint8_t* pixels) override;
    // Level 0 whatever its format, as OpenGL converts it to RGB.
    QSTATUS ReadPixels(C3DTextureRaw* out) override;

    GLuint GetTextureName() const { return m_nName; }

    GLuint m_nName;

private:
    GLint m_nWrapS, m_nWrapT;  // wrap modes the texture object has, 0 = not set yet

    void DeleteName();
    // Eye-linear generation of the 0x400 type from the first light's position.
    void ApplyEyeLinear(uint32_t unit);
};

// Internal format and pixel format of an engine image of that depth (8-bit alpha images with
// the 0x40 type); false for unsupported depths.
bool TextureFormatGL(uint32_t bitsPerPixel, uint32_t type, GLint* internalFormat, GLenum* format);
// Minification filter of a texture type; single-level textures never get a mipmap filter.
GLint MinFilterGL(uint32_t type, bool singleLevel);
