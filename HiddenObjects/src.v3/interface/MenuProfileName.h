// The profile name typed on the menu: one typed character at a time, then the check of the
// whole name (trimmed, the developer code, the slot's default name).
#pragma once

#include <cstdint>

#include "QualtroUtils/UtilsTypes.h"

// Size of the typed name buffer, terminator included.
constexpr uint32_t MENU_NAME_CAPACITY = 260;
// Longest name the page takes, and the characters it takes.
constexpr uint32_t MENU_NAME_MAX_LENGTH = 12;
extern const char MENU_NAME_ALLOWED[];

// One typed character c (0: none) on the name (capacity units, terminated): backspace (8) and
// delete (127) remove the last unit, Enter (10, 13) answers QS_OK, an allowed character is
// appended as its symbol while the name is shorter than maxLength (and the buffer has room);
// anything else is ignored. QS_FAIL but on Enter.
QSTATUS ProfileNameChar(char16_t* name, uint32_t capacity, uint32_t maxLength, const char* allowed, uint16_t c,
                        char16_t symbol);

// The name without its leading and trailing spaces, in out (capacity units, cut to fit).
uint32_t TrimProfileName(const char16_t* name, char16_t* out, uint32_t capacity);

// What a trimmed name means.
enum {
    PROFILE_NAME_EMPTY = 0,            // the slot keeps its default name
    PROFILE_NAME_DEVELOPER,            // developer mode
    PROFILE_NAME_DEVELOPER_COMPLETE,   // developer mode and the slot's game completed
    PROFILE_NAME_DEFAULT,              // the slot's own default name: nothing to rename
    PROFILE_NAME_RENAME,
};
int32_t ClassifyProfileName(const char16_t* trimmed, const char* developerCode, const char16_t* defaultName);
