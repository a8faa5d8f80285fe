/*
 * Builds a pixel and vertex shader pair from HLSL source held in memory, in a packer entry or in a
 * file, and puts it on the device. Each Load method releases the previous pair and hands the
 * source to Build, which compiles the ps_main and vs_main entry points. Bind also publishes the
 * constant tables in the engine, where the object drawing code tests them to choose between shader
 * constants and fixed-function state; Unbind withdraws them. The engine only borrows those tables,
 * so they must be withdrawn before they are freed.
 */
#include "Qualtro3D_DX90/3DShaderDX90.h"

#include "Qualtro3D/3DTexture.h"
#include "Qualtro3D/3DWorld.h"
#include "Qualtro3D_DX90/3DEngineDX90.h"
#include "Qualtro3D_DX90/DX90Device.h"
#include "QualtroUtils/ResPacker.h"
#include "QualtroUtils/UtilsString.h"

namespace {

// The 24-byte vertex of the screen objects.
const D3DVERTEXELEMENT9 kScreenDeclaration[] = {
    {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
    {0, 12, D3DDECLTYPE_D3DCOLOR, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_COLOR, 0},
    {0, 16, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
    D3DDECL_END(),
};

// Takes the pointer by reference so that the caller's own variable is cleared, which makes a
// second release do nothing.
template <typename T> void SafeRelease(T*& p)
{
    if (p) {
        p->Release();
        p = nullptr;
    }
}

}  // namespace

C3DShaderDX90::C3DShaderDX90(WorldContext* context, C3DEngineDX90* engine)
    : C3DShader(context),
      m_pPixelShader(nullptr),
      m_pVertexShader(nullptr),
      m_pVertexConstants(nullptr),
      m_pPixelConstants(nullptr),
      m_pDeclaration(nullptr),
      m_pEngine(engine)
{
}

C3DShaderDX90::~C3DShaderDX90() { ReleaseDeviceObjects(); }

QSTATUS C3DShaderDX90::Create() { return QS_OK; }

void C3DShaderDX90::ReleaseDeviceObjects()
{
    // The engine must not keep tables that are about to be freed.
    if (m_pEngine) {
        // The comparison matters when another shader has been bound since: its table is then the
        // published one and must stay.
        if (m_pVertexConstants && m_pEngine->m_pVertexConstants == m_pVertexConstants)
            m_pEngine->m_pVertexConstants = nullptr;
        if (m_pPixelConstants && m_pEngine->m_pPixelConstants == m_pPixelConstants)
            m_pEngine->m_pPixelConstants = nullptr;
    }
    SafeRelease(m_pPixelShader);
    SafeRelease(m_pVertexShader);
    SafeRelease(m_pVertexConstants);
    SafeRelease(m_pPixelConstants);
    SafeRelease(m_pDeclaration);
}

// When the base class fails, the device objects are kept and the Load methods stop before building
// anything new.
QSTATUS C3DShaderDX90::Release()
{
    if (QFailed(C3DShader::Release()))
        return QS_FAIL;
    ReleaseDeviceObjects();
    return QS_OK;
}

void C3DShaderDX90::CopyScreenToTexture(C3DTexture* texture, int value)
{
    if (m_pPixelShader && texture)
        texture->CopyFromScreen(0, 1, 0, value);
}

// The vertex and pixel halves are bound independently, each only if it was built. Null textures
// are skipped, leaving their stage as it is.
void C3DShaderDX90::Bind(C3DTexture* texture0, C3DTexture* texture1, C3DTexture* texture2)
{
    IDirect3DDevice9* dev = DeviceDX90(m_pContext);
    if (!dev)
        return;
    if (m_pVertexShader) {
        if (m_pEngine)
            m_pEngine->m_pVertexConstants = m_pVertexConstants;
        // Describes the 24-byte screen vertex and takes the place of a vertex format; BeginDraw
        // leaves it alone while the pixel table is published.
        dev->SetVertexDeclaration(m_pDeclaration);
        dev->SetVertexShader(m_pVertexShader);
    }
    if (m_pPixelShader) {
        if (m_pEngine)
            m_pEngine->m_pPixelConstants = m_pPixelConstants;
        if (texture2)
            texture2->Apply(0x18C3F, 2);
        if (texture1)
            texture1->Apply(0x18C3F, 1);
        if (texture0)
            texture0->Apply(0x18C3F, 0);
        // Reads back what is really bound on the four stages, including stage 3, which Bind does
        // not set. The engine needs this list to restore the textures after an object's state
        // block has cleared them. Empty stages are stored as null.
        for (DWORD s = 0; s < 4; ++s) {
            IDirect3DBaseTexture9* t = nullptr;
            dev->GetTexture(s, &t);
            // Only the pointer is kept: the reference GetTexture added goes back at once.
            if (t)
                t->Release();
            if (m_pEngine)
                m_pEngine->m_pShaderTextures[s] = t;
        }
        dev->SetPixelShader(m_pPixelShader);
    }
}

// The tables are withdrawn even without a device, so later object draws return to fixed-function
// state. The vertex declaration is not reset here; the next BeginDraw replaces it through SetFVF.
void C3DShaderDX90::Unbind()
{
    IDirect3DDevice9* dev = DeviceDX90(m_pContext);
    if (dev)
        dev->SetVertexShader(nullptr);
    if (m_pEngine)
        m_pEngine->m_pVertexConstants = nullptr;
    if (dev)
        dev->SetPixelShader(nullptr);
    if (m_pEngine)
        m_pEngine->m_pPixelConstants = nullptr;
}

// A non-null path wins, and source and size are then unused. On success the caller owns the code
// buffer and the constant table.
HRESULT C3DShaderDX90::Compile(const char* source, uint32_t size, const char16_t* path, const char* entry,
                               const char* profile, ID3DXBuffer** code, ID3DXConstantTable** constants)
{
    ID3DXBuffer* errors = nullptr;
    HRESULT hr;
    if (path)
        hr = D3DXCompileShaderFromFileW(reinterpret_cast<LPCWSTR>(path), nullptr, nullptr, entry, profile, 0, code,
                                        &errors, constants);
    else
        hr = D3DXCompileShader(source, size, nullptr, nullptr, entry, profile, 0, code, &errors, constants);
    SafeRelease(errors);
    // Makes success imply a code buffer, which Build dereferences without testing.
    if (SUCCEEDED(hr) && !*code)
        hr = E_FAIL;
    return hr;
}

// Overwrites the member pointers without releasing them, so Release must run first, as the Load
// methods ensure. Whatever was created before a failing step stays in its member until the next
// Release or the destructor.
QSTATUS C3DShaderDX90::Build(const char* source, uint32_t size, const char16_t* path)
{
    IDirect3DDevice9* dev = DeviceDX90(m_pContext);
    if (!dev)
        return QS_FAIL;

    ID3DXBuffer* code = nullptr;
    if (FAILED(Compile(source, size, path, "ps_main", "ps_2_0", &code, &m_pPixelConstants)))
        return QS_FAIL;
    HRESULT hr = dev->CreatePixelShader(static_cast<const DWORD*>(code->GetBufferPointer()), &m_pPixelShader);
    // The device keeps its own copy of the bytecode. Clearing the pointer also readies it for the
    // vertex shader compile below.
    SafeRelease(code);
    if (FAILED(hr)) {
        m_pPixelShader = nullptr;
        return QS_FAIL;
    }
    if (FAILED(dev->CreateVertexDeclaration(kScreenDeclaration, &m_pDeclaration))) {
        m_pDeclaration = nullptr;
        return QS_FAIL;
    }
    if (FAILED(Compile(source, size, path, "vs_main", "vs_2_0", &code, &m_pVertexConstants)))
        return QS_FAIL;
    hr = dev->CreateVertexShader(static_cast<const DWORD*>(code->GetBufferPointer()), &m_pVertexShader);
    SafeRelease(code);
    if (FAILED(hr)) {
        m_pVertexShader = nullptr;
        return QS_FAIL;
    }
    return QS_OK;
}

QSTATUS C3DShaderDX90::LoadFromAddress(const void* data, uint32_t size, const char16_t* name)
{
    // The old shader goes first, so a call with bad arguments still leaves this object without
    // one.
    if (QFailed(Release()))
        return QS_FAIL;
    C3DShader::LoadFromAddress(data, size, name);
    if (!data || size == 0)
        return QS_FAIL;
    return Build(static_cast<const char*>(data), size, nullptr);
}

QSTATUS C3DShaderDX90::LoadFromPacker(ResPacker* entry)
{
    if (QFailed(Release()))
        return QS_FAIL;
    C3DShader::LoadFromPacker(entry);
    char* source = nullptr;
    uint32_t size = 0;
    QSTATUS result = ReadPackerSource(entry, &source, &size);
    if (QFailed(result))
        return result;
    result = Build(source, size, nullptr);
    // The source text is needed only during compilation and is freed whether or not Build
    // succeeded.
    QFREE(source);
    return result;
}

QSTATUS C3DShaderDX90::LoadFromFile(const char16_t* path)
{
    if (QFailed(Release()))
        return QS_FAIL;
    C3DShader::LoadFromFile(path);
    // A null path would make Compile fall back to its in-memory source, which is null here.
    if (!path || !*path)
        return QS_FAIL;
    return Build(nullptr, 0, path);
}

// Writes through the pixel shader's table only; vertex shader constants are not reached this way.
// The value goes straight to the device and is not kept here, so it must be set again once other
// code has overwritten the constants.
QSTATUS C3DShaderDX90::SetFloat(const char* name, float value)
{
    IDirect3DDevice9* dev = DeviceDX90(m_pContext);
    if (!m_pPixelShader || !m_pPixelConstants || !dev)
        return QS_FAIL;
    return FAILED(m_pPixelConstants->SetFloat(dev, name, value)) ? QS_FAIL : QS_OK;
}

QSTATUS C3DShaderDX90::SetVector2(const char* name, float x, float y)
{
    IDirect3DDevice9* dev = DeviceDX90(m_pContext);
    if (!m_pPixelShader || !m_pPixelConstants || !dev)
        return QS_FAIL;
    // The table takes four components, so the pair is padded: (0.5, 0.25) is passed as (0.5, 0.25,
    // 0, 0).
    D3DXVECTOR4 v(x, y, 0.0f, 0.0f);
    return FAILED(m_pPixelConstants->SetVector(dev, name, &v)) ? QS_FAIL : QS_OK;
}
