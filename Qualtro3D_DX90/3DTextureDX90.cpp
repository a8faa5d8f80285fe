#include "Qualtro3D_DX90/3DTextureDX90.h"

#include <d3dx9.h>

#include "Qualtro3D/3DTextureRaw.h"
#include "Qualtro3D/3DWorld.h"
#include "Qualtro3D_DX90/DX90Device.h"

C3DTextureDX90::C3DTextureDX90(WorldContext* context) : C3DTexture(context), m_pTexture(nullptr) {}

C3DTextureDX90::~C3DTextureDX90()
{
    if (m_pTexture)
        m_pTexture->Release();
}

QSTATUS C3DTextureDX90::Create() { return QS_OK; }

QSTATUS C3DTextureDX90::Release()
{
    QSTATUS s = C3DTexture::Release();
    if (m_pTexture) {
        m_pTexture->Release();
        m_pTexture = nullptr;
    }
    return QFailed(s) ? QS_FAIL : QS_OK;
}

void C3DTextureDX90::Apply(uint32_t renderFlags, uint32_t stage)
{
    IDirect3DDevice9* dev = DeviceDX90(m_pContext);
    if (!dev)
        return;
    uint32_t type = m_nType;

    BOOL alpha = ((renderFlags & 0x8) && (type & TEXTYPE_ALPHA) && m_pContext->m_alpha.bCurrent) ? TRUE : FALSE;
    dev->SetRenderState(D3DRS_ALPHABLENDENABLE, alpha);
    dev->SetRenderState(D3DRS_ALPHATESTENABLE, alpha);

    dev->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    dev->SetRenderState(D3DRS_DESTBLEND, (type & TEXTYPE_ADDITIVE) ? D3DBLEND_ONE : D3DBLEND_INVSRCALPHA);

    if (renderFlags & 0x20000) {
        dev->SetTextureStageState(stage, D3DTSS_COLOROP, D3DTOP_MODULATE);
        dev->SetTextureStageState(stage, D3DTSS_COLORARG0, D3DTA_CURRENT);
        dev->SetTextureStageState(stage, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        dev->SetTextureStageState(stage, D3DTSS_COLORARG2, D3DTA_TFACTOR);
        dev->SetTextureStageState(stage, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
        dev->SetTextureStageState(stage, D3DTSS_ALPHAARG0, D3DTA_CURRENT);
        dev->SetTextureStageState(stage, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
        dev->SetTextureStageState(stage, D3DTSS_ALPHAARG2, D3DTA_TFACTOR);
    } else if ((type & TEXTYPE_MODULATE) || !(type & TEXTYPE_MULTIPLYADD)) {
        dev->SetTextureStageState(stage, D3DTSS_COLOROP, D3DTOP_MODULATE);
        dev->SetTextureStageState(stage, D3DTSS_COLORARG0, D3DTA_CURRENT);
        dev->SetTextureStageState(stage, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        dev->SetTextureStageState(stage, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
        dev->SetTextureStageState(stage, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
        dev->SetTextureStageState(stage, D3DTSS_ALPHAARG0, D3DTA_CURRENT);
        dev->SetTextureStageState(stage, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
        dev->SetTextureStageState(stage, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    } else {
        dev->SetTextureStageState(stage, D3DTSS_COLOROP, D3DTOP_MULTIPLYADD);
        dev->SetTextureStageState(stage, D3DTSS_COLORARG0, D3DTA_CURRENT);
        dev->SetTextureStageState(stage, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        dev->SetTextureStageState(stage, D3DTSS_COLORARG2, D3DTA_DIFFUSE | D3DTA_COMPLEMENT);
        dev->SetTextureStageState(stage, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
        dev->SetTextureStageState(stage, D3DTSS_ALPHAARG0, D3DTA_CURRENT);
        dev->SetTextureStageState(stage, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
        dev->SetTextureStageState(stage, D3DTSS_ALPHAARG2, D3DTA_CURRENT);
    }

    dev->SetSamplerState(stage, D3DSAMP_ADDRESSU, (type & TEXTYPE_WRAP_U) ? D3DTADDRESS_WRAP : D3DTADDRESS_CLAMP);
    dev->SetSamplerState(stage, D3DSAMP_ADDRESSV, (type & TEXTYPE_WRAP_V) ? D3DTADDRESS_WRAP : D3DTADDRESS_CLAMP);
    dev->SetSamplerState(stage, D3DSAMP_MIPFILTER, (type & TEXTYPE_MIP_POINT) ? D3DTEXF_POINT : D3DTEXF_LINEAR);

    D3DTEXTUREFILTERTYPE filter = D3DTEXF_LINEAR;
    if (type & TEXTYPE_FILTER_POINT)
        filter = D3DTEXF_POINT;
    else if (type & TEXTYPE_FILTER_LINEAR)
        filter = D3DTEXF_LINEAR;
    else if ((type & TEXTYPE_FILTER_ANISOTROPIC) && !(type & TEXTYPE_NO_ANISOTROPIC))
        filter = D3DTEXF_ANISOTROPIC;
    dev->SetSamplerState(stage, D3DSAMP_MAGFILTER, filter);
    dev->SetSamplerState(stage, D3DSAMP_MINFILTER, filter);

    dev->SetTexture(stage, m_pTexture);
}

void C3DTextureDX90::Bind(uint32_t stage)
{
    if (IDirect3DDevice9* dev = DeviceDX90(m_pContext))
        dev->SetTexture(stage, m_pTexture);
}

QSTATUS C3DTextureDX90::CopyFromScreen(int x, int y, int width, int height)
{
    IDirect3DDevice9* dev = DeviceDX90(m_pContext);
    if (!dev || !m_pTexture)
        return QS_FAIL;
    IDirect3DSurface9* target = nullptr;
    IDirect3DSurface9* level = nullptr;
    QSTATUS result = QS_FAIL;
    if (SUCCEEDED(dev->GetRenderTarget(0, &target)) && target &&
        SUCCEEDED(m_pTexture->GetSurfaceLevel(0, &level)) && level) {
        if (SUCCEEDED(D3DXLoadSurfaceFromSurface(level, nullptr, nullptr, target, nullptr, nullptr,
                                                 D3DX_FILTER_TRIANGLE | D3DX_FILTER_DITHER, 0)))
            result = QS_OK;
    }
    if (level)
        level->Release();
    if (target)
        target->Release();
    return result;
}

QSTATUS C3DTextureDX90::ReadPixels(C3DTextureRaw* out)
{
    D3DSURFACE_DESC desc;
    if (!out || !m_pTexture || FAILED(m_pTexture->GetLevelDesc(0, &desc)) ||
        (desc.Format != D3DFMT_X8R8G8B8 && desc.Format != D3DFMT_A8R8G8B8) || desc.Width > 0xFFFF ||
        desc.Height > 0xFFFF)
        return QS_FAIL;
    D3DLOCKED_RECT lr;
    if (FAILED(m_pTexture->LockRect(0, &lr, nullptr, D3DLOCK_READONLY)))
        return QS_FAIL;
    bool ok = QSucceeded(out->CreateFromPixels((uint16_t)desc.Width, (uint16_t)desc.Height, 24, nullptr)) &&
              out->m_pPixels;
    for (UINT y = 0; ok && y < desc.Height; y++) {
        const uint8_t* src = static_cast<const uint8_t*>(lr.pBits) + (size_t)y * lr.Pitch;
        uint8_t* dst = out->m_pPixels + (size_t)(desc.Height - 1 - y) * desc.Width * 3;
        for (UINT x = 0; x < desc.Width; x++) {
            dst[3 * x + 0] = src[4 * x + 2];
            dst[3 * x + 1] = src[4 * x + 1];
            dst[3 * x + 2] = src[4 * x + 0];
        }
    }
    m_pTexture->UnlockRect(0);
    return ok ? QS_OK : QS_FAIL;
}

QSTATUS C3DTextureDX90::WritePixels(uint32_t width, uint32_t height, uint32_t bitsPerPixel, const uint8_t* pixels)
{
    if (!pixels || height == 0)
        return QS_OK;
    D3DLOCKED_RECT lr;
    if (FAILED(m_pTexture->LockRect(0, &lr, nullptr, 0)))
        return QS_FAIL;
    // An 8-bit image of an alpha texture is a coverage mask, as the OpenGL renderer takes it.
    ConvertPixelsDX90(static_cast<uint8_t*>(lr.pBits), lr.Pitch, width, height, (int)bitsPerPixel, pixels,
                      (m_nType & TEXTYPE_ALPHA) != 0);
    if (FAILED(m_pTexture->UnlockRect(0)))
        return QS_FAIL;
    return QS_OK;
}

QSTATUS C3DTextureDX90::MakeFromRaw(uint32_t width, uint32_t height, uint32_t bitsPerPixel, const uint8_t* pixels,
                                    const char16_t* name)
{
    // A texture created empty only takes its name.
    if (width == 0 && height == 0 && bitsPerPixel == 0 && !pixels)
        return C3DTexture::MakeFromRaw(0, 0, 0, nullptr, name);

    // An unsupported depth fails before the texture in place is given up.
    D3DFORMAT format = TextureFormatDX90((int)bitsPerPixel);
    if (format == D3DFMT_UNKNOWN || width == 0 || height == 0 || width > 0xFFFF || height > 0xFFFF)
        return QS_FAIL;
    IDirect3DDevice9* dev = DeviceDX90(m_pContext);
    if (!dev)
        return QS_FAIL;

    m_nBitsPerPixel = (uint8_t)bitsPerPixel;
    m_nWidth = (uint16_t)width;
    m_nHeight = (uint16_t)height;
    if (m_pTexture) {
        m_pTexture->Release();
        m_pTexture = nullptr;
    }
    IDirect3DTexture9* texture = nullptr;
    if (FAILED(D3DXCreateTexture(dev, width, height, 1, 0, format, D3DPOOL_MANAGED, &texture)) || !texture)
        return QS_FAIL;
    // D3DX may pick another format or size; the rows are written only into the one asked for.
    D3DSURFACE_DESC desc;
    if (FAILED(texture->GetLevelDesc(0, &desc)) || desc.Format != format || desc.Width < width ||
        desc.Height < height) {
        texture->Release();
        return QS_FAIL;
    }
    m_pTexture = texture;
    if (QFailed(WritePixels(width, height, bitsPerPixel, pixels)))
        return QS_FAIL;
    return C3DTexture::MakeFromRaw(width, height, bitsPerPixel, pixels, name);
}

QSTATUS C3DTextureDX90::UpdateFromRaw(uint32_t width, uint32_t height, uint32_t bitsPerPixel,
                                      const uint8_t* pixels)
{
    if (!m_pTexture)
        return QS_FAIL;
    // The rows must fit the texture in place, in its own format.
    D3DSURFACE_DESC desc;
    if (FAILED(m_pTexture->GetLevelDesc(0, &desc)) || desc.Format != TextureFormatDX90((int)bitsPerPixel) ||
        width > desc.Width || height > desc.Height)
        return QS_FAIL;
    return WritePixels(width, height, bitsPerPixel, pixels);
}
