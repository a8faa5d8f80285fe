// Asset decoding costs: the engine's PNG and JPEG paths against plain library decodes of the same
// data, a 50,000-vertex .3dx load and one 640 x 480 frame's YUV to RGB conversion.
#include <benchmark/benchmark.h>

#include <csetjmp>
#include <cstdio>
#include <vector>

#include <jpeglib.h>
#include <png.h>

#include "Qualtro3D/3DObjectRaw.h"
#include "Qualtro3D/3DTextureRaw.h"
#include "Qualtro3D/3DVideo.h"
#include "Qualtro3D/3DWorld.h"
#include "QualtroUtils/UtilsStream.h"
#include "tools/fixtures/Fixtures.h"
#include "tools/fixtures/FixturesMesh.h"

namespace {

// Times the engine's decoders beside direct libpng and libjpeg calls on the same bytes, then a
// mesh load and a colour conversion. The image inputs are function statics, built on first use and
// shared, so both sides of a pair decode identical data. Textures and meshes are created and
// released inside the timed loops, so their memory is part of the cost. The pixels are hashed from
// their coordinates, which leaves the encoders little to compress.
uint32_t Noise(uint32_t x, uint32_t y) { return 0xFF000000u | ((x * 2654435761u) ^ (y * 40503u) ^ (x * y)); }

const qfix::Bytes& Pixels()
{
    static qfix::Bytes px = qfix::MakePixels(1024, 1024, 3, Noise);
    return px;
}

const qfix::Bytes& PngFile()
{
    static qfix::Bytes b = qfix::MakePngSimple(1024, 1024, 3, Pixels());
    return b;
}

const qfix::Bytes& JpegFile()
{
    static qfix::Bytes b = qfix::MakeJpeg(1024, 1024, 3, Pixels(), 85);
    return b;
}

WorldContext* Context()
{
    // Never deleted, so it outlives every object made with it.
    static WorldContext* ctx = new WorldContext();
    return ctx;
}

void BM_EnginePng(benchmark::State& state)
{
    // Called only to build the file before timing starts; otherwise the first iteration would also
    // pay for making and encoding the pixels.
    PngFile();
    for (auto _ : state) {
        C3DTextureRaw raw(Context());
        raw.LoadFromAddress(PngFile().data(), (uint32_t)PngFile().size(), u"b.png");
        benchmark::DoNotOptimize(raw.m_pPixels);
        raw.Release();
    }
}
BENCHMARK(BM_EnginePng)->Unit(benchmark::kMillisecond);

void BM_PlainPng(benchmark::State& state)
{
    PngFile();
    for (auto _ : state) {
        png_image image = {};
        image.version = PNG_IMAGE_VERSION;
        png_image_begin_read_from_memory(&image, PngFile().data(), PngFile().size());
        // Set after the header is read, because that call fills in the format, and before the size
        // and stride macros, which depend on it.
        image.format = PNG_FORMAT_RGB;
        std::vector<uint8_t> buf(PNG_IMAGE_SIZE(image));
        // A negative stride stores the picture bottom-up, so its top row lands at the end of the
        // buffer.
        png_image_finish_read(&image, nullptr, buf.data(), -(int)PNG_IMAGE_ROW_STRIDE(image), nullptr);
        benchmark::DoNotOptimize(buf.data());
    }
}
BENCHMARK(BM_PlainPng)->Unit(benchmark::kMillisecond);

void BM_EngineJpeg(benchmark::State& state)
{
    JpegFile();
    for (auto _ : state) {
        C3DTextureRaw raw(Context());
        raw.LoadFromAddress(JpegFile().data(), (uint32_t)JpegFile().size(), u"b.jpg");
        benchmark::DoNotOptimize(raw.m_pPixels);
        raw.Release();
    }
}
BENCHMARK(BM_EngineJpeg)->Unit(benchmark::kMillisecond);

void BM_PlainJpeg(benchmark::State& state)
{
    JpegFile();
    for (auto _ : state) {
        jpeg_decompress_struct cinfo;
        jpeg_error_mgr err;
        // The error handler has to be in place before the decompressor is created, since that call
        // can already report an error.
        cinfo.err = jpeg_std_error(&err);
        jpeg_create_decompress(&cinfo);
        jpeg_mem_src(&cinfo, JpegFile().data(), (unsigned long)JpegFile().size());
        jpeg_read_header(&cinfo, TRUE);
        jpeg_start_decompress(&cinfo);
        // The output dimensions are settled by jpeg_start_decompress, so the buffer cannot be
        // sized earlier.
        std::vector<uint8_t> buf((size_t)cinfo.output_width * cinfo.output_height * cinfo.output_components);
        while (cinfo.output_scanline < cinfo.output_height) {
            JSAMPROW row = &buf[(size_t)cinfo.output_scanline * cinfo.output_width * cinfo.output_components];
            jpeg_read_scanlines(&cinfo, &row, 1);
        }
        jpeg_finish_decompress(&cinfo);
        jpeg_destroy_decompress(&cinfo);
        benchmark::DoNotOptimize(buf.data());
    }
}
BENCHMARK(BM_PlainJpeg)->Unit(benchmark::kMillisecond);

void BM_Load3dx50k(benchmark::State& state)
{
    C3DObjectRaw mesh(Context());
    qfix::BuildGridMesh(&mesh, 50000);
    CStreamStatic out(STREAM_WRITE | STREAM_MEMORY | STREAM_GROW, nullptr, 0, 0);
    out.Open();
    mesh.WriteStream(&out, RAW3DX_POSITION | RAW3DX_NORMAL | RAW3DX_COLOR | RAW3DX_UV);
    // Copies the written mesh out before Close, so the timed loads do not depend on the stream's
    // buffer.
    std::vector<uint8_t> bytes(out.GetBuffer(), out.GetBuffer() + out.GetSize());
    out.Close();
    mesh.Release();
    for (auto _ : state) {
        C3DObjectRaw raw(Context());
        raw.LoadFromAddress(bytes.data(), (uint32_t)bytes.size(), u"grid.3dx");
        benchmark::DoNotOptimize(raw.GetMesh());
        raw.Release();
    }
}
BENCHMARK(BM_Load3dx50k)->Unit(benchmark::kMillisecond);

void BM_YuvToRgb640x480(benchmark::State& state)
{
    // The colour planes are half the size in each direction, so one u and v pair serves four
    // pixels. The output takes 640 * 480 * 3 = 921600 bytes and is allocated once, outside the
    // timing.
    std::vector<uint8_t> y(640 * 480, 120), u(320 * 240, 90), v(320 * 240, 200), out(640 * 480 * 3);
    for (auto _ : state) {
        ConvertYuv420ToRgb(y.data(), 640, u.data(), 320, v.data(), 320, 640, 480, out.data());
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_YuvToRgb640x480)->Unit(benchmark::kMicrosecond);

}  // namespace
