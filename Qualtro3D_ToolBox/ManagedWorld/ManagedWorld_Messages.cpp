// Window messages, display switches and the system cursor of the managed world.
#include <cstring>

#include "Qualtro3D/3DCamera.h"
#include "Qualtro3D/3DEngine.h"
#include "Qualtro3D_ToolBox/ManagedWorld/ManagedWorld.h"
#include "Qualtro3D_ToolBox/Screenshot/Screenshot.h"
#include "QualtroUtils/UtilsString.h"

namespace {
// Process-wide: the Alt+Enter latch and the last display count of the system cursor.
uint8_t g_bAltEnterLatch = 0;
int32_t g_nCursorCount = 0;

// Wheel step of one zoom notch either way.
constexpr float WHEEL_ZOOM_STEP = 0.05f;
}  // namespace

// Called by MakeDisplayMode once the new display stands. A failure result refuses the switch, and
// SwitchFullscreen then calls it again with the former mode while going back.
PFN_DISPLAYSWITCHHOOK g_pfnDisplaySwitchHook = nullptr;

// Makes the real and virtual sizes equal, which is why the scales are reset to 1. Sizes are stored
// in 16 bits, so they must stay below 65536.
void CManagedWorld::SetDrawableSize(uint32_t width, uint32_t height)
{
    WorldContext* ctx = m_pContext;
    ctx->m_nVirtualWidth = ctx->m_nRealWidth = (uint16_t)width;
    ctx->m_nVirtualHeight = ctx->m_nRealHeight = (uint16_t)height;
    ctx->m_fScaleX = ctx->m_fScaleY = ctx->m_fScaleZ = 1.0f;
}

// Rebuilds the display for a new client size in the same window. A missing engine or a zero side,
// as with a minimized window, is a successful no-op. The context takes the new size before the
// renderer does, and keeps it if the renderer fails.
QSTATUS CManagedWorld::ResizeDisplay(uint32_t width, uint32_t height)
{
    WorldContext* ctx = m_pContext;
    C3DEngine* engine = m_p3DEngine;
    if (!engine || !width || !height)
        return QS_OK;
    SetDrawableSize(width, height);
    // The back buffer takes the new size, and the viewport covers it.
    if (QFailed(engine->ReleaseDisplay(0)) ||
        QFailed(engine->RestoreDisplay(GetWindow(), width, height, ctx->m_bFullscreen != 0, ctx->m_nColorDepth, 0))) {
        WriteLog(ctx->m_szLogPath, 1, u"# CManagedWorld::ResizeDisplay failed! (%ux%u, error 0x%08x)\n", width, height,
                 (uint32_t)ctx->m_nLastError);
        return QS_FAIL;
    }
    return QS_OK;
}

// Carries out one attempt at a mode: release the display, refit or remake the window, build the
// display, then show the window. It undoes nothing on failure; it only sets reason and leaves
// recovery to SwitchFullscreen.
QSTATUS CManagedWorld::MakeDisplayMode(const char16_t* className, const char16_t* appName, bool fullscreen,
                                       bool force, void* menu, const char16_t** reason)
{
    WorldContext* ctx = m_pContext;
    SManagedPlatform& pf = ManagedPlatform();
    C3DEngine* engine = m_p3DEngine;
    int changed = (fullscreen != (ctx->m_bFullscreen != 0)) ? 1 : 0;
    bool resizable = ctx->m_bResizable != 0;
    // Full screen takes a mode the display lists (or the desktop's own); a window its former size.
    uint32_t mw = m_nWindowedWidth, mh = m_nWindowedHeight;
    if (fullscreen && !pf.FindDisplayMode(&mw, &mh, ctx->m_nColorDepth)) {
        *reason = u"no full-screen display mode";
        return QS_FAIL;
    }
    uint16_t w = (uint16_t)mw, h = (uint16_t)mh;
    const ModuleDescriptor* d = ctx->m_module3D.m_pDescriptor;
    // The window survives only for a module with all the DX9 flag bits and when force is off;
    // otherwise it is destroyed and created again.
    bool keepWindow = !force && d && (d->m_nKindFlag & MODULE_FLAG_DX9) == MODULE_FLAG_DX9;
    // The display has to be let go before the window it draws into is restyled or destroyed.
    if (QFailed(engine->ReleaseDisplay(changed))) {
        *reason = u"the renderer could not release the display";
        return QS_FAIL;
    }
    if (keepWindow) {
        int32_t rect[4];
        WindowRect(rect, &w, &h, fullscreen, resizable, menu);
        pf.SetWindowStyle(GetWindow(), fullscreen, resizable);
        pf.PlaceWindow(GetWindow(), rect[0], rect[1], rect[2] - rect[0], rect[3] - rect[1]);
    } else if (QFailed(DestroyMainWindow()) ||
               QFailed(CreateMainWindow(&w, &h, fullscreen, resizable, className, appName, m_pWindowInfo, menu))) {
        *reason = u"the window could not be made";
        return QS_FAIL;
    }
    // The client area a window got (a full-screen one has the mode's size).
    uint32_t cw = w, ch = h;
    // If the platform gives no usable client size, the size asked for is used instead.
    if (!fullscreen && (!pf.GetClientSize(GetWindow(), &cw, &ch) || !cw || !ch)) {
        cw = w;
        ch = h;
    }
    SetDrawableSize(cw, ch);
    QSTATUS made = keepWindow ? engine->ResetDisplay(GetWindow(), cw, ch, fullscreen, ctx->m_nColorDepth, changed)
                              : engine->RestoreDisplay(GetWindow(), cw, ch, fullscreen, ctx->m_nColorDepth, changed);
    if (QFailed(made)) {
        *reason = u"the renderer could not make the display";
        return QS_FAIL;
    }
    // This method does not write m_bFullscreen itself, so the test reads what the calls above left
    // there, and a mismatch counts as a refusal.
    if ((ctx->m_bFullscreen != 0) != fullscreen) {
        *reason = u"the display refused the mode";
        return QS_FAIL;
    }
    if (engine->GetCamera())
        engine->GetCamera()->SetViewport(0, 0, (int32_t)cw, (int32_t)ch);
    if (g_pfnDisplaySwitchHook && QFailed(g_pfnDisplaySwitchHook(fullscreen))) {
        *reason = u"the switch was refused";
        return QS_FAIL;
    }
    if (QFailed(CenterMainWindow()) || QFailed(ShowMainWindow())) {
        *reason = u"the window could not be shown";
        return QS_FAIL;
    }
    return QS_OK;
}

// Switches between window and full screen, falling back to the former mode if the new one fails. A
// successful fallback returns QS_OK although the mode did not change; QS_FAIL means that neither
// mode could be made.
QSTATUS CManagedWorld::SwitchFullscreen(const char16_t* className, const char16_t* appName, bool fullscreen,
                                        bool force, void* menu)
{
    WorldContext* ctx = m_pContext;
    if (!m_p3DEngine || !m_pWindowInfo)
        return QS_FAIL;
    const bool before = ctx->m_bFullscreen != 0;
    // The size is saved only from a window, since in full screen the real size is that of the
    // mode. A 1280x720 window that goes to 1920x1080 therefore comes back as 1280x720.
    if (!before) {
        m_nWindowedWidth = ctx->m_nRealWidth;
        m_nWindowedHeight = ctx->m_nRealHeight;
    }
    // While this is set, OnMessage does not quit on a destroyed window, rebuild the display on a
    // size change or react to activation, all of which remaking the window can trigger. It must be
    // cleared on success and failure alike.
    ctx->m_bDisplaySwitching = 1;
    const char16_t* reason = u"";
    QSTATUS result = MakeDisplayMode(className, appName, fullscreen, force, menu, &reason);
    if (QFailed(result)) {
        // Back to the mode in force before; only when that fails too does the switch fail.
        WriteLog(ctx->m_szLogPath, 1, u"# CManagedWorld::SwitchFullscreen failed! %s (%s, error 0x%08x)\n", reason,
                 fullscreen ? u"full screen" : u"window", (uint32_t)ctx->m_nLastError);
        result = MakeDisplayMode(className, appName, before, force, menu, &reason);
        if (QFailed(result)) {
            WriteLog(ctx->m_szLogPath, 1, u"# CManagedWorld::SwitchFullscreen failed! The display could not be "
                                          u"restored: %s\n", reason);
            ctx->m_bFullscreen = before ? 1 : 0;
        }
    }
    ctx->m_bDisplaySwitching = 0;
    if (QFailed(result))
        return QS_FAIL;
    ManagedPlatform().RefreshCursor(GetWindow());
    return QS_OK;
}

// Handles window messages on a local copy, so the mouse position can be rewritten without changing
// the caller's message. Messages without a case of their own go to CWorld::OnMessage.
QSTATUS CManagedWorld::OnMessage(const SWorldMessage* in)
{
    WorldContext* ctx = m_pContext;
    SManagedPlatform& pf = ManagedPlatform();
    SWorldMessage msg = *in;
    switch (msg.message) {
    case WORLDMSG_DESTROY:
        if (!ctx->m_bDisplaySwitching)
            pf.PostQuit();
        return QS_OK;

    case WORLDMSG_SIZE: {
        uint32_t w = (uint16_t)WorldMessageLow(msg.lParam), h = (uint16_t)WorldMessageHigh(msg.lParam);
        // Compared before Resize runs, so that an update of the stored size there cannot hide the
        // change.
        bool changed = w != ctx->m_nRealWidth || h != ctx->m_nRealHeight;
        Resize(w, h, false);
        // A new client size (not a minimized window, not a switch under way) is drawn whole.
        if (changed && w && h && !ctx->m_bDisplaySwitching && GetWindow())
            return ResizeDisplay(w, h);
        return QS_OK;
    }

    case WORLDMSG_ACTIVATE:
        if (ctx->m_bFullscreen && !ctx->m_bDisplaySwitching) {
            // On activation the display mode is set first, then the window is restored and placed
            // to cover it.
            if (msg.wParam != 0) {
                // The full-screen mode is the size drawn into.
                if (!pf.ChangeDisplay(ctx->m_nRealWidth, ctx->m_nRealHeight, ctx->m_nColorDepth))
                    return QS_FAIL;
                pf.ShowWindow(msg.hWnd, SHOWWND_RESTORE);
                int32_t rect[4];
                uint16_t w = ctx->m_nRealWidth, h = ctx->m_nRealHeight;
                WindowRect(rect, &w, &h, true, ctx->m_bResizable != 0, nullptr);
                pf.PlaceWindow(msg.hWnd, rect[0], rect[1], rect[2] - rect[0], rect[3] - rect[1]);
                pf.RefreshCursor(msg.hWnd);
            } else {
                const ModuleDescriptor* d = ctx->m_module3D.m_pDescriptor;
                uint32_t kind = d ? d->m_nKindFlag : 0;
                if (m_p3DEngine && ((kind & MODULE_FLAG_DX81) == MODULE_FLAG_DX81 ||
                                    (kind & MODULE_FLAG_DX10) == MODULE_FLAG_DX10 ||
                                    (kind & MODULE_FLAG_DXM) == MODULE_FLAG_DXM))
                    m_p3DEngine->ReleaseDisplay(1);
                if (!pf.ChangeDisplay(0, 0, 0))
                    return QS_FAIL;
                pf.ShowWindow(msg.hWnd, SHOWWND_MINIMIZE);
                pf.RefreshCursor(msg.hWnd);
            }
        }
        return QS_OK;

    case WORLDMSG_SETFOCUS:
        // A gamma ramp affects the whole display, so it is applied only while this window has the
        // focus and put back when the focus goes.
        if (m_pGammaRamp)
            m_pGammaRamp->SetGamma(GAMMA_CURRENT_LEVEL);
        return QS_OK;

    case WORLDMSG_KILLFOCUS:
        if (m_pGammaRamp)
            m_pGammaRamp->RestoreRamp();
        return QS_OK;

    case WORLDMSG_CANCELMODE:
        if (ctx->m_bFullscreen)
            pf.ShowWindow(msg.hWnd, SHOWWND_MINIMIZE);
        return QS_OK;

    case WORLDMSG_SETCURSOR: {
        bool show = ctx->m_bFullscreen ? ctx->m_bCursorFullscreen != 0 : ctx->m_bCursorWindowed != 0;
        if (show) {
            // The cursor is confined to the window only in full screen; null lifts the
            // confinement.
            pf.ClipCursor(ctx->m_bFullscreen ? msg.hWnd : nullptr);
            g_nCursorCount = pf.ShowCursor(true);
        } else {
            pf.ClipCursor(nullptr);
            if (msg.lParam == WORLDCURSOR_CLIENT) {
                // ShowCursor returns a running count, and the cursor is hidden once it is below
                // zero. From a count of 1 the calls give 0 and then -1, which ends the loop. The
                // guard bounds the loop on a platform whose count does not move as expected.
                for (int guard = 0; g_nCursorCount >= 0 && guard < 64; guard++)
                    g_nCursorCount = pf.ShowCursor(false);
            } else {
                // Outside the client area the cursor is brought back even when it is set to be
                // hidden, so that it stays visible over the window frame.
                for (int guard = 0; g_nCursorCount < 1 && guard < 64; guard++)
                    g_nCursorCount = pf.ShowCursor(true);
            }
        }
        return QS_OK;
    }

    case WORLDMSG_SYSKEYDOWN:
        // Alt+Enter.
        if (msg.wParam == KEY_RETURN && (msg.lParam & WORLDKEY_ALT) && !g_bAltEnterLatch) {
            // Quits only when the former mode could not be restored either.
            if (QFailed(SwitchFullscreen(m_szUniqueId, m_szAppName, !ctx->m_bFullscreen, false, nullptr)))
                pf.PostQuit();
            g_bAltEnterLatch = 1;
        }
        return QS_OK;

    case WORLDMSG_SYSKEYUP:
        g_bAltEnterLatch = 0;
        return QS_OK;

    case WORLDMSG_MOUSEMOVE:
    case WORLDMSG_LBUTTONDOWN:
    case WORLDMSG_LBUTTONUP: {
        int32_t x, y;
        ConvertMousePosition(WorldMessageLow(msg.lParam), WorldMessageHigh(msg.lParam), ctx->m_fScaleX, ctx->m_fScaleY,
                             ctx->m_nOrientation, ctx->m_nVirtualWidth, ctx->m_nVirtualHeight, &x, &y);
        // CWorld::OnMessage then receives the same virtual coordinates as the mouse handlers
        // below.
        msg.lParam = WorldMessagePair(x, y);
        if (msg.message == WORLDMSG_MOUSEMOVE) {
            // Moves count only strictly inside the drawable area: at a virtual width of 1280, x
            // from 1 to 1279 passes. Button messages skip this test, so a release outside still
            // gets through.
            if (x > 0 && x < ctx->m_nVirtualWidth && y > 0 && y < ctx->m_nVirtualHeight) {
                CWorld::OnMessage(&msg);
                OnMouseMove((float)x, (float)y, 0);
            }
        } else if (msg.message == WORLDMSG_LBUTTONDOWN) {
            CWorld::OnMessage(&msg);
            OnMouseDown((float)x, (float)y, 0);
        } else {
            CWorld::OnMessage(&msg);
            OnMouseUp((float)x, (float)y, 0);
        }
        return QS_OK;
    }

    case WORLDMSG_MOUSEWHEEL:
        CWorld::OnMessage(&msg);
        // Only the sign of the wheel value matters, so 120 and 240 both zoom by 0.05.
        OnZoom((intptr_t)msg.wParam > 0 ? WHEEL_ZOOM_STEP : -WHEEL_ZOOM_STEP);
        return QS_OK;

    case WORLDMSG_SIZING:
        // lParam carries the address of the sizing rectangle, which is edited in place. Holding
        // Ctrl or Shift allows free sizing.
        if (msg.lParam && !pf.IsKeyDown(KEY_CONTROL) && !pf.IsKeyDown(KEY_SHIFT))
            KeepSizingAspect((int32_t*)msg.lParam, (uint32_t)msg.wParam, ctx->m_nVirtualWidth, ctx->m_nVirtualHeight);
        return QS_OK;

    default:
        CWorld::OnMessage(&msg);
        return QS_OK;
    }
}
