// The objects manager's profile record: the indexes of the special objects.
#include "HiddenObjects/src.v3/objects/ObjectsManager.h"
#include "QualtroUtils/Chunk.h"
#include "QualtroUtils/ChunkSync.h"

bool CObjectsManager::SyncSpecialObjects(CChunkSync& s)
{
    // Read whole and checked before any index changes.
    int32_t indexes[SPECIAL_OBJECT_COUNT];
    for (uint32_t row = 0; row < SPECIAL_OBJECT_COUNT; row++) {
        indexes[row] = this->*SpecialObjectTable[row].pIndex;
        s.I32(indexes[row]) && s.Check(s.IsSaving() || FitsSpecialObject(row, indexes[row]));
    }
    if (s.IsLoading() && s.Ok())
        for (uint32_t row = 0; row < SPECIAL_OBJECT_COUNT; row++)
            this->*SpecialObjectTable[row].pIndex = indexes[row];
    return s.Ok();
}

QSTATUS CObjectsManager::SaveToProfile(CChunkDocument*, CChunk* chunk)
{
    CChunkSync s(chunk, true);
    return SyncSpecialObjects(s) ? QS_OK : QS_FAIL;
}

QSTATUS CObjectsManager::LoadFromProfile(CChunk* chunk)
{
    CChunkSync s(chunk, false);
    return SyncSpecialObjects(s) ? QS_OK : QS_FAIL;
}
