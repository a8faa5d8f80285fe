// HiddenObjects.exe under Wine: the sample scene's gem dragged onto the chest with the window's
// own mouse messages is taken, and the frames read back show it gone from its place.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "QualtroUtils/UtilsFile.h"
#include "tests/game/support/GameProgram_Win32.h"
#include "tools/sampledata/SampleData.h"

TEST(GameProgram, AGemDraggedOntoTheChestIsTakenAndLeavesItsPlace)
{
    std::string root = std::string(QUALTRO_BINARY_DIR) + "/tests/game/app/program_drag";
    std::string error;
    ASSERT_TRUE(BuildSampleData(root, "", &error)) << error;
    std::string log = root + "/HiddenObjects.log";
    const std::string shown = root + "/scene.png", after = root + "/dropped.png";
    for (const std::string& file : {log, shown, after})
        QFileDeleteA(file.c_str());
    // A new player, whose gem is still in its place.
    std::error_code ignored;
    std::filesystem::remove_all(std::filesystem::u8path(root + "/appdata"), ignored);

    Program program;
    ASSERT_TRUE(program.Start(root, root + "/box.txt", shown + "|" + after, nullptr, "object scene|release 2"));
    ASSERT_TRUE(program.PlayFromTitle()) << ReadText(program.timesLog);
    ASSERT_TRUE(WaitFor(log, "scene.png\"", 90000)) << ReadText(log);
    Picture scene;
    ASSERT_TRUE(ReadPng(shown, &scene));
    const Blob gem = FindColour(scene, SceneElement(kSampleDragItem).color, 12);
    const Blob chest = FindColour(scene, SceneElement(kSampleDropPlace).color, 12);
    ASSERT_GT(gem.count, 400u);
    ASSERT_GT(chest.count, 400u);

    // Press on the gem, carry it over the floor in steps with the button held, release on the
    // chest (the capture has the client area's size).
    HWND window = FindWindowW(L"VORTANE_HO_v3", nullptr);
    ASSERT_NE(nullptr, window);
    RECT client;
    ASSERT_TRUE(GetClientRect(window, &client));
    auto at = [&](double x, double y) {
        return MAKELPARAM((int)(x * client.right / scene.width), (int)(y * client.bottom / scene.height));
    };
    PostMessageW(window, WM_MOUSEMOVE, 0, at(gem.x, gem.y));
    PostMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, at(gem.x, gem.y));
    const int steps = 10;
    for (int i = 1; i <= steps; i++) {
        const double t = (double)i / steps;
        const LPARAM point = at(gem.x + (chest.x - gem.x) * t, gem.y + (chest.y - gem.y) * t);
        PostMessageW(window, WM_MOUSEMOVE, MK_LBUTTON, point);
        Sleep(20);
    }
    PostMessageW(window, WM_LBUTTONUP, 0, at(chest.x, chest.y));
    ASSERT_TRUE(WaitFor(log, "dropped.png\"", 30000)) << ReadText(log);
    Picture dropped;
    ASSERT_TRUE(ReadPng(after, &dropped));
    // The gem faded out on the drop and the floor shows where it rested; the chest stays.
    EXPECT_LT(FindColour(dropped, SceneElement(kSampleDragItem).color, 12).count, gem.count / 20);
    const uint32_t where = dropped.At((uint32_t)gem.x, (uint32_t)gem.y);
    EXPECT_TRUE(OnSceneBackground(where)) << std::hex << where;
    EXPECT_GT(FindColour(dropped, SceneElement(kSampleDropPlace).color, 12).count, chest.count / 2);

    PostMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(0u, program.Wait(30000));
    std::string text = ReadText(log);
    EXPECT_NE(std::string::npos, text.find("\n# ENDED.")) << text;
    EXPECT_EQ(std::string::npos, text.find("failed")) << text;
    EXPECT_EQ("", ReadText(root + "/box.txt"));
}
