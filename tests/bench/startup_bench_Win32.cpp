// Start-up of the game program under Wine beside the bare Direct3D 9 program (bare_d3d9), one
// after the other in each iteration:
// - start: a returning player's way to the first frame of the sample scene, less the sample's
//   designed time (splash pictures, intro video, the screen transitions and the main script's wait,
//   all at their set lengths), over the bare program's launch to its first frame. The time the
//   title waits for the player is not counted: the start is from launch to the title's first frame,
//   then from the player's last click on the title (play, and the profile's row when the title
//   lists the profiles) to the scene's first frame; the times file stamps both frames and the clicks.
//   The returning player's saves come from one newcomer's run (play, a profile named, the scene,
//   the window closed) before the iterations;
// - memory: the game's peak working set a second after the scene shows, over the bare program's
//   holding textures of the same decoded size as the game's at the scene's first frame, in units of
//   that size.
// The goals: start ratio at most 2, memory excess at most 4 texture sizes. The bare program also
// runs drawing its quads through the fixed-function transform from managed vertex and index
// buffers, as the game's renderer draws its screen objects; the excess over that run is the part
// the game's own work adds.
#include <benchmark/benchmark.h>

#include <windows.h>
#include <psapi.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "QualtroUtils/UtilsFile.h"
#include "QualtroUtils/UtilsString.h"
#include "tools/sampledata/SampleData.h"

namespace {

std::wstring Wide(const std::string& s)
{
    std::u16string u = QUtf8ToUtf16(s);
    return std::wstring(u.begin(), u.end());
}

long long NowMicroseconds()
{
    LARGE_INTEGER now, frequency;
    QueryPerformanceCounter(&now);
    QueryPerformanceFrequency(&frequency);
    const long long f = frequency.QuadPart > 0 ? frequency.QuadPart : 1;
    return now.QuadPart / f * 1000000 + now.QuadPart % f * 1000000 / f;
}

std::string ReadText(const std::string& path)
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

// One line of a times file: its time and the words after it.
struct TimeLine {
    long long us = 0;
    std::vector<std::string> words;
};

std::vector<TimeLine> ReadTimes(const std::string& path)
{
    std::vector<TimeLine> lines;
    std::istringstream in(ReadText(path));
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        TimeLine t;
        if (!(words >> t.us))
            continue;
        std::string w;
        while (words >> w)
            t.words.push_back(w);
        if (!t.words.empty())
            lines.push_back(t);
    }
    return lines;
}

// The first line of those words at or after the time since.
const TimeLine* FindTime(const std::vector<TimeLine>& lines, const std::string& first, const std::string& second,
                         long long since = 0)
{
    for (const TimeLine& t : lines)
        if (t.us >= since && t.words[0] == first &&
            (second.empty() || (t.words.size() > 1 && t.words[1] == second)))
            return &t;
    return nullptr;
}

// The last button release before the time until, null when none.
const TimeLine* LastRelease(const std::vector<TimeLine>& lines, long long until)
{
    const TimeLine* last = nullptr;
    for (const TimeLine& t : lines)
        if (t.us < until && t.words[0] == "release")
            last = &t;
    return last;
}

struct Child {
    PROCESS_INFORMATION pi = {};
    long long launched = 0;

    bool Start(const std::string& exe, const std::string& arguments, const std::string& folder)
    {
        std::wstring wexe = Wide(exe);
        std::wstring commandLine = L"\"" + wexe + L"\"" + (arguments.empty() ? L"" : L" " + Wide(arguments));
        STARTUPINFOW si = {};
        si.cb = sizeof(si);
        std::wstring cwd = Wide(folder);
        launched = NowMicroseconds();
        return CreateProcessW(wexe.c_str(), &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, cwd.c_str(), &si,
                              &pi) != FALSE;
    }
    // Waits up to ms for a line of the times file; false when the process ended first or the
    // time ran out.
    bool WaitFor(const std::string& times, const std::string& first, const std::string& second, DWORD ms,
                 std::vector<TimeLine>* lines, long long since = 0)
    {
        for (DWORD t = 0; t < ms; t += 20) {
            *lines = ReadTimes(times);
            if (FindTime(*lines, first, second, since))
                return true;
            if (WaitForSingleObject(pi.hProcess, 20) == WAIT_OBJECT_0)
                return false;
        }
        return false;
    }
    // The program's visible top-level window, null when it has none.
    HWND Window() const
    {
        struct Search {
            DWORD process;
            HWND found;
        } search = {pi.dwProcessId, nullptr};
        EnumWindows(
            [](HWND hwnd, LPARAM param) -> BOOL {
                Search* s = reinterpret_cast<Search*>(param);
                DWORD process = 0;
                GetWindowThreadProcessId(hwnd, &process);
                if (process != s->process || !IsWindowVisible(hwnd))
                    return TRUE;
                s->found = hwnd;
                return FALSE;
            },
            reinterpret_cast<LPARAM>(&search));
        return search.found;
    }
    // A left click at a point of the 1024 x 768 design, scaled to the window's client area.
    bool Click(float x, float y) const
    {
        HWND window = Window();
        RECT client;
        if (!window || !GetClientRect(window, &client))
            return false;
        const LPARAM at = MAKELPARAM((int)(x * client.right / 1024.0f), (int)(y * client.bottom / 768.0f));
        PostMessageW(window, WM_MOUSEMOVE, 0, at);
        PostMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, at);
        PostMessageW(window, WM_LBUTTONUP, 0, at);
        return true;
    }
    bool Post(UINT message, WPARAM wParam, LPARAM lParam) const
    {
        HWND window = Window();
        return window && PostMessageW(window, message, wParam, lParam);
    }
    size_t PeakWorkingSet() const
    {
        PROCESS_MEMORY_COUNTERS pmc = {};
        pmc.cb = sizeof(pmc);
        return GetProcessMemoryInfo(pi.hProcess, &pmc, sizeof(pmc)) ? pmc.PeakWorkingSetSize : 0;
    }
    ~Child()
    {
        if (pi.hProcess) {
            TerminateProcess(pi.hProcess, 9);
            WaitForSingleObject(pi.hProcess, 10000);
            CloseHandle(pi.hProcess);
            CloseHandle(pi.hThread);
        }
    }
};

// The sample's designed start-up time in seconds, the parts of the start that only wait on the
// game clock:
// - the splash screens: the picture (SPLASHSCREENS_TIME_SEC 2.0 of the built-in settings) and the
//   intro video (2 seconds); the time they were on the screen (from the first frame of the world's
//   splash state to the first of its load state), at most their designed length;
// - the fades of the captured screen the world waits for before it loads: one at each entry to the
//   world's load, language and object-change-end states (the world's load, the title, the scene),
//   each 1.0 / 0.075 ticks of 1/30 s;
// - the main script's half-second wait before it loads the title (scripts/main.brix).
constexpr double kSplashSeconds = 2.0 + 2.0;
constexpr double kCaptureFadeSeconds = 1.0 / 0.075 / 30.0;
constexpr double kMainScriptWaitSeconds = 0.5;

double DesignedSeconds(const std::vector<TimeLine>& game)
{
    const TimeLine* splash = FindTime(game, "state", "1");
    const TimeLine* load = FindTime(game, "state", "5");
    double shown = splash && load ? (load->us - splash->us) / 1e6 : 0.0;
    int fades = 0;
    for (const TimeLine& t : game)
        if (t.words[0] == "state" && t.words.size() > 1 &&
            (t.words[1] == "4" || t.words[1] == "5" || t.words[1] == "7"))
            fades++;
    return std::min(shown, kSplashSeconds) + fades * kCaptureFadeSeconds + kMainScriptWaitSeconds;
}

struct Run {
    double seconds = 0.0;        // launch to the first frame (the game: less the player's time)
    double toTitle = 0.0;        // the game's launch to the title's first frame
    double designed = 0.0;       // designed time inside it
    double launch = 0.0;         // launch to the program's first line
    size_t peak = 0;             // peak working set once shown
    unsigned long long textures = 0;  // decoded texture bytes at the first frame
};

namespace fs = std::filesystem;

std::string g_root;

// The returning player's saves, made once by a newcomer's run and copied before each run.
std::string ReturningPlayer()
{
    return g_root + "/returning";
}

std::string AppData()
{
    return g_root + "/appdata";
}

// QUALTRO_STARTUP_GAME names another build of the program to measure (to compare two builds).
std::string GameExe()
{
    const char* other = std::getenv("QUALTRO_STARTUP_GAME");
    return other && other[0] ? other : HIDDENOBJECTS_EXE;
}

bool StartGame(Child* game, const std::string& appData, const std::string& times, std::string* error)
{
    QFileDeleteA(times.c_str());
    SetEnvironmentVariableW(L"APPDATA", Wide(appData).c_str());
    SetEnvironmentVariableW(L"QUALTRO_TRACE_LOG", nullptr);
    SetEnvironmentVariableW(L"QUALTRO_CAPTURE_PNG", nullptr);
    SetEnvironmentVariableW(L"QUALTRO_MESSAGEBOX_LOG", Wide(g_root + "/box.txt").c_str());
    SetEnvironmentVariableW(L"QUALTRO_TIMES_LOG", Wide(times).c_str());
    const bool started = game->Start(GameExe(), "", g_root);
    SetEnvironmentVariableW(L"QUALTRO_TIMES_LOG", nullptr);
    if (!started)
        *error = "the game did not start";
    return started;
}

// The player's part of the title: once it shows, its fade-in, then a click on its play button,
// which the times file stamps as the first button release.
bool ClickPlay(Child& game, const std::string& times, std::vector<TimeLine>* lines, std::string* error)
{
    if (!game.WaitFor(times, "shown", "menu", 120000, lines)) {
        *error = "the game never showed its title: " + ReadText(times);
        return false;
    }
    Sleep(2500);
    if (!game.Click(512.0f, SampleMenuButtonY(0)) || !game.WaitFor(times, "release", "1", 5000, lines)) {
        *error = "the title's play button was not clicked: " + ReadText(times);
        return false;
    }
    return true;
}

bool HasProfile(const std::string& folder)
{
    std::error_code ec;
    for (fs::recursive_directory_iterator it(fs::u8path(folder), ec), end; !ec && it != end; it.increment(ec))
        if (it->path().filename().u8string().find("profile_full") != std::string::npos)
            return true;
    return false;
}

// A newcomer plays once: the play button, a profile named by Enter, the scene, then the window
// closed, which keeps the profile and the options.
bool PrepareReturningPlayer(std::string* error)
{
    std::error_code ignored;
    fs::remove_all(fs::u8path(ReturningPlayer()), ignored);
    const std::string times = g_root + "/newcomer_times.txt";
    Child game;
    std::vector<TimeLine> lines;
    if (!StartGame(&game, ReturningPlayer(), times, error) || !ClickPlay(game, times, &lines, error))
        return false;
    Sleep(1000);
    game.Post(WM_CHAR, 13, 1);
    if (!game.WaitFor(times, "shown", "scene", 60000, &lines)) {
        *error = "the newcomer's game never showed the scene: " + ReadText(times);
        return false;
    }
    Sleep(1000);
    game.Post(WM_CLOSE, 0, 0);
    if (WaitForSingleObject(game.pi.hProcess, 30000) != WAIT_OBJECT_0 || !HasProfile(ReturningPlayer())) {
        *error = "the newcomer's game kept no profile";
        return false;
    }
    return true;
}

bool PrepareSample(std::string* error)
{
    if (!g_root.empty())
        return true;
    g_root = std::string(QUALTRO_BINARY_DIR) + "/tests/bench/startup";
    if (!BuildSampleData(g_root, "", error) || !PrepareReturningPlayer(error)) {
        g_root.clear();
        return false;
    }
    return true;
}

// A returning player's start: launch to the title's first frame, then the play click to the
// scene's first frame; the time on the title before the click is the player's.
bool RunGame(Run* run, std::string* error)
{
    std::error_code ec;
    fs::remove_all(fs::u8path(AppData()), ec);
    fs::copy(fs::u8path(ReturningPlayer()), fs::u8path(AppData()), fs::copy_options::recursive, ec);
    if (ec) {
        *error = "the returning player's saves were not copied: " + ec.message();
        return false;
    }
    const std::string times = g_root + "/game_times.txt";
    Child game;
    std::vector<TimeLine> lines;
    if (!StartGame(&game, AppData(), times, error) || !ClickPlay(game, times, &lines, error))
        return false;
    // With more than one profile slot the play button opens the profiles, where the player's
    // row starts the game; a game that starts leaves the title for the object change.
    const long long play = FindTime(lines, "release", "1")->us;
    if (!game.WaitFor(times, "state", "6", 3000, &lines, play) &&
        (!game.Click(512.0f, kSampleMenuFirstRowY) || !game.WaitFor(times, "release", "2", 5000, &lines))) {
        *error = "the profiles' first row was not clicked: " + ReadText(times);
        return false;
    }
    if (!game.WaitFor(times, "shown", "scene", 60000, &lines)) {
        *error = "the returning player's play never showed the scene: " + ReadText(times);
        return false;
    }
    Sleep(1000);  // the scene's first second counts too
    run->peak = game.PeakWorkingSet();
    const TimeLine* title = FindTime(lines, "shown", "menu");
    const TimeLine* scene = FindTime(lines, "shown", "scene");
    const TimeLine* start = LastRelease(lines, scene->us);
    run->toTitle = (title->us - game.launched) / 1e6;
    run->seconds = run->toTitle + (scene->us - start->us) / 1e6;
    run->textures = scene->words.size() > 2 ? std::strtoull(scene->words[2].c_str(), nullptr, 10) : 0;
    run->designed = DesignedSeconds(lines);
    if (const TimeLine* started = FindTime(lines, "started", ""))
        run->launch = (started->us - game.launched) / 1e6;
    return true;
}

bool RunBare(unsigned long long textureBytes, bool transformed, Run* run, std::string* error)
{
    const std::string times = g_root + "/bare_times.txt";
    QFileDeleteA(times.c_str());
    Child bare;
    const std::string arguments =
        "\"" + times + "\" " + std::to_string(textureBytes) + (transformed ? " transformed" : "");
    if (!bare.Start(BARE_D3D9_EXE, arguments, g_root)) {
        *error = "the bare program did not start";
        return false;
    }
    std::vector<TimeLine> lines;
    if (!bare.WaitFor(times, "presented", "", 60000, &lines)) {
        *error = "the bare program never presented: " + ReadText(times);
        return false;
    }
    Sleep(1000);
    run->peak = bare.PeakWorkingSet();
    run->seconds = (FindTime(lines, "shown", "")->us - bare.launched) / 1e6;
    if (const TimeLine* started = FindTime(lines, "started", ""))
        run->launch = (started->us - bare.launched) / 1e6;
    return true;
}

void BM_StartupAgainstBareDirect3D9(benchmark::State& state)
{
    std::string error;
    if (!PrepareSample(&error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    double game = 0, toTitle = 0, designed = 0, bare = 0, gameLaunch = 0, bareLaunch = 0, gamePeak = 0,
           barePeak = 0, transformedPeak = 0, textures = 0;
    int n = 0;
    for (auto _ : state) {
        Run g, b, t;
        if (!RunGame(&g, &error) || !RunBare(g.textures, false, &b, &error) ||
            !RunBare(g.textures, true, &t, &error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        state.SetIterationTime(g.seconds - g.designed);
        game += g.seconds;
        toTitle += g.toTitle;
        designed += g.designed;
        bare += b.seconds;
        gameLaunch += g.launch;
        bareLaunch += b.launch;
        gamePeak += (double)g.peak;
        barePeak += (double)b.peak;
        transformedPeak += (double)t.peak;
        textures += (double)g.textures;
        n++;
    }
    if (!n)
        return;
    const double MB = 1024.0 * 1024.0;
    state.counters["game_s"] = game / n;
    state.counters["game_to_title_s"] = toTitle / n;
    state.counters["designed_s"] = designed / n;
    state.counters["bare_s"] = bare / n;
    state.counters["game_launch_s"] = gameLaunch / n;
    state.counters["bare_launch_s"] = bareLaunch / n;
    state.counters["start_ratio"] = bare > 0 ? (game - designed) / bare : 0.0;
    state.counters["game_peak_MB"] = gamePeak / n / MB;
    state.counters["bare_peak_MB"] = barePeak / n / MB;
    state.counters["textures_MB"] = textures / n / MB;
    state.counters["bare_transformed_peak_MB"] = transformedPeak / n / MB;
    state.counters["memory_excess_in_textures"] = textures > 0 ? (gamePeak - barePeak) / textures : 0.0;
    state.counters["excess_over_transformed_in_textures"] =
        textures > 0 ? (gamePeak - transformedPeak) / textures : 0.0;
}
BENCHMARK(BM_StartupAgainstBareDirect3D9)->Iterations(3)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace
