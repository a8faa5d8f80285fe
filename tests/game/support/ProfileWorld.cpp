/*
 * Sets up a world by hand, without the game's start-up, so that profiles can be saved and loaded
 * against objects whose state is plain strings. The constructor makes the objects, chapters and
 * managers first and the profile manager last, and the destructor takes them down the other way
 * round. Each object exists twice under one index and name: as an engine object in the objects
 * manager, and as a TestObjectState that the profile manager reaches through CTestProfileObjects.
 * Tests change the strings, save, load and compare, or edit a slot's file directly through
 * FileBytes and WriteFile.
 */
#include "tests/game/support/ProfileWorld.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "HiddenObjects/src.v3/objects/ChaptersManager.h"
#include "HiddenObjects/src.v3/objects/ObjectsManager.h"
#include "HiddenObjects/src.v3/objects/TimerManager.h"
#include "QualtroUtils/Chunk.h"
#include "QualtroUtils/ChunkSync.h"
#include "QualtroUtils/UtilsParameters.h"
#include "QualtroUtils/UtilsString.h"
#include "tests/utils_core/ScratchFolder.h"

namespace {

// A u32 size and the bytes, in both directions.
QSTATUS SyncBytes(CChunk* chunk, std::string& bytes, bool saving)
{
    CChunkSync s(chunk, saving);
    // This is the size to write when saving; when loading, Count replaces it with the stored one,
    // so the buffer below is made only after that call.
    uint32_t size = (uint32_t)bytes.size();
    if (!s.Count(size, 1))
        return QS_FAIL;
    std::string read(size, '\0');
    if (!s.Bytes(saving ? &bytes[0] : &read[0], size))
        return QS_FAIL;
    // The caller's string is replaced only after the whole read succeeded, so a failed load leaves
    // the old state in place.
    if (!saving)
        bytes = read;
    return QS_OK;
}

}  // namespace

uint32_t CTestProfileObjects::GetStateVersion(int32_t kind)
{
    // A kind below 256 wraps round to a huge unsigned row and fails the range test, so 255 gives
    // version 0 just as a kind past the table does.
    uint32_t row = (uint32_t)(kind - 256);
    return row < kindVersions.size() ? kindVersions[row] : 0;
}

int32_t CTestProfileObjects::FindObject(const char* name)
{
    for (size_t i = 0; i < objects.size(); i++)
        if (objects[i].name == name)
            return (int32_t)i;
    return -1;
}

int32_t CTestProfileObjects::FindElement(int32_t object, const char* name)
{
    // The object index is not checked here, so it must come from FindObject or lie below GetCount.
    const std::vector<TestElement>& elements = objects[object].elements;
    for (size_t i = 0; i < elements.size(); i++)
        if (elements[i].name == name)
            return (int32_t)i;
    return -1;
}

QSTATUS CTestProfileObjects::SaveObject(int32_t object, CChunkDocument*, CChunk* chunk)
{
    return SyncBytes(chunk, objects[object].state, true);
}

QSTATUS CTestProfileObjects::LoadObject(int32_t object, CChunk* chunk)
{
    // Counts attempts, including those made to fail; element loads are not counted. With failLoad
    // set, nothing is read from the chunk and the state stays as it was.
    loads++;
    if (objects[object].failLoad)
        return QS_FAIL;
    return SyncBytes(chunk, objects[object].state, false);
}

QSTATUS CTestProfileObjects::SaveElement(int32_t object, CChunkDocument*, CChunk* chunk, uint32_t element)
{
    return SyncBytes(chunk, objects[object].elements[element].state, true);
}

QSTATUS CTestProfileObjects::LoadElement(int32_t object, CChunk* chunk, uint32_t element)
{
    return SyncBytes(chunk, objects[object].elements[element].state, false);
}

std::string FreshAppData()
{
    // The counter gives each call in a program its own folder: appdata0, then appdata1 and so on.
    static int s_folders = 0;
    std::string folder = ScratchPath("appdata" + std::to_string(s_folders++));
    std::filesystem::create_directories(std::filesystem::u8path(folder));
    return folder;
}

ProfileWorld::ProfileWorld(const std::string& appData, uint32_t chapterCheck, uint32_t slots)
    : m_appData(new CAppDataScope(appData))
{
    // The scratch application-data folder is already in force here, because the initialiser list
    // set it before the body runs.
    world = new CHiddenObjectsWorld();
    ctx = world->GetContext();
    std::strcpy(world->m_szAppNameNarrow, "ProfileTest");
    StrFormatW(world->m_szAppName, 32, u"ProfileTest");

    objectsManager = world->m_pObjectsManager = new CObjectsManager(ctx);
    objectsManager->m_ppObjects = (CObjectsBase**)QCALLOC(kProfileObjectCount, sizeof(CObjectsBase*));
    for (int i = 0; i < kProfileObjectCount; i++) {
        // Both branches are cast to the base class because the conditional needs one common type;
        // toolboxObject keeps the full type for the tests.
        CObjectsBase* o = i == kToolboxObject ? (CObjectsBase*)(toolboxObject = new CTestToolboxObject(ctx, i))
                                              : (CObjectsBase*)new CTestSceneObject(ctx, i);
        o->m_bInUse = o->m_bModelLoaded = o->m_bShown = 1;
        // The element count and the name must agree with the TestObjectState of the same index
        // filled in below.
        o->m_nElementCount = 2;
        o->m_pszName = StrDuplicateA(("object" + std::to_string(i)).c_str());
        objectsManager->m_ppObjects[i] = o;
    }
    objectsManager->m_nObjectCount = kProfileObjectCount;
    objectsManager->m_nToolboxObject = kToolboxObject;
    objectsManager->m_nConstructionIds[0] = 0x1234;
    objectsManager->m_nConstructionIds[1] = 0x5678;

    // One row for each kind from 256 to 519, at kind - 256. Kinds left at 0 have state version 0.
    objects.kindVersions.assign(520 - 256, 0);
    objects.kindVersions[OBJECT_KIND_LEVEL - 256] = 3;
    objects.kindVersions[OBJECT_KIND_TOOLBOX - 256] = 1;
    for (int i = 0; i < kProfileObjectCount; i++) {
        TestObjectState o;
        o.kind = i == kToolboxObject ? OBJECT_KIND_TOOLBOX : OBJECT_KIND_LEVEL;
        // A copy taken now: a test that changes kindVersions later does not change the version
        // held here.
        o.version = objects.kindVersions[o.kind - 256];
        o.name = "object" + std::to_string(i);
        o.elements = {{"item_a", ""}, {"item_b", ""}};
        objects.objects.push_back(o);
    }

    // Chapters: count, rows (check value, first scene), flag.
    chapters = world->m_pChaptersManager = new CChaptersManager(ctx);
    // With three chapters this is 4 + 3 * 8 + 1 = 29 bytes. By default the last row holds check
    // value 0x102 and scene 2. Another chapterCheck makes a construction whose chapters differ in
    // their check values only.
    std::string rows;
    auto word = [&](uint32_t v) { rows.append((const char*)&v, 4); };
    word(kProfileChapterCount);
    for (uint32_t c = 0; c < kProfileChapterCount; c++) {
        word(chapterCheck + c);
        word(c);
    }
    rows.push_back(1);
    // The stream is given the string's own buffer, so rows must not change or go away before
    // Close.
    CStreamStatic stream(STREAM_MEMORY | STREAM_READ, (uint8_t*)&rows[0], (uint32_t)rows.size(), 0);
    stream.Open();
    chapters->LoadChapters(&stream);
    stream.Close();
    chapters->SetCurrentChapter(1);

    commands = world->m_pCommandManager = new CCommandManager(ctx);
    commands->Load();
    timers = world->m_pTimerManager = new CTimerManager(ctx);
    timers->Load();
    dragDrop = world->m_pDragDropManager = new CDragDropManager(ctx);
    dragDrop->Load();
    toolbox = world->m_pToolboxManager = new CToolboxManager(ctx);
    toolbox->SetServices(world->GetScreenServices());
    toolbox->Load();

    // The slot count has to be in the parameters before the profile manager is made. With slots 0,
    // no parameters are set here.
    if (slots) {
        std::string text = "[PROFILES]\nPROFILES_COUNT=" + std::to_string(slots) + "\n";
        ctx->m_pAppParams = new CParametersStaticCopy(text.data(), (uint32_t)text.size(), 0);
    }
    profiles = world->m_pProfileManager = new CProfileManager(ctx, -1);
    // The doubles are handed over before the profiles are read, and the managers whose chunks a
    // profile holds are loaded by now.
    profiles->SetObjects(&objects);
    profiles->Load();
    profiles->LoadProfiles();
}

ProfileWorld::~ProfileWorld()
{
    // The profile manager goes first, while the objects and managers it works with still exist.
    profiles->Release();
    delete profiles;
    toolbox->Release();
    delete toolbox;
    dragDrop->Release();
    delete dragDrop;
    timers->Release();
    delete timers;
    commands->Release();
    delete commands;
    delete chapters;
    objectsManager->Release();
    delete objectsManager;
    delete ctx->m_pAppParams;
    ctx->m_pAppParams = nullptr;
    // The world still points at the deleted managers, so these are cleared before its own
    // destructor runs. The context came from the world, which is why the world goes last.
    world->m_pProfileManager = nullptr;
    world->m_pToolboxManager = nullptr;
    world->m_pDragDropManager = nullptr;
    world->m_pTimerManager = nullptr;
    world->m_pCommandManager = nullptr;
    world->m_pChaptersManager = nullptr;
    world->m_pObjectsManager = nullptr;
    delete world;
}

void ProfileWorld::SetObjectState(int seed)
{
    for (size_t i = 0; i < objects.objects.size(); i++) {
        TestObjectState& o = objects.objects[i];
        // Seed 2 gives object 3 the state "object-state-203" and its first element
        // "element-2-3-item_a", so a string found in the wrong place tells where it came from.
        o.state = "object-state-" + std::to_string(seed * 100 + (int)i);
        for (size_t e = 0; e < o.elements.size(); e++)
            o.elements[e].state = "element-" + std::to_string(seed) + "-" + std::to_string(i) + "-" + o.elements[e].name;
    }
}

CTestSceneObject* ProfileWorld::Scene(int i) const
{
    // The toolbox object is of another class, so the cast would be wrong for it.
    return i == kToolboxObject ? nullptr : (CTestSceneObject*)objectsManager->GetObject(i);
}

std::u16string ProfileWorld::FilePath(int32_t slot)
{
    // The path is asked of the profile manager once and then kept for the slot, which must be
    // below PROFILES_COUNT_MAX.
    if (m_paths[slot].empty()) {
        char16_t path[SAVE_PATH_SIZE] = {};
        profiles->GetProfilePath(slot, true, path);
        m_paths[slot] = path;
    }
    return m_paths[slot];
}

std::string ProfileWorld::FileBytes(int32_t slot)
{
    std::u16string path = FilePath(slot);
    FILE* file = QFileOpenW(path.c_str(), "rb");
    if (!file)
        return "";
    std::string bytes;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof(buffer), file)) > 0)
        bytes.append(buffer, n);
    std::fclose(file);
    return bytes;
}

void ProfileWorld::WriteFile(int32_t slot, const std::string& bytes)
{
    std::u16string path = FilePath(slot);
    // Replaces the whole file, so a shorter string leaves no old bytes behind it. A file that
    // cannot be opened is passed over without a report.
    FILE* file = QFileOpenW(path.c_str(), "wb");
    if (file) {
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
    }
}
