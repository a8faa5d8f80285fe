// Screen shaders: the transition effect that items dissolve through, the default effect meant to
// wrap the frame, and the bracket that keeps one of them current.
#pragma once

#include "HiddenObjects/src.v3/motion/ShaderEffects.h"
#include "Qualtro3D_ToolBox/ManagedWorld/ManagedObject.h"

class CChunk;
class CChunkDocument;

// Profile chunk of the shader manager (nothing is saved in it).
constexpr int32_t SHADER_PROFILE_CHUNK = 140000;

class CShaderManager : public CManagedObject {
public:
    explicit CShaderManager(WorldContext* context);
    ~CShaderManager() override;

    // The transition effect first: when it cannot load, the shared flag tells the fades to use
    // plain fades and loading goes on. Then the default effect, whose failure fails the load.
    QSTATUS Load() override;
    QSTATUS Release() override;
    QSTATUS LoadFromProfile(CChunk* chunk) { return QS_OK; }
    QSTATUS SaveToProfile(CChunkDocument* document, CChunk* chunk) { return QS_OK; }

    // The bracket of the screen shader around the frame (only with screen-shader support).
    void BeginFrame();
    void EndFrame();
    // Records the effect as current, ending the default one when it was (with support).
    void SetCurrent(CShaderEffect* effect);
    // Clears the current effect; the default one begins again when another was current.
    void EndCurrent();

    CShaderTransition* GetTransition() const { return m_pTransition; }
    CShaderDefault* GetDefault() const { return m_pDefault; }
    CShaderEffect* GetCurrent() const { return m_pCurrent; }

protected:
    bool ScreenShadersSupported() const;

    WorldContext* m_pContext;
    CShaderTransition* m_pTransition;
    CShaderDefault* m_pDefault;
    CShaderEffect* m_pCurrent;
};
