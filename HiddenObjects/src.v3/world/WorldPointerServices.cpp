// The world's side of the pointer services.
#include "HiddenObjects/src.v3/world/WorldServices.h"

#include "HiddenObjects/src.v3/core/SharedInfos.h"
#include "HiddenObjects/src.v3/motion/RotationManager.h"
#include "HiddenObjects/src.v3/objects/CommandManager.h"
#include "HiddenObjects/src.v3/objects/DragDropManager.h"
#include "HiddenObjects/src.v3/objects/ObjectsBase.h"
#include "HiddenObjects/src.v3/objects/ObjectsManager.h"
#include "HiddenObjects/src.v3/screen/Abuse.h"
#include "HiddenObjects/src.v3/screen/TutoManager.h"
#include "HiddenObjects/src.v3/script/ScriptManager.h"
#include "HiddenObjects/src.v3/sound/SurroundManager.h"
#include "HiddenObjects/src.v3/world/HiddenObjectsWorld.h"
#include "HiddenObjects/src.v3/interface/ObjectsInterfaceEffects.h"
#include "Qualtro3D/3DWorld.h"

STutoRestriction CWorldPointerServices::GetTutoRestriction()
{
    CTutoManager* tuto = m_pWorld->m_pTutoManager;
    // With no tutorial manager this fixed restriction is returned. The objects manager's services
    // ask through this method too, so a change to these values affects them as well.
    return tuto ? tuto->GetRestriction() : STutoRestriction{0, -1, -1, 0};
}

void CWorldPointerServices::CompleteTutoStep()
{
    if (CTutoManager* tuto = m_pWorld->m_pTutoManager)
        tuto->RequestStepExit();
}

bool CWorldPointerServices::TutoWaitsClickOn(int32_t objectIndex)
{
    CTutoManager* tuto = m_pWorld->m_pTutoManager;
    // Without a tutorial the answer is false, so clicks take their normal course.
    return tuto && tuto->WaitsForClickOn(objectIndex);
}

bool CWorldPointerServices::DropItem(float x, float y, uint32_t row, int32_t objectIndex, int32_t element,
                                     int32_t* targetObject, int32_t* targetElement)
{
    CHiddenObjectsWorld* world = m_pWorld;
    if (!world || !world->m_pDragDropManager)
        return false;
    DropResult result = {};
    // The drop result goes into a zeroed local first, and the caller's two outputs are written
    // only after success. On false they keep their old contents.
    if (QFailed(world->m_pDragDropManager->DropItem(x, y, row, objectIndex, element, &result)))
        return false;
    *targetObject = result.nObject;
    *targetElement = result.nElement;
    return true;
}

void CWorldPointerServices::EndDrag()
{
    CHiddenObjectsWorld* world = m_pWorld;
    if (world && world->m_pDragDropManager)
        world->m_pDragDropManager->EndDrag();
}

void CWorldPointerServices::PlayObjectSound(int32_t objectIndex, uint32_t position)
{
    if (CSurroundManager* surround = m_pWorld->m_pSurroundManager)
        surround->PlayObjectSound(objectIndex, position);
}

void CWorldPointerServices::PlayDefaultClick()
{
    if (CSurroundManager* surround = m_pWorld->m_pSurroundManager)
        surround->PlayDefaultClick();
}

void CWorldPointerServices::PlayNullClick()
{
    if (CSurroundManager* surround = m_pWorld->m_pSurroundManager)
        surround->PlayNullClick();
}

QSTATUS CWorldPointerServices::PrepareObjectSound(int32_t objectIndex, uint32_t position)
{
    CSurroundManager* surround = m_pWorld->m_pSurroundManager;
    const SurroundObjectSounds* sounds = surround ? surround->GetObjectSounds(objectIndex) : nullptr;
    // Positions count from 1, so with three sounds 1 to 3 are accepted and 3 reads pSounds[2].
    // Position 0 must be refused here: it is unsigned, and taking 1 away would wrap round to
    // 4294967295.
    if (!sounds || position == 0 || position > sounds->nSounds)
        return QS_FAIL;
    return surround->PrepareSound((int32_t)sounds->pSounds[position - 1]);
}

uint32_t CWorldPointerServices::AddRotation(float step, float speed, int32_t objectIndex, int32_t element)
{
    CHiddenObjectsWorld* world = m_pWorld;
    if (!world || !world->m_pRotationManager)
        return 0;
    const int32_t handle = world->m_pRotationManager->AddRotation(step, speed, objectIndex, element, nullptr);
    // The manager's handle is signed, while this interface uses 0 for no rotation. Negative
    // results are turned into 0, as a plain cast would make -1 look like the valid handle
    // 4294967295.
    return handle > 0 ? (uint32_t)handle : 0;
}

void CWorldPointerServices::AddClickEffect(int32_t objectIndex, int32_t element)
{
    // The effects object is found by the index kept in the objects manager, so an effect shows
    // only while that index leads to an object of the right type.
    CObjectsManager* objects = m_pWorld ? m_pWorld->m_pObjectsManager : nullptr;
    // Without the effect element the click goes on without its effect.
    if (auto* effects = dynamic_cast<CObjectsInterfaceEffects*>(objects ? objects->GetObject(objects->m_nEffectsObject)
                                                                          : nullptr))
        effects->AddClickEffect(objectIndex, element);
}

void CWorldPointerServices::CountAbuseClick()
{
    CHiddenObjectsWorld* world = m_pWorld;
    if (world && world->m_pAbuse)
        world->m_pAbuse->OnClick();
}

void CWorldPointerServices::RequestObjectChange(int32_t objectIndex)
{
    CHiddenObjectsWorld* world = m_pWorld;
    // The last two arguments are fixed, so callers here can choose only the object to change to.
    if (world && world->m_pObjectsManager)
        world->m_pObjectsManager->RequestObjectChange(objectIndex, -1, 0);
}

void CWorldPointerServices::QueueScriptEvent(CObjectsBase* object, int32_t function, int32_t argument)
{
    CHiddenObjectsWorld* world = m_pWorld;
    // The script is read from the object when the event is queued, so the object must exist and
    // already have its script. The cast keeps the argument's bits: -1 is queued as 4294967295 and
    // turns back into -1 when read as signed.
    if (world && world->m_pScriptManager)
        world->m_pScriptManager->QueueScriptEvent(object->m_pScript, function, (uint32_t)argument);
}

bool CWorldPointerServices::BurnCommand(const CommandHandle* handle, int32_t event, int32_t a, int32_t b, int32_t c)
{
    CHiddenObjectsWorld* world = m_pWorld;
    // Without a command manager the answer is true, unlike the other bool methods of this class,
    // which fall back to false. Callers that wait for a command to burn are therefore not held up.
    if (!world || !world->m_pCommandManager)
        return true;
    return world->m_pCommandManager->OnBurnCommand(handle, event, a, b, c);
}
