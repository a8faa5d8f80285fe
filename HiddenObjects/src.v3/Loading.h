// Loading screen picture.
#pragma once

#include <cstdint>

#include "Qualtro3D_ToolBox/ManagedWorld/ManagedObject.h"

struct WorldContext;

// Keeps the world context for derived classes and adds no operations to the managed object.
class CLoading : public CManagedObject {
public:
    explicit CLoading(WorldContext* context) : m_pContext(context) {}

protected:
    WorldContext* m_pContext;
};
