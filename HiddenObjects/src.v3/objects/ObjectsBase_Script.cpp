// The script of a game object: its creation and built-ins, its calls under call tags, what its
// commands do, and clearing what it left behind. The script manager is reached through the
// object services; an object made without them has no script and its calls fail.
#include "HiddenObjects/src.v3/objects/ObjectServices.h"
#include "HiddenObjects/src.v3/objects/ObjectsBase.h"
#include "HiddenObjects/src.v3/objects/ScriptBase.h"
#include "Qualtro3D/3DWorld.h"
#include "QualtroUtils/UtilsString.h"

QSTATUS CObjectsBase::CreateScriptContext()
{
    CObjectServices* services = Services();
    if (!services)
        return QS_FAIL;
    if (!m_pScript && !(m_pScript = services->CreateScript(this))) {
        m_pContext->m_nLastError = QS_OUTOFMEMORY;
        return QS_OUTOFMEMORY;
    }
    return RegisterScriptFunctions();
}

QSTATUS CObjectsBase::RegisterScriptFunctions()
{
    CObjectServices* services = Services();
    return m_pScript && services && QSucceeded(services->RegisterBuiltins(this)) ? QS_OK : QS_FAIL;
}

QSTATUS CObjectsBase::ClearScriptState()
{
    ReleaseCommandLists();
    if (QFailed(AllocateElementCommandLists()))
        return QS_FAIL;
    CObjectServices* services = Services();
    if (services && QFailed(services->RemoveObjectTimers(m_nObjectIndex)))
        return QS_FAIL;
    if (m_pScript && (!services || QFailed(services->StopScript(m_pScript))))
        return QS_FAIL;
    return QS_OK;
}

QSTATUS CObjectsBase::ResetScriptChecked()
{
    return m_pScript && QSucceeded(m_pScript->Reset()) ? QS_OK : QS_FAIL;
}

QSTATUS CObjectsBase::CallScriptEvent(int32_t event)
{
    if (event < 0 || event >= SCRIPT_ENTRY_COUNT)
        return QS_FAIL;
    const ObjectScriptEntry& entry = ObjectScriptEntryTable[event];
    CObjectServices* services = Services();
    return services ? services->CallFunction(this, entry.szName, entry.nCallTag, true, nullptr, 0) : QS_FAIL;
}

QSTATUS CObjectsBase::CallScriptFunction(const char* name, uint32_t callTag, bool resume, const uintptr_t* values,
                                         uint32_t typeWord)
{
    CObjectServices* services = Services();
    return services ? services->CallFunction(this, name, callTag, resume, values, typeWord) : QS_FAIL;
}

QSTATUS CObjectsBase::CallScriptFunctionByIndex(int32_t index, uint32_t callTag, bool keep, const uintptr_t* values,
                                                uint32_t typeWord)
{
    CObjectServices* services = Services();
    return services ? services->CallFunctionByIndex(this, index, callTag, keep, values, typeWord) : QS_FAIL;
}
