/*
 * Turns parameter texts into grid sizes and cell flags, both through one saturating number reader
 * that also reports where it stopped.
 */
#include "HiddenObjects/src.v3/levels/LevelParams.h"

#include "HiddenObjects/src.v3/script/ScriptBuiltins.h"

namespace {

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

// Leading decimal digits (with an optional sign) of text; false when there are none.
bool LeadingInt(const char* text, const char** end, int64_t* out)
{
    const char* p = text;
    while (IsBlank(*p))
        p++;
    bool negative = false;
    if (*p == '-' || *p == '+')
        negative = *p++ == '-';
    if (*p < '0' || *p > '9')
        return false;
    int64_t value = 0;
    // Digits past the limit are skipped, so end still lands after the whole number; the clamp is
    // symmetric, the lowest result being -2147483647.
    for (; *p >= '0' && *p <= '9'; p++)
        if (value < 0x7FFFFFFF)
            value = value * 10 + (*p - '0');
    if (value > 0x7FFFFFFF)
        value = 0x7FFFFFFF;
    *out = negative ? -value : value;
    *end = p;
    return true;
}

}  // namespace

void ParseSizeXY(int32_t* out, const char* text)
{
    out[0] = out[1] = -1;
    if (!text)
        return;
    const char* p = text;
    int64_t x = 0, y = 0;
    // Both values stay in locals until the whole text parses, so "8x" leaves -1, -1. Blanks may
    // follow the x but not precede it: "8x 6" parses, "8 x6" does not.
    if (!LeadingInt(p, &p, &x) || *p != 'x' || !LeadingInt(p + 1, &p, &y))
        return;
    out[0] = (int32_t)x;
    out[1] = (int32_t)y;
}

QSTATUS ParseIndexList(const char* text, uint8_t* flags, uint32_t length)
{
    const char* cursor = text ? text : "";
    if (!*cursor)
        return QS_OK;
    ListWords words(cursor);
    while (const char* word = words.Next()) {
        const char* end = word;
        int64_t n = 0;
        // Testing n < 1 first keeps a negative from turning into a huge unsigned value.
        if (!LeadingInt(word, &end, &n) || n < 1 || (uint64_t)n > length)
            return QS_FAIL;
        flags[n - 1] = 1;
    }
    return QS_OK;
}
