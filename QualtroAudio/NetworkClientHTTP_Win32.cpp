#include <windows.h>
#include <wininet.h>

#include <vector>

#include "QualtroAudio/NetworkEngine.h"

QSTATUS CNetworkClientHTTP::RequestUrl(const char16_t* url)
{
    // One spare byte stays zero, so even a full buffer reaches the callback terminated.
    std::vector<uint8_t> buffer(HTTP_RECEIVE_SIZE + 1, 0);
    HINTERNET internet = InternetOpenW(L"WebForm 1", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
    if (!internet)
        return QS_FAIL;
    HINTERNET request = url ? InternetOpenUrlW(internet, (LPCWSTR)url, nullptr, 0, INTERNET_FLAG_RELOAD, 0) : nullptr;
    if (!request) {
        InternetCloseHandle(internet);
        return QS_FAIL;
    }
    // A body may come in several pieces: read until the buffer is full or the body ends.
    DWORD total = 0;
    bool ok = true;
    while (total < HTTP_RECEIVE_SIZE) {
        DWORD got = 0;
        if (!InternetReadFile(request, buffer.data() + total, HTTP_RECEIVE_SIZE - total, &got)) {
            ok = false;
            break;
        }
        if (got == 0)
            break;
        total += got;
    }
    if (ok && m_pfnReceived)
        m_pfnReceived(buffer.data(), total, m_nUserData);
    InternetCloseHandle(request);
    InternetCloseHandle(internet);
    return QS_OK;
}
