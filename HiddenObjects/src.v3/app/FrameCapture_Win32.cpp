#include "HiddenObjects/src.v3/app/FrameCapture.h"

#include <windows.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "HiddenObjects/src.v3/objects/ObjectsBase.h"
#include "HiddenObjects/src.v3/objects/ObjectsManager.h"
#include "HiddenObjects/src.v3/screen/Splashscreens.h"
#include "HiddenObjects/src.v3/screen/Transitions.h"
#include "HiddenObjects/src.v3/world/HiddenObjectsWorld.h"
#include "Qualtro3D/3DEngine.h"
#include "Qualtro3D/3DRefList.h"
#include "Qualtro3D/3DTexture.h"
#include "Qualtro3D/3DTextureRaw.h"
#include "Qualtro3D/3DTimer.h"
#include "Qualtro3D_ToolBox/Screenshot/Screenshot.h"
#include "QualtroUtils/UtilsFile.h"
#include "QualtroUtils/UtilsString.h"

namespace {

constexpr size_t MAX_FRAME_CAPTURES = 32;
// Game time between reaching an "object" or "release" point and its capture, in ticks.
constexpr double SETTLE_TICKS = 30.0;

enum CaptureKind {
    CAPTURE_LOAD_STEP,
    CAPTURE_SPLASH,
    CAPTURE_OBJECT,
    CAPTURE_RELEASE,
    CAPTURE_DISPLAY,
    CAPTURE_TICKS,
};

struct SFrameCapture {
    std::wstring path;
    std::wstring step;
    CaptureKind kind;
    uint32_t number;      // splash, release or display change number (1-based); ticks
    std::string object;   // object name
    bool armed;           // the frame is taken at the next render
    bool reached;         // the point is reached: game time runs towards the capture
    double ticks;
    bool done;
};

std::vector<SFrameCapture> g_captures;
uint32_t g_nReleases = 0;

// Lines about captures that will not be taken, written to the log at the first frame (the log is
// not open yet when the captures are read).
std::vector<std::u16string> g_refusedCaptures;

template <typename... Args>
void NoteRefusedCaptures(const char16_t* format, Args... args)
{
    char16_t line[600];
    StrFormatW(line, 600, format, args...);
    g_refusedCaptures.push_back(line);
}

// Changes of the display seen by the frames: its size drawn into or its full-screen flag.
uint32_t g_nDisplayChanges = 0;
uint32_t g_nLastDisplay = 0;  // width, height and full-screen flag packed; 0 before the first frame

void NoteDisplay(const WorldContext* ctx)
{
    uint32_t display = ((uint32_t)ctx->m_nRealWidth << 16 | ctx->m_nRealHeight) ^ (ctx->m_bFullscreen ? 0x80000000u : 0);
    if (g_nLastDisplay && display != g_nLastDisplay)
        g_nDisplayChanges++;
    g_nLastDisplay = display;
}

// The display switch to refuse (QUALTRO_REFUSE_SWITCH, counted from 1), and the switches made.
uint32_t g_nRefusedSwitch = 0;
uint32_t g_nSwitchesMade = 0;

QSTATUS RefuseSwitchHook(bool)
{
    return ++g_nSwitchesMade == g_nRefusedSwitch ? QS_FAIL : QS_OK;
}

// The first MAX_FRAME_CAPTURES parts of the list; count receives the number of all its parts.
std::vector<std::wstring> SplitCaptureList(const wchar_t* text, size_t* count)
{
    std::vector<std::wstring> parts;
    std::wstring all = text ? text : L"";
    size_t from = 0;
    for (*count = 1;; ++*count) {
        size_t bar = all.find(L'|', from);
        if (parts.size() < MAX_FRAME_CAPTURES)
            parts.push_back(all.substr(from, bar == std::wstring::npos ? std::wstring::npos : bar - from));
        if (bar == std::wstring::npos)
            break;
        from = bar + 1;
    }
    return parts;
}

bool HasPrefix(const std::wstring& text, const wchar_t* prefix)
{
    return text.compare(0, std::wcslen(prefix), prefix) == 0;
}

// The point of a capture; false for a point that names nothing.
bool ParsePoint(SFrameCapture* c)
{
    c->kind = CAPTURE_LOAD_STEP;
    c->number = 0;
    if (HasPrefix(c->step, L"splash ")) {
        c->kind = CAPTURE_SPLASH;
        c->number = (uint32_t)_wtoi(c->step.c_str() + 7);
        return c->number != 0;
    }
    if (HasPrefix(c->step, L"release ")) {
        c->kind = CAPTURE_RELEASE;
        c->number = (uint32_t)_wtoi(c->step.c_str() + 8);
        return c->number != 0;
    }
    if (HasPrefix(c->step, L"display ")) {
        c->kind = CAPTURE_DISPLAY;
        c->number = (uint32_t)_wtoi(c->step.c_str() + 8);
        return c->number != 0;
    }
    if (HasPrefix(c->step, L"ticks ")) {
        c->kind = CAPTURE_TICKS;
        c->number = (uint32_t)_wtoi(c->step.c_str() + 6);
        return c->number != 0;
    }
    if (HasPrefix(c->step, L"object ")) {
        c->kind = CAPTURE_OBJECT;
        c->object = QUtf16ToUtf8(reinterpret_cast<const char16_t*>(c->step.c_str() + 7));
        return !c->object.empty();
    }
    return true;
}

// Start-up times (QUALTRO_TIMES_LOG).
FILE* g_pTimesLog = nullptr;
int32_t g_nTimedState = -1;
std::vector<std::string> g_shownObjects;

void WriteTime(const char* fmt, ...)
{
    if (!g_pTimesLog)
        return;
    LARGE_INTEGER now, frequency;
    QueryPerformanceCounter(&now);
    QueryPerformanceFrequency(&frequency);
    const long long f = frequency.QuadPart > 0 ? frequency.QuadPart : 1;
    const long long us = now.QuadPart / f * 1000000 + now.QuadPart % f * 1000000 / f;
    fprintf(g_pTimesLog, "%lld ", us);
    va_list args;
    va_start(args, fmt);
    vfprintf(g_pTimesLog, fmt, args);
    va_end(args);
    fputc('\n', g_pTimesLog);
    fflush(g_pTimesLog);
}

// Decoded bytes and number of the engine's textures.
void CountTextures(CHiddenObjectsWorld* world, unsigned long long* bytes, unsigned* count)
{
    *bytes = 0;
    *count = 0;
    C3DEngine* engine = world->Get3DEngine();
    C3DRefList* list = engine ? engine->m_plistTextures : nullptr;
    if (!list)
        return;
    FIFONode* cursor = list->GetCurrentNode();
    for (uintptr_t v = list->GetFirst(); v; v = list->GetNext()) {
        const C3DTexture* t = (const C3DTexture*)v;
        *bytes += (unsigned long long)t->GetWidth() * t->GetHeight() * t->GetBitsPerPixel() / 8;
        (*count)++;
    }
    list->SetCurrentNode(cursor);
}

void TimeFrame(CHiddenObjectsWorld* world)
{
    if (world->GetState() != g_nTimedState) {
        g_nTimedState = world->GetState();
        WriteTime("state %d", (int)g_nTimedState);
    }
    CObjectsManager* objects = world->m_pObjectsManager;
    CObjectsBase* current = objects ? objects->m_pCurrent : nullptr;
    if (world->GetState() != WORLD_STATE_PLAYING || !current || !current->m_pszName)
        return;
    for (const std::string& name : g_shownObjects)
        if (name == current->m_pszName)
            return;
    g_shownObjects.push_back(current->m_pszName);
    unsigned long long bytes;
    unsigned count;
    CountTextures(world, &bytes, &count);
    WriteTime("shown %s %llu %u", current->m_pszName, bytes, count);
}

QSTATUS CaptureStepHook(const char16_t* step)
{
    if (g_pTimesLog)
        WriteTime("step %s", QUtf16ToUtf8(step).c_str());
    for (SFrameCapture& c : g_captures)
        if (!c.done && c.kind == CAPTURE_LOAD_STEP &&
            StrCompareW(step, reinterpret_cast<const char16_t*>(c.step.c_str())) == 0)
            c.armed = true;
    return QS_OK;
}

bool TransitionRuns(CHiddenObjectsWorld* world)
{
    return world->m_pTransitions && world->m_pTransitions->GetKind() != TRANSITION_NONE;
}

bool ShowsSplash(CHiddenObjectsWorld* world, uint32_t splash)
{
    CSplashscreens* splashes = world->m_pSplashscreens;
    return world->GetState() == WORLD_STATE_SPLASH && splashes && !splashes->IsDone() &&
           splashes->GetSplashIndex() == splash && !TransitionRuns(world);
}

bool ShowsObject(CHiddenObjectsWorld* world, const std::string& name)
{
    CObjectsManager* objects = world->m_pObjectsManager;
    CObjectsBase* current = objects ? objects->m_pCurrent : nullptr;
    return world->GetState() == WORLD_STATE_PLAYING && current && current->m_pszName &&
           name == current->m_pszName && !TransitionRuns(world);
}

// Whether the capture's frame is this one; "object" and "release" points wait a second of game
// time once reached, "ticks" points their ticks once the capture before them (if any) is taken.
bool IsDue(CHiddenObjectsWorld* world, SFrameCapture& c, const SFrameCapture* before)
{
    double settle = SETTLE_TICKS;
    switch (c.kind) {
    case CAPTURE_LOAD_STEP: return c.armed;
    case CAPTURE_SPLASH: return ShowsSplash(world, c.number);
    case CAPTURE_OBJECT: c.reached = c.reached || ShowsObject(world, c.object); break;
    case CAPTURE_RELEASE: c.reached = c.reached || g_nReleases >= c.number; break;
    case CAPTURE_DISPLAY: c.reached = c.reached || g_nDisplayChanges >= c.number; break;
    case CAPTURE_TICKS:
        c.reached = c.reached || !before || before->done;
        settle = c.number;
        break;
    }
    if (!c.reached)
        return false;
    c.ticks += world->GetContext()->m_dFrameStep;
    return c.ticks >= settle;
}

void CaptureRenderHook(CHiddenObjectsWorld* world)
{
    if (g_pTimesLog)
        TimeFrame(world);
    for (const std::u16string& line : g_refusedCaptures)
        WriteLog(world->GetContext()->m_szLogPath, 1, u"%s", line.c_str());
    g_refusedCaptures.clear();
    NoteDisplay(world->GetContext());
    bool taken = false;
    for (size_t i = 0; i < g_captures.size(); i++) {
        SFrameCapture& c = g_captures[i];
        if (c.done || !IsDue(world, c, i ? &g_captures[i - 1] : nullptr) || taken)
            continue;
        // One capture per frame; a later one that is due waits for the next frame.
        taken = true;
        c.armed = false;
        c.done = true;
        WorldContext* ctx = world->GetContext();
        CScreenshot* shot = world->m_pScreenshot;
        if (!shot)
            continue;
        const char16_t* path = reinterpret_cast<const char16_t*>(c.path.c_str());
        // The screenshot is the transitions' too: a capture here must not start its fade.
        const float alpha = shot->GetAlpha();
        shot->Capture(0, 0, 0, 0);
        shot->SetAlpha(alpha);
        C3DTextureRaw raw(ctx);
        bool ok = QSucceeded(shot->ReadCapture(&raw)) && QSucceeded(raw.SaveToFile(path, false));
        raw.Release();
        // Capturing is not game time.
        if (ctx->m_pTimerFactor)
            ctx->m_pTimerFactor->SkipFrames(1);
        WriteLog(ctx->m_szLogPath, g_nWorldTraceLog,
                 ok ? u"# Frame captured: \"%s\"\n" : u"# Frame capture failed! (\"%s\")\n", path);
    }
}

}  // namespace

void InstallFrameCapture()
{
    const wchar_t* refuse = _wgetenv(L"QUALTRO_REFUSE_SWITCH");
    if (refuse && refuse[0]) {
        g_nRefusedSwitch = (uint32_t)_wtoi(refuse);
        g_pfnDisplaySwitchHook = RefuseSwitchHook;
    }
    const wchar_t* times = _wgetenv(L"QUALTRO_TIMES_LOG");
    if (times && times[0]) {
        g_pTimesLog = _wfopen(times, L"wb");
        if (g_pTimesLog) {
            WriteTime("started");
            g_pfnWorldLoadStepHook = CaptureStepHook;
            g_pfnWorldRenderHook = CaptureRenderHook;
        }
    }
    const wchar_t* paths = _wgetenv(L"QUALTRO_CAPTURE_PNG");
    if (!paths || !paths[0])
        return;
    const wchar_t* steps = _wgetenv(L"QUALTRO_CAPTURE_STEP");
    size_t fileCount = 0, pointCount = 0;
    std::vector<std::wstring> files = SplitCaptureList(paths, &fileCount);
    std::vector<std::wstring> points = SplitCaptureList(steps && steps[0] ? steps : L"CTimerManager", &pointCount);
    // A capture that cannot be taken is said in the log: a run waiting for it would otherwise
    // only see the captures stop.
    if (fileCount != pointCount || fileCount > MAX_FRAME_CAPTURES)
        NoteRefusedCaptures(u"# Frame captures: %u files for %u points, at most %u are taken\n", (uint32_t)fileCount,
                            (uint32_t)pointCount, (uint32_t)MAX_FRAME_CAPTURES);
    for (size_t i = 0; i < files.size() && i < points.size(); i++) {
        SFrameCapture c = {files[i], points[i], CAPTURE_LOAD_STEP, 0, "", false, false, 0.0, false};
        if (!c.path.empty() && ParsePoint(&c))
            g_captures.push_back(c);
        else
            NoteRefusedCaptures(u"# Frame capture point refused: \"%s\"\n",
                                reinterpret_cast<const char16_t*>(points[i].c_str()));
    }
    g_pfnWorldLoadStepHook = CaptureStepHook;
    g_pfnWorldRenderHook = CaptureRenderHook;
}

void NoteButtonRelease()
{
    g_nReleases++;
    WriteTime("release %u", g_nReleases);
}
