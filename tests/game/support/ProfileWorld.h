// A game world for the profile tests: game-object doubles whose saved state is a few bytes, the
// chapters of a small construction, and the managers whose chunks a profile holds (commands,
// timers, drag and drop, toolbox). Save files go to a scratch application-data folder.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "HiddenObjects/src.v3/objects/CommandManager.h"
#include "HiddenObjects/src.v3/objects/DragDropManager.h"
#include "HiddenObjects/src.v3/objects/ObjectsBase.h"
#include "HiddenObjects/src.v3/profile/ProfileManager.h"
#include "HiddenObjects/src.v3/profile/ProfileObjects.h"
#include "HiddenObjects/src.v3/screen/ToolboxManager.h"
#include "HiddenObjects/src.v3/world/HiddenObjectsWorld.h"
#include "tests/game/support/OptionsTestHelpers.h"

class CChaptersManager;
class CObjectsManager;
class CTimerManager;

// An element of an object double: its name and its saved bytes.
struct TestElement {
    std::string name;
    std::string state;
};

// What a profile saves of an object double.
struct TestObjectState {
    int32_t kind = OBJECT_KIND_LEVEL;
    uint32_t version = 3;
    std::string name;
    std::string state;
    std::vector<TestElement> elements;
    bool failLoad = false;   // its load fails
};

// The objects of a profile test: state kept by the test, saved as a u32 size and the bytes.
class CTestProfileObjects : public CProfileObjects {
public:
    std::vector<TestObjectState> objects;
    std::vector<uint32_t> kindVersions;   // by kind - 256; 0 beyond
    int loads = 0;

    int32_t GetCount() override { return (int32_t)objects.size(); }
    int32_t GetKind(int32_t object) override { return objects[object].kind; }
    uint32_t GetStateVersion(int32_t kind) override;
    const char* GetName(int32_t object) override { return objects[object].name.c_str(); }
    int32_t FindObject(const char* name) override;
    uint32_t GetElementCount(int32_t object) override { return (uint32_t)objects[object].elements.size(); }
    const char* GetElementName(int32_t object, uint32_t element) override
    {
        return objects[object].elements[element].name.c_str();
    }
    int32_t FindElement(int32_t object, const char* name) override;
    QSTATUS SaveObject(int32_t object, CChunkDocument* document, CChunk* chunk) override;
    QSTATUS LoadObject(int32_t object, CChunk* chunk) override;
    QSTATUS SaveElement(int32_t object, CChunkDocument* document, CChunk* chunk, uint32_t element) override;
    QSTATUS LoadElement(int32_t object, CChunk* chunk, uint32_t element) override;
    CScriptBase* GetLoadedScript(int32_t) override { return nullptr; }
    QSTATUS LoadScript(int32_t, int32_t) override { return QS_FAIL; }
};

// A scene object double: it notes the wait tags of the script events its commands queue.
class CTestSceneObject : public CObjectsBase {
public:
    CTestSceneObject(WorldContext* context, int32_t index) : CObjectsBase(context, OBJECT_KIND_LEVEL, index) {}
    bool DispatchCommand(const CommandHandle* handle, int32_t, int32_t, int32_t, int32_t) override
    {
        resumed.push_back(handle->nUserA);
        return true;
    }
    std::vector<int32_t> resumed;
};

// A toolbox object double: it tells what lies under the pointer and counts what it is asked.
class CTestToolboxObject : public CObjectsBase, public CToolboxFrame {
public:
    CTestToolboxObject(WorldContext* context, int32_t index) : CObjectsBase(context, OBJECT_KIND_TOOLBOX, index) {}
    // Every step has a script, which the double does not run.
    QSTATUS LoadScript(int32_t, bool) override { return QS_OK; }
    void SetToolboxOpener(int32_t opener, int32_t value) override
    {
        openers.push_back(opener);
        this->value = value;
    }
    void SetOpeningAmount(float amount) override { this->amount = amount; }
    int32_t HitTestTool(float, float, int32_t, int32_t) override { return hit; }
    QSTATUS OnClick(float, float, int) override
    {
        clicks++;
        return QS_OK;
    }
    QSTATUS CallScriptEvent(int32_t event) override
    {
        events.push_back(event);
        return QS_OK;
    }

    std::vector<int32_t> openers;
    std::vector<int32_t> events;
    int32_t value = 0;
    float amount = -1.0f;
    int32_t hit = 0;
    int clicks = 0;
};

// Default content of the objects: four scenes with two elements each and a toolbox object.
constexpr int kProfileObjectCount = 5;
constexpr int kToolboxObject = 4;
constexpr int kProfileChapterCount = 3;

class ProfileWorld {
public:
    // appData: the scratch application-data folder (shared by the worlds of one test).
    explicit ProfileWorld(const std::string& appData, uint32_t chapterCheck = 0x100, uint32_t slots = 3);
    ~ProfileWorld();

    // Fills the objects' saved state with values derived from seed.
    void SetObjectState(int seed);
    // The bytes of a slot's file ("" when it has none).
    std::string FileBytes(int32_t slot);
    void WriteFile(int32_t slot, const std::string& bytes);
    std::u16string FilePath(int32_t slot);

    CHiddenObjectsWorld* world = nullptr;
    WorldContext* ctx = nullptr;
    CObjectsManager* objectsManager = nullptr;
    CChaptersManager* chapters = nullptr;
    CCommandManager* commands = nullptr;
    CTimerManager* timers = nullptr;
    CDragDropManager* dragDrop = nullptr;
    CToolboxManager* toolbox = nullptr;
    CProfileManager* profiles = nullptr;
    CTestProfileObjects objects;
    CTestToolboxObject* toolboxObject = nullptr;
    CTestSceneObject* Scene(int i) const;

private:
    std::unique_ptr<CAppDataScope> m_appData;
    std::u16string m_paths[PROFILES_COUNT_MAX];
};

// A scratch application-data folder of its own for one test.
std::string FreshAppData();
