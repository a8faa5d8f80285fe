// Helpers of the options tests: the saved form of options.sav, and an application-data folder
// chosen by the test.
#pragma once

#include <string>

#include "HiddenObjects/src.v3/profile/SavePath.h"
#include "QualtroUtils/UtilsFile.h"

// options.sav as the game writes it with these values, line ends as stored.
inline std::string OptionsForm(int fullscreen, int country, int profile, int music, int sounds, int brightness)
{
    const std::string banner(72, '/');
    auto line = [](const char* key, int value) { return std::string(key) + " = " + std::to_string(value) + "\r\n\r\n"; };
    return "\xEF\xBB\xBF" + banner + "\r\n\r\n[OPTIONS]\r\n---------\r\n\r\n" + line("OPTIONS_VERSION", 20) +
           line("ENABLE_FULLSCREEN", fullscreen) + line("COUNTRY_INDEX", country) + line("PROFILE_INDEX", profile) +
           line("MUSICS_VOLUME", music) + line("SOUNDS_VOLUME", sounds) + line("BRIGHTNESS_VALUE", brightness) +
           banner + "\r\n";
}

// While it lives, the game's application-data folder is folder (UTF-8; empty: none).
class CAppDataScope {
public:
    explicit CAppDataScope(const std::string& folder) : m_saved(g_pfnAppDataFolder), m_savedFolder(Folder())
    {
        Folder() = QUtf8ToUtf16(folder);
        g_pfnAppDataFolder = Read;
    }
    ~CAppDataScope()
    {
        g_pfnAppDataFolder = m_saved;
        Folder() = m_savedFolder;
    }
    void Set(const std::string& folder) { Folder() = QUtf8ToUtf16(folder); }
    void SetWide(const std::u16string& folder) { Folder() = folder; }

private:
    static std::u16string& Folder()
    {
        static std::u16string folder;
        return folder;
    }
    static bool Read(char16_t* out, size_t capacity)
    {
        const std::u16string& folder = Folder();
        if (folder.empty() || folder.size() >= capacity)
            return false;
        folder.copy(out, folder.size());
        out[folder.size()] = 0;
        return true;
    }
    PFN_APPDATAFOLDER m_saved;
    std::u16string m_savedFolder;
};
