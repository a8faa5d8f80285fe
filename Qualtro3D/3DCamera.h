// Camera: perspective, view and screen matrices from the world context, screen orientation.
#pragma once

#include "Qualtro3D/3DTypes.h"

struct WorldContext;

// The base does the matrix work; the virtual methods with empty bodies are there for a renderer to
// override. The context is not owned.
class C3DCamera : public CRoot {
public:
    explicit C3DCamera(WorldContext* context);
    ~C3DCamera() override {}

    virtual QSTATUS Create() { return QS_OK; }
    virtual QSTATUS Release() { return QS_OK; }
    // View matrix = inverse of the camera matrix.
    virtual QSTATUS Update();
    // Called by ComputeProjections after both matrices are written, so an override can read them
    // from the context.
    virtual void SetPerspectiveTransforms() {}
    virtual void SetScreenTransforms() {}
    virtual QSTATUS ApplyGamma() { return QS_OK; }
    virtual QSTATUS ResetView();
    virtual QSTATUS ComputeProjections();
    virtual QSTATUS SetScreenOrientation(int32_t mode);
    virtual float SetOrientation(int32_t mode);
    virtual QSTATUS ResetViewport();
    virtual QSTATUS SetViewport(int32_t x, int32_t y, int32_t width, int32_t height) { return QS_OK; }
    virtual QSTATUS ResetScissor() { return QS_OK; }
    virtual QSTATUS SetScissor(int32_t x, int32_t y, int32_t width, int32_t height) { return QS_OK; }

    int32_t GetOrientationMode() const { return m_nOrientation; }
    float GetOrientationAngle() const { return m_fAngle; }

    WorldContext* m_pContext;
    int32_t m_nOrientation;
    // In radians. SetOrientation changes it: modes 1 to 4 give 0, pi, -pi/2 and pi/2, and other
    // modes leave it.
    float m_fAngle;
    uint8_t m_bSwapped;
};
