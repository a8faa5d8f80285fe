// HiddenObjects.exe under Wine: the door of the sample scene opens the pipe scene, clicks at the
// tiles' places on screen turn them until the water runs from the inlet to the outlet, and the
// solved board brings the first scene back with its door closed, in one run of the program.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "QualtroUtils/UtilsFile.h"
#include "tests/game/support/GameProgram_Win32.h"
#include "tools/sampledata/SampleData.h"

namespace {

// The pixels of a colour: their bounding box.
struct Box {
    uint32_t x0 = ~0u, y0 = ~0u, x1 = 0, y1 = 0;
    size_t count = 0;
};

Box BoxOf(const Picture& p, uint32_t rgb, int tolerance)
{
    Box b;
    for (uint32_t y = 0; y < p.height; y++)
        for (uint32_t x = 0; x < p.width; x++)
            if (Near(p.At(x, y), rgb, tolerance)) {
                b.count++;
                b.x0 = x < b.x0 ? x : b.x0;
                b.y0 = y < b.y0 ? y : b.y0;
                b.x1 = x > b.x1 ? x : b.x1;
                b.y1 = y > b.y1 ? y : b.y1;
            }
    return b;
}

void ClickAt(HWND window, int x, int y)
{
    PostMessageW(window, WM_MOUSEMOVE, 0, MAKELPARAM(x, y));
    PostMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
    Sleep(30);
    PostMessageW(window, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
    Sleep(250);
}

}  // namespace

TEST(TubingProgram, ThePipeSceneIsSolvedByClicksAndLeadsBackToTheScene)
{
    std::string root = std::string(QUALTRO_BINARY_DIR) + "/tests/game/levels/tubing/program";
    std::string error;
    ASSERT_TRUE(BuildSampleData(root, "", &error)) << error;
    const std::string log = root + "/HiddenObjects.log";
    const std::string scene = root + "/scene.png", board = root + "/board.png", flowing = root + "/flowing.png",
                      back = root + "/back.png";
    for (const std::string& file : {log, scene, board, flowing, back})
        QFileDeleteA(file.c_str());
    std::error_code ignored;
    std::filesystem::remove_all(std::filesystem::u8path(root + "/appdata"), ignored);

    // The title's play click, one door click and the solution's clicks, then the water runs and the
    // level finishes.
    uint32_t clicks = 2;
    for (const SampleTubingClick& c : SampleTubingSolution())
        clicks += c.turns;
    Program program;
    ASSERT_TRUE(program.Start(root, root + "/box.txt", scene + "|" + board + "|" + flowing + "|" + back, nullptr,
                              "object scene|object tubing|release " + std::to_string(clicks) + "|ticks 300"));
    ASSERT_TRUE(program.PlayFromTitle()) << ReadText(program.timesLog);
    ASSERT_TRUE(WaitFor(log, "scene.png\"", 90000)) << ReadText(log);
    Picture shown;
    ASSERT_TRUE(ReadPng(scene, &shown));
    const Blob door = FindColour(shown, SceneElement(kSampleTubingDoor).color, 12);
    ASSERT_GT(door.count, 300u);
    HWND window = FindWindowW(L"VORTANE_HO_v3", nullptr);
    ASSERT_NE(nullptr, window);
    ClickAt(window, (int)door.x, (int)door.y);

    ASSERT_TRUE(WaitFor(log, "board.png\"", 30000)) << ReadText(log);
    Picture pipes;
    ASSERT_TRUE(ReadPng(board, &pipes));
    // The board's stone and pipes show; the water stops at the first turned tile.
    const Box stone = BoxOf(pipes, kSampleTubingStoneColor, 10);
    ASSERT_GT(stone.count, 20000u);
    EXPECT_GT(FindColour(pipes, kSampleTubingPipeColor, 10).count, 20000u);
    const size_t wet = FindColour(pipes, kSampleTubingWaterColor, 24).count;
    // The design's units to the window's pixels (the capture has the client area's size).
    for (const SampleTubingClick& c : SampleTubingSolution())
        for (uint32_t k = 0; k < c.turns; k++) {
            float x = 0, y = 0;
            SampleTubingCellCentre(c.column, c.row, &x, &y);
            ClickAt(window, (int)(x * pipes.width / 1024.0f), (int)(y * pipes.height / 768.0f));
        }

    // The water runs through the pipes and rests two seconds, then the first scene comes back.
    ASSERT_TRUE(WaitFor(log, "flowing.png\"", 30000)) << ReadText(log);
    Picture water;
    ASSERT_TRUE(ReadPng(flowing, &water));
    EXPECT_GT(FindColour(water, kSampleTubingWaterColor, 24).count, wet + 1000);
    ASSERT_TRUE(WaitFor(log, "back.png\"", 30000)) << ReadText(log);
    Picture again;
    ASSERT_TRUE(ReadPng(back, &again));
    // The scene's background is back (beside the tutorial bubble at the bottom centre), its door
    // closed behind the solved board.
    EXPECT_TRUE(OnSceneBackground(again.At(again.width * 3 / 10, again.height - 20)));
    EXPECT_LT(FindColour(again, SceneElement(kSampleTubingDoor).color, 12).count, door.count / 10);
    EXPECT_LT(BoxOf(again, kSampleTubingStoneColor, 10).count, stone.count / 20);

    PostMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(0u, program.Wait(30000));
    const std::string text = ReadText(log);
    EXPECT_NE(std::string::npos, text.find("\n# ENDED.")) << text;
    EXPECT_EQ(std::string::npos, text.find("failed")) << text;
    EXPECT_EQ("", ReadText(root + "/box.txt"));
}
