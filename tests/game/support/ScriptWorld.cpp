/*
 * Builds a game world with real object, script, command and timer managers around test objects,
 * and feeds it scripts from a pack file written on the spot. The constructor writes and opens the
 * pack, creates the managers, and then normally loads the main script with the test built-ins
 * registered. Those built-ins are plain functions, so they reach the world through s_current and
 * leave their notes in its trace, which tests collect with TakeTrace. Because of that one static
 * pointer, only one world can be in use at a time.
 */
#include "tests/game/support/ScriptWorld.h"

#include <cstring>
#include <string>

#include "HiddenObjects/src.v3/objects/ScriptBase.h"
#include "QualtroUtils/UtilsString.h"
#include "tests/utils_core/ScratchFolder.h"
#include "tools/packtools/PackTools.h"

const char* const ScriptWorld::kMainName = "_raw.full.Win32/HiddenObjects_main.script";
ScriptWorld* ScriptWorld::s_current = nullptr;

CTestObject::CTestObject(WorldContext* context, int32_t kind, int32_t index) : CObjectsBase(context, kind, index)
{
    clicks = new CCommandList(context);
    // Marks the object as ready without loading a model.
    m_bInUse = m_bModelLoaded = m_bShown = 1;
}

CTestObject::~CTestObject()
{
    // The list is given up through Discard, not deleted directly.
    if (clicks)
        clicks->Discard();
}

bool CTestObject::DispatchCommand(const CommandHandle* handle, int32_t eventCode, int32_t a, int32_t b, int32_t c)
{
    // Counted before the callback is considered, so both test-answered and base-answered commands
    // are included. The callback gets only the first of the three arguments.
    dispatches++;
    if (onDispatch)
        return onDispatch(handle, eventCode, a);
    return CObjectsBase::DispatchCommand(handle, eventCode, a, b, c);
}

int32_t CTestObject::FindElementIndex(const char* name) const
{
    // Names must match exactly, and the first of two equal names wins. A null name skips the loop
    // and gives -1.
    for (size_t i = 0; name && i < elements.size(); i++)
        if (elements[i] == name)
            return (int32_t)i;
    return -1;
}

void CTestObject::Name(const char* name, const std::vector<std::string>& elementNames)
{
    // The old name is freed before the new one is copied, so the argument must not be the object's
    // current name pointer.
    QFREE(m_pszName);
    m_pszName = StrDuplicateA(name);
    elements = elementNames;
    // The base class keeps its own count, which must follow the vector.
    m_nElementCount = (uint32_t)elements.size();
}

namespace {

// Among these built-ins, QS_NOTHANDLED ends a successful call that sets no result; callTag, which
// sets one, returns QS_HANDLED.
QSTATUS TestNote(CScriptManager*, ScriptCallRecord* call)
{
    ScriptWorld::s_current->trace += std::string(call->ArgText(0)) + ";";
    return QS_NOTHANDLED;
}

QSTATUS TestNoteInt(CScriptManager*, ScriptCallRecord* call)
{
    ScriptWorld::s_current->trace += std::to_string(call->ArgInt(0)) + ";";
    return QS_NOTHANDLED;
}

QSTATUS TestWaitClick(CScriptManager* manager, ScriptCallRecord* call)
{
    int32_t owner = call->pScript->m_nOwnerId;
    CTestObject* object = ScriptWorld::s_current->Object(owner);
    if (!object)
        return QS_FAIL;
    // The callback puts the wait's handle on the owner's click list, so firing that list is what
    // answers the wait. It captures locals by reference and is valid only during this call.
    return manager->WaitForCommand(owner, call, COMMAND_EVENT_ITEM,
                                   [&](const CommandHandle& handle) { return object->clicks->AddCommand(&handle); });
}

QSTATUS TestDeleteSelf(CScriptManager* manager, ScriptCallRecord* call)
{
    // Looked up first, because the script that holds the owner id can't be read once it is
    // deleted.
    CTestObject* object = ScriptWorld::s_current->Object(call->pScript->m_nOwnerId);
    QSTATUS deleted = manager->DeleteScript(call->pScript);
    // Keeps the object from holding a pointer to the deleted script.
    if (object && QSucceeded(deleted))
        object->m_pScript = nullptr;
    return QSucceeded(deleted) ? QS_NOTHANDLED : QS_FAIL;
}

QSTATUS TestCallTag(CScriptManager*, ScriptCallRecord* call)
{
    call->SetInt((int32_t)call->pScript->m_nCallTag);
    return QS_HANDLED;
}

QSTATUS TestQueueSelf(CScriptManager* manager, ScriptCallRecord* call)
{
    return QFailed(manager->QueueScriptEvent(call->pScript, call->nFunctionIndex, 9)) ? QS_FAIL : QS_NOTHANDLED;
}

QSTATUS TestFail(CScriptManager*, ScriptCallRecord*)
{
    return QS_FAIL;
}

QSTATUS TestWalkItems(CScriptManager* manager, ScriptCallRecord* call)
{
    // The walk gets the argument text itself, not a copy, so that the comparison with the saved
    // text shows whether a step altered it. Element 3 of object 0 adds "0.3;".
    char* list = (char*)call->ArgText(0);
    const std::string before = list;
    std::string& trace = ScriptWorld::s_current->trace;
    SElementListIterator it;
    for (bool found = manager->FindFirstElement(&it, list, call->pScript->m_nOwnerId, u"walkItems", call->nFile,
                                                call->nLine, false);
         found; found = manager->FindNextElement(&it, u"walkItems", call->nFile, call->nLine, false)) {
        trace += std::to_string(it.nObject) + "." + std::to_string(it.nElement) + ";";
        if (before != list)
            trace += "changed;";
    }
    return QS_NOTHANDLED;
}

struct TestRow {
    const char* name;
    PFN_GLOBALBUILTIN handler;
    // Built-ins that read a text pass 0x4, the one that reads an integer passes 0x1, and those
    // without arguments pass 0.
    uint32_t codes;
};

const TestRow kTestBuiltins[] = {
    {"note", TestNote, 0x4},      {"noteInt", TestNoteInt, 0x1},      {"waitClick", TestWaitClick, 0},
    {"deleteSelf", TestDeleteSelf, 0}, {"callTag", TestCallTag, 0}, {"failNow", TestFail, 0},
    {"queueSelf", TestQueueSelf, 0}, {"walkItems", TestWalkItems, 0x4},
};

}  // namespace

// Stops at the first failure; rows registered before it stay registered.
QSTATUS RegisterTestBuiltins(CScriptManager* manager, CScriptBase* script)
{
    for (const TestRow& row : kTestBuiltins)
        if (QFailed(manager->RegisterGlobalBuiltin(script, row.name, row.name, row.handler, row.codes)))
            return QS_FAIL;
    return QS_OK;
}

ScriptWorld::ScriptWorld(const std::map<std::string, std::string>& scriptFiles, int objectCount, bool load)
{
    // Set before any script can run, since the built-ins use it without a null check.
    s_current = this;
    world = new CHiddenObjectsWorld();
    ctx = world->GetContext();
    std::strcpy(world->m_szAppNameNarrow, "HiddenObjects");
    StrFormatW(world->GetSharedInfos()->m_szRawFolder, 32, u"_raw.full.Win32/");

    CPackWriter pack;
    for (const auto& entry : scriptFiles)
        pack.Add(entry.first, entry.second);
    // Numbers the packs within the process, so each world writes its own file: scripts0.pak, then
    // scripts1.pak.
    static int s_packs = 0;
    std::string path = ScratchPath("scripts" + std::to_string(s_packs++) + ".pak");
    pack.WriteFile(path);
    packPath = QUtf8ToUtf16(path);
    OpenResPacker(&ctx->m_resPacker, packPath.c_str());
    ctx->m_pfnFindPackerEntry = FindResPackerEntry;

    objects = world->m_pObjectsManager = new CObjectsManager(ctx);
    // At least one slot is allocated even for 0 objects; the object count itself stays 0.
    objects->m_ppObjects = (CObjectsBase**)QCALLOC(objectCount ? objectCount : 1, sizeof(CObjectsBase*));
    for (int i = 0; i < objectCount; i++)
        objects->m_ppObjects[i] = new CTestObject(ctx, 512, i);
    objects->m_nObjectCount = objectCount;
    timers = world->m_pTimerManager = new CTimerManager(ctx);
    timers->Load();
    commands = world->m_pCommandManager = new CCommandManager(ctx);
    // Assigned in two steps because a chained assignment would yield the base type, and tests need
    // the derived one to set held.
    profiles = new CTestProfiles(ctx);
    world->m_pProfileManager = profiles;
    // Created last, as loading it runs scripts that may call on the other managers.
    scripts = world->m_pScriptManager = new CScriptManager(ctx);
    if (load)
        LoadScripts();
}

QSTATUS ScriptWorld::LoadScripts()
{
    // The test built-ins go in before the main script is compiled again.
    QSTATUS loaded = scripts->Load();
    // Registration is tried even after a failed load, as long as a main script exists.
    if (!scripts->GetMainScript() || QFailed(RegisterTestBuiltins(scripts, scripts->GetMainScript())))
        return QS_FAIL;
    // A failure of the first load is passed on unchanged; only a successful one is followed by the
    // second pass over the main script.
    return QFailed(loaded) ? loaded : scripts->LoadMainScript();
}

QSTATUS ScriptWorld::LoadObjectScript(int i, const char* entry)
{
    CTestObject* object = Object(i);
    // The order matters: the script must exist before built-ins can be registered on it, and they
    // must be there before the file runs.
    if (!object || QFailed(object->CreateScriptContext()) || QFailed(RegisterTestBuiltins(scripts, object->m_pScript)))
        return QS_FAIL;
    std::u16string name = QUtf8ToUtf16(entry);
    return object->m_pScript->RunFile(name.c_str());
}

void ScriptWorld::Frames(int count, double step, bool update)
{
    // The step stays in the context after the call. Frames(3, 0.5, false) fires the timers three
    // times at step 0.5 without updating scripts.
    ctx->m_dFrameStep = step;
    for (int i = 0; i < count; i++) {
        if (update)
            scripts->Update();
        timers->FireTimers();
    }
}

std::string ScriptWorld::TakeTrace()
{
    // Emptied on each take, so the next check sees only newer notes.
    std::string t = trace;
    trace.clear();
    return t;
}

ScriptWorld::~ScriptWorld()
{
    // In the world's release order: objects, then scripts, commands and timers.
    objects->Release();
    delete objects;
    scripts->Release();
    delete scripts;
    commands->Release();
    delete commands;
    timers->Release();
    delete timers;
    delete profiles;
    // The managers are already deleted, so the world must not find them when it is destroyed.
    world->m_pObjectsManager = nullptr;
    world->m_pScriptManager = nullptr;
    world->m_pCommandManager = nullptr;
    world->m_pTimerManager = nullptr;
    world->m_pProfileManager = nullptr;
    // The packer lives in the world's context, so it is closed while the world still exists.
    CloseResPacker(&ctx->m_resPacker);
    delete world;
    s_current = nullptr;
}
