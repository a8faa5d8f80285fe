/*
 * Formats the shell's captions, error text and paths into the caller's buffers, and finds a
 * renderer's id by its short name among the registered 3D modules.
 */
#include "HiddenObjects/src.v3/core/Shell.h"

#include "QualtroUtils/RegisterModules.h"
#include "QualtroUtils/UtilsString.h"

void BuildShellBoxCaption(bool warning, char16_t* out, uint32_t capacity)
{
    StrFormatW(out, capacity, warning ? u"Warning (v%d,%03d)" : u"Error (v%d,%03d)", SHELL_VERSION_MAJOR,
               SHELL_VERSION_MINOR);
}

void BuildShellErrorText(const char16_t* lastError, char16_t* out, uint32_t capacity)
{
    bool message = lastError && lastError[0];
    // The brackets depend on the same test as the message, so an empty one leaves no stray "()".
    StrFormatW(out, capacity, u"%s%s%s%s", SHELL_ERROR_TEXT, message ? u"\n\n(" : u"", message ? lastError : u"",
               message ? u")" : u"");
}

void BuildShellLogPath(const char16_t* dataFolder, const char16_t* appName, char16_t* out, uint32_t capacity)
{
    // dataFolder must end with a separator: "Data\" and "Game" give "Data\..\Game.log", beside the
    // data folder.
    StrFormatW(out, capacity, u"%s..\\%s.log", dataFolder, appName);
}

void BuildShellPackPath(const char16_t* dataFolder, const char16_t* appName, const char16_t* platform,
                        const char16_t* suffix, char16_t* out, uint32_t capacity)
{
    StrFormatW(out, capacity, u"%s%s%s%s%s.pak", dataFolder, appName, u"_full_", platform, suffix);
}

uint32_t ShellRendererId(const ModuleSlots* slots, const char16_t* key, uint32_t fallback)
{
    if (!slots || !key || !key[0] || !slots->m_pModules[MODULE_3D])
        return fallback;
    // The list ends at a NULL entry. Registrations without a descriptor or key are passed over,
    // and the first match wins.
    for (ModuleRegistration** r = slots->m_pModules[MODULE_3D]; *r; ++r) {
        const ModuleDescriptor* d = (*r)->m_pDescriptor;
        if (d && d->m_szKey && StrCompareNoCaseW(d->m_szKey, key) == 0)
            return d->m_nId;
    }
    return fallback;
}
