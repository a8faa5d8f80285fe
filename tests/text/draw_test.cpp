// Fonts against the memory renderer: mesh creation, the six vertices per glyph, batches,
// alignment, shadows and hover, TrueType atlases and bitmap font cells.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Qualtro3D/3DObjectIndex.h"
#include "Qualtro3D/3DTextureRaw.h"
#include "Qualtro3D_ToolBox/Font/Font.h"
#include "QualtroUtils/UtilsFile.h"
#include "QualtroUtils/UtilsParameters.h"
#include "QualtroUtils/UtilsString.h"
#include "draw_fixture.h"
#include "text_fixtures.h"

namespace {

// Checks what fonts hand to the renderer by reading back the mesh vertices and the recorded draw
// calls. MakeFont builds a font and fills its glyph table from a synthetic cache whose letters are
// 10 units wide at scale 1, which the expected positions rely on. Tests that need real pictures
// load a TrueType file or write a small PNG first. Draw records pile up in the engine, so a test
// that draws several times clears them before looking at the first entry again.
struct FontDrawFixture : public FontWorldFixture<CVessaFont> {
    void MakeFont(uint32_t flags = FONTCREATE_SCREEN, uint32_t maxChars = 64)
    {
        font.reset(new CVessaFont(ctx.get()));
        ASSERT_EQ(font->Create(FONT_TYPE_GLYPH, flags, maxChars), QS_OK);
        std::vector<uint8_t> cache = MakeLayoutGlyphCache();
        ASSERT_EQ(font->MakeGlyphTableFromAddress(cache.data(), (uint32_t)cache.size()), QS_OK);
    }
};

}  // namespace

TEST_F(FontDrawFixture, CreateBuildsTheMeshByFlags)
{
    MakeFont(FONTCREATE_SCREEN, 100);
    EXPECT_EQ(Mesh()->GetCreateFlags() & 0xFFFFF, 0x28010u);
    EXPECT_EQ(Mesh()->GetRenderFlags(), 0x20C29u);
    EXPECT_EQ(Mesh()->GetVertexCount(), 600u);
    EXPECT_EQ(Mesh()->GetMaterialCount(), 1u);
    // Each index equals its vertex number: the two triangles of a glyph share no vertices, which
    // is why a glyph takes six and 100 characters take 600.
    for (uint32_t i : {0u, 1u, 599u})
        EXPECT_EQ(Mesh()->GetIndex(i), i);
    EXPECT_EQ(font->GetCullMode(), 1);
    EXPECT_EQ(font->GetType(), FONT_TYPE_GLYPH);

    // When several cull flags are given, CULL0 wins over CULL2, and CULL2 wins over CULL1.
    const struct {
        uint32_t flags;
        int32_t cull;
        bool normal;
    } cases[] = {{FONTCREATE_NORMAL | FONTCREATE_CULL0 | FONTCREATE_CULL2, 0, true},
                 {FONTCREATE_SCREEN | FONTCREATE_CULL2 | FONTCREATE_CULL1, 2, false},
                 {FONTCREATE_SCREEN | FONTCREATE_CULL1, 1, false}};
    for (const auto& c : cases) {
        CVessaFont other(ctx.get());
        ASSERT_EQ(other.Create(FONT_TYPE_TRUETYPE, c.flags, 16), QS_OK);
        EXPECT_EQ(other.GetCullMode(), c.cull);
        EXPECT_EQ((other.GetMesh()->GetCreateFlags() & OBJCREATE_NORMAL) != 0, c.normal);
        other.Release();
    }
    CVessaFont none(ctx.get());
    // With neither the screen nor the normal flag there is no mesh to build. The error is returned
    // and also kept in the context.
    EXPECT_EQ(none.Create(FONT_TYPE_TRUETYPE, 0, 16), QS_NOTCREATED);
    EXPECT_EQ(ctx->m_nLastError, QS_NOTCREATED);
    none.Release();
}

TEST_F(FontDrawFixture, WritesSixVerticesPerGlyph)
{
    MakeFont();
    const GlyphRect a = font->GetGlyphs()['a'];
    const GlyphRect b = font->GetGlyphs()['b'];
    const C3DVector pen =
        font->DrawText(u"a#\rb\na", 10.3f, 20.0f, 5.0f, 0, 0x80FF0000u, 1.0f, 16.0f, nullptr, nullptr, 0);
    // The x of 10.3 lands on 10.5, a whole pixel plus a half, and the last line adds one glyph of
    // 10. The y is 20 plus two lines of 16. The z of the result is not the depth passed in but the
    // hover answer, here 0.
    EXPECT_FLOAT_EQ(pen.x, 20.5f);
    EXPECT_FLOAT_EQ(pen.y, 52.0f);
    EXPECT_FLOAT_EQ(pen.z, 0.0f);

    const struct {
        float x, y, u, v;
    } quad[6] = {{10.5f, 20, a.left, a.top},  {20.5f, 20, a.right, a.top}, {10.5f, 36, a.left, a.bottom},
                 {10.5f, 36, a.left, a.bottom}, {20.5f, 20, a.right, a.top}, {20.5f, 36, a.right, a.bottom}};
    for (int k = 0; k < 6; k++) {
        const MemVertex* v = Mesh()->Vertex(k);
        EXPECT_FLOAT_EQ(v->pos.x, quad[k].x) << k;
        EXPECT_FLOAT_EQ(v->pos.y, quad[k].y) << k;
        EXPECT_FLOAT_EQ(v->pos.z, 0.0f);
        EXPECT_FLOAT_EQ(v->uv.x, quad[k].u) << k;
        EXPECT_FLOAT_EQ(v->uv.y, quad[k].v) << k;
        // The vertices stay white and the text colour travels with the draw call, so one mesh can
        // be drawn in several colours.
        EXPECT_EQ(v->diffuse, 0xFFFFFFFFu);
    }
    // 'b' follows 'a' directly (no room for '#' or CR); the line feed returns to the start.
    EXPECT_FLOAT_EQ(Mesh()->Vertex(6)->pos.x, 20.5f);
    EXPECT_FLOAT_EQ(Mesh()->Vertex(6)->uv.x, b.left);
    EXPECT_FLOAT_EQ(Mesh()->Vertex(12)->pos.x, 10.5f);
    EXPECT_FLOAT_EQ(Mesh()->Vertex(12)->pos.y, 36.0f);

    ASSERT_EQ(engine->m_draws.size(), 1u);
    const MemDrawCall& draw = engine->m_draws[0];
    // Three glyphs of two triangles each; '#' and the carriage return produce none.
    EXPECT_EQ(draw.primitiveCount, 6);
    EXPECT_EQ(draw.primitiveType, PRIM_TRIANGLELIST);
    EXPECT_EQ(draw.cullMode, 1);
    EXPECT_EQ(draw.color, 0x80FF0000u);
    EXPECT_TRUE(draw.renderFlags & OBJRENDER_ALPHA);
    EXPECT_EQ(font->GetRemainingText(), nullptr);
}

TEST_F(FontDrawFixture, LongTextsDrawInBatchesOnTheSameLine)
{
    MakeFont(FONTCREATE_SCREEN, 8);
    const C3DVector pen =
        font->DrawText(u"abcdefghijkl", 0.0f, 0.0f, 0.0f, 0, 0xFFFFFFFFu, 1.0f, 10.0f, nullptr, nullptr, 0);
    // The font holds 8 characters, so 12 letters take two draws: 8 glyphs with 16 triangles, then
    // 4 with 8. Both use the same vertices, so the mesh afterwards shows only the second batch,
    // whose first glyph is 'i' at 0.5 + 80.
    ASSERT_EQ(engine->m_draws.size(), 2u);
    EXPECT_EQ(engine->m_draws[0].primitiveCount, 16);
    EXPECT_EQ(engine->m_draws[1].primitiveCount, 8);
    // The second batch continues where the first stopped.
    EXPECT_FLOAT_EQ(Mesh()->Vertex(0)->pos.x, 80.5f);
    EXPECT_FLOAT_EQ(Mesh()->Vertex(0)->pos.y, 0.0f);
    EXPECT_FLOAT_EQ(pen.x, 120.5f);
    // The line height is added once, after the last batch; adding it between batches would break
    // the line in two.
    EXPECT_FLOAT_EQ(pen.y, 10.0f);

    // A batch cut by the maximum returns the pen without the line height.
    const C3DVector cut = font->BuildTextMesh(u"abcdefghijkl", 0.0f, 0.0f, 0.0f, 0.0f, 0, 0xFFFFFFFFu, 1.0f, 10.0f,
                                              nullptr, nullptr, 0);
    // Building the mesh directly adds no half pixel: eight glyphs of 10 end at exactly 80. The
    // remaining text points at the first character not written, where the next batch has to begin.
    EXPECT_FLOAT_EQ(cut.x, 80.0f);
    EXPECT_FLOAT_EQ(cut.y, 0.0f);
    ASSERT_NE(font->GetRemainingText(), nullptr);
    EXPECT_EQ(std::u16string(font->GetRemainingText()), u"ijkl");
}

TEST_F(FontDrawFixture, AlignsOnThePointOrTheScreen)
{
    MakeFont();
    const C3DVector size = {200.0f, 40.0f, 0.0f};
    // The text is 200 x 40 at the point (-20, 10). Right alignment gives 800 - 200 - 20 = 580.
    // Centring on the point subtracts half the size: -120 and -10. Centring on the screen gives
    // 300 - 20 = 280 and 280 + 10 = 290. If both kinds are set for x, the point wins. Rotated text
    // swaps the screen sides, so right alignment gives 600 - 200 - 20 = 380 and vertical centring
    // (800 - 40) / 2 + 10 = 390.
    const struct {
        uint32_t flags;
        float x, y;
    } cases[] = {
        {0, -20.0f, 10.0f},
        {TEXT_SCREEN_RIGHT, 580.0f, 10.0f},
        {TEXT_CENTER_X | TEXT_CENTER_Y, -120.0f, -10.0f},
        {TEXT_SCREEN_CENTER_X | TEXT_SCREEN_CENTER_Y, 280.0f, 290.0f},
        {TEXT_CENTER_X | TEXT_SCREEN_CENTER_X, -120.0f, 10.0f},
        {TEXT_SCREEN_RIGHT | TEXT_ROTATED, 380.0f, 10.0f},
        {TEXT_SCREEN_CENTER_Y | TEXT_ROTATED, -20.0f, 390.0f},
    };
    for (const auto& c : cases) {
        const C3DVector p = font->AlignText(-20.0f, 10.0f, 3.0f, c.flags, size);
        EXPECT_FLOAT_EQ(p.x, c.x) << std::hex << c.flags;
        EXPECT_FLOAT_EQ(p.y, c.y) << std::hex << c.flags;
        EXPECT_FLOAT_EQ(p.z, 3.0f);
    }
    // A 3D text only centres on the point.
    MakeFont(FONTCREATE_NORMAL);
    // The screen flag is ignored, so x stays at -20, while centring on the point still takes off
    // half of the 200.
    EXPECT_FLOAT_EQ(font->AlignText(-20.0f, 10.0f, 0.0f, TEXT_SCREEN_RIGHT, size).x, -20.0f);
    EXPECT_FLOAT_EQ(font->AlignText(-20.0f, 10.0f, 0.0f, TEXT_CENTER_X, size).x, -120.0f);
}

TEST_F(FontDrawFixture, RotatedTextRunsDownTheScreen)
{
    MakeFont();
    // Unrotated, the quad would run from (10.5, 20) to (20.5, 36). With H = 600 these corners
    // become (20, 589.5) and (36, 579.5).
    font->DrawText(u"a", 10.0f, 20.0f, 0.0f, TEXT_ROTATED, 0xFFFFFFFFu, 1.0f, 16.0f, nullptr, nullptr, 0);
    // (x, y) becomes (y, H - x).
    EXPECT_FLOAT_EQ(Mesh()->Vertex(0)->pos.x, 20.0f);
    EXPECT_FLOAT_EQ(Mesh()->Vertex(0)->pos.y, 600.0f - 10.5f);
    EXPECT_FLOAT_EQ(Mesh()->Vertex(5)->pos.x, 36.0f);
    EXPECT_FLOAT_EQ(Mesh()->Vertex(5)->pos.y, 600.0f - 20.5f);
}

TEST_F(FontDrawFixture, ShadowHoverAndExpansion)
{
    MakeFont();
    // The two letters cover x from 10 to 30 and y from 20 to 36. Both points have a y inside that
    // band, so only the x decides between hit and miss.
    const C3DVector2 on = {15.0f, 25.0f}, off = {500.0f, 25.0f};
    C3DVector r = font->DrawText(u"ab", 10.0f, 20.0f, 0.0f, TEXT_SHADOW | TEXT_HOVER,
                                 0x80102030u, 1.0f, 16.0f, &on, nullptr, 0);
    // The z of the returned pen reports the hover: 1 when the point lies on the text, 0 when it
    // does not.
    EXPECT_FLOAT_EQ(r.z, 1.0f);
    ASSERT_EQ(engine->m_draws.size(), 2u);
    EXPECT_EQ(engine->m_draws[0].color, 0x80000000u);  // the shadow: alpha alone
    // The shadow is drawn first so that the text covers it. Its shift of 2 sits in the matrix
    // rather than in the vertices, so both draws can use the same mesh.
    EXPECT_FLOAT_EQ(engine->m_draws[0].matrix.m[12], 2.0f);
    EXPECT_FLOAT_EQ(engine->m_draws[0].matrix.m[13], 2.0f);
    // Hovering replaces red, green and blue with white but keeps the alpha of 0x80 from the text
    // colour.
    EXPECT_EQ(engine->m_draws[1].color, 0x80FFFFFFu);  // hover colour
    EXPECT_FLOAT_EQ(engine->m_draws[1].matrix.m[12], 0.0f);

    engine->ClearRecords();
    r = font->DrawText(u"ab", 10.0f, 20.0f, 0.0f, TEXT_HOVER, 0x80102030u, 1.0f, 16.0f, &off, nullptr, 0);
    EXPECT_FLOAT_EQ(r.z, 0.0f);
    EXPECT_EQ(engine->m_draws[0].color, 0x80102030u);

    // Per-character expansion: (ex, ey) of 'a' at its code, stride 8 bytes.
    std::vector<float> expand(2 * 256, 0.0f);
    // Two floats per character code, hence the stride of 8 bytes. For 'a', code 97, they are
    // elements 194 and 195.
    expand[2 * 'a'] = 1.5f;
    expand[2 * 'a' + 1] = 2.0f;
    font->DrawText(u"a", 10.0f, 20.0f, 0.0f, TEXT_EXPAND, 0xFFFFFFFFu, 1.0f, 16.0f, nullptr, expand.data(), 8);
    // The expansion pushes every side outwards: left 10.5 - 1.5 = 9, top 20 - 2 = 18, right 20.5 +
    // 1.5 = 22, bottom 36 + 2 = 38.
    EXPECT_FLOAT_EQ(Mesh()->Vertex(0)->pos.x, 9.0f);
    EXPECT_FLOAT_EQ(Mesh()->Vertex(0)->pos.y, 18.0f);
    EXPECT_FLOAT_EQ(Mesh()->Vertex(5)->pos.x, 22.0f);
    EXPECT_FLOAT_EQ(Mesh()->Vertex(5)->pos.y, 38.0f);

    // A transform through the extra pointer: the matrix is used as given.
    C3DMatrix m;
    // The same pointer argument carries either the expansion table or a matrix, and the flag
    // decides how it is read. The stride has no use for a matrix and is passed as 0.
    math.Identity(&m);
    m.m[12] = 7.0f;
    engine->ClearRecords();
    font->DrawText(u"a", 0.0f, 0.0f, 0.0f, TEXT_MATRIX, 0xFFFFFFFFu, 1.0f, 16.0f, nullptr, &m, 0);
    EXPECT_FLOAT_EQ(engine->m_draws[0].matrix.m[12], 7.0f);
}

TEST_F(FontDrawFixture, SecondFontSharesGlyphsAndTexture)
{
    MakeFont();
    std::vector<uint8_t> cache = MakeLayoutGlyphCache();
    CVessaFont copy(ctx.get());
    ASSERT_EQ(copy.Load(font.get(), 32), QS_OK);
    // The batch size belongs to each font: the copy has its own mesh of 32 * 6 = 192 vertices
    // although the source was made for 64 characters.
    EXPECT_EQ(copy.GetMaxCharsPerRender(), 32u);
    EXPECT_EQ(copy.GetMesh()->GetVertexCount(), 192u);
    EXPECT_EQ(0, memcmp(copy.GetGlyphs(), font->GetGlyphs(), FONT_GLYPHS * sizeof(GlyphRect)));
    EXPECT_EQ(copy.GetMetrics()->nRefSize, 8);
    EXPECT_EQ(copy.GetTexture(0), font->GetTexture(0));
    copy.Release();
}

TEST_F(FontDrawFixture, TrueTypeAtlasMatchesItsGlyphCache)
{
    std::vector<uint8_t> ttf = ReadFileBytes(TEST_TTF_PATH);
    ASSERT_FALSE(ttf.empty());
    font.reset(new CVessaFont(ctx.get()));
    ASSERT_EQ(font->Create(FONT_TYPE_TRUETYPE, FONTCREATE_SCREEN, 64), QS_OK);
    ASSERT_EQ(font->MakeFontTTFFromAddress(u"dejavu", ttf.data(), (uint32_t)ttf.size(), 24, 2), QS_OK);
    CMemTexture* tex = static_cast<CMemTexture*>(font->GetTexture(0));
    ASSERT_NE(tex, nullptr);
    // The atlas height depends on the face and the size, so it is read from the metrics instead of
    // being written down here. The file names below are built from it too.
    const uint32_t height = (uint32_t)font->GetMetrics()->fTexHeight;
    EXPECT_EQ(tex->GetWidth(), 1024u);
    EXPECT_EQ(tex->GetHeight(), height);
    EXPECT_EQ(tex->GetBitsPerPixel(), 8u);
    ASSERT_EQ(tex->m_pixels.size(), (size_t)1024 * height);
    EXPECT_EQ(font->GetMetrics()->nRefSize, 24);
    EXPECT_GT(font->MeasureText(u"Hello", 1.0f, 24.0f).x, 0.0f);

    // The glyph cache of the same face holds the same rectangles and the same picture,
    // its rows top-down where the texture's are bottom-up.
    QCreateDirectoryW(u"text_tmp2");
    ASSERT_TRUE(WriteFileBytes("text_tmp2/face.ttf", ttf));
    CVessaFont writer(ctx.get());
    ASSERT_EQ(writer.SaveFontGlyphFromTTF(u"text_tmp2/face.ttf", 24, 2), QS_OK);
    char16_t name[128];
    // The writer names its files after the source, the atlas size and the two numbers passed to
    // it. If the writer arrived at another height than the font in memory, this name would not
    // exist and the load below would fail.
    StrFormatW(name, 128, u"text_tmp2/face.ttf.1024x%d.24.2.glyph", (int)height);
    CVessaFont reader(ctx.get());
    ASSERT_EQ(reader.Create(FONT_TYPE_GLYPH, FONTCREATE_SCREEN, 16), QS_OK);
    char16_t png[128];
    StrFormatW(png, 128, u"text_tmp2/face.ttf.1024x%d.24.2.png", (int)height);
    ASSERT_EQ(reader.LoadFontGlyphFromFile(png, name), QS_OK);
    // 224 rectangles from 32 onwards cover codes 32 to 255; the entries below 32 are left out of
    // the comparison.
    EXPECT_EQ(0, memcmp(reader.GetGlyphs() + 32, font->GetGlyphs() + 32, 224 * sizeof(GlyphRect)));
    C3DTextureRaw raw(ctx.get());
    raw.Init();
    ASSERT_EQ(raw.LoadFromFile(png), QS_OK);
    ASSERT_EQ(raw.m_nHeight, height);
    size_t mismatches = 0, ink = 0;
    for (size_t p = 0; p < tex->m_pixels.size(); p++) {
        // The PNG loads with four bytes per pixel, and the fourth is the coverage that the 8-bit
        // texture stores alone. The same p addresses both pictures, so the rows have to be in the
        // same order once loaded.
        mismatches += raw.m_pPixels[4 * p + 3] != tex->m_pixels[p];
        ink += tex->m_pixels[p] != 0;
    }
    EXPECT_EQ(mismatches, 0u);
    // Two empty pictures would match as well, so a minimum of non-zero pixels is required.
    EXPECT_GT(ink, 1000u);
    raw.Release();
    reader.Release();
    writer.Release();
}

TEST_F(FontDrawFixture, BitmapFontCellsFromParameters)
{
    // A value is column.row, counted from 1. MAJ_A=2.3 means column 2, row 3: left (2 - 1) / 16 =
    // 0.0625 and top (3 - 1) / 32 = 0.0625.
    static const char text[] =
        "[FONT]\nNB_COL=16\nNB_ROW=8\nMAJ_A=2.3\nMIN_b=16.1\nPOURCENT=4.4\n?=3.2\nSPACE=5\n";
    CParametersStatic params(text, sizeof(text) - 1);
    MakeFont();
    ASSERT_EQ(font->ReadGlyphParameters(&params), QS_OK);
    const GlyphRect* g = font->GetGlyphs();
    // Cells are 1 / (256 div 16) across and 1 / (256 div 8) down.
    EXPECT_FLOAT_EQ(g['A'].left, 0.0625f);
    EXPECT_FLOAT_EQ(g['A'].top, 0.0625f);
    EXPECT_FLOAT_EQ(g['A'].right, 0.125f);
    EXPECT_FLOAT_EQ(g['A'].bottom, 0.09375f);
    // Column 16 starts at 15 / 16.
    EXPECT_FLOAT_EQ(g['b'].left, 0.9375f);
    EXPECT_FLOAT_EQ(g['?'].left, 0.125f);
    // POURCENT fills slot 137, not the slot of '%', which is why that one is still zero below.
    // Column 4 ends at 4 / 16 = 0.25.
    EXPECT_FLOAT_EQ(g[137].right, 0.25f);
    EXPECT_FLOAT_EQ(g['B'].right, 0.0625f);  // missing key: top-left cell
    EXPECT_FLOAT_EQ(g['B'].bottom, 0.03125f);
    EXPECT_FLOAT_EQ(g[' '].left, 0.5f);       // a value without a dot changes nothing
    EXPECT_EQ(g['%'].right, 0.0f);

    // The counts divide 256 and the cell size is one over the result. Zero cannot divide, a
    // negative count makes no sense as a grid, and 256 div 300 is 0, which would leave no cell
    // size.
    for (const char* bad : {"[FONT]\nNB_COL=0\n", "[FONT]\nNB_COL=-4\n", "[FONT]\nNB_ROW=300\n"}) {
        CParametersStatic p(bad, (uint32_t)strlen(bad));
        EXPECT_EQ(font->ReadGlyphParameters(&p), QS_FAIL) << bad;
    }
    const uint8_t junk[16] = {0};
    EXPECT_EQ(font->MakeTextureFromAddress(&params, junk, sizeof(junk), u"junk.png"), QS_FAIL);
}

TEST_F(FontDrawFixture, SecondFontSharesTheAtlasWithoutOwningIt)
{
    std::vector<uint8_t> ttf = ReadFileBytes(TEST_TTF_PATH);
    ASSERT_FALSE(ttf.empty());
    MakeFont(FONTCREATE_SCREEN, 16);
    ASSERT_EQ(font->MakeFontTTFFromAddress(u"dejavu", ttf.data(), (uint32_t)ttf.size(), 16, 2), QS_OK);
    C3DTexture* atlas = font->GetTexture(0);
    ASSERT_NE(atlas, nullptr);

    CVessaFont copy(ctx.get());
    ASSERT_EQ(copy.Load(font.get(), 8), QS_OK);
    // Same pointer, so no second atlas was made. The copy draws once before its release to show
    // that it really uses the shared picture.
    EXPECT_EQ(copy.GetTexture(0), atlas);
    copy.DrawText(u"Hi", 0.0f, 0.0f, 0.0f, 0, 0xFFFFFFFFu, 1.0f, 16.0f, nullptr, nullptr, 0);
    ASSERT_EQ(copy.Release(), QS_OK);

    // The source keeps drawing with the atlas after the copy is gone; the last holder frees it.
    engine->ClearRecords();
    font->DrawText(u"Hi", 0.0f, 0.0f, 0.0f, 0, 0xFFFFFFFFu, 1.0f, 16.0f, nullptr, nullptr, 0);
    ASSERT_EQ(engine->m_draws.size(), 1u);
    EXPECT_EQ(engine->m_draws[0].textures[0], atlas);
    // One entry in the engine's list even though two fonts used the atlas, and the copy's release
    // did not remove it.
    EXPECT_EQ(engine->m_plistTextures->GetCount(), 1);
    font->Release();
    // Resetting the pointer keeps TearDown from releasing this font a second time.
    font.reset();
    EXPECT_EQ(engine->m_plistTextures->GetCount(), 0);
}

TEST_F(FontDrawFixture, BitmapFontTakesItsPictureOnEveryMaterial)
{
    // A 16 x 16 picture written as PNG and loaded from memory and from the file.
    QCreateDirectoryW(u"text_tmp3");
    std::vector<uint8_t> pixels(16 * 16 * 4, 0xFF);
    C3DTextureRaw raw(ctx.get());
    raw.Init();
    // The block is handed to raw and not freed here, so it comes from the engine's allocator;
    // memory owned by the vector could not be given away like this.
    uint8_t* block = (uint8_t*)QALLOC(pixels.size());
    ASSERT_NE(block, nullptr);
    memcpy(block, pixels.data(), pixels.size());
    raw.SetPixels(16, 16, 32, block);
    ASSERT_EQ(raw.SaveToFile(u"text_tmp3/font.png", true), QS_OK);
    raw.Release();
    // The same file serves both ways of loading: its bytes for the memory call, its path for the
    // file call further down.
    std::vector<uint8_t> png = ReadFileBytes("text_tmp3/font.png");
    ASSERT_FALSE(png.empty());

    static const char text[] = "[FONT]\nNB_COL=16\nMAJ_A=2.3\n";
    CParametersStatic params(text, sizeof(text) - 1);
    MakeFont();
    ASSERT_EQ(font->MakeTextureFromAddress(&params, png.data(), (uint32_t)png.size(), u"font.png"), QS_OK);
    CMemTexture* tex = static_cast<CMemTexture*>(font->GetTexture(0));
    ASSERT_NE(tex, nullptr);
    EXPECT_EQ(tex->GetWidth(), 16u);
    EXPECT_FLOAT_EQ(font->GetGlyphs()['A'].left, 0.0625f);
    // NB_ROW is missing from these parameters and the cell height comes out as 1 / 16, so row 3
    // runs from 0.125 to 0.1875.
    EXPECT_FLOAT_EQ(font->GetGlyphs()['A'].bottom, 0.1875f);

    font->Release();
    MakeFont();
    ASSERT_EQ(font->LoadTextureFromFile(&params, u"text_tmp3/font.png"), QS_OK);
    EXPECT_NE(font->GetTexture(0), nullptr);
    EXPECT_FLOAT_EQ(font->GetGlyphs()['A'].top, 0.125f);
    EXPECT_EQ(font->LoadTextureFromFile(&params, u"text_tmp3/missing.png"), QS_FAIL);
}
