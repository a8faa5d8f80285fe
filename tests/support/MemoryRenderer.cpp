/*
 * Runs a rendering engine without a display: vertices, indices and pixels stay in vectors, each
 * drawn range becomes a MemDrawCall in m_draws, and state calls become text in a log. The Create
 * methods consult m_faults, pass some of the flags on to the new resource, and then give it to the
 * base through an Add method. The module factory fills m_faults from g_memModuleFaults and
 * publishes the engine in s_pLast. The rest registers this engine and a fake audio and input
 * engine as modules, and swaps the engine clock for one that tests set by hand.
 */
#include "tests/support/MemoryRenderer.h"

#include <cstddef>
#include <cstring>
#include <new>

#include "Qualtro3D/3DMath.h"
#include "QualtroUtils/RegisterModules.h"

int CMemObjectIndex::s_nLive = 0;
int CMemObject::s_nLive = 0;
int CMemTexture::s_nLive = 0;
int CMemShader::s_nLive = 0;
int CMemStencilShadow::s_nLive = 0;

// ---------------------------------------------------------------------------------------------
// Index buffer

QSTATUS CMemObjectIndex::Release()
{
    // m_pIndices points into this vector, so the two are cleared together.
    m_indexData.clear();
    m_pIndices = nullptr;
    return C3DObjectIndex::Release();
}

QSTATUS CMemObjectIndex::Init(uint32_t rangeCount, uint32_t indexCount)
{
    QSTATUS status = C3DObjectIndex::Init(rangeCount, indexCount);
    if (QFailed(status))
        return status;
    // Sized by the index width: 6 indices of 2 bytes take 12 bytes, all zero. With no indices the
    // pointer is null.
    m_indexData.assign((size_t)indexCount * GetIndexWidth(), 0);
    m_pIndices = m_indexData.empty() ? nullptr : m_indexData.data();
    return QS_OK;
}

// ---------------------------------------------------------------------------------------------
// Object

// Every field of MemVertex, at its place in the record.
static const SVertexLayout kMemLayout = {sizeof(MemVertex), offsetof(MemVertex, normal), offsetof(MemVertex, diffuse),
                                         offsetof(MemVertex, specular), offsetof(MemVertex, uv),
                                         offsetof(MemVertex, uv2), 0};
// kMemLayout is given no offset for pos, so the position has to sit at offset 0.
static_assert(offsetof(MemVertex, pos) == 0, "the position leads the record");

CMemObject::CMemObject(WorldContext* context, CMemEngine* engine)
    : C3DRendererObject(context, kMemLayout), m_pEngine(engine)
{
    ++s_nLive;
}

QSTATUS CMemObject::Reset()
{
    // Asks the engine at each call instead of keeping a copy, so a test can switch the fault on
    // after the object exists.
    if (m_pEngine && m_pEngine->m_faults.failObjectReset)
        return QS_FAIL;
    return C3DRendererObject::Reset();
}

QSTATUS CMemObject::OnDisplayRestored(int flag)
{
    // Counted before the fault is looked at, so failed notices are included.
    ++m_nRestored;
    return m_bFailDisplay ? QS_FAIL : QS_OK;
}

QSTATUS CMemObject::OnDisplayReleased(int flag)
{
    ++m_nReleased;
    return m_bFailDisplay ? QS_FAIL : QS_OK;
}

QSTATUS CMemObject::Release()
{
    QSTATUS status = C3DRendererObject::Release();
    // The vertices go only once the base has released; after a refused release the object still
    // has its data.
    if (QSucceeded(status)) {
        m_vertices.clear();
        m_pVertices = nullptr;
    }
    return status;
}

QSTATUS CMemObject::InitConstruct(uint32_t materialCount, uint32_t vertexCount, uint32_t indexCount)
{
    // Dropped before the base runs, so a failed construction leaves no old vertices behind and
    // m_pVertices is null.
    m_vertices.clear();
    m_pVertices = nullptr;
    QSTATUS status = C3DRendererObject::InitConstruct(materialCount, vertexCount, indexCount);
    if (QFailed(status))
        return status;
    if (m_nCreateFlags & OBJCREATE_POINTSPRITE)
        return QS_OK;  // the point-sprite kind stores no vertices
    MemVertex zero;
    // Clears the whole record including any padding, so every new vertex starts with the same
    // bytes.
    std::memset(&zero, 0, sizeof(zero));
    m_vertices.assign(vertexCount, zero);
    m_pVertices = m_vertices.empty() ? nullptr : reinterpret_cast<uint8_t*>(m_vertices.data());
    return QS_OK;
}

void CMemObject::Lock()
{
    ++m_nLocks;
    C3DRendererObject::Lock();
}

// Also ends the lock on the index buffer, when there is one, with the same upload choice.
void CMemObject::CommitVertices(int upload)
{
    ++m_nCommits;
    C3DRendererObject::CommitVertices(upload);
    if (m_pIndex)
        m_pIndex->Unlock(upload);
}

QSTATUS CMemObject::UploadVertices()
{
    ++m_nUploads;
    return QS_OK;
}

// Passes a null from the base on to the caller and counts it, so a test can find accesses that had
// no record.
uint8_t* CMemObject::VertexRecord(uint32_t index)
{
    uint8_t* record = C3DRendererObject::VertexRecord(index);
    if (!record)
        ++m_nOutOfRange;
    return record;
}

// The geometry pass never sets shader constants; other passes do so only for objects drawn with
// OBJRENDER_STATES.
void CMemObject::BeginDraw(DrawPass pass)
{
    if (pass != DRAW_GEOMETRY && (m_nRenderFlags & OBJRENDER_STATES))
        SetShaderConstants();
}

// Takes a snapshot of the draw: colour, flags and matrix are copied, so later changes to the
// object do not alter the record. The object and its textures are kept as pointers only.
void CMemObject::DrawEntry(uint32_t range, const C3DMaterialRange& entry, uint32_t material)
{
    if (!m_pEngine)
        return;
    MemDrawCall call;
    // Leaves the texture slots null for stages whose render flag is off, and the bounds at zero
    // when no vertex is read.
    std::memset(&call, 0, sizeof(call));
    call.object = this;
    call.range = range;
    call.material = (int32_t)material;
    call.primitiveType = entry.nPrimitiveType;
    call.startIndex = entry.nStartIndex;
    call.primitiveCount = entry.nPrimitiveCount;
    call.cullMode = entry.nCullMode;
    call.color = m_color;
    call.renderFlags = m_nRenderFlags;
    if (m_nRenderFlags & OBJRENDER_TEXTURE0)
        call.textures[0] = GetTexture(material, 0);
    if (m_nRenderFlags & OBJRENDER_TEXTURES123)
        for (uint32_t s = 1; s < 4; ++s)
            call.textures[s] = GetTexture(material, s);
    if (m_pMatrix)
        call.matrix = *m_pMatrix;
    else
        MatrixIdentity(&call.matrix);
    // The length of the call log places the draw among the state calls: a value of 5 means five
    // entries were logged before it.
    call.callIndex = m_pEngine->m_calls.size();
    bool first = true;
    // Walks the entry's vertices, 4 to 7 for base 4 and count 4. A negative base reads none, and a
    // missing record ends the walk with the bounds found so far.
    for (int32_t v = entry.nBaseVertex; v >= 0 && v < entry.nBaseVertex + entry.nVertexCount; v++) {
        const MemVertex* vertex = Vertex((uint32_t)v);
        if (!vertex)
            break;
        const float x = vertex->pos.x, y = vertex->pos.y;
        // The bounds are least x, least y, greatest x, greatest y, in vertex coordinates without
        // the matrix. The first vertex sets all four; otherwise the zeroed start would count as a
        // point, and x values of 10 and 20 would give a least x of 0.
        call.bounds[0] = first || x < call.bounds[0] ? x : call.bounds[0];
        call.bounds[1] = first || y < call.bounds[1] ? y : call.bounds[1];
        call.bounds[2] = first || x > call.bounds[2] ? x : call.bounds[2];
        call.bounds[3] = first || y > call.bounds[3] ? y : call.bounds[3];
        first = false;
    }
    m_pEngine->m_draws.push_back(call);
}

// ---------------------------------------------------------------------------------------------
// Texture

QSTATUS CMemTexture::Release()
{
    m_pixels.clear();
    return C3DTexture::Release();
}

QSTATUS CMemTexture::MakeFromRaw(uint32_t width, uint32_t height, uint32_t bitsPerPixel, const uint8_t* pixels,
                                 const char16_t* name)
{
    // The fault refuses before anything changes, so the earlier pixels and size remain.
    if (m_bFailUpload)
        return QS_FAIL;
    // The base's answer is not used; the size and depth are written after it, so the values given
    // here are the ones that stay.
    C3DTexture::MakeFromRaw(width, height, bitsPerPixel, pixels, name);
    m_nWidth = (uint16_t)width;
    m_nHeight = (uint16_t)height;
    m_nBitsPerPixel = (uint8_t)bitsPerPixel;
    size_t size = (size_t)width * height * (bitsPerPixel / 8);
    // Null pixels still make a texture of that size with an empty pixel store, and it counts as an
    // upload.
    if (pixels && size)
        m_pixels.assign(pixels, pixels + size);
    else
        m_pixels.clear();
    ++m_nUploads;
    return QS_OK;
}

QSTATUS CMemTexture::UpdateFromRaw(uint32_t width, uint32_t height, uint32_t bitsPerPixel, const uint8_t* pixels)
{
    // An update must match the present size, but it may change the bit depth.
    if (width != m_nWidth || height != m_nHeight || !pixels)
        return QS_FAIL;
    // Rows are taken as tightly packed: 4 by 4 at 24 bits is 48 bytes, which the caller must
    // supply.
    size_t size = (size_t)width * height * (bitsPerPixel / 8);
    m_pixels.assign(pixels, pixels + size);
    m_nBitsPerPixel = (uint8_t)bitsPerPixel;
    ++m_nUploads;
    return QS_OK;
}

// ---------------------------------------------------------------------------------------------
// Camera

QSTATUS CMemCamera::SetViewport(int32_t x, int32_t y, int32_t width, int32_t height)
{
    // The rectangle is stored as given, without clamping. The counter below shows repeated calls
    // that set the same values.
    m_viewport[0] = x;
    m_viewport[1] = y;
    m_viewport[2] = width;
    m_viewport[3] = height;
    ++m_nViewports;
    return QS_OK;
}

// ---------------------------------------------------------------------------------------------
// Engine

CMemEngine* CMemEngine::s_pLast = nullptr;

CMemEngine::~CMemEngine()
{
    delete m_pCamera;
    // Cleared because the base destructor runs after this one and must not see a deleted camera.
    m_pCamera = nullptr;
    if (s_pLast == this)
        s_pLast = nullptr;
}

// A number at the end is matched as text too: "SetLight 1" also counts "SetLight 10".
size_t CMemEngine::CountCalls(const std::string& prefix) const
{
    size_t n = 0;
    for (const std::string& c : m_calls)
        if (c.compare(0, prefix.size(), prefix) == 0)
            ++n;
    return n;
}

QSTATUS CMemEngine::Load(void* window)
{
    Record("Load");
    C3DEngine::Load(window);
    // The asked-for failure comes after the base has loaded but before a camera exists or the
    // texture limits are set.
    if (m_faults.failLoad)
        return QS_FAIL;
    // Made once; loading again keeps the same camera, which the destructor deletes.
    if (!m_pCamera)
        m_pCamera = new CMemCamera(m_pContext);
    if (m_pContext) {
        m_pContext->m_nMaxTextureWidth = 4096;
        m_pContext->m_nMaxTextureHeight = 4096;
    }
    return QS_OK;
}

QSTATUS CMemEngine::Release()
{
    Record("Release");
    return C3DEngine::Release();
}

QSTATUS CMemEngine::SetLight(int32_t index)
{
    Record("SetLight " + std::to_string(index));
    return QS_OK;
}

QSTATUS CMemEngine::PointSpriteInit()
{
    Record("PointSpriteInit");
    return QS_OK;
}

QSTATUS CMemEngine::FogingInit()
{
    Record("FogingInit");
    return m_faults.failFog ? QS_FAIL : QS_OK;
}

QSTATUS CMemEngine::SetSrcBlend(uint32_t index)
{
    // The index is logged as passed, with no translation to a blend mode.
    Record("SetSrcBlend " + std::to_string(index));
    return QS_OK;
}

QSTATUS CMemEngine::SetDestBlend(uint32_t index)
{
    Record("SetDestBlend " + std::to_string(index));
    return QS_OK;
}

QSTATUS CMemEngine::SetDepthFunc(uint32_t index)
{
    Record("SetDepthFunc " + std::to_string(index));
    return QS_OK;
}

QSTATUS CMemEngine::SetAlphaFunc(uint32_t function, uint32_t reference)
{
    // Function first, then reference: 5 and 128 give "SetAlphaFunc 5 128".
    Record("SetAlphaFunc " + std::to_string(function) + " " + std::to_string(reference));
    return QS_OK;
}

QSTATUS CMemEngine::SetColorWriteMask(bool alpha, bool red, bool green, bool blue)
{
    // One digit per channel in the order alpha, red, green, blue: everything but alpha is
    // "SetColorWriteMask 0111".
    Record(std::string("SetColorWriteMask ") + (alpha ? "1" : "0") + (red ? "1" : "0") + (green ? "1" : "0") +
           (blue ? "1" : "0"));
    return QS_OK;
}

QSTATUS CMemEngine::BeginScene()
{
    Record("BeginScene");
    // A failed begin is in the log but leaves m_bInScene as it was.
    if (m_faults.failBeginScene)
        return QS_FAIL;
    m_bInScene = true;
    return QS_OK;
}

QSTATUS CMemEngine::EndScene()
{
    Record("EndScene");
    m_bInScene = false;
    ++m_nScenes;
    // One entry per EndScene, so entry n tells how scene n, counted from 0, was presented.
    m_presentedImmediately.push_back(IsPresentImmediate());
    return QS_OK;
}

QSTATUS CMemEngine::ClearAll()
{
    Record("ClearAll");
    return QS_OK;
}

QSTATUS CMemEngine::Clear(bool target, bool depth, bool stencil)
{
    // The digits stand for target, depth and stencil: clearing the first two gives "Clear 110".
    Record(std::string("Clear ") + (target ? "1" : "0") + (depth ? "1" : "0") + (stencil ? "1" : "0"));
    return QS_OK;
}

C3DObject* CMemEngine::CreateObject(uint32_t createFlags, uint32_t renderFlags)
{
    if (m_faults.failCreateObject)
        return nullptr;
    // At least one of the four kinds must be asked for; flags without any are refused before
    // anything is allocated.
    if (!(createFlags & (OBJCREATE_NORMAL | OBJCREATE_MULTITEXTURE | OBJCREATE_POINTSPRITE | OBJCREATE_SCREEN)))
        return nullptr;
    CMemObject* object = new (std::nothrow) CMemObject(m_pContext, this);
    if (!object)
        return nullptr;
    if (QFailed(AddObject(object, createFlags, renderFlags)))
        return nullptr;
    return object;
}

C3DObjectIndex* CMemEngine::CreateObjectIndex(uint32_t indexCount, uint32_t type)
{
    // failCreateIndex refuses here, before allocation, while failIndexCreateStep below is handed
    // to the buffer itself. A type other than the two index widths is refused as well.
    if (m_faults.failCreateIndex || (type != INDEX_TYPE_16 && type != INDEX_TYPE_32))
        return nullptr;
    CMemObjectIndex* index = new (std::nothrow) CMemObjectIndex(m_pContext);
    if (!index)
        return nullptr;
    // Set before AddObjectIndex, so the flag is in place for whatever that call runs on the
    // buffer.
    index->m_bFailCreate = m_faults.failIndexCreateStep;
    if (QFailed(AddObjectIndex(index, indexCount, type)))
        return nullptr;
    return index;
}

C3DTexture* CMemEngine::CreateTexture(uint32_t flags, uint32_t type)
{
    if (m_faults.failCreateTexture)
        return nullptr;
    CMemTexture* texture = new (std::nothrow) CMemTexture(m_pContext);
    if (!texture)
        return nullptr;
    // Copied when the texture is made: changing the engine's fault later affects new textures
    // only.
    texture->m_bFailUpload = m_faults.failTextureUpload;
    texture->m_bFailCreate = m_faults.failTextureCreateStep;
    if (QFailed(AddTexture(texture, flags, type)))
        return nullptr;
    return texture;
}

C3DShader* CMemEngine::CreateShader(uint32_t flags)
{
    CMemShader* shader = new (std::nothrow) CMemShader(m_pContext);
    if (!shader)
        return nullptr;
    // As with textures, the flag has to be set before the shader is added.
    shader->m_bFailCreate = m_faults.failShaderCreateStep;
    if (QFailed(AddShader(shader, flags)))
        return nullptr;
    return shader;
}

C3DStencilShadow* CMemEngine::CreateStencilShadow(uint32_t casterCount, C3DColor shadowColor)
{
    CMemStencilShadow* shadow = new (std::nothrow) CMemStencilShadow(m_pContext);
    if (!shadow)
        return nullptr;
    shadow->m_bFailInit = m_faults.failShadowInit;
    if (QFailed(AddStencilShadow(shadow, casterCount, shadowColor)))
        return nullptr;
    return shadow;
}

// ---------------------------------------------------------------------------------------------
// Modules

MemEngineFaults g_memModuleFaults;
// Makes the module factory answer null, as if no engine could be made.
bool g_memModuleFailCreate = false;

static const ModuleDescriptor s_memDescriptor = {7, u"MEM", u"Memory renderer", 0x10000, 0x01000100};

static CRoot* CreateModule3D_Memory(WorldContext* context)
{
    if (g_memModuleFailCreate)
        return nullptr;
    CMemEngine* engine = new (std::nothrow) CMemEngine(context);
    if (engine) {
        // The engine gets its own copy. Changing g_memModuleFaults afterwards affects the next
        // engine; for this one a test changes m_faults.
        engine->m_faults = g_memModuleFaults;
        CMemEngine::s_pLast = engine;
    }
    return engine;
}

QSTATUS RegisterTestModule(uint32_t kind, ModuleSlots* slots, ModuleDescriptor* rows, const ModuleDescriptor& row,
                           CRoot* (*create)(WorldContext*))
{
    // The caller's array needs 16 rows. The low four bits of the id pick the row, so ids 2 and 18
    // share row 2 and the later registration overwrites the earlier.
    ModuleDescriptor* d = &rows[row.m_nId & 15];
    *d = row;
    return RegisterEngineModule((int)kind, slots, d, create);
}

QSTATUS RegisterModule3D_Memory(ModuleSlots* slots, uint32_t id)
{
    static ModuleDescriptor descriptors[16];
    // A copy of the template with only the id changed, so the same engine can be registered under
    // several ids.
    ModuleDescriptor row = s_memDescriptor;
    row.m_nId = id;
    return RegisterTestModule(MODULE_3D, slots, descriptors, row, CreateModule3D_Memory);
}

bool CFakeEngine::s_bFailLoad = false;
bool CFakeEngine::s_bFailCreate = false;
int CFakeEngine::s_nCreated = 0;
int CFakeEngine::s_nDeleted = 0;
int CFakeEngine::s_nReleased = 0;

// The fake engine serves as both the audio and the input engine.
static CRoot* CreateModule_Fake(WorldContext* context)
{
    // One flag covers both kinds: while it is set, neither the fake audio nor the fake input
    // engine can be made.
    if (CFakeEngine::s_bFailCreate)
        return nullptr;
    return new (std::nothrow) CFakeEngine(context);
}

QSTATUS RegisterModuleAudio_Fake(ModuleSlots* slots, uint32_t id)
{
    static ModuleDescriptor descriptors[16];
    return RegisterTestModule(MODULE_AUDIO, slots, descriptors,
                              {id, u"FAKE", u"Fake audio", 0x10000, 0x02000000}, CreateModule_Fake);
}

QSTATUS RegisterModuleInput_Fake(ModuleSlots* slots, uint32_t id)
{
    // Separate from the array of the audio function, so the same id can be used for both kinds
    // without one row overwriting the other.
    static ModuleDescriptor descriptors[16];
    return RegisterTestModule(MODULE_INPUT, slots, descriptors,
                              {id, u"FAKE", u"Fake input", 0x10000, 0x03000000}, CreateModule_Fake);
}

// ---------------------------------------------------------------------------------------------
// Fake clock

uint64_t FakeClock::s_counter = 0;
// Three counts per microsecond: moving s_counter by 3000 advances the time by one millisecond.
uint64_t FakeClock::s_frequency = 3000000;
uint32_t FakeClock::s_ticks = 0;
bool FakeClock::s_failCounter = false;
bool FakeClock::s_failFrequency = false;

static bool FakeQueryCounter(uint64_t* value)
{
    // A failed query leaves the caller's value untouched.
    if (FakeClock::s_failCounter)
        return false;
    *value = FakeClock::s_counter;
    return true;
}

static bool FakeQueryFrequency(uint64_t* value)
{
    if (FakeClock::s_failFrequency)
        return false;
    *value = FakeClock::s_frequency;
    return true;
}

static uint32_t FakeTickCount()
{
    return FakeClock::s_ticks;
}

// The functions read the static fields at each call, so a test moves time just by assigning to
// them.
static const QEngineClock s_fakeClock = {FakeQueryCounter, FakeQueryFrequency, FakeTickCount};

// Resets every field before installing the clock, so times and failures set by an earlier test do
// not carry over.
FakeClock::FakeClock()
{
    s_counter = 0;
    s_frequency = 3000000;
    s_ticks = 0;
    s_failCounter = false;
    s_failFrequency = false;
    m_previous = SetEngineClock(&s_fakeClock);
}

FakeClock::~FakeClock()
{
    // Puts back the clock found at construction, passing null if that was the platform's. Nested
    // fakes must therefore end in reverse order; the inner one restores the clock pointer but not
    // the field values it reset.
    SetEngineClock(m_previous == PlatformClock() ? nullptr : m_previous);
}
