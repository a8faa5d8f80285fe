/*
 * Holds the stateless text helpers below the typed getters: number parsers, matchers for header
 * and key lines, value extraction and the XOR pass. A lookup first matches a header line, then key
 * lines; the index of '=' from the key match tells ExtractValue where the value begins, and the
 * parsers turn that value into a number. The parsers raise no error: text without a number gives
 * 0, so a caller that must tell the two apart has to check the text first.
 */
#include "QualtroUtils/UtilsParameters.h"

#include <climits>
#include <cstdlib>

#include "QualtroUtils/UtilsString.h"

namespace {

inline bool IsBlank(char16_t c) { return c == ' ' || c == '\t'; }
inline bool IsSpace(char16_t c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
inline bool IsDigit(char16_t c) { return c >= '0' && c <= '9'; }

int HexDigit(char16_t c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

}  // namespace

void XorBuffer(void* buffer, uint32_t size, uint32_t key)
{
    if (!buffer)
        return;
    // The key bytes are taken by shifts, so the result does not depend on the host's byte order:
    // key 0x11223344 gives 44, 33, 22, 11. A second pass with the same key restores the buffer.
    uint8_t k[4] = {(uint8_t)key, (uint8_t)(key >> 8), (uint8_t)(key >> 16), (uint8_t)(key >> 24)};
    uint8_t* p = (uint8_t*)buffer;
    for (uint32_t i = 0; i < size; i++)
        p[i] ^= k[i & 3];
}

uint32_t ParseHex32W(const char16_t* text)
{
    if (!text)
        return 0;
    if (text[0] == '0' && text[1] == 'x')
        text += 2;
    uint32_t v = 0;
    // Eight digits fill the 32 bits, so a ninth is left unread instead of pushing out the first.
    // "1Fg" stops at the g and gives 31.
    for (int i = 0; i < 8; i++) {
        int d = HexDigit(text[i]);
        if (d < 0)
            break;
        v = (v << 4) | (uint32_t)d;
    }
    return v;
}

int32_t ParseIntW(const char16_t* text)
{
    if (!text)
        return 0;
    while (IsSpace(*text))
        text++;
    bool neg = false;
    if (*text == '+' || *text == '-')
        neg = *text++ == '-';
    int64_t v = 0;
    for (; IsDigit(*text); text++) {
        // Once v exceeds 2147483648 further digits are passed over without being added, so v stays
        // at or below 21474836489 and cannot overflow 64 bits. The bound is INT32_MAX + 1 so that
        // "-2147483648" is still exact.
        if (v <= (int64_t)INT32_MAX + 1)
            v = v * 10 + (*text - '0');
    }
    if (neg)
        v = -v;
    // Out-of-range numbers saturate: "3000000000" gives 2147483647.
    if (v > INT32_MAX)
        return INT32_MAX;
    if (v < INT32_MIN)
        return INT32_MIN;
    return (int32_t)v;
}

double ParseFloatW(const char16_t* text)
{
    if (!text)
        return 0.0;
    // Narrowed copy of the number's own characters (at most 259).
    char buf[260];
    uint32_t n = 0;
    // The same limit applies to the position in the source, so leading blanks use up part of the
    // 259 characters.
    const uint32_t cap = sizeof(buf) - 1;
    uint32_t i = 0;
    while (i < cap && IsSpace(text[i]))
        i++;
    auto put = [&](char16_t c) {
        if (n < cap)
            buf[n++] = (char)c;
    };
    if (i < cap && (text[i] == '+' || text[i] == '-'))
        put(text[i++]);
    bool digits = false;
    while (i < cap && IsDigit(text[i])) {
        put(text[i++]);
        digits = true;
    }
    if (i < cap && text[i] == '.') {
        put(text[i++]);
        while (i < cap && IsDigit(text[i])) {
            put(text[i++]);
            digits = true;
        }
    }
    // A sign or a point alone is not a number; "5." and ".5" both are.
    if (!digits)
        return 0.0;
    if (i < cap && (text[i] == 'e' || text[i] == 'E')) {
        // j looks ahead so that the exponent is copied only when it has a digit: "2e+" is read as
        // 2, "2e+3" as 2000.
        uint32_t j = i + 1;
        if (j < cap && (text[j] == '+' || text[j] == '-'))
            j++;
        if (j < cap && IsDigit(text[j])) {
            while (i < j)
                put(text[i++]);
            while (i < cap && IsDigit(text[i]))
                put(text[i++]);
        }
    }
    buf[n] = 0;
    return strtod(buf, nullptr);
}

// Blanks are skipped in the line but not in section, so the caller passes the name without them:
// "[ MAIN MENU ]" matches "MAINMENU". The comparison is case-sensitive.
bool MatchSectionLine(const char16_t* section, const char16_t* line, uint32_t length)
{
    if (!section || !*section || !line || length < 3)
        return false;
    uint32_t i = 0;
    while (i < length && IsBlank(line[i]))
        i++;
    if (i >= length || line[i] != '[')
        return false;
    uint32_t j = 0;
    for (i++; i < length; i++) {
        char16_t c = line[i];
        // The name must be used up as well, otherwise "[AB]" would match section "ABC". Text after
        // the ']' is not looked at.
        if (c == ']')
            return section[j] == 0;
        if (IsBlank(c))
            continue;
        if (section[j] != c)
            return false;
        j++;
    }
    return false;
}

// For key "KEY" the line "KEY = 5" matches and *pEqual becomes 4. *pEqual is written only on a
// match.
bool MatchKeyLine(const char16_t* key, const char16_t* line, uint32_t length, uint32_t* pEqual)
{
    if (!key || !*key || !line)
        return false;
    uint32_t j = 0;
    for (uint32_t i = 0; i < length; i++) {
        char16_t c = line[i];
        if (c == '=') {
            if (key[j] != 0)
                return false;
            if (pEqual)
                *pEqual = i;
            return true;
        }
        if (IsBlank(c))
            continue;
        // This is reached only before the '=', so a value may contain these characters.
        if (c == '/' || c == ';')
            return false;
        if (key[j] != c)
            return false;
        j++;
    }
    return false;
}

void ExtractValue(const char16_t* line, uint32_t equal, char16_t* value)
{
    if (!value)
        return;
    value[0] = 0;
    if (!line)
        return;
    // No length is passed, so line must be NUL-terminated. Blanks after the value are kept: "KEY =
    // 5 " yields "5 ".
    const char16_t* p = line + equal + 1;
    while (IsBlank(*p))
        p++;
    uint32_t n = 0;
    while (n < PARAM_LINE_SIZE - 1 && *p && *p != '\n' && *p != '\r')
        value[n++] = *p++;
    value[n] = 0;
}

QSTATUS CParameters::SetBool(const char16_t*, const char16_t*, bool) { return QS_FAIL; }
QSTATUS CParameters::SetChar(const char16_t*, const char16_t*, int8_t) { return QS_FAIL; }
QSTATUS CParameters::SetShort(const char16_t*, const char16_t*, int16_t) { return QS_FAIL; }
QSTATUS CParameters::SetInt(const char16_t*, const char16_t*, int32_t) { return QS_FAIL; }
QSTATUS CParameters::SetHex(const char16_t*, const char16_t*, uint32_t) { return QS_FAIL; }
QSTATUS CParameters::SetFloat(const char16_t*, const char16_t*, float) { return QS_FAIL; }
QSTATUS CParameters::SetDouble(const char16_t*, const char16_t*, double) { return QS_FAIL; }
QSTATUS CParameters::SetString(const char16_t*, const char16_t*, const char16_t*) { return QS_FAIL; }
