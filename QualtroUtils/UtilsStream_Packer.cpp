/*
 * Presents one pack entry as a read stream over the pack's own FILE. Open takes the current file
 * position as the entry's start, so it has to follow the lookup before anything else moves the
 * file. Positions are then relative to that start. Read does not seek first, so other use of the
 * same FILE between calls would make it read the wrong bytes.
 */
#include "QualtroUtils/UtilsFile.h"
#include "QualtroUtils/UtilsStream.h"

namespace {

bool SeekAbs(FILE* f, uint64_t pos)
{
    return QFileSeek64(f, (int64_t)pos, SEEK_SET);
}

}  // namespace

CStreamPacker::CStreamPacker(StreamFlags flags, ResPacker* pPacker)
    : CStream(flags), m_pPacker(pPacker), m_nPos(0), m_nDataStart(0), m_nEntrySize(0), m_bPastEnd(false)
{
}

QSTATUS CStreamPacker::Open()
{
    if ((m_nFlags & STREAM_WRITE) || !m_pPacker || !m_pPacker->pFile)
        return QS_FAIL;
    int64_t pos = QFileTell64(m_pPacker->pFile);
    if (pos < 0)
        return QS_FAIL;
    m_nDataStart = (uint64_t)pos;
    // The size is copied, so the stream keeps its own bound if the pack's field changes.
    m_nEntrySize = m_pPacker->nEntrySize;
    m_nPos = 0;
    m_bPastEnd = false;
    return QS_OK;
}

QSTATUS CStreamPacker::Close()
{
    // Only the pointer is dropped; the pack's FILE stays open.
    m_pPacker = nullptr;
    m_nPos = 0;
    return QS_OK;
}

bool CStreamPacker::Read(void* buffer, uint32_t elementSize, uint32_t count)
{
    if (!(m_nFlags & STREAM_READ) || !m_pPacker || !m_pPacker->pFile || !buffer)
        return false;
    uint64_t n = (uint64_t)elementSize * count;
    if (n == 0)
        return true;
    // The position is tested first because Seek can place it past the end, where the subtraction
    // would wrap. In a 100-byte entry at position 90, 10 bytes fit and 11 are refused without
    // moving.
    if (m_nPos > m_nEntrySize || n > m_nEntrySize - m_nPos) {
        m_bPastEnd = true;
        return false;
    }
    if (fread(buffer, elementSize, count, m_pPacker->pFile) != count) {
        // Keep the file where the position says.
        SeekAbs(m_pPacker->pFile, m_nDataStart + m_nPos);
        m_bPastEnd = true;
        return false;
    }
    m_nPos += n;
    return CStream::Read(buffer, elementSize, count);
}

bool CStreamPacker::Seek(int64_t offset, int origin)
{
    if (!m_pPacker || !m_pPacker->pFile)
        return false;
    int64_t target;
    switch (origin) {
    case STREAM_SEEK_SET: target = offset; break;
    case STREAM_SEEK_CUR: target = (int64_t)m_nPos + offset; break;
    case STREAM_SEEK_END: target = (int64_t)m_nEntrySize + offset; break;
    default: return false;
    }
    // A target past the entry's end is accepted; IsEnd then reports it and Read refuses data.
    if (target < 0 || !SeekAbs(m_pPacker->pFile, m_nDataStart + (uint64_t)target))
        return false;
    m_nPos = (uint64_t)target;
    m_bPastEnd = false;
    return true;
}

int64_t CStreamPacker::Tell()
{
    return (int64_t)m_nPos;
}

bool CStreamPacker::Rewind()
{
    return Seek(0, STREAM_SEEK_SET);
}

bool CStreamPacker::IsEnd()
{
    return m_bPastEnd || m_nPos > m_nEntrySize;
}

int64_t CStreamPacker::GetBytesLeft()
{
    // Past the end the answer is 0, since the unsigned difference would wrap.
    return m_nPos > m_nEntrySize ? 0 : (int64_t)(m_nEntrySize - m_nPos);
}
