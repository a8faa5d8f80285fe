// Localisation: the interface languages, the string table of the current language, the symbols
// table (character code -> glyph code of the charset font) and the line-break sets.
#pragma once

#include <cstdint>

#include "QualtroUtils/UtilsTypes.h"

struct WorldContext;
class CStream;
class CStringsRaw;

struct LanguageRecord {
    uint32_t nPageMask;     // charset pages the language needs
    const char16_t* szCode;
    const char16_t* szName;
    uint32_t nFlags;        // LANGUAGE_FLAG_*
};

constexpr uint32_t LANGUAGE_COUNT = 17;
constexpr uint32_t LANGUAGE_NONE = 17;           // no language given
constexpr uint32_t LANGUAGE_FLAG_CHARSET = 0x1;  // shown only with the charset font
constexpr uint32_t LANGUAGE_FLAG_NOSPACE = 0x100; // no spaces between words

extern const LanguageRecord LanguageTable[LANGUAGE_COUNT];

constexpr uint32_t NOBREAK_AFTER_MAX = 1;
constexpr uint32_t NOBREAK_BEFORE_MAX = 12;

// What the strings manager needs of its owner (the managed world): where data files come from
// and how a resource stream is opened. The data folder and the scratch path buffer are taken
// from the world context.
class IResourceStreamSource {
public:
    virtual ~IResourceStreamSource() {}
    // LoadSource of data files: 1 memory, 2 resource pack, 4 plain file.
    virtual uint32_t GetDataFileSource() const = 0;
    // Opened for reading, or NULL. mode 2 searches only the external pack when one is open.
    virtual CStream* OpenResourceStream(const char16_t* name, int32_t mode) = 0;
};

class CStringsManager : public CRoot {
public:
    CStringsManager(WorldContext* pContext, IResourceStreamSource* pSource);
    ~CStringsManager() override;

    virtual QSTATUS Load();
    virtual QSTATUS Release();
    virtual QSTATUS ScanLanguages(int32_t fontType, const char16_t* folder, bool force);
    virtual QSTATUS SelectLanguage(int32_t fontType, const char16_t* folder, uint32_t language, bool commonOnly);
    virtual QSTATUS OnRawSymbols(int32_t fontType, const char16_t* folder);
    virtual QSTATUS InitLineBreakRules(int32_t fontType);
    virtual QSTATUS OnRawLanguage(int32_t fontType, const char16_t* folder, uint32_t language, bool commonOnly,
                                  CStringsRaw* pTable);

    // Units below the symbols count become their glyph code; returns the 0 unit's position.
    char16_t* TextToSymbols(char16_t* text) const;
    // Each unit becomes the index of the first symbol equal to it; units found nowhere stay.
    void SymbolsToText(char16_t* text) const;

    // Language of the system's default language id (GetSystemDefaultLangID on Windows; the
    // English id elsewhere).
    static uint32_t GetSystemLanguage();
    // Language index for a Windows language id, matched on its primary language.
    static uint32_t LanguageFromLangId(uint16_t langId);
    // The system's default language id.
    static uint16_t GetSystemLangId();

    // A given language id used in place of the system's (0 asks the system).
    void SetSystemLangId(uint16_t langId) { m_nSystemLangId = langId; }

    CStringsRaw* GetStrings() const { return m_pStrings; }
    uint32_t GetCommonCount() const { return m_nCommonCount; }
    uint32_t GetLanguage() const { return m_nLanguage; }
    void SetLanguage(uint32_t language)
    {
        if (language < LANGUAGE_COUNT)
            m_nLanguage = language;
    }
    bool IsAvailable(uint32_t language) const { return language < LANGUAGE_COUNT && m_abAvailable[language] != 0; }
    // Flags a language whose tables did not load as unavailable.
    void SetUnavailable(uint32_t language)
    {
        if (IsAvailable(language)) {
            m_abAvailable[language] = 0;
            m_nAvailable--;
        }
    }
    uint32_t GetAvailableCount() const { return m_nAvailable; }
    const uint16_t* GetSymbols() const { return m_pSymbols; }
    uint32_t GetSymbolCount() const { return m_nSymbols; }
    const char16_t* GetNoBreakAfter() const { return m_szNoBreakAfter; }
    const char16_t* GetNoBreakBefore() const { return m_szNoBreakBefore; }

    // File names of a language's tables ("_strings.<code><suffix><extension>").
    static const char16_t* GetExtension(int32_t fontType);

protected:
    uint32_t SystemLanguage() const;
    // Folder + name (memory, pack) or data folder + folder + name (file) into the scratch path.
    const char16_t* BuildPath(const char16_t* folder, const char16_t* name);
    const char16_t* CurrentPath() const;
    CStream* OpenTable(int32_t fontType, const char16_t* folder, uint32_t language, bool common, int32_t mode);
    static void CloseStream(CStream* pStream);

    WorldContext* m_pContext;
    CStringsRaw* m_pStrings;
    uint32_t m_nCommonCount;
    uint32_t m_nLanguage;
    uint8_t m_abAvailable[LANGUAGE_COUNT];
    uint8_t m_nAvailable;
    uint16_t* m_pSymbols;
    uint32_t m_nSymbols;
    char16_t m_szNoBreakAfter[NOBREAK_AFTER_MAX + 1];
    char16_t m_szNoBreakBefore[NOBREAK_BEFORE_MAX + 1];

    IResourceStreamSource* m_pSource;
    uint16_t m_nSystemLangId;
    char16_t m_szPath[520];  // used when there is no world context
};
