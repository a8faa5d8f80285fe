// Direct3D 9 shader: a vertex and a pixel shader compiled from one HLSL source ("vs_main" and
// "ps_main", profiles 2.0), their constant tables and the screen vertex declaration.
#pragma once

#if !defined(QUALTRO_BACKEND_DX90)
#error "Direct3D 9 back-end header: include it only from targets that link Qualtro3D_DX90"
#endif

#include <windows.h>
#include <d3d9.h>
#include <d3dx9.h>

#include "Qualtro3D/3DShader.h"

class C3DEngineDX90;

class C3DShaderDX90 : public C3DShader {
public:
    C3DShaderDX90(WorldContext* context, C3DEngineDX90* engine);
    ~C3DShaderDX90() override;

    QSTATUS Create() override;
    QSTATUS Release() override;
    void CopyScreenToTexture(C3DTexture* texture, int value) override;
    void Bind(C3DTexture* texture0, C3DTexture* texture1, C3DTexture* texture2) override;
    void Unbind() override;
    QSTATUS LoadFromAddress(const void* data, uint32_t size, const char16_t* name) override;
    QSTATUS LoadFromPacker(ResPacker* entry) override;
    QSTATUS LoadFromFile(const char16_t* path) override;
    QSTATUS SetFloat(const char* name, float value) override;
    QSTATUS SetVector2(const char* name, float x, float y) override;

    IDirect3DPixelShader9* m_pPixelShader;
    IDirect3DVertexShader9* m_pVertexShader;
    ID3DXConstantTable* m_pVertexConstants;
    ID3DXConstantTable* m_pPixelConstants;
    IDirect3DVertexDeclaration9* m_pDeclaration;
    C3DEngineDX90* m_pEngine;

private:
    // Compiles one entry point from the source text, or from the file when path is given.
    HRESULT Compile(const char* source, uint32_t size, const char16_t* path, const char* entry, const char* profile,
                    ID3DXBuffer** code, ID3DXConstantTable** constants);
    // Compiles and creates the pixel shader, the screen vertex declaration and the vertex shader
    // from a source text or a file.
    QSTATUS Build(const char* source, uint32_t size, const char16_t* path);
    void ReleaseDeviceObjects();
};
