// The scene objects as the interface objects reach them through the world base: the objects
// manager's current object and an object by index (none without a world).
#pragma once

#include <cstdint>

#include "HiddenObjects/src.v3/core/GameWorldBase.h"
#include "HiddenObjects/src.v3/objects/ObjectsBase.h"
#include "HiddenObjects/src.v3/objects/ObjectsManager.h"

inline CObjectsManager* SceneObjects(const WorldContext* context)
{
    CGameWorldBase* world = GameWorld(context);
    return world ? world->m_pObjectsManager : nullptr;
}

// Index of the current scene object, -1 when none.
inline int32_t CurrentSceneObject(const WorldContext* context)
{
    CObjectsManager* objects = SceneObjects(context);
    return objects && objects->m_pCurrent ? objects->m_pCurrent->m_nObjectIndex : -1;
}

inline CObjectsBase* SceneObjectAt(const WorldContext* context, int32_t index)
{
    CObjectsManager* objects = SceneObjects(context);
    return objects ? objects->GetObject(index) : nullptr;
}
