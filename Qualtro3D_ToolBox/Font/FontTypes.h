// Font kinds shared by the fonts and the strings manager.
#pragma once

enum {
    FONT_TYPE_TRUETYPE = 0,  // TrueType face rasterised at load time
    FONT_TYPE_GLYPH = 1,     // glyph cache (table and texture)
    FONT_TYPE_CHARSET = 2,   // charset pages, texts are glyph codes
    FONT_TYPE_NONE = 3,      // until Create
};
