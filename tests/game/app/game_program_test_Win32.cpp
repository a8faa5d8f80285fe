// HiddenObjects.exe itself under Wine: start-up on the sample data (splash picture, intro video,
// loading screen), frames, close, second instance, and the error box without a data folder
// (through the box seam).
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "QualtroUtils/UtilsFile.h"
#include "tests/game/support/GameProgram_Win32.h"
#include "tests/game/support/OptionsTestHelpers.h"
#include "tools/packtools/PackTools.h"
#include "tools/sampledata/SampleData.h"
#include "tools/sampledata/SampleData_Screenflow.h"

TEST(GameProgram, StartsLoadsRendersAndEndsCleanly)
{
    std::string root = std::string(QUALTRO_BINARY_DIR) + "/tests/game/app/program";
    std::string error;
    ASSERT_TRUE(BuildSampleData(root, "", &error)) << error;
    std::string log = root + "/HiddenObjects.log";
    QFileDeleteA(log.c_str());
    QFileDeleteA((root + "/box.txt").c_str());
    // A new player: a profile an earlier build saved is no part of this start.
    std::error_code ignored;
    std::filesystem::remove_all(std::filesystem::u8path(root + "/appdata"), ignored);

    // The start-up splash picture, the intro video and a frame of the loading screen.
    const std::string splash = root + "/splash.png", intro = root + "/intro.png", loading = root + "/capture.png";
    for (const std::string& file : {splash, intro, loading})
        QFileDeleteA(file.c_str());

    Program first;
    ASSERT_TRUE(first.Start(root, root + "/box.txt", splash + "|" + intro + "|" + loading, nullptr,
                            "splash 1|splash 2|CTimerManager"));
    ASSERT_TRUE(WaitFor(log, "# CHiddenObjectsWorld::LoadWorld - ENDED.", 60000)) << ReadText(log);

    // Each frame read back from the back buffer fills the 1024 x 768 window (pictures in place, not
    // flipped): the splash picture's quadrants, the intro's first picture, then the loading
    // picture's quadrants with the progress bar below them.
    EXPECT_EQ(3, Count(ReadText(log), "# Frame captured: ")) << ReadText(log);
    const struct {
        const std::string* file;
        uint32_t (*colorAt)(double u, double v);
    } frames[] = {
        {&splash, SampleSplashColor},
        {&intro, [](double, double) { return SampleIntroColor(); }},
        {&loading, SampleLoadingColor},
    };
    const double points[][2] = {{0.25, 0.25}, {0.75, 0.25}, {0.25, 0.7}, {0.75, 0.7}, {0.05, 0.05}, {0.95, 0.95}};
    for (const auto& f : frames) {
        SCOPED_TRACE(*f.file);
        Picture frame;
        ASSERT_TRUE(ReadPng(*f.file, &frame));
        ASSERT_GT(frame.width, 0u);
        ASSERT_GT(frame.height, 0u);
        EXPECT_EQ(frame.width * 3, frame.height * 4);  // the window's shape, whatever the texture scale
        for (const auto& p : points) {
            uint32_t x = (uint32_t)(p[0] * frame.width), y = (uint32_t)(p[1] * frame.height);
            EXPECT_TRUE(Near(f.colorAt(p[0], p[1]), frame.At(x, y), 8))
                << "at " << p[0] << "," << p[1] << ": " << std::hex << frame.At(x, y);
        }
    }
    // The main script ran at the end of the load, and its half-second wait ends while frames run.
    std::string trace = ReadText(log);
    EXPECT_NE(std::string::npos, trace.find("# CScriptManager::randomLong(1, 6) = ")) << trace;
    EXPECT_NE(std::string::npos,
              trace.find("# CScriptManager::_command(\"set_parameter\", \"default_fade_seconds\", \"0.5\")"))
        << trace;
    EXPECT_TRUE(
        WaitFor(log, "# CScriptManager::_command(\"set_parameter\", \"default_fade_seconds\", \"0.25\")", 30000))
        << ReadText(log);
    HWND window = nullptr;
    for (int t = 0; t < 100 && !window; t++, Sleep(100))
        window = FindWindowW(L"VORTANE_HO_v3", nullptr);
    ASSERT_NE(nullptr, window);
    Sleep(500);  // frames run
    EXPECT_EQ((DWORD)STILL_ACTIVE, first.Wait(0));

    // A second start finds the first window and ends.
    Program second;
    ASSERT_TRUE(second.Start(root, root + "/box.txt"));  // no capture
    EXPECT_EQ((DWORD)-1, second.Wait(30000));

    PostMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(0u, first.Wait(30000));
    std::string text = ReadText(log);
    EXPECT_NE(std::string::npos, text.find("# CHiddenObjectsWorld::Load - ENDED.")) << text;
    // Every step of both load sequences is logged (their order is checked by the world tests).
    EXPECT_EQ(14, Count(text, "# CHiddenObjectsWorld::Load - ")) << text;
    EXPECT_EQ(33, Count(text, "# CHiddenObjectsWorld::LoadWorld - ")) << text;
    EXPECT_NE(std::string::npos, text.find("\n# ENDED.")) << text;
    // The audio and network modules are registered: the default music plays from the load on.
    EXPECT_NE(std::string::npos, text.find("# Music playing: \"theme.wav\"")) << text;
    EXPECT_EQ(std::string::npos, text.find("leaks")) << text;
    EXPECT_EQ(std::string::npos, text.find("failed")) << text;
    EXPECT_EQ("", ReadText(root + "/box.txt"));
}

TEST(GameProgram, WithoutDataFolderShowsTheErrorBox)
{
    std::string root = std::string(QUALTRO_BINARY_DIR) + "/tests/game/app/nodata";
    QCreateDirectoryW(QUtf8ToUtf16(root).c_str());
    std::string box = root + "/box.txt";
    QFileDeleteA(box.c_str());
    Program program;
    ASSERT_TRUE(program.Start(root, box));
    EXPECT_EQ((DWORD)-1, program.Wait(60000));
    EXPECT_EQ("Error (v3,101)\nAn error occurred while loading.\n\nThe application will now exit.\n\n(Missing file: "
              "Data_full_Win32\\HiddenObjects_full_Win32.HD.pak)\n",
              ReadText(box));
}

namespace {

// Replaces one entry of the sample's main pack.
bool DamageEntry(const std::string& root, const std::string& entry, const std::vector<uint8_t>& bytes)
{
    std::string path = root + "/Data_full_Win32/HiddenObjects_full_Win32.HD.pak";
    std::vector<uint8_t> pack;
    PackEntries entries;
    if (!ReadWholeFile(path, pack) || !ReadPackEntries(pack, entries))
        return false;
    CPackWriter writer;
    for (const auto& e : entries) {
        const std::vector<uint8_t>& data = e.first == entry ? bytes : e.second;
        writer.Add(e.first, data.data(), data.size());
    }
    return writer.WriteFile(path);
}

}  // namespace

TEST(GameProgram, DamagedDataNamesTheFileInTheErrorBoxAtStartAndWhileLoading)
{
    const std::string caption = "Error (v3,101)\nAn error occurred while loading.\n\nThe application will now exit.\n\n(";
    struct Case {
        const char* name;
        const char* entry;
        const char* detail;
    };
    // The charset page fails in the start-up load, the construction file once frames run.
    const Case cases[] = {
        {"damaged_page", "fonts/charset.0.png", "Damaged file: fonts/charset.0.png"},
        {"damaged_construction", "_raw.full.Win32/HiddenObjects_construct.raw",
         "The raw version files changed,\na new construction must be made: _raw.full.Win32/HiddenObjects_construct.raw"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string root = std::string(QUALTRO_BINARY_DIR) + "/tests/game/app/" + c.name;
        std::string error;
        ASSERT_TRUE(BuildSampleData(root, "", &error)) << error;
        ASSERT_TRUE(DamageEntry(root, c.entry, std::vector<uint8_t>(24, 0xA5)));
        std::string box = root + "/box.txt";
        QFileDeleteA(box.c_str());
        Program program;
        ASSERT_TRUE(program.Start(root, box));
        EXPECT_EQ((DWORD)-1, program.Wait(60000));
        EXPECT_EQ(caption + c.detail + ")\n", ReadText(box));
    }
}

namespace {

// The value of a key line "KEY = value" of an options file, or -999 when missing.
int OptionValue(const std::string& text, const std::string& key)
{
    size_t at = text.find(key + " = ");
    return at == std::string::npos ? -999 : std::atoi(text.c_str() + at + key.size() + 3);
}

// Starts the program, waits until its world is loaded, closes its window and waits for its end;
// the window's style while it ran goes to style.
void RunAndClose(const std::string& root, LONG_PTR* style)
{
    std::string log = root + "/HiddenObjects.log";
    QFileDeleteA(log.c_str());
    Program program;
    ASSERT_TRUE(program.Start(root, root + "/box.txt"));
    ASSERT_TRUE(WaitFor(log, "# CHiddenObjectsWorld::LoadWorld - ENDED.", 60000)) << ReadText(log);
    HWND window = nullptr;
    for (int t = 0; t < 100 && !window; t++, Sleep(100))
        window = FindWindowW(L"VORTANE_HO_v3", nullptr);
    ASSERT_NE(nullptr, window);
    *style = GetWindowLongPtrW(window, GWL_STYLE);
    PostMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(0u, program.Wait(30000));
}

}  // namespace

TEST(GameProgram, OptionsAreSavedAtTheEndAndReadBackByTheNextRun)
{
    std::string root = std::string(QUALTRO_BINARY_DIR) + "/tests/game/app/program_options";
    std::string error;
    ASSERT_TRUE(BuildSampleData(root, "", &error)) << error;
    std::string options = root + "/appdata/Zoveze Raravud HiddenObjects/HiddenObjects.v3.options.sav";
    QFileDeleteA(options.c_str());

    LONG_PTR style = 0;
    RunAndClose(root, &style);
    EXPECT_NE(0, style & WS_CAPTION);  // a window: the platform default without options
    std::string first = ReadText(options);
    int country = OptionValue(first, "COUNTRY_INDEX"), profile = OptionValue(first, "PROFILE_INDEX");
    EXPECT_TRUE(country >= 0 && country < 17) << first;
    EXPECT_EQ(OptionsForm(0, country, profile, 100, 100, 127), first);

    // The player's choices of an earlier run come back and are saved again as they stand.
    std::string chosen = OptionsForm(0, 1, profile, 40, 30, 200);
    ASSERT_TRUE(WriteWholeFile(options, chosen.data(), chosen.size()));
    RunAndClose(root, &style);
    EXPECT_NE(0, style & WS_CAPTION);
    EXPECT_EQ(chosen, ReadText(options));
}

TEST(GameProgram, OnOpenGLTheLoadingScreenLooksAsOnDirect3D9)
{
    std::string root = std::string(QUALTRO_BINARY_DIR) + "/tests/game/app/program_renderers";
    std::string error;
    ASSERT_TRUE(BuildSampleData(root, "", &error)) << error;
    std::string log = root + "/HiddenObjects.log";
    const wchar_t* renderers[2] = {L"DX9", L"GL"};
    const char* names[2] = {"DirectX 9.0", "OpenGL"};
    Picture frames[2];
    RECT placed[2] = {};
    for (int i = 0; i < 2; i++) {
        QFileDeleteA(log.c_str());
        std::string capture = root + "/capture_" + std::to_string(i) + ".png";
        QFileDeleteA(capture.c_str());
        Program program;
        ASSERT_TRUE(program.Start(root, root + "/box.txt", capture, renderers[i]));
        ASSERT_TRUE(WaitFor(log, "# Frame captured: ", 60000)) << ReadText(log);
        ASSERT_TRUE(ReadPng(capture, &frames[i])) << names[i];
        HWND window = nullptr;
        for (int t = 0; t < 100 && !window; t++, Sleep(100))
            window = FindWindowW(L"VORTANE_HO_v3", nullptr);
        ASSERT_NE(nullptr, window);
        ASSERT_TRUE(GetWindowRect(window, &placed[i]));
        PostMessageW(window, WM_CLOSE, 0, 0);
        EXPECT_EQ(0u, program.Wait(30000)) << names[i];
        std::string text = ReadText(log);
        EXPECT_NE(std::string::npos, text.find(std::string("# Renderer: \"") + names[i] + "\"")) << text;
        EXPECT_EQ(std::string::npos, text.find("failed")) << text;
        EXPECT_EQ(std::string::npos, text.find("leaks")) << text;
    }
    // Both windows sit in the same place, in the middle of the screen.
    for (const RECT& r : placed) {
        EXPECT_EQ((GetSystemMetrics(SM_CXSCREEN) - (r.right - r.left)) / 2, r.left);
        EXPECT_EQ((GetSystemMetrics(SM_CYSCREEN) - (r.bottom - r.top)) / 2, r.top);
    }
    ASSERT_EQ(frames[1].width, frames[0].width);
    ASSERT_EQ(frames[1].height, frames[0].height);
    // The renderers sample pixels half a pixel apart: edges of pictures may differ, nothing else.
    size_t different = 0, total = (size_t)frames[0].width * frames[0].height;
    for (uint32_t y = 0; y < frames[0].height; y++)
        for (uint32_t x = 0; x < frames[0].width; x++)
            if (!Near(frames[1].At(x, y), frames[0].At(x, y), 8))
                different++;
    EXPECT_LE(different, total / 100) << different << " of " << total << " pixels differ";
}

TEST(GameProgram, TheSampleSceneIsShownAndAClickedItemFades)
{
    std::string root = std::string(QUALTRO_BINARY_DIR) + "/tests/game/app/program_play";
    std::string error;
    ASSERT_TRUE(BuildSampleData(root, "", &error)) << error;
    std::string log = root + "/HiddenObjects.log";
    const std::string shown = root + "/scene.png", after = root + "/found.png";
    for (const std::string& file : {log, shown, after})
        QFileDeleteA(file.c_str());
    // A new player: the profile an earlier run saved holds the book already found.
    std::error_code ignored;
    std::filesystem::remove_all(std::filesystem::u8path(root + "/appdata"), ignored);

    Program program;
    ASSERT_TRUE(program.Start(root, root + "/box.txt", shown + "|" + after, nullptr, "object scene|release 2"));
    ASSERT_TRUE(program.PlayFromTitle()) << ReadText(program.timesLog);
    ASSERT_TRUE(WaitFor(log, "scene.png\"", 90000)) << ReadText(log);
    Picture scene;
    ASSERT_TRUE(ReadPng(shown, &scene));

    // Not the loading picture any more: the scene's background shows in the corners, where no item
    // lies.
    const double corners[][2] = {{0.03, 0.03}, {0.97, 0.03}, {0.03, 0.97}, {0.97, 0.97}};
    for (const auto& c : corners) {
        uint32_t pixel = scene.At((uint32_t)(c[0] * scene.width), (uint32_t)(c[1] * scene.height));
        EXPECT_FALSE(Near(SampleLoadingColor(c[0], c[1]), pixel, 8)) << c[0] << "," << c[1];
        EXPECT_TRUE(OnSceneBackground(pixel)) << c[0] << "," << c[1] << ": " << std::hex << pixel;
    }
    // Every item to find is on the screen; the banner is hidden.
    for (const SampleSceneElement& e : SampleSceneElements()) {
        if (e.pickable) {
            EXPECT_GT(FindColour(scene, e.color, 12).count, 400u) << e.name;
        }
    }
    EXPECT_LT(FindColour(scene, SceneElement("banner").color, 6).count, 50u);

    // A click on the book's centre (the capture has the client area's size).
    const Blob book = FindColour(scene, SceneElement("book").color, 12);
    const Blob cup = FindColour(scene, SceneElement("cup").color, 12);
    HWND window = FindWindowW(L"VORTANE_HO_v3", nullptr);
    ASSERT_NE(nullptr, window);
    RECT client;
    ASSERT_TRUE(GetClientRect(window, &client));
    LPARAM at = MAKELPARAM((int)(book.x * client.right / scene.width), (int)(book.y * client.bottom / scene.height));
    PostMessageW(window, WM_MOUSEMOVE, 0, at);
    PostMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, at);
    PostMessageW(window, WM_LBUTTONUP, 0, at);
    ASSERT_TRUE(WaitFor(log, "found.png\"", 30000)) << ReadText(log);
    Picture found;
    ASSERT_TRUE(ReadPng(after, &found));
    // The book faded out and the background shows where it was (below the cursor at its centre);
    // the cup stays.
    EXPECT_LT(FindColour(found, SceneElement("book").color, 12).count, book.count / 20);
    const uint32_t where = found.At((uint32_t)book.x, (uint32_t)book.y + 40);
    EXPECT_TRUE(OnSceneBackground(where)) << std::hex << where;
    EXPECT_GT(FindColour(found, SceneElement("cup").color, 12).count, cup.count / 2);

    PostMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(0u, program.Wait(30000));
    std::string text = ReadText(log);
    EXPECT_NE(std::string::npos, text.find("\n# ENDED.")) << text;
    EXPECT_EQ(std::string::npos, text.find("failed")) << text;
    EXPECT_EQ("", ReadText(root + "/box.txt"));
}

namespace {

const uint32_t kBordersColour = 0x302050;  // the built-in borders: 48, 32, 80

// The window of a running program, once there.
HWND FindGameWindow()
{
    HWND window = nullptr;
    for (int t = 0; t < 100 && !window; t++, Sleep(100))
        window = FindWindowW(L"VORTANE_HO_v3", nullptr);
    return window;
}

// Alt+Enter goes down; it comes up (ReleaseAltEnter) at the window there after the switch.
void PressAltEnter(HWND window)
{
    PostMessageW(window, WM_SYSKEYDOWN, VK_RETURN, MAKELPARAM(1, KF_ALTDOWN));
}
void ReleaseAltEnter(HWND window)
{
    PostMessageW(window, WM_SYSKEYUP, VK_RETURN, MAKELPARAM(1, KF_ALTDOWN | KF_UP));
}

// Every item to find shows in a frame.
void ExpectSceneItems(const Picture& frame)
{
    for (const SampleSceneElement& e : SampleSceneElements())
        if (e.pickable) {
            EXPECT_GT(FindColour(frame, e.color, 12).count, 400u) << e.name;
        }
}

// Starts the program on a renderer with a new player and the given captures, and waits for its
// window and the scene.
struct SceneRun {
    std::string root, log;
    Program program;
    HWND window = nullptr;
    bool Start(const std::string& name, const wchar_t* renderer, const std::string& captures,
               const std::string& steps)
    {
        root = std::string(QUALTRO_BINARY_DIR) + "/tests/game/app/" + name;
        std::string error;
        if (!BuildSampleData(root, "", &error))
            return false;
        log = root + "/HiddenObjects.log";
        QFileDeleteA(log.c_str());
        for (size_t from = 0; from < captures.size();) {
            size_t bar = captures.find('|', from);
            QFileDeleteA(captures.substr(from, bar - from).c_str());
            from = bar == std::string::npos ? captures.size() : bar + 1;
        }
        std::error_code ignored;
        std::filesystem::remove_all(std::filesystem::u8path(root + "/appdata"), ignored);
        if (!program.Start(root, root + "/box.txt", captures, renderer, steps))
            return false;
        window = FindGameWindow();
        return window != nullptr && program.PlayFromTitle();
    }
    std::string Options() const
    {
        return ReadText(root + "/appdata/Zoveze Raravud HiddenObjects/HiddenObjects.v3.options.sav");
    }
};

}  // namespace

// Alt+Enter to full screen and back, twice, then once more: each frame after a switch shows the
// scene over the whole display, the game goes on, and the options keep the mode last in force,
// which the next start makes again.
TEST(GameProgram, AltEnterSwitchesToFullScreenAndBackOnBothRenderers)
{
    const wchar_t* renderers[2] = {L"DX9", L"GL"};
    for (const wchar_t* renderer : renderers) {
        SCOPED_TRACE(renderer == renderers[0] ? "DX9" : "GL");
        SceneRun run;
        std::string base = std::string(QUALTRO_BINARY_DIR) + "/tests/game/app/program_switch/display_";
        std::string captures, steps;
        for (int n = 0; n <= 5; n++) {
            captures += (n ? "|" : "") + base + std::to_string(n) + ".png";
            steps += n ? "|display " + std::to_string(n) : "object scene";
        }
        ASSERT_TRUE(run.Start("program_switch", renderer, captures, steps));
        ASSERT_TRUE(WaitFor(run.log, "display_0.png\"", 90000)) << ReadText(run.log);
        for (int n = 1; n <= 5; n++) {
            SCOPED_TRACE(n);
            bool fullscreen = n % 2 == 1;
            PressAltEnter(run.window);
            std::string file = base + std::to_string(n) + ".png";
            ASSERT_TRUE(WaitFor(run.log, std::to_string(n) + ".png\"", 30000)) << ReadText(run.log);
            EXPECT_EQ((DWORD)STILL_ACTIVE, run.program.Wait(0));
            run.window = FindGameWindow();  // OpenGL's is made anew
            ASSERT_NE(nullptr, run.window);
            ReleaseAltEnter(run.window);
            LONG_PTR style = GetWindowLongPtrW(run.window, GWL_STYLE);
            EXPECT_EQ(fullscreen, (style & WS_CAPTION) == 0) << std::hex << style;
            RECT client;
            ASSERT_TRUE(GetClientRect(run.window, &client));
            Picture frame;
            ASSERT_TRUE(ReadPng(file, &frame));
            // The frame is the whole client area: the display's mode in full screen.
            EXPECT_EQ((uint32_t)client.right, frame.width);
            EXPECT_EQ((uint32_t)client.bottom, frame.height);
            if (fullscreen) {
                EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), client.right);
                EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), client.bottom);
                // The 4:3 scene on a 5:4 display: borders above and below it.
                EXPECT_TRUE(Near(kBordersColour, frame.At(frame.width / 2, 2), 8)) << std::hex << frame.At(frame.width / 2, 2);
                EXPECT_TRUE(Near(kBordersColour, frame.At(frame.width / 2, frame.height - 3), 8));
            }
            ExpectSceneItems(frame);
        }
        PostMessageW(run.window, WM_CLOSE, 0, 0);
        EXPECT_EQ(0u, run.program.Wait(30000));
        std::string text = ReadText(run.log);
        EXPECT_EQ(std::string::npos, text.find("failed")) << text;
        EXPECT_EQ(1, OptionValue(run.Options(), "ENABLE_FULLSCREEN")) << run.Options();

        // The saved full screen is made again at the next start.
        Program again;
        ASSERT_TRUE(again.Start(run.root, run.root + "/box.txt", "", renderer));
        ASSERT_TRUE(WaitFor(run.log, "# CHiddenObjectsWorld::LoadWorld - ENDED.", 60000)) << ReadText(run.log);
        HWND window = FindGameWindow();
        ASSERT_NE(nullptr, window);
        EXPECT_EQ(0, GetWindowLongPtrW(window, GWL_STYLE) & WS_CAPTION);
        PostMessageW(window, WM_CLOSE, 0, 0);
        EXPECT_EQ(0u, again.Wait(30000));
        EXPECT_EQ(1, OptionValue(run.Options(), "ENABLE_FULLSCREEN"));
    }
}

// A switch that fails once made is logged, the window comes back and the game goes on; the
// options keep the window.
TEST(GameProgram, AFailedSwitchReturnsToTheWindow)
{
    const wchar_t* renderers[2] = {L"DX9", L"GL"};
    for (const wchar_t* renderer : renderers) {
        SCOPED_TRACE(renderer == renderers[0] ? "DX9" : "GL");
        SetEnvironmentVariableW(L"QUALTRO_REFUSE_SWITCH", L"1");
        SceneRun run;
        std::string shot = std::string(QUALTRO_BINARY_DIR) + "/tests/game/app/program_refused/after.png";
        bool started = run.Start("program_refused", renderer, shot, "release 1");
        SetEnvironmentVariableW(L"QUALTRO_REFUSE_SWITCH", nullptr);
        ASSERT_TRUE(started);
        ASSERT_TRUE(WaitFor(run.log, "# CHiddenObjectsWorld::LoadWorld - ENDED.", 60000)) << ReadText(run.log);
        PressAltEnter(run.window);
        ASSERT_TRUE(WaitFor(run.log, "# CManagedWorld::SwitchFullscreen failed! the switch was refused (full screen",
                            30000))
            << ReadText(run.log);
        // The window comes back (OpenGL's is made anew once more).
        for (int t = 0; t < 100; t++, Sleep(100)) {
            run.window = FindGameWindow();
            if (run.window && (GetWindowLongPtrW(run.window, GWL_STYLE) & WS_CAPTION))
                break;
        }
        ASSERT_NE(nullptr, run.window);
        ReleaseAltEnter(run.window);
        // Frames go on in the window: a click's capture comes.
        PostMessageW(run.window, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
        ASSERT_TRUE(WaitFor(run.log, "after.png\"", 30000)) << ReadText(run.log);
        EXPECT_EQ((DWORD)STILL_ACTIVE, run.program.Wait(0));
        EXPECT_NE(0, GetWindowLongPtrW(run.window, GWL_STYLE) & WS_CAPTION);
        Picture frame;
        ASSERT_TRUE(ReadPng(shot, &frame));
        RECT client;
        ASSERT_TRUE(GetClientRect(run.window, &client));
        EXPECT_EQ((uint32_t)client.right, frame.width);
        EXPECT_EQ((uint32_t)client.bottom, frame.height);
        PostMessageW(run.window, WM_CLOSE, 0, 0);
        EXPECT_EQ(0u, run.program.Wait(30000));
        EXPECT_EQ(0, OptionValue(run.Options(), "ENABLE_FULLSCREEN")) << run.Options();
        EXPECT_EQ(std::string::npos, ReadText(run.log).find("could not be restored"));
    }
}

// A window resized to another shape shows the whole scene with borders on both renderers, and a
// click where an item is drawn finds that item.
TEST(GameProgram, AResizedWindowDrawsAndPicksInTheSameRectangle)
{
    const wchar_t* renderers[2] = {L"DX9", L"GL"};
    const struct {
        int width, height;
        bool bordersAtSides;
    } sizes[] = {{1200, 600, true}, {640, 700, false}};
    for (const wchar_t* renderer : renderers)
        for (const auto& size : sizes) {
            SCOPED_TRACE(std::string(renderer == renderers[0] ? "DX9 " : "GL ") + std::to_string(size.width) + "x" +
                         std::to_string(size.height));
            SceneRun run;
            std::string base = std::string(QUALTRO_BINARY_DIR) + "/tests/game/app/program_resize/";
            ASSERT_TRUE(run.Start("program_resize", renderer,
                                  base + "scene.png|" + base + "resized.png|" + base + "clicked.png",
                                  "object scene|display 1|release 2"));
            ASSERT_TRUE(WaitFor(run.log, "scene.png\"", 90000)) << ReadText(run.log);
            LONG_PTR style = GetWindowLongPtrW(run.window, GWL_STYLE);
            RECT outer = {0, 0, size.width, size.height};
            AdjustWindowRect(&outer, (DWORD)style, FALSE);
            SetWindowPos(run.window, nullptr, 0, 0, outer.right - outer.left, outer.bottom - outer.top,
                         SWP_NOMOVE | SWP_NOZORDER);
            ASSERT_TRUE(WaitFor(run.log, "resized.png\"", 30000)) << ReadText(run.log);
            RECT client;
            ASSERT_TRUE(GetClientRect(run.window, &client));
            ASSERT_EQ(size.width, client.right);
            ASSERT_EQ(size.height, client.bottom);
            Picture frame;
            ASSERT_TRUE(ReadPng(base + "resized.png", &frame));
            ASSERT_EQ((uint32_t)size.width, frame.width);
            ASSERT_EQ((uint32_t)size.height, frame.height);
            // Borders where the window's shape leaves room beside the 4:3 scene.
            const uint32_t w = frame.width, h = frame.height;
            const uint32_t edges[2][2][2] = {{{w / 2, 2}, {w / 2, h - 3}}, {{2, h / 2}, {w - 3, h / 2}}};
            for (const auto& at : edges[size.bordersAtSides ? 1 : 0])
                EXPECT_TRUE(Near(kBordersColour, frame.At(at[0], at[1]), 8)) << at[0] << "," << at[1] << ": "
                                                                              << std::hex << frame.At(at[0], at[1]);
            for (const auto& at : edges[size.bordersAtSides ? 0 : 1])
                EXPECT_FALSE(Near(kBordersColour, frame.At(at[0], at[1]), 8)) << at[0] << "," << at[1];

            // A click on the clock where it is drawn takes the clock, not the cup.
            const Blob clock = FindColour(frame, SceneElement("clock").color, 12);
            const Blob cup = FindColour(frame, SceneElement("cup").color, 12);
            ASSERT_GT(clock.count, 200u);
            ASSERT_GT(cup.count, 200u);
            LPARAM at = MAKELPARAM((int)clock.x, (int)clock.y);
            PostMessageW(run.window, WM_MOUSEMOVE, 0, at);
            PostMessageW(run.window, WM_LBUTTONDOWN, MK_LBUTTON, at);
            PostMessageW(run.window, WM_LBUTTONUP, 0, at);
            ASSERT_TRUE(WaitFor(run.log, "clicked.png\"", 30000)) << ReadText(run.log);
            Picture clicked;
            ASSERT_TRUE(ReadPng(base + "clicked.png", &clicked));
            EXPECT_LT(FindColour(clicked, SceneElement("clock").color, 12).count, clock.count / 20);
            EXPECT_GT(FindColour(clicked, SceneElement("cup").color, 12).count, cup.count / 2);

            PostMessageW(run.window, WM_CLOSE, 0, 0);
            EXPECT_EQ(0u, run.program.Wait(30000));
            EXPECT_EQ(std::string::npos, ReadText(run.log).find("failed")) << ReadText(run.log);
        }
}

// A saved full screen that cannot be made (refused through the seam) starts the game in a window,
// which the options keep from then on.
TEST(GameProgram, ASavedFullScreenThatCannotBeMadeStartsInAWindow)
{
    const wchar_t* renderers[2] = {L"DX9", L"GL"};
    for (const wchar_t* renderer : renderers) {
        SCOPED_TRACE(renderer == renderers[0] ? "DX9" : "GL");
        std::string root = std::string(QUALTRO_BINARY_DIR) + "/tests/game/app/program_refused_start";
        std::string error;
        ASSERT_TRUE(BuildSampleData(root, "", &error)) << error;
        std::string options = root + "/appdata/Zoveze Raravud HiddenObjects/HiddenObjects.v3.options.sav";
        std::string saved = OptionsForm(1, 1, 0, 100, 100, 127);
        QCreateDirectoryW(QUtf8ToUtf16(root + "/appdata").c_str());
        QCreateDirectoryW(QUtf8ToUtf16(root + "/appdata/Zoveze Raravud HiddenObjects").c_str());
        ASSERT_TRUE(WriteWholeFile(options, saved.data(), saved.size()));
        std::string log = root + "/HiddenObjects.log", capture = root + "/loading.png";
        QFileDeleteA(log.c_str());
        QFileDeleteA(capture.c_str());
        QFileDeleteA((root + "/box.txt").c_str());
        SetEnvironmentVariableW(L"QUALTRO_REFUSE_SWITCH", L"1");
        Program program;
        bool started = program.Start(root, root + "/box.txt", capture, renderer);
        SetEnvironmentVariableW(L"QUALTRO_REFUSE_SWITCH", nullptr);
        ASSERT_TRUE(started);
        ASSERT_TRUE(WaitFor(log, "# CHiddenObjectsWorld::LoadWorld - ENDED.", 60000)) << ReadText(log);
        EXPECT_NE(std::string::npos, ReadText(log).find("# CManagedWorld::Load: the full screen was refused"))
            << ReadText(log);
        // The options keep the window at once, the rest as they were: a start that dies now still
        // leaves the next one a window.
        EXPECT_NE(std::string::npos, ReadText(log).find("full screen could not start, the options keep the window"))
            << ReadText(log);
        EXPECT_EQ(OptionsForm(0, 1, 0, 100, 100, 127), ReadText(options));
        HWND window = FindGameWindow();
        ASSERT_NE(nullptr, window);
        EXPECT_NE(0, GetWindowLongPtrW(window, GWL_STYLE) & WS_CAPTION);
        RECT client;
        ASSERT_TRUE(GetClientRect(window, &client));
        Picture frame;
        ASSERT_TRUE(ReadPng(capture, &frame));
        EXPECT_EQ((uint32_t)client.right, frame.width);
        EXPECT_EQ((uint32_t)client.bottom, frame.height);
        PostMessageW(window, WM_CLOSE, 0, 0);
        EXPECT_EQ(0u, program.Wait(30000));
        EXPECT_EQ(0, OptionValue(ReadText(options), "ENABLE_FULLSCREEN")) << ReadText(options);
        EXPECT_EQ("", ReadText(root + "/box.txt"));
    }
}

namespace {

// Mean colour of a square of a capture.
struct MeanColour {
    double r = 0.0, g = 0.0, b = 0.0;
    double Distance(const MeanColour& o) const
    {
        return std::fabs(r - o.r) + std::fabs(g - o.g) + std::fabs(b - o.b);
    }
};

MeanColour MeanAround(const Picture& p, double x, double y, double half)
{
    MeanColour m;
    size_t n = 0;
    for (double py = std::max(0.0, y - half); py <= y + half && py < p.height; py++)
        for (double px = std::max(0.0, x - half); px <= x + half && px < p.width; px++, n++) {
            const uint32_t c = p.At((uint32_t)px, (uint32_t)py);
            m.r += (c >> 16) & 0xFF;
            m.g += (c >> 8) & 0xFF;
            m.b += c & 0xFF;
        }
    if (n) {
        m.r /= (double)n;
        m.g /= (double)n;
        m.b /= (double)n;
    }
    return m;
}

}  // namespace

TEST(GameProgram, TheLanternsPulseChangesItsPixelsFromFrameToFrame)
{
    std::string root = std::string(QUALTRO_BINARY_DIR) + "/tests/game/app/program_pulse";
    std::string error;
    ASSERT_TRUE(BuildSampleData(root, "", &error)) << error;
    std::string log = root + "/HiddenObjects.log";
    // Three frames a quarter of the lantern's period apart: whatever its phase, two of them differ
    // by at least half its swing.
    const std::string frames[3] = {root + "/pulse_0.png", root + "/pulse_1.png", root + "/pulse_2.png"};
    for (const std::string& file : {log, frames[0], frames[1], frames[2]})
        QFileDeleteA(file.c_str());
    std::error_code ignored;
    std::filesystem::remove_all(std::filesystem::u8path(root + "/appdata"), ignored);

    const SampleSceneElement& lantern = SceneElement("lantern");
    ASSERT_EQ("lantern", lantern.name);
    const float quarter = lantern.effectPeriod * 30.0f / 4.0f;
    const std::string later = "ticks " + std::to_string((int)quarter);
    Program program;
    ASSERT_TRUE(program.Start(root, root + "/box.txt", frames[0] + "|" + frames[1] + "|" + frames[2], nullptr,
                              "object scene|" + later + "|" + later));
    ASSERT_TRUE(program.PlayFromTitle()) << ReadText(program.timesLog);
    ASSERT_TRUE(WaitFor(log, "pulse_2.png\"", 90000)) << ReadText(log);
    Picture pictures[3];
    for (int i = 0; i < 3; i++)
        ASSERT_TRUE(ReadPng(frames[i], &pictures[i])) << i;
    // The key's and the vase's centres place the scene's units on the capture.
    const SampleSceneElement& key = SceneElement("key");
    const SampleSceneElement& vase = SceneElement("vase");
    const Blob keyBlob = FindColour(pictures[0], key.color, 12), vaseBlob = FindColour(pictures[0], vase.color, 12);
    ASSERT_GT(keyBlob.count, 400u);
    ASSERT_GT(vaseBlob.count, 400u);
    const double sx = (vaseBlob.x - keyBlob.x) / (vase.x - key.x), sy = (vaseBlob.y - keyBlob.y) / (vase.y - key.y);
    const double lanternX = keyBlob.x + (lantern.x - key.x) * sx, lanternY = keyBlob.y + (lantern.y - key.y) * sy;
    const double half = 8.0 * sx;
    MeanColour lanterns[3], keys[3];
    for (int i = 0; i < 3; i++) {
        lanterns[i] = MeanAround(pictures[i], lanternX, lanternY, half);
        keys[i] = MeanAround(pictures[i], keyBlob.x, keyBlob.y, half);
    }
    double change = 0.0;
    for (int i = 0; i < 3; i++)
        for (int j = i + 1; j < 3; j++) {
            change = std::max(change, lanterns[i].Distance(lanterns[j]));
            // The key has no effect: its centre stays as it is.
            EXPECT_LT(keys[i].Distance(keys[j]), 12.0) << i << " " << j;
        }
    EXPECT_GT(change, 45.0);

    HWND window = FindWindowW(L"VORTANE_HO_v3", nullptr);
    ASSERT_NE(nullptr, window);
    PostMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(0u, program.Wait(30000));
    std::string text = ReadText(log);
    EXPECT_EQ(3, Count(text, "# Frame captured: ")) << text;
    EXPECT_EQ(std::string::npos, text.find("failed")) << text;
}
