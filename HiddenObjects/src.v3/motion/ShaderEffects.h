// Full-screen shader effects: the default screen shader meant to wrap the whole frame, and the
// transition shader that dissolves single items through a noise texture.
#pragma once

#include <cstdint>

#include "QualtroUtils/UtilsTypes.h"

struct WorldContext;
class C3DShader;
class C3DTexture;
class CShaderManager;

enum : uint32_t { SHADER_EFFECT_DEFAULT = 1, SHADER_EFFECT_TRANSITION = 2 };

class CShaderEffect : public CRoot {
public:
    CShaderEffect(WorldContext* context, CShaderManager* manager, uint32_t mode);
    ~CShaderEffect() override;

    virtual QSTATUS Load() = 0;
    // Deletes the engine shader (and the effect's textures).
    virtual QSTATUS Release();
    virtual void Begin() {}
    // Unbinds the shader, then hands the screen back to the manager.
    virtual void End();

    uint32_t GetMode() const { return m_nMode; }
    C3DShader* GetShader() const { return m_pShader; }

protected:
    // Without shader support: nothing, and success. Otherwise the engine shader from the pack, by
    // the renderer's kind (Direct3D 9 or OpenGL key); another kind fails.
    QSTATUS LoadShader(const char16_t* dxKey, const char16_t* dxDefault, const char16_t* glKey,
                       const char16_t* glDefault, bool* noShaderKind);

    WorldContext* m_pContext;
    CShaderManager* m_pManager;
    uint32_t m_nMode;
    C3DShader* m_pShader;
};

class CShaderDefault : public CShaderEffect {
public:
    CShaderDefault(WorldContext* context, CShaderManager* manager);
    QSTATUS Load() override;
    // Makes itself current and binds its shader without textures.
    void Begin() override;
};

class CShaderTransition : public CShaderEffect {
public:
    CShaderTransition(WorldContext* context, CShaderManager* manager);
    QSTATUS Load() override;
    QSTATUS Release() override;
    // Makes itself current, binds the shader with the noise (stage 1) and control (stage 2)
    // textures and sets the uniforms for progress t over the rectangle (x0, y0)-(x1, y1) in
    // screen fractions.
    void SetParameters(float t, float x0, float y0, float x1, float y1);

    C3DTexture* GetNoiseTexture() const { return m_pNoise; }
    C3DTexture* GetControlTexture() const { return m_pControl; }
    float GetBorderWidth() const { return m_fBorderWidth; }
    float GetNoiseAmplitude() const { return m_fNoiseAmplitude; }

protected:
    C3DTexture* m_pNoise;
    C3DTexture* m_pControl;
    float m_fBorderWidth;
    float m_fNoiseAmplitude;
};
