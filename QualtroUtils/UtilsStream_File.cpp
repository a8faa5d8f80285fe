/*
 * Implements the stream over a C FILE opened by path. The constructor only copies the path; Open
 * must succeed before data moves, and Close drops the path too, which ends the object's use. Reads
 * and writes share one file position, and m_nLastOp remembers the last direction so that
 * PrepareAccess can put a seek between a read and a write. Functions that position the file reset
 * it to 0.
 */
#include "QualtroUtils/UtilsFile.h"
#include "QualtroUtils/UtilsStream.h"
#include "QualtroUtils/UtilsString.h"

CStreamFile::CStreamFile(StreamFlags flags, const char16_t* path)
    : CStream(flags), m_pszPath(StrDuplicateW(path)), m_pFile(nullptr), m_nLastOp(0)
{
}

CStreamFile::~CStreamFile()
{
    if (m_pFile)
        fclose(m_pFile);
    QFREE(m_pszPath);
}

QSTATUS CStreamFile::Open()
{
    const char* mode;
    switch (m_nFlags & (STREAM_READ | STREAM_WRITE)) {
    // "r+b" needs an existing file. Recreate can make one first, because its "wb" creates it.
    case STREAM_READ | STREAM_WRITE: mode = "r+b"; break;
    case STREAM_READ: mode = "rb"; break;
    case STREAM_WRITE: mode = "wb"; break;
    default: return QS_FAIL;
    }
    if (!m_pszPath)
        return QS_FAIL;
    // Opening again replaces the current FILE and starts from the mode's initial position.
    if (m_pFile)
        fclose(m_pFile);
    m_pFile = QFileOpenW(m_pszPath, mode);
    m_nLastOp = 0;
    return m_pFile ? QS_OK : QS_FAIL;
}

QSTATUS CStreamFile::Close()
{
    if (m_pFile)
        fclose(m_pFile);
    // Cleared so that the destructor does not close the FILE a second time.
    m_pFile = nullptr;
    QFREE(m_pszPath);
    m_pszPath = nullptr;
    return QS_OK;
}

// C streams need a positioning call between a read and a write.
void CStreamFile::PrepareAccess(int op)
{
    // A seek by 0 keeps the position but meets the C rule for changing direction on an update
    // stream; without it the result is undefined.
    if (m_nLastOp != 0 && m_nLastOp != op)
        QFileSeek64(m_pFile, 0, SEEK_CUR);
    m_nLastOp = op;
}

bool CStreamFile::Read(void* buffer, uint32_t elementSize, uint32_t count)
{
    if (!(m_nFlags & STREAM_READ) || !m_pFile || !buffer)
        return false;
    // Nothing to read is a success, and m_nLastOp stays as it was.
    if (elementSize == 0 || count == 0)
        return true;
    PrepareAccess(1);
    // A short read fails as a whole, yet the buffer may be partly filled and the file position has
    // moved.
    if (fread(buffer, elementSize, count, m_pFile) != count)
        return false;
    // The base call swaps the bytes in place when the flags ask for it.
    return CStream::Read(buffer, elementSize, count);
}

bool CStreamFile::Write(const void* buffer, uint32_t elementSize, uint32_t count)
{
    if (!(m_nFlags & STREAM_WRITE) || !m_pFile || !buffer)
        return false;
    if (elementSize == 0 || count == 0)
        return true;
    PrepareAccess(2);
    if (!(m_nFlags & STREAM_SWAP_WRITE) || (elementSize != 2 && elementSize != 4))
        return fwrite(buffer, elementSize, count, m_pFile) == count;
    // Byte-reversed copy in slices.
    uint32_t tmp[256];
    // The 1,024-byte buffer holds 512 two-byte or 256 four-byte elements. Swapping in this copy
    // leaves the caller's data unchanged.
    const uint32_t slice = sizeof(tmp) / elementSize;
    for (uint32_t done = 0; done < count;) {
        uint32_t n = count - done < slice ? count - done : slice;
        if (elementSize == 2) {
            const uint16_t* src = (const uint16_t*)buffer + done;
            for (uint32_t i = 0; i < n; i++)
                ((uint16_t*)tmp)[i] = SwapBytes16(src[i]);
        } else {
            const uint32_t* src = (const uint32_t*)buffer + done;
            for (uint32_t i = 0; i < n; i++)
                tmp[i] = SwapBytes32(src[i]);
        }
        if (fwrite(tmp, elementSize, n, m_pFile) != n)
            return false;
        done += n;
    }
    return true;
}

bool CStreamFile::Seek(int64_t offset, int origin)
{
    if (!m_pFile)
        return false;
    int whence;
    switch (origin) {
    case STREAM_SEEK_SET: whence = SEEK_SET; break;
    case STREAM_SEEK_CUR: whence = SEEK_CUR; break;
    case STREAM_SEEK_END: whence = SEEK_END; break;
    default: return false;
    }
    // After a positioning call either direction may follow, so the extra seek is not needed.
    m_nLastOp = 0;
    return QFileSeek64(m_pFile, offset, whence);
}

int64_t CStreamFile::Tell()
{
    return m_pFile ? QFileTell64(m_pFile) : 0;
}

bool CStreamFile::Rewind()
{
    if (!m_pFile)
        return false;
    m_nLastOp = 0;
    return QFileSeek64(m_pFile, 0, SEEK_SET);
}

bool CStreamFile::IsEnd()
{
    // feof is set by a read that hits the end, so standing exactly at the end does not yet give
    // true.
    return m_pFile && feof(m_pFile);
}

int64_t CStreamFile::GetBytesLeft()
{
    if (!m_pFile)
        return -1;
    int64_t pos = QFileTell64(m_pFile);
    if (pos < 0 || !QFileSeek64(m_pFile, 0, SEEK_END))
        return -1;
    int64_t end = QFileTell64(m_pFile);
    m_nLastOp = 0;
    if (!QFileSeek64(m_pFile, pos, SEEK_SET) || end < pos)
        return -1;
    return end - pos;
}

QSTATUS CStreamFile::Recreate()
{
    if (m_pFile)
        fclose(m_pFile);
    // Cleared before the reopening, since Open closes any FILE it still finds here.
    m_pFile = nullptr;
    // "wb" empties or creates the file. It is closed at once so that Open can apply the mode of
    // the flags.
    FILE* f = QFileOpenW(m_pszPath, "wb");
    if (!f)
        return QS_FAIL;
    fclose(f);
    return Open();
}
