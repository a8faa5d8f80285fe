// Web links opened with the system shell.
#pragma once

#include "QualtroUtils/UtilsTypes.h"

struct WorldContext;

// Longest link, terminator excluded.
constexpr size_t WEB_LINK_MAX_LENGTH = 259;

// An http or https link (any letter case) of at most 259 characters, without control characters.
bool IsWebLink(const char16_t* link);

// Hands the link to the shell (test seam; QShellOpenW by default).
typedef bool (*PFN_OPENLINK)(const char16_t* link);
extern PFN_OPENLINK g_pfnOpenLink;

// Opens a web link with the shell; any other text is refused (QS_FAIL) and goes nowhere. With
// quit the program is asked to end afterwards either way.
QSTATUS OpenExternalLink(const char16_t* link, bool quit, WorldContext* context);
