// Flush and replace of the saved-file writer on Windows.
#include <io.h>
#include <cerrno>
#include <cstring>
#include <windows.h>

#include "QualtroUtils/UtilsSaveFile.h"
#include "QualtroUtils/UtilsString.h"

bool QFileFlushToDisk(FILE* file)
{
    // fflush has to come first: it hands the buffered bytes of the C stream to the system, and
    // FlushFileBuffers can push only what the system already holds.
    if (!file || std::fflush(file) != 0)
        return false;
    // The handle still belongs to the FILE, so it is not closed here.
    HANDLE handle = (HANDLE)_get_osfhandle(_fileno(file));
    return handle != INVALID_HANDLE_VALUE && FlushFileBuffers(handle) != 0;
}

bool QFileReplaceW(const char16_t* from, const char16_t* to)
{
    // Without MOVEFILE_COPY_ALLOWED a move to another volume fails. Write-through delays the
    // return until the move is on disk.
    return from && to &&
           MoveFileExW((const wchar_t*)from, (const wchar_t*)to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

void QLastFileErrorText(char16_t* out, size_t capacity)
{
    // Both error codes are read before other calls can overwrite them.
    DWORD error = GetLastError();
    int crtError = errno;
    if (!out || !capacity)
        return;
    out[0] = 0;
    wchar_t text[SAVE_REASON_SIZE];
    DWORD length = error ? FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error,
                                          0, text, SAVE_REASON_SIZE, nullptr)
                         : 0;
    // System messages end in a line break, which would split "text (error 5)" in two.
    while (length && (text[length - 1] == L'\r' || text[length - 1] == L'\n' || text[length - 1] == L' '))
        length--;
    if (length) {
        text[length] = 0;
        StrFormatW(out, capacity, u"%s (error %u)", (const char16_t*)text, (unsigned)error);
    } else if (error) {
        StrFormatW(out, capacity, u"error %u", (unsigned)error);
    } else {
        // In a wide format %S takes a narrow string, which is what strerror returns.
        StrFormatW(out, capacity, u"%S", crtError ? std::strerror(crtError) : "unknown error");
    }
}
