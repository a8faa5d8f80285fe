// The sample scene's toolbars in the program under Wine, in one run: the items-to-find list is
// drawn and shows a check mark where an item was struck, and the hint's marker appears over an
// item that is still to find; each read back from a captured frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "tests/game/support/GameProgram_Win32.h"

namespace {

// Pixels of a colour inside a rectangle of the picture (screen units of a 1024 x 768 design).
size_t CountIn(const Picture& p, uint32_t rgb, int tolerance, float x0, float y0, float x1, float y1)
{
    const float sx = p.width / 1024.0f, sy = p.height / 768.0f;
    size_t n = 0;
    for (uint32_t y = (uint32_t)(y0 < 0 ? 0 : y0 * sy); y < (uint32_t)(y1 * sy) && y < p.height; y++)
        for (uint32_t x = (uint32_t)(x0 < 0 ? 0 : x0 * sx); x < (uint32_t)(x1 * sx) && x < p.width; x++)
            n += Near(p.At(x, y), rgb, tolerance) ? 1 : 0;
    return n;
}

const float* const kBox = kSampleListBox;

}  // namespace

TEST(ToolbarsProgram, TheListStrikesAFoundItemAndTheHintMarksOneStillToFind)
{
    std::string root = std::string(QUALTRO_BINARY_DIR) + "/tests/game/interface/toolbars/program_toolbars";
    std::string error;
    ASSERT_TRUE(BuildSampleData(root, "", &error)) << error;
    std::string log = root + "/HiddenObjects.log";
    const std::string shown = root + "/shown.png", clicked = root + "/clicked.png", struck = root + "/struck.png",
                      pressed = root + "/pressed.png", hinted = root + "/hinted.png";
    for (const std::string& file : {log, shown, clicked, struck, pressed, hinted})
        QFileDeleteA(file.c_str());
    std::error_code ignored;
    std::filesystem::remove_all(std::filesystem::u8path(root + "/appdata"), ignored);

    Program program;
    ASSERT_TRUE(program.Start(root, root + "/box.txt", shown + "|" + clicked + "|" + struck + "|" + pressed + "|" + hinted,
                              nullptr, "object scene|release 2|ticks 40|release 3|ticks 45"));
    ASSERT_TRUE(program.PlayFromTitle()) << ReadText(program.timesLog);
    ASSERT_TRUE(WaitFor(log, "shown.png\"", 90000)) << ReadText(log);
    HWND window = FindWindowW(L"VORTANE_HO_v3", nullptr);
    ASSERT_NE(nullptr, window);
    RECT client;
    ASSERT_TRUE(GetClientRect(window, &client));
    auto click = [&](float x, float y) {
        LPARAM at = MAKELPARAM((int)(x * client.right / 1024.0f), (int)(y * client.bottom / 768.0f));
        PostMessageW(window, WM_MOUSEMOVE, 0, at);
        PostMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, at);
        PostMessageW(window, WM_LBUTTONUP, 0, at);
    };

    // The list's box is drawn, and no check mark yet.
    Picture picture;
    ASSERT_TRUE(ReadPng(shown, &picture));
    EXPECT_GT(CountIn(picture, kSampleListColor, 10, kBox[0], kBox[1], kBox[2], kBox[3]), 15000u);
    EXPECT_LT(CountIn(picture, kSampleCheckColor, 30, kBox[0], kBox[1], kBox[2], kBox[3]), 20u);

    // The cup found: its entry gets the check mark.
    const SampleSceneElement* cup = nullptr;
    std::vector<const SampleSceneElement*> others;
    for (const SampleSceneElement& e : SampleSceneElements()) {
        if (!IsSampleItemToFind(e))
            continue;
        if (e.name == "cup")
            cup = &e;
        else
            others.push_back(&e);
    }
    ASSERT_NE(cup, nullptr);
    click(cup->x, cup->y);
    ASSERT_TRUE(WaitFor(log, "struck.png\"", 30000)) << ReadText(log);
    ASSERT_TRUE(ReadPng(struck, &picture));
    EXPECT_GT(CountIn(picture, kSampleCheckColor, 30, kBox[0], kBox[1], kBox[2], kBox[3]), 200u);
    // The captions are written in the box in the list's dark colour.
    EXPECT_GT(CountIn(picture, 0x000000, 60, kBox[0], kBox[1], kBox[2], kBox[3]), 150u);

    // The hint: its ring over one of the items still to find, none over the cup's place.
    click(kSampleHintButtonX, kSampleHintButtonY);
    ASSERT_TRUE(WaitFor(log, "hinted.png\"", 30000)) << ReadText(log);
    ASSERT_TRUE(ReadPng(hinted, &picture));
    size_t best = 0;
    for (const SampleSceneElement* e : others)
        best = std::max(best, CountIn(picture, kSampleHintMarkerColor, 40, e->x - 90, e->y - 90, e->x + 90, e->y + 90));
    EXPECT_GT(best, 1000u);
    EXPECT_LT(CountIn(picture, kSampleHintMarkerColor, 40, 0.0f, 0.0f, 1024.0f, 768.0f), best + best / 2);

    PostMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(0u, program.Wait(30000));
    std::string text = ReadText(log);
    EXPECT_NE(std::string::npos, text.find("\n# ENDED.")) << text;
    EXPECT_EQ(std::string::npos, text.find("failed")) << text;
    EXPECT_EQ("", ReadText(root + "/box.txt"));
}
