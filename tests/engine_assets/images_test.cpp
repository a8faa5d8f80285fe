// Image holder: every format from every source, truncation, size rules, reduce step, writing.
#include <gtest/gtest.h>

#include <png.h>

#include <cstdio>
#include <memory>
#include <string>

#include "Qualtro3D/3DTextureRaw.h"
#include "Qualtro3D/3DWorld.h"
#include "QualtroUtils/ResPacker.h"
#include "QualtroUtils/UtilsFile.h"
#include "tests/engine_assets/AssetsTestUtil.h"
#include "tools/fixtures/Fixtures.h"

using qfix::Bytes;

namespace {

// Colour of a test pixel as 0xAARRGGBB, handed to MakePixels as a callback. The four quadrants
// differ, so a flipped row order, a mirrored row or exchanged channels show in the corners: (0,
// 15) gives 0x800000FF. The split is fixed at 8, so the 4 x 4 images below come out red
// throughout.
uint32_t Quadrants(uint32_t x, uint32_t y)
{
    // top-left red, top-right green, bottom-left blue, bottom-right white; alpha 0x80 on the left
    bool left = x < 8, top = y < 8;
    uint32_t a = left ? 0x80000000u : 0xFF000000u;
    if (top)
        return a | (left ? 0xFF0000u : 0x00FF00u);
    return a | (left ? 0x0000FFu : 0xFFFFFFu);
}

// One encoded picture with what its decoding should give. The extension in the name selects the
// reader. The tolerance is the allowed error per channel: 0 for the exact formats and 40 for JPEG,
// which is lossy.
struct Format {
    const char* name;
    Bytes bytes;
    int bpp;
    int tolerance;
};

// Builds the set of files that the source and truncation tests share. The pictures are 16 x 16,
// except for the raw block, and one name has its extension in capitals.
std::vector<Format> AllFormats()
{
    Bytes rgb = qfix::MakePixels(16, 16, 3, Quadrants);
    Bytes rgba = qfix::MakePixels(16, 16, 4, Quadrants);
    Bytes grey = qfix::MakePixels(16, 16, 1, Quadrants);
    // The raw format has no header, so the block is exactly 256 x 256 x 3 = 196608 bytes. Its
    // first pixel alone is not black, which is enough to show the row and channel order.
    Bytes rawBlock = qfix::MakePixels(256, 256, 3, [](uint32_t x, uint32_t y) -> uint32_t {
        return (x == 0 && y == 0) ? 0x102030u : 0x000000u;
    });
    return {
        {"a.tga", qfix::MakeTga(16, 16, 24, rgb, false), 24, 0},
        {"b.TGA", qfix::MakeTga(16, 16, 32, rgba, true), 32, 0},
        {"c.png", qfix::MakePngSimple(16, 16, 3, rgb), 24, 0},
        {"d.png", qfix::MakePngSimple(16, 16, 4, rgba), 32, 0},
        {"e.png", qfix::MakePngSimple(16, 16, 1, grey), 8, 0},
        {"f.jpg", qfix::MakeJpeg(16, 16, 3, rgb, 95), 24, 40},
        {"g.jpg", qfix::MakeJpeg(16, 16, 1, grey, 95), 8, 40},
        {"h.raw", rawBlock, 24, 0},
    };
}

// Expected first bytes of memory row 0 (the picture's bottom row), pixel 0.
void ExpectBottomLeft(const C3DTextureRaw& raw, const Format& f)
{
    // A fatal failure in a helper ends the helper and not the calling test, so the reads below are
    // skipped.
    ASSERT_NE(raw.m_pPixels, nullptr);
    const uint8_t* p = raw.m_pPixels;
    if (std::string(f.name) == "h.raw") {
        // raw keeps the stored row order: byte 0 is the first stored pixel
        EXPECT_EQ(p[0], 0x10);
        EXPECT_EQ(p[1], 0x20);
        EXPECT_EQ(p[2], 0x30);
        return;
    }
    if (f.bpp == 8) {
        EXPECT_NEAR(p[0], 0x00, f.tolerance);  // blue quadrant's red channel as grey
        return;
    }
    EXPECT_NEAR(p[0], 0x00, f.tolerance);
    EXPECT_NEAR(p[1], 0x00, f.tolerance);
    EXPECT_NEAR(p[2], 0xFF, f.tolerance);
    // The left half was made with alpha 0x80, so a value of 0xFF here would mean that the alpha
    // was lost.
    if (f.bpp == 32) {
        EXPECT_EQ(p[3], 0x80);
    }
    // bottom-right pixel is white, top-left (last row) is red
    const uint8_t* br = p + (size_t)15 * (f.bpp / 8);
    EXPECT_NEAR(br[0], 0xFF, f.tolerance);
    // The last of the 16 memory rows starts 15 x 16 pixels in, which is byte 720 at 24 bits.
    const uint8_t* tl = p + (size_t)15 * 16 * (f.bpp / 8);
    EXPECT_NEAR(tl[0], 0xFF, f.tolerance);
    EXPECT_NEAR(tl[1], 0x00, f.tolerance);
}

}  // namespace

// A context is enough here, since decoding and writing pictures need no engine. It is new for each
// test because several tests change its size limits.
class ImagesTest : public ::testing::Test {
protected:
    void SetUp() override { ctx = NewTestContext(); }
    void TearDown() override { FreeTestContext(ctx); }
    WorldContext* ctx = nullptr;
};

// The same bytes go in from memory, from the middle of a pack file and from a file of their own.
// All three ways must give the same depth and pixels, so a difference points at the source and not
// at the decoder.
TEST_F(ImagesTest, EveryFormatFromEverySource)
{
    for (const Format& f : AllFormats()) {
        SCOPED_TRACE(f.name);
        // An empty result means that the encoder of the test picture failed, which would make the
        // checks below meaningless.
        ASSERT_FALSE(f.bytes.empty());
        std::u16string name = U16(f.name);
        // memory
        {
            C3DTextureRaw raw(ctx);
            ASSERT_EQ(raw.LoadFromAddress(f.bytes.data(), (uint32_t)f.bytes.size(), name.c_str()), QS_OK);
            EXPECT_EQ(raw.m_nBpp, f.bpp);
            ExpectBottomLeft(raw, f);
            EXPECT_EQ(std::u16string(raw.m_szName), name);
            raw.Release();
        }
        // pack entry: data between other bytes in one file
        {
            TempFile pack(std::string("pack_") + f.name);
            // Five bytes in front and 100 behind the picture: the reader has to start where the
            // file stands and stop after nEntrySize bytes.
            Bytes blob = {1, 2, 3, 4, 5};
            blob.insert(blob.end(), f.bytes.begin(), f.bytes.end());
            blob.insert(blob.end(), 100, 0xEE);
            ASSERT_TRUE(qfix::WriteFileBytes(pack.path, blob));
            ResPacker pak{};
            pak.pFile = QFileOpenA(pack.path.c_str(), "rb");
            ASSERT_NE(pak.pFile, nullptr);
            fseek(pak.pFile, 5, SEEK_SET);
            pak.nEntrySize = (uint32_t)f.bytes.size();
            // The copy brings no terminator. It comes from pak{} above, which zeroes the name.
            std::copy(name.begin(), name.end(), pak.szEntryName);
            C3DTextureRaw raw(ctx);
            EXPECT_EQ(raw.LoadFromPacker(&pak), QS_OK);
            EXPECT_EQ(raw.m_nBpp, f.bpp);
            ExpectBottomLeft(raw, f);
            raw.Release();
            // Closed before the scope ends, because TempFile deletes the file then and Windows
            // does not delete one that is open this way.
            fclose(pak.pFile);
        }
        // file
        {
            TempFile file(f.name);
            ASSERT_TRUE(qfix::WriteFileBytes(file.path, f.bytes));
            C3DTextureRaw raw(ctx);
            EXPECT_EQ(raw.LoadFromFile(U16(file.path).c_str()), QS_OK);
            EXPECT_EQ(raw.m_nBpp, f.bpp);
            ExpectBottomLeft(raw, f);
            EXPECT_EQ(std::u16string(raw.m_szName), U16(file.path));
            raw.Release();
        }
    }
}

// Cuts each file short and expects a failure with no pixels left behind. Files up to 4096 bytes
// are cut at every length. Longer ones go in steps of 997, which makes 198 cuts for the raw block.
TEST_F(ImagesTest, EveryTruncatedPrefixFails)
{
    for (const Format& f : AllFormats()) {
        SCOPED_TRACE(f.name);
        std::u16string name = U16(f.name);
        size_t step = f.bytes.size() > 4096 ? 997 : 1;
        for (size_t n = 0; n < f.bytes.size(); n += step) {
            C3DTextureRaw raw(ctx);
            Bytes prefix(f.bytes.begin(), f.bytes.begin() + n);
            // A vector of length 0 may return any pointer, so the empty prefix is passed as a
            // plain null.
            QSTATUS s = raw.LoadFromAddress(prefix.empty() ? nullptr : prefix.data(), (uint32_t)n, name.c_str());
            EXPECT_TRUE(QFailed(s)) << "prefix " << n;
            EXPECT_EQ(raw.m_pPixels, nullptr) << "prefix " << n;
            raw.Release();
        }
        // the same through a pack entry whose following bytes belong to another entry
        TempFile pack(std::string("trunc_") + f.name);
        Bytes blob = f.bytes;
        // The bytes after a cut entry are the true rest of the picture. A reader that ignored
        // nEntrySize would therefore succeed, and the test would notice.
        blob.insert(blob.end(), f.bytes.begin(), f.bytes.end());
        ASSERT_TRUE(qfix::WriteFileBytes(pack.path, blob));
        FILE* file = QFileOpenA(pack.path.c_str(), "rb");
        for (size_t n = 0; n < f.bytes.size(); n += step * 7 + 1) {
            ResPacker pak{};
            pak.pFile = file;
            // The previous load moved the file position, so each round goes back to the start of
            // the entry.
            fseek(file, 0, SEEK_SET);
            pak.nEntrySize = (uint32_t)n;
            std::copy(name.begin(), name.end(), pak.szEntryName);
            C3DTextureRaw raw(ctx);
            EXPECT_TRUE(QFailed(raw.LoadFromPacker(&pak))) << "entry prefix " << n;
            raw.Release();
        }
        fclose(file);
    }
}

TEST_F(ImagesTest, ExtensionsAndTgaHeaders)
{
    Bytes rgb = qfix::MakePixels(4, 4, 3, Quadrants);
    Bytes tga = qfix::MakeTga(4, 4, 24, rgb, false);
    C3DTextureRaw raw(ctx);
    // The dot in the folder name must not be taken for the start of the extension.
    EXPECT_EQ(raw.LoadFromAddress(tga.data(), (uint32_t)tga.size(), u"dir.x/A.TGA"), QS_OK);
    raw.Release();
    Bytes jpg = qfix::MakeJpeg(4, 4, 3, rgb, 90);
    // The data is a good JPEG, but "jpeg" is not an accepted extension, and the content is not
    // used to guess the format.
    EXPECT_EQ(raw.LoadFromAddress(jpg.data(), (uint32_t)jpg.size(), u"a.jpeg"), QS_FAIL);
    // The last dot stands before a backslash and so belongs to a folder: the file itself has no
    // extension.
    EXPECT_EQ(raw.LoadFromAddress(tga.data(), (uint32_t)tga.size(), u"a.tga\\noext"), QS_FAIL);
    // identifier, colour map, origin, depth, zero size
    const std::pair<size_t, uint8_t> bad[] = {{0, 1}, {1, 1}, {8, 1}, {10, 1}, {16, 16}, {12, 0}};
    for (auto b : bad) {
        Bytes t = tga;
        t[b.first] = b.second;
        // The width takes two bytes, low byte first, so both have to be zero for a zero width.
        if (b.first == 12)
            t[13] = 0;
        EXPECT_EQ(raw.LoadFromAddress(t.data(), (uint32_t)t.size(), u"a.tga"), QS_FAIL) << b.first;
    }
    raw.Release();
}

TEST_F(ImagesTest, RunLengthPacketBounds)
{
    // 2 x 2 image: one run packet of 4 pixels ends exactly; a run of 5 overflows
    Bytes head = {0, 0, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 2, 0, 24, 0};
    Bytes exact = head;
    // The top bit of a packet byte marks a run and the low seven bits hold the count less one:
    // 0x83 is a run of 4 pixels.
    exact.insert(exact.end(), {0x83, 1, 2, 3});
    Bytes over = head;
    // 0x84 is a run of 5 and would write one pixel past the four that the picture has.
    over.insert(over.end(), {0x84, 1, 2, 3});
    Bytes raws = head;  // raw packet of 3, then a run of 1
    raws.insert(raws.end(), {0x02, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0x80, 10, 11, 12});
    C3DTextureRaw raw(ctx);
    ASSERT_EQ(raw.LoadFromAddress(exact.data(), (uint32_t)exact.size(), u"x.tga"), QS_OK);
    EXPECT_EQ(raw.m_pPixels[0], 3);  // blue, green, red swapped to red first
    EXPECT_EQ(raw.m_pPixels[2], 1);
    raw.Release();
    EXPECT_EQ(raw.LoadFromAddress(over.data(), (uint32_t)over.size(), u"x.tga"), QS_FAIL);
    ASSERT_EQ(raw.LoadFromAddress(raws.data(), (uint32_t)raws.size(), u"x.tga"), QS_OK);
    // The fourth pixel starts at byte 9. Its stored bytes 10, 11, 12 are blue, green, red, so red
    // 12 comes first.
    EXPECT_EQ(raw.m_pPixels[9], 12);
    raw.Release();
}

// The declared size must fit the bytes present before any pixel block is taken.
TEST_F(ImagesTest, TgaDeclaredSizeBoundByData)
{
    // Makes an 18-byte header with the sizes split into low and high byte. The type is 10 for
    // run-length data and 2 for plain pixels.
    auto header = [](bool rle, uint16_t w, uint16_t h, uint8_t depth) {
        return Bytes{0, 0, (uint8_t)(rle ? 10 : 2), 0, 0, 0, 0, 0, 0, 0, 0, 0, (uint8_t)w, (uint8_t)(w >> 8),
                     (uint8_t)h, (uint8_t)(h >> 8), depth, 0};
    };
    // 256 x 1 in two full run packets: the most pixels a packet gives
    Bytes runs = header(true, 256, 1, 32);
    // 0xFF is a run of 128 pixels and takes 5 bytes at 32 bits, so ten bytes give 256 pixels. A
    // size check must not refuse this case, although the pixels need 1024 bytes.
    runs.insert(runs.end(), {0xFF, 1, 2, 3, 4, 0xFF, 5, 6, 7, 8});
    Bytes plain = header(false, 2, 1, 24);
    plain.insert(plain.end(), {1, 2, 3, 4, 5, 6});
    struct Case {
        const char* what;
        Bytes bytes;
        QSTATUS expected;
    } cases[] = {
        {"runs", runs, QS_OK},
        {"runs short", Bytes(runs.begin(), runs.end() - 1), QS_FAIL},
        {"plain", plain, QS_OK},
        {"plain short", Bytes(plain.begin(), plain.end() - 1), QS_FAIL},
        {"huge plain", header(false, 65535, 65535, 32), QS_FAIL},
        {"huge runs", [&] {
             Bytes b = header(true, 65535, 65535, 32);
             // The 25 bytes are five full runs, 640 pixels in all, against the more than four
             // thousand million declared.
             b.insert(b.end(), 25, 0xFF);
             return b;
         }(), QS_FAIL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Reset first, then checked after the load: a refusal here is reported by the return value
        // alone.
        ctx->m_nLastError = QS_OK;
        C3DTextureRaw raw(ctx);
        EXPECT_EQ(raw.LoadFromAddress(c.bytes.data(), (uint32_t)c.bytes.size(), u"x.tga"), c.expected);
        EXPECT_EQ(ctx->m_nLastError, QS_OK);
        if (c.expected == QS_OK) {
            // The first letter tells the two good cases apart: "runs" has 256 x 1 pixels and
            // "plain" 2 x 1.
            EXPECT_EQ(raw.m_nWidth * raw.m_nHeight, c.what[0] == 'r' ? 256 : 2);
        }
        raw.Release();
    }
}

// Each PNG kind has to come out with whole bytes per channel: 1-bit grey as 8 bits, palettes as
// 24, or 32 with transparency, and 16-bit channels cut to 8. The picture has two rows, the top one
// of set bits and the bottom one of zeros, so the row order is checked as well.
TEST_F(ImagesTest, PngColourTypes)
{
    struct Case {
        int colorType, bitDepth;
        bool trns;
        int bpp;
    } cases[] = {
        {PNG_COLOR_TYPE_GRAY, 8, false, 8},     {PNG_COLOR_TYPE_GRAY, 1, false, 8},
        {PNG_COLOR_TYPE_PALETTE, 8, false, 24}, {PNG_COLOR_TYPE_PALETTE, 4, true, 32},
        {PNG_COLOR_TYPE_RGBA, 16, false, 32},   {PNG_COLOR_TYPE_GRAY_ALPHA, 8, false, 16},
    };
    for (const Case& c : cases) {
        // Names the case in a failure message: the 4-bit palette shows as 304.
        SCOPED_TRACE(c.colorType * 100 + c.bitDepth);
        qfix::PngRecipe s;
        s.width = 8;
        s.height = 2;
        s.colorType = c.colorType;
        s.bitDepth = c.bitDepth;
        int channels = c.colorType == PNG_COLOR_TYPE_RGBA ? 4 : c.colorType == PNG_COLOR_TYPE_GRAY_ALPHA ? 2 : 1;
        // Rows are padded to whole bytes: eight 1-bit samples take 1 byte and eight 4-bit ones
        // take 4.
        size_t rowBytes = (8 * channels * c.bitDepth + 7) / 8;
        s.rowData.assign(rowBytes * 2, 0xFF);  // top row all ones
        std::fill(s.rowData.begin() + rowBytes, s.rowData.end(), 0);
        if (c.colorType == PNG_COLOR_TYPE_PALETTE) {
            s.palette = {0, 0, 0, 10, 20, 30};
            s.palette.resize(3 * (1 << c.bitDepth), 0);
            // A row of set bits selects the last palette entry, which is 15 at 4 bits. Its red of
            // 200 is what the top row must show.
            s.palette[3 * ((1 << c.bitDepth) - 1)] = 200;
            // One transparency value covers palette index 0. PNG treats the entries without a
            // value as opaque.
            if (c.trns)
                s.trns = {7};
        }
        Bytes png = qfix::MakePng(s);
        C3DTextureRaw raw(ctx);
        ASSERT_EQ(raw.LoadFromAddress(png.data(), (uint32_t)png.size(), u"p.png"), QS_OK);
        EXPECT_EQ(raw.m_nBpp, c.bpp);
        // bottom row (memory row 0) holds index/sample 0
        if (c.colorType == PNG_COLOR_TYPE_PALETTE && c.trns) {
            EXPECT_EQ(raw.m_pPixels[3], 7);
        }
        // Memory row 1 is the picture's top row. It starts after 8 pixels, which is byte 24 at 24
        // bits.
        size_t row = (size_t)8 * (c.bpp / 8);
        EXPECT_EQ(raw.m_pPixels[row], c.colorType == PNG_COLOR_TYPE_PALETTE ? 200 : 255);
        raw.Release();
    }
}

TEST_F(ImagesTest, OversizedImagesAreRefused)
{
    qfix::PngRecipe s;
    // At one bit per pixel and one row the data is just 8750 bytes, so it is the width that gets
    // refused and not the amount of data.
    s.width = 70000;
    s.height = 1;
    s.colorType = PNG_COLOR_TYPE_GRAY;
    s.bitDepth = 1;
    s.rowData.assign((70000 + 7) / 8, 0);
    Bytes png = qfix::MakePng(s);
    ASSERT_FALSE(png.empty());
    C3DTextureRaw raw(ctx);
    EXPECT_EQ(raw.LoadFromAddress(png.data(), (uint32_t)png.size(), u"big.png"), QS_FAIL);
    EXPECT_EQ(raw.m_pPixels, nullptr);
    raw.Release();
}

// Neither 300 nor 200 is a power of two. With the rule on, a file and a memory block fail with
// different codes, and with it off the same picture loads.
TEST_F(ImagesTest, PowerOfTwoRule)
{
    Bytes px = qfix::MakePixels(300, 200, 3, Quadrants);
    Bytes tga = qfix::MakeTga(300, 200, 24, px, false);
    TempFile file("p2.tga");
    ASSERT_TRUE(qfix::WriteFileBytes(file.path, tga));
    ctx->m_bPowerOfTwoTextures = 1;
    // The limit of 16 is far below the picture, to show that sizes like these are left alone
    // instead of being reduced to fit.
    ctx->m_nMaxTextureWidth = ctx->m_nMaxTextureHeight = 16;
    C3DTextureRaw raw(ctx);
    EXPECT_EQ(raw.LoadFromFile(U16(file.path).c_str()), QS_PACKNOTPOW2);
    EXPECT_EQ(ctx->m_nLastError, QS_PACKNOTPOW2);
    EXPECT_EQ(raw.m_nWidth, 300);  // the decoded pixels stay
    EXPECT_EQ(raw.LoadFromAddress(tga.data(), (uint32_t)tga.size(), u"p2.tga"), QS_MEMNOTPOW2);
    ctx->m_bPowerOfTwoTextures = 0;
    EXPECT_EQ(raw.LoadFromAddress(tga.data(), (uint32_t)tga.size(), u"p2.tga"), QS_OK);
    EXPECT_EQ(raw.m_nWidth, 300);  // never reduced
    raw.Release();
    EXPECT_EQ(raw.LoadFromFile(u"no/such/file.tga"), QS_NOTOPENED);
    EXPECT_EQ(ctx->m_nLastError, QS_NOTOPENED);
}

// Halves the picture by the reduce shift first, then by the size limits, and last loads it with
// both switched off.
TEST_F(ImagesTest, ReduceStep)
{
    Bytes px((size_t)512 * 256 * 3);
    // Neighbouring bytes differ, so a mean taken from the wrong pixels does not match by chance.
    for (size_t i = 0; i < px.size(); i++)
        px[i] = (uint8_t)(i * 7 % 251);
    Bytes tga = qfix::MakeTga(512, 256, 24, px, false);
    C3DTextureRaw raw(ctx);
    ctx->m_nTextureReduceShift = 1;
    ctx->m_nMaxTextureWidth = ctx->m_nMaxTextureHeight = 2048;
    ASSERT_EQ(raw.LoadFromAddress(tga.data(), (uint32_t)tga.size(), u"r.tga"), QS_OK);
    EXPECT_EQ(raw.m_nWidth, 256);
    EXPECT_EQ(raw.m_nHeight, 128);
    EXPECT_EQ(raw.m_nReduceShift, 1);
    // pixel (row 0, column 0) = mean of memory rows 0 and 1 (picture rows 255 and 254), columns 0 and 1
    auto src = [&](int r, int c, int k) { return (int)px[((size_t)(255 - r) * 512 + c) * 3 + k]; };
    // The mean is an integer division, so the fraction is dropped and not rounded.
    for (int k = 0; k < 3; k++)
        EXPECT_EQ(raw.m_pPixels[k], (src(0, 0, k) + src(0, 1, k) + src(1, 0, k) + src(1, 1, k)) / 4);
    raw.Release();

    ctx->m_nTextureReduceShift = 0;
    // Width and height are limited separately: 512 needs two halvings and 256 one, which makes the
    // result square.
    ctx->m_nMaxTextureWidth = ctx->m_nMaxTextureHeight = 128;
    ASSERT_EQ(raw.LoadFromAddress(tga.data(), (uint32_t)tga.size(), u"r.tga"), QS_OK);
    EXPECT_EQ(raw.m_nWidth, 128);
    EXPECT_EQ(raw.m_nHeight, 128);
    raw.Release();
    // A limit of 0 means no limit, so the full width stays.
    ctx->m_nMaxTextureWidth = ctx->m_nMaxTextureHeight = 0;
    ASSERT_EQ(raw.LoadFromAddress(tga.data(), (uint32_t)tga.size(), u"r.tga"), QS_OK);
    EXPECT_EQ(raw.m_nWidth, 512);
    raw.Release();
}

TEST_F(ImagesTest, WritingPngAndJpeg)
{
    Bytes rgba = qfix::MakePixels(16, 16, 4, Quadrants);
    Bytes png = qfix::MakePngSimple(16, 16, 4, rgba);
    C3DTextureRaw raw(ctx);
    ASSERT_EQ(raw.LoadFromAddress(png.data(), (uint32_t)png.size(), u"q.png"), QS_OK);
    // Both names are set up before any check can end the test early, so the files are deleted in
    // that case too.
    TempFile out("out.png"), outJpg("out.jpg");
    // JPEG has no alpha channel, so a 32-bit picture is refused instead of losing it.
    EXPECT_EQ(raw.SaveToFile(U16(outJpg.path).c_str(), false), QS_FAIL);  // 32 bits
    ASSERT_EQ(raw.SaveToFile(U16(out.path).c_str(), false), QS_OK);
    C3DTextureRaw back(ctx);
    ASSERT_EQ(back.LoadFromFile(U16(out.path).c_str()), QS_OK);
    ASSERT_EQ(back.m_nBpp, 32);
    EXPECT_EQ(0, memcmp(back.m_pPixels, raw.m_pPixels, raw.GetByteSize()));
    back.Release();
    // top-down writes the rows the other way round
    ASSERT_EQ(raw.SaveToFile(U16(out.path).c_str(), true), QS_OK);
    ASSERT_EQ(back.LoadFromFile(U16(out.path).c_str()), QS_OK);
    // The first memory row read back must equal the last row of the source, which starts at byte
    // 15 x 16 x 4 = 960.
    EXPECT_EQ(0, memcmp(back.m_pPixels, raw.m_pPixels + 15 * 16 * 4, 16 * 4));
    back.Release();
    EXPECT_EQ(raw.SaveToFile(u"out.bmp", false), QS_FAIL);
    EXPECT_EQ(raw.SaveToFile(u"no/such/dir/out.png", false), QS_NOTCREATEDFILE);
    EXPECT_EQ(ctx->m_nLastError, QS_NOTCREATEDFILE);
    raw.Release();

    // 8, 16 and 24 bits write as grey, grey with alpha and RGB
    for (int bpp : {8, 16, 24}) {
        Bytes px((size_t)4 * 4 * (bpp / 8), 0x55);
        // One byte differs from the filling, so a written row or channel in the wrong place moves
        // it away from byte 0.
        px[0] = 0x99;
        ASSERT_EQ(raw.CreateFromPixels(4, 4, (uint8_t)bpp, px.data()), QS_OK);
        ASSERT_EQ(raw.SaveToFile(U16(out.path).c_str(), false), QS_OK);
        ASSERT_EQ(back.LoadFromFile(U16(out.path).c_str()), QS_OK);
        EXPECT_EQ(back.m_nBpp, bpp);
        EXPECT_EQ(back.m_pPixels[0], 0x99);
        // JPEG changes the values slightly, so depth and width are compared here and not the
        // pixels.
        if (bpp == 24) {
            ASSERT_EQ(raw.SaveToFile(U16(outJpg.path).c_str(), false), QS_OK);
            C3DTextureRaw j(ctx);
            ASSERT_EQ(j.LoadFromFile(U16(outJpg.path).c_str()), QS_OK);
            EXPECT_EQ(j.m_nBpp, 24);
            EXPECT_EQ(j.m_nWidth, 4);
            j.Release();
        }
        // Both holders are used again for the next depth, so their pixels are released first.
        back.Release();
        raw.Release();
    }
}
