// Direct3D 9 camera: device transforms, viewport, scissor and gamma ramp.
#pragma once

#if !defined(QUALTRO_BACKEND_DX90)
#error "Direct3D 9 back-end header: include it only from targets that link Qualtro3D_DX90"
#endif

#include <windows.h>
#include <d3d9.h>

#include "Qualtro3D/3DCamera.h"

// Holds no device pointer, so there is nothing here to update when the device is replaced.
class C3DCameraDX90 : public C3DCamera {
public:
    explicit C3DCameraDX90(WorldContext* context);

    void SetPerspectiveTransforms() override;
    void SetScreenTransforms() override;
    QSTATUS ApplyGamma() override;
    QSTATUS SetViewport(int32_t x, int32_t y, int32_t width, int32_t height) override;
    QSTATUS ResetScissor() override;
    QSTATUS SetScissor(int32_t x, int32_t y, int32_t width, int32_t height) override;

    // ApplyGamma rebuilds it from the context's gamma values before handing it to the device.
    D3DGAMMARAMP m_gammaRamp;

private:
    // Both matrices must be non-null: the engine copies them by value.
    void SetTransforms(const C3DMatrix* projection, const C3DMatrix* view);
};
