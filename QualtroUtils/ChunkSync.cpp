#include "QualtroUtils/ChunkSync.h"

bool CChunkSync::Bytes(void* data, uint32_t size)
{
    if (!m_bOk)
        return false;
    m_bOk = m_bSaving ? m_pChunk->Write(data, 1, size) : m_pChunk->Read(data, 1, size);
    return m_bOk;
}

bool CChunkSync::Count(uint32_t& count, uint32_t recordSize)
{
    if (!U32(count) || m_bSaving)
        return m_bOk;
    CStreamStatic* data = m_pChunk->GetDataStream();
    int64_t left = data ? data->GetBytesLeft() : -1;
    if (left < 0 || (uint64_t)count * (recordSize ? recordSize : 1) > (uint64_t)left)
        m_bOk = false;
    return m_bOk;
}

bool CChunkSync::Index(int32_t& index, uint32_t count)
{
    if (!I32(index) || m_bSaving)
        return m_bOk;
    if (index < -1 || (index >= 0 && (uint32_t)index >= count))
        m_bOk = false;
    return m_bOk;
}
