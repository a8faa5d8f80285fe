// Screenshot: a copy of the back buffer drawn over the whole screen while it fades out; and the
// display gamma ramp (saved at start, set from a brightness level, restored at the end).
#pragma once

#include <cstdint>

#include "Qualtro3D_ToolBox/ManagedWorld/ManagedObject.h"

struct WorldContext;
class C3DObject;
class C3DTexture;
class C3DTextureRaw;

class CScreenshot : public CManagedObject {
public:
    explicit CScreenshot(WorldContext* context);
    ~CScreenshot() override;

    QSTATUS Release() override;
    // Builds the texture and the four quads for the current real screen size.
    QSTATUS UpdateComponents() override { return Load(); }
    QSTATUS Update() override;
    void Render() override;
    virtual QSTATUS Init(uint32_t flags);

    QSTATUS Load() override;
    void DrawWithAlpha(uint32_t alpha);
    void Capture(int x, int y, int width, int height);
    // The last capture as a 24-bit image of the captured size (bottom row first).
    QSTATUS ReadCapture(C3DTextureRaw* out);
    void RestartFade() { m_fAlpha = 1.0f; }

    float GetAlpha() const { return m_fAlpha; }
    // A capture that is not a transition's puts back the fade it found.
    void SetAlpha(float alpha) { m_fAlpha = alpha; }
    C3DTexture* GetTexture() const { return m_pTexture; }
    C3DObject* GetMesh() const { return m_pMesh; }
    uint16_t GetCapturedWidth() const { return m_nWidth; }
    uint16_t GetCapturedHeight() const { return m_nHeight; }

protected:
    WorldContext* m_pContext;
    uint32_t m_nFlags;
    uint16_t m_nWidth;
    uint16_t m_nHeight;
    float m_fAlpha;
    float m_fFadeSpeed;
    C3DObject* m_pMesh;
    C3DTexture* m_pTexture;
};

// Gamma ramp: three channels of 256 16-bit entries.
struct SGammaRamp {
    uint16_t red[256];
    uint16_t green[256];
    uint16_t blue[256];
};

// Device ramp access (Windows only; elsewhere both fail).
bool PlatformGetGammaRamp(SGammaRamp* ramp);
bool PlatformSetGammaRamp(const SGammaRamp* ramp);

constexpr uint32_t GAMMA_CURRENT_LEVEL = 0xFFFF;

class CGammaRamp : public CRoot {
public:
    // platform: the managed world's platform row (0 is WIN32).
    CGammaRamp(WorldContext* context, int32_t platform);
    ~CGammaRamp() override {}

    virtual QSTATUS Load()
    {
        SaveRamp();
        return QS_OK;
    }
    virtual QSTATUS Release()
    {
        RestoreRamp();
        return QS_OK;
    }

    QSTATUS SaveRamp();
    // The system's answer: non-zero when the ramp was set.
    int32_t RestoreRamp();
    // Level 0..255 (higher values are 255); GAMMA_CURRENT_LEVEL re-applies the current level.
    int32_t SetGamma(uint32_t level);
    // Entry i of each channel for a level: i x (level + 128), at most 0xFFFF.
    static void BuildRamp(uint32_t level, SGammaRamp* ramp);

    uint16_t GetLevel() const { return m_nLevel; }
    bool IsSaved() const { return m_bSaved != 0; }

protected:
    WorldContext* m_pContext;
    int32_t m_nPlatform;
    uint16_t m_nLevel;
    uint8_t m_bSaved;
    SGammaRamp m_saved;
};
