// The scene objects as the interface objects reach them through the world's shared block: the
// current object and an object by index (none without a world).
#pragma once

#include <cstdint>

#include "HiddenObjects/src.v3/objects/ObjectsBase.h"
#include "HiddenObjects/src.v3/objects/SceneObjects.h"

// Index of the current scene object, -1 when none.
inline int32_t CurrentSceneObject(WorldContext* context)
{
    CSceneObjects* objects = GetSceneObjects(context);
    return objects ? objects->GetCurrentObjectIndex() : -1;
}

inline CObjectsBase* SceneObjectAt(WorldContext* context, int32_t index)
{
    CSceneObjects* objects = GetSceneObjects(context);
    return objects ? objects->GetObject(index) : nullptr;
}
