/*
 * Starts the command as a process and waits at most 30 seconds; on a timeout the result is -1 and
 * the process keeps running.
 */
#ifdef _WIN32
#include <windows.h>

#include <string>

#include "QualtroUtils/UtilsFile.h"
#include "tests/support/ReadOnlyFolder.h"

// Wine starts a Unix program given by its Unix path as a native process.
int RunUnixCommand(const std::string& commandLine)
{
    std::u16string wide = QUtf8ToUtf16(commandLine);
    // CreateProcessW may write to the command line, so it gets a mutable buffer.
    std::wstring line(wide.begin(), wide.end());
    STARTUPINFOW si = {};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi = {};
    if (!CreateProcessW(nullptr, &line[0], nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr, &si, &pi))
        return -1;
    DWORD code = (DWORD)-1;
    if (WaitForSingleObject(pi.hProcess, 30000) == WAIT_OBJECT_0)
        GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    return (int)code;
}

#endif
