// Renderer-independent texture: identity (flags, type, name), size and the decoding path.
#pragma once

#include "Qualtro3D/3DTypes.h"

struct WorldContext;
struct ResPacker;
class C3DTextureRaw;

// Texture flags
enum : uint32_t {
    TEXFLAG_SHARED = 0x1,          // may be shared by name
    TEXFLAG_SINGLE_LEVEL = 0x8,    // one level, no mipmaps (OpenGL upload)
    TEXFLAG_MANAGED = 0x10000000,  // counts one managed reference in the engine list
};

// Texture type bits. Each renderer reads them in its Apply and upload; where the two renderers
// differ, the OpenGL meaning follows the slash.
enum : uint32_t {
    TEXTYPE_MIP_POINT = 0x1,             // mipmap filter point / minification nearest
    TEXTYPE_MIP_LINEAR = 0x2,            // mipmap filter linear / minification linear, no mip selection
    TEXTYPE_MIPMAPS = 0x4,               // - / trilinear mipmaps
    TEXTYPE_FILTER_POINT = 0x8,          // minification and magnification point / magnification nearest
    TEXTYPE_FILTER_LINEAR = 0x10,
    TEXTYPE_FILTER_ANISOTROPIC = 0x20,
    TEXTYPE_ALPHA = 0x40,                // has alpha: blending and alpha test allowed; 8-bit images are alpha
    TEXTYPE_ADDITIVE = 0x80,             // destination blend one
    TEXTYPE_MODULATE = 0x100,            // stage modulate / environment replace
    TEXTYPE_MULTIPLYADD = 0x200,         // stage multiply-add / combine interpolate
    TEXTYPE_NO_ANISOTROPIC = 0x400,      // forbids anisotropic filtering / eye-linear texture generation
    TEXTYPE_NAMEONLY = 0x800,            // created empty and named only
    TEXTYPE_SPRITE = 0x52,               // linear mipmaps and filtering with alpha: pictures and sprites
    TEXTYPE_WRAP_U = 0x1000,
    TEXTYPE_WRAP_V = 0x2000,
};

class C3DTexture : public CRoot {
public:
    explicit C3DTexture(WorldContext* context);
    ~C3DTexture() override;

    virtual QSTATUS Create();
    virtual QSTATUS Release();
    // Unused slot: keeps the operations in the interface's order; no kind gives it a body.
    virtual void Reserved0() {}
    virtual void Apply(uint32_t renderFlags, uint32_t stage) {}
    virtual void Bind(uint32_t stage) {}
    virtual QSTATUS CopyFromScreen(int x, int y, int width, int height);
    // Unused slots: keep the operations in the interface's order; no kind gives them a body.
    virtual void Reserved1(int a, int b, int c) {}
    virtual QSTATUS Reserved2(int a, int b) { return QS_OK; }
    virtual void SetName(const char16_t* name);
    // Back-end upload; the base only takes the name (made relative).
    virtual QSTATUS MakeFromRaw(uint32_t width, uint32_t height, uint32_t bitsPerPixel, const uint8_t* pixels,
                                const char16_t* name);
    virtual QSTATUS MakeTextureFromAddress(const void* data, uint32_t size, const char16_t* name);
    virtual QSTATUS LoadTextureFromPacker(ResPacker* entry);
    virtual QSTATUS LoadTextureFromFile(const char16_t* path);
    // Unused slot: keeps the operations in the interface's order; no kind gives it a body.
    virtual QSTATUS Reserved3(int value) { return QS_FAIL; }
    virtual bool HasImage();
    virtual QSTATUS ClearImage();
    virtual QSTATUS UpdateFromRaw(uint32_t width, uint32_t height, uint32_t bitsPerPixel, const uint8_t* pixels);
    virtual int32_t AddRef();
    virtual int32_t ReleaseRef();
    virtual int32_t GetRefCount();
    // ARGB colour of pixel (x, y) of a block, read with this texture's own depth.
    virtual C3DColor GetPixel(uint32_t width, uint32_t height, uint32_t bitsPerPixel, const uint8_t* pixels,
                              uint32_t x, uint32_t y);
    virtual QSTATUS LoadTextureFromPackerEx(ResPacker* entry);
    // The texels of the top level as a 24-bit image in the engine's layout (bottom row first);
    // fails where the back-end cannot read its textures back.
    virtual QSTATUS ReadPixels(C3DTextureRaw* out) { return QS_FAIL; }

    uint32_t GetFlags() const { return m_nFlags; }
    uint32_t GetType() const { return m_nType; }
    const char16_t* GetName() const { return m_szName; }
    uint32_t GetWidth() const { return m_nWidth; }
    uint32_t GetHeight() const { return m_nHeight; }
    uint8_t GetBitsPerPixel() const { return m_nBitsPerPixel; }

    WorldContext* m_pContext;
    uint32_t m_nFlags;
    uint32_t m_nType;
    uint8_t m_nBitsPerPixel;
    uint16_t m_nWidth;
    uint16_t m_nHeight;
    char16_t* m_szName;
    uint8_t m_nReduceShift;
    C3DColor m_keyColor;
    int32_t m_nUseCount;

protected:
    // Replaces the name by a copy made relative to the data folder (see WorldContext).
    void SetRelativeName(const char16_t* name);
};
