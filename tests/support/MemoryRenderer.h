// Memory renderer for headless tests: a C3DEngine whose objects keep their vertices, indices and
// ranges in RAM, whose textures keep their pixels, and which records the draw calls and states
// it is asked for. Also a fake clock and a fake audio engine.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "Qualtro3D/3DCamera.h"
#include "Qualtro3D/3DEngine.h"
#include "Qualtro3D/3DObjectIndex.h"
#include "Qualtro3D/3DRendererObject.h"
#include "Qualtro3D/3DShader.h"
#include "Qualtro3D/3DStencilShadow.h"
#include "Qualtro3D/3DTexture.h"
#include "Qualtro3D/3DTimer.h"
#include "Qualtro3D/3DWorld.h"

class CMemEngine;

// Vertex record of every kind but point sprites (which keep none): all the fields.
struct MemVertex {
    C3DVector pos;
    C3DColor diffuse;
    C3DVector2 uv;
    C3DVector normal;
    C3DColor specular;
    C3DVector2 uv2;
};

// One recorded draw.
struct MemDrawCall {
    const C3DObject* object;
    uint32_t range;            // range number drawn
    int32_t material;          // material index of the range
    int32_t primitiveType;
    int32_t startIndex;
    int32_t primitiveCount;
    int32_t cullMode;
    C3DColor color;            // object colour at draw time
    uint32_t renderFlags;
    C3DTexture* textures[4];   // bound stages (per the render flags)
    C3DMatrix matrix;          // object's current matrix at draw time
    size_t callIndex;          // engine calls recorded before it
    float bounds[4];           // x and y extent of the range's vertices before the matrix
                               // (left, top, right, bottom; all 0 without vertices)
};

class CMemObjectIndex : public C3DObjectIndex {
public:
    explicit CMemObjectIndex(WorldContext* context) : C3DObjectIndex(context) { ++s_nLive; }
    ~CMemObjectIndex() override { --s_nLive; }

    QSTATUS Create() override { return m_bFailCreate ? QS_FAIL : QS_OK; }
    QSTATUS Release() override;
    // The indices stay accessible between Lock and Unlock too.
    QSTATUS Init(uint32_t rangeCount, uint32_t indexCount) override;
    void Lock() override { ++m_nLocks; }
    void Unlock(int upload) override { ++m_nUnlocks; }
    QSTATUS OnDisplayRestored(int flag) override
    {
        ++m_nRestored;
        return QS_OK;
    }
    QSTATUS OnDisplayReleased(int flag) override
    {
        ++m_nReleased;
        return QS_OK;
    }

    std::vector<uint8_t> m_indexData;
    int m_nLocks = 0;
    int m_nUnlocks = 0;
    int m_nRestored = 0;
    int m_nReleased = 0;
    bool m_bFailCreate = false;
    static int s_nLive;   // instances alive
};

class CMemObject : public C3DRendererObject {
public:
    CMemObject(WorldContext* context, CMemEngine* engine);
    ~CMemObject() override { --s_nLive; }

    QSTATUS Reset() override;
    QSTATUS Release() override;
    QSTATUS InitConstruct(uint32_t materialCount, uint32_t vertexCount, uint32_t indexCount) override;
    void Lock() override;
    void CommitVertices(int upload) override;
    QSTATUS UploadVertices() override;
    QSTATUS OnDisplayRestored(int flag) override;
    QSTATUS OnDisplayReleased(int flag) override;

    MemVertex* Vertex(uint32_t index) { return index < m_vertices.size() ? &m_vertices[index] : nullptr; }

    CMemEngine* m_pEngine;
    std::vector<MemVertex> m_vertices;
    int m_nLocks = 0;
    int m_nCommits = 0;
    int m_nUploads = 0;
    int m_nOutOfRange = 0;   // vertex accesses outside the vertex array
    int m_nRestored = 0;     // display restore and release calls
    int m_nReleased = 0;
    bool m_bFailDisplay = false;
    static int s_nLive;      // instances alive

protected:
    void BeginDraw(DrawPass pass) override;
    // Records the draw of the entry.
    void DrawEntry(uint32_t range, const C3DMaterialRange& entry, uint32_t material) override;
    // Counts accesses outside the vertex array.
    uint8_t* VertexRecord(uint32_t index) override;
};

class CMemTexture : public C3DTexture {
public:
    explicit CMemTexture(WorldContext* context) : C3DTexture(context) { ++s_nLive; }
    ~CMemTexture() override { --s_nLive; }

    QSTATUS Create() override { return m_bFailCreate ? QS_FAIL : QS_OK; }
    QSTATUS Release() override;
    QSTATUS MakeFromRaw(uint32_t width, uint32_t height, uint32_t bitsPerPixel, const uint8_t* pixels,
                        const char16_t* name) override;
    QSTATUS UpdateFromRaw(uint32_t width, uint32_t height, uint32_t bitsPerPixel, const uint8_t* pixels) override;
    void Bind(uint32_t stage) override { ++m_nBinds; }

    std::vector<uint8_t> m_pixels;
    int m_nUploads = 0;
    int m_nBinds = 0;
    bool m_bFailUpload = false;
    bool m_bFailCreate = false;
    static int s_nLive;   // instances alive
};

class CMemCamera : public C3DCamera {
public:
    explicit CMemCamera(WorldContext* context) : C3DCamera(context) {}

    void SetPerspectiveTransforms() override { ++m_nPerspective; }
    void SetScreenTransforms() override { ++m_nScreen; }
    QSTATUS ApplyGamma() override
    {
        ++m_nGamma;
        return QS_OK;
    }
    QSTATUS SetViewport(int32_t x, int32_t y, int32_t width, int32_t height) override;

    int32_t m_viewport[4] = {0, 0, 0, 0};
    int m_nViewports = 0;
    int m_nPerspective = 0;
    int m_nScreen = 0;
    int m_nGamma = 0;
};

class CMemShader : public C3DShader {
public:
    explicit CMemShader(WorldContext* context) : C3DShader(context) { ++s_nLive; }
    ~CMemShader() override { --s_nLive; }

    QSTATUS Create() override { return m_bFailCreate ? QS_FAIL : QS_OK; }
    void Bind(C3DTexture* texture0, C3DTexture* texture1, C3DTexture* texture2) override
    {
        ++m_nBinds;
        m_bound[0] = texture0;
        m_bound[1] = texture1;
        m_bound[2] = texture2;
    }
    void Unbind() override { ++m_nUnbinds; }
    // Uniforms of a loaded shader are recorded.
    QSTATUS SetFloat(const char* name, float value) override
    {
        if (!m_szName)
            return QS_FAIL;
        m_uniforms[name] = {value};
        return QS_OK;
    }
    QSTATUS SetVector2(const char* name, float x, float y) override
    {
        if (!m_szName)
            return QS_FAIL;
        m_uniforms[name] = {x, y};
        return QS_OK;
    }

    bool m_bFailCreate = false;
    int m_nBinds = 0;
    int m_nUnbinds = 0;
    C3DTexture* m_bound[3] = {nullptr, nullptr, nullptr};
    std::map<std::string, std::vector<float>> m_uniforms;   // last value set per uniform
    static int s_nLive;   // instances alive
};

class CMemStencilShadow : public C3DStencilShadow {
public:
    explicit CMemStencilShadow(WorldContext* context) : C3DStencilShadow(context) { ++s_nLive; }
    ~CMemStencilShadow() override { --s_nLive; }

    QSTATUS Init(uint32_t casterCount, C3DColor shadowColor) override
    {
        return m_bFailInit ? QS_FAIL : C3DStencilShadow::Init(casterCount, shadowColor);
    }

    bool m_bFailInit = false;
    static int s_nLive;   // instances alive
};

// Failures a test can ask the memory renderer for.
struct MemEngineFaults {
    bool failLoad = false;
    bool failBeginScene = false;
    bool failFog = false;
    bool failCreateObject = false;
    bool failCreateIndex = false;
    bool failCreateTexture = false;
    bool failTextureUpload = false;   // new textures refuse their image
    // The step after construction fails, so the engine cannot list what it built.
    bool failObjectReset = false;
    bool failIndexCreateStep = false;
    bool failTextureCreateStep = false;
    bool failShaderCreateStep = false;
    bool failShadowInit = false;
    bool noStencil = false;       // the stencil modes are refused
    bool shaders = false;         // the renderer runs shader programs
    bool screenShaders = false;   // the renderer reports screen-shader support
};

class CMemEngine : public C3DEngine {
public:
    explicit CMemEngine(WorldContext* context) : C3DEngine(context) {}
    ~CMemEngine() override;

    QSTATUS Load(void* window) override;
    QSTATUS Release() override;
    QSTATUS SetLight(int32_t index) override;
    QSTATUS PointSpriteInit() override;
    QSTATUS FogingInit() override;
    QSTATUS SetSrcBlend(uint32_t index) override;
    QSTATUS SetDestBlend(uint32_t index) override;
    QSTATUS SetDepthFunc(uint32_t index) override;
    QSTATUS SetAlphaFunc(uint32_t function, uint32_t reference) override;
    QSTATUS SetColorWriteMask(bool alpha, bool red, bool green, bool blue) override;
    QSTATUS BeginScene() override;
    QSTATUS EndScene() override;
    void SetPresentImmediate(bool immediate) override
    {
        Record(std::string("SetPresentImmediate ") + (immediate ? "1" : "0"));
        C3DEngine::SetPresentImmediate(immediate);
    }
    QSTATUS ClearAll() override;
    QSTATUS Clear(bool target, bool depth, bool stencil) override;
    C3DObject* CreateObject(uint32_t createFlags, uint32_t renderFlags) override;
    C3DObjectIndex* CreateObjectIndex(uint32_t indexCount, uint32_t type) override;
    C3DTexture* CreateTexture(uint32_t flags, uint32_t type) override;
    C3DShader* CreateShader(uint32_t flags) override;
    C3DStencilShadow* CreateStencilShadow(uint32_t casterCount, C3DColor shadowColor) override;
    QSTATUS IsStencilSupported() override { return QS_OK; }
    QSTATUS SetStencilMode(uint32_t mode) override
    {
        Record("SetStencilMode " + std::to_string(mode));
        return m_faults.noStencil ? QS_FAIL : QS_OK;
    }
    QSTATUS IsShaderSupported() override { return m_faults.shaders ? QS_OK : QS_FAIL; }
    QSTATUS IsScreenShaderSupported() override { return m_faults.screenShaders ? QS_OK : QS_FAIL; }

    // Recording
    void Record(const std::string& call) { m_calls.push_back(call); }
    size_t CountCalls(const std::string& prefix) const;
    void ClearRecords()
    {
        m_calls.clear();
        m_draws.clear();
    }

    CMemCamera* Camera() const { return static_cast<CMemCamera*>(m_pCamera); }

    std::vector<std::string> m_calls;    // "BeginScene", "SetLight 0", "SetSrcBlend 5", ...
    std::vector<MemDrawCall> m_draws;
    MemEngineFaults m_faults;
    int m_nScenes = 0;
    bool m_bInScene = false;
    std::vector<bool> m_presentedImmediately;   // per frame ended, whether it was presented without waiting

    // Live engines (to reach the one a world created).
    static CMemEngine* s_pLast;
};

// Registration of the memory renderer as a renderer module with the given id (the id then goes
// to ValidPlatform). Faults set here apply to the engines that module creates.
QSTATUS RegisterModule3D_Memory(ModuleSlots* slots, uint32_t id = 7);
extern MemEngineFaults g_memModuleFaults;
// Registers a test module of the given kind; each kind keeps its own descriptor rows (by id & 15).
QSTATUS RegisterTestModule(uint32_t kind, ModuleSlots* slots, ModuleDescriptor* rows, const ModuleDescriptor& row,
                           CRoot* (*create)(WorldContext*));
extern bool g_memModuleFailCreate;   // the create function returns NULL

// ---------------------------------------------------------------------------------------------
// Fake clock

class FakeClock {
public:
    FakeClock();    // installs itself
    ~FakeClock();   // restores the previous clock

    static uint64_t s_counter;
    static uint64_t s_frequency;
    static uint32_t s_ticks;
    static bool s_failCounter;
    static bool s_failFrequency;

    void Advance(uint64_t counts) { s_counter += counts; }

private:
    const QEngineClock* m_previous;
};

// ---------------------------------------------------------------------------------------------
// Fake audio engine (and the same shape for input and network)

class CFakeEngine : public CEngineBase {
public:
    explicit CFakeEngine(WorldContext* context) : m_pContext(context) { ++s_nCreated; }
    ~CFakeEngine() override { ++s_nDeleted; }

    QSTATUS Load(void* window) override
    {
        ++m_nLoads;
        return s_bFailLoad ? QS_FAIL : QS_OK;
    }
    QSTATUS Release() override
    {
        ++s_nReleased;
        return QS_OK;
    }

    WorldContext* m_pContext;
    int m_nLoads = 0;

    static bool s_bFailLoad;
    static bool s_bFailCreate;
    static int s_nCreated;
    static int s_nDeleted;
    static int s_nReleased;
    static void ResetCounters()
    {
        s_nCreated = s_nDeleted = s_nReleased = 0;
        s_bFailLoad = s_bFailCreate = false;
    }
};

QSTATUS RegisterModuleAudio_Fake(ModuleSlots* slots, uint32_t id = 2);
// The same fake engine registered as the input module.
QSTATUS RegisterModuleInput_Fake(ModuleSlots* slots, uint32_t id = 3);
