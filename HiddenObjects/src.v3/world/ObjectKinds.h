// The classes of the object kinds: the factory that builds a game object by kind for the objects
// manager (through its services).
#pragma once

#include <cstdint>

struct WorldContext;
class CObjectsBase;

// Builds the object of a kind; NULL when the kind has no row or memory runs out.
typedef CObjectsBase* (*PFN_CREATEOBJECT)(WorldContext* context, int32_t objectIndex, int32_t constructValue);
struct ObjectFactoryRecord {
    int32_t nKind;
    PFN_CREATEOBJECT pfnCreate;
};
// A new object of a kind of the table (not loaded yet), or NULL.
CObjectsBase* CreateObjectOfKind(WorldContext* context, int32_t kind, int32_t objectIndex, int32_t constructValue);
