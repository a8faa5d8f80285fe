// The charset font with a two-page fixture: stream checks, pages by glyph code, page ranges,
// widths from page metrics, code mapping and textures.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Qualtro3D_ToolBox/Font/FontEx.h"
#include "draw_fixture.h"
#include "text_fixtures.h"

namespace {

// Page 0: reference 8 on 1024 (a glyph of width 10/128 is 10 units), codes A B C.
// Page 1: reference 16 on 512 (a glyph of width 1/8 is 4 units), no codes.
std::vector<uint8_t> TwoPages()
{
    // The number after the page list is the texture count. In a record's code the high byte picks
    // the page and the low byte the glyph, so 0x141 is glyph 0x41 of page 1. The space 0x20 is
    // 5/128 wide on page 0, which gives 5/128 * 1024 / 8 = 5 units.
    return MakeCharset({{0x1, 0, {0x41, 0x42, 0x43}, 8, 1024.0f, 256.0f}, {0x6, 9, {}, 16, 512.0f, 512.0f}}, 2,
                       {{0x41, 0.0f, 0.0f, 10.0f / 128.0f, 0.5f},
                        {0x20, 0.5f, 0.0f, 0.5f + 5.0f / 128.0f, 0.5f},
                        {0x141, 0.25f, 0.25f, 0.375f, 0.5f}});
}

struct CharsetFixture : public FontWorldFixture<CVessaFontEx> {
    // The ASSERT_ macros leave a function with a plain return, so this helper has to return void.
    void MakeFont(uint32_t maxChars = 64)
    {
        font.reset(new CVessaFontEx(ctx.get()));
        ASSERT_EQ(font->Create(FONT_TYPE_CHARSET, FONTCREATE_SCREEN, maxChars), QS_OK);
        std::vector<uint8_t> bytes = TwoPages();
        ASSERT_EQ(font->MakeFontCharsetFromAddress(bytes.data(), (uint32_t)bytes.size()), QS_OK);
    }
};

}  // namespace

TEST_F(CharsetFixture, LoadsPagesAndBuildsOneRangePerPage)
{
    MakeFont(64);
    EXPECT_EQ(font->GetPageCount(), 2u);
    EXPECT_EQ(font->GetTextureCount(), 2u);
    EXPECT_EQ(font->GetPage(1)->nLanguageMask, 6u);
    EXPECT_EQ(font->GetPage(1)->nValue, 9u);
    EXPECT_EQ(font->GetPage(0)->nCodes, 3u);
    EXPECT_EQ(Mesh()->GetMaterialCount(), 2u);
    // Every page gets room for the full batch: 2 pages * 64 glyphs * 6 vertices = 768. Page 1
    // starts at 64 * 6 = 384, and its indices restart at 0 because they count from the start of
    // their own range.
    EXPECT_EQ(Mesh()->GetVertexCount(), 2u * 64 * 6);
    EXPECT_EQ(Mesh()->GetIndex(0), 0u);
    EXPECT_EQ(Mesh()->GetIndex(64 * 6), 0u);
    EXPECT_EQ(Mesh()->GetIndex(64 * 6 + 5), 5u);

    // A code of page 1 is drawn from record 0x141 with page 1's metrics; a code of a missing
    // page is absent.
    const char16_t text[] = {0x41, 0x141, 0x241, 0x41, 0};
    const C3DVector pen = font->DrawText(text, 0.0f, 0.0f, 0.0f, 0, 0xFFFFFFFFu, 1.0f, 10.0f, nullptr, nullptr, 0);
    // The pen starts half a pixel in, then advances 10 for 0x41, 4 for 0x141, nothing for 0x241
    // and 10 for the last 0x41, which gives 24.5. The glyphs are sorted by page: two on page 0
    // make 4 triangles, one on page 1 makes 2.
    EXPECT_FLOAT_EQ(pen.x, 0.5f + 10 + 4 + 10);
    ASSERT_EQ(engine->m_draws.size(), 2u);
    EXPECT_EQ(engine->m_draws[0].material, 0);
    EXPECT_EQ(engine->m_draws[0].primitiveCount, 4);
    EXPECT_EQ(engine->m_draws[1].material, 1);
    EXPECT_EQ(engine->m_draws[1].primitiveCount, 2);
    EXPECT_EQ(engine->m_draws[1].startIndex, 64 * 6);
    const MemVertex* v = Mesh()->Vertex(64 * 6);
    EXPECT_FLOAT_EQ(v->pos.x, 10.5f);
    EXPECT_FLOAT_EQ(v->uv.x, 0.25f);
    EXPECT_FLOAT_EQ(Mesh()->Vertex(64 * 6 + 5)->pos.x, 14.5f);
    EXPECT_FLOAT_EQ(Mesh()->Vertex(6)->pos.x, 14.5f);  // second page-0 glyph after the page-1 glyph
}

TEST_F(CharsetFixture, MeasuresAndWrapsItsOwnGlyphCodes)
{
    MakeFont();
    const char16_t text[] = {0x141, 0x141, 0x41, 0x241, 0};
    // 4 + 4 + 10, and nothing for the missing page. The scale multiplies the sum with its sign, so
    // -2 gives -36.
    EXPECT_FLOAT_EQ(font->MeasureText(text, 1.0f, 10.0f).x, 18.0f);
    EXPECT_FLOAT_EQ(font->MeasureText(text, -2.0f, 10.0f).x, -36.0f);

    // "A <page1> x3 <missing page> " broken at 17 units with the space of the charset.
    const char16_t words[] = {0x41, 0x20, 0x141, 0x141, 0x141, 0x241, 0x20, 0};
    char16_t out[32];
    // 0x41 and the space take 15 units, and the next glyph would reach 19, so the space becomes
    // the line feed. The second line is 3 * 4 for the glyphs, 0 for the missing page and 5 for the
    // space: exactly 17, which still fits.
    uint32_t n = font->BreakLines(1.0f, 0.0f, words, out, 17, 0x20, nullptr, nullptr, 1);
    EXPECT_EQ(std::u16string(out, n), (std::u16string{0x41, 10, 0x141, 0x141, 0x141, 0x241, 0x20}));
    // The charset's own breaking drops missing pages and always drops a trailing break.
    n = font->BreakLinesEx(1.0f, 0.0f, words, out, 17, 0x20, nullptr, nullptr);
    EXPECT_EQ(std::u16string(out, n), (std::u16string{0x41, 10, 0x141, 0x141, 0x141}));

    char16_t cut[] = {0x141, 0x241, 0x141, 0x141, 0x141, 0};
    // The text is cut in place. Two glyphs of 4 units and the zero-width code make 8; a third
    // glyph would make 12 and exceed 10.
    EXPECT_TRUE(font->TruncateToWidth(1.0f, cut, 10));
    EXPECT_EQ(std::u16string(cut), (std::u16string{0x141, 0x241, 0x141}));
}

TEST_F(CharsetFixture, MapsCodesAndSetsTexturesOnExistingMaterials)
{
    MakeFont();
    char16_t text[] = {0x0001, 0x0002, 0x0003, 0x0100, 0x0500, 0};
    // The low byte is a position in the page's code list: 0x0001 becomes 0x42, the second code of
    // page 0. A position past the three codes (0x0003), a page without codes (0x0100) and a page
    // that does not exist (0x0500) leave the value as it was.
    font->MapCharsetCodes(text);
    EXPECT_EQ(std::u16string(text), (std::u16string{0x42, 0x43, 0x03, 0x100, 0x500}));

    C3DTexture* textures[5];
    for (auto& t : textures)
        t = engine->CreateTexture(0, 82);
    EXPECT_EQ(font->SetCharsetTextures(textures, 3), QS_FAIL);  // above the texture count
    // The refused call sets nothing, not even the slots that do exist.
    EXPECT_EQ(font->GetTexture(0), nullptr);
    ASSERT_EQ(font->SetCharsetTextures(textures, 2), QS_OK);
    EXPECT_EQ(font->GetTexture(0), textures[0]);
    EXPECT_EQ(font->GetTexture(1), textures[1]);

    // A stream that promises more textures than pages: only the existing materials take one.
    std::vector<uint8_t> bytes = MakeCharset({{0x1, 0, {}, 8, 1024.0f, 256.0f}}, 5, {});
    CVessaFontEx other(ctx.get());
    ASSERT_EQ(other.Create(FONT_TYPE_CHARSET, FONTCREATE_SCREEN, 64), QS_OK);
    ASSERT_EQ(other.MakeFontCharsetFromAddress(bytes.data(), (uint32_t)bytes.size()), QS_OK);
    EXPECT_EQ(other.SetCharsetTextures(textures, 5), QS_OK);
    EXPECT_EQ(other.GetTexture(0), textures[0]);
    EXPECT_EQ(other.GetMesh()->GetMaterialCount(), 1u);
    // TearDown releases only the fixture's own font, so a local one has to be released here, while
    // the engine is still alive.
    other.Release();

    // A second font shares the pages and the page textures.
    CVessaFontEx copy(ctx.get());
    ASSERT_EQ(copy.Load(font.get(), 64), QS_OK);
    EXPECT_EQ(copy.GetPageCount(), 2u);
    EXPECT_EQ(copy.GetPage(0)->nCodes, 3u);
    // The copy holds its own code array with equal content, whereas the textures are the same
    // objects in both fonts.
    EXPECT_NE(copy.GetPage(0)->pCodes, font->GetPage(0)->pCodes);
    EXPECT_EQ(copy.GetTexture(1), textures[1]);
    copy.Release();
}

TEST_F(CharsetFixture, LimitsTheBatchToSixteenBitIndices)
{
    const struct {
        uint32_t pages;
        uint32_t max;
    } cases[] = {{6, 1024}, {11, 992}, {85, 128}};
    // The batch shrinks until pages * characters * 6 vertices fits in 65535. Six pages need 36864
    // and keep 1024. Eleven would need 67584, so 65535 / 66 gives 992. With 85 pages, 65535 / 510
    // gives 128.
    for (const auto& c : cases) {
        std::vector<CharsetPageRecipe> pages(c.pages, CharsetPageRecipe{0x1, 0, {}, 8, 1024.0f, 256.0f});
        std::vector<uint8_t> bytes = MakeCharset(pages, c.pages, {});
        CVessaFontEx f(ctx.get());
        ASSERT_EQ(f.Create(FONT_TYPE_CHARSET, FONTCREATE_SCREEN, 1024), QS_OK);
        ASSERT_EQ(f.MakeFontCharsetFromAddress(bytes.data(), (uint32_t)bytes.size()), QS_OK) << c.pages;
        EXPECT_EQ(f.GetMaxCharsPerRender(), c.max) << c.pages;
        EXPECT_LE(f.GetMesh()->GetVertexCount(), 65535u);
        f.Release();
    }
}

TEST_F(CharsetFixture, RefusesMalformedStreamsAndKeepsItsPages)
{
    MakeFont();
    std::vector<uint8_t> good = TwoPages();
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    // The optional last arguments replace the version and the stated page count without adding
    // pages. 86 is one more than the largest count the batch test loads.
    std::vector<Case> cases = {
        {"version 6", MakeCharset({{0x1, 0, {}, 8, 1024.0f, 256.0f}}, 1, {}, 6)},
        {"no pages", MakeCharset({}, 0, {})},
        {"86 pages", MakeCharset({{0x1, 0, {}, 8, 1024.0f, 256.0f}}, 1, {}, 7, 86)},
        {"huge page count", MakeCharset({{0x1, 0, {}, 8, 1024.0f, 256.0f}}, 1, {}, 7, 0xFFFFFFFE)},
        {"short rectangles", std::vector<uint8_t>(good.begin(), good.begin() + 100)},
        {"short metrics", std::vector<uint8_t>(good.begin(), good.end() - 1)},
    };
    std::vector<uint8_t> hugeCodes = good;
    // The page records start after a 12-byte header, and the code count sits 8 bytes into the
    // record. The bytes FF FF FF 7F, lowest first, make 0x7FFFFFFF.
    hugeCodes[12 + 8] = 0xFF;  // page 0 code count
    hugeCodes[12 + 9] = 0xFF;
    hugeCodes[12 + 10] = 0xFF;
    hugeCodes[12 + 11] = 0x7F;
    cases.push_back({"code count beyond the stream", hugeCodes});
    // The same font takes the bad streams one after another, so a refusal that damaged the loaded
    // pages would show up in its own checks.
    for (Case& c : cases) {
        EXPECT_EQ(font->MakeFontCharsetFromAddress(c.bytes.data(), (uint32_t)c.bytes.size()), QS_FAIL) << c.what;
        EXPECT_EQ(font->GetPageCount(), 2u) << c.what;
        EXPECT_EQ(font->GetPage(0)->nCodes, 3u) << c.what;
    }
    // The page counts alone would not reveal a lost table. A width of 10 also needs the old
    // rectangle and the old metrics.
    const char16_t text[] = {0x41, 0};
    EXPECT_FLOAT_EQ(font->MeasureText(text, 1.0f, 10.0f).x, 10.0f);
    EXPECT_EQ(font->LoadFontCharsetFromFile(u"text_tmp/missing.charset"), QS_FAIL);
}
