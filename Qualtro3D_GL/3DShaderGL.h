// OpenGL shader: a fragment program of the shader-object extension built from one ".gl.frag"
// source (vertices go through the fixed pipeline), its sampler and value uniforms.
#pragma once

#if !defined(QUALTRO_BACKEND_GL)
#error "OpenGL back-end header: include it only from targets that link Qualtro3D_GL"
#endif

#include "Qualtro3D/3DShader.h"
#include "Qualtro3D_GL/GLDevice.h"

class C3DShaderGL : public C3DShader {
public:
    explicit C3DShaderGL(WorldContext* context);
    ~C3DShaderGL() override;

    QSTATUS Create() override { return QS_OK; }
    QSTATUS Release() override;
    void CopyScreenToTexture(C3DTexture* texture, int value) override;
    void Bind(C3DTexture* texture0, C3DTexture* texture1, C3DTexture* texture2) override;
    void Unbind() override;
    // A source that does not compile or link fails with QS_NODEVICE (also the last error).
    QSTATUS LoadFromAddress(const void* data, uint32_t size, const char16_t* name) override;
    QSTATUS LoadFromPacker(ResPacker* entry) override;
    QSTATUS LoadFromFile(const char16_t* path) override;
    // A uniform the program does not have: QS_FAIL.
    QSTATUS SetInt(const char* name, int32_t value) override;
    QSTATUS SetFloat(const char* name, float value) override;
    QSTATUS SetVector2(const char* name, float x, float y) override;
    QSTATUS SetVector3(const char* name, float x, float y, float z) override;
    QSTATUS SetVector4(const char* name, float x, float y, float z, float w) override;

    GLhandleARB m_hShader;
    GLhandleARB m_hProgram;
    uint8_t m_bStage2Bound;

private:
    QSTATUS Build(const char* source, uint32_t size);
    // Builds from a source that was read (and frees it); a failed read is returned as it is.
    QSTATUS BuildRead(QSTATUS read, char* source, uint32_t size);
    QSTATUS Fail();
    void DeleteObjects();
    // Location of a uniform of the program, -1 without program or uniform.
    GLint Uniform(const char* name) const;
    // Calls set(location) for a uniform the program has; QS_FAIL otherwise.
    template <typename Fn> QSTATUS WithUniform(const char* name, Fn set) const;
};
