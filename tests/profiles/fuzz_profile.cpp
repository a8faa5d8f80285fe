// A profile file from any bytes: the header read of the menu's listing, then the full read into
// a world of object doubles. Whatever the bytes, the read ends in a state the game can use.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "HiddenObjects/src.v3/ChaptersManager.h"
#include "HiddenObjects/src.v3/CommandManager.h"
#include "HiddenObjects/src.v3/DragDropManager.h"
#include "HiddenObjects/src.v3/HiddenObjectsWorld.h"
#include "HiddenObjects/src.v3/ObjectsBase.h"
#include "HiddenObjects/src.v3/ObjectsManager.h"
#include "HiddenObjects/src.v3/ProfileManager.h"
#include "HiddenObjects/src.v3/ProfileObjects.h"
#include "HiddenObjects/src.v3/TimerManager.h"
#include "HiddenObjects/src.v3/ToolboxManager.h"
#include "QualtroUtils/Chunk.h"
#include "QualtroUtils/ChunkSync.h"
#include "QualtroUtils/UtilsString.h"

namespace {

// The names below and the manager's array in FuzzWorld both have this size, and the toolbox
// object's index must stay below it.
constexpr int kObjects = 3;

// Objects whose state is a u32 size and that many bytes.
class CFuzzObjects : public CProfileObjects {
public:
    std::string names[kObjects] = {"object0", "object1", "object2"};
    const char* elements[2] = {"item_a", "item_b"};

    int32_t GetCount() override { return kObjects; }
    int32_t GetKind(int32_t) override { return OBJECT_KIND_LEVEL; }
    uint32_t GetStateVersion(int32_t kind) override { return kind == OBJECT_KIND_LEVEL ? 3 : 0; }
    const char* GetName(int32_t object) override { return names[object].c_str(); }
    // The names come from the fuzzed bytes, so a miss is an ordinary case and gives -1.
    int32_t FindObject(const char* name) override
    {
        for (int i = 0; i < kObjects; i++)
            if (names[i] == name)
                return i;
        return -1;
    }
    uint32_t GetElementCount(int32_t) override { return 2; }
    // There is no range check here: element must be below the 2 that GetElementCount gives.
    const char* GetElementName(int32_t, uint32_t element) override { return elements[element]; }
    int32_t FindElement(int32_t, const char* name) override
    {
        return std::strcmp(name, elements[0]) == 0 ? 0 : std::strcmp(name, elements[1]) == 0 ? 1 : -1;
    }
    QSTATUS SaveObject(int32_t, CChunkDocument*, CChunk* chunk) override { return Bytes(chunk, true); }
    QSTATUS LoadObject(int32_t, CChunk* chunk) override { return Bytes(chunk, false); }
    QSTATUS SaveElement(int32_t, CChunkDocument*, CChunk* chunk, uint32_t) override { return Bytes(chunk, true); }
    QSTATUS LoadElement(int32_t, CChunk* chunk, uint32_t) override { return Bytes(chunk, false); }
    // No object has a script and loading one fails, so these doubles bring no script into a read.
    CScriptBase* GetLoadedScript(int32_t) override { return nullptr; }
    QSTATUS LoadScript(int32_t, int32_t) override { return QS_FAIL; }

private:
    // One routine serves objects and elements, saving and loading, so that both directions keep
    // the same layout.
    static QSTATUS Bytes(CChunk* chunk, bool saving)
    {
        CChunkSync s(chunk, saving);
        // Saving starts from size 0, as the doubles keep no state: what a load read is dropped at
        // the end of the call.
        uint32_t size = 0;
        std::vector<uint8_t> bytes;
        // The buffer is sized only after Count has accepted the size, so a refused count allocates
        // nothing here.
        if (s.Count(size, 1) && size) {
            bytes.resize(size);
            s.Bytes(bytes.data(), size);
        }
        // Failures of Count and of Bytes are both reported through the sync's status, which is why
        // the result of Bytes is not looked at.
        return s.Status();
    }
};

struct FuzzWorld {
    CHiddenObjectsWorld world;
    CFuzzObjects objects;
    CProfileManager* profiles;

    // Wires up by hand the managers a profile read may reach. The profile manager comes last, when
    // the others are in place, and gets the object doubles before its own Load.
    FuzzWorld()
    {
        WorldContext* ctx = world.GetContext();
        std::strcpy(world.m_szAppNameNarrow, "ProfileTest");
        CObjectsManager* manager = world.m_pObjectsManager = new CObjectsManager(ctx);
        manager->m_ppObjects = (CObjectsBase**)QCALLOC(kObjects, sizeof(CObjectsBase*));
        for (int i = 0; i < kObjects; i++)
            manager->m_ppObjects[i] = new CObjectsBase(ctx, OBJECT_KIND_LEVEL, i);
        // The count is set once every slot of the array holds an object.
        manager->m_nObjectCount = kObjects;
        manager->m_nToolboxObject = 2;
        // Five 32-bit values and one single byte make the 21 bytes of the chapters' data.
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
        world.m_pToolboxManager->Load();
        profiles = world.m_pProfileManager = new CProfileManager(ctx, -1);
        profiles->SetObjects(&objects);
        profiles->Load();
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Built once and kept for all inputs, since making the managers for each one would be slow;
    // state left by one input is therefore seen by the next.
    static FuzzWorld* w = new FuzzWorld();
    // Up to 1 MiB is read, which also keeps the casts to uint32_t below exact.
    if (size > (1 << 20))
        return 0;
    // libFuzzer's input must not be changed, so the stream works on a copy.
    std::vector<uint8_t> copy(data, data + size);
    // Each pass opens a new stream and document, so the full read starts again at the first byte
    // and not where the header read stopped.
    for (bool headerOnly : {true, false}) {
        CStreamStatic in(STREAM_MEMORY | STREAM_READ, copy.data(), (uint32_t)copy.size(), 0);
        if (QFailed(in.Open()))
            return 0;
        ProfileRecord record = {};
        // Zeroed memory would read as chapter 0; -1 marks a chapter that was not set.
        record.nChapter = -1;
        {
            // The document refers to the stream, so this scope ends it before the stream is
            // closed.
            CChunkDocument document(&in, 0);
            // The status is ignored on purpose: most inputs are refused, and a refused read must
            // leave the world as usable as a good one.
            w->profiles->ReadProfile(&record, &document, headerOnly);
        }
        in.Close();
        // The name belongs to the caller after either pass, also when the read failed midway.
        QFREE(record.szName);
    }
    // The world lives on, so a toolbox that the read left open must not reach the next input.
    w->world.m_pToolboxManager->CloseToolbox(false);
    return 0;
}
