// Builders of the small binary fixtures used by the text tests.
#pragma once

#include <cstdint>
#include <cstdio>
#include <utility>
#include <cstring>
#include <string>
#include <vector>

inline void PutU16(std::vector<uint8_t>& out, uint32_t v)
{
    out.push_back((uint8_t)v);
    out.push_back((uint8_t)(v >> 8));
}

inline void PutU32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; i++)
        out.push_back((uint8_t)(v >> (8 * i)));
}

inline void PutFloat(std::vector<uint8_t>& out, float f)
{
    uint32_t v;
    memcpy(&v, &f, 4);
    PutU32(out, v);
}

// String file: u8 2, u32 T, u8 W, u32 N, T units, N offsets of W bytes.
inline std::vector<uint8_t> MakeStringFile(const std::vector<std::u16string>& strings, uint8_t width)
{
    std::vector<uint16_t> units;
    std::vector<uint32_t> offsets;
    for (const std::u16string& s : strings) {
        offsets.push_back((uint32_t)units.size());
        units.insert(units.end(), s.begin(), s.end());
        units.push_back(0);
    }
    std::vector<uint8_t> out;
    out.push_back(2);
    PutU32(out, (uint32_t)units.size());
    out.push_back(width);
    PutU32(out, (uint32_t)offsets.size());
    for (uint16_t u : units)
        PutU16(out, u);
    for (uint32_t o : offsets) {
        for (int i = 0; i < width; i++)
            out.push_back((uint8_t)(o >> (8 * i)));
    }
    return out;
}

// Symbols file: the units themselves are the table (entry c = unit c).
inline std::vector<uint8_t> MakeSymbolsFile(const std::vector<uint16_t>& units)
{
    std::vector<uint8_t> out;
    out.push_back(2);
    PutU32(out, (uint32_t)units.size());
    out.push_back(2);
    PutU32(out, 1);
    for (uint16_t u : units)
        PutU16(out, u);
    PutU16(out, 0);
    return out;
}

// Glyph cache: u16 version 2, 256 rectangles for codes 32..287, then the 12-byte metrics.
struct FixtureGlyph {
    uint32_t code;
    float left, top, right, bottom;
};
inline std::vector<uint8_t> MakeGlyphCache(const std::vector<FixtureGlyph>& glyphs, uint8_t refSize, float texWidth,
                                           float texHeight, uint16_t version = 2)
{
    std::vector<float> rects(256 * 4, 0.0f);
    for (const FixtureGlyph& g : glyphs) {
        if (g.code >= 32 && g.code < 288) {
            float* r = &rects[(g.code - 32) * 4];
            r[0] = g.left;
            r[1] = g.top;
            r[2] = g.right;
            r[3] = g.bottom;
        }
    }
    std::vector<uint8_t> out;
    PutU16(out, version);
    for (float f : rects)
        PutFloat(out, f);
    out.push_back(refSize);
    out.push_back(0);
    out.push_back(0);
    out.push_back(0);
    PutFloat(out, texWidth);
    PutFloat(out, texHeight);
    return out;
}

// The layout font of the tests: reference size 8, texture 1024 wide, so a glyph is
// (right - left) x 128 units wide at scale 1 (all values exact in floats). Letters a-z are 10
// wide, the space 5, '!' and '(' 3, 'W' 50; every other code has no glyph.
inline std::vector<uint8_t> MakeLayoutGlyphCache()
{
    std::vector<FixtureGlyph> glyphs;
    for (uint32_t c = 'a'; c <= 'z'; c++) {
        const float left = (float)(c - 'a') / 64.0f;
        glyphs.push_back({c, left, 0.25f, left + 10.0f / 128.0f, 0.5f});
    }
    glyphs.push_back({' ', 0.5f, 0.0f, 0.5f + 5.0f / 128.0f, 0.25f});
    glyphs.push_back({'!', 0.75f, 0.0f, 0.75f + 3.0f / 128.0f, 0.25f});
    glyphs.push_back({'(', 0.875f, 0.0f, 0.875f + 3.0f / 128.0f, 0.25f});
    glyphs.push_back({'W', 0.0f, 0.5f, 50.0f / 128.0f, 0.75f});
    return MakeGlyphCache(glyphs, 8, 1024.0f, 256.0f);
}

// Charset page: code mask and value, its code table, reference size and texture size.
struct CharsetPageRecipe {
    uint32_t mask, value;
    std::vector<uint16_t> codes;
    uint8_t refSize;
    float texWidth, texHeight;
};

// Charset stream, version 7 unless given: glyph j of the rectangles gets the given cell.
inline std::vector<uint8_t> MakeCharset(const std::vector<CharsetPageRecipe>& pages, uint32_t textures,
                                        const std::vector<FixtureGlyph>& glyphs, uint32_t version = 7,
                                        uint32_t pageCount = 0xFFFFFFFF)
{
    std::vector<uint8_t> out;
    PutU32(out, version);
    PutU32(out, pageCount == 0xFFFFFFFF ? (uint32_t)pages.size() : pageCount);
    PutU32(out, textures);
    for (const CharsetPageRecipe& p : pages) {
        PutU32(out, p.mask);
        PutU32(out, p.value);
        PutU32(out, (uint32_t)p.codes.size());
        for (uint16_t c : p.codes)
            PutU16(out, c);
    }
    std::vector<float> rects(pages.size() * 256 * 4, 0.0f);
    for (const FixtureGlyph& g : glyphs) {
        if (g.code < pages.size() * 256) {
            rects[g.code * 4] = g.left;
            rects[g.code * 4 + 1] = g.top;
            rects[g.code * 4 + 2] = g.right;
            rects[g.code * 4 + 3] = g.bottom;
        }
    }
    for (float f : rects)
        PutFloat(out, f);
    for (const CharsetPageRecipe& p : pages) {
        out.push_back(p.refSize);
        PutFloat(out, p.texWidth);
        PutFloat(out, p.texHeight);
    }
    return out;
}

// Pack file bytes: per entry u32 data size, u32 name length (with NUL), the name XORed with
// the key bytes, then the data.
inline std::vector<uint8_t> MakePack(const std::vector<std::pair<std::string, std::vector<uint8_t>>>& entries,
                                     uint32_t key)
{
    std::vector<uint8_t> out;
    for (const auto& e : entries) {
        PutU32(out, (uint32_t)e.second.size());
        PutU32(out, (uint32_t)e.first.size() + 1);
        for (size_t i = 0; i <= e.first.size(); i++) {
            const uint8_t c = i < e.first.size() ? (uint8_t)e.first[i] : 0;
            out.push_back(c ^ (uint8_t)(key >> (8 * (i % 4))));
        }
        out.insert(out.end(), e.second.begin(), e.second.end());
    }
    return out;
}

inline bool WriteFileBytes(const char* path, const std::vector<uint8_t>& bytes)
{
    FILE* f = fopen(path, "wb");
    if (!f)
        return false;
    const bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return fclose(f) == 0 && ok;
}

inline std::vector<uint8_t> ReadFileBytes(const char* path)
{
    std::vector<uint8_t> out;
    FILE* f = fopen(path, "rb");
    if (!f)
        return out;
    uint8_t buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof(buf), f)) > 0)
        out.insert(out.end(), buf, buf + n);
    fclose(f);
    return out;
}

// A TrueType file whose head table says the bounding box is one unit high (yMin 0, yMax 1);
// unchanged when the table is not found.
inline std::vector<uint8_t> FlattenTrueTypeBox(std::vector<uint8_t> ttf)
{
    auto u16 = [&](size_t at) { return (uint32_t)(ttf[at] << 8 | ttf[at + 1]); };
    auto u32 = [&](size_t at) { return u16(at) << 16 | u16(at + 2); };
    if (ttf.size() < 12)
        return ttf;
    const uint32_t tables = u16(4);
    for (uint32_t t = 0; t < tables && 12 + 16 * (size_t)t + 16 <= ttf.size(); t++) {
        const size_t record = 12 + 16 * (size_t)t;
        const size_t head = u32(record + 8);
        if (memcmp(&ttf[record], "head", 4) == 0 && head + 44 <= ttf.size()) {
            const uint8_t box[] = {0, 0, 0, 1};  // yMin at 38, yMax at 42; xMax between
            ttf[head + 38] = box[0];
            ttf[head + 39] = box[1];
            ttf[head + 42] = box[2];
            ttf[head + 43] = box[3];
        }
    }
    return ttf;
}

// DejaVu Sans from fonts-dejavu-core (tools/setup.sh installs it).
#ifdef _WIN32
#define TEST_TTF_PATH "Z:/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
#else
#define TEST_TTF_PATH "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
#endif
