#include "HiddenObjects/src.v3/objects/CommandManager.h"
#include "HiddenObjects/src.v3/objects/DraggingInertia.h"
#include "HiddenObjects/src.v3/objects/ObjectsManager.h"
#include "HiddenObjects/src.v3/screen/TutoManager.h"
#include "HiddenObjects/src.v3/script/ScriptManager.h"
#include "HiddenObjects/src.v3/world/HiddenObjectsWorld.h"
#include "HiddenObjects/src.v3/world/WorldServices.h"

int32_t CWorldSceneServices::GetObjectCount()
{
    CObjectsManager* objects = m_pWorld->m_pObjectsManager;
    return objects ? objects->m_nObjectCount : 0;
}

CObjectsBase* CWorldSceneServices::GetObject(int32_t objectIndex)
{
    CObjectsManager* objects = m_pWorld->m_pObjectsManager;
    return objects ? objects->GetObject(objectIndex) : nullptr;
}

int32_t CWorldSceneServices::FindObjectIndex(const char* name)
{
    CObjectsManager* objects = m_pWorld->m_pObjectsManager;
    return objects ? objects->FindObjectIndex(name) : -1;
}

QSTATUS CWorldSceneServices::ResolveElementReference(const char* reference, int32_t* objectIndex,
                                                     int32_t* elementIndex)
{
    CObjectsManager* objects = m_pWorld->m_pObjectsManager;
    return objects ? objects->ResolveElementReference(reference, objectIndex, elementIndex) : QS_FAIL;
}

QSTATUS CWorldSceneServices::PickElement(float x, float y, SPickRecord* pick)
{
    CObjectsManager* objects = m_pWorld->m_pObjectsManager;
    return objects ? objects->PickElement(x, y, pick, 0.0f, -1, nullptr, nullptr) : QS_FAIL;
}

void CWorldSceneServices::GetThrow(C3DVector2* velocity, float* friction)
{
    CObjectsManager* objects = m_pWorld->m_pObjectsManager;
    const CDraggingInertia* inertia = objects ? objects->GetInertia() : nullptr;
    *velocity = inertia ? C3DVector2{inertia->GetVelocityX(), inertia->GetVelocityY()} : C3DVector2{0.0f, 0.0f};
    *friction = inertia ? inertia->GetFriction() : 0.0f;
}

bool CWorldSceneServices::HasCommands()
{
    return m_pWorld->m_pCommandManager != nullptr;
}

void CWorldSceneServices::LockCommand(const CommandHandle& handle)
{
    if (CCommandManager* commands = m_pWorld->m_pCommandManager)
        commands->LockCommand(&handle);
}

void CWorldSceneServices::UnlockCommand(const CommandHandle& handle)
{
    if (CCommandManager* commands = m_pWorld->m_pCommandManager)
        commands->UnlockCommand(&handle);
}

bool CWorldSceneServices::BurnCommand(const CommandHandle& handle, int32_t event, int32_t a, int32_t b, int32_t c)
{
    CCommandManager* commands = m_pWorld->m_pCommandManager;
    return !commands || commands->OnBurnCommand(&handle, event, a, b, c);
}

void CWorldSceneServices::RemoveCommand(int32_t slot, uint32_t magic)
{
    if (CCommandManager* commands = m_pWorld->m_pCommandManager)
        commands->RemoveCommandByIndex(slot, magic);
}

QSTATUS CWorldSceneServices::CallOwnerFunction(int32_t owner, const char* name, uint32_t callTag, bool resume,
                                               const uintptr_t* values, uint32_t typeWord)
{
    CScriptManager* scripts = m_pWorld->m_pScriptManager;
    return scripts ? scripts->CallOwnerFunction(owner, name, callTag, resume, values, typeWord) : QS_FAIL;
}

QSTATUS CWorldSceneServices::CallOwnerFunctionByIndex(int32_t owner, int32_t index, uint32_t callTag, bool keep,
                                                      const uintptr_t* values, uint32_t typeWord)
{
    CScriptManager* scripts = m_pWorld->m_pScriptManager;
    return scripts ? scripts->CallOwnerFunctionByIndex(owner, index, callTag, keep, values, typeWord) : QS_FAIL;
}

void CWorldSceneServices::WalkElementList(const char* list, int32_t caller, const char16_t* builtin, int32_t file,
                                          int32_t line, const std::function<void(int32_t, int32_t)>& visit)
{
    CScriptManager* scripts = m_pWorld->m_pScriptManager;
    if (!scripts || !list)
        return;
    SElementListIterator it;
    // The walkers copy each token for its look-up and never write to the list.
    char* text = const_cast<char*>(list);
    for (bool found = scripts->FindFirstElement(&it, text, caller, builtin, file, line, false); found;
         found = scripts->FindNextElement(&it, builtin, file, line, false))
        visit(it.nObject, it.nElement);
}

void CWorldSceneServices::ShowNextStep()
{
    if (CTutoManager* tutorial = m_pWorld->m_pTutoManager)
        tutorial->ShowNextStep();
}
