/*
 * Checks that a text is a plain http or https link before handing it to the opener in
 * g_pfnOpenLink, and can then ask the platform to quit.
 */
#include "HiddenObjects/src.v3/core/WebLink.h"

#include "Qualtro3D_ToolBox/ManagedWorld/ManagedWorld.h"
#include "QualtroUtils/UtilsShell.h"
#include "QualtroUtils/UtilsString.h"

PFN_OPENLINK g_pfnOpenLink = QShellOpenW;

namespace {

bool HasScheme(const char16_t* link, const char* scheme)
{
    size_t i = 0;
    for (; scheme[i]; i++) {
        char16_t c = link[i];
        // Only the link is folded, so scheme must be lower case; a shorter link fails at its
        // terminator.
        if (c >= u'A' && c <= u'Z')
            c = (char16_t)(c - u'A' + u'a');
        if (c != (char16_t)scheme[i])
            return false;
    }
    return true;
}

}  // namespace

bool IsWebLink(const char16_t* link)
{
    if (!link || !(HasScheme(link, "http://") || HasScheme(link, "https://")))
        return false;
    size_t length = 0;
    // A character at index 259 is one too many, so exactly 259 pass.
    for (; link[length]; length++)
        if (link[length] < 0x20 || link[length] == 0x7F || length >= WEB_LINK_MAX_LENGTH)
            return false;
    return true;
}

QSTATUS OpenExternalLink(const char16_t* link, bool quit, WorldContext* context)
{
    bool opened = IsWebLink(link) && g_pfnOpenLink && g_pfnOpenLink(link);
    if (quit && ManagedPlatform().PostQuit)
        ManagedPlatform().PostQuit();
    return opened ? QS_OK : QS_FAIL;
}
