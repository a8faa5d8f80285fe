// Flush and replace of the saved-file writer off Windows.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <unistd.h>

#include "QualtroUtils/UtilsFile.h"
#include "QualtroUtils/UtilsSaveFile.h"
#include "QualtroUtils/UtilsString.h"

bool QFileFlushToDisk(FILE* file)
{
    // The order matters: fflush hands the C library's buffer to the system, and only then can
    // fsync push those bytes to the disk.
    return file && std::fflush(file) == 0 && fsync(fileno(file)) == 0;
}

bool QFileReplaceW(const char16_t* from, const char16_t* to)
{
    if (!from || !to)
        return false;
    std::string target = QNativePathA(to);
    // rename replaces an existing target in one step, so readers see either the old file or the
    // new one.
    if (std::rename(QNativePathA(from).c_str(), target.c_str()) != 0)
        return false;
    // The new name is on the disk once its folder is.
    size_t slash = target.find_last_of('/');
    // "/d/f" gives "/d", "/f" gives "/" and a bare "f" gives the current folder.
    std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : target.substr(0, slash);
    int fd = open(folder.c_str(), O_RDONLY);
    if (fd >= 0) {
        fsync(fd);
        close(fd);
    }
    return true;
}

void QLastFileErrorText(char16_t* out, size_t capacity)
{
    // errno is read first, before another call can change it.
    int error = errno;
    StrFormatW(out, capacity, u"%S", error ? std::strerror(error) : "unknown error");
}
