// Entry point and window procedure of the game.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "HiddenObjects/src.v3/app/FrameCapture.h"
#include "HiddenObjects/src.v3/core/BuiltInParams.h"
#include "HiddenObjects/src.v3/core/Shell.h"
#include "HiddenObjects/src.v3/world/HiddenObjectsWorld.h"
#include "Qualtro3D/3DWorldMessages_Win32.h"
#include "Qualtro3D_DX90/ModuleDX90.h"
#if QUALTRO_HAS_GL
#include "Qualtro3D_GL/ModuleGL.h"
#endif
#include "QualtroAudio/ModuleAudio.h"
#include "QualtroUtils/RegisterModules.h"
#include "QualtroUtils/ResPacker.h"
#include "QualtroUtils/UtilsFile.h"
#include "QualtroUtils/UtilsParameters.h"
#include "QualtroUtils/UtilsString.h"

namespace {

// Starts the game on Windows, runs its frames and takes it down again. WinMain builds a world from
// the two built-in parameter sets, picks a resource pack and a renderer, creates the window, loads
// the world and hands control to the frame loop. The window procedure finds the world through a
// property on the window and passes messages to it. Frames come from the loop or from a window
// timer, in both cases through RunGameFrame, which records a failure in g_bFrameFailed.
// ShutDownWorld reads that flag to decide on the error box and the exit code.
inline const wchar_t* W(const char16_t* s) { return reinterpret_cast<const wchar_t*>(s); }

constexpr int ICON_RESOURCE = 115;

// Message boxes go to the file named by QUALTRO_MESSAGEBOX_LOG instead of the screen when it is
// set (automated runs never block on a box).
void ShowBox(const char16_t* caption, const char16_t* text, UINT icon)
{
    // An empty value counts as unset, so the box still goes to the screen.
    const wchar_t* seam = _wgetenv(L"QUALTRO_MESSAGEBOX_LOG");
    if (seam && seam[0]) {
        // Append mode keeps the boxes logged earlier in the run.
        FILE* f = QFileOpenW(reinterpret_cast<const char16_t*>(seam), "ab");
        if (f) {
            std::string c = QUtf16ToUtf8(caption), t = QUtf16ToUtf8(text);
            fprintf(f, "%s\n%s\n", c.c_str(), t.c_str());
            fclose(f);
        }
        // Returns even when the file could not be opened: the text is then dropped, because a box
        // would wait for a click.
        return;
    }
    MessageBoxW(nullptr, W(text), W(caption), icon | MB_SETFOREGROUND);
}

// The world's last error goes into the text unless plain is set or there is no context; the text
// is then built from a null error.
void ShowErrorBox(WorldContext* ctx, bool plain)
{
    char16_t caption[64], text[600];
    BuildShellBoxCaption(false, caption, 64);
    BuildShellErrorText(plain || !ctx ? nullptr : ctx->m_szLastError, text, 600);
    ShowBox(caption, text, MB_ICONERROR);
}

// The failures the game survived that the player has not been told about yet, one warning box each.
void ShowPlayerNotices(CHiddenObjectsWorld* world)
{
    std::u16string text;
    // Each Take hands over one waiting notice and the loop ends when it reports none. A null world
    // shows nothing.
    while (world && world->m_notices.Take(text)) {
        char16_t caption[64];
        BuildShellBoxCaption(true, caption, 64);
        ShowBox(caption, text.c_str(), MB_ICONWARNING);
    }
}

// GetPropW gives null for a window without the property, so messages that arrive before it is
// attached see no world and callers have to test for that.
CHiddenObjectsWorld* WorldOf(HWND hwnd)
{
    return hwnd ? (CHiddenObjectsWorld*)GetPropW(hwnd, L"pWorld") : nullptr;
}

// Polls the minimized and focus state anew before each frame, so the frame does not depend on
// having seen the matching window messages.
void SetFrameFlags(CHiddenObjectsWorld* world, HWND hwnd)
{
    WorldContext* ctx = world->GetContext();
    ctx->m_bIconic = IsIconic(hwnd) ? 1 : 0;
    ctx->m_bFocused = GetFocus() == hwnd ? 1 : 0;
}

// Only the retitle request is acted on, with the window handle as its argument. Other codes, and
// windows without a world, still report success.
QSTATUS AppHostCallback(int32_t code, void* argument)
{
    if (code == HOSTCALL_RETITLE) {
        HWND hwnd = (HWND)argument;
        CHiddenObjectsWorld* world = WorldOf(hwnd);
        if (world) {
            char16_t title[260];
            world->BuildTitle(HO_WINDOW_CLASS, u"", title, 260);
            SetWindowTextW(hwnd, W(title));
        }
    }
    return QS_OK;
}

// A frame that fails without the player's quit request ends the program with the error box.
bool g_bFrameFailed = false;

// Returns false when no further frame may run. Notices are shown before the result is tested, so
// those raised by a failing frame still reach the player. A failure with m_bQuit set is the normal
// way out and leaves g_bFrameFailed clear.
bool RunGameFrame(CHiddenObjectsWorld* world, HWND hwnd)
{
    SetFrameFlags(world, hwnd);
    QSTATUS result = world->RunFrame();
    ShowPlayerNotices(world);
    if (QSucceeded(result))
        return true;
    if (!world->GetSharedInfos()->m_bQuit)
        g_bFrameFailed = true;
    return false;
}

// A failed allocation gives null instead of an exception; WinMain tests for it.
CHiddenObjectsWorld* CreateGameWorld()
{
    return new (std::nothrow) CHiddenObjectsWorld();
}

}  // namespace

// A timer message runs one frame and then goes on to the world like other messages. When the world
// fails a message, the result is -1 and the default handling is skipped.
LRESULT CALLBACK MainWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    CHiddenObjectsWorld* world = WorldOf(hwnd);
    if (message == WM_TIMER) {
        if (!world)
            return DefWindowProcW(hwnd, message, wParam, lParam);
        // The frame was started by a message, so the loop cannot see its result; the posted
        // WM_QUIT is what makes RunFrameLoop leave.
        if (!RunGameFrame(world, hwnd))
            PostQuitMessage(0);
    }
    if (message == WM_LBUTTONUP)
        NoteButtonRelease();
    if (world) {
        SWorldMessage msg = TranslateWindowMessage(hwnd, message, (uintptr_t)wParam, (intptr_t)lParam);
        if (QFailed(world->OnMessage(&msg)))
            return -1;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

namespace {

// Single instance (empty command line only): true when another one was brought forward.
bool BringOtherInstanceForward(LPSTR commandLine)
{
    // With arguments on the command line the search is skipped, so a further instance can start
    // beside a running one.
    if (!commandLine || !commandLine[0]) {
        HWND other = FindWindowW(W(HO_WINDOW_CLASS), nullptr);
        if (other) {
            SetForegroundWindow(other);
            ShowWindow(other, SW_SHOW);
            return true;
        }
    }
    return false;
}

// The asset class of the screen for the application's design size.
const AssetClass& ChooseAssetClass(CParameters* appParams)
{
    uint32_t screenWidth = (uint32_t)GetSystemMetrics(SM_CXSCREEN);
    uint32_t screenHeight = (uint32_t)GetSystemMetrics(SM_CYSCREEN);
    // The design size falls back to 1024 x 768 when the application set does not give one.
    uint32_t designWidth = (uint32_t)appParams->GetFloat(u"CAMERA", u"DEFAULT_APP_WIDTH", 1024.0f);
    uint32_t designHeight = (uint32_t)appParams->GetFloat(u"CAMERA", u"DEFAULT_APP_HEIGHT", 768.0f);
    return AssetClassTable[AssetClassFromHalvings(
        ComputeAssetHalvings(screenWidth, screenHeight, designWidth, designHeight))];
}

// The window size and mode the application's parameters give this platform.
void ReadPlatformDefaults(CParameters* appParams, uint16_t& width, uint16_t& height, bool& fullscreen)
{
    const char16_t* key = g_Platforms[PLATFORM_WIN32].m_szKey;
    char16_t name[64];
    // Each size is looked up in two steps: the general key falls back to the value passed in, and
    // the platform's own key falls back to that result. With 2048 passed in, a general width of
    // 1024 and no platform key, the width becomes 1024.
    int32_t w = appParams->GetInt(u"CAMERA", u"DEFAULT_APP_WIDTH", width);
    StrFormatW(name, 64, u"DEFAULT_%s_WIDTH", key);
    width = (uint16_t)appParams->GetInt(u"CAMERA", name, w);
    int32_t h = appParams->GetInt(u"CAMERA", u"DEFAULT_APP_HEIGHT", height);
    StrFormatW(name, 64, u"DEFAULT_%s_HEIGHT", key);
    height = (uint16_t)appParams->GetInt(u"CAMERA", name, h);
    StrFormatW(name, 64, u"DEFAULT_%s_FULLSCREEN", key);
    // Unlike the sizes, the mode does not fall back to the value passed in: without the platform's
    // key it is fullscreen.
    fullscreen = appParams->GetBool(u"CAMERA", name, true);
}

// Must run before WinMain chooses a renderer, because ShellRendererId and ValidPlatform work on
// the modules registered in this context.
void RegisterEngineModules(WorldContext* ctx)
{
    RegisterModule3D_DX9(ctx);
#if QUALTRO_HAS_GL
    RegisterModule3D_GL(ctx);
#endif
    RegisterModuleAudio_DX81(ctx);
    RegisterModuleNetwork_OS(ctx);
}

void SetGameTitle(CHiddenObjectsWorld* world, const char16_t* appName, HWND hwnd)
{
    char16_t title[260];
    world->BuildTitle(HO_WINDOW_CLASS, appName, title, 260);
    SetWindowTextW(hwnd, W(title));
}

bool RegisterMainWindowClass(HINSTANCE instance)
{
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof(wc);
    wc.style = 0;
    wc.lpfnWndProc = MainWindowProc;
    wc.hInstance = instance;
    wc.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(ICON_RESOURCE));
    wc.hCursor = LoadCursorW(nullptr, (LPCWSTR)IDC_ARROW);
    // Windows erases the client area with this brush, so it is black until a frame is drawn.
    wc.hbrBackground = (HBRUSH)GetStockObject(BLACK_BRUSH);
    wc.lpszClassName = W(HO_WINDOW_CLASS);
    return RegisterClassExW(&wc) != 0;
}

// Runs frames until the window's quit, on the frame timer when the world parameters set one.
void RunFrameLoop(CHiddenObjectsWorld* world, CParameters* worldParams, HWND hwnd)
{
    // Frame pacing.
    int32_t frameTimer = worldParams->GetInt(u"WORLD", u"FRAME_TIMER", 0);
    int32_t sleepTimer = worldParams->GetInt(u"WORLD", u"SLEEP_TIMER", 0);
    if (frameTimer > 0) {
        // The setting is in frames per second and the timer takes whole milliseconds: 60 gives
        // 16.67, cut to 16.
        SetTimer(hwnd, 0, (UINT)(1000.0 / frameTimer), nullptr);
        sleepTimer = 0;
    }

    // Frame loop.
    MSG msg;
    // Messages go first: a frame runs here only when the queue is empty, and only without a frame
    // timer. With the timer, frames arrive as WM_TIMER through DispatchMessageW.
    for (;;) {
        if (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
            // Tested after the dispatch, so the window procedure has already handled a posted
            // WM_CLOSE. WM_QUIT belongs to no window and is only seen here.
            if (msg.message == WM_QUIT || msg.message == WM_CLOSE) {
                if (frameTimer > 0)
                    KillTimer(hwnd, 0);
                break;
            }
            continue;
        }
        if (frameTimer <= 0 && !RunGameFrame(world, hwnd))
            break;
        if (frameTimer <= 0 && sleepTimer > 0)
            Sleep((DWORD)sleepTimer);
    }
}

// Unloads the world and destroys its window; true when the game ended on a failure.
bool ShutDownWorld(CHiddenObjectsWorld* world)
{
    // A frame failure is reported first, while the world is still loaded and its last error can be
    // read from the context.
    WorldContext* ctx = world->GetContext();
    if (g_bFrameFailed)
        ShowErrorBox(ctx, false);
    world->Unload();
    // No frame follows to show notices raised while unloading, so they are collected here.
    ShowPlayerNotices(world);
    bool failed = g_bFrameFailed;
    // A failure to destroy the window makes the exit code -1 even when the frames ended normally.
    if (QFailed(world->DestroyMainWindow())) {
        ShowErrorBox(ctx, false);
        failed = true;
    }
    return failed;
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE prevInstance, LPSTR commandLine, int showCommand)
{
    const wchar_t* trace = _wgetenv(L"QUALTRO_TRACE_LOG");
    // Tracing is on for a value that is not empty and does not begin with 0. This has to be set
    // before the first WriteLog, which takes it as its enable flag.
    g_nWorldTraceLog = (trace && trace[0] && trace[0] != L'0') ? 1 : 0;
    InstallFrameCapture();

    // Single instance (empty command line only).
    if (BringOtherInstanceForward(commandLine))
        return -1;

    // Data folder and the two built-in sets.
    const char16_t* dataFolder = SHELL_DATA_FOLDER;
    // Both sets stay owned by WinMain. The world receives pointers to them in SetParameters, so
    // the exits below delete the world first and the sets after it.
    CParameters* worldParams =
        new (std::nothrow) CParametersStaticCopy(g_szBuiltInWorldParams, g_nBuiltInWorldParamsSize, QUALTRO_KEY);
    CParameters* appParams =
        new (std::nothrow) CParametersStaticCopy(g_szBuiltInAppParams, g_nBuiltInAppParamsSize, QUALTRO_KEY);

    // Application name.
    char16_t appName[32];
    // Cleared beforehand so that a failed allocation of the application set also ends in the
    // empty-name test below.
    appName[0] = 0;
    if (appParams)
        appParams->GetString(u"PATH", u"APP_NAME", u"", appName, 32);
    if (!worldParams || !appParams || !appName[0]) {
        char16_t caption[64];
        BuildShellBoxCaption(true, caption, 64);
        ShowBox(caption, SHELL_WARNING_TEXT, MB_ICONWARNING);
        delete worldParams;
        delete appParams;
        return -1;
    }

    // Log path.
    char16_t logPath[260];
    BuildShellLogPath(dataFolder, appName, logPath, 260);
    WriteLog(logPath, g_nWorldTraceLog, u"# STARTED...\n");

    // Asset class.
    const AssetClass& asset = ChooseAssetClass(appParams);
    WriteLog(logPath, g_nWorldTraceLog, u"# ASSETS DEF: \"%s\"\n", asset.szSuffix);

    // The world.
    CHiddenObjectsWorld* world = CreateGameWorld();
    // The shared block is required because RunGameFrame reads it without a test. Deleting a null
    // world is harmless.
    if (!world || !world->GetSharedInfos()) {
        delete world;
        delete worldParams;
        delete appParams;
        return -1;
    }
    WorldContext* ctx = world->GetContext();
    world->m_pfnHostCallback = AppHostCallback;
    world->m_bForceCharsetFont = 1;
    world->m_nPlatform = PLATFORM_WIN32;

    // Common exit for failures once the world exists. The box comes first because its text may
    // need the context's last error; then the world is unloaded and deleted, and the parameter
    // sets go last. The result is -1 in each case, so callers can return it directly.
    auto failStartup = [&](bool plain, bool postQuit) {
        ShowErrorBox(ctx, plain);
        if (postQuit)
            PostQuitMessage(0);
        world->Unload();
        delete world;
        delete worldParams;
        delete appParams;
        return -1;
    };

    // The resource pack.
    char16_t packPath[260];
    // The pack's path depends on the platform name and the asset class suffix, so the asset class
    // has to be chosen before this.
    BuildShellPackPath(dataFolder, appName, g_Platforms[PLATFORM_WIN32].m_szName, asset.szSuffix, packPath, 260);
    WriteLog(logPath, g_nWorldTraceLog, u"# RES__PACKER build : \"%s\"\n", packPath);
    if (QFailed(world->SetParameters(worldParams, appParams, nullptr, packPath, 0, FindResPackerEntry, logPath)))
        return failStartup(false, false);

    // Engine modules.
    RegisterEngineModules(ctx);

    // Window settings.
    uint16_t width = (uint16_t)worldParams->GetShort(u"WORLD", u"WIDTH", 2048);
    uint16_t height = (uint16_t)worldParams->GetShort(u"WORLD", u"HEIGHT", 1536);
    uint8_t colorDepth = (uint8_t)worldParams->GetChar(u"WORLD", u"COLOR_DEPTH", 32);
    bool fullscreen = worldParams->GetBool(u"WORLD", u"FULLSCREEN", true);
    bool vsync = worldParams->GetBool(u"WORLD", u"V_SYNC_ENABLE", true);
    bool resizable = worldParams->GetBool(u"WORLD", u"RESIZABLE", false);

    // Module selection.
    // Direct3D 9 unless QUALTRO_RENDERER names another registered renderer (automated runs).
    const wchar_t* rendererKey = _wgetenv(L"QUALTRO_RENDERER");
    // DirectX 9 is passed as the fallback id.
    uint32_t renderer = ShellRendererId(ctx, reinterpret_cast<const char16_t*>(rendererKey), RENDERER_DX9);
    if (QFailed(ValidPlatform(renderer, AUDIO_DX81, 0, NETWORK_OS, ctx)))
        return failStartup(true, false);
    if (rendererKey && rendererKey[0])
        WriteLog(logPath, g_nWorldTraceLog, u"# Renderer: \"%s\"\n", ctx->m_module3D.m_pDescriptor->m_szDescription);

    // Platform defaults.
    ReadPlatformDefaults(appParams, width, height, fullscreen);

    // Saved options.
    ctx->m_bFullscreen = fullscreen ? 1 : 0;
    if (QSucceeded(world->LoadOptions(appName, dataFolder, 0, 0, (int32_t)asset.nId)))
        fullscreen = ctx->m_bFullscreen != 0;

    // Shift forces a window.
    if (GetKeyState(VK_SHIFT) < 0)
        fullscreen = false;

    // Window class.
    if (!RegisterMainWindowClass(instance))
        return failStartup(true, true);

    // Window.
    static char16_t commandLineW[260];
    // Stops at 259 characters, so the last element of the static, zeroed buffer remains the
    // terminator. The cast through uint8_t prevents sign extension: byte 0xE9 becomes 0x00E9, not
    // 0xFFE9.
    for (int i = 0; commandLine && commandLine[i] && i < 259; i++)
        commandLineW[i] = (char16_t)(uint8_t)commandLine[i];
    SWindowInfo info = {instance, prevInstance, commandLineW, showCommand, nullptr};
    // Width and height are passed by address, so the Load call below uses whatever values creation
    // leaves in them.
    if (QFailed(world->CreateMainWindow(&width, &height, fullscreen, resizable, HO_WINDOW_CLASS, appName, &info,
                                        nullptr)))
        return failStartup(false, true);
    HWND hwnd = (HWND)info.hWnd;

    // The world's load sequence.
    if (QFailed(world->Load(hwnd, width, height, colorDepth, 0, fullscreen, resizable, vsync, 1, dataFolder, 0xFFFF,
                            0xFFFF)))
        return failStartup(false, true);

    // Title.
    SetGameTitle(world, appName, hwnd);

    // Placement.
    if (QFailed(world->CenterMainWindow()) || QFailed(world->ShowMainWindow()))
        return failStartup(false, true);

    RunFrameLoop(world, worldParams, hwnd);

    // Shutdown.
    const bool failed = ShutDownWorld(world);
    // Windows refuses to unregister a class that still has a window, so this follows
    // ShutDownWorld.
    UnregisterClassW(W(HO_WINDOW_CLASS), instance);
    delete world;
    delete worldParams;
    delete appParams;
    WriteLog(logPath, g_nWorldTraceLog, u"# ENDED.\n");
    return failed ? -1 : 0;
}
