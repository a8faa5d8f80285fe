/*
 * Holds a table of texts in two blocks, the text units and each string's start offset, and fills
 * it from a stream. ReadStringsRawFile checks a file into a StringsRawFile, and CStringsRaw::Load
 * hands its blocks to Adopt, which replaces the old content. Edits rest on Insert and Delete,
 * which shift the units and correct the later offsets; Replace and Move are a Delete followed by
 * an Insert of a copy. Offsets must stay in increasing order, since a string ends where the next
 * one begins, or at the total for the last.
 */
#include "Qualtro3D_ToolBox/ManagedWorld/StringsRaw.h"

#include <cstring>

#include "Qualtro3D/3DWorld.h"
#include "QualtroUtils/UtilsStream.h"
#include "QualtroUtils/UtilsString.h"

namespace {

const char16_t g_szEmpty[1] = {0};

// Bytes between the stream's position and its end; false when the stream cannot tell.
bool StreamBytesLeft(CStream* pStream, uint64_t* pLeft)
{
    const int64_t left = pStream->GetBytesLeft();
    if (left < 0)
        return false;
    *pLeft = (uint64_t)left;
    return true;
}

// Upper bound for streams that cannot tell their size: 256 MB of text.
constexpr uint64_t STRINGSRAW_MAX_BYTES = 256u * 1024u * 1024u;

}  // namespace

QSTATUS ReadStringsRawFile(CStream* pStream, StringsRawFile* pOut)
{
    // Cleared before the first check, so a failed read leaves null blocks and zero counts in the
    // result.
    memset(pOut, 0, sizeof(*pOut));
    if (!pStream)
        return QS_FAIL;

    uint8_t unitSize = 0, width = 0;
    uint32_t total = 0, count = 0;
    if (!pStream->Read(&unitSize, 1, 1) || !pStream->Read(&total, 4, 1) || !pStream->Read(&width, 1, 1) ||
        !pStream->Read(&count, 4, 1))
        return QS_FAIL;
    if (unitSize != 2 || (width != 1 && width != 2 && width != 4))
        return QS_FAIL;
    pOut->nWidth = width;
    if (total == 0 || count == 0)
        return QS_OK;  // contributes nothing

    // Every string holds at least its 0 unit, and the file must hold all the units and offsets.
    if (count > total)
        return QS_FAIL;
    uint64_t left = 0;
    if (!StreamBytesLeft(pStream, &left))
        left = STRINGSRAW_MAX_BYTES;
    // Summed in 64 bits so that large counts cannot wrap; 5 units and 2 one-byte offsets need 12
    // bytes.
    const uint64_t needed = (uint64_t)total * 2 + (uint64_t)count * width;
    if (needed > left)
        return QS_FAIL;

    char16_t* pText = (char16_t*)QALLOC((size_t)total * sizeof(char16_t));
    uint32_t* pOffsets = (uint32_t*)QALLOC((size_t)count * sizeof(uint32_t));
    if (!pText || !pOffsets) {
        QFREE(pText);
        QFREE(pOffsets);
        return QS_OUTOFMEMORY;
    }
    bool ok = pStream->Read(pText, 2, total);
    if (ok) {
        if (width == 4) {
            ok = pStream->Read(pOffsets, 4, count);
        } else {
            // Narrow offsets are read as bytes and widened, low byte first: 0x34, 0x12 becomes
            // 0x1234.
            uint8_t* pRaw = (uint8_t*)QALLOC((size_t)count * width);
            ok = pRaw && pStream->Read(pRaw, width, count);
            if (ok) {
                for (uint32_t i = 0; i < count; i++)
                    pOffsets[i] = width == 1 ? pRaw[i] : (uint32_t)pRaw[2 * i] | ((uint32_t)pRaw[2 * i + 1] << 8);
            }
            QFREE(pRaw);
        }
    }
    // Offsets grow, lie inside the text, and every string ends with a 0 unit.
    for (uint32_t i = 0; ok && i < count; i++) {
        // For "ab" and "c" the total is 5 and the offsets are 0 and 3, so the ends are 3 and 5,
        // and units 2 and 4 must be 0. The range tests come first because they keep end - 1 inside
        // the text.
        const uint32_t end = i + 1 < count ? pOffsets[i + 1] : total;
        if (pOffsets[i] >= end || end > total || pText[end - 1] != 0)
            ok = false;
    }
    if (!ok) {
        QFREE(pText);
        QFREE(pOffsets);
        return QS_FAIL;
    }
    pOut->pText = pText;
    pOut->nTotal = total;
    pOut->pOffsets = pOffsets;
    pOut->nCount = count;
    return QS_OK;
}

void FreeStringsRawFile(StringsRawFile* pFile)
{
    QFREE(pFile->pText);
    QFREE(pFile->pOffsets);
    pFile->pText = nullptr;
    pFile->pOffsets = nullptr;
    pFile->nTotal = 0;
    pFile->nCount = 0;
}

CStringsRaw::CStringsRaw(WorldContext* pContext)
    : m_pContext(pContext), m_pText(nullptr), m_nTotal(0), m_pOffsets(nullptr), m_nCount(0)
{
}

CStringsRaw::~CStringsRaw() {}

QSTATUS CStringsRaw::Load(CStream* pStream)
{
    // Read into a local first, so a bad file leaves the current table as it was.
    StringsRawFile file;
    QSTATUS status = ReadStringsRawFile(pStream, &file);
    if (QFailed(status)) {
        if (status == QS_OUTOFMEMORY && m_pContext)
            m_pContext->m_nLastError = QS_OUTOFMEMORY;
        return QS_FAIL;
    }
    Adopt(file.pText, file.nTotal, file.pOffsets, file.nCount);
    return QS_OK;
}

void CStringsRaw::Adopt(char16_t* pText, uint32_t nTotal, uint32_t* pOffsets, uint32_t nCount)
{
    // A block handed back to the table that already holds it must not be freed.
    if (m_pText != pText)
        QFREE(m_pText);
    if (m_pOffsets != pOffsets)
        QFREE(m_pOffsets);
    m_pText = pText;
    m_nTotal = pText ? nTotal : 0;
    m_pOffsets = pOffsets;
    // The count is 0 unless both blocks exist, so the index checks also protect the null pointers.
    m_nCount = (pText && pOffsets) ? nCount : 0;
}

QSTATUS CStringsRaw::Release()
{
    QFREE(m_pText);
    QFREE(m_pOffsets);
    m_pText = nullptr;
    m_pOffsets = nullptr;
    m_nTotal = 0;
    m_nCount = 0;
    return QS_OK;
}

const char16_t* CStringsRaw::GetString(uint32_t index) const
{
    if (index >= m_nCount)
        return g_szEmpty;
    return m_pText + m_pOffsets[index];
}

uint32_t CStringsRaw::GetLength(uint32_t index) const
{
    if (index >= m_nCount)
        return 0;
    // With offsets 0 and 3 and a total of 5, the lengths are 3 and 2.
    const uint32_t end = index + 1 < m_nCount ? m_pOffsets[index + 1] : m_nTotal;
    return end - m_pOffsets[index];
}

int32_t CStringsRaw::Insert(const char16_t* text, int32_t index)
{
    // The count is capped because the new number is returned as a signed value, with -1 meaning
    // failure.
    if (!text || index < -1 || (index >= 0 && (uint32_t)index > m_nCount) || m_nCount >= 0x7FFFFFFF)
        return -1;
    const uint32_t add = (uint32_t)StrLengthW(text) + 1;
    if ((uint64_t)m_nTotal + add > 0xFFFFFFFFu)
        return -1;

    // Each grown block is stored at once because the old address may be gone. The counts change
    // only at the end, so a failure on the text block leaves the table's content intact. The text
    // must not point into this table, as growing may move it.
    uint32_t* pOffsets = (uint32_t*)QREALLOC(m_pOffsets, ((size_t)m_nCount + 1) * sizeof(uint32_t));
    if (!pOffsets)
        return -1;
    m_pOffsets = pOffsets;
    char16_t* pText = (char16_t*)QREALLOC(m_pText, ((size_t)m_nTotal + add) * sizeof(char16_t));
    if (!pText)
        return -1;
    m_pText = pText;

    uint32_t at;
    if (index == -1 || (uint32_t)index >= m_nCount) {
        at = m_nCount;
        memcpy(m_pText + m_nTotal, text, (size_t)add * sizeof(char16_t));
        m_pOffsets[at] = m_nTotal;
    } else {
        at = (uint32_t)index;
        const uint32_t start = m_pOffsets[at];
        // Inserting "x" before string 1 of "ab", "c" moves "c" from unit 3 to 5 and gives offsets
        // 0, 3, 5. The offsets are shifted from the last down, so that each is read before it is
        // overwritten.
        memmove(m_pText + start + add, m_pText + start, (size_t)(m_nTotal - start) * sizeof(char16_t));
        for (uint32_t i = m_nCount; i > at; i--)
            m_pOffsets[i] = m_pOffsets[i - 1] + add;
        memcpy(m_pText + start, text, (size_t)add * sizeof(char16_t));
    }
    m_nTotal += add;
    m_nCount++;
    return (int32_t)at;
}

QSTATUS CStringsRaw::Replace(const char16_t* text, uint32_t index)
{
    if (index >= m_nCount || !text)
        return QS_FAIL;
    if (StrCompareW(text, GetString(index)) == 0)
        return QS_OK;
    // The text may point into the table: keep a copy across the delete.
    char16_t* pCopy = StrDuplicateW(text);
    if (!pCopy && text[0] != 0) {
        if (m_pContext)
            m_pContext->m_nLastError = QS_OUTOFMEMORY;
        return QS_FAIL;
    }
    // After the delete, index is at most the new count, so it is still a valid insert position;
    // for the last string it means append.
    QSTATUS status = Delete(index);
    if (QSucceeded(status) && Insert(pCopy ? pCopy : g_szEmpty, (int32_t)index) < 0)
        status = QS_FAIL;
    QFREE(pCopy);
    return QSucceeded(status) ? QS_OK : QS_FAIL;
}

QSTATUS CStringsRaw::Delete(uint32_t index)
{
    if (m_nCount == 0)
        return QS_OK;
    if (index >= m_nCount)
        return QS_FAIL;
    // Deleting string 0 of "ab", "c" moves "c" to unit 0, and its offset 3 becomes 3 - 3 = 0. The
    // blocks keep their size.
    const uint32_t start = m_pOffsets[index];
    const uint32_t len = GetLength(index);
    memmove(m_pText + start, m_pText + start + len, (size_t)(m_nTotal - start - len) * sizeof(char16_t));
    for (uint32_t i = index; i + 1 < m_nCount; i++)
        m_pOffsets[i] = m_pOffsets[i + 1] - len;
    m_nTotal -= len;
    m_nCount--;
    return QS_OK;
}

QSTATUS CStringsRaw::Move(uint32_t from, uint32_t to)
{
    if (from >= m_nCount || to > m_nCount)
        return QS_FAIL;
    if (from == to)
        return QS_OK;
    char16_t* pCopy = StrDuplicateW(GetString(from));
    if (!pCopy) {
        // An empty string duplicates to a 1-unit block; NULL means memory ran out.
        if (m_pContext)
            m_pContext->m_nLastError = QS_OUTOFMEMORY;
        return QS_OUTOFMEMORY;
    }
    QSTATUS status = Delete(from);
    // The delete lowers the numbers above from by one: moving string 0 before string 2 in A, B, C
    // inserts at 1 and gives B, A, C.
    if (QSucceeded(status) && Insert(pCopy, (int32_t)(to < from ? to : to - 1)) < 0)
        status = QS_FAIL;
    QFREE(pCopy);
    return QSucceeded(status) ? QS_OK : QS_FAIL;
}
