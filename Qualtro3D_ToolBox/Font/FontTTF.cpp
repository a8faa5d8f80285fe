// TrueType faces rasterised with FreeType into the 1024-wide glyph atlas, and glyph caches
// written from them.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdio>
#include <cstring>
#include <vector>

#include "Qualtro3D/3DEngine.h"
#include "Qualtro3D/3DObject.h"
#include "Qualtro3D/3DTexture.h"
#include "Qualtro3D/3DTextureRaw.h"
#include "Qualtro3D/3DWorld.h"
#include "Qualtro3D_ToolBox/Font/Font.h"
#include "QualtroUtils/ResPacker.h"
#include "QualtroUtils/UtilsFile.h"
#include "QualtroUtils/UtilsString.h"

namespace {

constexpr uint32_t FIRST_CODE = 32;
constexpr uint32_t CODE_COUNT = 256;       // codes 32..287
// Serves as the gap after each advance, between rows, and at the left and top edges of the atlas.
constexpr int32_t CELL_MARGIN = 10;
// Must stay the atlas width less the margin, since the second pass starts each row at x =
// CELL_MARGIN and has just this much room.
constexpr int32_t ROW_SPACE = 1014;        // 1024 - margin
constexpr uint32_t MAX_ATLAS_HEIGHT = 16384;
constexpr int32_t MAX_PIXEL_SIZE = 4096;
// Atlas textures are released with the mesh that holds them.
constexpr uint32_t ATLAS_TEXTURE_FLAGS = 0x10000000;
// Largest TrueType file read into memory.
constexpr long MAX_TTF_FILE = 64L * 1024 * 1024;

// Closes FreeType on every return path. The face goes first, because closing the library would
// already destroy the faces opened from it. FreeType does not copy a memory font, so the file data
// must outlive this object.
struct FreeTypeFace {
    FT_Library lib = nullptr;
    FT_Face face = nullptr;
    ~FreeTypeFace()
    {
        if (face)
            FT_Done_Face(face);
        if (lib)
            FT_Done_FreeType(lib);
    }
};

// Copies a rendered glyph bitmap into the top-down coverage atlas, clipped to it.
void CopyBitmap(const FT_Bitmap& bitmap, int32_t left, int32_t top, uint8_t* atlas, uint32_t height)
{
    // Only 8-bit coverage is copied. A glyph without a bitmap, such as a space, leaves its cell
    // blank but still has its rectangle.
    if (bitmap.pixel_mode != FT_PIXEL_MODE_GRAY || !bitmap.buffer)
        return;
    const int32_t pitch = bitmap.pitch < 0 ? -bitmap.pitch : bitmap.pitch;
    for (uint32_t r = 0; r < bitmap.rows; r++) {
        const int64_t ay = (int64_t)top + r;
        if (ay < 0 || ay >= (int64_t)height)
            continue;
        // With a negative pitch the rows are taken as stored bottom first, so the top row of a
        // 12-row bitmap is read from stored row 11.
        const uint8_t* src =
            bitmap.buffer + (size_t)(bitmap.pitch < 0 ? (bitmap.rows - 1 - r) : r) * (size_t)pitch;
        for (uint32_t k = 0; k < bitmap.width; k++) {
            const int64_t ax = (int64_t)left + k;
            if (ax < 0 || ax >= (int64_t)FONT_ATLAS_WIDTH)
                continue;
            atlas[(size_t)ay * FONT_ATLAS_WIDTH + (size_t)ax] = src[k];
        }
    }
}

// First pass: cell widths, rows, largest top and descent. Glyphs are loaded without rendering
// (FreeType presets the bitmap's place and size), so the atlas is refused before any glyph is
// rasterised.
void MeasureCells(FT_Face face, int32_t* cells, int32_t& top, int32_t& descent, int32_t& rows)
{
    // Wraps by the same rule as the second pass in RasteriseTTF; if the two differed, glyphs would
    // fall below the measured height. With cells 30 wide, 33 fit into 1,014, so 256 codes need 8
    // rows. The caller starts rows at 1 for the row already open.
    int32_t rowLeft = ROW_SPACE;
    for (uint32_t i = 0; i < CODE_COUNT; i++) {
        const FT_UInt index = FT_Get_Char_Index(face, FIRST_CODE + i);
        // A glyph that fails to load keeps advance 0 and still takes a cell of 10, so that the
        // indices of cells stay in step with the codes.
        int32_t advance = 0;
        if (FT_Load_Glyph(face, index, FT_LOAD_DEFAULT) == 0) {
            FT_GlyphSlot slot = face->glyph;
            // Advances come in 64ths of a pixel: 832 is 13 pixels.
            advance = (int32_t)(slot->advance.x >> 6);
            if (advance < 0)
                advance = 0;
            if (slot->bitmap_top > top)
                top = slot->bitmap_top;
            // Rows below the baseline: a bitmap of 20 rows whose top is 15 above the baseline
            // reaches 5 below it.
            if ((int32_t)slot->bitmap.rows - slot->bitmap_top > descent)
                descent = (int32_t)slot->bitmap.rows - slot->bitmap_top;
        }
        // Such a cell becomes 1,034 wide, more than any row offers, so it opens a new row and
        // pushes the next cell to another. The cap also keeps the sums small.
        if (advance > (int32_t)FONT_ATLAS_WIDTH)
            advance = FONT_ATLAS_WIDTH;
        cells[i] = advance + CELL_MARGIN;
        if (cells[i] > rowLeft) {
            rows++;
            rowLeft = ROW_SPACE;
        }
        rowLeft -= cells[i];
    }
}

// Saves the cache's picture beside its glyph file; QS_FAIL when the rectangles were not all
// written or the picture cannot be made.
QSTATUS SaveCachePicture(WorldContext* context, const std::vector<uint8_t>& atlas, uint32_t atlasHeight,
                         bool written, const char16_t* cachePath, uint32_t charSize, uint32_t spaceSize)
{
    // Picture: row k is atlas line k, white with the coverage as alpha.
    QSTATUS status = QS_FAIL;
    uint8_t* pixels = (uint8_t*)QALLOC((size_t)atlasHeight * FONT_ATLAS_WIDTH * 4);
    if (written && pixels) {
        // Relies on the atlas holding exactly atlasHeight x 1,024 bytes, the size the pixel buffer
        // was allocated for.
        for (size_t p = 0; p < atlas.size(); p++) {
            pixels[4 * p] = 255;
            pixels[4 * p + 1] = 255;
            pixels[4 * p + 2] = 255;
            pixels[4 * p + 3] = atlas[p];
        }
        char16_t pngPath[520];
        StrFormatW(pngPath, 520, u"%s.%dx%d.%d.%d.png", cachePath, (int)FONT_ATLAS_WIDTH, (int)atlasHeight,
                   (int)charSize, (int)spaceSize);
        C3DTextureRaw raw(context);
        raw.Init();
        raw.SetPixels((uint16_t)FONT_ATLAS_WIDTH, (uint16_t)atlasHeight, 32, pixels);
        // The buffer now belongs to raw, so the pointer is cleared to keep the QFREE below from
        // freeing it again.
        pixels = nullptr;
        status = raw.SaveToFile(pngPath, true);
        raw.Release();
    }
    QFREE(pixels);
    return status;
}

}  // namespace

// Finds the largest pixel size whose scaled bounding box is no taller than charSize, and returns
// -1 on failure. The face is left set to that size, and RasteriseTTF depends on this side effect,
// using the result only as a success test.
int32_t CVessaFont::FitPixelSize(void* pFace, uint32_t charSize)
{
    FT_Face face = (FT_Face)pFace;
    if (!face || charSize == 0)
        return -1;
    const FT_Long height = face->bbox.yMax - face->bbox.yMin;
    if (height <= 0 || face->units_per_EM == 0)
        return -1;
    // The scale is 16.16 fixed point and turns font units into 64ths of a pixel, the unit of
    // target.
    auto heightAt = [&](int32_t size, FT_Long* out) {
        if (FT_Set_Pixel_Sizes(face, (FT_UInt)size, (FT_UInt)size) != 0)
            return false;
        *out = FT_MulFix(height, face->size->metrics.y_scale);
        return true;
    };
    const FT_Long target = (FT_Long)charSize * 64;
    // A first guess that the loops correct for rounding. For charSize 32, 2,048 units per em and a
    // box of 2,560 it is 25, giving a height of 2,000 against a target of 2,048; size 26 gives
    // 2,080, so the search steps back to 25.
    int32_t size = (int32_t)((int64_t)charSize * face->units_per_EM / height);
    if (size < 1)
        size = 1;
    if (size > MAX_PIXEL_SIZE)
        size = MAX_PIXEL_SIZE;
    FT_Long h = 0;
    if (!heightAt(size, &h))
        return -1;
    while (h < target && size < MAX_PIXEL_SIZE) {
        if (!heightAt(++size, &h))
            return -1;
    }
    // A box that stays below the size at the largest pixel size makes glyphs no atlas can hold.
    if (h < target)
        return -1;
    // Stops at size 1 even if the box is still too tall there, and that size is accepted.
    while (h > target && size > 1) {
        if (!heightAt(--size, &h))
            return -1;
    }
    return size;
}

// Runs in two modes. With cachePath the rectangles, metrics and picture go to files, and the
// font's glyph table and mesh are left alone; without it they go into the font and a new texture.
QSTATUS CVessaFont::RasteriseTTF(const void* data, uint32_t size, const char16_t* name, uint32_t charSize,
                                 uint32_t spaceSize, const char16_t* cachePath)
{
    // The reference size is stored in 8 bits.
    if (!data || size == 0 || charSize == 0 || charSize > 255 || !m_pMetrics || (!cachePath && !m_pGlyphs))
        return QS_FAIL;
    FreeTypeFace ft;
    if (FT_Init_FreeType(&ft.lib) != 0)
        return QS_FAIL;
    if (FT_New_Memory_Face(ft.lib, (const FT_Byte*)data, (FT_Long)size, 0, &ft.face) != 0)
        return QS_FAIL;
    FT_Face face = ft.face;
    // Fitting scales the face freely, which fixed-size bitmap fonts do not allow, and cells are
    // laid out by horizontal advances.
    if (!(face->face_flags & FT_FACE_FLAG_SCALABLE) || !(face->face_flags & FT_FACE_FLAG_HORIZONTAL))
        return QS_FAIL;
    if (FitPixelSize(face, charSize) < 0)
        return QS_FAIL;

    int32_t cells[CODE_COUNT];
    int32_t top = 0, descent = 0, rows = 1;
    MeasureCells(face, cells, top, descent, rows);
    const int64_t lineHeight = (int64_t)top + descent + CELL_MARGIN;
    // With top 26, descent 8 and 8 rows, a line takes 44 and the atlas needs 362, so the height
    // doubles from 16 up to 512. A need above 16,384 ends the loop at 32,768 and is refused.
    const int64_t needed = lineHeight * rows + CELL_MARGIN;
    uint32_t atlasHeight = 16;
    while ((int64_t)atlasHeight < needed && atlasHeight <= MAX_ATLAS_HEIGHT)
        atlasHeight <<= 1;
    if (atlasHeight > MAX_ATLAS_HEIGHT)
        return QS_FAIL;

    std::vector<uint8_t> atlas;
    try {
        atlas.assign((size_t)atlasHeight * FONT_ATLAS_WIDTH, 0);
    } catch (...) {
        if (m_pContext)
            m_pContext->m_nLastError = QS_OUTOFMEMORY;
        return QS_OUTOFMEMORY;
    }

    // The glyph cache file receives the rectangles as the second pass computes them.
    FILE* cacheFile = nullptr;
    char16_t localPath[520];
    // With a context this is its shared scratch buffer. It is read again at the end to delete a
    // failed cache, so nothing called in between may write to it.
    char16_t* glyphPath = m_pContext ? m_pContext->m_szScratchPath : localPath;
    const size_t glyphPathCap = m_pContext ? WORLD_TEXT_SIZE : 520;
    if (cachePath) {
        // The atlas height is part of the file name, so the file can be opened only after the
        // measuring pass.
        StrFormatW(glyphPath, glyphPathCap, u"%s.%dx%d.%d.%d.glyph", cachePath, (int)FONT_ATLAS_WIDTH,
                   (int)atlasHeight, (int)charSize, (int)spaceSize);
        cacheFile = QFileOpenW(glyphPath, "wb");
        if (!cacheFile)
            return QS_FAIL;
        // The file holds this 2-byte version, then 256 rectangles in code order, then one
        // FontMetrics.
        const uint16_t version = GLYPH_CACHE_VERSION;
        fwrite(&version, 2, 1, cacheFile);
    }

    // Second pass: rectangles and coverage.
    const int32_t glyphHeight = top + descent;
    int32_t x = CELL_MARGIN;
    int64_t baseline = (int64_t)top + CELL_MARGIN;
    bool written = true;
    for (uint32_t i = 0; i < CODE_COUNT; i++) {
        const int32_t cell = cells[i];
        // The same wrap test as in MeasureCells, written from the left edge: at x = 10 there are
        // 1,014 left.
        if ((int32_t)FONT_ATLAS_WIDTH - x < cell) {
            baseline += lineHeight;
            x = CELL_MARGIN;
        }
        const FT_UInt index = FT_Get_Char_Index(face, FIRST_CODE + i);
        // A glyph wider than the atlas would be clipped to nothing: it is not rasterised.
        if (FT_Load_Glyph(face, index, FT_LOAD_DEFAULT) == 0 && face->glyph->bitmap.width <= FONT_ATLAS_WIDTH &&
            FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) == 0) {
            FT_GlyphSlot slot = face->glyph;
            CopyBitmap(slot->bitmap, x + slot->bitmap_left, (int32_t)(baseline - slot->bitmap_top), atlas.data(),
                       atlasHeight);
        }
        // Rectangles span the advance plus spaceSize and the full line height, not the bitmap's
        // own box. At x = 10 with advance 13 and spaceSize 2 the rectangle runs from 10 to 25
        // texels. A spaceSize up to 10 stays inside the margin; a larger one reaches into the next
        // cell.
        const int32_t advance = cell - CELL_MARGIN;
        GlyphRect rect;
        rect.left = (float)x / (float)FONT_ATLAS_WIDTH;
        rect.top = (float)(baseline - top) / (float)atlasHeight;
        rect.right = (float)(x + advance + (int32_t)spaceSize) / (float)FONT_ATLAS_WIDTH;
        rect.bottom = rect.top + (float)glyphHeight / (float)atlasHeight;
        if (cacheFile)
            written = written && fwrite(&rect, sizeof(rect), 1, cacheFile) == 1;
        else
            SetGlyph(FIRST_CODE + i, rect);
        x += cell;
    }

    // Stores the requested size, not the fitted pixel size. Set before the cache branch because
    // the metrics are written to the file from here, so saving a cache also changes this font's
    // metrics.
    m_pMetrics->nRefSize = (uint8_t)charSize;
    m_pMetrics->fTexWidth = (float)FONT_ATLAS_WIDTH;
    m_pMetrics->fTexHeight = (float)atlasHeight;

    if (cacheFile) {
        QSTATUS status = SaveCachePicture(m_pContext, atlas, atlasHeight, written, cachePath, charSize, spaceSize);
        // The metrics close the file only after the picture has been saved.
        if (QSucceeded(status))
            status = fwrite(m_pMetrics, sizeof(FontMetrics), 1, cacheFile) == 1 ? QS_OK : QS_FAIL;
        // Buffered data may reach the disk only on closing, so a failure here counts as a failed
        // write. Closing also has to come before the delete below.
        if (fclose(cacheFile) != 0)
            status = QS_FAIL;
        if (QFailed(status)) {
            // No half-written cache is left behind.
            QFileDeleteW(glyphPath);
            return QS_FAIL;
        }
        return QS_OK;
    }

    // The texture is made bottom-up: atlas line y is buffer row A - 1 - y.
    std::vector<uint8_t> flipped(atlas.size());
    for (uint32_t y = 0; y < atlasHeight; y++)
        memcpy(&flipped[(size_t)(atlasHeight - 1 - y) * FONT_ATLAS_WIDTH], &atlas[(size_t)y * FONT_ATLAS_WIDTH],
               FONT_ATLAS_WIDTH);
    C3DEngine* pEngine = m_pContext ? m_pContext->m_p3DEngine : nullptr;
    C3DTexture* pTexture = pEngine ? pEngine->CreateTexture(ATLAS_TEXTURE_FLAGS, FONT_TEXTURE_TYPE) : nullptr;
    if (!pTexture)
        return QS_FAIL;
    QSTATUS status = pTexture->MakeFromRaw(FONT_ATLAS_WIDTH, atlasHeight, 8, flipped.data(), name);
    if (QFailed(status)) {
        pEngine->DeleteTexture(pTexture, false);
        return status;
    }
    if (m_pMesh) {
        // The old atlas is let go before the new one is put on the materials; the other way round,
        // the new texture would be released.
        m_pMesh->ReleaseStageTextures(0);
        SetTextureOnMaterials(pTexture);
    }
    return status;
}

QSTATUS CVessaFont::MakeFontTTFFromAddress(const char16_t* name, const void* data, uint32_t size, uint32_t charSize,
                                           uint32_t spaceSize)
{
    return RasteriseTTF(data, size, name, charSize, spaceSize, nullptr);
}

QSTATUS CVessaFont::LoadFontTTFFromPacker(ResPacker* pEntry, uint32_t charSize, uint32_t spaceSize)
{
    if (!pEntry || !pEntry->pFile || pEntry->nEntrySize == 0)
        return QS_FAIL;
    uint8_t* data = (uint8_t*)QALLOC(pEntry->nEntrySize);
    if (!data) {
        if (m_pContext)
            m_pContext->m_nLastError = QS_OUTOFMEMORY;
        return QS_OUTOFMEMORY;
    }
    QSTATUS status = QS_FAIL;
    // Reads from the file's current position, so pFile must already stand at the entry's first
    // byte. A short read leaves the status at QS_FAIL.
    if (fread(data, 1, pEntry->nEntrySize, pEntry->pFile) == pEntry->nEntrySize)
        status = MakeFontTTFFromAddress(pEntry->szEntryName, data, pEntry->nEntrySize, charSize, spaceSize);
    // Can be freed at once, because RasteriseTTF has closed the face that read from it.
    QFREE(data);
    return status;
}

namespace {

// Reads a whole file through the project's file helper; empty on failure.
std::vector<uint8_t> ReadWholeFile(const char16_t* path)
{
    std::vector<uint8_t> data;
    FILE* f = QFileOpenW(path, "rb");
    if (!f)
        return data;
    if (fseek(f, 0, SEEK_END) == 0) {
        // The size comes from seeking to the end. An empty file, one above the limit and a short
        // read all return an empty vector, so callers cannot tell them apart.
        const long end = ftell(f);
        if (end > 0 && end <= MAX_TTF_FILE && fseek(f, 0, SEEK_SET) == 0) {
            data.resize((size_t)end);
            if (fread(data.data(), 1, data.size(), f) != data.size())
                data.clear();
        }
    }
    fclose(f);
    return data;
}

}  // namespace

QSTATUS CVessaFont::LoadFontTTFFromFile(const char16_t* path, uint32_t charSize, uint32_t spaceSize)
{
    if (!path)
        return QS_FAIL;
    std::vector<uint8_t> data = ReadWholeFile(path);
    if (data.empty())
        return QS_FAIL;
    // The path doubles as the texture's name.
    return RasteriseTTF(data.data(), (uint32_t)data.size(), path, charSize, spaceSize, nullptr);
}

QSTATUS CVessaFont::SaveFontGlyphFromTTF(const char16_t* path, uint32_t charSize, uint32_t spaceSize)
{
    if (!path)
        return QS_FAIL;
    std::vector<uint8_t> data = ReadWholeFile(path);
    if (data.empty())
        return QS_FAIL;
    // RasteriseTTF refuses to run without metrics, so a font that has none gets a zeroed block,
    // which it keeps afterwards.
    if (!m_pMetrics) {
        m_pMetrics = (FontMetrics*)QCALLOC(1, sizeof(FontMetrics));
        if (!m_pMetrics)
            return QS_OUTOFMEMORY;
    }
    // The font path is also the prefix of the cache files: font.ttf at size 32 with space 2 and a
    // 512-line atlas gives font.ttf.1024x512.32.2.glyph and a .png of the same stem.
    return RasteriseTTF(data.data(), (uint32_t)data.size(), path, charSize, spaceSize, path);
}
