// Direct3D 9 texture: managed device texture, upload of 8/16/24/32-bit engine images and the
// sampler and stage states of the texture type.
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

    IDirect3DTexture9* m_pTexture;

private:
    QSTATUS WritePixels(uint32_t width, uint32_t height, uint32_t bitsPerPixel, const uint8_t* pixels);
};
