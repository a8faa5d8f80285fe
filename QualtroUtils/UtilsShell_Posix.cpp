// Shell services off Windows: the folder from the environment; no shell opens links.
#include <cstdlib>
#include <string>

#include "QualtroUtils/UtilsFile.h"
#include "QualtroUtils/UtilsShell.h"

bool QGetAppDataFolderW(char16_t* out, size_t capacity)
{
    if (!out || !capacity)
        return false;
    out[0] = 0;
    std::string folder;
    // An empty variable counts as unset and the next one is tried. With only HOME=/home/u set, the
    // result is /home/u/.config.
    if (const char* appData = std::getenv("APPDATA"); appData && appData[0])
        folder = appData;
    else if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && config[0])
        folder = config;
    else if (const char* home = std::getenv("HOME"); home && home[0])
        folder = std::string(home) + "/.config";
    std::u16string wide = QUtf8ToUtf16(folder);
    // The size excludes the NUL, so a path of exactly capacity units is refused. An empty path
    // means that no variable was set.
    if (wide.empty() || wide.size() >= capacity)
        return false;
    wide.copy(out, wide.size());
    out[wide.size()] = 0;
    return true;
}

bool QShellOpenW(const char16_t* target)
{
    return false;
}
