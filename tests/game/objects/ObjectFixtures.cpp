/*
 * Builds object files in memory and stands in for the managers that game objects call, so objects
 * can be loaded and driven without disk files or the real managers. ObjectWorld's constructor ties
 * a WorldContext to a memory engine, the shared infos and the two fake services, and points the
 * built-in file lookup at FindTestFile, which reads the files map of the world held in
 * g_pObjectWorld. A test puts bytes into that map first; MakeObject then loads an object that
 * finds them by name. Script, command, effect and drawing requests are logged in order in calls,
 * which Count searches by prefix.
 */
#include "tests/game/objects/ObjectFixtures.h"

#include <algorithm>

#include "HiddenObjects/src.v3/core/SharedInfos.h"
#include "HiddenObjects/src.v3/objects/ObjectsManager.h"
#include "HiddenObjects/src.v3/world/ObjectKinds.h"
#include "Qualtro3D/3DMath.h"
#include "Qualtro3D/3DObjectRaw.h"
#include "Qualtro3D/3DTimer.h"
#include "QualtroUtils/ChunkSync.h"
#include "QualtroUtils/UtilsFile.h"
#include "QualtroUtils/UtilsStream.h"
#include "QualtroUtils/UtilsString.h"
#include "tests/support/MemoryRenderer.h"

// ---------------------------------------------------------------------------------------------
// Models

std::vector<uint8_t> WriteModel(WorldContext* ctx, const ModelRecipe& recipe)
{
    C3DObjectRaw raw(ctx);
    const float h = recipe.halfSize;
    // Two triangles that share the diagonal from (-h, -h) to (h, h). The texture coordinate of a
    // corner follows from its sign: with h = 10, x = -10 gives 0 and x = 10 gives 1.
    const float quad[6][2] = {{-h, -h}, {h, -h}, {h, h}, {-h, -h}, {h, h}, {-h, h}};
    for (uint32_t s = 0; s < recipe.subObjects; s++) {
        const std::string name = "sub" + std::to_string(s);
        raw.AddSubMeshes(1, PRIM_TRIANGLELIST, 0, nullptr, name.c_str());
    }
    for (uint32_t s = 0; s < recipe.subObjects; s++)
        for (const auto& v : quad)
            raw.AddVertex(s, v[0], v[1], 0.0f, 0xFFFFFFFFu, v[0] < 0 ? 0.0f : 1.0f, v[1] < 0 ? 0.0f : 1.0f, 0, 0, -1,
                          0xFF000000u);
    for (uint32_t s = 0; s < recipe.subObjects && !recipe.texture.empty(); s++)
        raw.SetSubMeshTexture(s, recipe.texture.c_str(), 0, 0);
    raw.BuildRanges();
    C3DObjectRawMesh* m = raw.GetMesh();
    // The parent links go straight into the ranges, so this has to follow BuildRanges. A parents
    // list shorter than subObjects leaves the remaining ranges as they were built.
    for (uint32_t s = 0; m && s < recipe.subObjects && s < recipe.parents.size(); s++)
        m->pRanges[s].nLinkedMaterial = recipe.parents[s];
    CStreamStatic out(STREAM_MEMORY | STREAM_GROW | STREAM_WRITE, nullptr, 0, 0);
    out.Open();
    std::vector<uint8_t> bytes;
    // The bytes are copied out while the stream is still open. Without a mesh, or when the write
    // fails, the result is an empty vector, which is the caller's only sign of failure.
    if (m && QSucceeded(raw.WriteStream(&out, RAW3DX_ALL)))
        bytes.assign(out.GetBuffer(), out.GetBuffer() + out.GetSize());
    out.Close();
    raw.Release();
    return bytes;
}

// ---------------------------------------------------------------------------------------------
// Managers

CFakeServices::~CFakeServices() {}

QSTATUS CFakeScript::RunFile(const char16_t* name)
{
    // Logged before the failure switch is looked at, so a test also sees attempts that were made
    // to fail.
    m_pServices->calls.push_back("RunScriptFile " + QUtf16ToUtf8(name));
    if (m_pServices->failRunScript)
        return QS_FAIL;
    m_bLoaded = 1;
    return QS_OK;
}

QSTATUS CFakeScript::Reset()
{
    m_pServices->calls.push_back("ResetScript");
    m_bLoaded = 0;
    // The value goes back to zero here, so after a reset it can only return through
    // LoadSynchronized.
    m_nSynchronized = 0;
    return QS_OK;
}

QSTATUS CFakeScript::SaveSynchronized(CChunk* chunk)
{
    // The flag sets the direction: the same U32 call stores the field here and fills it in
    // LoadSynchronized, so both must handle the same fields in the same order.
    CChunkSync sync(chunk, true);
    return sync.U32(m_nSynchronized) ? QS_OK : QS_FAIL;
}

QSTATUS CFakeScript::LoadSynchronized(CChunk* chunk)
{
    CChunkSync sync(chunk, false);
    return sync.U32(m_nSynchronized) ? QS_OK : QS_FAIL;
}

CScriptBase* CFakeServices::CreateScript(CObjectsBase* object)
{
    calls.push_back("CreateScript");
    if (failCreateScript)
        return nullptr;
    // The services keep ownership and the object gets a bare pointer. DeleteScript only logs, so
    // the script stays alive until the services are destroyed and a test can still inspect it
    // afterwards.
    scripts.push_back(std::make_unique<CFakeScript>(context, this));
    return scripts.back().get();
}

void CFakeServices::DeleteScript(CScriptBase* script)
{
    calls.push_back("DeleteScript");
}

QSTATUS CFakeServices::RegisterBuiltins(CObjectsBase* object)
{
    calls.push_back("RegisterBuiltins");
    return failRegister ? QS_FAIL : QS_OK;
}

QSTATUS CFakeServices::CallFunction(CObjectsBase* object, const char* name, uint32_t callTag, bool resume,
                                    const uintptr_t* values, uint32_t typeWord)
{
    calls.push_back(std::string("Call ") + name);
    // For object 3 and OnReceiveMessage, calls gets "Call OnReceiveMessage" and events gets "3
    // OnReceiveMessage".
    events.push_back(std::to_string(object->m_nObjectIndex) + " " + name);
    if (std::string(name) == "OnReceiveMessage" && values) {
        // The message text is taken from the second value, so a caller that delivers a message
        // must pass at least two.
        messages.push_back((const char*)values[1]);
        if (postOnDelivery) {
            CObjectsBase* target = postOnDelivery;
            // Cleared before posting, so one setting posts one message; otherwise each delivery of
            // "again" could post the next.
            postOnDelivery = nullptr;
            target->PostObjectMessage(StrDuplicateA("again"), 0, 0);
        }
    }
    return failCall ? QS_FAIL : QS_OK;
}

QSTATUS CFakeServices::CallFunctionByIndex(CObjectsBase* object, int32_t index, uint32_t callTag, bool keep,
                                           const uintptr_t* values, uint32_t typeWord)
{
    calls.push_back("CallIndex " + std::to_string(index));
    return failCall ? QS_FAIL : QS_OK;
}

QSTATUS CFakeServices::AddCommand(int32_t objectIndex, uint8_t kind, int32_t action, int32_t event, int32_t waitTag,
                                  int32_t valueA, int32_t valueB, CommandHandle* out)
{
    calls.push_back("AddCommand " + std::to_string(action));
    *out = {action, (int32_t)nextHandle++, 0x1234, valueA, valueB};
    return QS_OK;
}

void CFakeServices::BurnCommands(CCommandList* list, int32_t event, int32_t a, int32_t b, int32_t c)
{
    calls.push_back("Burn " + std::to_string(b));
}

uint32_t CFakeServices::AddEffect(CEffectManager* effects, int32_t kind, int32_t objectIndex, int32_t element)
{
    calls.push_back("AddEffect " + std::to_string(kind) + " " + std::to_string(element));
    // The counter is shared with AddCommand and starts at 1: a command added first gets 1 and an
    // effect added next gets 2.
    return nextHandle++;
}

void CFakeServices::RemoveEffect(CEffectManager* effects, uint32_t handle)
{
    calls.push_back("RemoveEffect");
}

bool CFakeServices::GetFade(uint32_t handle, int32_t* kind, float* value)
{
    // For an unknown handle the two outputs are left untouched, so callers must test the result
    // before using them.
    auto it = fades.find(handle);
    if (it == fades.end())
        return false;
    *kind = it->second.first;
    *value = it->second.second;
    return true;
}

bool CFakeServices::IsCarried(int32_t objectIndex, int32_t element)
{
    return std::find(carried.begin(), carried.end(), std::make_pair(objectIndex, element)) != carried.end();
}

void CFakeServices::AddLoadedObject(CObjectsBase* object)
{
    calls.push_back("AddLoadedObject");
    if (objectsManager)
        objectsManager->AddLoadedObject(object);
}

void CFakeServices::RemoveLoadedObject(CObjectsBase* object)
{
    calls.push_back("RemoveLoadedObject");
    if (objectsManager)
        objectsManager->RemoveLoadedObject(object);
}

void CFakeServices::DrawPageArrow(int32_t kind, float x, float y, uint32_t alpha, uint32_t flag)
{
    calls.push_back("Arrow " + std::to_string(kind));
}

QSTATUS CFakeServices::SetCursor(const char* name)
{
    calls.push_back(std::string("Cursor ") + (name ? name : ""));
    return QS_OK;
}

void CFakeServices::BeginTransitionShader(const float* rect, float value)
{
    calls.push_back("BeginTransition");
}

void CFakeServices::EndTransitionShader()
{
    calls.push_back("EndTransition");
}

size_t CFakeServices::Count(const std::string& prefix) const
{
    // The prefix is matched literally: "Call " finds "Call OnReceiveMessage" but not "CallIndex
    // 2", while "Call" finds both. "Arrow 1" also counts "Arrow 10", and an empty prefix counts
    // the whole log.
    return (size_t)std::count_if(calls.begin(), calls.end(),
                                 [&](const std::string& c) { return c.compare(0, prefix.size(), prefix) == 0; });
}

// ---------------------------------------------------------------------------------------------
// World

static ObjectWorld* g_pObjectWorld = nullptr;

// Installed as a plain function pointer without a world argument, which is why the world is
// reached through the static pointer. The entry points into the map's own bytes, so a file must
// not be replaced or removed while a reader still uses it.
static QSTATUS FindTestFile(const char16_t* name, BuiltInEntry* out)
{
    if (!g_pObjectWorld)
        return QS_FAIL;
    auto it = g_pObjectWorld->files.find(name);
    if (it == g_pObjectWorld->files.end())
        return QS_FAIL;
    out->nSize = (uint32_t)it->second.size();
    out->pData = it->second.data();
    return QS_OK;
}

ObjectWorld::ObjectWorld(uint16_t width, uint16_t height) : ctx(new WorldContext()), math(new C3DMath())
{
    // Lookups go to the world built last, and destroying a world clears the pointer, so use one
    // world at a time.
    g_pObjectWorld = this;
    ctx->m_p3DMath = math.get();
    ctx->m_nVirtualWidth = ctx->m_nRealWidth = width;
    ctx->m_nVirtualHeight = ctx->m_nRealHeight = height;
    ctx->m_dFrameStep = 1.0;
    ctx->m_pfnFindBuiltIn = FindTestFile;
    // A fixed seed keeps random choices repeatable from run to run.
    RandomSeed(ctx.get(), 1234);
    engine = new CMemEngine(ctx.get());
    ctx->m_p3DEngine = engine;
    engine->Load(nullptr);
    shared = (SharedInfos*)QCALLOC(1, sizeof(SharedInfos));
    // Runs before the assignments below so that they override the defaults it sets.
    InitSharedInfosEx(shared);
    shared->m_fDesignWidth = width;
    shared->m_fDesignHeight = height;
    shared->m_fDefaultFadeSeconds = 0.5f;
    // Folder and name must stay in step with the ones FileName puts together, or objects would
    // look for names the map does not hold.
    SetGameBaseName(shared, u"_raw.full.Win32/", "Test");
    shared->m_pObjectServices = &services;
    services.context = ctx.get();
    shared->m_pObjectsManagerServices = &managerServices;
    managerServices.context = ctx.get();
    ctx->m_pSharedInfos = shared;
}

CObjectsBase* CFakeManagerServices::CreateObject(int32_t kind, int32_t objectIndex, int32_t constructValue)
{
    return CreateObjectOfKind(context, kind, objectIndex, constructValue);
}

ObjectWorld::~ObjectWorld()
{
    // This body runs before the members are destroyed, so the context and math object are still
    // there while the engine goes. Objects made from this world hold its context and must be gone
    // earlier.
    engine->Release();
    delete engine;
    QFREE(shared);
    g_pObjectWorld = nullptr;
}

std::u16string ObjectWorld::FileName(int32_t index, const char16_t* suffix)
{
    return u"_raw.full.Win32/Test_object_" + QUtf8ToUtf16(std::to_string(index)) + suffix;
}

void ObjectWorld::PutObject(int32_t index, const EIFile& info, const ModelRecipe& model)
{
    Put(index, u".raw", WriteElementInfo(info));
    const std::vector<uint8_t> mesh = WriteModel(ctx.get(), model);
    // Drawn and collision model share the same bytes, so what can be hit coincides with what is
    // drawn.
    Put(index, u".obj.3dx", mesh);
    Put(index, u".col.3dx", mesh);
}

std::unique_ptr<CTestObject> ObjectWorld::MakeObject(int32_t index, int32_t kind)
{
    std::unique_ptr<CTestObject> o(new CTestObject(ctx.get(), kind, index));
    if (QFailed(o->Load()))
        return nullptr;
    // An object without a ".raw" entry is still returned, just without element infos read here.
    // Null means that Load or the reading of an existing entry failed.
    if (files.count(FileName(index, u".raw")) && QFailed(o->ReadElementInfos(FileName(index, u".raw").c_str())))
        return nullptr;
    return o;
}
