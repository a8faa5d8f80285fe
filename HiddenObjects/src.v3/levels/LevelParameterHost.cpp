/*
 * Reads the number texts of level parameters without throwing or reporting an error.
 */
#include "HiddenObjects/src.v3/levels/LevelParameterHost.h"

#include <cstdio>
#include <cstring>

int32_t LevelParseInt(const char* text)
{
    if (!text)
        return 0;
    const char* p = text;
    while (*p == ' ' || *p == '\t')
        p++;
    bool negative = false;
    if (*p == '+' || *p == '-')
        negative = *p++ == '-';
    int64_t value = 0;
    // Once past INT32_MAX the value stops growing while digits are still consumed, so int64_t
    // cannot overflow.
    for (; *p >= '0' && *p <= '9'; p++)
        if (value <= INT32_MAX)
            value = value * 10 + (*p - '0');
    // "-9999999999" becomes 2147483648 here, which negates to INT32_MIN.
    if (value > INT32_MAX)
        value = negative ? (int64_t)INT32_MAX + 1 : INT32_MAX;
    return (int32_t)(negative ? -value : value);
}

bool LevelParseSize(const char* text, int32_t* x, int32_t* y)
{
    if (text && std::sscanf(text, "%dx%d", x, y) == 2)
        return true;
    *x = *y = -1;
    return false;
}
