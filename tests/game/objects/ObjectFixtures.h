// Fixtures of the game object tests: byte writers of the element-info and modifier files, a
// model builder, test doubles of the managers an object calls, and a world context on the memory
// renderer whose object files come from memory.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "HiddenObjects/src.v3/objects/ObjectsBase.h"
#include "HiddenObjects/src.v3/objects/ObjectsManagerServices.h"
#include "HiddenObjects/src.v3/objects/ScriptBase.h"
#include "tools/fixtures/FixturesObjects.h"

struct WorldContext;
struct SharedInfos;
class C3DMath;
class CMemEngine;
class CObjectsManager;
class CVessaFont;
class CStringsManager;

// ---------------------------------------------------------------------------------------------
// Models: one quad per element (two triangles) of the element's size, centred on the origin.

struct ModelRecipe {
    uint32_t subObjects = 0;
    float halfSize = 10.0f;
    std::vector<int32_t> parents;       // per sub-object, -1 none (default all -1)
    std::string texture;                // on every sub-object when not empty
};
std::vector<uint8_t> WriteModel(WorldContext* context, const ModelRecipe& recipe);

// ---------------------------------------------------------------------------------------------
// Managers as the object sees them

class CFakeServices;

// A script that records what is asked of it in the services' call list.
class CFakeScript : public CScriptBase {
public:
    CFakeScript(WorldContext* ctx, CFakeServices* services) : CScriptBase(ctx, 0, 0, nullptr), m_pServices(services) {}
    QSTATUS Create() override { return QS_OK; }
    QSTATUS Destroy() override { return QS_OK; }
    BrixScriptModule* GetModule() override { return nullptr; }
    QSTATUS RunFile(const char16_t* name) override;
    QSTATUS CompileFile(const char16_t*, const char16_t*) override { return QS_FAIL; }
    QSTATUS StopFunction(const char*) override { return QS_OK; }
    QSTATUS Reset() override;
    QSTATUS LoadSynchronized(CChunk* chunk) override;
    QSTATUS SaveSynchronized(CChunk* chunk) override;
    QSTATUS RegisterHostFunction(const char*, const char*, uintptr_t, uintptr_t, uintptr_t, BrixScriptHostCallback,
                                 uint32_t) override { return QS_OK; }
    bool FunctionExists(const char*) override { return false; }
    QSTATUS CallFunction(const char*, bool, uint32_t, const uintptr_t*, uint32_t, int64_t) override { return QS_OK; }
    QSTATUS SetLong(const char*, uint32_t, bool) override { return QS_OK; }
    QSTATUS SetFloat(const char*, float, bool) override { return QS_OK; }
    QSTATUS SetString(const char*, const char*, bool) override { return QS_OK; }
    QSTATUS GetLong(const char*, uint32_t*, bool) override { return QS_FAIL; }
    QSTATUS GetFloat(const char*, float*, bool) override { return QS_FAIL; }
    QSTATUS GetString(const char*, const char**, bool) override { return QS_FAIL; }
    QSTATUS SetPendingResult(uint32_t, uint32_t) override { return QS_OK; }
    const char* GetFileName(uint32_t) override { return nullptr; }
    uint32_t GetFileCount() override { return 0; }
    bool GetLastError(char16_t*) override { return false; }
    BrixScriptContext* GetContext() override { return nullptr; }

    CFakeServices* m_pServices;
    uint32_t m_nSynchronized = 0;   // the value kept over a reload
};

class CFakeServices : public CObjectServices {
public:
    ~CFakeServices() override;
    std::vector<std::string> calls;       // what was asked, in order
    std::vector<std::unique_ptr<CFakeScript>> scripts;
    WorldContext* context = nullptr;
    bool failCreateScript = false;
    bool failRegister = false;
    bool failRunScript = false;
    bool failCall = false;
    int32_t chapters = 4;
    int32_t currentChapter = 0;
    const CObjectsBase* current = nullptr;
    CVessaFont* font = nullptr;
    CStringsManager* strings = nullptr;
    float arrowWidth = 0.0f, arrowHeight = 0.0f;
    std::map<uint32_t, std::pair<int32_t, float>> fades;   // handle -> kind, value
    std::vector<std::pair<int32_t, int32_t>> carried;      // (object, element) held by drag and drop
    uint32_t nextHandle = 1;
    std::vector<std::string> messages;    // texts delivered to OnReceiveMessage
    std::vector<std::string> events;      // "<object index> <function>" of every script call
    CObjectsManager* objectsManager = nullptr;   // told of model loads and releases when set
    CObjectsBase* postOnDelivery = nullptr;  // posts one more message while delivering

    CScriptBase* CreateScript(CObjectsBase* object) override;
    void DeleteScript(CScriptBase* script) override;
    QSTATUS RegisterBuiltins(CObjectsBase* object) override;
    QSTATUS CallFunction(CObjectsBase* object, const char* name, uint32_t callTag, bool resume,
                         const uintptr_t* values, uint32_t typeWord) override;
    QSTATUS CallFunctionByIndex(CObjectsBase* object, int32_t index, uint32_t callTag, bool keep,
                                const uintptr_t* values, uint32_t typeWord) override;
    QSTATUS AddCommand(int32_t objectIndex, uint8_t kind, int32_t action, int32_t event, int32_t waitTag,
                       int32_t valueA, int32_t valueB, CommandHandle* out) override;
    void BurnCommands(CCommandList* list, int32_t event, int32_t a, int32_t b, int32_t c) override;
    uint32_t AddEffect(CEffectManager* effects, int32_t kind, int32_t objectIndex, int32_t element) override;
    void RemoveEffect(CEffectManager* effects, uint32_t handle) override;
    bool GetFade(uint32_t handle, int32_t* kind, float* value) override;
    bool IsCarried(int32_t objectIndex, int32_t element) override;
    void AddLoadedObject(CObjectsBase* object) override;
    void RemoveLoadedObject(CObjectsBase* object) override;
    bool IsCurrentObject(const CObjectsBase* object) override { return object == current; }
    uint32_t objectSource = 1;            // memory: the world's files map
    uint32_t GetObjectFileSource() override { return objectSource; }
    uint32_t GetTextureSource() override { return 1; }
    int32_t GetChapterCount() override { return chapters; }
    int32_t GetCurrentChapter() override { return currentChapter; }
    CVessaFont* GetTextFont() override { return font; }
    CVessaFont* GetScoreFont() override { return font; }
    CStringsManager* GetStrings() override { return strings; }
    void GetPageArrowSize(float* width, float* height) override
    {
        *width = arrowWidth;
        *height = arrowHeight;
    }
    void DrawPageArrow(int32_t kind, float x, float y, uint32_t alpha, uint32_t flag) override;
    QSTATUS SetCursor(const char* name) override;
    void BeginTransitionShader(const float* rect, float value) override;
    void EndTransitionShader() override;
    // No other manager runs beside the objects here.
    uint32_t AddFade(uint32_t, float, int32_t, int32_t, const CommandHandle*) override { return 0; }
    void RemoveFade(uint32_t) override {}
    void RemovePosition(uint32_t) override {}
    void RemoveRotation(uint32_t) override {}
    void RemoveScaling(uint32_t) override {}
    void RemoveDropTarget(uint32_t) override {}
    CObjectsBase* FindObjectOfKind(int32_t) override { return nullptr; }
    bool IsPopupPending() override { return false; }
    int32_t GetPopupOwner() override { return -1; }
    int32_t GetToolboxOwner() override { return -1; }
    bool GetPopupBandHeight(float*) override { return false; }
    int32_t GetTextBaseIndex() override { return 0; }
    QSTATUS AddObjectSound(int32_t, const char*) override { return QS_OK; }
    void ReleaseObjectSounds(int32_t) override {}
    // A scene of objectCount objects of objectElements elements each (none by default).
    int32_t objectCount = 0;
    int32_t objectElements = -1;
    int32_t GetObjectCount() override { return objectCount; }
    int32_t GetObjectElementCount(int32_t i) override { return i >= 0 && i < objectCount ? objectElements : -1; }

    size_t Count(const std::string& prefix) const;
};

// ---------------------------------------------------------------------------------------------
// A world context on the memory renderer; object files from memory by name.

class CTestObject : public CObjectsBase {
public:
    CTestObject(WorldContext* context, int32_t kind, int32_t index) : CObjectsBase(context, kind, index) {}
};

// What the objects manager asks of the other managers: none of them answers, and the objects of a
// construction table are made by the game's kind table.
class CFakeManagerServices : public CObjectsManagerServices {
public:
    WorldContext* context = nullptr;
    bool IsPopupShown() override { return false; }
    int32_t GetPopupOwner() override { return -1; }
    int32_t GetToolboxOwner() override { return -1; }
    void RenderPopup(int32_t) override {}
    void RenderToolbox(int32_t) override {}
    STutoRestriction GetTutoRestriction() override { return STutoRestriction{0, -1, -1, 0}; }
    int32_t GetTutoState() override { return 0; }
    bool TutoWaitsForAnyAction() override { return false; }
    void CompleteTutoStep() override {}
    void UpdateTutoFade(int32_t) override {}
    void RenderTutoStep(int32_t) override {}
    void UpdateAbuse() override {}
    void RenderAbuse() override {}
    void CountAbuseClick() override {}
    void FlashlightPress(float, float, int32_t) override {}
    void FlashlightMove(float, float, int32_t) override {}
    void AddTouch(float, float, int32_t) override {}
    void GetCursorHotSpot(float* x, float* y) override { *x = *y = 0.0f; }
    void PlayNullClick() override {}
    CObjectsBase* CreateObject(int32_t kind, int32_t objectIndex, int32_t constructValue) override;
};

struct ObjectWorld {
    std::unique_ptr<WorldContext> ctx;
    std::unique_ptr<C3DMath> math;
    CMemEngine* engine = nullptr;
    SharedInfos* shared = nullptr;
    CFakeServices services;
    CFakeManagerServices managerServices;
    std::map<std::u16string, std::vector<uint8_t>> files;

    ObjectWorld(uint16_t width = 1024, uint16_t height = 768);
    ~ObjectWorld();

    // "_raw.full.Win32/Test_object_<index><suffix>"
    static std::u16string FileName(int32_t index, const char16_t* suffix);
    void Put(int32_t index, const char16_t* suffix, const std::vector<uint8_t>& bytes)
    {
        files[FileName(index, suffix)] = bytes;
    }
    // Element-info, drawn and collision models (and modifiers when given) of an object.
    void PutObject(int32_t index, const EIFile& info, const ModelRecipe& model);
    // A loaded object of a kind with its element infos read (not its model).
    std::unique_ptr<CTestObject> MakeObject(int32_t index, int32_t kind = 513);
};
