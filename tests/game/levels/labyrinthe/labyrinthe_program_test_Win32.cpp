// The sample game's maze under Wine, in one run of the program: the door of the hidden-object
// scene leads to it, the arrow keys sent to the window solve it, and the game goes back to the
// scene; the frames are read back at each point.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "tests/game/support/GameProgram_Win32.h"
#include "tools/sampledata/SampleData.h"

namespace {

const SampleSceneElement& Element(const std::vector<SampleSceneElement>& elements, const char* name)
{
    for (const SampleSceneElement& e : elements)
        if (e.name == name)
            return e;
    return elements[0];
}

// Other program tests may run their own game at the same time: this one starts its game with an
// argument (no single-instance check) and talks to the window of its own process.
struct OwnProgram : Program {
    bool StartOwn(const std::string& folder, const std::string& capture, const std::string& steps)
    {
        SetEnvironmentVariableW(L"QUALTRO_TRACE_LOG", L"1");
        SetEnvironmentVariableW(L"QUALTRO_RENDERER", nullptr);
        SetEnvironmentVariableW(L"QUALTRO_MESSAGEBOX_LOG", Wide(folder + "/box.txt").c_str());
        SetEnvironmentVariableW(L"QUALTRO_CAPTURE_PNG", Wide(capture).c_str());
        SetEnvironmentVariableW(L"QUALTRO_CAPTURE_STEP", Wide(steps).c_str());
        SetEnvironmentVariableW(L"APPDATA", Wide(folder + "/appdata").c_str());
        timesLog = folder + "/times.log";
        QFileDeleteA(timesLog.c_str());
        SetEnvironmentVariableW(L"QUALTRO_TIMES_LOG", Wide(timesLog).c_str());
        std::wstring exe = Wide(HIDDENOBJECTS_EXE);
        std::wstring commandLine = L"\"" + exe + L"\" maze";
        STARTUPINFOW si = {};
        si.cb = sizeof(si);
        std::wstring cwd = Wide(folder);
        const bool started = CreateProcessW(exe.c_str(), &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr,
                                            cwd.c_str(), &si, &pi) != FALSE;
        SetEnvironmentVariableW(L"QUALTRO_TIMES_LOG", nullptr);
        return started;
    }
};

struct WindowOfProcess {
    DWORD process;
    HWND window;
};

BOOL CALLBACK MatchWindow(HWND window, LPARAM data)
{
    auto* match = reinterpret_cast<WindowOfProcess*>(data);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    wchar_t name[64] = {};
    GetClassNameW(window, name, 64);
    if (owner == match->process && std::wstring(name) == L"VORTANE_HO_v3") {
        match->window = window;
        return FALSE;
    }
    return TRUE;
}

HWND FindGameWindow(DWORD process)
{
    WindowOfProcess match = {process, nullptr};
    for (int t = 0; t < 200 && !match.window; t++, Sleep(100))
        EnumWindows(MatchWindow, reinterpret_cast<LPARAM>(&match));
    return match.window;
}

void ClickAt(HWND window, const Picture& frame, double x, double y)
{
    RECT client;
    GetClientRect(window, &client);
    const LPARAM at = MAKELPARAM((int)(x * client.right / frame.width), (int)(y * client.bottom / frame.height));
    PostMessageW(window, WM_MOUSEMOVE, 0, at);
    PostMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, at);
    PostMessageW(window, WM_LBUTTONUP, 0, at);
}

void PressKey(HWND window, WPARAM key)
{
    PostMessageW(window, WM_KEYDOWN, key, 1);
    Sleep(100);
    PostMessageW(window, WM_KEYUP, key, (LPARAM)0xC0000001);
}

}  // namespace

TEST(LabyrintheProgram, TheMazeBehindTheDoorIsSolvedByArrowKeysAndTheSceneComesBack)
{
    const std::string root = std::string(QUALTRO_BINARY_DIR) + "/tests/game/levels/labyrinthe/program_maze";
    std::string error;
    ASSERT_TRUE(BuildSampleData(root, "", &error)) << error;
    const std::string log = root + "/HiddenObjects.log";
    const std::string scenePng = root + "/scene.png", mazePng = root + "/maze.png", backPng = root + "/back.png";
    for (const std::string& f : {log, scenePng, mazePng, backPng})
        QFileDeleteA(f.c_str());
    std::error_code ignored;
    std::filesystem::remove_all(std::filesystem::u8path(root + "/appdata"), ignored);
    OwnProgram program;
    ASSERT_TRUE(program.StartOwn(root, scenePng + "|" + mazePng + "|" + backPng, "object scene|object labyrinthe|ticks 300"));
    HWND window = FindGameWindow(program.pi.dwProcessId);
    ASSERT_NE(nullptr, window);
    ASSERT_TRUE(program.PlayFromTitle()) << ReadText(program.timesLog);

    // The scene with its door.
    ASSERT_TRUE(WaitFor(log, "scene.png\"", 90000)) << ReadText(log);
    Picture scene;
    ASSERT_TRUE(ReadPng(scenePng, &scene));
    const Blob door = FindColour(scene, Element(SampleSceneElements(), kSampleLabyrintheDoor).color, 10);
    ASSERT_GT(door.count, 400u);
    ClickAt(window, scene, door.x, door.y);

    // The maze: the board, the token on its first cell and the arrows.
    ASSERT_TRUE(WaitFor(log, "maze.png\"", 30000)) << ReadText(log);
    Picture maze;
    ASSERT_TRUE(ReadPng(mazePng, &maze));
    const std::vector<SampleSceneElement>& elements = SampleLabyrintheElements();
    const Blob token = FindColour(maze, Element(elements, "token").color, 12);
    ASSERT_GT(token.count, 300u);
    const double sx = maze.width / 1024.0, sy = maze.height / 768.0;
    const float cell = kSampleLabyrintheCell;
    const size_t columns = SampleLabyrintheRows()[0].size(), rows = SampleLabyrintheRows().size();
    EXPECT_NEAR(token.x / sx, kSampleLabyrintheBoardX - cell * (float)columns / 2 + 1.5f * cell, 4.0);
    EXPECT_NEAR(token.y / sy, kSampleLabyrintheBoardY - cell * (float)rows / 2 + 1.5f * cell, 4.0);
    EXPECT_GT(FindColour(maze, Element(elements, "arrow_right").color, 10).count, 300u);
    EXPECT_GT(FindColour(maze, 0xF0D020, 12).count, 300u);   // the star of the goal
    EXPECT_LT(FindColour(maze, Element(SampleSceneElements(), kSampleLabyrintheDoor).color, 6).count, 50u);

    // Right over the switch, down to the open gate, left through it onto the star.
    for (WPARAM key : {(WPARAM)VK_RIGHT, (WPARAM)VK_DOWN, (WPARAM)VK_LEFT}) {
        PressKey(window, key);
        Sleep(1200);
    }
    ASSERT_TRUE(WaitFor(log, "back.png\"", 60000)) << ReadText(log);
    Picture back;
    ASSERT_TRUE(ReadPng(backPng, &back));
    EXPECT_GT(FindColour(back, Element(SampleSceneElements(), kSampleLabyrintheDoor).color, 10).count, 400u);
    EXPECT_LT(FindColour(back, Element(elements, "token").color, 6).count, 50u);

    PostMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(0u, program.Wait(30000));
    const std::string text = ReadText(log);
    EXPECT_NE(std::string::npos, text.find("\n# ENDED.")) << text;
    EXPECT_EQ(std::string::npos, text.find("failed")) << text;
    EXPECT_EQ("", ReadText(root + "/box.txt"));
}
