// Touch-screen trail overlay.
#pragma once

#include "Qualtro3D/3DTypes.h"
#include "Qualtro3D_ToolBox/ManagedWorld/ManagedObject.h"

// Accepts a half width, a colour and a texture name, uses none of them and reports success, so
// nothing is set up.
struct WorldContext;

class CTouchScreen : public CManagedObject {
public:
    explicit CTouchScreen(WorldContext* context) : m_pContext(context) {}
    QSTATUS Init(float halfWidth, C3DColor color, const char16_t* textureName) { return QS_OK; }

protected:
    WorldContext* m_pContext;
};
