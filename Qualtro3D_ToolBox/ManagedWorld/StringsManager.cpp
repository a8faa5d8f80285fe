/*
 * Finds the languages that have string files, merges the level and common strings of one language
 * into a single table, and loads the table that maps characters to font symbols. Load has to come
 * before SelectLanguage, which fails without m_pStrings. ScanLanguages settles m_nLanguage, the
 * language that SelectLanguage loads when given LANGUAGE_NONE. For charset fonts OnRawSymbols must
 * precede InitLineBreakRules, which translates its sets through m_pSymbols. File names are built
 * in one shared path buffer, so each new path overwrites the last.
 */
#include "Qualtro3D_ToolBox/ManagedWorld/StringsManager.h"

#include <cstring>
#include <new>

#include "Qualtro3D/3DWorld.h"
#include "Qualtro3D_ToolBox/Font/FontTypes.h"
#include "Qualtro3D_ToolBox/ManagedWorld/StringsRaw.h"
#include "QualtroUtils/UtilsStream.h"
#include "QualtroUtils/UtilsString.h"

// The row index is the language number used throughout: LanguageFromLangId returns 6 for Chinese,
// and row 6 is "ch". Rows therefore cannot be reordered alone, and a changed code also changes the
// file names that OpenTable looks for.
const LanguageRecord LanguageTable[LANGUAGE_COUNT] = {
    {0x1, u"en", u"English", 0},
    {0x1, u"fr", u"French", 0},
    {0x1, u"es", u"Spanish", 0},
    {0x1, u"de", u"Deutch", 0},
    {0x1, u"it", u"Italian", 0},
    {0x4, u"jp", u"Japanese", 0x101},
    {0x8, u"ch", u"Chinese", 0x101},
    {0x10, u"ko", u"Korean", 0x101},
    {0x2, u"ru", u"Russian", 0x1},
    {0x1, u"nl", u"Netherlander", 0},
    {0x1, u"pt", u"Portuguese", 0},
    {0x1, u"sv", u"Swedich", 0},
    {0x40, u"th", u"Thai", 0x101},
    {0x80, u"vi", u"Vietnamese", 0x1},
    {0x1, u"id", u"Indonesian", 0},
    {0x1, u"br", u"Brazilian", 0},
    {0x100, u"tr", u"Turkish", 0x1},
};

namespace {

const char16_t* const SYMBOLS_FILE = u"_symbols.utf8.indexed.ucs2.raw";
// Covers characters 0 to 0xFFFE. 0xFFFF itself fails the range test in TextToSymbols and stays as
// it is, which equals an identity mapping.
constexpr uint32_t IDENTITY_SYMBOLS = 0xFFFF;

// Both sets end in zero, which is where TextToSymbols stops when it converts the copies.
const char16_t NOBREAK_AFTER[NOBREAK_AFTER_MAX + 1] = {0x00AB, 0};
const char16_t NOBREAK_BEFORE[NOBREAK_BEFORE_MAX + 1] = {0x0021, 0x003F, 0x003A, 0x003B, 0x002C, 0x002E, 0x0022,
                                                        0x0027, 0x0029, 0x005D, 0x007D, 0x00BB, 0};

}  // namespace

CStringsManager::CStringsManager(WorldContext* pContext, IResourceStreamSource* pSource)
    : m_pContext(pContext),
      m_pStrings(nullptr),
      m_nCommonCount(0),
      m_nLanguage(0),
      m_nAvailable(0),
      m_pSymbols(nullptr),
      m_nSymbols(0),
      m_pSource(pSource),
      m_nSystemLangId(0)
{
    memset(m_abAvailable, 0, sizeof(m_abAvailable));
    memset(m_szNoBreakAfter, 0, sizeof(m_szNoBreakAfter));
    memset(m_szNoBreakBefore, 0, sizeof(m_szNoBreakBefore));
    m_szPath[0] = 0;
    // Only a starting choice; ScanLanguages replaces it if that language has no files.
    m_nLanguage = GetSystemLanguage();
}

CStringsManager::~CStringsManager()
{
    if (m_pStrings) {
        m_pStrings->Release();
        delete m_pStrings;
    }
    QFREE(m_pSymbols);
}

// Creates an empty table and reads no file. A second call keeps the table that is already there.
QSTATUS CStringsManager::Load()
{
    if (!m_pStrings)
        m_pStrings = new (std::nothrow) CStringsRaw(m_pContext);
    if (!m_pStrings) {
        if (m_pContext)
            m_pContext->m_nLastError = QS_OUTOFMEMORY;
        return QS_OUTOFMEMORY;
    }
    return QS_OK;
}

// The chosen language is kept, so Load followed by SelectLanguage with LANGUAGE_NONE brings the
// same one back.
QSTATUS CStringsManager::Release()
{
    if (m_pStrings) {
        m_pStrings->Release();
        delete m_pStrings;
        m_pStrings = nullptr;
    }
    QFREE(m_pSymbols);
    m_pSymbols = nullptr;
    m_nSymbols = 0;
    return QS_OK;
}

// ---------------------------------------------------------------------------------------------
// Languages

uint32_t CStringsManager::LanguageFromLangId(uint16_t langId)
{
    // The low ten bits hold the primary language and the rest the region: 0x0C0C, Canadian French,
    // masks to 0x0C and gives 1.
    switch (langId & 0x3FF) {
    case 0x04: return 6;   // Chinese
    case 0x07: return 3;   // German
    case 0x0A: return 2;   // Spanish
    case 0x0C: return 1;   // French
    case 0x10: return 4;   // Italian
    case 0x11: return 5;   // Japanese
    case 0x12: return 7;   // Korean
    case 0x13: return 9;   // Dutch
    // The one case that needs the region: 0x0416 gives 15, while 0x0816 gives 10.
    case 0x16: return langId == 0x0416 ? 15 : 10;  // Brazilian, else Portuguese
    case 0x19: return 8;   // Russian
    case 0x1D: return 11;  // Swedish
    case 0x1E: return 12;  // Thai
    case 0x1F: return 16;  // Turkish
    case 0x21: return 14;  // Indonesian
    case 0x2A: return 13;  // Vietnamese
    default: return 0;     // English
    }
}

uint32_t CStringsManager::GetSystemLanguage()
{
    return LanguageFromLangId(GetSystemLangId());
}

// A non-zero m_nSystemLangId takes the place of the identifier reported by the platform.
uint32_t CStringsManager::SystemLanguage() const
{
    return m_nSystemLangId ? LanguageFromLangId(m_nSystemLangId) : GetSystemLanguage();
}

const char16_t* CStringsManager::GetExtension(int32_t fontType)
{
    return fontType == FONT_TYPE_CHARSET ? u".utf8.indexed.ucs2.raw" : u".utf8.ucs2.raw";
}

// Joins the parts without adding a separator, so the folder must end with its own; a null folder
// counts as empty. The result points into the shared buffer and holds only until the next call.
const char16_t* CStringsManager::BuildPath(const char16_t* folder, const char16_t* name)
{
    char16_t* pPath = m_pContext ? m_pContext->m_szScratchPath : m_szPath;
    const size_t cap = m_pContext ? sizeof(m_pContext->m_szScratchPath) / sizeof(char16_t) : 520;
    const uint32_t source = m_pSource ? m_pSource->GetDataFileSource() : 0;
    if (source == 4 && m_pContext)
        StrFormatW(pPath, cap, u"%s%s%s", m_pContext->m_szDataFolder, folder ? folder : u"", name);
    else
        StrFormatW(pPath, cap, u"%s%s", folder ? folder : u"", name);
    return pPath;
}

// Gives error reports the path of the last file tried, so it must be read before another
// BuildPath.
const char16_t* CStringsManager::CurrentPath() const
{
    return m_pContext ? m_pContext->m_szScratchPath : m_szPath;
}

// Language 1 with common set and a charset font gives "_strings.fr.commons.utf8.indexed.ucs2.raw".
// The language is not checked here and must be below LANGUAGE_COUNT. The caller passes the stream
// to CloseStream.
CStream* CStringsManager::OpenTable(int32_t fontType, const char16_t* folder, uint32_t language, bool common,
                                    int32_t mode)
{
    char16_t name[128];
    StrFormatW(name, 128, u"_strings.%s%s%s", LanguageTable[language].szCode, common ? u".commons" : u"",
               GetExtension(fontType));
    const char16_t* path = BuildPath(folder, name);
    return m_pSource ? m_pSource->OpenResourceStream(path, mode) : nullptr;
}

void CStringsManager::CloseStream(CStream* pStream)
{
    if (pStream) {
        pStream->Close();
        delete pStream;
    }
}

// A language is available if its common file opens and its level file does too; force waives the
// level file. The current language is kept if available, then the system language is tried, then
// the first available row. If no row qualifies, the system language stays selected and the result
// is still QS_OK.
QSTATUS CStringsManager::ScanLanguages(int32_t fontType, const char16_t* folder, bool force)
{
    memset(m_abAvailable, 0, sizeof(m_abAvailable));
    m_nAvailable = 0;
    for (uint32_t i = 0; i < LANGUAGE_COUNT; i++) {
        // Languages that need a charset font are not even looked up for other font types.
        if (fontType != FONT_TYPE_CHARSET && (LanguageTable[i].nFlags & LANGUAGE_FLAG_CHARSET))
            continue;
        CStream* pLevel = OpenTable(fontType, folder, i, false, 2);
        CloseStream(pLevel);
        CStream* pCommon = OpenTable(fontType, folder, i, true, 2);
        CloseStream(pCommon);
        if (pCommon && (pLevel || force)) {
            m_abAvailable[i] = 1;
            m_nAvailable++;
        }
    }
    if (IsAvailable(m_nLanguage))
        return QS_OK;
    m_nLanguage = SystemLanguage();
    if (IsAvailable(m_nLanguage))
        return QS_OK;
    for (uint32_t i = 0; i < LANGUAGE_COUNT; i++) {
        if (m_abAvailable[i]) {
            m_nLanguage = i;
            break;
        }
    }
    return QS_OK;
}

// LANGUAGE_NONE loads the current language again. A valid new choice is stored before loading and
// stays stored if the load fails.
QSTATUS CStringsManager::SelectLanguage(int32_t fontType, const char16_t* folder, uint32_t language, bool commonOnly)
{
    if (language != LANGUAGE_NONE) {
        if (language >= LANGUAGE_COUNT)
            return QS_FAIL;
        m_nLanguage = language;
    }
    return OnRawLanguage(fontType, folder, m_nLanguage, commonOnly, m_pStrings);
}

// Reads both files into temporary records and hands the merged result to pTable only at the end,
// so a failure on the way leaves the strings in pTable as they were. With commonOnly the level
// file is not opened and the common strings start at index 0.
QSTATUS CStringsManager::OnRawLanguage(int32_t fontType, const char16_t* folder, uint32_t language, bool commonOnly,
                                       CStringsRaw* pTable)
{
    if (!pTable || language >= LANGUAGE_COUNT)
        return QS_FAIL;
    const char16_t* logPath = m_pContext ? m_pContext->m_szLogPath : nullptr;

    // Zeroed so that with commonOnly the level counts add nothing below and its record can still
    // be passed to FreeStringsRawFile.
    StringsRawFile level = {};
    StringsRawFile common = {};
    QSTATUS status = QS_OK;
    if (!commonOnly) {
        CStream* pStream = OpenTable(fontType, folder, language, false, 2);
        if (!pStream) {
            WriteLog(logPath, 0, u"# CStringsManager::OnRawLanguage failed! \"%s\" is missing !!!\n", CurrentPath());
            WorldSetFileError(m_pContext, WORLD_MISSING_FILE, CurrentPath());
            return QS_FAIL;
        }
        status = ReadStringsRawFile(pStream, &level);
        CloseStream(pStream);
        if (QFailed(status)) {
            WorldSetFileError(m_pContext, WORLD_DAMAGED_FILE, CurrentPath());
            return QS_FAIL;
        }
    }

    CStream* pStream = OpenTable(fontType, folder, language, true, 2);
    if (!pStream) {
        WriteLog(logPath, 0, u"# CHiddenObjectsWorld::OnRawLanguage failed! \"%s\" is missing !!!\n", CurrentPath());
        WorldSetFileError(m_pContext, WORLD_MISSING_FILE, CurrentPath());
        FreeStringsRawFile(&level);
        return QS_FAIL;
    }
    status = ReadStringsRawFile(pStream, &common);
    CloseStream(pStream);
    if (QFailed(status) || (!commonOnly && level.nWidth != common.nWidth)) {
        // Offsets of another width than the level table's are the common table's fault too.
        WorldSetFileError(m_pContext, WORLD_DAMAGED_FILE, CurrentPath());
        FreeStringsRawFile(&level);
        FreeStringsRawFile(&common);
        return QS_FAIL;
    }

    // Level strings first, then the common strings, whose offsets move by the level text.
    const uint64_t total = (uint64_t)level.nTotal + common.nTotal;
    // Summed in 64 bits so that the limit check below sees a total that would wrap in 32 bits. If
    // either sum is zero, an empty table is adopted.
    const uint64_t count = (uint64_t)level.nCount + common.nCount;
    char16_t* pText = nullptr;
    uint32_t* pOffsets = nullptr;
    if (total != 0 && count != 0) {
        if (total > 0xFFFFFFFFu || count > 0xFFFFFFFFu) {
            FreeStringsRawFile(&level);
            FreeStringsRawFile(&common);
            return QS_FAIL;
        }
        pText = (char16_t*)QALLOC((size_t)total * sizeof(char16_t));
        pOffsets = (uint32_t*)QALLOC((size_t)count * sizeof(uint32_t));
        if (!pText || !pOffsets) {
            QFREE(pText);
            QFREE(pOffsets);
            FreeStringsRawFile(&level);
            FreeStringsRawFile(&common);
            if (m_pContext)
                m_pContext->m_nLastError = QS_OUTOFMEMORY;
            return QS_FAIL;
        }
        if (level.nTotal)
            memcpy(pText, level.pText, (size_t)level.nTotal * sizeof(char16_t));
        if (common.nTotal)
            memcpy(pText + level.nTotal, common.pText, (size_t)common.nTotal * sizeof(char16_t));
        for (uint32_t i = 0; i < level.nCount; i++)
            pOffsets[i] = level.pOffsets[i];
        // With 5 level strings in 100 characters, common string 0 lands at index 5 and its offset
        // 0 becomes 100.
        for (uint32_t i = 0; i < common.nCount; i++)
            pOffsets[level.nCount + i] = common.pOffsets[i] + level.nTotal;
    }
    // The two buffers are not freed here: from this call on they belong to pTable.
    pTable->Adopt(pText, (uint32_t)total, pOffsets, (uint32_t)count);
    m_nCommonCount = pText ? common.nCount : 0;
    FreeStringsRawFile(&level);
    FreeStringsRawFile(&common);
    return QS_OK;
}

// ---------------------------------------------------------------------------------------------
// Symbols and line-break sets

QSTATUS CStringsManager::OnRawSymbols(int32_t fontType, const char16_t* folder)
{
    // Other font types use characters directly, so they get an identity table and no file is read.
    if (fontType != FONT_TYPE_CHARSET) {
        uint16_t* pTable = (uint16_t*)QALLOC(IDENTITY_SYMBOLS * sizeof(uint16_t));
        if (!pTable) {
            if (m_pContext)
                m_pContext->m_nLastError = QS_OUTOFMEMORY;
            return QS_FAIL;
        }
        for (uint32_t c = 0; c < IDENTITY_SYMBOLS; c++)
            pTable[c] = (uint16_t)c;
        // The old table is freed only once the new one is complete, so a failed call keeps the
        // previous mapping.
        QFREE(m_pSymbols);
        m_pSymbols = pTable;
        m_nSymbols = IDENTITY_SYMBOLS;
        return QS_OK;
    }

    const char16_t* path = BuildPath(folder, SYMBOLS_FILE);
    CStream* pStream = m_pSource ? m_pSource->OpenResourceStream(path, 0) : nullptr;
    if (!pStream) {
        WriteLog(m_pContext ? m_pContext->m_szLogPath : nullptr, 0,
                 u"# CStringsManager::OnRawSymbols failed! \"%s\" is missing !!!\n", path);
        WorldSetFileError(m_pContext, WORLD_MISSING_FILE, path);
        return QS_FAIL;
    }
    // The header is read in file order: 1, 4, 1 and 4 bytes. Only 2-byte units and widths are
    // accepted. Zero units is valid and leaves no table, so text then passes through unchanged.
    uint8_t unitSize = 0, width = 0;
    uint32_t units = 0, count = 0;
    bool ok = pStream->Read(&unitSize, 1, 1) && pStream->Read(&units, 4, 1) && pStream->Read(&width, 1, 1) &&
              pStream->Read(&count, 4, 1) && unitSize == 2 && width == 2;
    uint16_t* pTable = nullptr;
    if (ok && units) {
        // The count is bounded by what the stream holds.
        const int64_t left = pStream->GetBytesLeft();
        // A negative byte count means the size is unknown; the limit is then 0x10000, as many
        // entries as a 16-bit character can index. Otherwise 300 units need at least 600 bytes
        // left.
        ok = left < 0 ? units <= 0x10000 : (uint64_t)units * 2 <= (uint64_t)left;
        if (ok) {
            pTable = (uint16_t*)QALLOC((size_t)units * sizeof(uint16_t));
            if (!pTable && m_pContext)
                m_pContext->m_nLastError = QS_OUTOFMEMORY;
            ok = pTable && pStream->Read(pTable, 2, units);
        }
    }
    CloseStream(pStream);
    if (!ok) {
        WorldSetFileError(m_pContext, WORLD_DAMAGED_FILE, path);
        QFREE(pTable);
        return QS_FAIL;
    }
    QFREE(m_pSymbols);
    m_pSymbols = pTable;
    m_nSymbols = pTable ? units : 0;
    return QS_OK;
}

// Starts from the constant sets each time, so calling it again after a new symbol table does not
// translate twice.
QSTATUS CStringsManager::InitLineBreakRules(int32_t fontType)
{
    memcpy(m_szNoBreakAfter, NOBREAK_AFTER, sizeof(m_szNoBreakAfter));
    memcpy(m_szNoBreakBefore, NOBREAK_BEFORE, sizeof(m_szNoBreakBefore));
    if (fontType == FONT_TYPE_CHARSET) {
        TextToSymbols(m_szNoBreakAfter);
        TextToSymbols(m_szNoBreakBefore);
    }
    return QS_OK;
}

// Rewrites the text in place up to its zero. If entry 0x41 of the table holds 5, each 0x41 becomes
// 5; characters at or beyond m_nSymbols are left alone.
char16_t* CStringsManager::TextToSymbols(char16_t* text) const
{
    if (!text)
        return nullptr;
    for (; *text; text++) {
        if (m_pSymbols && *text < m_nSymbols)
            *text = m_pSymbols[*text];
    }
    return text;
}

// Reverses TextToSymbols by searching the whole table for each symbol, so the cost grows with text
// length times table size. If several characters share a symbol the lowest one wins, and a symbol
// not found stays unchanged.
void CStringsManager::SymbolsToText(char16_t* text) const
{
    if (!text || !m_pSymbols)
        return;
    for (; *text; text++) {
        for (uint32_t i = 0; i < m_nSymbols; i++) {
            if (m_pSymbols[i] == *text) {
                *text = (char16_t)i;
                break;
            }
        }
    }
}
