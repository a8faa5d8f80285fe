/*
 * Carries out the questions and actions of drag and drop on the world's own objects. Objects and
 * elements are given by index, and each call resolves them afresh through WorldObject and
 * ElementOf, so no object pointer is kept between calls. A bad index or an absent manager gives a
 * neutral answer (false, null, 0, -1, an empty name or QS_FAIL) or does nothing. The managers are
 * fetched once, in the constructor, and not looked up again.
 */
#include "HiddenObjects/src.v3/objects/DropObjects.h"

#include "HiddenObjects/src.v3/objects/ObjectsBase.h"
#include "HiddenObjects/src.v3/objects/ObjectsPointer.h"
#include "HiddenObjects/src.v3/objects/SceneObjects.h"
#include "HiddenObjects/src.v3/objects/ScriptAccess.h"
#include "HiddenObjects/src.v3/objects/ScriptCall.h"
#include "HiddenObjects/src.v3/objects/TutorialCue.h"

namespace {

// Step mask of the drop functions' calls: every step.
constexpr uint32_t DROP_CALL_TAG = 0x1FFFFFFF;

}  // namespace

CWorldDropObjects::CWorldDropObjects(WorldContext* context)
    : m_pContext(context),
      m_pObjects(GetSceneObjects(context)),
      m_pScripts(GetScriptAccess(context)),
      m_pTutorial(GetTutorialCue(context))
{
}

CObjectsBase* CWorldDropObjects::WorldObject(int32_t object)
{
    return m_pObjects ? m_pObjects->GetObject(object) : nullptr;
}

int32_t CWorldDropObjects::GetCount()
{
    return m_pObjects ? m_pObjects->GetObjectCount() : 0;
}

int32_t CWorldDropObjects::GetKind(int32_t object)
{
    CObjectsBase* o = WorldObject(object);
    return o ? o->m_nKind : 0;
}

bool CWorldDropObjects::IsActive(int32_t object)
{
    CObjectsBase* o = WorldObject(object);
    return o && o->m_bInUse && o->m_bModelLoaded && o->m_bShown && !o->m_bDisabled;
}

int32_t CWorldDropObjects::FindObject(const char* name)
{
    return m_pObjects && name ? m_pObjects->FindObjectIndex(name) : -1;
}

uint32_t CWorldDropObjects::GetElementCount(int32_t object)
{
    CObjectsBase* o = WorldObject(object);
    return o ? o->m_nElementCount : 0;
}

int32_t CWorldDropObjects::FindElement(int32_t object, const char* name)
{
    CObjectsBase* o = WorldObject(object);
    return o && name ? o->FindElementIndex(name) : -1;
}

const char* CWorldDropObjects::GetElementName(int32_t object, int32_t element)
{
    // The name is the element's own string, not a copy. A missing element or name becomes an empty
    // string, so callers need no null test.
    const SElementInfo* e = ElementOf(object, element, nullptr);
    return e && e->m_pszName ? e->m_pszName : "";
}

bool CWorldDropObjects::GetElement(int32_t object, int32_t element, DropElement* out)
{
    // The pointers put in out lead into the live element record, so writing through them changes
    // the element at once; only the drag partner is copied. When the element does not exist, out
    // is left untouched.
    SElementInfo* e = ElementOf(object, element, nullptr);
    if (!e)
        return false;
    *out = DropElement{&e->m_nFlags, &e->m_hDropTarget, &e->m_nDropRefs, &e->m_vDragOffset, e->m_nDragPartner};
    return true;
}

void CWorldDropObjects::WalkElements(const char* list, int32_t caller, const char16_t* builtin, int32_t file,
                                     int32_t line, const std::function<void(int32_t, int32_t)>& visit)
{
    if (!m_pScripts || !list)
        return;
    m_pScripts->WalkElementList(list, caller, builtin, file, line, [&](int32_t object, int32_t element) {
        // List entries that resolve to no existing element are dropped here, so visit only gets
        // pairs that ElementOf accepts.
        if (ElementOf(object, element, nullptr))
            visit(object, element);
    });
}

bool CWorldDropObjects::HitTest(int32_t object, int32_t element, float x, float y)
{
    CObjectsBase* o = nullptr;
    // ElementOf fills o before it succeeds, and the && keeps the hit test from running with o
    // still null.
    return ElementOf(object, element, &o) &&
           QSucceeded(o->HitTestElement(x, y, element, nullptr, 0.0f, -1, nullptr, nullptr));
}

bool CWorldDropObjects::PickElement(float x, float y, int32_t droppedObject, int32_t droppedElement,
                                    int32_t* object, int32_t* element)
{
    CSceneObjects* objects = m_pObjects;
    if (!objects)
        return false;
    // A pick with the same record goes on below its last hit.
    SPickRecord pick = PICK_NONE;
    // With item 4/2 carried over place 7/0, the first pick gives 4/2 and the loop goes round; the
    // second gives 7/0 and ends it. The record has to live outside the loop, or each pick would
    // start from the top and find the carried item again.
    do {
        if (QFailed(objects->PickElement(x, y, &pick)))
            return false;
    } while (pick.nObject == droppedObject && pick.nElement == droppedElement);
    if (!ElementOf(pick.nObject, pick.nElement, nullptr))
        return false;
    *object = pick.nObject;
    *element = pick.nElement;
    return true;
}

QSTATUS CWorldDropObjects::UseElement(int32_t object, int32_t element)
{
    CObjectsBase* o = nullptr;
    return ElementOf(object, element, &o) ? o->UseElement(element) : QS_FAIL;
}

void CWorldDropObjects::ClickElement(int32_t object, int32_t element)
{
    CObjectsBase* o = nullptr;
    if (!ElementOf(object, element, &o))
        return;
    o->OnElementClicked(element);
    // The click may have changed the object's lists: the element's list is looked up after it.
    CCommandList* clicked = o->m_ppElementClicked && o->IsValidElement(element) ? o->m_ppElementClicked[element]
                                                                                 : nullptr;
    if (clicked)
        o->Services()->BurnCommands(clicked, COMMAND_EVENT_ITEM, object, element, -1);
}

void CWorldDropObjects::OnElementDragged(int32_t object, int32_t element)
{
    CObjectsBase* o = nullptr;
    if (ElementOf(object, element, &o))
        o->OnElementDragged(element);
}

void CWorldDropObjects::ResetElementState(int32_t object, int32_t element)
{
    CObjectsBase* o = nullptr;
    if (ElementOf(object, element, &o))
        o->ResetElementState(element);
}

void CWorldDropObjects::NotifyTutorial(int32_t, int32_t)
{
    // Both indices are ignored: the tutorial is just told to move on.
    if (m_pTutorial)
        m_pTutorial->ShowNextStep();
}

SElementInfo* CWorldDropObjects::ElementOf(int32_t object, int32_t element, CObjectsBase** owner)
{
    CObjectsBase* o = WorldObject(object);
    // The signed index is checked before the cast to unsigned below. A failed check leaves *owner
    // as the caller set it, which is null in the callers here.
    if (!o || !o->IsValidElement(element))
        return nullptr;
    if (owner)
        *owner = o;
    return o->GetElement((uint32_t)element);
}

QSTATUS CWorldDropObjects::CallDropFunction(int32_t object, const char* function, const char* dropped,
                                            const char* other)
{
    CObjectsBase* o = WorldObject(object);
    if (!o || !function)
        return QS_FAIL;
    // The names travel as pointers cast to integers, so both strings must stay valid during the
    // call. The order has to match the type word, which takes four bits an argument from the
    // lowest up: int, text, text. Only a null other is replaced by an empty string.
    const uintptr_t values[3] = {0, (uintptr_t)dropped, (uintptr_t)(other ? other : "")};
    return o->CallScriptFunction(function, DROP_CALL_TAG, false, values,
                                 ScriptTypeWord(SCRIPT_ARG_INT | SCRIPT_ARG_TEXT << 4 | SCRIPT_ARG_TEXT << 8));
}
