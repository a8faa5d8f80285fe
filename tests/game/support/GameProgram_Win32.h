// HiddenObjects.exe run by the program tests under Wine: starting it on a data folder with its
// traces, captures and message box log, waiting for its log, and reading back its captured frames.
#pragma once

#include <windows.h>

#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "QualtroUtils/UtilsFile.h"
#include "tools/sampledata/SampleData.h"

inline std::wstring Wide(const std::string& s)
{
    std::u16string u = QUtf8ToUtf16(s);
    return std::wstring(u.begin(), u.end());
}

inline std::string ReadText(const std::string& path)
{
    std::string text;
    FILE* f = QFileOpenA(path.c_str(), "rb");
    if (!f)
        return text;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof(buffer), f)) > 0)
        text.append(buffer, n);
    fclose(f);
    return text;
}

inline bool WaitFor(const std::string& path, const std::string& needle, int ms);

struct Program {
    PROCESS_INFORMATION pi = {};
    // capture and steps: the frame captures' files and points, each list separated by '|'.
    bool Start(const std::string& folder, const std::string& boxLog, const std::string& capture = "",
               const wchar_t* renderer = nullptr, const std::string& steps = "")
    {
        SetEnvironmentVariableW(L"QUALTRO_TRACE_LOG", L"1");
        SetEnvironmentVariableW(L"QUALTRO_RENDERER", renderer);
        SetEnvironmentVariableW(L"QUALTRO_MESSAGEBOX_LOG", Wide(boxLog).c_str());
        SetEnvironmentVariableW(L"QUALTRO_CAPTURE_PNG", capture.empty() ? nullptr : Wide(capture).c_str());
        SetEnvironmentVariableW(L"QUALTRO_CAPTURE_STEP", steps.empty() ? nullptr : Wide(steps).c_str());
        // Each program test keeps its options in a folder of its own, and its times log there.
        SetEnvironmentVariableW(L"APPDATA", Wide(folder + "/appdata").c_str());
        timesLog = folder + "/times.log";
        QFileDeleteA(timesLog.c_str());
        SetEnvironmentVariableW(L"QUALTRO_TIMES_LOG", Wide(timesLog).c_str());
        std::wstring exe = Wide(HIDDENOBJECTS_EXE);
        std::wstring commandLine = L"\"" + exe + L"\"";  // no arguments: the single-instance check runs
        STARTUPINFOW si = {};
        si.cb = sizeof(si);
        std::wstring cwd = Wide(folder);
        const bool started = CreateProcessW(exe.c_str(), &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr,
                                            cwd.c_str(), &si, &pi) != FALSE;
        SetEnvironmentVariableW(L"QUALTRO_TIMES_LOG", nullptr);
        return started;
    }
    // Past the title: once the title shows (the times log says so) and its fade has ended, a click
    // on its play button; a new player then has the profile name, which Enter confirms, and a
    // returning one the profiles, whose first row is clicked when the scene has not come. The
    // play click is the run's first button release, the row's (returning players only) the second.
    bool PlayFromTitle(int ms = 90000)
    {
        if (!WaitFor(timesLog, "shown menu", ms))
            return false;
        HWND window = nullptr;
        for (int t = 0; t < 100 && !window; t++, Sleep(100))
            window = FindWindowW(L"VORTANE_HO_v3", nullptr);
        RECT client;
        if (!window || !GetClientRect(window, &client))
            return false;
        auto click = [&](float x, float y) {
            const LPARAM at = MAKELPARAM((int)(x * client.right / 1024.0f), (int)(y * client.bottom / 768.0f));
            PostMessageW(window, WM_MOUSEMOVE, 0, at);
            PostMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, at);
            PostMessageW(window, WM_LBUTTONUP, 0, at);
        };
        Sleep(2500);
        click(512.0f, SampleMenuButtonY(0));
        Sleep(1000);
        PostMessageW(window, WM_CHAR, 13, 1);
        if (!WaitFor(timesLog, "shown scene", 5000))
            click(512.0f, kSampleMenuFirstRowY);
        return true;
    }
    std::string timesLog;
    DWORD Wait(DWORD ms)
    {
        if (WaitForSingleObject(pi.hProcess, ms) != WAIT_OBJECT_0)
            return STILL_ACTIVE;
        DWORD code = 0;
        GetExitCodeProcess(pi.hProcess, &code);
        return code;
    }
    ~Program()
    {
        if (pi.hProcess) {
            if (WaitForSingleObject(pi.hProcess, 0) != WAIT_OBJECT_0)
                TerminateProcess(pi.hProcess, 9);
            CloseHandle(pi.hProcess);
            CloseHandle(pi.hThread);
        }
    }
};

inline bool WaitFor(const std::string& path, const std::string& needle, int ms)
{
    for (int t = 0; t < ms; t += 100) {
        if (ReadText(path).find(needle) != std::string::npos)
            return true;
        Sleep(100);
    }
    return false;
}

struct Picture {
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> rgb;
    uint32_t At(uint32_t x, uint32_t y) const
    {
        const uint8_t* p = &rgb[((size_t)y * width + x) * 3];
        return ((uint32_t)p[0] << 16) | ((uint32_t)p[1] << 8) | p[2];
    }
};

inline bool ReadPng(const std::string& path, Picture* out)
{
    std::string bytes = ReadText(path);
    png_image image = {};
    image.version = PNG_IMAGE_VERSION;
    if (bytes.empty() || !png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()))
        return false;
    image.format = PNG_FORMAT_RGB;
    out->width = image.width;
    out->height = image.height;
    out->rgb.resize(PNG_IMAGE_SIZE(image));
    return png_image_finish_read(&image, nullptr, out->rgb.data(), 0, nullptr) != 0;
}

inline int Count(const std::string& text, const std::string& needle)
{
    int n = 0;
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1))
        n++;
    return n;
}

inline bool Near(uint32_t a, uint32_t b, int tolerance)
{
    for (int shift = 0; shift < 24; shift += 8)
        if (std::abs((int)((a >> shift) & 0xFF) - (int)((b >> shift) & 0xFF)) > tolerance)
            return false;
    return true;
}

// Pixels near a colour: their number and centre.
struct Blob {
    size_t count = 0;
    double x = 0.0, y = 0.0;
};

inline Blob FindColour(const Picture& p, uint32_t rgb, int tolerance)
{
    Blob b;
    for (uint32_t y = 0; y < p.height; y++)
        for (uint32_t x = 0; x < p.width; x++)
            if (Near(p.At(x, y), rgb, tolerance)) {
                b.count++;
                b.x += x;
                b.y += y;
            }
    if (b.count) {
        b.x /= (double)b.count;
        b.y /= (double)b.count;
    }
    return b;
}

// Whether the scene's background picture shows a colour somewhere (its red follows x, its green
// and blue y, so a scan of rows and every fourth column finds it).
inline bool OnSceneBackground(uint32_t rgb)
{
    for (uint32_t y = 0; y < 1024; y++)
        for (uint32_t x = 0; x < 2048; x += 4)
            if (Near(SampleSceneBackground(x, y), rgb, 10))
                return true;
    return false;
}

inline const SampleSceneElement& SceneElement(const char* name)
{
    for (const SampleSceneElement& e : SampleSceneElements())
        if (e.name == name)
            return e;
    return SampleSceneElements()[0];
}
