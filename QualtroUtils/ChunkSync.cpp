/*
 * Carries fields to or from a chunk through one set of calls: m_bSaving picks the direction, so
 * saving and loading must make the same calls in the same order. The first failure clears m_bOk,
 * after which further calls fail without touching the chunk, and Status gives the final result.
 */
#include "QualtroUtils/ChunkSync.h"

#include "QualtroUtils/UtilsString.h"

bool CChunkSync::Bytes(void* data, uint32_t size)
{
    if (!m_bOk)
        return false;
    m_bOk = m_bSaving ? m_pChunk->Write(data, 1, size) : m_pChunk->Read(data, 1, size);
    return m_bOk;
}

bool CChunkSync::Count(uint32_t& count, uint32_t recordSize)
{
    if (!U32(count) || m_bSaving)
        return m_bOk;
    CStreamStatic* data = m_pChunk->GetDataStream();
    int64_t left = data ? data->GetBytesLeft() : -1;
    // Checked before the caller allocates by this count: 1000 records of 8 bytes with 100 bytes
    // left fail. A record size of 0 counts as 1.
    if (left < 0 || (uint64_t)count * (recordSize ? recordSize : 1) > (uint64_t)left)
        m_bOk = false;
    return m_bOk;
}

bool CChunkSync::Index(int32_t& index, uint32_t count)
{
    if (!I32(index) || m_bSaving)
        return m_bOk;
    // On loading, -1 is also accepted: a count of 3 allows -1 to 2.
    if (index < -1 || (index >= 0 && (uint32_t)index >= count))
        m_bOk = false;
    return m_bOk;
}

namespace {

// Writes text, or reads a new string into it, through the chunk's string records of one width.
template <class T>
bool SyncString(CChunk* chunk, bool saving, T*& text, bool inverted, bool (CChunk::*write)(const T*, bool),
                bool (CChunk::*read)(T**, bool))
{
    if (saving)
        return (chunk->*write)(text, inverted);
    T* copy = nullptr;
    if (!(chunk->*read)(&copy, inverted))
        return false;
    // Replaces the pointer without freeing the old string; a failed read leaves it untouched.
    text = copy;
    return true;
}

}  // namespace

bool CChunkSync::StringA(char*& text, bool inverted)
{
    return m_bOk && (m_bOk = SyncString(m_pChunk, m_bSaving, text, inverted, &CChunk::WriteStringA, &CChunk::ReadStringA));
}

bool CChunkSync::StringW(char16_t*& text, bool inverted)
{
    return m_bOk && (m_bOk = SyncString(m_pChunk, m_bSaving, text, inverted, &CChunk::WriteStringW, &CChunk::ReadStringW));
}

bool CChunkSync::Blob(uint8_t*& data, uint32_t& size)
{
    if (m_bSaving)
        return U32(size) && (size == 0 || Bytes(data, size));
    uint32_t n = 0;
    if (!Count(n, 1))
        return false;
    uint8_t* block = nullptr;
    if (n) {
        block = (uint8_t*)QALLOC(n);
        if (!block)
            return FailOutOfMemory();
        if (!Bytes(block, n)) {
            QFREE(block);
            return false;
        }
    }
    // Both outputs change only once everything has been read; an empty blob gives a null pointer
    // and size 0.
    data = block;
    size = n;
    return true;
}

QSTATUS CChunkSync::Status(QSTATUS* lastError) const
{
    if (m_bOk)
        return QS_OK;
    if (!m_bOutOfMemory)
        return QS_FAIL;
    // Set only for lack of memory; other failures leave the caller's value alone.
    if (lastError)
        *lastError = QS_OUTOFMEMORY;
    return QS_OUTOFMEMORY;
}

bool CChunkSync::StringW(char16_t* buffer, uint32_t capacity)
{
    if (!m_bOk || !buffer || capacity == 0)
        return Fail();
    if (m_bSaving)
        return m_bOk = m_pChunk->WriteStringW(buffer, false);
    char16_t* read = nullptr;
    if (!m_pChunk->ReadStringW(&read, false))
        return Fail();
    size_t length = StrLengthW(read);
    // One unit is kept for the terminator, so a capacity of 8 holds 7. A longer string fails
    // instead of being cut, with the buffer unchanged.
    if (length < capacity) {
        for (size_t i = 0; i < length; i++)
            buffer[i] = read[i];
        buffer[length] = 0;
    } else {
        Fail();
    }
    QFREE(read);
    return m_bOk;
}

bool CChunkSync::StringW(std::u16string& text)
{
    if (!m_bOk)
        return false;
    if (m_bSaving)
        return m_bOk = m_pChunk->WriteStringW(text.c_str(), false);
    char16_t* read = nullptr;
    if (!m_pChunk->ReadStringW(&read, false))
        return Fail();
    // A null string record loads as an empty string.
    text = read ? read : u"";
    QFREE(read);
    return true;
}
