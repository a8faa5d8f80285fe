// The interface objects in the program under Wine, in one run: the tutorial bubble shows in its
// frame, its close button and the prompt's first answer close it, and a found item shows its click
// effect; each point read back from a captured frame.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "tests/game/support/GameProgram_Win32.h"

namespace {

// Pixels of a colour inside a rectangle of the picture (screen units of a 1024 x 768 design).
size_t CountIn(const Picture& p, uint32_t rgb, int tolerance, float x0, float y0, float x1, float y1)
{
    const float sx = p.width / 1024.0f, sy = p.height / 768.0f;
    size_t n = 0;
    for (uint32_t y = (uint32_t)(y0 * sy); y < (uint32_t)(y1 * sy) && y < p.height; y++)
        for (uint32_t x = (uint32_t)(x0 * sx); x < (uint32_t)(x1 * sx) && x < p.width; x++)
            n += Near(p.At(x, y), rgb, tolerance) ? 1 : 0;
    return n;
}

}  // namespace

TEST(InterfaceProgram, TheTutorialBubbleShowsAndClosesAndAFoundItemPlaysItsEffect)
{
    std::string root = std::string(QUALTRO_BINARY_DIR) + "/tests/game/interface/frames/program_interface";
    std::string error;
    ASSERT_TRUE(BuildSampleData(root, "", &error)) << error;
    std::string log = root + "/HiddenObjects.log";
    const std::string shown = root + "/bubble.png", prompt = root + "/prompt.png", closed = root + "/closed.png",
                      effect = root + "/effect.png";
    for (const std::string& file : {log, shown, prompt, closed, effect})
        QFileDeleteA(file.c_str());
    std::error_code ignored;
    std::filesystem::remove_all(std::filesystem::u8path(root + "/appdata"), ignored);

    Program program;
    ASSERT_TRUE(program.Start(root, root + "/box.txt", shown + "|" + prompt + "|" + closed + "|" + effect, nullptr,
                              "object scene|release 2|release 3|release 4"));
    ASSERT_TRUE(program.PlayFromTitle()) << ReadText(program.timesLog);
    ASSERT_TRUE(WaitFor(log, "bubble.png\"", 90000)) << ReadText(log);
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

    // The bubble: its body and its rim in the lower middle of the screen, its close button.
    const float bubble[4] = {390.0f, 635.0f, 730.0f, 765.0f};
    Picture picture;
    ASSERT_TRUE(ReadPng(shown, &picture));
    const size_t body = CountIn(picture, kSampleTutoColor, 10, bubble[0], bubble[1], bubble[2], bubble[3]);
    EXPECT_GT(body, 10000u);
    EXPECT_GT(CountIn(picture, kSampleTutoRimColor, 10, bubble[0], bubble[1], bubble[2], bubble[3]), 1000u);
    EXPECT_GT(CountIn(picture, 0xC02828, 16, kSampleTutoCloseX - 14, kSampleTutoCloseY - 14, kSampleTutoCloseX + 14,
                      kSampleTutoCloseY + 14),
              100u);

    // Its close button opens the prompt in the bubble; the prompt's first answer closes it.
    click(kSampleTutoCloseX, kSampleTutoCloseY);
    ASSERT_TRUE(WaitFor(log, "prompt.png\"", 30000)) << ReadText(log);
    ASSERT_TRUE(ReadPng(prompt, &picture));
    EXPECT_GT(CountIn(picture, kSampleTutoColor, 10, bubble[0], bubble[1], bubble[2], bubble[3]), body / 2);
    click(560.0f, 659.0f + 82.0f * 0.625f);
    ASSERT_TRUE(WaitFor(log, "closed.png\"", 30000)) << ReadText(log);
    ASSERT_TRUE(ReadPng(closed, &picture));
    EXPECT_LT(CountIn(picture, kSampleTutoColor, 10, bubble[0], bubble[1], bubble[2], bubble[3]), body / 20);

    // A found item: the effect's ring around the book.
    const float bookX = 912.0f, bookY = 504.0f;
    EXPECT_LT(CountIn(picture, kSampleEffectColor, 40, bookX - 130, bookY - 130, bookX + 130, bookY + 130), 50u);
    click(bookX, bookY);
    ASSERT_TRUE(WaitFor(log, "effect.png\"", 30000)) << ReadText(log);
    ASSERT_TRUE(ReadPng(effect, &picture));
    EXPECT_GT(CountIn(picture, kSampleEffectColor, 40, bookX - 130, bookY - 130, bookX + 130, bookY + 130), 2000u);
    EXPECT_LT(CountIn(picture, kSampleEffectColor, 40, 0.0f, 0.0f, 600.0f, 768.0f), 50u);

    PostMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(0u, program.Wait(30000));
    std::string text = ReadText(log);
    EXPECT_NE(std::string::npos, text.find("\n# ENDED.")) << text;
    EXPECT_EQ(std::string::npos, text.find("failed")) << text;
    EXPECT_EQ("", ReadText(root + "/box.txt"));
}
