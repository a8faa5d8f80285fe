// Window messages, display switches and the system cursor of the managed world.
#include <cstring>

#include "Qualtro3D/3DEngine.h"
#include "Qualtro3D_ToolBox/ManagedWorld/ManagedWorld.h"
#include "Qualtro3D_ToolBox/Screenshot/Screenshot.h"

namespace {
// Process-wide: the Alt+Enter latch and the last display count of the system cursor.
uint8_t g_bAltEnterLatch = 0;
int32_t g_nCursorCount = 0;

constexpr uintptr_t VKEY_RETURN = 0x0D;
constexpr uintptr_t VKEY_SHIFT = 0x10;
constexpr uintptr_t VKEY_CONTROL = 0x11;
constexpr intptr_t KEY_CONTEXT_BIT = 0x20000000;  // Alt held with the key
constexpr uint32_t HIT_CLIENT = 1;

inline intptr_t MakePosition(int32_t x, int32_t y)
{
    return (intptr_t)(((uint32_t)(uint16_t)x) | ((uint32_t)(uint16_t)y << 16));
}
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
            pf.SetWindowStyle(GetWindow(), ManagedWindowStyle(fullscreen, ctx->m_bResizable != 0));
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
    pf.PostMessage(GetWindow(), QWM_SETCURSOR);
    return QS_OK;
}

QSTATUS CManagedWorld::OnMessage(const SWorldMessage* in)
{
    WorldContext* ctx = m_pContext;
    SManagedPlatform& pf = ManagedPlatform();
    SWorldMessage msg = *in;
    switch (msg.message) {
    case QWM_DESTROY:
        if (!ctx->m_bDisplaySwitching)
            pf.PostQuit();
        return QS_OK;

    case QWM_SIZE:
        Resize((uint32_t)(msg.lParam & 0xFFFF), (uint32_t)((msg.lParam >> 16) & 0xFFFF), false);
        return QS_OK;

    case QWM_ACTIVATE:
        if (ctx->m_bFullscreen && !ctx->m_bDisplaySwitching) {
            // WA_ACTIVE and WA_CLICKACTIVE both activate.
            if ((msg.wParam & 0xFFFF) != 0) {
                if (!pf.ChangeDisplay(ctx->m_nVirtualWidth, ctx->m_nVirtualHeight, ctx->m_nColorDepth))
                    return QS_FAIL;
                pf.ShowWindow(msg.hWnd, SHOWWND_RESTORE);
                int32_t rect[4];
                uint16_t w = ctx->m_nVirtualWidth, h = ctx->m_nVirtualHeight;
                WindowRect(rect, &w, &h, true, ctx->m_bResizable != 0, nullptr);
                pf.PlaceWindow(msg.hWnd, rect[0], rect[1], rect[2] - rect[0], rect[3] - rect[1]);
                pf.PostMessage(msg.hWnd, QWM_SETCURSOR);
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
                pf.PostMessage(msg.hWnd, QWM_SETCURSOR);
            }
        }
        return QS_OK;

    case QWM_SETFOCUS:
        if (m_pGammaRamp)
            m_pGammaRamp->SetGamma(0xFFFF);
        return QS_OK;

    case QWM_KILLFOCUS:
        if (m_pGammaRamp)
            m_pGammaRamp->RestoreRamp();
        return QS_OK;

    case QWM_CANCELMODE:
        if (ctx->m_bFullscreen)
            pf.ShowWindow(msg.hWnd, SHOWWND_MINIMIZE);
        return QS_OK;

    case QWM_SETCURSOR: {
        bool show = ctx->m_bFullscreen ? ctx->m_bCursorFullscreen != 0 : ctx->m_bCursorWindowed != 0;
        if (show) {
            pf.ClipCursor(ctx->m_bFullscreen ? msg.hWnd : nullptr);
            g_nCursorCount = pf.ShowCursor(true);
        } else {
            pf.ClipCursor(nullptr);
            if ((msg.lParam & 0xFFFF) == HIT_CLIENT) {
                for (int guard = 0; g_nCursorCount >= 0 && guard < 64; guard++)
                    g_nCursorCount = pf.ShowCursor(false);
            } else {
                for (int guard = 0; g_nCursorCount < 1 && guard < 64; guard++)
                    g_nCursorCount = pf.ShowCursor(true);
            }
        }
        return QS_OK;
    }

    case QWM_SYSKEYDOWN:
        // Alt+Enter: the context bit says Alt is held.
        if (msg.wParam == VKEY_RETURN && (msg.lParam & KEY_CONTEXT_BIT) && !g_bAltEnterLatch) {
            if (QFailed(SwitchFullscreen(m_szUniqueId, m_szAppName, !ctx->m_bFullscreen, false, nullptr)))
                pf.PostQuit();
            g_bAltEnterLatch = 1;
        }
        return QS_OK;

    case QWM_SYSKEYUP:
        g_bAltEnterLatch = 0;
        return QS_OK;

    case QWM_MOUSEMOVE:
    case QWM_LBUTTONDOWN:
    case QWM_LBUTTONUP: {
        int32_t x, y;
        ConvertMousePosition((int16_t)(msg.lParam & 0xFFFF), (int16_t)((msg.lParam >> 16) & 0xFFFF), ctx->m_fScaleX,
                             ctx->m_fScaleY, ctx->m_nOrientation, ctx->m_nVirtualWidth, ctx->m_nVirtualHeight, &x,
                             &y);
        msg.lParam = MakePosition(x, y);
        if (msg.message == QWM_MOUSEMOVE) {
            if (x > 0 && x < ctx->m_nVirtualWidth && y > 0 && y < ctx->m_nVirtualHeight) {
                CWorld::OnMessage(&msg);
                OnMouseMove((float)x, (float)y, 0);
            }
        } else if (msg.message == QWM_LBUTTONDOWN) {
            CWorld::OnMessage(&msg);
            OnMouseDown((float)x, (float)y, 0);
        } else {
            CWorld::OnMessage(&msg);
            OnMouseUp((float)x, (float)y, 0);
        }
        return QS_OK;
    }

    case QWM_MOUSEWHEEL:
        CWorld::OnMessage(&msg);
        OnZoom((int16_t)((msg.wParam >> 16) & 0xFFFF) > 0 ? 0.05f : -0.05f);
        return QS_OK;

    case QWM_SIZING:
        if (msg.lParam && !pf.IsKeyDown((int32_t)VKEY_CONTROL) && !pf.IsKeyDown((int32_t)VKEY_SHIFT))
            KeepSizingAspect((int32_t*)msg.lParam, (uint32_t)msg.wParam, ctx->m_nVirtualWidth, ctx->m_nVirtualHeight);
        return QS_OK;

    default:
        CWorld::OnMessage(&msg);
        return QS_OK;
    }
}
