// Win32 window messages in the world's terms: the window procedures translate every message
// before handing it to the world.
#pragma once

#include <cstdint>

#include "Qualtro3D/3DWorld.h"

SWorldMessage TranslateWindowMessage(void* window, uint32_t message, uintptr_t wParam, intptr_t lParam);

// Key code (KEY_*) of a virtual-key code: 0 for keys not in the tables and codes above 255; the
// quote key gives KEY_QUOTE.
uint32_t KeyCodeFromVirtualKey(uintptr_t virtualKey);
// Virtual-key code of a key code (0 for none).
uintptr_t VirtualKeyFromKeyCode(uint32_t keyCode);
