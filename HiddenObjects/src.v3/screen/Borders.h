// A coloured frame over everything outside the design area (the letterbox areas).
#pragma once

#include "Qualtro3D_ToolBox/ManagedWorld/ManagedObject.h"

struct WorldContext;
class C3DObject;

class CBorders : public CManagedObject {
public:
    explicit CBorders(WorldContext* context) : m_pContext(context), m_pMesh(nullptr) {}
    ~CBorders() override { Release(); }

    // Colour of section BORDERS (opaque) and the frame strip.
    QSTATUS Load() override;
    QSTATUS Release() override;
    QSTATUS UpdateComponents() override;
    // Places the frame with the design area's view.
    QSTATUS Update() override;
    void Render() override;

    C3DObject* GetMesh() const { return m_pMesh; }

protected:
    WorldContext* m_pContext;
    C3DObject* m_pMesh;
};
