// The surround sound's profile chunk: the objects' sound lists and channels, then the sound table
// by name. Both directions go through one routine.
#include <vector>

#include "HiddenObjects/src.v3/objects/ObjectsBase.h"
#include "HiddenObjects/src.v3/sound/SurroundManager.h"
#include "QualtroUtils/ChunkSync.h"
#include "QualtroUtils/UtilsString.h"

namespace {

constexpr uint32_t CHANNEL_RECORD_SIZE = 21;
constexpr uint32_t SOUND_RECORD_MIN_SIZE = 10;  // string record length, count and two flags

bool SyncName(CChunkSync& sync, char*& name)
{
    if (!sync.Ok())
        return false;
    CChunk* chunk = sync.GetChunk();
    if (!(sync.IsSaving() ? chunk->WriteStringA(name, true) : chunk->ReadStringA(&name, true)))
        return sync.Fail();
    return true;
}

bool SyncChannel(CChunkSync& sync, SurroundChannel& c)
{
    return sync.U8(c.bLoop) && sync.Float(c.fMinPause) && sync.Float(c.fMaxPause) && sync.Float(c.fTimer) &&
           sync.U32(c.nSound) && sync.U32(c.nCommand);
}

// An array of count elements read back into fresh memory; false when it cannot be allocated.
template <class T>
bool SyncArrayStorage(CChunkSync& sync, T*& array, uint32_t count)
{
    if (sync.IsSaving() || count == 0)
        return true;
    array = (T*)QCALLOC(count, sizeof(T));
    return array ? true : sync.Fail();
}

// One object's record: a present flag, its sound list and its channels. A record read back is
// allocated here.
bool SyncRecord(CChunkSync& sync, SurroundObjectSounds*& record)
{
    uint8_t present = record != nullptr;
    if (!sync.U8(present) || !present)
        return sync.Ok();
    if (sync.IsLoading()) {
        record = (SurroundObjectSounds*)QCALLOC(1, sizeof(SurroundObjectSounds));
        if (!record)
            return sync.Fail();
    }
    if (!sync.Count(record->nSounds, 4) || !SyncArrayStorage(sync, record->pSounds, record->nSounds))
        return false;
    for (uint32_t i = 0; i < record->nSounds; i++)
        sync.U32(record->pSounds[i]);
    if (!sync.Count(record->nChannels, CHANNEL_RECORD_SIZE) ||
        !SyncArrayStorage(sync, record->pChannels, record->nChannels))
        return false;
    for (uint32_t i = 0; i < record->nChannels; i++)
        SyncChannel(sync, record->pChannels[i]);
    return sync.Ok();
}

// Keeps the sound indexes the saved table knew, turned into this table's indexes; the others are
// dropped with their channels.
void RemapRecord(SurroundObjectSounds* record, const std::vector<uint32_t>& map)
{
    uint32_t kept = 0;
    for (uint32_t i = 0; i < record->nSounds; i++)
        if (record->pSounds[i] < map.size())
            record->pSounds[kept++] = map[record->pSounds[i]];
    record->nSounds = kept;
    kept = 0;
    for (uint32_t i = 0; i < record->nChannels; i++) {
        SurroundChannel c = record->pChannels[i];
        if (c.nSound < map.size() && c.nCommand < SURROUND_COMMAND_COUNT) {
            c.nSound = map[c.nSound];
            record->pChannels[kept++] = c;
        }
    }
    record->nChannels = kept;
}

}  // namespace

bool CSurroundManager::SyncProfile(CChunkSync& sync)
{
    uint32_t objects = m_nObjects;
    if (!sync.Count(objects, 1))
        return false;
    std::vector<SurroundObjectSounds*> records(objects, nullptr);
    for (uint32_t o = 0; o < objects; o++) {
        if (sync.IsSaving())
            records[o] = m_ppObjects[o];
        SyncRecord(sync, records[o]);
    }

    uint32_t sounds = m_nSounds;
    sync.Count(sounds, SOUND_RECORD_MIN_SIZE);
    std::vector<uint32_t> map;  // saved sound index -> this table's index
    for (uint32_t i = 0; i < sounds && sync.Ok(); i++) {
        SurroundSound saved = sync.IsSaving() ? *m_ppSounds[i] : SurroundSound{};
        if (SyncName(sync, saved.szName) && sync.IsLoading()) {
            int32_t index = FindOrAddSound(saved.szName);
            QFREE(saved.szName);
            if (index < 0) {
                sync.Fail();
                break;
            }
            map.push_back((uint32_t)index);
        }
        sync.U32(saved.nRefs);
        sync.U8(saved.bAlwaysLoaded);
        sync.U8(saved.bLoop);
        if (sync.IsLoading() && sync.Ok()) {
            SurroundSound* sound = m_ppSounds[map.back()];
            sound->nRefs = saved.nRefs;
            sound->bAlwaysLoaded = saved.bAlwaysLoaded;
            sound->bInUse = 0;
            sound->bLoop = saved.bLoop;
            SetSoundLevel(sound, 0.0f);
            sound->fLevel = 0.0f;
            sound->fFade = 0.0f;
            sound->nState = SURROUND_STATE_STEADY;
            sound->nLoadState = SURROUND_LOAD_NONE;
        }
    }

    if (sync.IsLoading()) {
        // Records of objects this scene set does not have are dropped.
        for (uint32_t o = 0; o < objects; o++) {
            if (records[o] && sync.Ok() && o < m_nObjects && !m_ppObjects[o]) {
                RemapRecord(records[o], map);
                m_ppObjects[o] = records[o];
            } else {
                FreeObjectRecord(records[o]);
            }
        }
    }
    return sync.Ok();
}

QSTATUS CSurroundManager::SaveToProfile(CChunk* chunk)
{
    CChunkSync sync(chunk, true);
    return SyncProfile(sync) ? QS_OK : QS_FAIL;
}

QSTATUS CSurroundManager::LoadFromProfile(CChunk* chunk)
{
    if (QFailed(Release()) || QFailed(Load()) || QFailed(PrepareForRun()))
        return QS_FAIL;
    CChunkSync sync(chunk, false);
    if (!SyncProfile(sync))
        return QS_FAIL;
    // The current scene's channels start again.
    CObjectsBase* current = m_services.objects ? m_services.objects->GetCurrentObject() : nullptr;
    if (SurroundObjectSounds* record = current ? GetObjectSounds(current->m_nObjectIndex) : nullptr)
        for (uint32_t c = 0; c < record->nChannels; c++)
            PrepareSound((int32_t)record->pChannels[c].nSound);
    return QS_OK;
}
