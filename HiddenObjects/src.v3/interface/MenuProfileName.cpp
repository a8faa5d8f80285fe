/*
 * Edits the typed profile name one character at a time, then trims it and decides what it means.
 * Classification expects the trimmed form, since a name of spaces alone would not count as empty
 * there.
 */
#include "HiddenObjects/src.v3/interface/MenuProfileName.h"

#include <cstring>

#include "HiddenObjects/src.v3/core/DeveloperCode.h"
#include "QualtroUtils/UtilsString.h"

const char MENU_NAME_ALLOWED[] = " 0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

QSTATUS ProfileNameChar(char16_t* name, uint32_t capacity, uint32_t maxLength, const char* allowed, uint16_t c,
                        char16_t symbol)
{
    // A zero character must stop here: strchr would find it at the terminator of the allowed list.
    if (!c || !allowed || !name || !capacity)
        return QS_FAIL;
    uint32_t length = 0;
    while (length + 1 < capacity && name[length])
        length++;
    name[length] = 0;
    if (c == 8 || c == 127) {
        if (length)
            name[length - 1] = 0;
        return QS_FAIL;
    }
    if (c == 10 || c == 13)
        return QS_OK;
    // The typed character is what is tested, but its symbol is what is stored.
    if (c < 0x80 && std::strchr(allowed, (int)c) && length < maxLength && length + 1 < capacity) {
        name[length] = symbol;
        name[length + 1] = 0;
    }
    return QS_FAIL;
}

uint32_t TrimProfileName(const char16_t* name, char16_t* out, uint32_t capacity)
{
    if (!out || !capacity)
        return 0;
    // The output is cleared before the name is read, so it must not be the same buffer.
    out[0] = 0;
    if (!name)
        return 0;
    while (*name == u' ')
        name++;
    uint32_t n = 0;
    for (; name[n] && n + 1 < capacity; n++)
        out[n] = name[n];
    while (n > 0 && out[n - 1] == u' ')
        n--;
    out[n] = 0;
    return n;
}

int32_t ClassifyProfileName(const char16_t* trimmed, const char* developerCode, const char16_t* defaultName)
{
    if (!trimmed || !trimmed[0])
        return PROFILE_NAME_EMPTY;
    // The developer code is tested before the default name and wins if both match.
    switch (MatchDeveloperCode(developerCode, trimmed)) {
    case 1:
        return PROFILE_NAME_DEVELOPER;
    case 2:
        return PROFILE_NAME_DEVELOPER_COMPLETE;
    default:
        break;
    }
    if (defaultName && StrCompareW(trimmed, defaultName) == 0)
        return PROFILE_NAME_DEFAULT;
    return PROFILE_NAME_RENAME;
}
