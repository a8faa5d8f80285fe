// OpenGL camera: projection matrices, viewport and scissor (rows counted from the bottom); no
// gamma ramp in this renderer.
#pragma once

#if !defined(QUALTRO_BACKEND_GL)
#error "OpenGL back-end header: include it only from targets that link Qualtro3D_GL"
#endif

#include "Qualtro3D/3DCamera.h"

class C3DCameraGL : public C3DCamera {
public:
    explicit C3DCameraGL(WorldContext* context) : C3DCamera(context) {}

    // Load the projection; the view is loaded into the model-view matrix by BeginScene.
    void SetPerspectiveTransforms() override;
    void SetScreenTransforms() override;
    QSTATUS ApplyGamma() override { return QS_OK; }
    // (x, y) is the top-left corner in back-buffer pixels, as for the Direct3D 9 camera.
    QSTATUS SetViewport(int32_t x, int32_t y, int32_t width, int32_t height) override;
    QSTATUS ResetScissor() override;
    QSTATUS SetScissor(int32_t x, int32_t y, int32_t width, int32_t height) override;
};
