// Software mouse cursor and window-corner grip drawn by the managed world.
#pragma once

#include <cstdint>

#include "Qualtro3D_ToolBox/ManagedWorld/ManagedObject.h"

struct WorldContext;
class C3DObject;

// Bits that can be combined: 3 asks for both quads. Init fills and textures only the requested
// ones.
enum : uint32_t {
    PLATFORM_CURSOR_MOUSE = 1,
    PLATFORM_CURSOR_CORNER = 2,
};

class CPlatformCursor : public CManagedObject {
public:
    explicit CPlatformCursor(WorldContext* context) : m_pContext(context), m_nFlags(0), m_pMesh(nullptr) {}

    QSTATUS Release() override;
    void Render() override;
    virtual QSTATUS Init(uint32_t flags);

protected:
    WorldContext* m_pContext;
    uint32_t m_nFlags;
    // Created by Init and returned to the engine by Release; while null, Render does nothing.
    C3DObject* m_pMesh;
};
