// Texture atlas packer: guillotine first fit of rectangles onto pages, with 2-pixel gaps.
#pragma once

#include <cstdint>
#include <vector>

#include "QualtroUtils/UtilsTypes.h"

struct AtlasFreeRect {
    int32_t x, y, w, h;
};

struct AtlasItem {
    uint32_t w = 0, h = 0;     // pixel size
    uint8_t excluded = 0;      // not packed at all
    int32_t shared = -1;       // item whose place it shares, -1: its own
    // results
    uint8_t placed = 0;
    int32_t page = -1;
    uint32_t x = 0, y = 0;
};

struct AtlasPage {
    std::vector<AtlasFreeRect> free;  // in list order
    uint32_t width = 0, height = 0;   // power-of-two size covering the items placed on it
};

// Packing order: decreasing height; among equal heights the higher item number first.
std::vector<uint32_t> AtlasOrder(const std::vector<AtlasItem>& items);

// Places every item that is not excluded and shares no other's place, in AtlasOrder, on the
// first free rectangle that fits, adding pages as needed (at most maxPages). Returns QS_FAIL
// when a page would be needed beyond maxPages (the items placed so far keep their places).
// Page sizes are computed at the end.
QSTATUS PackTextureAtlas(std::vector<AtlasItem>& items, uint32_t pageWidth, uint32_t pageHeight,
                         std::vector<AtlasPage>* pages, uint32_t maxPages = 0xFFFFFFFFu);

uint32_t AtlasNextPowerOfTwo(uint32_t v);
