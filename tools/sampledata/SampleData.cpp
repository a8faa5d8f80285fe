/*
 * Builds the sample game's data folder: pictures, a glyph page, string tables and copies of source
 * files are gathered in one in-memory pack, which is then written to disk beside some plain files.
 * BuildSampleData creates the folders and runs a fixed list of stages that share one SampleBuild,
 * stopping at the first that fails. Stages before WritePacks fill the pack, so a new stage that
 * adds entries has to come before it. The small helpers at the top append values to byte vectors,
 * from which the binary tables are made.
 */
#include "tools/sampledata/SampleData.h"
#include "tools/sampledata/SampleData_Match3.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstring>
#include <vector>

#include "QualtroUtils/UtilsFile.h"
#include "tools/fixtures/Fixtures.h"
#include "tools/packtools/PackTools.h"
#include "tools/sampledata/SampleData_LevelScene.h"
#include "tools/sampledata/SampleData_Screenflow.h"
#include "tools/sampledata/SampleData_Spider.h"
#include "tools/sampledata/SampleData_Wheels.h"

namespace {

typedef std::vector<uint8_t> Bytes;

const char* const kAppName = "HiddenObjects";
const char* const kDataFolder = "Data_full_Win32";

void Put8(Bytes& b, uint8_t v) { b.push_back(v); }
void Put16(Bytes& b, uint16_t v)
{
    // Low byte first whatever the host's byte order: 0x1234 is stored as 34 12.
    b.push_back((uint8_t)v);
    b.push_back((uint8_t)(v >> 8));
}
void Put32(Bytes& b, uint32_t v)
{
    for (int i = 0; i < 4; i++)
        b.push_back((uint8_t)(v >> (8 * i)));
}
void PutFloat(Bytes& b, float f)
{
    // Copies the bit pattern rather than converting the value, so 1.0f goes out as 00 00 80 3F.
    uint32_t v;
    std::memcpy(&v, &f, 4);
    Put32(b, v);
}

std::string Native(const std::string& path)
{
#ifdef _WIN32
    // Unix paths given to the Windows build run under Wine, whose Z: drive is the root.
    if (!path.empty() && path[0] == '/')
        return "Z:" + path;
#endif
    return path;
}

bool MakeDir(const std::string& path) { return QCreateDirectoryW(QUtf8ToUtf16(Native(path)).c_str()); }

bool ReadFile(const std::string& path, Bytes* out) { return ReadWholeFile(Native(path), *out); }

bool WriteFile(const std::string& path, const Bytes& data)
{
    return WriteWholeFile(Native(path), data.data(), data.size());
}

// String table: unit size 2, T units, offset width 4, N strings; one string per line of text.
Bytes MakeStringTable(const std::string& utf8)
{
    std::vector<std::u16string> lines;
    size_t start = 0;
    // A newline at the very end adds no string, but blank lines between others are kept as empty
    // strings, so later strings keep their index: "a\n\nb\n" gives three strings.
    while (start < utf8.size()) {
        size_t end = utf8.find('\n', start);
        if (end == std::string::npos)
            end = utf8.size();
        std::string line = utf8.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(QUtf8ToUtf16(line));
        start = end + 1;
    }
    std::vector<uint16_t> units;
    std::vector<uint32_t> offsets;
    for (const std::u16string& l : lines) {
        // Offsets count 16-bit units, not bytes, and are taken before the string is appended. For
        // "ab" and "c" the units are a, b, 0, c, 0 and the offsets 0 and 3.
        offsets.push_back((uint32_t)units.size());
        // A character above U+FFFF arrives as two UTF-16 units and so becomes two question marks.
        for (char16_t c : l)
            units.push_back(c < 256 ? c : u'?');  // page 0 of the charset holds Latin-1
        units.push_back(0);
    }
    // The header takes 10 bytes, followed by 2 bytes per unit and 4 per offset; the "ab", "c"
    // example makes 10 + 10 + 8 = 28 bytes. The width bytes must agree with the Put16 and Put32
    // calls below.
    Bytes b;
    Put8(b, 2);
    Put32(b, (uint32_t)units.size());
    Put8(b, 4);
    Put32(b, (uint32_t)offsets.size());
    for (uint16_t u : units)
        Put16(b, u);
    for (uint32_t o : offsets)
        Put32(b, o);
    return b;
}

// Symbols: character code c of page 0 is glyph code c.
Bytes MakeSymbols()
{
    // Same layout as MakeStringTable, but with an offset width of 2, which is why the single
    // offset is written with Put16. It describes one string of 256 units starting at 0, 524 bytes
    // in all.
    Bytes b;
    Put8(b, 2);
    Put32(b, 256);
    Put8(b, 2);
    Put32(b, 1);
    for (uint32_t c = 0; c < 256; c++)
        Put16(b, (uint16_t)c);
    Put16(b, 0);
    return b;
}

// One charset page of Latin-1 glyphs rasterised from a TrueType font: the page picture (RGBA,
// white glyphs on transparent cells) and the charset stream.
bool MakeCharset(const Bytes& ttf, Bytes* png, Bytes* stream, std::string* error)
{
    // The page is a grid of 16 x 16 cells, one per code, so size must stay 16 times cell.
    const uint32_t size = 512, cell = 32, pixelSize = 24;
    FT_Library lib;
    if (FT_Init_FreeType(&lib)) {
        *error = "FreeType could not start";
        return false;
    }
    FT_Face face;
    // FreeType reads the font from the caller's bytes without copying them, so ttf must live until
    // the face is released. If only the size call fails, FT_Done_FreeType also frees the open
    // face.
    if (FT_New_Memory_Face(lib, ttf.data(), (FT_Long)ttf.size(), 0, &face) || FT_Set_Pixel_Sizes(face, 0, pixelSize)) {
        FT_Done_FreeType(lib);
        *error = "the TrueType font could not be read";
        return false;
    }
    Bytes pixels((size_t)size * size * 4, 0);
    // Transparent texels are white too, so that filtering at glyph edges does not blend in a dark
    // fringe.
    for (size_t i = 0; i < pixels.size(); i += 4)
        pixels[i] = pixels[i + 1] = pixels[i + 2] = 255;
    // Four floats per code: left, top, right, bottom as fractions of the page. Codes skipped in
    // the loop keep an all-zero, empty rectangle.
    std::vector<float> rects(256 * 4, 0.0f);
    // FreeType metrics are in 1/64 pixel, hence the shift by 6.
    int ascender = (int)(face->size->metrics.ascender >> 6);
    for (uint32_t code = 32; code < 256; code++) {
        // 127 to 159 are control codes without a glyph, like those below 32.
        if (code >= 127 && code < 160)
            continue;
        if (FT_Load_Char(face, code, FT_LOAD_RENDER))
            continue;
        FT_GlyphSlot g = face->glyph;
        // Column from the low four bits of the code, row from the high four: 'A' (65) gets column
        // 1, row 4, so its cell starts at (32, 128).
        uint32_t cx = (code % 16) * cell, cy = (code / 16) * cell;
        for (uint32_t y = 0; y < g->bitmap.rows; y++) {
            for (uint32_t x = 0; x < g->bitmap.width; x++) {
                int px = (int)cx + g->bitmap_left + (int)x;
                // The baseline lies ascender pixels below the cell's top, and bitmap_top is the
                // height of the bitmap's first row above that baseline.
                int py = (int)cy + ascender - g->bitmap_top + (int)y;
                // Clips to the cell, so an overhanging glyph cannot draw into its neighbour or
                // outside the page.
                if (px < (int)cx || py < (int)cy || px >= (int)(cx + cell) || py >= (int)(cy + cell))
                    continue;
                // The 8-bit coverage becomes the alpha. Rows are stepped by pitch because it can
                // exceed the bitmap's width.
                pixels[((size_t)py * size + px) * 4 + 3] = g->bitmap.buffer[y * g->bitmap.pitch + x];
            }
        }
        // The rectangle spans the advance, not the inked width, so it includes the glyph's
        // spacing. It is held to 1 to 32 pixels: never empty and never reaching into the next
        // cell.
        uint32_t advance = (uint32_t)(g->advance.x >> 6);
        if (advance > cell)
            advance = cell;
        if (advance == 0)
            advance = 1;
        // For 'A' with an advance of 16, the rectangle is 0.0625, 0.25, 0.09375, 0.3125.
        rects[code * 4 + 0] = (float)cx / size;
        rects[code * 4 + 1] = (float)cy / size;
        rects[code * 4 + 2] = (float)(cx + advance) / size;
        rects[code * 4 + 3] = (float)(cy + cell) / size;
    }
    FT_Done_Face(face);
    FT_Done_FreeType(lib);
    *png = qfix::MakePngSimple(size, size, 4, pixels);

    // Field order and widths are the format: six 32-bit words, 256 16-bit codes, 1024 floats, one
    // byte and two floats, 4641 bytes in all.
    Bytes& b = *stream;
    Put32(b, 7);    // version
    Put32(b, 1);    // pages
    Put32(b, 1);    // textures
    Put32(b, 0x1);  // languages of page 0: the Latin ones
    Put32(b, 0);
    Put32(b, 256);
    for (uint32_t c = 0; c < 256; c++)
        Put16(b, (uint16_t)c);
    for (float f : rects)
        PutFloat(b, f);
    Put8(b, (uint8_t)cell);
    PutFloat(b, (float)size);
    PutFloat(b, (float)size);
    return !png->empty();
}

Bytes SolidRgb(uint32_t w, uint32_t h, uint32_t rgb)
{
    Bytes p((size_t)w * h * 3);
    for (size_t i = 0; i < p.size(); i += 3) {
        p[i] = (uint8_t)(rgb >> 16);
        p[i + 1] = (uint8_t)(rgb >> 8);
        p[i + 2] = (uint8_t)rgb;
    }
    return qfix::MakePngSimple(w, h, 3, p);
}

// The loading picture: four quadrants (see SampleLoadingColor).
Bytes LoadingPicture(uint32_t w, uint32_t h)
{
    Bytes p((size_t)w * h * 3);
    for (uint32_t y = 0; y < h; y++)
        for (uint32_t x = 0; x < w; x++) {
            // Sampling at pixel centres puts the split exactly in the middle: with w = 512, x =
            // 255 is left and x = 256 is right.
            uint32_t rgb = SampleLoadingColor((x + 0.5) / w, (y + 0.5) / h);
            uint8_t* q = &p[((size_t)y * w + x) * 3];
            q[0] = (uint8_t)(rgb >> 16);
            q[1] = (uint8_t)(rgb >> 8);
            q[2] = (uint8_t)rgb;
        }
    return qfix::MakePngSimple(w, h, 3, p);
}

// A soft round spot (white, alpha falling to the edge).
Bytes Spot(uint32_t n, uint32_t rgb)
{
    Bytes p((size_t)n * n * 4);
    for (uint32_t y = 0; y < n; y++) {
        for (uint32_t x = 0; x < n; x++) {
            // Pixel centres are mapped to -1..1 on both axes, and alpha is 1 minus the squared
            // distance from the middle. For n = 32, pixel (16, 16) gets 254, while the corners
            // come out negative and are set to 0.
            float dx = (x + 0.5f) / n * 2 - 1, dy = (y + 0.5f) / n * 2 - 1;
            float a = 1.0f - (dx * dx + dy * dy);
            uint8_t* q = &p[((size_t)y * n + x) * 4];
            q[0] = (uint8_t)(rgb >> 16);
            q[1] = (uint8_t)(rgb >> 8);
            q[2] = (uint8_t)rgb;
            q[3] = (uint8_t)(a < 0 ? 0 : a * 255);
        }
    }
    return qfix::MakePngSimple(n, n, 4, p);
}

// A frame: transparent inside, opaque white border of 2 pixels.
Bytes Frame(uint32_t w, uint32_t h)
{
    // The zero fill leaves the inside transparent; only border pixels are written. Testing x + 2
    // >= w instead of x >= w - 2 avoids unsigned wrap-around for a width below 2.
    Bytes p((size_t)w * h * 4, 0);
    for (uint32_t y = 0; y < h; y++)
        for (uint32_t x = 0; x < w; x++)
            if (x < 2 || y < 2 || x + 2 >= w || y + 2 >= h) {
                uint8_t* q = &p[((size_t)y * w + x) * 4];
                q[0] = q[1] = q[2] = q[3] = 255;
            }
    return qfix::MakePngSimple(w, h, 4, p);
}

}  // namespace

uint32_t SampleLoadingColor(double u, double v)
{
    static const uint32_t quadrants[4] = {0xC03020, 0x20A040, 0x2040C0, 0xE0C020};
    // Bit 0 selects the right half and bit 1 the lower half, with exactly 0.5 counting as right or
    // lower: (0.75, 0.25) gives index 1, 0x20A040.
    return quadrants[(u < 0.5 ? 0 : 1) + (v < 0.5 ? 0 : 2)];
}

bool ReadSampleFile(const std::string& path, std::vector<uint8_t>* out) { return ReadFile(path, out); }

std::string SampleDataSourceDir() { return SAMPLEDATA_SOURCE_DIR; }

namespace {

// What every stage of the build shares: where the sources are, where the data goes, the main pack.
struct SampleBuild {
    // A slash is added after src wherever it is used, while data already ends with one and takes
    // names directly.
    std::string src, data;
    CPackWriter pack;

    // Reads a source file; a missing one is the build's error.
    bool Read(const std::string& file, Bytes* bytes, std::string* error) const
    {
        if (ReadFile(src + "/" + file, bytes))
            return true;
        *error = "missing " + src + "/" + file;
        return false;
    }
};

// Parameter text and the font with its character page.
bool AddParamsAndFonts(SampleBuild& b, std::string* error)
{
    Bytes bytes;
    if (!b.Read("params/HiddenObjects.External.ini", &bytes, error))
        return false;
    Bytes scrambled = ScrambleParameterText(bytes.data(), bytes.size());
    b.pack.Add("HiddenObjects.External.ini", scrambled.data(), scrambled.size());

    if (!b.Read("fonts/DejaVuSans.ttf", &bytes, error))
        return false;
    b.pack.Add("fonts/DejaVuSans.ttf", bytes.data(), bytes.size());
    Bytes page, charset;
    // bytes still holds the font read above; the charset is rasterised from the same file that was
    // packed.
    if (!MakeCharset(bytes, &page, &charset, error))
        return false;
    b.pack.Add("fonts/main.charset", charset.data(), charset.size());
    b.pack.Add("fonts/charset.0.png", page.data(), page.size());
    return true;
}

// Strings of English and French, and the symbols.
bool AddStrings(SampleBuild& b, std::string* error)
{
    const char* languages[] = {"en", "fr"};
    Bytes bytes;
    for (const char* l : languages) {
        for (int common = 0; common < 2; common++) {
            std::string file = std::string(l) + (common ? ".commons" : "") + ".txt";
            if (!b.Read("strings/" + file, &bytes, error))
                return false;
            // Each table is packed twice with the same bytes, under an indexed and a plain name,
            // so two languages with two files each give eight entries.
            Bytes table = MakeStringTable(std::string(bytes.begin(), bytes.end()));
            std::string name = std::string("strings/_strings.") + l + (common ? ".commons" : "");
            b.pack.Add(name + ".utf8.indexed.ucs2.raw", table.data(), table.size());
            b.pack.Add(name + ".utf8.ucs2.raw", table.data(), table.size());
        }
    }
    Bytes symbols = MakeSymbols();
    b.pack.Add("strings/_symbols.utf8.indexed.ucs2.raw", symbols.data(), symbols.size());
    return true;
}

// Loading screen, progress bar, cursors, overlays and particles.
bool AddPictures(SampleBuild& b, std::string*)
{
    // The pictures are generated here, not read from the sources. The loading picture is 512 x 512
    // despite the size in its name.
    const struct {
        const char* name;
        Bytes png;
    } pictures[] = {
        {"loading.1024x768.png", LoadingPicture(512, 512)},
        {"progress_bar.1.png", SolidRgb(64, 16, 0x303030)},
        {"progress_bar.2.png", SolidRgb(64, 16, 0x40C040)},
        {"progress_bar.3.png", Frame(64, 16)},
        {"mouse.png", Spot(32, 0xFFFFFF)},
        {"cursors/cursor.png", Spot(32, 0xFFFFFF)},
        {"corner.png", Frame(16, 16)},
        {"particles/star.png", Spot(32, 0xFFF0A0)},
        {"particles/spangle.png", Spot(16, 0xA0E0FF)},
        {"overlays/flashlight.png", Spot(64, 0xFFFFFF)},
    };
    for (const auto& picture : pictures)
        b.pack.Add(picture.name, picture.png.data(), picture.png.size());
    return true;
}

// Shaders, the main script (packed and as a plain file) and the sample scripts.
bool AddShadersAndScripts(SampleBuild& b, std::string* error)
{
    const char* shaders[] = {"default.dx.frag", "transition.dx.frag", "default.gl.frag", "transition.gl.frag"};
    Bytes bytes;
    for (const char* s : shaders) {
        if (!ReadFile(b.src + "/shaders/" + s, &bytes)) {
            *error = std::string("missing shader ") + s;
            return false;
        }
        b.pack.Add(std::string("shaders/") + s, bytes.data(), bytes.size());
    }
    if (!b.Read("scripts/main.brix", &bytes, error))
        return false;
    b.pack.Add("scripts/main.brix", bytes.data(), bytes.size());
    // bytes must still hold main.brix here: it is handed to AddSampleScripts and then written as
    // the plain copy.
    AddSampleScripts(b.pack, bytes);
    if (!WriteFile(b.data + "scripts/main.brix", bytes)) {
        *error = "cannot write scripts";
        return false;
    }
    return true;
}

// Services: overlays, construction file, group files, prefetch.params; and the sounds.
bool AddServicesAndAudio(SampleBuild& b, std::string* error)
{
    // Both calls append to this one list, with names relative to the data folder; the files are
    // written only after both have run.
    SamplePlainFiles plainFiles;
    AddServicesSampleData(b.pack, kAppName, &plainFiles);
    AddAudioSampleData(b.pack, &plainFiles);
    for (const auto& file : plainFiles) {
        if (!WriteFile(b.data + file.first, file.second)) {
            *error = "cannot write " + file.first;
            return false;
        }
    }
    return true;
}

// The first scene, its script and the mini-games behind its doors.
bool AddSceneAndGames(SampleBuild& b, std::string* error)
{
    // One buffer serves every script in turn, so each Read must stay directly before the call that
    // uses its bytes. The || chains stop at the first failure, which keeps that part's reason in
    // error.
    Bytes bytes;
    if (!AddSceneSampleData(b.pack, kAppName, error) || !b.Read("scripts/scene.brix", &bytes, error))
        return false;
    AddSceneScript(b.pack, kAppName, bytes);
    if (!AddTilesSampleData(b.pack, kAppName, b.src, error) || !AddPuzzleSampleData(b.pack, kAppName, b.src, error) ||
        !AddSlidingSampleData(b.pack, kAppName, b.src, error) || !AddMatch3SampleData(b.pack, kAppName, b.src, error) ||
        !AddWheelsSampleData(b.pack, kAppName, b.src, error) || !AddInterfaceSampleData(b.pack, kAppName, b.src, error))
        return false;
    if (!AddTubingSampleData(b.pack, kAppName, error) || !b.Read("scripts/tubing.brix", &bytes, error))
        return false;
    AddTubingScript(b.pack, kAppName, bytes);
    if (!b.Read("scripts/labyrinthe.brix", &bytes, error) || !AddLabyrintheSampleData(b.pack, kAppName, bytes, error))
        return false;
    return AddToolbarsSampleData(b.pack, kAppName, b.src, error) && AddMenuSampleData(b.pack, kAppName, b.src, error);
}

// Screen flow (splash picture, video volumes, transition and particle pictures) and the spider
// scene behind the first scene's door.
bool AddScreenflowAndSpider(SampleBuild& b, std::string* error)
{
    Bytes bytes;
    // This puts _volumes.ini in the pack's data; WriteVideo copies the same source as a plain
    // file.
    if (!ReadFile(b.src + "/videos/_volumes.ini", &bytes) || !AddScreenflowSampleData(b.pack, bytes, error)) {
        *error = "screen flow data: " + *error;
        return false;
    }
    if (!ReadFile(b.src + "/scripts/spider.brix", &bytes) || !AddSpiderSampleData(b.pack, kAppName, bytes, error)) {
        *error = "spider scene: " + *error;
        return false;
    }
    return true;
}

// The main pack, for every asset size class.
bool WritePacks(SampleBuild& b, std::string* error)
{
    // Two parts writing one file (two scenes numbered as one object) would leave one of them out.
    const std::string repeated = b.pack.FirstRepeatedName();
    if (!repeated.empty()) {
        *error = "two files named " + repeated + " in the main pack";
        return false;
    }
    // All three packs have the same contents and differ only in name, for example
    // HiddenObjects_full_Win32.HD.pak.
    const char* suffixes[] = {".HD", ".MD", ".SD"};
    for (const char* s : suffixes) {
        std::string path = b.data + kAppName + "_full_Win32" + s + ".pak";
        // This is the pack writer's own WriteFile, not the helper above, so the path has to go
        // through Native here.
        if (!b.pack.WriteFile(Native(path))) {
            *error = "cannot write " + path;
            return false;
        }
    }
    return true;
}

// Plain files: the video and its volumes.
bool WriteVideo(SampleBuild& b, std::string* error)
{
    Bytes bytes;
    if (!ReadFile(b.src + "/videos/_volumes.ini", &bytes) || !WriteFile(b.data + "videos/_volumes.ini", bytes)) {
        *error = "cannot copy videos/_volumes.ini";
        return false;
    }
    Bytes ogg = SampleIntroVideo();
    // An empty result from SampleIntroVideo counts as a failure, so no empty video file is
    // written.
    if (ogg.empty() || !WriteFile(b.data + "videos/intro.ogv", ogg)) {
        *error = "cannot write videos/intro.ogv";
        return false;
    }
    return true;
}

}  // namespace

bool BuildSampleData(const std::string& root, const std::string& sourceDir, std::string* error)
{
    // On failure, folders and files already written stay on disk. error must point to a string,
    // since the stages write to it unchecked.
    SampleBuild build;
    build.src = sourceDir.empty() ? SampleDataSourceDir() : sourceDir;
    build.data = root + "/" + kDataFolder + "/";
    // Parents come before their subfolders, and || keeps that order.
    if (!MakeDir(root) || !MakeDir(build.data) || !MakeDir(build.data + "videos") || !MakeDir(build.data + "sounds") ||
        !MakeDir(build.data + "scripts")) {
        *error = "cannot create " + build.data;
        return false;
    }
    // WritePacks has to follow every stage that adds entries; WriteVideo can come after it because
    // it writes plain files only.
    static bool (*const stages[])(SampleBuild&, std::string*) = {
        AddParamsAndFonts,      AddStrings, AddPictures, AddShadersAndScripts, AddServicesAndAudio, AddSceneAndGames,
        AddScreenflowAndSpider, WritePacks, WriteVideo,
    };
    for (auto stage : stages)
        if (!stage(build, error))
            return false;
    return true;
}
