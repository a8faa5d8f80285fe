/*
 * Builds a fragment program from source text with the ARB shader-object calls and binds it with up
 * to three textures. Each loader releases the old program, obtains the text and passes it to
 * Build, which leaves either a linked program or no objects at all. A zero m_hProgram means
 * nothing is loaded: Bind returns at once and the uniform setters fail. Uniform values go to the
 * program in use, so set them between Bind and Unbind.
 */
#include "Qualtro3D_GL/3DShaderGL.h"

#include "Qualtro3D/3DTexture.h"
#include "Qualtro3D/3DWorld.h"
#include "QualtroUtils/ResPacker.h"
#include "QualtroUtils/UtilsString.h"

namespace {

// Render flags a bound shader's textures are applied with.
constexpr uint32_t kShaderTextureFlags = 0x18C3F;

// Whether the shader-object entry points this class calls were loaded.
bool HasShaderObjects()
{
    return glCreateShaderObjectARB && glShaderSourceARB && glCompileShaderARB && glCreateProgramObjectARB &&
           glAttachObjectARB && glLinkProgramARB && glUseProgramObjectARB && glDeleteObjectARB &&
           glDetachObjectARB && glGetObjectParameterivARB && glGetInfoLogARB && glGetUniformLocationARB &&
           glUniform1iARB && glUniform1fARB && glUniform2fvARB && glUniform3fvARB && glUniform4fvARB;
}

}  // namespace

C3DShaderGL::C3DShaderGL(WorldContext* context)
    : C3DShader(context), m_hShader(0), m_hProgram(0), m_bStage2Bound(0)
{
}

C3DShaderGL::~C3DShaderGL() { DeleteObjects(); }

// Copes with a half-built state, such as a shader without a program, because Fail calls it from
// each stage of Build.
void C3DShaderGL::DeleteObjects()
{
    if (m_hProgram && m_hShader)
        glDetachObjectARB(m_hProgram, m_hShader);
    if (m_hProgram)
        glDeleteObjectARB(m_hProgram);
    if (m_hShader)
        glDeleteObjectARB(m_hShader);
    m_hProgram = 0;
    m_hShader = 0;
}

QSTATUS C3DShaderGL::Release()
{
    // If the base class reports failure the OpenGL objects stay, and the loaders stop before
    // replacing them.
    if (QFailed(C3DShader::Release()))
        return QS_FAIL;
    DeleteObjects();
    return QS_OK;
}

void C3DShaderGL::CopyScreenToTexture(C3DTexture* texture, int value)
{
    if (m_hProgram && texture)
        texture->CopyFromScreen(0, 1, 0, value);
}

void C3DShaderGL::Bind(C3DTexture* texture0, C3DTexture* texture1, C3DTexture* texture2)
{
    if (!m_hProgram)
        return;
    // Comes before the sampler uniforms below, because glUniform1iARB writes to the program in
    // use.
    glUseProgramObjectARB(m_hProgram);
    // Stages go from 2 down to 0, so when texture0 is given, unit 0 is the last one applied.
    if (texture2)
        texture2->Apply(kShaderTextureFlags, 2);
    if (texture1)
        texture1->Apply(kShaderTextureFlags, 1);
    if (texture0)
        texture0->Apply(kShaderTextureFlags, 0);
    m_bStage2Bound = texture2 ? 1 : 0;
    static const char* const kSamplers[3] = {"Texture0", "Texture1", "Texture2"};
    for (int unit = 0; unit < 3; ++unit) {
        GLint location = Uniform(kSamplers[unit]);
        // A sampler the program does not use has location -1 and is skipped; Texture1, when used,
        // reads unit 1.
        if (location >= 0)
            glUniform1iARB(location, unit);
    }
}

void C3DShaderGL::Unbind()
{
    if (m_hProgram)
        glUseProgramObjectARB(0);
    if (m_bStage2Bound) {
        CStateCacheGL& state = StateCacheGL(m_pContext);
        // With two units or fewer there is no unit 2, so unit 0 is cleaned instead. It is made
        // active first because BindTexture names no unit.
        uint32_t unit = state.UnitCount() > 2 ? 2 : 0;
        state.ActiveTexture(unit);
        state.SetUnitCapability(unit, UNIT_TEXTURE_2D, false);
        state.BindTexture(0);
        // Later binds without a unit go to unit 0 again.
        state.ActiveTexture(0);
        m_bStage2Bound = 0;
    }
}

// Common exit for each failure in Build: no objects remain, and QS_NODEVICE is recorded even when
// the cause is a compile error.
QSTATUS C3DShaderGL::Fail()
{
    DeleteObjects();
    m_pContext->m_nLastError = QS_NODEVICE;
    return QS_NODEVICE;
}

QSTATUS C3DShaderGL::Build(const char* source, uint32_t size)
{
    if (!HasShaderObjects())
        return Fail();
    m_hShader = glCreateShaderObjectARB(GL_FRAGMENT_SHADER_ARB);
    if (!m_hShader)
        return Fail();
    const GLcharARB* text = source;
    // The explicit length means the source needs no terminating zero.
    GLint length = (GLint)size;
    glShaderSourceARB(m_hShader, 1, &text, &length);
    // Drops errors left by earlier calls, so the check after compiling sees only new ones.
    ClearErrorsGL();
    glCompileShaderARB(m_hShader);
    GLint compiled = 0;
    glGetObjectParameterivARB(m_hShader, GL_OBJECT_COMPILE_STATUS_ARB, &compiled);
    if (ClearErrorsGL() != GL_NO_ERROR || !compiled) {
        char log[512];
        GLsizei written = 0;
        glGetInfoLogARB(m_hShader, (GLsizei)sizeof(log) - 1, &written, log);
        // At most 511 characters are requested, leaving room for the terminator. A count outside 1
        // to 511 ends the text at position 0, which logs an empty message.
        log[written > 0 && written < (GLsizei)sizeof(log) ? written : 0] = 0;
        WriteLog(m_pContext->m_szLogPath, 0, u"# C3DShaderGL compile failed! (%s) %S\n",
                 m_szName ? m_szName : u"", log);
        return Fail();
    }
    m_hProgram = glCreateProgramObjectARB();
    if (!m_hProgram)
        return Fail();
    glAttachObjectARB(m_hProgram, m_hShader);
    glLinkProgramARB(m_hProgram);
    GLint linked = 0;
    glGetObjectParameterivARB(m_hProgram, GL_OBJECT_LINK_STATUS_ARB, &linked);
    if (!linked)
        return Fail();
    return QS_OK;
}

QSTATUS C3DShaderGL::LoadFromAddress(const void* data, uint32_t size, const char16_t* name)
{
    if (QFailed(Release()))
        return QS_FAIL;
    C3DShader::LoadFromAddress(data, size, name);
    // Tested after Release, so a null or empty source still unloads the previous program.
    if (!data || size == 0)
        return QS_FAIL;
    return Build(static_cast<const char*>(data), size);
}

// Takes over the source buffer after a successful read and frees it whether or not Build succeeds.
// The driver has copied the text by then. After a failed read the buffer is not touched.
QSTATUS C3DShaderGL::BuildRead(QSTATUS read, char* source, uint32_t size)
{
    if (QFailed(read))
        return read;
    QSTATUS result = Build(source, size);
    QFREE(source);
    return result;
}

QSTATUS C3DShaderGL::LoadFromPacker(ResPacker* entry)
{
    if (QFailed(Release()))
        return QS_FAIL;
    C3DShader::LoadFromPacker(entry);
    char* source = nullptr;
    uint32_t size = 0;
    QSTATUS read = ReadPackerSource(entry, &source, &size);
    return BuildRead(read, source, size);
}

QSTATUS C3DShaderGL::LoadFromFile(const char16_t* path)
{
    if (QFailed(Release()))
        return QS_FAIL;
    C3DShader::LoadFromFile(path);
    char* source = nullptr;
    uint32_t size = 0;
    QSTATUS read = ReadFileSource(path, &source, &size);
    return BuildRead(read, source, size);
}

// OpenGL also answers -1 for a name that is not an active uniform, for instance one the linker
// dropped as unused.
GLint C3DShaderGL::Uniform(const char* name) const
{
    if (!m_hProgram || !name)
        return -1;
    return glGetUniformLocationARB(m_hProgram, name);
}

// Looks the location up by name on each call and reports QS_FAIL when there is none, without
// calling the setter.
template <typename Fn> QSTATUS C3DShaderGL::WithUniform(const char* name, Fn set) const
{
    GLint location = Uniform(name);
    if (location < 0)
        return QS_FAIL;
    set(location);
    return QS_OK;
}

QSTATUS C3DShaderGL::SetInt(const char* name, int32_t value)
{
    return WithUniform(name, [&](GLint l) { glUniform1iARB(l, value); });
}

QSTATUS C3DShaderGL::SetFloat(const char* name, float value)
{
    return WithUniform(name, [&](GLint l) { glUniform1fARB(l, value); });
}

QSTATUS C3DShaderGL::SetVector2(const char* name, float x, float y)
{
    const GLfloat v[2] = {x, y};
    return WithUniform(name, [&](GLint l) { glUniform2fvARB(l, 1, v); });
}

QSTATUS C3DShaderGL::SetVector3(const char* name, float x, float y, float z)
{
    const GLfloat v[3] = {x, y, z};
    return WithUniform(name, [&](GLint l) { glUniform3fvARB(l, 1, v); });
}

QSTATUS C3DShaderGL::SetVector4(const char* name, float x, float y, float z, float w)
{
    const GLfloat v[4] = {x, y, z, w};
    // The 1 counts vectors, not floats: one four-component value is read from the array.
    return WithUniform(name, [&](GLint l) { glUniform4fvARB(l, 1, v); });
}
