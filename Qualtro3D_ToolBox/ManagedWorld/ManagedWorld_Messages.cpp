// Window messages, display switches and the system cursor of the managed world.
#include <cstring>

#include "Qualtro3D/3DEngine.h"
#include "Qualtro3D_ToolBox/ManagedWorld/ManagedWorld.h"
#include "Qualtro3D_ToolBox/Screenshot/Screenshot.h"

namespace {
// Process-wide: the Alt+Enter latch and the last display count of the system cursor.
uint8_t g_bAltEnterLatch = 0;
int32_t g_nCursorCount = 0;

// Wheel step of one zoom notch either way.
constexpr float WHEEL_ZOOM_STEP = 0.05f;
}  // namespace

QSTATUS CManagedWorld::SwitchFullscreen(const char16_t* className, const char16_t* appName, bool fullscreen,
                                        bool force, void* menu)
{
    WorldContext* ctx = m_pContext;
    SManagedPlatform& pf = ManagedPlatform();
    C3DEngine* engine = m_p3DEngine;
    if (!engine || !m_pWindowInfo)
        return QS_FAIL;
    ctx->m_bDisplaySwitching = 1;
    int changed = (fullscreen != (ctx->m_bFullscreen != 0)) ? 1 : 0;
    const ModuleDescriptor* d = ctx->m_module3D.m_pDescriptor;
    bool keepWindow = !force && d && (d->m_nKindFlag & MODULE_FLAG_DX9) == MODULE_FLAG_DX9;
    uint16_t w = ctx->m_nVirtualWidth, h = ctx->m_nVirtualHeight;
    QSTATUS result = QS_OK;
    if (keepWindow) {
        int32_t rect[4];
        if (QFailed(engine->ReleaseDisplay(changed)))
            result = QS_FAIL;
        if (QSucceeded(result)) {
            WindowRect(rect, &w, &h, fullscreen, ctx->m_bResizable != 0, menu);
            pf.SetWindowStyle(GetWindow(), fullscreen, ctx->m_bResizable != 0);
            pf.PlaceWindow(GetWindow(), rect[0], rect[1], rect[2] - rect[0], rect[3] - rect[1]);
            if (QFailed(engine->ResetDisplay(GetWindow(), ctx->m_nVirtualWidth, ctx->m_nVirtualHeight, fullscreen,
                                             ctx->m_nColorDepth, changed)))
                result = QS_FAIL;
        }
    } else {
        if (QFailed(engine->ReleaseDisplay(changed)) || QFailed(DestroyMainWindow()) ||
            QFailed(CreateMainWindow(&w, &h, fullscreen, ctx->m_bResizable != 0, className, appName, m_pWindowInfo,
                                     menu)) ||
            QFailed(engine->RestoreDisplay(GetWindow(), ctx->m_nVirtualWidth, ctx->m_nVirtualHeight, fullscreen,
                                           ctx->m_nColorDepth, changed)))
            result = QS_FAIL;
    }
    if (QSucceeded(result) && (QFailed(CenterMainWindow()) || QFailed(ShowMainWindow())))
        result = QS_FAIL;
    ctx->m_bDisplaySwitching = 0;
    if (QFailed(result))
        return QS_FAIL;
    pf.RefreshCursor(GetWindow());
    return QS_OK;
}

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

    case WORLDMSG_SIZE:
        Resize((uint16_t)WorldMessageLow(msg.lParam), (uint16_t)WorldMessageHigh(msg.lParam), false);
        return QS_OK;

    case WORLDMSG_ACTIVATE:
        if (ctx->m_bFullscreen && !ctx->m_bDisplaySwitching) {
            if (msg.wParam != 0) {
                if (!pf.ChangeDisplay(ctx->m_nVirtualWidth, ctx->m_nVirtualHeight, ctx->m_nColorDepth))
                    return QS_FAIL;
                pf.ShowWindow(msg.hWnd, SHOWWND_RESTORE);
                int32_t rect[4];
                uint16_t w = ctx->m_nVirtualWidth, h = ctx->m_nVirtualHeight;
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
            pf.ClipCursor(ctx->m_bFullscreen ? msg.hWnd : nullptr);
            g_nCursorCount = pf.ShowCursor(true);
        } else {
            pf.ClipCursor(nullptr);
            if (msg.lParam == WORLDCURSOR_CLIENT) {
                for (int guard = 0; g_nCursorCount >= 0 && guard < 64; guard++)
                    g_nCursorCount = pf.ShowCursor(false);
            } else {
                for (int guard = 0; g_nCursorCount < 1 && guard < 64; guard++)
                    g_nCursorCount = pf.ShowCursor(true);
            }
        }
        return QS_OK;
    }

    case WORLDMSG_SYSKEYDOWN:
        // Alt+Enter.
        if (msg.wParam == KEY_RETURN && (msg.lParam & WORLDKEY_ALT) && !g_bAltEnterLatch) {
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
        msg.lParam = WorldMessagePair(x, y);
        if (msg.message == WORLDMSG_MOUSEMOVE) {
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
        OnZoom((intptr_t)msg.wParam > 0 ? WHEEL_ZOOM_STEP : -WHEEL_ZOOM_STEP);
        return QS_OK;

    case WORLDMSG_SIZING:
        if (msg.lParam && !pf.IsKeyDown(KEY_CONTROL) && !pf.IsKeyDown(KEY_SHIFT))
            KeepSizingAspect((int32_t*)msg.lParam, (uint32_t)msg.wParam, ctx->m_nVirtualWidth, ctx->m_nVirtualHeight);
        return QS_OK;

    default:
        CWorld::OnMessage(&msg);
        return QS_OK;
    }
}
