// The world of the profile fuzzer, also used to write its seeds: game-object doubles whose state is
// a sized block of bytes, and the real managers whose chunks a profile holds. Its seeds are
// profiles saved by this world: a new game, a named game with object state, its header chunks
// alone, and one with running fades, eases and particles' chunks in it.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "HiddenObjects/src.v3/motion/EaseItems.h"
#include "HiddenObjects/src.v3/motion/FadeItems.h"
#include "HiddenObjects/src.v3/motion/FadeManager.h"
#include "HiddenObjects/src.v3/motion/Particules.h"
#include "HiddenObjects/src.v3/motion/PositionManager.h"
#include "HiddenObjects/src.v3/motion/RotationManager.h"
#include "HiddenObjects/src.v3/motion/ScalingManager.h"
#include "HiddenObjects/src.v3/objects/ChaptersManager.h"
#include "HiddenObjects/src.v3/objects/CommandManager.h"
#include "HiddenObjects/src.v3/objects/DragDropManager.h"
#include "HiddenObjects/src.v3/objects/ObjectsBase.h"
#include "HiddenObjects/src.v3/objects/ObjectsManager.h"
#include "HiddenObjects/src.v3/objects/TimerManager.h"
#include "HiddenObjects/src.v3/profile/ProfileManager.h"
#include "HiddenObjects/src.v3/profile/ProfileObjects.h"
#include "HiddenObjects/src.v3/screen/ToolboxManager.h"
#include "HiddenObjects/src.v3/world/HiddenObjectsWorld.h"
#include "QualtroUtils/Chunk.h"
#include "QualtroUtils/ChunkSync.h"
#include "QualtroUtils/UtilsString.h"

namespace profilefuzz {

constexpr int kObjects = 3;

// Objects whose state is a u32 size and that many bytes (what state holds, when saved).
class CFuzzObjects : public CProfileObjects {
public:
    std::string names[kObjects] = {"object0", "object1", "object2"};
    const char* elements[2] = {"item_a", "item_b"};
    std::vector<uint8_t> state;

    int32_t GetCount() override { return kObjects; }
    int32_t GetKind(int32_t) override { return OBJECT_KIND_LEVEL; }
    uint32_t GetStateVersion(int32_t kind) override { return kind == OBJECT_KIND_LEVEL ? 3 : 0; }
    const char* GetName(int32_t object) override { return names[object].c_str(); }
    int32_t FindObject(const char* name) override
    {
        for (int i = 0; i < kObjects && name; i++)
            if (names[i] == name)
                return i;
        return -1;
    }
    uint32_t GetElementCount(int32_t) override { return 2; }
    const char* GetElementName(int32_t, uint32_t element) override { return elements[element]; }
    int32_t FindElement(int32_t, const char* name) override
    {
        if (!name)
            return -1;
        return std::strcmp(name, elements[0]) == 0 ? 0 : std::strcmp(name, elements[1]) == 0 ? 1 : -1;
    }
    QSTATUS SaveObject(int32_t, CChunkDocument*, CChunk* chunk) override { return Bytes(chunk, true); }
    QSTATUS LoadObject(int32_t, CChunk* chunk) override { return Bytes(chunk, false); }
    QSTATUS SaveElement(int32_t, CChunkDocument*, CChunk* chunk, uint32_t) override { return Bytes(chunk, true); }
    QSTATUS LoadElement(int32_t, CChunk* chunk, uint32_t) override { return Bytes(chunk, false); }
    CScriptBase* GetLoadedScript(int32_t) override { return nullptr; }
    QSTATUS LoadScript(int32_t, int32_t) override { return QS_FAIL; }

private:
    QSTATUS Bytes(CChunk* chunk, bool saving)
    {
        CChunkSync s(chunk, saving);
        uint32_t size = saving ? (uint32_t)state.size() : 0;
        std::vector<uint8_t> bytes = saving ? state : std::vector<uint8_t>();
        if (s.Count(size, 1) && size) {
            bytes.resize(size);
            s.Bytes(bytes.data(), size);
        }
        return s.Status();
    }
};

template <class M>
void DeleteManager(M*& manager)
{
    if (manager) {
        manager->Release();
        delete manager;
    }
    manager = nullptr;
}

struct FuzzWorld {
    CHiddenObjectsWorld world;
    CFuzzObjects objects;
    CProfileManager* profiles;

    FuzzWorld()
    {
        WorldContext* ctx = world.GetContext();
        std::strcpy(world.m_szAppNameNarrow, "ProfileTest");
        CObjectsManager* manager = world.m_pObjectsManager = new CObjectsManager(ctx);
        manager->m_ppObjects = (CObjectsBase**)QCALLOC(kObjects, sizeof(CObjectsBase*));
        // The last object is the toolbox.
        for (int i = 0; i < kObjects; i++)
            manager->m_ppObjects[i] = new CObjectsBase(ctx, i == 2 ? OBJECT_KIND_TOOLBOX : OBJECT_KIND_LEVEL, i);
        manager->m_nObjectCount = kObjects;
        manager->m_nToolboxObject = 2;
        uint32_t rows[] = {2, 0x100, 0, 0x101, 1};
        std::vector<uint8_t> chapters((uint8_t*)rows, (uint8_t*)rows + sizeof(rows));
        chapters.push_back(1);
        CStreamStatic stream(STREAM_MEMORY | STREAM_READ, chapters.data(), (uint32_t)chapters.size(), 0);
        stream.Open();
        world.m_pChaptersManager = new CChaptersManager(ctx);
        world.m_pChaptersManager->LoadChapters(&stream);
        stream.Close();
        world.m_pCommandManager = new CCommandManager(ctx);
        world.m_pCommandManager->Load();
        world.m_pTimerManager = new CTimerManager(ctx);
        world.m_pTimerManager->Load();
        world.m_pDragDropManager = new CDragDropManager(ctx);
        world.m_pDragDropManager->Load();
        world.m_pToolboxManager = new CToolboxManager(ctx);
        world.m_pToolboxManager->SetServices(world.GetScreenServices());
        world.m_pToolboxManager->Load();
        world.m_pRotationManager = new CRotationManager(ctx);
        world.m_pPositionManager = new CPositionManager(ctx);
        world.m_pScalingManager = new CScalingManager(ctx);
        world.m_pFadeManager = new CFadeManager(ctx);
        world.m_pParticules = new CParticules(ctx);
        profiles = world.m_pProfileManager = new CProfileManager(ctx, -1);
        profiles->SetObjects(&objects);
        profiles->Load();
    }
    ~FuzzWorld()
    {
        // The items stop through the objects and fire through the commands: they go first.
        DeleteManager(world.m_pProfileManager);
        DeleteManager(world.m_pFadeManager);
        DeleteManager(world.m_pScalingManager);
        DeleteManager(world.m_pPositionManager);
        DeleteManager(world.m_pRotationManager);
        DeleteManager(world.m_pParticules);
        DeleteManager(world.m_pToolboxManager);
        DeleteManager(world.m_pDragDropManager);
        DeleteManager(world.m_pTimerManager);
        DeleteManager(world.m_pCommandManager);
        DeleteManager(world.m_pChaptersManager);
        DeleteManager(world.m_pObjectsManager);
    }
};

// A manager's record (live count, slot count, then per slot its kind and the item's record) of
// the given items; NULL is a free slot. The items are deleted.
inline bool WriteTweenRecord(CChunk* chunk, const std::vector<CTweenItem*>& items)
{
    CChunkSync s(chunk, true);
    int32_t live = 0;
    for (CTweenItem* item : items)
        live += item ? 1 : 0;
    uint32_t slots = (uint32_t)items.size();
    s.I32(live);
    s.U32(slots);
    bool ok = true;
    for (CTweenItem* item : items) {
        uint32_t kind = item ? item->GetKind() : 0;
        ok = s.U32(kind) && (!item || item->Sync(s)) && ok;
        delete item;
    }
    return ok && s.Ok();
}

// A profile of this world; after the managers' own (empty) chunks come chunks of running fades of
// every kind, a position ease of a whole object and a scale ease, which the read takes in their
// place.
inline std::vector<uint8_t> MakeProfileSeed(FuzzWorld& w)
{
    WorldContext* ctx = w.world.GetContext();
    std::vector<uint8_t> bytes;
    CStreamStatic out(STREAM_MEMORY | STREAM_GROW | STREAM_READ | STREAM_WRITE, nullptr, 0, 0);
    if (QFailed(out.Open()))
        return bytes;
    {
        CChunkDocument doc(&out, 0);
        ProfileRecord record = {};
        record.nChapter = 1;
        record.szName = StrDuplicateW(u"Seed");
        bool ok = QSucceeded(w.profiles->WriteProfile(&record, &doc));
        QFREE(record.szName);
        std::vector<CTweenItem*> fades = {CreateFadeItem(ctx, 1), nullptr, CreateFadeItem(ctx, 2),
                                          CreateFadeItem(ctx, 3), CreateFadeItem(ctx, 4), CreateFadeItem(ctx, 5)};
        const C3DVector move = {10.0f, -5.0f, 0.0f};
        ok = WriteTweenRecord(doc.CreateChunk(FADE_PROFILE_CHUNK, nullptr), fades) && ok;
        ok = WriteTweenRecord(doc.CreateChunk(POSITION_PROFILE_CHUNK, nullptr),
                              {new CPositionEase(ctx, 1, 3, 2.0f, 1, WHOLE_OBJECT, nullptr, move)}) && ok;
        ok = WriteTweenRecord(doc.CreateChunk(SCALING_PROFILE_CHUNK, nullptr),
                              {nullptr, new CScalingItemEase(ctx, 0, 20, 1.0f, 2, 1, nullptr, 0.5f)}) && ok;
        if (ok && doc.Save())
            bytes.assign(out.GetBuffer(), out.GetBuffer() + out.GetSize());
    }
    out.Close();
    return bytes;
}

}  // namespace profilefuzz
