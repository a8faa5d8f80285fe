// libFuzzer: TrueType bytes rasterised into the glyph atlas over the memory renderer. The first
// byte picks the character size (6 to 69 pixels), the rest is the font file.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Qualtro3D_ToolBox/Font/Font.h"
#include "tests/text/FuzzTextWorld.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static FuzzTextWorld* world = new FuzzTextWorld();
    if (size < 2)
        return 0;
    const uint32_t charSize = 6 + data[0] % 64;
    std::vector<uint8_t> ttf(data + 1, data + size);
    CVessaFont font(&world->ctx);
    if (font.Create(FONT_TYPE_TRUETYPE, FONTCREATE_SCREEN, 256) == QS_OK &&
        font.MakeFontTTFFromAddress(u"fuzz.ttf", ttf.data(), (uint32_t)ttf.size(), charSize, 2) == QS_OK) {
        char16_t text[] = u"Ab g\u00e9";
        font.MeasureText(text, 1.0f, 20.0f);
    }
    font.Release();
    world->engine->ClearRecords();
    return 0;
}
