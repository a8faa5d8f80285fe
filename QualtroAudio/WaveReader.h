// WAV reader over the Windows multimedia file functions: opens a RIFF WAVE file, keeps its
// format and hands the data chunk's bytes out in pieces. A memory mode reads a caller's block.
#pragma once

#include <cstdint>

#include "QualtroAudio/WaveRiff.h"

struct WorldContext;

class CWaveReader : public CRoot {
public:
    explicit CWaveReader(WorldContext* context);
    ~CWaveReader() override;

    virtual QSTATUS Init() { return QS_OK; }
    // Closes the file and frees the format.
    virtual QSTATUS Close();
    // Memory mode: reads go to the block from its start; no format.
    virtual QSTATUS SetMemory(const void* block, uint32_t size, uint32_t unused);
    // Kept for the interface's layout; answers QS_FAIL.
    virtual QSTATUS Reserved(uint32_t value) { return QS_FAIL; }
    // Opens a file and positions the reader on its samples; QS_FAIL (and closed) for a file that
    // is missing or not a RIFF WAVE file the walk accepts.
    virtual QSTATUS Open(const char16_t* path);
    // Reads up to count bytes; *read is what was copied, also when a file read failed midway
    // (then QS_FAIL).
    virtual QSTATUS Read(void* destination, uint32_t count, uint32_t* read);

    // Back to the first sample byte.
    QSTATUS Rewind();
    const WaveFormat* GetFormat() const { return m_pFormat; }
    uint32_t GetDataSize() const { return m_nDataSize; }

    WorldContext* m_pContext;
    WaveFormat* m_pFormat;       // the file's format (WAVEFORMATEX layout), NULL until opened
    uint32_t m_nDataOffset;      // first sample byte
    uint32_t m_nDataLeft;        // bytes still to read
    uint32_t m_nDataSize;        // the data chunk's size, capped at the bytes present
    void* m_hFile;               // HMMIO
    uint8_t m_bMemory;
    const uint8_t* m_pMemory;
    const uint8_t* m_pMemoryRead;
    uint32_t m_nMemorySize;
};
