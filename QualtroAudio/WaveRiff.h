// RIFF WAVE layout: the walk that finds the "fmt " and "data" chunks by search, over any byte
// source, and checks what the sound buffers rely on.
#pragma once

#include <cstdint>

#include "QualtroUtils/UtilsTypes.h"

constexpr uint16_t WAVE_FORMAT_TAG_PCM = 1;
constexpr uint32_t WAVE_FORMAT_BASE_SIZE = 16;   // the fields every format chunk holds
constexpr uint32_t WAVE_FORMAT_RECORD_SIZE = 18;  // with the extra-size field

#pragma pack(push, 2)
// The platform's WAVEFORMATEX layout; cbSize extra bytes follow the record.
struct WaveFormat {
    uint16_t wFormatTag;
    uint16_t nChannels;
    uint32_t nSamplesPerSec;
    uint32_t nAvgBytesPerSec;
    uint16_t nBlockAlign;
    uint16_t wBitsPerSample;
    uint16_t cbSize;
};
#pragma pack(pop)
static_assert(sizeof(WaveFormat) == WAVE_FORMAT_RECORD_SIZE, "WaveFormat must match WAVEFORMATEX");

// Random-access bytes the walk reads.
class CWaveSource {
public:
    virtual ~CWaveSource() {}
    virtual uint64_t GetSize() = 0;
    // Reads up to count bytes at offset; answers the count read.
    virtual uint32_t ReadAt(uint64_t offset, void* destination, uint32_t count) = 0;
};

class CWaveMemorySource : public CWaveSource {
public:
    CWaveMemorySource(const void* data, uint64_t size) : m_pData((const uint8_t*)data), m_nSize(data ? size : 0) {}
    uint64_t GetSize() override { return m_nSize; }
    uint32_t ReadAt(uint64_t offset, void* destination, uint32_t count) override;

private:
    const uint8_t* m_pData;
    uint64_t m_nSize;
};

struct WaveLayout {
    WaveFormat* pFormat;   // the record and its extra bytes (QFREE), NULL when the walk failed
    uint32_t nDataOffset;  // first sample byte
    uint32_t nDataSize;    // the data chunk's size, capped at the bytes present
};

// Walks a RIFF WAVE file: "RIFF" with form "WAVE", a "fmt " chunk of at least 16 bytes with one
// channel or more and a block alignment above 0, and a "data" chunk with at least one byte
// present. A PCM format is kept as the 16 bytes and a cbSize of 0; another format keeps its
// extra bytes when the chunk holds the extra-size field and they fit in it. QS_FAIL (nothing
// allocated) for anything else.
QSTATUS ParseWaveRiff(CWaveSource* source, WaveLayout* out);
void FreeWaveLayout(WaveLayout* layout);
