/*
 * Looks up keys in an 8-bit text held in memory and converts their values to the requested type.
 * Each getter calls Lookup, which finds the line through FindKey and ScanKey and then extracts the
 * value; nothing is indexed, so a lookup scans the text again. In find mode 1 the start of the
 * last section found is kept between calls to shorten that scan, which makes getters change the
 * object's state. The owning variants differ only in how their constructors fill m_pText and
 * m_nSize; if loading fails the size stays 0 and the getters fall back to their defaults.
 */
#include <cstring>

#include "QualtroUtils/UtilsFile.h"
#include "QualtroUtils/UtilsParameters.h"
#include "QualtroUtils/UtilsString.h"

namespace {

// out = prefix + text, truncated to capacity - 1 units and NUL-terminated.
void CopyBounded(char16_t* out, uint32_t capacity, const char16_t* prefix, const char16_t* text)
{
    // With capacity 0 the limit capacity - 1 below would wrap to a huge number.
    if (!out || capacity == 0)
        return;
    uint32_t n = 0;
    // Both parts share n, so the limit covers their sum: "ab" and "cdef" with capacity 5 give
    // "abcd". A null part adds nothing.
    for (const char16_t* s : {prefix, text}) {
        if (!s)
            continue;
        while (*s && n < capacity - 1)
            out[n++] = *s++;
    }
    out[n] = 0;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// CParametersStatic

CParametersStatic::CParametersStatic()
    : m_pLastSection(nullptr), m_pszLastSection(nullptr), m_pText(nullptr), m_nSize(0)
{
}

// The block is used in place, so it must outlive this object. The const is cast away only to fit
// the shared field; this constructor does not unscramble.
CParametersStatic::CParametersStatic(const void* text, uint32_t size)
    : m_pLastSection(nullptr),
      m_pszLastSection(nullptr),
      m_pText((uint8_t*)text),
      m_nSize(text ? size : 0)
{
}

// m_pText is left alone because here it may belong to the caller; the owning classes free it in
// their own destructors.
CParametersStatic::~CParametersStatic()
{
    QFREE(m_pszLastSection);
}

void CParametersStatic::Unscramble(uint32_t key)
{
    // A text shorter than its 32-bit size word is never scrambled.
    if (key == 0 || !m_pText || m_nSize < 4)
        return;
    // The word is read as little-endian on every host. A scrambled text of 300 bytes starts with
    // 2C 01 00 00.
    uint32_t first = (uint32_t)m_pText[0] | ((uint32_t)m_pText[1] << 8) |
                     ((uint32_t)m_pText[2] << 16) | ((uint32_t)m_pText[3] << 24);
    if (first != m_nSize)
        return;
    // The size word is XORed with the rest; no header is cut off and m_nSize stays as it is.
    XorBuffer(m_pText, m_nSize, key);
}

const uint8_t* CParametersStatic::ScanKey(const uint8_t* text, uint32_t size, const char16_t* section,
                                          const char16_t* key, char16_t* value, uint32_t* pEqual,
                                          char16_t* line, const uint8_t* start)
{
    if (!text || !section || !key || !line)
        return nullptr;
    const uint8_t* end = text + size;
    const uint8_t* p = text;
    const uint8_t* sectionPos = nullptr;
    bool inSection = false;
    if (start) {
        // start == end is allowed: it is the position after a header that ends the text. The loop
        // then does not run and the key is not found.
        if (start < text || start > end)
            return nullptr;
        p = start;
        sectionPos = start;
        inSection = true;
    }
    while (p < end) {
        // One line, widened byte by byte; characters past the buffer are dropped.
        uint32_t n = 0;
        while (p < end && *p != '\n' && *p != '\r' && *p != 0) {
            // The limit leaves room for the line end and the NUL. p still advances past dropped
            // characters, so the tail of a long line is not taken for a new line.
            if (n < PARAM_LINE_SIZE - 2)
                line[n++] = *p;
            p++;
        }
        uint32_t length = n;
        if (p < end)
            line[n++] = *p++;   // the line end (a last line may have none)
        line[n] = 0;
        // The LF of a CR LF pair also arrives here, as an empty line of its own.
        if (length == 0)
            continue;
        if (inSection) {
            // A '[' in the first column closes the section, so keys in a later block with the same
            // name are not found.
            if (line[0] == '[')
                return nullptr;
            if (MatchKeyLine(key, line, length, pEqual))
                return sectionPos;
        } else if (MatchSectionLine(section, line, length)) {
            inSection = true;
            // p is already past the header's line end, so a later scan can start here directly
            // with the section's keys.
            sectionPos = p;
        }
    }
    return nullptr;
}

bool CParametersStatic::FindKey(const uint8_t* text, uint32_t size, const char16_t* section,
                                const char16_t* key, char16_t* value, uint32_t* pEqual, char16_t* line)
{
    if (size == 0 || !text || !section || !key)
        return false;
    if (m_nFindMode == 1) {
        // The stored position is only valid for the stored section.
        if (!m_pszLastSection || StrCompareW(m_pszLastSection, section) != 0)
            m_pLastSection = nullptr;
        if (m_pLastSection) {
            // The scan resumes at the start of the section, not after the last key, so keys can be
            // read in any order. A miss here is not final: the full scan below still runs.
            const uint8_t* pos = ScanKey(text, size, section, key, value, pEqual, line, m_pLastSection);
            if (pos) {
                m_pLastSection = pos;
                return true;
            }
        }
    }
    const uint8_t* pos = ScanKey(text, size, section, key, value, pEqual, line, nullptr);
    // A failed full scan clears the position, so the next lookup starts from the top even if the
    // stored name matches.
    m_pLastSection = pos;
    if (!pos)
        return false;
    if (m_nFindMode == 1) {
        // The name is copied because the caller's string may not live until the next lookup.
        // Repeated lookups in one section keep the existing copy.
        if (!m_pszLastSection || StrCompareW(m_pszLastSection, section) != 0) {
            QFREE(m_pszLastSection);
            m_pszLastSection = StrDuplicateW(section);
        }
    } else {
        // The position now belongs to an unnamed section: mode 1 must not resume there.
        QFREE(m_pszLastSection);
        m_pszLastSection = nullptr;
    }
    return true;
}

// value is emptied before the search, so it is a valid string even when the key is missing. The
// line buffer here and the getter's value buffer take 8 KB of stack each.
bool CParametersStatic::Lookup(const char16_t* section, const char16_t* key, char16_t* value)
{
    char16_t line[PARAM_LINE_SIZE];
    uint32_t equal = 0;
    value[0] = 0;
    if (!FindKey(m_pText, m_nSize, section, key, value, &equal, line))
        return false;
    ExtractValue(line, equal, value);
    return true;
}

// Any nonzero integer is true. A word such as "true" has no digits, parses to 0 and gives false;
// only a missing or empty value gives def.
bool CParametersStatic::GetBool(const char16_t* section, const char16_t* key, bool def)
{
    char16_t value[PARAM_LINE_SIZE];
    if (!Lookup(section, key, value) || !value[0])
        return def;
    return ParseIntW(value) != 0;
}

int8_t CParametersStatic::GetChar(const char16_t* section, const char16_t* key, int8_t def)
{
    char16_t value[PARAM_LINE_SIZE];
    if (!Lookup(section, key, value) || !StrIsNumberW(value))
        return def;
    // The cast keeps the low 8 bits and does not clamp: "300" becomes 44.
    return (int8_t)ParseIntW(value);
}

int16_t CParametersStatic::GetShort(const char16_t* section, const char16_t* key, int16_t def)
{
    char16_t value[PARAM_LINE_SIZE];
    if (!Lookup(section, key, value) || !StrIsNumberW(value))
        return def;
    // As in GetChar, the value is cut, here to 16 bits: "40000" becomes -25536.
    return (int16_t)ParseIntW(value);
}

int32_t CParametersStatic::GetInt(const char16_t* section, const char16_t* key, int32_t def)
{
    char16_t value[PARAM_LINE_SIZE];
    if (!Lookup(section, key, value) || !StrIsNumberW(value))
        return def;
    return ParseIntW(value);
}

uint32_t CParametersStatic::GetHex(const char16_t* section, const char16_t* key, uint32_t def)
{
    char16_t value[PARAM_LINE_SIZE];
    // Only a missing or empty value gives def; text that does not start with a hexadecimal digit
    // gives 0.
    if (!Lookup(section, key, value) || !value[0])
        return def;
    return ParseHex32W(value);
}

float CParametersStatic::GetFloat(const char16_t* section, const char16_t* key, float def)
{
    char16_t value[PARAM_LINE_SIZE];
    if (!Lookup(section, key, value) || !value[0])
        return def;
    return (float)ParseFloatW(value);
}

double CParametersStatic::GetDouble(const char16_t* section, const char16_t* key, double def)
{
    char16_t value[PARAM_LINE_SIZE];
    if (!Lookup(section, key, value) || !value[0])
        return def;
    return ParseFloatW(value);
}

// An existing key with an empty value counts as found, so def does not replace it, unlike in
// GetStringEx.
QSTATUS CParametersStatic::GetString(const char16_t* section, const char16_t* key, const char16_t* def,
                                     char16_t* out, uint32_t capacity)
{
    char16_t value[PARAM_LINE_SIZE];
    if (Lookup(section, key, value)) {
        CopyBounded(out, capacity, nullptr, value);
        return QS_OK;
    }
    CopyBounded(out, capacity, nullptr, def);
    return QS_FAIL;
}

QSTATUS CParametersStatic::GetStringEx(const char16_t* section, const char16_t* key, const char16_t* def,
                                       char16_t* out, uint32_t capacity, const char16_t* prefix)
{
    char16_t value[PARAM_LINE_SIZE];
    if (Lookup(section, key, value) && value[0]) {
        CopyBounded(out, capacity, prefix, value);
        return QS_OK;
    }
    if (def && def[0])
        CopyBounded(out, capacity, prefix, def);
    return QS_FAIL;
}

// ---------------------------------------------------------------------------------------------
// Owning variants

CParametersStaticCopy::CParametersStaticCopy(const void* address, uint32_t size, uint32_t key)
{
    if (!address || size == 0)
        return;
    m_pText = (uint8_t*)QALLOC(size);
    if (!m_pText)
        return;
    // The copy is what allows Unscramble to write in place without touching the source block.
    memcpy(m_pText, address, size);
    m_nSize = size;
    Unscramble(key);
}

CParametersStaticCopy::~CParametersStaticCopy()
{
    QFREE(m_pText);
}

CParametersPacker::CParametersPacker(const char16_t* entryName, PFN_FINDPACKERENTRY pfnFind,
                                     ResPacker* pPacker, uint32_t key)
{
    // On success the data is read from the file's current position, so the locator must leave it
    // at the entry's first byte. The file is not closed here.
    if (!pfnFind || !pPacker || pfnFind(entryName, pPacker) != QS_OK)
        return;
    uint32_t size = pPacker->nEntrySize;
    if (size == 0 || !pPacker->pFile)
        return;
    m_pText = (uint8_t*)QALLOC(size);
    if (!m_pText)
        return;
    // After a short read m_nSize is still 0, so lookups ignore the partial buffer; the destructor
    // frees it.
    if (fread(m_pText, 1, size, pPacker->pFile) != size)
        return;
    m_nSize = size;
    Unscramble(key);
}

CParametersPacker::~CParametersPacker()
{
    QFREE(m_pText);
}

CParametersFile::CParametersFile(const char16_t* path, uint32_t key)
{
    FILE* f = QFileOpenW(path, "rb");
    if (!f)
        return;
    long size = -1;
    if (fseek(f, 0, SEEK_END) == 0)
        size = ftell(f);
    // An empty file leaves the object without a text. The upper bound matters where long has 64
    // bits, since the size is stored in 32.
    if (size > 0 && size <= INT32_MAX && fseek(f, 0, SEEK_SET) == 0) {
        m_pText = (uint8_t*)QALLOC((size_t)size);
        if (m_pText && fread(m_pText, 1, (size_t)size, f) == (size_t)size) {
            // The size is set only after a complete read, and before Unscramble, which compares it
            // with the first word.
            m_nSize = (uint32_t)size;
            Unscramble(key);
        }
    }
    fclose(f);
}

CParametersFile::~CParametersFile()
{
    QFREE(m_pText);
}
