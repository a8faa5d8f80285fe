// libFuzzer: charset streams loaded into a charset font over the memory renderer, then drawn.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Qualtro3D_ToolBox/Font/FontEx.h"
#include "tests/text/FuzzTextWorld.h"

// Loads the input as a charset and, if it is accepted, maps, draws, breaks and measures a fixed
// text that mixes present and absent pages. The world is built once and kept for later inputs,
// while the font is created and released for each.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static FuzzTextWorld* world = new FuzzTextWorld();
    std::vector<uint8_t> copy(data, data + size);
    CVessaFontEx font(&world->ctx);
    if (font.Create(FONT_TYPE_CHARSET, FONTCREATE_SCREEN, 256) == QS_OK &&
        font.MakeFontCharsetFromAddress(copy.data(), (uint32_t)copy.size()) == QS_OK) {
        char16_t text[] = {0x0001, 0x0041, 0x0141, 0x0241, 0x1041, 10, 0x20, 0xFFFF, 0x0042, 0};
        font.MapCharsetCodes(text);
        font.DrawText(text, 10.0f, 10.0f, 0.0f, 0x401, 0xFFFFFFFF, 1.0f, 20.0f, nullptr, nullptr, 0);
        // Twice the ten elements of text, plus one.
        char16_t out[2 * 10 + 1];
        font.BreakLinesEx(1.0f, 0.0f, text, out, 40, 0x20, nullptr, nullptr);
        font.MeasureText(text, 1.0f, 20.0f);
    }
    font.Release();
    // The world outlives this call, so its draw records would otherwise grow with every input.
    world->engine->ClearRecords();
    return 0;
}
