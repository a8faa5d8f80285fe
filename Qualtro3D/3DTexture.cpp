/*
 * Loads pictures into textures and keeps the size, name, key colour and use count that the back
 * ends share. A loader decodes into a temporary C3DTextureRaw and passes it to UploadHolder, which
 * drops the old image, calls the virtual MakeFromRaw and then deletes the holder. The base class
 * stores no pixels: its MakeFromRaw takes only the name, and the upload is left to a derived
 * class. Names go through SetRelativeName, which shortens them by the offset kept in the world
 * context.
 */
#include "Qualtro3D/3DTexture.h"

#include <new>

#include "Qualtro3D/3DTextureRaw.h"
#include "Qualtro3D/3DWorld.h"
#include "QualtroUtils/ResPacker.h"
#include "QualtroUtils/UtilsString.h"

C3DTexture::C3DTexture(WorldContext* context)
    : m_pContext(context),
      m_nFlags(0),
      m_nType(0),
      m_nBitsPerPixel(0),
      m_nWidth(0),
      m_nHeight(0),
      m_szName(nullptr),
      m_nReduceShift(0),
      m_keyColor(0),
      m_nUseCount(0)
{
}

C3DTexture::~C3DTexture()
{
    if (m_szName)
        QFREE(m_szName);
    m_szName = nullptr;
}

QSTATUS C3DTexture::Create()
{
    return QS_OK;
}

// Clears the size but keeps name, flags, type and use count, so a loader can fill the same texture
// again.
QSTATUS C3DTexture::Release()
{
    m_nBitsPerPixel = 0;
    m_nWidth = 0;
    m_nHeight = 0;
    return QS_OK;
}

QSTATUS C3DTexture::CopyFromScreen(int x, int y, int width, int height)
{
    return QS_FAIL;
}

void C3DTexture::SetName(const char16_t* name)
{
    // The copy is made before the old name is freed, so name may point into m_szName itself.
    char16_t* copy = name ? StrDuplicateW(name) : nullptr;
    if (m_szName)
        QFREE(m_szName);
    m_szName = copy;
}

void C3DTexture::SetRelativeName(const char16_t* name)
{
    if (!name)
        return;
    // An offset of -1 keeps only the file name, 0 the whole path, and a positive one drops that
    // many leading characters: 5 turns data/a.png into a.png. An offset past the end gives an
    // empty name.
    int32_t offset = m_pContext ? m_pContext->m_nRelativePathOffset : 0;
    const char16_t* rel = name;
    if (offset == -1) {
        rel = GetFileNameW(name);
    } else if (offset > 0) {
        size_t len = StrLengthW(name);
        rel = (size_t)offset <= len ? name + offset : name + len;
    }
    SetName(rel);
}

QSTATUS C3DTexture::MakeFromRaw(uint32_t width, uint32_t height, uint32_t bitsPerPixel, const uint8_t* pixels,
                                const char16_t* name)
{
    SetRelativeName(name);
    return QS_OK;
}

// Shared tail of the three loaders: upload the decoded holder, keep its key colour and shift.
static QSTATUS UploadHolder(C3DTexture* texture, C3DTextureRaw* raw, QSTATUS decoded, const char16_t* name)
{
    // A failed decode leaves the current image untouched, because Release comes only after this
    // test.
    if (QFailed(decoded)) {
        raw->Release();
        delete raw;
        return QS_FAIL;
    }
    QSTATUS status = texture->Release();
    if (QSucceeded(status))
        status = texture->MakeFromRaw(raw->m_nWidth, raw->m_nHeight, raw->m_nBpp, raw->m_pPixels, name);
    else
        status = QS_FAIL;
    // Reads the first pixel in memory as the key colour; it must happen before raw->Release frees
    // the block.
    texture->m_keyColor = texture->GetPixel(raw->m_nWidth, raw->m_nHeight, raw->m_nBpp, raw->m_pPixels, 0, 0);
    texture->m_nReduceShift = raw->m_nReduceShift;
    raw->Release();
    delete raw;
    return status;
}

QSTATUS C3DTexture::MakeTextureFromAddress(const void* data, uint32_t size, const char16_t* name)
{
    C3DTextureRaw* raw = new (std::nothrow) C3DTextureRaw(m_pContext);
    if (!raw)
        return QS_FAIL;
    QSTATUS status = raw->LoadFromAddress(data, size, name);
    return UploadHolder(this, raw, status, name);
}

QSTATUS C3DTexture::LoadTextureFromPacker(ResPacker* entry)
{
    if (!entry)
        return QS_FAIL;
    C3DTextureRaw* raw = new (std::nothrow) C3DTextureRaw(m_pContext);
    if (!raw)
        return QS_FAIL;
    QSTATUS status = raw->LoadFromPacker(entry);
    return UploadHolder(this, raw, status, entry->szEntryName);
}

QSTATUS C3DTexture::LoadTextureFromFile(const char16_t* path)
{
    if (!path)
        return QS_FAIL;
    C3DTextureRaw* raw = new (std::nothrow) C3DTextureRaw(m_pContext);
    if (!raw)
        return QS_FAIL;
    QSTATUS status = raw->LoadFromFile(path);
    return UploadHolder(this, raw, status, path);
}

bool C3DTexture::HasImage()
{
    return m_nBitsPerPixel != 0 || m_nWidth != 0 || m_nHeight != 0;
}

QSTATUS C3DTexture::ClearImage()
{
    m_nBitsPerPixel = 0;
    m_nWidth = 0;
    m_nHeight = 0;
    return QS_OK;
}

QSTATUS C3DTexture::UpdateFromRaw(uint32_t width, uint32_t height, uint32_t bitsPerPixel, const uint8_t* pixels)
{
    return QS_FAIL;
}

int32_t C3DTexture::AddRef()
{
    return ++m_nUseCount;
}

int32_t C3DTexture::ReleaseRef()
{
    // Only counts: reaching zero deletes nothing here, so the caller must act on the returned
    // value.
    return --m_nUseCount;
}

int32_t C3DTexture::GetRefCount()
{
    return m_nUseCount;
}

C3DColor C3DTexture::GetPixel(uint32_t width, uint32_t height, uint32_t bitsPerPixel, const uint8_t* pixels,
                              uint32_t x, uint32_t y)
{
    if (!pixels || x >= width || y >= height)
        return 0;
    // The block is read with its own depth: the texture's may differ after a converting upload.
    uint32_t bpp = bitsPerPixel;
    size_t bytes = bpp / 8;
    if (bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32)
        return 0;
    // Rows are packed without padding: in a 24-bit block 4 pixels wide, pixel (1, 2) starts at
    // byte (2 * 4 + 1) * 3 = 27.
    const uint8_t* p = pixels + ((size_t)y * width + x) * bytes;
    switch (bpp) {
    case 8:
        return 0xFF000000u | (uint32_t)p[0] << 16 | (uint32_t)p[0] << 8 | p[0];
    case 16:  // grey, alpha
        return (uint32_t)p[1] << 24 | (uint32_t)p[0] << 16 | (uint32_t)p[0] << 8 | p[0];
    case 24:  // red, green, blue
        return 0xFF000000u | (uint32_t)p[0] << 16 | (uint32_t)p[1] << 8 | p[2];
    default:  // red, green, blue, alpha
        return (uint32_t)p[3] << 24 | (uint32_t)p[0] << 16 | (uint32_t)p[1] << 8 | p[2];
    }
}

QSTATUS C3DTexture::LoadTextureFromPackerEx(ResPacker* entry)
{
    WriteLog(m_pContext ? m_pContext->m_szLogPath : nullptr, 1,
             u"# C3DTexture::LoadTextureFromPackerEx NOT IMPLEMENTED !!!\n");
    return QS_FAIL;
}
