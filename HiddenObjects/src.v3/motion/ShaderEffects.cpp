/*
 * Loads, binds and releases the default and transition shaders. LoadShader picks the Direct3D 9 or
 * OpenGL source by the running renderer, and the effects bind the result when they begin.
 * Beginning an effect reports it to the manager before binding; End unbinds and then reports back,
 * which lets the manager switch to and from the default effect. A missing shader is a normal
 * state, so the drawing calls test for it.
 */
#include "HiddenObjects/src.v3/motion/ShaderEffects.h"

#include "HiddenObjects/src.v3/motion/ShaderManager.h"
#include "Qualtro3D/3DEngine.h"
#include "Qualtro3D/3DShader.h"
#include "Qualtro3D/3DTexture.h"
#include "Qualtro3D_ToolBox/ManagedWorld/AutoLoaders.h"
#include "QualtroUtils/UtilsParameters.h"
#include "QualtroUtils/UtilsString.h"

namespace {

const char16_t* const kSection = u"SHADER";

// 1 / v, or 0 for an empty span.
float Reciprocal(float v)
{
    // A rectangle of no width or height gives scale 0 instead of a division by zero.
    return v != 0.0f ? 1.0f / v : 0.0f;
}

}  // namespace

CShaderEffect::CShaderEffect(WorldContext* context, CShaderManager* manager, uint32_t mode)
    : m_pContext(context), m_pManager(manager), m_nMode(mode), m_pShader(nullptr)
{
}

CShaderEffect::~CShaderEffect() {}

// Success does not prove that a shader exists: without shader support the result is QS_OK and
// m_pShader stays null. The flag separates an unsuitable renderer from the other failures, which
// leave it false.
QSTATUS CShaderEffect::LoadShader(const char16_t* dxKey, const char16_t* dxDefault, const char16_t* glKey,
                                  const char16_t* glDefault, bool* noShaderKind)
{
    *noShaderKind = false;
    C3DEngine* engine = m_pContext->m_p3DEngine;
    if (!engine)
        return QS_FAIL;
    if (QFailed(engine->IsShaderSupported()))
        return QS_OK;
    const ModuleDescriptor* renderer = m_pContext->m_module3D.m_pDescriptor;
    // Without a descriptor the count stands in as a kind that matches neither renderer.
    uint32_t kind = renderer ? renderer->m_nId : (uint32_t)RENDERER_COUNT;
    if (kind != RENDERER_DX9 && kind != RENDERER_GL) {
        *noShaderKind = true;
        return QS_FAIL;
    }
    m_pShader = engine->CreateShader(1);
    if (!m_pShader)
        return QS_FAIL;
    bool gl = kind == RENDERER_GL;
    return AutoLoadShaderFromParam(LOAD_SOURCE_PACKER, m_pShader, kSection, gl ? glKey : dxKey,
                                   gl ? glDefault : dxDefault, m_pContext->m_pAppParams, m_pContext);
}

// The pointer is cleared even without an engine, so a repeated call deletes nothing twice.
QSTATUS CShaderEffect::Release()
{
    C3DEngine* engine = m_pContext->m_p3DEngine;
    if (m_pShader && engine)
        engine->DeleteShader(m_pShader);
    m_pShader = nullptr;
    return QS_OK;
}

// Unbinding must come first: EndCurrent may bind the default shader, and the opposite order would
// unbind that one again.
void CShaderEffect::End()
{
    if (m_pShader)
        m_pShader->Unbind();
    if (m_pManager)
        m_pManager->EndCurrent();
}

// ---------------------------------------------------------------------------------------------

CShaderDefault::CShaderDefault(WorldContext* context, CShaderManager* manager)
    : CShaderEffect(context, manager, SHADER_EFFECT_DEFAULT)
{
}

QSTATUS CShaderDefault::Load()
{
    bool noShaderKind;
    return LoadShader(u"SHADER_DEFAULT_DX_PATH", u"default.dx.frag", u"SHADER_DEFAULT_GL_PATH", u"default.gl.frag",
                      &noShaderKind);
}

void CShaderDefault::Begin()
{
    if (m_pManager)
        m_pManager->SetCurrent(this);
    if (m_pShader)
        m_pShader->Bind(nullptr, nullptr, nullptr);
}

// ---------------------------------------------------------------------------------------------

CShaderTransition::CShaderTransition(WorldContext* context, CShaderManager* manager)
    : CShaderEffect(context, manager, SHADER_EFFECT_TRANSITION),
      m_pNoise(nullptr),
      m_pControl(nullptr),
      m_fBorderWidth(0.4f),
      m_fNoiseAmplitude(1.0f)
{
}

QSTATUS CShaderTransition::Load()
{
    WorldContext* ctx = m_pContext;
    bool noShaderKind;
    QSTATUS result = LoadShader(u"SHADER_TRANSITION_DX_PATH", u"transition.dx.frag", u"SHADER_TRANSITION_GL_PATH",
                                u"transition.gl.frag", &noShaderKind);
    if (noShaderKind)
        WriteLog(ctx->m_szLogPath, 0, u"# CShaderTransition::Load - no compatible shader implemented!\n");
    // Also leaves with success when shaders are unsupported, before any texture is created.
    if (QFailed(result) || !m_pShader)
        return result;
    C3DEngine* engine = ctx->m_p3DEngine;
    CParameters* app = ctx->m_pAppParams;
    m_pNoise = engine->CreateTexture(TEXFLAG_SHARED, TEXTYPE_SPRITE);
    m_pControl = engine->CreateTexture(TEXFLAG_SHARED, TEXTYPE_SPRITE);
    // A failure here leaves the shader and any created texture in place; the manager answers a
    // failed load by calling Release, which deletes them.
    if (!m_pNoise || !m_pControl ||
        QFailed(AutoLoadTextureFromParam(LOAD_SOURCE_PACKER, m_pNoise, kSection, u"SHADER_NOISE_TEXTURE_PATH",
                                         u"transition_noise.png", app, ctx)) ||
        QFailed(AutoLoadTextureFromParam(LOAD_SOURCE_PACKER, m_pControl, kSection, u"SHADER_CONTROL_TEXTURE_PATH",
                                         u"transition_con_b.png", app, ctx)))
        return QS_FAIL;
    // The member defaults are repeated as fallbacks, for missing parameters as well as a missing
    // key.
    m_fBorderWidth = app ? app->GetFloat(kSection, u"SHADER_TRANSITION_BORDER_WIDTH", 0.4f) : 0.4f;
    m_fNoiseAmplitude = app ? app->GetFloat(kSection, u"SHADER_TRANSITION_NOISE_AMP", 1.0f) : 1.0f;
    return QS_OK;
}

QSTATUS CShaderTransition::Release()
{
    C3DEngine* engine = m_pContext->m_p3DEngine;
    if (engine) {
        if (m_pNoise)
            engine->DeleteTexture(m_pNoise, true);
        if (m_pControl)
            engine->DeleteTexture(m_pControl, true);
    }
    m_pNoise = m_pControl = nullptr;
    return CShaderEffect::Release();
}

// SetCurrent may end the default effect and unbind its shader, so it has to run before Bind. The
// effect becomes current even without a shader, which keeps a later End balanced.
void CShaderTransition::SetParameters(float t, float x0, float y0, float x1, float y1)
{
    if (m_pManager)
        m_pManager->SetCurrent(this);
    if (!m_pShader)
        return;
    m_pShader->Bind(nullptr, m_pNoise, m_pControl);
    // The vertical axis is flipped, so the lower corner comes from y1: with y0 = 0.2 and y1 = 0.6
    // the origin is 0.4 and the vertical scale 1 / 0.4 = 2.5.
    m_pShader->SetVector2("u_min_pos", x0, 1.0f - y1);
    m_pShader->SetVector2("u_pos_scale", Reciprocal(x1 - x0), Reciprocal(y1 - y0));
    // The ratio runs against progress: t = 0.25 sends 0.75, and t = 1 sends 0.
    m_pShader->SetFloat("u_trans_ratio", 1.0f - t);
    // The default width 0.4 gives 2.5; a width of zero or less falls back to 1.
    m_pShader->SetFloat("u_border_factor", m_fBorderWidth > 0.0f ? 1.0f / m_fBorderWidth : 1.0f);
    m_pShader->SetFloat("u_noise_amp", m_fNoiseAmplitude);
    m_pShader->SetFloat("u_recip_screen_width", Reciprocal((float)m_pContext->m_nVirtualWidth));
    m_pShader->SetFloat("u_recip_screen_height", Reciprocal((float)m_pContext->m_nVirtualHeight));
}
