/*
 * Reads the configured access code as plain bytes and compares typed names with it, unit by unit.
 */
#include "HiddenObjects/src.v3/core/DeveloperCode.h"

#include <cstring>

#include "QualtroUtils/UtilsParameters.h"

int32_t MatchDeveloperCode(const char* configured, const char16_t* name)
{
    if (!configured || !configured[0] || !name)
        return 0;
    size_t n = std::strlen(configured);
    // A name shorter than the code fails at its terminator, so nothing past its end is read. For
    // code "abc", "abc*" gives 2 and "abcd" gives 0.
    for (size_t i = 0; i < n; i++)
        if (name[i] != (char16_t)(uint8_t)configured[i])
            return 0;
    if (name[n] == 0)
        return 1;
    if (name[n] == u'*' && name[n + 1] == 0)
        return 2;
    return 0;
}

void ReadDeveloperCode(CParameters* params, char* out, uint32_t capacity)
{
    if (!out || !capacity)
        return;
    out[0] = 0;
    if (!params || !params->GetBool(u"DEVELOPER", u"DEVELOPER_ACCESS", false))
        return;
    char16_t code[64];
    params->GetString(u"DEVELOPER", u"DEVELOPER_ACCESS_CODE", u"", code, 64);
    uint32_t n = 0;
    // Cuts the code to capacity - 1 characters, and non-ASCII ones become '?'.
    for (; code[n] && n + 1 < capacity; n++)
        out[n] = (char)(code[n] < 0x80 ? code[n] : '?');
    out[n] = 0;
}
