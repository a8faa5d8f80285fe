/*
 * Provides text formatting, log output and small string helpers for narrow and char16_t text. Both
 * widths of the formatter run through FormatImpl, which writes into a Sink that drops what does
 * not fit. The log functions format into a fixed line buffer and hand it to WriteLogLine, which
 * asks the shared g_pLogHook before it outputs anything. The duplicating helpers return new blocks
 * that the caller must free, while the cutting, replacing and inverting ones change the text in
 * place.
 */
#include "QualtroUtils/UtilsString.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <type_traits>

#include "QualtroUtils/UtilsFile.h"


// Called with the enable value and the finished line. A false result suppresses all output of that
// line; null means no hook.
LogHookProc g_pLogHook = nullptr;

// ---------------------------------------------------------------------------------------------
// Formatter

namespace {

// Bounded output of the formatter. pos does not pass cap, so the closing NUL at dst[pos] fits even
// when the text was cut.
template <typename T>
struct Sink {
    T* dst;
    size_t cap;   // usable units (capacity - 1)
    size_t pos;

    void Put(uint32_t c)
    {
        if (pos < cap)
            dst[pos++] = (T)c;
    }
    void Fill(uint32_t c, int n)
    {
        // Stops once the output is full, so a huge width costs no more than the buffer. A negative
        // n writes nothing.
        for (int i = 0; i < n && pos < cap; i++)
            dst[pos++] = (T)c;
    }
};

// Narrowing used when a wide argument goes into a narrow output.
inline uint32_t NarrowUnit(uint32_t u) { return u <= 0xFF ? u : (uint32_t)'?'; }

// Wide output keeps the unit. In narrow output 0xE9 stays, while 0x20AC becomes '?'.
template <typename T>
inline uint32_t OutUnit(uint32_t u)
{
    return sizeof(T) == 1 ? NarrowUnit(u) : u;
}

// signLen is the number of leading characters of body that form the sign or the 0x prefix.
template <typename T>
void PutPadded(Sink<T>& out, const char* body, size_t len, int width, bool left, char padChar,
               size_t signLen)
{
    int pad = width > (int)len ? width - (int)len : 0;
    // "-42" with width 6 and signLen 1 becomes "-00042"; padding in front of the sign would give
    // "000-42".
    if (!left && padChar == '0') {
        // Zero padding goes after the sign / prefix.
        for (size_t i = 0; i < signLen; i++)
            out.Put((unsigned char)body[i]);
        out.Fill('0', pad);
        for (size_t i = signLen; i < len; i++)
            out.Put((unsigned char)body[i]);
        return;
    }
    if (!left)
        out.Fill(' ', pad);
    for (size_t i = 0; i < len; i++)
        out.Put((unsigned char)body[i]);
    if (left)
        out.Fill(' ', pad);
}

// Returns the number of units stored without the NUL, not the length the full text would need as
// snprintf does. A cut text is therefore not visible from the result. The arguments must match the
// conversions in type and order.
template <typename T>
int FormatImpl(T* dst, size_t capacity, const T* fmt, va_list args)
{
    if (!dst || capacity == 0)
        return 0;
    // One unit is held back for the NUL, so a capacity of 1 yields an empty string.
    Sink<T> out{dst, capacity - 1, 0};
    if (!fmt) {
        dst[0] = 0;
        return 0;
    }
    const bool wideFormat = sizeof(T) == 2;

    for (const T* p = fmt; *p; ) {
        if (*p != '%') {
            // The unsigned step stops a negative char from being sign-extended: byte 0xE9 must not
            // become 0xFFFFFFE9.
            out.Put((uint32_t)(typename std::make_unsigned<T>::type)*p);
            p++;
            continue;
        }
        // Remembered so that an incomplete or unknown conversion can be copied out literally.
        const T* specStart = p;
        p++;
        bool left = false, zero = false, plus = false, space = false, alt = false;
        // Flags may come in any order and may repeat.
        for (;; p++) {
            if (*p == '-') left = true;
            else if (*p == '0') zero = true;
            else if (*p == '+') plus = true;
            else if (*p == ' ') space = true;
            else if (*p == '#') alt = true;
            else break;
        }
        int width = 0;
        if (*p == '*') {
            width = va_arg(args, int);
            // A negative '*' width means left alignment, as in C. INT32_MIN has no positive
            // counterpart in int, so it becomes 0.
            if (width < 0) {
                left = true;
                width = width == INT32_MIN ? 0 : -width;
            }
            p++;
        } else {
            while (*p >= '0' && *p <= '9') {
                // Further digits are consumed but ignored once the value reaches 100,000. The
                // width thus stays at or below 999,999 and cannot overflow.
                if (width < 100000)
                    width = width * 10 + (*p - '0');
                p++;
            }
        }
        // -1 stands for no precision, which differs from 0: a lone "." means 0.
        int precision = -1;
        if (*p == '.') {
            p++;
            precision = 0;
            if (*p == '*') {
                precision = va_arg(args, int);
                // A negative '*' precision counts as not given.
                if (precision < 0)
                    precision = -1;
                p++;
            } else {
                while (*p >= '0' && *p <= '9') {
                    if (precision < 100000)
                        precision = precision * 10 + (*p - '0');
                    p++;
                }
            }
        }
        // Length modifiers.
        enum { LEN_NONE, LEN_HH, LEN_H, LEN_L, LEN_LL, LEN_SIZE, LEN_MAX, LEN_PTRDIFF, LEN_LD } len = LEN_NONE;
        if (*p == 'h') {
            p++;
            len = LEN_H;
            if (*p == 'h') { p++; len = LEN_HH; }
        } else if (*p == 'l') {
            p++;
            len = LEN_L;
            if (*p == 'l') { p++; len = LEN_LL; }
        } else if (*p == 'z') { p++; len = LEN_SIZE; }
        else if (*p == 'j') { p++; len = LEN_MAX; }
        else if (*p == 't') { p++; len = LEN_PTRDIFF; }
        else if (*p == 'L') { p++; len = LEN_LD; }
        else if (*p == 'I' && p[1] == '6' && p[2] == '4') { p += 3; len = LEN_LL; }
        else if (*p == 'I' && p[1] == '3' && p[2] == '2') { p += 3; len = LEN_NONE; }
        else if (*p == 'I') { p++; len = LEN_SIZE; }

        const T conv = *p;
        // The string may end inside a conversion; "50%" comes out as "50%", and p must not step
        // past the NUL.
        if (conv == 0) {
            // Incomplete conversion at the end: copy it as it stands.
            for (const T* q = specStart; q < p; q++)
                out.Put((uint32_t)(typename std::make_unsigned<T>::type)*q);
            break;
        }
        // Steps over the conversion letter before the switch, so the default case copies it along
        // with the rest.
        p++;
        // '-' overrides '0', since zeros on the right would change the number.
        if (left)
            zero = false;

        switch (conv) {
        case '%':
            out.Put('%');
            break;

        case 'd':
        case 'i':
        case 'u':
        case 'x':
        case 'X':
        case 'o': {
            bool isSigned = conv == 'd' || conv == 'i';
            uint64_t mag;
            bool neg = false;
            if (isSigned) {
                int64_t v;
                switch (len) {
                // Small types arrive promoted to int, so they are fetched as int and then cut
                // down: %hhd with 300 prints 44.
                case LEN_HH: v = (signed char)va_arg(args, int); break;
                case LEN_H: v = (short)va_arg(args, int); break;
                case LEN_L: v = va_arg(args, long); break;
                case LEN_LL: v = va_arg(args, long long); break;
                case LEN_SIZE: v = (int64_t)va_arg(args, size_t); break;
                case LEN_MAX: v = va_arg(args, intmax_t); break;
                case LEN_PTRDIFF: v = va_arg(args, ptrdiff_t); break;
                default: v = va_arg(args, int); break;
                }
                neg = v < 0;
                // Negating in unsigned arithmetic also works for the lowest 64-bit value, whose
                // magnitude does not fit int64_t.
                mag = neg ? (uint64_t)0 - (uint64_t)v : (uint64_t)v;
            } else {
                switch (len) {
                case LEN_HH: mag = (unsigned char)va_arg(args, unsigned int); break;
                case LEN_H: mag = (unsigned short)va_arg(args, unsigned int); break;
                case LEN_L: mag = va_arg(args, unsigned long); break;
                case LEN_LL: mag = va_arg(args, unsigned long long); break;
                case LEN_SIZE: mag = va_arg(args, size_t); break;
                case LEN_MAX: mag = va_arg(args, uintmax_t); break;
                case LEN_PTRDIFF: mag = (uint64_t)va_arg(args, ptrdiff_t); break;
                default: mag = va_arg(args, unsigned int); break;
                }
            }
            unsigned base = (conv == 'x' || conv == 'X') ? 16 : conv == 'o' ? 8 : 10;
            const char* digitsSet = conv == 'X' ? "0123456789ABCDEF" : "0123456789abcdef";
            char digits[32];
            int nd = 0;
            // Digits are produced lowest first and reversed later. Zero yields none here; its '0'
            // comes from the minimum digit count. The longest case, 64 bits in octal, takes 22
            // places.
            for (uint64_t v = mag; v; v /= base)
                digits[nd++] = digitsSet[v % base];
            // Precision: minimum digits; ".0" with 0 prints nothing.
            int minDigits = precision >= 0 ? precision : 1;
            // Limits just the zeros added by a precision; real digits are not cut.
            if (minDigits > 4000)
                minDigits = 4000;
            std::string body;
            if (neg) body += '-';
            else if (isSigned && plus) body += '+';
            else if (isSigned && space) body += ' ';
            // As in C, a zero value gets no 0x prefix.
            if (alt && mag != 0 && base == 16)
                body += conv == 'X' ? "0X" : "0x";
            // The octal '#' form needs a leading 0, so one more digit is required: 8 prints as
            // "010". With %#.3o the padding already supplies it, giving "010" and not "0010".
            if (alt && base == 8 && nd >= minDigits)
                minDigits = nd + 1;
            // Everything so far stays in front of zero padding: %#06x with 255 gives "0x00ff".
            size_t prefixLen = body.size();
            for (int i = nd; i < minDigits; i++)
                body += '0';
            for (int i = nd - 1; i >= 0; i--)
                body += digits[i];
            // A given precision switches the '0' flag off: %06.3d with 42 gives "   042".
            char padChar = (zero && precision < 0) ? '0' : ' ';
            PutPadded(out, body.data(), body.size(), width, left, padChar, prefixLen);
            break;
        }

        case 'p': {
            uintptr_t v = (uintptr_t)va_arg(args, void*);
            // Pointers print as fixed-width uppercase hex without a prefix, 16 digits on a 64-bit
            // build. Neither precision nor the '0' flag has an effect. The digits are taken from
            // the highest four bits down.
            char body[2 * sizeof(uintptr_t) + 1];
            for (int i = 0; i < (int)(2 * sizeof(uintptr_t)); i++)
                body[i] = "0123456789ABCDEF"[(v >> (4 * (2 * sizeof(uintptr_t) - 1 - i))) & 0xF];
            PutPadded(out, body, 2 * sizeof(uintptr_t), width, left, ' ', 0);
            break;
        }

        case 'f':
        case 'F':
        case 'e':
        case 'E':
        case 'g':
        case 'G':
        case 'a':
        case 'A': {
            // Floating-point work is left to snprintf through a rebuilt narrow format. Width and
            // precision go in as '*' arguments, so the format is at most 11 characters with its
            // NUL.
            char cfmt[32];
            size_t n = 0;
            cfmt[n++] = '%';
            if (left) cfmt[n++] = '-';
            if (zero) cfmt[n++] = '0';
            if (plus) cfmt[n++] = '+';
            if (space) cfmt[n++] = ' ';
            if (alt) cfmt[n++] = '#';
            cfmt[n++] = '*';
            cfmt[n++] = '.';
            cfmt[n++] = '*';
            if (len == LEN_LD) cfmt[n++] = 'L';
            cfmt[n++] = (char)conv;
            cfmt[n] = 0;
            // Six digits apply when no precision is given, for %a as well. This cap and the one on
            // the width bound the temporary text.
            int prec = precision < 0 ? 6 : (precision > 4000 ? 4000 : precision);
            int w = width > 100000 ? 100000 : width;
            char small[128];
            int needed;
            std::string big;
            const char* text = small;
            if (len == LEN_LD) {
                long double v = va_arg(args, long double);
                needed = snprintf(small, sizeof(small), cfmt, w, prec, v);
                // snprintf returns the full length without the NUL, so 128 or more means that
                // small holds a cut text. The value is printed again into a block of the exact
                // size; v was fetched once and is reused, as va_arg cannot step back.
                if (needed >= (int)sizeof(small)) {
                    big.resize((size_t)needed + 1);
                    snprintf(&big[0], big.size(), cfmt, w, prec, v);
                    text = big.c_str();
                }
            } else {
                double v = va_arg(args, double);
                needed = snprintf(small, sizeof(small), cfmt, w, prec, v);
                if (needed >= (int)sizeof(small)) {
                    big.resize((size_t)needed + 1);
                    snprintf(&big[0], big.size(), cfmt, w, prec, v);
                    text = big.c_str();
                }
            }
            // A negative result from a failed snprintf makes the loop write nothing. Width and
            // alignment are already in the text.
            for (int i = 0; i < needed; i++)
                out.Put((unsigned char)text[i]);
            break;
        }

        case 'c':
        case 'C': {
            // %c takes the format's own width, %C the other one; h forces narrow, l/w wide.
            bool wideArg = (conv == 'c') == wideFormat;
            if (len == LEN_H) wideArg = false;
            if (len == LEN_L) wideArg = true;
            int v = va_arg(args, int);
            // The cast cuts the promoted int back to one unit without carrying a sign into the
            // upper bits.
            uint32_t u = wideArg ? (uint32_t)(uint16_t)v : (uint32_t)(unsigned char)v;
            int pad = width > 1 ? width - 1 : 0;
            if (!left) out.Fill(' ', pad);
            out.Put(OutUnit<T>(u));
            if (left) out.Fill(' ', pad);
            break;
        }

        case 's':
        case 'S': {
            // The same width rule as for %c: StrFormatW reads char16_t text for %s and char text
            // for %S, while StrFormatA does the reverse. A mismatch would read the string with the
            // wrong unit size.
            bool wideArg = (conv == 's') == wideFormat;
            if (len == LEN_H) wideArg = false;
            if (len == LEN_L) wideArg = true;
            const void* arg = va_arg(args, const void*);
            if (!arg) {
                // The replacement has the argument's width, because the loops below read it as
                // that type.
                arg = wideArg ? (const void*)u"(null)" : (const void*)"(null)";
            }
            size_t n = 0;
            if (wideArg) {
                const char16_t* s = (const char16_t*)arg;
                while (s[n] && (precision < 0 || n < (size_t)precision)) n++;
            } else {
                const char* s = (const char*)arg;
                while (s[n] && (precision < 0 || n < (size_t)precision)) n++;
            }
            // Width and precision count units, not characters: a surrogate pair counts as 2, and
            // so does a two-byte UTF-8 sequence.
            int pad = width > (int)n ? width - (int)n : 0;
            if (!left) out.Fill(' ', pad);
            if (wideArg) {
                const char16_t* s = (const char16_t*)arg;
                for (size_t i = 0; i < n; i++) out.Put(OutUnit<T>(s[i]));
            } else {
                const unsigned char* s = (const unsigned char*)arg;
                // Bytes are widened by value and not decoded, so UTF-8 beyond ASCII turns into one
                // unit per byte in wide output.
                for (size_t i = 0; i < n; i++) out.Put(s[i]);
            }
            if (left) out.Fill(' ', pad);
            break;
        }

        case 'n':
            // Writing through an argument is not supported; the argument is consumed.
            (void)va_arg(args, void*);
            break;

        default:
            // Unknown conversion: copy it as it stands.
            for (const T* q = specStart; q < p; q++)
                out.Put((uint32_t)(typename std::make_unsigned<T>::type)*q);
            break;
        }
    }
    dst[out.pos] = 0;
    return (int)out.pos;
}

} // namespace

int StrFormatVW(char16_t* dst, size_t capacity, const char16_t* fmt, va_list args)
{
    return FormatImpl<char16_t>(dst, capacity, fmt, args);
}

int StrFormatW(char16_t* dst, size_t capacity, const char16_t* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    int n = FormatImpl<char16_t>(dst, capacity, fmt, args);
    va_end(args);
    return n;
}

int StrFormatVA(char* dst, size_t capacity, const char* fmt, va_list args)
{
    return FormatImpl<char>(dst, capacity, fmt, args);
}

int StrFormatA(char* dst, size_t capacity, const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    int n = FormatImpl<char>(dst, capacity, fmt, args);
    va_end(args);
    return n;
}

// ---------------------------------------------------------------------------------------------
// Log

namespace {

void WriteLogLine(const char16_t* logPath, uint32_t enable, const char16_t* line)
{
    // The hook runs first, so it sees a line even when it then blocks it.
    if (g_pLogHook && !g_pLogHook(enable, line))
        return;
    // No line break is added here; the format passed by the caller has to contain it.
    QDebugOutput(line);
    std::string utf8 = QUtf16ToUtf8(line);
    fputs(utf8.c_str(), stderr);
    fflush(stderr);
    if (logPath && logPath[0]) {
        // The log is opened in append mode and closed again for every line, so earlier lines are
        // out of the program's buffers if it ends abruptly. A log that cannot be opened is skipped
        // without a report.
        FILE* f = QFileOpenW(logPath, "a");
        if (f) {
            fputs(utf8.c_str(), f);
            fflush(f);
            fclose(f);
        }
    }
}

} // namespace

void WriteLogV(const char16_t* logPath, uint32_t enable, const char16_t* fmt, va_list args)
{
    // Only the low byte switches logging on: 0x100 is silent, and 0x101 is logged with the full
    // value passed to the hook.
    if ((enable & 0xFF) == 0)
        return;
    // A longer line is cut to QLOG_LINE_SIZE - 1 units, which can also remove its line break.
    char16_t line[QLOG_LINE_SIZE];
    StrFormatVW(line, QLOG_LINE_SIZE, fmt, args);
    WriteLogLine(logPath, enable, line);
}

void WriteLog(const char16_t* logPath, uint32_t enable, const char16_t* fmt, ...)
{
    if ((enable & 0xFF) == 0)
        return;
    va_list args;
    va_start(args, fmt);
    WriteLogV(logPath, enable, fmt, args);
    va_end(args);
}

QSTATUS LogAndReturn(QSTATUS result, const char16_t* logPath, uint32_t enable, const char16_t* fmt, ...)
{
    // The result is passed through on both paths, so a caller can log and return in one statement
    // even when logging is off.
    if ((enable & 0xFF) == 0)
        return result;
    char16_t line[QLOG_LINE_SIZE];
    va_list args;
    va_start(args, fmt);
    StrFormatVW(line, QLOG_LINE_SIZE, fmt, args);
    va_end(args);
    // The finished line goes out unchanged: a '%' in it is not formatted again.
    WriteLog(logPath, enable, u"%s", line);
    return result;
}

// ---------------------------------------------------------------------------------------------
// Strings

size_t StrLengthW(const char16_t* text)
{
    size_t n = 0;
    if (text)
        while (text[n]) n++;
    return n;
}

size_t StrLengthA(const char* text)
{
    return text ? strlen(text) : 0;
}

namespace {

// Copies text into a new block, converting unit by unit with conv, so source and result have the
// same number of units. The result is null for null text or a failed allocation.
template <typename D, typename S, typename Conv>
D* DuplicateImpl(const S* text, size_t length, Conv conv)
{
    if (!text)
        return nullptr;
    // A length of 0 means the whole string, so it cannot ask for an empty copy. Otherwise the copy
    // ends at the NUL or at length, whichever comes first: "abcdef" with 3 gives "abc".
    size_t n = 0;
    while (text[n] && (length == 0 || n < length)) n++;
    D* out = (D*)MemAlloc((n + 1) * sizeof(D), __FILE__, __LINE__);
    if (!out)
        return nullptr;
    for (size_t i = 0; i < n; i++)
        out[i] = conv(text[i]);
    out[n] = 0;
    return out;
}

// Keeps the low byte, unlike the formatter's '?': 0x0141 becomes 0x41, 'A'.
inline char NarrowLow(char16_t c) { return (char)(unsigned char)(c & 0xFF); }
// The unsigned step makes byte 0xE9 into 0x00E9 and not 0xFFE9, so widening and then narrowing
// restores the bytes.
inline char16_t WidenByte(char c) { return (char16_t)(unsigned char)c; }

} // namespace

char16_t* StrDuplicateW(const char16_t* text, size_t length)
{
    return DuplicateImpl<char16_t>(text, length, [](char16_t c) { return c; });
}

char* StrDuplicateA(const char* text, size_t length)
{
    return DuplicateImpl<char>(text, length, [](char c) { return c; });
}

char* StrDuplicateWToA(const char16_t* text, size_t length)
{
    return DuplicateImpl<char>(text, length, NarrowLow);
}

char16_t* StrDuplicateAToW(const char* text, size_t length)
{
    return DuplicateImpl<char16_t>(text, length, WidenByte);
}

// Ends the text at the last c and returns that place, so the cut-off tail starts one unit later.
// "a.b.c" cut at '.' leaves "a.b" with "c" after the returned pointer. Null means that c was
// absent and the text is unchanged.
char16_t* StrCutAtLastW(char16_t* text, char16_t c)
{
    if (!text)
        return nullptr;
    char16_t* last = nullptr;
    for (char16_t* p = text; *p; p++)
        if (*p == c) last = p;
    if (last)
        *last = 0;
    return last;
}

char* StrCutAtLastA(char* text, char c)
{
    if (!text)
        return nullptr;
    char* last = nullptr;
    for (char* p = text; *p; p++)
        if (*p == c) last = p;
    if (last)
        *last = 0;
    return last;
}

// Shared result for a path without an extension, so callers can compare it without a null test.
static const char16_t s_emptyW[1] = {0};

const char16_t* GetFileExtensionW(const char16_t* path)
{
    if (!path)
        return s_emptyW;
    const char16_t* dot = nullptr;
    for (const char16_t* p = path; *p; p++) {
        // A separator discards earlier dots, so "a.b/c" has no extension. The result points into
        // path and includes the dot: "x.tar.gz" gives ".gz".
        if (*p == '.') dot = p;
        else if (*p == '\\' || *p == '/') dot = nullptr;
    }
    return dot ? dot : s_emptyW;
}

// "dir/a.txt" becomes "dir/" with keepSeparator and "dir" without it. Null means that there was no
// separator and the path is unchanged.
char16_t* RemoveFileNameW(char16_t* path, bool keepSeparator)
{
    if (!path)
        return nullptr;
    char16_t* sep = nullptr;
    for (char16_t* p = path; *p; p++)
        if (*p == '\\' || *p == '/') sep = p;
    if (!sep)
        return nullptr;
    if (keepSeparator)
        sep[1] = 0;
    else
        sep[0] = 0;
    return path;
}

// The result points into path. A path that ends in a separator gives an empty name, and one
// without separators is returned whole.
const char16_t* GetFileNameW(const char16_t* path)
{
    if (!path)
        return nullptr;
    const char16_t* name = path;
    for (const char16_t* p = path; *p; p++)
        if (*p == '\\' || *p == '/') name = p + 1;
    return name;
}

const char* GetFileNameA(const char* path)
{
    if (!path)
        return nullptr;
    const char* name = path;
    for (const char* p = path; *p; p++)
        if (*p == '\\' || *p == '/') name = p + 1;
    return name;
}

// Tests for equality only: -1 means different and carries no order, so it cannot be used for
// sorting. Two null pointers are equal, while null and an empty string are not.
int StrCompareW(const char16_t* a, const char16_t* b)
{
    if (!a || !b)
        return a == b ? 0 : -1;
    while (*a && *a == *b) { a++; b++; }
    return *a == *b ? 0 : -1;
}

int StrCompareA(const char* a, const char* b)
{
    if (!a || !b)
        return a == b ? 0 : -1;
    // The sign of strcmp is dropped to give the same 0 or -1 as the wide version.
    return strcmp(a, b) == 0 ? 0 : -1;
}

int StrComparePrefixA(const char* a, const char* b)
{
    if (!a || !b)
        return a == b ? 0 : -1;
    // Compares up to the end of the shorter string, whichever it is: "ab" matches "abcd" in both
    // orders, and an empty string matches every non-null one.
    while (*a && *b) {
        if (*a != *b)
            return -1;
        a++;
        b++;
    }
    return 0;
}

QSTATUS StrCompareNoCaseW(const char16_t* a, const char16_t* b)
{
    if (!a || !b)
        return a == b ? QS_OK : QS_FAIL;
    // Folds A to Z alone, independent of the locale; accented letters must match exactly.
    auto fold = [](char16_t c) -> char16_t { return (c >= 'A' && c <= 'Z') ? (char16_t)(c + 32) : c; };
    while (*a && *b) {
        if (fold(*a) != fold(*b))
            return QS_FAIL;
        a++;
        b++;
    }
    // Both must end together, otherwise "ab" would equal "abc".
    return (*a == 0 && *b == 0) ? QS_OK : QS_FAIL;
}

char16_t* StrInvertW(char16_t* text)
{
    if (!text)
        return nullptr;
    while (*text) {
        *text = (char16_t)~*text;
        text++;
    }
    // text has advanced to the terminator, so the result is the end of the string and the caller
    // must keep its own start pointer.
    return text;
}

char* StrInvertA(char* text)
{
    if (!text)
        return nullptr;
    while (*text) {
        *text = (char)~*text;
        text++;
    }
    // As in the wide version, the end and not the start is returned.
    return text;
}

size_t StrReplaceCharW(char16_t* text, char16_t from, char16_t to)
{
    size_t n = 0;
    // A from of 0 matches nothing and is turned away. The loop steps on before its next test, so a
    // to of 0 does not stop it early and the remaining matches are still replaced.
    if (text && from)
        for (; *text; text++)
            if (*text == from) { *text = to; n++; }
    return n;
}

size_t StrReplaceCharA(char* text, char from, char to)
{
    size_t n = 0;
    if (text && from)
        for (; *text; text++)
            if (*text == from) { *text = to; n++; }
    return n;
}

// Counting the NUL gives 0, because the loop ends before comparing it.
size_t StrCountCharW(const char16_t* text, char16_t c)
{
    size_t n = 0;
    if (text)
        for (; *text; text++)
            if (*text == c) n++;
    return n;
}

size_t StrCountCharA(const char* text, char c)
{
    size_t n = 0;
    if (text)
        for (; *text; text++)
            if (*text == c) n++;
    return n;
}

// Checks the characters, not the form: "-12" passes and so does "1-2", while "1.5", a blank or an
// empty string fails.
bool StrIsNumberW(const char16_t* text)
{
    if (!text || !*text)
        return false;
    for (; *text; text++)
        if (!(*text == '+' || *text == '-' || (*text >= '0' && *text <= '9')))
            return false;
    return true;
}

// ASCII letters, digits and '_' are accepted in every place, so a leading digit as in "1a" passes.
bool StrIsIdentifierA(const char* text)
{
    if (!text || !*text)
        return false;
    for (; *text; text++) {
        char c = *text;
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'))
            return false;
    }
    return true;
}

namespace {

// Decimal integer: leading blanks, optional sign, digits up to the first other character.
// Saturates instead of overflowing.
int ParseDecimal(const char* p)
{
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\v' || *p == '\f') p++;
    bool neg = false;
    if (*p == '+' || *p == '-') { neg = *p == '-'; p++; }
    long long v = 0;
    for (; *p >= '0' && *p <= '9'; p++) {
        v = v * 10 + (*p - '0');
        // Clamping after each digit keeps v * 10 far inside 64 bits however long the digit run is.
        // The range is thus -2147483647 to 2147483647.
        if (v > 0x7FFFFFFF) v = 0x7FFFFFFF;
    }
    return (int)(neg ? -v : v);
}

inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }

} // namespace

// Finds the first digit and expects major.minor right there. The outputs are written after all
// checks, so on failure they keep their values; either pointer may be null.
bool StrParseVersionA(const char* text, int* major, int* minor)
{
    if (!text)
        return false;
    const char* p = text;
    while (*p && !IsDigit(*p)) p++;
    if (!*p)
        return false;
    const char* majorStart = p;
    while (IsDigit(*p)) p++;
    // There is no second attempt further on: "v2 4.6 x" fails because the first number has no dot
    // after it.
    if (*p != '.')
        return false;
    p++;
    if (!IsDigit(*p))
        return false;
    const char* minorStart = p;
    while (IsDigit(*p)) p++;
    // Another character must follow the minor number: "4.6" is refused, while "4.6.0" gives 4 and
    // 6.
    if (!*p)
        return false;
    // ParseDecimal stops at the first non-digit, so the parts need not be cut out of the text.
    if (major) *major = ParseDecimal(majorStart);
    if (minor) *minor = ParseDecimal(minorStart);
    return true;
}

// No capacity is passed: dst must have room for every unit of src and the NUL. A null src gives an
// empty string.
void StrConvertWToA(const char16_t* src, char* dst)
{
    if (!dst)
        return;
    if (src)
        while (*src) *dst++ = NarrowLow(*src++);
    *dst = 0;
}

// dst needs one char16_t for each byte of src and one for the NUL.
void StrConvertAToW(const char* src, char16_t* dst)
{
    if (!dst)
        return;
    if (src)
        while (*src) *dst++ = WidenByte(*src++);
    *dst = 0;
}
