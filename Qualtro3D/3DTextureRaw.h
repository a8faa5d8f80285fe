// Image holder: decodes TGA, PNG, JPEG and headerless raw images into a block of pixels and
// writes pixel blocks back as PNG or JPEG.
//
// Pixel layout: rows without padding, bytes of a pixel in the order red, green, blue, alpha
// (grey, alpha for 16 bits), first row in memory = bottom row of the picture.
#pragma once

#include <cstddef>
#include <cstdint>

#include "QualtroUtils/UtilsTypes.h"

struct WorldContext;
struct ResPacker;

class C3DTextureRaw : public CRoot {
public:
    explicit C3DTextureRaw(WorldContext* pContext);
    ~C3DTextureRaw() override;  // frees nothing: owners call Release first

    virtual QSTATUS Init();
    virtual QSTATUS Release();
    virtual QSTATUS SetName(const char16_t* name);
    virtual QSTATUS CreateFromPixels(uint16_t width, uint16_t height, uint8_t bpp, const void* pixels);
    virtual QSTATUS SetPixels(uint16_t width, uint16_t height, uint8_t bpp, void* pixels);
    virtual QSTATUS LoadFromAddress(const void* data, uint32_t size, const char16_t* name);
    virtual QSTATUS LoadFromPacker(ResPacker* pak);
    virtual QSTATUS LoadFromFile(const char16_t* path);
    virtual QSTATUS SaveToFile(const char16_t* path, bool topDown);

    // Byte size of the pixel block.
    size_t GetByteSize() const { return (size_t)m_nWidth * m_nHeight * (m_nBpp / 8); }

    WorldContext* m_pContext;
    uint8_t m_nBpp;
    uint16_t m_nWidth;
    uint16_t m_nHeight;
    uint8_t m_nReduceShift;
    uint8_t* m_pPixels;
    char16_t* m_szName;
};

// Decoder kinds chosen by a name's extension (0 when not accepted).
enum : int { QIMG_NONE = 0, QIMG_TGA = 1, QIMG_PNG = 2, QIMG_JPG = 3, QIMG_RAW = 4 };
int GetImageKindW(const char16_t* name);

// Reduce step of a loaded image (box filter) by the context's reduce shift and largest texture size.
void ReduceTextureRaw(C3DTextureRaw* raw, uint8_t reduceShift, uint32_t maxWidth, uint32_t maxHeight);
