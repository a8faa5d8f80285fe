/*
 * Answers a profile's questions about the world's objects by looking each one up afresh and
 * passing the call on to it. A lookup goes from the context to its scene objects and then to the
 * object at the index; no object pointer is held between calls, so the adapter depends only on its
 * context staying alive. A missing scene or object gives a neutral answer (0, an empty string, -1,
 * NULL or QS_FAIL).
 */
#include "HiddenObjects/src.v3/profile/ProfileObjects.h"

#include "HiddenObjects/src.v3/objects/ObjectsBase.h"
#include "HiddenObjects/src.v3/objects/ObjectsManager.h"
#include "HiddenObjects/src.v3/objects/SceneObjects.h"
#include "HiddenObjects/src.v3/objects/ScriptBase.h"
#include "Qualtro3D/3DWorld.h"

CObjectsBase* WorldObject(WorldContext* context, int32_t index)
{
    CSceneObjects* objects = GetSceneObjects(context);
    return objects ? objects->GetObject(index) : nullptr;
}

int32_t CWorldProfileObjects::GetCount()
{
    CSceneObjects* objects = GetSceneObjects(m_pContext);
    return objects ? objects->GetObjectCount() : 0;
}

int32_t CWorldProfileObjects::GetKind(int32_t object)
{
    CObjectsBase* o = WorldObject(m_pContext, object);
    // A missing object also gives 0, so a caller cannot tell it from an object whose kind is 0.
    return o ? o->m_nKind : 0;
}

uint32_t CWorldProfileObjects::GetStateVersion(int32_t kind)
{
    return (uint32_t)GetObjectStateVersion(kind);
}

const char* CWorldProfileObjects::GetName(int32_t object)
{
    CObjectsBase* o = WorldObject(m_pContext, object);
    // This is the object's own string, not a copy, so it is good only as long as the object keeps
    // it.
    return o && o->m_pszName ? o->m_pszName : "";
}

int32_t CWorldProfileObjects::FindObject(const char* name)
{
    CSceneObjects* objects = GetSceneObjects(m_pContext);
    return objects && name ? objects->FindObjectIndex(name) : -1;
}

uint32_t CWorldProfileObjects::GetElementCount(int32_t object)
{
    CObjectsBase* o = WorldObject(m_pContext, object);
    return o ? o->m_nElementCount : 0;
}

const char* CWorldProfileObjects::GetElementName(int32_t object, uint32_t element)
{
    CObjectsBase* o = WorldObject(m_pContext, object);
    // The bound is tested before GetElement is called: with 3 elements, 0 to 2 reach it and 3
    // gives an empty name.
    const SElementInfo* e = o && element < o->m_nElementCount ? o->GetElement(element) : nullptr;
    return e && e->m_pszName ? e->m_pszName : "";
}

int32_t CWorldProfileObjects::FindElement(int32_t object, const char* name)
{
    CObjectsBase* o = WorldObject(m_pContext, object);
    return o && name ? o->FindElementIndex(name) : -1;
}

QSTATUS CWorldProfileObjects::SaveObject(int32_t object, CChunkDocument* document, CChunk* chunk)
{
    CObjectsBase* o = WorldObject(m_pContext, object);
    return o ? o->SaveToProfile(document, chunk) : QS_FAIL;
}

QSTATUS CWorldProfileObjects::LoadObject(int32_t object, CChunk* chunk)
{
    CObjectsBase* o = WorldObject(m_pContext, object);
    return o ? o->LoadFromProfile(chunk) : QS_FAIL;
}

QSTATUS CWorldProfileObjects::SaveElement(int32_t object, CChunkDocument* document, CChunk* chunk, uint32_t element)
{
    CObjectsBase* o = WorldObject(m_pContext, object);
    return o ? o->SaveElementToProfile(document, chunk, (int32_t)element) : QS_FAIL;
}

QSTATUS CWorldProfileObjects::LoadElement(int32_t object, CChunk* chunk, uint32_t element)
{
    CObjectsBase* o = WorldObject(m_pContext, object);
    return o ? o->LoadElementFromProfile(chunk, (int32_t)element) : QS_FAIL;
}

CScriptBase* CWorldProfileObjects::GetLoadedScript(int32_t object)
{
    CObjectsBase* o = WorldObject(m_pContext, object);
    // A script that is attached but not loaded counts as none.
    return o && o->m_pScript && o->m_pScript->IsLoaded() ? o->m_pScript : nullptr;
}

QSTATUS CWorldProfileObjects::LoadScript(int32_t object, int32_t)
{
    // The answer rests on GetLoadedScript alone, whatever the chapter.
    return GetLoadedScript(object) ? QS_OK : QS_FAIL;
}
