/*
 * Converts text between UTF-16 and UTF-8, one code point at a time, and puts U+FFFD in place of
 * malformed input instead of failing. The std::string and std::u16string overloads pass on
 * c_str(), so they stop at the first embedded NUL.
 */
#include "QualtroUtils/UtilsFile.h"

#include <cstdint>
#include <cstring>


std::string QUtf16ToUtf8(const char16_t* text)
{
    std::string out;
    if (!text)
        return out;
    for (size_t i = 0; text[i]; i++) {
        uint32_t c = text[i];
        // Looking at text[i + 1] is fine because text[i] is not the terminator. D83D DE00 gives
        // 0x10000 + 0xF400 + 0x200 = 0x1F600, written as F0 9F 98 80.
        if (c >= 0xD800 && c <= 0xDBFF && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            i++;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        if (c < 0x80) {
            out += (char)c;
        } else if (c < 0x800) {
            out += (char)(0xC0 | (c >> 6));
            out += (char)(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += (char)(0xE0 | (c >> 12));
            out += (char)(0x80 | ((c >> 6) & 0x3F));
            out += (char)(0x80 | (c & 0x3F));
        } else {
            out += (char)(0xF0 | (c >> 18));
            out += (char)(0x80 | ((c >> 12) & 0x3F));
            out += (char)(0x80 | ((c >> 6) & 0x3F));
            out += (char)(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::string QUtf16ToUtf8(const std::u16string& text)
{
    return QUtf16ToUtf8(text.c_str());
}

std::u16string QUtf8ToUtf16(const char* text)
{
    std::u16string out;
    if (!text)
        return out;
    const unsigned char* p = (const unsigned char*)text;
    while (*p) {
        uint32_t c = *p;
        int extra;
        // Smallest value that needs this many bytes; C0 80 decodes to 0, below 0x80, and so
        // becomes U+FFFD rather than a NUL.
        uint32_t min;
        if (c < 0x80) { extra = 0; min = 0; }
        else if ((c & 0xE0) == 0xC0) { extra = 1; c &= 0x1F; min = 0x80; }
        else if ((c & 0xF0) == 0xE0) { extra = 2; c &= 0x0F; min = 0x800; }
        else if ((c & 0xF8) == 0xF0) { extra = 3; c &= 0x07; min = 0x10000; }
        else { out += (char16_t)0xFFFD; p++; continue; }
        p++;
        bool bad = false;
        for (int k = 0; k < extra; k++) {
            // The offending byte is not consumed, so decoding resumes at it: E2 41 gives U+FFFD
            // and then 'A'. The terminator fails this test too, which stops a cut-off sequence at
            // the end of the text.
            if ((*p & 0xC0) != 0x80) { bad = true; break; }
            c = (c << 6) | (*p & 0x3F);
            p++;
        }
        if (bad || c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
            out += (char16_t)0xFFFD;
            continue;
        }
        if (c >= 0x10000) {
            c -= 0x10000;
            out += (char16_t)(0xD800 + (c >> 10));
            out += (char16_t)(0xDC00 + (c & 0x3FF));
        } else {
            out += (char16_t)c;
        }
    }
    return out;
}

std::u16string QUtf8ToUtf16(const std::string& text)
{
    return QUtf8ToUtf16(text.c_str());
}
