// Win32 window messages and virtual keys as the world receives them.
#include <windows.h>

#include <gtest/gtest.h>

#include "Qualtro3D/3DWorldMessages_Win32.h"

// Checks how Win32 input turns into the world's own codes, with one table of cases per test. The
// key test goes from virtual key to key code and back again. The message test passes a message
// with its two parameters through TranslateWindowMessage and compares the result field by field.
// The functions are called directly, so no window or message loop is needed.
TEST(WorldMessagesWin32, VirtualKeysAndKeyCodes)
{
    // Some codes are written as plain numbers, so renumbering the constants fails here: VK_F12
    // must give 13, '9' 54 and 'Z' 100. The value 0x141 has the low byte of 'A' and must still
    // give KEY_NONE, so the key may not be cut down to a byte.
    struct {
        uintptr_t vk;
        uint32_t code;
    } cases[] = {{VK_ESCAPE, KEY_ESCAPE}, {VK_F1, KEY_F1},         {VK_F12, 13},         {VK_SPACE, KEY_SPACE},
                 {VK_RETURN, KEY_RETURN}, {VK_UP, KEY_UP},         {VK_LEFT, KEY_LEFT},  {'0', KEY_0},
                 {'9', 54},               {VK_NUMPAD0, KEY_NUMPAD0}, {'Z', 100},          {VK_OEM_102, KEY_OEM_102},
                 {VK_OEM_7, KEY_QUOTE},   {0x07, KEY_NONE},        {0xFF, KEY_NONE},     {0x141, KEY_NONE}};
    for (const auto& c : cases) {
        EXPECT_EQ(c.code, KeyCodeFromVirtualKey(c.vk)) << std::hex << c.vk;
        // Several virtual keys share KEY_NONE, so there is no way back from it.
        if (c.code != KEY_NONE) {
            EXPECT_EQ(c.vk, VirtualKeyFromKeyCode(c.code)) << c.code;
        }
    }
    EXPECT_EQ(0u, VirtualKeyFromKeyCode(KEY_NONE));
    EXPECT_EQ(0u, VirtualKeyFromKeyCode(500));
}

TEST(WorldMessagesWin32, MessagesAndTheirParameters)
{
    RECT rect = {1, 2, 3, 4};
    // Each row holds a Win32 message and the world message expected from it. Coordinates are
    // signed 16-bit halves, so (-5, -7) must stay negative. The wheel step is the signed high half
    // of wParam: 0xFF88 becomes -120. Alt is bit 29 of lParam, set in 0x20000001 and clear in
    // 0xC0000001. SC_KEYMENU | 3 still counts as the key menu, because the low four bits of a
    // system command do not belong to it. An unlisted message such as WM_PAINT arrives with both
    // parameters cleared.
    struct {
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
        uint32_t world;
        uintptr_t worldW;
        intptr_t worldL;
    } cases[] = {
        {WM_KEYDOWN, VK_F2, 0x003C0001, WORLDMSG_KEYDOWN, KEY_F2, 0},
        {WM_KEYUP, VK_OEM_7, 0, WORLDMSG_KEYUP, KEY_QUOTE, 0},
        {WM_SYSKEYDOWN, VK_RETURN, 0x20000001, WORLDMSG_SYSKEYDOWN, KEY_RETURN, WORLDKEY_ALT},
        {WM_SYSKEYUP, VK_RETURN, (LPARAM)0xC0000001, WORLDMSG_SYSKEYUP, KEY_RETURN, 0},
        {WM_CHAR, 0x00E9, 0, WORLDMSG_CHAR, 0x00E9, 0},
        {WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(-5, -7), WORLDMSG_LBUTTONDOWN, 0, WorldMessagePair(-5, -7)},
        {WM_MOUSEMOVE, 0, MAKELPARAM(640, 480), WORLDMSG_MOUSEMOVE, 0, WorldMessagePair(640, 480)},
        {WM_MBUTTONUP, 0, MAKELPARAM(1, 2), WORLDMSG_MBUTTONUP, 0, WorldMessagePair(1, 2)},
        {WM_MOUSEWHEEL, MAKEWPARAM(0, (WORD)-WHEEL_DELTA), MAKELPARAM(3, 4), WORLDMSG_MOUSEWHEEL, (uintptr_t)-120,
         WorldMessagePair(3, 4)},
        {WM_SIZE, SIZE_RESTORED, MAKELPARAM(800, 600), WORLDMSG_SIZE, 0, WorldMessagePair(800, 600)},
        {WM_ACTIVATE, MAKEWPARAM(WA_CLICKACTIVE, 0), 0, WORLDMSG_ACTIVATE, 1, 0},
        {WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 1), 0, WORLDMSG_ACTIVATE, 0, 0},
        {WM_SETCURSOR, 0, MAKELPARAM(HTCLIENT, WM_MOUSEMOVE), WORLDMSG_SETCURSOR, 0, WORLDCURSOR_CLIENT},
        {WM_SETCURSOR, 0, MAKELPARAM(HTCAPTION, WM_MOUSEMOVE), WORLDMSG_SETCURSOR, 0, 0},
        {WM_SYSCOMMAND, SC_KEYMENU | 3, 0x00050000, WORLDMSG_SYSCOMMAND, WORLDSYSCMD_KEYMENU, WorldMessagePair(0, 5)},
        {WM_SYSCOMMAND, SC_CLOSE, 0, WORLDMSG_SYSCOMMAND, WORLDSYSCMD_OTHER, 0},
        {WM_SIZING, WMSZ_BOTTOMRIGHT, (LPARAM)&rect, WORLDMSG_SIZING, 8, (intptr_t)&rect},
        {WM_DESTROY, 0, 0, WORLDMSG_DESTROY, 0, 0},
        {WM_SETFOCUS, 0, 0, WORLDMSG_SETFOCUS, 0, 0},
        {WM_KILLFOCUS, 0, 0, WORLDMSG_KILLFOCUS, 0, 0},
        {WM_CANCELMODE, 0, 0, WORLDMSG_CANCELMODE, 0, 0},
        {WM_PAINT, 1, 2, WORLDMSG_OTHER, 0, 0},
    };
    // Its address merely serves as a unique window handle that must come back unchanged.
    int window = 0;
    for (const auto& c : cases) {
        SWorldMessage m = TranslateWindowMessage(&window, c.message, c.wParam, c.lParam);
        EXPECT_EQ(&window, m.hWnd);
        EXPECT_EQ(c.world, m.message) << std::hex << c.message;
        EXPECT_EQ(c.worldW, m.wParam) << std::hex << c.message;
        EXPECT_EQ(c.worldL, m.lParam) << std::hex << c.message;
    }
}
