/*
 * Paints the start-up and particle pictures from formulas, adds them to the pack beside the
 * scrambled video volume text, and builds the intro video separately. Each picture is a function
 * from (u, v) to a 0xAARRGGBB colour, which Picture samples once per texel and encodes as a PNG.
 * AddScreenflowSampleData drives this from a table of names, sizes and functions.
 */
#include "tools/sampledata/SampleData_Screenflow.h"

#include <cmath>
#include <vector>

#include "tools/fixtures/Fixtures.h"
#include "tools/packtools/PackTools.h"

namespace {

typedef std::vector<uint8_t> Bytes;

// A picture of w x h texels from a colour function (RGBA, 0xAARRGGBB).
Bytes Picture(uint32_t w, uint32_t h, uint32_t (*argbAt)(double u, double v))
{
    Bytes p((size_t)w * h * 4);
    for (uint32_t y = 0; y < h; y++)
        for (uint32_t x = 0; x < w; x++) {
            // Sampling at texel centres keeps u and v strictly between 0 and 1: a row of 64 texels
            // runs from 0.5/64 to 63.5/64.
            uint32_t argb = argbAt((x + 0.5) / w, (y + 0.5) / h);
            uint8_t* q = &p[((size_t)y * w + x) * 4];
            q[0] = (uint8_t)(argb >> 16);
            q[1] = (uint8_t)(argb >> 8);
            q[2] = (uint8_t)argb;
            q[3] = (uint8_t)(argb >> 24);
        }
    return qfix::MakePngSimple(w, h, 4, p);
}

uint32_t Opaque(uint32_t rgb, double alpha)
{
    // The falloffs passed in go below 0, and converting a negative double to uint32_t is
    // undefined, so the clamp must precede the cast.
    alpha = alpha < 0.0 ? 0.0 : alpha > 1.0 ? 1.0 : alpha;
    return ((uint32_t)(alpha * 255.0) << 24) | rgb;
}

uint32_t SplashAt(double u, double v)
{
    return 0xFF000000u | SampleSplashColor(u, v);
}

// A ring that pulses: bright at the middle radius.
uint32_t RingAt(double u, double v)
{
    double r = std::hypot(u - 0.5, v - 0.5) * 2.0;
    // Alpha is 1 at r = 0.7 and reaches 0 at a distance of 0.2, so the ring spans r from 0.5 to
    // 0.9.
    return Opaque(0xFFFFFF, 1.0 - std::fabs(r - 0.7) * 5.0);
}

// A four-branch sparkle.
uint32_t SparkleAt(double u, double v)
{
    double dx = std::fabs(u - 0.5) * 2.0, dy = std::fabs(v - 0.5) * 2.0;
    // On an axis the smaller distance is 0 and alpha only falls towards 0.2 at the edge; off it,
    // the factor 8 ends the branch within 0.125.
    return Opaque(0xFFF8E0, 1.0 - std::fmin(dx, dy) * 8.0 - std::fmax(dx, dy) * 0.8);
}

// Grey noise from a fixed hash of the texel.
uint32_t NoiseAt(double u, double v)
{
    uint32_t h = (uint32_t)(u * 4096.0) * 73856093u ^ (uint32_t)(v * 4096.0) * 19349663u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    uint32_t g = h & 0xFF;
    return 0xFF000000u | (g << 16) | (g << 8) | g;
}

// The control ramp: dark at the centre, light at the corners (the dissolve order).
uint32_t ControlAt(double u, double v)
{
    // Dividing by the centre-to-corner distance keeps r below 1, so g fits in a byte.
    double r = std::hypot(u - 0.5, v - 0.5) / std::sqrt(0.5);
    uint32_t g = (uint32_t)(r * 255.0);
    return 0xFF000000u | (g << 16) | (g << 8) | g;
}

}  // namespace

uint32_t SampleSplashColor(double u, double v)
{
    static const uint32_t quadrants[4] = {0x8020A0, 0x20C0C0, 0xF0F0F0, 0x405060};
    return quadrants[(u < 0.5 ? 0 : 1) + (v < 0.5 ? 0 : 2)];
}

uint32_t SampleIntroColor()
{
    return 0x2060A0;
}

std::vector<uint8_t> SampleIntroVideo()
{
    qfix::OggRecipe video;
    video.width = 32;
    video.height = 32;
    // 24 of 30 frames in all, hence 1.6 of the 2 seconds; the three colours below take two frames
    // each.
    video.frameColours.assign(24, SampleIntroColor());
    for (uint32_t colour : {0x40C040u, 0xC04040u, 0xFFFFFFu})
        video.frameColours.insert(video.frameColours.end(), 2, colour);
    video.audioChannels = 0;
    return qfix::MakeOggVideo(video);
}

bool AddScreenflowSampleData(CPackWriter& pack, const std::vector<uint8_t>& volumeTable, std::string* error)
{
    struct PictureEntry {
        const char* name;
        uint32_t size;
        uint32_t (*argbAt)(double u, double v);
    };
    const PictureEntry pictures[] = {
        {"textures/splash.1024x768.png", 256, SplashAt},
        {"shaders/transition_noise.png", 128, NoiseAt},
        {"shaders/transition_con_b.png", 128, ControlAt},
        {"particles/pulse.png", 64, RingAt},
        {"particles/extra.png", 64, SparkleAt},
    };
    for (const PictureEntry& p : pictures) {
        Bytes png = Picture(p.size, p.size, p.argbAt);
        // An empty result means the PNG failed; pictures added by earlier turns of the loop stay
        // in the pack.
        if (png.empty()) {
            *error = std::string("cannot make ") + p.name;
            return false;
        }
        pack.Add(p.name, png.data(), png.size());
    }
    // The video volume table is read from the pack, scrambled like the other parameter texts.
    Bytes scrambled = ScrambleParameterText(volumeTable.data(), volumeTable.size());
    pack.Add("videos/_volumes.ini", scrambled.data(), scrambled.size());
    return true;
}
