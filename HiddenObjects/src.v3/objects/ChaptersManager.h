// Chapters of the game, read from the scene construction file, and the chapter check kept in
// profiles.
#pragma once

#include <cstdint>

#include "Qualtro3D_ToolBox/ManagedWorld/ManagedObject.h"

struct WorldContext;
class CStream;
class CChunk;
class CChunkDocument;
class CChunkSync;

struct ChapterRow {
    uint32_t nCheckValue;    // changes when the chapter's content changes
    uint32_t nSceneObject;   // object index of the chapter's first scene
};

// A profile of other content: 0x80000003 with the chapter in bits 16 to 30.
QSTATUS ChapterRestartStatus(int32_t chapter);

class CChaptersManager : public CManagedObject {
public:
    explicit CChaptersManager(WorldContext* context)
        : m_pContext(context), m_nCount(0), m_nCurrent(-1), m_pRows(nullptr), m_bChapterFlag(0) {}
    ~CChaptersManager() override { Release(); }

    QSTATUS Release() override;

    // u32 count, count rows (u32 check value, u32 scene object index), byte flag. QS_FAIL for a
    // short read (no rows kept), QS_OUTOFMEMORY (stored as the last status).
    QSTATUS LoadChapters(CStream* stream);
    // Every chapter's first scene must be an object of the construction.
    QSTATUS CheckScenes(uint32_t objectCount) const;
    // Appends to the profile's chunk: byte flag, u32 count, current chapter, the check value of
    // its row (0 without a current chapter).
    QSTATUS SaveToProfile(CChunkDocument* document, CChunk* chunk);
    // Reads what SaveToProfile wrote: QS_FAIL for another count or a chapter out of range; the
    // restart status (also stored as the last status) when the chapter's check value changed.
    // The current chapter stays as it is.
    QSTATUS CheckProfile(CChunk* chunk);

    int32_t GetChapterCount() const { return (int32_t)m_nCount; }
    int32_t GetCurrentChapter() const { return m_nCurrent; }
    // 0..count-1, or -1 for none; anything else is refused.
    QSTATUS SetCurrentChapter(int32_t chapter);
    const ChapterRow* GetChapter(int32_t chapter) const
    {
        return chapter >= 0 && (uint32_t)chapter < m_nCount ? &m_pRows[chapter] : nullptr;
    }
    uint8_t GetChapterFlag() const { return m_bChapterFlag; }

protected:
    struct ProfileValues {
        uint8_t flag;
        uint32_t count;
        int32_t chapter;
        uint32_t check;
    };
    // The chunk's layout, in both directions.
    bool SyncProfile(CChunkSync& sync, ProfileValues& values) const;

    WorldContext* m_pContext;
    uint32_t m_nCount;
    int32_t m_nCurrent;
    ChapterRow* m_pRows;
    uint8_t m_bChapterFlag;
};
