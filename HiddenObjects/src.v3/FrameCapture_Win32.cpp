/*
 * Saves chosen frames of a run to image files, driven by two environment variables and two world
 * hooks. InstallFrameCapture pairs each file with a point and fills g_captures. The load step hook
 * only arms entries, button releases only raise a counter, and the render hook does the actual
 * work: it asks IsDue about each pending entry and writes at most one frame per render. An entry
 * is finished after its single attempt, whether or not the file was written.
 */
#include "HiddenObjects/src.v3/FrameCapture.h"

#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "HiddenObjects/src.v3/HiddenObjectsWorld.h"
#include "HiddenObjects/src.v3/ObjectsBase.h"
#include "HiddenObjects/src.v3/ObjectsManager.h"
#include "HiddenObjects/src.v3/Splashscreens.h"
#include "HiddenObjects/src.v3/Transitions.h"
#include "Qualtro3D/3DTextureRaw.h"
#include "Qualtro3D/3DTimer.h"
#include "Qualtro3D_ToolBox/Screenshot/Screenshot.h"
#include "QualtroUtils/UtilsFile.h"
#include "QualtroUtils/UtilsString.h"

namespace {

// Applies to each list separately: SplitCaptureList stops after four parts and drops the rest of
// the text.
constexpr size_t MAX_FRAME_CAPTURES = 4;
// Game time between reaching an "object" or "release" point and its capture, in ticks.
constexpr double SETTLE_TICKS = 30.0;

enum CaptureKind { CAPTURE_LOAD_STEP, CAPTURE_SPLASH, CAPTURE_OBJECT, CAPTURE_RELEASE };

struct SFrameCapture {
    std::wstring path;
    std::wstring step;
    CaptureKind kind;
    uint32_t number;      // splash or release number (1-based)
    std::string object;   // object name
    bool armed;           // the frame is taken at the next render
    bool reached;         // the point is reached: game time runs towards the capture
    // Game time summed since the point was reached, compared with SETTLE_TICKS.
    double ticks;
    bool done;
};

std::vector<SFrameCapture> g_captures;
uint32_t g_nReleases = 0;

std::vector<std::wstring> SplitCaptureList(const wchar_t* text)
{
    std::vector<std::wstring> parts;
    std::wstring all = text ? text : L"";
    size_t from = 0;
    // Empty parts are kept so that files and points still pair by position: "a||b" gives "a", ""
    // and "b", and an empty text gives one empty part.
    while (parts.size() < MAX_FRAME_CAPTURES) {
        size_t bar = all.find(L'|', from);
        parts.push_back(all.substr(from, bar == std::wstring::npos ? std::wstring::npos : bar - from));
        if (bar == std::wstring::npos)
            break;
        from = bar + 1;
    }
    return parts;
}

bool HasPrefix(const std::wstring& text, const wchar_t* prefix)
{
    // compare limits the range to the text's length, so a text shorter than the prefix is simply
    // unequal.
    return text.compare(0, std::wcslen(prefix), prefix) == 0;
}

// The point of a capture; false for a point that names nothing.
bool ParsePoint(SFrameCapture* c)
{
    c->kind = CAPTURE_LOAD_STEP;
    c->number = 0;
    if (HasPrefix(c->step, L"splash ")) {
        c->kind = CAPTURE_SPLASH;
        // Skips the 7 characters of "splash ", so "splash 2" gives 2. _wtoi gives 0 when no number
        // follows, which rejects the point.
        c->number = (uint32_t)_wtoi(c->step.c_str() + 7);
        return c->number != 0;
    }
    if (HasPrefix(c->step, L"release ")) {
        c->kind = CAPTURE_RELEASE;
        c->number = (uint32_t)_wtoi(c->step.c_str() + 8);
        return c->number != 0;
    }
    if (HasPrefix(c->step, L"object ")) {
        c->kind = CAPTURE_OBJECT;
        // The cast relies on wchar_t being 16 bits wide on Windows; the name becomes UTF-8 to be
        // compared with m_pszName.
        c->object = QUtf16ToUtf8(reinterpret_cast<const char16_t*>(c->step.c_str() + 7));
        return !c->object.empty();
    }
    return true;
}

QSTATUS CaptureStepHook(const char16_t* step)
{
    // Several captures may name the same step: all are armed at once and stay armed until the
    // render hook takes them, one per frame.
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
// time once reached.
bool IsDue(CHiddenObjectsWorld* world, SFrameCapture& c)
{
    switch (c.kind) {
    case CAPTURE_LOAD_STEP: return c.armed;
    // Not latched: if another capture takes this frame, the splash must still be showing at the
    // next one.
    case CAPTURE_SPLASH: return ShowsSplash(world, c.number);
    // Once set, reached stays set, so leaving the object during the wait does not cancel the
    // capture.
    case CAPTURE_OBJECT: c.reached = c.reached || ShowsObject(world, c.object); break;
    case CAPTURE_RELEASE: c.reached = c.reached || g_nReleases >= c.number; break;
    }
    if (!c.reached)
        return false;
    // The frame that reaches the point counts too: with a step of 1 tick, the sum gets to 30 on
    // the thirtieth frame, counting that one.
    c.ticks += world->GetContext()->m_dFrameStep;
    return c.ticks >= SETTLE_TICKS;
}

void CaptureRenderHook(CHiddenObjectsWorld* world)
{
    bool taken = false;
    for (SFrameCapture& c : g_captures) {
        // IsDue must come before the test of taken, because it also advances the waiting time;
        // otherwise a capture still waiting would lose this frame's ticks.
        if (c.done || !IsDue(world, c) || taken)
            continue;
        // One capture per frame; a later one that is due waits for the next frame.
        taken = true;
        c.armed = false;
        // Set before the work starts, so a missing screenshot object or a failed write is not
        // tried again on later frames.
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
    const wchar_t* paths = _wgetenv(L"QUALTRO_CAPTURE_PNG");
    if (!paths || !paths[0])
        return;
    const wchar_t* steps = _wgetenv(L"QUALTRO_CAPTURE_STEP");
    std::vector<std::wstring> files = SplitCaptureList(paths);
    std::vector<std::wstring> points = SplitCaptureList(steps && steps[0] ? steps : L"CTimerManager");
    // The shorter list decides: two files with the single default point give one capture, and the
    // second file is ignored.
    for (size_t i = 0; i < files.size() && i < points.size(); i++) {
        SFrameCapture c = {files[i], points[i], CAPTURE_LOAD_STEP, 0, "", false, false, 0.0, false};
        if (!c.path.empty() && ParsePoint(&c))
            g_captures.push_back(c);
    }
    g_pfnWorldLoadStepHook = CaptureStepHook;
    g_pfnWorldRenderHook = CaptureRenderHook;
}

void NoteButtonRelease()
{
    g_nReleases++;
}
