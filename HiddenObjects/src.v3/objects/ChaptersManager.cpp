/*
 * Loads the chapter table from a stream, holds the current chapter and compares a profile's saved
 * chapter with the loaded table. LoadChapters has to run before a profile is saved or checked,
 * since both use its count and rows. Both directions go through SyncProfile and a ProfileValues
 * copy, so checking a profile leaves the chapter state alone.
 */
#include "HiddenObjects/src.v3/objects/ChaptersManager.h"

#include "Qualtro3D/3DWorld.h"
#include "QualtroUtils/ChunkSync.h"
#include "QualtroUtils/UtilsStream.h"
#include "QualtroUtils/UtilsString.h"

QSTATUS ChapterRestartStatus(int32_t chapter)
{
    // Chapter 5 gives 0x80050003; the mask keeps the low 15 bits of the index.
    return Q_STATUS(0x80000003u | (((uint32_t)chapter & 0x7FFFu) << 16));
}

QSTATUS CChaptersManager::Release()
{
    QFREE(m_pRows);
    m_pRows = nullptr;
    m_nCount = 0;
    m_nCurrent = -1;
    return QS_OK;
}

QSTATUS CChaptersManager::LoadChapters(CStream* stream)
{
    Release();
    uint32_t count = 0;
    if (!stream || !stream->Read(&count, 4, 1))
        return QS_FAIL;
    int64_t left = stream->GetBytesLeft();
    // Three rows need 3 * 8 + 1 = 25 bytes, the last one for the flag. The 64-bit product keeps a
    // huge count from wrapping and passing the test.
    if (left < 0 || (uint64_t)count * sizeof(ChapterRow) + 1 > (uint64_t)left)
        return QS_FAIL;
    if (count) {
        m_pRows = (ChapterRow*)QCALLOC(count, sizeof(ChapterRow));
        if (!m_pRows) {
            if (m_pContext)
                m_pContext->m_nLastError = QS_OUTOFMEMORY;
            return QS_OUTOFMEMORY;
        }
    }
    if ((count && !stream->Read(m_pRows, 4, 2 * count)) || !stream->Read(&m_bChapterFlag, 1, 1)) {
        Release();
        return QS_FAIL;
    }
    m_nCount = count;
    return QS_OK;
}

QSTATUS CChaptersManager::CheckScenes(uint32_t objectCount) const
{
    for (uint32_t i = 0; i < m_nCount; i++)
        if (m_pRows[i].nSceneObject >= objectCount)
            return QS_FAIL;
    return QS_OK;
}

QSTATUS CChaptersManager::SetCurrentChapter(int32_t chapter)
{
    // The sign is tested before the cast, which would turn -1 into 0xFFFFFFFF and refuse it.
    if (chapter < -1 || (chapter >= 0 && (uint32_t)chapter >= m_nCount))
        return QS_FAIL;
    m_nCurrent = chapter;
    return QS_OK;
}

bool CChaptersManager::SyncProfile(CChunkSync& s, ProfileValues& v) const
{
    s.U8(v.flag);
    s.U32(v.count);
    s.Index(v.chapter, m_nCount);
    s.U32(v.check);
    return s.Ok();
}

QSTATUS CChaptersManager::SaveToProfile(CChunkDocument* document, CChunk* chunk)
{
    const ChapterRow* row = GetChapter(m_nCurrent);
    ProfileValues v = {m_bChapterFlag, m_nCount, row ? m_nCurrent : -1, row ? row->nCheckValue : 0};
    CChunkSync s(chunk, true);
    return SyncProfile(s, v) ? QS_OK : QS_FAIL;
}

QSTATUS CChaptersManager::CheckProfile(CChunk* chunk)
{
    ProfileValues v = {};
    CChunkSync s(chunk, false);
    if (!SyncProfile(s, v) || v.count != m_nCount)
        return QS_FAIL;
    const ChapterRow* row = GetChapter(v.chapter);
    // Without a saved chapter there is nothing to compare. If chapter 2 was saved with check value
    // 7 and its row now holds 9, the result is 0x80020003.
    if (!row || row->nCheckValue == v.check)
        return QS_OK;
    QSTATUS restart = ChapterRestartStatus(v.chapter);
    if (m_pContext)
        m_pContext->m_nLastError = restart;
    return restart;
}
