// Shell services on Windows.
#include <windows.h>
#include <shellapi.h>
#include <shlobj.h>

#include "QualtroUtils/UtilsShell.h"

bool QGetAppDataFolderW(char16_t* out, size_t capacity)
{
    if (!out || !capacity)
        return false;
    out[0] = 0;
    // The result is the length without the NUL on success, the size needed with the NUL when out
    // is too small, and 0 when unset. Hence n < capacity marks success.
    DWORD n = GetEnvironmentVariableW(L"APPDATA", (wchar_t*)out, (DWORD)capacity);
    if (n > 0 && n < capacity)
        return true;
    wchar_t folder[MAX_PATH];
    if (FAILED(SHGetFolderPathW(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, folder)))
        return false;
    size_t i = 0;
    for (; folder[i] && i + 1 < capacity; i++)
        out[i] = (char16_t)folder[i];
    // The copy stops at the NUL or at the last usable unit. A path cut short is erased, not
    // returned in part.
    bool fits = folder[i] == 0 && i > 0;
    out[fits ? i : 0] = 0;
    return fits;
}

bool QShellOpenW(const char16_t* target)
{
    SHELLEXECUTEINFOW info = {};
    info.cbSize = sizeof(info);
    info.fMask = SEE_MASK_FLAG_NO_UI;
    info.lpVerb = L"open";
    info.lpFile = (const wchar_t*)target;
    info.nShow = SW_SHOW;
    return target && ShellExecuteExW(&info) != FALSE;
}
