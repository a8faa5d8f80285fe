/*
 * Answers questions about the world's objects by index, looking the object or its manager up
 * through m_pContext on each call instead of keeping pointers. A failed lookup gives a neutral
 * result such as 0, false, -1 or QS_FAIL. The element queries give fixed "none" answers, while
 * NotifyTutorial and CallDropFunction pass control on to the tutorial manager and to an object's
 * script.
 */
#include "HiddenObjects/src.v3/DropObjects.h"

#include "HiddenObjects/src.v3/HiddenObjectsWorld.h"
#include "HiddenObjects/src.v3/ObjectsBase.h"
#include "HiddenObjects/src.v3/ObjectsManager.h"
#include "HiddenObjects/src.v3/ProfileObjects.h"
#include "HiddenObjects/src.v3/ScriptCall.h"
#include "HiddenObjects/src.v3/TutoManager.h"

namespace {

// Step mask of the drop functions' calls: every step.
constexpr uint32_t DROP_CALL_TAG = 0x1FFFFFFF;

}  // namespace

int32_t CWorldDropObjects::GetCount()
{
    CObjectsManager* objects = WorldObjectsManager(m_pContext);
    return objects ? objects->m_nObjectCount : 0;
}

int32_t CWorldDropObjects::GetKind(int32_t object)
{
    CObjectsBase* o = WorldObject(m_pContext, object);
    return o ? o->m_nKind : 0;
}

bool CWorldDropObjects::IsActive(int32_t object)
{
    CObjectsBase* o = WorldObject(m_pContext, object);
    return o && o->m_bInUse && o->m_bModelLoaded && o->m_bShown && !o->m_bDisabled;
}

int32_t CWorldDropObjects::FindObject(const char* name)
{
    CObjectsManager* objects = WorldObjectsManager(m_pContext);
    // A missing manager or a null name gives -1 without a search.
    return objects && name ? objects->FindObjectIndex(name) : -1;
}

uint32_t CWorldDropObjects::GetElementCount(int32_t)
{
    return 0;
}

int32_t CWorldDropObjects::FindElement(int32_t, const char*)
{
    return -1;
}

const char* CWorldDropObjects::GetElementName(int32_t, int32_t)
{
    return "";
}

bool CWorldDropObjects::GetElement(int32_t, int32_t, DropElement*)
{
    return false;
}

// The element-list walk comes with the object model's element records.
void CWorldDropObjects::WalkElements(const char*, int32_t, const char16_t*, int32_t, int32_t,
                                     const std::function<void(int32_t, int32_t)>&)
{
}

bool CWorldDropObjects::HitTest(int32_t, int32_t, float, float)
{
    return false;
}

bool CWorldDropObjects::PickElement(float, float, int32_t*, int32_t*)
{
    return false;
}

QSTATUS CWorldDropObjects::UseElement(int32_t, int32_t)
{
    return QS_FAIL;
}

void CWorldDropObjects::ClickElement(int32_t, int32_t) {}

void CWorldDropObjects::OnElementDragged(int32_t, int32_t) {}

void CWorldDropObjects::ResetElementState(int32_t, int32_t) {}

void CWorldDropObjects::NotifyTutorial(int32_t, int32_t)
{
    // Both arguments are ignored, so a call for whichever item asks for the next tutorial step.
    CHiddenObjectsWorld* world = GameWorld(m_pContext);
    if (world && world->m_pTutoManager)
        world->m_pTutoManager->ShowNextStep();
}

QSTATUS CWorldDropObjects::CallDropFunction(int32_t object, const char* function, const char* dropped,
                                            const char* other)
{
    CObjectsBase* o = WorldObject(m_pContext, object);
    if (!o || !function)
        return QS_FAIL;
    // The texts travel as raw pointer values and must stay valid during the call; a null other
    // becomes an empty text, while dropped is passed as it is.
    const uintptr_t values[3] = {0, (uintptr_t)dropped, (uintptr_t)(other ? other : "")};
    // Four bits describe each argument, the first in the lowest bits, so this order must match
    // values: integer, text, text.
    return o->CallScriptFunction(function, DROP_CALL_TAG, false, values,
                                 ScriptTypeWord(SCRIPT_ARG_INT | SCRIPT_ARG_TEXT << 4 | SCRIPT_ARG_TEXT << 8));
}
