// File helpers: every file of the system is opened through QFileOpenW / QFileOpenA.
//
// On Windows the path is used as given (wide API). Elsewhere it is converted to UTF-8 and every
// '\' becomes '/', so data paths written with backslashes work on both.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

// fopen with the path rules above; NULL on failure or NULL path/mode.
FILE* QFileOpenW(const char16_t* path, const char* mode);
// Narrow path: the ANSI code page on Windows, bytes as given (UTF-8) elsewhere.
FILE* QFileOpenA(const char* path, const char* mode);

// True when a file (not a folder) is at the path, whether or not it can be read.
bool QFileExistsW(const char16_t* path);

// Deletes a file; true on success.
bool QFileDeleteW(const char16_t* path);
bool QFileDeleteA(const char* path);

// Creates one folder; true when it was created or already exists as a folder.
bool QCreateDirectoryW(const char16_t* path);

// UTF-16 <-> UTF-8 (invalid sequences become U+FFFD). NULL gives an empty string.
std::string QUtf16ToUtf8(const char16_t* text);
std::string QUtf16ToUtf8(const std::u16string& text);
std::u16string QUtf8ToUtf16(const char* text);
std::u16string QUtf8ToUtf16(const std::string& text);

// The path as UTF-8, with '\' turned into '/' off Windows (the form QFileOpenW opens there).
std::string QNativePathA(const char16_t* path);

// 64-bit seek (origin SEEK_SET, SEEK_CUR or SEEK_END; true on success) and position (-1 on error).
bool QFileSeek64(FILE* file, int64_t offset, int origin);
int64_t QFileTell64(FILE* file);

// Text for an attached debugger (nothing where the platform has no such channel).
void QDebugOutput(const char16_t* text);
