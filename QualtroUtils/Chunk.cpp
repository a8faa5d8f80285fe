/*
 * Builds trees of chunks in memory and saves them, or loads them back from a stream. For writing,
 * CreateChunk links a chunk into the tree, Write raises the sizes up the parent chain, and Save
 * settles all sizes before it puts out the first header. For reading, ReadChunk takes a top-level
 * chunk as one block; its descendants share that block's source stream and get their data as
 * pointers into it, so the block has to outlive them. LoadTree drives the child walks and reports
 * whether the chunks fill their space exactly.
 */
#include "QualtroUtils/Chunk.h"

#include <cstring>
#include <new>
#include <vector>

#include "QualtroUtils/UtilsString.h"

namespace {

// Room a chunk's data reserves when it grows. A document holds thousands of small chunks: the
// stream's usual 4 KB each would cost far more memory and allocation time than their data.
constexpr uint32_t CHUNK_DATA_SPARE = 256;

// A header is sound when 20 <= 20 + data length <= size and the chunk ends by end.
bool HeaderFits(const ChunkHeader& h, uint64_t pos, uint64_t end)
{
    // The first test protects the subtraction in the second: with a size of 10, 10 - 20 would wrap
    // to 4294967286 and let almost any data length pass. A size of 100 allows at most 80 data
    // bytes.
    return h.nSize >= CHUNK_HEADER_SIZE && h.nDataLength <= h.nSize - CHUNK_HEADER_SIZE &&
           pos <= end && h.nSize <= end - pos;
}

// Lets the stream's string-record writer write through a chunk, which keeps the sizes.
class CChunkWriter : public CStream {
public:
    explicit CChunkWriter(CChunk* chunk) : CStream(STREAM_WRITE), m_pChunk(chunk) {}
    QSTATUS Open() override { return QS_OK; }
    QSTATUS Close() override { return QS_OK; }
    bool Write(const void* buffer, uint32_t elementSize, uint32_t count) override
    {
        return m_pChunk->Write(buffer, elementSize, count);
    }

private:
    // Not owned; the writer exists only for the duration of one string call.
    CChunk* m_pChunk;
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// CChunk

CChunk::CChunk(int32_t id, CStreamStatic* pSource, CChunk* pParent)
    : m_nId(id),
      m_nSize(CHUNK_HEADER_SIZE),
      m_nHeaderOffset(0),
      m_nRootOffset(0),
      m_pParent(pParent),
      m_pData(nullptr),
      m_pSource(pSource),
      m_pLastRead(nullptr),
      m_nSourcePos(0)
{
}

// Leaves m_pSource alone, because a whole tree shares it; CChunkDocument::DeleteChunk releases it
// once.
CChunk::~CChunk()
{
    DeleteChildren();
    delete m_pData;
}

// Without recursion, so a deep tree cannot exhaust the stack.
void CChunk::DeleteChildren()
{
    std::vector<CChunk*> stack;
    for (uintptr_t v = m_children.GetFirst(); v; v = m_children.GetNext())
        stack.push_back((CChunk*)v);
    m_children.RemoveAll();
    while (!stack.empty()) {
        CChunk* c = stack.back();
        stack.pop_back();
        for (uintptr_t v = c->m_children.GetFirst(); v; v = c->m_children.GetNext())
            stack.push_back((CChunk*)v);
        // With its list emptied first, the chunk's own destructor finds no children and does not
        // descend again.
        c->m_children.RemoveAll();
        delete c;
    }
    // The child it pointed to is gone; ReadNextChild answers null until another child has been
    // read.
    m_pLastRead = nullptr;
}

// Only links the child into the list. The parent pointer comes from the constructor, and sizes are
// the caller's task.
bool CChunk::AddChild(CChunk* child)
{
    return m_children.AddTail((uintptr_t)child) == QS_OK;
}

QSTATUS CChunk::Open(StreamFlags flags, uint32_t tag)
{
    delete m_pData;
    m_pData = new (std::nothrow) CStreamStatic(flags, nullptr, 0, tag);
    if (!m_pData)
        return QS_FAIL;
    m_pData->SetGrowthSpare(CHUNK_DATA_SPARE);
    if (m_pData->Open() != QS_OK) {
        delete m_pData;
        m_pData = nullptr;
        return QS_FAIL;
    }
    return QS_OK;
}

QSTATUS CChunk::Close()
{
    DeleteChildren();
    if (m_pData) {
        m_pData->Close();
        delete m_pData;
        m_pData = nullptr;
    }
    m_nSize = CHUNK_HEADER_SIZE;
    m_nHeaderOffset = 0;
    m_nRootOffset = 0;
    return QS_OK;
}

uint32_t CChunk::GetDataLength() const
{
    return m_pData ? m_pData->GetSize() : 0;
}

bool CChunk::Read(void* buffer, uint32_t elementSize, uint32_t count)
{
    if (!m_pData || !(m_pData->GetFlags() & STREAM_READ))
        return false;
    return m_pData->Read(buffer, elementSize, count);
}

bool CChunk::Write(const void* buffer, uint32_t elementSize, uint32_t count)
{
    if (!m_pData || !(m_pData->GetFlags() & STREAM_WRITE))
        return false;
    uint64_t before = m_pData->GetSize();
    // The whole parent chain is checked before a byte is written, so a refusal changes neither
    // data nor sizes. The check counts the full request, including bytes that would only
    // overwrite.
    for (CChunk* c = this; c; c = c->m_pParent)
        if ((uint64_t)c->m_nSize + (uint64_t)elementSize * count > 0xFFFFFFFFu)
            return false;
    if (!m_pData->Write(buffer, elementSize, count))
        return false;
    // Only bytes that extend the data make the chunk larger (a rewound write overwrites).
    uint32_t grown = (uint32_t)(m_pData->GetSize() - before);
    // After a rewind over 10 bytes of data, writing 4 adds nothing, while writing 14 adds 4 to
    // this chunk and each ancestor.
    for (CChunk* c = this; c; c = c->m_pParent)
        c->m_nSize += grown;
    return true;
}

// Needs a data stream open for both reading and writing, so a chunk loaded from a document, which
// is opened for reading, answers false.
bool CChunk::Rewind()
{
    if (!m_pData || (m_pData->GetFlags() & (STREAM_READ | STREAM_WRITE)) != (STREAM_READ | STREAM_WRITE))
        return false;
    return m_pData->Rewind();
}

bool CChunk::ReadStringW(char16_t** out, bool inverted)
{
    if (!out)
        return false;
    *out = nullptr;
    void* buf;
    uint32_t count;
    uint8_t unit;
    if (!m_pData || !StreamReadRecord(m_pData, 1 | 2 | 4, &buf, &count, &unit))
        return false;
    // A record without a buffer stands for a null string: the call succeeds and the result stays
    // null.
    if (!buf)
        return true;
    char16_t* s = (char16_t*)QALLOC((size_t)count * sizeof(char16_t));
    if (!s) {
        QFREE(buf);
        return false;
    }
    const uint8_t* b = (const uint8_t*)buf;
    // Stops before the last unit, the terminator, which is set to 0 below and so is never
    // inverted.
    for (uint32_t i = 0; i + 1 < count; i++) {
        if (unit == 1) {
            // Inverted while still a byte: 0xBE becomes 0x41. Widening first would give 0xFF41.
            uint8_t c = inverted ? (uint8_t)~b[i] : b[i];
            s[i] = c;
        } else {
            uint16_t u;
            if (unit == 2) {
                memcpy(&u, b + i * 2, 2);
            } else {
                uint32_t u32;
                memcpy(&u32, b + i * 4, 4);
                u = (uint16_t)u32;
            }
            s[i] = inverted ? (char16_t)~u : (char16_t)u;
        }
    }
    s[count - 1] = 0;
    QFREE(buf);
    *out = s;
    return true;
}

// Converts inside the record's own buffer and hands that buffer over, so the caller releases it
// with QFREE.
bool CChunk::ReadStringA(char** out, bool inverted)
{
    if (!out)
        return false;
    *out = nullptr;
    void* buf;
    uint32_t count;
    uint8_t unit;
    if (!m_pData || !StreamReadRecord(m_pData, 1 | 2 | 4, &buf, &count, &unit))
        return false;
    if (!buf)
        return true;
    // Narrowing keeps the low byte, which sits first in every little-endian unit.
    uint8_t* b = (uint8_t*)buf;
    for (uint32_t i = 0; i + 1 < count; i++) {
        // The read index i * unit is never behind the write index i, so no unread unit is
        // overwritten. With 2-byte units, b[1] takes its value from b[2].
        uint8_t c = b[(size_t)i * unit];
        b[i] = inverted ? (uint8_t)~c : c;
    }
    b[count - 1] = 0;
    *out = (char*)b;
    return true;
}

bool CChunk::WriteStringW(const char16_t* text, bool inverted)
{
    // The base class builds the record and sends it through the overridden Write, so string bytes
    // pass the same size check as other data.
    return CChunkWriter(this).WriteStringW(text, inverted);
}

bool CChunk::WriteStringA(const char* text, bool inverted)
{
    return CChunkWriter(this).WriteStringA(text, inverted);
}

// Writes only the children held in m_children. A chunk read from a stream therefore needs its
// subtree loaded first, or it is saved without the rest and with a smaller size. A failure partway
// leaves what was already written in the stream.
bool CChunk::Save(CStream* pStream, uint32_t rootOffset)
{
    if (!pStream || !(pStream->GetFlags() & STREAM_WRITE))
        return false;
    // Preorder list of the subtree, then the sizes bottom-up from what will be written.
    std::vector<CChunk*> order;
    std::vector<CChunk*> stack{this};
    while (!stack.empty()) {
        CChunk* c = stack.back();
        stack.pop_back();
        order.push_back(c);
        // Pushed last to first, so they are popped, and later written, in their list order.
        for (uintptr_t v = c->m_children.GetLast(); v; v = c->m_children.GetPrev())
            stack.push_back((CChunk*)v);
    }
    // Going backwards through preorder reaches every child before its parent, so the sizes being
    // summed are already final. A leaf with 5 data bytes gets 25; its parent with 10 bytes of its
    // own gets 20 + 10 + 25 = 55.
    for (size_t i = order.size(); i-- > 0;) {
        CChunk* c = order[i];
        uint64_t size = CHUNK_HEADER_SIZE + (uint64_t)c->GetDataLength();
        // Children follow their parent in preorder; sum the direct ones.
        for (uintptr_t v = c->m_children.GetFirst(); v; v = c->m_children.GetNext())
            size += ((CChunk*)v)->m_nSize;
        if (size > 0xFFFFFFFFu)
            return false;
        c->m_nSize = (uint32_t)size;
    }
    for (size_t i = 0; i < order.size(); i++) {
        CChunk* c = order[i];
        int64_t pos = pStream->Tell();
        // The header stores its own position in 32 bits, so a later position cannot be saved.
        if (pos < 0 || pos > 0xFFFFFFFFll)
            return false;
        c->m_nHeaderOffset = (uint32_t)pos;
        c->m_nRootOffset = rootOffset;
        ChunkHeader h = {c->m_nHeaderOffset, rootOffset, (uint32_t)c->m_nId, c->m_nSize, c->GetDataLength()};
        if (!pStream->Write(&h, 4, 5))
            return false;
        if (h.nDataLength && !pStream->Write(c->m_pData->GetBuffer(), 1, h.nDataLength))
            return false;
    }
    return true;
}

// Children start right after this chunk's header and data: at source position 0 with 12 data
// bytes, the first is at 32. Each successful read appends a new child, so walking the same chunk
// twice lists its children twice.
CChunk* CChunk::ReadFirstChild()
{
    if (!m_pSource)
        return nullptr;
    uint64_t pos = (uint64_t)m_nSourcePos + CHUNK_HEADER_SIZE + GetDataLength();
    if (!m_pSource->Seek((int64_t)pos, STREAM_SEEK_SET))
        return nullptr;
    return ReadChild();
}

CChunk* CChunk::ReadNextChild()
{
    if (!m_pSource || !m_pLastRead)
        return nullptr;
    // Computed from the last child, not from where the source stands, so a walk through that
    // child's own children in between does no harm.
    uint64_t pos = (uint64_t)m_pLastRead->m_nSourcePos + m_pLastRead->m_nSize;
    if (!m_pSource->Seek((int64_t)pos, STREAM_SEEK_SET))
        return nullptr;
    return ReadChild();
}

// Reads at the source's current position; ReadFirstChild and ReadNextChild seek there beforehand.
// Null means either the end of the children or a header that does not fit, and LoadTree tells the
// two apart by comparing end positions.
CChunk* CChunk::ReadChild()
{
    if (!m_pSource)
        return nullptr;
    int64_t pos = m_pSource->Tell();
    uint64_t end = (uint64_t)m_nSourcePos + m_nSize;
    if (end > m_pSource->GetSize())
        end = m_pSource->GetSize();
    // The walk stops at this chunk's end.
    if (pos < 0 || (uint64_t)pos + CHUNK_HEADER_SIZE > end)
        return nullptr;
    ChunkHeader h;
    if (!m_pSource->Read(&h, 4, 5) || !HeaderFits(h, (uint64_t)pos, end))
        return nullptr;
    // The parent pointer stays null for chunks read from a source; the parent reaches the child
    // through its list alone.
    CChunk* child = new (std::nothrow) CChunk((int32_t)h.nId, m_pSource, nullptr);
    if (!child)
        return nullptr;
    if (child->Open(STREAM_MEMORY | STREAM_READ, m_pSource->GetTag()) != QS_OK) {
        delete child;
        return nullptr;
    }
    child->m_nSize = h.nSize;
    child->m_nHeaderOffset = h.nHeaderOffset;
    child->m_nRootOffset = h.nRootOffset;
    child->m_nSourcePos = (uint32_t)pos;
    if (h.nDataLength) {
        // Points into the source's block, so that block must not be freed while the child is in
        // use.
        child->m_pData->SetBuffer(m_pSource->GetBuffer() + pos + CHUNK_HEADER_SIZE, h.nDataLength);
        m_pSource->Seek(pos + CHUNK_HEADER_SIZE + h.nDataLength, STREAM_SEEK_SET);
    }
    if (!AddChild(child)) {
        delete child;
        return nullptr;
    }
    m_pLastRead = child;
    return child;
}

int32_t CChunk::GetId()
{
    return m_nId;
}

// Searches in document order below this chunk and returns the first match; this chunk's own id is
// not compared.
CChunk* CChunk::FindChild(int32_t id)
{
    std::vector<CChunk*> stack;
    for (uintptr_t v = m_children.GetLast(); v; v = m_children.GetPrev())
        stack.push_back((CChunk*)v);
    while (!stack.empty()) {
        CChunk* c = stack.back();
        stack.pop_back();
        if (c->m_nId == id)
            return c;
        for (uintptr_t v = c->m_children.GetLast(); v; v = c->m_children.GetPrev())
            stack.push_back((CChunk*)v);
    }
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// CChunkDocument

CChunkDocument::CChunkDocument(CStream* pStream, uint32_t tag)
    : m_pStream(pStream), m_nTag(tag), m_pLastRead(nullptr), m_nLastReadPos(0)
{
}

CChunkDocument::~CChunkDocument()
{
    Close();
}

QSTATUS CChunkDocument::Open()
{
    return QS_OK;
}

void CChunkDocument::DeleteChunk(CChunk* chunk)
{
    // Chunks made by CreateChunk have no source. For the others, children and data streams go
    // first, since they were given pointers into the block, and the buffer is fetched before the
    // source that knows it is deleted.
    CStreamStatic* source = chunk->m_pSource;
    chunk->Close();
    if (source) {
        QFREE(source->GetBuffer());
        source->Close();
        delete source;
    }
    delete chunk;
}

QSTATUS CChunkDocument::Close()
{
    for (uintptr_t v = m_chunks.GetFirst(); v; v = m_chunks.GetNext())
        DeleteChunk((CChunk*)v);
    m_chunks.RemoveAll();
    m_pLastRead = nullptr;
    return QS_OK;
}

CChunk* CChunkDocument::CreateChunk(int32_t id, CChunk* pParent)
{
    if (!m_pStream)
        return nullptr;
    CChunk* chunk = new (std::nothrow) CChunk(id, nullptr, pParent);
    if (!chunk)
        return nullptr;
    if (chunk->Open(m_pStream->GetFlags() & 0xFF, m_nTag) != QS_OK) {
        delete chunk;
        return nullptr;
    }
    // Without a parent the chunk becomes a top-level one. Ancestor sizes are raised only after
    // linking succeeds, so a failed call leaves the tree as it was.
    bool added = pParent ? pParent->AddChild(chunk) : m_chunks.AddTail((uintptr_t)chunk) == QS_OK;
    if (!added) {
        delete chunk;
        return nullptr;
    }
    for (CChunk* c = pParent; c; c = c->m_pParent)
        c->m_nSize += CHUNK_HEADER_SIZE;
    return chunk;
}

bool CChunkDocument::Save()
{
    if (!m_pStream)
        return false;
    for (uintptr_t v = m_chunks.GetFirst(); v; v = m_chunks.GetNext()) {
        // The position where a top-level chunk starts becomes the root offset stored in every
        // header of its subtree.
        int64_t pos = m_pStream->Tell();
        if (pos < 0 || pos > 0xFFFFFFFFll || !((CChunk*)v)->Save(m_pStream, (uint32_t)pos))
            return false;
    }
    return true;
}

CChunk* CChunkDocument::ReadFirstChunk()
{
    if (!m_pStream || !m_pStream->Seek(0, STREAM_SEEK_SET))
        return nullptr;
    return ReadChunk();
}

CChunk* CChunkDocument::ReadNextChunk()
{
    if (!m_pStream || !m_pLastRead)
        return nullptr;
    // Uses the remembered position, so the caller may move the stream between calls.
    if (!m_pStream->Seek((int64_t)(m_nLastReadPos + m_pLastRead->m_nSize), STREAM_SEEK_SET))
        return nullptr;
    return ReadChunk();
}

CChunk* CChunkDocument::ReadChunk()
{
    if (!m_pStream || m_pStream->IsEnd())
        return nullptr;
    int64_t pos = m_pStream->Tell();
    int64_t left = m_pStream->GetBytesLeft();
    if (pos < 0 || left < (int64_t)CHUNK_HEADER_SIZE)
        return nullptr;
    ChunkHeader h;
    // The bytes left were measured before the header was read, so they include it and compare
    // directly with the chunk's full size.
    if (!m_pStream->Read(&h, 4, 5) || !HeaderFits(h, 0, (uint64_t)left))
        return nullptr;

    CChunk* chunk = new (std::nothrow) CChunk((int32_t)h.nId, nullptr, nullptr);
    uint8_t* block = (uint8_t*)QALLOC(h.nSize);
    CStreamStatic* source = nullptr;
    if (!chunk || !block || chunk->Open(STREAM_MEMORY | STREAM_READ, m_nTag) != QS_OK)
        goto fail;
    // The whole chunk, header and subtree, in one block.
    if (!m_pStream->Seek(pos, STREAM_SEEK_SET) || !m_pStream->Read(block, 1, h.nSize))
        goto fail;
    source = new (std::nothrow) CStreamStatic(STREAM_MEMORY | STREAM_READ, block, h.nSize, m_nTag);
    if (!source || source->Open() != QS_OK)
        goto fail;
    // Handing the source over before the last step that can fail does not free it twice, as
    // deleting the chunk leaves its source alone.
    chunk->m_pSource = source;
    chunk->m_nSize = h.nSize;
    chunk->m_nHeaderOffset = h.nHeaderOffset;
    chunk->m_nRootOffset = h.nRootOffset;
    chunk->m_nSourcePos = 0;
    if (h.nDataLength)
        chunk->m_pData->SetBuffer(block + CHUNK_HEADER_SIZE, h.nDataLength);
    if (m_chunks.AddTail((uintptr_t)chunk) != QS_OK)
        goto fail;
    m_pLastRead = chunk;
    m_nLastReadPos = (uint64_t)pos;
    return chunk;

fail:
    // The chunk goes before the block, because its data stream may already point into it.
    delete chunk;
    delete source;
    QFREE(block);
    return nullptr;
}

// Expects pFirst to be the top-level chunk read last, because ReadNextChunk continues from there.
// An explicit work list replaces recursion, so nesting depth costs heap, not stack.
QSTATUS CChunkDocument::LoadTree(CChunk* pFirst)
{
    if (!m_pStream || !pFirst)
        return QS_FAIL;
    QSTATUS status = QS_OK;
    std::vector<CChunk*> work;
    for (CChunk* top = pFirst; top; top = ReadNextChunk()) {
        work.push_back(top);
        while (!work.empty()) {
            CChunk* c = work.back();
            work.pop_back();
            CChunk* last = nullptr;
            for (CChunk* child = c->ReadFirstChild(); child; child = c->ReadNextChild()) {
                work.push_back(child);
                last = child;
            }
            // Children must fill their parent exactly.
            uint64_t end = last ? (uint64_t)last->m_nSourcePos + last->m_nSize
                                : (uint64_t)c->m_nSourcePos + CHUNK_HEADER_SIZE + c->GetDataLength();
            // A parent at 0 with size 55 and 10 data bytes matches when its only child sits at 30
            // with size 25. A walk cut short by a bad header ends earlier and is caught here. The
            // failure is only noted: loading goes on, and what could be read stays in the
            // document.
            if (end != (uint64_t)c->m_nSourcePos + c->m_nSize)
                status = QS_FAIL;
        }
    }
    // After the last chunk read, bytes too few for a header are ignored; more must have made a chunk.
    if (m_pLastRead && m_pStream->Seek((int64_t)(m_nLastReadPos + m_pLastRead->m_nSize), STREAM_SEEK_SET) &&
        m_pStream->GetBytesLeft() >= (int64_t)CHUNK_HEADER_SIZE)
        status = QS_FAIL;
    return status;
}

// Looks at all top-level chunks before any subtree, so a top-level match wins over a nested one
// that comes earlier in the file.
CChunk* CChunkDocument::FindChunk(int32_t id)
{
    for (uintptr_t v = m_chunks.GetFirst(); v; v = m_chunks.GetNext())
        if (((CChunk*)v)->m_nId == id)
            return (CChunk*)v;
    for (uintptr_t v = m_chunks.GetFirst(); v; v = m_chunks.GetNext()) {
        CChunk* found = ((CChunk*)v)->FindChild(id);
        if (found)
            return found;
    }
    return nullptr;
}
