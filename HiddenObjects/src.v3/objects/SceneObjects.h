// The scene's objects as the managers beside the objects manager reach them (with the command
// table they fire through). The world gives its managers the real ones when it makes them (and
// puts them in the shared block for the lists and item accessors); a manager given none sees an
// empty scene and no command table.
#pragma once

#include <cstdint>

#include "HiddenObjects/src.v3/core/CommandTable.h"
#include "Qualtro3D/3DTypes.h"
#include "QualtroUtils/UtilsTypes.h"

class CObjectsBase;
struct SPickRecord;

class CSceneObjects {
public:
    virtual ~CSceneObjects() {}

    // The objects of the construction: their count and one by index (NULL when there is none).
    virtual int32_t GetObjectCount() = 0;
    virtual CObjectsBase* GetObject(int32_t objectIndex) = 0;
    // Index of the object of that name, -1 when none.
    virtual int32_t FindObjectIndex(const char* name) = 0;
    // Index of the object of that kind and name (any name when NULL), -1 when none.
    virtual int32_t FindObjectByKind(const char* name, int32_t kind) = 0;
    // Index of the current object, -1 while none is shown, and the object itself (NULL then).
    virtual int32_t GetCurrentObjectIndex() = 0;
    virtual CObjectsBase* GetCurrentObject() { return GetObject(GetCurrentObjectIndex()); }
    // The scene's camera zooms back out.
    virtual void StartUnzoom() = 0;
    // An "object.item" reference resolved to its object and item; a failure when either is missing.
    virtual QSTATUS ResolveElementReference(const char* reference, int32_t* objectIndex, int32_t* elementIndex) = 0;
    // The next item under a point below the record's last hit (the record starts at PICK_NONE).
    virtual QSTATUS PickElement(float x, float y, SPickRecord* pick) = 0;
    // The last drag's throw: its velocity at the release and its slow-down per frame (all 0 when
    // nothing measured one).
    virtual void GetThrow(C3DVector2* velocity, float* friction) = 0;
};

struct WorldContext;
// The scene's objects of the world's shared block (NULL when there are none).
CSceneObjects* GetSceneObjects(WorldContext* context);
