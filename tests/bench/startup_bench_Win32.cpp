// Start-up of the game program under Wine beside the bare Direct3D 9 program (bare_d3d9), one
// after the other in each iteration:
// - start: from launch to the first frame of the sample's title screen, less the sample's designed time
//   (splash pictures, intro video and the screen transitions of the start-up, all at their set
//   lengths), over the bare program's launch to its first frame;
// - memory: the game's peak working set once the title shows, over the bare program's holding
//   textures of the same decoded size as the game's at that frame, in units of that size.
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
#include <map>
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

const TimeLine* FindTime(const std::vector<TimeLine>& lines, const std::string& first, const std::string& second)
{
    for (const TimeLine& t : lines)
        if (t.words[0] == first && (second.empty() || (t.words.size() > 1 && t.words[1] == second)))
            return &t;
    return nullptr;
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
                 std::vector<TimeLine>* lines)
    {
        for (DWORD t = 0; t < ms; t += 20) {
            *lines = ReadTimes(times);
            if (FindTime(*lines, first, second))
                return true;
            if (WaitForSingleObject(pi.hProcess, 20) == WAIT_OBJECT_0)
                return false;
        }
        return false;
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
// - the two fades of the captured screen the world waits for before it loads (after the splash
//   screens, and before the scene is made): the screenshot's fade, 1.0 / 0.075 ticks of 1/30 s each;
// - the main script's half-second wait before it loads the profile (scripts/main.brix).
constexpr double kSplashSeconds = 2.0 + 2.0;
constexpr double kCaptureFadeSeconds = 1.0 / 0.075 / 30.0;
constexpr double kMainScriptWaitSeconds = 0.5;

double DesignedSeconds(const std::vector<TimeLine>& game)
{
    const TimeLine* splash = FindTime(game, "state", "1");
    const TimeLine* load = FindTime(game, "state", "5");
    double shown = splash && load ? (load->us - splash->us) / 1e6 : 0.0;
    return std::min(shown, kSplashSeconds) + 2 * kCaptureFadeSeconds + kMainScriptWaitSeconds;
}

struct Run {
    double seconds = 0.0;        // launch to the first frame
    double designed = 0.0;       // designed time inside it
    double launch = 0.0;         // launch to the program's first line
    size_t peak = 0;             // peak working set once shown
    unsigned long long textures = 0;  // decoded texture bytes at the first frame
};

std::string g_root;

bool PrepareSample(std::string* error)
{
    if (!g_root.empty())
        return true;
    std::string root = std::string(QUALTRO_BINARY_DIR) + "/tests/bench/startup";
    if (!BuildSampleData(root, "", error))
        return false;
    g_root = root;
    return true;
}

bool RunGame(Run* run, std::string* error)
{
    const std::string times = g_root + "/game_times.txt";
    QFileDeleteA(times.c_str());
    // A new player each time: nothing saved by an earlier run.
    std::error_code ignored;
    std::filesystem::remove_all(std::filesystem::u8path(g_root + "/appdata"), ignored);
    SetEnvironmentVariableW(L"APPDATA", Wide(g_root + "/appdata").c_str());
    SetEnvironmentVariableW(L"QUALTRO_TRACE_LOG", nullptr);
    SetEnvironmentVariableW(L"QUALTRO_CAPTURE_PNG", nullptr);
    SetEnvironmentVariableW(L"QUALTRO_MESSAGEBOX_LOG", Wide(g_root + "/box.txt").c_str());
    SetEnvironmentVariableW(L"QUALTRO_TIMES_LOG", Wide(times).c_str());
    // QUALTRO_STARTUP_GAME names another build of the program to measure (to compare two builds).
    const char* other = std::getenv("QUALTRO_STARTUP_GAME");
    Child game;
    if (!game.Start(other && other[0] ? other : HIDDENOBJECTS_EXE, "", g_root)) {
        *error = "the game did not start";
        return false;
    }
    std::vector<TimeLine> lines;
    if (!game.WaitFor(times, "shown", "menu", 120000, &lines)) {
        *error = "the game never showed its title: " + ReadText(times);
        return false;
    }
    Sleep(1000);  // the title's first second counts too
    run->peak = game.PeakWorkingSet();
    const TimeLine* shown = FindTime(lines, "shown", "menu");
    run->seconds = (shown->us - game.launched) / 1e6;
    run->textures = shown->words.size() > 2 ? std::strtoull(shown->words[2].c_str(), nullptr, 10) : 0;
    run->designed = DesignedSeconds(lines);
    if (const TimeLine* started = FindTime(lines, "started", ""))
        run->launch = (started->us - game.launched) / 1e6;
    SetEnvironmentVariableW(L"QUALTRO_TIMES_LOG", nullptr);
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
    double game = 0, designed = 0, bare = 0, gameLaunch = 0, bareLaunch = 0, gamePeak = 0, barePeak = 0,
           transformedPeak = 0, textures = 0;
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
