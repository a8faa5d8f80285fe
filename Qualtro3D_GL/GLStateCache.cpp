/*
 * Holds back OpenGL state changes until a flush, so repeated or reversed settings between draws
 * need not reach the driver. A cached setting has a wanted and a sent value: setters change the
 * wanted one, and Flush sends what is pending and marks it sent. Unit selection, bindings and
 * texture environments go out when called, unless the cache knows they already hold. Code that
 * calls OpenGL directly has to flush before and forget after, or the cache would skip calls that
 * are needed.
 */
#include "Qualtro3D_GL/GLStateCache.h"

#include <initializer_list>

#include "Qualtro3D_GL/GLDevice.h"

namespace {

// Indexed by the CAP_ values, so the order must match that enum; a mismatch would still compile
// and switch the wrong capability.
const GLenum kCapabilities[CAP_COUNT] = {
    GL_FOG, GL_ALPHA_TEST, GL_BLEND, GL_POINT_SPRITE, GL_COLOR_MATERIAL,
    GL_LIGHT0, GL_LIGHT1, GL_LIGHTING, GL_DEPTH_TEST, GL_CULL_FACE,
};

// Indexed by the UNIT_ values in the same way.
const GLenum kUnitCapabilities[UNIT_CAP_COUNT] = {
    GL_TEXTURE_2D, GL_TEXTURE_GEN_S, GL_TEXTURE_GEN_T, GL_TEXTURE_GEN_R, GL_TEXTURE_GEN_Q,
};

void SendCapability(GLenum cap, bool on)
{
    if (on)
        glEnable(cap);
    else
        glDisable(cap);
}

}  // namespace

// Drops wanted values as well as sent ones, so anything not flushed is lost and a state goes out
// again only after someone sets it.
void CStateCacheGL::Forget()
{
    for (SFlag& f : m_caps)
        f = {-1, -1};
    for (auto& unit : m_unitCaps)
        for (SFlag& f : unit)
            f = {-1, -1};
    for (SValue* v : {&m_blendSrc, &m_blendDst, &m_depthFunc, &m_depthMask, &m_frontFace, &m_cullFace, &m_polygonMode,
                      &m_colorControl})
        *v = {kUnknown, kUnknown};
    m_nActiveUnit = kUnknown;
    // Covers all the slots, not just the units in use, because the unit count can change later.
    for (uint32_t u = 0; u < kUnits; ++u) {
        m_bound[u] = 0;
        m_boundKnown[u] = 0;
        m_env[u] = TEXENV_UNKNOWN;
    }
    // A zero-initialised cache has no units yet; with 0, even requests for unit 0 would be
    // ignored.
    if (m_nUnits == 0)
        m_nUnits = 1;
}

void CStateCacheGL::SetUnitCapability(uint32_t unit, UnitCapabilityGL cap, bool on)
{
    // A unit beyond the count is ignored without an error.
    if (unit < m_nUnits)
        m_unitCaps[unit][cap].want = on ? 1 : 0;
}

void CStateCacheGL::SetBlendFunc(GLenum src, GLenum dst)
{
    m_blendSrc.want = src;
    m_blendDst.want = dst;
}

// The wanted factor comes first, then the one last sent; kUnknown means that neither was ever set
// since the last Forget.
GLenum CStateCacheGL::BlendSource() const { return m_blendSrc.want != kUnknown ? m_blendSrc.want : m_blendSrc.sent; }

GLenum CStateCacheGL::BlendDestination() const
{
    return m_blendDst.want != kUnknown ? m_blendDst.want : m_blendDst.sent;
}

void CStateCacheGL::SelectUnit(uint32_t unit)
{
    // With a single unit nothing is selected or recorded, so callers test the unit count before
    // relying on m_nActiveUnit.
    if (m_nUnits > 1 && glActiveTextureARB && m_nActiveUnit != unit) {
        glActiveTextureARB(GL_TEXTURE0_ARB + unit);
        m_nActiveUnit = unit;
    }
}

void CStateCacheGL::Flush()
{
    for (uint32_t c = 0; c < CAP_COUNT; ++c)
        if (Pending(m_caps[c])) {
            SendCapability(kCapabilities[c], m_caps[c].want != 0);
            m_caps[c].sent = m_caps[c].want;
        }
    // Sending a unit's capabilities changes the selected unit, so the current one is saved here
    // and selected again after the loop. If it was unknown, the last unit touched stays selected
    // and is now known.
    GLenum activeUnit = m_nActiveUnit;
    for (uint32_t u = 0; u < m_nUnits; ++u)
        for (uint32_t c = 0; c < UNIT_CAP_COUNT; ++c) {
            SFlag& f = m_unitCaps[u][c];
            if (!Pending(f))
                continue;
            SelectUnit(u);
            SendCapability(kUnitCapabilities[c], f.want != 0);
            f.sent = f.want;
        }
    // Calls after the flush address the unit selected before it.
    if (activeUnit != kUnknown)
        SelectUnit(activeUnit);
    // glBlendFunc takes both factors together, so a change to one resends the other with it.
    // Afterwards both count as wanted and sent.
    if (m_blendSrc.Pending() || m_blendDst.Pending()) {
        GLenum src = BlendSource(), dst = BlendDestination();
        // One factor never set: the driver's current one.
        GLint current = 0;
        if (src == kUnknown) {
            glGetIntegerv(GL_BLEND_SRC, &current);
            src = (GLenum)current;
        }
        if (dst == kUnknown) {
            glGetIntegerv(GL_BLEND_DST, &current);
            dst = (GLenum)current;
        }
        glBlendFunc(src, dst);
        m_blendSrc = {src, src};
        m_blendDst = {dst, dst};
    }
    if (m_depthFunc.Pending()) {
        glDepthFunc(m_depthFunc.want);
        m_depthFunc.sent = m_depthFunc.want;
    }
    if (m_depthMask.Pending()) {
        glDepthMask((GLboolean)m_depthMask.want);
        m_depthMask.sent = m_depthMask.want;
    }
    if (m_frontFace.Pending()) {
        glFrontFace(m_frontFace.want);
        m_frontFace.sent = m_frontFace.want;
    }
    if (m_cullFace.Pending()) {
        glCullFace(m_cullFace.want);
        m_cullFace.sent = m_cullFace.want;
    }
    if (m_polygonMode.Pending()) {
        glPolygonMode(GL_FRONT_AND_BACK, m_polygonMode.want);
        m_polygonMode.sent = m_polygonMode.want;
    }
    if (m_colorControl.Pending()) {
        glLightModeli(GL_LIGHT_MODEL_COLOR_CONTROL, (GLint)m_colorControl.want);
        m_colorControl.sent = m_colorControl.want;
    }
}

// Takes effect at once, because binding and environment calls that follow act on the selected
// unit.
void CStateCacheGL::ActiveTexture(uint32_t unit)
{
    if (unit < m_nUnits)
        SelectUnit(unit);
}

uint32_t CStateCacheGL::CurrentUnit()
{
    if (m_nUnits == 1)
        return 0;
    // Selecting unit 0 makes the answer true for the driver as well. If the selection cannot be
    // made, 0 is still returned.
    if (m_nActiveUnit == kUnknown)
        SelectUnit(0);
    return m_nActiveUnit == kUnknown ? 0 : m_nActiveUnit;
}

void CStateCacheGL::BindTexture(GLuint name)
{
    uint32_t unit = (m_nUnits > 1 && m_nActiveUnit != kUnknown) ? m_nActiveUnit : 0;
    // With several units and none known to be selected, the binding's unit is not known either.
    bool known = m_nUnits == 1 || m_nActiveUnit != kUnknown;
    // The bind is skipped only when both the unit and its binding are known. After Forget with
    // several units, each call binds and nothing is recorded until a unit is selected.
    if (known && m_boundKnown[unit] && m_bound[unit] == name)
        return;
    glBindTexture(GL_TEXTURE_2D, name);
    if (known) {
        m_bound[unit] = name;
        m_boundKnown[unit] = 1;
    }
}

// The name may be bound on several units, so each slot is checked; its next bind is then sent even
// if the number is the same.
void CStateCacheGL::ForgetTexture(GLuint name)
{
    for (uint32_t u = 0; u < kUnits; ++u)
        if (m_bound[u] == name)
            m_boundKnown[u] = 0;
}

void CStateCacheGL::TexEnv(TexEnvGL env)
{
    // The environment belongs to the unit, so it is remembered per unit and, as with bindings,
    // only while the selected unit is known.
    bool known = m_nUnits == 1 || m_nActiveUnit != kUnknown;
    uint32_t unit = known && m_nUnits > 1 ? m_nActiveUnit : 0;
    if (known && m_env[unit] == env)
        return;
    switch (env) {
    case TEXENV_REPLACE:
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
        break;
    case TEXENV_INTERPOLATE:
        // previous x primary + texture x (1 - primary)
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
        glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB, GL_INTERPOLATE);
        glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_RGB, GL_PREVIOUS);
        glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE1_RGB, GL_TEXTURE);
        glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE2_RGB, GL_PRIMARY_COLOR);
        glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_RGB, GL_SRC_COLOR);
        glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND1_RGB, GL_SRC_COLOR);
        glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND2_RGB, GL_SRC_COLOR);
        break;
    case TEXENV_MODULATE:
        // This mode alone decides the result; the combine values below count only under
        // GL_COMBINE, and the interpolate case sets its own.
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
        glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB, GL_MODULATE);
        glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_RGB, GL_TEXTURE);
        glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_RGB, GL_SRC_COLOR);
        break;
    // Returns before the record below, so a unit's known environment is not overwritten.
    case TEXENV_UNKNOWN: return;
    }
    if (known)
        m_env[unit] = env;
}

CStateCacheGL& StateCacheGL(WorldContext* context)
{
    SRenderDeviceGL* device = RenderDeviceGL(context);
    if (device) {
        // Units follow the multitexture flag and entry point as they are now.
        device->state.SetUnitCount(HasMultiTextureGL(context) ? CStateCacheGL::kUnits : 1);
        return device->state;
    }
    // Without a device, callers share this one cache and need no null check. It is built on first
    // use with one unit and nothing known.
    static CStateCacheGL detached = [] {
        CStateCacheGL c{};
        c.Forget();
        return c;
    }();
    return detached;
}
