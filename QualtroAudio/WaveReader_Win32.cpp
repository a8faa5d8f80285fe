/*
 * Serves sample bytes from a wave file, or from a caller's block in memory mode. Open lets
 * ParseWaveRiff find the format and the data chunk through CMmioSource, then Rewind puts the file
 * on the first sample; Read hands out bytes from there and counts m_nDataLeft down. Close is also
 * run by Open, SetMemory and the destructor, so a reader can be reused.
 */
#include "QualtroAudio/WaveReader.h"

#include <windows.h>
#include <mmsystem.h>

#include <climits>
#include <cstring>

#include "QualtroUtils/UtilsString.h"

namespace {

HMMIO Handle(void* h) { return (HMMIO)h; }

// The read buffer of an opened file: a music file is read whole, and with the default 8 KB every
// advance is a file read of its own.
constexpr LONG READ_BUFFER_BYTES = 64 * 1024;

// The open file as the RIFF walk reads it.
class CMmioSource : public CWaveSource {
public:
    explicit CMmioSource(HMMIO file) : m_hFile(file) {}
    uint64_t GetSize() override
    {
        // Moves the file position to the end; ReadAt seeks for itself each time, so the walk is
        // not disturbed.
        LONG end = mmioSeek(m_hFile, 0, SEEK_END);
        return end < 0 ? 0 : (uint64_t)end;
    }
    uint32_t ReadAt(uint64_t offset, void* destination, uint32_t count) override
    {
        // The mmio functions take signed 32-bit values, so larger offsets or counts read as
        // nothing.
        if (offset > LONG_MAX || count > LONG_MAX || mmioSeek(m_hFile, (LONG)offset, SEEK_SET) != (LONG)offset)
            return 0;
        LONG n = mmioRead(m_hFile, (HPSTR)destination, (LONG)count);
        return n < 0 ? 0 : (uint32_t)n;
    }

private:
    HMMIO m_hFile;
};

}  // namespace

CWaveReader::CWaveReader(WorldContext* context)
    : m_pContext(context),
      m_pFormat(nullptr),
      m_nDataOffset(0),
      m_nDataLeft(0),
      m_nDataSize(0),
      m_hFile(nullptr),
      m_bMemory(0),
      m_pMemory(nullptr),
      m_pMemoryRead(nullptr),
      m_nMemorySize(0)
{
}

CWaveReader::~CWaveReader() { Close(); }

QSTATUS CWaveReader::Close()
{
    if (m_hFile)
        mmioClose(Handle(m_hFile), 0);
    m_hFile = nullptr;
    if (!m_bMemory && m_pFormat)
        QFREE(m_pFormat);
    m_pFormat = nullptr;
    m_nDataLeft = m_nDataSize = m_nDataOffset = 0;
    return QS_OK;
}

QSTATUS CWaveReader::SetMemory(const void* block, uint32_t size, uint32_t unused)
{
    // Runs before the mode changes, because Close frees a file's format only outside memory mode.
    Close();
    m_bMemory = 1;
    m_pMemory = m_pMemoryRead = (const uint8_t*)block;
    m_nMemorySize = block ? size : 0;
    return QS_OK;
}

QSTATUS CWaveReader::Open(const char16_t* path)
{
    m_bMemory = 0;
    Close();
    if (!path)
        return QS_FAIL;
    HMMIO file = mmioOpenW((LPWSTR)path, nullptr, MMIO_ALLOCBUF | MMIO_READ);
    if (!file)
        return QS_FAIL;
    // Stored before parsing, so that Close can shut the file on the failure paths.
    m_hFile = file;
    // Without the larger buffer the default one stays.
    mmioSetBuffer(file, nullptr, READ_BUFFER_BYTES, 0);
    CMmioSource source(file);
    WaveLayout layout;
    if (QFailed(ParseWaveRiff(&source, &layout))) {
        Close();
        return QS_FAIL;
    }
    m_pFormat = layout.pFormat;
    m_nDataOffset = layout.nDataOffset;
    m_nDataSize = layout.nDataSize;
    // Parsing leaves the file position wherever it last read; this also sets m_nDataLeft.
    if (QFailed(Rewind())) {
        Close();
        return QS_FAIL;
    }
    return QS_OK;
}

QSTATUS CWaveReader::Rewind()
{
    if (m_bMemory) {
        m_pMemoryRead = m_pMemory;
        return QS_OK;
    }
    if (!m_hFile || mmioSeek(Handle(m_hFile), (LONG)m_nDataOffset, SEEK_SET) != (LONG)m_nDataOffset)
        return QS_FAIL;
    m_nDataLeft = m_nDataSize;
    return QS_OK;
}

QSTATUS CWaveReader::Read(void* destination, uint32_t count, uint32_t* read)
{
    if (m_bMemory) {
        if (!m_pMemoryRead || !destination || !read)
            return QS_FAIL;
        // With a 100-byte block and 80 read, a request for 50 copies 20 and still succeeds.
        uint32_t left = (uint32_t)(m_pMemory + m_nMemorySize - m_pMemoryRead);
        uint32_t n = count < left ? count : left;
        std::memcpy(destination, m_pMemoryRead, n);
        m_pMemoryRead += n;
        *read = n;
        return QS_OK;
    }
    if (!m_hFile || !destination || !read)
        return QS_FAIL;
    *read = 0;
    MMIOINFO info;
    // The loop copies straight out of the file's own buffer instead of calling mmioRead; info is a
    // working copy of its pointers.
    if (mmioGetInfo(Handle(m_hFile), &info, 0) != MMSYSERR_NOERROR)
        return QS_FAIL;
    uint32_t wanted = count < m_nDataLeft ? count : m_nDataLeft;
    uint32_t copied = 0;
    bool failed = false;
    while (copied < wanted) {
        // An empty buffer is refilled; if it is still empty after that, the file has ended.
        if (info.pchNext == info.pchEndRead &&
            (mmioAdvance(Handle(m_hFile), &info, MMIO_READ) != MMSYSERR_NOERROR || info.pchNext == info.pchEndRead)) {
            failed = true;  // the file ends before its data chunk does
            break;
        }
        uint32_t available = (uint32_t)(info.pchEndRead - info.pchNext);
        uint32_t n = wanted - copied < available ? wanted - copied : available;
        std::memcpy((uint8_t*)destination + copied, info.pchNext, n);
        info.pchNext += n;
        copied += n;
    }
    // Gives the moved pointer back to the file; without it the next read would not continue from
    // here.
    mmioSetInfo(Handle(m_hFile), &info, 0);
    m_nDataLeft -= copied;
    *read = copied;
    return failed ? QS_FAIL : QS_OK;
}
