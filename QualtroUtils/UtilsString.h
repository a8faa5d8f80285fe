// Log, string helpers, allocation wrappers and byte swaps.
//
// Wide text is UTF-16 (char16_t). Narrowing keeps the low byte of each unit; widening takes
// each byte by value (0xE9 becomes U+00E9).
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>

#include "QualtroUtils/UtilsTypes.h"

// ---------------------------------------------------------------------------------------------
// Log

// Size in units of the line buffer used by WriteLog and LogAndReturn (longer lines are truncated).
constexpr size_t QLOG_LINE_SIZE = 4096;

// Optional log hook: called with the enable flag and the formatted line; returning false stops
// the line there. NULL at start.
typedef bool (*LogHookProc)(uint32_t enable, const char16_t* line);
extern LogHookProc g_pLogHook;

// Formats the line and sends it to the hook, the debugger output, stderr and, when logPath is
// non-NULL and not empty, appends it to that file. Does nothing when the low byte of enable is 0.
// The line carries no line end of its own: the format supplies "\n".
void WriteLog(const char16_t* logPath, uint32_t enable, const char16_t* fmt, ...);
void WriteLogV(const char16_t* logPath, uint32_t enable, const char16_t* fmt, va_list args);

// Formats the message and writes it as one line through WriteLog; returns result unchanged.
QSTATUS LogAndReturn(QSTATUS result, const char16_t* logPath, uint32_t enable, const char16_t* fmt, ...);

// ---------------------------------------------------------------------------------------------
// Bounded formatter
//
// Windows conventions: in a wide format %s takes a wide (char16_t*) argument and %S a narrow
// (char*) one; in a narrow format %s is narrow and %S wide. %hs is always narrow, %ls always wide
// (same for %c / %C / %hc / %lc). Conversions: d i u x X o c s p f F e E g G %, flags '-' '0' '+'
// ' ' '#', width and precision (also '*'), length modifiers hh h l ll z j t I64 I32 L.
// A NULL string argument prints "(null)". A narrow argument in a wide output is widened by byte
// value; a wide argument in a narrow output keeps units up to 0xFF and gives '?' for the others.
//
// The output is always NUL-terminated (when capacity > 0) and truncated to capacity - 1 units.
// Returns the number of units written, not counting the terminator (0 when dst is NULL or
// capacity is 0).
int StrFormatW(char16_t* dst, size_t capacity, const char16_t* fmt, ...);
int StrFormatVW(char16_t* dst, size_t capacity, const char16_t* fmt, va_list args);
int StrFormatA(char* dst, size_t capacity, const char* fmt, ...);
int StrFormatVA(char* dst, size_t capacity, const char* fmt, va_list args);

// ---------------------------------------------------------------------------------------------
// String routines (NULL-tolerant where noted)

size_t StrLengthW(const char16_t* text);  // 0 for NULL
size_t StrLengthA(const char* text);      // 0 for NULL

// New strings (free with MemFree / QFREE). length 0 copies the whole text; otherwise at most
// length units are copied. NULL when out of memory or text is NULL.
char16_t* StrDuplicateW(const char16_t* text, size_t length = 0);
char* StrDuplicateA(const char* text, size_t length = 0);
char* StrDuplicateWToA(const char16_t* text, size_t length = 0);   // keeps the low byte
char16_t* StrDuplicateAToW(const char* text, size_t length = 0);   // widens by byte value

// Writes a NUL over the last occurrence of c; returns that position or NULL when absent.
char16_t* StrCutAtLastW(char16_t* text, char16_t c);
char* StrCutAtLastA(char* text, char c);

// Pointer to the last '.' of the file name part of path, or a shared empty string (also for
// NULL). The empty string must never be written to.
const char16_t* GetFileExtensionW(const char16_t* path);

// Ends the path at its last '\' or '/' (just after it when keepSeparator). Returns path, or NULL
// (path unchanged) when it has no separator or is NULL.
char16_t* RemoveFileNameW(char16_t* path, bool keepSeparator);

// Just past the last '\' or '/'; the path itself when it has neither; NULL for NULL.
const char16_t* GetFileNameW(const char16_t* path);
const char* GetFileNameA(const char* path);

// Equality tests: 0 when equal, -1 otherwise (no ordering).
int StrCompareW(const char16_t* a, const char16_t* b);
int StrCompareA(const char* a, const char* b);
// 0 when one is a prefix of the other (or both equal), -1 otherwise.
int StrComparePrefixA(const char* a, const char* b);
// 0 when equal folding only 'A'-'Z' with 'a'-'z', else QS_FAIL.
QSTATUS StrCompareNoCaseW(const char16_t* a, const char16_t* b);

// Bitwise NOT of every unit up to the terminator, in place; returns the end (terminator) pointer.
// A second call restores the text.
char16_t* StrInvertW(char16_t* text);
char* StrInvertA(char* text);

// Replaces every occurrence in place; returns the count.
size_t StrReplaceCharW(char16_t* text, char16_t from, char16_t to);
size_t StrReplaceCharA(char* text, char from, char to);
size_t StrCountCharW(const char16_t* text, char16_t c);
size_t StrCountCharA(const char* text, char c);

// Not empty and only '+', '-', '0'-'9'.
bool StrIsNumberW(const char16_t* text);
// Not empty and only letters, digits and '_'.
bool StrIsIdentifierA(const char* text);
// "... 2.1 ..." -> major 2, minor 1; false unless both are present and a character follows the
// minor digits.
bool StrParseVersionA(const char* text, int* major, int* minor);

// Copies into a caller-sized destination (source length + 1 units), NUL-terminated.
void StrConvertWToA(const char16_t* src, char* dst);   // keeps the low byte
void StrConvertAToW(const char* src, char16_t* dst);   // widens by byte value

// ---------------------------------------------------------------------------------------------
// Allocation (file and line are for the caller's reference; not used)

void* MemAlloc(size_t size, const char* file, int line);
void* MemCalloc(size_t count, size_t elementSize, const char* file, int line);
void* MemRealloc(void* block, size_t newSize, const char* file, int line);  // old block kept on failure
void MemFree(void* block, const char* file, int line);
// Usable bytes of a block from MemAlloc, MemRealloc or the C heap (at least the size asked for);
// 0 for NULL or where the heap cannot tell.
size_t MemBlockSize(const void* block);

#define QALLOC(size) MemAlloc((size), __FILE__, __LINE__)
#define QCALLOC(count, size) MemCalloc((count), (size), __FILE__, __LINE__)
#define QREALLOC(block, size) MemRealloc((block), (size), __FILE__, __LINE__)
#define QFREE(block) MemFree((block), __FILE__, __LINE__)

// ---------------------------------------------------------------------------------------------
// Byte swaps

inline uint16_t SwapBytes16(uint16_t v) { return (uint16_t)((v >> 8) | (v << 8)); }
inline uint32_t SwapBytes32(uint32_t v)
{
    return (v >> 24) | ((v >> 8) & 0x0000FF00u) | ((v << 8) & 0x00FF0000u) | (v << 24);
}
