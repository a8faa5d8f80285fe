// A textured quad that the game objects place and draw themselves (the zone highlight).
#pragma once

#include "Qualtro3D_ToolBox/ManagedWorld/ManagedObject.h"

struct WorldContext;
class C3DObject;

class CObstruction : public CManagedObject {
public:
    explicit CObstruction(WorldContext* context) : m_pContext(context), m_pMesh(nullptr) {}
    ~CObstruction() override { Release(); }

    QSTATUS Load() override;
    QSTATUS Release() override;

    // Moves the quad's corners to the rectangle.
    void SetRect(float left, float top, float right, float bottom);
    C3DObject* GetMesh() const { return m_pMesh; }

protected:
    WorldContext* m_pContext;
    C3DObject* m_pMesh;
};
