// Chunk files: trees of identified chunks stored in a stream.
//
// On the stream each chunk is a ChunkHeader, its data, then its children one after the other
// (depth first). The document is the sequence of its top-level chunks from position 0.
#pragma once

#include <cstdint>

#include "QualtroUtils/FIFOList.h"
#include "QualtroUtils/UtilsStream.h"
#include "QualtroUtils/UtilsTypes.h"

constexpr uint32_t CHUNK_HEADER_SIZE = 20;

// Five little-endian u32.
struct ChunkHeader {
    uint32_t nHeaderOffset;   // absolute stream position of this header
    uint32_t nRootOffset;     // header offset of the top-level chunk containing it
    uint32_t nId;
    uint32_t nSize;           // 20 + data length + sizes of all children
    uint32_t nDataLength;
};

class CChunk : public CRoot {
    friend class CChunkDocument;

public:
    CChunk(int32_t id, CStreamStatic* pSource, CChunk* pParent);
    ~CChunk() override;

    // Creates and opens the data stream (a memory stream with these flags; a growing one reserves
    // little room, as a document holds many small chunks).
    virtual QSTATUS Open(StreamFlags flags, uint32_t tag);
    // Deletes every child and the data stream; size back to 20, offsets 0.
    virtual QSTATUS Close();
    virtual bool Read(void* buffer, uint32_t elementSize, uint32_t count);
    // Writes to the data stream; on success the size of this chunk and its ancestors grows.
    virtual bool Write(const void* buffer, uint32_t elementSize, uint32_t count);
    virtual bool Rewind();
    // String records of unit size 1, 2 or 4 (wide: bytes widened by value, 32-bit units cut to
    // 16 bits). Inverted records are restored unit by unit in their stored width.
    virtual bool ReadStringW(char16_t** out, bool inverted);
    virtual bool ReadStringA(char** out, bool inverted);
    virtual bool WriteStringW(const char16_t* text, bool inverted);
    virtual bool WriteStringA(const char* text, bool inverted);
    // Writes header, data and every child at the stream's position.
    virtual bool Save(CStream* pStream, uint32_t rootOffset);
    // Child walk over the source; stops at this chunk's end.
    virtual CChunk* ReadFirstChild();
    virtual CChunk* ReadNextChild();
    virtual CChunk* ReadChild();
    virtual int32_t GetId();
    // Depth first over the children read or created so far.
    virtual CChunk* FindChild(int32_t id);

    uint32_t GetSize() const { return m_nSize; }
    uint32_t GetDataLength() const;
    uint32_t GetHeaderOffset() const { return m_nHeaderOffset; }
    uint32_t GetRootOffset() const { return m_nRootOffset; }
    CChunk* GetParent() const { return m_pParent; }
    CStreamStatic* GetDataStream() const { return m_pData; }
    CStreamStatic* GetSource() const { return m_pSource; }
    CFIFOList* GetChildren() { return &m_children; }

protected:
    bool AddChild(CChunk* child);
    void DeleteChildren();
    // Reads a header at the source position and checks it against [pos, end).
    static bool ReadHeader(CStream* src, uint64_t pos, uint64_t end, ChunkHeader* h);

    int32_t m_nId;
    uint32_t m_nSize;
    uint32_t m_nHeaderOffset;
    uint32_t m_nRootOffset;
    CChunk* m_pParent;
    CStreamStatic* m_pData;
    CStreamStatic* m_pSource;
    CFIFOList m_children;
    CChunk* m_pLastRead;      // last child read from the source
    uint32_t m_nSourcePos;    // position of the header in the source
};

class CChunkDocument : public CRoot {
public:
    // The stream is not owned: the caller opens, closes and deletes it.
    CChunkDocument(CStream* pStream, uint32_t tag);
    ~CChunkDocument() override;

    virtual QSTATUS Open();
    // Releases every top-level chunk with its source block and stream.
    virtual QSTATUS Close();
    // A new chunk whose data stream takes the low byte of the document stream's flags.
    virtual CChunk* CreateChunk(int32_t id, CChunk* pParent);
    // Saves every top-level chunk at the stream's position.
    virtual bool Save();
    virtual CChunk* ReadFirstChunk();
    virtual CChunk* ReadNextChunk();
    // Reads one top-level chunk whole at the stream's position.
    virtual CChunk* ReadChunk();
    // Reads the children of first and of every following top-level chunk, recursively.
    // QS_FAIL when a part of the file could not be read.
    virtual QSTATUS LoadTree(CChunk* pFirst);
    virtual CChunk* FindChunk(int32_t id);

    CFIFOList* GetChunks() { return &m_chunks; }
    CStream* GetStream() const { return m_pStream; }

protected:
    void DeleteChunk(CChunk* chunk);

    CFIFOList m_chunks;
    CStream* m_pStream;
    uint32_t m_nTag;
    CChunk* m_pLastRead;
    uint64_t m_nLastReadPos;   // stream position of the last top-level chunk read
};
