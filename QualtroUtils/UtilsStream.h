// Byte streams over a file, a block of memory or the current entry of a resource pack, with
// the string record form:
//   u32 count of units with the NUL (0: NULL string, nothing follows), u8 unit size (1 narrow,
//   2 wide), then count units. An inverted record stores the NOT of every unit before the NUL.
#pragma once

#include <cstdint>
#include <cstdio>

#include "QualtroUtils/ResPacker.h"
#include "QualtroUtils/UtilsTypes.h"

typedef uint32_t StreamFlags;
constexpr StreamFlags STREAM_READ = 0x01;
constexpr StreamFlags STREAM_WRITE = 0x02;
constexpr StreamFlags STREAM_SWAP_READ = 0x10;    // reverse 2- and 4-byte elements after reads
constexpr StreamFlags STREAM_SWAP_WRITE = 0x20;   // write 2- and 4-byte elements reversed
constexpr StreamFlags STREAM_MEMORY = 0x40;       // memory stream may open without a buffer
constexpr StreamFlags STREAM_GROW = 0x80;         // with 0x40: owns and grows its buffer

enum { STREAM_SEEK_SET = 0, STREAM_SEEK_CUR = 1, STREAM_SEEK_END = 2 };

class CStream : public CRoot {
public:
    explicit CStream(StreamFlags flags) : m_nFlags(flags) {}
    ~CStream() override {}

    virtual QSTATUS Open() = 0;
    virtual QSTATUS Close() = 0;
    // All count elements or false. The base applies the read swap; variants call it after reading.
    virtual bool Read(void* buffer, uint32_t elementSize, uint32_t count);
    virtual bool Write(const void* buffer, uint32_t elementSize, uint32_t count);
    virtual bool Seek(int64_t offset, int origin);
    virtual int64_t Tell();
    virtual bool Rewind();
    // True once a read went past the end.
    virtual bool IsEnd();
    // New string (free with MemFree) or NULL for a NULL record. False on a failed read or a wrong
    // unit size; *out is then NULL.
    virtual bool ReadStringW(char16_t** out, bool inverted);
    virtual bool ReadStringA(char** out, bool inverted);
    // The caller's string is never modified.
    virtual bool WriteStringW(const char16_t* text, bool inverted);
    virtual bool WriteStringA(const char* text, bool inverted);
    // Reverses each 2- or 4-byte element when STREAM_SWAP_READ is set; false otherwise.
    virtual bool SwapElements(void* buffer, uint32_t elementSize, uint32_t count);
    // Bytes between the position and the end, or -1 when unknown.
    virtual int64_t GetBytesLeft();

    StreamFlags GetFlags() const { return m_nFlags; }

protected:
    // Writes count units of unitSize bytes from text, each NOT-ed when inverted (the last, the
    // NUL, stays 0), without touching text.
    bool WriteUnits(const void* text, uint32_t unitSize, uint32_t count, bool inverted);
    // A record of length + 1 units of unit bytes, or the NULL record when text is NULL.
    bool WriteRecord(const void* text, size_t length, uint8_t unit, bool inverted);

    StreamFlags m_nFlags;
};

// Reads a string record: *out receives a new buffer of *pCount units of *pUnitSize bytes whose
// last unit is 0, or NULL for a NULL record. unitMask holds the accepted unit sizes (bits 1, 2,
// 4). The count is bounded by the bytes left in the stream. False on any failure (nothing kept).
bool StreamReadRecord(CStream* stream, uint32_t unitMask, void** out, uint32_t* pCount,
                      uint8_t* pUnitSize);

class CStreamFile : public CStream {
public:
    CStreamFile(StreamFlags flags, const char16_t* path);
    ~CStreamFile() override;

    // "r+b" for read and write, "rb" for read, "wb" (truncates) for write.
    QSTATUS Open() override;
    // Closes the file and forgets the path: the stream cannot be opened again.
    QSTATUS Close() override;
    bool Read(void* buffer, uint32_t elementSize, uint32_t count) override;
    bool Write(const void* buffer, uint32_t elementSize, uint32_t count) override;
    bool Seek(int64_t offset, int origin) override;
    int64_t Tell() override;
    bool Rewind() override;
    bool IsEnd() override;
    int64_t GetBytesLeft() override;
    // Empties the file, then opens it again with the stream's flags.
    virtual QSTATUS Recreate();

    const char16_t* GetPath() const { return m_pszPath; }

protected:
    void PrepareAccess(int op);

    char16_t* m_pszPath;
    FILE* m_pFile;
    int m_nLastOp;   // 0 none or seek, 1 read, 2 write
};

class CStreamStatic : public CStream {
public:
    CStreamStatic(StreamFlags flags, void* buffer, uint32_t size, uint32_t tag);
    ~CStreamStatic() override;

    QSTATUS Open() override;
    // Size 0, no buffer; an owned buffer (flags 0x40 and 0x80) is freed.
    QSTATUS Close() override;
    bool Read(void* buffer, uint32_t elementSize, uint32_t count) override;
    // Writes in place; a growable stream reallocates with at least its growth spare (4,096 bytes
    // unless set) and at least doubles. The size becomes the larger of the size and the end of
    // the write.
    bool Write(const void* buffer, uint32_t elementSize, uint32_t count) override;
    // Positions outside [0, size] are refused.
    bool Seek(int64_t offset, int origin) override;
    int64_t Tell() override;
    bool Rewind() override;
    bool IsEnd() override;
    int64_t GetBytesLeft() override;

    // Points the stream at another block (not owned unless the flags say so); position 0.
    void SetBuffer(void* buffer, uint32_t size);
    // The least room a growing write reserves beyond its own end; many small streams take less.
    void SetGrowthSpare(uint32_t bytes) { m_nGrowthSpare = bytes; }
    uint8_t* GetBuffer() const { return m_pStart; }
    uint32_t GetSize() const { return m_nSize; }
    uint32_t GetCapacity() const { return m_nCapacity; }
    uint32_t GetTag() const { return m_nTag; }

protected:
    void Release();

    uint32_t m_nSize;
    uint8_t* m_pStart;
    uint32_t m_nPos;
    uint32_t m_nTag;
    uint32_t m_nCapacity;
    uint32_t m_nGrowthSpare = 4096;
};

// Reads the entry that the pack's last lookup found; the pack file must stand at its data.
class CStreamPacker : public CStream {
public:
    CStreamPacker(StreamFlags flags, ResPacker* pPacker);
    ~CStreamPacker() override {}

    QSTATUS Open() override;
    QSTATUS Close() override;
    // Reads stop at the entry's end: a read that does not fit is refused.
    bool Read(void* buffer, uint32_t elementSize, uint32_t count) override;
    bool Seek(int64_t offset, int origin) override;
    int64_t Tell() override;
    bool Rewind() override;
    bool IsEnd() override;
    int64_t GetBytesLeft() override;

    uint32_t GetEntrySize() const { return m_nEntrySize; }

protected:
    ResPacker* m_pPacker;
    uint64_t m_nPos;          // bytes since the entry's data start
    uint64_t m_nDataStart;    // file position of the entry's data
    uint32_t m_nEntrySize;
    bool m_bPastEnd;
};

// The file opens for reading.
bool FileExists(const char16_t* path);
// The file opens for reading and is not empty.
bool FileExistsNotEmpty(const char16_t* path);
