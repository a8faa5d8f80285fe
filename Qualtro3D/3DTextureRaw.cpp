/*
 * Decodes TGA, PNG, JPEG and headerless raw pictures into one packed pixel block, and writes such
 * a block as PNG or JPEG. Each loader empties the holder, wraps its input in a QImageSource, lets
 * the file extension choose a decoder and ends in LoadTail, which checks the size, reduces the
 * picture and sets the name. A decoder fills the holder's fields only after it has succeeded.
 * Colour from TGA, PNG and JPEG is stored red first; PNG and JPEG rows are turned over so that the
 * bottom row comes first, while TGA and raw rows stay in file order.
 */
#include "Qualtro3D/3DTextureRaw.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>
#include <jerror.h>
#include <png.h>

#include "Qualtro3D/3DTextureRawSource.h"
#include "Qualtro3D/3DWorld.h"
#include "QualtroUtils/ResPacker.h"
#include "QualtroUtils/UtilsFile.h"
#include "QualtroUtils/UtilsString.h"

namespace {

// Width and height end up in 16-bit fields, so this is the largest side they can hold.
constexpr uint32_t kMaxImageSide = 65535;

void StoreLastError(WorldContext* ctx, QSTATUS s)
{
    if (ctx)
        ctx->m_nLastError = s;
}

bool IsPowerOfTwo(uint32_t v) { return v != 0 && (v & (v - 1)) == 0; }

// ---------------------------------------------------------------------------------------------
// TGA

const uint8_t kTgaPlain[12] = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0};
const uint8_t kTgaRle[12] = {0, 0, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0};

QSTATUS DecodeTga(C3DTextureRaw* raw, QImageSource& src)
{
    uint8_t head[18];
    if (src.Read(head, 18) != 18)
        return QS_FAIL;
    bool rle;
    // The first 12 bytes must equal one of the two patterns exactly; other variants of the format
    // are refused.
    if (memcmp(head, kTgaPlain, 12) == 0)
        rle = false;
    else if (memcmp(head, kTgaRle, 12) == 0)
        rle = true;
    else
        return QS_FAIL;
    uint32_t width = head[12] | (head[13] << 8);
    uint32_t height = head[14] | (head[15] << 8);
    uint32_t depth = head[16];
    if (width == 0 || height == 0 || (depth != 24 && depth != 32))
        return QS_FAIL;
    size_t bytesPerPixel = depth / 8;
    size_t pixelCount = (size_t)width * height;
    size_t byteSize = pixelCount * bytesPerPixel;
    // the declared size must fit the data present: a run packet of 1 + depth bytes gives at most 128 pixels
    size_t left = src.size - src.pos;
    // A 256 x 256 picture of 32 bits needs at least 512 packets of 5 bytes, so under 2560 bytes it
    // is refused before memory is taken for it.
    if (rle ? (pixelCount + 127) / 128 > left / (1 + bytesPerPixel) : byteSize > left)
        return QS_FAIL;
    uint8_t* pixels = (uint8_t*)QALLOC(byteSize);
    if (!pixels) {
        StoreLastError(raw->m_pContext, QS_OUTOFMEMORY);
        return QS_FAIL;
    }
    if (!rle) {
        if (src.Read(pixels, byteSize) != byteSize) {
            QFREE(pixels);
            return QS_FAIL;
        }
    } else {
        size_t written = 0;
        uint8_t value[4];
        while (written < pixelCount) {
            uint8_t h;
            if (src.Read(&h, 1) != 1) {
                QFREE(pixels);
                return QS_FAIL;
            }
            // The top bit marks a run: 128 means 1 pixel and 255 means 128. Below that, 0 to 127
            // announce 1 to 128 pixels stored one by one.
            size_t count = (h >= 128) ? (size_t)(h - 127) : (size_t)(h + 1);
            // A packet may not run past the picture; without this test the copy below would write
            // beyond the block.
            if (written + count > pixelCount) {
                QFREE(pixels);
                return QS_FAIL;
            }
            uint8_t* dst = pixels + written * bytesPerPixel;
            if (h >= 128) {
                if (src.Read(value, bytesPerPixel) != bytesPerPixel) {
                    QFREE(pixels);
                    return QS_FAIL;
                }
                for (size_t i = 0; i < count; i++, dst += bytesPerPixel)
                    memcpy(dst, value, bytesPerPixel);
            } else if (src.Read(dst, count * bytesPerPixel) != count * bytesPerPixel) {
                QFREE(pixels);
                return QS_FAIL;
            }
            written += count;
        }
    }
    // The file stores blue first, so the first and third bytes change places; alpha stays where it
    // is.
    for (size_t i = 0; i < byteSize; i += bytesPerPixel) {
        uint8_t t = pixels[i];
        pixels[i] = pixels[i + 2];
        pixels[i + 2] = t;
    }
    raw->m_pPixels = pixels;
    raw->m_nWidth = (uint16_t)width;
    raw->m_nHeight = (uint16_t)height;
    raw->m_nBpp = (uint8_t)depth;
    return QS_OK;
}

// ---------------------------------------------------------------------------------------------
// PNG

struct PngReadState {
    QImageSource* src;
};

// libpng does not allow its error handler to return. The jump lands in the setjmp of DecodePng or
// EncodePng, which frees what was made so far.
void PngError(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}

void PngWarning(png_structp, png_const_charp) {}

void PngRead(png_structp png, png_bytep data, size_t length)
{
    PngReadState* st = (PngReadState*)png_get_io_ptr(png);
    if (st->src->Read(data, length) != length)
        png_error(png, "read past end");
}

QSTATUS DecodePng(C3DTextureRaw* raw, QImageSource& src)
{
    // One signature byte is tested here and already consumed; png_set_sig_bytes below must report
    // the same count or libpng would look for the signature in the wrong place.
    uint8_t sig;
    if (src.Read(&sig, 1) != 1 || png_sig_cmp(&sig, 0, 1) != 0)
        return QS_FAIL;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, NULL, PngError, PngWarning);
    if (!png)
        return QS_FAIL;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, NULL, NULL);
        return QS_FAIL;
    }
    PngReadState state = {&src};
    // volatile, because these are assigned after setjmp and read after the jump; otherwise their
    // values there would be undefined.
    uint8_t* volatile pixels = NULL;
    png_bytep* volatile rows = NULL;
    volatile QSTATUS status = QS_FAIL;
    if (setjmp(png_jmpbuf(png))) {
        if (pixels)
            QFREE(pixels);
        if (rows)
            QFREE(rows);
        png_destroy_read_struct(&png, &info, NULL);
        return status;
    }
    png_set_read_fn(png, &state, PngRead);
    png_set_sig_bytes(png, 1);
    png_read_info(png, info);
    png_uint_32 width = 0, height = 0;
    int bitDepth = 0, colorType = 0;
    png_get_IHDR(png, info, &width, &height, &bitDepth, &colorType, NULL, NULL, NULL);
    if (width == 0 || height == 0 || width > kMaxImageSide || height > kMaxImageSide)
        png_error(png, "size");
    // The transforms bring the input to 8 bits per channel: a palette picture with transparency
    // ends as 32-bit colour, a plain 2-bit grey one as 8-bit grey. They must be set before
    // png_read_update_info, which works out the resulting layout.
    if (colorType == PNG_COLOR_TYPE_PALETTE)
        png_set_palette_to_rgb(png);
    if (colorType == PNG_COLOR_TYPE_GRAY && bitDepth < 8)
        png_set_expand_gray_1_2_4_to_8(png);
    if (png_get_valid(png, info, PNG_INFO_tRNS))
        png_set_tRNS_to_alpha(png);
    if (bitDepth == 16)
        png_set_strip_16(png);
    if (bitDepth < 8)
        png_set_packing(png);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    int channels = png_get_channels(png, info);
    if (channels < 1 || channels > 4 || png_get_rowbytes(png, info) != (size_t)width * channels)
        png_error(png, "layout");
    size_t rowBytes = (size_t)width * channels;
    pixels = (uint8_t*)QALLOC(rowBytes * height);
    rows = (png_bytep*)QALLOC(sizeof(png_bytep) * height);
    if (!pixels || !rows) {
        StoreLastError(raw->m_pContext, QS_OUTOFMEMORY);
        status = QS_OUTOFMEMORY;
        png_error(png, "memory");
    }
    // Row pointers run backwards through the block: with a height of 4, file row 0 lands in memory
    // row 3.
    for (png_uint_32 y = 0; y < height; y++)
        rows[y] = pixels + (size_t)(height - 1 - y) * rowBytes;
    png_read_image(png, rows);
    png_read_end(png, NULL);
    png_destroy_read_struct(&png, &info, NULL);
    QFREE(rows);
    // Only now does the holder get the pixels, after png_read_end has also accepted the rest of
    // the file.
    raw->m_pPixels = pixels;
    raw->m_nWidth = (uint16_t)width;
    raw->m_nHeight = (uint16_t)height;
    raw->m_nBpp = (uint8_t)(channels * 8);
    return QS_OK;
}

void PngWriteData(png_structp png, png_bytep data, size_t length)
{
    FILE* f = (FILE*)png_get_io_ptr(png);
    if (fwrite(data, 1, length, f) != length)
        png_error(png, "write");
}

void PngFlush(png_structp png) { fflush((FILE*)png_get_io_ptr(png)); }

// The PNG colour type of a pixel size in bits, or -1.
int PngColorType(uint32_t bpp)
{
    switch (bpp) {
    case 8: return PNG_COLOR_TYPE_GRAY;
    case 16: return PNG_COLOR_TYPE_GRAY_ALPHA;
    case 24: return PNG_COLOR_TYPE_RGB;
    case 32: return PNG_COLOR_TYPE_RGB_ALPHA;
    default: return -1;
    }
}

// The header and the rows; libpng errors jump back to the caller's setjmp.
void WritePngImage(png_structp png, png_infop info, const C3DTextureRaw* raw, FILE* f, bool topDown)
{
    png_set_write_fn(png, f, PngWriteData, PngFlush);
    png_set_IHDR(png, info, raw->m_nWidth, raw->m_nHeight, 8, PngColorType(raw->m_nBpp), PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    size_t rowBytes = (size_t)raw->m_nWidth * (raw->m_nBpp / 8);
    for (uint32_t y = 0; y < raw->m_nHeight; y++) {
        // With topDown the first row in memory is written first; without it the last one, which
        // undoes the turning over done by DecodePng.
        uint32_t r = topDown ? y : raw->m_nHeight - 1 - y;
        png_write_row(png, raw->m_pPixels + (size_t)r * rowBytes);
    }
    png_write_end(png, info);
}

QSTATUS EncodePng(const C3DTextureRaw* raw, FILE* f, bool topDown)
{
    // Tested first, since the colour type goes into the header unchecked and -1 is not a valid
    // one.
    if (PngColorType(raw->m_nBpp) < 0)
        return QS_FAIL;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, NULL, PngError, PngWarning);
    if (!png)
        return QS_FAIL;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, NULL);
        return QS_FAIL;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return QS_FAIL;
    }
    WritePngImage(png, info, raw, f, topDown);
    png_destroy_write_struct(&png, &info);
    return QS_OK;
}

// ---------------------------------------------------------------------------------------------
// JPEG

struct JpegError {
    // Must stay the first member: JpegErrorExit casts the pointer to mgr back to JpegError to
    // reach jump.
    jpeg_error_mgr mgr;
    jmp_buf jump;
};

void JpegErrorExit(j_common_ptr cinfo)
{
    longjmp(((JpegError*)cinfo->err)->jump, 1);
}

void JpegSilent(j_common_ptr) {}
void JpegEmit(j_common_ptr cinfo, int level)
{
    if (level < 0)
        cinfo->err->num_warnings++;
}

constexpr size_t kJpegBlock = 4096;
const JOCTET kJpegEoi[2] = {0xFF, 0xD9};

struct JpegSource {
    // Has to be first, because JpegFill turns cinfo->src back into a JpegSource.
    jpeg_source_mgr mgr;
    QImageSource* src;
    bool any;      // some data was delivered
    bool ranOut;   // the data ended before the decoder did: an end marker was supplied
    JOCTET block[kJpegBlock];
};

void JpegInitSource(j_decompress_ptr) {}
void JpegTermSource(j_decompress_ptr) {}

// Refills from the file in blocks of 4096 bytes. Memory input was handed over whole, so a call for
// it means the data has run out. With no data at all this is an error; otherwise an end marker is
// supplied so the decoder can finish, and ranOut tells DecodeJpeg to reject the result.
boolean JpegFill(j_decompress_ptr cinfo)
{
    JpegSource* s = (JpegSource*)cinfo->src;
    size_t got = 0;
    if (s->src->mem) {
        // memory: the whole block was handed over at once; nothing more follows
    } else {
        got = s->src->Read(s->block, kJpegBlock);
    }
    if (got == 0) {
        if (!s->any)
            ERREXIT(cinfo, JERR_INPUT_EMPTY);
        WARNMS(cinfo, JWRN_JPEG_EOF);
        s->ranOut = true;
        s->mgr.next_input_byte = kJpegEoi;
        s->mgr.bytes_in_buffer = 2;
        return TRUE;
    }
    s->any = true;
    s->mgr.next_input_byte = s->block;
    s->mgr.bytes_in_buffer = got;
    return TRUE;
}

void JpegSkip(j_decompress_ptr cinfo, long count)
{
    jpeg_source_mgr* m = cinfo->src;
    if (count <= 0)
        return;
    // A skip can span refills: 5000 bytes with 1000 buffered leaves 4000, and after a full block
    // of 4096 arrives 96 remain.
    while (count > (long)m->bytes_in_buffer) {
        count -= (long)m->bytes_in_buffer;
        m->fill_input_buffer(cinfo);
    }
    m->next_input_byte += count;
    m->bytes_in_buffer -= count;
}

QSTATUS DecodeJpeg(C3DTextureRaw* raw, QImageSource& src)
{
    jpeg_decompress_struct cinfo;
    JpegError err;
    JpegSource* source = (JpegSource*)QALLOC(sizeof(JpegSource));
    if (!source) {
        StoreLastError(raw->m_pContext, QS_OUTOFMEMORY);
        return QS_OUTOFMEMORY;
    }
    // Zeroing also leaves bytes_in_buffer at 0, so for a file the first access calls JpegFill.
    memset(source, 0, sizeof(JpegSource));
    uint8_t* volatile pixels = NULL;
    volatile QSTATUS status = QS_FAIL;
    cinfo.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = JpegErrorExit;
    err.mgr.output_message = JpegSilent;
    err.mgr.emit_message = JpegEmit;
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        if (pixels)
            QFREE(pixels);
        QFREE(source);
        return status;
    }
    jpeg_create_decompress(&cinfo);
    source->src = &src;
    source->mgr.init_source = JpegInitSource;
    source->mgr.fill_input_buffer = JpegFill;
    source->mgr.skip_input_data = JpegSkip;
    source->mgr.resync_to_restart = jpeg_resync_to_restart;
    source->mgr.term_source = JpegTermSource;
    // The decoder reads straight from the caller's memory, so that must stay valid until the end;
    // the position moves to the end because everything has been handed over.
    if (src.mem) {
        source->mgr.next_input_byte = src.mem + src.pos;
        source->mgr.bytes_in_buffer = src.size - src.pos;
        source->any = source->mgr.bytes_in_buffer != 0;
        src.pos = src.size;
    }
    cinfo.src = &source->mgr;
    jpeg_read_header(&cinfo, TRUE);
    jpeg_start_decompress(&cinfo);
    // The output sizes are settled by jpeg_start_decompress, so they are read only after it.
    uint32_t width = cinfo.output_width, height = cinfo.output_height;
    int comps = cinfo.output_components;
    // Only grey and three-channel pictures are taken; four components, as in CMYK files, go to the
    // cleanup above.
    if (width == 0 || height == 0 || width > kMaxImageSide || height > kMaxImageSide ||
        (comps != 1 && comps != 3))
        longjmp(err.jump, 1);
    size_t rowBytes = (size_t)width * comps;
    pixels = (uint8_t*)QALLOC(rowBytes * height);
    if (!pixels) {
        StoreLastError(raw->m_pContext, QS_OUTOFMEMORY);
        status = QS_OUTOFMEMORY;
        longjmp(err.jump, 1);
    }
    while (cinfo.output_scanline < height) {
        // output_scanline counts from the top, so the first row goes to the end of the block.
        // jpeg_read_scanlines moves the counter on.
        JSAMPROW row = pixels + (size_t)(height - 1 - cinfo.output_scanline) * rowBytes;
        if (jpeg_read_scanlines(&cinfo, &row, 1) != 1)
            longjmp(err.jump, 1);
    }
    jpeg_finish_decompress(&cinfo);
    // Copied before the source is freed, and after jpeg_finish_decompress, which may itself run
    // out of data.
    bool truncated = source->ranOut;
    jpeg_destroy_decompress(&cinfo);
    QFREE(source);
    if (truncated) {
        // the picture ended before its data did
        QFREE(pixels);
        return QS_FAIL;
    }
    raw->m_pPixels = pixels;
    raw->m_nWidth = (uint16_t)width;
    raw->m_nHeight = (uint16_t)height;
    raw->m_nBpp = (uint8_t)(comps * 8);
    return QS_OK;
}

QSTATUS EncodeJpeg(const C3DTextureRaw* raw, FILE* f, bool topDown)
{
    if (raw->m_nBpp != 24)
        return QS_FAIL;
    size_t rowBytes = (size_t)raw->m_nWidth * 3;
    uint8_t* row = (uint8_t*)QALLOC(rowBytes);
    if (!row) {
        StoreLastError(raw->m_pContext, QS_OUTOFMEMORY);
        return QS_OUTOFMEMORY;
    }
    jpeg_compress_struct cinfo;
    JpegError err;
    cinfo.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = JpegErrorExit;
    err.mgr.output_message = JpegSilent;
    if (setjmp(err.jump)) {
        jpeg_destroy_compress(&cinfo);
        QFREE(row);
        return QS_FAIL;
    }
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, f);
    cinfo.image_width = raw->m_nWidth;
    cinfo.image_height = raw->m_nHeight;
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    // The order matters: the defaults depend on in_color_space, and they would overwrite a quality
    // set earlier.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 50, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        uint32_t y = cinfo.next_scanline;
        uint32_t r = topDown ? y : raw->m_nHeight - 1 - y;
        memcpy(row, raw->m_pPixels + (size_t)r * rowBytes, rowBytes);
        JSAMPROW p = row;
        jpeg_write_scanlines(&cinfo, &p, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    QFREE(row);
    return QS_OK;
}

// ---------------------------------------------------------------------------------------------
// Raw

constexpr size_t kRawSize = 256 * 256 * 3;

QSTATUS DecodeRaw(C3DTextureRaw* raw, QImageSource& src)
{
    // There is no header, so the length is the only check: exactly 196608 bytes must remain.
    if (src.size - src.pos != kRawSize)
        return QS_FAIL;
    uint8_t* pixels = (uint8_t*)QALLOC(kRawSize);
    if (!pixels) {
        StoreLastError(raw->m_pContext, QS_OUTOFMEMORY);
        return QS_OUTOFMEMORY;
    }
    if (src.Read(pixels, kRawSize) != kRawSize) {
        QFREE(pixels);
        return QS_FAIL;
    }
    raw->m_pPixels = pixels;
    raw->m_nWidth = 256;
    raw->m_nHeight = 256;
    raw->m_nBpp = 24;
    return QS_OK;
}

QSTATUS Decode(C3DTextureRaw* raw, int kind, QImageSource& src)
{
    switch (kind) {
    case QIMG_TGA: return DecodeTga(raw, src);
    case QIMG_PNG: return DecodePng(raw, src);
    case QIMG_JPG: return DecodeJpeg(raw, src);
    case QIMG_RAW: return DecodeRaw(raw, src);
    default: return QS_FAIL;
    }
}

// Compares without regard to ASCII case by lowering ext only, so want must be lower case. A
// shorter ext stops at its terminator, and the last test refuses a longer one such as .pngx.
bool ExtensionIs(const char16_t* ext, const char* want)
{
    for (; *want; ext++, want++) {
        char16_t c = *ext;
        if (c >= u'A' && c <= u'Z')
            c = (char16_t)(c - u'A' + u'a');
        if (c != (char16_t)(unsigned char)*want)
            return false;
    }
    return *ext == 0;
}

}  // namespace

// Judges by the extension alone, not the contents; .jpeg, for one, gives QIMG_NONE and so a failed
// decode.
int GetImageKindW(const char16_t* name)
{
    const char16_t* ext = GetFileExtensionW(name);
    if (ExtensionIs(ext, ".tga"))
        return QIMG_TGA;
    if (ExtensionIs(ext, ".png"))
        return QIMG_PNG;
    if (ExtensionIs(ext, ".jpg"))
        return QIMG_JPG;
    if (ExtensionIs(ext, ".raw"))
        return QIMG_RAW;
    return QIMG_NONE;
}

// Shrinks the picture by averaging blocks of fx x fy pixels. A 1024 x 256 picture with shift 1 and
// limits of 256 x 256 goes to 512 x 128, then 256 x 128, so each new pixel averages 4 x 2 old
// ones. If a side or a limit is not a power of two nothing happens, as the blocks might not divide
// evenly.
void ReduceTextureRaw(C3DTextureRaw* raw, uint8_t shift, uint32_t maxWidth, uint32_t maxHeight)
{
    if (!raw->m_pPixels || !IsPowerOfTwo(maxWidth) || !IsPowerOfTwo(maxHeight) ||
        !IsPowerOfTwo(raw->m_nWidth) || !IsPowerOfTwo(raw->m_nHeight))
        return;
    uint32_t width = raw->m_nWidth, height = raw->m_nHeight;
    uint32_t newWidth = width, newHeight = height;
    if (shift != 0) {
        // Shifting a 32-bit value by 32 or more is undefined, so it is treated as giving 0.
        newWidth = shift >= 32 ? 0 : newWidth >> shift;
        newHeight = shift >= 32 ? 0 : newHeight >> shift;
        // A shift too large for the picture, such as 3 on a side of 4, leaves it at full size.
        if (newWidth == 0 || newHeight == 0)
            return;
        raw->m_nReduceShift = shift;
    }
    if (maxWidth < newWidth || maxHeight < newHeight) {
        newWidth = newWidth < maxWidth ? newWidth : maxWidth;
        newHeight = newHeight < maxHeight ? newHeight : maxHeight;
    }
    uint32_t fx = (width + newWidth - 1) / newWidth;
    uint32_t fy = (height + newHeight - 1) / newHeight;
    if (fx == 1 && fy == 1)
        return;
    size_t bpp = raw->m_nBpp / 8;
    if (bpp == 0)
        return;
    uint8_t* dst = (uint8_t*)QALLOC((size_t)newWidth * newHeight * bpp);
    // Without memory the picture stays whole and usable; only the context's last error records it.
    if (!dst) {
        StoreLastError(raw->m_pContext, QS_OUTOFMEMORY);
        return;
    }
    const uint8_t* src = raw->m_pPixels;
    size_t count = (size_t)fx * fy;
    for (uint32_t r = 0; r < newHeight; r++) {
        for (uint32_t c = 0; c < newWidth; c++) {
            for (size_t k = 0; k < bpp; k++) {
                size_t sum = 0;
                for (uint32_t y = r * fy; y < r * fy + fy; y++)
                    for (uint32_t x = c * fx; x < c * fx + fx; x++)
                        sum += src[((size_t)y * width + x) * bpp + k];
                dst[((size_t)r * newWidth + c) * bpp + k] = (uint8_t)(sum / count);
            }
        }
    }
    QFREE(raw->m_pPixels);
    raw->m_pPixels = dst;
    raw->m_nWidth = (uint16_t)newWidth;
    raw->m_nHeight = (uint16_t)newHeight;
}

C3DTextureRaw::C3DTextureRaw(WorldContext* pContext)
    : m_pContext(pContext), m_nBpp(0), m_nWidth(0), m_nHeight(0), m_nReduceShift(0), m_pPixels(NULL),
      m_szName(NULL)
{
}

// Frees nothing: whoever owns the holder must call Release first, or pixels and name are lost.
C3DTextureRaw::~C3DTextureRaw() {}

QSTATUS C3DTextureRaw::Init() { return QS_OK; }

QSTATUS C3DTextureRaw::Release()
{
    if (m_pPixels) {
        QFREE(m_pPixels);
        m_pPixels = NULL;
    }
    if (m_szName) {
        QFREE(m_szName);
        m_szName = NULL;
    }
    return QS_OK;
}

QSTATUS C3DTextureRaw::SetName(const char16_t* name)
{
    // The old name goes first, so name must not point into m_szName.
    if (m_szName) {
        QFREE(m_szName);
        m_szName = NULL;
    }
    if (name) {
        m_szName = StrDuplicateW(name);
        if (!m_szName) {
            StoreLastError(m_pContext, QS_OUTOFMEMORY);
            return QS_OUTOFMEMORY;
        }
    }
    return QS_OK;
}

QSTATUS C3DTextureRaw::CreateFromPixels(uint16_t width, uint16_t height, uint8_t bpp, const void* pixels)
{
    m_nWidth = width;
    m_nHeight = height;
    m_nBpp = bpp;
    if (m_pPixels) {
        QFREE(m_pPixels);
        m_pPixels = NULL;
    }
    SetName(NULL);
    size_t size = GetByteSize();
    // Asking for one byte when the size is zero keeps a null result as the sign of failure. With
    // no source pixels the caller has to fill the block.
    m_pPixels = (uint8_t*)QALLOC(size ? size : 1);
    if (!m_pPixels)
        return QS_FAIL;
    if (pixels && size)
        memcpy(m_pPixels, pixels, size);
    return QS_OK;
}

QSTATUS C3DTextureRaw::SetPixels(uint16_t width, uint16_t height, uint8_t bpp, void* pixels)
{
    m_nWidth = width;
    m_nHeight = height;
    m_nBpp = bpp;
    // The holder takes the caller's block without copying, and Release will QFREE it, so it must
    // come from the same allocator. The same pointer may be passed again just to change size or
    // depth.
    if (m_pPixels && m_pPixels != pixels)
        QFREE(m_pPixels);
    m_pPixels = (uint8_t*)pixels;
    SetName(NULL);
    return QS_OK;
}

namespace {

// Common tail of the three loads.
QSTATUS LoadTail(C3DTextureRaw* raw, QSTATUS decoded, const char16_t* name, QSTATUS pow2Status)
{
    WorldContext* ctx = raw->m_pContext;
    // A failed decode has left the size at 0 x 0, which is no power of two either, so under this
    // rule it also returns pow2Status. A refused picture keeps its pixels until Release.
    if (ctx && ctx->m_bPowerOfTwoTextures && (!IsPowerOfTwo(raw->m_nWidth) || !IsPowerOfTwo(raw->m_nHeight))) {
        StoreLastError(ctx, pow2Status);
        return pow2Status;
    }
    if (ctx)
        ReduceTextureRaw(raw, ctx->m_nTextureReduceShift, ctx->m_nMaxTextureWidth, ctx->m_nMaxTextureHeight);
    raw->SetName(GetFileNameW(name));
    return decoded;
}

// Must run before a decoder, which overwrites m_pPixels without freeing it.
void ClearImage(C3DTextureRaw* raw)
{
    if (raw->m_pPixels) {
        QFREE(raw->m_pPixels);
        raw->m_pPixels = NULL;
    }
    raw->m_nWidth = raw->m_nHeight = 0;
    raw->m_nBpp = 0;
}

}  // namespace

QSTATUS C3DTextureRaw::LoadFromAddress(const void* data, uint32_t size, const char16_t* name)
{
    ClearImage(this);
    QSTATUS s = QS_FAIL;
    if (data) {
        QImageSource src((const uint8_t*)data, size);
        s = Decode(this, GetImageKindW(name), src);
    }
    return LoadTail(this, s, name, QS_MEMNOTPOW2);
}

QSTATUS C3DTextureRaw::LoadFromPacker(ResPacker* pak)
{
    ClearImage(this);
    QSTATUS s = QS_FAIL;
    const char16_t* name = NULL;
    if (pak && pak->pFile) {
        name = pak->szEntryName;
        QImageSource src(pak->pFile, pak->nEntrySize);
        s = Decode(this, GetImageKindW(name), src);
    }
    return LoadTail(this, s, name, QS_PACKNOTPOW2);
}

QSTATUS C3DTextureRaw::LoadFromFile(const char16_t* path)
{
    ClearImage(this);
    FILE* f = QFileOpenW(path, "rb");
    if (!f) {
        StoreLastError(m_pContext, QS_NOTOPENED);
        return QS_NOTOPENED;
    }
    QSTATUS s = QS_FAIL;
    size_t size = 0;
    if (QImageSource::FileSize(f, &size)) {
        QImageSource src(f, size);
        s = Decode(this, GetImageKindW(path), src);
    }
    fclose(f);
    return LoadTail(this, s, path, QS_PACKNOTPOW2);
}

QSTATUS C3DTextureRaw::SaveToFile(const char16_t* path, bool topDown)
{
    const char16_t* ext = GetFileExtensionW(path);
    bool png = ExtensionIs(ext, ".png");
    bool jpg = ExtensionIs(ext, ".jpg");
    // Tested before the file is opened, because opening for writing would empty an existing file.
    if ((!png && !jpg) || !m_pPixels || m_nWidth == 0 || m_nHeight == 0)
        return QS_FAIL;
    if (jpg && m_nBpp != 24)
        return QS_FAIL;
    FILE* f = QFileOpenW(path, "wb");
    if (!f) {
        StoreLastError(m_pContext, QS_NOTCREATEDFILE);
        return QS_NOTCREATEDFILE;
    }
    QSTATUS s = png ? EncodePng(this, f, topDown) : EncodeJpeg(this, f, topDown);
    // Buffered data may fail to reach the disk only at fclose, so its result counts, but an
    // earlier error is kept.
    if (fclose(f) != 0 && s == QS_OK)
        s = QS_FAIL;
    return s;
}
