// File access on Windows: wide paths go to the wide API as given.
#include <windows.h>

#include "QualtroUtils/UtilsFile.h"

std::string QNativePathA(const char16_t* path)
{
    return QUtf16ToUtf8(path);
}

FILE* QFileOpenW(const char16_t* path, const char* mode)
{
    if (!path || !mode)
        return nullptr;
    // Fifteen characters of the mode fit; the last unit is kept for the NUL written after the
    // loop, so a longer mode is cut rather than overrunning the buffer.
    wchar_t wmode[16];
    size_t i = 0;
    for (; mode[i] && i < 15; i++)
        wmode[i] = (wchar_t)(unsigned char)mode[i];
    wmode[i] = 0;
    return _wfopen((const wchar_t*)path, wmode);
}

FILE* QFileOpenA(const char* path, const char* mode)
{
    if (!path || !mode)
        return nullptr;
    return fopen(path, mode);
}

bool QFileExistsW(const char16_t* path)
{
    if (!path)
        return false;
    DWORD attributes = GetFileAttributesW((const wchar_t*)path);
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool QFileDeleteW(const char16_t* path)
{
    return path && DeleteFileW((const wchar_t*)path) != 0;
}

bool QFileDeleteA(const char* path)
{
    return path && DeleteFileA(path) != 0;
}

bool QCreateDirectoryW(const char16_t* path)
{
    if (!path || !path[0])
        return false;
    // Creation also fails when the path already exists, so the attributes decide: an existing
    // directory counts as success, a file of that name does not.
    if (CreateDirectoryW((const wchar_t*)path, nullptr))
        return true;
    DWORD attr = GetFileAttributesW((const wchar_t*)path);
    // INVALID_FILE_ATTRIBUTES has its directory bit set as well, so without the first test a
    // failed query would pass for a directory.
    return attr != INVALID_FILE_ATTRIBUTES && (attr & FILE_ATTRIBUTE_DIRECTORY);
}

bool QFileSeek64(FILE* file, int64_t offset, int origin)
{
    // long has 32 bits on Windows, so plain fseek could not take offsets past 2 GB.
    return _fseeki64(file, offset, origin) == 0;
}

int64_t QFileTell64(FILE* file)
{
    return _ftelli64(file);
}

void QDebugOutput(const char16_t* text)
{
    OutputDebugStringW((const wchar_t*)text);
}
