// Web links under Wine through the real shell: a test handler registered for http and https
// stands in for the browser and records each link it is started with.
#include <windows.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "HiddenObjects/src.v3/core/WebLink.h"
#include "QualtroUtils/UtilsFile.h"
#include "QualtroUtils/UtilsShell.h"
#include "tests/utils_core/ScratchFolder.h"
#include "tools/packtools/PackTools.h"

namespace {

// Copies the UTF-16 code units one for one. wchar_t is 16 bits wide on Windows, so surrogate pairs
// come through intact.
std::wstring Wide(const std::string& s)
{
    std::u16string u = QUtf8ToUtf16(s);
    return std::wstring(u.begin(), u.end());
}

// Registers the handler as the open command of both schemes; the previous commands come back at
// the end.
struct HandlerRegistration {
    bool ok = true;
    std::vector<std::pair<std::wstring, std::wstring>> previous;

    explicit HandlerRegistration(const std::string& marker)
    {
        // Each part is quoted so that a path with spaces stays one argument. The shell puts the
        // link in place of %1, so the handler sees the marker as argv[1] and the link as argv[2].
        std::wstring command = L"\"" + Wide(LINK_HANDLER_EXE) + L"\" \"" + Wide(marker) + L"\" \"%1\"";
        for (const wchar_t* scheme : {L"http", L"https"}) {
            std::wstring key = std::wstring(scheme) + L"\\shell\\open\\command";
            // The old command must be read before Set overwrites it, since the destructor writes
            // back what is stored here.
            previous.push_back({key, Get(key)});
            ok = ok && Set(key, command);
        }
    }
    ~HandlerRegistration()
    {
        for (const auto& p : previous)
            Set(p.first, p.second);
    }
    static std::wstring Get(const std::wstring& key)
    {
        wchar_t value[1024] = {};
        // One wchar_t is held back from the size, so the zeroed last element still ends the string
        // when the value fills the buffer.
        DWORD size = sizeof(value) - sizeof(wchar_t);
        if (RegGetValueW(HKEY_CLASSES_ROOT, key.c_str(), nullptr, RRF_RT_REG_SZ, nullptr, value, &size) != ERROR_SUCCESS)
            return L"";
        return value;
    }
    static bool Set(const std::wstring& key, const std::wstring& value)
    {
        HKEY h = nullptr;
        if (RegCreateKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &h, nullptr) !=
            ERROR_SUCCESS)
            return false;
        // The byte count takes in the terminating null: a command of 10 characters is written as
        // 22 bytes.
        LONG r = RegSetValueExW(h, nullptr, 0, REG_SZ, (const BYTE*)value.c_str(), (DWORD)((value.size() + 1) * 2));
        RegCloseKey(h);
        return r == ERROR_SUCCESS;
    }
};

// Only text closed by a newline counts as a line, so a link still being written is left out. An
// unreadable file gives an empty list, which lets the caller poll before the handler has created
// it.
std::vector<std::string> Lines(const std::string& path)
{
    std::vector<uint8_t> bytes;
    std::vector<std::string> lines;
    if (!ReadWholeFile(path, bytes))
        return lines;
    std::string text(bytes.begin(), bytes.end()), line;
    for (char c : text) {
        if (c == '\n') {
            lines.push_back(line);
            line.clear();
        } else if (c != '\r') {
            line += c;
        }
    }
    return lines;
}

}  // namespace

TEST(WebLinksUnderWine, TheShellStartsTheRegisteredHandlerForHttpAndHttpsOnly)
{
    std::string marker = ScratchPath("links.txt");
    // The handler appends, so lines left by an earlier run would be counted as well.
    QFileDeleteA(marker.c_str());
    HandlerRegistration registration(marker);
    ASSERT_TRUE(registration.ok);
    // 7 characters of scheme and 293 of filler make a link of 300, expected to be refused for all
    // its valid scheme.
    const std::u16string longLink = u"http://" + std::u16string(293, u'x');
    const std::pair<std::u16string, bool> cases[] = {
        {u"file:///C:/windows/notepad.exe", false},
        {u"javascript:alert(1)", false},
        {u"C:\\x.exe", false},
        {u"", false},
        {longLink, false},
        {u"http://example.com/first", true},
        {u"HTTPS://EXAMPLE.COM/second", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.second ? QS_OK : QS_FAIL, OpenExternalLink(c.first.c_str(), false, nullptr))
            << QUtf16ToUtf8(c.first);
    std::vector<std::string> lines;
    // The handler runs as its own process, so the file is polled every 100 ms for at most 30
    // seconds, stopping at two lines.
    for (int t = 0; t < 300 && lines.size() < 2; t++) {
        Sleep(100);
        lines = Lines(marker);
    }
    // The two handlers may finish in either order. Sorting puts "HTTPS" first, as capitals come
    // before small letters.
    std::sort(lines.begin(), lines.end());
    EXPECT_EQ((std::vector<std::string>{"HTTPS://EXAMPLE.COM/second", "http://example.com/first"}), lines);
}

TEST(AppDataFolder, WithoutTheVariableTheShellsRoamingFolderServes)
{
    wchar_t saved[1024] = {};
    // The length is 0 when the variable is absent, in which case the last line removes it again by
    // passing null.
    DWORD had = GetEnvironmentVariableW(L"APPDATA", saved, 1024);
    char16_t folder[260];
    ASSERT_TRUE(SetEnvironmentVariableW(L"APPDATA", L"Z:\\from\\variable"));
    ASSERT_TRUE(QGetAppDataFolderW(folder, 260));
    EXPECT_EQ(std::u16string(u"Z:\\from\\variable"), std::u16string(folder));
    ASSERT_TRUE(SetEnvironmentVariableW(L"APPDATA", nullptr));
    wchar_t shell[MAX_PATH];
    ASSERT_TRUE(SUCCEEDED(SHGetFolderPathW(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, shell)));
    ASSERT_TRUE(QGetAppDataFolderW(folder, 260));
    EXPECT_EQ(std::wstring(shell), std::wstring(folder, folder + std::char_traits<char16_t>::length(folder)));
    EXPECT_FALSE(QGetAppDataFolderW(folder, 3));  // too small: nothing
    SetEnvironmentVariableW(L"APPDATA", had ? saved : nullptr);
}
