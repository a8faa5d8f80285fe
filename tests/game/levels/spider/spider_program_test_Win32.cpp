// HiddenObjects.exe under Wine: the door of the sample scene opens the spider scene (one suit, a
// fixed deal), which is played by drags and stock clicks sent as the window's own mouse
// messages, planned on the same rules in this test, until the first run is cleared; the frame
// read back then shows a king on the foundation.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "HiddenObjects/src.v3/levels/SpiderGame.h"
#include "QualtroUtils/UtilsFile.h"
#include "tests/game/support/GameProgram_Win32.h"
#include "tests/game/levels/spider/SpiderTables.h"
#include "tools/sampledata/SampleData_Spider.h"

namespace {

// The level's card scale on a screen of that width (the table fits it).
float TableScale(float width)
{
    return width / (11.3f * 180.0f);
}

// Grey 192 of the foundation's kings over a colour.
uint32_t Greyed(uint32_t rgb)
{
    uint32_t out = 0;
    for (int shift = 0; shift < 24; shift += 8)
        out |= ((((rgb >> shift) & 0xFF) * 192 / 255) << shift);
    return out;
}

// Pixels of a colour in the card-sized box around a point.
size_t CountAround(const Picture& p, float cx, float cy, float w, float h, uint32_t rgb)
{
    size_t n = 0;
    for (int y = (int)(cy - h / 2); y < (int)(cy + h / 2); y++)
        for (int x = (int)(cx - w / 2); x < (int)(cx + w / 2); x++)
            if (x >= 0 && y >= 0 && (uint32_t)x < p.width && (uint32_t)y < p.height && Near(p.At(x, y), rgb, 16))
                n++;
    return n;
}

}  // namespace

TEST(SpiderProgram, ScriptedDragsClearARunToTheFoundation)
{
    std::string root = std::string(QUALTRO_BINARY_DIR) + "/tests/game/levels/spider/program";
    std::string error;
    ASSERT_TRUE(BuildSampleData(root, "", &error)) << error;
    const std::string log = root + "/HiddenObjects.log";
    const std::string shown = root + "/scene.png", table = root + "/table.png", released = root + "/released.png",
                      cleared = root + "/cleared.png";
    for (const std::string& file : {log, shown, table, released, cleared})
        QFileDeleteA(file.c_str());
    std::error_code ignored;
    std::filesystem::remove_all(std::filesystem::u8path(root + "/appdata"), ignored);

    // The plan: the same deal played by the simple strategy until the first run is cleared.
    CSpiderGame plan;
    plan.m_nSuitMode = SPIDER_ONE_SUIT;
    CSpiderSeededRandom random(kSampleSpiderSeed);
    ASSERT_EQ(QS_OK, plan.NewGame(&random));
    std::vector<SpiderAction> actions;
    while (plan.m_live.clearedRuns == 0 && actions.size() < 400) {
        Settle(plan);
        if (plan.m_live.clearedRuns || !PlayOneTurn(plan, &actions))
            break;
        Settle(plan);
    }
    ASSERT_GE(plan.m_live.clearedRuns, 1);

    // Frames are captured when the table shows, when its first row is dealt, at the last release
    // (after the title's play, the door and the actions) and when the run it completes has flown
    // to the foundation.
    const std::string files = shown + "|" + table + "|" + root + "/dealt.png|" + released + "|" + cleared;
    const std::string steps =
        "object scene|object spider|ticks 240|release " + std::to_string(2 + actions.size()) + "|ticks 240";

    Program program;
    ASSERT_TRUE(program.Start(root, root + "/box.txt", files, nullptr, steps));
    ASSERT_TRUE(program.PlayFromTitle()) << ReadText(program.timesLog);
    ASSERT_TRUE(WaitFor(log, "scene.png\"", 90000)) << ReadText(log);
    Picture scene;
    ASSERT_TRUE(ReadPng(shown, &scene));
    const Blob door = FindColour(scene, SceneElement(kSampleSpiderDoor).color, 12);
    ASSERT_GT(door.count, 300u);

    HWND window = FindWindowW(L"VORTANE_HO_v3", nullptr);
    ASSERT_NE(nullptr, window);
    RECT client;
    ASSERT_TRUE(GetClientRect(window, &client));
    auto at = [&](double x, double y) {
        return MAKELPARAM((int)(x * client.right / scene.width), (int)(y * client.bottom / scene.height));
    };
    auto click = [&](double x, double y) {
        PostMessageW(window, WM_MOUSEMOVE, 0, at(x, y));
        Sleep(60);
        PostMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, at(x, y));
        Sleep(80);
        PostMessageW(window, WM_LBUTTONUP, 0, at(x, y));
    };
    click(door.x, door.y);
    ASSERT_TRUE(WaitFor(log, "dealt.png\"", 90000)) << ReadText(log);

    CSpiderGame layout;
    layout.SetLayout(TableScale((float)scene.width));
    const float h = layout.m_layout.stepY;
    for (const SpiderAction& a : actions) {
        if (a.deal) {
            // Ten cards fly to the piles in about a second and a half of game time.
            const SpiderPoint stock = layout.StockPosition(0);
            click(stock.x, stock.y);
            Sleep(4000);
            continue;
        }
        const SpiderPoint from = layout.PileCardPosition(a.pile, a.first);
        const SpiderPoint to = layout.PileCardPosition(a.target, 0);
        const double fromY = from.y - 0.3 * h;
        // Frames run between the press, the moves and the release, as under a hand.
        PostMessageW(window, WM_MOUSEMOVE, 0, at(from.x, fromY));
        Sleep(60);
        PostMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, at(from.x, fromY));
        Sleep(80);
        for (int i = 1; i <= 5; i++) {
            PostMessageW(window, WM_MOUSEMOVE, MK_LBUTTON, at(from.x + (to.x - from.x) * i / 5.0, fromY));
            Sleep(40);
        }
        Sleep(60);
        PostMessageW(window, WM_LBUTTONUP, 0, at(to.x, fromY));
        Sleep(150);
    }
    ASSERT_TRUE(WaitFor(log, "cleared.png\"", 90000)) << ReadText(log);

    Picture before, after;
    ASSERT_TRUE(ReadPng(table, &before));
    ASSERT_TRUE(ReadPng(cleared, &after));
    const SpiderPoint slot = layout.FoundationPosition(0);
    const float w = layout.m_layout.stepX * 0.8f, ch = h * 0.8f;
    const uint32_t face = Greyed(kSampleSpiderCardFace);
    EXPECT_LT(CountAround(before, slot.x, slot.y, w, ch, face), 50u);
    EXPECT_GT(CountAround(after, slot.x, slot.y, w, ch, face), (size_t)(w * ch / 4)) << std::hex << after.At((uint32_t)slot.x, (uint32_t)slot.y);

    PostMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(0u, program.Wait(30000));
    const std::string text = ReadText(log);
    EXPECT_NE(std::string::npos, text.find("\n# ENDED.")) << text;
    EXPECT_EQ("", ReadText(root + "/box.txt"));
}
