// The sample game's title screen under Wine, played as a newcomer in one run of HiddenObjects.exe:
// the title, the profile name page and its typed letters, the options (music off) and quitting
// from the confirmation. Frames are read back from the program's captures.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "tests/game/support/GameProgram_Win32.h"

namespace {

// The golden bars behind the dialog buttons, near their middle colour.
constexpr uint32_t kBarColour = 0xD0A048;
// The white of an empty check box and the green of a tick.
constexpr uint32_t kBoxColour = 0xF8F8F8, kTickColour = 0x1B8A2A;
// The menu's dark brown text.
constexpr uint32_t kMenuTextColour = 0x3A2410;

// Pixels near a colour within a rectangle of the capture.
Blob FindIn(const Picture& p, uint32_t rgb, int tolerance, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1)
{
    Blob b;
    for (uint32_t y = y0; y < y1 && y < p.height; y++)
        for (uint32_t x = x0; x < x1 && x < p.width; x++)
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

// The golden bars within the pages' area (the title's letters above it are golden too): left or
// right half.
Blob FindBar(const Picture& p, bool right)
{
    const uint32_t middle = p.width / 2;
    return FindIn(p, kBarColour, 40, right ? middle : 0, p.height * 215 / 768, right ? p.width : middle,
                  p.height * 600 / 768);
}

// Pixels that differ between two captures of one size within a rectangle (by default a band of
// whole rows).
size_t Differences(const Picture& a, const Picture& b, uint32_t y0, uint32_t y1, uint32_t x0 = 0,
                   uint32_t x1 = UINT32_MAX)
{
    size_t n = 0;
    for (uint32_t y = y0; y < y1 && y < a.height && y < b.height; y++)
        for (uint32_t x = x0; x < x1 && x < a.width && x < b.width; x++)
            n += !Near(a.At(x, y), b.At(x, y), 24);
    return n;
}

struct TitleRun {
    std::string root, log;
    Program program;
    HWND window = nullptr;
    RECT client = {};
    std::string Capture(const char* name) const { return root + "/" + name + ".png"; }
    bool Wait(const char* name, int ms = 60000) { return WaitFor(log, std::string(name) + ".png\"", ms); }
    bool Read(const char* name, Picture* out, int ms = 60000) { return Wait(name, ms) && ReadPng(Capture(name), out); }
    // A click at a point of the capture (the captures have the client area's size).
    void Click(double x, double y)
    {
        const LPARAM at = MAKELPARAM((int)x, (int)y);
        PostMessageW(window, WM_MOUSEMOVE, 0, at);
        PostMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, at);
        PostMessageW(window, WM_LBUTTONUP, 0, at);
    }
    // A point given in design units (1024 x 768).
    void ClickDesign(float x, float y) { Click(x * client.right / 1024.0, y * client.bottom / 768.0); }

    // Starts the game on fresh sample data under folder (below the build's menu tests) with no
    // profile, capturing the frames named in captures at the given steps, and reads the first
    // capture (the title) once the window is there.
    ::testing::AssertionResult Start(const char* folder, const std::vector<const char*>& captures,
                                     const char* steps, Picture* title)
    {
        root = std::string(QUALTRO_BINARY_DIR) + "/tests/game/interface/menu/" + folder;
        std::string error;
        if (!BuildSampleData(root, "", &error))
            return ::testing::AssertionFailure() << error;
        log = root + "/HiddenObjects.log";
        std::string files;
        for (const char* c : captures) {
            QFileDeleteA(Capture(c).c_str());
            files += (files.empty() ? "" : "|") + Capture(c);
        }
        QFileDeleteA(log.c_str());
        std::error_code ignored;
        std::filesystem::remove_all(std::filesystem::u8path(root + "/appdata"), ignored);
        if (!program.Start(root, root + "/box.txt", files, nullptr, steps))
            return ::testing::AssertionFailure() << "the program did not start";
        if (!Read(captures.front(), title))
            return ::testing::AssertionFailure() << ReadText(log);
        window = FindWindowW(L"VORTANE_HO_v3", nullptr);
        if (!window || !GetClientRect(window, &client))
            return ::testing::AssertionFailure() << "no game window";
        return ::testing::AssertionSuccess();
    }
};

}  // namespace

TEST(MenuProgram, ANewcomerTypesANameTurnsTheMusicOffSwitchesToFrenchAndQuitsFromTheConfirmation)
{
    TitleRun run;
    // Releases: 1 play, 2 Cancel, 3 close, 4 options, 5 music, 6 language, 7 French, 8 close,
    // 9 quit, 10 Yes.
    Picture title;
    ASSERT_TRUE(run.Start(
        "program_menu",
        {"title", "name", "typed", "cancelled", "closed", "options", "music_off", "languages", "french", "quit"},
        "object menu|release 1|ticks 60|release 2|release 3|release 4|release 5|release 6|release 7|release 9",
        &title));

    // The title: its play button in its own green.
    const Blob play = FindColour(title, kSampleMenuPlayColor, 10);
    ASSERT_GT(play.count, 2000u);
    EXPECT_NEAR(play.x, 512.0 * title.width / 1024.0, 20.0);
    EXPECT_NEAR(play.y, SampleMenuButtonY(0) * title.height / 768.0, 20.0);

    // Play: the name page with its OK and Cancel bars.
    run.Click(play.x, play.y);
    Picture name;
    ASSERT_TRUE(run.Read("name", &name)) << ReadText(run.log);
    const uint32_t middle = name.width / 2;
    const Blob ok = FindBar(name, false), cancel = FindBar(name, true);
    ASSERT_GT(ok.count, 200u);
    ASSERT_GT(cancel.count, 200u);
    // Typed letters show in the name field, above the buttons.
    for (wchar_t c : std::wstring(L"Ann")) {
        PostMessageW(run.window, WM_CHAR, c, 1);
        Sleep(200);
    }
    Picture typed;
    ASSERT_TRUE(run.Read("typed", &typed)) << ReadText(run.log);
    EXPECT_GT(Differences(name, typed, (uint32_t)(ok.y * 0.55), (uint32_t)(ok.y - 20)), 50u);

    // Cancel: the profiles; close: the title again; options.
    Picture step;
    run.Click(cancel.x, cancel.y);
    ASSERT_TRUE(run.Read("cancelled", &step)) << ReadText(run.log);
    EXPECT_LT(FindBar(step, true).count, 50u);
    run.ClickDesign(kSampleMenuCloseX, kSampleMenuCloseY);
    ASSERT_TRUE(run.Read("closed", &step)) << ReadText(run.log);
    EXPECT_GT(FindColour(step, kSampleMenuPlayColor, 10).count, 2000u);
    run.ClickDesign(512.0f, SampleMenuButtonY(1));
    Picture options;
    ASSERT_TRUE(run.Read("options", &options)) << ReadText(run.log);
    // The check boxes: the music's is the topmost, ticked.
    const Blob boxes = FindColour(options, kBoxColour, 6);
    ASSERT_GT(boxes.count, 100u);
    const Blob firstTick = FindColour(options, kTickColour, 30);
    ASSERT_GT(firstTick.count, 20u);
    uint32_t top = options.height, bottom = 0;
    for (uint32_t y = 0; y < options.height; y++)
        for (uint32_t x = 0; x < middle; x++)
            if (Near(options.At(x, y), kBoxColour, 6)) {
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    ASSERT_LT(top, bottom);
    // The first box lies from top to about a third of the boxes' extent; its rows hold a tick.
    const Blob musicBox = FindIn(options, kBoxColour, 6, 0, top, middle, top + (bottom - top) / 4);
    ASSERT_GT(musicBox.count, 20u);
    const size_t ticked = FindIn(options, kTickColour, 30, 0, top, middle, top + (bottom - top) / 4).count;
    EXPECT_GT(ticked, 10u);
    run.Click(musicBox.x, musicBox.y);
    Picture off;
    ASSERT_TRUE(run.Read("music_off", &off)) << ReadText(run.log);
    EXPECT_LT(FindIn(off, kTickColour, 30, 0, top, middle, top + (bottom - top) / 4).count, ticked / 4);

    // The languages page; French brings the options back with their captions in French: the
    // music's caption ("Musique") differs, its box stays empty.
    run.ClickDesign(512.0f, kSampleMenuLanguageY);
    Picture languages;
    ASSERT_TRUE(run.Read("languages", &languages)) << ReadText(run.log);
    EXPECT_GT(Differences(off, languages, top, bottom), 1000u);
    run.ClickDesign(512.0f, kSampleMenuFrenchY);
    Picture french;
    ASSERT_TRUE(run.Read("french", &french)) << ReadText(run.log);
    const uint32_t captionLeft = (uint32_t)(445.0 * french.width / 1024.0);
    const uint32_t captionRight = (uint32_t)(620.0 * french.width / 1024.0);
    EXPECT_GT(Differences(off, french, top, top + (bottom - top) / 4, captionLeft, captionRight), 100u);
    EXPECT_LT(FindIn(french, kTickColour, 30, 0, top, middle, top + (bottom - top) / 4).count, ticked / 4);

    // Close, quit: the confirmation's Yes ends the game with exit code 0. The language switch
    // reloads the pages behind a transition that takes no clicks, and on a loaded machine it can
    // still run when the French capture is taken.
    Sleep(1500);
    run.ClickDesign(kSampleMenuCloseX, kSampleMenuCloseY);
    Sleep(1500);
    run.ClickDesign(512.0f, SampleMenuButtonY(2));
    Picture quit;
    ASSERT_TRUE(run.Read("quit", &quit)) << ReadText(run.log);
    const Blob yes = FindBar(quit, false), no = FindBar(quit, true);
    ASSERT_GT(yes.count, 200u);
    ASSERT_GT(no.count, 200u);
    run.Click(yes.x, yes.y);
    EXPECT_EQ(0u, run.program.Wait(30000));
    const std::string text = ReadText(run.log);
    EXPECT_NE(std::string::npos, text.find("\n# ENDED.")) << text;
    EXPECT_EQ("", ReadText(run.root + "/box.txt"));
    // The options kept: the music off.
    const std::string saved =
        ReadText(run.root + "/appdata/Zoveze Raravud HiddenObjects/HiddenObjects.v3.options.sav");
    const size_t music = saved.find("MUSICS_VOLUME");
    ASSERT_NE(std::string::npos, music) << saved;
    EXPECT_EQ(0, std::atoi(saved.c_str() + saved.find('=', music) + 1)) << saved;
}

// The credits scroll up through the page area's mask: rows just above it never show a text pixel,
// while a line across its top edge shows the part inside.
TEST(MenuProgram, TheCreditsAreCutAtTheEdgeOfThePageArea)
{
    TitleRun run;
    // Releases: 1 options, 2 credits. The text starts 0.6 page heights below the page's top and
    // rises 2 units a tick: its first line crosses the top edge about 120 ticks after it opened.
    Picture title, step;
    ASSERT_TRUE(run.Start("program_menu_credits",
                          {"title", "options", "credits", "across_1", "across_2", "across_3"},
                          "object menu|release 1|release 2|ticks 88|ticks 6|ticks 6", &title));
    run.ClickDesign(512.0f, SampleMenuButtonY(1));
    ASSERT_TRUE(run.Read("options", &step)) << ReadText(run.log);
    run.ClickDesign(512.0f, kSampleMenuCreditsY);
    ASSERT_TRUE(run.Read("credits", &step)) << ReadText(run.log);

    const double sx = title.width / 1024.0, sy = title.height / 768.0;
    const uint32_t left = (uint32_t)(kSampleMenuPageLeft * sx), right = (uint32_t)(kSampleMenuPageRight * sx);
    const uint32_t top = (uint32_t)(kSampleMenuPageTop * sy + 0.5);
    size_t acrossEdge = 0;
    for (const char* name : {"across_1", "across_2", "across_3"}) {
        Picture p;
        ASSERT_TRUE(run.Read(name, &p)) << ReadText(run.log);
        SCOPED_TRACE(name);
        EXPECT_EQ(0u, FindIn(p, kMenuTextColour, 60, left, top - 12, right, top).count);
        EXPECT_GT(FindIn(p, kMenuTextColour, 60, left, top, right, top + 60).count, 100u);
        acrossEdge += FindIn(p, kMenuTextColour, 60, left, top, right, top + 3).count;
    }
    EXPECT_GT(acrossEdge, 5u);
}
