// File access off Windows: paths become UTF-8 and every '\' a '/'.
#include <cerrno>

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include "QualtroUtils/UtilsFile.h"

namespace {
// Works on bytes after the conversion to UTF-8, where '\' cannot be part of a longer sequence.
std::string NativeA(std::string s)
{
    for (char& c : s)
        if (c == '\\')
            c = '/';
    return s;
}
}  // namespace

std::string QNativePathA(const char16_t* path)
{
    return NativeA(QUtf16ToUtf8(path));
}

FILE* QFileOpenW(const char16_t* path, const char* mode)
{
    if (!path || !mode)
        return nullptr;
    return fopen(QNativePathA(path).c_str(), mode);
}

FILE* QFileOpenA(const char* path, const char* mode)
{
    if (!path || !mode)
        return nullptr;
    return fopen(NativeA(path).c_str(), mode);
}

bool QFileExistsW(const char16_t* path)
{
    struct stat info;
    // stat needs no read permission on the file itself and follows symbolic links; anything that
    // is not a folder counts, devices included.
    return path && stat(QNativePathA(path).c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

bool QFileDeleteW(const char16_t* path)
{
    return path && unlink(QNativePathA(path).c_str()) == 0;
}

bool QFileDeleteA(const char* path)
{
    return path && unlink(NativeA(path).c_str()) == 0;
}

bool QCreateDirectoryW(const char16_t* path)
{
    if (!path || !path[0])
        return false;
    std::string p = QNativePathA(path);
    // Creates the last folder only, so its parent must exist; the umask may narrow the mode.
    if (mkdir(p.c_str(), 0755) == 0)
        return true;
    struct stat st;
    // errno is tested before stat is called, because stat may change it. EEXIST alone is not
    // enough, since a plain file of that name gives it too.
    return errno == EEXIST && stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool QFileSeek64(FILE* file, int64_t offset, int origin)
{
    return fseeko(file, (off_t)offset, origin) == 0;
}

int64_t QFileTell64(FILE* file)
{
    return (int64_t)ftello(file);
}

// No debugger output channel here.
void QDebugOutput(const char16_t* text) {}
