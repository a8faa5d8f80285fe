// The script of a game object: its creation and built-ins, its calls under call tags, what its
// commands do, and clearing what it left behind.
#include "HiddenObjects/src.v3/HiddenObjectsWorld.h"
#include "HiddenObjects/src.v3/ObjectsBase.h"
#include "HiddenObjects/src.v3/ObjectsManager.h"
#include "HiddenObjects/src.v3/ScriptBuiltins.h"
#include "HiddenObjects/src.v3/ScriptManager.h"
#include "HiddenObjects/src.v3/TimerManager.h"
#include "QualtroUtils/UtilsString.h"

namespace {

// One null result covers both a missing world and a missing script manager.
CScriptManager* ScriptManagerOf(WorldContext* context)
{
    CHiddenObjectsWorld* world = GameWorld(context);
    return world ? world->m_pScriptManager : nullptr;
}

}  // namespace

// Can be called again: an existing script is kept and only the registration is repeated. When
// registration fails the script stays in m_pScript.
QSTATUS CObjectsBase::CreateScriptContext()
{
    CScriptManager* scripts = ScriptManagerOf(m_pContext);
    if (!scripts)
        return QS_FAIL;
    if (!m_pScript)
        m_pScript = scripts->CreateScript(m_nObjectIndex, scripts->GetMainScript());
    return m_pScript ? RegisterScriptFunctions() : QS_FAIL;
}

// Passes this to every built-in, so the registrations must not be used after the object is gone.
QSTATUS CObjectsBase::RegisterScriptFunctions()
{
    CScriptManager* scripts = ScriptManagerOf(m_pContext);
    if (!scripts || !m_pScript)
        return QS_FAIL;
    for (const ScriptBuiltinRow& row : ObjectBuiltinTable)
        if (QFailed(scripts->RegisterBuiltin(m_pScript, row.szDeclaration, row.szName, this, row.pfnHandler,
                                             row.nCodes)))
            return QS_FAIL;
    return QS_OK;
}

// Lists go first, then timers, then the script itself. The first failure ends the work, so the
// later parts may still be in place after QS_FAIL.
QSTATUS CObjectsBase::ClearScriptState()
{
    ReleaseCommandLists();
    // The released lists are allocated anew at once, so the items have lists to fill when the
    // script runs again.
    if (QFailed(AllocateElementCommandLists()))
        return QS_FAIL;
    CHiddenObjectsWorld* world = GameWorld(m_pContext);
    if (world && world->m_pTimerManager && QFailed(world->m_pTimerManager->RemoveTimersOfObject(m_nObjectIndex)))
        return QS_FAIL;
    CScriptManager* scripts = world ? world->m_pScriptManager : nullptr;
    // An object without a script passes; one whose script manager is gone fails, because its
    // script cannot be stopped.
    if (m_pScript && (!scripts || QFailed(scripts->StopScript(m_pScript))))
        return QS_FAIL;
    return QS_OK;
}

// A missing script counts as a failure, and any failing status of the reset is reduced to QS_FAIL.
QSTATUS CObjectsBase::ResetScriptChecked()
{
    return m_pScript && QSucceeded(m_pScript->Reset()) ? QS_OK : QS_FAIL;
}

QSTATUS CObjectsBase::CallScriptEvent(int32_t event)
{
    CScriptManager* scripts = ScriptManagerOf(m_pContext);
    // The event is an index into the entry table, so the range test must come before the lookup.
    if (!scripts || event < 0 || event >= SCRIPT_ENTRY_COUNT)
        return QS_FAIL;
    const ObjectScriptEntry& entry = ObjectScriptEntryTable[event];
    CScriptBase* script = m_pScript;
    // The tag comes from the same table row as the name; entries are called without arguments and
    // with resume set.
    return scripts->CallWithTag(script, entry.nCallTag, [&] {
        return scripts->CallFunctionByName(script, entry.szName, true, nullptr, 0, -1);
    });
}

QSTATUS CObjectsBase::CallScriptFunction(const char* name, uint32_t callTag, bool resume, const uintptr_t* values,
                                         uint32_t typeWord)
{
    CScriptManager* scripts = ScriptManagerOf(m_pContext);
    if (!scripts)
        return QS_FAIL;
    CScriptBase* script = m_pScript;
    return scripts->CallWithTag(script, callTag, [&] {
        return scripts->CallFunctionByName(script, name, resume, values, typeWord, -1);
    });
}

QSTATUS CObjectsBase::CallScriptFunctionByIndex(int32_t index, uint32_t callTag, bool keep, const uintptr_t* values,
                                                uint32_t typeWord)
{
    CScriptManager* scripts = ScriptManagerOf(m_pContext);
    if (!scripts)
        return QS_FAIL;
    CScriptBase* script = m_pScript;
    return scripts->CallWithTag(script, callTag, [&] {
        return scripts->CallFunctionByIndex(script, index, keep, values, typeWord, -1);
    });
}

// The result decides whether the handle stays in its list: showing and collecting return false and
// stay, script events and unknown actions return true.
bool CObjectsBase::DispatchCommand(const CommandHandle* handle, int32_t, int32_t a, int32_t, int32_t)
{
    CHiddenObjectsWorld* world = GameWorld(m_pContext);
    switch (handle->nAction) {
    case COMMAND_ACTION_SHOW_OBJECT:
        // Only files a request; the current object changes later, in ChangeObject. Chapter -1
        // leaves a pending chapter alone.
        if (world && world->m_pObjectsManager)
            world->m_pObjectsManager->RequestObjectChange(m_nObjectIndex, -1, 0);
        return false;
    case COMMAND_ACTION_SCRIPT_EVENT:
        // The resumed call receives the event's first argument.
        if (world && world->m_pScriptManager)
            world->m_pScriptManager->QueueScriptEvent(m_pScript, handle->nUserA, (uint32_t)a);
        return true;
    case COMMAND_ACTION_COLLECT:
        return false;
    default:
        return true;
    }
}

// The text is owned from the call on and freed even though the message is refused, so the caller
// must neither use nor free it afterwards.
QSTATUS CObjectsBase::PostObjectMessage(char* text, int32_t, int32_t)
{
    // The message queue comes with the object messages.
    QFREE(text);
    return QS_FAIL;
}
