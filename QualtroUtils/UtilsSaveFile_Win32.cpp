// Flush and replace of the saved-file writer on Windows.
#include <io.h>
#include <windows.h>

#include "QualtroUtils/UtilsSaveFile.h"

bool QFileFlushToDisk(FILE* file)
{
    if (!file || std::fflush(file) != 0)
        return false;
    HANDLE handle = (HANDLE)_get_osfhandle(_fileno(file));
    return handle != INVALID_HANDLE_VALUE && FlushFileBuffers(handle) != 0;
}

bool QFileReplaceW(const char16_t* from, const char16_t* to)
{
    return from && to &&
           MoveFileExW((const wchar_t*)from, (const wchar_t*)to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}
