// libFuzzer targets of the asset readers; FUZZ_KIND selects the reader.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "Qualtro3D/3DObjectModifier.h"
#include "Qualtro3D/3DObjectRaw.h"
#include "Qualtro3D/3DTextureRaw.h"
#include "Qualtro3D/3DVideo.h"
#include "Qualtro3D/3DWorld.h"
#include "QualtroUtils/UtilsStream.h"
#if FUZZ_KIND == 6
#include "tests/support/MemoryRenderer.h"
#endif

namespace {

// Declared picture sizes above this are skipped: they only test the fuzzer's memory limit.
constexpr uint64_t kMaxPixels = 4u << 20;

// Reads the big-endian width at byte 16 and height at byte 20, where the first PNG chunk holds
// them. Shorter input is not called too large, so the reader still gets to see it. The 64-bit
// product cannot overflow.
[[maybe_unused]] bool PngTooLarge(const uint8_t* d, size_t n)
{
    if (n < 24)
        return false;
    uint64_t w = ((uint32_t)d[16] << 24) | ((uint32_t)d[17] << 16) | ((uint32_t)d[18] << 8) | d[19];
    uint64_t h = ((uint32_t)d[20] << 24) | ((uint32_t)d[21] << 16) | ((uint32_t)d[22] << 8) | d[23];
    return w * h > kMaxPixels;
}

// Looks for a frame header at each byte offset instead of following segment lengths, so damaged
// files are measured too. C4, C8 and CC lie in the same marker range but do not start a frame.
// Height is at offset 5 from the marker and width at 7.
[[maybe_unused]] bool JpegTooLarge(const uint8_t* d, size_t n)
{
    for (size_t i = 0; i + 8 < n; i++)
        if (d[i] == 0xFF && d[i + 1] >= 0xC0 && d[i + 1] <= 0xCF && d[i + 1] != 0xC4 && d[i + 1] != 0xC8 &&
            d[i + 1] != 0xCC) {
            uint64_t h = (d[i + 5] << 8) | d[i + 6], w = (d[i + 7] << 8) | d[i + 8];
            if (w * h > kMaxPixels)
                return true;
        }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Kept for the whole run, because the fuzzer calls this function over and over in one process.
    static WorldContext* ctx = new WorldContext();
#if FUZZ_KIND == 1 || FUZZ_KIND == 2 || FUZZ_KIND == 3
    // The reader is chosen by the extension of this name.
    const char16_t* name = FUZZ_KIND == 1 ? u"f.tga" : FUZZ_KIND == 2 ? u"f.png" : u"f.jpg";
    if (FUZZ_KIND == 2 && PngTooLarge(data, size))
        return 0;
    if (FUZZ_KIND == 3 && JpegTooLarge(data, size))
        return 0;
    C3DTextureRaw raw(ctx);
    raw.LoadFromAddress(size ? data : nullptr, (uint32_t)size, name);
    raw.Release();
#elif FUZZ_KIND == 4
    C3DObjectRaw raw(ctx);
    raw.LoadFromAddress(data, (uint32_t)size, u"f.3dx");
    raw.Release();
#elif FUZZ_KIND == 5
    if (size < 2)
        return 0;
    // The first two bytes choose the modifier type, 0 to 6, and up to 255 records. The rest
    // becomes the stream.
    uint32_t type = data[0] % 7, records = data[1];
    CStreamStatic s(STREAM_READ, const_cast<uint8_t*>(data + 2), (uint32_t)(size - 2), 0);
    s.Open();
    C3DObjectModifier* m = CreateObjectModifier(type, ctx);
    if (QSucceeded(m->Load(&s, records))) {
        ctx->m_dFrameStep = 0.7;
        uint8_t out[16];
        for (int i = 0; i < 8; i++)
            m->Evaluate(out);
    }
    m->Release();
    delete m;
#elif FUZZ_KIND == 6
    static CMemEngine* engine = nullptr;
    if (!engine) {
        engine = new CMemEngine(ctx);
        ctx->m_p3DEngine = engine;
    }
    ctx->m_dFrameStep = 3.0;
    C3DVideo* v = engine->CreateVideo(0, 0);
    if (v) {
        // At most 16 updates, so an input that does not finish still ends quickly.
        if (QSucceeded(v->LoadFromAddress(data, (uint32_t)size, u"f.ogv", 1.0f)))
            for (int i = 0; i < 16 && !v->IsFinished(); i++)
                v->Update();
        engine->DeleteVideo(v);
    }
#endif
    return 0;
}
