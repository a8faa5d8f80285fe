/*
 * Implements the stream over one block of memory, either the caller's or one that grows.
 * STREAM_MEMORY and STREAM_GROW together mean that the stream owns the block: Write may reallocate
 * it and Release frees it. The rule that position <= size <= capacity holds between calls, and the
 * bounds checks depend on it. A pointer from GetBuffer can become stale after a growing write.
 */
#include <cstring>

#include "QualtroUtils/UtilsStream.h"
#include "QualtroUtils/UtilsString.h"

// Nothing is copied; the stream works in the given block. Without a buffer the size counts as 0
// whatever was passed.
CStreamStatic::CStreamStatic(StreamFlags flags, void* buffer, uint32_t size, uint32_t tag)
    : CStream(flags),
      m_nSize(buffer ? size : 0),
      m_pStart((uint8_t*)buffer),
      m_nPos(0),
      m_nTag(tag),
      m_nCapacity(buffer ? size : 0)
{
}

CStreamStatic::~CStreamStatic()
{
    Release();
}

void CStreamStatic::Release()
{
    // Both flags are needed for ownership; with just one of them the block is the caller's and is
    // left alone.
    if ((m_nFlags & (STREAM_MEMORY | STREAM_GROW)) == (STREAM_MEMORY | STREAM_GROW))
        QFREE(m_pStart);
    m_pStart = nullptr;
    m_nSize = 0;
    m_nCapacity = 0;
    m_nPos = 0;
}

QSTATUS CStreamStatic::Open()
{
    // Without STREAM_MEMORY a block must already be present.
    return (m_nFlags & STREAM_MEMORY) || m_pStart ? QS_OK : QS_FAIL;
}

QSTATUS CStreamStatic::Close()
{
    Release();
    return QS_OK;
}

void CStreamStatic::SetBuffer(void* buffer, uint32_t size)
{
    m_pStart = (uint8_t*)buffer;
    m_nSize = buffer ? size : 0;
    // Capacity equals size, so a stream that cannot grow may overwrite the block but not extend
    // it.
    m_nCapacity = m_nSize;
    m_nPos = 0;
}

bool CStreamStatic::Read(void* buffer, uint32_t elementSize, uint32_t count)
{
    if (!(m_nFlags & STREAM_READ) || !buffer)
        return false;
    uint64_t n = (uint64_t)elementSize * count;
    if (n == 0)
        return true;
    // The position does not exceed the size, so the subtraction cannot wrap. A read that does not
    // fit copies nothing and leaves the position.
    if (!m_pStart || n > m_nSize - m_nPos)
        return false;
    memcpy(buffer, m_pStart + m_nPos, (size_t)n);
    m_nPos += (uint32_t)n;
    return CStream::Read(buffer, elementSize, count);
}

bool CStreamStatic::Write(const void* buffer, uint32_t elementSize, uint32_t count)
{
    if (!(m_nFlags & STREAM_WRITE) || !buffer)
        return false;
    uint64_t n = (uint64_t)elementSize * count;
    if (n == 0)
        return true;
    // Computed in 64 bits, so a write crossing 4 GB is noticed instead of wrapping.
    uint64_t end = (uint64_t)m_nPos + n;
    if (!m_pStart || end > m_nCapacity) {
        if ((m_nFlags & (STREAM_MEMORY | STREAM_GROW)) != (STREAM_MEMORY | STREAM_GROW))
            return false;
        // Doubling keeps a stream written in many small pieces linear in its size.
        uint64_t capacity = end + (n > m_nGrowthSpare ? n : m_nGrowthSpare);
        // A full 10,000-byte buffer taking 10 more bytes gets 14,106 from the sum with the default
        // spare, so doubling to 20,000 wins. In an empty stream the same write reserves 4,106.
        if (capacity < (uint64_t)m_nCapacity * 2)
            capacity = (uint64_t)m_nCapacity * 2;
        // Near the 32-bit limit the spare is given up first; the write is refused only when its
        // own end does not fit.
        if (capacity > 0xFFFFFFFFu && end <= 0xFFFFFFFFu)
            capacity = 0xFFFFFFFFu;
        if (capacity > 0xFFFFFFFFu)
            return false;
        void* p = QREALLOC(m_pStart, (size_t)capacity);
        // m_pStart is replaced only after success, so a failed growth leaves the old contents in
        // use.
        if (!p)
            return false;
        m_pStart = (uint8_t*)p;
        m_nCapacity = (uint32_t)capacity;
    }
    uint8_t* dst = m_pStart + m_nPos;
    memcpy(dst, buffer, (size_t)n);
    // The swap works on the stream's copy, not on the caller's data. memcpy is used because dst
    // may be unaligned after odd-sized writes.
    if (m_nFlags & STREAM_SWAP_WRITE) {
        if (elementSize == 2)
            for (uint32_t i = 0; i < count; i++) {
                uint16_t v;
                memcpy(&v, dst + i * 2, 2);
                v = SwapBytes16(v);
                memcpy(dst + i * 2, &v, 2);
            }
        else if (elementSize == 4)
            for (uint32_t i = 0; i < count; i++) {
                uint32_t v;
                memcpy(&v, dst + i * 4, 4);
                v = SwapBytes32(v);
                memcpy(dst + i * 4, &v, 4);
            }
    }
    m_nPos = (uint32_t)end;
    // Overwriting does not shrink the data: 10 bytes written at 20 in a 100-byte stream leave the
    // size at 100.
    if (m_nPos > m_nSize)
        m_nSize = m_nPos;
    return true;
}

bool CStreamStatic::Seek(int64_t offset, int origin)
{
    int64_t target;
    switch (origin) {
    case STREAM_SEEK_SET: target = offset; break;
    case STREAM_SEEK_CUR: target = (int64_t)m_nPos + offset; break;
    case STREAM_SEEK_END: target = (int64_t)m_nSize + offset; break;
    default: return false;
    }
    // The end itself is allowed, as that is where appending starts.
    if (target < 0 || target > (int64_t)m_nSize)
        return false;
    m_nPos = (uint32_t)target;
    return true;
}

int64_t CStreamStatic::Tell()
{
    return m_nPos;
}

bool CStreamStatic::Rewind()
{
    m_nPos = 0;
    return true;
}

bool CStreamStatic::IsEnd()
{
    return m_nPos > m_nSize;
}

int64_t CStreamStatic::GetBytesLeft()
{
    return (int64_t)m_nSize - m_nPos;
}
