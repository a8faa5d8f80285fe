// Win32 window messages and virtual keys in the world's terms.
#include <windows.h>
#include <windowsx.h>

#include "Qualtro3D/3DWorldMessages_Win32.h"

namespace {

// Map fills the two tables as mirrors of one another. An entry of 0 in either means nothing is
// mapped there.
struct SKeyTables {
    uint8_t codes[256];        // virtual key -> key code
    uint8_t keys[WORLD_KEY_COUNT];  // key code -> virtual key
};

// Nothing is range-checked here: virtualKey must be below 256 and code below WORLD_KEY_COUNT.
// Mapping one code to two keys would keep only the later key in keys.
void Map(SKeyTables* t, int virtualKey, int code)
{
    t->codes[virtualKey] = (uint8_t)code;
    t->keys[code] = (uint8_t)virtualKey;
}

SKeyTables BuildKeyTables()
{
    SKeyTables t = {};
    Map(&t, VK_ESCAPE, KEY_ESCAPE);
    // VK_F1 to VK_F12 are consecutive, so VK_F1 + 11 is VK_F12. The key codes must run in the same
    // order, here and in the digit, numpad and letter loops below.
    for (int i = 0; i < 12; ++i)
        Map(&t, VK_F1 + i, KEY_F1 + i);
    Map(&t, VK_TAB, KEY_TAB);
    Map(&t, VK_CAPITAL, KEY_CAPSLOCK);
    Map(&t, VK_SHIFT, KEY_SHIFT);
    Map(&t, VK_CONTROL, KEY_CONTROL);
    Map(&t, VK_LWIN, KEY_LWIN);
    Map(&t, VK_SPACE, KEY_SPACE);
    Map(&t, VK_RWIN, KEY_RWIN);
    Map(&t, VK_APPS, KEY_APPS);
    Map(&t, VK_RETURN, KEY_RETURN);
    Map(&t, VK_BACK, KEY_BACKSPACE);
    Map(&t, VK_INSERT, KEY_INSERT);
    Map(&t, VK_DELETE, KEY_DELETE);
    Map(&t, VK_HOME, KEY_HOME);
    Map(&t, VK_END, KEY_END);
    Map(&t, VK_PRIOR, KEY_PAGEUP);
    Map(&t, VK_NEXT, KEY_PAGEDOWN);
    Map(&t, VK_UP, KEY_UP);
    Map(&t, VK_RIGHT, KEY_RIGHT);
    Map(&t, VK_DOWN, KEY_DOWN);
    Map(&t, VK_LEFT, KEY_LEFT);
    Map(&t, VK_NUMLOCK, KEY_NUMLOCK);
    Map(&t, VK_DIVIDE, KEY_DIVIDE);
    Map(&t, VK_MULTIPLY, KEY_MULTIPLY);
    Map(&t, VK_SUBTRACT, KEY_SUBTRACT);
    Map(&t, VK_ADD, KEY_ADD);
    Map(&t, VK_DECIMAL, KEY_DECIMAL);
    for (int i = 0; i < 10; ++i) {
        Map(&t, '0' + i, KEY_0 + i);
        Map(&t, VK_NUMPAD0 + i, KEY_NUMPAD0 + i);
    }
    Map(&t, VK_OEM_102, KEY_OEM_102);
    Map(&t, VK_OEM_6, KEY_OEM_6);
    Map(&t, VK_OEM_1, KEY_OEM_1);
    Map(&t, VK_OEM_3, KEY_OEM_3);
    Map(&t, VK_OEM_5, KEY_OEM_5);
    Map(&t, VK_OEM_COMMA, KEY_OEM_COMMA);
    Map(&t, VK_OEM_PERIOD, KEY_OEM_PERIOD);
    Map(&t, VK_OEM_2, KEY_OEM_2);
    Map(&t, VK_OEM_8, KEY_OEM_8);
    for (int i = 0; i < 26; ++i)
        Map(&t, 'A' + i, KEY_A + i);
    return t;
}

// Built on the first call and read-only from then on; a local static is initialised once even when
// threads race for it.
const SKeyTables& KeyTables()
{
    static const SKeyTables tables = BuildKeyTables();
    return tables;
}

intptr_t PointOf(intptr_t lParam)
{
    // The GET_ macros sign-extend each half, so a point left of or above the origin stays
    // negative: a low word of 0xFFF6 gives -10, where LOWORD would give 65526.
    return WorldMessagePair(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
}

}  // namespace

uint32_t KeyCodeFromVirtualKey(uintptr_t virtualKey)
{
    // The quote key is in neither table, so this function and its inverse must each handle it by
    // hand and stay in step.
    if (virtualKey == VK_OEM_7)
        return KEY_QUOTE;
    // codes has 256 entries, so the range test must come before the lookup.
    return virtualKey <= 0xFF ? KeyTables().codes[virtualKey] : (uint32_t)KEY_NONE;
}

uintptr_t VirtualKeyFromKeyCode(uint32_t keyCode)
{
    if (keyCode == KEY_QUOTE)
        return VK_OEM_7;
    return keyCode < (uint32_t)WORLD_KEY_COUNT ? KeyTables().keys[keyCode] : 0;
}

SWorldMessage TranslateWindowMessage(void* window, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    // Messages without a payload rely on these zeros and set only the message; unlisted ones leave
    // as WORLDMSG_OTHER.
    SWorldMessage m = {window, WORLDMSG_OTHER, 0, 0};
    switch (message) {
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
        m.message = message == WM_KEYDOWN     ? WORLDMSG_KEYDOWN
                    : message == WM_KEYUP     ? WORLDMSG_KEYUP
                    : message == WM_SYSKEYDOWN ? WORLDMSG_SYSKEYDOWN
                                               : WORLDMSG_SYSKEYUP;
        m.wParam = KeyCodeFromVirtualKey(wParam);
        // KF_ALTDOWN belongs to the high word of lParam. The repeat count and scan code are
        // dropped.
        m.lParam = (HIWORD(lParam) & KF_ALTDOWN) ? WORLDKEY_ALT : 0;
        break;
    case WM_CHAR:
        m.message = WORLDMSG_CHAR;
        m.wParam = wParam;
        break;
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP: {
        static const struct {
            UINT native;
            uint32_t world;
        } buttons[] = {{WM_MOUSEMOVE, WORLDMSG_MOUSEMOVE},     {WM_LBUTTONDOWN, WORLDMSG_LBUTTONDOWN},
                       {WM_LBUTTONUP, WORLDMSG_LBUTTONUP},     {WM_RBUTTONDOWN, WORLDMSG_RBUTTONDOWN},
                       {WM_RBUTTONUP, WORLDMSG_RBUTTONUP},     {WM_MBUTTONDOWN, WORLDMSG_MBUTTONDOWN},
                       {WM_MBUTTONUP, WORLDMSG_MBUTTONUP}};
        // A case label above without a row in this table would leave the message as
        // WORLDMSG_OTHER.
        for (const auto& b : buttons)
            if (b.native == message)
                m.message = b.world;
        m.lParam = PointOf(lParam);
        break;
    }
    case WM_MOUSEWHEEL:
        m.message = WORLDMSG_MOUSEWHEEL;
        // The delta is a signed 16-bit value, and widening through intptr_t keeps its sign: -120
        // reads back as -120 when the receiver casts wParam to intptr_t.
        m.wParam = (uintptr_t)(intptr_t)GET_WHEEL_DELTA_WPARAM(wParam);
        m.lParam = PointOf(lParam);
        break;
    case WM_DESTROY:
        m.message = WORLDMSG_DESTROY;
        break;
    case WM_SIZE:
        m.message = WORLDMSG_SIZE;
        // Sizes are unsigned, so LOWORD and HIWORD are used here and not the signed PointOf.
        m.lParam = WorldMessagePair(LOWORD(lParam), HIWORD(lParam));
        break;
    case WM_ACTIVATE:
        m.message = WORLDMSG_ACTIVATE;
        // The high word holds the minimised state and must be masked off. WA_ACTIVE and
        // WA_CLICKACTIVE both become 1.
        m.wParam = LOWORD(wParam) != WA_INACTIVE ? 1 : 0;
        break;
    case WM_SETFOCUS:
        m.message = WORLDMSG_SETFOCUS;
        break;
    case WM_KILLFOCUS:
        m.message = WORLDMSG_KILLFOCUS;
        break;
    case WM_CANCELMODE:
        m.message = WORLDMSG_CANCELMODE;
        break;
    case WM_SETCURSOR:
        m.message = WORLDMSG_SETCURSOR;
        m.lParam = LOWORD(lParam) == HTCLIENT ? WORLDCURSOR_CLIENT : 0;
        break;
    case WM_SYSCOMMAND:
        m.message = WORLDMSG_SYSCOMMAND;
        // Windows uses the low four bits of the command itself, so 0xF103 must be masked to 0xF100
        // to match SC_KEYMENU.
        m.wParam = (wParam & 0xFFF0) == SC_KEYMENU ? WORLDSYSCMD_KEYMENU : WORLDSYSCMD_OTHER;
        m.lParam = PointOf(lParam);
        break;
    case WM_SIZING:
        m.message = WORLDMSG_SIZING;
        m.wParam = wParam;
        // lParam is the address of the drag rectangle, so it passes through whole and is valid
        // only while the message is handled.
        m.lParam = lParam;
        break;
    default:
        break;
    }
    return m;
}
