// The texts the + operator makes: a text joined with another or with a number.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "BRIXSCRIPTLIB/BrixScriptInternal.h"

// "%d" of value into buffer (12 bytes at least).
inline void BsFormatInteger(char* buffer, int32_t value)
{
    char digits[12];
    uint32_t magnitude = value < 0 ? 0u - (uint32_t)value : (uint32_t)value;
    size_t n = 0;
    do {
        digits[n++] = (char)('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude);
    if (value < 0)
        *buffer++ = '-';
    while (n)
        *buffer++ = digits[--n];
    *buffer = 0;
}

// The text of a number of kind (ULONG or FLOAT), into num (64 bytes).
inline void BsFormatNumber(char* num, uint8_t kind, uintptr_t value)
{
    if (kind == BRIXSCRIPT_KIND_ULONG)
        BsFormatInteger(num, (int32_t)(uint32_t)value);
    else
        StrFormatA(num, 64, "%f", (double)BrixScriptBitsToFloat((uint32_t)value));
}

// A new text of first followed by second (NULL: empty); NULL when memory runs out.
inline char* BsJoinTexts(const char* first, const char* second)
{
    size_t firstLen = first ? strlen(first) : 0;
    size_t secondLen = second ? strlen(second) : 0;
    char* text = BsNewText(firstLen + secondLen);
    if (!text)
        return NULL;
    if (firstLen)
        memcpy(text, first, firstLen);
    if (secondLen)
        memcpy(text + firstLen, second, secondLen);
    text[firstLen + secondLen] = 0;
    return text;
}

// A new text of text followed by a number of kind (ULONG or FLOAT); NULL when memory runs out.
inline char* BsJoinNumber(const char* text, uint8_t kind, uintptr_t value)
{
    char num[64];
    BsFormatNumber(num, kind, value);
    return BsJoinTexts(text, num);
}
