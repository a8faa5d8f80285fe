// Text benchmarks: rasterising a TrueType face, measuring and breaking a paragraph, building
// the text mesh.
#include <benchmark/benchmark.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <string>
#include <vector>

#include "Qualtro3D/3DMath.h"
#include "Qualtro3D_ToolBox/Font/Font.h"
#include "tests/support/MemoryRenderer.h"
#include "text_fixtures.h"

namespace {

// Times the font code against an in-memory renderer: rasterising and refusing TrueType faces,
// measuring and breaking text, and building its mesh. Each benchmark prepares its inputs before
// the state loop, so loading files and filling glyph tables stay out of the measured time. Those
// that use a font declare the world first and call Release on the font before returning, because
// the font works through the world's context and engine. The plain FreeType benchmark needs
// neither and serves as the yardstick for the refused face.
struct BenchWorld {
    WorldContext ctx{};
    C3DMath math;
    CMemEngine* engine;
    BenchWorld()
    {
        ctx.m_p3DMath = &math;
        ctx.m_nVirtualWidth = 1024;
        ctx.m_nVirtualHeight = 768;
        engine = new CMemEngine(&ctx);
        ctx.m_p3DEngine = engine;
        engine->Load(nullptr);
    }
    ~BenchWorld()
    {
        // ctx and math are members, destroyed only after this body ends, so the engine still has
        // the context it was built with while it releases.
        engine->Release();
        delete engine;
    }
};

std::u16string Paragraph(size_t n)
{
    static const char16_t words[] = u"lorem ipsum dolor sit amet consectetur adipiscing elit sed do eiusmod ";
    std::u16string text;
    // Whole copies of the 70-character phrase are appended until the length reaches n, then the
    // surplus is cut. For n = 1000 that is 15 copies, 1050 characters, resized to 1000, which may
    // end in the middle of a word.
    while (text.size() < n)
        text += words;
    text.resize(n);
    return text;
}

void BM_RasteriseTrueType32(benchmark::State& state)
{
    BenchWorld world;
    std::vector<uint8_t> ttf = ReadFileBytes(TEST_TTF_PATH);
    if (ttf.empty()) {
        state.SkipWithError("DejaVu Sans missing");
        return;
    }
    CVessaFont font(&world.ctx);
    font.Create(FONT_TYPE_TRUETYPE, FONTCREATE_SCREEN, 1024);
    for (auto _ : state)
        benchmark::DoNotOptimize(font.MakeFontTTFFromAddress(u"dejavu", ttf.data(), (uint32_t)ttf.size(), 32, 3));
    font.Release();
}
BENCHMARK(BM_RasteriseTrueType32)->Unit(benchmark::kMillisecond);

// A face whose bounding box is one unit high, refused from its metrics, beside FreeType opening
// the same bytes and setting a size (the plain library's least work on the face).
void BM_RefuseFlatTrueType(benchmark::State& state)
{
    BenchWorld world;
    std::vector<uint8_t> flat = FlattenTrueTypeBox(ReadFileBytes(TEST_TTF_PATH));
    if (flat.empty()) {
        state.SkipWithError("DejaVu Sans missing");
        return;
    }
    CVessaFont font(&world.ctx);
    font.Create(FONT_TYPE_TRUETYPE, FONTCREATE_SCREEN, 1024);
    for (auto _ : state)
        benchmark::DoNotOptimize(font.MakeFontTTFFromAddress(u"flat", flat.data(), (uint32_t)flat.size(), 32, 3));
    font.Release();
}
BENCHMARK(BM_RefuseFlatTrueType)->Unit(benchmark::kMillisecond);

void BM_FreeTypeOpenFlatFace(benchmark::State& state)
{
    std::vector<uint8_t> flat = FlattenTrueTypeBox(ReadFileBytes(TEST_TTF_PATH));
    if (flat.empty()) {
        state.SkipWithError("DejaVu Sans missing");
        return;
    }
    for (auto _ : state) {
        // The library is opened and closed inside the loop, so its start-up and teardown count
        // towards the measured time along with the face.
        FT_Library lib;
        FT_Face face;
        FT_Init_FreeType(&lib);
        // FreeType reads the face from the caller's memory without copying it, so flat has to
        // outlive the face. FT_Done_Face is called only for a face that opened.
        if (FT_New_Memory_Face(lib, flat.data(), (FT_Long)flat.size(), 0, &face) == 0) {
            benchmark::DoNotOptimize(FT_Set_Pixel_Sizes(face, 32, 32));
            FT_Done_Face(face);
        }
        FT_Done_FreeType(lib);
    }
}
BENCHMARK(BM_FreeTypeOpenFlatFace)->Unit(benchmark::kMillisecond);

void BM_MeasureAndBreak2000(benchmark::State& state)
{
    BenchWorld world;
    CVessaFont font(&world.ctx);
    font.Create(FONT_TYPE_GLYPH, FONTCREATE_SCREEN, 1024);
    std::vector<uint8_t> cache = MakeLayoutGlyphCache();
    font.MakeGlyphTableFromAddress(cache.data(), (uint32_t)cache.size());
    const std::u16string text = Paragraph(2000);
    // Two output characters per input character plus one for the terminator: 4001 elements for
    // 2000 characters.
    std::vector<char16_t> out(2 * text.size() + 1);
    for (auto _ : state) {
        benchmark::DoNotOptimize(font.MeasureText(text.c_str(), 1.0f, 20.0f));
        benchmark::DoNotOptimize(font.BreakLines(1.0f, 0.0f, text.c_str(), out.data(), 400, u' ', u"(", u"!", 0));
    }
    font.Release();
}
BENCHMARK(BM_MeasureAndBreak2000);

void BM_BuildMesh1000(benchmark::State& state)
{
    BenchWorld world;
    CVessaFont font(&world.ctx);
    font.Create(FONT_TYPE_GLYPH, FONTCREATE_SCREEN, 1024);
    std::vector<uint8_t> cache = MakeLayoutGlyphCache();
    font.MakeGlyphTableFromAddress(cache.data(), (uint32_t)cache.size());
    const std::u16string text = Paragraph(1000);
    // The 1000 characters stay under the 1024 given to Create, so the batch maximum does not cut
    // the mesh short.
    for (auto _ : state)
        benchmark::DoNotOptimize(font.BuildTextMesh(text.c_str(), 0.0f, 0.0f, 0.0f, 0.0f, 0, 0xFFFFFFFF, 1.0f, 20.0f,
                                                    nullptr, nullptr, 0));
    font.Release();
}
BENCHMARK(BM_BuildMesh1000);

}  // namespace
