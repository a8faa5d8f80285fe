// The player's options file, prefetch.params, saving options with the profile, and the web link
// waiting for the player's confirmation.
#include <cmath>
#include <new>
#include <string>

#include "HiddenObjects/src.v3/core/PlayerNotices.h"
#include "HiddenObjects/src.v3/core/WebLink.h"
#include "HiddenObjects/src.v3/interface/ObjectsInterfaceMenu.h"
#include "HiddenObjects/src.v3/objects/ObjectsManager.h"
#include "HiddenObjects/src.v3/profile/ProfileManager.h"
#include "HiddenObjects/src.v3/profile/SavePath.h"
#include "HiddenObjects/src.v3/sound/SurroundManager.h"
#include "HiddenObjects/src.v3/world/HiddenObjectsWorld.h"
#include "Qualtro3D_ToolBox/ManagedWorld/MusicManager.h"
#include "QualtroUtils/UtilsParameters.h"
#include "QualtroUtils/UtilsSaveFile.h"
#include "QualtroUtils/UtilsStream.h"
#include "QualtroUtils/UtilsString.h"

namespace {

// A single table of keys drives the options file in both directions: loading runs each entry's
// reader, and saving asks each entry for its current number and writes it as text. Values read go
// to the shared infos or the context. When saving, a manager that already exists is asked first,
// and the shared infos answer while it does not. LoadOptions sets the data paths before anything
// else, because the prefetch record is looked up in the data folder. Web links follow a separate
// path: they wait in the shared infos until a null call at shutdown opens or drops them.
constexpr int32_t OPTIONS_VERSION = 20;
// Version byte of "prefetch.params".
constexpr uint8_t PREFETCH_VERSION = 2;
const char16_t* const OPTIONS_FILE = u"options.sav";
const char16_t* const OPTIONS_SECTION = u"OPTIONS";
const char* const OPTIONS_BANNER = "////////////////////////////////////////////////////////////////////////\n";

int32_t ClampInt(int32_t value, int32_t low, int32_t high)
{
    return value < low ? low : value > high ? high : value;
}

float VolumeFromPercent(int32_t percent)
{
    // Hand-edited values outside 0 to 100 end at the nearest limit: 250 gives 2.5, then 1.0, and
    // -5 gives 0.
    float volume = (float)percent * 0.01f;
    return volume < 0.0f ? 0.0f : volume > 1.0f ? 1.0f : volume;
}

// Rounded, so that every percent read back is the percent written.
int32_t PercentFromVolume(float volume)
{
    return (int32_t)std::lround((volume < 0.0f ? 0.0f : volume > 1.0f ? 1.0f : volume) * 100.0f);
}

// One key of the options file: read with its default and limits, saved from the value in force.
struct OptionKey {
    const char16_t* key;
    // The key is passed in because a lambda stored as a plain function pointer cannot capture it.
    void (*read)(CHiddenObjectsWorld* world, CParameters* file, const char16_t* key);
    int32_t (*saved)(CHiddenObjectsWorld* world);
};

// Row order is the order of the lines in the saved file. A new row is picked up by loading, saving
// and the check for a real options file alike.
const OptionKey OptionKeyTable[] = {
    {u"OPTIONS_VERSION", [](CHiddenObjectsWorld*, CParameters* file, const char16_t* key) {
         file->GetInt(OPTIONS_SECTION, key, 0);
     },
     [](CHiddenObjectsWorld*) { return OPTIONS_VERSION; }},
    {u"ENABLE_FULLSCREEN",
     [](CHiddenObjectsWorld* w, CParameters* file, const char16_t* key) {
         w->GetContext()->m_bFullscreen = file->GetBool(OPTIONS_SECTION, key, true) ? 1 : 0;
     },
     [](CHiddenObjectsWorld* w) { return w->GetContext()->m_bFullscreen ? 1 : 0; }},
    // 17 (or no key) keeps the system's language; any other value names one of the 17 languages.
    {u"COUNTRY_INDEX",
     [](CHiddenObjectsWorld* w, CParameters* file, const char16_t* key) {
         SharedInfos* s = w->GetSharedInfos();
         int32_t language = file->GetInt(OPTIONS_SECTION, key, s->m_nLanguage);
         // LANGUAGE_NONE is tested before the clamp, which would otherwise turn it into the last
         // language. Other strays are clamped, so -3 becomes 0.
         s->m_nLanguage = language == (int32_t)LANGUAGE_NONE ? language : ClampInt(language, 0, LANGUAGE_COUNT - 1);
     },
     [](CHiddenObjectsWorld* w) {
         // The manager holds the language in force, which may differ from the one loaded. Before
         // it exists, the loaded value is written back, so an early save loses nothing.
         return w->m_pStringsManager ? (int32_t)w->m_pStringsManager->GetLanguage() : w->GetSharedInfos()->m_nLanguage;
     }},
    // A slot of the profile manager, or -1 for none.
    {u"PROFILE_INDEX",
     [](CHiddenObjectsWorld* w, CParameters* file, const char16_t* key) {
         SharedInfos* s = w->GetSharedInfos();
         int32_t index = file->GetInt(OPTIONS_SECTION, key, s->m_nProfileIndex);
         // An index out of range becomes -1 instead of being clamped, since clamping would
         // silently select a different profile. With 5 slots, 4 is kept and 5 gives -1.
         s->m_nProfileIndex = index >= 0 && index < ProfileSlotCount(w->GetContext()->m_pAppParams) ? index : -1;
     },
     [](CHiddenObjectsWorld* w) {
         return w->m_pProfileManager ? w->m_pProfileManager->GetCurrentIndex() : w->GetSharedInfos()->m_nProfileIndex;
     }},
    {u"MUSICS_VOLUME",
     [](CHiddenObjectsWorld* w, CParameters* file, const char16_t* key) {
         w->GetSharedInfos()->m_fMusicVolume = VolumeFromPercent(file->GetInt(OPTIONS_SECTION, key, 100));
     },
     [](CHiddenObjectsWorld* w) {
         return PercentFromVolume(w->m_pMusicManager ? w->m_pMusicManager->GetVolume() : w->GetSharedInfos()->m_fMusicVolume);
     }},
    {u"SOUNDS_VOLUME",
     [](CHiddenObjectsWorld* w, CParameters* file, const char16_t* key) {
         w->GetSharedInfos()->m_fSoundsVolume = VolumeFromPercent(file->GetInt(OPTIONS_SECTION, key, 100));
     },
     [](CHiddenObjectsWorld* w) {
         return PercentFromVolume(w->m_pSurroundManager ? w->m_pSurroundManager->GetSoundVolume()
                                                        : w->GetSharedInfos()->m_fSoundsVolume);
     }},
    {u"BRIGHTNESS_VALUE",
     [](CHiddenObjectsWorld* w, CParameters* file, const char16_t* key) {
         // Clamped before the cast, so a large number cannot wrap in 16 bits: 70000 gives 255.
         w->GetSharedInfos()->m_nBrightness = (int16_t)ClampInt(file->GetInt(OPTIONS_SECTION, key, 127), 0, 255);
     },
     [](CHiddenObjectsWorld* w) {
         int32_t brightness = w->GetSharedInfos()->m_nBrightness;
         // A negative brightness means none is set, and is saved as the reader's own default. The
         // clamp alone would save it as 0.
         return brightness < 0 ? 127 : ClampInt(brightness, 0, 255);
     }},
};

// Whether the text holds a key of the options (a file with none is not an options file).
bool HasAnyOptionKey(CParameters* file)
{
    for (const OptionKey& option : OptionKeyTable) {
        char16_t value[8];
        // The default is a lone character 1, which option text would not start with, so getting it
        // back means the key is absent. Only the first character matters, hence the small buffer.
        file->GetString(OPTIONS_SECTION, option.key, u"\x1", value, 8);
        if (value[0] != 1)
            return true;
    }
    return false;
}

}  // namespace

// An options file the game cannot read gives the defaults; a copy is kept, as the next save
// replaces it.
void CHiddenObjectsWorld::KeepRefusedOptions(const char16_t* path, const void* text, size_t size)
{
    std::u16string copy;
    SaveFileFailure failure = {SAVE_STEP_OPEN, {}};
    // Either outcome only changes the log line; the caller carries on with the defaults already in
    // place.
    if (QSucceeded(KeepRefusedCopy(path, text, size, &copy, &failure)))
        WriteLog(m_pContext->m_szLogPath, 1, u"Options refused: \"%s\" (no option in it); kept as \"%s\"\n", path,
                 copy.c_str());
    else
        WriteLog(m_pContext->m_szLogPath, 1, u"Options refused: \"%s\" (no option in it); no copy could be kept: %s\n",
                 path, failure.szReason);
}

QSTATUS CHiddenObjectsWorld::ReadPrefetch()
{
    WorldContext* ctx = m_pContext;
    // Set before the file is tried, so the flag is 1 when the file is missing, cannot be read or
    // has another version.
    m_pSharedInfos->m_bPrefetchFlag = 1;
    char16_t path[WORLD_TEXT_SIZE];
    StrFormatW(path, WORLD_TEXT_SIZE, u"%sprefetch.params", ctx->m_szDataFolder);
    CStream* stream = new (std::nothrow) CStreamFile(STREAM_READ, path);
    if (!stream) {
        ctx->m_nLastError = QS_OUTOFMEMORY;
        return QS_OUTOFMEMORY;
    }
    QSTATUS result = QS_FAIL;
    if (QSucceeded(stream->Open())) {
        uint8_t version = 0;
        uint8_t record[5];
        // The version byte comes first in the file and decides whether the record is read at all.
        // With another version, the developer mode and the font setting keep their values.
        if (stream->Read(&version, 1, 1) && version == PREFETCH_VERSION && stream->Read(record, 1, 5)) {
            m_pSharedInfos->m_bDeveloperMode = record[0];
            m_pSharedInfos->m_bPrefetchFlag = record[2];
            m_bForceCharsetFont = record[4];
        }
        // Success means that the file opened, even if its version was not accepted.
        result = QS_OK;
    }
    stream->Close();
    delete stream;
    return result;
}

QSTATUS CHiddenObjectsWorld::LoadOptions(const char16_t* appName, const char16_t* dataFolder, int32_t a, int32_t b,
                                         int32_t assetClassId)
{
    // Once the paths are set, the two names passed in are ignored.
    if (!m_bDataPathsDone)
        SetDataPaths(appName, dataFolder);
    ReadPrefetch();
    m_pSharedInfos->m_nAssetClassId = assetClassId;
    StrFormatW(m_pSharedInfos->m_szRawFolder, 32, u"_raw.%s.%s/", u"full", PlatformDisplayName());
    SetGameBaseName(m_pSharedInfos, m_pSharedInfos->m_szRawFolder, m_szAppNameNarrow);
    // Without a folder or a file every key gives its default, except the display mode: before the
    // player's first options the mode chosen so far (the platform default) stays.
    char16_t path[SAVE_PATH_SIZE];
    GetSaveFilePath(m_szAppName, OPTIONS_FILE, false, SAVE_FOLDER_WORD, path);
    CParametersFile* file = new (std::nothrow) CParametersFile(path, QUALTRO_KEY);
    if (!file) {
        m_pContext->m_nLastError = QS_OUTOFMEMORY;
        return QS_OK;
    }
    // Held aside because the ENABLE_FULLSCREEN reader overwrites the mode with true when the key
    // is absent.
    uint8_t platformMode = m_pContext->m_bFullscreen;
    ReadOptions(file);
    // An empty or missing file restores the held mode. A file with text but no known key keeps the
    // defaults, full screen included, and is copied aside.
    if (!file->GetSize())
        m_pContext->m_bFullscreen = platformMode;
    else if (!HasAnyOptionKey(file))
        KeepRefusedOptions(path, file->GetText(), file->GetSize());
    delete file;
    return QS_OK;
}

// An absent key still has an effect: volumes go to 100 percent and brightness to 127, while
// language and profile start from the value already held and pass through the same limits.
void CHiddenObjectsWorld::ReadOptions(CParameters* options)
{
    for (const OptionKey& option : OptionKeyTable)
        option.read(this, options, option.key);
}

std::string CHiddenObjectsWorld::FormatOptions()
{
    // The UTF-8 byte order mark, which tells editors and parsers how the text is encoded.
    std::string text = "\xEF\xBB\xBF";
    text += OPTIONS_BANNER;
    // The name in brackets must stay the same as OPTIONS_SECTION, under which the readers look up
    // their keys.
    text += "\n[OPTIONS]\n---------\n\n";
    for (const OptionKey& option : OptionKeyTable) {
        char line[96];
        // In this narrow format %S takes the wide key, giving for example "MUSICS_VOLUME = 80".
        // The longest key has 17 characters, so even an 11-character number fits easily.
        StrFormatA(line, sizeof(line), "%S = %d\n\n", option.key, option.saved(this));
        text += line;
    }
    text += OPTIONS_BANNER;
    return text;
}

QSTATUS CHiddenObjectsWorld::SaveOptions()
{
    char16_t path[SAVE_PATH_SIZE];
    SaveFileFailure failure = {SAVE_STEP_OPEN, {}};
    if (QFailed(GetSaveFilePath(m_szAppName, OPTIONS_FILE, true, SAVE_FOLDER_WORD, path))) {
        // The path lookup does not fill in the failure, so the reason is written here for the
        // report.
        StrFormatW(failure.szReason, SAVE_REASON_SIZE, u"%s", u"no save folder");
        ReportSaveFailure(m_pContext, NOTICE_OPTIONS_SAVE, u"options", path, failure);
        return QS_FAIL;
    }
    std::string text = FormatOptions();
    // The text is complete in memory before the file is touched, so formatting cannot leave it
    // half written.
    if (QSucceeded(QFileSaveTextW(path, text.data(), text.size(), &failure)))
        return QS_OK;
    ReportSaveFailure(m_pContext, NOTICE_OPTIONS_SAVE, u"options", path, failure);
    return QS_FAIL;
}

// Each save is tried whatever became of the other.
QSTATUS CHiddenObjectsWorld::SaveOptionsAndProfile()
{
    // During loading nothing is written, and the call still counts as a success.
    if (m_pSharedInfos->m_bLoading)
        return QS_OK;
    QSTATUS result = SaveOptions();
    // The result can only get worse here: a good profile save does not hide a failed options save.
    // Without a profile manager the options alone decide.
    if (m_pProfileManager && QFailed(m_pProfileManager->SaveProfile(m_pProfileManager->GetCurrentIndex())))
        result = QS_FAIL;
    return result;
}

void CHiddenObjectsWorld::QueueWebLink(const char16_t* link)
{
    char16_t* pending = m_pSharedInfos->m_szPendingLink;
    if (!link) {
        // Shutdown: a link opens only when the player confirmed quitting for it.
        if (pending[0] && m_pSharedInfos->m_bQuit)
            OpenExternalLink(pending, false, m_pContext);
        // Cleared whether or not the link was opened, so a second null call does nothing.
        pending[0] = 0;
        return;
    }
    // A link too long to keep is no link.
    if (!WorldCopyText(pending, sizeof(m_pSharedInfos->m_szPendingLink) / sizeof(char16_t), link))
        pending[0] = 0;
    // An empty or overlong link also discards the one that was waiting, and the menu stays on its
    // page.
    if (!pending[0])
        return;
    // The kind is checked before the cast because the manager returns only a base pointer. Without
    // a menu the page cannot change, but the link stays pending.
    CObjectsBase* menu = m_pObjectsManager ? m_pObjectsManager->GetMenuObject() : nullptr;
    if (menu && menu->m_nKind == OBJECT_KIND_MENU)
        static_cast<CObjectsInterfaceMenu*>(menu)->m_nPage = MENU_PAGE_WEBLINK;
}
