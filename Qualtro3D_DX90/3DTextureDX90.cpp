/*
 * Holds one Direct3D 9 texture with a single level and moves it between two pools as its use
 * changes. MakeFromRaw creates it managed and fills it through WritePixels; CopyFromScreen may
 * turn it into a render target through SwitchPool, and UpdateFromRaw turns it back before writing.
 * m_bScreenTarget must match the pool m_pTexture lives in, because ReadLevel picks its way of
 * reading by it. Apply sets blending, stage and sampler states from the type bits, while Bind sets
 * the texture alone.
 */
#include "Qualtro3D_DX90/3DTextureDX90.h"

#include <d3dx9.h>

#include <cstring>

#include "Qualtro3D/3DTextureRaw.h"
#include "Qualtro3D/3DWorld.h"
#include "Qualtro3D_DX90/3DEngineDX90.h"
#include "Qualtro3D_DX90/DX90Device.h"

C3DTextureDX90::C3DTextureDX90(WorldContext* context)
    : C3DTexture(context), m_pTexture(nullptr), m_bScreenTarget(false)
{
}

C3DTextureDX90::~C3DTextureDX90()
{
    if (m_pTexture)
        m_pTexture->Release();
}

QSTATUS C3DTextureDX90::Create() { return QS_OK; }

// The device texture is dropped even when the base class fails to release; that failure is then
// returned.
QSTATUS C3DTextureDX90::Release()
{
    QSTATUS s = C3DTexture::Release();
    if (m_pTexture) {
        m_pTexture->Release();
        m_pTexture = nullptr;
    }
    m_bScreenTarget = false;
    return QFailed(s) ? QS_FAIL : QS_OK;
}

void C3DTextureDX90::Apply(uint32_t renderFlags, uint32_t stage)
{
    IDirect3DDevice9* dev = DeviceDX90(m_pContext);
    if (!dev)
        return;
    uint32_t type = m_nType;

    // Blending and alpha testing go on together, and need all three: render flag 0x8, the alpha
    // bit of the type and the context's current alpha switch.
    BOOL alpha = ((renderFlags & 0x8) && (type & TEXTYPE_ALPHA) && m_pContext->m_alpha.bCurrent) ? TRUE : FALSE;
    dev->SetRenderState(D3DRS_ALPHABLENDENABLE, alpha);
    dev->SetRenderState(D3DRS_ALPHATESTENABLE, alpha);

    dev->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    dev->SetRenderState(D3DRS_DESTBLEND, (type & TEXTYPE_ADDITIVE) ? D3DBLEND_ONE : D3DBLEND_INVSRCALPHA);

    // This flag wins over the type bits: the texture is multiplied by the device-wide texture
    // factor instead of the vertex colour.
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
        // Modulating is also the default when neither type bit is set, and it wins when both are.
        // ARG0 is not read by a two-operand MODULATE.
        dev->SetTextureStageState(stage, D3DTSS_COLOROP, D3DTOP_MODULATE);
        dev->SetTextureStageState(stage, D3DTSS_COLORARG0, D3DTA_CURRENT);
        dev->SetTextureStageState(stage, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        dev->SetTextureStageState(stage, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
        dev->SetTextureStageState(stage, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
        dev->SetTextureStageState(stage, D3DTSS_ALPHAARG0, D3DTA_CURRENT);
        dev->SetTextureStageState(stage, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
        dev->SetTextureStageState(stage, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    } else {
        // MULTIPLYADD gives ARG0 + ARG1 * ARG2, here current + texture * (1 - diffuse): 0.2
        // current, 0.5 texture and 0.4 diffuse give 0.2 + 0.5 * 0.6 = 0.5.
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

    // Point wins over linear, and linear over anisotropic. With no filter bit, or with anisotropic
    // vetoed by its NO bit, the result is linear.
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

// The replacement is built and checked in full before the old texture is let go, so each false
// return leaves the object as it was. A true return does not promise that the texels were kept: if
// they cannot be read, the switch still goes ahead.
bool C3DTextureDX90::SwitchPool(bool screenTarget, bool keepTexels)
{
    IDirect3DDevice9* dev = DeviceDX90(m_pContext);
    D3DSURFACE_DESC desc;
    // A texture already in the wanted pool succeeds at once, even with no device or no texture.
    if (screenTarget == m_bScreenTarget)
        return true;
    if (!dev || !m_pTexture || FAILED(m_pTexture->GetLevelDesc(0, &desc)))
        return false;
    IDirect3DTexture9* other = nullptr;
    if (screenTarget ? FAILED(dev->CreateTexture(desc.Width, desc.Height, 1, D3DUSAGE_RENDERTARGET, desc.Format,
                                                 D3DPOOL_DEFAULT, &other, nullptr))
                     : FAILED(D3DXCreateTexture(dev, desc.Width, desc.Height, 1, 0, desc.Format, D3DPOOL_MANAGED,
                                                &other)))
        return false;
    if (!other)
        return false;
    D3DSURFACE_DESC made;
    // D3DX may adjust size or format, and a replacement that differs would break the row copy
    // below and callers that rely on the old size.
    if (FAILED(other->GetLevelDesc(0, &made)) || made.Width != desc.Width || made.Height != desc.Height ||
        made.Format != desc.Format) {
        other->Release();
        return false;
    }
    // Only a render target's texels need carrying over: a managed texture becomes one to be
    // copied into at once.
    D3DSURFACE_DESC read;
    IDirect3DSurface9* copy = nullptr;
    D3DLOCKED_RECT from, to;
    // Reaching this with screenTarget false means the texture is still a render target, so
    // ReadLevel hands back a system-memory copy and the copy pointer below is not null.
    if (keepTexels && !screenTarget && ReadLevel(&read, &copy, &from)) {
        if (SUCCEEDED(other->LockRect(0, &to, nullptr, 0))) {
            // Four bytes per texel holds because ReadLevel accepts 32-bit formats alone. Rows are
            // copied one by one since the two pitches may differ.
            const size_t rowBytes = (size_t)read.Width * 4;
            for (UINT y = 0; y < read.Height; y++)
                std::memcpy(static_cast<uint8_t*>(to.pBits) + (size_t)y * to.Pitch,
                            static_cast<const uint8_t*>(from.pBits) + (size_t)y * from.Pitch, rowBytes);
            other->UnlockRect(0);
        }
        copy->UnlockRect();
        copy->Release();
    }
    // A shader's stages hold the texture by its pointer alone.
    if (C3DEngineDX90* engine = EngineDX90(m_pContext))
        for (IDirect3DBaseTexture9*& bound : engine->m_pShaderTextures)
            if (bound == m_pTexture)
                bound = other;
    // The old pointer is released after the engine's list has been compared with it and redirected
    // to the new texture.
    m_pTexture->Release();
    m_pTexture = other;
    m_bScreenTarget = screenTarget;
    return true;
}

// On success the level stays locked and the caller must end the lock. A non-null copy has to be
// unlocked and released; a null copy means the texture itself is locked and needs UnlockRect(0).
// On failure nothing stays locked and copy is null.
bool C3DTextureDX90::ReadLevel(D3DSURFACE_DESC* desc, IDirect3DSurface9** copy, D3DLOCKED_RECT* lr)
{
    *copy = nullptr;
    if (!m_pTexture || FAILED(m_pTexture->GetLevelDesc(0, desc)) ||
        (desc->Format != D3DFMT_X8R8G8B8 && desc->Format != D3DFMT_A8R8G8B8))
        return false;
    // A managed texture can be locked directly, which a render target in the default pool does not
    // allow.
    if (!m_bScreenTarget)
        return SUCCEEDED(m_pTexture->LockRect(0, lr, nullptr, D3DLOCK_READONLY));
    IDirect3DDevice9* dev = DeviceDX90(m_pContext);
    IDirect3DSurface9* level = nullptr;
    // GetRenderTargetData needs a system-memory surface of the same size and format, so the
    // surface is made from the level's own description.
    bool read = dev && SUCCEEDED(m_pTexture->GetSurfaceLevel(0, &level)) && level &&
                SUCCEEDED(dev->CreateOffscreenPlainSurface(desc->Width, desc->Height, desc->Format, D3DPOOL_SYSTEMMEM,
                                                           copy, nullptr)) &&
                *copy && SUCCEEDED(dev->GetRenderTargetData(level, *copy)) &&
                SUCCEEDED((*copy)->LockRect(lr, nullptr, D3DLOCK_READONLY));
    if (level)
        level->Release();
    // The copy may exist although a later step failed; it is freed here so that the caller has
    // nothing to clean up.
    if (!read && *copy) {
        (*copy)->Release();
        *copy = nullptr;
    }
    return read;
}

// The first render target is copied into level 0. GetRenderTarget and GetSurfaceLevel each add a
// reference, which the end of the method drops on success and failure alike.
QSTATUS C3DTextureDX90::CopyFromScreen(int x, int y, int width, int height)
{
    IDirect3DDevice9* dev = DeviceDX90(m_pContext);
    if (!dev || !m_pTexture)
        return QS_FAIL;
    IDirect3DSurface9* target = nullptr;
    IDirect3DSurface9* level = nullptr;
    D3DSURFACE_DESC screen, own;
    QSTATUS result = QS_FAIL;
    if (SUCCEEDED(dev->GetRenderTarget(0, &target)) && target && SUCCEEDED(target->GetDesc(&screen)) &&
        SUCCEEDED(m_pTexture->GetLevelDesc(0, &own))) {
        // A copy texel for texel stays on the device; any other size or format is filtered
        // through system memory.
        const bool same = screen.Width == own.Width && screen.Height == own.Height && screen.Format == own.Format &&
                          screen.MultiSampleType == D3DMULTISAMPLE_NONE;
        // The old texels are not kept, as the copy overwrites them. If the device refuses a render
        // target, the else branch still fills the managed texture; a failed StretchRect has no
        // such second try.
        if (same && SwitchPool(true, false) && SUCCEEDED(m_pTexture->GetSurfaceLevel(0, &level)) && level) {
            if (SUCCEEDED(dev->StretchRect(target, nullptr, level, nullptr, D3DTEXF_NONE)))
                result = QS_OK;
        } else if (SwitchPool(false, false) && SUCCEEDED(m_pTexture->GetSurfaceLevel(0, &level)) && level &&
                   SUCCEEDED(D3DXLoadSurfaceFromSurface(level, nullptr, nullptr, target, nullptr, nullptr,
                                                        D3DX_FILTER_TRIANGLE | D3DX_FILTER_DITHER, 0))) {
            result = QS_OK;
        }
    }
    if (level)
        level->Release();
    if (target)
        target->Release();
    return result;
}

// Reverses the upload of ConvertPixelsDX90: the output is 24-bit, red first, bottom row first, and
// alpha is dropped.
QSTATUS C3DTextureDX90::ReadPixels(C3DTextureRaw* out)
{
    D3DSURFACE_DESC desc;
    IDirect3DSurface9* copy = nullptr;
    D3DLOCKED_RECT lr;
    if (!out || !ReadLevel(&desc, &copy, &lr))
        return QS_FAIL;
    // The raw image takes 16-bit sizes, so a larger texture is refused instead of being cut. A
    // failure here must still reach the unlock below.
    bool ok = desc.Width <= 0xFFFF && desc.Height <= 0xFFFF &&
              QSucceeded(out->CreateFromPixels((uint16_t)desc.Width, (uint16_t)desc.Height, 24, nullptr)) &&
              out->m_pPixels;
    for (UINT y = 0; ok && y < desc.Height; y++) {
        const uint8_t* src = static_cast<const uint8_t*>(lr.pBits) + (size_t)y * lr.Pitch;
        // With a height of 4, texture row 0 goes to image row 3 and row 3 to image row 0.
        uint8_t* dst = out->m_pPixels + (size_t)(desc.Height - 1 - y) * desc.Width * 3;
        for (UINT x = 0; x < desc.Width; x++) {
            dst[3 * x + 0] = src[4 * x + 2];
            dst[3 * x + 1] = src[4 * x + 1];
            dst[3 * x + 2] = src[4 * x + 0];
        }
    }
    // The unlock has to match the way ReadLevel locked the level, which copy tells.
    if (copy) {
        copy->UnlockRect();
        copy->Release();
    } else {
        m_pTexture->UnlockRect(0);
    }
    return ok ? QS_OK : QS_FAIL;
}

// Expects a managed m_pTexture whose format and size already fit the image; MakeFromRaw and
// UpdateFromRaw check that before calling.
QSTATUS C3DTextureDX90::WritePixels(uint32_t width, uint32_t height, uint32_t bitsPerPixel, const uint8_t* pixels)
{
    // Without pixels there is nothing to upload, and the texture stays as created.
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

    // From here on the old image is given up, so a later failure does not bring it back.
    m_nBitsPerPixel = (uint8_t)bitsPerPixel;
    m_nWidth = (uint16_t)width;
    m_nHeight = (uint16_t)height;
    if (m_pTexture) {
        m_pTexture->Release();
        m_pTexture = nullptr;
    }
    m_bScreenTarget = false;
    IDirect3DTexture9* texture = nullptr;
    if (FAILED(D3DXCreateTexture(dev, width, height, 1, 0, format, D3DPOOL_MANAGED, &texture)) || !texture)
        return QS_FAIL;
    // D3DX may pick another format or size; the rows are written only into the one asked for.
    D3DSURFACE_DESC desc;
    // A larger texture is accepted, since D3DX may round a size up; the image then fills its
    // top-left part.
    if (FAILED(texture->GetLevelDesc(0, &desc)) || desc.Format != format || desc.Width < width ||
        desc.Height < height) {
        texture->Release();
        return QS_FAIL;
    }
    // The member must be set before WritePixels, which locks the texture through it.
    m_pTexture = texture;
    if (QFailed(WritePixels(width, height, bitsPerPixel, pixels)))
        return QS_FAIL;
    return C3DTexture::MakeFromRaw(width, height, bitsPerPixel, pixels, name);
}

QSTATUS C3DTextureDX90::UpdateFromRaw(uint32_t width, uint32_t height, uint32_t bitsPerPixel,
                                      const uint8_t* pixels)
{
    // A render target cannot be locked for writing, so it turns managed first. Its texels are kept
    // because the new image may cover just a part of the texture.
    if (!m_pTexture || !SwitchPool(false, true))
        return QS_FAIL;
    // The rows must fit the texture in place, in its own format.
    D3DSURFACE_DESC desc;
    // Formats are compared, not depths: an 8-bit image may update a texture made from a 16-bit
    // one, as both are stored as A8L8.
    if (FAILED(m_pTexture->GetLevelDesc(0, &desc)) || desc.Format != TextureFormatDX90((int)bitsPerPixel) ||
        width > desc.Width || height > desc.Height)
        return QS_FAIL;
    return WritePixels(width, height, bitsPerPixel, pixels);
}
