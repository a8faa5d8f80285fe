// Shadow of the fixed-function states the OpenGL objects set around every draw. Objects switch
// states off and on again between draws (texture units cleared then applied, depth test restored
// after each object): the cache keeps the wanted value of each state and sends only what differs
// from the driver's state when something is drawn or cleared, so a run of objects with the same
// states costs no state change at all. Texture unit selection, bindings, environments and wrap
// modes are sent at once, skipped when unchanged.
#pragma once

#if !defined(QUALTRO_BACKEND_GL)
#error "OpenGL back-end header: include it only from targets that link Qualtro3D_GL"
#endif

#include <GL/glew.h>

#include <cstdint>

struct WorldContext;

// Capabilities of the context (not per texture unit).
enum CapabilityGL : uint8_t {
    CAP_FOG,
    CAP_ALPHA_TEST,
    CAP_BLEND,
    CAP_POINT_SPRITE,
    CAP_COLOR_MATERIAL,
    CAP_LIGHT0,
    CAP_LIGHT1,
    CAP_LIGHTING,
    CAP_DEPTH_TEST,
    CAP_CULL_FACE,
    CAP_COUNT
};

// Capabilities of each texture unit.
enum UnitCapabilityGL : uint8_t {
    UNIT_TEXTURE_2D,
    UNIT_GEN_S,
    UNIT_GEN_T,
    UNIT_GEN_R,
    UNIT_GEN_Q,
    UNIT_CAP_COUNT
};

// Texture environments Apply chooses between.
enum TexEnvGL : uint8_t {
    TEXENV_UNKNOWN,
    TEXENV_REPLACE,
    TEXENV_INTERPOLATE,
    TEXENV_MODULATE,
};

class CStateCacheGL {
public:
    static constexpr uint32_t kUnits = 4;

    // Everything unknown: each state is sent again the next time it is wanted, and a state not
    // wanted since is left as the driver has it (code outside the renderer may have set it).
    void Forget();

    // Wanted values, sent by Flush.
    void SetCapability(CapabilityGL cap, bool on) { m_caps[cap].want = on ? 1 : 0; }
    void SetUnitCapability(uint32_t unit, UnitCapabilityGL cap, bool on);
    void SetBlendFunc(GLenum src, GLenum dst);
    void SetDepthFunc(GLenum func) { m_depthFunc.want = func; }
    void SetDepthMask(bool write) { m_depthMask.want = write ? GL_TRUE : GL_FALSE; }
    void SetFrontFace(GLenum mode) { m_frontFace.want = mode; }
    void SetCullFace(GLenum side) { m_cullFace.want = side; }
    void SetPolygonMode(GLenum mode) { m_polygonMode.want = mode; }
    void SetColorControl(GLenum control) { m_colorControl.want = control; }
    // Wanted blend factors (GL_ZERO.. as wanted, or as last sent), kUnknown when not known.
    GLenum BlendSource() const;
    GLenum BlendDestination() const;

    // Sends every wanted state that differs from the driver's.
    void Flush();

    // Sent at once (texture unit selection is needed by the calls that follow).
    void ActiveTexture(uint32_t unit);
    // The selected unit (unit 0 is selected when none is known to be).
    uint32_t CurrentUnit();
    // Binds the 2D texture of the active unit.
    void BindTexture(GLuint name);
    // A deleted texture name is unbound by the driver wherever it was bound.
    void ForgetTexture(GLuint name);
    // The environment of the active unit.
    void TexEnv(TexEnvGL env);

    // Number of texture units in use (1 without multitexture).
    void SetUnitCount(uint32_t units) { m_nUnits = units == 0 ? 1 : (units > kUnits ? kUnits : units); }
    uint32_t UnitCount() const { return m_nUnits; }

    static constexpr GLenum kUnknown = 0xFFFFFFFFu;

private:
    struct SFlag {
        int8_t want;  // -1 unknown
        int8_t sent;
    };
    struct SValue {
        GLenum want;  // kUnknown
        GLenum sent;
        bool Pending() const { return want != kUnknown && want != sent; }
    };
    bool Pending(const SFlag& f) const { return f.want >= 0 && f.want != f.sent; }
    void SelectUnit(uint32_t unit);

    SFlag m_caps[CAP_COUNT];
    SFlag m_unitCaps[kUnits][UNIT_CAP_COUNT];
    SValue m_blendSrc, m_blendDst, m_depthFunc, m_depthMask, m_frontFace, m_cullFace, m_polygonMode, m_colorControl;
    GLenum m_nActiveUnit;  // kUnknown or 0..kUnits-1
    GLuint m_bound[kUnits];
    uint8_t m_boundKnown[kUnits];
    uint8_t m_env[kUnits];
    uint32_t m_nUnits;
};

// The cache of the context's renderer (a cache of its own when there is no OpenGL device).
CStateCacheGL& StateCacheGL(WorldContext* context);
