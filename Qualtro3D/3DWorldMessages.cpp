// The world's input from window messages: keys, typed characters and mouse buttons, and the
// per-frame events cleared after each outermost frame.
#include "Qualtro3D/3DWorld.h"

// Stops at 255 instead of wrapping, so a burst of key events in one frame cannot bring the count
// back to 0 and look like no event.
static inline void CountUp(uint8_t* count)
{
    if (*count < 0xFF)
        ++*count;
}

QSTATUS CWorld::OnMessage(const SWorldMessage* msg)
{
    if (!msg)
        return QS_FAIL;
    WorldContext* ctx = m_pContext;
    // Keeps one step of history. The halves of lParam are signed, so a pointer left of the client
    // area during capture reads as, say, -10 and not 65526.
    auto movePositions = [&]() {
        ctx->m_fPrevMouseX = ctx->m_fMouseX;
        ctx->m_fPrevMouseY = ctx->m_fMouseY;
        ctx->m_fMouseX = (float)WorldMessageLow(msg->lParam);
        ctx->m_fMouseY = (float)WorldMessageHigh(msg->lParam);
    };
    auto capture = [&]() {
        WorldSetCapture(msg->hWnd ? msg->hWnd : ctx->m_hWnd);
        ctx->m_bMouseCaptured = 1;
    };
    // Capture lasts until the last button is up: with left and right held, letting go of left
    // keeps it. A release event needs an earlier press seen here, so a stray button-up makes no
    // click.
    auto buttonUp = [&](int button) {
        bool othersHeld = false;
        for (int b = 0; b < 3; ++b)
            if (b != button && ctx->m_abButtonHeld[b])
                othersHeld = true;
        if (!othersHeld) {
            WorldReleaseCapture();
            ctx->m_bMouseCaptured = 0;
        }
        if (ctx->m_abButtonHeld[button])
            ctx->m_abButtonReleased[button] = 1;
        ctx->m_abButtonHeld[button] = 0;
    };

    // Keys outside the tables land on code 0.
    uint8_t code = msg->wParam < (uintptr_t)WORLD_KEY_COUNT ? (uint8_t)msg->wParam : (uint8_t)KEY_NONE;
    switch (msg->message) {
    case WORLDMSG_KEYDOWN:
        // With an input engine loaded, key messages leave the tables alone; characters and the
        // mouse are still taken from messages.
        if (!m_pInputEngine) {
            ctx->m_abKeyHeld[code] = 1;
            ctx->m_abKeyPressed[code] = 1;
            CountUp(&ctx->m_nKeysPressed);
        }
        break;
    case WORLDMSG_KEYUP:
        if (!m_pInputEngine) {
            if (ctx->m_abKeyHeld[code])
                ctx->m_abKeyReleased[code] = 1;
            ctx->m_abKeyHeld[code] = 0;
            CountUp(&ctx->m_nKeysReleased);
        }
        break;
    case WORLDMSG_CHAR:
        ctx->m_wTypedChar = (uint16_t)msg->wParam;
        break;
    case WORLDMSG_MOUSEMOVE:
        movePositions();
        break;
    case WORLDMSG_LBUTTONDOWN:
        capture();
        // Must run before the press point is copied, or that point would be the previous pointer
        // position.
        movePositions();
        ctx->m_fPressX = ctx->m_fMouseX;
        ctx->m_fPressY = ctx->m_fMouseY;
        ctx->m_abButtonHeld[MOUSE_LEFT] = 1;
        ctx->m_abButtonPressed[MOUSE_LEFT] = 1;
        break;
    case WORLDMSG_RBUTTONDOWN:
        capture();
        ctx->m_abButtonHeld[MOUSE_RIGHT] = 1;
        ctx->m_abButtonPressed[MOUSE_RIGHT] = 1;
        break;
    case WORLDMSG_MBUTTONDOWN:
        capture();
        ctx->m_abButtonHeld[MOUSE_MIDDLE] = 1;
        ctx->m_abButtonPressed[MOUSE_MIDDLE] = 1;
        break;
    case WORLDMSG_LBUTTONUP:
        buttonUp(MOUSE_LEFT);
        break;
    case WORLDMSG_RBUTTONUP:
        buttonUp(MOUSE_RIGHT);
        break;
    case WORLDMSG_MBUTTONUP:
        buttonUp(MOUSE_MIDDLE);
        break;
    default:
        break;
    }
    // Handled messages end here too, so the result does not tell whether a message was used.
    return QS_FAIL;
}


// Clears only what happened during the frame. The held tables stay, since a key or button remains
// down until its up message.
void CWorld::ClearFrameEvents()
{
    WorldContext* ctx = m_pContext;
    for (int b = 0; b < 3; ++b) {
        ctx->m_abButtonReleased[b] = 0;
        ctx->m_abButtonPressed[b] = 0;
    }
    for (int k = 0; k < WORLD_KEY_COUNT; ++k) {
        ctx->m_abKeyReleased[k] = 0;
        ctx->m_abKeyPressed[k] = 0;
    }
    ctx->m_nKeysReleased = 0;
    ctx->m_nKeysPressed = 0;
    ctx->m_wTypedChar = 0;
}
