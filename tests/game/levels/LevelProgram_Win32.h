// A mini-game scene played by the program under Wine: the game started on fresh sample data with
// its frame captures, pointer messages posted to its window in design units, and colours read
// back from the captures.
#pragma once

#include <windows.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include <gtest/gtest.h>

#include "QualtroUtils/UtilsFile.h"
#include "tests/game/support/GameProgram_Win32.h"
#include "tools/sampledata/SampleData.h"

struct LevelRun {
    std::string root;
    std::string log;
    Program program;
    HWND window = nullptr;
    RECT client = {};

    // Starts the game on fresh sample data with the given captures (file names under root) and
    // plays past the title: its play click is the run's first button release.
    bool Start(const char* name, const std::vector<std::string>& files, const std::string& steps)
    {
        root = std::string(QUALTRO_BINARY_DIR) + "/tests/game/levels/" + name;
        std::string error;
        if (!BuildSampleData(root, "", &error))
            return false;
        log = root + "/HiddenObjects.log";
        std::string capture;
        for (const std::string& f : files) {
            QFileDeleteA((root + "/" + f).c_str());
            capture += (capture.empty() ? "" : "|") + root + "/" + f;
        }
        QFileDeleteA(log.c_str());
        std::error_code ignored;
        std::filesystem::remove_all(std::filesystem::u8path(root + "/appdata"), ignored);
        return program.Start(root, root + "/box.txt", capture, nullptr, steps) && program.PlayFromTitle();
    }
    bool Captured(const std::string& file, Picture* out, int ms = 60000)
    {
        if (!WaitFor(log, file + "\"", ms))
            return false;
        if (!window) {
            window = FindWindowW(L"VORTANE_HO_v3", nullptr);
            if (!window || !GetClientRect(window, &client))
                return false;
        }
        return ReadPng(root + "/" + file, out);
    }
    // Design units to the window's client area.
    LPARAM At(double x, double y) const
    {
        return MAKELPARAM((int)(x * client.right / 1024.0 + 0.5), (int)(y * client.bottom / 768.0 + 0.5));
    }
    void Click(double x, double y)
    {
        PostMessageW(window, WM_MOUSEMOVE, 0, At(x, y));
        PostMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, At(x, y));
        Sleep(50);
        PostMessageW(window, WM_LBUTTONUP, 0, At(x, y));
    }
    void Drag(double x, double y, double dx, double dy)
    {
        PostMessageW(window, WM_MOUSEMOVE, 0, At(x, y));
        PostMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, At(x, y));
        const int steps = 10;
        for (int i = 1; i <= steps; i++) {
            Sleep(20);
            PostMessageW(window, WM_MOUSEMOVE, MK_LBUTTON, At(x + dx * i / steps, y + dy * i / steps));
        }
        Sleep(50);
        PostMessageW(window, WM_LBUTTONUP, 0, At(x + dx, y + dy));
    }
    // Colour at a place given in design units.
    uint32_t ColourAt(const Picture& p, double x, double y) const
    {
        return p.At((uint32_t)(x * p.width / 1024.0), (uint32_t)(y * p.height / 768.0));
    }
    void Finish()
    {
        PostMessageW(window, WM_CLOSE, 0, 0);
        EXPECT_EQ(0u, program.Wait(30000));
        const std::string text = ReadText(log);
        EXPECT_NE(std::string::npos, text.find("\n# ENDED.")) << text;
        EXPECT_EQ(std::string::npos, text.find("failed")) << text;
        EXPECT_EQ("", ReadText(root + "/box.txt"));
    }
};
