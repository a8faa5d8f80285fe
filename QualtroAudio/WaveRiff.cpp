/*
 * Turns the bytes of a RIFF WAVE source into a heap-allocated format record and the bounds of the
 * sample data. ParseWaveRiff checks the outer header, has FindChunks locate both chunks through
 * ReadAt, and caps the data size to the bytes present. ReadFormat allocates last, so an earlier
 * failure leaves nothing to free. Samples are located but not copied: the caller reads them from
 * the source by offset, and gives the layout to FreeWaveLayout.
 */
#include "QualtroAudio/WaveRiff.h"

#include <cstring>

#include "QualtroUtils/UtilsString.h"

namespace {

constexpr uint32_t CHUNK_HEADER_SIZE = 8;
constexpr uint32_t RIFF_HEADER_SIZE = 12;

// The first character lands in the lowest byte, matching what Le32 reads from the file: "RIFF"
// gives 0x46464952.
uint32_t FourCC(const char* code)
{
    return (uint32_t)(uint8_t)code[0] | ((uint32_t)(uint8_t)code[1] << 8) | ((uint32_t)(uint8_t)code[2] << 16) |
           ((uint32_t)(uint8_t)code[3] << 24);
}

uint32_t Le32(const uint8_t* p) { return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24); }
uint16_t Le16(const uint8_t* p) { return (uint16_t)(p[0] | (p[1] << 8)); }

struct ChunkSpan {
    bool bFound = false;
    uint64_t nOffset = 0;  // first byte after the chunk header
    uint32_t nSize = 0;    // as the header states it
};

// First "fmt " and first "data" chunk inside the RIFF form, each found by search.
bool FindChunks(CWaveSource* source, uint64_t end, ChunkSpan* format, ChunkSpan* data)
{
    uint64_t at = RIFF_HEADER_SIZE;
    while (at + CHUNK_HEADER_SIZE <= end && !(format->bFound && data->bFound)) {
        uint8_t header[CHUNK_HEADER_SIZE];
        if (source->ReadAt(at, header, CHUNK_HEADER_SIZE) != CHUNK_HEADER_SIZE)
            return false;
        uint32_t id = Le32(header), size = Le32(header + 4);
        ChunkSpan* span = id == FourCC("fmt ") ? format : id == FourCC("data") ? data : nullptr;
        if (span && !span->bFound) {
            span->bFound = true;
            span->nOffset = at + CHUNK_HEADER_SIZE;
            span->nSize = size;
        }
        // The 64-bit sum keeps a huge stated size from wrapping back into the file. A chunk at 12
        // with size 5 puts the next one at 12 + 8 + 5 + 1 = 26.
        at += CHUNK_HEADER_SIZE + (uint64_t)size + (size & 1);  // chunks are word-aligned
    }
    return format->bFound && data->bFound;
}

WaveFormat* ReadFormat(CWaveSource* source, const ChunkSpan& chunk)
{
    uint8_t base[WAVE_FORMAT_BASE_SIZE];
    if (chunk.nSize < WAVE_FORMAT_BASE_SIZE ||
        source->ReadAt(chunk.nOffset, base, WAVE_FORMAT_BASE_SIZE) != WAVE_FORMAT_BASE_SIZE)
        return nullptr;
    uint16_t tag = Le16(base);
    uint16_t extra = 0;
    if (tag != WAVE_FORMAT_TAG_PCM && chunk.nSize >= WAVE_FORMAT_RECORD_SIZE) {
        uint8_t field[2];
        if (source->ReadAt(chunk.nOffset + WAVE_FORMAT_BASE_SIZE, field, 2) != 2)
            return nullptr;
        extra = Le16(field);
        // A chunk of 20 bytes has room for 2 extra bytes (18 + 2); a stated 4 would need 22 and
        // fails.
        if (WAVE_FORMAT_RECORD_SIZE + (uint32_t)extra > chunk.nSize)
            return nullptr;
    }
    WaveFormat* format = (WaveFormat*)QCALLOC(1, WAVE_FORMAT_RECORD_SIZE + extra);
    if (!format)
        return nullptr;
    format->wFormatTag = tag;
    format->nChannels = Le16(base + 2);
    format->nSamplesPerSec = Le32(base + 4);
    format->nAvgBytesPerSec = Le32(base + 8);
    format->nBlockAlign = Le16(base + 12);
    format->wBitsPerSample = Le16(base + 14);
    format->cbSize = extra;
    // The record is packed to 18 bytes, so format + 1 is exactly where the extra bytes belong.
    if ((extra && source->ReadAt(chunk.nOffset + WAVE_FORMAT_RECORD_SIZE, format + 1, extra) != extra) ||
        format->nChannels < 1 || format->nBlockAlign == 0) {
        QFREE(format);
        return nullptr;
    }
    return format;
}

}  // namespace

uint32_t CWaveMemorySource::ReadAt(uint64_t offset, void* destination, uint32_t count)
{
    if (offset >= m_nSize)
        return 0;
    uint64_t left = m_nSize - offset;
    uint32_t n = left < count ? (uint32_t)left : count;
    std::memcpy(destination, m_pData + offset, n);
    return n;
}

QSTATUS ParseWaveRiff(CWaveSource* source, WaveLayout* out)
{
    if (!out)
        return QS_FAIL;
    // Cleared before the other checks, so a failed parse still leaves a layout that FreeWaveLayout
    // accepts. An earlier record in pFormat is overwritten, not freed.
    out->pFormat = nullptr;
    out->nDataOffset = out->nDataSize = 0;
    if (!source)
        return QS_FAIL;
    uint64_t size = source->GetSize();
    uint8_t header[RIFF_HEADER_SIZE];
    // The 32-bit limit on the source size is what lets the data offset be narrowed at the end
    // without loss.
    if (size > UINT32_MAX || source->ReadAt(0, header, RIFF_HEADER_SIZE) != RIFF_HEADER_SIZE ||
        Le32(header) != FourCC("RIFF") || Le32(header + 8) != FourCC("WAVE"))
        return QS_FAIL;
    // The RIFF size counts from byte 8: a 44-byte file states 36.
    uint64_t end = CHUNK_HEADER_SIZE + (uint64_t)Le32(header + 4);
    if (end > size)
        end = size;
    ChunkSpan format, data;
    if (!FindChunks(source, end, &format, &data) || data.nOffset >= size)
        return QS_FAIL;
    // With data at 44, a stated size of 1000 and a source of 544 bytes, 500 are kept.
    uint64_t present = size - data.nOffset;
    uint32_t dataSize = present < data.nSize ? (uint32_t)present : data.nSize;
    if (dataSize == 0)
        return QS_FAIL;
    out->pFormat = ReadFormat(source, format);
    if (!out->pFormat)
        return QS_FAIL;
    out->nDataOffset = (uint32_t)data.nOffset;
    out->nDataSize = dataSize;
    return QS_OK;
}

void FreeWaveLayout(WaveLayout* layout)
{
    if (!layout)
        return;
    if (layout->pFormat)
        QFREE(layout->pFormat);
    layout->pFormat = nullptr;
    layout->nDataOffset = layout->nDataSize = 0;
}
