// OpenGL stencil shadows: the casters' volumes counted into the stencil buffer, then a screen
// quad darkening by the shadow colour's alpha where the count is not 0.
#pragma once

#if !defined(QUALTRO_BACKEND_GL)
#error "OpenGL back-end header: include it only from targets that link Qualtro3D_GL"
#endif

#include "Qualtro3D/3DStencilShadow.h"

class C3DStencilShadowGL : public C3DStencilShadow {
public:
    explicit C3DStencilShadowGL(WorldContext* context) : C3DStencilShadow(context) {}

    // Every caster in turn.
    QSTATUS Render() override;
    QSTATUS RenderCaster(uint32_t caster);
};
