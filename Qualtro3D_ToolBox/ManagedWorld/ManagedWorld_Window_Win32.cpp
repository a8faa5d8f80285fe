// Window side on Windows: the main window, its placement and the platform services.
#include <windows.h>

#include "Qualtro3D/3DWorldMessages_Win32.h"
#include "Qualtro3D_ToolBox/ManagedWorld/ManagedWorld.h"
#include "QualtroUtils/UtilsString.h"

namespace {

// Both character types are 16 bits wide on Windows, so the text is only viewed under another type;
// nothing is copied and the caller still owns it.
inline const wchar_t* W(const char16_t* s) { return reinterpret_cast<const wchar_t*>(s); }

// Full screen: a visible pop-up with a system menu. A window: caption, system menu and minimize
// box, with a sizing frame and maximize box when it may be resized.
constexpr DWORD STYLE_FULLSCREEN = WS_POPUP | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_SYSMENU;
constexpr DWORD STYLE_RESIZABLE = WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_OVERLAPPEDWINDOW;
constexpr DWORD STYLE_FIXED = WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;

// WindowRect, CreateMainWindow and WinSetWindowStyle all take the style from here, so the frame
// that is measured is the frame the window gets. Full screen wins over resizable.
DWORD WindowStyle(bool fullscreen, bool resizable)
{
    if (fullscreen)
        return STYLE_FULLSCREEN;
    return resizable ? STYLE_RESIZABLE : STYLE_FIXED;
}

void WinPostQuit() { PostQuitMessage(0); }
void WinRefreshCursor(void* window) { PostMessageW((HWND)window, WM_SETCURSOR, 0, 0); }
int32_t WinShowCursor(bool show) { return ShowCursor(show ? TRUE : FALSE); }
// Confines the pointer to the whole window, frame included; a null window lifts the limit. The
// rectangle is read once, so the limit does not follow a window that moves later.
void WinClipCursor(void* window)
{
    if (window) {
        RECT r;
        if (GetWindowRect((HWND)window, &r))
            ClipCursor(&r);
    } else {
        ClipCursor(nullptr);
    }
}
bool WinChangeDisplay(uint32_t width, uint32_t height, uint32_t depth)
{
    // Width 0 asks for the mode stored in the registry, which undoes a temporary change made
    // below.
    if (!width)
        return ChangeDisplaySettingsW(nullptr, 0) == DISP_CHANGE_SUCCESSFUL;
    DEVMODEW mode = {};
    mode.dmSize = sizeof(mode);
    mode.dmPelsWidth = width;
    mode.dmPelsHeight = height;
    mode.dmBitsPerPel = depth;
    // Windows reads only the members flagged here, so a further setting also needs its flag.
    // CDS_FULLSCREEN keeps the change temporary.
    mode.dmFields = DM_PELSWIDTH | DM_PELSHEIGHT | DM_BITSPERPEL;
    return ChangeDisplaySettingsW(&mode, CDS_FULLSCREEN) == DISP_CHANGE_SUCCESSFUL;
}
void WinShowWindow(void* window, int32_t how)
{
    ShowWindow((HWND)window, how == SHOWWND_RESTORE ? SW_RESTORE : how == SHOWWND_MINIMIZE ? SW_MINIMIZE : SW_SHOW);
}
void WinPlaceWindow(void* window, int32_t left, int32_t top, int32_t width, int32_t height)
{
    // SWP_FRAMECHANGED makes Windows compute the frame again. A style set by WinSetWindowStyle
    // needs this to take full effect, so place the window after changing its style.
    SetWindowPos((HWND)window, nullptr, left, top, width, height, SWP_NOZORDER | SWP_FRAMECHANGED);
}
void WinSetWindowStyle(void* window, bool fullscreen, bool resizable)
{
    // The whole style is replaced. Neither windowed style holds WS_VISIBLE, so a window that
    // leaves full screen has to be shown again with WinShowWindow.
    SetWindowLongW((HWND)window, GWL_STYLE, (LONG)WindowStyle(fullscreen, resizable));
}
bool WinIsKeyDown(uint32_t keyCode)
{
    uintptr_t key = VirtualKeyFromKeyCode(keyCode);
    // The top bit of the key state means down and makes the signed result negative; the toggle bit
    // does not. A code that maps to virtual key 0 counts as not down.
    return key && GetKeyState((int)key) < 0;
}
void WinScreenSize(uint32_t* w, uint32_t* h)
{
    *w = (uint32_t)GetSystemMetrics(SM_CXSCREEN);
    *h = (uint32_t)GetSystemMetrics(SM_CYSCREEN);
}

// True does not mean that the requested size exists. Without an exact match the current desktop
// size is written over width and height: a request for 1000x700 on a 1920x1080 desktop comes back
// as 1920x1080, and its depth is not compared.
bool WinFindDisplayMode(uint32_t* width, uint32_t* height, uint32_t depth)
{
    DEVMODEW mode = {};
    mode.dmSize = sizeof(mode);
    for (DWORD i = 0; EnumDisplaySettingsW(nullptr, i, &mode); i++)
        if (mode.dmPelsWidth == *width && mode.dmPelsHeight == *height && mode.dmBitsPerPel == depth)
            return true;
    if (!EnumDisplaySettingsW(nullptr, ENUM_CURRENT_SETTINGS, &mode) || !mode.dmPelsWidth || !mode.dmPelsHeight)
        return false;
    *width = mode.dmPelsWidth;
    *height = mode.dmPelsHeight;
    return true;
}
bool WinGetClientSize(void* window, uint32_t* width, uint32_t* height)
{
    RECT r;
    if (!window || !GetClientRect((HWND)window, &r))
        return false;
    *width = (uint32_t)(r.right - r.left);
    *height = (uint32_t)(r.bottom - r.top);
    return true;
}

// Process-wide: the cached screen size and the memory of the last window cap.
uint16_t g_nScreenWidth = 0xFFFF, g_nScreenHeight = 0xFFFF;
SWindowCap g_windowCap = {};

}  // namespace

SManagedPlatform& ManagedPlatform()
{
    // Filled by position, so the order here must follow the members of the structure. Callers get
    // a reference to the one table, and a replaced entry therefore applies to the whole process.
    static SManagedPlatform platform = {WinPostQuit,   WinRefreshCursor, WinShowCursor,   WinClipCursor,
                                        WinChangeDisplay, WinShowWindow, WinPlaceWindow, WinSetWindowStyle,
                                        WinIsKeyDown,  WinScreenSize,    WinFindDisplayMode, WinGetClientSize};
    return platform;
}

// Turns a client size into the outer window rectangle, with the client corner at 0,0. With a frame
// of 8 and a top part of 31, a client of 800x600 gives {-8, -31, 808, 608}, a window of 816x639.
void CManagedWorld::WindowRect(int32_t* rect, uint16_t* width, uint16_t* height, bool fullscreen, bool resizable,
                               void* menu)
{
    // 0xFFFF marks a size not read yet. Once read, it is kept, so a later change of display mode
    // is not noticed here.
    if (g_nScreenWidth == 0xFFFF || g_nScreenHeight == 0xFFFF) {
        uint32_t sw, sh;
        ManagedPlatform().GetScreenSize(&sw, &sh);
        g_nScreenWidth = (uint16_t)sw;
        g_nScreenHeight = (uint16_t)sh;
    }
    CapWindowSize(&g_windowCap, m_bCapWindow != 0, fullscreen, g_nScreenWidth, g_nScreenHeight, width, height);
    RECT r = {0, 0, (LONG)*width, (LONG)*height};
    AdjustWindowRect(&r, WindowStyle(fullscreen, resizable), menu ? TRUE : FALSE);
    rect[0] = r.left;
    rect[1] = r.top;
    rect[2] = r.right;
    rect[3] = r.bottom;
}

QSTATUS CManagedWorld::CreateMainWindow(uint16_t* width, uint16_t* height, bool fullscreen, bool resizable,
                                        const char16_t* className, const char16_t* appName, SWindowInfo* info,
                                        void* menu)
{
    // Looked up at run time: older systems do not have it.
    HMODULE user32 = LoadLibraryW(L"user32.dll");
    // This has to precede WindowRect, which caches the screen size: a process that is not DPI
    // aware can be given scaled metrics.
    if (user32) {
        typedef BOOL(WINAPI * PFN_SETDPIAWARE)();
        PFN_SETDPIAWARE setDpiAware = (PFN_SETDPIAWARE)(void*)GetProcAddress(user32, "SetProcessDPIAware");
        if (setDpiAware && !setDpiAware())
            WriteLog(m_pContext->m_szLogPath, 0,
                     u"# SetProcessDPIAware failed !!! (Can't sets the current process as dots per inch (dpi) aware)\n");
        FreeLibrary(user32);
    }
    m_pWindowInfo = info;
    int32_t rect[4];
    WindowRect(rect, width, height, fullscreen, resizable, menu);
    char16_t title[260];
    BuildTitle(className, appName, title, 260);
    HWND hwnd = CreateWindowExW(0, W(className), W(title), WindowStyle(fullscreen, resizable), rect[0], rect[1],
                                rect[2] - rect[0], rect[3] - rect[1], GetDesktopWindow(), (HMENU)menu,
                                info ? (HINSTANCE)info->hInstance : GetModuleHandleW(nullptr), nullptr);
    if (info)
        info->hWnd = hwnd;
    if (!hwnd) {
        m_pContext->m_nLastError = QS_NODEVICE;
        return QS_NODEVICE;
    }
    // Messages sent during CreateWindowExW, such as WM_CREATE, arrive before this property exists,
    // so a handler that reads it must accept null then.
    SetPropW(hwnd, L"pWorld", (HANDLE)this);
    return QS_OK;
}

QSTATUS CManagedWorld::CenterMainWindow()
{
    if (m_pContext->m_bFullscreen)
        return QS_OK;
    if (!m_pWindowInfo)
        return QS_FAIL;
    HWND hwnd = (HWND)m_pWindowInfo->hWnd;
    RECT r;
    if (!GetWindowRect(hwnd, &r))
        return QS_OK;
    uint16_t sw = (uint16_t)GetSystemMetrics(SM_CXSCREEN), sh = (uint16_t)GetSystemMetrics(SM_CYSCREEN);
    uint16_t w = (uint16_t)(r.right - r.left), h = (uint16_t)(r.bottom - r.top);
    // The size test also keeps the unsigned differences from wrapping. On a 1920x1080 screen a
    // window of 816x639 goes to 552,220; a larger one stays where it is.
    if (w <= sw && h <= sh)
        SetWindowPos(hwnd, HWND_NOTOPMOST, (uint16_t)(sw - w) >> 1, (uint16_t)(sh - h) >> 1, w, h, SWP_NOREDRAW);
    return QS_OK;
}

QSTATUS CManagedWorld::ShowMainWindow()
{
    HWND hwnd = (HWND)GetWindow();
    SetForegroundWindow(hwnd);
    ShowWindow(hwnd, SW_SHOW);
    // Sends WM_PAINT at once if an area is waiting to be drawn, so it has to follow ShowWindow.
    UpdateWindow(hwnd);
    SetFocus(hwnd);
    return QS_OK;
}

QSTATUS CManagedWorld::DestroyMainWindow()
{
    if (!m_pWindowInfo)
        return QS_OK;
    HWND hwnd = (HWND)m_pWindowInfo->hWnd;
    if (hwnd) {
        // DestroyWindow sends its last messages before it returns, and by then the property no
        // longer leads to this object. It must run on the thread that created the window.
        RemovePropW(hwnd, L"pWorld");
        DestroyWindow(hwnd);
    }
    m_pWindowInfo->hWnd = nullptr;
    return QS_OK;
}
