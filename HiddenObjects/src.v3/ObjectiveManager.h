// Objectives of the chapters.
#pragma once

#include "Qualtro3D/3DTypes.h"
#include "Qualtro3D_ToolBox/ManagedWorld/ManagedObject.h"

struct WorldContext;

// Keeps the world context for derived classes; everything else is inherited from the managed
// object.
class CObjectiveManager : public CManagedObject {
public:
    explicit CObjectiveManager(WorldContext* context) : m_pContext(context) {}

protected:
    WorldContext* m_pContext;
};
