// Direct3D 9 texture: managed device texture, upload of 8/16/24/32-bit engine images and the
// sampler and stage states of the texture type. A texture that copies the screen at its own size
// and format becomes a render target of the default pool, filled by a copy on the device; it turns
// managed again for any other use and before a device reset.
#pragma once

#if !defined(QUALTRO_BACKEND_DX90)
#error "Direct3D 9 back-end header: include it only from targets that link Qualtro3D_DX90"
#endif

#include <windows.h>
#include <d3d9.h>

#include "Qualtro3D/3DTexture.h"

class C3DTextureDX90 : public C3DTexture {
public:
    explicit C3DTextureDX90(WorldContext* context);
    ~C3DTextureDX90() override;

    QSTATUS Create() override;
    QSTATUS Release() override;
    void Apply(uint32_t renderFlags, uint32_t stage) override;
    void Bind(uint32_t stage) override;
    QSTATUS CopyFromScreen(int x, int y, int width, int height) override;
    QSTATUS MakeFromRaw(uint32_t width, uint32_t height, uint32_t bitsPerPixel, const uint8_t* pixels,
                        const char16_t* name) override;
    QSTATUS UpdateFromRaw(uint32_t width, uint32_t height, uint32_t bitsPerPixel, const uint8_t* pixels) override;
    // 32-bit textures only (screen copies, uploaded 24- and 32-bit images).
    QSTATUS ReadPixels(C3DTextureRaw* out) override;

    IDirect3DTexture9* GetDeviceTexture() const { return m_pTexture; }
    bool IsScreenTarget() const { return m_bScreenTarget; }
    // Back to a managed texture of the same size and format, its texels kept where the device
    // can still read them; the engine calls it for every texture before a device reset.
    void LeaveScreenTarget() { SwitchPool(false, true); }

    IDirect3DTexture9* m_pTexture;

private:
    // Remakes level 0 in the default pool as a render target, or back in the managed pool; false
    // (the texture unchanged) when the device refuses.
    bool SwitchPool(bool screenTarget, bool keepTexels);
    // Level 0 through a lock of the texture, or of a system-memory copy of a render target.
    bool ReadLevel(D3DSURFACE_DESC* desc, IDirect3DSurface9** copy, D3DLOCKED_RECT* lr);

    bool m_bScreenTarget;

    QSTATUS WritePixels(uint32_t width, uint32_t height, uint32_t bitsPerPixel, const uint8_t* pixels);
};
