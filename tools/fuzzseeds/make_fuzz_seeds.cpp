// make_fuzz_seeds OUT: writes a small seed corpus for each fuzzer into OUT/fuzz_<name>/.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "Qualtro3D/3DObjectModifier.h"
#include "Qualtro3D/3DObjectRaw.h"
#include "Qualtro3D/3DWorld.h"
#include "QualtroUtils/Chunk.h"
#include "QualtroUtils/UtilsFile.h"
#include "QualtroUtils/UtilsString.h"
#include "tests/text/text_fixtures.h"
#include "tools/fixtures/Fixtures.h"
#include "tools/fixtures/FixturesMesh.h"
#include "tools/packtools/PackTools.h"

namespace fs = std::filesystem;

namespace {

// Builds small inputs in memory, with the library's own writers or with fixture builders, and
// saves them through Seed in one folder per fuzzer. The builders share g_out, which main must set
// before calling them, and g_count, which Seed raises for each file written. Functions defined in
// the sibling sources receive both as arguments. The first seed that cannot be built or written
// makes its builder return false, which ends the run with exit code 1 and leaves the earlier files
// in place.
std::string g_out;
int g_count = 0;

bool Seed(const std::string& fuzzer, const std::string& name, const std::vector<uint8_t>& bytes)
{
    fs::path dir = fs::path(g_out) / fuzzer;
    std::error_code ec;
    // The error code is not examined, because a folder that could not be made shows up as a failed
    // write just below. A folder that already exists is no error, so the tool can be run again on
    // the same OUT.
    fs::create_directories(dir, ec);
    if (!WriteWholeFile((dir / name).string(), bytes.data(), bytes.size())) {
        fprintf(stderr, "make_fuzz_seeds: cannot write %s\n", (dir / name).string().c_str());
        return false;
    }
    g_count++;
    return true;
}

std::vector<uint8_t> Bytes(const std::string& s)
{
    return std::vector<uint8_t>(s.begin(), s.end());
}

// Mixes the forms a parser has to cope with: LF and CRLF line ends, spaces around names and
// values, a comment line and a semicolon inside a value, the key K in two sections, A as both key
// and section, and a last line with no line end.
const char kParams[] =
    "; settings\n"
    "[ WORLD ]\n"
    "WIDTH = 800\n"
    "NAME=  hello ; kept\n"
    "COLOR=0x00FF00FF\n"
    "[S]\r\n"
    "A=1.5\r\n"
    "K=-12\r\n"
    "[A]\n"
    "K=1\n"
    "X=last";

bool ParamSeeds()
{
    std::string plain = kParams;
    // The size comes from the string, so the terminating zero of the array is not part of either
    // seed.
    std::vector<uint8_t> scrambled = ScrambleParameterText(plain.data(), plain.size());
    return Seed("fuzz_params", "plain.ini", Bytes(plain)) &&
           Seed("fuzz_params", "scrambled.ini", scrambled) &&
           Seed("fuzz_params", "crlf.ini", Bytes("[S]\r\nA=1\r\nK=x\r\n"));
}

// A memory stream's bytes after the writes of fill.
template <typename Fill>
std::vector<uint8_t> Written(Fill fill)
{
    CStreamStatic s(STREAM_MEMORY | STREAM_GROW | STREAM_WRITE, nullptr, 0, 0);
    s.Open();
    fill(s);
    // The bytes are copied while the stream still exists, so the result does not depend on its
    // buffer afterwards.
    return std::vector<uint8_t>(s.GetBuffer(), s.GetBuffer() + s.GetSize());
}

bool StreamSeeds()
{
    // Two leading bytes drive the fuzzer (operation order and flags).
    auto records = Written([](CStream& s) {
        uint8_t head[2] = {0, 0};
        s.Write(head, 1, 2);
        s.WriteStringW(u"wide text", false);
        s.WriteStringA("narrow", false);
        uint32_t v[3] = {1, 2, 3};
        s.Write(v, 4, 1);
        // A null string and an empty one are written one after the other, so the seed covers both
        // cases.
        s.WriteStringW(nullptr, false);
        s.WriteStringW(u"", false);
    });
    auto inverted = Written([](CStream& s) {
        // The second leading byte is 2 here instead of 0, and the strings below are written with
        // the last argument true instead of false.
        uint8_t head[2] = {0, 2};
        s.Write(head, 1, 2);
        s.WriteStringW(u"Hi", true);
        s.WriteStringA("ok", true);
    });
    return Seed("fuzz_stream", "records.bin", records) && Seed("fuzz_stream", "inverted.bin", inverted);
}

bool ChunkSeeds()
{
    auto tree = Written([](CStream& s) {
        CChunkDocument doc(&s, 0);
        // The tree has two chunks at the top, 1 and 6. Chunk 1 holds 2 and 3, and chunk 3 holds 4
        // and 5, where 5 gets no data at all.
        CChunk* root = doc.CreateChunk(1, nullptr);
        root->Write("root", 1, 4);
        root->WriteStringW(u"name", true);
        CChunk* a = doc.CreateChunk(2, root);
        a->WriteStringA("Letters", true);
        CChunk* b = doc.CreateChunk(3, root);
        doc.CreateChunk(4, b)->Write("g", 1, 1);
        doc.CreateChunk(5, b);
        doc.CreateChunk(6, nullptr)->WriteStringW(nullptr, false);
        // Saving comes last, when the tree is complete, and must happen inside the callback
        // because Written copies the stream as soon as it returns.
        doc.Save();
    });
    return Seed("fuzz_chunk", "tree.sav", tree);
}

bool PackSeeds()
{
    std::string ini = "[S]\nA=1\n";
    std::vector<uint8_t> scrambled = ScrambleParameterText(ini.data(), ini.size());
    CPackWriter w;
    w.Add("a.txt", "alpha");
    w.Add("b.txt", "bravo");
    // The length is given explicitly because the first byte is zero; built from the bare literal,
    // the string would be empty.
    w.Add("dir/c.bin", std::string("\0\1\2\3", 4));
    w.Add("params.ini", scrambled.data(), scrambled.size());
    // The name a.txt is added a second time with other data, and z below has no data, to bring a
    // repeated name and an empty entry into the calls.
    w.Add("a.txt", "again");
    w.Add("z", "");
    std::vector<uint8_t> counted, uncounted, single;
    w.Build(counted);
    // The same six additions feed both archives, so one writer is built twice with different
    // arguments.
    w.Build(uncounted, QUALTRO_KEY, false);
    CPackWriter one;
    one.Add("x", "y");
    one.Build(single);
    return Seed("fuzz_pack", "counted.pak", counted) && Seed("fuzz_pack", "uncounted.pak", uncounted) &&
           Seed("fuzz_pack", "single.pak", single);
}

// Colours a pixel by which side of 2 its coordinates fall on, giving four flat areas. Pixel (0,0)
// is 0x80FF0020 and pixel (3,3) is 0xFF00FFC0. The border stays at 2 for the 8 by 8 JPEG images
// too, so their areas differ in size.
uint32_t Quarters(uint32_t x, uint32_t y)
{
    return (x < 2 ? 0x80FF0000u : 0xFF00FF00u) | (y < 2 ? 0x20u : 0xC0u);
}

bool ImageSeeds()
{
    qfix::Bytes rgb = qfix::MakePixels(4, 4, 3, Quarters);
    qfix::Bytes rgba = qfix::MakePixels(4, 4, 4, Quarters);
    qfix::Bytes grey = qfix::MakePixels(4, 4, 1, Quarters);
    qfix::PngRecipe palette;
    palette.width = 4;
    palette.height = 2;
    palette.colorType = 3;  // palette, 4 bits
    palette.bitDepth = 4;
    // Four pixels of 4 bits take two bytes a row, so these are two rows with the indexes 0, 1, 2,
    // 3 and 3, 2, 1, 0. The highest index, 3, is the last of the four palette entries below.
    palette.rowData = {0x01, 0x23, 0x32, 0x10};
    palette.palette = {0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255};
    // Covers the first two palette entries only, one fully and one half transparent. PNG treats
    // entries beyond the end of this list as opaque.
    palette.trns = {0, 128};
    qfix::PngRecipe interlaced;
    interlaced.width = interlaced.height = 4;
    // Truecolour in PNG terms, which fits the three bytes per pixel of the rgb data used as rows.
    interlaced.colorType = 2;
    interlaced.interlace = true;
    interlaced.rowData = rgb;
    return Seed("fuzz_assets_tga", "plain24.tga", qfix::MakeTga(4, 4, 24, rgb, false)) &&
           Seed("fuzz_assets_tga", "rle32.tga", qfix::MakeTga(4, 4, 32, rgba, true)) &&
           Seed("fuzz_assets_png", "rgb.png", qfix::MakePngSimple(4, 4, 3, rgb)) &&
           Seed("fuzz_assets_png", "rgba.png", qfix::MakePngSimple(4, 4, 4, rgba)) &&
           Seed("fuzz_assets_png", "grey.png", qfix::MakePngSimple(4, 4, 1, grey)) &&
           Seed("fuzz_assets_png", "palette.png", qfix::MakePng(palette)) &&
           Seed("fuzz_assets_png", "interlaced.png", qfix::MakePng(interlaced)) &&
           Seed("fuzz_assets_jpeg", "rgb.jpg", qfix::MakeJpeg(8, 8, 3, qfix::MakePixels(8, 8, 3, Quarters), 75)) &&
           Seed("fuzz_assets_jpeg", "grey.jpg", qfix::MakeJpeg(8, 8, 1, qfix::MakePixels(8, 8, 1, Quarters), 75));
}

bool MeshSeeds()
{
    WorldContext* ctx = new WorldContext();
    C3DObjectRaw mesh(ctx);
    // The mesh is saved by path, so it goes through a temporary file directly in OUT. That folder
    // exists by now because main runs other builders first, and their seeds create folders beneath
    // it.
    std::string path = (fs::path(g_out) / "sample.3dx").string();
    std::vector<uint8_t> sample;
    bool ok = QSucceeded(qfix::BuildSampleMesh(&mesh, ctx, true)) &&
              QSucceeded(mesh.SaveToFile(QUtf8ToUtf16(path).c_str(), RAW3DX_ALL)) && ReadWholeFile(path, sample);
    // The mesh lets go of its contents while the context it was created with still exists.
    mesh.Release();
    delete ctx;
    std::error_code ec;
    // Runs whether or not the save worked. The error code takes up the case of a missing file,
    // where the other overload could throw.
    fs::remove(path, ec);
    return ok && Seed("fuzz_assets_3dx", "sample.3dx", sample) &&
           Seed("fuzz_assets_3dx", "tiny32.3dx", qfix::MakeTinyThreeDx(RAW3DX_TAG32, true)) &&
           Seed("fuzz_assets_3dx", "tiny64.3dx", qfix::MakeTinyThreeDx(RAW3DX_TAG64, false));
}

// Modifier seeds: a kind byte and a record count byte, then the saved modifier after its record count.
bool ModifierSeed(WorldContext* ctx, uint32_t type, void* records, uint32_t count, uint32_t triangles)
{
    C3DObjectModifier* m = CreateObjectModifier(type, ctx);
    if (!m)
        return false;
    m->SetTriangleCount(triangles);
    bool ok = QSucceeded(m->Create(nullptr, 1, records, count, count * 2 + 1, 0.5f));
    std::vector<uint8_t> saved;
    // The callback returns nothing, so the outcome of Save is passed out through ok, captured by
    // reference and tested below.
    if (ok)
        saved = Written([&](CStream& s) { ok = QSucceeded(m->Save(&s)); });
    m->Release();
    delete m;
    // Fewer than 4 bytes would put the start of the copied range below past the end of the data.
    if (!ok || saved.size() < 4)
        return false;
    // The saved four-byte record count is replaced by a single byte. For kind k with 3 records the
    // seed is k, 3, and then the saved data from offset 4 on.
    std::vector<uint8_t> seed = {(uint8_t)type, (uint8_t)count};
    seed.insert(seed.end(), saved.begin() + 4, saved.end());
    return Seed("fuzz_assets_modifier", "kind" + std::to_string(type) + ".bin", seed);
}

bool ModifierSeeds()
{
    WorldContext* ctx = new WorldContext();
    bool ok = true;
    // kinds 0 to 4: (duration, values...) per record; the colour kind holds an ARGB word
    float scale[] = {1, 1, 0.5f, 2, 1, 1};
    // The record counts passed below must match these arrays: 12 floats at four a record make 3
    // positions, and 8 floats make 2 rotations.
    float position[] = {1, 0, 0, 0, 1, 1, 2, 3, 2, -1, 0, 1};
    float rotation[] = {1, 0, 0, 0, 1, 3, 0, -3};
    float alpha[] = {1, 0, 1, 1, 1, 0.5f};
    uint32_t colour[4] = {0, 0xFF804020u, 0, 0x00FFFFFFu};
    float one = 1.0f;
    // Copies the bits of 1.0f into the duration words. A plain assignment to these integer
    // elements would store the number 1 instead.
    memcpy(&colour[0], &one, 4);
    memcpy(&colour[2], &one, 4);
    ok = ok && ModifierSeed(ctx, MODIFIER_SCALE, scale, 3, 0) && ModifierSeed(ctx, MODIFIER_POSITION, position, 3, 0) &&
         ModifierSeed(ctx, MODIFIER_ROTATION, rotation, 2, 0) && ModifierSeed(ctx, MODIFIER_ALPHA, alpha, 3, 0) &&
         ModifierSeed(ctx, MODIFIER_COLOR, colour, 2, 0);
    // vertex kinds: records of one triangle, handed over to the modifier
    for (uint32_t type : {MODIFIER_VERTEX_POSITION, MODIFIER_VERTEX_TEXTURE}) {
        // Three corners with three coordinates each make 9 floats, and three corners with two
        // texture coordinates make 6.
        uint32_t floats = type == MODIFIER_VERTEX_POSITION ? 9 : 6;
        C3DModifierVertexRecord* recs = (C3DModifierVertexRecord*)QCALLOC(2, sizeof(C3DModifierVertexRecord));
        for (uint32_t r = 0; recs && r < 2; r++) {
            recs[r].fDuration = 1.0f;
            recs[r].pTriangles = (float*)QALLOC(floats * sizeof(float));
            // Gives each float of a record its own value, so record 1 has 0.25 at k = 0 and about
            // 0.45 at k = 2.
            for (uint32_t k = 0; recs[r].pTriangles && k < floats; k++)
                recs[r].pTriangles[k] = 0.25f * r + 0.1f * k;
        }
        ok = ok && recs && ModifierSeed(ctx, type, recs, 2, 1);
    }
    delete ctx;
    return ok;
}

bool VideoSeeds()
{
    qfix::OggRecipe silent;
    silent.width = silent.height = 16;
    silent.frameColours = {0xFF0000u, 0x00FF00u};
    // Starts as a copy, so both videos have the same size and frame colours and differ only in the
    // audio track.
    qfix::OggRecipe sound = silent;
    sound.audioChannels = 1;
    sound.audioSeconds = 0.1;
    return Seed("fuzz_assets_video", "silent.ogv", qfix::MakeOggVideo(silent)) &&
           Seed("fuzz_assets_video", "mono.ogv", qfix::MakeOggVideo(sound));
}

bool TextSeeds()
{
    // The table serves the small cache and both charsets. It includes a space and the code 0x141,
    // which does not fit in one byte.
    std::vector<FixtureGlyph> glyphs = {{'a', 0.0f, 0.0f, 0.125f, 0.5f}, {' ', 0.5f, 0.0f, 0.5625f, 0.5f},
                                        {0x141, 0.25f, 0.25f, 0.375f, 0.5f}};
    return Seed("fuzz_strings", "narrow.str", MakeStringFile({u"Hello", u"", u"W\u00F6rld"}, 2)) &&
           Seed("fuzz_strings", "wide.str", MakeStringFile({u"a", u"bb", u"ccc"}, 4)) &&
           Seed("fuzz_strings", "symbols.str", MakeSymbolsFile({0x41, 0x20, 0x2022})) &&
           Seed("fuzz_glyphcache", "layout.cache", MakeLayoutGlyphCache()) &&
           Seed("fuzz_glyphcache", "small.cache", MakeGlyphCache(glyphs, 16, 256.0f, 256.0f)) &&
           Seed("fuzz_charset", "two_pages.charset",
                MakeCharset({{0x1, 0, {0x41, 0x42, 0x43}, 8, 1024.0f, 256.0f}, {0x6, 9, {}, 16, 512.0f, 512.0f}}, 2,
                            glyphs)) &&
           Seed("fuzz_charset", "one_page.charset", MakeCharset({{0x1, 0, {}, 8, 256.0f, 256.0f}}, 1, glyphs));
}

}  // namespace

// These declarations stand outside the unnamed namespace because the definitions are in other
// source files; inside it they would name different functions and the program would not link.
bool ScriptSeeds(const std::string& out, int& count);  // seeds_script.cpp
bool WaveSeeds(const std::string& out, int& count);    // seeds_audio.cpp
bool GroupSeeds(const std::string& out, int& count);   // seeds_groups.cpp
bool GameScriptSeeds(const std::string& out, int& count);  // seeds_game_scripts.cpp
bool ObjectSeeds(const std::string& out, int& count);      // seeds_objects.cpp
bool ReaderSeeds(const std::string& out, int& count);      // seeds_readers.cpp
bool ObjectStateSeeds(const std::string& out, int& count); // seeds_object_state.cpp
bool PopupSeeds(const std::string& out, int& count);       // seeds_popups.cpp
bool ProfileSeeds(const std::string& out, int& count);     // seeds_profile.cpp
bool ScriptListSeeds(const std::string& out, int& count);  // seeds_script_lists.cpp
bool SpiderSeeds(const std::string& out, int& count);      // seeds_spider.cpp
bool LevelSeeds(const std::string& out, int& count);       // seeds_levels.cpp

int main(int argc, char** argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: make_fuzz_seeds OUT\n");
        return 2;
    }
    g_out = argv[1];
    if (!ParamSeeds() || !StreamSeeds() || !ChunkSeeds() || !PackSeeds() || !ImageSeeds() || !MeshSeeds() ||
        !ModifierSeeds() || !VideoSeeds() || !TextSeeds())
        return 1;
    // The counter goes in by reference, so the total printed below covers these seeds as well as
    // those written through Seed.
    if (!ScriptSeeds(g_out, g_count) || !WaveSeeds(g_out, g_count) || !GroupSeeds(g_out, g_count) ||
        !GameScriptSeeds(g_out, g_count) || !ObjectSeeds(g_out, g_count) || !ReaderSeeds(g_out, g_count) ||
        !ObjectStateSeeds(g_out, g_count) || !PopupSeeds(g_out, g_count) || !ProfileSeeds(g_out, g_count) ||
        !SpiderSeeds(g_out, g_count) || !ScriptListSeeds(g_out, g_count) ||
        !LevelSeeds(g_out, g_count))
        return 1;
    printf("make_fuzz_seeds: %d seeds in %s\n", g_count, g_out.c_str());
    return 0;
}
