// Window side off Windows: no window can be created; the platform services do nothing.
#include "Qualtro3D_ToolBox/ManagedWorld/ManagedWorld.h"

namespace {
void NoPostQuit() {}
void NoRefreshCursor(void*) {}
// Returning -1 for a hidden cursor ends the hiding loop in OnMessage after one call.
int32_t NoShowCursor(bool show) { return show ? 0 : -1; }
void NoClipCursor(void*) {}
// Reports success so that activation handling does not fail.
bool NoChangeDisplay(uint32_t, uint32_t, uint32_t) { return true; }
void NoShowWindow(void*, int32_t) {}
void NoPlaceWindow(void*, int32_t, int32_t, int32_t, int32_t) {}
void NoSetWindowStyle(void*, bool, bool) {}
bool NoIsKeyDown(uint32_t) { return false; }
void DefaultScreenSize(uint32_t* w, uint32_t* h)
{
    *w = 1920;
    *h = 1080;
}
// Leaves the size untouched, so full screen uses the windowed size it was given.
bool AnyDisplayMode(uint32_t*, uint32_t*, uint32_t) { return true; }
// Returning false makes MakeDisplayMode keep the size it asked for.
bool NoClientSize(void*, uint32_t*, uint32_t*) { return false; }
}  // namespace

// Returns one shared table by reference, so a changed entry is seen by later callers. The
// initializers are positional and must follow the member order of SManagedPlatform.
SManagedPlatform& ManagedPlatform()
{
    static SManagedPlatform platform = {NoPostQuit,   NoRefreshCursor, NoShowCursor,     NoClipCursor,
                                        NoChangeDisplay, NoShowWindow, NoPlaceWindow, NoSetWindowStyle,
                                        NoIsKeyDown,  DefaultScreenSize, AnyDisplayMode, NoClientSize};
    return platform;
}

namespace {
SWindowCap g_windowCap = {};
}

// Caps width and height in place, then gives a rectangle at the origin: 1280x720 becomes 0, 0,
// 1280, 720.
void CManagedWorld::WindowRect(int32_t* rect, uint16_t* width, uint16_t* height, bool fullscreen, bool resizable,
                               void* menu)
{
    uint32_t sw, sh;
    ManagedPlatform().GetScreenSize(&sw, &sh);
    CapWindowSize(&g_windowCap, m_bCapWindow != 0, fullscreen, sw, sh, width, height);
    rect[0] = 0;
    rect[1] = 0;
    rect[2] = *width;
    rect[3] = *height;
}

// Reports QS_NODEVICE but still stores info, which CenterMainWindow and DestroyMainWindow test.
QSTATUS CManagedWorld::CreateMainWindow(uint16_t* width, uint16_t* height, bool fullscreen, bool resizable,
                                        const char16_t* className, const char16_t* appName, SWindowInfo* info,
                                        void* menu)
{
    m_pWindowInfo = info;
    m_pContext->m_nLastError = QS_NODEVICE;
    return QS_NODEVICE;
}

QSTATUS CManagedWorld::ShowMainWindow() { return QS_OK; }

QSTATUS CManagedWorld::CenterMainWindow()
{
    if (m_pContext->m_bFullscreen)
        return QS_OK;
    return m_pWindowInfo ? QS_OK : QS_FAIL;
}

// Clears only the handle; the window info stays for a later creation.
QSTATUS CManagedWorld::DestroyMainWindow()
{
    if (m_pWindowInfo)
        m_pWindowInfo->hWnd = nullptr;
    return QS_OK;
}
