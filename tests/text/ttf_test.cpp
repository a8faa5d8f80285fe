// TrueType rasterising with FreeType on DejaVu Sans, and glyph caches written and read back
// from memory, the pack and files.
#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Qualtro3D/3DTextureRaw.h"
#include "Qualtro3D/3DWorld.h"
#include "Qualtro3D_ToolBox/Font/Font.h"
#include "QualtroUtils/ResPacker.h"
#include "QualtroUtils/UtilsFile.h"
#include "QualtroUtils/UtilsParameters.h"
#include "QualtroUtils/UtilsString.h"
#include "text_fixtures.h"

namespace {

// Gives a font its glyph and metric tables up front, so the loaders can be tried without a texture
// or a real font behind it. The cells start at zero, and a later check relies on this: a cell that
// nobody filled has a right edge of 0.
class CTableFont : public CVessaFont {
public:
    explicit CTableFont(WorldContext* ctx) : CVessaFont(ctx)
    {
        m_pGlyphs = (GlyphRect*)QCALLOC(FONT_GLYPHS, sizeof(GlyphRect));
        m_pMetrics = (FontMetrics*)QCALLOC(1, sizeof(FontMetrics));
    }
};

// Cells are compared byte for byte, the metrics only by the three fields named here. Both fonts
// must already have their tables, as nothing is checked for null.
bool SameTables(const CVessaFont& a, const CVessaFont& b)
{
    return memcmp(a.GetGlyphs(), b.GetGlyphs(), FONT_GLYPHS * sizeof(GlyphRect)) == 0 &&
           a.GetMetrics()->nRefSize == b.GetMetrics()->nRefSize &&
           a.GetMetrics()->fTexWidth == b.GetMetrics()->fTexWidth &&
           a.GetMetrics()->fTexHeight == b.GetMetrics()->fTexHeight;
}

const char* const TMP_DIR = "text_tmp";
const char* const TTF_COPY = "text_tmp/DejaVuSans.ttf";

// Caches are written next to the font file, so each test works on a copy in its own folder,
// emptied beforehand. A failed assertion in SetUp keeps the test body from running.
struct TTFFixture : public ::testing::Test {
    // Belongs to the fixture, so it outlives the fonts that a test body makes on its stack.
    std::unique_ptr<WorldContext> ctx{new WorldContext()};
    void SetUp() override
    {
        std::vector<uint8_t> ttf = ReadFileBytes(TEST_TTF_PATH);
        ASSERT_FALSE(ttf.empty()) << "DejaVu Sans is installed by tools/setup.sh";
        std::error_code ec;
        // The error code overload does not throw, so a folder that is not there yet does no harm.
        std::filesystem::remove_all(TMP_DIR, ec);
        QCreateDirectoryW(u"text_tmp");
        ASSERT_TRUE(WriteFileBytes(TTF_COPY, ttf));
    }
    // The height is that of the atlas, which is known only after a save, so callers read it from
    // the metrics first. A height of 512 with size 30 and space 3 gives
    // text_tmp/DejaVuSans.ttf.1024x512.30.3.glyph.
    static std::string CacheName(uint32_t height, int size, int space, const char* ext)
    {
        char name[256];
        snprintf(name, sizeof(name), "%s.1024x%u.%d.%d.%s", TTF_COPY, height, size, space, ext);
        return name;
    }
};

}  // namespace

// Proves that the chosen size is the largest that fits: the scaled box at p stays within the
// request, and at p + 1 it exceeds it.
TEST(TrueType, PixelSizeFitsTheBoundingBox)
{
    std::vector<uint8_t> ttf = ReadFileBytes(TEST_TTF_PATH);
    ASSERT_FALSE(ttf.empty());
    FT_Library lib;
    ASSERT_EQ(FT_Init_FreeType(&lib), 0);
    FT_Face face;
    ASSERT_EQ(FT_New_Memory_Face(lib, ttf.data(), (FT_Long)ttf.size(), 0, &face), 0);
    const FT_Long height = face->bbox.yMax - face->bbox.yMin;
    // Scales the box from font units to 1/64 pixel, which is why the limits below are s * 64; for
    // 30 pixels that is 1920. It also changes the size set on the face.
    auto boxAt = [&](int size) {
        FT_Set_Pixel_Sizes(face, size, size);
        return FT_MulFix(height, face->size->metrics.y_scale);
    };
    for (uint32_t s : {6u, 8u, 12u, 16u, 21u, 30u, 48u, 64u, 100u}) {
        const int32_t p = CVessaFont::FitPixelSize(face, s);
        ASSERT_GT(p, 0) << s;
        // Has to come before the boxAt calls, which set other sizes on the same face.
        EXPECT_EQ(face->size->metrics.x_ppem, p) << "the chosen size stays set";
        EXPECT_LE(boxAt(p), (FT_Long)s * 64) << s;
        EXPECT_GT(boxAt(p + 1), (FT_Long)s * 64) << s;
    }
    EXPECT_EQ(CVessaFont::FitPixelSize(face, 0), -1);
    // The face reads straight from the ttf buffer, so that vector must live until this call. The
    // variable is then used again for the second face.
    FT_Done_Face(face);

    // A box one unit high never reaches the size below the largest pixel size.
    std::vector<uint8_t> flat = FlattenTrueTypeBox(ttf);
    ASSERT_EQ(FT_New_Memory_Face(lib, flat.data(), (FT_Long)flat.size(), 0, &face), 0);
    // Makes sure the altered font really reports this box, as the next check would mean nothing
    // otherwise.
    ASSERT_EQ(face->bbox.yMax - face->bbox.yMin, 1);
    EXPECT_EQ(CVessaFont::FitPixelSize(face, 30), -1);
    FT_Done_Face(face);
    FT_Done_FreeType(lib);
}

// One save writes a table and a picture. The same table is then read by three routes, which must
// agree, and the picture is checked against the cells.
TEST_F(TTFFixture, GlyphCacheRoundTripsThroughMemoryPackAndFile)
{
    CTableFont writer(ctx.get());
    ASSERT_EQ(writer.SaveFontGlyphFromTTF(u"text_tmp/DejaVuSans.ttf", 30, 3), QS_OK);
    const uint32_t height = (uint32_t)writer.GetMetrics()->fTexHeight;
    EXPECT_EQ(writer.GetMetrics()->nRefSize, 30);
    EXPECT_EQ(writer.GetMetrics()->fTexWidth, 1024.0f);
    EXPECT_GE(height, 16u);
    // A power of two shares no bit with the number below it: 512 & 511 is 0. Zero would pass too,
    // hence the lower bound before it.
    EXPECT_EQ(height & (height - 1), 0u);
    // The writer's own table is left alone.
    for (uint32_t c = 0; c < FONT_GLYPHS; c++)
        EXPECT_EQ(writer.GetGlyphs()[c].right, 0.0f);

    const std::string glyphPath = CacheName(height, 30, 3, "glyph");
    const std::string pngPath = CacheName(height, 30, 3, "png");
    std::vector<uint8_t> table = ReadFileBytes(glyphPath.c_str());
    ASSERT_EQ(table.size(), GLYPH_CACHE_SIZE);

    CTableFont fromFile(ctx.get()), fromMemory(ctx.get()), fromPack(ctx.get());
    const std::u16string wideGlyphPath = QUtf8ToUtf16(glyphPath);
    ASSERT_EQ(fromFile.LoadGlyphTableFromFile(wideGlyphPath.c_str()), QS_OK);
    ASSERT_EQ(fromMemory.MakeGlyphTableFromAddress(table.data(), (uint32_t)table.size()), QS_OK);
    ASSERT_TRUE(WriteFileBytes("text_tmp/fonts.pak", MakePack({{"fonts/dejavu.glyph", table}}, QUALTRO_KEY)));
    ResPacker pack = {};
    ASSERT_EQ(OpenResPacker(&pack, u"text_tmp/fonts.pak"), QS_OK);
    // The load call gets the pack but no entry name, so the entry has to be found first.
    ASSERT_EQ(FindResPackerEntry(u"fonts/dejavu.glyph", &pack), QS_OK);
    ASSERT_EQ(fromPack.LoadFontGlyphFromPacker(nullptr, &pack), QS_OK);
    // The tables are compared after the pack is closed, so fromPack must not depend on it any
    // longer.
    CloseResPacker(&pack);

    EXPECT_TRUE(SameTables(fromFile, fromMemory));
    EXPECT_TRUE(SameTables(fromFile, fromPack));
    EXPECT_EQ(fromFile.GetMetrics()->nRefSize, 30);
    EXPECT_EQ(fromFile.GetMetrics()->fTexHeight, (float)height);

    // Every printable glyph has a cell one line high; cells do not leave the atlas.
    const GlyphRect* g = fromFile.GetGlyphs();
    const float lineHeight = g['A'].bottom - g['A'].top;
    EXPECT_GT(lineHeight, 0.0f);
    for (uint32_t c = 32; c < 256; c++) {
        EXPECT_GT(g[c].right, g[c].left) << c;
        EXPECT_FLOAT_EQ(g[c].bottom - g[c].top, lineHeight) << c;
        EXPECT_LE(g[c].bottom, 1.0f) << c;
    }
    EXPECT_EQ(g[31].right, 0.0f);

    // The picture: row k is atlas line k, white with the coverage as alpha.
    C3DTextureRaw raw(ctx.get());
    raw.Init();
    const std::u16string widePng = QUtf8ToUtf16(pngPath);
    ASSERT_EQ(raw.LoadFromFile(widePng.c_str()), QS_OK);
    // The size and depth are asserted before alphaAt is used, because it computes its offsets from
    // them without a bounds check.
    ASSERT_EQ(raw.m_nWidth, 1024);
    ASSERT_EQ(raw.m_nHeight, height);
    ASSERT_EQ(raw.m_nBpp, 32);
    auto alphaAt = [&](uint32_t x, uint32_t line) {
        // The decoded block's first row is the picture's bottom row.
        return raw.m_pPixels[((size_t)(height - 1 - line) * 1024 + x) * 4 + 3];
    };
    for (uint32_t line = 0; line < 10; line++)
        for (uint32_t x = 0; x < 1024; x++)
            ASSERT_EQ(alphaAt(x, line), 0) << "top margin";
    // 'H' has ink at its left stem inside its cell.
    uint32_t ink = 0;
    // Cell edges are fractions of the atlas: a left edge of 0.25 is column 256. The right and
    // bottom edges are exclusive in the loops below.
    const uint32_t x0 = (uint32_t)(g['H'].left * 1024), x1 = (uint32_t)(g['H'].right * 1024);
    const uint32_t y0 = (uint32_t)std::lround(g['H'].top * height), y1 = (uint32_t)std::lround(g['H'].bottom * height);
    for (uint32_t line = y0; line < y1; line++)
        for (uint32_t x = x0; x < x1; x++)
            ink += alphaAt(x, line) > 128;
    EXPECT_GT(ink, 20u);
    // A colour byte, not the alpha.
    EXPECT_EQ(raw.m_pPixels[0], 255);
    raw.Release();

    // A version other than 2, a short block or a missing file fail.
    std::vector<uint8_t> bad = table;
    // Changed in a copy, as the intact table is still needed for the short block below.
    bad[0] = 3;
    CTableFont other(ctx.get());
    EXPECT_EQ(other.MakeGlyphTableFromAddress(bad.data(), (uint32_t)bad.size()), QS_FAIL);
    EXPECT_EQ(other.MakeGlyphTableFromAddress(table.data(), GLYPH_CACHE_SIZE - 1), QS_FAIL);
    EXPECT_EQ(other.LoadGlyphTableFromFile(u"text_tmp/missing.glyph"), QS_FAIL);
    // The glyph path is valid here, so the missing picture alone must make the load fail.
    EXPECT_EQ(other.LoadFontGlyphFromFile(u"text_tmp/missing.png", wideGlyphPath.c_str()), QS_FAIL);
}

// Saves once to learn the file names, then blocks the picture and saves again with the same
// values, which lead to the same names.
TEST_F(TTFFixture, FailedPictureLeavesNoGlyphCache)
{
    CTableFont writer(ctx.get());
    ASSERT_EQ(writer.SaveFontGlyphFromTTF(u"text_tmp/DejaVuSans.ttf", 16, 2), QS_OK);
    const uint32_t height = (uint32_t)writer.GetMetrics()->fTexHeight;
    const std::string glyphPath = CacheName(height, 16, 2, "glyph");
    const std::string pngPath = CacheName(height, 16, 2, "png");
    const std::u16string wideGlyph = QUtf8ToUtf16(glyphPath), widePng = QUtf8ToUtf16(pngPath);
    // Without this the table of the first save would still be there and look like one left by the
    // failed save.
    ASSERT_TRUE(QFileDeleteW(wideGlyph.c_str()));
    ASSERT_TRUE(QFileDeleteW(widePng.c_str()));
    // A folder in the picture's place makes the picture fail.
    ASSERT_TRUE(QCreateDirectoryW(widePng.c_str()));
    EXPECT_EQ(writer.SaveFontGlyphFromTTF(u"text_tmp/DejaVuSans.ttf", 16, 2), QS_FAIL);
    FILE* f = QFileOpenW(wideGlyph.c_str(), "rb");
    EXPECT_EQ(f, nullptr);
    if (f)
        fclose(f);
}

// Size 30 with space 3 works in the round trip test, so the later refusals come from the file or
// the data and not from the numbers.
TEST_F(TTFFixture, RefusesBadSizesAndFaces)
{
    CTableFont font(ctx.get());
    EXPECT_EQ(font.SaveFontGlyphFromTTF(u"text_tmp/DejaVuSans.ttf", 0, 3), QS_FAIL);
    EXPECT_EQ(font.SaveFontGlyphFromTTF(u"text_tmp/DejaVuSans.ttf", 256, 3), QS_FAIL);
    EXPECT_EQ(font.SaveFontGlyphFromTTF(u"text_tmp/none.ttf", 30, 3), QS_FAIL);
    // The remaining 61 bytes are zero.
    const uint8_t junk[64] = {1, 2, 3};
    EXPECT_EQ(font.MakeFontTTFFromAddress(u"junk", junk, sizeof(junk), 30, 3), QS_FAIL);
    EXPECT_EQ(font.MakeFontTTFFromAddress(u"none", nullptr, 0, 30, 3), QS_FAIL);
    // FitPixelSize finds no size for this face and returns -1; here that has to end the whole call
    // with a failure.
    std::vector<uint8_t> flat = FlattenTrueTypeBox(ReadFileBytes(TEST_TTF_PATH));
    EXPECT_EQ(font.MakeFontTTFFromAddress(u"flat", flat.data(), (uint32_t)flat.size(), 30, 3), QS_FAIL);
}
